/*
 * Runs the editor against two fakes: a host that keeps preferences in a map and counts drain
 * calls, and a set of views that records what it is told. Each test acts on the editor and then
 * reads the result back from those records or from the editor's getters. State builds up within a
 * test, so the order of its calls matters: what is sent before the views are attached or after
 * closing starts must not show up in the lists.
 */
#include "MorvoxEditor.h"

#include "VstGuiTypes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace morvox {
namespace {

// LearnPort is a private base here, so code outside the class gets at it only through learn().
class FakeHost final : public EditorHost, LearnPort {
public:
    int32_t getPreference(std::string_view key, int32_t def) override
    {
        // try_emplace stores the default only when the key is absent, so a first read leaves an
        // entry behind. That is why at() finds both keys after construction.
        return prefs.try_emplace(std::string(key), def).first->second;
    }
    void setPreference(std::string_view key, int32_t value) override { prefs[std::string(key)] = value; }
    bool hostIsFXpansion() override { return fxpansion; }
    bool hostNeedsEditorOffset() override { return offset; }
    LearnPort* learn() override { return this; }
    void drainAssignmentRequests() override { ++drains; }
    ControlManager* controlManager() override { return nullptr; }

    std::map<std::string, int32_t> prefs;
    bool fxpansion = false;
    bool offset = false;
    int drains = 0;
};

class FakeViews final : public EditorViews {
public:
    void notifyParameterChanged(int32_t id, float value) override { changed.emplace_back(id, value); }
    void notifyHighlight(int32_t id, float value) override { highlighted.emplace_back(id, value); }
    void showNoteOn(int32_t note) override { notes.push_back(note); }
    // A note off is kept as the negated number, so one list shows both kinds and their order: 60
    // on, then off, reads 60, -60.
    void showNoteOff(int32_t note) override { notes.push_back(-note); }
    std::vector<std::pair<int32_t, float>> changed, highlighted;
    std::vector<int32_t> notes;
};

TEST(MorvoxEditor, ConstructionReadsAndStoresItsPreferences)
{
    FakeHost host;
    MorvoxEditor editor(host);
    EXPECT_EQ(host.prefs.at("windowheight"), 527);
    EXPECT_EQ(host.prefs.at("page"), 2);
    EXPECT_EQ(editor.height(), 527);
    EXPECT_EQ(editor.rect().right, 920);
    EXPECT_EQ(editor.rect().bottom, 527);

    FakeHost tall;
    tall.prefs = {{"windowheight", 800}, {"page", 2}};
    tall.offset = true;
    // Page 2 keeps the stored height, and the host's offset adds 25 to the bottom edge: 800 + 25 =
    // 825.
    EXPECT_EQ(MorvoxEditor(tall).rect().bottom, 825);
    tall.prefs["page"] = 0;
    EXPECT_EQ(MorvoxEditor(tall).height(), 527) << "pages 0 and 1 use the compact height";

    FakeHost fx;
    fx.fxpansion = true;
    // Empty preferences gave 527 for the plain host above; with this flag set the same start gives
    // 1120.
    EXPECT_EQ(MorvoxEditor(fx).height(), 1120);
}

// Keys the host forwards reach the tree of an open window only (the cable panel takes Delete);
// one that nothing in the tree takes is answered unused.
TEST(MorvoxEditor, HostKeysReachOnlyAnOpenWindow)
{
    FakeHost host;
    MorvoxEditor editor(host);
    vst2::VstKeyCode key;
    key.virt = VKEY_DELETE;
    EXPECT_FALSE(editor.onKeyDown(key));
    ASSERT_TRUE(editor.open(nullptr));
    EXPECT_TRUE(editor.onKeyDown(key));
    key.virt = 0;
    key.character = 'q';
    EXPECT_FALSE(editor.onKeyDown(key));
    EXPECT_FALSE(editor.onKeyUp(key));
    // The closing flag alone turns keys away, even the Delete that was taken a moment ago with the
    // same window.
    editor.setClosing(true);
    key.virt = VKEY_DELETE;
    EXPECT_FALSE(editor.onKeyDown(key));
    editor.setClosing(false);
    editor.close();
}

TEST(MorvoxEditor, ParametersReachTheViewsAndHighlightsAreSplitOff)
{
    FakeHost host;
    FakeViews views;
    MorvoxEditor editor(host);
    editor.setParameter(5, 0.25f);  // closed: nothing to tell
    editor.attachViews(&views);
    editor.setParameter(5, 0.5f);
    // Ids from this range arrive as highlights with the base taken off: 100042 - 100000 = 42.
    editor.setParameter(100042, 1.0f);
    editor.showNoteOn(60);
    editor.showNoteOff(60);
    // From here on nothing may be added to the lists; the exact comparisons below would catch
    // parameter 6 or note 61.
    editor.setClosing(true);
    editor.setParameter(6, 1.0f);
    editor.showNoteOn(61);
    EXPECT_EQ(views.changed, (std::vector<std::pair<int32_t, float>>{{5, 0.5f}}));
    EXPECT_EQ(views.highlighted, (std::vector<std::pair<int32_t, float>>{{42, 1.0f}}));
    EXPECT_EQ(views.notes, (std::vector<int32_t>{60, -60}));
    EXPECT_FALSE(editor.onWheel(1.0f));
}

TEST(MorvoxEditor, PageRequestsWaitForTheNextIdle)
{
    FakeHost host;
    MorvoxEditor editor(host);
    // The request is only marked as pending, so the page stays at its default of 2 until idle()
    // switches it and stores it.
    editor.setParameter(MorvoxEditor::IdPage1, 1.0f);
    EXPECT_EQ(editor.page(), 2);
    EXPECT_TRUE(editor.pageRequestPending());
    editor.idle();
    EXPECT_EQ(editor.page(), 1);
    EXPECT_EQ(host.prefs.at("page"), 1);
    EXPECT_FALSE(editor.pageRequestPending());
    EXPECT_EQ(host.drains, 1);
    editor.setClosing(true);
    editor.idle();
    EXPECT_EQ(host.drains, 1);
}

TEST(MorvoxEditor, HeightStepsStayWithinTheirLimits)
{
    FakeHost host;
    // Starting 20 below the limit shows the step up ending at 1120; it also moves the editor from
    // page 0 to page 2.
    host.prefs = {{"windowheight", 1100}, {"page", 0}};
    MorvoxEditor editor(host);
    editor.setParameter(MorvoxEditor::IdTaller, 1.0f);
    EXPECT_EQ(editor.storedHeight(), 1120);
    EXPECT_EQ(editor.page(), 2);
    EXPECT_EQ(host.prefs.at("page"), 2);
    EXPECT_EQ(host.prefs.at("windowheight"), 1120);
    // The way down is 1120 - 400 = 720, so thirty steps reach the floor if each is at least 24;
    // further steps must leave it at 400.
    for (int i = 0; i < 30; ++i)
        editor.setParameter(MorvoxEditor::IdShorter, 1.0f);
    EXPECT_EQ(editor.storedHeight(), 400);
    EXPECT_EQ(host.prefs.at("windowheight"), 400);
}

} // namespace
} // namespace morvox
