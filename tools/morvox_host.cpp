// Command-line VST 2.4 host: prints a plug-in's identity, parameters and canDo answers, plays
// notes, sets parameters, saves and restores chunks, and renders to a WAV file.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VstHost.h"

using namespace morvox::host;

namespace {

// Printed to stdout for --help and to stderr when no argument is given. The limits appear here as
// plain numbers, so a change to kMaxBlock, kMaxRate or a default in Options must be repeated in
// this text.
constexpr const char* kUsage =
    "usage: morvox-host PLUGIN.so [OPTION]...\n"
    "       morvox-host --help\n"
    "\n"
    "Loads a VST 2.4 plug-in library as a host does. The chunk is loaded first, then the\n"
    "parameters are set, the information printed, the notes rendered and the chunk saved.\n"
    "\n"
    "  --info                     identity, pins, canDo answers and every parameter\n"
    "  --rate HZ                  sample rate, above 0 and at most 1000000 (44100)\n"
    "  --block N                  frames per processing call, 1 to 1048576 (512)\n"
    "  --seconds S                length of the rendering, 0 or more (2; with --input, the\n"
    "                             input's length and 2 more)\n"
    "  --note NOTE:VEL:START:LEN  a note (0..127) at a velocity (0..127) from START for LEN\n"
    "                             seconds; repeat for more notes\n"
    "  --param ID=VALUE           sets parameter ID (0 .. count - 1) to VALUE (0..1); repeatable\n"
    "  --render OUT.wav           renders to a 32-bit float stereo WAV file and prints its peak\n"
    "                             and steady level\n"
    "  --input IN.wav             feeds the plug-in's inputs with a WAV file (16-, 24- or 32-bit\n"
    "                             PCM or 32-bit float; a mono file on both) while rendering, at\n"
    "                             the file's sample rate unless --rate gives the same one\n"
    "  --chunk-in FILE            loads the plug-in's state from a chunk file\n"
    "  --chunk-out FILE           saves the plug-in's state to a chunk file\n"
    "  --preset NAME              selects the first preset of that name through the plug-in's\n"
    "                             test interface (after the chunk, before the parameters)\n"
    "  --calls                    lists the calls the plug-in made to the host\n"
    "  --help                     this text\n"
    "\n"
    "Exit status: 0 on success, 2 for a bad command line, 1 when the plug-in or a file fails.\n";

// Enough for an hour at 44.1 kHz in memory, two channels of floats.
constexpr double kMaxFrames = 1 << 28;
// 1 << 20 is 1048576, the inclusive upper bound that parse() hands to parseInt for --block.
constexpr int kMaxBlock = 1 << 20;
// Checked twice: in parse() for a typed --rate, and in readInput() for the rate that an input file
// brings along.
constexpr float kMaxRate = 1e6f;

// Times are in seconds. parseNote has already held note and velocity to 0..127, which is why
// midiOf can narrow them to single bytes.
struct Note {
    int note, velocity;
    double start, length;
};

// The initial values are the defaults of the command line. An empty string means that the option
// was not given, which works because parse() refuses empty values.
struct Options {
    std::string plugin;
    float rate = 44100.0f;
    // These tell a typed value from a default one: readInput may replace the default rate and
    // length, but must not override what the user asked for.
    bool rateGiven = false, secondsGiven = false;
    int block = 512;
    double seconds = 2.0;
    bool info = false, showCalls = false;
    std::string wav, input, chunkIn, chunkOut, preset;
    // Kept in command-line order, so when an id is repeated the last value is the one that stays
    // set.
    std::vector<std::pair<int, float>> params;
    std::vector<Note> notes;
};

// A bad command line: the message names the argument and what it must be.
struct UsageError {
    std::string message;
};

// Accepts a number only when it makes up the whole text: "12" gives 12, while "12x", " 12" and ""
// give nullopt. from_chars ignores the locale, so the decimal separator is the point on every
// system.
template <class T>
std::optional<T> parseNumber(std::string_view text)
{
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || stop != end || text.empty())
        return std::nullopt;
    // from_chars also reads "inf" and "nan" as floating-point values. A NaN would slip through
    // range checks such as *v < 0.0, since every ordered comparison with it is false.
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(value))
            return std::nullopt;
    return value;
}

// Both bounds are inclusive. The caller's text in what opens the error message, so it should name
// the option and the part at fault.
int parseInt(std::string_view text, int lo, int hi, const std::string& what)
{
    const auto v = parseNumber<int>(text);
    if (!v || *v < lo || *v > hi)
        throw UsageError{what + " '" + std::string(text) + "': must be a whole number from " + std::to_string(lo) +
                         " to " + std::to_string(hi)};
    return *v;
}

// Times in seconds.
double parseTime(std::string_view text, const std::string& what)
{
    const auto v = parseNumber<double>(text);
    if (!v || *v < 0.0)
        throw UsageError{what + " '" + std::string(text) + "': must be a number of at least 0"};
    return *v;
}

// Keeps empty pieces, so the result has one piece more than there are separators: "60::0:1" gives
// four pieces, the second empty, which parseInt then refuses. The views point into the caller's
// text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (size_t from = 0;;) {
        const size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? at : at - from));
        if (at == std::string_view::npos)
            return parts;
        from = at + 1;
    }
}

// "60:100:0.5:1" becomes note 60 at velocity 100, starting at 0.5 s and lasting 1 s. Each part is
// checked on its own so that the message can say which one is wrong.
Note parseNote(const std::string& text)
{
    const auto parts = split(text, ':');
    const std::string what = "--note " + text;
    if (parts.size() != 4)
        throw UsageError{what + ": must be NOTE:VELOCITY:START:LENGTH"};
    return {parseInt(parts[0], 0, 127, what + ": note"), parseInt(parts[1], 0, 127, what + ": velocity"),
            parseTime(parts[2], what + ": start"), parseTime(parts[3], what + ": length")};
}

Options parse(int argc, char** argv)
{
    Options o;
    // argv[1] exists here because main() returns early when there are no arguments.
    const std::string first = argv[1];
    if (first.starts_with("-"))
        throw UsageError{"the first argument is the plug-in library, not '" + first + "'"};
    o.plugin = first;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves i past it, so that the loop does not read the value as
        // an option. Each call consumes one argument, so an option must call it once and keep the
        // result.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw UsageError{a + " needs a value"};
            std::string v = argv[++i];
            if (v.empty())
                throw UsageError{a + " needs a value, not an empty one"};
            return v;
        };
        if (a == "--info") {
            o.info = true;
        } else if (a == "--calls") {
            o.showCalls = true;
        } else if (a == "--rate") {
            const std::string v = value();
            const auto rate = parseNumber<float>(v);
            // kMaxRate is allowed but 0 is not: the rate is a divisor when frames are turned into
            // seconds.
            if (!rate || !(*rate > 0.0f) || *rate > kMaxRate)
                throw UsageError{"--rate '" + v + "': must be a number above 0 and at most 1000000"};
            o.rate = *rate;
            o.rateGiven = true;
        } else if (a == "--block") {
            o.block = parseInt(value(), 1, kMaxBlock, "--block");
        } else if (a == "--seconds") {
            o.seconds = parseTime(value(), "--seconds");
            o.secondsGiven = true;
        } else if (a == "--render") {
            o.wav = value();
        } else if (a == "--input") {
            o.input = value();
        } else if (a == "--chunk-in") {
            o.chunkIn = value();
        } else if (a == "--chunk-out") {
            o.chunkOut = value();
        } else if (a == "--preset") {
            o.preset = value();
        } else if (a == "--param") {
            const std::string p = value();
            const size_t eq = p.find('=');
            if (eq == std::string::npos)
                throw UsageError{"--param " + p + ": must be ID=VALUE"};
            const std::string_view text(p);
            // The number of parameters is not known until the plug-in is loaded, so this bound
            // only keeps the id a non-negative int. run() compares it with numParams later.
            // "3=0.5" gives id 3 and value 0.5.
            const int id = parseInt(text.substr(0, eq), 0, 1 << 30, "--param " + p + ": id");
            const auto v = parseNumber<float>(text.substr(eq + 1));
            if (!v || *v < 0.0f || *v > 1.0f)
                throw UsageError{"--param " + p + ": the value must be a number from 0 to 1"};
            o.params.emplace_back(id, *v);
        } else if (a == "--note") {
            o.notes.push_back(parseNote(value()));
        } else {
            throw UsageError{"unknown option '" + a + "'"};
        }
    }
    if (!o.input.empty() && o.wav.empty())
        throw UsageError{"--input needs --render: the input is heard only while rendering"};
    // The product is taken in double, where it cannot overflow an int. Staying within 2^28 frames
    // is what lets run() convert the length to int. With --input the rate may still change, so
    // readInput repeats this check.
    if (o.seconds * static_cast<double>(o.rate) > kMaxFrames)
        throw UsageError{"--seconds with --rate asks for more than " + std::to_string(static_cast<long>(kMaxFrames)) +
                         " frames"};
    return o;
}

void printInfo(VstHost& host)
{
    vst2::AEffect* e = host.effect();
    // The id is four characters packed into an integer, highest byte first: 0x41424344 prints as
    // "ABCD". The fifth element ends the string.
    char id[5] = {static_cast<char>(e->uniqueID >> 24), static_cast<char>(e->uniqueID >> 16),
                  static_cast<char>(e->uniqueID >> 8), static_cast<char>(e->uniqueID), 0};
    std::printf("effect name: %s\n", host.getString(vst2::effGetEffectName).c_str());
    std::printf("vendor: %s\nproduct: %s\nvendor version: %ld\n", host.getString(vst2::effGetVendorString).c_str(),
                host.getString(vst2::effGetProductString).c_str(), static_cast<long>(host.dispatch(vst2::effGetVendorVersion)));
    std::printf("unique id: %s\nflags: 0x%x\nsynth: %s\ncategory: %ld\n", id, static_cast<unsigned>(e->flags),
                (e->flags & vst2::effFlagsIsSynth) ? "yes" : "no", static_cast<long>(host.dispatch(vst2::effGetPlugCategory)));
    std::printf("programs: %d\nparameters: %d\ninputs: %d\noutputs: %d\n", e->numPrograms, e->numParams, e->numInputs,
                e->numOutputs);
    // Runs one index past the last output, so the listing also shows how the plug-in answers for a
    // pin it does not have: with two outputs it asks for 0, 1 and 2.
    for (int i = 0; i < e->numOutputs + 1; ++i) {
        // Cleared for each pin, so that a plug-in that writes nothing shows an empty label and
        // zero flags, not those of the pin before.
        vst2::VstPinProperties pin{};
        const auto ok = host.dispatch(vst2::effGetOutputProperties, i, 0, &pin);
        std::printf("output %d: %s flags %d (%s)\n", i, pin.label, pin.flags, ok ? "true" : "false");
    }
    // Answers are printed in hexadecimal as they come, not reduced to yes or no, so unusual values
    // stay visible.
    for (const char* text : {"receiveVstEvents", "receiveVstMidiEvent", "midiProgramNames", "1in2out",
                             "hasCockosViewAsConfig", "sendVstEvents"})
        std::printf("canDo %s: %#lx\n", text, static_cast<long>(host.canDo(text)));
    for (int i = 0; i < e->numParams; ++i)
        std::printf("param %3d %-10s %-10s %-4s %f\n", i, host.getString(vst2::effGetParamName, i).c_str(),
                    host.getString(vst2::effGetParamDisplay, i).c_str(), host.getString(vst2::effGetParamLabel, i).c_str(),
                    static_cast<double>(e->getParameter(e, i)));
}

// Each note becomes two messages on the first MIDI channel, 0x90 for note on and 0x80 for note
// off. The pairs follow the order of the notes given and are not sorted by frame.
std::vector<MidiMessage> midiOf(const std::vector<Note>& notes, float rate, int frames)
{
    // Events at or past the end are never sent; clamping keeps far starts inside int.
    auto frame = [&](double seconds) {
        // The fraction of a frame is cut off: 0.5 s at 44100 Hz is frame 22050. The minimum is
        // taken in double, before the conversion, because converting a value too large for int is
        // undefined.
        return static_cast<int>(std::min(seconds * static_cast<double>(rate), static_cast<double>(frames)));
    };
    std::vector<MidiMessage> midi;
    for (const Note& n : notes) {
        const auto note = static_cast<uint8_t>(n.note);
        midi.push_back({frame(n.start), 0x90, note, static_cast<uint8_t>(n.velocity)});
        midi.push_back({frame(n.start + n.length), 0x80, note, 0});
    }
    return midi;
}

// Full scale 1.0 gives 0 dB and 0.5 gives about -6.02. Silence has no logarithm, so it is given as
// minus infinity.
double dbfs(float level) { return level > 0.0f ? 20.0 * std::log10(static_cast<double>(level)) : -INFINITY; }

// The steady level: the median of the peaks of the 50 ms windows that sound (above -90 dBFS), so
// that a short transient or a silent tail does not set it.
float steadyLevel(const std::vector<float>& left, const std::vector<float>& right, float rate)
{
    // 2205 frames at 44100 Hz. Below 20 Hz the product falls under one frame, and a window of 0
    // would keep the loop below from advancing.
    const size_t window = std::max<size_t>(1, static_cast<size_t>(rate * 0.05f));
    std::vector<float> peaks;
    for (size_t from = 0; from < left.size(); from += window) {
        float peak = 0.0f;
        // The last window may be shorter than the others. Both channels are indexed by the length
        // of left, so right must be at least as long.
        for (size_t i = from; i < std::min(left.size(), from + window); ++i)
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        // 3.1623e-5 is 10^(-90/20), the -90 dBFS threshold as a linear level.
        if (peak > 3.1623e-5f)
            peaks.push_back(peak);
    }
    // With no sounding window there is no median to take; 0 is then shown by dbfs() as minus
    // infinity.
    if (peaks.empty())
        return 0.0f;
    // Only the middle element has to be in its sorted place, so a full sort is not needed. With an
    // even count this is the upper of the two middle values: index 2 of four.
    std::nth_element(peaks.begin(), peaks.begin() + static_cast<long>(peaks.size() / 2), peaks.end());
    return peaks[peaks.size() / 2];
}

// Empty when the file is missing, unreadable or empty: none of them is a chunk.
std::vector<uint8_t> readFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    // fread returns 0 both at the end of the file and on an error. Dropping what was read so far
    // keeps a cut-off chunk from reaching the plug-in.
    if (std::ferror(f))
        bytes.clear();
    std::fclose(f);
    return bytes;
}

// The input file settles the rendering's rate and, unless given, its length.
int readInput(Options& o, VstHost::Wav& input)
{
    // The return value is an exit status, so 0 lets run() go on, here with both input channels
    // left empty.
    if (o.input.empty())
        return 0;
    input = VstHost::readWav(o.input);
    if (!input.error.empty()) {
        std::fprintf(stderr, "morvox-host: cannot use the input %s: %s\n", o.input.c_str(), input.error.c_str());
        return 1;
    }
    // A rate that contradicts the file counts as a bad command line, hence status 2, whereas an
    // unusable file gives 1.
    if (o.rateGiven && static_cast<float>(input.sampleRate) != o.rate) {
        std::fprintf(stderr, "morvox-host: the input %s is at %d Hz, not the --rate %g\n", o.input.c_str(),
                     input.sampleRate, static_cast<double>(o.rate));
        return 2;
    }
    if (input.sampleRate > kMaxRate) {
        std::fprintf(stderr, "morvox-host: the input %s is at %d Hz, above 1000000\n", o.input.c_str(),
                     input.sampleRate);
        return 1;
    }
    o.rate = static_cast<float>(input.sampleRate);
    // The two extra seconds leave room for a tail after the input ends: 88200 frames at 44100 Hz
    // make 2 + 2 = 4 s.
    if (!o.secondsGiven)
        o.seconds = static_cast<double>(input.left.size()) / static_cast<double>(o.rate) + 2.0;
    // parse() made this check with the rate and length it knew then. Both may have just changed,
    // so it has to be made again before run() converts the length to int.
    if (o.seconds * static_cast<double>(o.rate) > kMaxFrames) {
        std::fprintf(stderr, "morvox-host: the input %s is longer than %ld frames\n", o.input.c_str(),
                     static_cast<long>(kMaxFrames));
        return 1;
    }
    std::printf("input: %zu frames at %d Hz from %s\n", input.left.size(), input.sampleRate, o.input.c_str());
    return 0;
}

// Takes the options by value because readInput changes the rate and length. The order of the steps
// matters: chunk, preset and parameters each act on the state left by the one before, so a later
// one can override an earlier one.
int run(Options o)
{
    VstHost::Wav input;
    // Done before the plug-in is loaded, so an unusable input file ends the run without loading
    // it.
    if (const int status = readInput(o, input); status != 0)
        return status;
    VstHost host;
    if (!host.load(o.plugin)) {
        std::fprintf(stderr, "morvox-host: %s\n", host.error().c_str());
        return 1;
    }
    vst2::AEffect* e = host.effect();
    // All ids are checked before the chunk, the preset or any value is applied, so a bad id stops
    // the run while the plug-in still has its initial state. Negative ids were already refused by
    // parse().
    for (auto [id, value] : o.params)
        if (id >= e->numParams) {
            std::fprintf(stderr, "morvox-host: --param %d: the plug-in has parameters 0 to %d\n", id, e->numParams - 1);
            return 2;
        }
    if (!o.chunkIn.empty()) {
        const std::vector<uint8_t> bytes = readFile(o.chunkIn);
        if (bytes.empty()) {
            std::fprintf(stderr, "morvox-host: cannot read the chunk file %s (missing, empty or unreadable)\n",
                         o.chunkIn.c_str());
            return 1;
        }
        if (host.setChunk(bytes) != 0) {
            std::fprintf(stderr, "morvox-host: the plug-in refused the chunk in %s (%zu bytes)\n", o.chunkIn.c_str(),
                         bytes.size());
            return 1;
        }
        std::printf("chunk: %zu bytes loaded from %s\n", bytes.size(), o.chunkIn.c_str());
    }
    if (!o.preset.empty()) {
        // The test interface: code 12 walks the preset ids, 14 names one, 13 selects one.
        constexpr vst2::VstInt32 kTestInterface = ('O' << 24) | ('n' << 16) | ('d' << 8) | 'X';
        int found = -1;
        // The walk starts from -1. Each call passes the current id and gets the next one back, and
        // a negative answer ends the list.
        for (vst2::VstIntPtr id = host.dispatch(vst2::effVendorSpecific, kTestInterface, -1, nullptr, 12.0f); id >= 0;
             id = host.dispatch(vst2::effVendorSpecific, kTestInterface, id, nullptr, 12.0f)) {
            // Room for 32 characters and the terminator. It is cleared for every id, so a name
            // left over from the previous one cannot match.
            char name[33] = {};
            host.dispatch(vst2::effVendorSpecific, kTestInterface, id, name, 14.0f);
            if (o.preset == name) {
                found = static_cast<int>(id);
                break;
            }
        }
        if (found < 0) {
            std::fprintf(stderr, "morvox-host: the plug-in has no preset named %s\n", o.preset.c_str());
            return 1;
        }
        host.dispatch(vst2::effVendorSpecific, kTestInterface, found, nullptr, 13.0f);
        std::printf("preset: %s (id %d)\n", o.preset.c_str(), found);
    }
    for (auto [id, value] : o.params)
        e->setParameter(e, id, value);
    // Printed after the chunk, the preset and the parameters, so the values listed are the ones
    // the rendering starts from.
    if (o.info)
        printInfo(host);
    // Processing starts even when nothing is rendered. From here on, failures are noted in status
    // instead of returned at once, so that host.stop() below is still reached.
    host.start(o.rate, o.block);
    int status = 0;
    if (!o.wav.empty()) {
        const int frames = static_cast<int>(o.seconds * static_cast<double>(o.rate));
        std::vector<float> left, right;
        // The clock covers building the MIDI list and rendering, but not the level measurement or
        // the writing of the file, so the real-time factor is not slowed by the disk.
        const auto start = std::chrono::steady_clock::now();
        host.render(midiOf(o.notes, o.rate, frames), input.left, input.right, left, right, frames);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        float peak = 0.0f;
        for (size_t i = 0; i < left.size(); ++i)
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        const float steady = steadyLevel(left, right, o.rate);
        if (!VstHost::writeWav(o.wav, left, right, static_cast<int>(o.rate))) {
            std::fprintf(stderr, "morvox-host: cannot write %s\n", o.wav.c_str());
            status = 1;
        } else {
            const double audio = static_cast<double>(left.size()) / static_cast<double>(o.rate);
            std::printf("rendered %zu frames (%.2f s) to %s: peak %f (%.1f dBFS), steady level %f (%.1f dBFS), "
                        "in %.3f s: %.0fx real time\n",
                        left.size(), audio, o.wav.c_str(), static_cast<double>(peak), dbfs(peak),
                        static_cast<double>(steady), dbfs(steady), elapsed, elapsed > 0.0 ? audio / elapsed : 0.0);
        }
    }
    // Saved after the rendering, so the chunk also holds whatever the notes and input changed in
    // the plug-in's state.
    if (!o.chunkOut.empty()) {
        const auto bytes = host.getChunk();
        std::ofstream out(o.chunkOut, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffered bytes. Without it, a full disk might not yet show in the
        // stream's state when it is tested below.
        out.close();
        if (bytes.empty()) {
            std::fprintf(stderr, "morvox-host: the plug-in gave no chunk\n");
            status = 1;
        } else if (!out) {
            std::fprintf(stderr, "morvox-host: cannot write the chunk file %s\n", o.chunkOut.c_str());
            status = 1;
        } else {
            std::printf("chunk: %zu bytes saved to %s\n", bytes.size(), o.chunkOut.c_str());
        }
    }
    host.stop();
    // Listed last, so that the calls the plug-in made during loading, setup and rendering can all
    // be shown.
    if (o.showCalls)
        for (const HostCall& c : host.calls())
            std::printf("host call %d index %d value %ld\n", c.opcode, c.index, static_cast<long>(c.value));
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Looked for before anything is parsed, so --help works at any position, even next to
    // arguments that parse() would refuse.
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // parse() finishes before run() begins, so a malformed command line is reported before any
    // file is opened or plug-in loaded.
    try {
        return run(parse(argc, argv));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "morvox-host: %s\n(morvox-host --help lists the options)\n", error.message.c_str());
        return 2;
    }
}
