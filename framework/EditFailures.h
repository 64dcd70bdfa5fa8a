#pragma once
// How a library edit that failed is said: a warning box through the dialog layer and a line in
// the log. Every nonzero status has a text; codes without one of their own get a general one.
#include <string>

namespace morvox {

enum class LibraryEdit { Save, SaveAsNew, Import, Export, Rename, Delete, Load };

// Export of the aggregate bank "All", which is no bank of the library: refused before writing.
inline constexpr int kExportOfAllRefused = -100;
// A menu entry whose preset, sub-bank or bank another edit removed or renamed since the menu was built.
inline constexpr int kEntryGone = -101;

// The box's title and message for a failed edit; what names the file or preset.
struct EditFailureText
{
    std::string title;
    std::string message;
};
// renamed: a save whose new name was stored before its sound could not be.
EditFailureText editFailureText(LibraryEdit edit, int status, const std::string& what, bool renamed = false);

// Shows the box and writes the log line. showBox false: the log line only (a box was shown
// already, or nobody is there to answer one). A busy library gets the log line only: the store
// said so in its own box when its wait ended.
void reportEditFailure(LibraryEdit edit, int status, const std::string& what, bool showBox = true,
                       bool renamed = false);

// The code behind this thread's last failed save or export, which answer only 0 or 1; 0 once taken.
// renamed: the save had stored its new name when it failed.
void noteEditFailure(int status, bool renamed = false);
int takeEditFailure(bool* renamed = nullptr);

} // namespace morvox
