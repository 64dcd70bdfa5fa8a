#pragma once
// The texts shown for a parameter: its long name and value text (editor), its eight-character
// short name and label (host). Numbers are printed the same way whatever the process locale.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ProgramRecord.h"

namespace morvox {

// Empty for ids without a long name and outside the table.
std::string_view parameterLongName(int32_t id);

// The host's name, "Param <id>" for ids without a short name. Writes at most size - 1 characters
// and a NUL; returns the length written.
size_t parameterShortName(int32_t id, char* out, size_t size);

// The same label for every id.
inline constexpr std::string_view kParameterLabel = " %";

// The value text of id as stored in record; empty for ids without a text. Writes at most
// size - 1 characters and a NUL; returns the length written.
size_t parameterValueText(int32_t id, const ProgramRecord& record, char* out, size_t size);

} // namespace morvox
