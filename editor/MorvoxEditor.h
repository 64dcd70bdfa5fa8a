#pragma once
// The instrument's editor object as the plug-in core and the host see it. It exists for the
// plug-in's whole life; its window (a CFrame with the widget tree's AFrame and root panel) exists
// only while the host has the editor open. Without a window it keeps its geometry and page, and
// answers the core's calls as a closed editor does.
//
// Threads: setParameter, notifyPresetLoaded and the note lamps may come from the audio or the
// automation thread; they only post into allocation-free tables that the GUI thread drains at
// idle, and they never wait. open, close, idle and getRect run on the host's GUI thread; the
// widget work is handed to the JUCE message thread when GUI support runs one.
#include <atomic>
#include <cstdint>
#include <memory>

#include "AudioEffect.h"
#include "EditorHost.h"
#include "ParamTable.h"
#include "ParameterNotices.h"
#include "ParameterObserver.h"

class CFrame;

namespace morvox {

class AFrame;
class MorvoxGuiInterface;
class MorvoxInterface;
class MorvoxPanel;
class CableConnectionManager;
class MorvoxToolbar;

struct EditorRect {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
};

// Its SDK base registers it as the effect's editor; the effect deletes it.
class MorvoxEditor : public vst2::AEffGUIEditor, public ParameterObserver {
public:
    static constexpr int32_t kWidth = 920;
    static constexpr int32_t kToolbarHeight = 27;
    static constexpr int32_t kPanelHeight = 1093;
    static constexpr int32_t kMaxHeight = kPanelHeight + kToolbarHeight;
    static constexpr int32_t kMinHeight = 400;
    static constexpr int32_t kCompactHeight = 527;
    static constexpr int32_t kHeightStep = 40;
    static constexpr int32_t kHostOffset = 25;
    static constexpr int32_t kHighlightBase = 100000;
    static constexpr int32_t kScrollTop = 35;
    static constexpr int32_t kScrollBottom = 551;

    // Editor-only ids that travel through the plug-in's parameter path.
    enum LoopBackId : int32_t {
        IdSkin = EditorIdSkin,
        IdCurveWindowFirst = EditorIdCurveWindowFirst,
        IdCurveWindowLast = EditorIdCurveWindowLast,
        IdCableAnimation = EditorIdCableAnimation,
        IdPage0 = EditorIdPage0,
        IdPage1 = EditorIdPage1,
        IdPage2 = EditorIdPage2,
        IdTaller = EditorIdTaller,
        IdShorter = EditorIdShorter,
        IdSoundMapWindow = EditorIdSoundMapWindow,
        IdLearnMin = EditorIdLearnMin,
        IdLearnMax = EditorIdLearnMax,
    };

    explicit MorvoxEditor(EditorHost& host, vst2::AudioEffect* effect = nullptr);
    ~MorvoxEditor() override;
    MorvoxEditor(const MorvoxEditor&) = delete;
    MorvoxEditor& operator=(const MorvoxEditor&) = delete;

    // The SDK editor. open(null) builds the window offscreen; with the host's X11 window it puts
    // the frame inside it and fails cleanly (false, nothing left open) without a display.
    bool getRect(vst2::ERect** rect) override;
    bool open(void* parentWindow) override;
    void close() override;
    bool isOpen() const override { return frame_ != nullptr; }
    // Host idle: the widget tree's idle and redraw, a requested page switch, the control
    // manager's pending assignments.
    void idle() override;

    // Ids below 100000 go to the receivers of the open window; from 100000 up they are highlight
    // requests for id - 100000. Page and height requests are handled here.
    void setParameter(int32_t id, float value);
    void parameterChanged(int32_t id, float value) override { setParameter(id, value); }
    // The program was replaced from outside the editor: the toolbar refreshes its preset names.
    void notifyPresetLoaded();
    void showNoteOn(int32_t note);
    void showNoteOff(int32_t note);
    void midiChannelChanged(int32_t channel);
    // A key the host forwards (it arrives so while the host's window has the keyboard): into the
    // widget tree (cable deletion, a curve window's undo and redo, ...). True when it was used;
    // false without a window or while closing.
    bool onKeyDown(vst2::VstKeyCode& key) override;
    bool onKeyUp(vst2::VstKeyCode& key) override;
    // Wheel over the view under the mouse; false without a window.
    bool onWheel(float distance);
    void closeSoundMapWindow();

    // Views that take every notice directly (the plug-in core's tests listen through them).
    void attachViews(EditorViews* views) { views_.store(views, std::memory_order_release); }
    void setClosing(bool closing) { closing_.store(closing, std::memory_order_release); }

    void switchPage(int32_t page, bool deferred);
    // Asks the host for the window's new height; the window takes it once the host agrees.
    void setWindowHeight(int32_t height);
    // The host's answer to a size asked for later, on its own thread: the window takes the height
    // (the host's, the offset band included) when it agreed; a refused height the user asked for
    // is forgotten. [host's thread]
    void sizeAnswered(int32_t height, bool agreed);

    const EditorRect& rect() const { return rect_; }
    int32_t height() const { return height_; }
    int32_t storedHeight() const { return storedHeight_; }
    int32_t page() const { return page_; }
    bool pageRequestPending() const { return pageRequest_.load(std::memory_order_acquire); }
    int32_t pendingPage() const { return pendingPage_.load(std::memory_order_acquire); }
    bool presetNamesRefreshRequested() const { return refreshPresetNames_.load(std::memory_order_acquire); }

    // The open window's parts, for tests and the plug-in's screenshot tool; null when closed.
    CFrame* cframe() const { return cframe_.get(); }
    AFrame* frame() const { return frame_; }
    MorvoxPanel* panel() const { return panel_; }
    MorvoxToolbar* toolbar() const { return toolbar_; }
    MorvoxGuiInterface* guiInterface() const { return gui_.get(); }
    int32_t scrollOffset() const;

private:
    bool hasWindow() const { return frame_ != nullptr; }
    // The window's boxes are its frame's (BoxOwnerScope): those opened from its events. [message thread]
    const void* boxOwner() const { return cframe_.get(); }
    void readGeometry();
    void readOrigin();
    void buildWindow();
    void teardownWindow();
    void idleWindow();
    // Whether the window's idle has anything to do: a slow tick, a notice, a request. [host thread]
    bool windowIdleDue() const;
    static constexpr int64_t kSlowTickMs = 50;
    bool forwardKey(const vst2::VstKeyCode& key, bool down);
    // Posts a notice or counts it as dropped; never waits.
    void post(int32_t id, float value);
    void scrollTo(int32_t offset);
    // Resizes the open window to a height the host agreed to. [message thread]
    void takeWindowHeight(int32_t height);

    EditorHost& host_;
    ParameterNotices notices_;
    std::atomic<EditorViews*> views_{nullptr};
    std::atomic<bool> closing_{false};
    // Notes handed to the keyboard while the window exists; close waits for a delivery in progress.
    std::atomic<MorvoxGuiInterface*> noteTarget_{nullptr};
    std::atomic<int32_t> notesInFlight_{0};
    std::atomic<int32_t> pendingPage_{2};
    std::atomic<bool> pageRequest_{false};
    std::atomic<bool> refreshPresetNames_{false};

    std::unique_ptr<MorvoxGuiInterface> gui_;
    std::unique_ptr<MorvoxInterface> interface_;
    std::unique_ptr<CableConnectionManager> cables_;
    std::unique_ptr<CFrame> cframe_;
    AFrame* frame_ = nullptr;
    MorvoxPanel* panel_ = nullptr;
    MorvoxToolbar* toolbar_ = nullptr;

    EditorRect rect_;
    // The frame's place in the host's window (the host's view position).
    int32_t originX_ = 0;
    int32_t originY_ = 0;
    vst2::ERect erect_{};
    int32_t height_ = kCompactHeight;
    int32_t heldHeight_ = 0;
    int32_t storedHeight_ = kCompactHeight;
    int32_t page_ = 2;
    int32_t reloadCountdown_ = 40;
    // Written at the window's idle, read by the host's idle calls that decide whether it is due.
    std::atomic<int64_t> lastSlowTick_{0};
    int64_t lastFrameTick_ = 0;
    bool opening_ = false;
    std::atomic<bool> resizeAtFirstIdle_{false};
    // What a close that waits for open boxes asks before it tears the window down.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::atomic<bool> closeWaiting_{false};
};

} // namespace morvox
