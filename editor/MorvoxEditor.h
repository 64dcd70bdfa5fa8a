#pragma once
// The instrument's editor object as the plug-in core sees it. It exists for the plug-in's whole
// life; its window, toolbar and views exist only while the host has the editor open. Without a
// window it keeps its geometry and page, and answers the core's calls as a closed editor does.
//
// Threads: setParameter, notifyPresetLoaded and the note lamps may come from the audio thread;
// they only record state. Everything else runs on the host's GUI thread.
#include <atomic>
#include <cstdint>

#include "AudioEffect.h"
#include "EditorHost.h"

namespace morvox {

struct EditorRect {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
};

// Its SDK base registers it as the effect's editor; the effect deletes it.
class MorvoxEditor : public vst2::AEffGUIEditor {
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

    // Editor-only ids that travel through the plug-in's parameter path.
    enum LoopBackId : int32_t {
        IdSkin = 266,
        IdCurveWindowFirst = 267,
        IdCurveWindowLast = 271,
        IdCableAnimation = 272,
        IdPage0 = 273,
        IdPage1 = 274,
        IdPage2 = 275,
        IdTaller = 276,
        IdShorter = 277,
        IdSoundMapWindow = 278,
        IdLearnMin = 279,
        IdLearnMax = 280,
    };

    explicit MorvoxEditor(EditorHost& host, vst2::AudioEffect* effect = nullptr);
    ~MorvoxEditor() override;
    MorvoxEditor(const MorvoxEditor&) = delete;
    MorvoxEditor& operator=(const MorvoxEditor&) = delete;

    // Ids below 100000 go to the receivers of the open window; from 100000 up they are highlight
    // requests for id - 100000. Page and height requests are handled here.
    void setParameter(int32_t id, float value);
    // The program was replaced from outside the editor: the toolbar refreshes its preset names.
    void notifyPresetLoaded();
    void showNoteOn(int32_t note);
    void showNoteOff(int32_t note);
    void midiChannelChanged(int32_t channel);
    // Wheel over the view under the mouse; false without a window.
    bool onWheel(float distance);
    void closeSoundMapWindow();
    // Host idle: a requested page switch, then the control manager's pending assignments.
    void idle() override;

    // The open window's views, or null when closed.
    void attachViews(EditorViews* views) { views_.store(views, std::memory_order_release); }
    void setClosing(bool closing) { closing_.store(closing, std::memory_order_release); }

    void switchPage(int32_t page, bool deferred);
    void setWindowHeight(int32_t height);

    const EditorRect& rect() const { return rect_; }
    int32_t height() const { return height_; }
    int32_t storedHeight() const { return storedHeight_; }
    int32_t page() const { return page_; }
    bool pageRequestPending() const { return pageRequest_.load(std::memory_order_acquire); }
    int32_t pendingPage() const { return pendingPage_.load(std::memory_order_acquire); }
    bool presetNamesRefreshRequested() const { return refreshPresetNames_.load(std::memory_order_acquire); }

private:
    bool hasWindow() const { return false; }  // the window belongs to the full editor

    EditorHost& host_;
    std::atomic<EditorViews*> views_{nullptr};
    std::atomic<bool> closing_{false};
    std::atomic<int32_t> pendingPage_{2};
    std::atomic<bool> pageRequest_{false};
    std::atomic<bool> refreshPresetNames_{false};
    EditorRect rect_;
    int32_t height_ = kCompactHeight;
    int32_t heldHeight_ = 0;
    int32_t storedHeight_ = kCompactHeight;
    int32_t page_ = 2;
};

} // namespace morvox
