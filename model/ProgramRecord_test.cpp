/*
 * Pins the record's binary layout and the functions that fill and read it. The table tests check
 * that offsets, defaults and keys agree with the fixed byte positions. The record tests then check
 * which bytes initDefaultProgram writes and which it must leave, what reading an id without a slot
 * gives, and where a long path is cut.
 */
#include "ProgramRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "ParamTable.h"

namespace morvox {
namespace {

// 260 floats from byte 36 end with the one at 36 + 259 * 4 = 1072. The MIDI channel is left out
// because it sits at 5268, behind the curves, path and name.
TEST(ParamTable, StoredSlotsFillTheParameterAreaExactlyOnce)
{
    std::set<int> offsets;
    for (int32_t id = 0; id < ParamCount; ++id) {
        const int offset = kParams[static_cast<size_t>(id)].offset;
        if (offset < 0 || id == ParamMidiChannel)
            continue;
        EXPECT_TRUE(offsets.insert(offset).second) << "offset " << offset << " used twice (id " << id << ")";
    }
    // An assertion that stops the test, since the next lines dereference begin and rbegin, which
    // an empty set doesn't allow.
    ASSERT_EQ(offsets.size(), 260u);
    EXPECT_EQ(*offsets.begin(), 36);
    EXPECT_EQ(*offsets.rbegin(), 1072);
    int expected = 36;
    for (int offset : offsets) {
        EXPECT_EQ(offset, expected);
        expected += 4;
    }
    EXPECT_EQ(kParams[ParamMidiChannel].offset, 5268);
    for (int32_t id = ParamCourbe1Tracking; id <= ParamCourbe4Tracking; ++id)
        EXPECT_FALSE(isStoredParam(id));
}

TEST(ParamTable, SpotOffsetsDefaultsAndKeys)
{
    struct Spot {
        int32_t id;
        int offset;
        float value;
    };
    const Spot spots[] = {{ParamWidthOsc1, 36, 0.5f},      {ParamRangeOsc1, 68, 0.5f},
                          {ParamNbrVoices, 996, 0.09375f}, {ParamMonoUniPoly, 992, 1.0f},
                          {ParamSeqStart, 944, 1.0f},      {ParamModeAm2Vca, 376, 1.0f},
                          {ParamTrappeEffets, 1072, 0.0f}, {ParamKeybAutoRepeat, 1068, 0.5f},
                          {ParamAmountFm1Osc1, 48, 1.0f},  {ParamInLatchKeyboard, 1028, -1.0f}};
    ProgramRecord record{};
    initDefaultProgram(record);
    for (const Spot& s : spots) {
        EXPECT_EQ(kParams[static_cast<size_t>(s.id)].offset, s.offset) << s.id;
        float atOffset;
        // Reads by raw byte offset instead of paramSlot, so an error in the slot arithmetic can't
        // hide a wrong table offset.
        std::memcpy(&atOffset, reinterpret_cast<const char*>(&record) + s.offset, sizeof atOffset);
        EXPECT_EQ(atOffset, s.value) << s.id;
    }
    EXPECT_EQ(keyToParam("WIDTH_OSC1"), ParamWidthOsc1);
    EXPECT_EQ(keyToParam("IN_LATCH_KEYBOARD"), ParamInLatchKeyboard);
    EXPECT_EQ(keyToParam("COURBE4_TRACKING"), ParamCourbe4Tracking);
    EXPECT_EQ(keyToParam("INSTRUMENT_MENU"), ParamInstrumentMenu);
    // Keys are case-sensitive, and an unknown or empty key gives -1.
    EXPECT_EQ(keyToParam("width_osc1"), -1);
    EXPECT_EQ(keyToParam(""), -1);
    EXPECT_EQ(cableJack(ParamInPanMixer), IN_PAN_MIXER);
    EXPECT_EQ(cableJack(ParamInAm7VoltageProcessor), IN_AM_7_VOLTAGE_PROCESSOR);
    EXPECT_EQ(cableJack(ParamModeAm1Vca), -1);
}

TEST(ProgramRecord, DefaultProgramWritesItsFieldsAndNothingElse)
{
    ProgramRecord record;
    // The fill pattern makes any byte the function doesn't write recognisable afterwards.
    std::memset(&record, 0x5A, sizeof record);
    initDefaultProgram(record);

    EXPECT_EQ(record.marker, 1.0f);
    EXPECT_STREQ(record.tag, "Morvox V2.0");
    // The tag is 11 characters plus NUL, bytes 0 to 11, so byte 12 is the first one kept; for the
    // six-letter name it is byte 7.
    EXPECT_EQ(record.tag[12], 0x5A) << "bytes behind the tag's NUL are kept";
    EXPECT_STREQ(record.name, "defaut");
    EXPECT_EQ(record.name[7], 0x5A);
    for (int32_t id = 0; id < ParamCount; ++id) {
        if (isCableParam(id)) {
            EXPECT_EQ(storedValue(record, id), -1.0f) << id;
        }
    }
    for (int32_t id = ParamSetPas1Sequenceur; id <= ParamSetPas16Sequenceur; ++id)
        EXPECT_EQ(storedValue(record, id), 0.5f);
    for (const auto& curve : record.curves)
        for (float v : curve)
            EXPECT_EQ(v, 0.0f);
    // Not set by the default program: the callers complete them.
    float untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    // Compares bit patterns with memcmp, so the check is that the slot was not touched, not that
    // it holds an equal number.
    for (int32_t id : {ParamFichierMenu, ParamBanqueMenu, ParamInstrumentMenu, ParamMidiChannel})
        EXPECT_EQ(std::memcmp(paramSlot(record, id), &untouched, 4), 0) << id;
    EXPECT_EQ(record.controlMapId, 0x5A5A5A5A);
    EXPECT_EQ(record.path[0], 0x5A);
}

TEST(ProgramRecord, DefaultKeyboardHoldIsOff)
{
    ProgramRecord record{};
    initDefaultProgram(record);
    // This switch is inverted: 0.5 and up means off, and a stored 0 shows as "Keyboard Hold".
    EXPECT_GE(storedValue(record, ParamKeyboardHold), 0.5f);
}

TEST(ProgramRecord, ReadingIdsThatStoreNothingGivesZero)
{
    ProgramRecord record{};
    initDefaultProgram(record);
    // This float lies directly behind the slots, so the nonzero value would expose a curve id
    // being read from the curves instead of giving 0.
    record.curves[0][0] = 3.0f;
    for (int32_t id : {-1, int32_t{ParamCourbe1Tracking}, int32_t{ParamCourbe4Tracking}, 265, 300, 100000})
        EXPECT_EQ(storedValue(record, id), 0.0f) << id;
    record.midiChannel = 7.0f;
    EXPECT_EQ(storedValue(record, ParamMidiChannel), 7.0f);
}

TEST(ProgramRecord, PresetPathIsCutTo63Bytes)
{
    ProgramRecord record{};
    buildPresetPath(record, "Bank", "Sub", "Preset");
    EXPECT_STREQ(record.path, "Bank/Sub/Preset");
    const std::string longName(100, 'x');
    // "B" and the slash take 2 of the 63 bytes, leaving 61 for the sub-bank; the second slash and
    // the preset are dropped.
    buildPresetPath(record, "B", longName, "P");
    EXPECT_EQ(std::strlen(record.path), 63u);
    EXPECT_EQ(std::string(record.path), "B/" + std::string(61, 'x'));
}

} // namespace
} // namespace morvox
