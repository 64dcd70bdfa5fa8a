#pragma once
// The operating-system services the update engine needs, behind small interfaces so that tests
// can put fakes in their place. Only this unit knows it runs on Linux.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Ondrel::platform {

// Full path of the running program.
std::string modulePath();
// Operating-system id of the calling thread.
long currentThreadId();
// System clock in 100-nanosecond ticks (only differences are used).
int64_t systemTime100ns();

// --- Operating-system version --------------------------------------------------------------
// The triple the release catalogue compares its supported range against. Linux has no such
// number; the default answers as a current system would, and MORVOX_UPDATER_OS_VERSION
// ("major.minor.sp") overrides it.
struct OsVersion {
    uint32_t major = 10, minor = 0, servicePack = 0;
};
OsVersion osVersion();
bool isOsVersionAtLeast(uint32_t major, uint32_t minor, uint32_t servicePack);

// --- Known folders ---------------------------------------------------------------------------
enum class KnownFolder { ProgramData, ProgramFilesX86, ProgramFilesX64, Desktop, Downloads, Profile };
// False when the folder cannot be named (no home folder).
bool knownFolder(KnownFolder id, std::string& out);

// --- Processes -------------------------------------------------------------------------------
struct ProcessResult {
    bool started = false; // the program could be started at all
    bool exited = false;  // it ended by itself (not by a signal)
    int exitCode = -1;
};
// Starts path with argv (argv[0] included) and the current environment, without searching PATH,
// closing every inherited descriptor but 0-2, tells started its process id, and waits for it to
// end.
ProcessResult runAndWait(const std::string& path, const std::vector<std::string>& argv,
                         const std::function<void(int)>& started = {});
// A folder of this user's: a directory (not a link) that the user owns and may write in; made
// (mode 0700) when missing and its parent exists.
bool ownDirectory(const std::string& path);
// The updater's own folder ($XDG_CACHE_HOME or ~/.cache, then Ondrel/morvox-updater), made when
// missing (the cache folder's missing parents too, mode 0700); empty when it, or a folder on the
// way from the cache folder, is not a folder of this user's (a plain file, a link, another
// user's, not writable).
std::string ownFolder();

// The updater's records (the list of the files a run made, the record of a running installer):
// small text files in its own folders, used only while each is a regular file of this user's.
// Read without following a link and without waiting (a FIFO); Unusable, with the reason, when
// anything else stands there, which is then left as it is.
enum class RecordRead { Absent, Read, Unusable };
RecordRead readRecord(const std::string& path, std::string& text, std::string& reason);
// Written whole under a temporary name of the run's own and moved into place only over nothing or
// a regular file of this user's; false, with the reason, otherwise.
bool writeRecord(const std::string& path, const std::string& text, std::string& reason);

// The lock that lets one updater run at a time. It is taken in every usable place of a fixed
// list, the updater's own folder and the user's runtime folder ($XDG_RUNTIME_DIR, when it is a
// folder of the user's that nobody else may write in), so that updaters that find different
// places usable still meet in one. Held until the process ends or releaseUpdaterLock; its
// descriptors are never inherited.
struct UpdaterLock {
    enum Outcome { Held, Busy, NoPlace } outcome = NoPlace;
    std::string reason; // why no place was usable
};
UpdaterLock acquireUpdaterLock();
void releaseUpdaterLock();
// Where the list of the files a run made is kept for the next run, in the first place of the lock
// held (the updater's own folder when it is usable); empty while no lock is held.
std::string ownFilesRecord();
// A record, in the places of the lock, of the installer that runs (process id and start time):
// an updater killed meanwhile leaves its installer running, and the next one must not start a
// second beside it. Nothing is recorded while no lock is held.
void noteInstallerStarted(int pid);
void noteInstallerEnded();
// Whether an installer that an earlier updater recorded still runs; a record of one that ended
// is removed. CannotTell, with the reason, when a record is not a regular file of this user's (a
// directory, a FIFO, a link): it is left as it is. Only while the lock is held.
enum class EarlierInstaller { NoneRuns, Runs, CannotTell };
EarlierInstaller earlierInstaller(std::string& reason);

// Creates a new file named stem + "." + a part unique to this run (and to this call), never over
// anything that stands there and never through a link: its descriptor, with its name in name;
// -1 when none could be made. A stem too long for that to fit in a file name is cut before its
// last dot, whatever the name it was made from.
int createUniqueFile(const std::string& stem, std::string& name, unsigned mode);
// Removes the files of stem that createUniqueFile made in runs that have ended (killed before
// they moved or removed them): plain files of this user's named exactly as it names them, with the
// id of a process that is gone. Anything else beside them is left as it is.
void removeLeftTemporaries(const std::string& stem);
// Replaces the process by path with argv; returns only when that failed.
void replaceProcess(const std::string& path, const std::vector<std::string>& argv);

// --- Registry --------------------------------------------------------------------------------
enum class Hive { CurrentUser, LocalMachine, ClassesRoot };
enum class RegistryType { String, ExpandString, Other };

class Registry {
public:
    virtual ~Registry() = default;
    // The value's type and bytes, or nothing when the key or the value does not exist.
    struct Value {
        RegistryType type;
        std::string data;
    };
    virtual std::optional<Value> read(Hive hive, const std::string& subKey, const std::string& valueName) const = 0;
};

// A read-only registry held in memory; key and value names compare without regard to case.
class MemoryRegistry : public Registry {
public:
    void set(Hive hive, const std::string& subKey, const std::string& valueName, RegistryType type,
             const std::string& data);
    // Lines "HIVE\sub\key<TAB>value<TAB>REG_SZ|REG_EXPAND_SZ<TAB>data"; false when unreadable.
    bool loadFile(const std::string& path);
    std::optional<Value> read(Hive hive, const std::string& subKey, const std::string& valueName) const override;

private:
    struct Entry {
        Hive hive;
        std::string key, value;
        Value v;
    };
    std::vector<Entry> entries_;
};

// The registry the engine reads: the file named by MORVOX_UPDATER_REGISTRY, else empty.
const Registry& registry();
// Tests put a fake in place (null restores the default).
void setRegistry(const Registry* fake);

// --- Program file versions -------------------------------------------------------------------
class FileVersionReader {
public:
    virtual ~FileVersionReader() = default;
    // The four 16-bit parts of the file version, or false when the file has no version resource.
    virtual bool read(const std::string& path, uint16_t (&parts)[4]) const = 0;
};
// Reads the fixed version record of a Windows program file.
class PeVersionReader : public FileVersionReader {
public:
    bool read(const std::string& path, uint16_t (&parts)[4]) const override;
};
const FileVersionReader& fileVersionReader();
void setFileVersionReader(const FileVersionReader* fake);

} // namespace Ondrel::platform
