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
#include <optional>
#include <thread>
#include <vector>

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
        ignoreXErrorsForGood();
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
    // The frame goes before what it points to, also when the test ends early.
    struct CloseFrame {
        CFrame*& cframe;
        ~CloseFrame() { onMessageThread([&] { delete cframe; cframe = nullptr; }); }
    } closeFrame{cframe};
    ASSERT_TRUE(openFrame(&owner, &gui, [&](TestPanel& root) { root.add<AChoice>(&list, &owner, 6)->setBounds(40, 100, 80, 16); }));
    ASSERT_TRUE(waitUntil([&] { return pixelAt(300, 5) == 0x000000u; })); // the frame shows

    auto click = [&](int x, int y) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XFlush(display);
        // The pointer has arrived when JUCE reports it there. Asking moves the events JUCE has
        // not read into Xlib's queue, where they wait for the next one: it is woken meanwhile.
        waitUntil([&] {
            wakeEventReader(display, cframe->getNativeWindow());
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
        wakeEventReader(display, cframe->getNativeWindow());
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
}

// A plain JUCE window of its own, one colour.
struct SolidWindow final : juce::Component
{
    void paint(juce::Graphics& g) override { g.fillAll(colour); }
    juce::Colour colour{juce::Colours::red};
};

std::vector<std::optional<double>> displayRates()
{
    std::vector<std::optional<double>> rates;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
        rates.push_back(d.verticalFrequencyHz);
    return rates;
}

// While a frame's window is open, no JUCE window repaints from a timer at the display's rate:
// the frame shows what it drew once the drawing message is done, other JUCE windows are
// refreshed while they are up, and the display's rates are back once the frame closes.
TEST_F(X11Frame, ShowsItsRepaintsAndTheOtherWindowsWithoutTheDisplaysRefreshTimers)
{
    std::vector<std::optional<double>> before;
    onMessageThread([&] { before = displayRates(); });
    Box* panel = nullptr;
    ASSERT_TRUE(openFrame(nullptr, nullptr, [&](TestPanel& root) { panel = root.add<Box>(0, 0, kWidth, 600, CColor{0, 0, 160, 255}); }));
    ASSERT_TRUE(waitUntil([&] { return pixelAt(10, kToolbar + 10) == 0x0000A0u; }));
    onMessageThread([&] {
        for (const auto& rate : displayRates())
            EXPECT_LT(rate.value_or(0.0), 0.0) << "a window refresh timer would run";
    });

    // Drawn at once, not by the frame's idle: shown all the same.
    onMessageThread([&] {
        panel->colour = CColor{0, 160, 0, 255};
        panel->invalidate();
        frame->idle(0, 0, 0);
        cframe->drawView(frame);
    });
    EXPECT_TRUE(waitUntil([&] { return pixelAt(10, kToolbar + 10) == 0x00A000u; }));

    SolidWindow other;
    Window otherWindow = 0;
    onMessageThread([&] {
        other.setBounds(400, 300, 60, 40);
        other.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        other.setVisible(true);
        otherWindow = Window(reinterpret_cast<uintptr_t>(other.getPeer()->getNativeHandle()));
    });
    // The frame's idle finds the window up.
    onMessageThread([&] { cframe->idle(); });
    EXPECT_TRUE(waitUntil([&] { return windowPixel(display, otherWindow, 30, 20) == 0xFF0000u; }));
    onMessageThread([&] {
        other.colour = juce::Colours::blue;
        other.repaint();
    });
    EXPECT_TRUE(waitUntil([&] { return windowPixel(display, otherWindow, 30, 20) == 0x0000FFu; }));
    onMessageThread([&] { other.removeFromDesktop(); });

    onMessageThread([&] {
        delete cframe;
        cframe = nullptr;
        EXPECT_EQ(displayRates(), before);
    });
}

// The frame's tooltips come from its idle: a resting pointer over a view with a tip shows the
// shared tooltip window after the support's delay; leaving the window hides it, and the window
// (whose own timers watch the pointer) is gone again.
TEST_F(X11Frame, ATipShowsWhenThePointerRestsAndTheTooltipWindowGoesWhenItLeaves)
{
    ASSERT_TRUE(openFrame(nullptr, nullptr, [&](TestPanel& root) { root.add<Box>(0, 0, kWidth, 600, CColor{0, 0, 160, 255}); }));
    CTooltipSupport* tooltips = nullptr;
    onMessageThread([&] {
        tooltips = new CTooltipSupport(cframe, 300);
        frame->setTooltipText("The panel");
    });
    ASSERT_TRUE(waitUntil([&] { return pixelAt(10, kToolbar + 10) == 0x0000A0u; }));
    auto tipWindow = [&] {
        juce::TooltipWindow* shown = nullptr;
        onMessageThread([&] {
            cframe->idle();
            shown = sharedTooltipWindow();
        });
        return shown;
    };
    EXPECT_EQ(tipWindow(), nullptr);

    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, host, DefaultRootWindow(display), 100, kToolbar + 100, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX - 2, rootY, CurrentTime);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XFlush(display);
    Window tip = 0;
    ASSERT_TRUE(waitUntil([&] {
        wakeEventReader(display, cframe->getNativeWindow());
        juce::TooltipWindow* window = tipWindow();
        onMessageThread([&] {
            tip = window != nullptr && window->isVisible() && window->getPeer() != nullptr
                ? Window(reinterpret_cast<uintptr_t>(window->getPeer()->getNativeHandle()))
                : 0;
        });
        return tip != 0 && isViewable(display, tip);
    })) << "no tooltip shown";
    // Painted: the tip's background and its text differ.
    XWindowAttributes a{};
    XGetWindowAttributes(display, tip, &a);
    EXPECT_TRUE(waitUntil([&] {
        const juce::Image shot = readBack(display, tip, a.width, a.height);
        const juce::Colour corner = shot.isValid() ? shot.getPixelAt(1, 1) : juce::Colour();
        for (int y = 0; shot.isValid() && y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (shot.getPixelAt(x, y) != corner)
                    return true;
        return false;
    }));

    XTranslateCoordinates(display, host, DefaultRootWindow(display), kWidth + 40, 10, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XFlush(display);
    EXPECT_TRUE(waitUntil([&] {
        wakeEventReader(display, cframe->getNativeWindow());
        return tipWindow() == nullptr;
    }));
    onMessageThread([&] { delete tooltips; });
}

} // namespace
} // namespace morvox
