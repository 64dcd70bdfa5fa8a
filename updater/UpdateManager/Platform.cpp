#include "Platform.h"

#include "Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <boost/filesystem/operations.hpp>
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
    return std::string(buf.data(), static_cast<size_t>(n));
}

long currentThreadId() { return static_cast<long>(::gettid()); }

int64_t systemTime100ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
}

namespace {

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

std::vector<char*> cArgv(const std::vector<std::string>& argv) {
    std::vector<char*> v;
    v.reserve(argv.size() + 1);
    for (const auto& a : argv)
        v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    return v;
}

} // namespace

ProcessResult runAndWait(const std::string& path, const std::vector<std::string>& argv) {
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
    const int rc = posix_spawn(&pid, path.c_str(), &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return r;
    r.started = true;
    int status = 0;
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

std::string ownFolder() {
    std::string cache = env("XDG_CACHE_HOME");
    if (cache.empty() || cache.front() != '/') {
        const std::string home = homeFolder();
        if (home.empty())
            return {};
        cache = home + "/.cache";
    }
    const std::string folder = cache + "/Ondrel/morvox-updater";
    boost::system::error_code ec;
    boost::filesystem::create_directories(folder, ec);
    // A link in its place would let another write where we think is ours.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {};
    return folder;
}

int acquireUpdaterLock() {
    const std::string folder = ownFolder();
    if (folder.empty())
        return -1;
    const int fd = ::open((folder + "/updater.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -2;
    }
    return fd;
}

int createUniqueFile(const std::string& stem, std::string& name, unsigned mode) {
    static const std::string run = [] {
        std::random_device random;
        std::ostringstream text;
        text << ::getpid() << '-' << std::hex << random() << random();
        return text.str();
    }();
    static std::atomic<unsigned> serial{0};
    // A name of this run is taken only by chance or by design; the next one is tried then.
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = stem + "." + run + "-" + std::to_string(serial++);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    name.clear();
    return -1;
}

void replaceProcess(const std::string& path, const std::vector<std::string>& argv) {
    std::vector<char*> args = cArgv(argv);
    ::execv(path.c_str(), args.data());
}

// --- Registry --------------------------------------------------------------------------------

namespace {

bool equalsNoCase(const std::string& a, const std::string& b) {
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

std::string normaliseKey(std::string key) {
    std::replace(key.begin(), key.end(), '/', '\\');
    while (!key.empty() && key.back() == '\\')
        key.pop_back();
    return key;
}

const Registry* registryFake = nullptr;
const FileVersionReader* versionFake = nullptr;

} // namespace

void MemoryRegistry::set(Hive hive, const std::string& subKey, const std::string& valueName, RegistryType type,
                         const std::string& data) {
    entries_.push_back({hive, normaliseKey(subKey), valueName, {type, data}});
}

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
        std::getline(ss, data);
        if (f.size() < 3)
            continue;
        const auto slash = f[0].find('\\');
        const auto hive = hiveNamed(f[0].substr(0, slash));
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
        data.insert(data.end(), block, block + in.gcount());
    }
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
               static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
    };
    for (size_t at = 0; at + 16 <= data.size(); at += 4) {
        if (u32(at) != 0xFEEF04BDu)
            continue;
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
