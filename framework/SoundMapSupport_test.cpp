/*
 * Checks the preset id arithmetic, the process lock's count, and the range, feature and category
 * answers of the sound map support. The first two tests need no instrument. The others use a
 * fixture that gives each test a new instrument without parameter ranges, so each registers the
 * ranges it walks.
 */
#include "SoundMapSupport.h"

#include "TestDataFolder.h"
#include "TestInstrument.h"

#include <gtest/gtest.h>

#include <thread>

namespace morvox {
namespace {

TEST(PresetId, EncodesAndDecodesThePlace)
{
    // The largest place fills each field with 999, and its id still fits a 32-bit int.
    const struct { PresetPlace place; int id; } cases[] = {
        { { 0, 0, 0 }, 1001001 }, { { 1, 0, 0 }, 2001001 }, { { 0, 1, 0 }, 1002001 },
        { { 0, 0, 1 }, 1001002 }, { { 998, 998, 998 }, 999999999 }, { { 3, 12, 117 }, 4013118 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodePresetId(c.place.bank, c.place.subBank, c.place.preset), c.id);
        EXPECT_EQ(decodePresetId(c.id), c.place) << c.id;
    }
    // Places an id cannot name unambiguously get no id.
    EXPECT_EQ(encodePresetId(999, 0, 0), -1);
    EXPECT_EQ(encodePresetId(0, 0, 999), -1);
    // Index -1 would be stored as 0, the field value that stands for no index.
    EXPECT_EQ(encodePresetId(0, -1, 0), -1);
    // 5001 x 1,000,000 does not fit a 32-bit int, so the index has to be refused before the
    // multiplication.
    EXPECT_EQ(encodePresetId(5000, 0, 0), -1);
}

TEST(ProcessLock, CountsNestedAndConcurrentTakers)
{
    ProcessLockImpl lock;
    {
        ProcessLockGuard outer(lock);
        EXPECT_EQ(lock.lockCount(), 1);
        // This guard finds the count at 1, so only the outer one sleeps.
        ProcessLockGuard inner(lock);
        EXPECT_EQ(lock.lockCount(), 2);
    }
    EXPECT_FALSE(lock.isLocked());

    // A lost update among the 400,000 pairs would leave the count off 0 at the end. The threads
    // call enter and leave directly because a guard would sleep 10 ms whenever it found the count
    // at 0.
    std::vector<std::thread> takers;
    for (int t = 0; t < 4; ++t)
        takers.emplace_back([&] {
            for (int i = 0; i < 100000; ++i) {
                lock.enter();
                lock.leave();
            }
        });
    for (auto& t : takers)
        t.join();
    EXPECT_EQ(lock.lockCount(), 0);
}

class SoundMapSupportTest : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse, so the data folder exists for the
    // instrument's whole life.
    ScopedDataFolder data;
    TestInstrument instrument;
};

TEST_F(SoundMapSupportTest, WalksTheParameterRanges)
{
    EXPECT_EQ(instrument.nextParameter(-1), -1); // no ranges yet
    instrument.addParameterRange(0, 2, 1);
    instrument.addParameterRange(5, 6, 0);
    std::vector<int> walk;
    for (int id = instrument.nextParameter(-1); id >= 0; id = instrument.nextParameter(id))
        walk.push_back(id);
    EXPECT_EQ(walk, (std::vector<int> { 0, 1, 2, 5, 6 }));
    // 3 lies in the gap between the ranges: the walk ends there and does not skip ahead to 5.
    EXPECT_EQ(instrument.nextParameter(3), -1);
    EXPECT_EQ(instrument.nextParameter(100), -1);

    EXPECT_TRUE(instrument.isAutomatableParameter(1));
    EXPECT_FALSE(instrument.isAutomatableParameter(5));
    EXPECT_FALSE(instrument.isAutomatableParameter(3));
    instrument.addParameterRange(4, 5, 1); // overlaps: the first range holding an id decides
    EXPECT_FALSE(instrument.isAutomatableParameter(5));
    EXPECT_TRUE(instrument.isAutomatableParameter(4));
}

TEST_F(SoundMapSupportTest, FeatureVectorIsValueTimesWeightPerParameter)
{
    instrument.addParameterRange(0, 1, 1);
    instrument.addParameterRange(4, 4, 0);
    ProgramRecord program{};
    program.slots[0] = 0.5f;
    program.slots[1] = 0.25f;
    program.slots[4] = 1.0f;
    instrument.current.slots[0] = 0.75f;
    // The value already in the vector must survive, which shows that results are appended.
    std::vector<float> features { 9.0f };
    instrument.getParameterFeatureVector(features, &program);
    // The weights expected for ids 0, 1 and 4 are 1, 2 and 5. All products are exact in binary, so
    // the vectors can be compared without a tolerance.
    EXPECT_EQ(features, (std::vector<float> { 9.0f, 0.5f * 1, 0.25f * 2, 1.0f * 5 }));
    features.clear();
    instrument.weight = 2.0f;
    instrument.getParameterFeatureVector(features, nullptr); // the current program
    // Only slot 0 of the current program was set, so the other two products are 0.
    EXPECT_EQ(features, (std::vector<float> { 0.75f * 2, 0.0f, 0.0f }));
}

TEST_F(SoundMapSupportTest, CategoriesOfSubBankNames)
{
    const std::pair<const char*, InstrumentType> cases[] = {
        { "Organ", InstrumentKeyboard }, { "Synth", InstrumentFM }, { "Pads", InstrumentPad },
        { "Basses2", InstrumentBass }, { "Horns", InstrumentBrass }, { "SFX", InstrumentEffects },
        { "Arpeggio", InstrumentSequence }, { "Percussives", InstrumentPercussion }, { "Guitars", InstrumentGuitar },
        { "Leads", InstrumentLead }, { "Strings", InstrumentStrings },
        { "pads", InstrumentOther }, { "", InstrumentOther }, { "Choir", InstrumentOther },
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(instrument.instrumentTypeOfSubBank(name), type) << name;
    const auto table = buildCategoryTable();
    // Repeated names would collapse into one map entry, so the size also shows that no name is
    // listed twice.
    EXPECT_EQ(table.size(), 33u); // 26 names and 7 more of the factory library
}

TEST_F(SoundMapSupportTest, PathsAndConfiguration)
{
    // Calls go through the interface, so the overrides are reached as the sound map reaches them.
    ISoundMapSupport& support = instrument;
    EXPECT_EQ(support.getPresetCachePath(), "save\\presetCache.dat");
    EXPECT_EQ(support.getMapBackgroundPath(false), "save\\mapBackground.png");
    EXPECT_EQ(support.getMapBackgroundPath(true), (data / "save/mapBackground.png").string());
    EXPECT_EQ(support.folderConfig(), instrument.VstInstPresetInterface::folderConfig());
    EXPECT_EQ(support.folderConfig()->presetFolder, "save");
    // The cast gives the address of the lock part inside the instrument, the pointer processLock
    // must return.
    EXPECT_EQ(support.processLock(), static_cast<ProcessLockImpl*>(&instrument));
    EXPECT_FALSE(support.queryFlag19());
    EXPECT_FALSE(support.queryFlag20());
}

} // namespace
} // namespace morvox
