#pragma once
// Hands the embedded artwork to the VSTGUI layer's resource table, once per process.
namespace morvox {

void registerEditorArtwork();

} // namespace morvox
