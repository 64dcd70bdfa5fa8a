/*
 * Checks a drop-down choice together with its item list and its popup menu, using a fake parameter
 * store and menus that the test answers itself. An item has a position and an id: the parameter
 * stores the id, while the selection and the listener use the position. A click opens the menu,
 * and a chosen entry travels back as a parameter write or a listener call. Changes made to the
 * parameter from outside reach the choice once the notices are delivered.
 */
#include "AChoice.h"
#include "WidgetFixture.h"

namespace morvox {
namespace {

class Choices : public WidgetFixture
{
protected:
    // Stands in for the parameter store when a choice reports to a listener, and records the
    // positions it is told.
    struct Heard : AChoiceListener
    {
        void choiceChanged(AChoice*, int32_t index) override { indices.push_back(index); }
        std::vector<int32_t> indices;
    } heard;

    // A leading "-G" greys an entry and is cut from its text; elsewhere, as in "Saw-G", it is
    // ordinary text. Id 7 sits at position 3, so a mix-up of id and position shows.
    ChoiceList items()
    {
        ChoiceList list(nullptr, 12, 0, kBlackCColor, kGreyCColor, nullptr);
        const std::pair<const char*, int32_t> entries[] = {{"Off", 0}, {"-GNone", 1}, {"Sine", 2}, {"Saw-G", 7}};
        for (auto [text, id] : entries)
            list.addItem(text, id);
        return list;
    }
};

TEST_F(Choices, MenusShowGreyEntriesAndFollowTheParameterById)
{
    ChoiceList list = items();
    // Set before the choice exists, so its selection must come from reading the parameter when it
    // is built; 2.7 counts as id 2.
    owner.values[60] = 2.7f; // the id 2
    auto* choice = root->add<AChoice>(&list, &owner, 60);
    EXPECT_EQ(choice->getSelectedIndex(), 2);
    EXPECT_EQ(choice->getSelectedText(), "Sine");
    COptionMenu* menu = choice->getMenu();
    EXPECT_EQ(menu->getEntryText(1), "None");
    EXPECT_FALSE(menu->isEntryEnabled(1));
    EXPECT_EQ(menu->getEntryText(3), "Saw-G");
    EXPECT_TRUE(menu->isEntryEnabled(3));
    EXPECT_EQ(menu->getNbItemsPerColumn(), 24);

    owner.store(60, 7.0f);
    gui.deliverNotices(notices);
    EXPECT_EQ(choice->getSelectedIndex(), 3);
    owner.store(60, 55.0f); // no such id: the first entry
    gui.deliverNotices(notices);
    EXPECT_EQ(choice->getSelectedIndex(), 0);
}

TEST_F(Choices, AChosenEntryWritesItsIdAndADismissedMenuNothing)
{
    ChoiceList list = items();
    auto* choice = root->add<AChoice>(&list, &owner, 61);
    choice->setBounds(300, 400, 80, 16);
    frame->setScrollable(true);
    frame->setScrollOffset(100);
    // Clears whatever the setup recorded, so that only the menu's choice is checked.
    takeCalls();
    EXPECT_TRUE(choice->onMouseDown(5, 5, kLButton));
    ASSERT_EQ(menus.shownMenu(), choice->getMenu());
    // At the choice on screen: below the toolbar's 27 pixels, up by the scroll.
    EXPECT_EQ(choice->getMenu()->viewSize(), CRect(300, 400 + 27 - 100, 300, 400 + 27 - 100));
    EXPECT_TRUE(menus.choose({3}));
    // Position 3 was chosen, and its id 7 is what gets written.
    EXPECT_EQ(takeCalls(), (Calls{{"set", 61, 7.0f}}));
    EXPECT_EQ(choice->getSelectedIndex(), 3);
    EXPECT_EQ(frame->getPopupMenu(), nullptr);

    choice->onMouseDown(5, 5, kLButton);
    EXPECT_FALSE(menus.choose({1})); // greyed: cannot be chosen
    EXPECT_TRUE(menus.dismiss());
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_EQ(choice->getSelectedIndex(), 3);
    EXPECT_EQ(frame->getPopupMenu(), nullptr);

    choice->setEnabled(false);
    const int shows = menus.timesShown();
    EXPECT_TRUE(choice->onMouseDown(5, 5, kLButton)); // takes the click, opens nothing
    EXPECT_EQ(menus.timesShown(), shows);
}

TEST_F(Choices, AListenerHearsTheIndex)
{
    ChoiceList list = items();
    auto* choice = root->add<AChoice>(&list, &heard);
    choice->onMouseDown(0, 0, kLButton);
    EXPECT_TRUE(menus.choose({2}));
    EXPECT_EQ(heard.indices, std::vector<int32_t>{2});
    EXPECT_TRUE(takeCalls().empty());
    // Selecting by id from code moves the selection without calling the listener, so the count
    // stays at one.
    choice->selectId(7);
    EXPECT_EQ(choice->getSelectedIndex(), 3);
    EXPECT_EQ(heard.indices.size(), 1u);
}

TEST_F(Choices, EmptyListsAndLongLists)
{
    ChoiceList empty(nullptr, 12, 0, kBlackCColor, kGreyCColor, nullptr);
    auto* none = root->add<AChoice>(&empty, &owner, 62);
    none->setBounds(0, 0, 50, 12);
    // The selected position is 0 even with no items, so reading the text has to allow for an empty
    // list.
    EXPECT_EQ(none->getSelectedIndex(), 0);
    EXPECT_EQ(none->getSelectedText(), "");
    none->onMouseDown(1, 1, kLButton);
    menus.dismiss();
    EXPECT_TRUE(takeCalls().empty());
    COffscreenContext c(nullptr, 100, 100);
    none->draw(&c, 0, 0); // draws no text, reads nothing outside the list

    std::vector<std::string> texts;
    for (int i = 0; i < 30; ++i)
        texts.push_back("Entry " + std::to_string(i));
    ChoiceList thirty(texts, nullptr, 12, 0, kBlackCColor, kGreyCColor, nullptr);
    auto* many = root->add<AChoice>(&thirty, &owner, 63);
    EXPECT_EQ(many->getMenu()->getNbEntries(), 30);
    EXPECT_EQ(many->getMenu()->getNbItemsPerColumn(), 24); // columns of 24 and 6
    // Swapping the list refills the menu as well; none of the 30 old entries may stay.
    many->setChoiceList(&empty);
    EXPECT_EQ(many->getMenu()->getNbEntries(), 0);
}

TEST(OptionMenuTags, TagsForTheFirst256Entries)
{
    // Made with new and given up with forget() at the end, as the menu is reference counted and
    // cannot be a local object.
    auto* made = new AOptionMenu(CRect(), 5, nullptr);
    AOptionMenu& menu = *made;
    EXPECT_TRUE(menu.addEntry("Connect", -1000));
    EXPECT_EQ(menu.getEntryTag(0), -1000);
    EXPECT_EQ(menu.getEntryTag(1), -1);
    for (int i = 1; i < 256; ++i)
        EXPECT_TRUE(menu.addEntry("x", i));
    // Tag slots 0 to 255 are taken by now. The entry is still added as number 257; the false
    // result means only that its tag was not kept.
    EXPECT_FALSE(menu.addEntry("shown, without a tag", 999));
    EXPECT_EQ(menu.getNbEntries(), 257);
    EXPECT_EQ(menu.getEntryTag(255), 255);
    // -1 stands for "no tag", both for an untagged entry and for a position past the end.
    EXPECT_EQ(menu.getEntryTag(256), -1);
    menu.forget();
}

} // namespace
} // namespace morvox
