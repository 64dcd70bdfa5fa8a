/*
 * Makes and reads names that carry a kind, the maker's process id and a count, such as
 * ".morvox-tmp-1234-0", and creates empty files under them. freshName and parse share the mark and
 * the tags, so a change to either changes which existing names are recognised. parse gives the
 * process id that processRuns can then test.
 */
#include "StagingNames.h"

#include <array>
#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace morvox::staging {

namespace {

constexpr std::string_view kMark = ".morvox-";
constexpr std::array<std::pair<Kind, std::string_view>, 4> kTags = { {
    { Kind::File, "tmp" },
    { Kind::NewEntry, "new" },
    { Kind::Import, "import" },
    { Kind::Removal, "removed" },
} };

// Shared by all kinds and threads; relaxed order is enough because only the number's uniqueness
// matters.
std::atomic<unsigned long long> nextNumber { 0 };

// Decimal digits without a leading zero (but "0"), at most maxDigits of them.
std::optional<unsigned long long> number(std::string_view text, std::size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits || (text[0] == '0' && text.size() > 1))
        return std::nullopt;
    unsigned long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Twenty digits can exceed 64 bits and wrap, which is defined for unsigned values; parse
        // uses only the fact that the count is a number.
        value = value * 10 + unsigned(c - '0');
    }
    return value;
}

} // namespace

std::string freshName(Kind kind)
{
    std::string_view tag;
    for (const auto& [k, t] : kTags)
        if (k == kind)
            tag = t;
    return std::string(kMark).append(tag).append("-").append(std::to_string(::getpid())).append("-").append(
        std::to_string(nextNumber.fetch_add(1, std::memory_order_relaxed)));
}

std::optional<Maker> parse(std::string_view name)
{
    if (name.substr(0, kMark.size()) != kMark)
        return std::nullopt;
    name.remove_prefix(kMark.size());
    for (const auto& [kind, tag] : kTags) {
        // The size test comes first so that the character after the tag exists when it is read.
        if (name.size() <= tag.size() || name.substr(0, tag.size()) != tag || name[tag.size()] != '-')
            continue;
        const std::string_view rest = name.substr(tag.size() + 1);
        const auto dash = rest.find('-');
        if (dash == std::string_view::npos)
            return std::nullopt;
        const auto pid = number(rest.substr(0, dash), 10);
        const auto count = number(rest.substr(dash + 1), 20);
        // The upper limit keeps the id within a signed 32-bit value.
        if (!pid || !count || *pid == 0 || *pid > 0x7FFFFFFFull)
            return std::nullopt;
        return Maker { kind, static_cast<long long>(*pid) };
    }
    return std::nullopt;
}

bool processRuns(long long pid)
{
    // Signal 0 only tests for existence, and EPERM means that the process exists but may not be
    // signalled. Ids of 0 or below would address process groups. True means that some process has
    // this id now, which may be a later one than the maker.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

juce::File createFileBeside(const juce::File& target)
{
    const juce::File folder = target.getParentDirectory();
    // Another name is taken only while the one tried is there already (a process of this id
    // that ended left it); the bound stops a folder that answers so for every name.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const juce::File file = folder.getChildFile(juce::String(freshName(Kind::File)));
        // O_EXCL makes the check and the creation one step, so of two processes trying the same
        // name only one gets the file.
        const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return file;
        }
        // Other errors, such as a missing folder, would not go away with another name.
        if (errno != EEXIST)
            break;
    }
    // An empty File, without a path, tells the caller that nothing was created.
    return {};
}

} // namespace morvox::staging
