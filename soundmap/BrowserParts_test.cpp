// The preset list, the type selector and the browser bar.
#include "BrowserParts.h"
#include "MapTestSupport.h"

#include <algorithm>
#include <string>

namespace morvox {
namespace {

using BrowserParts = MapViewTest;

// Puts JUCE's static modifier state in a chosen condition for one scope. The tests call
// buttonClicked directly, with no real mouse or key event, so Shift has to be set here. The
// constructor saves the old state and the destructor puts it back, so one simulated press can't
// change the next.
class ShiftHeld
{
public:
    explicit ShiftHeld(bool held)
        : previous_(juce::ModifierKeys::currentModifiers)
    {
        // With held false every modifier is cleared, not just Shift, so a key held on the real
        // keyboard doesn't affect the result.
        juce::ModifierKeys::currentModifiers =
            held ? juce::ModifierKeys(juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
    }
    ~ShiftHeld() { juce::ModifierKeys::currentModifiers = previous_; }

private:
    juce::ModifierKeys previous_;
};

// Collects action messages in the order they arrive. They are delivered through the message queue,
// so the list is complete only after the queue has been run.
struct ActionRecorder final : juce::ActionListener
{
    void actionListenerCallback(const juce::String& message) override { actions.add(message); }
    juce::StringArray actions;
};

// Runs every case on the same list and compares the displayed ids group by group. Because the list
// is reused, each case also shows that the filter and sort of the case before it are fully
// replaced, even after mask 0 has emptied it.
TEST_F(BrowserParts, ListRowsByMaskSortColumnAndDirection)
{
    PresetMapData data;
    data.records() = { mapRecord(1, 2, 0, 0, "abc", "Zed"), mapRecord(2, 1, 0, 0, "ABC", "alpha"),
                       mapRecord(3, 2, 0, 0, "abcd", "Beta"), mapRecord(4, 3, 0, 0, "Abc", "Zed"),
                       mapRecord(5, 40, 0, 0, "Odd", "Beta") }; // type 40 is filtered by bit 8
    // Slots N, E, S, W hold 3, none, 4, 2: their labels are #2, #3 and #1.
    const SnapshotSlots snapshots { &data[2], nullptr, &data[3], &data[1] };
    // Expected ids in display order; groups between bars compare equal and come in any order.
    struct Case
    {
        // Bit t of the mask shows type t. The size of sort is the column number, its sign the
        // direction, and 0 keeps the order of the records.
        int mask, sort;
        // Example: "2\|13\|4\|5" sorts by type, where id 2 has type 1, ids 1 and 3 share type 2,
        // id 4 has type 3 and id 5 has type 40.
        const char* rows;
    };
    const Case cases[] = {
        { 0xfff, 0, "1|2|3|4|5" },
        { 0x004, 0, "1|3" },
        { 0x100, 0, "5" },
        { 0, 0, "" },
        { 0xfff, 1, "2|4|5|1|3" },  // bytes: capitals first, a name before its longer forms
        { 0xfff, -1, "3|1|5|4|2" },
        { 0xfff, 2, "2|13|4|5" },   // type numbers; an odd type sorts by its number
        { 0xfff, -2, "5|4|13|2" },
        { 0x00e, 3, "3|14|2" },     // bank names by bytes
        { 0x00e, -3, "2|14|3" },
        { 0xfff, 4, "15|2|3|4" },   // no snapshot, then #1 (W), #2 (N), #3 (S)
        { 0xfff, -4, "4|3|2|15" },
        { 0x004, -4, "3|1" },
    };
    onMessageThread([&] {
        CPresetListComponent list;
        list.setSnapshots(&snapshots);
        list.setRecords(&data);
        for (const Case& c : cases) {
            list.setFilter(c.mask);
            list.setSortColumn(c.sort);
            std::string rows;
            // All ids have one digit, so the string has one character per row and its length is
            // the row count.
            for (const auto* r : list.rows())
                rows += std::to_string(r->presetId);
            EXPECT_EQ(list.getNumRows(), int(rows.size()));
            const std::string expected = c.rows;
            std::size_t at = 0;
            // The <= lets an empty expectation run once, with an empty group. For "2\|13\|4\|5"
            // the groups start at row positions 0, 1, 3 and 4.
            for (std::size_t begin = 0; begin <= expected.size();) {
                std::size_t end = expected.find('|', begin);
                if (end == std::string::npos)
                    end = expected.size();
                std::string group = expected.substr(begin, end - begin);
                // substr throws when its start lies past the end, so the position is capped. A
                // list that is too short then fails the comparison below instead of ending the
                // test with an exception.
                std::string part = rows.substr(std::min(at, rows.size()), group.size());
                // Sorting both sides hides the order within a group, so rows "31" match the group
                // "13".
                std::sort(group.begin(), group.end());
                std::sort(part.begin(), part.end());
                EXPECT_EQ(part, group) << "mask " << c.mask << " sort " << c.sort << ": " << rows;
                at += group.size();
                begin = end + 1;
            }
            // Catches surplus rows after the last group, which the comparisons above don't look
            // at.
            EXPECT_EQ(at, rows.size()) << rows;
        }
    });
}

// Checks the default layout, then which selections are reported. The recorder keeps the pointers
// it is given, so the test can tell that the very record in the data comes back, not a copy.
TEST_F(BrowserParts, ListSelectionReachesTheSelectorOnlyForAnotherPreset)
{
    struct Selector final : IPresetSelector
    {
        void selectPreset(const PresetMapRecord* record) override { picked.push_back(record); }
        std::vector<const PresetMapRecord*> picked;
    } selector;
    PresetMapData data;
    data.records() = { mapRecord(1, 2, 0, 0, "One"), mapRecord(2, 1, 0, 0, "Two") };
    onMessageThread([&] {
        CPresetListComponent list;
        list.setRecords(&data);
        list.setSelector(&selector);
        EXPECT_EQ(list.getBounds(), juce::Rectangle<int>(0, 0, 512, 512));
        auto& header = list.table().getHeader();
        // An ASSERT inside the lambda leaves only the lambda. Here it keeps the loop below from
        // asking for columns that don't exist.
        ASSERT_EQ(header.getNumColumns(true), 4);
        const char* titles[] = { "Name", "Instrument", "Author", "Snap" };
        const int widths[] = { 235, 80, 125, 60 };
        // Column ids start at 1, hence i + 1. They are the numbers the sort column uses.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(header.getColumnName(i + 1), titles[i]);
            EXPECT_EQ(header.getColumnWidth(i + 1), widths[i]);
        }
        list.setCurrentPreset(&data[0]); // the browser's own update: nothing comes back
        EXPECT_TRUE(selector.picked.empty());
        // Row 0 already shows the current preset, so selecting it must report nothing.
        list.table().selectRow(0);
        EXPECT_TRUE(selector.picked.empty());
        // No sort is set, so row 1 is the second record.
        list.table().selectRow(1);
        ASSERT_EQ(selector.picked.size(), 1u);
        EXPECT_EQ(selector.picked[0], &data[1]);
    });
}

// Follows the twelve type toggles through Shift-click, a plain click and the two all/none buttons.
// The mask has one bit per toggle, so all on is 0xfff.
TEST_F(BrowserParts, TypeSelectorMask)
{
    onMessageThread([&] {
        CInstSelectorComponent selector;
        EXPECT_EQ(selector.getMask(), 0xfff);
        EXPECT_EQ(selector.toggle(8).getTooltip(), "Hide/Show Sequence/Arp Presets");
        EXPECT_EQ(selector.toggle(7).getButtonText(), "Percussive");
        {
            const ShiftHeld shift(true);
            // A real click flips the toggle before the handler runs, so the test does the same by
            // hand. Without a notification, the handler runs only in the explicit call below. Bass
            // goes off first, and the handler must turn it back on as the only type: 1 << 2 is
            // 0x004.
            selector.toggle(2).setToggleState(false, juce::dontSendNotification);
            selector.buttonClicked(&selector.toggle(2)); // Shift-click on Bass
        }
        EXPECT_EQ(selector.getMask(), 0x004);
        for (int t = 0; t < 12; ++t)
            EXPECT_EQ(selector.toggle(t).getToggleState(), t == 2);

        // The Shift scope has ended, so this is a plain click and bit 2 simply goes, leaving 0.
        selector.toggle(2).setToggleState(false, juce::dontSendNotification);
        selector.buttonClicked(&selector.toggle(2)); // the last type off by hand
        EXPECT_EQ(selector.getMask(), 0);
        EXPECT_FALSE(selector.unselectAllButton().isVisible());

        selector.buttonClicked(&selector.selectAllButton());
        EXPECT_EQ(selector.getMask(), 0xfff);
        EXPECT_TRUE(selector.unselectAllButton().isVisible());
        selector.buttonClicked(&selector.unselectAllButton());
        EXPECT_EQ(selector.getMask(), 0);
        EXPECT_FALSE(selector.toggle(0).getToggleState());
        EXPECT_FALSE(selector.unselectAllButton().isVisible());
        EXPECT_TRUE(selector.selectAllButton().isVisible());
    });
}

// Presses each listed button, then compares everything sent with the table in one go. With Shift
// the snapshot actions go out in lower case ("FN" as "fn"), while the others, such as "<" or "T",
// stay as they are.
TEST_F(BrowserParts, BarActionsWithAndWithoutShift)
{
    ActionRecorder recorder;
    // Declared outside the lambda because the bar must still exist when its queued messages are
    // delivered, and after the recorder, so that the listener outlives it.
    std::unique_ptr<CPresetBrowserBar> bar;
    struct Press
    {
        const char* action;
        // filled picks which of a snapshot slot's two buttons is pressed, the empty or the filled
        // one.
        bool filled, shift;
        const char* sent;
    };
    const Press presses[] = {
        { "FW", false, false, "FW" }, { "FN", false, true, "fn" }, { "FS", false, true, "fs" },
        { "FS", false, false, "FS" }, { "FE", true, false, "FE" }, { "FS", true, true, "fs" },
        { "<", false, true, "<" },    { ">", false, false, ">" },  { "SM", false, true, "SM" },
        { "SL", false, false, "SL" }, { "SMo", false, false, "SMo" }, { "T", false, true, "T" },
    };
    onMessageThread([&] {
        bar = std::make_unique<CPresetBrowserBar>();
        bar->addActionListener(&recorder);
        bar->resized();
        EXPECT_EQ(bar->getBounds(), juce::Rectangle<int>(0, 0, 640, 30));
        EXPECT_EQ(bar->nameField().getText(), "<preset>");
        EXPECT_EQ(bar->nameField().findColour(juce::TextEditor::textColourId), juce::Colour(0xff00ff00));
        EXPECT_EQ(bar->nameField().getBounds(), juce::Rectangle<int>(87, 7, 137, 19));
        EXPECT_EQ(bar->button("FS")->getBounds(), juce::Rectangle<int>(336, 5, 38, 23));
        EXPECT_EQ(bar->button("T")->getBounds(), juce::Rectangle<int>(446, 2, 24, 24));
        EXPECT_EQ(bar->button("FE", true)->getTooltip(),
                  "Load preset from snapshot memory #4 (press \"Shift\" key to save)");
        EXPECT_FALSE(bar->button("FW", true)->isVisible());
        // The handler is called directly, so a filled button can be pressed here even while it is
        // hidden.
        for (const Press& press : presses) {
            const ShiftHeld shift(press.shift);
            bar->buttonClicked(bar->button(press.action, press.filled));
        }
        bar->showSnapshotFilled("FN", true);
        EXPECT_TRUE(bar->button("FN", true)->isVisible());
        bar->showSnapshotFilled("fn", false); // not a recall string: ignored
        EXPECT_TRUE(bar->button("FN", true)->isVisible());
        bar->setButtonEnabled("ZI", false); // the zoom buttons are the browser's
        bar->setButtonEnabled("<", false);
        EXPECT_FALSE(bar->button("<")->isEnabled());
        bar->setPresetName("FatBass");
        EXPECT_EQ(bar->nameField().getText(), "FatBass");
    });
    // The presses have only queued their messages, so without this step the recorder could still
    // be empty or incomplete.
    deliverQueuedMessages();
    juce::StringArray expected;
    for (const Press& press : presses)
        expected.add(press.sent);
    EXPECT_EQ(recorder.actions, expected);
    // The bar is a component, so it is destroyed on the message thread, like it was made.
    onMessageThread([&] { bar.reset(); });
}

} // namespace
} // namespace morvox
