// The morvox-host program as a user runs it: bad command lines end with a message and a non-zero
// exit (never a hang or an abort), good ones render and round-trip a chunk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "HostFixture.h"
#include "SpawnedProgram.h"

// Drives the morvox-host executable from outside: each test builds a command line, runs it as a
// child process, and judges it by exit status, printed text and the files it leaves. The fixture's
// run() turns one command line into an Outcome, with stdout and stderr captured through files in
// the test's data folder. Input WAV files are built byte by byte by the helpers here, and rendered
// files are read back raw, with the 44-byte header skipped by hand. Files a command line names as
// input must be in the data folder before run() is called.
extern char** environ;

namespace morvox::test {
namespace {

// What one run left behind. A program that could not be started also gives status -1, with both
// texts empty.
struct Outcome {
    int status = -1;  // the exit status; -1 when it did not exit by itself
    std::string out, err;
};

// Reads the whole file in binary, so WAV bytes come back unchanged. A file that cannot be opened
// gives an empty string and no error, so callers check a status or a size before they index into
// the result.
std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A PCM WAV file's bytes: its header, then the samples as they are given (little-endian).
std::string pcmWav(int rate, int channels, int bits, const std::string& samples, uint32_t claimedBytes = 0)
{
    std::string b;
    // Appends the low byte first, whatever the byte order of the machine: 48000 (0xBB80) becomes
    // 80 BB 00 00.
    auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b += char(v >> (8 * i));
    };
    auto u16 = [&b](uint32_t v) {
        b += char(v);
        b += char(v >> 8);
    };
    // A non-zero claimedBytes makes the header lie about the length while the samples stay as
    // given, which is how a truncated file is made. Zero means the true size.
    const uint32_t dataBytes = claimedBytes ? claimedBytes : uint32_t(samples.size());
    b += "RIFF";
    // The RIFF size counts what follows its own field: 4 bytes of "WAVE", 24 of the fmt chunk and
    // 8 of the data chunk's header make 36, plus the samples.
    u32(36 + dataBytes);
    b += "WAVEfmt ";
    u32(16);
    // Format tag 1 is integer PCM.
    u16(1);
    u16(uint32_t(channels));
    u32(uint32_t(rate));
    // Bytes per second, then bytes per frame below: stereo 24-bit at 44100 Hz gives 264600 and 6.
    u32(uint32_t(rate * channels * bits / 8));
    u16(uint32_t(channels * bits / 8));
    u16(uint32_t(bits));
    b += "data";
    u32(dataBytes);
    return b + samples;
}

// Mono 16-bit samples of a sine at half scale.
std::string sine16(int rate, double frequency, int frames)
{
    std::string s;
    for (int i = 0; i < frames; ++i) {
        // The peak of 16384 stays well inside the int16_t range, so the cast never overflows.
        const auto v = int16_t(std::lround(16384.0 * std::sin(2.0 * 3.14159265358979323846 * frequency * i / rate)));
        // Low byte first, as WAV wants it. The mask keeps the two's complement bits of negative
        // samples: -2 becomes FE FF.
        s += char(v & 0xff);
        s += char((v >> 8) & 0xff);
    }
    return s;
}

// Adds running the program to the plug-in host fixture, whose data folder holds the captured
// output and the tests' own files.
class HostProgram : public PluginHostTest {
protected:
    // Runs the program with the arguments, its output in files of the data folder; killed after
    // a generous bound, so that a hang fails the test instead of stalling it.
    Outcome run(const std::vector<std::string>& args)
    {
        // The output files need the folder, and a test may not have put anything in it yet. The
        // case that passes the folder itself as a chunk file also relies on it being there.
        std::filesystem::create_directories(data.path());
        const std::string out = (data / "stdout").string(), err = (data / "stderr").string();
        std::vector<std::string> all{MORVOX_HOST_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        Outcome r;
        const pid_t pid = spawnProgram(all, out, err);
        // The failure recorded here does not stop the test; the default status of -1 goes back to
        // the caller, whose own status check then fails too.
        if (pid < 0) {
            ADD_FAILURE() << "cannot start " << all[0];
            return r;
        }
        r.status = waitForProgram(pid);
        // Non-fatal as well, so that whatever the program printed before it was ended is still
        // read and shown by the caller.
        if (r.status == -1)
            ADD_FAILURE() << "no exit of its own within 60 s";
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }
};

TEST_F(HostProgram, BadCommandLinesEndWithAMessageAndAnExitStatus)
{
    // A real library, so that in the rows using it the option or file after it is what fails.
    const std::string lib = kInstrumentLibrary;
    const std::string missing = (data / "no-such-chunk").string();
    // Status 2 stands for a command line that is not acceptable in itself, 1 for a well-formed one
    // whose library or file cannot be used.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;  // a part of what it prints on stderr
    };
    // The values sit just outside each limit or are malformed in one way: 128 is one past the top
    // note, 118 one past the last parameter, "12x" has a valid start only. 99999999999 does not
    // fit 32 bits, and 1e-60 is above 0 but becomes 0 as a float. An empty value counts as a
    // missing one.
    const Case cases[] = {
        {{}, 2, "usage: morvox-host"},
        {{"--info"}, 2, "the first argument is the plug-in library"},
        {{(data / "none.so").string()}, 1, "none.so"},
        {{lib, "--bogus"}, 2, "unknown option '--bogus'"},
        {{lib, "--render"}, 2, "--render needs a value"},
        {{lib, "--render", ""}, 2, "--render needs a value"},
        {{lib, "--block", "0"}, 2, "--block '0': must be a whole number from 1"},
        {{lib, "--block", "-4"}, 2, "--block '-4'"},
        {{lib, "--block", "12x"}, 2, "--block '12x'"},
        {{lib, "--block", "99999999999"}, 2, "--block '99999999999'"},
        {{lib, "--rate", "0"}, 2, "--rate '0': must be a number above 0"},
        {{lib, "--rate", "-44100"}, 2, "--rate '-44100'"},
        {{lib, "--rate", "fast"}, 2, "--rate 'fast'"},
        {{lib, "--rate", "inf"}, 2, "--rate 'inf'"},
        {{lib, "--rate", "1e-60"}, 2, "--rate '1e-60'"},
        {{lib, "--seconds", "-1"}, 2, "--seconds '-1': must be a number of at least 0"},
        {{lib, "--seconds", "nan"}, 2, "--seconds 'nan'"},
        {{lib, "--seconds", "1e9"}, 2, "more than"},
        {{lib, "--note", "60"}, 2, "must be NOTE:VELOCITY:START:LENGTH"},
        {{lib, "--note", "60:100:0"}, 2, "must be NOTE:VELOCITY:START:LENGTH"},
        {{lib, "--note", "60:100:0:1:2"}, 2, "must be NOTE:VELOCITY:START:LENGTH"},
        {{lib, "--note", "60:100::1"}, 2, "start ''"},
        {{lib, "--note", "128:100:0:1"}, 2, "note '128': must be a whole number from 0 to 127"},
        {{lib, "--note", "-1:100:0:1"}, 2, "note '-1'"},
        {{lib, "--note", "60:128:0:1"}, 2, "velocity '128'"},
        {{lib, "--note", "60.5:100:0:1"}, 2, "note '60.5'"},
        {{lib, "--note", "60:100:-0.5:1"}, 2, "start '-0.5'"},
        {{lib, "--note", "60:100:0:-1"}, 2, "length '-1'"},
        {{lib, "--param", "5"}, 2, "must be ID=VALUE"},
        {{lib, "--param", "x=0.5"}, 2, "id 'x'"},
        {{lib, "--param", "-1=0.5"}, 2, "id '-1'"},
        {{lib, "--param", "5=1.5"}, 2, "the value must be a number from 0 to 1"},
        {{lib, "--param", "5=-0.1"}, 2, "the value must be a number from 0 to 1"},
        {{lib, "--param", "5=high"}, 2, "the value must be a number from 0 to 1"},
        {{lib, "--param", "118=0.5"}, 2, "the plug-in has parameters 0 to 117"},
        {{lib, "--chunk-in", missing}, 1, "cannot read the chunk file"},
        {{lib, "--chunk-in", data.path().string()}, 1, "cannot read the chunk file"},
        {{lib, "--chunk-out", (data / "no-folder" / "out.chunk").string()}, 1, "cannot write the chunk file"},
        {{lib, "--seconds", "0.1", "--render", (data / "no-folder" / "out.wav").string()}, 1, "cannot write"},
    };
    for (const Case& c : cases) {
        // The arguments are quoted one by one so that an empty one is still visible in a failure
        // message.
        std::string line;
        for (const std::string& a : c.args)
            line += " '" + a + "'";
        const Outcome r = run(c.args);
        // EXPECT rather than ASSERT, so one bad row does not hide the rows after it.
        EXPECT_EQ(r.status, c.status) << line << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << line << "\nstderr: " << r.err;
    }
}

TEST_F(HostProgram, HelpAndARefusedChunk)
{
    // Help that was asked for goes to stdout with status 0, unlike the usage message on stderr
    // with status 2 when there are no arguments.
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--info", "--rate", "--block", "--seconds", "--note", "--param", "--render",
                               "--input", "--chunk-in", "--chunk-out", "--calls"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(run({kInstrumentLibrary, "--help"}).status, 0);  // help wins over the library

    // The file is readable, so the run gets past "cannot read the chunk file" and fails only when
    // the content is turned down.
    data.put("short.chunk", std::string(100, 'x'));
    const Outcome refused = run({kInstrumentLibrary, "--chunk-in", (data / "short.chunk").string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("refused the chunk"), std::string::npos) << refused.err;
}

TEST_F(HostProgram, RendersNotesAndRoundTripsAChunk)
{
    const std::string wav = (data / "out.wav").string(), chunk = (data / "out.chunk").string();
    // Options in any order: the rate given after the note still places it.
    const Outcome render = run({kInstrumentLibrary, "--note", "60:100:0.5:0.5", "--rate", "48000", "--block", "1",
                            "--seconds", "1", "--param", "5=0", "--render", wav, "--chunk-out", chunk});
    // Fatal, because everything below reads the files this run writes.
    ASSERT_EQ(render.status, 0) << render.err;
    EXPECT_NE(render.out.find("rendered 48000 frames"), std::string::npos) << render.out;
    EXPECT_NE(render.out.find("steady level"), std::string::npos) << render.out;
    // A 44-byte header, then 48000 frames of two 4-byte float channels: 384044 bytes.
    EXPECT_EQ(std::filesystem::file_size(wav), 44u + 48000u * 8u);
    // Silent before the note at 0.5 s (frame 24000), sounding after it.
    const std::string bytes = slurp(wav);
    // Samples of both channels, interleaved: 384000 bytes make 96000 floats. They are copied out
    // because the string holds plain chars, not floats.
    std::vector<float> samples((bytes.size() - 44) / sizeof(float));
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * sizeof(float));
    float before = 0.0f, after = 0.0f;
    for (size_t i = 0; i < samples.size(); ++i) {
        // Frame 24000 starts at sample 2 * 24000. Had the note been placed at 44100 Hz, it would
        // start at frame 22050 and raise the peak that must stay silent.
        float& peak = i < 2 * 24000 ? before : after;
        peak = std::max(peak, std::fabs(samples[i]));
    }
    EXPECT_LT(before, 1e-6f);
    EXPECT_GT(after, 0.01f);

    // The chunk was saved by the instrument build and is loaded here by the effect build, so the
    // two must share one chunk format.
    const Outcome restore = run({kEffectLibrary, "--chunk-in", chunk});
    EXPECT_EQ(restore.status, 0) << restore.err;
    EXPECT_NE(restore.out.find("loaded"), std::string::npos) << restore.out;
}

// --input feeds a WAV file to the effect build, which starts on a preset that passes it (our
// bank autoloaded); inputs it cannot use end with a message and an exit status.
TEST_F(HostProgram, FeedsAWavFileToTheEffectBuild)
{
    // The bank must be in place before the program starts, and copy_file does not create the
    // folder it copies into.
    std::filesystem::create_directories(data / "autoload");
    std::filesystem::copy_file(MORVOX_BANK_FILE, data / "autoload" / "Morvox.mvxbank2");
    data.put("tone.wav", pcmWav(48000, 1, 16, sine16(48000, 440.0, 24000)));
    const std::string in = (data / "tone.wav").string(), wav = (data / "out.wav").string();
    // Neither --rate nor --seconds is given, so both the rate and the length have to come from the
    // input file.
    const Outcome r = run({kEffectLibrary, "--input", in, "--render", wav});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("input: 24000 frames at 48000 Hz"), std::string::npos) << r.out;
    // The input's half second and two seconds for the tails, at the input's rate.
    EXPECT_NE(r.out.find("rendered 120000 frames"), std::string::npos) << r.out;
    const std::string bytes = slurp(wav);
    // Fatal, since the loop below indexes up to sample 48000 without a check of its own.
    ASSERT_EQ(bytes.size(), 44u + 120000u * 8u);
    std::vector<float> samples((bytes.size() - 44) / sizeof(float));
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * sizeof(float));
    float during = 0.0f;
    // Frames 4800 to 23999, from 0.1 s to the end of the input: neither a burst at the start nor
    // the tail alone can satisfy the check. The input peaks at 0.5.
    for (size_t i = 2 * 4800; i < 2 * 24000; ++i)
        during = std::max(during, std::fabs(samples[i]));
    EXPECT_GT(during, 0.1f) << "the input does not come through";

    data.put("noise.txt", "not a wave file at all");
    // A well-formed header with an unsupported sample size, so the refusal is about the bit depth
    // and not the file's structure.
    data.put("eight.wav", pcmWav(48000, 1, 8, std::string(100, char(128))));
    // Holds 480 frames (960 bytes), while its header claims 1048576 bytes.
    data.put("cut.wav", pcmWav(48000, 1, 16, sine16(48000, 440.0, 480), 1 << 20));
    // 441 frames of 6 bytes, 10 ms at 44100 Hz.
    data.put("stereo24.wav", pcmWav(44100, 2, 24, std::string(6 * 441, char(0x40))));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{kEffectLibrary, "--input", (data / "none.wav").string(), "--render", wav}, 1, "cannot use the input"},
        {{kEffectLibrary, "--input", (data / "noise.txt").string(), "--render", wav}, 1, "not a RIFF WAVE file"},
        {{kEffectLibrary, "--input", (data / "eight.wav").string(), "--render", wav}, 1, "not 16-, 24- or 32-bit"},
        {{kEffectLibrary, "--input", in, "--rate", "44100", "--render", wav}, 2, "is at 48000 Hz"},
        {{kEffectLibrary, "--input", in}, 2, "--input needs --render"},
        {{kEffectLibrary, "--input"}, 2, "--input needs a value"},
        // A data chunk cut short plays the frames it holds.
        {{kEffectLibrary, "--input", (data / "cut.wav").string(), "--seconds", "0.1", "--render", wav}, 0, ""},
        {{kEffectLibrary, "--input", (data / "stereo24.wav").string(), "--render", wav}, 0, ""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += " '" + a + "'";
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status) << line << "\n" << o.err;
        // An empty message is found at position 0 of any text, so the rows that should succeed are
        // judged by their status alone.
        EXPECT_NE(o.err.find(c.message), std::string::npos) << line << "\nstderr: " << o.err;
    }
}

} // namespace
} // namespace morvox::test
