#pragma once
// Helpers shared by the engine tests: a fresh folder, environment overrides and a log capture.
#include "Log.h"
#include "Platform.h"

#include <boost/filesystem.hpp>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Ondrel::testkit {

class TempDir {
public:
    TempDir() {
        path_ = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("morvox-upd-%%%%-%%%%-%%%%");
        boost::filesystem::create_directories(path_);
    }
    ~TempDir() {
        boost::system::error_code ec;
        boost::filesystem::remove_all(path_, ec);
    }
    std::string str() const { return path_.string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    boost::filesystem::path path_;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

inline std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old, had_ = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Collects the process log's records of every category at every level.
class LogCapture : public CLog::Sink {
public:
    LogCapture() {
        for (const char* c : {"install", "update_manager", "timing", "download", "web", "external", "description"})
            theLog().setFilter(c, LogDebug);
        theLog().setSink(this);
    }
    ~LogCapture() override { theLog().setSink(nullptr); }
    void record(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.push_back(text);
    }
    std::vector<std::string> records() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }
    bool contains(const std::string& part) const {
        for (const auto& r : records())
            if (r.find(part) != std::string::npos)
                return true;
        return false;
    }
    size_t count(const std::string& part) const {
        size_t n = 0;
        for (const auto& r : records())
            n += r.find(part) != std::string::npos;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> records_;
};

// Polls cond until it holds or the limit passes.
inline bool waitUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A temporary file such as a run of process pid that was killed before it removed it leaves:
// named as createUniqueFile names it, with pid in the place of this process's id.
inline std::string leftTemporary(const std::string& stem, pid_t pid, const std::string& bytes = "left") {
    std::string made;
    const int fd = platform::createUniqueFile(stem, made, 0600);
    if (fd < 0)
        return {};
    ::close(fd);
    // The stem of a name too long for a file name is cut: only the part unique to the run is known.
    const std::string own = "." + std::to_string(::getpid()) + "-";
    const size_t at = made.rfind(own);
    const std::string name = made.substr(0, at) + "." + std::to_string(pid) + "-" + made.substr(at + own.size());
    ::rename(made.c_str(), name.c_str());
    writeFile(name, bytes);
    return name;
}

// What may stand where a record of the updater's should, named as the updater names it.
struct NotARecord {
    const char* kind;
    mode_t type;
};
inline const NotARecord kNotRecords[] = {{"a symbolic link", S_IFLNK}, {"a FIFO", S_IFIFO}, {"a directory", S_IFDIR}};

// Puts one at path: a link points to target.
inline bool makeNotARecord(const NotARecord& what, const std::string& path, const std::string& target) {
    boost::system::error_code ec;
    if (what.type == S_IFLNK)
        boost::filesystem::create_symlink(target, path, ec);
    else if (what.type == S_IFIFO)
        return ::mkfifo(path.c_str(), 0600) == 0;
    else
        boost::filesystem::create_directory(path, ec);
    return !ec;
}

// It stands at path as it was made, a link still to target.
inline bool standsAsMade(const NotARecord& what, const std::string& path, const std::string& target) {
    struct stat st {};
    boost::system::error_code ec;
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == what.type &&
           (what.type != S_IFLNK || boost::filesystem::read_symlink(path, ec).string() == target);
}

// The id of a process that has ended and been reaped.
inline pid_t goneProcessId() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

} // namespace Ondrel::testkit
