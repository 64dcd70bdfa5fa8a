// Through the built Morvox.so under a real X server: clicks on the editor's toolbar step through
// the presets, choose one of our own from the preset menu (a JUCE popup, clicked with the real
// pointer), and open and close the "Sound MAP" window, whose pixels are read back.
#include "Artwork.h"
#include "PresetLibraryFixture.h"
#include "ProgramRecord.h"
#include "ToolbarLayout.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "HostWindowEditor.h" // last: Xlib's macros would break the headers above
#include <X11/keysym.h>

namespace morvox {
namespace {

using namespace vst2;

constexpr int kRate = 44100;

juce::Image embeddedImage(BitmapId id)
{
    const auto* bitmap = artwork::findEmbedded(resourceOf(id));
    return bitmap != nullptr ? juce::ImageFileFormat::loadFrom(bitmap->png, bitmap->size) : juce::Image();
}

uint32_t rgb(juce::Colour c) { return c.getARGB() & 0xFFFFFFu; }

// The middle of a toolbar control; the toolbar lies at the top of the editor window.
struct Spot {
    int x;
    int y;
};
Spot middleOf(layout::ToolbarTag tag)
{
    const layout::Rect& r = layout::toolbarRect(tag);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class ToolbarInHostWindow : public HostWindowEditor {
protected:
    void open(int left = 0, int top = 0)
    {
        toolbarSkin = embeddedImage(BitmapId::Skin);
        ASSERT_TRUE(toolbarSkin.isValid());
        openEditor(left, top);
        if (display == nullptr || IsSkipped() || HasFatalFailure())
            return;
        editor = editorWindow();
        // Until the toolbar shows, at a spot no control covers.
        ASSERT_TRUE(waitIdling([&] { return windowPixel(display, editor, 556, 12) == rgb(toolbarSkin.getPixelAt(556, 12)); }));
    }

    // Every tenth of a second the plug-in's event reader is woken for events stuck in its queue.
    bool waitIdling(const std::function<bool()>& ready, int timeoutMs = 10000)
    {
        int polls = 0;
        return waitFor([&] {
            if (++polls % 20 == 0 && editor != 0)
                wakeEventReader(display, editor);
            return ready();
        }, timeoutMs);
    }

    // "bank/sub-bank/preset" of the current program, from the chunk a host would store.
    std::string presetPath()
    {
        const std::vector<uint8_t> chunk = host.getChunk();
        if (chunk.size() < sizeof(ProgramRecord))
            return {};
        const char* path = reinterpret_cast<const char*>(chunk.data()) + offsetof(ProgramRecord, path);
        return std::string(path, strnlen(path, sizeof ProgramRecord::path));
    }

    // The real pointer, which JUCE's popup menus follow, moved to a point of the editor's window
    // (or of another window) and clicked there.
    void pointerClick(Window w, int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, w, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }
    // The same in the middle of a toolbar control, and a click sent there without the pointer.
    void pointerClick(layout::ToolbarTag tag) { pointerClick(editor, middleOf(tag).x, middleOf(tag).y); }
    void sendClick(layout::ToolbarTag tag) { morvox::sendClick(display, editor, middleOf(tag).x, middleOf(tag).y); }

    // A viewable top-level window made since before, larger than a sliver (taller than minHeight,
    // from row minY down); 0 while there is none.
    Window newWindow(const std::vector<Window>& before, XWindowAttributes& geometry, int minHeight = 8,
                     int minY = std::numeric_limits<int>::min())
    {
        IgnoreXErrors ignore(display);
        for (Window w : childWindows(display, DefaultRootWindow(display)))
            if (std::find(before.begin(), before.end(), w) == before.end() && w != window
                && XGetWindowAttributes(display, w, &geometry) && geometry.map_state == IsViewable
                && geometry.y >= minY && geometry.height > minHeight)
                return w;
        return 0;
    }
    // A popup menu's window: a new viewable top-level window below the toolbar, larger than a tooltip.
    Window popupWindow(const std::vector<Window>& before, XWindowAttributes& geometry)
    {
        return newWindow(before, geometry, 30, 15);
    }
    // A click at (x, y) of a popup menu, again while the menu stays (JUCE takes no click within a
    // quarter second of a popup's opening): true once the menu has gone.
    bool clickMenu(Window menu, int x, int y)
    {
        for (int attempt = 0; attempt < 5 && isViewable(display, menu); ++attempt) {
            pointerClick(menu, x, y);
            waitIdling([&] { return !isViewable(display, menu); }, 1000);
        }
        return !isViewable(display, menu);
    }

    // A second of a held middle C, as the plug-in's current program plays it.
    std::vector<float> renderNote()
    {
        std::vector<float> left, right, all;
        host.render({}, {}, left, right, kRate / 4); // the last program settles first
        host.render({{0, 0x90, 60, 100}, {kRate / 2, 0x80, 60, 0}}, {}, left, right, kRate);
        all = left;
        host.render({}, {}, left, right, kRate); // every voice released
        return all;
    }

    // A key pressed and released through the server, as a keyboard would; shifted when asked.
    void typeKey(KeySym symbol, bool shifted = false)
    {
        pressKey(display, symbol, shifted);
        idleFor(30);
    }
    void typeText(const std::string& text)
    {
        for (const char c : text)
            typeKey(XStringToKeysym(std::string(1, char(std::tolower(c))).c_str()), c >= 'A' && c <= 'Z');
    }

    // The external input's knob (synth (63, 19), 40 x 40) dragged up in steps with the real
    // pointer: its level rises.
    static constexpr VstInt32 kInputLevel = 113;
    void dragInputLevelUp(int steps)
    {
        const int x = 63 + 20, y = kSynthTop + 19 + 20;
        moveTo(x, y);
        button(true);
        for (int i = 1; i <= steps; ++i)
            moveTo(x, y - 6 * i);
        button(false);
    }

    // The editor open on a user bank, on which names may be typed, and the host playing its first
    // preset, chosen through MIDI as a controller would (bank 0, sub-bank 0, program 0). Without a
    // display it only opens.
    void openOnAUserBank()
    {
        testing::writeTree(data, {{"Mine", {{"Sub", {"first", "second"}}}}});
        for (const char* preset : {"save/P0/B0/I0", "save/P0/B0/I1"})
            data.put(std::string(preset) + "/Parametres", "Nom du fichier      : x\nFINE_TUNE_FILTER 1.0e-01\n");
        open();
        if (display == nullptr)
            return;
        host.start(float(kRate), 256);
        std::vector<float> left, right;
        host.render({{0, 0xB0, 0, 0}, {0, 0xB0, 32, 0}, {1, 0xC0, 0, 0}}, {}, left, right, 256);
        ASSERT_TRUE(waitIdling([&] { return presetPath() == "Mine/Sub/first"; })) << presetPath();
    }

    Window editor = 0;
    juce::Image toolbarSkin;
};

TEST_F(ToolbarInHostWindow, ANameTypedIntoThePresetFieldSavesThePresetUnderItOnDisk)
{
    openOnAUserBank();
    if (display == nullptr || HasFatalFailure())
        return;
    auto namedOnDisk = [&](const std::string& name) {
        return testing::diskTree(data).find("NomInstrument=" + name) != std::string::npos;
    };

    // Typed through the server into the field, with the host's window holding the focus before.
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    pointerClick(layout::TagPresetName);
    idleFor(200);
    typeText("Typed2");
    typeKey(XK_Return);
    EXPECT_TRUE(waitIdling([&] { return namedOnDisk("Typed2"); })) << testing::diskTree(data);
    EXPECT_TRUE(waitIdling([&] { return presetPath() == "Mine/Sub/Typed2"; })) << presetPath();
    // The host's window has the keyboard again.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    EXPECT_EQ(focus, window);

    // Escape ends the editing with nothing saved.
    pointerClick(layout::TagPresetName);
    idleFor(200);
    typeText("Never");
    typeKey(XK_Escape);
    idleFor(300);
    EXPECT_FALSE(namedOnDisk("Never"));

    // Keys the host passes on (effEditKeyDown) go into the field as well.
    pointerClick(layout::TagPresetName);
    idleFor(200);
    // index: the character, in lower case; value: the virtual key; opt: the modifiers (1 Shift).
    constexpr int kVirtualReturn = 4;
    for (const char c : std::string("Host")) {
        const bool upper = c >= 'A' && c <= 'Z';
        const int character = upper ? c - 'A' + 'a' : c;
        effect->dispatcher(effect, effEditKeyDown, character, 0, nullptr, upper ? 1.0f : 0.0f);
        effect->dispatcher(effect, effEditKeyUp, character, 0, nullptr, upper ? 1.0f : 0.0f);
    }
    effect->dispatcher(effect, effEditKeyDown, 0, kVirtualReturn, nullptr, 0.0f);
    EXPECT_TRUE(waitIdling([&] { return namedOnDisk("Host"); })) << testing::diskTree(data);
    EXPECT_TRUE(waitIdling([&] { return presetPath() == "Mine/Sub/Host"; })) << presetPath();
    host.stop();
}

// The host closes the editor while one of its boxes runs its loop: the box goes with the editor,
// the process lives on (under ASan: no code of the closed editor runs), and the editor opens
// again.
TEST_F(ToolbarInHostWindow, ClosingTheEditorEndsEachKindOfBoxOpenOverIt)
{
    // Our bank in the library: a map rebuild then takes a while behind its progress window.
    std::filesystem::create_directories(data / "autoload");
    std::filesystem::copy_file(MORVOX_BANK_FILE, data / "autoload" / "Morvox.mvxbank2");
    open();
    if (display == nullptr)
        return;
    host.start(float(kRate), 256);
    // Row of rows of a popup menu (borders of 2) clicked, once JUCE takes clicks there.
    auto clickPopupRow = [&](const std::vector<Window>& before, int row, int rows) {
        XWindowAttributes popup{};
        Window menu = 0;
        if (!waitIdling([&] { return (menu = newWindow(before, popup)) != 0; }))
            return false;
        const int height = (popup.height - 4) / rows;
        return clickMenu(menu, popup.width / 2, 2 + height * row + height / 2);
    };
    // The map's own menu: the Sound MAP window opened, then a right click on its map. The windows
    // there were before the menu.
    std::vector<Window> beforeMenu;
    auto openMapMenu = [&] {
        pointerClick(layout::TagSoundMap);
        Window map = 0;
        if (!waitIdling([&] { return (map = topLevelNamed(display, "Sound MAP")) != 0 && isViewable(display, map); }))
            return false;
        idleFor(300);
        beforeMenu = childWindows(display, DefaultRootWindow(display));
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, map, DefaultRootWindow(display), 200, 200, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(display, 3, True, CurrentTime);
        XTestFakeButtonEvent(display, 3, False, CurrentTime);
        XSync(display, False);
        return true;
    };
    // The toolbar's Export, its first entry (the bank).
    auto exportCurrentBank = [&] {
        const std::vector<Window> before = childWindows(display, DefaultRootWindow(display));
        pointerClick(layout::TagExport);
        return clickPopupRow(before, 0, 3);
    };
    auto askRebuild = [&] { return openMapMenu() && clickPopupRow(beforeMenu, 0, 1); };
    // An entry of the map window's tool menu (six rows), from its "T" button in the bar.
    auto chooseTool = [&](int row) {
        pointerClick(layout::TagSoundMap);
        Window map = 0;
        if (!waitIdling([&] { return (map = topLevelNamed(display, "Sound MAP")) != 0 && isViewable(display, map); }))
            return false;
        idleFor(300);
        const std::vector<Window> before = childWindows(display, DefaultRootWindow(display));
        pointerClick(map, 446 + 12, 2 + 12);
        return clickPopupRow(before, row, 6);
    };
    const struct {
        const char* box;
        std::function<bool()> show; // false when it could not be shown
        const char* title;          // of the box's window; null: the menu's new window
    } cases[] = {
        {"about box",
         [&] {
             pointerClick(layout::TagPageBottom);
             idleFor(300);
             // The about zone of the keyboard panel (root row 823) on the lower page (scrolled by 551).
             pointerClick(editor, 813, 823 + 10 + 17 - 551 + 27);
             return true;
         },
         "Morvox"},
        {"import chooser", [&] { pointerClick(layout::TagImport); return true; },
         "Please select the file you want to import..."},
        {"export refused on \"All\"", [&] { return exportCurrentBank(); }, "Export failed"},
        {"rename box",
         [&] {
             pointerClick(layout::TagPresetName); // on the start-up "All": a factory bank
             idleFor(200);
             typeKey(XK_x); // an unchanged name is no rename
             typeKey(XK_Return);
             return true;
         },
         "Unable to rename"},
        {"export chooser",
         [&] {
             // Our bank chosen as a controller would: "All" exports nothing.
             std::vector<float> left, right;
             host.render({{0, 0xB0, 0, 0}, {0, 0xB0, 32, 0}, {1, 0xC0, 0, 0}}, {}, left, right, 256);
             return waitIdling([&] { return presetPath().rfind("Morvox/", 0) == 0; }) && exportCurrentBank();
         },
         "Please select the file you want to export..."},
        {"MIDI-learn name dialog",
         [&] {
             const std::vector<Window> before = childWindows(display, DefaultRootWindow(display));
             pointerClick(layout::TagLearnMenu);
             XWindowAttributes popup{};
             Window menu = 0;
             if (!waitIdling([&] { return (menu = newWindow(before, popup)) != 0; }))
                 return false;
             // "New Config", the first row, whatever the configurations listed below it.
             return clickMenu(menu, popup.width / 2, 2 + 8);
         },
         "New configuration name"},
        {"toolbar's preset menu",
         [&] {
             beforeMenu = childWindows(display, DefaultRootWindow(display));
             pointerClick(layout::TagPresetMenu);
             return true;
         },
         nullptr},
        {"sound map's menu", openMapMenu, nullptr},
        {"sound map's message box", [&] { return chooseTool(0); }, "Not Enough Snapshots"},
        {"sound map's weights dialog", [&] { return chooseTool(4); }, "Generation settings"},
        {"sound map's rebuild question", askRebuild, "Rebuild Preset Map"},
        {"sound map's rebuild progress",
         [&] {
             Window question = 0;
             if (!askRebuild()
                 || !waitIdling([&] { return (question = topLevelNamed(display, "Rebuild Preset Map")) != 0 && isViewable(display, question); }))
                 return false;
             XSetInputFocus(display, question, RevertToParent, CurrentTime);
             typeKey(XK_Return);
             return true;
         },
         "busy..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        ASSERT_TRUE(c.show());
        Window box = 0;
        XWindowAttributes geometry{};
        ASSERT_TRUE(waitIdling([&] {
            box = c.title != nullptr ? topLevelNamed(display, c.title) : newWindow(beforeMenu, geometry);
            return box != 0 && isViewable(display, box);
        }));
        effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
        EXPECT_TRUE(childWindows(display, window).empty()) << "the editor's window is gone once the close returns";
        EXPECT_TRUE(waitUntil([&] { return !isViewable(display, box); }));
        EXPECT_TRUE(waitUntil([&] { return topLevelNamed(display, "Sound MAP") == 0; })); // hidden at once, gone soon
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the closed editor's code would run now
        ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(window), 0.0f), 1);
        ASSERT_TRUE(waitFor([&] { return editorViewable(); }));
        editor = editorWindow();
        ASSERT_TRUE(waitIdling([&] { return windowPixel(display, editor, 556, 12) == rgb(toolbarSkin.getPixelAt(556, 12)); }));
    }
}

// The host closes the editor while the user types into a name field, with nothing else open or
// with a box the field opened: the window goes whole (under ASan: none of its callbacks runs
// afterwards), what was typed is dropped as Escape drops it, and the editor opens again.
TEST_F(ToolbarInHostWindow, ClosingTheEditorWhileANameIsTypedDropsTheName)
{
    openOnAUserBank();
    if (display == nullptr || HasFatalFailure())
        return;
    const std::string stored = testing::diskTree(data);
    const struct {
        layout::ToolbarTag field;
        bool withBox; // "a b" confirmed: the invalid-characters box is open over the field
    } cases[] = {
        {layout::TagPresetName, false}, {layout::TagSubBankName, false}, {layout::TagBankName, false},
        {layout::TagPresetName, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "field " << int(c.field) << (c.withBox ? " with its box" : ""));
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        pointerClick(c.field);
        idleFor(200);
        if (c.withBox) {
            typeKey(XK_a);
            typeKey(XK_space);
            typeKey(XK_b);
            typeKey(XK_Return);
            ASSERT_TRUE(waitIdling([&] { return topLevelNamed(display, "Unable to rename") != 0; }));
        } else {
            typeText("Typed1");
        }
        effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
        EXPECT_TRUE(childWindows(display, window).empty());
        EXPECT_TRUE(waitUntil([&] { return topLevelNamed(display, "Unable to rename") == 0; }));
        // The focus the field held goes as the field's window is deleted, and later.
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(testing::diskTree(data), stored);
        ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(window), 0.0f), 1);
        ASSERT_TRUE(waitFor([&] { return editorViewable(); }));
        editor = editorWindow();
        ASSERT_TRUE(waitIdling([&] { return windowPixel(display, editor, 556, 12) == rgb(toolbarSkin.getPixelAt(556, 12)); }));
    }
    EXPECT_EQ(presetPath(), "Mine/Sub/first");
    host.stop();
}

// Two instances, each in a host window of its own: the host closing one editor leaves the box of
// the other open, and returns at once.
TEST_F(ToolbarInHostWindow, ClosingOneInstancesEditorLeavesTheBoxesOfAnotherOpen)
{
    open();
    if (display == nullptr)
        return;
    vst2::AEffect* other = host.createInstance();
    ASSERT_NE(other, nullptr);
    other->dispatcher(other, effOpen, 0, 0, nullptr, 0.0f);
    const Window otherWindow = createHostWindow(display, 0, kHeight + 40, kWidth, kHeight);
    ASSERT_EQ(other->dispatcher(other, effEditOpen, 0, 0, reinterpret_cast<void*>(otherWindow), 0.0f), 1);
    auto otherEditor = [&] {
        const std::vector<Window> children = childWindows(display, otherWindow);
        return children.empty() ? Window(0) : children.front();
    };
    ASSERT_TRUE(waitIdling([&] {
        other->dispatcher(other, effEditIdle, 0, 0, nullptr, 0.0f);
        return otherEditor() != 0 && windowPixel(display, otherEditor(), 556, 12) == rgb(toolbarSkin.getPixelAt(556, 12));
    }));
    const char* title = "Please select the file you want to import...";
    pointerClick(otherEditor(), middleOf(layout::TagImport).x, middleOf(layout::TagImport).y);
    Window box = 0;
    ASSERT_TRUE(waitIdling([&] { return (box = topLevelNamed(display, title)) != 0 && isViewable(display, box); }));

    // The first instance has no box: its close ends none.
    const auto start = std::chrono::steady_clock::now();
    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(childWindows(display, window).empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other->dispatcher(other, effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_TRUE(isViewable(display, box)) << "the other instance's chooser stays open";
    EXPECT_EQ(topLevelNamed(display, title), box);

    // Its own close ends it, and returns as soon.
    const auto closing = std::chrono::steady_clock::now();
    other->dispatcher(other, effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(2));
    EXPECT_TRUE(otherEditor() == 0);
    EXPECT_TRUE(waitUntil([&] { return topLevelNamed(display, title) == 0; }));
    host.close(other);
    XDestroyWindow(display, otherWindow);
}

// Keys the host passes on while a name is edited: a space goes into the field as a typed one
// does, and the Return that confirms the name returns to the host before the box it opens is
// answered.
TEST_F(ToolbarInHostWindow, AReturnThatTheHostPassesOnReturnsBeforeItsBoxIsAnswered)
{
    openOnAUserBank();
    if (display == nullptr || HasFatalFailure())
        return;
    pointerClick(layout::TagPresetName);
    idleFor(200);
    // index: the character; value: the virtual key (7 space, 4 Return).
    constexpr int kVirtualSpace = 7, kVirtualReturn = 4;
    for (const auto& [character, virt] : {std::pair{'a', 0}, std::pair{' ', kVirtualSpace}, std::pair{'b', 0}}) {
        effect->dispatcher(effect, effEditKeyDown, character, virt, nullptr, 0.0f);
        effect->dispatcher(effect, effEditKeyUp, character, virt, nullptr, 0.0f);
    }
    std::atomic<bool> returned{false};
    std::thread hostCall([&] {
        effect->dispatcher(effect, effEditKeyDown, 0, kVirtualReturn, nullptr, 0.0f);
        returned = true;
    });
    const bool inTime = waitUntil([&] { return returned.load(); }, 2000);
    // "a b" holds a character no name may hold.
    Window box = 0;
    const bool boxShown = waitUntil([&] { return (box = topLevelNamed(display, "Unable to rename")) != 0 && isViewable(display, box); }, 3000);
    if (boxShown) {
        XSetInputFocus(display, box, RevertToParent, CurrentTime);
        typeKey(XK_Return);
    }
    hostCall.join();
    EXPECT_TRUE(inTime) << "the host's call waited for the box";
    EXPECT_TRUE(boxShown) << "the space reached the field";
    EXPECT_TRUE(waitIdling([&] { return topLevelNamed(display, "Unable to rename") == 0; }));
    EXPECT_EQ(presetPath(), "Mine/Sub/first");
    EXPECT_EQ(testing::diskTree(data).find("NomInstrument=ab"), std::string::npos);
    host.stop();
}

// In "All", the sub-banks of one name gather the presets of every bank, whose names may repeat:
// the preset menu's entry loads the preset it lists, not the first of its name.
TEST_F(ToolbarInHostWindow, ThePresetMenuInAllLoadsTheSecondOfTwoPresetsOfOneName)
{
    testing::writeTree(data, {{"A", {{"Pads", {"LushPad"}}}}, {"B", {{"Pads", {"LushPad"}}}}});
    data.put("save/P0/B0/I0/Parametres", "Nom du fichier      : x\nFINE_TUNE_FILTER 1.0e-01\n");
    data.put("save/P1/B0/I0/Parametres", "Nom du fichier      : x\nFINE_TUNE_FILTER 3.0e-01\n");
    open();
    if (display == nullptr)
        return;
    host.start(float(kRate), 256);
    constexpr VstInt32 kFineTuneFilter = 24;
    auto tuneIs = [&](float expected) { return std::abs(effect->getParameter(effect, kFineTuneFilter) - expected) < 1e-4f; };
    // "All" (the last bank), its sub-bank "Pads", its first preset: bank A's.
    std::vector<float> left, right;
    host.render({{0, 0xB0, 0, 3}, {0, 0xB0, 32, 0}, {1, 0xC0, 0, 0}}, {}, left, right, 256);
    ASSERT_TRUE(waitIdling([&] { return presetPath() == "All/Pads/LushPad" && tuneIs(0.1f); }))
        << presetPath() << " " << effect->getParameter(effect, kFineTuneFilter);

    const std::vector<Window> existing = childWindows(display, DefaultRootWindow(display));
    pointerClick(layout::TagPresetMenu);
    XWindowAttributes popup{};
    Window menu = 0;
    ASSERT_TRUE(waitIdling([&] { return (menu = popupWindow(existing, popup)) != 0; }));
    ASSERT_EQ((popup.height - 4) % 2, 0) << popup.height;
    const int row = (popup.height - 4) / 2;
    ASSERT_TRUE(clickMenu(menu, popup.width / 2, 2 + row + row / 2));
    EXPECT_TRUE(waitIdling([&] { return tuneIs(0.3f); })) << "bank B's LushPad: " << effect->getParameter(effect, kFineTuneFilter);
    EXPECT_EQ(presetPath(), "All/Pads/LushPad");
    host.stop();
}

// The MIDI-learn menu's "New Config" asks for the configuration's name: what is typed then goes
// into its field, unclicked, and names the configuration the plug-in stores.
TEST_F(ToolbarInHostWindow, TheNewConfigurationNameTakesTheKeysAtOnce)
{
    open();
    if (display == nullptr)
        return;
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    const std::vector<Window> before = childWindows(display, DefaultRootWindow(display));
    pointerClick(layout::TagLearnMenu);
    XWindowAttributes popup{};
    Window menu = 0;
    ASSERT_TRUE(waitIdling([&] { return (menu = newWindow(before, popup)) != 0; }));
    ASSERT_TRUE(clickMenu(menu, popup.width / 2, 2 + 8)); // "New Config", the first row
    ASSERT_TRUE(waitIdling([&] {
        const Window box = topLevelNamed(display, "New configuration name");
        return box != 0 && isViewable(display, box);
    }));
    idleFor(300);
    typeText("Zq");
    typeKey(XK_Return);
    EXPECT_TRUE(waitIdling([&] { return topLevelNamed(display, "New configuration name") == 0; }));
    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    host.unload(); // the configurations are stored by now
    effect = nullptr;
    std::string stored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data.path()))
        stored += entry.path().string() + "\n";
    EXPECT_NE(stored.find("Zq"), std::string::npos) << stored;
}

// The host deletes the track while the import chooser is open: the plug-in closes its editor
// first, and the chooser goes with it.
TEST_F(ToolbarInHostWindow, DeletingThePlugInUnderABoxEndsTheBox)
{
    open();
    if (display == nullptr)
        return;
    const char* title = "Please select the file you want to import...";
    pointerClick(layout::TagImport);
    ASSERT_TRUE(waitIdling([&] { return topLevelNamed(display, title) != 0; }));
    host.unload();
    effect = nullptr;
    EXPECT_TRUE(childWindows(display, window).empty());
    EXPECT_TRUE(waitUntil([&] { return topLevelNamed(display, title) == 0; }));
}

TEST_F(ToolbarInHostWindow, NextAndPreviousClickedStepThroughTheSubBankAndStopAtItsEnds)
{
    // A library of three presets, told apart by their fine tune.
    testing::writeTree(data, {{"A", {{"S", {"a0", "a1", "a2"}}}}});
    const float tunes[] = {0.1f, 0.2f, 0.3f};
    for (int i = 0; i < 3; ++i)
        data.put("save/P0/B0/I" + std::to_string(i) + "/Parametres",
                 "Nom du fichier      : x\nFINE_TUNE_FILTER " + std::to_string(tunes[i]) + "\n");
    open();
    if (display == nullptr)
        return;
    constexpr VstInt32 kFineTuneFilter = 24;
    auto tune = [&] { return effect->getParameter(effect, kFineTuneFilter); };
    auto tuneBecomes = [&](float expected) {
        return waitIdling([&] { return std::abs(tune() - expected) < 1e-4f; });
    };
    auto previous = [&] { sendClick(layout::TagPrevious); };
    auto next = [&] { sendClick(layout::TagNext); };
    int at = -1;
    ASSERT_TRUE(waitIdling([&] {
        for (int i = 0; i < 3; ++i)
            if (std::abs(tune() - tunes[i]) < 1e-4f)
                at = i;
        return at >= 0;
    })) << tune();
    for (; at < 2; ++at) {
        next();
        ASSERT_TRUE(tuneBecomes(tunes[at + 1])) << tune();
    }
    // The clicks take effect in order. Stopping at the last, next then previous reach the middle;
    // wrapping around, they would pass through the first back to the last and never show it.
    next();
    previous();
    EXPECT_TRUE(tuneBecomes(0.2f)) << tune();
    previous();
    ASSERT_TRUE(tuneBecomes(0.1f)) << tune();
    // And at the first, previous then next.
    previous();
    next();
    EXPECT_TRUE(tuneBecomes(0.2f)) << tune();
}

TEST_F(ToolbarInHostWindow, ThePresetMenuClickedLoadsOneOfOurOwnPresets)
{
    std::filesystem::create_directories(data / "autoload");
    std::filesystem::copy_file(MORVOX_BANK_FILE, data / "autoload" / "Morvox.mvxbank2");
    open();
    if (display == nullptr)
        return;
    // The start-up preset's sub-bank, as our preset files list it: <sub-bank>/<NN>-<name>.txt.
    const std::string start = presetPath();
    const size_t slash = start.find('/'), last = start.rfind('/');
    ASSERT_TRUE(slash != std::string::npos && last > slash) << start;
    const std::string subBank = start.substr(slash + 1, last - slash - 1), current = start.substr(last + 1);
    std::vector<std::string> files;
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(MORVOX_PRESET_DIR) / subBank))
        files.push_back(file.path().stem().string());
    std::sort(files.begin(), files.end());
    std::vector<std::string> ordered;
    for (const std::string& file : files)
        ordered.push_back(file.substr(3));
    ASSERT_GE(ordered.size(), 2u) << start;
    ASSERT_NE(std::find(ordered.begin(), ordered.end(), current), ordered.end()) << start << " is one of ours";
    const size_t chosen = current == ordered.front() ? 1 : 0;

    host.start(float(kRate), 256);
    const std::vector<float> before = renderNote();

    // The preset menu of the toolbar, then its entry: a popup of one row per preset between
    // borders of 2.
    const std::vector<Window> existing = childWindows(display, DefaultRootWindow(display));
    pointerClick(layout::TagPresetMenu);
    XWindowAttributes popup{};
    Window menu = 0;
    ASSERT_TRUE(waitIdling([&] { return (menu = popupWindow(existing, popup)) != 0; }));
    const int rows = int(ordered.size());
    ASSERT_EQ((popup.height - 4) % rows, 0) << popup.height << " for " << rows << " presets";
    const int row = (popup.height - 4) / rows;
    // JUCE takes no click within a quarter second of a popup's opening: the menu stays open for
    // the next one.
    ASSERT_TRUE(clickMenu(menu, popup.width / 2, 2 + row * int(chosen) + row / 2));
    EXPECT_TRUE(waitIdling([&] { return presetPath() == start.substr(0, last + 1) + ordered[chosen]; }))
        << presetPath() << " instead of " << ordered[chosen];

    const std::vector<float> after = renderNote();
    ASSERT_EQ(before.size(), after.size());
    double difference = 0.0, loudness = 0.0;
    bool finite = true;
    for (size_t i = 0; i < after.size(); ++i) {
        finite = finite && std::isfinite(after[i]);
        difference = std::max(difference, double(std::fabs(after[i] - before[i])));
        loudness = std::max(loudness, double(std::fabs(after[i])));
    }
    EXPECT_TRUE(finite);
    EXPECT_GT(loudness, 0.01) << ordered[chosen] << " sounds";
    EXPECT_GT(difference, 0.01) << ordered[chosen] << " sounds unlike " << current;
    host.stop();
}

TEST_F(ToolbarInHostWindow, TheSoundMapButtonOpensAndClosesTheMapWindow)
{
    open();
    if (display == nullptr)
        return;
    // The button shows the upper half of its bitmap when off, the lower when on: a spot where both
    // halves are opaque and differ tells them apart.
    const layout::ToolbarControl& row = layout::toolbarControl(layout::TagSoundMap);
    const juce::Image button = embeddedImage(row.bitmap);
    ASSERT_TRUE(button.isValid());
    int spotX = -1, spotY = -1;
    const int height = row.rect.height();
    for (int y = 0; y < height && spotX < 0; ++y)
        for (int x = 0; x < row.rect.width() && spotX < 0; ++x) {
            const juce::Colour off = button.getPixelAt(x, y), on = button.getPixelAt(x, y + height);
            if (off.getAlpha() == 255 && on.getAlpha() == 255 && rgb(off) != rgb(on)) {
                spotX = x;
                spotY = y;
            }
        }
    ASSERT_GE(spotX, 0);
    auto buttonLit = [&](bool lit) {
        return windowPixel(display, editor, row.rect.left + spotX, row.rect.top + spotY) ==
               rgb(button.getPixelAt(spotX, spotY + (lit ? height : 0)));
    };
    // The map window, where it opens on this screen: at (20, 50), or beside the editor when the
    // screen has room there, and clear of the toolbar either way. Its type filter's panel (at
    // (512, 205) of the browser) is dark.
    const int toolbarBottom = layout::toolbarRect(layout::TagSave).bottom;
    auto mapShown = [&] {
        const Window map = topLevelNamed(display, "Sound MAP");
        IgnoreXErrors ignore(display);
        XWindowAttributes a;
        if (map == 0 || !XGetWindowAttributes(display, map, &a) || a.map_state != IsViewable)
            return false;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, map, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        const bool placed = (x == 20 && y == 50) || x >= kWidth || y >= kHeight;
        const bool clearOfToolbar = y >= toolbarBottom || x >= kWidth;
        return placed && clearOfToolbar && windowPixel(display, map, 515, 208) == 0x292b2a;
    };
    auto mapHidden = [&] {
        const Window map = topLevelNamed(display, "Sound MAP");
        return map != 0 && !isViewable(display, map);
    };
    // What was seen, when a wait fails.
    auto state = [&] {
        const Window map = topLevelNamed(display, "Sound MAP");
        IgnoreXErrors ignore(display);
        XWindowAttributes a{};
        const bool known = map != 0 && XGetWindowAttributes(display, map, &a);
        char text[160];
        std::snprintf(text, sizeof text, "map window %s at (%d, %d) %s, pixel %06x; button %s",
                      map == 0 ? "none" : "found", a.x, a.y, known && a.map_state == IsViewable ? "viewable" : "not viewable",
                      map != 0 ? windowPixel(display, map, 515, 208) : 0u,
                      buttonLit(true) ? "lit" : buttonLit(false) ? "dark" : "unknown");
        return std::string(text);
    };
    EXPECT_TRUE(buttonLit(false));
    EXPECT_EQ(topLevelNamed(display, "Sound MAP"), 0u);

    pointerClick(layout::TagSoundMap);
    EXPECT_TRUE(waitIdling([&] { return mapShown() && buttonLit(true); })) << state();
    pointerClick(layout::TagSoundMap);
    EXPECT_TRUE(waitIdling([&] { return mapHidden() && buttonLit(false); })) << state();
    pointerClick(layout::TagSoundMap);
    EXPECT_TRUE(waitIdling([&] { return mapShown() && buttonLit(true); })) << "shown again: " << state();

    // The window closes with the editor.
    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_TRUE(waitUntil([&] { return topLevelNamed(display, "Sound MAP") == 0; }));
}

// A host that shows the editor under a bar of its own, as Ardour does, puts the toolbar where the
// map window opens first. The map then moves aside, and both windows work at once: with the map
// open, the toolbar's arrows step and its preset menu opens.
TEST_F(ToolbarInHostWindow, TheToolbarAndTheSoundMapWindowWorkSideBySide)
{
    std::filesystem::create_directories(data / "autoload");
    std::filesystem::copy_file(MORVOX_BANK_FILE, data / "autoload" / "Morvox.mvxbank2");
    constexpr int kHostBar = 40;
    open(0, kHostBar);
    if (display == nullptr)
        return;
    pointerClick(layout::TagSoundMap);
    Window map = 0;
    XWindowAttributes placed{};
    ASSERT_TRUE(waitIdling([&] {
        map = topLevelNamed(display, "Sound MAP");
        IgnoreXErrors ignore(display);
        return map != 0 && XGetWindowAttributes(display, map, &placed) && placed.map_state == IsViewable;
    }));
    // Clear of the toolbar's rows, and on the screen.
    EXPECT_TRUE(placed.y >= kHostBar + 27 || placed.x >= kWidth || placed.y + placed.height <= kHostBar)
        << "map at " << placed.x << ", " << placed.y;
    EXPECT_GE(placed.x, 0);
    EXPECT_GE(placed.y, 0);
    EXPECT_LE(placed.x + placed.width, DisplayWidth(display, DefaultScreen(display)));
    EXPECT_LE(placed.y + placed.height, DisplayHeight(display, DefaultScreen(display)));

    const std::string start = presetPath();
    pointerClick(layout::TagPrevious);
    EXPECT_TRUE(waitIdling([&] { return presetPath() != start && !presetPath().empty(); }))
        << "the previous arrow with the map open: still " << presetPath();
    const std::vector<Window> existing = childWindows(display, DefaultRootWindow(display));
    pointerClick(layout::TagPresetMenu);
    XWindowAttributes popup{};
    Window menu = 0;
    EXPECT_TRUE(waitIdling([&] { return (menu = popupWindow(existing, popup)) != 0; })) << "the preset menu with the map open";
    EXPECT_TRUE(isViewable(display, map));

    // The host closes the editor under the open menu: the menu's late answer reaches nothing gone.
    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_TRUE(waitUntil([&] { return topLevelNamed(display, "Sound MAP") == 0; }));
    EXPECT_TRUE(waitUntil([&] { return menu == 0 || !isViewable(display, menu); }));
}

// Every page in every skin, chosen as a musician chooses them: the skin menu's entries, then the
// page buttons. Written as screenshots (editor-page-<page>-skin<n>.png).
TEST_F(ToolbarInHostWindow, EveryPageInEverySkin)
{
    open();
    if (display == nullptr)
        return;
    for (int skin = 0; skin < 3; ++skin) {
        SCOPED_TRACE(skin);
        const juce::Image picture = embeddedImage(skinBitmap(skin));
        ASSERT_TRUE(picture.isValid());
        const std::vector<Window> existing = childWindows(display, DefaultRootWindow(display));
        pointerClick(layout::TagSkin);
        XWindowAttributes popup{};
        Window menu = 0;
        ASSERT_TRUE(waitIdling([&] { return (menu = popupWindow(existing, popup)) != 0; }));
        const int row = (popup.height - 4) / 3;
        clickMenu(menu, popup.width / 2, 2 + row * skin + row / 2);
        // The default page shows the panel from its row 35, under the toolbar's 27 rows.
        ASSERT_TRUE(waitIdling([&] { return windowPixel(display, editor, 880, 400) == rgb(picture.getPixelAt(880, 400 + 35)); }));
        struct Page {
            layout::ToolbarTag button;
            const char* name;
        };
        for (const Page& page : {Page{layout::TagPageTop, "top"}, Page{layout::TagPageBottom, "bottom"},
                                 Page{layout::TagPageAll, "all"}}) {
            sendClick(page.button);
            idleFor(600);
            const juce::Image shot = readBack(display, window, kWidth, kHeight);
            ASSERT_TRUE(shot.isValid());
            savePng(shot, juce::File(MORVOX_SCREENSHOT_DIR)
                              .getChildFile("editor-page-" + juce::String(page.name) + "-skin" + juce::String(skin + 1) + ".png"));
        }
        sendClick(layout::TagPageTop);
        idleFor(300);
    }
}

// --- Calls into the host ------------------------------------------------------------------------
// Hosts take the editor's callbacks on their own editor thread, the one that calls effEditOpen,
// effEditIdle and effEditClose: they resize or close their window inside them, and may lock
// around every call into the plug-in.

// The host's answers as they were, before the test's own variables go.
struct AnswerOverrideReset {
    host::VstHost& host;
    ~AnswerOverrideReset() { host.answerOverride = nullptr; }
};

TEST_F(ToolbarInHostWindow, AHostThatClosesTheEditorInsideItsResizeLivesOnAndReopensIt)
{
    open();
    if (display == nullptr || HasFatalFailure())
        return;
    std::atomic<int> closedInside{0};
    const AnswerOverrideReset reset{host};
    host.answerOverride = [&](VstInt32 opcode, void*) -> std::optional<VstIntPtr> {
        if (opcode == audioMasterSizeWindow && closedInside.fetch_add(1) == 0)
            effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
        return std::nullopt;
    };
    pointerClick(layout::TagTaller);
    EXPECT_TRUE(waitIdling([&] { return closedInside.load() > 0; }));
    editor = 0;
    EXPECT_TRUE(waitFor([&] { return editorWindow() == 0; }));
    idleFor(300);
    EXPECT_EQ(closedInside.load(), 1);

    host.answerOverride = nullptr;
    ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(window), 0.0f), 1);
    EXPECT_TRUE(waitFor([&] { return editorViewable(); }));
}

// A host that refuses every size keeps its window of 920x527: "Taller" twice and "Shorter" leave
// the editor's window and the rectangle it reports at that size. Once the host agrees, "Taller"
// gives the new height.
TEST_F(ToolbarInHostWindow, AHostThatRefusesASizeKeepsTheEditorAtItsSize)
{
    open();
    if (display == nullptr || HasFatalFailure())
        return;
    const AnswerOverrideReset reset{host};
    host.answerOverride = [](VstInt32 opcode, void*) -> std::optional<VstIntPtr> {
        if (opcode == audioMasterSizeWindow)
            return 0;
        return std::nullopt;
    };
    auto sizes = [&] { return host.countCalls(audioMasterSizeWindow); };
    auto editorSize = [&] {
        XWindowAttributes a{};
        XGetWindowAttributes(display, editor, &a);
        ERect* rect = nullptr;
        effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f);
        const int reported = rect != nullptr ? rect->bottom - rect->top : -1;
        return std::to_string(a.width) + "x" + std::to_string(a.height) + ", reported " + std::to_string(reported);
    };
    for (const layout::ToolbarTag tag : {layout::TagTaller, layout::TagTaller, layout::TagShorter}) {
        SCOPED_TRACE(tag);
        const size_t before = sizes();
        pointerClick(tag);
        EXPECT_TRUE(waitIdling([&] { return sizes() > before; }));
        idleFor(200);
        EXPECT_EQ(editorSize(), "920x527, reported 527");
    }

    host.answerOverride = nullptr;
    pointerClick(layout::TagTaller);
    EXPECT_TRUE(waitIdling([&] { return editorSize() == "920x567, reported 567"; })) << editorSize();
}

// The host's editor thread holds its (recursive) lock while it drives the editor and takes it in
// each callback, as is safe when callbacks come on the thread that calls the plug-in: the drag
// neither deadlocks nor waits for the lock (a wait of seconds counts as stuck), and the host hears
// of the edit whole, in order.
TEST_F(ToolbarInHostWindow, AHostThatLocksAroundItsCallsIsNotDeadlockedByAKnobDrag)
{
    open();
    if (display == nullptr || HasFatalFailure())
        return;
    std::recursive_timed_mutex lock;
    std::atomic<bool> stuck{false};
    const AnswerOverrideReset reset{host};
    host.answerOverride = [&](VstInt32, void*) -> std::optional<VstIntPtr> {
        if (!stuck && !lock.try_lock_for(std::chrono::seconds(3)))
            stuck = true;
        else if (!stuck)
            lock.unlock();
        return std::nullopt;
    };
    host.clearCalls();
    std::unique_lock held(lock);
    const float level = effect->getParameter(effect, kInputLevel);
    dragInputLevelUp(10);
    EXPECT_TRUE(waitFor([&] { return effect->getParameter(effect, kInputLevel) > level; }));
    EXPECT_TRUE(waitFor([&] { return host.countCalls(audioMasterEndEdit) > 0; }));
    held.unlock();
    EXPECT_FALSE(stuck.load());

    std::string order;
    for (const host::HostCall& call : host.calls())
        if (call.index == kInputLevel && (call.opcode == audioMasterBeginEdit || call.opcode == audioMasterAutomate
                                          || call.opcode == audioMasterEndEdit)) {
            const char kind = call.opcode == audioMasterBeginEdit ? 'b' : call.opcode == audioMasterEndEdit ? 'e' : 'a';
            if (order.empty() || order.back() != kind)
                order += kind;
        }
    EXPECT_EQ(order, "bae");
}

// A session that resizes, changes pages, drags a knob, types a name and opens the Sound MAP: the
// host hears of each, every time on the thread that calls its editor.
TEST_F(ToolbarInHostWindow, EveryCallIntoTheHostComesOnTheHostsEditorThread)
{
    openOnAUserBank();
    if (display == nullptr || HasFatalFailure())
        return;
    const std::thread::id hostThread = std::this_thread::get_id();
    auto sizes = [&] { return host.countCalls(audioMasterSizeWindow); };
    // Each changes the window's height: 527 to 567, compact, the taller page again, compact.
    for (const layout::ToolbarTag tag : {layout::TagTaller, layout::TagPageBottom, layout::TagPageAll,
                                         layout::TagShorter}) {
        SCOPED_TRACE(tag);
        const size_t before = sizes();
        pointerClick(tag);
        EXPECT_TRUE(waitIdling([&] { return sizes() > before; }));
    }
    pointerClick(layout::TagPageTop);
    idleFor(200);

    dragInputLevelUp(5);
    EXPECT_TRUE(waitIdling([&] { return host.countCalls(audioMasterEndEdit) > 0; }));

    // A load from the toolbar: the host hears of the new values and the new names.
    pointerClick(layout::TagNext);
    EXPECT_TRUE(waitIdling([&] { return presetPath() == "Mine/Sub/second"; })) << presetPath();
    EXPECT_TRUE(waitIdling([&] { return host.countCalls(audioMasterUpdateDisplay) > 0; }));

    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    pointerClick(layout::TagPresetName);
    idleFor(200);
    typeText("Typed3");
    typeKey(XK_Return);
    EXPECT_TRUE(waitIdling([&] { return presetPath() == "Mine/Sub/Typed3"; })) << presetPath();

    pointerClick(layout::TagSoundMap);
    EXPECT_TRUE(waitIdling([&] {
        const Window map = topLevelNamed(display, "Sound MAP");
        return map != 0 && isViewable(display, map);
    }));
    pointerClick(layout::TagSoundMap);
    idleFor(300);
    host.stop();

    for (const VstInt32 opcode : {audioMasterSizeWindow, audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit})
        EXPECT_GT(host.countCalls(opcode), 0u) << opcode;
    std::string elsewhere;
    for (const host::HostCall& call : host.calls())
        if (call.thread != hostThread)
            elsewhere += std::to_string(call.opcode) + " ";
    EXPECT_EQ(elsewhere, "") << "opcodes called on another thread";
}

} // namespace
} // namespace morvox
