#pragma once
// The names under which the program writes what must appear whole or not at all: a file written
// beside the one it replaces, a new entry of the library being filled, a bank being imported, an
// entry being removed. Each is hidden and carries the program's own mark, the writing process's
// id and a number the process never gives twice (".morvox-new-4711-3"): the start-up cleanup
// removes names of exactly that shape and nothing a user may have named alike.
#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>

namespace morvox::staging {

enum class Kind { File, NewEntry, Import, Removal };

// A name of this process's own for that kind, never given before in this run.
std::string freshName(Kind kind);

struct Maker
{
    Kind kind;
    long long pid;
};
// Who made a name that freshName gives, the whole shape matched; nothing for any other name.
std::optional<Maker> parse(std::string_view name);

// Whether a process of that id runs (as this process sees them): one that cannot be asked
// because it is another user's counts as running.
bool processRuns(long long pid);

// A new, empty file of a fresh name in target's folder, created exclusively (a file already there
// under that name is never taken over); juce::File() when none can be created.
juce::File createFileBeside(const juce::File& target);

} // namespace morvox::staging
