// The editor window built offscreen: geometry of pages and heights, the loop-back bus, notices
// from other threads, and open/close against a playing audio thread.
#include "AFrame.h"
#include "Clock.h"
#include "ControlManager.h"
#include "MorvoxEditor.h"
#include "MorvoxGuiInterface.h"
#include "MorvoxInterface.h"
#include "MorvoxPanel.h"
#include "MorvoxToolbar.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace morvox {
namespace {

struct NoNrpn : MidiNRPNListener {
    void nrpnReceived(int, int) override {}
    void pitchBendRangeReceived(int) override {}
};

class Host final : public EditorHost, LearnPort {
public:
    int32_t getPreference(std::string_view key, int32_t def) override
    {
        return prefs.try_emplace(std::string(key), def).first->second;
    }
    void setPreference(std::string_view key, int32_t value) override { prefs[std::string(key)] = value; }
    bool hostIsFXpansion() override { return fxpansion; }
    bool hostNeedsEditorOffset() override { return false; }
    void viewPosition(int32_t& x, int32_t& y) override
    {
        x = viewX;
        y = viewY;
    }
    bool hostWantsLinearKnobs() override { return linearKnobs; }
    LearnPort* learn() override { return this; }
    void drainAssignmentRequests() override { ++drains; }
    ControlManager* controlManager() override { return manager; }
    void setParameterFromEditor(int32_t id, float value) override { written.emplace_back(id, value); }
    bool sizeWindow(int32_t width, int32_t height) override
    {
        sizes.emplace_back(width, height);
        if (onSize)
            onSize();
        return agrees;
    }

    std::map<std::string, int32_t> prefs;
    ControlManager* manager = nullptr;
    bool fxpansion = false;
    bool linearKnobs = false;
    int32_t viewX = 0;
    int32_t viewY = 0;
    int drains = 0;
    std::vector<std::pair<int32_t, float>> written;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    std::function<void()> onSize;
    bool agrees = true;
};

class EditorWindow : public ::testing::Test {
protected:
    EditorWindow() : scoped(clock) {}

    // Idles past the slow tick and the frame tick.
    void idle()
    {
        clock.advance(60);
        editor->idle();
    }
    int32_t windowHeight() const { return int32_t(editor->cframe()->getHeight()); }

    ManualClock clock;
    ScopedClock scoped;
    Host host;
    std::unique_ptr<MorvoxEditor> editor;
};

// Each row: the stored preferences, then what the editor shows after opening and after each
// step (window height, scroll offset, stored height). The scroll never shows past the panel's end.
TEST_F(EditorWindow, PagesHeightsAndScroll)
{
    struct Step {
        int32_t id;  // 0: open; else a loop-back id followed by an idle
        int32_t height, scroll, stored;
    };
    struct Case {
        const char* name;
        int32_t storedHeight, page;
        std::vector<Step> steps;
        bool hostRefuses = false; // every size, telling the editor as the plug-in does
    };
    const std::vector<Case> cases = {
        {"defaults", -1, -1, {{0, 527, 35, 527}, {274, 527, 551, 527}, {275, 527, 35, 527}, {276, 567, 35, 567}}},
        {"top clamp", 1100, 2, {{0, 1100, 20, 1100}, {276, 1120, 0, 1120}, {276, 1120, 0, 1120}, {273, 527, 35, 1120}}},
        {"bottom clamp", 420, 1, {{0, 527, 551, 420}, {277, 400, 35, 400}, {277, 400, 35, 400}, {275, 400, 35, 400}}},
        {"page 7 opens page 2", 600, 7, {{0, 600, 35, 600}}},
        {"stored height out of range", 5000, 2, {{0, 1120, 0, 1120}}},
        {"negative stored height", -300, 2, {{0, 400, 35, 400}}},
        {"a host that refuses", -1, -1, {{0, 527, 35, 527}, {276, 527, 35, 527}, {276, 527, 35, 527}, {277, 527, 35, 527},
                                         {275, 527, 35, 527}}, true},
        {"a host that refuses the page", 1100, 2, {{0, 1100, 20, 1100}, {273, 1100, 20, 1100}, {277, 1100, 20, 1100}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.prefs.clear();
        if (c.storedHeight != -1)
            host.prefs["windowheight"] = c.storedHeight;
        if (c.page != -1)
            host.prefs["page"] = c.page;
        editor = std::make_unique<MorvoxEditor>(host);
        host.agrees = !c.hostRefuses;
        host.onSize = nullptr;
        if (c.hostRefuses)
            host.onSize = [&] { editor->sizeAnswered(host.sizes.back().second, false); };
        for (const auto& step : c.steps) {
            SCOPED_TRACE(step.id);
            if (step.id == 0) {
                ASSERT_TRUE(editor->open(nullptr));
            } else {
                editor->setParameter(step.id, 1.0f);
                idle();
            }
            EXPECT_EQ(windowHeight(), step.height);
            EXPECT_EQ(editor->scrollOffset(), step.scroll);
            EXPECT_EQ(editor->storedHeight(), step.stored);
            vst2::ERect* rect = nullptr;
            ASSERT_TRUE(editor->getRect(&rect));
            EXPECT_EQ(rect->bottom, step.height);
            EXPECT_EQ(rect->right, 920);
        }
        EXPECT_TRUE(host.prefs["page"] >= 0 && host.prefs["page"] <= 2);
        editor->close();
        EXPECT_EQ(host.prefs["windowheight"], editor->storedHeight());
        editor.reset();
    }
}

// The host's view position places the frame and shows in the reported rectangle; the views keep
// their places inside the frame. The rectangle's 16-bit coordinates hold whatever the host asked.
TEST_F(EditorWindow, ViewPositionPlacesTheFrame)
{
    struct Case {
        int32_t x, y;
        int16_t left, top;
    };
    for (const Case& c : {Case{30, 40, 30, 40}, Case{0, 0, 0, 0}, Case{100000, -100000, 32767 - 920, -32768}}) {
        SCOPED_TRACE(c.x);
        host.viewX = c.x;
        host.viewY = c.y;
        editor = std::make_unique<MorvoxEditor>(host);
        ASSERT_TRUE(editor->open(nullptr));
        vst2::ERect* rect = nullptr;
        ASSERT_TRUE(editor->getRect(&rect));
        EXPECT_EQ(rect->left, c.left);
        EXPECT_EQ(rect->top, c.top);
        EXPECT_EQ(rect->right - rect->left, 920);
        EXPECT_EQ(rect->bottom - rect->top, 527);
        EXPECT_EQ(editor->toolbar()->viewSize().top, 0);
        EXPECT_EQ(editor->frame()->viewSize().top, 27);
        EXPECT_EQ(editor->frame()->viewSize().left, 0);
        editor->close();
    }
}

TEST_F(EditorWindow, PageRequestWaitsForTheNextIdle)
{
    editor = std::make_unique<MorvoxEditor>(host);
    ASSERT_TRUE(editor->open(nullptr));
    editor->setParameter(MorvoxEditor::IdPage1, 1.0f);
    EXPECT_EQ(editor->scrollOffset(), 35);
    idle();
    EXPECT_EQ(editor->scrollOffset(), 551);
    EXPECT_EQ(host.prefs["page"], 1);
}

// Between slow ticks the host's idle calls leave the window alone unless something waits for
// it; an idle window draws nothing, and a notice draws again.
TEST_F(EditorWindow, IdleCallsDoWindowWorkOnlyWhenSomethingChanged)
{
    editor = std::make_unique<MorvoxEditor>(host);
    ASSERT_TRUE(editor->open(nullptr));
    for (int i = 0; i < 30; ++i) // the first draws, the ropes coming to rest
        idle();
    (void)editor->cframe()->takeUpdatedArea();
    for (int i = 0; i < 20; ++i)
        idle();
    EXPECT_TRUE(editor->cframe()->takeUpdatedArea().isEmpty()) << "an idle window drew";

    // A request made 10 ms after a slow tick is done at the next call all the same.
    editor->setParameter(MorvoxEditor::IdPage1, 1.0f);
    clock.advance(10);
    editor->idle();
    EXPECT_EQ(editor->scrollOffset(), 551);

    idle();
    (void)editor->cframe()->takeUpdatedArea();
    editor->setParameter(5, 0.9f);
    idle();
    EXPECT_FALSE(editor->cframe()->takeUpdatedArea().isEmpty()) << "a changed knob was not drawn";
}

// That host sizes its window once: the frame opens 1120 tall and the first idle shrinks it.
TEST_F(EditorWindow, TallOpenResizesAtTheFirstIdle)
{
    host.fxpansion = true;
    host.prefs["page"] = 1;
    editor = std::make_unique<MorvoxEditor>(host);
    ASSERT_TRUE(editor->open(nullptr));
    EXPECT_EQ(windowHeight(), 1120);
    idle();
    EXPECT_EQ(windowHeight(), 527);
    EXPECT_EQ(editor->scrollOffset(), 551);
    ASSERT_FALSE(host.sizes.empty());
    EXPECT_EQ(host.sizes.back(), std::make_pair(920, 527));
}

// A host may close the editor inside its answer to a resize asked on the host's own thread, from
// the height buttons, a page change or the first idle of a tall open: nothing of the closed window
// is touched afterwards (the sanitizer build shows it), and the editor opens again.
TEST_F(EditorWindow, AHostClosingTheEditorInsideAResizeLeavesItClosed)
{
    struct Route {
        const char* name;
        bool fxpansion;
        int32_t id; // 0: none, the first idle resizes
    };
    for (const Route& route : {Route{"taller", false, MorvoxEditor::IdTaller},
                               Route{"shorter", false, MorvoxEditor::IdShorter},
                               Route{"page change", false, MorvoxEditor::IdPage0}, Route{"tall open", true, 0}}) {
        SCOPED_TRACE(route.name);
        host.prefs.clear();
        host.prefs["windowheight"] = 600;
        host.fxpansion = route.fxpansion;
        editor = std::make_unique<MorvoxEditor>(host);
        ASSERT_TRUE(editor->open(nullptr));
        host.sizes.clear();
        host.onSize = [&] { editor->close(); };
        if (route.id != 0)
            editor->setParameter(route.id, 1.0f);
        idle();
        idle();
        host.onSize = nullptr;
        EXPECT_FALSE(editor->isOpen());
        EXPECT_EQ(host.sizes.size(), 1u);
        ASSERT_TRUE(editor->open(nullptr));
        idle();
        editor->close();
    }
}

TEST_F(EditorWindow, LoopBackIdsReachTheirReceivers)
{
    editor = std::make_unique<MorvoxEditor>(host);
    ASSERT_TRUE(editor->open(nullptr));
    MorvoxPanel* panel = editor->panel();
    // From another thread, the skin waits for the GUI's idle.
    std::thread([&] { editor->setParameter(MorvoxEditor::IdSkin, 2.0f); }).join();
    EXPECT_EQ(panel->skin(), 0);
    idle();
    EXPECT_EQ(panel->skin(), 2);
    EXPECT_EQ(host.prefs["skin"], 2);
    editor->setParameter(MorvoxEditor::IdCableAnimation, 1.0f);
    idle();
    EXPECT_FALSE(panel->pointerPush());
    // A highlight notice changes no value: the skin stays.
    editor->setParameter(MorvoxEditor::kHighlightBase + MorvoxEditor::IdSkin, 0.0f);
    idle();
    EXPECT_EQ(panel->skin(), 2);
    // The learn range never reaches the plug-in: it is the range of the assignment being learnt.
    auto* owner = static_cast<MorvoxInterface*>(editor->frame()->getOwner());
    EXPECT_FLOAT_EQ(owner->getParameter(MorvoxInterface::kLearnMinId), 0.0f) << "no control manager";
    NoNrpn nrpn;
    ControlManager manager(nrpn);
    host.manager = &manager;
    owner->startLearn(12);
    owner->assignController(ControllerCC, 7, 12);
    owner->setParameterAutomated(MorvoxInterface::kLearnMaxId, 0.8f);
    owner->setParameterAutomated(MorvoxInterface::kLearnMinId, 0.1f);
    EXPECT_FLOAT_EQ(manager.currentMap()->maxOf(ControllerCC, 7, 12), 0.8f);
    EXPECT_FLOAT_EQ(owner->getParameter(MorvoxInterface::kLearnMaxId), 0.8f);
    EXPECT_FLOAT_EQ(owner->getParameter(MorvoxInterface::kLearnMinId), 0.1f);
    host.manager = nullptr;
    owner->setParameterAutomated(12, 0.25f);
    ASSERT_EQ(host.written.size(), 1u);
    EXPECT_EQ(host.written[0], std::make_pair(12, 0.25f));
    // Knobs drag in the SDK editor's mode, linearly under the hosts that need it.
    editor->setKnobMode(0);
    EXPECT_EQ(MorvoxInterface(host, editor->getKnobMode()).getKnobMode(), 0);
    host.linearKnobs = true;
    EXPECT_EQ(MorvoxInterface(host, editor->getKnobMode()).getKnobMode(), 2);
    host.linearKnobs = false;
    // Reopened, the editor keeps its skin through the preferences.
    editor->close();
    ASSERT_TRUE(editor->open(nullptr));
    EXPECT_EQ(editor->panel()->skin(), 2);
    EXPECT_GT(host.drains, 0);
}

class CountingNotes final : public KeybNoteListener {
public:
    void noteOn(int) override { on.fetch_add(1); }
    void noteOff(int) override { off.fetch_add(1); }
    std::atomic<int> on{0}, off{0};
};

// An audio thread plays notes and writes parameters while the GUI opens, idles and closes the
// editor; run under ThreadSanitizer it shows the hand-over races with nothing.
TEST_F(EditorWindow, AudioThreadAgainstOpenIdleClose)
{
    editor = std::make_unique<MorvoxEditor>(host);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> sent{0};
    std::thread audio([&] {
        int k = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            editor->showNoteOn(36 + k % 48);
            editor->setParameter(k % 265, float(k % 100) / 100.0f);
            editor->setParameter(MorvoxEditor::kHighlightBase + k % 265, 1.0f);
            editor->showNoteOff(36 + k % 48);
            ++k;
            sent.fetch_add(1, std::memory_order_relaxed);
        }
    });
    CountingNotes notes;
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(editor->open(nullptr));
        editor->guiInterface()->setNoteListener(&notes);
        for (int i = 0; i < 3; ++i)
            idle();
        editor->close();
        EXPECT_EQ(editor->panel(), nullptr);
    }
    stop.store(true);
    audio.join();
    EXPECT_GT(sent.load(), 0);
}

// Without a display (here: without GUI support) a host window cannot take the frame.
TEST_F(EditorWindow, OpenInAHostWindowWithoutDisplayFailsCleanly)
{
    editor = std::make_unique<MorvoxEditor>(host);
    EXPECT_FALSE(editor->open(reinterpret_cast<void*>(uintptr_t(0x1234))));
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(editor->cframe(), nullptr);
    editor->setParameter(12, 0.5f);
    editor->showNoteOn(60);
    editor->idle();
    editor->close();
    // And a later offscreen open still works.
    EXPECT_TRUE(editor->open(nullptr));
}

TEST_F(EditorWindow, ScreenshotOfTheDefaultEditor)
{
    editor = std::make_unique<MorvoxEditor>(host);
    ASSERT_TRUE(editor->open(nullptr));
    idle();
    idle();
    const juce::Image& shot = editor->cframe()->backBuffer();
    EXPECT_EQ(shot.getWidth(), 920);
    EXPECT_EQ(shot.getHeight(), 527);
    const juce::File folder(MORVOX_SCREENSHOT_DIR);
    folder.createDirectory();
    juce::MemoryOutputStream png;
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(shot, png));
    ASSERT_TRUE(folder.getChildFile("editor-default.png").replaceWithData(png.getData(), png.getDataSize()));
}

} // namespace
} // namespace morvox
