/*
 * Gives the updater its view of the system: folders, processes, the lock against a second run,
 * small record files, a registry read from a text file and the version numbers in program files.
 * Several answers can be set through environment variables. The lock comes first:
 * acquireUpdaterLock() fills heldPlaces, and the installer notes, earlierInstaller() and
 * ownFilesRecord() work on those places alone, so without the lock they have nothing to work on.
 * Records are replaced whole, through createUniqueFile() and a rename.
 */
#include "Platform.h"

#include "Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Ondrel::platform {

std::string modulePath() {
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n < 0) {
        std::printf("GetModuleHandle returned %d\n", errno);
        return {};
    }
    // readlink adds no terminating zero, so the length it returned bounds the string.
    return std::string(buf.data(), static_cast<size_t>(n));
}

long currentThreadId() { return static_cast<long>(::gettid()); }

// Wall-clock time in units of 100 ns, so 1 ms is 10000 units; it can jump when the system clock is
// set.
int64_t systemTime100ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
}

namespace {

// An unset variable and an empty one look the same to callers: both give an empty string.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// XDG_<name>_DIR from the user-dirs file, with $HOME expanded.
std::string userDir(const std::string& name, const std::string& home) {
    std::string config = env("XDG_CONFIG_HOME");
    if (config.empty())
        config = home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = "XDG_" + name + "_DIR=";
    while (std::getline(in, line)) {
        // The first line with an absolute value wins; other lines, relative values included, are
        // passed over. With home /home/u, the value "$HOME/Files" loses its quotes and its
        // 5-character prefix and becomes /home/u/Files.
        if (line.rfind(prefix, 0) != 0)
            continue;
        std::string v = line.substr(prefix.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        if (v.rfind("$HOME", 0) == 0)
            v = home + v.substr(5);
        if (!v.empty() && v.front() == '/')
            return v;
    }
    return {};
}

std::string homeFolder() { return env("HOME"); }

} // namespace

// Parts that are left out count as 0, so "10.2" gives 10, 2, 0, and whatever follows a third dot
// is ignored. If one part is no number or does not fit 32 bits, the whole text is dropped for the
// default version.
OsVersion osVersion() {
    OsVersion v;
    const std::string text = env("MORVOX_UPDATER_OS_VERSION");
    if (text.empty())
        return v;
    uint64_t parts[3] = {0, 0, 0};
    std::stringstream ss(text);
    std::string piece;
    for (int i = 0; i < 3 && std::getline(ss, piece, '.'); ++i)
        if (!UpdateManager::parseUnsigned(piece, parts[i]) || parts[i] > 0xFFFFFFFFu)
            return v;
    return {static_cast<uint32_t>(parts[0]), static_cast<uint32_t>(parts[1]), static_cast<uint32_t>(parts[2])};
}

// The first part that differs decides: 6.3.0 is at least 6.1.5, because the minor numbers settle
// it before the service packs are looked at.
bool isOsVersionAtLeast(uint32_t major, uint32_t minor, uint32_t servicePack) {
    const OsVersion v = osVersion();
    if (v.major != major)
        return v.major > major;
    if (v.minor != minor)
        return v.minor > minor;
    return v.servicePack >= servicePack;
}

bool knownFolder(KnownFolder id, std::string& out) {
    const std::string home = homeFolder();
    // Tries the environment variable, then the user-dirs file, then the fixed name under the home
    // folder. Without a home folder it fails even if the variable is set, and out keeps its old
    // value.
    auto withHome = [&](const char* xdgName, const char* variable, const char* fallback) {
        if (home.empty())
            return false;
        // Only absolute folders count, as the XDG rules say.
        std::string v = env(variable);
        if (v.empty() || v.front() != '/')
            v = userDir(xdgName, home);
        if (v.empty())
            v = home + "/" + fallback;
        out = v;
        return true;
    };
    auto system = [&](const char* variable, const char* fallback) {
        const std::string v = env(variable);
        out = v.empty() ? fallback : v;
        return true;
    };
    switch (id) {
    case KnownFolder::Downloads: return withHome("DOWNLOAD", "XDG_DOWNLOAD_DIR", "Downloads");
    case KnownFolder::Desktop: return withHome("DESKTOP", "XDG_DESKTOP_DIR", "Desktop");
    case KnownFolder::Profile:
        if (home.empty())
            return false;
        out = home;
        return true;
    case KnownFolder::ProgramData: return system("MORVOX_PROGRAM_DATA", "/var/lib");
    case KnownFolder::ProgramFilesX86: return system("MORVOX_PROGRAM_FILES_X86", "/opt");
    case KnownFolder::ProgramFilesX64: return system("MORVOX_PROGRAM_FILES", "/opt");
    }
    return false;
}

namespace {

// The pointers borrow the strings of argv, which must stay alive and unchanged until the spawn or
// exec call is done. The null at the end is how those calls find the end of the list.
std::vector<char*> cArgv(const std::vector<std::string>& argv) {
    std::vector<char*> v;
    v.reserve(argv.size() + 1);
    for (const auto& a : argv)
        v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    return v;
}

} // namespace

// The result tells three cases apart: started false means no process was made; started without
// exited means it was ended by a signal or could not be waited for; with both set, exitCode holds
// its code. The call blocks until the process ends.
ProcessResult runAndWait(const std::string& path, const std::vector<std::string>& argv,
                         const std::function<void(int)>& started) {
    ProcessResult r;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return r;
    // The installer must not inherit our sockets or the display connection.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // A process group of its own: a Ctrl+C that ends the updater does not reach the installer.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> args = cArgv(argv);
    pid_t pid = -1;
    // posix_spawn returns its error code instead of setting errno, and it takes path as it is,
    // without a search through PATH.
    const int rc = posix_spawn(&pid, path.c_str(), &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return r;
    r.started = true;
    // Called before the wait: until waitpid has collected the process its id cannot pass to
    // another one, so the callback can look it up by that id.
    if (started)
        started(pid);
    int status = 0;
    // A signal caught by this process only interrupts the wait, which is then taken up again.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return r;
    }
    if (WIFEXITED(status)) {
        r.exited = true;
        r.exitCode = WEXITSTATUS(status);
    }
    return r;
}

// Accepts only a directory of this user's that can be written and entered; lstat keeps a symbolic
// link from passing for its target. A missing folder is made with mode 0700 and examined again.
// Only the last level is made, so the parent must exist.
bool ownDirectory(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && (errno != ENOENT || ::mkdir(path.c_str(), 0700) != 0 ||
                                            ::lstat(path.c_str(), &st) != 0))
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && ::access(path.c_str(), W_OK | X_OK) == 0;
}

namespace {

// A relative XDG_CACHE_HOME is ignored. The result is empty only when there is no home folder to
// fall back on.
std::string cacheFolder() {
    const std::string cache = env("XDG_CACHE_HOME");
    if (!cache.empty() && cache.front() == '/')
        return cache;
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.cache";
}

// The user's runtime folder when nobody else may write in it; empty otherwise.
std::string runtimeFolder() {
    const std::string runtime = env("XDG_RUNTIME_DIR");
    struct stat st {};
    // The mask 022 picks the write bits of group and others: mode 0700 leaves 0 and passes, while
    // 0770 leaves 020 and is refused.
    if (runtime.empty() || runtime.front() != '/' || ::lstat(runtime.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::getuid() || (st.st_mode & 022) != 0 || ::access(runtime.c_str(), W_OK | X_OK) != 0)
        return {};
    return runtime;
}

// A place of the lock: its file, and beside it the record of a running installer and the list
// of the files the run made.
struct LockPlace {
    std::string lock, record, files;
};

// Guards the two lists below, which grow and shrink together: entry i of one belongs to entry i of
// the other. A lock lasts as long as its descriptor is open, so the descriptors must be kept until
// release.
std::mutex lockMutex;
std::vector<int> lockDescriptors;
std::vector<LockPlace> heldPlaces;

// The start time of a live process (clock ticks since boot); false for none, or a zombie.
bool processStart(long pid, uint64_t& start) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (pid <= 0 || !std::getline(in, text))
        return false;
    // The name in parentheses may hold blanks and parentheses of its own.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    // Past the closing parenthesis the rest splits cleanly at blanks, and the first word read is
    // field 3. With fewer than 22 fields the loop runs dry and the function returns false.
    std::istringstream fields(text.substr(close + 1));
    std::string state, field;
    fields >> state;
    // The start time is the 22nd field; the state is the 3rd.
    for (int i = 4; i <= 22 && fields >> field; ++i)
        if (i == 22)
            return state != "Z" && state != "X" && UpdateManager::parseUnsigned(field, start);
    return false;
}

// What stands where a record or a folder of ours should, for a reason given to the user.
std::string whatStands(const struct stat& st) {
    if (S_ISDIR(st.st_mode))
        return "a directory";
    if (S_ISLNK(st.st_mode))
        return "a symbolic link";
    if (S_ISFIFO(st.st_mode))
        return "a FIFO";
    if (S_ISSOCK(st.st_mode))
        return "a socket";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "a device";
    // The other kinds have returned by now, so only the owner of a regular file is left to tell.
    if (st.st_uid != ::getuid())
        return "a file of another user's";
    return "a regular file";
}

bool isOwnRegularFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::getuid(); }

// Removes a record only while it is a regular file of this user's.
void removeRecord(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && isOwnRegularFile(st))
        ::unlink(path.c_str());
}

// The missing folders above path, made as "mkdir -p" would, but for this user alone.
void makeParents(const std::string& path) {
    // The search starts at 1 to pass over the root slash, and the last level is left alone: for
    // /home/u/.cache it sees to /home and /home/u, and ownDirectory() makes .cache. EEXIST is
    // accepted because another process may have made the folder since the stat. Other errors end
    // the walk without a report; ownDirectory() then fails.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        struct stat st {};
        const std::string level = path.substr(0, slash);
        if (::stat(level.c_str(), &st) != 0 &&
            (errno != ENOENT || (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)))
            return;
    }
}

} // namespace

RecordRead readRecord(const std::string& path, std::string& text, std::string& reason) {
    // Larger than any record of ours.
    constexpr size_t kLimit = 64 * 1024;
    text.clear();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        // A missing record is a normal answer and sets no reason; the other failures do set one
        // and return Unusable, with text empty.
        if (errno == ENOENT)
            return RecordRead::Absent;
        reason = path + " cannot be examined (" + std::strerror(errno) + ")";
        return RecordRead::Unusable;
    }
    if (!isOwnRegularFile(st)) {
        reason = path + " is " + whatStands(st) + ", not a record of the updater's";
        return RecordRead::Unusable;
    }
    // Opened as it was examined: whatever took its place meanwhile is neither followed nor waited for.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &st) != 0 || !isOwnRegularFile(st)) {
        reason = path + " changed while it was read";
        if (fd >= 0)
            ::close(fd);
        return RecordRead::Unusable;
    }
    char buf[4096];
    ssize_t n = 0;
    // The size is tested before each read, so text can pass the limit by one block at most, which
    // is enough to tell that the file is too large without reading all of it.
    while (text.size() <= kLimit && (n = ::read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    if (n < 0 || text.size() > kLimit) {
        reason = path + (n < 0 ? " cannot be read" : " is larger than any record of the updater's");
        text.clear();
        return RecordRead::Unusable;
    }
    return RecordRead::Read;
}

// Writes a temporary file beside the target and renames it over the target, so a reader finds
// either the old record or the whole new one. On failure the temporary is removed and reason is
// set.
bool writeRecord(const std::string& path, const std::string& text, std::string& reason) {
    std::string temporary;
    const int fd = createUniqueFile(path + ".morvox-tmp", temporary, 0600);
    if (fd < 0) {
        reason = path + " cannot be written (" + std::strerror(errno) + ")";
        return false;
    }
    bool whole = true;
    // write may take only part of the text, so the rest is offered again from done; a result of 0
    // or less ends the loop and marks the record as incomplete.
    for (size_t done = 0; whole && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        whole = n > 0;
        done += n > 0 ? static_cast<size_t>(n) : 0;
    }
    // close stands first so that it runs even after a failed write; its own failure also makes the
    // record count as incomplete.
    whole = ::close(fd) == 0 && whole;
    struct stat st {};
    const bool absent = ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
    // rename would replace a symbolic link or another user's file without asking, so the target
    // must be absent or a regular file of this user's.
    const bool free = absent || isOwnRegularFile(st);
    if (whole && free && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    // st starts zeroed, so a mode of 0 means lstat found nothing to describe and the general
    // reason is used.
    reason = !free && st.st_mode != 0 ? path + " is " + whatStands(st) + ", not a record of the updater's"
                                      : path + " cannot be written";
    return false;
}

// Each level is made and checked from the top down, since ownDirectory() makes one level at a
// time. The result is empty as soon as one of them is not a usable folder of this user's.
std::string ownFolder() {
    const std::string cache = cacheFolder();
    if (!cache.empty())
        makeParents(cache);
    if (cache.empty() || !ownDirectory(cache) || !ownDirectory(cache + "/Ondrel") ||
        !ownDirectory(cache + "/Ondrel/morvox-updater"))
        return {};
    return cache + "/Ondrel/morvox-updater";
}

UpdaterLock acquireUpdaterLock() {
    std::lock_guard<std::mutex> guard(lockMutex);
    UpdaterLock result;
    // A second call must not open the files again: flock treats each open as a separate holder, so
    // this process would find itself Busy.
    if (!lockDescriptors.empty()) {
        result.outcome = UpdaterLock::Held;
        return result;
    }
    auto addReason = [&](const std::string& reason) {
        result.reason += (result.reason.empty() ? "" : ", and ") + reason;
    };
    std::vector<LockPlace> places;
    const std::string own = ownFolder();
    if (!own.empty())
        places.push_back({own + "/updater.lock", own + "/installer", own + "/own-files"});
    else if (cacheFolder().empty())
        result.reason = "no home folder";
    else
        result.reason = cacheFolder() + "/Ondrel/morvox-updater is no folder of this user's";
    const std::string runtime = runtimeFolder();
    if (!runtime.empty())
        places.push_back({runtime + "/morvox-updater.lock", runtime + "/morvox-updater.installer",
                          runtime + "/morvox-updater.own-files"});
    else
        addReason(env("XDG_RUNTIME_DIR").empty() ? "XDG_RUNTIME_DIR is not set"
                                                 : "XDG_RUNTIME_DIR is no folder of this user's alone");
    // Every place that can be opened is locked, not just the first, so two runs that share only
    // one of the two folders still meet there. A place that cannot be opened adds to the reason
    // and is skipped.
    for (const LockPlace& place : places) {
        const int fd = ::open(place.lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0)
                ::close(fd);
            addReason(place.lock + " cannot be opened");
            continue;
        }
        // One refused lock means another run is active, so the locks taken so far are given back
        // and the outcome is Busy, never a partial hold.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            for (const int held : lockDescriptors)
                ::close(held);
            lockDescriptors.clear();
            heldPlaces.clear();
            result.outcome = UpdaterLock::Busy;
            return result;
        }
        lockDescriptors.push_back(fd);
        heldPlaces.push_back(place);
    }
    // One locked place is enough for Held, and the reasons gathered for the other are then
    // dropped.
    result.outcome = lockDescriptors.empty() ? UpdaterLock::NoPlace : UpdaterLock::Held;
    if (result.outcome == UpdaterLock::Held)
        result.reason.clear();
    for (const LockPlace& place : heldPlaces) {
        removeLeftTemporaries(place.record + ".morvox-tmp");
        removeLeftTemporaries(place.files + ".morvox-tmp");
    }
    return result;
}

// Closing a descriptor gives its lock up. The installer records stay on disk, so a later run can
// still find an installer that is running.
void releaseUpdaterLock() {
    std::lock_guard<std::mutex> guard(lockMutex);
    for (const int fd : lockDescriptors)
        ::close(fd);
    lockDescriptors.clear();
    heldPlaces.clear();
}

// The place in the cache folder comes first and the one in the runtime folder serves when the
// former is not held. Empty while no lock is held.
std::string ownFilesRecord() {
    std::lock_guard<std::mutex> guard(lockMutex);
    return heldPlaces.empty() ? std::string() : heldPlaces.front().files;
}

void noteInstallerStarted(int pid) {
    std::lock_guard<std::mutex> guard(lockMutex);
    uint64_t start = 0;
    // A process that has already ended, even one not yet waited for, has no start time here, and
    // no record is written.
    if (!processStart(pid, start))
        return;
    const std::string text = std::to_string(pid) + " " + std::to_string(start) + "\n";
    std::string reason;
    for (const LockPlace& place : heldPlaces)
        writeRecord(place.record, text, reason);
}

void noteInstallerEnded() {
    std::lock_guard<std::mutex> guard(lockMutex);
    for (const LockPlace& place : heldPlaces)
        removeRecord(place.record);
}

// Call it with the lock held; without places the answer is NoneRuns. A running installer in one
// place outweighs an unusable record in the other, and reason may then be filled although the
// answer is Runs.
EarlierInstaller earlierInstaller(std::string& reason) {
    std::lock_guard<std::mutex> guard(lockMutex);
    bool runs = false, unknown = false;
    for (const LockPlace& place : heldPlaces) {
        std::string text, why;
        const RecordRead read = readRecord(place.record, text, why);
        if (read == RecordRead::Unusable) {
            reason += (unknown ? "; " : "") + why;
            unknown = true;
            continue;
        }
        std::istringstream in(text);
        long pid = 0;
        uint64_t recorded = 0, start = 0;
        // An id alone could by now belong to another process, so the start time must match too. If
        // the record says "4242 981234" but process 4242 started at 1200500, the installer is gone
        // and the record is removed.
        if (read == RecordRead::Read && in >> pid >> recorded && processStart(pid, start) && start == recorded)
            runs = true;
        else
            removeRecord(place.record);
    }
    return runs ? EarlierInstaller::Runs : unknown ? EarlierInstaller::CannotTell : EarlierInstaller::NoneRuns;
}

namespace {

// The stem cut, before its last dot and at the start of a character, so that the part unique to
// the run still fits in a file name.
std::string boundedStem(const std::string& stem) {
    // "." + process id + "-" + two 32-bit numbers in hex + "-" + serial, with room to spare.
    constexpr size_t kUniquePart = 40;
    // With a NAME_MAX of 255 this leaves 215 bytes. A 230-byte name ending in ".morvox-tmp" keeps
    // its first 204 bytes and that 11-byte ending. Only the part after the last slash is measured.
    constexpr size_t kRoom = NAME_MAX - kUniquePart;
    const size_t slash = stem.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (stem.size() - start <= kRoom)
        return stem;
    // A dot that opens the file name starts no ending, and an ending too long for the room is
    // given up, so the name is then simply cut.
    const size_t dot = stem.rfind('.');
    std::string mark = dot != std::string::npos && dot > start ? stem.substr(dot) : std::string();
    if (mark.size() >= kRoom)
        mark.clear();
    size_t keep = kRoom - mark.size();
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back until it stands
    // before a first byte.
    while (keep > 0 && (static_cast<unsigned char>(stem[start + keep]) & 0xC0) == 0x80)
        --keep;
    return stem.substr(0, start + keep) + mark;
}

} // namespace

// Returns an open descriptor that the caller must close, with the path in name, or -1 with name
// empty. errno then still tells why, and writeRecord() puts it in its reason.
int createUniqueFile(const std::string& stem, std::string& name, unsigned mode) {
    // Made once per process and starting with its id, which removeLeftTemporaries() reads back to
    // learn whose file it is.
    static const std::string run = [] {
        std::random_device random;
        std::ostringstream text;
        text << ::getpid() << '-' << std::hex << random() << random();
        return text.str();
    }();
    static std::atomic<unsigned> serial{0};
    const std::string bounded = boundedStem(stem);
    // A name of this run is taken only by chance or by design; the next one is tried then.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The serial moves on with each attempt and is atomic, so neither a retry nor another
        // thread gets the same name.
        name = bounded + "." + run + "-" + std::to_string(serial++);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    name.clear();
    return -1;
}

void removeLeftTemporaries(const std::string& whole) {
    // Takes the stem createUniqueFile() was given and cuts it the same way; otherwise the
    // leftovers of a long name would not match the prefix.
    const std::string stem = boundedStem(whole);
    const size_t slash = stem.rfind('/');
    if (slash == std::string::npos)
        return;
    const std::string folder = stem.substr(0, slash), prefix = stem.substr(slash + 1) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    // "<pid>-<hex>-<serial>", as createUniqueFile writes it.
    auto processOf = [](const std::string& part) -> long {
        // Two different dashes are needed: "4242-1a2b-0" gives 4242, while "4242-0" gives 0, which
        // the caller takes as not ours. An id of more than 9 digits is refused too, so stol cannot
        // overflow.
        const size_t dash = part.find('-'), last = part.rfind('-');
        auto all = [&](size_t from, size_t to, const char* set) {
            return to > from && part.find_first_not_of(set, from) >= to;
        };
        if (dash == std::string::npos || last == dash || !all(0, dash, "0123456789") ||
            !all(dash + 1, last, "0123456789abcdef") || !all(last + 1, part.size(), "0123456789") || dash > 9)
            return 0;
        return std::stol(part.substr(0, dash));
    };
    for (const dirent* entry; (entry = ::readdir(dir)) != nullptr;) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // Signal 0 delivers nothing and only asks whether the process exists; ESRCH alone counts
        // as gone.
        const long pid = processOf(name.substr(prefix.size()));
        // A process that is there (or not ours to ask) may still be writing it.
        if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        struct stat st {};
        // Examined and removed relative to the open folder, without following a link, so both
        // steps look in the same directory.
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::getuid())
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
}

// Returns only when execv fails. On success no destructor runs, and the lock files close by their
// O_CLOEXEC flag, so the new program does not hold the lock.
void replaceProcess(const std::string& path, const std::vector<std::string>& argv) {
    std::vector<char*> args = cArgv(argv);
    ::execv(path.c_str(), args.data());
}

// --- Registry --------------------------------------------------------------------------------

namespace {

bool equalsNoCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    // tolower needs the cast, since a negative char is outside its range.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<Hive> hiveNamed(const std::string& name) {
    if (equalsNoCase(name, "HKEY_CURRENT_USER"))
        return Hive::CurrentUser;
    if (equalsNoCase(name, "HKEY_LOCAL_MACHINE"))
        return Hive::LocalMachine;
    if (equalsNoCase(name, "HKEY_CLASSES_ROOT"))
        return Hive::ClassesRoot;
    return std::nullopt;
}

// Applied both when an entry is stored and when it is looked up, so "Software/Foo/" and
// "Software\Foo" name the same key.
std::string normaliseKey(std::string key) {
    std::replace(key.begin(), key.end(), '/', '\\');
    while (!key.empty() && key.back() == '\\')
        key.pop_back();
    return key;
}

// Borrowed pointers: a fake must outlive its use, and setting null brings the built-in source
// back.
const Registry* registryFake = nullptr;
const FileVersionReader* versionFake = nullptr;

} // namespace

// Entries are appended without a look for duplicates, and read() returns the first match, so the
// value set first wins.
void MemoryRegistry::set(Hive hive, const std::string& subKey, const std::string& valueName, RegistryType type,
                         const std::string& data) {
    entries_.push_back({hive, normaliseKey(subKey), valueName, {type, data}});
}

// A line holds the key with its hive, the value name, the type and the data, separated by tabs.
// Lines that do not fit are skipped, and the result is false only when the file cannot be opened.
bool MemoryRegistry::loadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string part;
        while (f.size() < 3 && std::getline(ss, part, '\t'))
            f.push_back(part);
        std::string data;
        // Takes the rest of the line, so data may hold tabs of its own; it stays empty when the
        // line ends after the type.
        std::getline(ss, data);
        if (f.size() < 3)
            continue;
        const auto slash = f[0].find('\\');
        const auto hive = hiveNamed(f[0].substr(0, slash));
        // The hive must have its full name and be followed by a backslash, so "HKCU\Software" and
        // a bare "HKEY_CURRENT_USER" are both skipped.
        if (!hive || slash == std::string::npos)
            continue;
        const RegistryType type = f[2] == "REG_SZ"          ? RegistryType::String
                                  : f[2] == "REG_EXPAND_SZ" ? RegistryType::ExpandString
                                                            : RegistryType::Other;
        set(*hive, f[0].substr(slash + 1), f[1], type, data);
    }
    return true;
}

std::optional<Registry::Value> MemoryRegistry::read(Hive hive, const std::string& subKey,
                                                    const std::string& valueName) const {
    const std::string key = normaliseKey(subKey);
    for (const auto& e : entries_)
        if (e.hive == hive && equalsNoCase(e.key, key) && equalsNoCase(e.value, valueName))
            return e.v;
    return std::nullopt;
}

const Registry& registry() {
    if (registryFake)
        return *registryFake;
    // The file is read once, on the first call made without a fake; later changes to it or to the
    // variable have no effect. If it cannot be read, the registry is empty.
    static const MemoryRegistry fromFile = [] {
        MemoryRegistry r;
        const std::string path = env("MORVOX_UPDATER_REGISTRY");
        if (!path.empty())
            r.loadFile(path);
        return r;
    }();
    return fromFile;
}

void setRegistry(const Registry* fake) { registryFake = fake; }

// --- File versions ---------------------------------------------------------------------------

bool PeVersionReader::read(const std::string& path, uint16_t (&parts)[4]) const {
    // The fixed version record starts with the signature 0xFEEF04BD on a 4-byte boundary,
    // followed by the structure version and the two halves of the file version.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    constexpr size_t kLimit = 256u << 20; // program files larger than this are not examined
    std::vector<unsigned char> data;
    char block[65536];
    while (in && data.size() < kLimit) {
        in.read(block, sizeof block);
        // The last block is usually short and puts the stream in a failed state, but gcount still
        // tells how many bytes arrived.
        data.insert(data.end(), block, block + in.gcount());
    }
    // Puts the bytes together lowest first, whatever the byte order of the machine; the caller
    // must make sure that at + 3 lies inside data.
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
               static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
    };
    // The halves end 16 bytes after the signature, so the bound keeps every read inside data. The
    // first match is taken, and without one parts stays untouched.
    for (size_t at = 0; at + 16 <= data.size(); at += 4) {
        if (u32(at) != 0xFEEF04BDu)
            continue;
        // Each half packs two numbers, the higher one first: ms = 0x00020005 and ls = 0x00010007
        // give version 2.5.1.7.
        const uint32_t ms = u32(at + 8), ls = u32(at + 12);
        parts[0] = static_cast<uint16_t>(ms >> 16);
        parts[1] = static_cast<uint16_t>(ms & 0xFFFF);
        parts[2] = static_cast<uint16_t>(ls >> 16);
        parts[3] = static_cast<uint16_t>(ls & 0xFFFF);
        return true;
    }
    return false;
}

const FileVersionReader& fileVersionReader() {
    static const PeVersionReader pe;
    return versionFake ? *versionFake : pe;
}

void setFileVersionReader(const FileVersionReader* fake) { versionFake = fake; }

} // namespace Ondrel::platform
