/*
 * Checks the preset file's writer, reader and codec through real file objects in a test data
 * folder. The fixture's written() turns a record into bytes and read() turns bytes into a record
 * that started from the defaults, so most tests need only compare texts or stored values. The
 * tests cover the exact lines, a round trip, small hand-made inputs, range limits, the locale, a
 * failing write and the codec alone. Where a test needs the file object or the record before the
 * load, it opens the file itself.
 */
#include "ParametresFile.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstring>
#include <random>

#include "Cables.h"
#include "TestDataFolder.h"

namespace morvox {
namespace {

using namespace std::string_literals;

// Holds the data folder and the two conversions the tests are built on. GoogleTest makes a new
// fixture object for each test, so each one has its own data member.
class PresetFile : public ::testing::Test {
protected:
    static ProgramRecord defaults()
    {
        ProgramRecord record{};
        initDefaultProgram(record);
        return record;
    }

    // Writes with the fixed names that kHeader spells out, and closes the file before its bytes
    // are fetched, since the result of close is part of a successful write.
    std::string written(const ProgramRecord& record, const std::vector<PresetAttribute>& attributes = {})
    {
        auto io = createFileIO(morvoxFolderConfig());
        EXPECT_EQ(io->open("Parametres", "wb"), kFileOk);
        EXPECT_EQ(writeParametres(*io, record, {"Strings", "Pads", "Warm"}, attributes), kFileOk);
        EXPECT_EQ(io->close(), kFileOk);
        return data.get("Parametres");
    }

    // The record starts from the defaults because the reader leaves alone what the file does not
    // mention; a test can therefore compare an untouched slot with defaults().
    ProgramRecord read(const std::string& bytes, std::vector<std::string>* attributes = nullptr)
    {
        data.put("Parametres", bytes);
        auto io = createFileIO(morvoxFolderConfig());
        EXPECT_EQ(io->open("Parametres", "rt"), kFileOk);
        ProgramRecord record = defaults();
        readParametres(*io, record, attributes);
        return record;
    }

    ScopedDataFolder data;
};

// Serves twice: as the expected start of a written file and as the header put before hand-made
// lines. It has to match the three names passed in written().
constexpr const char* kHeader = "Nom du fichier      : Strings\nNom de la banque    : Pads\nNom de l'instrument : Warm\n";

TEST_F(PresetFile, WrittenLines)
{
    ProgramRecord record = defaults();
    *paramSlot(record, ParamWidthOsc1) = 0.5f;
    *paramSlot(record, ParamFineTuneOsc1) = 0.5f;
    *paramSlot(record, ParamInAudio1Vca) = static_cast<float>(OUTPUT_RINGMOD);
    *paramSlot(record, ParamInAudio2Vca) = kCableDefault;
    for (int32_t id : {114, 115, 166, 167, 168, 173, 176, 256, 257, 258})
        if (float* slot = paramSlot(record, id))
            *slot = 0.25f;
    const std::string file = written(record, {{"tag", "bright"}});
    // rfind with position 0 tests only the start of the text. WIDTH_OSC1 right after the attribute
    // also shows that no other line comes before the first parameter.
    EXPECT_EQ(file.rfind(std::string(kHeader) + "@ATTR tag=bright\nWIDTH_OSC1 ", 0), 0u);
    EXPECT_NE(file.find("\nFINE_TUNE_OSC1 5.000000e-01\n"), std::string::npos);
    EXPECT_NE(file.find("\nIN_AUDIO1_VCA OUTPUT_RINGMOD\n"), std::string::npos);
    EXPECT_NE(file.find("\nIN_AUDIO2_VCA None\n"), std::string::npos);
    // The count line ends with a blank before its line feed, unlike the value lines; the first
    // point follows on a line of its own.
    EXPECT_NE(file.find("\nCOURBE1_TRACKING 2.550000e+02 \n0.000000e+00\n"), std::string::npos);
    EXPECT_EQ(file.find('\r'), std::string::npos);
    // Four codec lines for an encoded id, each with its key.
    int32_t parts[4];
    // The parts of 0.5 are 51, 287, 145 and 1276, expected as four neighbouring lines in that
    // order.
    PresetValueCodec::instance().encode(0.5f, parts);
    std::string encoded;
    for (int32_t part : parts)
        encoded += "WIDTH_OSC1 " + std::to_string(part) + "\n";
    EXPECT_NE(file.find(encoded), std::string::npos);
    for (const char* absent : {"FICHIER_MENU", "BANQUE_MENU", "INSTRUMENT_MENU"})
        EXPECT_EQ(file.find(absent), std::string::npos) << absent;
    // 257 keys less the three selectors, plus three encoded lines for each of the eleven, four
    // curve blocks of 255 values, the header and the attribute.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 254 + 11 * 3 + 4 * 255 + 3 + 1);
}

TEST_F(PresetFile, RoundTrip)
{
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    ProgramRecord record = defaults();
    for (int32_t id = 0; id < ParamCount; ++id)
        if (float* slot = paramSlot(record, id); slot && !isCableParam(id) && paramInfo(id)->setByDefault)
            *slot = unit(random);
    // Points lie between -1 and 1, the range the reader limits them to; anything wider would come
    // back changed.
    for (auto& curve : record.curves)
        for (float& point : curve)
            point = unit(random) * 2.0f - 1.0f;
    *paramSlot(record, ParamInAudio1Vca) = static_cast<float>(OUTPUT_RINGMOD); // patched
    *paramSlot(record, ParamInAudio2Vca) = kCableUnplugged;                    // comes back default
    *paramSlot(record, ParamInAudio1Mixer) = static_cast<float>(OUTPUT_SYNC_OSC1); // has no name
    *paramSlot(record, ParamInAmLinVca) = static_cast<float>(defaultSource(IN_AM_LIN_VCA));
    // The second attribute has an "=" inside its value, to show that the text comes back whole and
    // is not split by the reader.
    const std::string file = written(record, {{"a", "1"}, {"b", "x=y"}});

    std::vector<std::string> attributes;
    const ProgramRecord back = read(file, &attributes);
    EXPECT_EQ(attributes, (std::vector<std::string>{"a=1", "b=x=y"}));
    for (int32_t id = 0; id < ParamCount; ++id) {
        SCOPED_TRACE(id);
        const float* want = paramSlot(record, id);
        const float* got = paramSlot(back, id);
        if (!want || id == ParamMidiChannel)
            continue;
        // Cables do not all come back as stored, so four chosen ones are checked by name after the
        // loops.
        if (isCableParam(id))
            continue;
        if (paramInfo(id)->key.empty() || (id >= ParamFichierMenu && id <= ParamInstrumentMenu)) {
            EXPECT_EQ(*got, storedValue(defaults(), id)); // never written: the load's start value
        } else if (isEncodedParameter(id)) {
            EXPECT_EQ(std::memcmp(want, got, sizeof(float)), 0); // the very pattern
        } else {
            // Six decimals after the leading digit allow a relative error of up to about 5e-7, so
            // plain values are compared with a tolerance of 1e-6 and not bit for bit.
            EXPECT_NEAR(*got, *want, std::fabs(*want) * 1e-6f);
        }
    }
    for (int c = 0; c < kCurveCount; ++c)
        for (int i = 0; i < kCurvePoints; ++i)
            ASSERT_NEAR(back.curves[c][i], record.curves[c][i], 1e-6f) << c << " " << i;
    EXPECT_EQ(storedValue(back, ParamInAudio1Vca), static_cast<float>(OUTPUT_RINGMOD));
    // Unplugged, patched to an output without a name, and patched to the default source: all three
    // are written as "None" and so come back as the default.
    EXPECT_EQ(storedValue(back, ParamInAudio2Vca), kCableDefault);
    EXPECT_EQ(storedValue(back, ParamInAudio1Mixer), kCableDefault);
    EXPECT_EQ(storedValue(back, ParamInAmLinVca), kCableDefault);
    // And the same bytes when written again.
    ProgramRecord again = back;
    // The original gets the same three cables the read produced; otherwise the comparison would
    // differ in what record holds, even though "None" is written in both cases.
    for (int32_t id : {ParamInAudio2Vca, ParamInAudio1Mixer, ParamInAmLinVca})
        *paramSlot(record, id) = kCableDefault;
    EXPECT_EQ(written(again, {{"a", "1"}, {"b", "x=y"}}), written(record, {{"a", "1"}, {"b", "x=y"}}));
}

TEST_F(PresetFile, ReadingExamples)
{
    // Each case is the text after the header, the id to look at and the value expected there.
    // "Nominal 3" is an unknown key with its value, "inf" and 1e99 are refused so the default
    // stays, and the cut "5.000000e-" is read as 5 and then limited to 1.
    const struct {
        std::string lines;
        int32_t id;
        float value;
    } cases[] = {
        {"", ParamFineTuneOsc1, storedValue(defaults(), ParamFineTuneOsc1)},          // header only
        {"FINE_TUNE_OSC1 5.000000e-01\n", ParamFineTuneOsc1, 0.5f},
        {"WIDTH_OSC1 5.000000e-01\n", ParamWidthOsc1, 0.5f},                           // a single number
        {"FICHIER_MENU 0.5\n", ParamFichierMenu, 0.5f},
        {"IN_AUDIO1_VCA None\n", ParamInAudio1Vca, -1.0f},
        {"IN_AUDIO1_VCA OUTPUT_FILTER\n", ParamInAudio1Vca, 15.0f},
        {"IN_AUDIO1_VCA OUTPUT_SYNC_OSC1\n", ParamInAudio1Vca, -1.0f},
        {"IN_AUDIO1_VCA OUTPUT_KEYB_GATE\n", ParamInAudio1Vca, 57.0f},
        {"Nominal 3\nFINE_TUNE_OSC1 0.25\n", ParamFineTuneOsc1, 0.25f},                // no header line
        {"FINE_TUNE_OSC1 0.25\nFINE_TUNE_OSC1 0.75\n", ParamFineTuneOsc1, 0.75f},      // the later one
        {"STRAY\nFINE_TUNE_OSC1 0.25\n", ParamFineTuneOsc1, 0.25f},                    // not swallowed
        {"FINE_TUNE_OSC1 inf\n", ParamFineTuneOsc1, storedValue(defaults(), ParamFineTuneOsc1)},
        {"FINE_TUNE_OSC1 1e99\n", ParamFineTuneOsc1, storedValue(defaults(), ParamFineTuneOsc1)},
        // The host reads these values: outside 0..1 they are limited, a cut exponent included.
        {"FINE_TUNE_OSC1 -1\n", ParamFineTuneOsc1, 0.0f},
        {"FINE_TUNE_OSC1 7\n", ParamFineTuneOsc1, 1.0f},
        {"FINE_TUNE_OSC1 5.000000e-", ParamFineTuneOsc1, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // Each case is read into a new default record, so no case sees what an earlier one stored.
        EXPECT_EQ(storedValue(read(kHeader + c.lines), c.id), c.value);
    }

    // An encoded id as one integer takes three more lines.
    int32_t parts[4];
    // 0.125 has the pattern 0x3E000000, so the parts are 51, 287, 145 and (62+53)x11 = 1265.
    PresetValueCodec::instance().encode(0.125f, parts);
    std::string lines = kHeader;
    for (int32_t part : parts)
        lines += "WIDTH_OSC1 " + std::to_string(part) + "\n";
    EXPECT_EQ(storedValue(read(lines + "FINE_TUNE_OSC1 0.5\n"), ParamWidthOsc1), 0.125f);
    // The line after the block is found only if the reader took exactly three more key and number
    // pairs.
    EXPECT_EQ(storedValue(read(lines + "FINE_TUNE_OSC1 0.5\n"), ParamFineTuneOsc1), 0.5f);
    std::string seven = kHeader;
    PresetValueCodec::instance().encode(7.0f, parts);
    for (int32_t part : parts)
        seven += "WIDTH_OSC1 " + std::to_string(part) + "\n";
    // The codec gives back 7.0 exactly; the limit at the end of the load then makes it 1, just as
    // for a plain number.
    EXPECT_EQ(storedValue(read(seven), ParamWidthOsc1), 1.0f);

    // A curve block of 100 values fills those only.
    std::string curve = std::string(kHeader) + "COURBE2_TRACKING 100\n";
    for (int i = 0; i < 100; ++i)
        curve += "0.5\n";
    // The key after the block shows that the count of 100 was kept to: with a fixed 255 values it
    // would have been read as a point.
    const ProgramRecord withCurve = read(curve + "FINE_TUNE_OSC1 0.25\n");
    EXPECT_EQ(withCurve.curves[1][99], 0.5f);
    EXPECT_EQ(withCurve.curves[1][100], 0.0f);
    EXPECT_EQ(storedValue(withCurve, ParamFineTuneOsc1), 0.25f);

    // Attributes: the first value of a key is the one kept by the preset (the caller's business);
    // a text without "=" is a foreign key that takes the next word.
    std::vector<std::string> attributes;
    read(std::string(kHeader) + "@ATTR k=1\n@ATTR k=2\n@ATTR plain 0.5\nFINE_TUNE_OSC1 0.25\n", &attributes);
    // Both texts for k are reported in file order, and "plain" is missing because it was handled
    // as a key with the value 0.5.
    EXPECT_EQ(attributes, (std::vector<std::string>{"k=1", "k=2"}));
}

TEST_F(PresetFile, HandWrittenFiles)
{
    // CR LF, tabs and blanks, comments, unknown keys, a value missing, a truncated last line.
    const std::string file = "Nom du fichier      : My bank\r\n# written by hand\r\n"
                             "  FINE_TUNE_OSC1\t\t0.25   \r\n"
                             "UNKNOWN_KEY 3\r\n"
                             "COARSE_TUNE_OSC1\r\n"
                             "RESONANCE_FILTER 0.125\r\n"
                             "IN_AUDIO1_VCA OUTPUT_FILTER\r\n"
                             "DECAY_ENVELOPPE1 0.3";
    const ProgramRecord record = read(file);
    EXPECT_EQ(storedValue(record, ParamFineTuneOsc1), 0.25f);
    // COARSE_TUNE_OSC1 is followed by another key, so it stores nothing and RESONANCE_FILTER still
    // gets its own value.
    EXPECT_EQ(storedValue(record, ParamCoarseTuneOsc1), storedValue(defaults(), ParamCoarseTuneOsc1));
    EXPECT_EQ(storedValue(record, ParamResonanceFilter), 0.125f);
    EXPECT_EQ(storedValue(record, ParamInAudio1Vca), 15.0f);
    EXPECT_EQ(storedValue(record, ParamDecayEnveloppe1), 0.3f);
    // Cut short inside an encoded value: what came before stays.
    EXPECT_EQ(storedValue(read(std::string(kHeader) + "FINE_TUNE_OSC1 0.25\nWIDTH_OSC1 12"), ParamFineTuneOsc1), 0.25f);
}

// A file's values far outside their slots' ranges are read as the nearest value in range; the
// selectors it sets are reported, and those it does not set keep the record's.
TEST_F(PresetFile, ValuesOutsideTheirRangeAreLimited)
{
    // The curve block has a count of 3 and the points 5, -5 and 0.5, which end as 1, -1 and 0.5;
    // the 40 voices end as 9.
    const std::string file = std::string(kHeader) + "FINE_TUNE_OSC1 7\nRESONANCE_FILTER -3e30\nNBR_VOICES 40\n"
                                                    "BANQUE_MENU -2\nCOURBE1_TRACKING 3\n5\n-5\n0.5\n";
    data.put("Parametres", file);
    auto io = createFileIO(morvoxFolderConfig());
    ASSERT_EQ(io->open("Parametres", "rt"), kFileOk);
    ProgramRecord record = defaults();
    *paramSlot(record, ParamFichierMenu) = 0.5f;
    // The file is opened here and not through read(), because the test needs a selector set before
    // the load and the report of which ones the file sets.
    std::array<bool, 3> sets{};
    readParametres(*io, record, nullptr, &sets);
    EXPECT_EQ(storedValue(record, ParamFineTuneOsc1), 1.0f);
    EXPECT_EQ(storedValue(record, ParamResonanceFilter), 0.0f);
    EXPECT_EQ(storedValue(record, ParamNbrVoices), 9.0f);
    EXPECT_EQ(storedValue(record, ParamBanqueMenu), 0.0f);
    EXPECT_EQ(storedValue(record, ParamFichierMenu), 0.5f);
    // The order is that of kPresetSelectorIds. BANQUE_MENU counts as set although its -2 was
    // limited to 0.
    EXPECT_EQ(sets, (std::array<bool, 3>{false, true, false}));
    EXPECT_EQ(record.curves[0][0], 1.0f);
    EXPECT_EQ(record.curves[0][1], -1.0f);
    EXPECT_EQ(record.curves[0][2], 0.5f);
}

TEST_F(PresetFile, NumbersIgnoreTheLocale)
{
    // setlocale returns null for a locale that is not installed; without one that uses a decimal
    // comma the test could prove nothing and is skipped.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no decimal-comma locale installed";
    ProgramRecord record = defaults();
    *paramSlot(record, ParamFineTuneOsc1) = 0.5f;
    const std::string file = written(record);
    EXPECT_NE(file.find("FINE_TUNE_OSC1 5.000000e-01\n"), std::string::npos);
    EXPECT_EQ(storedValue(read(file), ParamFineTuneOsc1), 0.5f);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, "C");
}

TEST_F(PresetFile, AFailedWriteKeepsTheOldFile)
{
    data.put("Parametres", "old");
    // Makes the write operations fail while opening still works, so the error comes from the first
    // flush, the header block, and the parameter loop is not entered.
    setFileFaultHook([](FileOperation op, const std::string&) { return op == FileOperation::Write; });
    auto io = createFileIO(morvoxFolderConfig());
    ASSERT_EQ(io->open("Parametres", "wb"), kFileOk);
    EXPECT_NE(writeParametres(*io, defaults(), {"a", "b", "c"}, {}), kFileOk);
    // Close has to report the failure as well, and the old content must still be there afterwards.
    EXPECT_NE(io->close(), kFileOk);
    setFileFaultHook({});
    EXPECT_EQ(data.get("Parametres"), "old");
}

TEST_F(PresetFile, Codec)
{
    std::mt19937 random(9);
    for (int i = 0; i < 2000; ++i) {
        // Random bit patterns reach negative, tiny and huge values that a range of ordinary
        // numbers would miss. Infinities and NaNs are skipped, as decode refuses them.
        uint32_t bits = random();
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            continue;
        int32_t parts[4];
        PresetValueCodec::instance().encode(value, parts);
        float back = 1.0f;
        ASSERT_TRUE(PresetValueCodec::instance().decode(parts, back));
        // Compares bytes, since == would take -0.0 and 0.0 for equal.
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0);
    }
    // A pattern that is no number is refused.
    const float nan = std::nanf("");
    int32_t parts[4];
    // encode accepts any pattern, NaN included; it is decode that refuses it and leaves the 0.25
    // in place.
    PresetValueCodec::instance().encode(nan, parts);
    float value = 0.25f;
    EXPECT_FALSE(PresetValueCodec::instance().decode(parts, value));
    EXPECT_EQ(value, 0.25f);
}

} // namespace
} // namespace morvox
