// A frame opened inside a real X11 window, as a host opens the editor in its own window: the
// window shows the frame's image and a click synthesized on the server reaches the widget tree.
#include "AFrame.h"
#include "AChoice.h"
#include "AKnob.h"
#include "FakeInstrumentInterface.h"
#include "GuiInterface.h"
#include "GuiSupport.h"
#include "TestWidgets.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// Last: Xlib's macros (None, Bool, Status, ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "../editor/X11Support.h"

namespace morvox {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kToolbar = 27;

// Runs fn on the message thread that GUI support runs, and waits for it.
void onMessageThread(std::function<void()> fn)
{
    juce::WaitableEvent done;
    juce::MessageManager::callAsync([&] {
        fn();
        done.signal();
    });
    ASSERT_TRUE(done.wait(10000));
}

struct ClickBox : Box
{
    using Box::Box;
    bool onMouseDown(int32_t x, int32_t y, CButtonState buttons) override
    {
        pressX.store(x);
        pressY.store(y);
        pressButtons.store(buttons);
        presses.fetch_add(1);
        return true;
    }
    std::atomic<int> presses{0};
    std::atomic<int> pressX{-1}, pressY{-1}, pressButtons{0};
};

class X11Frame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            GTEST_SKIP() << "no X display";
        host = createHostWindow(display, 0, 0, kWidth, kHeight);
        initialiseGuiSupport();
    }

    void TearDown() override
    {
        if (display == nullptr)
            return;
        onMessageThread([this] { delete cframe; cframe = nullptr; });
        shutdownGuiSupport();
        XDestroyWindow(display, host);
        XCloseDisplay(display);
    }

    // The host window's pixel, read back from the server.
    uint32_t pixelAt(int x, int y) { return windowPixel(display, host, x, y); }

    void saveScreenshot(const char* name)
    {
        const juce::Image shot = readBack(display, host, kWidth, kHeight);
        if (shot.isValid())
            savePng(shot, juce::File::getCurrentWorkingDirectory().getChildFile(name));
    }

    // On the message thread: the editor's layout in the host window, the root filled by fill.
    bool openFrame(InstrumentInterface* owner, GuiInterface* gui, const std::function<void(TestPanel&)>& fill)
    {
        bool opened = false;
        onMessageThread([&] {
            cframe = new CFrame(CRect(0, 0, kWidth, kHeight));
            frame = new AFrame(CRect(0, kToolbar, kWidth, kHeight), nullptr, 0, CPoint(0, 0), cframe, owner, gui);
            cframe->addView(frame);
            auto root = std::make_unique<TestPanel>(0, 0, kWidth, 600, owner, gui);
            fill(*root);
            frame->setRootPanel(std::move(root));
            opened = cframe->open(host);
            cframe->idle();
        });
        return opened;
    }

    Display* display = nullptr;
    Window host = 0;
    CFrame* cframe = nullptr;
    AFrame* frame = nullptr;
    ClickBox* box = nullptr;
};

TEST_F(X11Frame, ShowsItsImageInTheHostWindowAndReceivesAClick)
{
    ASSERT_TRUE(openFrame(nullptr, nullptr, [&](TestPanel& root) {
        root.add<Box>(0, 0, kWidth, 600, CColor{0, 0, 160, 255});
        box = root.add<ClickBox>(40, 30, 100, 50, CColor{255, 0, 0, 255});
    }));
    ASSERT_NE(cframe->getNativeWindow(), 0u);

    // The widget lies at root (40, 30): in the window below the toolbar's 27 pixels.
    EXPECT_TRUE(waitUntil([&] { return pixelAt(60, kToolbar + 50) == 0xFF0000u; }));
    EXPECT_EQ(pixelAt(10, kToolbar + 10), 0x0000A0u);
    EXPECT_EQ(pixelAt(10, 10), 0x000000u); // the frame's own background above the control
    saveScreenshot("x11_frame.png");

    // A left click at window (70, 27 + 45) is root (70, 45): the box's own (30, 15).
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, host, DefaultRootWindow(display), 70, kToolbar + 45, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(waitUntil([&] { return box->presses.load() == 1; }));
    EXPECT_EQ(box->pressX.load(), 30);
    EXPECT_EQ(box->pressY.load(), 15);
    EXPECT_EQ(box->pressButtons.load() & kLButton, kLButton);

    // A change drawn at the next idle shows in the window.
    onMessageThread([&] {
        box->colour = CColor{0, 255, 0, 255};
        box->invalidate();
        frame->idle(0, 0, 0);
        cframe->idle();
    });
    EXPECT_TRUE(waitUntil([&] { return pixelAt(60, kToolbar + 50) == 0x00FF00u; }));
}

// The plug-in side of a knob, read from the test's thread while the message thread writes.
struct WatchedInstrument : FakeInstrumentInterface
{
    void setParameterAutomated(int32_t id, float value) override
    {
        FakeInstrumentInterface::setParameterAutomated(id, value);
        if (id == 5)
            knobValue.store(value);
    }
    bool endEdit(int32_t id) override
    {
        FakeInstrumentInterface::endEdit(id);
        gestures.fetch_add(1);
        return true;
    }
    std::atomic<float> knobValue{0.25f};
    std::atomic<int> gestures{0};
};

TEST_F(X11Frame, AKnobTurnedWithTheMouseMovesItsParameter)
{
    WatchedInstrument owner;
    GuiInterface gui;
    owner.setGuiInterface(&gui);
    owner.knobMode = AKnob::Vertical;
    owner.values[5] = 0.25f;
    juce::Image stripImage(juce::Image::ARGB, 40, 40 * 32, true);
    auto* strip = new CBitmap(stripImage);
    KnobLook look(strip, 40, 40, 32, false, nullptr);
    ASSERT_TRUE(openFrame(&owner, &gui, [&](TestPanel& root) { root.add<AKnob>(&look, &owner, 5, -1, true)->setPosition(100, 100); }));
    ASSERT_TRUE(waitUntil([&] { return pixelAt(10, kToolbar + 10) != 0xFFFFFFu; }));

    // Press on the knob, drag 64 pixels up in steps, release: a quarter of a 128-pixel range
    // per 32 pixels, so 0.25 becomes 0.75.
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, host, DefaultRootWindow(display), 120, kToolbar + 120, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    for (int step = 1; step <= 8; ++step)
        XTestFakeMotionEvent(display, -1, rootX, rootY - 8 * step, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(waitUntil([&] { return owner.gestures.load() == 1; }));
    EXPECT_FLOAT_EQ(owner.knobValue.load(), 0.75f);

    onMessageThread([&] { delete cframe; cframe = nullptr; });
    strip->forget();
}

// The window's option menus are JUCE popup menus: a choice opens one at the control, and the entry
// clicked in it is written to the parameter.
TEST_F(X11Frame, AChoicesMenuOpensAsAPopupAndTheClickedEntryIsWritten)
{
    struct Instrument : FakeInstrumentInterface
    {
        void setParameterAutomated(int32_t id, float value) override
        {
            FakeInstrumentInterface::setParameterAutomated(id, value);
            written.store(value);
        }
        std::atomic<float> written{-1.0f};
    } owner;
    GuiInterface gui;
    owner.setGuiInterface(&gui);
    ChoiceList list(nullptr, 12, 0, kBlackCColor, kGreyCColor, nullptr);
    list.addItem("Off", 10);
    list.addItem("On", 20);
    ASSERT_TRUE(openFrame(&owner, &gui, [&](TestPanel& root) { root.add<AChoice>(&list, &owner, 6)->setBounds(40, 100, 80, 16); }));
    ASSERT_TRUE(waitUntil([&] { return pixelAt(300, 5) == 0x000000u; })); // the frame shows

    auto click = [&](int x, int y) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XFlush(display);
        // The pointer has arrived when JUCE reports it there.
        waitUntil([&] {
            juce::Point<float> at;
            onMessageThread([&] { at = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition(); });
            return int(at.x) == x && int(at.y) == y;
        }, 2000);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    };
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, host, DefaultRootWindow(display), 60, kToolbar + 108, &rootX, &rootY, &child);
    click(rootX, rootY);

    // The menu's own window, found on the desktop.
    juce::Rectangle<int> menuArea;
    ASSERT_TRUE(waitUntil([&] {
        onMessageThread([&] {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* c = desktop.getComponent(i); c != nullptr && c->getName() == "menu" && c->isShowing())
                    menuArea = c->getScreenBounds();
        });
        return !menuArea.isEmpty();
    }));
    // Two entries of equal height: the second lies around three quarters down.
    const int x = menuArea.getCentreX();
    const int y = menuArea.getY() + menuArea.getHeight() * 3 / 4;
    EXPECT_TRUE(waitUntil([&] {
        if (owner.written.load() < 0.0f)
            click(x, y);
        return owner.written.load() >= 0.0f;
    }, 5000));
    EXPECT_EQ(owner.written.load(), 20.0f);
    onMessageThread([&] { delete cframe; cframe = nullptr; });
}

} // namespace
} // namespace morvox
