#include "SharedLibrary.h"

#include "PresetLibraryFiles.h"
#include "UserDialogs.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include <unistd.h>

namespace morvox {

namespace {

// One lock file open per process, whatever number of stores the process holds.
LibraryLock& processLock()
{
    static LibraryLock lock;
    return lock;
}

// A whole wait ran out and no hold has had the lock since.
std::atomic<bool> stuck { false };

// The longest wait of an edit while the lock is stuck, a twentieth of the bound (0.5 s): a holder
// that has just let go, or a short legitimate hold of a third process, is still waited for.
std::chrono::milliseconds stuckEditWait(std::chrono::milliseconds bound)
{
    return bound / 20;
}

// Far more than a stamp's token and mark; the word length is the one the stamp was read with.
constexpr std::size_t kLongestStamp = 256;
constexpr std::size_t kLongestStampWord = 127;

thread_local int tRefusedHolds = 0;
thread_local int tHolds = 0; // of the data folder's lock, by this thread
thread_local SharedLibrary::Refusal tRefusal = SharedLibrary::Refusal::None;
thread_local std::string tRefusalReason;

void noteRefusal(SharedLibrary::Refusal refusal, std::string reason)
{
    tRefusal = refusal;
    tRefusalReason = std::move(reason);
}

void logLine(const std::string& text)
{
    juce::Logger::writeToLog(juce::String("Morvox: ") + juce::String(text));
}

// Once per process for each lock file problem: reads go on without the lock, each would say it.
void logUnusableOnce(const std::string& problem)
{
    static std::mutex lock;
    static std::set<std::string> said;
    const std::lock_guard<std::mutex> guard(lock);
    if (said.insert(problem).second)
        logLine("the preset library's lock file " + problem
                + ". Until it can be locked, nothing in the library is changed (presets still load and play): "
                  "remove what stands at that path, or make it a regular file this user may read.");
}

} // namespace

SharedLibrary::SharedLibrary(const PresetFolderConfig& config, std::string dataFolder)
    : config_(config), dataFolder_(std::move(dataFolder)), stampPath_(kStampFile)
{
}

LibraryLock::Result SharedLibrary::take(Purpose purpose) const
{
    if (tRefusedHolds > 0)
        return LibraryLock::Result::Busy;
    const auto bound = LibraryLock::waitBound();
    std::chrono::milliseconds wait { 0 };
    if (purpose != Purpose::Idle)
        wait = !stuck.load(std::memory_order_relaxed) ? bound
             : purpose == Purpose::Edit              ? stuckEditWait(bound)
                                                     : std::chrono::milliseconds(0);
    const auto result = processLock().lock(dataFolder_, std::chrono::steady_clock::now() + wait);
    if (result == LibraryLock::Result::Held) {
        ++tHolds;
        stuck.store(false, std::memory_order_relaxed);
    }
    else if (result == LibraryLock::Result::Busy && wait == bound)
        stuck.store(true, std::memory_order_relaxed);
    else if (result == LibraryLock::Result::Unusable)
        logUnusableOnce(processLock().problem());
    if (purpose == Purpose::Edit) {
        if (result == LibraryLock::Result::Unusable)
            noteRefusal(Refusal::LockUnusable,
                        "the preset library's lock file cannot be used (" + processLock().problem()
                            + "), so other programs using the library could not be kept out while it changed. "
                              "Remove what stands at that path, or make it a regular file you may read, then "
                              "try again");
        else
            noteRefusal(Refusal::None, {});
    }
    return result;
}

void SharedLibrary::release() const
{
    --tHolds;
    processLock().unlock();
}

bool SharedLibrary::heldByThisThread()
{
    return tHolds > 0;
}

void SharedLibrary::refused()
{
    ++tRefusedHolds;
}

void SharedLibrary::refusalEnded()
{
    --tRefusedHolds;
}

bool SharedLibrary::insideRefusal()
{
    return tRefusedHolds > 0;
}

SharedLibrary::Refusal SharedLibrary::lastRefusal()
{
    return tRefusal;
}

std::string SharedLibrary::lastRefusalReason()
{
    return tRefusalReason;
}

std::string SharedLibrary::whyNotHeld(LibraryLock::Result result) const
{
    if (result == LibraryLock::Result::Unusable)
        return "the preset library's lock file " + processLock().problem();
    return "the preset library is held by another program";
}

void SharedLibrary::sayRefused(LibraryLock::Result result, bool tellUser) const
{
    if (result == LibraryLock::Result::Unusable) {
        const std::string problem = processLock().problem();
        logLine("the preset library's lock file " + problem + "; nothing was changed. Remove what stands at that "
                "path, or make it a regular file this user may read, then try again.");
        if (tellUser)
            userDialogs().showMessage(UserDialogs::Icon::Warning, "The preset library cannot be changed",
                                      "The library's lock file cannot be used (" + problem
                                          + "), so other programs using the library could not be kept out while "
                                            "it changed. Nothing was changed. Remove what stands at that path, or "
                                            "make it a regular file you may read, then try again.");
        return;
    }
    logLine("the preset library is held by another program; nothing was changed");
    if (tellUser)
        userDialogs().showMessage(UserDialogs::Icon::Warning, "The preset library is busy",
                                  "Another program using the preset library has held it too long. "
                                  "Nothing was changed: please try again.");
}

std::string SharedLibrary::treeFolder() const
{
    return dataFolder_ + "/" + config_.presetFolder;
}

SharedLibrary::Stamp SharedLibrary::readStamp() const
{
    Stamp stamp;
    auto io = createFileIO(config_);
    if (io->open(stampPath_.c_str(), "rb") != kFileOk)
        return stamp;
    // A stamp is a few dozen bytes, read at every idle check: a longer file is damaged and reads
    // as none, as one that cannot be opened does, without reading it whole.
    std::array<char, kLongestStamp + 1> bytes {};
    (void)io->read(bytes.data(), 1, bytes.size()); // a short read is the usual case
    std::int64_t length = 0;
    const bool told = io->tell(&length) == kFileOk;
    io->close();
    if (!told || length < 0 || length > std::int64_t(kLongestStamp))
        return stamp;
    // Words as the file layer reads them: runs of '!'..'z', a byte 0 ends the text, a word is
    // cut to the word length.
    std::string_view text(bytes.data(), std::size_t(length));
    text = text.substr(0, text.find('\0'));
    auto nextWord = [&text] {
        auto isWordByte = [](char c) { return c >= '!' && c <= 'z'; };
        std::size_t begin = 0;
        while (begin < text.size() && !isWordByte(text[begin]))
            ++begin;
        std::size_t end = begin;
        while (end < text.size() && isWordByte(text[end]))
            ++end;
        const std::string_view word = text.substr(begin, std::min(end - begin, kLongestStampWord));
        text.remove_prefix(end);
        return std::string(word);
    };
    stamp.token = nextWord();
    stamp.unfinished = nextWord() == "unfinished";
    return stamp;
}

int SharedLibrary::writeStamp(const Stamp& stamp)
{
    auto io = createFileIO(config_);
    const std::string text = stamp.token + (stamp.unfinished ? " unfinished\n" : "\n");
    return presetfiles::writeWholeFile(*io, stampPath_, "wb", text);
}

void SharedLibrary::adopt()
{
    std::string token = readStamp().token;
    const std::lock_guard<std::mutex> lock(adoptedLock_);
    adopted_ = std::move(token);
}

bool SharedLibrary::changedElsewhere() const
{
    const std::string token = readStamp().token;
    const std::lock_guard<std::mutex> lock(adoptedLock_);
    return token != adopted_;
}

bool SharedLibrary::interrupted() const
{
    if (changing_)
        return false;
    const Stamp stamp = readStamp();
    // This process's own edit ended, whatever kept its end out of the stamp (a full disk).
    return stamp.unfinished && stamp.token != ownToken_;
}

bool SharedLibrary::beginChange()
{
    if (changing_)
        return stampWritten_;
    static std::atomic<unsigned> changes { 0 };
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    Stamp stamp;
    stamp.token = std::to_string(::getpid()) + "-" + std::to_string(now.count()) + "-"
                + std::to_string(changes.fetch_add(1, std::memory_order_relaxed));
    stamp.unfinished = true;
    changing_ = true;
    stampWritten_ = writeStamp(stamp) == kFileOk;
    if (!stampWritten_) {
        // The edit fails with the file layer's code, which cannot say which file is to blame: the
        // refusal noted here does.
        const std::string unwritten = "the preset library's change stamp \"" + dataFolder_ + "/" + stampPath_
                                    + "\" could not be written, so other programs using the library could not be "
                                      "told of the change";
        logLine(unwritten + "; nothing was changed. Make room on the disk, or remove what stands at that path.");
        noteRefusal(Refusal::StampUnwritten,
                    unwritten + ". Make room on the disk, or remove what stands at that path, then try again");
        return false;
    }
    ownToken_ = stamp.token;
    const std::lock_guard<std::mutex> lock(adoptedLock_);
    adopted_ = stamp.token;
    return true;
}

void SharedLibrary::endChange()
{
    if (!changing_)
        return;
    changing_ = false;
    if (!std::exchange(stampWritten_, false))
        return;
    std::string token;
    {
        const std::lock_guard<std::mutex> lock(adoptedLock_);
        token = adopted_;
    }
    (void)writeStamp(Stamp { token, false });
}

} // namespace morvox
