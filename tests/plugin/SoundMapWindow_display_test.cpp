// The "Sound MAP" window of the instrument itself on an X server, with our own bank as the
// library: opened as the toolbar button opens it, it shows a marker for every preset in view
// (read back from the server, and kept as a screenshot in the build folder); a click on a marker
// there loads that preset into its own instance only; each instance has its own window, which
// goes when that instance's editor, and with it the toolbar, closes.
#include "MapTestSupport.h"
#include "SoundMapOfOurBank.h"
#include "SoundMapWindow.h"
#include "VstHost.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "X11Support.h" // last: Xlib's macros would break the headers above

namespace morvox {
namespace {

// The outline of a marker, and of the current preset's marker.
constexpr juce::uint32 kMarkerOutline = 0x4c4c4c;
constexpr juce::uint32 kCurrentOutline = 0xff0000;

// Whether the server still has the window among the root's children, mapped.
bool isMapped(Display* display, Window w)
{
    const std::vector<Window> topLevel = childWindows(display, DefaultRootWindow(display));
    return std::find(topLevel.begin(), topLevel.end(), w) != topLevel.end() && isViewable(display, w);
}

// One instance with the toolbar's hold on its window, as its editor would have it.
struct Instance
{
    host::VstHost host;
    CMorvox* plugin = nullptr;
    std::unique_ptr<SMToolbarSupport> toolbar = std::make_unique<SMToolbarSupport>();
    juce::Component::SafePointer<CPresetBrowserWindow> window;
    Window xWindow = 0;
};

class SoundMapWindowOfOurBank : public ::testing::Test
{
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            GTEST_SKIP() << "no X display";
        ignoreXErrorsForGood();
        defineDesktopAtoms(display);
        putOurBank(data);
        for (auto& instance : instances) {
            ASSERT_TRUE(instance.host.attach(&vstPluginEntry));
            instance.plugin = static_cast<CMorvox*>(vst2::AudioEffect::fromAeffect(instance.host.effect()));
        }
        ASSERT_EQ(buildMapOf(*instances[0].plugin), MapBuildOutcome::Completed);
        for (int id = instances[0].plugin->nextPresetId(-1); id >= 0; id = instances[0].plugin->nextPresetId(id))
            ++presetCount;
    }

    void TearDown() override
    {
        if (display == nullptr)
            return;
        onMessageThread([&] {
            for (auto& instance : instances)
                instance.toolbar.reset();
        });
        deliverQueuedMessages();
        for (auto& instance : instances)
            instance.host.unload();
        XCloseDisplay(display);
    }

    void open(Instance& instance)
    {
        onMessageThread([&] {
            instance.toolbar->toggleWindow(*instance.plugin);
            instance.window = instance.toolbar->window();
            ASSERT_NE(instance.window.getComponent(), nullptr);
            ASSERT_NE(instance.window->getPeer(), nullptr);
            instance.xWindow = Window(reinterpret_cast<uintptr_t>(instance.window->getPeer()->getNativeHandle()));
        });
    }

    struct MarkerInView
    {
        const PresetMapRecord* record;
        juce::Rectangle<int> area; // in the window
        bool current;
    };

    // The markers inside the map's visible area.
    std::vector<MarkerInView> markersInView(Instance& instance)
    {
        std::vector<MarkerInView> found;
        onMessageThread([&] {
            CPresetBrowser& browser = instance.window->browser();
            const juce::Rectangle<int> view =
                instance.window->getLocalArea(&browser.viewport(), browser.viewport().getLocalBounds());
            for (std::size_t i = 0; i < browser.map().markerCount(); ++i) {
                PresetMapButton& marker = browser.map().marker(i);
                const juce::Rectangle<int> area = instance.window->getLocalArea(&marker, marker.getLocalBounds());
                if (marker.isVisible() && view.contains(area))
                    found.push_back({ marker.record(), area, marker.getToggleState() });
            }
        });
        return found;
    }

    // How many of the markers in view show their outline in the pixels read back.
    int markersShown(Instance& instance, const juce::Image& shot)
    {
        int shown = 0;
        for (const MarkerInView& marker : markersInView(instance)) {
            const juce::uint32 wanted = marker.current ? kCurrentOutline : kMarkerOutline;
            bool outline = false;
            for (int y = marker.area.getY(); y < marker.area.getBottom() && !outline; ++y)
                for (int x = marker.area.getX(); x < marker.area.getRight() && !outline; ++x)
                    outline = (shot.getPixelAt(x, y).getARGB() & 0xFFFFFFu) == wanted;
            shown += outline;
        }
        return shown;
    }

    bool showsItsMarkers(Instance& instance, juce::Image& shot)
    {
        const std::size_t inView = markersInView(instance).size();
        return inView > 0 && waitUntil([&] {
            shot = readBack(display, instance.xWindow, CPresetBrowser::kWidth, CPresetBrowser::kHeight);
            return shot.isValid() && markersShown(instance, shot) == int(inView);
        });
    }

    ScopedDataFolder data;
    Display* display = nullptr;
    Instance instances[2];
    int presetCount = 0;
};

TEST_F(SoundMapWindowOfOurBank, ShowsTheMarkersLoadsAClickedPresetAndGoesWithTheEditor)
{
    Instance& first = instances[0];
    Instance& second = instances[1];
    open(first);
    ASSERT_TRUE(waitUntil([&] { return isMapped(display, first.xWindow); }));
    onMessageThread([&] {
        EXPECT_EQ(first.window->getName(), "Sound MAP");
        EXPECT_EQ(first.window->browser().map().markerCount(), std::size_t(presetCount));
    });
    EXPECT_GE(markersInView(first).size(), 5u);
    juce::Image shot;
    EXPECT_TRUE(showsItsMarkers(first, shot)) << markersShown(first, shot) << " of " << markersInView(first).size();
    ASSERT_TRUE(savePng(shot, juce::File(MORVOX_SCREENSHOT_DIR).getChildFile("soundmap-our-bank.png")));

    // The second instance's window is its own; moved down and to the right, still on the screen.
    open(second);
    onMessageThread([&] { second.window->setTopLeftPosition(600, 400); });
    ASSERT_NE(first.window.getComponent(), second.window.getComponent());
    ASSERT_NE(first.xWindow, second.xWindow);
    ASSERT_TRUE(waitUntil([&] { return isMapped(display, second.xWindow); }));
    EXPECT_TRUE(showsItsMarkers(second, shot)); // on top of the first: painted and taking clicks

    // A click on a marker of the second window loads that preset there, not in the first.
    const auto candidates = markersInView(second);
    ASSERT_FALSE(candidates.empty());
    const int firstPreset = first.plugin->currentPresetId();
    const MarkerInView* target = &candidates.front();
    for (const MarkerInView& candidate : candidates)
        if (candidate.record->presetId != second.plugin->currentPresetId() && candidate.record->presetId != firstPreset)
            target = &candidate;
    const PresetMapRecord* wanted = target->record;
    ASSERT_NE(wanted->presetId, second.plugin->currentPresetId());
    sendClick(display, second.xWindow, target->area.getCentreX(), target->area.getCentreY());
    // The place and the names of an instance are its message thread's, which loads the preset
    // in one go: read there, they are never half way through a load.
    auto presetIdOf = [&](Instance& instance) {
        int id = -1;
        onMessageThread([&] { id = instance.plugin->currentPresetId(); });
        return id;
    };
    EXPECT_TRUE(waitUntil([&] {
        wakeEventReader(display, second.xWindow); // the press may wait in JUCE's queue of the connection
        return presetIdOf(second) == wanted->presetId;
    }));
    onMessageThread([&] { EXPECT_EQ(second.plugin->currentNames().preset, std::string(wanted->name)); });
    EXPECT_EQ(presetIdOf(first), firstPreset);

    // The first editor closes: its window goes, the second stays and still shows its markers.
    onMessageThread([&] { first.toolbar.reset(); });
    deliverQueuedMessages();
    onMessageThread([&] { EXPECT_EQ(first.window.getComponent(), nullptr); });
    EXPECT_TRUE(waitUntil([&] { return !isMapped(display, first.xWindow); }));
    EXPECT_TRUE(isMapped(display, second.xWindow));
    EXPECT_TRUE(showsItsMarkers(second, shot));
}

// After a rebuild, "fit" shows the whole map: every marker whole and inside the view. Resting the
// pointer on a marker shows the preset's name in a tooltip, painted: the tip's colour with the
// name's light print on it.
TEST_F(SoundMapWindowOfOurBank, FitShowsEveryMarkerWholeAndAMarkerTellsItsName)
{
    Instance& first = instances[0];
    // The pointer rests away from every window until it moves onto the marker: a tooltip of
    // whatever lay under it at first would answer the wait below.
    const int screen = DefaultScreen(display);
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, DisplayWidth(display, screen) - 1,
                 DisplayHeight(display, screen) - 1);
    XSync(display, False);
    open(first);
    ASSERT_TRUE(waitUntil([&] { return isMapped(display, first.xWindow); }));
    onMessageThread([&] { first.window->browser().actionListenerCallback("ZF"); });
    deliverQueuedMessages();
    std::size_t visible = 0;
    onMessageThread([&] {
        EXPECT_FLOAT_EQ(first.window->browser().map().zoom(), 0.5f);
        for (std::size_t i = 0; i < first.window->browser().map().markerCount(); ++i)
            visible += first.window->browser().map().marker(i).isVisible() ? 1 : 0;
    });
    ASSERT_GT(visible, 0u);
    EXPECT_EQ(markersInView(first).size(), visible);
    // Markers may overlap at this zoom: most outlines show, once the paint has ended.
    juce::Image shot;
    Settling settling;
    EXPECT_TRUE(waitUntil([&] {
        shot = readBack(display, first.xWindow, CPresetBrowser::kWidth, CPresetBrowser::kHeight);
        return settling.settled(shot) && markersShown(first, shot) >= int(visible) / 2;
    }));
    // The picture kept is one paint of the whole window: pieces painted one by one may blend a
    // marker's edge a shade apart.
    onMessageThread([&] {
        first.window->repaint();
        if (auto* peer = first.window->getPeer())
            peer->performAnyPendingRepaintsNow();
    });
    Settling repainted;
    EXPECT_TRUE(waitUntil([&] {
        return repainted.settled(shot = readBack(display, first.xWindow, CPresetBrowser::kWidth, CPresetBrowser::kHeight));
    }));
    ASSERT_TRUE(savePng(shot, juce::File(MORVOX_SCREENSHOT_DIR).getChildFile("soundmap-after-rebuild-fit.png")));

    // A marker away from the others, so that the pointer rests on it alone.
    const auto inView = markersInView(first);
    const MarkerInView* target = nullptr;
    for (const MarkerInView& m : inView) {
        const bool alone = std::none_of(inView.begin(), inView.end(), [&](const MarkerInView& o) {
            return &o != &m && o.area.expanded(4).intersects(m.area);
        });
        if (alone && !m.current)
            target = &m;
    }
    ASSERT_NE(target, nullptr);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, first.xWindow, DefaultRootWindow(display), target->area.getCentreX(),
                          target->area.getCentreY(), &rootX, &rootY, &child);
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, rootX - 3, rootY);
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, rootX, rootY);
    XSync(display, False);
    // The process's tooltip window, shown after the tooltip delay with the marker's tip.
    Window tip = 0;
    juce::String shown;
    XWindowAttributes a{};
    ASSERT_TRUE(waitUntil([&] {
        wakeEventReader(display, first.xWindow);
        onMessageThread([&] {
            tip = 0;
            auto mouse = juce::Desktop::getInstance().getMainMouseSource();
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (auto* w = dynamic_cast<juce::TooltipWindow*>(juce::Desktop::getInstance().getComponent(i)))
                    if (auto* under = dynamic_cast<PresetMapButton*>(mouse.getComponentUnderMouse());
                        w->isVisible() && w->getPeer() != nullptr && under != nullptr && under->record() == target->record) {
                        tip = Window(reinterpret_cast<uintptr_t>(w->getPeer()->getNativeHandle()));
                        shown = w->getTipFor(*mouse.getComponentUnderMouse());
                    }
        });
        IgnoreXErrors ignore(display);
        return tip != 0 && XGetWindowAttributes(display, tip, &a) && a.map_state == IsViewable;
    })) << "no tooltip over " << target->record->name;
    EXPECT_EQ(shown, juce::String(target->record->name));
    // Painted: mostly the tip's grey, and the light print of the name.
    int grey = 0, light = 0;
    EXPECT_TRUE(waitUntil([&] {
        const juce::Image tipShot = readBack(display, tip, a.width, a.height);
        grey = light = 0;
        for (int y = 0; tipShot.isValid() && y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const juce::Colour c = tipShot.getPixelAt(x, y);
                grey += (c.getARGB() & 0xFFFFFFu) == 0x777779u;
                light += c.getBrightness() > 0.7f;
            }
        return grey > a.width * a.height / 3 && light > 5;
    })) << grey << " grey and " << light << " light pixels of " << a.width * a.height;
}

// "Rebuild map..." runs on the builder's worker thread, a thread of ours, with the editor open in
// the host's window while the host idles it. The walk selects every preset, each selection a
// display update for the host: every call into the host comes on the host's editor thread.
TEST_F(SoundMapWindowOfOurBank, TheRebuildsWorkerLeavesItsCallsIntoTheHostToTheHostsThread)
{
    Instance& first = instances[0];
    const Window hostWindow = createHostWindow(display, 0, 0, 920, 527);
    ASSERT_EQ(first.host.dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(hostWindow)), 1);
    auto idle = [&] { first.host.dispatch(vst2::effEditIdle); };
    waitUntil([&] { idle(); return false; }, 200);
    first.host.clearCalls();

    std::unique_ptr<PresetMapBuilder> builder;
    onMessageThread([&] {
        builder = std::make_unique<PresetMapBuilder>(*first.plugin);
        builder->startThread(); // without its modal window: the host's thread stays free to idle
    });
    EXPECT_TRUE(waitUntil([&] { idle(); return !builder->isThreadRunning(); }, 60000));
    waitUntil([&] { idle(); return false; }, 200);
    EXPECT_EQ(builder->outcome(), MapBuildOutcome::Completed);
    onMessageThread([&] { builder.reset(); });

    const std::thread::id hostThread = std::this_thread::get_id();
    std::string elsewhere;
    for (const host::HostCall& call : first.host.calls())
        if (call.thread != hostThread)
            elsewhere += std::to_string(call.opcode) + " ";
    EXPECT_EQ(elsewhere, "") << "opcodes called on another thread";
    EXPECT_GT(first.host.countCalls(vst2::audioMasterUpdateDisplay), 0u);
    first.host.dispatch(vst2::effEditClose);
    XDestroyWindow(display, hostWindow);
}

} // namespace
} // namespace morvox
