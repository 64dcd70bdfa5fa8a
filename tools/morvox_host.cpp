// Command-line VST 2.4 host: prints a plug-in's identity, parameters and canDo answers, plays
// notes, sets parameters, saves and restores chunks, and renders to a WAV file.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VstHost.h"

using namespace morvox::host;

namespace {

void usage()
{
    std::puts("usage: morvox-host PLUGIN.so [--info] [--rate HZ] [--block N] [--param ID=VALUE]...\n"
              "                    [--note NOTE:VELOCITY:START:LENGTH]... [--seconds S] [--render OUT.wav]\n"
              "                    [--chunk-in FILE] [--chunk-out FILE] [--calls]");
}

void printInfo(VstHost& host)
{
    vst2::AEffect* e = host.effect();
    char id[5] = {static_cast<char>(e->uniqueID >> 24), static_cast<char>(e->uniqueID >> 16),
                  static_cast<char>(e->uniqueID >> 8), static_cast<char>(e->uniqueID), 0};
    std::printf("effect name: %s\n", host.getString(vst2::effGetEffectName).c_str());
    std::printf("vendor: %s\nproduct: %s\nvendor version: %ld\n", host.getString(vst2::effGetVendorString).c_str(),
                host.getString(vst2::effGetProductString).c_str(), static_cast<long>(host.dispatch(vst2::effGetVendorVersion)));
    std::printf("unique id: %s\nflags: 0x%x\nsynth: %s\ncategory: %ld\n", id, static_cast<unsigned>(e->flags),
                (e->flags & vst2::effFlagsIsSynth) ? "yes" : "no", static_cast<long>(host.dispatch(vst2::effGetPlugCategory)));
    std::printf("programs: %d\nparameters: %d\ninputs: %d\noutputs: %d\n", e->numPrograms, e->numParams, e->numInputs,
                e->numOutputs);
    for (int i = 0; i < e->numOutputs + 1; ++i) {
        vst2::VstPinProperties pin{};
        const auto ok = host.dispatch(vst2::effGetOutputProperties, i, 0, &pin);
        std::printf("output %d: %s flags %d (%s)\n", i, pin.label, pin.flags, ok ? "true" : "false");
    }
    for (const char* text : {"receiveVstEvents", "receiveVstMidiEvent", "midiProgramNames", "1in2out",
                             "hasCockosViewAsConfig", "sendVstEvents"})
        std::printf("canDo %s: %#lx\n", text, static_cast<long>(host.canDo(text)));
    for (int i = 0; i < e->numParams; ++i)
        std::printf("param %3d %-10s %-10s %-4s %f\n", i, host.getString(vst2::effGetParamName, i).c_str(),
                    host.getString(vst2::effGetParamDisplay, i).c_str(), host.getString(vst2::effGetParamLabel, i).c_str(),
                    static_cast<double>(e->getParameter(e, i)));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        usage();
        return 2;
    }
    VstHost host;
    if (!host.load(argv[1])) {
        std::fprintf(stderr, "morvox-host: %s\n", host.error().c_str());
        return 1;
    }
    float rate = 44100.0f;
    int block = 512;
    double seconds = 2.0;
    bool info = false, showCalls = false;
    std::string wav, chunkIn, chunkOut;
    std::vector<std::pair<int, float>> params;
    std::vector<MidiMessage> midi;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--info") info = true;
        else if (a == "--calls") showCalls = true;
        else if (a == "--rate") rate = std::stof(next());
        else if (a == "--block") block = std::stoi(next());
        else if (a == "--seconds") seconds = std::stod(next());
        else if (a == "--render") wav = next();
        else if (a == "--chunk-in") chunkIn = next();
        else if (a == "--chunk-out") chunkOut = next();
        else if (a == "--param") {
            const std::string p = next();
            const auto eq = p.find('=');
            if (eq == std::string::npos) { usage(); return 2; }
            params.emplace_back(std::stoi(p.substr(0, eq)), std::stof(p.substr(eq + 1)));
        } else if (a == "--note") {
            int note = 60, velocity = 100;
            double start = 0.0, length = 1.0;
            if (std::sscanf(next().c_str(), "%d:%d:%lf:%lf", &note, &velocity, &start, &length) < 1) { usage(); return 2; }
            midi.push_back({static_cast<int>(start * rate), 0x90, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity)});
            midi.push_back({static_cast<int>((start + length) * rate), 0x80, static_cast<uint8_t>(note), 0});
        } else {
            usage();
            return 2;
        }
    }
    if (!chunkIn.empty()) {
        std::ifstream in(chunkIn, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::printf("setChunk: %ld\n", static_cast<long>(host.setChunk(bytes)));
    }
    vst2::AEffect* e = host.effect();
    for (auto [id, value] : params)
        e->setParameter(e, id, value);
    if (info)
        printInfo(host);
    host.start(rate, block);
    if (!wav.empty()) {
        std::vector<float> left, right;
        const auto start = std::chrono::steady_clock::now();
        host.render(midi, {}, left, right, static_cast<int>(seconds * rate));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        float peak = 0.0f;
        for (size_t i = 0; i < left.size(); ++i)
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        if (!VstHost::writeWav(wav, left, right, static_cast<int>(rate))) {
            std::fprintf(stderr, "morvox-host: cannot write %s\n", wav.c_str());
            return 1;
        }
        const double audio = static_cast<double>(left.size()) / static_cast<double>(rate);
        std::printf("rendered %zu frames (%.2f s) to %s, peak %f (%.1f dBFS), in %.3f s: %.0fx real time\n",
                    left.size(), audio, wav.c_str(), static_cast<double>(peak),
                    peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak)) : -INFINITY, elapsed,
                    elapsed > 0.0 ? audio / elapsed : 0.0);
    }
    if (!chunkOut.empty()) {
        const auto bytes = host.getChunk();
        std::ofstream(chunkOut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
        std::printf("chunk: %zu bytes\n", bytes.size());
    }
    host.stop();
    if (showCalls)
        for (const HostCall& c : host.calls())
            std::printf("host call %d index %d value %ld\n", c.opcode, c.index, static_cast<long>(c.value));
    return 0;
}
