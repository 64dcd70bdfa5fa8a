#include "ControlManager.h"

#include "LoadTimeGlobals.h"
#include "TestDataFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

namespace morvox {
namespace {

struct Listener : MidiNRPNListener {
    std::vector<std::pair<int, int>> nrpns;
    std::vector<int> bendRanges;
    void nrpnReceived(int number, int value) override { nrpns.emplace_back(number, value); }
    void pitchBendRangeReceived(int value) override { bendRanges.push_back(value); }
};

// Records every smoothed write.
struct Recorder : ControlMapHandler {
    std::vector<std::pair<int32_t, float>> writes;
    float present = 0.0f;
    bool readable = true;
    void setParameter(int32_t index, float value) override { writes.emplace_back(index, value); }
    bool presentValue(int32_t, float& value) override
    {
        value = present;
        return readable;
    }
    float last(int32_t param) const
    {
        for (auto it = writes.rbegin(); it != writes.rend(); ++it)
            if (it->first == param)
                return it->second;
        return -1.0f;
    }
};

TEST(MidiNRPNHandler, DecodesRpnAndNrpnSequences)
{
    struct Case {
        std::vector<std::pair<int, int>> controls;
        std::vector<std::pair<int, int>> nrpns;
        std::vector<int> bendRanges;
    };
    const Case cases[] = {
        {{{99, 0}, {98, 5}, {6, 64}, {6, 65}}, {{5, 64}, {5, 65}}, {}}, // the selection stays
        {{{99, 1}, {98, 3}, {6, 7}}, {{131, 7}}, {}},
        {{{101, 0}, {100, 0}, {6, 100}, {6, 12}}, {}, {96, 12}},
        {{{101, 0}, {100, 1}, {6, 64}, {38, 3}}, {}, {}},                   // other RPNs, data LSB: consumed
        {{{99, 0}, {98, 5}, {101, 0}, {100, 0}, {6, 2}}, {}, {2}},          // an RPN resets the NRPN
        {{{101, 0}, {100, 0}, {99, 0}, {98, 5}, {6, 2}}, {{5, 2}}, {}},     // and the other way round
        {{{6, 50}}, {}, {}},                                                // nothing selected
    };
    for (const Case& c : cases) {
        Listener l;
        MidiNRPNHandler h(l);
        for (const auto& [controller, value] : c.controls)
            EXPECT_TRUE(h.handleControlChange(controller, value)) << controller;
        EXPECT_EQ(l.nrpns, c.nrpns);
        EXPECT_EQ(l.bendRanges, c.bendRanges);
    }
    Listener l;
    MidiNRPNHandler h(l);
    for (int other : {0, 1, 7, 32, 64, 97, 102, 127})
        EXPECT_FALSE(h.handleControlChange(other, 1)) << other;
}

TEST(ParameterSmoother, GlidesFastThenSlowAndLandsExactlyOnce)
{
    const double kF = 1.0 - std::exp(-1.0 / 44.1);
    const double kS = 1.0 - std::exp(-1.0 / 352.8);
    ParameterSmoother s;
    s.add(3);
    s.setTarget(3, 1.0f);
    Recorder r;
    for (int i = 0; i < 2000; ++i)
        s.step(&r);
    ASSERT_GT(r.writes.size(), 2u);
    EXPECT_NEAR(r.writes[0].second, 0.0224206, 1e-6);
    float previous = 0.0f;
    for (size_t i = 0; i + 1 < r.writes.size(); ++i) {
        const float v = r.writes[i].second;
        const double ratio = (1.0 - v) / (1.0 - previous);
        EXPECT_NEAR(ratio, 1.0 - (1.0 - previous > 0.05 ? kF : kS), 1e-4) << i;
        previous = v;
    }
    EXPECT_EQ(r.writes.back().second, 1.0f);
    EXPECT_GT(1.0f - r.writes[r.writes.size() - 2].second, 0.005f * 0.99f);
    // About ln(20) / kF fast and ln(10) / kS slow steps; nothing after landing.
    EXPECT_NEAR(static_cast<double>(r.writes.size()), std::log(20.0) * 44.1 + std::log(10.0) * 352.8, 10.0);
    EXPECT_FALSE(s.find(3)->active);

    // From rest a glide starts at the parameter's present value, not at 0.
    r.writes.clear();
    r.present = 0.9f;
    s.setTarget(3, 0.92f);
    s.step(&r);
    EXPECT_NEAR(r.writes.at(0).second, 0.9 + 0.02 * kS, 1e-6);
    // A parameter that cannot be read yet waits.
    r.writes.clear();
    s.add(4);
    s.setTarget(4, 1.0f);
    r.readable = false;
    s.step(&r);
    EXPECT_EQ(r.last(4), -1.0f);
}

class Manager : public ::testing::Test {
protected:
    void SetUp() override { data.put("control/.keep", ""); }
    void put(const std::string& name, const std::string& text) const { data.put("control/" + name, text); }
    void pointAtFolder(ControlManager& m) const
    {
        m.mapRepository().setFolder(juce::File(juce::String((data.path() / "control").string())));
    }
    ScopedDataFolder data;
    Listener listener;
};

TEST_F(Manager, GlidesTakeAsLongAtEveryHostBlockSizeAndRate)
{
    // The value a parameter has after each 10 ms, for hosts that call with different block sizes.
    auto glide = [&](float rate, int block) {
        ControlManager m(listener);
        pointAtFolder(m);
        m.setSampleRate(rate);
        m.assign(ControllerCC, 7, 12);
        m.processControl(ControllerCC, 7, 1.0f);
        Recorder r;
        std::vector<float> every10ms;
        const int tenMs = static_cast<int>(rate / 100.0f);
        int t = 0;
        for (int next = tenMs; every10ms.size() < 150;) {
            const int n = std::min(block, next - t);
            m.smoothParameters(r, n);
            t += n;
            if (t == next) {
                every10ms.push_back(r.last(12));
                next += tenMs;
            }
        }
        return every10ms;
    };
    const auto reference = glide(44100.0f, 44);
    EXPECT_EQ(reference.back(), 1.0f); // landed within 1.5 s
    EXPECT_LT(reference[9], 0.95f);    // and no sooner than in 0.1 s
    for (const auto& [rate, block] : {std::pair{44100.0f, 64}, std::pair{44100.0f, 512}, std::pair{44100.0f, 4096},
                                      std::pair{88200.0f, 128}, std::pair{48000.0f, 1000}}) {
        const auto v = glide(rate, block);
        ASSERT_EQ(v.size(), reference.size());
        for (size_t i = 0; i < v.size(); ++i)
            EXPECT_NEAR(v[i], reference[i], 0.03f) << rate << " Hz, " << block << " frames, " << i * 10 << " ms";
    }
}

TEST_F(Manager, LearnQueuesOnceAndTheDrainAssigns)
{
    put("Live.xml", "<map name=\"Live\" id=\"0\"><map name=\"map\"/></map>");
    ControlManager m(listener);
    pointAtFolder(m);
    m.selectMap("Live");
    m.setLearnParameter(12);
    m.setLearning(true);
    for (int i = 0; i < 5; ++i)
        m.onLearnControl(ControllerCC, 7, 0.5f);
    m.drainAssignmentRequests();
    EXPECT_EQ(m.controllerOf(12), 7);
    EXPECT_EQ(m.controllerTypeOf(12), ControllerCC);
    EXPECT_EQ(m.learnMin(ControllerCC, 7, 12), 0.0f);
    EXPECT_EQ(m.learnMax(ControllerCC, 7, 12), 1.0f);
    EXPECT_TRUE(m.smoother().contains(12));
    // Only one request was queued: a drain finds nothing more.
    EXPECT_FALSE(m.currentMap()->hasPendingRequests());

    // The next controller message moves it.
    Recorder r;
    m.processControl(ControllerCC, 7, 1.0f);
    m.smoothParameters(r);
    EXPECT_GT(r.last(12), 0.0f);

    // Another controller during the same learn replaces it.
    m.onLearnControl(ControllerNRPN, 133, 0.5f);
    m.drainAssignmentRequests();
    EXPECT_EQ(m.controllerOf(12), 133);

    // With nothing chosen, nothing is queued.
    m.setLearnParameter(-1);
    m.onLearnControl(ControllerCC, 9, 0.5f);
    EXPECT_FALSE(m.currentMap()->hasPendingRequests());

    // A range while the learn parameter has none: the defaults.
    m.setLearnParameter(20);
    m.setLearnMin(0.3f);
    m.setLearnMax(0.6f);
    EXPECT_EQ(m.learnMin(0, -1, 20), 0.3f);
    EXPECT_EQ(m.learnMax(0, -1, 20), 0.6f);
    m.setLearnParameter(12);
    m.setLearnMin(0.25f);
    EXPECT_EQ(m.learnMin(ControllerNRPN, 133, 12), 0.25f);

    m.unassign(12);
    EXPECT_EQ(m.controllerOf(12), -1);
    EXPECT_FALSE(m.smoother().contains(12));
}

// A value that finds the lock busy is routed at the next chance, the latest one per controller.
TEST_F(Manager, ValuesThatFindTheLockBusyAreNotLost)
{
    ControlManager m(listener);
    pointAtFolder(m);
    m.assign(ControllerCC, 7, 12);
    m.assign(ControllerCC, 8, 13);
    std::promise<void> held, done;
    std::thread gui([&] {
        const std::lock_guard<CriticalSection> lock(controlManagerLock);
        held.set_value();
        done.get_future().wait();
    });
    held.get_future().wait();
    m.processControl(ControllerCC, 7, 0.2f);
    m.processControl(ControllerCC, 7, 0.6f); // the later value wins
    m.processControl(ControllerCC, 8, 1.0f);
    Recorder r;
    m.smoothParameters(r, 44100); // busy too: time is kept, nothing moves
    EXPECT_TRUE(r.writes.empty());
    done.set_value();
    gui.join();
    m.smoothParameters(r, 44100);
    EXPECT_EQ(r.last(12), 0.6f);
    EXPECT_EQ(r.last(13), 1.0f);
}

TEST_F(Manager, LearnedAssignmentsReachTheMapFile)
{
    {
        ControlManager m(listener);
        pointAtFolder(m);
        m.saveMapAs("Mine");
        m.setLearnParameter(40);
        m.setLearning(true);
        m.onLearnControl(ControllerNRPN, 259, 0.1f);
        m.drainAssignmentRequests();
        m.saveCurrentMap();
    }
    const std::string text = data.get("control/Mine.xml");
    EXPECT_NE(text.find("type=\"nrpn\" id=\"259\""), std::string::npos) << text;
    EXPECT_NE(text.find("param=\"40\""), std::string::npos) << text;
}

TEST_F(Manager, TheSharedEmptyMapIsNeverLearnedInto)
{
    put("A.xml", "<map name=\"A\" id=\"0\"><map name=\"map\"><control type=\"cc\" id=\"1\"><entry param=\"1\"/></control></map></map>");
    ControlManager m(listener);
    pointAtFolder(m);
    m.selectMapAt(77); // an id no map carries
    EXPECT_EQ(m.currentMapId(), -1);
    EXPECT_TRUE(m.mapRepository().isSharedEmptyMap(m.currentMap()));
    m.onLearnControl(ControllerCC, 1, 0.5f); // nothing to learn into yet
    m.setLearnParameter(12);
    m.setLearning(true);
    // Learning made a map of its own for this instance.
    EXPECT_FALSE(m.mapRepository().isSharedEmptyMap(m.currentMap()));
    EXPECT_EQ(m.currentMap()->name(), "Default0");
    EXPECT_GE(m.currentMapId(), 1);
    m.onLearnControl(ControllerCC, 7, 0.5f);
    m.drainAssignmentRequests();
    EXPECT_EQ(m.controllerOf(12), 7);
    EXPECT_TRUE(m.mapRepository().get("")->entries().empty());

    // A copy under a taken name is refused; the selection stays.
    EXPECT_THROW(m.saveMapAs("A"), ControlMapAlreadyExists);
    EXPECT_EQ(m.currentMap()->name(), "Default0");
    EXPECT_THROW(m.saveMapAs(""), ControlMapInvalidName);
}

TEST_F(Manager, DeletingAMapAnotherInstanceUsesMovesItAway)
{
    put("A.xml", "<map name=\"A\" id=\"0\"><map name=\"map\"><control type=\"cc\" id=\"7\"><entry param=\"1\"/></control></map></map>");
    put("B.xml", "<map name=\"B\" id=\"1\"><map name=\"map\"><control type=\"cc\" id=\"7\"><entry param=\"2\"/></control></map></map>");
    Listener other;
    ControlManager first(listener);
    pointAtFolder(first);
    ControlManager second(other);
    first.selectMap("A");
    second.selectMap("A");
    second.setLearnParameter(5);
    second.setLearning(true);
    first.deleteCurrentMap();
    EXPECT_FALSE(first.mapRepository().contains("A"));
    // Both now play the repository's current map; nothing refers to the removed one.
    EXPECT_EQ(first.currentMap()->name(), "B");
    EXPECT_EQ(second.currentMap()->name(), "B");
    Recorder r;
    second.onLearnControl(ControllerCC, 9, 1.0f);
    second.processControl(ControllerCC, 7, 1.0f);
    second.smoothParameters(r, 44100);
    EXPECT_EQ(r.last(2), 1.0f);
    EXPECT_EQ(r.last(1), -1.0f);
    second.deleteCurrentMap(); // the last map: both fall back on the shared empty map
    EXPECT_TRUE(second.mapRepository().isSharedEmptyMap(second.currentMap()));
    EXPECT_TRUE(second.mapRepository().isSharedEmptyMap(first.currentMap()));
    EXPECT_THROW(first.deleteCurrentMap(), ControlMapNotFound);
}

TEST_F(Manager, SelectOrCreateEmptiesAnExistingMap)
{
    put("T.xml", "<map name=\"T\" id=\"4\"><map name=\"map\"><control type=\"cc\" id=\"7\"><entry param=\"1\"/></control></map></map>");
    ControlManager m(listener);
    pointAtFolder(m);
    m.selectMapOrCreate("T");
    EXPECT_EQ(m.currentMapId(), 4);
    EXPECT_TRUE(m.currentMap()->entries().empty());
    m.selectMapOrCreate("U");
    EXPECT_EQ(m.currentMap()->name(), "U");
    EXPECT_EQ(m.currentMapId(), 0); // the reservation for T was given back
}

// The audio threads of two instances route, learn and glide while their GUI threads assign,
// select, copy and delete maps: only try-locks on one side, the lock order on the other.
TEST_F(Manager, AudioAndGuiThreadsShareTheMapsWithoutRaces)
{
    put("A.xml", "<map name=\"A\" id=\"0\"><map name=\"map\"/></map>");
    // A flag, not a count: the audio loops run unbounded and would overflow any counter.
    struct Hearing : MidiNRPNListener {
        std::atomic<bool> heard{false};
        void nrpnReceived(int, int) override { heard = true; }
        void pitchBendRangeReceived(int) override { heard = true; }
    } one, two;
    ControlManager first(one);
    pointAtFolder(first);
    ControlManager second(two);
    first.selectMap("A");
    second.selectMap("A");
    std::atomic<bool> stop{false};
    // One count per audio thread: under load one thread can be starved while the other runs.
    std::atomic<int> roundsFirst{0}, roundsSecond{0};
    auto audio = [&stop](ControlManager& m, std::atomic<int>& audioRounds) {
        Recorder r;
        int i = 0;
        while (!stop.load()) {
            const int c = i % 16;
            m.handleControlChange(99, 0);
            m.handleControlChange(98, c);
            m.handleControlChange(6, i % 128);
            if (m.isLearning())
                m.onLearnControl(ControllerCC, c, float(i % 128) / 127.0f);
            m.processControl(ControllerCC, c, float(i % 128) / 127.0f);
            m.smoothParameters(r, 64);
            r.writes.clear();
            ++i;
            ++audioRounds;
            // A host's audio thread rests between blocks; two threads that never do could keep the
            // lock from the GUI thread's blocking wait for minutes on a loaded machine.
            if (i % 64 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    };
    std::thread a1(audio, std::ref(first), std::ref(roundsFirst));
    std::thread a2(audio, std::ref(second), std::ref(roundsSecond));
    // Every side keeps going until each has done a good share of work.
    for (int round = 0; round < 200 || roundsFirst.load() < 10000 || roundsSecond.load() < 10000; ++round) {
        first.assign(ControllerCC, round % 16, round % 30);
        second.setLearnParameter(round % 20);
        second.setLearning(round % 2 == 0);
        second.drainAssignmentRequests();
        first.setLearnMin(0.1f);
        if (round % 20 == 5) {
            const juce::String name = "Copy" + juce::String(round);
            second.saveMapAs(name);
            second.deleteCurrentMap();
        }
        if (round % 50 == 10)
            first.selectMap("A");
    }
    stop = true;
    a1.join();
    a2.join();
    EXPECT_TRUE(first.mapRepository().contains("A"));
    EXPECT_TRUE(one.heard.load());
}

} // namespace
} // namespace morvox
