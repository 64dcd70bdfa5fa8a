/*
 * Reads, writes and manages preset files through one object that has at most one file open at a
 * time. Relative names are turned into native paths and confined to the data folder, while dialog
 * choices and absolute paths go straight to the common open step. Output goes to a temporary file
 * beside the target and replaces it on a successful close; input comes through a buffered stream
 * that the line, word and number readers share, so they all advance one position. Before a change
 * to the disk, a per-thread watch can refuse it, and test hooks can make operations fail or
 * observe reads.
 */
#include "JuceFileIO.h"

#include "KnownFolders.h"
#include "LoadTimeGlobals.h"
#include "RegularFile.h"
#include "StagingNames.h"
#include "UserDialogs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <locale.h>
#include <mutex>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvox {

namespace {

constexpr int kInputBufferSize = 4096;

// The mutex guards the hook itself; the atomic flag lets calls skip the lock while no hook is set.
std::mutex faultHookMutex;
FileFaultHook faultHook;
std::atomic<bool> faultHookSet { false };

// Runs the hook with the mutex held, so a hook must not call setFileFaultHook: the mutex is not
// recursive. The second test of faultHook covers a hook removed between the flag check and the
// lock.
bool injectedFault(FileOperation operation, const juce::File& file)
{
    if (!faultHookSet.load(std::memory_order_acquire))
        return false;
    const std::lock_guard<std::mutex> lock(faultHookMutex);
    return faultHook && faultHook(operation, file.getFullPathName().toStdString());
}

// The innermost watch of this thread. Watches form a stack through outer_, and changes made on
// other threads do not reach them.
thread_local FileChangeWatch* tChangeWatch = nullptr;

// Returns true when the change may go ahead. Testing the pointer first avoids building the path
// string when no watch is active.
bool changing(const juce::File& file)
{
    return !tChangeWatch || FileChangeWatch::changing(file.getFullPathName().toStdString());
}

std::mutex readHookMutex;
FileReadHook readHook;
std::atomic<bool> readHookSet { false };

// Called before the bytes are read, with the position the read starts from. As with the fault
// hook, the callback runs under the mutex and must not replace itself.
void callReadHook(const std::string& path, std::int64_t position)
{
    if (!readHookSet.load(std::memory_order_acquire))
        return;
    const std::lock_guard<std::mutex> lock(readHookMutex);
    if (readHook)
        readHook(path, position);
}

// A regular file as it was opened (see RegularFile.h), each read announced to the test hook.
class OpenedFileStream final : public RegularFileStream
{
public:
    // Gives null when the descriptor cannot be opened. The constructor is private, so make_unique
    // cannot be used here.
    static std::unique_ptr<OpenedFileStream> open(const std::string& path)
    {
        std::int64_t length = 0;
        const int fd = openDescriptor(path, length);
        return fd < 0 ? nullptr : std::unique_ptr<OpenedFileStream>(new OpenedFileStream(fd, length, path));
    }

    // Behind the buffered stream this runs when the buffer needs filling, not for each byte a
    // parser takes, so the hook sees the positions of those larger reads.
    int read(void* buffer, int bytes) override
    {
        callReadHook(path_, getPosition());
        return RegularFileStream::read(buffer, bytes);
    }

private:
    OpenedFileStream(int fd, std::int64_t length, std::string path) : RegularFileStream(fd, length), path_(std::move(path)) {}

    std::string path_;
};

// Blanks, control bytes, "{", "|", "}", "~" and bytes from 128 up all separate words. The last
// group falls outside the range whether char is signed or not.
bool isWordByte(char c)
{
    return c >= '!' && c <= 'z';
}

// Paths in the stored names use "\"; a leading separator would make the path absolute.
std::string relativeNativePath(const std::string& path)
{
    // For example "\save\controlMidi" becomes "save/controlMidi", and a path made only of
    // separators becomes empty, which resolve treats as the data folder itself.
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    const auto first = native.find_first_not_of('/');
    return first == std::string::npos ? std::string() : native.substr(first);
}

// A null or empty folder gives the bare name without a leading separator. The name itself must not
// be null; callers check it first.
std::string joinRelative(const char* folder, const char* name)
{
    const std::string head = folder ? folder : "";
    return head.empty() ? std::string(name) : head + "/" + name;
}

// Divides instead of multiplying first, so the test itself cannot overflow. A size of 0 passes
// with a total of 0, and total is left alone on failure.
bool checkedProduct(std::size_t size, std::size_t count, std::size_t& total)
{
    if (size != 0 && count > SIZE_MAX / size)
        return false;
    total = size * count;
    return true;
}

// The leading integer of a line: blanks skipped, an optional sign, digits; saturates at the int range.
int leadingInteger(const std::string& line)
{
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-'))
        negative = line[i++] == '-';
    long long value = 0;
    // The cap is 2147483648, one above INT_MAX, so that "-2147483648" still comes out exact after
    // the sign is applied. "3000000000" stops at the cap and the clamp below makes it 2147483647.
    // Capping at each digit also keeps the product far from the long long limit.
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (line[i] - '0'), 1LL + INT_MAX);
    value = negative ? -value : value;
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// A decimal number at the start of text (sign, digits, point, exponent) whatever the process
// locale; 0 when the text does not start with one, the largest float for one beyond the range.
float leadingDecimal(const char* text)
{
    const char* p = text;
    if (*p == '+' || *p == '-')
        ++p;
    const bool digitFirst = *p >= '0' && *p <= '9';
    const bool pointFirst = *p == '.' && p[1] >= '0' && p[1] <= '9';
    if (!digitFirst && !pointFirst)
        return 0.0f;
    // Only the plain decimal prefix goes to the parser, so that hexadecimal and "inf" forms are not taken.
    while (*p >= '0' && *p <= '9')
        ++p;
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p) {}
    // The exponent counts only when digits follow it: "2e-3x" gives "2e-3", while "1.5e" gives
    // "1.5".
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9')
                ++q;
            p = q;
        }
    }
    const std::string prefix(text, p);
    // Created once, on the first call, and kept for the life of the process. With the "C" locale
    // the point stays the decimal sign even if a host sets a locale that uses a comma.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const double value = strtod_l(prefix.c_str(), nullptr, cLocale);
    // Clamped while still a double, because converting a value outside the float range is
    // undefined; "1e39" ends as FLT_MAX.
    return float(std::clamp<double>(value, -FLT_MAX, FLT_MAX));
}

// Clearing the entry and copying at most kListingNameSize - 1 bytes keeps the name terminated.
// Longer names are cut.
void copyListingName(const juce::String& name, ListingName& entry)
{
    std::memset(entry, 0, kListingNameSize);
    const char* utf8 = name.toRawUTF8();
    std::memcpy(entry, utf8, std::min(std::strlen(utf8), kListingNameSize - 1));
}

} // namespace

// An empty hook switches the feature off. The flag is stored after the hook, still under the lock,
// so a thread that sees it set then finds the hook in place.
void setFileReadHook(FileReadHook hook)
{
    const std::lock_guard<std::mutex> lock(readHookMutex);
    readHook = std::move(hook);
    readHookSet.store(bool(readHook), std::memory_order_release);
}

// Becomes this thread's current watch and remembers the one it covers. The "/" added to the folder
// keeps "/a/b" from matching "/a/bc".
FileChangeWatch::FileChangeWatch(std::string folder, std::function<bool()> before)
    : prefix_(std::move(folder) + "/"), before_(std::move(before)), outer_(std::exchange(tChangeWatch, this))
{
}

// Puts the covered watch back, so watches must end on the thread that made them, in reverse order.
FileChangeWatch::~FileChangeWatch()
{
    tChangeWatch = outer_;
}

// Asks the innermost watch alone. Paths outside its folder pass; the first change inside calls
// before_ and its answer then stands for every later change under that watch. An empty before_
// allows them.
bool FileChangeWatch::changing(const std::string& path)
{
    FileChangeWatch* watch = tChangeWatch;
    if (!watch || path.compare(0, watch->prefix_.size(), watch->prefix_) != 0)
        return true;
    // told_ is set before before_ runs, so a change that before_ itself makes in the folder does
    // not call it again.
    if (!std::exchange(watch->told_, true))
        watch->refused_ = watch->before_ && !watch->before_();
    return !watch->refused_;
}

void setFileFaultHook(FileFaultHook hook)
{
    const std::lock_guard<std::mutex> lock(faultHookMutex);
    faultHook = std::move(hook);
    faultHookSet.store(bool(faultHook), std::memory_order_release);
}

CJuceFileIO::CJuceFileIO(const PresetFolderConfig& config) : CCPFileIO(config) {}

// An output still open is completed and moved over its target, not dropped. The result is lost
// here, so a caller that needs it calls close, and one that wants to abandon the file calls
// discard.
CJuceFileIO::~CJuceFileIO()
{
    if (output_)
        finishWriting();
}

// The folder is ensured on each call, so it comes back if it was removed while the program runs.
juce::File CJuceFileIO::dataFolder() const
{
    const auto path = dataFolderPath(vendorName, folderConfig().productName);
    ensureFolder(path);
    return juce::File(juce::String(path.string()));
}

std::string CJuceFileIO::getDataFolder()
{
    return dataFolder().getFullPathName().toStdString();
}

// The scope decides about the root itself: listings may name it, while opening, deleting, creating
// and renaming need something inside it. Callers get no value for a path that leads elsewhere.
std::optional<juce::File> CJuceFileIO::resolve(const std::string& relative, Scope scope) const
{
    const juce::File root = dataFolder();
    const juce::File file = root.getChildFile(juce::String(relativeNativePath(relative)));
    // ".." in a stored name must not reach outside the data folder, nor remove the folder itself.
    if (file.isAChildOf(root) || (scope == Scope::DataFolderOrInside && file == root))
        return file;
    return std::nullopt;
}

// An extension with a leading dot becomes a pattern, ".mvxbank2" to "*.mvxbank2"; other text is
// used as the pattern unchanged. A cancelled dialog returns kFileFailed and leaves a file that is
// already open untouched.
int CJuceFileIO::importFile(void* /*owner*/, const char* extension, const char* /*filter*/)
{
    const std::string given = extension ? extension : folderConfig().bankExtension;
    const std::string pattern = (!given.empty() && given.front() == '.') ? std::string("*").append(given) : given;
    // Offer the files of the previous format too: "*.mvxbank2;*.mvxbank".
    const std::string patterns = (!pattern.empty() && pattern.back() == '2')
                                   ? std::string(pattern).append(";").append(pattern, 0, pattern.size() - 1)
                                   : pattern;
    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const auto chosen = userDialogs().chooseFileToOpen("Please select the file you want to import...",
                                                       home.getFullPathName().toStdString(), patterns);
    if (!chosen || !juce::File::isAbsolutePath(juce::String(*chosen)))
        return kFileFailed;
    return openFile(juce::File(juce::String(*chosen)), "r");
}

int CJuceFileIO::exportFile(const char* proposedName, const char* extension)
{
    const std::string& bankExtension = folderConfig().bankExtension;
    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // createLegalFileName removes separators from the proposed name, so it stays a single name in
    // the home folder.
    const juce::File start = (proposedName && *proposedName)
                               ? home.getChildFile(juce::File::createLegalFileName(proposedName))
                               : home;
    const std::string pattern = (bankExtension.empty() || bankExtension.front() != '.') ? bankExtension
                                                                                         : "*" + bankExtension;
    const auto chosen = userDialogs().chooseFileToSave("Please select the file you want to export...",
                                                       start.getFullPathName().toStdString(), pattern);
    if (!chosen || !juce::File::isAbsolutePath(juce::String(*chosen)))
        return kFileFailed;
    // The extension is set before the existence check, so the question below is about the file
    // that will really be written: "Pads.txt" turns into "Pads.mvxbank2" first.
    const juce::File target = juce::File(juce::String(*chosen))
                                  .withFileExtension(juce::String(extension ? extension : bankExtension.c_str()));
    if (target.exists()) {
        const std::string name = target.getFileName().toStdString();
        if (!userDialogs().confirm(UserDialogs::Icon::Question, name + " already exists. Do you want to replace it ?",
                                   "Replacing it overwrites the file's contents.", "Replace", "Cancel"))
            return kFileFailed;
    }
    return openFile(target, "wb");
}

int CJuceFileIO::open(const char* relativePath, const char* mode)
{
    if (relativePath == nullptr)
        return kFileOpenFailed;
    const auto file = resolve(relativePath, Scope::InsideDataFolder);
    return file ? openFile(*file, mode) : kFileOpenFailed;
}

// Uses the path as given, with neither the separator conversion nor the data folder check that
// open applies. A relative path is refused.
int CJuceFileIO::openAbsolute(const char* path, const char* mode)
{
    if (path == nullptr || !juce::File::isAbsolutePath(juce::String(path)))
        return kFileOpenFailed;
    return openFile(juce::File(juce::String(path)), mode);
}

// A mode containing "w" writes, with "b" turning off the line end conversion; every other mode
// reads. On success exactly one of output_ and input_ is set.
int CJuceFileIO::openFile(const juce::File& file, const char* mode)
{
    if (mode == nullptr)
        return kFileOpenFailed;
    // This completes a pending output, but its result is not passed on. Call close first when a
    // failed save must be noticed.
    if (output_ || input_)
        close();
    currentLine_.clear();
    if (std::strchr(mode, 'w') != nullptr) {
        // The old file stays whole until the new one is complete: write beside it, move it over at close.
        if (file.isDirectory())
            return kFileOpenFailed;
        // Asked before the temporary file is made, so a refused change leaves nothing behind in
        // the folder.
        if (!changing(file))
            return kFileOpenFailed;
        const juce::File beside = staging::createFileBeside(file);
        if (beside == juce::File())
            return kFileOpenFailed;
        // Declared before the stream so that, on a failed return, the stream closes first and the
        // temporary file is deleted after it.
        auto pending = std::make_unique<juce::TemporaryFile>(file, beside);
        auto stream = std::make_unique<std::ofstream>(beside.getFullPathName().toStdString(),
                                                      std::ios::binary | std::ios::trunc);
        if (!stream->is_open() || !stream->good())
            return kFileOpenFailed;
        // The members are set once both objects are usable, so a failed open leaves nothing half
        // open.
        output_ = std::move(stream);
        pendingFile_ = std::move(pending);
        writeTarget_ = file;
        textMode_ = std::strchr(mode, 'b') == nullptr;
        writeFailed_ = false;
        state_ = kFileStateOpen;
        return kFileOk;
    }
    auto stream = OpenedFileStream::open(file.getFullPathName().toStdString());
    if (!stream)
        return kFileOpenFailed;
    // The last argument makes the buffered stream own the file stream and delete it with itself.
    input_ = std::make_unique<juce::BufferedInputStream>(stream.release(), kInputBufferSize, true);
    state_ = kFileStateOpen;
    return kFileOk;
}

// Needs output_ to be set. The target is replaced only if the flush, the close and all earlier
// writes succeeded; otherwise it keeps its old contents.
int CJuceFileIO::finishWriting()
{
    output_->flush();
    // Closed before the check, because the last buffered bytes may fail only at this point.
    output_->close();
    int result = (output_->fail() || writeFailed_ || injectedFault(FileOperation::Write, writeTarget_))
                   ? kFileWriteError
                   : kFileOk;
    if (result == kFileOk && !pendingFile_->overwriteTargetFileWithTemporary())
        result = kFileFailed;
    output_.reset();
    pendingFile_.reset(); // removes the unfinished file, if it is still there
    return result;
}

// Closing an input reports success; closing an output reports whether the new file really took the
// target's place.
int CJuceFileIO::close()
{
    if (!output_ && !input_)
        return kFileNothingToClose;
    const int result = output_ ? finishWriting() : kFileOk;
    input_.reset();
    currentLine_.clear();
    state_ = kFileStateClosed;
    return result;
}

// The way to abandon an output: the target is not touched. The stream goes first so that the
// temporary file is closed when it is deleted.
void CJuceFileIO::discard()
{
    output_.reset();
    pendingFile_.reset(); // removes the unfinished file
    input_.reset();
    currentLine_.clear();
    state_ = kFileStateClosed;
}

// Returns a status, not a number of items. A null pointer is accepted when the total is 0.
int CJuceFileIO::write(const void* bytes, std::size_t size, std::size_t count)
{
    std::size_t total = 0;
    if (!output_ || !checkedProduct(size, count, total) || (bytes == nullptr && total != 0))
        return kFileFailed;
    const char* data = static_cast<const char*>(bytes);
    if (textMode_) {
        // Text files carry CR LF line ends, as the Windows build writes them.
        const char* end = data + total;
        // Each line feed goes out as two bytes, so "a\nb" becomes four. A carriage return in the
        // data is copied as it is, so callers pass bare line feeds.
        while (data < end) {
            const char* newline = static_cast<const char*>(std::memchr(data, '\n', std::size_t(end - data)));
            const char* stop = newline ? newline : end;
            output_->write(data, std::streamsize(stop - data));
            if (newline)
                output_->write("\r\n", 2);
            data = newline ? newline + 1 : end;
        }
    } else {
        output_->write(data, std::streamsize(total));
    }
    if (!output_->good() || injectedFault(FileOperation::Write, writeTarget_)) {
        // Remembered until the next open for writing, so that finishWriting refuses to replace the
        // target even if later writes succeed.
        writeFailed_ = true;
        return kFileWriteError;
    }
    return kFileOk;
}

// Returns count when everything was read and kFileEndOfData for a short read, whose bytes are
// still in the buffer. A count above INT_MAX is refused because it could not be returned as an
// int.
int CJuceFileIO::read(void* buffer, std::size_t size, std::size_t count)
{
    if (!input_ || buffer == nullptr)
        return kFileNotOpenForReading;
    std::size_t total = 0;
    if (!checkedProduct(size, count, total) || count > std::size_t(INT_MAX))
        return kFileFailed;
    char* out = static_cast<char*>(buffer);
    std::size_t got = 0;
    // Loops because a stream read takes an int length and may deliver less than was asked for.
    while (got < total) {
        const int chunk = int(std::min<std::size_t>(total - got, std::size_t(INT_MAX)));
        const int n = input_->read(out + got, chunk);
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    return got < total ? kFileEndOfData : int(count);
}

// With no input open the answer is true, so a loop that reads until the end stops.
bool CJuceFileIO::isAtEnd()
{
    return !input_ || input_->isExhausted();
}

// A file that is already missing counts as deleted, which is how juce::File::deleteFile answers.
int CJuceFileIO::deleteFile(const char* relativePath)
{
    const auto file = relativePath ? resolve(relativePath, Scope::InsideDataFolder) : std::nullopt;
    if (file && !changing(*file))
        return kFileFailed;
    return (file && !injectedFault(FileOperation::Delete, *file) && file->deleteFile()) ? kFileOk : kFileFailed;
}

// Missing parent folders are created too, and a folder that already exists is a success.
int CJuceFileIO::createFolder(const char* relativeParent, const char* name)
{
    if (name == nullptr)
        return kFileFailed;
    const auto folder = resolve(joinRelative(relativeParent, name), Scope::InsideDataFolder);
    if (folder && !changing(*folder))
        return kFileFailed;
    return (folder && !injectedFault(FileOperation::CreateFolder, *folder) && folder->createDirectory().wasOk())
             ? kFileOk
             : kFileFailed;
}

int CJuceFileIO::deleteFolder(const char* relativePath)
{
    const auto folder = relativePath ? resolve(relativePath, Scope::InsideDataFolder) : std::nullopt;
    if (folder && !changing(*folder))
        return kFileFailed;
    // deleteRecursively would also remove a plain file, so one is refused here.
    if (!folder || folder->existsAsFile() || injectedFault(FileOperation::Delete, *folder))
        return kFileFailed;
    return folder->deleteRecursively() ? kFileOk : kFileFailed;
}

int CJuceFileIO::renameFile(const char* relativeFolder, const char* oldName, const char* newName)
{
    if (oldName == nullptr || newName == nullptr)
        return kFileFailed;
    const auto from = resolve(joinRelative(relativeFolder, oldName), Scope::InsideDataFolder);
    const auto to = resolve(joinRelative(relativeFolder, newName), Scope::InsideDataFolder);
    if (from && !changing(*from))
        return kFileFailed;
    if (!from || !to || !from->exists() || injectedFault(FileOperation::Rename, *from))
        return kFileFailed;
    // Tested before the kernel call, which would refuse the rename because the target exists.
    if (*from == *to)
        return kFileOk;
    // Never over an existing file or folder: a rename that replaced one would lose it. The kernel
    // checks and renames in one step; on a file system that cannot, the check comes just before.
    const std::string source = from->getFullPathName().toStdString();
    const std::string target = to->getFullPathName().toStdString();
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return kFileOk;
    // EINVAL means the file system does not support the flag and ENOSYS that the kernel lacks the
    // call; both go on to the fallback. Other errors, such as an existing target, are final.
    if (errno != EINVAL && errno != ENOSYS)
        return kFileFailed;
    return !to->exists() && from->moveFileTo(*to) ? kFileOk : kFileFailed;
}

// Returns false only when no byte is left, so an empty line still counts as a line, as does a last
// line without a line feed. "ab\r\n" gives "ab".
bool CJuceFileIO::readRawLine(std::string& line)
{
    line.clear();
    if (input_->isExhausted())
        return false;
    while (!input_->isExhausted()) {
        char c = 0;
        if (input_->read(&c, 1) != 1 || c == '\n')
            break;
        // Bytes past the limit are read and dropped, so the next call starts at the next line and
        // not in the middle of this one.
        if (line.size() < kMaxLineLength)
            line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

int CJuceFileIO::readLine(int /*maxLength*/, char* buffer)
{
    if (!input_ || buffer == nullptr)
        return kFileNotOpenForReading;
    return readRawLine(currentLine_) ? kFileOk : kFileEndOfData;
}

// Takes a whole line. An empty line is reported like the end of the data and leaves the value
// alone; a line without a leading number gives 0.
int CJuceFileIO::readInt(int* value)
{
    if (!input_ || value == nullptr)
        return kFileFailed;
    if (!readRawLine(currentLine_) || currentLine_.empty())
        return kFileEndOfData;
    *value = leadingInteger(currentLine_);
    return kFileOk;
}

// Needs an open input and a capacity of at least 1. Skips separators, then collects a word and
// consumes the byte that ends it. kFileEndOfData can come with a filled buffer, when the input or
// a byte 0 ends the word, so callers look at the text as well as the status.
int CJuceFileIO::readToken(char* buffer, std::size_t capacity, bool& overflowed)
{
    overflowed = false;
    buffer[0] = '\0';
    char c = input_->readByte(); // 0 at the end of the input
    while (c != '\0' && !isWordByte(c))
        c = input_->readByte();
    if (c == '\0')
        return kFileEndOfData;
    std::size_t length = 0;
    for (;;) {
        // One place is kept for the terminator: with a capacity of 4, "abcd" leaves "abc" and sets
        // overflowed. The rest of the word is still consumed.
        if (length + 1 < capacity)
            buffer[length++] = c;
        else
            overflowed = true;
        c = input_->readByte();
        if (c == '\0' || !isWordByte(c))
            break;
    }
    buffer[length] = '\0';
    return c == '\0' ? kFileEndOfData : kFileOk;
}

int CJuceFileIO::readWord(char* text, std::size_t capacity)
{
    if (!input_ || text == nullptr || capacity == 0)
        return kFileFailed;
    bool overflowed = false;
    const int status = readToken(text, capacity, overflowed);
    // A word that does not fit is a failure, but the position has already moved past it.
    if (overflowed)
        return kFileFailed;
    if (text[0] != '\0' || status == kFileOk)
        return kFileOk;
    // A byte 0 before any word while the open file has bytes left gives an empty word, not the
    // end; each such call consumes a byte, so a loop over words ends on the file's length.
    return input_->isExhausted() ? kFileEndOfData : kFileOk;
}

// Succeeds for any word that fits, and one that does not start with a number gives 0. The value is
// left alone on failure.
int CJuceFileIO::readFloat(float* value)
{
    if (!input_ || value == nullptr)
        return kFileFailed;
    char token[kMaxNumberLength + 1];
    bool overflowed = false;
    const int status = readToken(token, sizeof token, overflowed);
    if (overflowed)
        return kFileFailed;
    // A number that ends exactly at the end of the input was still read.
    if (token[0] == '\0')
        return status;
    *value = leadingDecimal(token);
    return kFileOk;
}

// The position is that of the next byte a reader will get, not how far the buffer has read ahead.
int CJuceFileIO::tell(std::int64_t* position)
{
    if (!input_ || position == nullptr)
        return kFileFailed;
    *position = input_->getPosition();
    return kFileOk;
}

// The length itself is a valid position and means the end of the data.
int CJuceFileIO::seek(std::int64_t position)
{
    if (!input_ || position < 0 || position > input_->getTotalLength())
        return kFileFailed;
    return input_->setPosition(position) ? kFileOk : kFileFailed;
}

// Pushes bytes to the temporary file only; the target changes at close.
void CJuceFileIO::flush()
{
    if (output_)
        output_->flush();
}

// A null folder means the data folder itself. A missing folder gives kFileFailed, which keeps it
// apart from an empty one, counted as 0. Subfolders are not entered.
int CJuceFileIO::countEntries(const char* relativeFolder, int whatToLookFor)
{
    const auto folder = resolve(relativeFolder ? relativeFolder : "", Scope::DataFolderOrInside);
    if (!folder || !folder->isDirectory())
        return kFileFailed;
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator(*folder, false, "*", whatToLookFor)) {
        (void)entry;
        if (count < INT_MAX)
            ++count;
    }
    return count;
}

// Fills at most n names but returns the number of all matches: with 5 entries and n = 3, three
// names are written and the result is 5. The order is the one the directory gives.
int CJuceFileIO::listNames(const char* relativeFolder, int n, ListingName* names, int whatToLookFor)
{
    if (names == nullptr)
        return kFileNotOpenForReading;
    const auto folder = resolve(relativeFolder ? relativeFolder : "", Scope::DataFolderOrInside);
    if (!folder || !folder->isDirectory())
        return kFileFailed;
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator(*folder, false, "*", whatToLookFor)) {
        if (count < n)
            copyListingName(entry.getFile().getFileName(), names[count]);
        if (count < INT_MAX)
            ++count;
    }
    return count;
}

// Hidden entries are left out: the file layer's own unfinished files are among them.
int CJuceFileIO::countFiles(const char* folder)
{
    return countEntries(folder, juce::File::findFiles | juce::File::ignoreHiddenFiles);
}

int CJuceFileIO::countFolders(const char* folder)
{
    return countEntries(folder, juce::File::findDirectories | juce::File::ignoreHiddenFiles);
}

int CJuceFileIO::listFiles(const char* folder, int n, ListingName* names)
{
    return listNames(folder, n, names, juce::File::findFiles | juce::File::ignoreHiddenFiles);
}

int CJuceFileIO::listFolders(const char* folder, int n, ListingName* names)
{
    return listNames(folder, n, names, juce::File::findDirectories | juce::File::ignoreHiddenFiles);
}

int CJuceFileIO::listEntries(const char* folder, int n, ListingName* names)
{
    return listNames(folder, n, names, juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles);
}

std::unique_ptr<CCPFileIO> createFileIO(const PresetFolderConfig& config)
{
    return std::make_unique<CJuceFileIO>(config);
}

} // namespace morvox
