/*
 * Checks CLog, the ring buffers its records pass through, and the CSingleton base. Log output goes
 * to a string stream, and tests that need the complete text close the log's scope before reading
 * it, since destruction flushes what is left and prints the closing banner. Where the layout of a
 * ring matters, the writer thread is stopped and held so that the test decides when bytes are
 * drained. The threaded tests use barriers to make threads overlap.
 */
#include "Log.h"
#include "Singleton.h"

#include <gtest/gtest.h>

#include <barrier>
#include <regex>
#include <sstream>
#include <thread>

namespace {

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search resumes one character after a hit, so overlapping occurrences would count
    // separately.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::string pattern(char c, size_t n) { return std::string(n, c); }

// Each case writes records of the given sizes (flushing where asked) into one thread's ring and
// expects every byte to come out once, in order.
struct RingCase {
    const char* name;
    std::vector<int> steps; // > 0: write that many bytes; 0: flush
    bool expectOverrunWarning;
};

class LogRing : public ::testing::TestWithParam<RingCase> {};

TEST_P(LogRing, EveryByteAppearsOnceInOrder) {
    std::ostringstream out;
    std::string expected;
    {
        CLog log(out);
        log.stopThread();
        // Stopping is not enough, because a record logged after a stop can start the writer again.
        // The hold keeps draining to the steps that ask for it.
        log.holdWriter(true);
        char next = 'a';
        for (int step : GetParam().steps) {
            if (step == 0) {
                log.flush();
                continue;
            }
            // Neighbouring records use different letters, so a lost, doubled or swapped piece
            // shows up in the comparison.
            const std::string record = pattern(next, static_cast<size_t>(step));
            next = next == 'z' ? 'a' : static_cast<char>(next + 1);
            // The qualified call puts raw bytes into the ring, without the filter and the record
            // prefix, so the step sizes are exact.
            log.CLogBuffers::write(record.data(), record.size());
            expected += record;
        }
        log.flush();
    }
    std::string text = out.str();
    EXPECT_EQ(GetParam().expectOverrunWarning, text.find(" [WRITE] Writing too fast, no time to read ! Msg: ") != std::string::npos);
    // Drop banners and the warning's prefix; what is left is the records' bytes.
    for (const char* banner : {"#### Log engine initialization.\n", "#### Log engine destruction.\n"})
        text.erase(text.find(banner), std::string(banner).size());
    // Records contain neither newlines nor capitals, so the pattern cannot eat their bytes even
    // where a status line follows one directly.
    text = std::regex_replace(text, std::regex("LOG - [^\n]*\n|LOG FLUSH DONE[^\n]*\n"), "");
    const std::string warn = " [WRITE] Writing too fast, no time to read ! Msg: ";
    if (const size_t at = text.find(warn); at != std::string::npos) {
        // The refused record is printed whole with the warning instead of overwriting unread bytes.
        const size_t end = text.find('\n', at);
        const std::string refused = text.substr(at + warn.size(), end - at - warn.size());
        text.erase(at, end - at + 1);
        text += refused;
        // A refused record is printed apart from the ring's content, so its place in the stream is
        // not fixed. Moving it to the end of both strings makes them comparable.
        std::string reordered = expected;
        reordered.erase(reordered.find(refused), refused.size());
        expected = reordered + refused;
    }
    EXPECT_EQ(expected.size(), text.size());
    EXPECT_TRUE(expected == text);
}

// A ring takes 9999 unread bytes but not 10000, since a full ring would look like an empty one.
// 9000 + 1000 is therefore refused, as is 9000 + 2000. After 6000 flushed bytes the next 6000 run
// past the end and wrap, and one flush must still deliver them whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogRing,
    ::testing::Values(RingCase{"WriteIndexReachesExactEnd", {9999, 0, 1, 0, 3}, false},
                      RingCase{"WrapFlushesAsOnePiece", {6000, 0, 6000}, false},
                      RingCase{"TwoRecordsOneFlush", {10, 20}, false},
                      RingCase{"ExactFillWouldLookEmpty", {5000, 0, 9000, 1000}, true},
                      RingCase{"Overrun", {9000, 2000}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Log, RecordFormatPadsFieldsAndNeverCuts) {
    std::ostringstream out;
    CLog log(out);
    // Categories are padded to 15 characters and levels to 6: "install" gets 8 blanks and "info"
    // 2, plus the blank before the bar. Longer names push the columns along instead of being cut.
    const std::string r = log.formatRecord("install", LogInfo, "Run \"x\"");
    EXPECT_TRUE(std::regex_match(r, std::regex(R"(\[LOG\] [0-9 ]{6,} \| [0-9 ]{5,} \| install {9}\| info   \| Run "x"\n)")))
        << r;
    const std::string longCategory = log.formatRecord("a_category_longer_than_15", LogAssert, "m");
    EXPECT_NE(std::string::npos, longCategory.find(" | a_category_longer_than_15 | assert | m\n"));
}

TEST(Log, FilterPassesOnlyListedCategoriesAtOrAboveTheirLevel) {
    std::ostringstream out;
    CLog log(out);
    // Without a filter entry a category is off at every level, LogAssert included.
    EXPECT_FALSE(log.isEnabled("install", LogAssert));
    log.setFilter("install", LogWarning);
    for (int level = 0; level <= 6; ++level)
        EXPECT_EQ(level >= LogWarning, log.isEnabled("install", level)) << level;
    EXPECT_FALSE(log.isEnabled("web", LogError));
    EXPECT_FALSE(log.isEnabled("Install", LogError));
}

TEST(Log, EmptyFilterPrintsOnlyBannersAndLongRecordsAreCut) {
    std::ostringstream quiet;
    {
        CLog log(quiet);
        log.error("install", "never shown");
    }
    EXPECT_EQ(std::string::npos, quiet.str().find("[LOG]"));
    EXPECT_EQ(0u, quiet.str().find("#### Log engine initialization.\nLOG - START THREAD "));
    EXPECT_NE(std::string::npos, quiet.str().find("LOG FLUSH DONE "));
    const std::string tail = "#### Log engine destruction.\n";
    EXPECT_EQ(quiet.str().size() - tail.size(), quiet.str().rfind(tail));

    std::ostringstream out;
    {
        CLog log(out);
        log.stopThread();
        log.holdWriter(true);
        log.setFilter("install", LogDebug);
        log.info("install", std::string(12000, 'x'));
        // Flushing between the two records empties the ring, so the second is not refused for lack
        // of room.
        log.flush();
        log.info("install", "after");
        log.flush();
    }
    const std::string text = out.str();
    const size_t first = text.find("[LOG]");
    const size_t second = text.find("[LOG]", first + 1);
    ASSERT_NE(std::string::npos, second);
    // The distance between the two prefixes is the length of the first record as printed: 12000
    // characters plus its prefix are cut to 9999, the most a ring can hold unread.
    EXPECT_EQ(9999u, second - first);
}

TEST(Log, TwentyFirstThreadWritesDirectlyWithWarning) {
    std::ostringstream out;
    {
        CLog log(out);
        log.setFilter("install", LogDebug);
        // All threads stay alive until every one has logged, so that no ring owner goes away.
        std::barrier sync(21);
        std::vector<std::thread> threads;
        for (int i = 0; i < 21; ++i)
            threads.emplace_back([&, i] {
                log.info("install", "thread-record-", i);
                sync.arrive_and_wait();
            });
        for (auto& t : threads)
            t.join();
    }
    const std::string text = out.str();
    // Twenty threads get a ring and one goes without. Which one is up to the scheduler, so the
    // test asks for a single warning with a record right behind it.
    EXPECT_EQ(1u, countOf(text, "WARNING : TOO MANY THREADS ARE WORKING TOGETHER- LOG CAN BE CORRUPTED.\n[LOG]"));
    // The newline in the searched text keeps "thread-record-1" from also matching
    // "thread-record-10".
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(1u, countOf(text, "thread-record-" + std::to_string(i) + "\n")) << i;
}

TEST(Log, RecordAfterStopRestartsTheWriter) {
    std::ostringstream out;
    {
        CLog log(out);
        log.setFilter("web", LogDebug);
        log.stopThread();
        EXPECT_FALSE(log.writerRunning());
        log.debug("web", "again");
        EXPECT_TRUE(log.writerRunning());
    }
    const std::string text = out.str();
    // One start and stop belong to the first writer, the second pair to the restart by debug() and
    // the log's destruction.
    EXPECT_EQ(2u, countOf(text, "LOG - START THREAD "));
    EXPECT_EQ(2u, countOf(text, "LOG - STOP THREAD asked "));
    EXPECT_EQ(1u, countOf(text, "| again\n"));
    EXPECT_LT(text.rfind("LOG - START THREAD "), text.find("| again\n"));
}

struct Counted : CSingleton<Counted> {
    Counted() {
        ++constructed;
        // Yielding inside the constructor widens the window in which another thread could find no
        // instance and build a second one.
        std::this_thread::yield();
    }
    ~Counted() override { ++destroyed; }
    static inline std::atomic<int> constructed{0};
    static inline std::atomic<int> destroyed{0};
};

TEST(Singleton, RacingFirstCallsCreateOneInstanceAndDestroyMakesRoomForANewOne) {
    Counted::destroyInstance(); // nothing there: does nothing
    EXPECT_EQ(0, Counted::destroyed.load());
    // The vector has its final size before the threads start, and each writes its own slot, so no
    // lock is needed. The joins make the results visible here.
    std::vector<Counted*> seen(8);
    std::barrier start(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = Counted::getInstance();
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(1, Counted::constructed.load());
    for (auto* p : seen)
        EXPECT_EQ(seen[0], p);
    Counted::destroyInstance();
    EXPECT_EQ(1, Counted::destroyed.load());
    Counted::getInstance();
    EXPECT_EQ(2, Counted::constructed.load());
    Counted::destroyInstance();
}

} // namespace
