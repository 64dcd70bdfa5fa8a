/*
 * Checks the texts and names of parameters against literal strings. Value texts are read from a
 * record that starts as the default program, so an expectation depends on the stored value and on
 * other slots that change its meaning, such as an oscillator's range or a sync switch. One test
 * reads the defaults untouched, one overwrites chosen slots, and one forces extreme floats into
 * every stored slot to check length and termination. The name tests need no record.
 */
#include "ParamTexts.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "ValueCurves.h"

namespace morvox {
namespace {

// Building the string stops at the first NUL, so this relies on parameterValueText terminating the
// buffer even when the text is empty.
std::string valueText(int32_t id, const ProgramRecord& record)
{
    char buffer[64];
    parameterValueText(id, record, buffer, sizeof buffer);
    return buffer;
}

// The braces zero the record first, because initDefaultProgram leaves the selectors, MIDI channel,
// path and control map as they were.
ProgramRecord defaultProgram()
{
    ProgramRecord record{};
    initDefaultProgram(record);
    return record;
}

TEST(ParamTexts, DefaultProgram)
{
    const ProgramRecord record = defaultProgram();
    const std::pair<int32_t, const char*> cases[] = {
        {ParamCoarseTuneFilter, "300.0000 Hz"},   {ParamFineTuneFilter, "300.0000 Hz"},
        {ParamNotchFreqFilter, "1.0000 (Notch)"}, {ParamVolumeGeneral, "-20.00 dB"},
        {ParamRateSampleHold, "Tempo*2.0"},       {ParamSpeedLfo, "5.00 Hz"},
        {ParamAmountPanMixer, "Left:0.50 Right:0.50"}, {ParamMonoUniPoly, "Monophonic"},
        {ParamRangeOsc1, "1 octave below"},       {ParamTypeFilter, "Notch 12dB"},
        {ParamKeyboardHold, "Off"},               {ParamCoarseTuneOsc1, "+0 semi-tones"},
        {ParamWidthOsc2, "0.50"},                 {ParamSetPas1Sequenceur, "0.5000 : +0 semi-tone"},
        {ParamAmountFm1Filter, "0.0000 ( --> Tuned )"}, {ParamCoarseBenderOsc, "1 semi-tone"},
        {ParamKeybAutoRepeat, "Off"},             {ParamAmountFmSequenceur, "0.0000 ( --> Frequency * 2 )"},
        {ParamMixe34VoltageProcessor, "In 3:0.5000 , In 4:0.5000"}, {ParamCutofffNoise, "Low Freq.Noise: 0.00"},
        {ParamAttackEnveloppe1, "0.50 mS"},       {ParamPitchBendWheel, "0.0000"},
        {ParamInFm1Osc1, ""},                     {ParamFichierMenu, ""},
        {ParamSynchroOsc2, ""},                   {ParamMidiChannel, ""},
        {300, ""},                                {-1, ""},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(valueText(id, record), expected) << "id " << id;
}

TEST(ParamTexts, ValueRules)
{
    // The backing arrays of others live as long as the cases array only because each Case is
    // brace-initialised in place; a Case copied out of this scope would point at dead storage.
    struct Case {
        int32_t id;
        float value;
        std::initializer_list<std::pair<int32_t, float>> others;
        const char* expected;
    };
    // Expected numbers follow ValueCurves.h. Filter FM1 at 0.41111 is 4.1111 segments into the
    // amount curve, between 0.1 and 0.2, giving 0.1111, inside the tuned window. Sample-hold rate
    // 0.45 times 16 is 7.2, so entry 7 of the divisions, 1, reads plain "Tempo". Synced sequencer
    // FM at 0.65 becomes 0.4, position 4, hence * 6. Coarse tune rounds down, not toward zero:
    // 0.49 shows -1. The bender's 1e-6 keeps float rounding from dropping 11/47 below its step.
    const Case cases[] = {
        {ParamCoarseTuneOsc1, 0.51f, {}, "+0 semi-tones"},
        {ParamCoarseTuneOsc1, 0.49f, {}, "-1 semi-tones"},
        {ParamCoarseTuneOsc2, 0.5f, {{ParamRangeOsc2, 0.1f}}, "1.0000 Hz"},
        // The engine runs in the low range up to 0.2: the text must say Hz there too.
        {ParamCoarseTuneOsc3, 0.5f, {{ParamRangeOsc3, 0.18f}}, "1.0000 Hz"},
        {ParamCoarseTuneOsc3, 0.5f, {{ParamRangeOsc3, 0.2f}}, "+0 semi-tones"},
        {ParamSetPas3Sequenceur, 0.75f, {}, "0.7500 : +12 semi-tone"},
        {ParamSetPas3Sequenceur, 0.25f, {}, "0.2500 : -12 semi-tone"},
        {ParamMonoUniPoly, 0.5f, {{ParamNbrVoices, 8.0f}}, "Unison 16 Voices"},
        {ParamMonoUniPoly, 0.0f, {}, "Polyphonic"},
        {ParamResonanceFilter, 0.5f, {{ParamTypeFilter, 0.9f}}, "0.95"},
        {ParamResonanceFilter, 0.5f, {}, "0.10"},
        {ParamNotchFreqFilter, 0.6f, {}, "1.6000"},
        {ParamAmountFm1Filter, 0.41111f, {}, "0.1111 (** Tuned **)"},
        {ParamAmountFm1Filter, 0.5f, {}, "0.2000 ( <-- Tuned )"},
        {ParamAmountFm1Filter, 0.5f, {{ParamInFm1Filter, 3.0f}}, "0.2000"},
        {ParamCutofffNoise, 0.3f, {}, "    Pink Noise: 0.30"},
        {ParamCutofffNoise, 0.25f, {}, "   White Noise: 0.25"},
        {ParamRateSampleHold, 0.5f, {{ParamSynchroSampleHold, 1.0f}}, "5.00 Hz"},
        {ParamRateSampleHold, 0.0f, {}, "Tempo/8.0"},
        {ParamRateSampleHold, 0.45f, {}, "Tempo"},
        {ParamFreq2Tracking, 1.0f, {{ParamSynchro2Tracking, 1.0f}}, "Tempo*9.0"},
        {ParamTimeLeftDelay, 0.5f, {}, "200.00 ms"},
        {ParamCoarseBenderOsc, 1.0f, {}, "4 octaves"},
        {ParamCoarseBenderOsc, 11.0f / 47.0f + 1e-6f, {}, "1 octave"},
        {ParamCoarseBenderOsc, 0.1f, {}, "5 semi-tones"},
        {ParamSynchroSampleHold, 0.0f, {}, "Midi Sync"},
        {ParamSwitchPas1Sequenceur, 0.0f, {}, "Bus 3 (reset/skip function)"},
        {ParamKeyboardHold, 0.0f, {}, "Keyboard Hold"},
        {ParamAmountFmSequenceur, 0.65f, {{ParamSynchroSequenceur, 1.0f}}, "Frequency * 6"},
        {ParamAmountFmSequenceur, 0.0f, {{ParamSynchroSequenceur, 1.0f}}, "No Modulation"},
        {ParamAmountFmSequenceur, 0.55f, {}, "0.2500 ( -->  Frequency * 3)"},
        {ParamAmountFmSequenceur, 0.6f, {}, "0.3000 ( --> Frequency * 4)"},
        {ParamAmountFmSequenceur, 0.7f, {}, "0.5000 ( ==  Frequency * 8)"},
        {ParamAmountFmSequenceur, 0.75f, {}, "0.6000 ( --> Frequency * 16)"},
        {ParamAmountFmSequenceur, 1.0f, {}, "1.0000"},
        {ParamRangeOsc1, 0.9f, {}, "1 octaves above"},
    };
    for (const Case& c : cases) {
        // A fresh default record per case keeps one row's overrides from leaking into the next.
        ProgramRecord record = defaultProgram();
        // The slot pointers are dereferenced unchecked, so each id listed in a row must be one
        // that stores a value.
        for (const auto& [other, value] : c.others)
            *paramSlot(record, other) = value;
        *paramSlot(record, c.id) = c.value;
        EXPECT_EQ(valueText(c.id, record), c.expected) << "id " << c.id << " value " << c.value;
    }
}

// Writes straight into the slots, bypassing limitedValue, so the formatter itself has to cope with
// huge, infinite and NaN input. Ids without a slot are still formatted, from the unchanged
// defaults.
TEST(ParamTexts, OutOfRangeValuesStayBoundedAndTerminated)
{
    ProgramRecord record = defaultProgram();
    for (float bad : {1e38f, -1e38f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        for (int32_t id = 0; id < ParamCount; ++id) {
            // Copying per id means one bad value at a time, so a failure isn't masked by another
            // slot.
            ProgramRecord r = record;
            if (float* slot = paramSlot(r, id))
                *slot = bad;
            char buffer[64];
            const size_t n = parameterValueText(id, r, buffer, sizeof buffer);
            EXPECT_LT(n, sizeof buffer);
            EXPECT_EQ(buffer[n], '\0');
        }
    }
    // Four bytes hold three characters and the NUL: "300.0000 Hz" is cut to "300", and the result
    // is the length written, not the length the full text would need.
    char tiny[4];
    EXPECT_EQ(parameterValueText(ParamCoarseTuneFilter, record, tiny, sizeof tiny), 3u);
    EXPECT_STREQ(tiny, "300");
}

TEST(ParamTexts, Names)
{
    char buffer[32];
    // Ids 118, 264 and 300 take the numbered fallback; the others must match their abbreviation
    // letter for letter.
    const std::pair<int32_t, const char*> shortNames[] = {
        {0, "WidthO1"},   {1, "FinTunO1"},   {24, "TuneFil"},  {66, "AM12VP"},    {67, "AM34P"},
        {92, "Step1Seq"}, {101, "Ste10Seq"}, {114, "PitchBnd"}, {117, "GenTune"}, {171, "VoicDetu"},
        {23, "AmnPWMO3"}, {118, "Param 118"}, {264, "Param 264"}, {300, "Param 300"}};
    for (const auto& [id, expected] : shortNames) {
        parameterShortName(id, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, expected) << id;
    }
    EXPECT_EQ(parameterLongName(0), "Width Osc1");
    EXPECT_EQ(parameterLongName(129), "Linl 3-4 Volt. Proc.");
    EXPECT_EQ(parameterLongName(31), "Amount Audio In4 Filter");
    EXPECT_EQ(parameterLongName(255), "Keyb. Repeat");
    // Gaps between named ids and a negative id must both come back empty.
    EXPECT_EQ(parameterLongName(127), "");
    EXPECT_EQ(parameterLongName(200), "");
    EXPECT_EQ(parameterLongName(256), "");
    EXPECT_EQ(parameterLongName(-5), "");
    EXPECT_EQ(kParameterLabel, " %");
}

} // namespace
} // namespace morvox
