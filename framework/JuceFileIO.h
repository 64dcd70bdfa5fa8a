#pragma once
// The file object on JUCE files and input streams and a standard output file stream.
#include "FileIO.h"

#include <juce_core/juce_core.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace morvox {

class CJuceFileIO final : public CCPFileIO
{
public:
    explicit CJuceFileIO(const PresetFolderConfig& config);
    ~CJuceFileIO() override;

    int importFile(void* owner, const char* extension, const char* filter) override;
    int exportFile(const char* proposedName, const char* extension) override;
    int open(const char* relativePath, const char* mode) override;
    int openAbsolute(const char* path, const char* mode) override;
    int close() override;
    void discard() override;
    int write(const void* bytes, std::size_t size, std::size_t count) override;
    int read(void* buffer, std::size_t size, std::size_t count) override;
    bool isAtEnd() override;
    int deleteFile(const char* relativePath) override;
    int createFolder(const char* relativeParent, const char* name) override;
    int deleteFolder(const char* relativePath) override;
    int renameFile(const char* relativeFolder, const char* oldName, const char* newName) override;
    int copyFile() override { return kFileOk; }
    int copyFolder() override { return kFileOk; }
    int readLine(int maxLength, char* buffer) override;
    int readInt(int* value) override;
    int readFloat(float* value) override;
    int readIntLine(int* value) override { return readInt(value); }
    int readWord(char* text, std::size_t capacity) override;
    int tell(std::int64_t* position) override;
    int seek(std::int64_t position) override;
    int state() override { return state_; }
    void flush() override;
    int countFiles(const char* relativeFolder) override;
    int countFolders(const char* relativeFolder) override;
    int listFiles(const char* relativeFolder, int n, ListingName* names) override;
    int listFolders(const char* relativeFolder, int n, ListingName* names) override;
    int listEntries(const char* relativeFolder, int n, ListingName* names) override;
    std::string getDataFolder() override;

    // The data folder of this configuration, created when missing.
    juce::File dataFolder() const;

    // Reads the next word into buffer (capacity >= 1): 0 when a byte outside '!'..'z' ended it,
    // -27 when the end of the input or a byte 0 did (the buffer may still hold a word).
    // overflowed tells that the word was longer than the buffer and was cut.
    int readToken(char* buffer, std::size_t capacity, bool& overflowed);

    // The longest line kept by the line readers; the rest of a longer line is skipped.
    static constexpr std::size_t kMaxLineLength = 4096;
    // The longest number readFloat takes.
    static constexpr std::size_t kMaxNumberLength = 255;

private:
    enum class Scope { InsideDataFolder, DataFolderOrInside };

    std::optional<juce::File> resolve(const std::string& relative, Scope scope) const;
    int openFile(const juce::File& file, const char* mode);
    int finishWriting();
    bool readRawLine(std::string& line);
    int countEntries(const char* relativeFolder, int whatToLookFor);
    int listNames(const char* relativeFolder, int n, ListingName* names, int whatToLookFor);

    std::unique_ptr<std::ofstream> output_;
    std::unique_ptr<juce::TemporaryFile> pendingFile_; // written beside the target, moved over it at close
    juce::File writeTarget_;
    std::unique_ptr<juce::InputStream> input_;
    int state_ = kFileStateOpen;
    std::string currentLine_;
    bool textMode_ = false;
    bool writeFailed_ = false;
};

} // namespace morvox
