// Morvox's default program against amsynth's default program (Debian's amsynth, a Linux VST),
// each loaded as a plug-in library through the test host, with 32 notes held, in times real
// time at 44.1 kHz. Morvox renders in voice lanes, as it ships.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "CMorvox.h"
#include "ParamTable.h"
#include "TestDataFolder.h"
#include "VstHost.h"

namespace {

using namespace morvox;

constexpr int kHostBlock = 512;
constexpr float kRate = 44100.0f;
constexpr int kNotes = 32;
const char* const kAmsynth = "/usr/lib/vst/amsynth_vst.so";

vst2::VstIntPtr quietHost(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32, vst2::VstIntPtr, void*, float)
{
    return opcode == vst2::audioMasterVersion ? vst2::kVstVersion : 0;
}

// Morvox's default program with 32 polyphonic voices and the envelopes from the keyboard, as a
// bank chunk: those settings are no host parameters, so a host brings them in as a program.
std::vector<uint8_t> polyphonicDefaultProgram()
{
    CMorvox plugin(&quietHost);
    plugin.setSampleRate(kRate);
    plugin.resume();
    plugin.setParameter(ParamChoixTriggEnveloppes, 1.0f);
    plugin.setParameter(ParamMonoUniPoly, 0.0f);
    plugin.setParameter(ParamNbrVoices, 9.0f);  // 32 voices
    std::vector<float> left(kHostBlock), right(kHostBlock);
    float* outs[2] = {left.data(), right.data()};
    plugin.processReplacing(nullptr, outs, kHostBlock);
    void* data = nullptr;
    const vst2::VstInt32 size = plugin.getChunk(&data, false);
    const auto* bytes = static_cast<const uint8_t*>(data);
    return size > 0 && bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>{};
}

// Arg: 0 Morvox, 1 amsynth.
void BM_HostDefaultProgram32Notes(benchmark::State& state)
{
    const bool amsynth = state.range(0) != 0;
    ScopedDataFolder folder;
    host::VstHost host;
    if (!host.load(amsynth ? kAmsynth : MORVOX_PLUGIN_FILE)) {
        state.SkipWithError(("cannot load: " + host.error()).c_str());
        return;
    }
    vst2::AEffect* effect = host.effect();
    state.SetLabel(amsynth ? "amsynth" : "Morvox");
    if (!amsynth) {
        const std::vector<uint8_t> program = polyphonicDefaultProgram();
        if (program.empty()) {
            state.SkipWithError("no program chunk");
            return;
        }
        host.setChunk(program);
    }
    host.start(kRate, kHostBlock);
    std::vector<host::MidiMessage> chord;
    for (int i = 0; i < kNotes; ++i)
        chord.push_back({0, 0x90, static_cast<uint8_t>(40 + i), 100});
    std::vector<float> left, right;
    host.render(chord, {}, left, right, 100 * kHostBlock);  // through the attacks
    // How loud the last block before timing was: a quiet one says the notes did not all sound.
    float peak = 0.0f;
    for (size_t i = left.size() - kHostBlock; i < left.size(); ++i)
        peak = std::max(peak, std::fabs(left[i]));
    state.counters["peak"] = peak;
    std::vector<float> inL(kHostBlock), inR(kHostBlock), outL(kHostBlock), outR(kHostBlock);
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    for (auto _ : state) {
        effect->processReplacing(effect, ins, outs, kHostBlock);
        benchmark::DoNotOptimize(outL.data());
    }
    const double frames = static_cast<double>(state.iterations()) * kHostBlock;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["x_real_time"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
    host.stop();
}
BENCHMARK(BM_HostDefaultProgram32Notes)->ArgName("amsynth")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
