// The three module panels as built widget trees: every jack and control bound once from the
// layout rows and placed on its slot, the flaps' state machines against a hand-moved clock, the
// curve buttons, the skin looks and the about box.
#include "ACable.h"
#include "AButton.h"
#include "ASwitch.h"
#include "BitmapCache.h"
#include "CableConnectionManager.h"
#include "Cables.h"
#include "Clock.h"
#include "CurveEditors.h"
#include "EditorArtwork.h"
#include "FakeInstrumentInterface.h"
#include "LowerPanels.h"
#include "MorvoxGuiInterface.h"
#include "OnScreenKeyboard.h"
#include "SynthPanel.h"
#include "UserDialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace morvox {
namespace {

class ModulePanels : public ::testing::Test {
protected:
    ModulePanels()
    {
        registerEditorArtwork();
        BitmapCache::addUser();
        owner.setGuiInterface(&gui);
        owner.setConnectionManager(&manager);
        gui.setInstrumentInterface(&owner);
        for (int32_t id = 0; id < ParamCount; ++id)
            if (isCableParam(id))
                owner.values[id] = -1.0f;
    }
    ~ModulePanels() override
    {
        synth.reset();
        sequencer.reset();
        keyboard.reset();
        BitmapCache::removeUser();
    }
    void build()
    {
        synth = std::make_unique<MorvoxSynthPanel>(&owner, &gui);
        sequencer = std::make_unique<MorvoxSequencerPanel>(&owner, &gui);
        keyboard = std::make_unique<MorvoxKeyboardPanel>(&owner, &gui);
    }
    // Idle calls `count` times, `stepMs` apart, answering the effects frame after each.
    std::vector<int32_t> idleEvery(int64_t stepMs, int count)
    {
        std::vector<int32_t> frames;
        for (int i = 0; i < count; ++i) {
            clock.advance(stepMs);
            synth->idle();
            frames.push_back(synth->effectsFrame());
        }
        return frames;
    }

    ManualClock clock;
    ScopedClock useClock{clock};
    FakeInstrumentInterface owner;
    MorvoxGuiInterface gui;
    CableConnectionManager manager{&owner, &gui};
    std::unique_ptr<MorvoxSynthPanel> synth;
    std::unique_ptr<MorvoxSequencerPanel> sequencer;
    std::unique_ptr<MorvoxKeyboardPanel> keyboard;
};

TEST_F(ModulePanels, EveryJackAndControlBoundOnceOnItsSlot)
{
    build();
    std::set<int32_t> outputs;
    std::set<int32_t> inputs;
    int markers = 0;
    APanel* panels[] = {synth.get(), sequencer.get(), keyboard.get()};
    for (size_t p = 0; p < 3; ++p) {
        const auto& layout = layout::kPanels[p];
        SCOPED_TRACE(layout.name);
        const auto& children = panels[p]->children();
        size_t child = 0;
        for (const auto& row : layout.widgets) {
            ASSERT_LT(child, children.size());
            AComponent* c = children[child++].get();
            if (row.kind == layout::Kind::CurveView) {
                EXPECT_NE(dynamic_cast<MorvoxSmallCurveView*>(c), nullptr);
            }
            // On the slot the skins paint for it, inside the panel.
            const layout::Rect r = layout::bounds(row);
            EXPECT_EQ(c->getX(), r.left) << row.id;
            EXPECT_EQ(c->getY(), r.top) << row.id;
            EXPECT_EQ(c->getWidth(), r.width()) << row.id;
            EXPECT_EQ(c->getHeight(), r.height()) << row.id;
            EXPECT_LE(r.right, layout.placement.width());
            EXPECT_LE(r.bottom, layout.placement.height());
            if (auto* out = dynamic_cast<ACableOutput*>(c)) {
                EXPECT_EQ(row.kind, layout::Kind::Output);
                EXPECT_TRUE(outputs.insert(out->getId()).second) << out->getId();
                EXPECT_EQ(out->getColourIndex(), row.colour);
                EXPECT_EQ(out->getFamilies(), 1);
                EXPECT_FALSE(out->getGroupName().empty());
            } else if (auto* in = dynamic_cast<ACableInput*>(c)) {
                EXPECT_TRUE(row.kind == layout::Kind::Input || row.kind == layout::Kind::ModInput);
                EXPECT_TRUE(inputs.insert(in->getId()).second) << in->getId();
                EXPECT_EQ(in->getName(), row.label);
                // Only an input with a default source offers to bypass it.
                const bool normalled = defaultSource(cableJack(in->getId())) >= 0;
                EXPECT_EQ(in->hasDefaultConnection(), normalled) << in->getId();
                using looks::JackLookId;
                const JackLookId look = row.kind == layout::Kind::ModInput ? JackLookId::Modulation
                                        : normalled                        ? JackLookId::Normalled
                                                                           : JackLookId::Plain;
                EXPECT_EQ(in->getLook(), gui.getJackLook(lookIndex(look)));
                markers += normalled ? 1 : 0;
            }
        }
        // Then the panel's own hit zones.
        for (; child < children.size(); ++child)
            EXPECT_NE(dynamic_cast<AHitZone*>(children[child].get()), nullptr);
    }
    EXPECT_EQ(outputs.size(), 57u);
    EXPECT_EQ(inputs.size(), 72u);
    EXPECT_EQ(markers, 38);  // the inputs with a default source
    EXPECT_EQ(inputs.count(ParamInPwmOsc1), 0u);
    for (int32_t id = 0; id < ParamCount; ++id)
        if (isCableParam(id) && id != ParamInPwmOsc1) {
            EXPECT_EQ(inputs.count(id), 1u) << id;
        }

    // Every parameter has exactly one widget following it (the four curves: the small curve view),
    // except those the front panel leaves out and those of the toolbar.
    const std::set<int32_t> unbound = {ParamWidthOsc1, ParamAmountPwmOsc1, ParamModulationWheel, ParamSynchroOsc2,
                                       ParamSynchroOsc3, ParamSelectDcRingmod, ParamSelectHqRingmod, ParamOnDelay,
                                       ParamOnChorus, ParamPortamentoDefault, ParamInPwmOsc1,
                                       254, 256, 257, 258, 264};
    for (int32_t id = 0; id < ParamCount; ++id) {
        EXPECT_EQ(gui.receptorCount(id), unbound.count(id) ? 0u : 1u) << id;
    }
    // The jacks are listed by the connection manager under their module.
    EXPECT_EQ(manager.findInputConnectedTo(OUTPUT_FILTER), -1);
    owner.values[ParamInAudio1Vca] = float(OUTPUT_FILTER);
    EXPECT_EQ(manager.findInputConnectedTo(OUTPUT_FILTER), ParamInAudio1Vca);
}

TEST_F(ModulePanels, PanelsLeaveTheGuiAsTheyFoundIt)
{
    const size_t before = gui.receptorCount();
    build();
    synth.reset();
    sequencer.reset();
    keyboard.reset();
    EXPECT_EQ(gui.receptorCount(), before);
    EXPECT_EQ(gui.getNoteListener(), nullptr);
}

TEST_F(ModulePanels, EffectsFlapOpensFrameByFrameFromTheStoredState)
{
    owner.values[MorvoxSynthPanel::kEffectsFlapId] = 1.0f;
    build();
    for (AComponent* c : synth->effectsControls())
        EXPECT_TRUE(c->isEnabled());
    EXPECT_EQ(synth->effectsFrame(), 0);
    // The first idle only starts the clock; then one frame every 60 ms call.
    EXPECT_EQ(idleEvery(60, 10), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 8}));
    EXPECT_EQ(synth->effectsDirection(), 0);

    // A program closes it after it stood open a while: the controls go at once, the flap at the
    // next idle in one jump.
    clock.advance(1000);
    gui.notifyParameterChanged(MorvoxSynthPanel::kEffectsFlapId, 0.0f);
    for (AComponent* c : synth->effectsControls())
        EXPECT_FALSE(c->isEnabled());
    EXPECT_EQ(idleEvery(10, 1), (std::vector<int32_t>{0}));
}

TEST_F(ModulePanels, EffectsFlapClicksAnimateAndReverse)
{
    build();
    idleEvery(100, 3);  // the closed flap settles
    ASSERT_EQ(synth->effectsFrame(), 0);
    synth->hitZoneClicked(0);
    EXPECT_EQ(owner.calls.back(), (FakeInstrumentInterface::Call{"set", MorvoxSynthPanel::kEffectsFlapId, 1.0f}));
    // The flap moves only when the write comes back.
    EXPECT_EQ(synth->effectsDirection(), 0);
    gui.notifyParameterChanged(MorvoxSynthPanel::kEffectsFlapId, 1.0f);
    // 160 ms apart: two frames per call; the click restarted the clock.
    EXPECT_EQ(idleEvery(160, 3), (std::vector<int32_t>{0, 2, 4}));
    synth->hitZoneClicked(0);
    EXPECT_EQ(owner.calls.back().value, 0.0f);
    gui.notifyParameterChanged(MorvoxSynthPanel::kEffectsFlapId, 0.0f);
    EXPECT_EQ(idleEvery(100, 3), (std::vector<int32_t>{4, 3, 2}));
    // A long pause jumps ten steps and clamps.
    EXPECT_EQ(idleEvery(1000, 1), (std::vector<int32_t>{0}));
    EXPECT_EQ(synth->effectsDirection(), 0);
}

// The jack menus list the outputs a user can reach: a menu first opened while the tracking flap
// was closed gains the tracking outputs when the flap opens, and loses them when it closes.
TEST_F(ModulePanels, JackMenusFollowTheTrackingFlap)
{
    build();
    ACableInput* filterIn = nullptr;
    for (const auto& child : synth->children())
        if (auto* in = dynamic_cast<ACableInput*>(child.get()); in != nullptr && in->getId() == ParamInAudio1Filter)
            filterIn = in;
    ASSERT_NE(filterIn, nullptr);
    const auto groups = [&] {
        COptionMenu* connect = manager.inputMenuFor(filterIn)->getSubMenu(0);
        std::set<std::string> names;
        for (int32_t i = 0; i < connect->getNbEntries(); ++i)
            names.insert(connect->getEntryText(i));
        return names;
    };
    EXPECT_EQ(groups().count("Tracking"), 0u);
    EXPECT_EQ(groups().count("OSC1"), 1u);
    synth->hitZoneClicked(1);
    EXPECT_EQ(groups().count("Tracking"), 1u);
    for (int i = 0; i < 12; ++i) {
        clock.advance(100);
        synth->idle();
    }
    ASSERT_TRUE(synth->trackingFlapOpen());
    synth->hitZoneClicked(1);
    EXPECT_EQ(groups().count("Tracking"), 0u);
}

TEST_F(ModulePanels, TrackingFlapStaysOpenWhileItsJacksArePatched)
{
    build();
    for (AComponent* c : synth->trackingControls())
        EXPECT_FALSE(c->isEnabled());
    // A program patches "In 2": the next idles open the flap.
    owner.values[ParamIn2Tracking] = float(OUTPUT_SAW_OSC1);
    for (int i = 0; i < 12; ++i) {
        clock.advance(100);
        synth->idle();
    }
    EXPECT_TRUE(synth->trackingFlapOpen());
    EXPECT_EQ(synth->trackingFrame(), 8);
    for (AComponent* c : synth->trackingControls())
        EXPECT_TRUE(c->isEnabled());
    synth->hitZoneClicked(1);
    EXPECT_EQ(synth->trackingDirection(), 0);
    // A tracking output feeding any input counts too.
    owner.values[ParamIn2Tracking] = -1.0f;
    owner.values[ParamInAudio1Filter] = float(OUTPUT_3_TRACKING);
    EXPECT_FALSE(synth->trackingJacksFree());
    synth->hitZoneClicked(1);
    EXPECT_EQ(synth->trackingDirection(), 0);
    owner.values[ParamInAudio1Filter] = -1.0f;
    synth->hitZoneClicked(1);
    EXPECT_EQ(synth->trackingDirection(), -1);
    for (AComponent* c : synth->trackingControls())
        EXPECT_FALSE(c->isEnabled());
    // Clicked again while closing: it keeps closing; once closed, a click opens it.
    synth->hitZoneClicked(1);
    EXPECT_EQ(synth->trackingDirection(), -1);
    for (int i = 0; i < 12; ++i) {
        clock.advance(100);
        synth->idle();
    }
    EXPECT_FALSE(synth->trackingFlapOpen());
    EXPECT_EQ(synth->trackingFrame(), 0);
    synth->hitZoneClicked(1);
    EXPECT_EQ(synth->trackingDirection(), 1);
}

TEST_F(ModulePanels, SkinLooksAndCurveButtons)
{
    build();
    struct Case {
        float value;
        int32_t lampLook;
        int32_t switchLook;
    };
    for (const Case& c : {Case{1.0f, 2, 11}, Case{2.0f, 2, 12}, Case{0.0f, 1, 10}, Case{7.0f, 1, 10}}) {
        SCOPED_TRACE(c.value);
        gui.notifyParameterChanged(MorvoxSynthPanel::kSkinId, c.value);
        ASSERT_EQ(synth->skinLamps().size(), 4u);
        ASSERT_EQ(synth->skinSwitches().size(), 4u);
        for (ALamp* lamp : synth->skinLamps())
            EXPECT_EQ(lamp->getLook(), gui.getSwitchLook(c.lampLook));
        for (ASwitch* s : synth->skinSwitches())
            EXPECT_EQ(s->getLook(), gui.getSwitchLook(c.switchLook));
    }
    // The third curve button asks for curve 2 through the plug-in; the echo opens the window.
    AButton* third = nullptr;
    for (AComponent* c : synth->trackingControls())
        if (auto* b = dynamic_cast<AButton*>(c); b != nullptr && b->getTag() == 2)
            third = b;
    ASSERT_NE(third, nullptr);
    synth->buttonPressed(third, kLButton);
    EXPECT_EQ(owner.calls.back(), (FakeInstrumentInterface::Call{"set", 270, 1.0f}));
    gui.notifyParameterChanged(270, 1.0f);
    EXPECT_EQ(synth->requestedCurve(), 2);
    gui.notifyParameterChanged(267, 1.0f);
    EXPECT_EQ(synth->requestedCurve(), -1);
    EXPECT_EQ(synth->curveWindowRequests(), 2);
    // One window, kept on the curve it showed last.
    ASSERT_NE(synth->curveWindow(), nullptr);
    EXPECT_EQ(synth->getOpenWindow(), synth->curveWindow());
    EXPECT_EQ(synth->curveWindow()->editor()->selectedCurve(), 2);
    EXPECT_EQ(synth->curveWindow()->getX(), 150);
    EXPECT_EQ(synth->curveWindow()->getY(), 150);
}

class RecordingDialogs final : public UserDialogs {
public:
    std::optional<std::string> chooseFileToOpen(const std::string&, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<std::string> chooseFileToSave(const std::string&, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    void showMessage(Icon icon, const std::string& title, const std::string& message) override
    {
        shown.push_back({icon, title, message});
    }
    bool confirm(Icon, const std::string&, const std::string&, const std::string&, const std::string&) override
    {
        return false;
    }
    struct Shown {
        Icon icon;
        std::string title;
        std::string message;
    };
    std::vector<Shown> shown;
};

TEST_F(ModulePanels, AboutZoneShowsTheBuild)
{
    build();
    RecordingDialogs dialogs;
    ScopedUserDialogs use(dialogs);
    EXPECT_TRUE(keyboard->onMouseDown(852, 44, kLButton));
    keyboard->onMouseUp(852, 44);
    keyboard->onMouseDown(772, 20, kLButton);  // just outside
    keyboard->onMouseUp(772, 20);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].icon, UserDialogs::Icon::Info);
    EXPECT_EQ(dialogs.shown[0].title, "Morvox");
    const std::string& text = dialogs.shown[0].message;
    EXPECT_NE(text.find("   64-bit\n\""), std::string::npos) << text;
    EXPECT_EQ(text.back(), ')');
}

// The on-screen keyboard on its own.
class Keyboard : public ModulePanels {
protected:
    Keyboard() : keys(&owner, &gui) { keys.setBounds(200, 57, layout::kKeyboardWidth, layout::kKeyboardHeight); }
    MorvoxKeyboardComponent keys;
};

TEST_F(Keyboard, HitTable)
{
    struct Case {
        int x, y, note;
    };
    for (const Case& c : {Case{0, 125, 36}, Case{692, 125, 84}, Case{346, 74, 60}, Case{346, 73, 58}, Case{100, 50, 42},
                          Case{0, 0, 37}, Case{-500, 125, 36}, Case{5000, 0, 84}}) {
        EXPECT_EQ(MorvoxKeyboardComponent::keyAt(c.x, c.y, 693, 126), c.note) << c.x << ", " << c.y;
    }
    // The white keys along the near row change at these columns.
    int previous = MorvoxKeyboardComponent::keyAt(338, 120, 693, 126);
    std::vector<int> changes;
    for (int x = 339; x < 440; ++x) {
        const int note = MorvoxKeyboardComponent::keyAt(x, 120, 693, 126);
        if (note != previous)
            changes.push_back(x);
        previous = note;
    }
    EXPECT_EQ(changes, (std::vector<int>{339, 363, 387, 410, 434}));
}

TEST_F(Keyboard, DragPlaysALegatoRun)
{
    keys.onMouseDown(346, 120, kLButton);
    for (int x = 347; x <= 420; ++x)
        keys.onMouseDragged(x, 120, kLButton);
    keys.onMouseUp(420, 120);
    using Call = FakeInstrumentInterface::Call;
    const std::vector<Call> expected = {{"note", 60, 64}, {"note", 60, 0}, {"note", 62, 64}, {"note", 62, 0},
                                        {"note", 64, 64}, {"note", 64, 0}, {"note", 65, 64}, {"note", 65, 0}};
    EXPECT_EQ(owner.calls, expected);
}

TEST_F(Keyboard, KeysLightFromReportedNotes)
{
    EXPECT_EQ(gui.getNoteListener(), &keys);
    const auto& strips = layout::kKeyStrips;
    gui.showNoteOn(40);
    EXPECT_EQ(keys.frameOf(strips[1]), 1);
    EXPECT_EQ(keys.frameOf(strips[2]), 4);
    gui.showNoteOff(40);
    gui.showNoteOn(41);
    EXPECT_EQ(keys.frameOf(strips[2]), 3);
    EXPECT_EQ(keys.frameOf(strips[3]), 4);
    gui.showNoteOff(41);
    // Stored outside the drawn range; ignored outside MIDI.
    keys.noteOn(100);
    EXPECT_TRUE(keys.isLit(100));
    keys.noteOn(130);
    keys.noteOn(-1);
    EXPECT_FALSE(keys.isLit(130));
    // On and off between two idles: dark, but redrawn once.
    keys.idle();
    keys.setUpToDate(true);
    keys.noteOn(60);
    keys.noteOff(60);
    EXPECT_FALSE(keys.isLit(60));
    keys.idle();
    EXPECT_FALSE(keys.isUpToDate());
    keys.setUpToDate(true);
    keys.idle();
    EXPECT_TRUE(keys.isUpToDate());
}

} // namespace
} // namespace morvox
