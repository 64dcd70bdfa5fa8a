// Instances coming and going as hosts make them: refused without a version answer, several of one
// build, both builds in one process, the library unloaded and loaded again, and a host whose
// callback throws.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// A process that exits with the instance's threads running on purpose: the leak check's thread
// stopper can crash on threads torn down under it, and the instance is no leak to report.
namespace {
volatile int gLeakCheckOff = 0;
}
extern "C" int __lsan_is_turned_off() { return gLeakCheckOff; }
#endif

#include "HostFixture.h"

namespace morvox::test {
namespace {

using namespace vst2;

// Half a second of middle C on the default program: every sample finite. (Whether it sounds is
// the engine's business, tested there.)
void playNote(AEffect* e)
{
    float in[256] = {}, l[256], r[256];
    float* ins[2] = {in, in};
    float* outs[2] = {l, r};
    VstMidiEvent on{};
    on.type = kVstMidiType;
    on.byteSize = sizeof on;
    on.midiData[0] = static_cast<char>(0x90);
    on.midiData[1] = 60;
    on.midiData[2] = 100;
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&on);
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    e->dispatcher(e, effSetBlockSize, 0, 256, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    e->dispatcher(e, effProcessEvents, 0, 0, &events, 0.0f);
    for (int block = 0; block < 86; ++block) {
        e->processReplacing(e, ins, outs, 256);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
    }
}

class HostLifecycle : public PluginHostTest {};

TEST_F(HostLifecycle, HostWithoutVersionAnswerGetsNoInstance)
{
    for (const std::string* library : {&kInstrumentLibrary, &kEffectLibrary}) {
        host::VstHost h;
        h.versionAnswer = 0;
        EXPECT_FALSE(h.load(*library));
        // Nothing was built: the version request is the only call the host saw.
        ASSERT_EQ(h.calls().size(), 1u);
        EXPECT_EQ(h.calls()[0].opcode, audioMasterVersion);
    }
}

TEST_F(HostLifecycle, TwoInstancesOfOneBuildAreIndependent)
{
    load(host, kInstrumentLibrary);
    AEffect* first = host.effect();
    AEffect* second = host.createInstance();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    first->setParameter(first, 116, 0.25f);
    EXPECT_EQ(second->getParameter(second, 116), 0.5f);
    playNote(first);
    playNote(second);

    // The first one created goes first; the other plays on, and a new one starts afresh.
    host.close(first);
    playNote(second);
    AEffect* third = host.createInstance();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->getParameter(third, 116), 0.5f);
    host.close(second);
    host.close(third);
    AEffect* again = host.createInstance();
    ASSERT_NE(again, nullptr);
    playNote(again);
}

TEST_F(HostLifecycle, InstrumentAndEffectInOneProcess)
{
    for (bool effectGoesFirst : {false, true}) {
        auto instrument = std::make_unique<host::VstHost>();
        auto effect = std::make_unique<host::VstHost>();
        load(*instrument, kInstrumentLibrary);
        load(*effect, kEffectLibrary);
        EXPECT_EQ(instrument->effect()->uniqueID, fourCharCode("MVX2"));
        EXPECT_EQ(effect->effect()->uniqueID, fourCharCode("MVE2"));
        EXPECT_EQ(instrument->getString(effGetEffectName), "Morvox");
        EXPECT_EQ(effect->getString(effGetEffectName), "Morvox Efx");
        playNote(instrument->effect());
        playNote(effect->effect());
        if (effectGoesFirst)
            effect.reset();
        instrument.reset();
        effect.reset();
    }
}

TEST_F(HostLifecycle, LibraryUnloadedAndLoadedAgain)
{
    for (int round = 0; round < 3; ++round) {
        load(host, kInstrumentLibrary);
        EXPECT_EQ(host.getString(effGetEffectName), "Morvox");
        playNote(host.effect());
        host.unload();
    }
}

// A host callback that throws, during construction or later: the exception stays inside the
// plug-in, which refuses the instance or ends the call, and keeps working afterwards.
TEST_F(HostLifecycle, NoExceptionLeavesAnEntryPoint)
{
    for (VstInt32 opcode : {audioMasterVersion, audioMasterGetVendorString}) {
        host::VstHost h;
        h.answerOverride = [opcode](VstInt32 op, void*) -> std::optional<VstIntPtr> {
            if (op == opcode)
                throw std::runtime_error("host failure");
            return std::nullopt;
        };
        EXPECT_FALSE(h.load(kInstrumentLibrary)) << "opcode " << opcode;
    }
    {
        // A host that fails to refresh its display is told nothing more; the instance stands.
        host::VstHost h;
        h.answerOverride = [](VstInt32 op, void*) -> std::optional<VstIntPtr> {
            if (op == audioMasterUpdateDisplay)
                throw std::runtime_error("host failure");
            return std::nullopt;
        };
        EXPECT_TRUE(h.load(kInstrumentLibrary));
    }

    load(host, kInstrumentLibrary);
    bool throwing = true;
    host.answerOverride = [&throwing](VstInt32 op, void*) -> std::optional<VstIntPtr> {
        if (throwing && (op == audioMasterWantMidi || op == audioMasterGetTime || op == audioMasterAutomate))
            throw std::runtime_error("host failure");
        return std::nullopt;
    };
    AEffect* e = host.effect();
    float l[64], r[64];
    float* outs[2] = {l, r};
    EXPECT_EQ(host.dispatch(effMainsChanged, 0, 1), 0);  // resume asks for MIDI
    e->processReplacing(e, nullptr, outs, 64);           // asks for the time
    host.dispatch(effSetProgram, 0, 0);                  // tells the host every value
    throwing = false;
    playNote(e);
}

// A host that exits without closing its instances: the library's unload must not wait forever.
TEST_F(HostLifecycle, ProcessExitsWithAnInstanceStillOpen)
{
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();  // the instance is left open on purpose
        gLeakCheckOff = 1;
#endif
        auto* leftOpen = new host::VstHost;
        if (!leftOpen->load(kInstrumentLibrary))
            std::_Exit(2);
        std::exit(0);  // runs the library's static destructors with the instance alive
    }
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; waited < 300 && (done = waitpid(child, &status, WNOHANG)) == 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the process did not end within 30 s";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the process ended on signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace morvox::test
