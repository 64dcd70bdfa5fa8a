/*
 * Checks the control map by itself: how a parameter moves between controllers, how a controller's
 * value is scaled into the smoother, how queued assignment requests are drained, and what loading
 * and saving make of good, damaged and foreign files. A map is changed through its own calls and
 * read back from both sides, by controller through its entries and by parameter through
 * controllerOf and typeOf. Values sent by processControl show up as targets in a
 * ParameterSmoother. The file tests write into a data folder and compare the map and the load
 * report.
 */
#include "ControlMap.h"

#include "LoadTimeGlobals.h"
#include "TestDataFolder.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace morvox {
namespace {

// What processControl sets, read back from a smoother that holds the parameters.
float targetOf(const ParameterSmoother& s, int32_t param)
{
    // -1 marks a parameter the smoother does not hold; the targets these tests expect lie between
    // 0 and 1, so the two cannot be confused.
    const auto* e = s.find(param);
    return e ? e->target : -1.0f;
}

TEST(ControlMap, AssignMovesAParameterAndKeepsARangeOnTheSameKey)
{
    ControlMap map(0, "m");
    map.assign(ControllerCC, 7, 12);
    map.setMin(ControllerCC, 7, 12, 0.2f);
    map.setMax(ControllerCC, 7, 12, 0.8f);
    map.assign(ControllerCC, 7, 12); // the same key: the range stays
    EXPECT_EQ(map.minOf(ControllerCC, 7, 12), 0.2f);
    EXPECT_EQ(map.maxOf(ControllerCC, 7, 12), 0.8f);

    map.assign(ControllerCC, 9, 12); // another key: moved, with the full range
    EXPECT_EQ(map.entries().size(), 1u);
    EXPECT_EQ(map.controllerOf(12), 9);
    EXPECT_EQ(map.typeOf(12), ControllerCC);
    EXPECT_FALSE(map.isAssigned(ControllerCC, 7, 12));
    EXPECT_EQ(map.minOf(ControllerCC, 9, 12), 0.0f);
    EXPECT_EQ(map.maxOf(ControllerCC, 9, 12), 1.0f);

    map.unassign(12);
    map.unassign(12); // nothing there: nothing changes
    EXPECT_EQ(map.controllerOf(12), -1);
    EXPECT_EQ(map.typeOf(12), 0);
    EXPECT_FALSE(map.hasParameter(12));
    // With no entry left, the range reads as the full 0 to 1, the same as after a fresh
    // assignment.
    EXPECT_EQ(map.minOf(ControllerCC, 9, 12), 0.0f);
    EXPECT_EQ(map.maxOf(ControllerCC, 9, 12), 1.0f);
}

TEST(ControlMap, ProcessControlScalesEveryParameterOfTheControllerInOrder)
{
    ControlMap map(0, "m");
    map.assign(ControllerCC, 7, 13);
    map.assign(ControllerCC, 7, 12);
    map.assign(ControllerNRPN, 259, 40);
    map.setMin(ControllerCC, 7, 12, 1.0f); // inverted range
    map.setMax(ControllerCC, 7, 12, 0.0f);
    const auto [first, last] = map.entries().equal_range({ControllerCC, 7});
    ASSERT_EQ(std::distance(first, last), 2);
    EXPECT_EQ(first->second.param, 13); // in the order of assignment
    ParameterSmoother s;
    for (int32_t p : {12, 13, 40})
        s.add(p);
    map.processControl(&s, ControllerCC, 7, 0.25f);
    EXPECT_EQ(targetOf(s, 13), 0.25f);
    // An inverted range runs downwards: 1 + 0.25 * (0 - 1) = 0.75.
    EXPECT_EQ(targetOf(s, 12), 0.75f);
    EXPECT_FALSE(s.find(40)->active);
    map.processControl(nullptr, ControllerCC, 7, 0.5f); // no smoother: nothing to set

    // Another thread holding the lock: the value is dropped, not waited for.
    std::promise<void> held, done;
    // The lock must be held by another thread: CriticalSection can be taken again by the thread
    // that has it, as the repository does, so holding it here would not get in the way. The two
    // promises fix the order: locked, then processControl, then released.
    std::thread holder([&] {
        const std::lock_guard<CriticalSection> lock(controlMapLock);
        held.set_value();
        done.get_future().wait();
    });
    held.get_future().wait();
    // If this waited for the lock the test would hang, since done is set after it.
    map.processControl(&s, ControllerCC, 7, 1.0f);
    done.set_value();
    holder.join();
    EXPECT_EQ(targetOf(s, 13), 0.25f);
}

TEST(ControlMap, ClearAndUnassignControllerRemoveReverseEntries)
{
    ControlMap map(0, "m");
    map.assign(ControllerCC, 7, 1);
    map.assign(ControllerCC, 7, 2);
    map.assign(ControllerCC, 8, 3);
    // With -1 for the parameter, both parameters of the controller go, 1 and 2.
    map.unassignController(ControllerCC, 7, -1);
    EXPECT_EQ(map.controllerOf(1), -1);
    EXPECT_EQ(map.controllerOf(2), -1);
    EXPECT_EQ(map.controllerOf(3), 8);
    map.clear();
    EXPECT_TRUE(map.entries().empty());
    // Moving the parameter after clear shows that no old link from parameter 3 is left: one entry
    // remains, on controller 9.
    map.assign(ControllerCC, 8, 3);
    map.assign(ControllerCC, 9, 3);
    EXPECT_EQ(map.controllerOf(3), 9);
    EXPECT_EQ(map.entries().size(), 1u);
}

TEST(ControlMap, RingKeepsSixteenRequestsAndDrainsThemInOrder)
{
    ControlMap map(0, "m");
    for (int i = 0; i < 17; ++i)
        map.pushAssignmentRequest(ControllerCC, i, 100 + i, 0.5f);
    ParameterSmoother s;
    // Draining carries out the assignments and also adds the parameters to the smoother, which was
    // empty and holds 16 afterwards.
    map.drainAssignmentRequests(&s);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(map.controllerOf(100 + i), i);
    EXPECT_EQ(map.controllerOf(116), -1); // the 17th was dropped
    EXPECT_EQ(s.size(), 16u);
    EXPECT_FALSE(map.hasPendingRequests());

    // Requests for one parameter: the later one wins. A copy takes the queued ones along.
    map.pushAssignmentRequest(ControllerCC, 20, 1, 0.0f);
    map.pushAssignmentRequest(ControllerNRPN, 300, 1, 0.0f);
    ControlMap copy(map);
    // A null smoother does not stop the assignments. The copy has its own queue, so draining it
    // leaves the original's two requests pending.
    copy.drainAssignmentRequests(nullptr);
    EXPECT_EQ(copy.controllerOf(1), 300);
    EXPECT_EQ(copy.typeOf(1), ControllerNRPN);
    EXPECT_TRUE(map.hasPendingRequests());
}

class ControlMapFile : public ::testing::Test {
protected:
    juce::File file(const std::string& name) const
    {
        return juce::File(juce::String((data.path() / name).string()));
    }
    juce::File write(const std::string& name, const std::string& text) const
    {
        data.put(name, text);
        return file(name);
    }
    ScopedDataFolder data;
};

TEST_F(ControlMapFile, RoundTripOfControllersAndNrpns)
{
    std::filesystem::create_directories(data.path());
    ControlMap map(2, "Live");
    map.assign(ControllerCC, 7, 12);
    map.assign(ControllerNRPN, 259, 40);
    map.assign(ControllerNRPN, 259, 41);
    map.assign(ControllerNRPN, kLastNrpnController, 42);
    // A minimum above the maximum must come back as it is, not swapped.
    map.setMin(ControllerNRPN, 259, 41, 0.2f);
    map.setMax(ControllerNRPN, 259, 41, 0.1f);
    ASSERT_TRUE(map.save(file("Live.xml")));

    const std::string text = data.get("Live.xml");
    EXPECT_NE(text.find("encoding=\"UTF-8\""), std::string::npos);
    EXPECT_NE(text.find("<control type=\"nrpn\" id=\"16511\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<control type=\"cc\" id=\"7\">"), std::string::npos) << text;

    ControlMap loaded(-1, {});
    const auto report = loaded.load(file("Live.xml"));
    EXPECT_TRUE(report.parsed);
    EXPECT_TRUE(report.problems.isEmpty()) << report.problems.joinIntoString("\n");
    EXPECT_EQ(loaded.id(), 2);
    EXPECT_EQ(loaded.name(), "Live");
    // Asserted, not just expected: the loop below steps both iterators together, and more loaded
    // entries would take the other one past its end.
    ASSERT_EQ(loaded.entries().size(), map.entries().size());
    auto a = map.entries().begin();
    for (auto b = loaded.entries().begin(); b != loaded.entries().end(); ++a, ++b) {
        EXPECT_EQ(a->first, b->first);
        EXPECT_EQ(a->second.param, b->second.param);
        // Compared exactly, so the text must hold enough digits to give back the same float.
        EXPECT_EQ(a->second.min, b->second.min);
        EXPECT_EQ(a->second.max, b->second.max);
    }
    EXPECT_EQ(loaded.controllerOf(42), kLastNrpnController);

    ControlMap empty(3, "Empty");
    ASSERT_TRUE(empty.save(file("Empty.xml")));
    ControlMap back(-1, {});
    back.load(file("Empty.xml"));
    EXPECT_EQ(back.id(), 3);
    EXPECT_TRUE(back.entries().empty());
}

TEST_F(ControlMapFile, FilesThatAreNotXmlLeaveTheMapAsItWas)
{
    ControlMap map(5, "Keep");
    map.assign(ControllerCC, 1, 2);
    // One file breaks off unclosed, the other does not exist. The name x in the broken one must
    // not reach the map.
    for (const juce::File& f : {write("broken.xml", "<map name=\"x\"><map name=\"map\">"), file("missing.xml")}) {
        const auto report = map.load(f);
        EXPECT_FALSE(report.parsed);
        EXPECT_EQ(report.problems.size(), 1);
        EXPECT_EQ(map.id(), 5);
        EXPECT_EQ(map.name(), "Keep");
        EXPECT_EQ(map.controllerOf(2), 1);
    }
}

// Hand-edited files: what is sound loads, every problem is reported.
TEST_F(ControlMapFile, HandEditedErrorsLoadWhatIsSoundAndReportTheRest)
{
    // Element and attribute names may be in capitals, as MAP, NAME and ID show, but the value
    // "map" must match exactly: the inner map named "Map" is reported and its param 19 left out.
    const auto f = write("hand.xml", R"(<?xml version="1.0"?>
<MAP NAME="Hand" ID="4">
  <map name="map">
    <control type="cc" id="7"><entry param="12"/></control>
    <control type="cc" id="8"><entry param="13" min="0.9" max="0.1"/></control>
    <control type="cc" id="9"><entry param="999"/><entry param="x"/><entry param="14" min="abc" max="1.5"/></control>
    <control type="cc" id="200"><entry param="15"/></control>
    <control type="nrpn" id="5"><entry param="16"/></control>
    <control type="pitch" id="3"><entry param="17"/></control>
    <control type="cc"><entry param="18"/></control>
    <control type="cc" id="10"><entry param="12" min="0.5"/></control>
  </map>
  <map name="Map"><control type="cc" id="11"><entry param="19"/></control></map>
  <map name="map"><control type="nrpn" id="300"><entry param="20"/></control></map>
</MAP>)");
    ControlMap map(-1, {});
    const auto report = map.load(f);
    EXPECT_TRUE(report.parsed);
    EXPECT_EQ(map.name(), "Hand");
    EXPECT_EQ(map.id(), 4);
    // Sound entries, the inverted range kept, the missing ends of a range 0 and 1.
    EXPECT_EQ(map.controllerOf(13), 8);
    EXPECT_EQ(map.minOf(ControllerCC, 8, 13), 0.9f);
    EXPECT_EQ(map.maxOf(ControllerCC, 8, 13), 0.1f);
    EXPECT_EQ(map.controllerOf(14), 9);
    // The minimum abc is no number and ends up as 0; the maximum 1.5 is out of range and ends up
    // as 1. The entry itself still loads.
    EXPECT_EQ(map.minOf(ControllerCC, 9, 14), 0.0f);
    EXPECT_EQ(map.maxOf(ControllerCC, 9, 14), 1.0f);
    EXPECT_EQ(map.controllerOf(20), 300); // a second inner map named "map" counts too
    // The later of two controllers of a parameter holds, with its range.
    EXPECT_EQ(map.controllerOf(12), 10);
    EXPECT_EQ(map.minOf(ControllerCC, 10, 12), 0.5f);
    EXPECT_EQ(map.maxOf(ControllerCC, 10, 12), 1.0f);
    // What is not sound is left out.
    for (int32_t p : {15, 16, 17, 18, 19, 999})
        EXPECT_EQ(map.controllerOf(p), -1) << p;
    const juce::String all = report.problems.joinIntoString("\n");
    // The quotes matter: a bare 5 would already be found in 1.5.
    for (const char* expected : {"999", "\"x\"", "abc", "1.5", "\"200\"", "\"5\"", "\"pitch\"", "\"Map\"",
                                 "param 12 is mapped more than once"})
        EXPECT_TRUE(all.contains(expected)) << expected << " not in:\n" << all;
    // One line for each of 999, x, abc, 1.5, id 200, nrpn id 5, pitch, the control without an id,
    // the inner "Map" and the repeated param 12.
    EXPECT_EQ(report.problems.size(), 10) << all;
}

TEST_F(ControlMapFile, OtherRootsLoadNothing)
{
    // Starts at -1, so that the 0 below shows the unreadable attribute did set an id. The
    // repository would keep 0 if it is free, whereas it replaces a negative id.
    ControlMap map(-1, {});
    const auto report = map.load(write("other.xml", R"(<config name="N" id="x"><map name="map"/></config>)"));
    EXPECT_TRUE(report.parsed);
    EXPECT_EQ(map.name(), "N");
    EXPECT_EQ(map.id(), 0); // not a number
    EXPECT_TRUE(map.entries().empty());
    EXPECT_EQ(report.problems.size(), 2);
}

} // namespace
} // namespace morvox
