#include "MorvoxToolbar.h"

#include "Clock.h"
#include "EditorHost.h"
#include "MorvoxGuiInterface.h"
#include "MorvoxInterface.h"
#include "PresetLibraryFixture.h"
#include "ScriptedUserDialogs.h"
#include "TestInstrument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvox {
namespace {

using namespace morvox::testing;

class ToolbarHost final : public EditorHost, PresetPort
{
public:
    explicit ToolbarHost(TestInstrument& instrument) : instrument_(instrument) {}
    int32_t getPreference(std::string_view, int32_t def) override { return def; }
    void setPreference(std::string_view, int32_t) override {}
    bool hostIsFXpansion() override { return false; }
    bool hostNeedsEditorOffset() override { return false; }
    VstInstInterface* instrument() override { return &instrument_; }
    PresetPort* presets() override { return this; }
    void reloadPresetsIfModified() override {}
    int32_t saveAsNewBank() override
    {
        created.push_back("bank");
        return 0;
    }
    int32_t saveAsNewSubBank(const std::string& bank) override
    {
        created.push_back("subbank " + bank);
        return 0;
    }
    int32_t saveAsNewPreset(const std::string& bank, const std::string& subBank) override
    {
        created.push_back("preset " + bank + "." + subBank);
        return 0;
    }
    // As the instrument does before its save: the place and both sets of names are the preset's.
    int32_t saveOverPreset(const PresetNames& names) override
    {
        instrument_.findBank(names.bank);
        instrument_.findSubBank(names.subBank);
        instrument_.findPreset(names.preset);
        instrument_.setCurrentNames(names);
        instrument_.setSaveNames(names);
        return instrument_.saveCurrentPreset();
    }
    int32_t takeMidiActivity() override { return std::exchange(activity, 0); }

    std::vector<std::string> created;
    int32_t activity = 0;

private:
    TestInstrument& instrument_;
};

// A library of factory banks F<i> and user banks U<i>, each with sub-banks S0, S1 of presets a, b.
std::vector<BankSpec> library(int factory, int user)
{
    std::vector<BankSpec> banks;
    for (int i = 0; i < factory + user; ++i) {
        const bool isFactory = i < factory;
        banks.push_back({(isFactory ? "F" : "U") + std::to_string(i) + (isFactory ? "\r\nFACTORY\r\n" : ""),
                         {{"S0", {"a", "b"}}, {"S1", {"a", "b"}}}});
    }
    return banks;
}

std::vector<std::string> entries(const COptionMenu* menu)
{
    std::vector<std::string> texts;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i)
        texts.push_back(menu->getEntryText(i));
    return texts;
}

struct ToolbarFixture
{
    explicit ToolbarFixture(const std::vector<BankSpec>& banks, PresetPlace place = {})
        : written((writeTree(data, banks), 0)), host(instrument), interface(host, 0)
    {
        instrument.storePlace(place);
        interface.setGuiInterface(&gui);
        gui.setInstrumentInterface(&interface);
        toolbar = new MorvoxToolbar(CRect(0, 0, 920, 27), &frame, nullptr, &interface, &gui);
        frame.addView(toolbar);
    }
    ~ToolbarFixture() { frame.removeAll(true); }

    // Chooses entry index of menu as the user would, then runs the idle that rebuilds the menus.
    void choose(COptionMenu* menu, int32_t index)
    {
        menu->choose(index);
        toolbar->idle();
    }
    int32_t indexOf(const COptionMenu* menu, const std::string& text)
    {
        const auto all = entries(menu);
        const auto found = std::find(all.begin(), all.end(), text);
        return found == all.end() ? -1 : int32_t(found - all.begin());
    }

    ScopedDataFolder data;
    int written;
    TestInstrument instrument;
    ToolbarHost host;
    MorvoxGuiInterface gui;
    MorvoxInterface interface;
    CFrame frame{CRect(0, 0, 920, 27)};
    MorvoxToolbar* toolbar = nullptr;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scope{dialogs};
};

TEST(MorvoxToolbar, BankMenuOfEveryLibraryShape)
{
    struct Case
    {
        int factory, user, selected;
        std::vector<std::string> bankMenu;
        int shownValue;
        std::vector<std::string> saveAsMenu;
    };
    const Case cases[] = {
        {2, 0, 2, {"F0", "F1", "-", "All", "-", "New bank ..."}, 3, {"-", "New bank ..."}},
        {0, 2, 1, {"-", "U0", "U1", "-", "All", "-", "New bank ...", "-", "Delete bank \"U1\""}, 2,
         {"U0", "U1", "-", "New bank ..."}},
        {1, 1, 1, {"F0", "-", "U1", "-", "All", "-", "New bank ..."}, 2, {"U1", "-", "New bank ..."}},
        {2, 2, 3, {"F0", "F1", "-", "U2", "U3", "-", "All", "-", "New bank ...", "-", "Delete bank \"U3\""}, 4,
         {"U2", "U3", "-", "New bank ..."}},
        {2, 2, 0, {"F0", "F1", "-", "U2", "U3", "-", "All", "-", "New bank ..."}, 0, {"U2", "U3", "-", "New bank ..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("factory " + std::to_string(c.factory) + ", user " + std::to_string(c.user));
        ToolbarFixture f(library(c.factory, c.user), {c.selected, 0, 0});
        MorvoxToolbar& t = *f.toolbar;
        EXPECT_EQ(entries(t.bankMenu()), c.bankMenu);
        EXPECT_EQ(int(t.bankMenu()->getValue()), c.shownValue);
        EXPECT_EQ(entries(t.saveAsMenu()), c.saveAsMenu);

        // Sub-bank and preset menus: new and delete entries only for user banks, delete only with two.
        const bool user = c.selected >= c.factory && c.selected < c.factory + c.user;
        const bool aggregate = c.selected == c.factory + c.user;
        const std::vector<std::string> userSubBanks{"S0", "S1", "-", "New subbank ...", "-", "Delete sub bank \"S0\""};
        const std::vector<std::string> userPresets{"a", "b", "-", "New preset ...", "-", "Delete preset \"a\""};
        const std::vector<std::string> factorySubBanks{"S0", "S1"}, factoryPresets{"a", "b"};
        if (!aggregate) {
            EXPECT_EQ(entries(t.shownSubBankMenu()), user ? userSubBanks : factorySubBanks);
            EXPECT_EQ(entries(t.shownPresetMenu()), user ? userPresets : factoryPresets);
        }

        // Choosing "New bank ..." makes a bank, whatever the shape; separators and titles do nothing.
        f.choose(t.bankMenu(), f.indexOf(t.bankMenu(), "New bank ..."));
        EXPECT_EQ(f.host.created, std::vector<std::string>{"bank"});
        f.choose(t.bankMenu(), f.indexOf(t.bankMenu(), "-"));
        f.choose(t.bankMenu(), 0);
        EXPECT_EQ(f.host.created.size(), 1u);

        // A preset of another sub-bank loads; the current one again does not.
        const int32_t before = int32_t(f.instrument.selections.size());
        f.choose(t.shownPresetMenu(), 0);
        EXPECT_EQ(int32_t(f.instrument.selections.size()), before);
        f.choose(t.shownSubBankMenu()->getSubMenu(1), 1);
        ASSERT_EQ(int32_t(f.instrument.selections.size()), before + 1);
        EXPECT_EQ(f.instrument.selections.back(), (PresetPlace{c.selected, 1, 1}));
    }
}

TEST(MorvoxToolbar, DeletionsKeepTheLastOfTheirKind)
{
    ToolbarFixture f(library(1, 2), {2, 0, 0});
    MorvoxToolbar& t = *f.toolbar;
    PresetBankStore& store = f.instrument.presetStore();
    f.choose(t.shownPresetMenu(), f.indexOf(t.shownPresetMenu(), "Delete preset \"a\""));
    EXPECT_EQ(store.presetCount(2, 0), 1);
    EXPECT_EQ(f.indexOf(t.shownPresetMenu(), "Delete preset \"b\""), -1) << "one preset left: no delete entry";
    f.interface.deletePreset(2, 0, 0);
    EXPECT_EQ(store.presetCount(2, 0), 1);

    f.choose(t.bankMenu(), f.indexOf(t.bankMenu(), "Delete bank \"U2\""));
    EXPECT_EQ(store.bankCount(), 2);
    f.interface.deleteBank(1);
    EXPECT_EQ(store.bankCount(), 2) << "the last user bank stays";
    f.interface.deleteBank(0);
    EXPECT_EQ(store.bankCount(), 2) << "factory banks stay";
}

// Another instance's edit moves the presets before the menus are built again (at the next idle):
// the entries still act on the presets they name, not on what stands at their old positions.
TEST(MorvoxToolbar, DeleteAndSelectEntriesActOnTheirNamesAfterAnotherEdit)
{
    ToolbarFixture f(library(0, 1), {0, 0, 1}); // U0 / S0 / b shown
    MorvoxToolbar& t = *f.toolbar;
    PresetBankStore& store = f.instrument.presetStore();
    COptionMenu* presets = t.shownPresetMenu();
    const int32_t deleteB = f.indexOf(presets, "Delete preset \"b\"");
    ASSERT_GE(deleteB, 0);
    std::string name = "Aa"; // sorts first: a and b move one down
    ASSERT_EQ(store.addPreset(name, 0, 0), kStoreOk);
    ASSERT_EQ(describe(store).substr(0, 19), "U0{S0:Aa,a,b S1:a,b");

    f.choose(presets, deleteB);
    EXPECT_EQ(describe(store).substr(0, 16), "U0{S0:Aa,a S1:a,");
    presets = t.shownPresetMenu();
    const int32_t selectA = f.indexOf(presets, "a");
    ASSERT_EQ(store.addPreset(name = "AAA", 0, 0), kStoreOk); // "AAA" < "Aa": a moves again
    f.choose(presets, selectA);
    ASSERT_FALSE(f.instrument.selections.empty());
    EXPECT_EQ(f.instrument.selections.back(), (PresetPlace{0, 0, 2}));
    EXPECT_EQ(store.presetName(0, 0, 2), "a");

    // An entry whose preset went since the menu was built loads nothing else, and says so.
    presets = t.shownPresetMenu();
    const int32_t selectAa = f.indexOf(presets, "Aa");
    ASSERT_GE(selectAa, 0);
    ASSERT_EQ(store.removePreset(0, 0, 1), kStoreOk);
    const size_t selections = f.instrument.selections.size();
    f.choose(presets, selectAa);
    EXPECT_EQ(f.instrument.selections.size(), selections);
    ASSERT_EQ(f.dialogs.requests.size(), 1u);
    EXPECT_EQ(f.dialogs.requests[0].title, "Load failed");
    EXPECT_NE(f.dialogs.requests[0].detail.find("\"Aa\" could not be loaded"), std::string::npos);
}

// The save-as entries keep to their names too: over the preset named, or a new entry in the
// sub-bank named, wherever another edit moved them since the menu was built.
TEST(MorvoxToolbar, SaveAsEntriesActOnTheirNamesAfterAnotherEdit)
{
    ToolbarFixture f(library(0, 1), {0, 0, 0});
    MorvoxToolbar& t = *f.toolbar;
    PresetBankStore& store = f.instrument.presetStore();
    COptionMenu* s0 = t.saveAsMenu()->getSubMenu(0)->getSubMenu(0);
    ASSERT_NE(s0, nullptr);
    const int32_t overB = f.indexOf(s0, "b");
    std::string name = "Aa"; // sorts first: a and b move one down
    ASSERT_EQ(store.addPreset(name, 0, 0), kStoreOk);
    f.choose(s0, overB);
    EXPECT_EQ(f.instrument.currentPlace(), (PresetPlace{0, 0, 2}));
    EXPECT_EQ(f.instrument.saveNames(), (PresetNames{"U0", "S0", "b"}));

    COptionMenu* s1 = t.saveAsMenu()->getSubMenu(0)->getSubMenu(1);
    ASSERT_NE(s1, nullptr);
    const int32_t newInS1 = f.indexOf(s1, "New preset ...");
    ASSERT_EQ(store.removeSubBank(0, 0), kStoreOk); // S1 is now the first sub-bank
    f.choose(s1, newInS1);
    EXPECT_EQ(f.host.created, std::vector<std::string>{"preset U0.S1"});
}

TEST(MorvoxToolbar, SaveAsOntoAnExistingPresetStoresTheEditedProgramWithoutLoading)
{
    ToolbarFixture f(library(0, 1), {0, 0, 0});
    MorvoxToolbar& t = *f.toolbar;
    COptionMenu* target = t.saveAsMenu()->getSubMenu(0)->getSubMenu(1);
    ASSERT_NE(target, nullptr);
    f.choose(target, 1); // U0 / S1 / b
    EXPECT_TRUE(f.instrument.selections.empty()) << "the target was loaded over the edited program";
    EXPECT_EQ(f.instrument.currentPlace(), (PresetPlace{0, 1, 1}));
    EXPECT_EQ(f.instrument.saveNames(), (PresetNames{"U0", "S1", "b"}));

    // The idle after a choice rebuilds the menus: fetch them again.
    target = t.saveAsMenu()->getSubMenu(0)->getSubMenu(1);
    ASSERT_NE(target, nullptr);
    f.choose(target, f.indexOf(target, "New preset ..."));
    f.choose(t.saveAsMenu()->getSubMenu(0), f.indexOf(t.saveAsMenu()->getSubMenu(0), "New subbank ..."));
    f.choose(t.saveAsMenu(), f.indexOf(t.saveAsMenu(), "New bank ..."));
    EXPECT_EQ(f.host.created, (std::vector<std::string>{"preset U0.S1", "subbank U0", "bank"}));
}

TEST(MorvoxToolbar, NameValidation)
{
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scope(dialogs);
    struct Case
    {
        std::string name;
        bool valid;
        bool message;
    };
    const Case cases[] = {
        {"Pad_1&(x)+y-z.", true, false},
        {std::string(31, 'a'), true, false},
        {std::string(32, 'a'), false, false},
        {std::string(40, 'a'), false, false},
        {"", false, true},
        {"two words", false, true},
        {"slash/", false, true},
        {"dots..", true, false},
        {std::string(33, ' '), false, false},
    };
    for (const Case& c : cases) {
        dialogs.requests.clear();
        EXPECT_EQ(MorvoxToolbar::isValidName(c.name), c.valid) << '"' << c.name << '"';
        EXPECT_EQ(!dialogs.requests.empty(), c.message) << '"' << c.name << '"';
        if (!dialogs.requests.empty()) {
            EXPECT_EQ(dialogs.requests[0].title, "Unable to rename");
            EXPECT_EQ(dialogs.requests[0].detail,
                      "This name contains invalid characters. A name may use only letters, digits and "
                      "& ( ) + - . _ (no spaces).");
        }
    }
}

TEST(MorvoxToolbar, NameFieldsCheckValidityBeforeDuplicatesAndRefuseFactoryBanks)
{
    ToolbarFixture f(library(1, 1), {1, 0, 0});
    f.instrument.setSaveNames({"U1", "S0", "a"});
    f.toolbar->refreshNames();
    auto* field = static_cast<CTextEdit*>(f.toolbar->control(MorvoxToolbar::TagPresetName));
    auto edit = [&](const std::string& text) {
        f.dialogs.requests.clear();
        field->setText(text);
        f.toolbar->valueChanged(field);
        return f.dialogs.requests.empty() ? std::string() : f.dialogs.requests[0].detail;
    };
    EXPECT_EQ(edit("a"), "") << "an unchanged name is no rename";
    EXPECT_EQ(edit("b"), "This name is already taken. Please choose another one.");
    EXPECT_EQ(edit("b c"), MorvoxToolbar::kInvalidNameText);
    EXPECT_EQ(edit("fresh"), "");
    EXPECT_EQ(f.instrument.saveNames().preset, "fresh");

    // The field shows the modified mark: the name left as it was is no rename either.
    EXPECT_EQ(edit("* fresh"), "");
    EXPECT_EQ(f.instrument.saveNames().preset, "fresh");

    ToolbarFixture factory(library(1, 1), {0, 0, 0});
    factory.instrument.setSaveNames({"F0", "S0", "a"});
    factory.toolbar->refreshNames();
    auto* bankField = static_cast<CTextEdit*>(factory.toolbar->control(MorvoxToolbar::TagBankName));
    factory.toolbar->valueChanged(bankField); // clicked into and out of, nothing typed
    EXPECT_TRUE(factory.dialogs.requests.empty());
    bankField->setText("Mine");
    factory.toolbar->valueChanged(bankField);
    ASSERT_EQ(factory.dialogs.requests.size(), 1u);
    EXPECT_EQ(factory.dialogs.requests[0].detail, "You cannot rename factory presets");
}

// "All" lists every bank's presets: Save and the name fields refuse there, saying which bank
// holds the preset shown. A factory bank's Save stays silent.
TEST(MorvoxToolbar, SaveAndRenameOnAllNameThePresetsOwnBank)
{
    const std::string listed = "\"a\" is listed in \"All\", which gathers the presets of every bank. ";
    const struct { PresetPlace place; bool save; std::string title, message; } cases[] = {
        { { 2, 0, 2 }, true, "Unable to save",
          listed + "A preset is saved in its own bank, \"U1\": choose it in the bank menu, then save." },
        { { 2, 0, 2 }, false, "Unable to rename",
          listed + "Its names are changed in its own bank, \"U1\": choose it in the bank menu, then type the name." },
        { { 2, 0, 0 }, true, "Unable to save",
          listed + "Its own bank, \"F0\", is a factory bank: its presets are not saved over. Save As... stores the "
                   "sound in a user bank." },
        { { 2, 0, 0 }, false, "Unable to rename",
          listed + "Its own bank, \"F0\", is a factory bank: you cannot rename factory presets." },
        { { 0, 0, 0 }, true, "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.place.preset) + (c.save ? " save" : " rename"));
        ToolbarFixture f(library(1, 1), c.place);
        f.instrument.setSaveNames({ f.instrument.bankName(c.place.bank), "S0", "a" });
        f.toolbar->refreshNames();
        const std::string before = describe(f.instrument.presetStore());
        if (c.save) {
            CControl* save = f.toolbar->control(MorvoxToolbar::TagSave);
            save->setValue(1.0f);
            f.toolbar->valueChanged(save);
        } else {
            auto* field = static_cast<CTextEdit*>(f.toolbar->control(MorvoxToolbar::TagPresetName));
            field->setText("Lead");
            f.toolbar->valueChanged(field);
        }
        if (c.title.empty()) {
            EXPECT_TRUE(f.dialogs.requests.empty());
        } else {
            ASSERT_EQ(f.dialogs.requests.size(), 1u);
            EXPECT_EQ(f.dialogs.requests[0].title, c.title);
            EXPECT_EQ(f.dialogs.requests[0].detail, c.message);
        }
        EXPECT_EQ(describe(f.instrument.presetStore()), before);
    }
}

TEST(MorvoxToolbar, ModifiedMark)
{
    ToolbarFixture f(library(0, 1), {0, 0, 1});
    f.instrument.setSaveNames({"U0", "S0", "b"});
    MorvoxToolbar& t = *f.toolbar;
    t.refreshNames();
    EXPECT_EQ(t.presetFieldText(), "b");

    f.gui.notifyParameterChanged(114, 0.7f); // pitch bend
    t.idle();
    EXPECT_EQ(t.presetFieldText(), "b");

    f.gui.notifyParameterChanged(12, 0.3f);
    t.idle();
    EXPECT_EQ(t.presetFieldText(), "* b");

    t.valueChanged(t.control(MorvoxToolbar::TagSave)); // released: nothing
    EXPECT_TRUE(t.isModified());
    t.control(MorvoxToolbar::TagSave)->setValue(1.0f);
    t.valueChanged(t.control(MorvoxToolbar::TagSave));
    EXPECT_EQ(t.presetFieldText(), "b");

    // A load re-sends the program's values after the clear: the mark stays off over them.
    f.gui.notifyParameterChanged(12, 0.4f);
    t.idle();
    t.control(MorvoxToolbar::TagPrevious)->setValue(1.0f);
    t.valueChanged(t.control(MorvoxToolbar::TagPrevious));
    EXPECT_FALSE(t.isModified());
    f.gui.notifyParameterChanged(12, 0.5f); // the load's own notice, delivered at the next idle
    t.noticesDelivered();
    t.idle();
    EXPECT_FALSE(t.isModified());
    EXPECT_EQ(f.instrument.currentPlace().preset, 0);

    // Previous on the first preset does nothing and keeps the mark.
    f.gui.notifyParameterChanged(12, 0.6f);
    t.valueChanged(t.control(MorvoxToolbar::TagPrevious));
    t.noticesDelivered();
    EXPECT_TRUE(t.isModified());

    // A load from elsewhere (program change, chunk restore) clears it at the next idle.
    t.presetLoadedElsewhere();
    t.idle();
    EXPECT_EQ(t.presetFieldText(), "b");
}

// A preset loaded elsewhere (a click on the sound map, a program change) in another sub-bank:
// the fields and the menus both move to it at the next idle.
TEST(MorvoxToolbar, MenusFollowAPresetLoadedElsewhere)
{
    ToolbarFixture f({{"F0\r\nFACTORY\r\n", {{"Pads", {"a", "b"}}, {"Brass", {"c", "d", "e"}}}}}, {0, 0, 1});
    MorvoxToolbar& t = *f.toolbar;
    EXPECT_EQ(entries(t.shownPresetMenu()), (std::vector<std::string>{"a", "b"}));
    f.instrument.storePlace({0, 1, 2});
    t.presetLoadedElsewhere();
    t.idle();
    EXPECT_EQ(entries(t.shownPresetMenu()), (std::vector<std::string>{"c", "d", "e"}));
    EXPECT_EQ(int(t.shownPresetMenu()->getValue()), 2);
    EXPECT_EQ(int(t.shownSubBankMenu()->getValue()), 1);
}

// The sound map knows the real banks only: a preset chosen in the aggregate bank is pointed out
// to it by its place in the bank that holds it.
TEST(MorvoxToolbar, ThePresetTheMapIsToldOfLiesInARealBank)
{
    ToolbarFixture f({{"F0\r\nFACTORY\r\n", {{"Pads", {"a", "b"}}}}, {"F1\r\nFACTORY\r\n", {{"Brass", {"c", "d", "e"}}}}});
    MorvoxToolbar& t = *f.toolbar;
    const int32_t aggregate = f.interface.bankCount() - 1;
    ASSERT_EQ(aggregate, 2);
    int32_t subBank = -1, preset = -1;
    for (int32_t j = 0; j < f.interface.subBankCount(aggregate); ++j)
        for (int32_t k = 0; k < f.interface.presetCount(aggregate, j); ++k)
            if (f.interface.subBankName(aggregate, j) == "Brass" && f.interface.presetName(aggregate, j, k) == "d")
                subBank = j, preset = k;
    ASSERT_GE(preset, 0);
    f.instrument.storePlace({aggregate, subBank, preset});
    t.presetLoadedElsewhere();
    t.idle();
    EXPECT_EQ(t.pendingPresetId(), encodePresetId(1, 0, 1));
    f.instrument.storePlace({0, 0, 1});
    t.presetLoadedElsewhere();
    t.idle();
    EXPECT_EQ(t.pendingPresetId(), encodePresetId(0, 0, 1));
}

// Two banks' "b" in one merged sub-bank of "All": each entry points the map at its own.
TEST(MorvoxToolbar, EachOfTwoSameNamedPresetsInAllIsPointedOutInItsOwnBank)
{
    ToolbarFixture f({{"F0\r\nFACTORY\r\n", {{"Pads", {"a", "b"}}}}, {"F1\r\nFACTORY\r\n", {{"Pads", {"b"}}}}});
    const int32_t aggregate = f.interface.bankCount() - 1;
    std::vector<int32_t> ids;
    for (int32_t k = 0; k < f.interface.presetCount(aggregate, 0); ++k)
        if (f.interface.presetName(aggregate, 0, k) == "b") {
            f.instrument.storePlace({aggregate, 0, k});
            f.toolbar->presetLoadedElsewhere();
            f.toolbar->idle();
            ids.push_back(f.toolbar->pendingPresetId());
        }
    EXPECT_EQ(ids, (std::vector<int32_t>{encodePresetId(0, 0, 1), encodePresetId(1, 0, 0)}));
}

TEST(MorvoxToolbar, LampChannelSkinAndPages)
{
    ToolbarFixture f(library(0, 1));
    MorvoxToolbar& t = *f.toolbar;
    ManualClock clock(1000);
    ScopedClock useClock(clock);
    auto* lamp = t.control(MorvoxToolbar::TagLamp);
    f.host.activity = 1;
    t.idle();
    EXPECT_EQ(lamp->getValue(), 1.0f);
    clock.set(1400);
    f.host.activity = 1;
    t.idle();
    clock.set(1450);
    t.idle();
    EXPECT_EQ(lamp->getValue(), 1.0f);
    clock.set(1501);
    t.idle();
    EXPECT_EQ(lamp->getValue(), 0.0f);

    // The three menus show their value as text; the preset menus show none.
    auto shown = [&](int32_t tag) { return static_cast<COptionMenu*>(t.control(tag))->shownText(); };
    EXPECT_EQ(shown(MorvoxToolbar::TagChannel), "All");
    EXPECT_EQ(shown(MorvoxToolbar::TagPolyphony), "1");
    f.gui.notifyParameterChanged(264, 40.0f);
    EXPECT_EQ(t.control(MorvoxToolbar::TagChannel)->getValue(), 16.0f);
    EXPECT_EQ(shown(MorvoxToolbar::TagChannel), "16");
    f.gui.notifyParameterChanged(266, 5.0f);
    EXPECT_EQ(t.control(MorvoxToolbar::TagSkin)->getValue(), 2.0f);
    EXPECT_EQ(shown(MorvoxToolbar::TagSkin), "3");
    f.gui.notifyParameterChanged(254, 8.0f);
    EXPECT_EQ(shown(MorvoxToolbar::TagPolyphony), "16");
    EXPECT_EQ(t.shownPresetMenu()->shownText(), "");
    EXPECT_EQ(static_cast<COptionMenu*>(t.control(MorvoxToolbar::TagExport))->shownText(), "") << "no font: its bitmap only";

    CControl* bottom = t.control(MorvoxToolbar::TagPageBottom);
    bottom->setValue(0.0f);
    t.valueChanged(bottom);
    EXPECT_EQ(bottom->getValue(), 1.0f);
    EXPECT_EQ(t.control(MorvoxToolbar::TagPageTop)->getValue(), 0.0f);
    CControl* taller = t.control(MorvoxToolbar::TagTaller);
    t.valueChanged(taller);
    EXPECT_EQ(t.control(MorvoxToolbar::TagPageAll)->getValue(), 1.0f);
}

} // namespace
} // namespace morvox
