// The editor built in this process inside a window of a real X server: the click that the about box
// leaves behind reaches the frame's window through the server, as the user's clicks do.
#include "GuiSupport.h"
#include "LowerPanels.h"
#include "MorvoxEditor.h"
#include "MorvoxPanel.h"
#include "ScriptedUserDialogs.h"
#include "TestDataFolder.h"
#include "Views.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>

#include "X11Support.h"

namespace morvox {
namespace {

class Host final : public EditorHost {
public:
    int32_t getPreference(std::string_view key, int32_t def) override
    {
        return prefs.try_emplace(std::string(key), def).first->second;
    }
    void setPreference(std::string_view key, int32_t value) override { prefs[std::string(key)] = value; }
    bool hostIsFXpansion() override { return false; }
    bool hostNeedsEditorOffset() override { return false; }
    // No cables.
    float parameterForEditor(int32_t id) override { return id >= 178 && id <= 252 ? -1.0f : 0.0f; }

    std::map<std::string, int32_t> prefs;
};

// Over the whole frame: takes every click and records it.
struct Probe : CView {
    Probe() : CView(CRect(0, 0, 920, 527)) {}
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override
    {
        downX = int(where.x);
        downY = int(where.y);
        downButtons = int(buttons);
        downs.fetch_add(1);
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint&, const CButtonState&) override
    {
        ups.fetch_add(1);
        return kMouseEventHandled;
    }
    std::atomic<int> downs{0}, ups{0}, downX{-1}, downY{-1}, downButtons{0};
};

void onMessageThread(const std::function<void()>& fn)
{
    juce::WaitableEvent done;
    juce::MessageManager::callAsync([&] {
        fn();
        done.signal();
    });
    ASSERT_TRUE(done.wait(10000));
}

TEST(PostedClick, AboutBoxLeavesAMiddleClickAtItsPointInTheFrameWindow)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no X display";
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 920, 527, 0,
                                              WhitePixel(display, screen), WhitePixel(display, screen));
    XMapWindow(display, window);
    defineDesktopAtoms(display);
    ScopedDataFolder data;
    initialiseGuiSupport();
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scopedDialogs(dialogs);
    {
        Host host;
        MorvoxEditor editor(host);
        ASSERT_TRUE(editor.open(reinterpret_cast<void*>(window)));
        // On top of the editor's views: the posted click lands here, not in the panel.
        auto* probe = new Probe;
        onMessageThread([&] {
            editor.cframe()->addView(probe);
            editor.panel()->keyboardPanel()->hitZoneClicked(0);
        });
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].title, "Morvox");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (probe->ups.load() == 0 && std::chrono::steady_clock::now() < end) {
            editor.idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(probe->downs.load(), 1);
        EXPECT_EQ(probe->ups.load(), 1);
        EXPECT_EQ(probe->downX.load(), 254);
        EXPECT_EQ(probe->downY.load(), 477);
        EXPECT_EQ(probe->downButtons.load() & (kLButton | kMButton | kRButton), kMButton);
        editor.close();
    }
    shutdownGuiSupport();
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

} // namespace
} // namespace morvox
