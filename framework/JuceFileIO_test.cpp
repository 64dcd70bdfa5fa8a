/*
 * Runs the file object through the CCPFileIO interface on real files in a scratch data folder,
 * checking each call's status code together with the bytes or folders it leaves on disk. One
 * fixture supplies a new file object, a reader opened on given bytes and a loop that turns
 * successive words into a list. A second fixture adds scripted dialogs, so import and export run
 * without a user. Output is compared after the close or the release of the object, because the
 * target path takes its new content only then.
 */
#include "JuceFileIO.h"

#include "ReplacedMidRead.h"
#include "ScriptedUserDialogs.h"
#include "TestDataFolder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace morvox {
namespace {

class FileLayer : public ::testing::Test
{
protected:
    std::unique_ptr<CCPFileIO> file() const { return createFileIO(morvoxFolderConfig()); }

    // A reader over the given bytes.
    std::unique_ptr<CCPFileIO> reader(const std::string& bytes) const
    {
        // The name is fixed, so a second reader in one test writes the same path again; the tests
        // here close or drop the first reader before they do that.
        data.put("input.txt", bytes);
        auto io = file();
        // An EXPECT and not an ASSERT, because the fatal form returns without a value and this
        // helper has to return the object.
        EXPECT_EQ(io->open("input.txt", "r"), kFileOk);
        return io;
    }

    // Collects words up to the first status other than kFileOk and appends that status in angle
    // brackets. The input "a b" gives a, b, <-27>, so one comparison checks the words as well as
    // how the read ended.
    std::vector<std::string> words(CCPFileIO& io, std::size_t capacity = 64) const
    {
        std::vector<std::string> out;
        std::vector<char> buffer(capacity);
        // The bound stops a reader that never reports the end from hanging the test: its list then
        // lacks the closing status and the comparison fails. The longest list expected here has 8
        // entries.
        for (int i = 0; i < 20; ++i) {
            const int status = io.readWord(buffer.data(), capacity);
            out.push_back(status == kFileOk ? std::string(buffer.data()) : std::string("<").append(std::to_string(status)).append(">"));
            if (status != kFileOk)
                break;
        }
        return out;
    }

    // Built anew with the fixture for each test. The folder is not yet on disk when a test body
    // starts, which the last FileLayer test depends on.
    ScopedDataFolder data;
};

using Words = std::vector<std::string>;

TEST_F(FileLayer, OpenCloseAndState)
{
    auto io = file();
    // The state reads open although no file is, and turns to closed after a close that had
    // something to close. It therefore does not tell whether a file is open.
    EXPECT_EQ(io->state(), kFileStateOpen); // a new object
    EXPECT_EQ(io->close(), kFileNothingToClose);
    EXPECT_EQ(io->open("missing.txt", "r"), kFileOpenFailed);
    // Opening for writing does not create parent folders; createFolder has to come first.
    EXPECT_EQ(io->open("no\\such\\folder\\file.txt", "w"), kFileOpenFailed);
    EXPECT_EQ(io->open(nullptr, "r"), kFileOpenFailed);
    // A relative path is refused here, not looked up in the data folder or the working directory.
    EXPECT_EQ(io->openAbsolute("relative.txt", "r"), kFileOpenFailed);

    ASSERT_EQ(io->open("a.txt", "w"), kFileOk);
    EXPECT_EQ(io->state(), kFileStateOpen);
    EXPECT_EQ(io->close(), kFileOk);
    EXPECT_EQ(io->state(), kFileStateClosed);
    EXPECT_EQ(io->close(), kFileNothingToClose);
    EXPECT_TRUE(std::filesystem::exists(data / "a.txt"));

    ASSERT_EQ(io->openAbsolute((data / "a.txt").c_str(), "rb"), kFileOk);
    EXPECT_EQ(io->close(), kFileOk);
}

TEST_F(FileLayer, TextModeWritesCrLfAndBinaryModeWritesBytes)
{
    // Text mode puts a CR before every LF, even one that already has a CR: these 6 bytes become 9,
    // and the middle CR LF comes out as CR CR LF. Text that already has CR LF endings therefore
    // belongs in binary mode.
    const std::string text = "a\nb\r\n\n";
    for (const auto& [mode, expected] : { std::pair<const char*, std::string> { "w", "a\r\nb\r\r\n\r\n" },
                                          std::pair<const char*, std::string> { "wb", text } }) {
        auto io = file();
        ASSERT_EQ(io->open("save\\out.txt", "w"), kFileOpenFailed); // no such folder yet
        ASSERT_EQ(io->createFolder("", "save"), kFileOk);
        ASSERT_EQ(io->open("save\\out.txt", mode), kFileOk);
        EXPECT_EQ(io->write(text.data(), 1, text.size()), kFileOk);
        EXPECT_EQ(io->close(), kFileOk);
        EXPECT_EQ(data.get("save/out.txt"), expected) << mode;
        // The next round again expects the first open to fail for want of the folder, so it has to
        // go.
        std::filesystem::remove_all(data / "save");
    }
}

TEST_F(FileLayer, WritingReplacesTheOldFileOnlyWhenComplete)
{
    data.put("save/Parametres", "old");
    auto io = file();
    ASSERT_EQ(io->open("save\\Parametres", "wb"), kFileOk);
    EXPECT_EQ(io->write("new", 1, 3), kFileOk);
    // Without the flush the old content might be seen merely because the new bytes were still
    // buffered. Flushed, they are in the temporary file beside the target and the target is still
    // untouched.
    io->flush();
    EXPECT_EQ(data.get("save/Parametres"), "old"); // readers still see the whole old file
    ListingName names[4];
    EXPECT_EQ(io->listFiles("save", 4, names), 1); // the unfinished file is not listed
    EXPECT_STREQ(names[0], "Parametres");
    EXPECT_EQ(io->close(), kFileOk);
    EXPECT_EQ(data.get("save/Parametres"), "new");
    // The directory iterator also sees hidden entries, which listFiles leaves out, so a leftover
    // temporary file would raise this count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data / "save"), {}), 1);

    // A file object released while open completes its file.
    auto other = file();
    ASSERT_EQ(other->open("save\\Parametres", "w"), kFileOk);
    EXPECT_EQ(other->write("x\n", 1, 2), kFileOk);
    other.reset();
    EXPECT_EQ(data.get("save/Parametres"), "x\r\n");
}

TEST_F(FileLayer, FailedWriteKeepsTheOldFile)
{
    data.put("bank.mvxbank2", std::string(100, 'o'));
    const std::string big(1 << 16, 'n');
    auto io = file();
    ASSERT_EQ(io->open("bank.mvxbank2", "wb"), kFileOk);

    // Files may not grow past 4 KiB for the scope: the write or the completion fails.
    std::signal(SIGXFSZ, SIG_IGN);
    // With the signal ignored, a write past the limit fails with an error; by default the signal
    // would end the process.
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without privileges.
    rlimit limited = old;
    limited.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    // Both results are kept and checked only after the limit is lifted, since it applies to the
    // whole process, including a log file that failing checks might print to.
    const int written = io->write(big.data(), 1, big.size());
    const int closed = io->close();
    ::setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_TRUE(written == kFileWriteError || closed == kFileWriteError) << written << " " << closed;
    // The close has to report the failure even if the write already did, so a caller that checks
    // only the close still learns that the target was not replaced.
    EXPECT_EQ(closed, kFileWriteError);
    EXPECT_EQ(data.get("bank.mvxbank2"), std::string(100, 'o'));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data.path()), {}), 1); // nothing left behind
}

TEST_F(FileLayer, ReadAndWriteStatus)
{
    auto io = reader("abcdefghij");
    char buffer[16] = {};
    // The result counts whole items, not bytes: two items of 3 bytes give 2.
    EXPECT_EQ(io->read(buffer, 3, 2), 2);
    EXPECT_EQ(std::string(buffer, 6), "abcdef");
    // A short read gives the end status and no count, yet the 4 bytes that were left are still
    // placed in the buffer.
    EXPECT_EQ(io->read(buffer, 10, 1), kFileEndOfData); // 4 left
    EXPECT_EQ(std::string(buffer, 4), "ghij");
    EXPECT_TRUE(io->isAtEnd());
    EXPECT_EQ(io->read(nullptr, 1, 1), kFileNotOpenForReading);
    EXPECT_EQ(io->write("x", 1, 1), kFileFailed); // open for reading
    // Twice SIZE_MAX does not fit a size_t. The request is refused with a status of its own, not
    // the end-of-data that the exhausted input would give.
    EXPECT_EQ(io->read(buffer, SIZE_MAX, 2), kFileFailed);
    io->close();
    EXPECT_EQ(io->read(buffer, 1, 1), kFileNotOpenForReading);
    EXPECT_EQ(io->write("x", 1, 1), kFileFailed);

    auto writer = file();
    ASSERT_EQ(writer->open("w.bin", "wb"), kFileOk);
    EXPECT_EQ(writer->read(buffer, 1, 1), kFileNotOpenForReading);
    EXPECT_EQ(writer->write(nullptr, 1, 1), kFileFailed);
    // A null source is accepted when there are no bytes to take from it.
    EXPECT_EQ(writer->write(nullptr, 0, 0), kFileOk);
}

TEST_F(FileLayer, TellAndSeek)
{
    auto io = reader("0123456789");
    std::int64_t position = -1;
    char c = 0;
    ASSERT_EQ(io->seek(7), kFileOk);
    EXPECT_EQ(io->read(&c, 1, 1), 1);
    EXPECT_EQ(c, '7');
    EXPECT_EQ(io->tell(&position), kFileOk);
    EXPECT_EQ(position, 8);
    EXPECT_EQ(io->seek(-1), kFileFailed);
    // The input has ten bytes, so 11 lies past its end; a seek does not extend or clamp.
    EXPECT_EQ(io->seek(11), kFileFailed);
    EXPECT_EQ(io->tell(nullptr), kFileFailed);
    io->close();
    EXPECT_EQ(io->tell(&position), kFileFailed);
    EXPECT_EQ(io->seek(0), kFileFailed);
    // Without an input the object counts as at its end, so a loop that runs until the end stops.
    EXPECT_TRUE(io->isAtEnd());
}

TEST_F(FileLayer, WordsAreRunsOfPrintableBytes)
{
    // Word bytes run from '!' to 'z', so '=' stays inside a word while '{', '|', '}', '~', 0x7f
    // and the bytes of UTF-8 letters separate words. The literals are split after hex escapes
    // because a following e or f would be read as another hex digit, and inputs with a byte 0
    // carry their length because a plain literal would end there.
    const struct { std::string input; Words expected; } cases[] = {
        { "  w1|w2", { "w1", "w2", "<-27>" } },
        { "key=value\r\nnext", { "key=value", "next", "<-27>" } },
        { "a{b}c~d\x7f" "e\xc3\xa9" "f\tg", { "a", "b", "c", "d", "e", "f", "g", "<-27>" } },
        { "", { "<-27>" } },
        { " \r\n\t ", { "<-27>" } },
        { std::string("one\0two", 7), { "one", "two", "<-27>" } },       // a byte 0 ends a word
        { std::string("one \0two", 8), { "one", "", "two", "<-27>" } }, // before a word, with input left: empty word
        { std::string("one \0", 5), { "one", "<-27>" } },
    };
    for (const auto& c : cases) {
        auto io = reader(c.input);
        EXPECT_EQ(words(*io), c.expected) << c.input;
    }
}

// Another process renames a longer file over the path while it is read: the reader reads the
// file it opened, to its own end, at every point of the read (a word reader at its end once
// answered "an empty word" for ever).
TEST_F(FileLayer, AReadEndsOnTheOpenFileWhenALongerOneReplacesIt)
{
    const std::string longer = "x1 x2 x3 x4 x5 x6 x7 x8 x9\n10\n11\n" + std::string(9000, 'y');
    // The file is 6 bytes long: the swap comes before the first byte, after the first word and its
    // space, and at the end. Position 1000 is never reached, so that round runs without a
    // replacement.
    for (const std::int64_t at : { std::int64_t(0), std::int64_t(3), std::int64_t(6), std::int64_t(1000) }) {
        SCOPED_TRACE(at);
        data.put("input.txt", "w1 w2\n");
        auto io = file();
        ASSERT_EQ(io->open("input.txt", "r"), kFileOk);
        testing::ReplacedMidRead replace("input.txt", at, longer);
        EXPECT_EQ(words(*io), (Words { "w1", "w2", "<-27>" }));
        EXPECT_TRUE(io->isAtEnd());
        EXPECT_EQ(io->readWord(std::vector<char>(8).data(), 8), kFileEndOfData);
        int value = 0;
        EXPECT_EQ(io->readInt(&value), kFileEndOfData);
        io->close();
        EXPECT_EQ(data.get("input.txt"), at <= 6 ? longer : "w1 w2\n") << "the replacement happened";
    }
}

TEST_F(FileLayer, WordsNeverOverrunTheirBuffer)
{
    auto io = reader("short 0123456789abcdef next");
    char buffer[12];
    // The buffer is larger than the capacity of 8 passed below, and the filler makes a write past
    // that capacity show at index 8.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(io->readWord(buffer, 8), kFileOk);
    EXPECT_STREQ(buffer, "short");
    // Seven characters and the NUL fill the capacity. The remaining "789abcdef" is consumed as
    // well, so the next call starts at "next" and not in the middle of this word.
    EXPECT_EQ(io->readWord(buffer, 8), kFileFailed); // too long: cut, the rest skipped
    EXPECT_STREQ(buffer, "0123456");
    EXPECT_EQ(buffer[8], '#');
    EXPECT_EQ(io->readWord(buffer, 8), kFileOk);
    EXPECT_STREQ(buffer, "next");
    EXPECT_EQ(io->readWord(buffer, 5), kFileEndOfData);
    EXPECT_EQ(io->readWord(buffer, 0), kFileFailed);
    EXPECT_EQ(io->readWord(nullptr, 8), kFileFailed);
    io->close();
    EXPECT_EQ(io->readWord(buffer, 8), kFileFailed);

    auto exact = reader("abcdefg");
    EXPECT_EQ(exact->readWord(buffer, 8), kFileOk); // 7 bytes and the NUL fit
    EXPECT_STREQ(buffer, "abcdefg");
}

TEST_F(FileLayer, IntegersFromLines)
{
    // Each call takes one line: leading blanks are skipped and the number stops at the first other
    // character, so "  12abc" gives 12. Too large a number is clamped to INT_MAX, and a line
    // without digits gives 0 with kFileOk. An empty line gives kFileEndOfData although more lines
    // follow, so that status alone does not mean the input is over.
    auto io = reader("  12abc\n\n-7\r\n+3\n99999999999\nxyz\n  \n42");
    const struct { int status; int value; } expected[] = {
        { kFileOk, 12 }, { kFileEndOfData, 12 }, { kFileOk, -7 }, { kFileOk, 3 },
        { kFileOk, INT_MAX }, { kFileOk, 0 }, { kFileOk, 0 }, { kFileOk, 42 }, { kFileEndOfData, 42 },
    };
    // Kept across the rows on purpose: a row with the end status expects the number from the row
    // before, which shows that the call left it alone.
    int value = 0;
    for (const auto& e : expected) {
        EXPECT_EQ(io->readInt(&value), e.status);
        EXPECT_EQ(value, e.value);
    }
    EXPECT_EQ(io->readIntLine(nullptr), kFileFailed);
    io->close();
    EXPECT_EQ(io->readInt(&value), kFileFailed);

    // After a word, the rest of its line.
    auto pair = reader("WIDTH_OSC1 7\nNEXT 8");
    char key[32];
    ASSERT_EQ(pair->readWord(key, sizeof key), kFileOk);
    // The integer reader takes the rest of the line together with its end, so the next word is
    // NEXT.
    EXPECT_EQ(pair->readIntLine(&value), kFileOk);
    EXPECT_EQ(value, 7);
    ASSERT_EQ(pair->readWord(key, sizeof key), kFileOk);
    EXPECT_EQ(pair->readIntLine(&value), kFileOk);
    EXPECT_EQ(value, 8);
}

TEST_F(FileLayer, NumbersFromWords)
{
    // Values beyond the float range are clamped to FLT_MAX with their sign, and 1e-999 becomes 0.
    // Parsing stops where the number does: "0x10" gives 0, "7e" gives 7, and "abc" and "inf" give
    // 0. The 300 nines exceed kMaxNumberLength, which is 255.
    auto io = reader("0.5 -1.5e2 abc .25 +3 1e999 -1e999 inf 0x10 7e 1e-999 " + std::string(300, '9') + " 0.75");
    const struct { int status; float value; } expected[] = {
        { kFileOk, 0.5f }, { kFileOk, -150.0f }, { kFileOk, 0.0f }, { kFileOk, 0.25f }, { kFileOk, 3.0f },
        { kFileOk, FLT_MAX }, { kFileOk, -FLT_MAX }, { kFileOk, 0.0f }, { kFileOk, 0.0f }, { kFileOk, 7.0f },
        { kFileOk, 0.0f },
        { kFileFailed, 0.0f },     // longer than any number: refused, skipped
        { kFileOk, 0.75f },        // ends exactly at the end of the input and still counts
        { kFileEndOfData, 0.75f },
    };
    float value = 0.0f;
    for (const auto& e : expected) {
        // Sets the value before the refused read, so that row does not depend on what the row
        // before it left.
        value = e.status == kFileFailed ? 0.0f : value;
        EXPECT_EQ(io->readFloat(&value), e.status);
        EXPECT_EQ(value, e.value);
    }
}

TEST_F(FileLayer, ReadLineConsumesOneLine)
{
    auto io = reader("# comment\nkey 5\n");
    char ignored[4] = "abc";
    // The length of 256 exceeds the 4-byte buffer, which works only because the reader skips the
    // line without storing it. A reader that filled the buffer would overrun it here.
    EXPECT_EQ(io->readLine(256, ignored), kFileOk);
    EXPECT_STREQ(ignored, "abc"); // not written
    EXPECT_EQ(words(*io), (Words { "key", "5", "<-27>" }));
    EXPECT_EQ(io->readLine(256, ignored), kFileEndOfData);
    EXPECT_EQ(io->readLine(256, nullptr), kFileNotOpenForReading);
    io->close();
    EXPECT_EQ(io->readLine(256, ignored), kFileNotOpenForReading);
}

TEST_F(FileLayer, ListingFillsAtMostNAndCountsAll)
{
    for (const char* name : { "a", "b", "c", "d", "e" })
        data.put(std::string("save/") + name, "x");
    data.put("save/.hidden", "x");
    std::filesystem::create_directories(data / "save/P0");
    std::filesystem::create_directories(data / "save/P1");
    auto io = file();

    ListingName names[3];
    std::memset(names, '#', sizeof names);
    EXPECT_EQ(io->listFiles("save", 2, names), 5);
    for (int i = 0; i < 2; ++i) {
        // Only the length is checked, not which names came, so the test leaves the listing order
        // open.
        EXPECT_EQ(std::strlen(names[i]), 1u);
        EXPECT_EQ(names[i][kListingNameSize - 1], '\0'); // padded with NULs
    }
    EXPECT_EQ(names[2][0], '#'); // beyond n: untouched
    EXPECT_EQ(io->listFolders("save", 3, names), 2);
    // With n at 0 the call only counts: five files and two folders, without the hidden file.
    EXPECT_EQ(io->listEntries("save", 0, names), 7);
    EXPECT_EQ(io->countFiles("save"), 5);
    EXPECT_EQ(io->countFolders("save"), 2);
    EXPECT_EQ(io->countFolders(""), 1); // the data folder itself
    EXPECT_EQ(io->listFiles("save", 2, nullptr), kFileNotOpenForReading);
    EXPECT_EQ(io->listFiles("missing", 2, names), kFileFailed);
    EXPECT_EQ(io->countFiles("save\\a"), kFileFailed); // a file, not a folder
}

TEST_F(FileLayer, FolderOperations)
{
    auto io = file();
    EXPECT_EQ(io->createFolder("save\\P0", "B0\\I0"), kFileOk); // missing parents included
    EXPECT_TRUE(std::filesystem::is_directory(data / "save/P0/B0/I0"));
    data.put("save/P0/B0/I0/Parametres", "p");

    EXPECT_EQ(io->renameFile("save", "P0", "0"), kFileOk);
    EXPECT_EQ(io->renameFile("save", "0", "P1"), kFileOk);
    EXPECT_EQ(data.get("save/P1/B0/I0/Parametres"), "p");
    EXPECT_EQ(io->renameFile("save", "P7", "P8"), kFileFailed);

    // Nothing is renamed over something that exists, file or folder; a name onto itself is kept.
    data.put("save/first", "1");
    data.put("save/second", "2");
    EXPECT_EQ(io->createFolder("save", "Q"), kFileOk);
    EXPECT_EQ(io->renameFile("save", "first", "second"), kFileFailed);
    EXPECT_EQ(io->renameFile("save", "first", "Q"), kFileFailed);
    // A plain POSIX rename would put a folder over an empty one, so this refusal needs a check of
    // its own before the move.
    EXPECT_EQ(io->renameFile("save", "P1", "Q"), kFileFailed);
    EXPECT_EQ(io->renameFile("save", "first", "first"), kFileOk);
    EXPECT_EQ(data.get("save/first"), "1");
    EXPECT_EQ(data.get("save/second"), "2");
    EXPECT_EQ(data.get("save/P1/B0/I0/Parametres"), "p");
    EXPECT_TRUE(std::filesystem::is_empty(data / "save/Q"));

    EXPECT_EQ(io->deleteFile("save\\P1\\B0\\I0\\Parametres"), kFileOk);
    EXPECT_FALSE(std::filesystem::exists(data / "save/P1/B0/I0/Parametres"));
    // The folder still holds B0 and I0, so the deletion takes the whole tree below it.
    EXPECT_EQ(io->deleteFolder("save\\P1"), kFileOk);
    EXPECT_FALSE(std::filesystem::exists(data / "save/P1"));
    data.put("save/file", "f");
    EXPECT_EQ(io->deleteFolder("save\\file"), kFileFailed); // a file is not a folder

    EXPECT_EQ(io->copyFile(), kFileOk);
    EXPECT_EQ(io->copyFolder(), kFileOk);
    EXPECT_EQ(data.get("save/file"), "f");
}

TEST_F(FileLayer, PathsStayInsideTheDataFolder)
{
    data.put("save/keep", "k");
    const auto outside = data.path().parent_path() / "outside";
    std::filesystem::create_directories(outside);
    auto io = file();
    // An empty path names the data folder itself, which counting accepts but deletion has to
    // refuse, or the whole library would go.
    EXPECT_EQ(io->deleteFolder(""), kFileFailed);
    EXPECT_EQ(io->deleteFolder("\\"), kFileFailed);
    EXPECT_EQ(io->deleteFolder(".."), kFileFailed);
    // The path enters save before it climbs out, so looking only at its beginning would not catch
    // it.
    EXPECT_EQ(io->deleteFolder("save\\..\\..\\outside"), kFileFailed);
    EXPECT_EQ(io->renameFile("save", "keep", "..\\..\\stolen"), kFileFailed);
    // The outside folder exists, so a missing parent cannot be what makes this open fail.
    EXPECT_EQ(io->open("..\\outside\\x", "w"), kFileOpenFailed);
    EXPECT_EQ(io->createFolder("..", "outside2"), kFileFailed);
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_EQ(data.get("save/keep"), "k");
    EXPECT_EQ(io->open("\\save\\keep", "r"), kFileOk); // a leading separator is still relative
}

TEST_F(FileLayer, DataFolderComesFromTheEnvironmentAndIsCreated)
{
    // Has to come before the file object is asked for its folder, because that is what creates it.
    EXPECT_FALSE(std::filesystem::exists(data.path()));
    auto io = file();
    EXPECT_EQ(io->getDataFolder(), data.path().string());
    EXPECT_TRUE(std::filesystem::is_directory(data.path()));
}

class FileChoosers : public FileLayer
{
protected:
    // Declared before the member built from it: members are destroyed in reverse order, so the
    // installation ends while the dialogs still exist.
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs installed { dialogs };
};

TEST_F(FileChoosers, ImportOffersBothBankFormatsAndOpensTheChoice)
{
    data.put("in/Leads.mvxbank", "BANK");
    // Answers are used in order, one for each dialog; nullopt stands for a cancelled one.
    dialogs.fileAnswers = { (data / "in/Leads.mvxbank").string(), std::nullopt };
    auto io = file();
    ASSERT_EQ(io->importFile(nullptr, nullptr, nullptr), kFileOk);
    char word[8];
    EXPECT_EQ(io->readWord(word, sizeof word), kFileOk);
    EXPECT_STREQ(word, "BANK");
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, "open");
    EXPECT_EQ(dialogs.requests[0].title, "Please select the file you want to import...");
    EXPECT_EQ(dialogs.requests[0].detail, "*.mvxbank2;*.mvxbank");

    EXPECT_EQ(io->importFile(nullptr, ".txt", nullptr), kFileFailed); // cancelled
    EXPECT_EQ(dialogs.requests[1].detail, "*.txt");
}

TEST_F(FileChoosers, ExportTakesTheBankExtensionAndAsksBeforeReplacing)
{
    std::filesystem::create_directories(data / "out");
    // The chosen extension is replaced, not kept or added to: Pads.txt is written as
    // Pads.mvxbank2.
    dialogs.fileAnswers = { (data / "out/Pads.txt").string() };
    auto io = file();
    ASSERT_EQ(io->exportFile("Pads", nullptr), kFileOk);
    EXPECT_EQ(io->write("1\n", 1, 2), kFileOk);
    EXPECT_EQ(io->close(), kFileOk);
    EXPECT_EQ(data.get("out/Pads.mvxbank2"), "1\n"); // bytes unchanged
    EXPECT_EQ(dialogs.requests[0].kind, "save");
    EXPECT_EQ(dialogs.requests[0].title, "Please select the file you want to export...");
    EXPECT_EQ(dialogs.requests[0].detail, "*.mvxbank2");

    // Existing target: refused, then accepted.
    dialogs.requests.clear();
    // The first answer has no extension, yet it meets the existing file, because the question is
    // asked about the name after the extension is set.
    dialogs.fileAnswers = { (data / "out/Pads").string(), (data / "out/Pads.mvxbank2").string() };
    dialogs.confirmAnswers = { false, true };
    EXPECT_EQ(io->exportFile("Pads", ".mvxbank2"), kFileFailed);
    EXPECT_EQ(data.get("out/Pads.mvxbank2"), "1\n");
    // One request for the save dialog and one for the confirmation.
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[1].title, "Pads.mvxbank2 already exists. Do you want to replace it ?");
    EXPECT_NE(dialogs.requests[1].detail.find("[Replace|"), std::string::npos);
    ASSERT_EQ(io->exportFile("Pads", nullptr), kFileOk);
    EXPECT_EQ(io->write("2", 1, 1), kFileOk);
    io->close();
    EXPECT_EQ(data.get("out/Pads.mvxbank2"), "2");

    // With no answers left, the save dialog counts as cancelled.
    dialogs.fileAnswers.clear();
    EXPECT_EQ(io->exportFile("Pads", nullptr), kFileFailed); // cancelled
}

} // namespace
} // namespace morvox
