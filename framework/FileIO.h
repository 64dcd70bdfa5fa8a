#pragma once
// The file object through which the framework and the plug-in read and write every file.
//
// Paths are relative to the data folder unless an operation says otherwise, written with "\" or
// "/". One object serves one file at a time, for reading or for writing; the folder and listing
// operations need no open file. Every failure is a status code; nothing throws.
#include "PresetFolderConfig.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace morvox {

enum FileStatus : int {
    kFileOk = 0,
    kFileOpenFailed = -1,
    kFileNotOpenForReading = -14, // or no buffer given
    kFileNothingToClose = -20,
    kFileFailed = -21,            // cancelled chooser, file system refusal, object not open, word too long
    kFileEndOfData = -27,         // also a short read
    kFileWriteError = -29,
};

enum FileObjectState : int { kFileStateOpen = 0, kFileStateClosed = 2 };

// One entry of a folder listing: the name and its terminating NUL, padded with NULs.
inline constexpr std::size_t kListingNameSize = 256;
using ListingName = char[kListingNameSize];

class CCPFileIO
{
public:
    explicit CCPFileIO(const PresetFolderConfig& config) : config_(config) {}
    virtual ~CCPFileIO() = default;
    CCPFileIO(const CCPFileIO&) = delete;
    CCPFileIO& operator=(const CCPFileIO&) = delete;

    // Asks the user for a bank file to read and opens it. -21 when the user cancels.
    [[nodiscard]] virtual int importFile(void* owner, const char* extension, const char* filter) = 0;
    // Asks the user for a file to write (extension replaced by the given one, or the bank
    // extension), confirms replacing an existing file, and opens it. -21 when cancelled.
    [[nodiscard]] virtual int exportFile(const char* proposedName, const char* extension) = 0;
    [[nodiscard]] virtual int open(const char* relativePath, const char* mode) = 0;
    // A mode containing "w" writes ("b" for bytes unchanged, otherwise "\n" becomes "\r\n");
    // any other mode reads. The written file replaces the old one only when it is closed complete.
    [[nodiscard]] virtual int openAbsolute(const char* path, const char* mode) = 0;
    // 0; -20 when nothing is open; -29 when written data could not be completed (the old file
    // then stays as it was); -21 when the finished file could not replace the old one.
    virtual int close() = 0;
    [[nodiscard]] virtual int write(const void* bytes, std::size_t size, std::size_t count) = 0;
    // The count on success; -27 when fewer bytes came (those that came are in the buffer).
    virtual int read(void* buffer, std::size_t size, std::size_t count) = 0;
    virtual bool isAtEnd() = 0;
    virtual int deleteFile(const char* relativePath) = 0;
    [[nodiscard]] virtual int createFolder(const char* relativeParent, const char* name) = 0;
    virtual int deleteFolder(const char* relativePath) = 0;
    [[nodiscard]] virtual int renameFile(const char* relativeFolder, const char* oldName, const char* newName) = 0;
    virtual int copyFile() = 0;   // does nothing
    virtual int copyFolder() = 0; // does nothing
    // Consumes the next line; the buffer is not written (callers use it to skip the rest of a line).
    virtual int readLine(int maxLength, char* buffer) = 0;
    // The next line's leading integer (0 when it has none). -27 on an empty line or at the end.
    virtual int readInt(int* value) = 0;
    // The next word as a decimal number (0 when it is not one).
    virtual int readFloat(float* value) = 0;
    virtual int readIntLine(int* value) = 0;
    // The next word (a run of the bytes '!'..'z') into text, at most capacity - 1 bytes and a NUL.
    // 0 when a word was read; -27 when none was left; -21 when the word did not fit: text then
    // holds its beginning and the rest of it is skipped, so that the next read starts after it.
    virtual int readWord(char* text, std::size_t capacity) = 0;
    virtual int tell(std::int64_t* position) = 0;
    virtual int seek(std::int64_t position) = 0;
    virtual int state() = 0;
    virtual void flush() = 0;
    virtual int countFiles(const char* relativeFolder) = 0;
    virtual int countFolders(const char* relativeFolder) = 0;
    // The names (no path) of the folder's files, sub-folders, or both, into at most n entries, in
    // the order the file system gives; hidden entries (".name") are left out. The result is the
    // number found, which may exceed n: callers take min(result, n) entries.
    virtual int listFiles(const char* relativeFolder, int n, ListingName* names) = 0;
    virtual int listFolders(const char* relativeFolder, int n, ListingName* names) = 0;
    virtual int listEntries(const char* relativeFolder, int n, ListingName* names) = 0;
    // The data folder's full path (native separators), created when missing.
    virtual std::string getDataFolder() = 0;
    // Drops a file being written: the file at its path, if any, stays as it was. A file being
    // read is closed.
    virtual void discard() = 0;

    const PresetFolderConfig& folderConfig() const { return config_; }

private:
    PresetFolderConfig config_;
};

// The names a new preset gets, and what writes its "Parametres" into a file opened for it (the
// caller closes it): the file layer's code.
struct NewPresetNames
{
    std::string bank, subBank, preset;
};
using ParametersWriter = std::function<int(CCPFileIO& file, const NewPresetNames& names)>;

// A new file object for the configuration; the caller owns it.
std::unique_ptr<CCPFileIO> createFileIO(const PresetFolderConfig& config);

// For tests: makes chosen operations of every file object fail as a full or read-only disk would.
// The hook gets the operation and the full path of the file or folder (for a rename, the old one)
// and answers true to make it fail. A failing write leaves the old file as it was.
enum class FileOperation { Write, CreateFolder, Rename, Delete };
using FileFaultHook = std::function<bool(FileOperation, const std::string& path)>;
void setFileFaultHook(FileFaultHook hook); // an empty hook removes it

// While it lives, before the first operation of this thread that creates, writes, renames or
// deletes anything inside folder (an absolute path), calls before: the preset library tells the
// other processes of a change before the change begins. When before answers false, that
// operation and every later one inside the folder fail (kFileFailed) without being tried.
// Watches nest on a thread; the innermost one watches.
class FileChangeWatch
{
public:
    FileChangeWatch(std::string folder, std::function<bool()> before);
    ~FileChangeWatch();
    FileChangeWatch(const FileChangeWatch&) = delete;
    FileChangeWatch& operator=(const FileChangeWatch&) = delete;

    // [the file layer] An operation that changes the file or folder at this absolute path: false
    // when it must fail.
    static bool changing(const std::string& path);

private:
    std::string prefix_;
    std::function<bool()> before_;
    bool told_ = false;
    bool refused_ = false;
    FileChangeWatch* outer_ = nullptr;
};

// For tests: called before every read from an open file, with its full path and the position the
// read starts at, so that a test can replace the file at that path at a chosen point.
using FileReadHook = std::function<void(const std::string& path, std::int64_t position)>;
void setFileReadHook(FileReadHook hook); // an empty hook removes it

} // namespace morvox
