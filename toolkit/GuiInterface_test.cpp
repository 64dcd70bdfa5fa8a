/*
 * Tests the binding of parameters to widgets, the look tables, the bitmap cache and the
 * replaceable clock. Recorder stands in for a widget and keeps what it hears; the notice tests
 * post into a ParameterNotices table and check what deliverNotices() brings to it. Looks fills
 * some of the tables from blank strips, so that first use, index limits and derived sizes can be
 * checked.
 */
#include "BitmapCache.h"
#include "Clock.h"
#include "FakeInstrumentInterface.h"
#include "GuiInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace morvox {
namespace {

// Several recorders can share one log, which shows the order between them; the value lists show
// only what each one heard. Without a log only the lists are kept.
struct Recorder : AParameterReceptor
{
    explicit Recorder(std::vector<std::string>* log = nullptr, const char* name = "") : log(log), name(name) {}
    void parameterChanged(int32_t id, float value) override
    {
        values.push_back(value);
        lastId = id;
        if (log != nullptr)
            log->push_back(name);
    }
    void setHighlight(float state) override { highlights.push_back(state); }
    std::vector<float> values;
    std::vector<float> highlights;
    int32_t lastId = -1;
    std::vector<std::string>* log;
    std::string name;
};

TEST(ParameterBinding, EveryReceptorOfAnIdHearsInRegistrationOrder)
{
    GuiInterface gui;
    std::vector<std::string> order;
    Recorder first(&order, "first"), second(&order, "second"), other(&order, "other");
    gui.registerReceptor(12, &first);
    gui.registerReceptor(3, &other);
    gui.registerReceptor(12, &second);
    gui.notifyParameterChanged(12, 0.25f);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(second.values, std::vector<float>{0.25f});
    gui.notifyParameterChanged(99, 1.0f); // nobody: nothing

    // The pair of id and receptor must match: other stands under 3, so asking for it under 12
    // removes nothing and all 3 entries stay.
    gui.unregisterReceptor(12, &other); // never registered there
    EXPECT_EQ(gui.receptorCount(), 3u);
    gui.unregisterReceptor(12, &first);
    gui.notifyParameterChanged(12, 0.5f);
    EXPECT_EQ(first.values.size(), 1u);
    EXPECT_EQ(second.values.back(), 0.5f);
    gui.notifyHighlight(3, 2.0f);
    EXPECT_EQ(other.highlights, std::vector<float>{2.0f});
}

// Dispatch for id 5 copies both receptors. The rebinder hears first, removes itself and later from
// 5 and registers under 6. When the turn of later comes, the fresh lookup of 5 finds no entry, so
// it is skipped; the new entry under 6 hears nothing of this change.
TEST(ParameterBinding, AReceptorMayRebindWhileItHears)
{
    GuiInterface gui;
    Recorder later;
    struct Rebinder : AParameterReceptor
    {
        GuiInterface* gui;
        Recorder* removed;
        void parameterChanged(int32_t id, float) override
        {
            gui->unregisterReceptor(id, this);
            gui->unregisterReceptor(id, removed);
            gui->registerReceptor(id + 1, this);
        }
        void setHighlight(float) override {}
    } rebinder;
    rebinder.gui = &gui;
    rebinder.removed = &later;
    gui.registerReceptor(5, &rebinder);
    gui.registerReceptor(5, &later);
    gui.notifyParameterChanged(5, 1.0f);
    EXPECT_TRUE(later.values.empty()); // unregistered before its turn
    EXPECT_EQ(gui.receptorCount(5), 0u);
    EXPECT_EQ(gui.receptorCount(6), 1u);
}

TEST(ParameterBinding, HighlightStatesTestTheSignFirst)
{
    CColor c;
    // Cut to an integer, -0.5f would become 0 and pass for the red state, so the sign has to be
    // tested on the float. At the upper end 3.9f is still blue and 4.0f is refused.
    EXPECT_FALSE(highlightColour(-0.5f, c));
    EXPECT_FALSE(highlightColour(-1.0f, c));
    ASSERT_TRUE(highlightColour(0.0f, c));
    EXPECT_EQ(c, kRedCColor);
    ASSERT_TRUE(highlightColour(3.9f, c));
    EXPECT_EQ(c, kBlueCColor);
    EXPECT_FALSE(highlightColour(4.0f, c));
}

// A widget's own write goes to the plug-in, whose notice comes back through the table.
TEST(ParameterNotices, AWriteFromTheGuiThreadReachesTheWidgetAtTheNextDelivery)
{
    ParameterNotices notices;
    FakeInstrumentInterface owner(&notices);
    GuiInterface gui;
    gui.setInstrumentInterface(&owner);
    Recorder knob, lamp;
    gui.registerReceptor(40, &knob);
    gui.registerReceptor(263, &lamp);
    // Two writes to one id before a delivery leave one pending value, so 0.1f is never heard.
    owner.setParameterAutomated(40, 0.1f);
    owner.setParameterAutomated(40, 0.7f);
    owner.setParameterAutomated(263, 1.0f);
    notices.highlights.post(40, 1.0f);
    EXPECT_TRUE(knob.values.empty()); // nothing reaches a widget outside the GUI thread's drain
    // The 3 are the merged value of 40, the value of 263 and the highlight of 40. Draining empties
    // the table, so the next delivery answers 0.
    EXPECT_EQ(gui.deliverNotices(notices), 3);
    EXPECT_EQ(knob.values, std::vector<float>{0.7f}); // the latest value of the id
    EXPECT_EQ(lamp.values, std::vector<float>{1.0f});
    EXPECT_EQ(knob.highlights, std::vector<float>{1.0f});
    EXPECT_EQ(gui.deliverNotices(notices), 0);
    // The ids must lie from 0 to kCapacity - 1. A post outside that range is refused and counted
    // as dropped, hence 2 below.
    EXPECT_FALSE(notices.values.post(ParameterNotices::kCapacity, 1.0f));
    EXPECT_FALSE(notices.values.post(-1, 1.0f));
    EXPECT_EQ(notices.values.dropped(), 2);
}

// The audio thread writes while the GUI thread delivers and rebinds widgets: the widget hears
// every change in order and ends with the last value; the writer never waits.
TEST(ParameterNotices, AnAudioThreadWritingBesideTheGuiThreadIsHeardWithoutARace)
{
    // Floats hold whole numbers of this size exactly, so the last values can be compared for
    // equality.
    constexpr int kWrites = 20000;
    ParameterNotices notices;
    GuiInterface gui;
    Recorder knob, other;
    gui.registerReceptor(17, &knob);
    gui.registerReceptor(200, &other);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 1; i <= kWrites; ++i) {
            notices.values.post(17, float(i));
            // The second id gets the negated count, so a value that strayed to the wrong id would
            // show by its sign.
            notices.values.post(200, float(-i));
        }
        // The release store pairs with the acquire load in the loop below: once that reads true,
        // the posts made before it are visible too.
        done.store(true, std::memory_order_release);
    });
    Recorder churn;
    int rounds = 0;
    while (!done.load(std::memory_order_acquire)) {
        gui.deliverNotices(notices);
        // The churn receptor moves through ids 17, 18 and 19, so on every third round it shares
        // the id of knob. The map changes on the thread that delivers, never on the writing one.
        gui.registerReceptor(17 + rounds % 3, &churn);
        gui.unregisterReceptor(17 + rounds % 3, &churn);
        ++rounds;
    }
    audio.join();
    // The writer may post after the last drain in the loop, or finish before the loop runs at all.
    // This delivery after the join picks up the final values.
    gui.deliverNotices(notices);
    ASSERT_FALSE(knob.values.empty());
    EXPECT_EQ(knob.values.back(), float(kWrites));
    EXPECT_EQ(other.values.back(), float(-kWrites));
    // Never an older value after a newer one (a value caught mid-post may come twice).
    EXPECT_TRUE(std::is_sorted(knob.values.begin(), knob.values.end()));
}

// --- looks -----------------------------------------------------------------------------------

CBitmap* strip(int w, int h)
{
    // The caller holds the new bitmap's reference and gives it back with forget(), as ~Looks()
    // does.
    return new CBitmap(juce::Image(juce::Image::ARGB, w, h, true));
}

// Fills the button, switch and knob tables and leaves the others to the empty base builders. The
// bitmaps are made in the constructor because the builders run later, at the first request for a
// look. The builds counter covers the button table only.
class Looks : public GuiInterface
{
public:
    Looks()
    {
        bitmap40x80 = strip(40, 80);
        bitmap10x70 = strip(10, 70);
    }
    ~Looks() override
    {
        bitmap40x80->forget();
        bitmap10x70->forget();
    }
    void buildButtonLooks() override
    {
        ++builds;
        buttonLooks_.emplace_back(bitmap40x80, -1, -1, nullptr, nullptr);
        buttonLooks_.emplace_back(bitmap40x80, 20, 10, nullptr, nullptr);
    }
    void buildSwitchLooks() override
    {
        switchLooks_.emplace_back(bitmap10x70, 10, 20, 3, true, nullptr);  // one more frame: disabled
        switchLooks_.emplace_back(bitmap10x70, 10, 35, 2, false, nullptr); // exactly the positions
    }
    void buildKnobLooks() override { knobLooks_.emplace_back(bitmap10x70, 11, 7, 10, false, nullptr); }
    CBitmap* bitmap40x80;
    CBitmap* bitmap10x70;
    int builds = 0;
};

TEST(LookTables, FilledOnFirstUseAndOnlyOnce)
{
    Looks gui;
    // This pointer is used again after further lookups, which works because the filled table does
    // not grow any more.
    ButtonLook* look = gui.getButtonLook(0);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(gui.getButtonLook(1)->frameWidth, 20);
    // The lookup of index 1 found the table filled by the lookup of index 0, so the builder ran
    // once for both.
    EXPECT_EQ(gui.builds, 1);
    EXPECT_EQ(gui.getButtonLook(2), nullptr);
    EXPECT_EQ(gui.getButtonLook(-1), nullptr);
    EXPECT_EQ(gui.getSliderLook(0), nullptr); // a table nobody fills stays empty
    EXPECT_EQ(gui.getChoiceList(0), nullptr);

    // Look 0 was given -1 for both sizes and derives them from its 40 by 80 strip: the full width,
    // and half the height.
    EXPECT_EQ(look->frameWidth, 40);
    EXPECT_EQ(look->frameHeight, 40);
    EXPECT_EQ(look->frameOffset(1, -1), 40);
    // The offset is not held to the strip's height of 80: 120 is three frame heights of 40.
    EXPECT_EQ(look->frameOffset(1, 1), 120);
    EXPECT_TRUE(look->strip->hasTransparentColor());

    EXPECT_TRUE(gui.getSwitchLook(0)->hasDisabledFrame);
    EXPECT_FALSE(gui.getSwitchLook(1)->hasDisabledFrame);
    const KnobLook* knob = gui.getKnobLook(0);
    // The sizes 11 and 7 give the centre 5, 3: half of each, rounded down.
    EXPECT_EQ(knob->centreX, 5);
    EXPECT_EQ(knob->centreY, 3);
    EXPECT_FLOAT_EQ(knob->arcStart, 0.5233333f);
    EXPECT_FLOAT_EQ(knob->defaultValue, 0.5f);
}

TEST(LookTables, ChoiceListsInBothModesAndDisplayStylesOwnTheirFont)
{
    // A list made from texts uses the index as the id and ignores addItem(). The text of 80
    // characters comes back cut to 63, and an index past the end answers an empty text.
    ChoiceList texts(std::vector<std::string>{"Saw", "Square", std::string(80, 'x')}, nullptr, 12, 0, kBlackCColor,
                     kGreyCColor, nullptr);
    EXPECT_EQ(texts.count(), 3);
    EXPECT_EQ(texts.itemId(2), 2);
    EXPECT_EQ(texts.indexOfId(1), 1);
    EXPECT_EQ(texts.itemText(2).size(), 63u);
    EXPECT_EQ(texts.itemText(3), "");
    texts.addItem("ignored", 4);
    EXPECT_EQ(texts.count(), 3);

    ChoiceList items(nullptr, 12, 0, kBlackCColor, kGreyCColor, nullptr);
    EXPECT_EQ(items.itemText(0), ""); // an empty list answers no text
    items.addItem("Off", 7);
    // An id of -1 asks for the item's own index, so the second item gets id 1, while the first
    // keeps its explicit 7.
    items.addItem("On", -1);
    EXPECT_EQ(items.count(), 2);
    EXPECT_EQ(items.itemId(1), 1);
    EXPECT_EQ(items.indexOfId(7), 0);
    EXPECT_EQ(items.indexOfId(3), -1);

    ADisplayStyle style(nullptr, 50, 20, 11, kWhiteCColor, ADisplayStyle::Centred, kBoldFace);
    // Copying makes a second font object with the same properties, so the pointers differ while
    // size and name agree. Assignment must carry the font over as well.
    ADisplayStyle copy(style);
    EXPECT_NE(copy.font, style.font);
    EXPECT_EQ(copy.font->getSize(), 11);
    EXPECT_EQ(copy.font->getName(), "Default");
    copy = style;
    EXPECT_EQ(copy.font->getStyle(), kBoldFace);
}

// --- bitmap cache ----------------------------------------------------------------------------

TEST(BitmapCacheTest, SharedByIdKeyedOnFirstLoadClearedWithTheLastUser)
{
    BitmapResources::add(9000, juce::Image(juce::Image::ARGB, 4, 6, true));
    BitmapResources::add(9001, juce::Image(juce::Image::ARGB, 2, 2, true));
    BitmapCache::addUser();
    CBitmap* plain = BitmapCache::getBitmap(9000);
    EXPECT_EQ(plain->getHeight(), 6);
    // The first load decides about the key colour: 9000 was loaded plain and stays so when asked
    // for keyed, whereas 9001 is keyed from the start.
    EXPECT_EQ(BitmapCache::getKeyedBitmap(9000), plain);
    EXPECT_FALSE(plain->hasTransparentColor());
    CBitmap* keyed = BitmapCache::getKeyedBitmap(9001);
    EXPECT_TRUE(keyed->hasTransparentColor());
    EXPECT_TRUE(keyed->getTransparentColor().sameRgb(kGreenCColor));
    // An unknown id answers a bitmap that is not loaded, not null, and it takes a cache entry too:
    // 9000, 9001 and 123456 make 3.
    EXPECT_FALSE(BitmapCache::getBitmap(123456)->isLoaded());
    EXPECT_EQ(BitmapCache::size(), 3u);

    // A second editor object, closed again: the cache stays.
    BitmapCache::addUser();
    // The user count goes from 2 to 1 here and the entries stay; the next removal brings it to 0
    // and empties the cache.
    BitmapCache::removeUser();
    EXPECT_EQ(BitmapCache::size(), 3u);
    BitmapCache::removeUser();
    EXPECT_EQ(BitmapCache::size(), 0u);
    EXPECT_EQ(BitmapCache::userCount(), 0);
    // The registered images are not part of the cache and must be taken out separately.
    BitmapResources::remove(9000);
    BitmapResources::remove(9001);
}

TEST(ToolkitClock, TestsInstallTheirOwnClock)
{
    const int64_t before = currentTimeMs();
    {
        // The clock is declared before the scope object, so it is destroyed after it and outlives
        // its installation.
        ManualClock clock(500);
        ScopedClock use(clock);
        EXPECT_EQ(currentTimeMs(), 500);
        clock.advance(33);
        EXPECT_EQ(currentTimeMs(), 533);
    }
    // With the block closed the earlier clock is back. It may not have ticked since the first
    // reading, so equal times pass.
    EXPECT_GE(currentTimeMs(), before);
}

} // namespace
} // namespace morvox
