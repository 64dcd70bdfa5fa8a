// The chunk: handed out, taken back, refused; the program calls and their names.
#include "PluginTestKit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace morvox::test {
namespace {

constexpr int kBlock = 512;
constexpr size_t kRecordBytes = sizeof(ProgramRecord);

float floatAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    float v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}
void putFloat(std::vector<uint8_t>& bytes, size_t offset, float v) { std::memcpy(bytes.data() + offset, &v, sizeof v); }
void putText(std::vector<uint8_t>& bytes, size_t offset, const char* text) { std::memcpy(bytes.data() + offset, text, std::strlen(text) + 1); }

size_t offsetOf(int id) { return static_cast<size_t>(kParams[static_cast<size_t>(id)].offset); }
constexpr size_t kMidiChannelAt = offsetof(ProgramRecord, midiChannel);
constexpr size_t kPathAt = offsetof(ProgramRecord, path);
constexpr size_t kNameAt = offsetof(ProgramRecord, name);
constexpr size_t kCurvesAt = offsetof(ProgramRecord, curves);

// A sound that shows in the output without oscillators: the envelope, shaped by its knobs.
void shapeASound(SharedObjectPlayer& p)
{
    p.set(ParamInLeftMixer, kEnvelopeProbe);
    p.set(ParamChoixTriggEnveloppes, 1.0f);
    p.set(ParamAttackEnveloppe1, 0.3f);
    p.set(ParamSustainEnveloppe1, 0.4f);
    p.set(ParamDecayEnveloppe1, 0.3f);
    p.set(ParamA440Generation, 1.0f);
    p.set(ParamMidiChannel, 5.0f);
}

std::vector<float> play(SharedObjectPlayer& p)
{
    p.events({{0, 0x94, 60, 90}, {700, 0x94, 64, 50}, {3000, 0x84, 60, 0}});
    std::vector<float> out;
    for (int i = 0; i < 16; ++i) {
        const Stereo s = p.block(kBlock);
        // The left side carries the probed envelope alone; the right one also carries the
        // oscillators, whose start phases are drawn afresh at every restart.
        out.insert(out.end(), s.left.begin(), s.left.end());
    }
    return out;
}

TEST(ChunkPrograms, RoundTripGivesTheSameBytesAndTheSameAudio)
{
    SharedObjectPlayer a;
    shapeASound(a);
    const std::vector<uint8_t> saved = a.chunk();
    ASSERT_EQ(saved.size(), kRecordBytes);
    EXPECT_EQ(floatAt(saved, 0), 1.0f);
    EXPECT_EQ(floatAt(saved, kMidiChannelAt), 5.0f);

    SharedObjectPlayer b;
    EXPECT_EQ(b.setChunk(saved), 0);
    EXPECT_EQ(b.chunk(), saved);
    EXPECT_EQ(b.get(ParamMidiChannel), 5.0f);
    const std::vector<float> fromA = play(a);
    EXPECT_GT(peak(fromA), 0.0f);
    EXPECT_EQ(play(b), fromA);

    // And back into the instance that made it, after its sound was changed.
    a.set(ParamSustainEnveloppe1, 1.0f);
    a.set(ParamMidiChannel, 0.0f);
    EXPECT_EQ(a.setChunk(saved), 0);
    EXPECT_EQ(a.chunk(), saved);
}

// Refused chunks change nothing but the released notes: too short, or without the marker.
TEST(ChunkPrograms, RefusedChunksLeaveTheRecordUntouched)
{
    SharedObjectPlayer p;
    p.set(ParamInLeftMixer, kGateProbe);
    p.set(ParamCoarseTuneFilter, 0.7f);
    const std::vector<uint8_t> before = p.chunk();

    std::vector<uint8_t> good(before);
    putFloat(good, offsetOf(ParamCoarseTuneFilter), 0.123f);
    std::vector<uint8_t> unmarked(good);
    putFloat(unmarked, 0, 0.0f);
    std::vector<uint8_t> otherMarker(good);
    putFloat(otherMarker, 0, 2.0f);
    const std::vector<uint8_t> cases[] = {std::vector<uint8_t>(good.begin(), good.begin() + 255), unmarked, otherMarker,
                                          std::vector<uint8_t>(good.begin(), good.begin() + 1)};
    for (const auto& chunk : cases) {
        SCOPED_TRACE(chunk.size());
        p.events({noteOn(0, 60)});
        p.block(kBlock);
        EXPECT_EQ(p.setChunk(chunk), 1);
        EXPECT_EQ(p.chunk(), before);
        p.block(kBlock);
        EXPECT_TRUE(silent(p.block(kBlock).left)) << "the notes were released";
    }
    EXPECT_EQ(p.host().dispatch(vst2::effSetChunk, 0, 0, good.data()), 1) << "an empty chunk is refused too";
    EXPECT_EQ(p.chunk(), before);
}

// A chunk shorter than the record (an older, smaller one) sets its own bytes; behind them come
// the default program, and the fields it does not write keep their earlier values. A longer one
// sets the record and nothing past it.
TEST(ChunkPrograms, ShortAndLongChunks)
{
    SharedObjectPlayer p;
    std::vector<uint8_t> earlier = p.chunk();
    putText(earlier, kPathAt, "Bank/Sub/Preset");
    putText(earlier, kNameAt, "Earlier");
    putFloat(earlier, kMidiChannelAt, 7.0f);
    for (int id : {ParamFichierMenu, ParamBanqueMenu, ParamInstrumentMenu})
        putFloat(earlier, offsetOf(id), 0.5f);
    putFloat(earlier, offsetOf(ParamNbrVoices), 1.0f);  // behind byte 300
    putFloat(earlier, kCurvesAt, 0.5f);  // a curve point
    ASSERT_EQ(p.setChunk(earlier), 0);
    const std::vector<uint8_t> held = p.chunk();

    std::vector<uint8_t> shortChunk(held.begin(), held.begin() + 300);
    ASSERT_LT(offsetOf(ParamWidthOsc1), 300u);
    putFloat(shortChunk, offsetOf(ParamWidthOsc1), 0.25f);
    ASSERT_EQ(p.setChunk(shortChunk), 0);
    const std::vector<uint8_t> now = p.chunk();
    EXPECT_TRUE(std::equal(shortChunk.begin(), shortChunk.end(), now.begin()));
    EXPECT_EQ(floatAt(now, offsetOf(ParamNbrVoices)), 0.09375f) << "default behind the chunk";
    EXPECT_EQ(floatAt(now, kCurvesAt), 0.0f);
    EXPECT_STREQ(reinterpret_cast<const char*>(now.data() + kNameAt), "defaut");
    EXPECT_STREQ(reinterpret_cast<const char*>(now.data() + kPathAt), "Bank/Sub/Preset");
    EXPECT_EQ(floatAt(now, kMidiChannelAt), 7.0f);
    for (int id : {ParamFichierMenu, ParamBanqueMenu, ParamInstrumentMenu})
        EXPECT_EQ(floatAt(now, offsetOf(id)), floatAt(held, offsetOf(id))) << "the selectors keep theirs: " << id;
    int32_t map = -5;
    std::memcpy(&map, now.data() + offsetof(ProgramRecord, controlMapId), sizeof map);
    EXPECT_EQ(map, 0) << "no map is current in the repository";

    std::vector<uint8_t> longChunk(held);
    longChunk.resize(kRecordBytes + 4000, 0xEE);
    EXPECT_EQ(p.setChunk(longChunk), 0);
    EXPECT_EQ(p.chunk(), held);
}

// A MIDI channel outside 0..16 in a chunk becomes 0, in the record too.
// A chunk may carry anything in the host's values: they come back within 0..1 (an infinity as the
// nearer end), one that is not a number as its default, both when the host asks and in the chunk
// read back.
TEST(ChunkPrograms, HostValuesOutsideTheRangeAreLimited)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float carried[] = {nan, inf, -inf, -1.0f, 7.0f, 0.25f};
    SharedObjectPlayer p;
    std::vector<uint8_t> bytes = p.chunk();
    for (int id = 0; id < CMorvox::kHostParameters; ++id)
        putFloat(bytes, offsetOf(id), carried[id % std::size(carried)]);
    ASSERT_EQ(p.setChunk(bytes), 0);
    const std::vector<uint8_t> back = p.chunk();
    for (int id = 0; id < CMorvox::kHostParameters; ++id) {
        SCOPED_TRACE(id);
        const float given = carried[id % std::size(carried)];
        const float expected = std::isnan(given) ? kParams[size_t(id)].defaultValue : std::clamp(given, 0.0f, 1.0f);
        EXPECT_EQ(p.get(id), expected);
        EXPECT_EQ(floatAt(back, offsetOf(id)), expected);
    }
}

// The range a stored float of each kind may take, as the parameter table gives it.
struct KindRange {
    float low, high;
    bool whole;
};
KindRange rangeOf(ParamKind kind)
{
    switch (kind) {
    case ParamKind::Cable: return {-2.0f, 62.0f, true};
    case ParamKind::Menu: return {0.0f, 9.0f, false};
    case ParamKind::Channel: return {0.0f, 16.0f, true};
    case ParamKind::Selector: return {0.0f, 110.0f, false};
    default: return {0.0f, 1.0f, false};
    }
}
float defaultOf(int id) { return kParams[size_t(id)].setByDefault ? kParams[size_t(id)].defaultValue : 0.0f; }

// Whatever a chunk carries in any stored slot or curve point (not a number, an infinity, a value
// far outside), what is stored and read back is a number in the slot's range; not a number reads
// back as the slot's default.
TEST(ChunkPrograms, EveryStoredValueComesBackAsANumberInItsRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float carried[] = {nan, inf, -inf, -1e6f, 1e6f, 0.25f, -1.5f};
    SharedObjectPlayer p;
    std::vector<uint8_t> bytes = p.chunk();
    for (int id = 0; id < ParamCount; ++id)
        if (kParams[size_t(id)].offset >= 0)
            putFloat(bytes, offsetOf(id), carried[size_t(id) % std::size(carried)]);
    for (size_t i = 0; i < size_t(kCurveCount * kCurvePoints); ++i)
        putFloat(bytes, kCurvesAt + 4 * i, carried[i % std::size(carried)]);
    ASSERT_EQ(p.setChunk(bytes), 0);
    const std::vector<uint8_t> back = p.chunk();
    for (int id = 0; id < ParamCount; ++id) {
        const ParamInfo& info = kParams[size_t(id)];
        if (info.offset < 0)
            continue;
        SCOPED_TRACE(id);
        const float given = carried[size_t(id) % std::size(carried)];
        const float v = floatAt(back, offsetOf(id));
        const KindRange r = rangeOf(info.kind);
        ASSERT_TRUE(std::isfinite(v));
        EXPECT_GE(v, r.low);
        EXPECT_LE(v, r.high);
        if (r.whole) {
            EXPECT_EQ(v, std::trunc(v));
        }
        if (std::isnan(given) && info.kind != ParamKind::Selector) {
            EXPECT_EQ(v, defaultOf(id));
        }
        if (info.kind != ParamKind::Selector && id < CMorvox::kHostParameters) {
            EXPECT_EQ(p.get(id), v) << "the host reads another value";
        }
    }
    for (size_t i = 0; i < size_t(kCurveCount * kCurvePoints); ++i) {
        const float v = floatAt(back, kCurvesAt + 4 * i);
        ASSERT_TRUE(std::isfinite(v) && v >= -1.0f && v <= 1.0f) << "curve point " << i << ": " << v;
        if (std::isnan(carried[i % std::size(carried)])) {
            EXPECT_EQ(v, 0.0f);
        }
    }
}

// The host's setParameter with a value that is no number or lies outside 0..1 stores, answers
// and puts in the chunk a number within 0..1; not a number is the parameter's default.
TEST(ChunkPrograms, HostWritesOutsideTheRangeAreLimited)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        float given;
        float expected; // NaN: the parameter's default
    };
    const Case cases[] = {{nan, nan}, {inf, 1.0f}, {-inf, 0.0f}, {-0.5f, 0.0f}, {3.0f, 1.0f}, {0.75f, 0.75f}};
    SharedObjectPlayer p;
    for (const Case& c : cases)
        for (int id = 0; id < CMorvox::kHostParameters; ++id) {
            SCOPED_TRACE(std::to_string(id) + " given " + std::to_string(c.given));
            p.set(id, c.given);
            const float expected = std::isnan(c.expected) ? kParams[size_t(id)].defaultValue : c.expected;
            EXPECT_EQ(p.get(id), expected);
            if (id % 17 == 0) {
                EXPECT_EQ(floatAt(p.chunk(), offsetOf(id)), expected);
            }
        }
    const Stereo out = p.block(kBlock);
    EXPECT_TRUE(std::all_of(out.left.begin(), out.left.end(), [](float v) { return std::isfinite(v); }));
}

TEST(ChunkPrograms, ChannelOutsideTheRangeBecomesZero)
{
    SharedObjectPlayer p;
    for (float channel : {17.0f, -1.0f, 1e9f, std::nanf("")}) {
        std::vector<uint8_t> chunk = p.chunk();
        putFloat(chunk, kMidiChannelAt, channel);
        ASSERT_EQ(p.setChunk(chunk), 0);
        EXPECT_EQ(floatAt(p.chunk(), kMidiChannelAt), 0.0f) << channel;
    }
    std::vector<uint8_t> chunk = p.chunk();
    putFloat(chunk, kMidiChannelAt, 16.0f);
    ASSERT_EQ(p.setChunk(chunk), 0);
    EXPECT_EQ(floatAt(p.chunk(), kMidiChannelAt), 16.0f);
}

// The preset path comes back as the three save names, and they become the current names.
TEST(ChunkPrograms, PresetPathSplitsIntoTheSaveNames)
{
    struct Case {
        const char* path;
        PresetNames names;
    };
    const Case cases[] = {
        {"Bank/Sub/Preset", {"Bank", "Sub", "Preset"}},
        {"a/b/c/d", {"a", "b", "c/d"}},
        {"a/b", {"a", "b", ""}},
        {"alone", {"alone", "", ""}},
        {"", {"", "", ""}},
        {"//", {"", "", ""}},
    };
    LinkedPlayer p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<uint8_t> chunk(kRecordBytes);
        void* data = nullptr;
        ASSERT_EQ(p.plugin().getChunk(&data, false), static_cast<vst2::VstInt32>(kRecordBytes));
        std::memcpy(chunk.data(), data, kRecordBytes);
        std::memset(chunk.data() + kPathAt, 0, 64);
        putText(chunk, kPathAt, c.path);
        ASSERT_EQ(p.plugin().setChunk(chunk.data(), static_cast<vst2::VstInt32>(chunk.size()), false), 0);
        EXPECT_EQ(p.plugin().saveNames(), c.names);
        EXPECT_EQ(p.plugin().currentNames(), c.names);
    }
    // A path that fills its 64 bytes without a NUL is read to its end.
    std::vector<uint8_t> chunk(kRecordBytes);
    void* data = nullptr;
    p.plugin().getChunk(&data, false);
    std::memcpy(chunk.data(), data, kRecordBytes);
    std::memset(chunk.data() + kPathAt, 'x', 64);
    chunk[kPathAt + 1] = '/';
    chunk[kPathAt + 3] = '/';
    ASSERT_EQ(p.plugin().setChunk(chunk.data(), static_cast<vst2::VstInt32>(chunk.size()), false), 0);
    EXPECT_EQ(p.plugin().saveNames().preset, std::string(60, 'x'));
}

TEST(ChunkPrograms, ProgramNamesStayWithinTheHostsBuffer)
{
    SharedObjectPlayer p;
    char name[64];
    std::memset(name, '#', sizeof name);
    p.host().dispatch(vst2::effGetProgramName, 0, 0, name);
    EXPECT_STREQ(name, "defaut");

    std::string longName(40, 'n');
    p.host().dispatch(vst2::effSetProgramName, 0, 0, longName.data());
    std::memset(name, '#', sizeof name);
    p.host().dispatch(vst2::effGetProgramName, 0, 0, name);
    EXPECT_EQ(std::string(name), std::string(23, 'n'));
    EXPECT_EQ(name[24], '#') << "nothing past the host's 24 bytes";

    // A chunk's name field without its NUL.
    std::vector<uint8_t> chunk = p.chunk();
    std::memset(chunk.data() + kNameAt, 'z', 48);
    ASSERT_EQ(p.setChunk(chunk), 0);
    std::memset(name, '#', sizeof name);
    EXPECT_EQ(p.host().dispatch(vst2::effGetProgramNameIndexed, 0, 0, name), 1);
    EXPECT_EQ(std::string(name), std::string(23, 'z'));
    EXPECT_EQ(name[24], '#');
    EXPECT_EQ(p.host().dispatch(vst2::effGetProgramNameIndexed, 1, 0, name), 0);
    EXPECT_EQ(p.host().dispatch(vst2::effGetProgramNameIndexed, -1, 0, name), 0);
}

// setProgram re-applies every stored value, and tells the host the values of its 118 parameters.
TEST(ChunkPrograms, SetProgramReappliesTheWholeProgram)
{
    SharedObjectPlayer p;
    p.set(ParamCoarseTuneFilter, 0.7f);
    p.host().clearCalls();
    p.host().dispatch(vst2::effSetProgram, 0, 0);
    EXPECT_EQ(p.host().countCalls(vst2::audioMasterAutomate), 118u);
    EXPECT_EQ(p.get(ParamCoarseTuneFilter), 0.7f);
    p.host().clearCalls();
    p.host().dispatch(vst2::effSetProgram, 0, 1);
    EXPECT_EQ(p.host().countCalls(vst2::audioMasterAutomate), 0u) << "there is one program";
}

} // namespace
} // namespace morvox::test
