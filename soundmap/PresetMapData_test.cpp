/*
 * Checks the preset map's records from cache text to finished picture. The cache tests go from
 * single lines and words up to whole files, which each test writes into its own data folder and
 * reads back through load and save. The feature tests run the collecting walk against a fake
 * support object that counts selections, locks and editor refreshes, so they can check what the
 * walk leaves behind as well as what it returns. The last tests cover storing coordinates, the
 * background PNG and the output stream beneath it. Size checks use ASSERT where indexing follows,
 * because a wrong size would otherwise read past the end.
 */
#include "PresetMapData.h"

#include "FakeSoundMapSupport.h"
#include "FileIO.h"
#include "TestDataFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace morvox {
namespace {

// Names go through setMapName, so an over-long one is cut here just as in the code under test. The
// flags are narrowed to eight bits, so only 0 to 255 survive unchanged.
PresetMapRecord record(int id, int type, float x, float y, const char* name, const char* bank, int flag1 = 0,
                       int flag2 = 0)
{
    PresetMapRecord r;
    r.presetId = id;
    r.instrumentType = type;
    r.x = x;
    r.y = y;
    r.flag1 = std::uint8_t(flag1);
    r.flag2 = std::uint8_t(flag2);
    setMapName(r.name, name);
    setMapName(r.bankName, bank);
    return r;
}

// Positions are compared exactly, without a tolerance. A caller whose positions went through the
// cache text must allow for the rounding first, as the round trip test does.
void expectSameRecord(const PresetMapRecord& got, const PresetMapRecord& want, const std::string& context)
{
    EXPECT_EQ(got.presetId, want.presetId) << context;
    EXPECT_EQ(got.instrumentType, want.instrumentType) << context;
    EXPECT_EQ(got.x, want.x) << context;
    EXPECT_EQ(got.y, want.y) << context;
    EXPECT_EQ(got.flag1, want.flag1) << context;
    EXPECT_EQ(got.flag2, want.flag2) << context;
    EXPECT_STREQ(got.name, want.name) << context;
    EXPECT_STREQ(got.bankName, want.bankName) << context;
}

TEST(PresetMapCache, LineFormat)
{
    // Positions are written with six decimals and an exponent, so 512.5 becomes 5.125000e+02. The
    // formatted line ends in a bare LF; the CR appears only in the saved file.
    EXPECT_EQ(formatCacheLine(record(1001001, 2, 512.5f, 0.0f, "FatBass", "Factory")),
              "1001001,2,5.125000e+02,0.000000e+00,0,0,FatBass,Factory\n");
    EXPECT_EQ(formatCacheLine(record(-1, 11, 1023.0f, 0.00012345f, "", "", 1, 1)),
              "-1,11,1.023000e+03,1.234500e-04,1,1,,\n");
}

// Words as the cache reader meets them; std::nullopt marks a word that gives no record.
TEST(PresetMapCache, WordParsing)
{
    // Thirty characters exceed the 23 that a record's name keeps, so both names of the word built
    // from it must be cut.
    const std::string thirty(30, 'n');
    const struct {
        const char* word;
        std::optional<PresetMapRecord> want;
    } rows[] = {
        { "2001003,1,1.0e+01,2.5e+02,7,0,Pad_A,Bank1", record(2001003, 1, 10.0f, 250.0f, "Pad_A", "Bank1", 1, 0) },
        { "5,3,1e0,2e0,0,0,OnlyName", record(5, 3, 1.0f, 2.0f, "OnlyName", "") },
        { "5,3,1e0,2e0,0,-3,N,B,C", record(5, 3, 1.0f, 2.0f, "N", "B,C", 0, 1) },
        { "5,3,1e0,2e0,0,0,,Bank", record(5, 3, 1.0f, 2.0f, "", "Bank") },
        { "+5,15,-7e0,3e9,0,0,N,B", record(5, 15, 0.0f, 1023.0f, "N", "B") }, // held to the map, type kept
        { "5,3,1e0", std::nullopt },
        { "5,3,1e0,2e0,0,0,", std::nullopt },        // no seventh field
        { "5,3,nan,2e0,0,0,N,B", std::nullopt },     // a position must be a number
        { "5,3,1e0,inf,0,0,N,B", std::nullopt },
        { "99999999999,3,1e0,2e0,0,0,N,B", std::nullopt }, // beyond the integer range
        { "5,3,1e0,2e0,0,77777777777,N,B", std::nullopt },
        { "5;3,1e0,2e0,0,0,N,B", std::nullopt },
        { "+-5,3,1e0,2e0,0,0,N,B", std::nullopt },
        { "5,3,+-1e0,2e0,0,0,N,B", std::nullopt },
        { "garbage", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& row : rows) {
        const auto got = parseCacheWord(row.word);
        // This must stop the test on a mismatch: the comparison below dereferences row.want, which
        // is empty for the rejected words.
        ASSERT_EQ(got.has_value(), row.want.has_value()) << row.word;
        if (got)
            expectSameRecord(*got, *row.want, row.word);
    }
    const std::string longNames = "1,2,3e0,4e0,0,0," + thirty + "," + thirty;
    const auto cut = parseCacheWord(longNames);
    ASSERT_TRUE(cut);
    EXPECT_EQ(std::string(cut->name), thirty.substr(0, 23));
    EXPECT_EQ(std::string(cut->bankName), thirty.substr(0, 23));
}

class PresetMapFiles : public ::testing::Test
{
protected:
    // Members are built in declaration order and destroyed in reverse, so the folder exists before
    // config is made and outlives it. GoogleTest builds a new fixture for each test, so no files
    // carry over.
    ScopedDataFolder folder;
    PresetFolderConfig config = makePresetFolderConfig("Morvox", "Morvox");
    // The code under test gets the path with a backslash, while the folder helper is asked for the
    // same file with a forward slash.
    const std::string path = "save\\presetCache.dat";
};

TEST_F(PresetMapFiles, SaveAndLoadRoundTrip)
{
    PresetMapData data;
    // The values sit at the edges: both ends of the map, the smallest normal float, an empty bank,
    // and names of exactly 23 characters, which must come back uncut.
    data.records() = {
        record(1001001, 2, 0.0f, 1023.0f, "FatBass", "Factory"),
        record(1001002, 1, 123.456789f, 987.654321f, "Pad_A", "", 1, 0),
        record(2005010, 0, 1.1754944e-38f, 511.5f, "abcdefghijklmnopqrstuvw", "ABCDEFGHIJKLMNOPQRSTUVW", 0, 1),
    };
    ASSERT_TRUE(data.save(path, config));
    // The first line has 55 characters; CR and LF make 57, and the 58th is the first digit of the
    // next record. This pins the CRLF line end and that no blank line follows.
    EXPECT_EQ(folder.get("save/presetCache.dat").substr(0, 58),
              "1001001,2,0.000000e+00,1.023000e+03,0,0,FatBass,Factory\r\n1");

    PresetMapData loaded;
    const CacheReadReport report = loaded.load(path, config);
    EXPECT_TRUE(report.sound());
    ASSERT_EQ(loaded.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& want = data[i];
        const std::string context = "record " + std::to_string(i);
        // Positions keep seven significant digits.
        EXPECT_NEAR(loaded[i].x, want.x, std::abs(want.x) * 5e-7f) << context;
        // Six decimals after the leading digit leave a rounding error of at most 5e-7 of the
        // value. For 987.654321 that allows about 0.0005, while for 0 it allows nothing, so a zero
        // must come back exact.
        EXPECT_NEAR(loaded[i].y, want.y, std::abs(want.y) * 5e-7f) << context;
        // The positions were checked with a tolerance above, so the loaded ones are copied in and
        // the exact comparison then decides on the remaining fields.
        PresetMapRecord same = want;
        same.x = loaded[i].x;
        same.y = loaded[i].y;
        expectSameRecord(loaded[i], same, context);
    }
    // The pointer must lead to the element held by loaded itself, not to a copy with equal
    // contents.
    EXPECT_EQ(loaded.findById(1001002), &loaded[1]);
    EXPECT_EQ(loaded.findById(42), nullptr);
}

// Files written by hand or cut short are read as far as they are sound.
TEST_F(PresetMapFiles, ReadsEditedAndDamagedFiles)
{
    const std::string overLong(300, 'x');
    const struct {
        const char* label;
        // A std::string with an explicit length is needed for the row that holds a byte 0; a plain
        // C string would end there and lose the second record.
        std::string content;
        std::vector<int> ids;
        // Words that gave no record. A run of 300 letters counts once, not once per piece, and an
        // over-long word is dropped even when its first six fields are good.
        int skipped;
    } rows[] = {
        { "LF lines", "1,2,1e1,2e1,0,0,A,B\n2,2,3e1,4e1,0,0,C,D\n", { 1, 2 }, 0 },
        { "CRLF lines", "1,2,1e1,2e1,0,0,A,B\r\n2,2,3e1,4e1,0,0,C,D\r\n", { 1, 2 }, 0 },
        { "CR lines", "1,2,1e1,2e1,0,0,A,B\r2,2,3e1,4e1,0,0,C,D", { 1, 2 }, 0 },
        { "no final line end", "1,2,1e1,2e1,0,0,A,B\n2,2,3e1,4e1,0,0,C,D", { 1, 2 }, 0 },
        { "garbage words", "junk 1,2,1e1,2e1,0,0,A,B \xff\xfe\n;;\n2,2,3e1,4e1,0,0,C,D\n", { 1, 2 }, 2 },
        { "blank in a name", "1,2,1e1,2e1,0,0,Fat Bass,B\n", { 1 }, 1 },
        { "truncated line", "1,2,1e1,2e1,0,0,A,B\n2,2,3e1,4", { 1 }, 1 },
        { "over-long word", "1,2,1e1,2e1,0,0,A,B\n" + overLong + "\n2,2,3e1,4e1,0,0,C,D\n", { 1, 2 }, 1 },
        { "over-long word at the end", "1,2,1e1,2e1,0,0,A,B\n1,2,1e1,2e1,0,0," + overLong, { 1 }, 1 },
        { "byte 0", std::string("1,2,1e1,2e1,0,0,A,B\n\0\n2,2,3e1,4e1,0,0,C,D", 41), { 1, 2 }, 1 },
        { "empty file", "", {}, 0 },
    };
    for (const auto& row : rows) {
        folder.put("save/presetCache.dat", row.content);
        PresetMapData data;
        // A leftover record shows that load replaces the contents once the file opens: even the
        // empty file must leave no trace of id 9.
        data.records().push_back(record(9, 0, 0, 0, "old", "old"));
        const CacheReadReport report = data.load(path, config);
        std::vector<int> ids;
        for (const auto& r : data.records())
            ids.push_back(r.presetId);
        EXPECT_TRUE(report.opened) << row.label;
        EXPECT_EQ(ids, row.ids) << row.label;
        EXPECT_EQ(report.skippedWords, row.skipped) << row.label;
        EXPECT_EQ(report.sound(), row.skipped == 0) << row.label;
    }

    // A blank ends a word, so this line splits in two. The part up to "Fat" is a full record with
    // an empty bank, and "Bass,B" is skipped.
    folder.put("save/presetCache.dat", "1,2,1e1,2e1,0,0,Fat Bass,B\n");
    PresetMapData blank;
    blank.load(path, config);
    ASSERT_EQ(blank.size(), 1u);
    EXPECT_STREQ(blank[0].name, "Fat");
    EXPECT_STREQ(blank[0].bankName, "");
}

// A damaged cache of far more records than any library is read only up to a ceiling.
TEST_F(PresetMapFiles, AHugeCacheIsReadOnlyUpToItsCeiling)
{
    std::string lines;
    // The 5000 extra lines make the file longer than each limit below, so every load has to stop
    // early and report the cut.
    for (std::size_t i = 0; i < kMaxCacheRecords + 5000; ++i)
        lines += std::to_string(1001001 + i) + ",2,1e1,2e1,0,0,A,B\n";
    folder.put("save/presetCache.dat", lines);
    // A caller may lower the ceiling but not raise it: 3 gives 3 records, while ten times
    // kMaxCacheRecords still gives kMaxCacheRecords.
    for (const std::size_t limit : { std::size_t(3), kMaxCacheRecords, kMaxCacheRecords * 10 }) {
        PresetMapData data;
        const CacheReadReport report = data.load(path, config, limit);
        EXPECT_EQ(data.size(), std::min(limit, kMaxCacheRecords)) << limit;
        EXPECT_TRUE(report.cut && !report.sound()) << limit;
    }
}

TEST_F(PresetMapFiles, MissingFileLeavesTheRecords)
{
    PresetMapData data;
    // Unlike an empty file, which clears the records, a file that cannot be opened must leave this
    // one in place.
    data.records().push_back(record(9, 0, 0, 0, "old", "old"));
    const CacheReadReport report = data.load(path, config);
    EXPECT_FALSE(report.opened);
    EXPECT_FALSE(report.sound());
    ASSERT_EQ(data.size(), 1u);
    EXPECT_STREQ(data[0].name, "old");
}

TEST_F(PresetMapFiles, FailedSaveKeepsTheOldFile)
{
    folder.put("save/presetCache.dat", "old");
    PresetMapData data;
    data.records().push_back(record(1, 0, 0, 0, "A", "B"));
    EXPECT_FALSE(data.save("save\\presetCache.dat\\inside", config)); // a folder where a file is
    EXPECT_EQ(folder.get("save/presetCache.dat"), "old");
}

TEST(PresetMapFeatures, VectorLayoutAndWeights)
{
    // The current weights are shared state, so they are reset first; otherwise the numbers below
    // would depend on which tests ran before.
    MapWeights::restoreDefaults();
    FakeSoundMapSupport support;
    ProgramRecord program {};
    program.slots[3] = 0.5f;
    const FeatureVector bass = buildFeatureVector(support, InstrumentBass, program, MapWeights::current());
    ASSERT_EQ(bass.size(), 12u + 258u); // twelve types, no matrix features, the walk's 258 parameters
    for (int t = 0; t < 12; ++t)
        EXPECT_EQ(bass[std::size_t(t)], t == InstrumentBass ? 7.0f : 0.0f) << t;
    // The first 12 entries belong to the types, so slot 3 lands at index 15. Its value is 0.5 x 1
    // x 7 = 3.5.
    EXPECT_EQ(bass[12 + 3], 0.5f * 1.0f * 7.0f); // value x its weight x "Par"

    MapWeightSet weights;
    weights.instrument = 2.0f;
    weights.parameters = 0.5f;
    const FeatureVector strange = buildFeatureVector(support, 12, program, weights);
    for (int t = 0; t < 12; ++t)
        EXPECT_EQ(strange[std::size_t(t)], 0.0f); // a type outside 0..11 sets none
    // With the parameter weight at 0.5 the same slot gives 0.5 x 1 x 0.5 = 0.25. The set passed in
    // decides, not the shared one.
    EXPECT_EQ(strange[12 + 3], 0.25f);
    EXPECT_EQ(buildFeatureVector(support, InstrumentPad, program, weights)[InstrumentPad], 14.0f);
}

TEST(PresetMapFeatures, CollectsEveryPresetInWalkOrderUnderTheLock)
{
    MapWeights::restoreDefaults();
    FakeSoundMapSupport support;
    support.fillLibrary(5);
    FakeSoundMapSupport::Preset longNamed;
    // The name has 26 characters and the bank 24, so the bank is just one too long and loses only
    // its last character.
    longNamed.id = encodePresetId(3, 0, 0);
    longNamed.name = "ThisNameIsMuchLongerThan23";
    longNamed.bank = "AndSoIsThisBankNameHere!";
    longNamed.type = InstrumentLead;
    support.addPreset(longNamed);
    ProgramRecord users {};
    users.slots[0] = 0.123f; // an edit not saved anywhere
    // The third preset is current but carries an unsaved edit. Its features must still come from
    // the stored program, and the edit must be back once the walk ends.
    support.setCurrent(support.presets()[2].id, users);

    PresetMapData data;
    data.records().push_back(record(1, 0, 5, 5, "stale", "stale"));
    FeatureList features;
    ASSERT_TRUE(data.collectFeatures(support, features));
    ASSERT_EQ(data.size(), 6u);
    ASSERT_EQ(features.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        const auto& preset = support.presets()[i];
        EXPECT_EQ(data[i].presetId, preset.id);
        EXPECT_EQ(data[i].instrumentType, preset.type);
        EXPECT_EQ(data[i].x, 0.0f);
        EXPECT_EQ(data[i].flag1, 0);
        EXPECT_EQ(features[i][12 + FakeSoundMapSupport::kCutoff], preset.program.slots[0] * 7.0f) << i;
    }
    EXPECT_STREQ(data[0].name, "Bass_0");
    EXPECT_STREQ(data[0].bankName, "Bank0");
    EXPECT_STREQ(data[5].name, "ThisNameIsMuchLongerTha");
    EXPECT_STREQ(data[5].bankName, "AndSoIsThisBankNameHere");

    EXPECT_EQ(support.selectionsWithoutLock, 0);
    EXPECT_EQ(support.lockCount(), 0);
    // The user's preset and edits come back, and the editor hears of it.
    EXPECT_EQ(support.currentPresetId(), support.presets()[2].id);
    EXPECT_EQ(support.getCurrentProgram().slots[0], 0.123f);
    // One refresh for the whole walk, not one for each of the six presets selected.
    EXPECT_EQ(support.editorRefreshes, 1);
}

TEST(PresetMapFeatures, EmptyLibraryStillTakesAndReleasesTheLock)
{
    FakeSoundMapSupport support;
    PresetMapData data;
    data.records().push_back(record(1, 0, 5, 5, "stale", "stale"));
    FeatureList features;
    EXPECT_TRUE(data.collectFeatures(support, features));
    EXPECT_EQ(data.size(), 0u);
    EXPECT_TRUE(features.empty());
    EXPECT_EQ(support.selections, 0);
    EXPECT_EQ(support.lockCount(), 0);
}

TEST(PresetMapFeatures, AbandonedWalkKeepsNothingAndReleasesTheLock)
{
    FakeSoundMapSupport support;
    support.fillLibrary(10);
    ProgramRecord users {};
    users.slots[1] = 0.77f;
    support.setCurrent(-1, users);
    PresetMapData data;
    FeatureList features;
    int polls = 0;
    // The first four polls return false and the fifth returns true. Four selections therefore mean
    // that the walk asks before each selection, and the records gathered so far are dropped.
    EXPECT_FALSE(data.collectFeatures(support, features, [&] { return ++polls > 4; }));
    EXPECT_EQ(support.selections, 4);
    EXPECT_EQ(data.size(), 0u);
    EXPECT_TRUE(features.empty());
    EXPECT_EQ(support.lockCount(), 0);
    EXPECT_EQ(support.getCurrentProgram().slots[1], 0.77f);
}

TEST_F(PresetMapFiles, InsertCoordinatesMatchesByPosition)
{
    FakeSoundMapSupport support;
    support.fillLibrary(3);
    PresetMapData data;
    FeatureList features;
    ASSERT_TRUE(data.collectFeatures(support, features));
    // Two points for three records are accepted: the first two records take them in order, and the
    // third keeps its 0 and is still saved.
    ASSERT_TRUE(data.insertCoordinatesAndSave(support, { { 1.0f, 2.0f }, { 3.0f, 4.0f } })); // one short
    EXPECT_EQ(data[1].x, 3.0f);
    EXPECT_EQ(data[1].y, 4.0f);
    EXPECT_EQ(data[2].x, 0.0f);
    PresetMapData loaded;
    EXPECT_TRUE(loaded.load(support.getPresetCachePath(), *support.folderConfig()).sound());
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0].x, 1.0f);
    EXPECT_STREQ(loaded[2].name, "Bass_2");
}

TEST_F(PresetMapFiles, BackgroundPictureIsWrittenAsPng)
{
    FakeSoundMapSupport support;
    PresetMapData data;
    data.records() = { record(1, InstrumentLead, 512.0f, 512.0f, "A", "B") };
    ASSERT_TRUE(data.writeBackgroundImage(support));
    const juce::File written(juce::String((folder / "save/mapBackground.png").string()));
    const juce::Image image = juce::ImageFileFormat::loadFrom(written);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 1024);
    EXPECT_EQ(image.getHeight(), 1024);
    EXPECT_FALSE(image.hasAlphaChannel());
    // PNG is lossless, so a fresh rendering of the same records must match the file pixel for
    // pixel. Counting the differences gives one failure message instead of up to 1,048,576.
    const juce::Image rendered = *data.renderBackground();
    int differing = 0;
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x)
            differing += image.getPixelAt(x, y) != rendered.getPixelAt(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colour(40, 40, 40));

    // Abandoned: the picture on disk stays whole.
    const std::string before = folder.get("save/mapBackground.png");
    // The record changes so that a picture written in spite of the abandon could show up as
    // different bytes.
    data.records()[0].instrumentType = InstrumentPad;
    EXPECT_FALSE(data.writeBackgroundImage(support, [] { return true; }));
    EXPECT_EQ(folder.get("save/mapBackground.png"), before);
}

TEST_F(PresetMapFiles, OutputStreamOverTheFileObject)
{
    const auto file = createFileIO(config);
    ASSERT_EQ(file->open("stream.bin", "wb"), kFileOk);
    {
        // The stream only refers to the file object, so the inner block ends its life before the
        // file is closed.
        OndrelFileOutputStream stream(*file);
        EXPECT_TRUE(stream.write("abc", 3));
        // The integer is written with its lowest byte first, as 04 03 02 01. Its four bytes after
        // the three letters give position 7.
        EXPECT_TRUE(stream.writeInt(0x01020304));
        EXPECT_EQ(stream.getPosition(), 7);
        EXPECT_FALSE(stream.setPosition(0));
        stream.flush();
    }
    ASSERT_EQ(file->close(), kFileOk);
    EXPECT_EQ(folder.get("stream.bin"), std::string("abc\x04\x03\x02\x01", 7));
    OndrelFileOutputStream closed(*file);
    EXPECT_FALSE(closed.write("x", 1)); // nothing open: the failure reaches the writer
}

} // namespace
} // namespace morvox
