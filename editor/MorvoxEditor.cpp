#include "MorvoxEditor.h"

#include <algorithm>

namespace morvox {

MorvoxEditor::MorvoxEditor(EditorHost& host, vst2::AudioEffect* effect) : vst2::AEffGUIEditor(effect), host_(host)
{
    storedHeight_ = host_.getPreference("windowheight", kCompactHeight);
    page_ = host_.getPreference("page", 2);
    height_ = page_ == 2 ? storedHeight_ : kCompactHeight;
    if (host_.hostIsFXpansion()) {
        // That host sizes its window once, at open: open at full height, shrink at first idle.
        heldHeight_ = height_;
        height_ = kMaxHeight;
    }
    rect_ = EditorRect{0, 0, height_ + (host_.hostNeedsEditorOffset() ? kHostOffset : 0), kWidth};
}

MorvoxEditor::~MorvoxEditor() = default;

void MorvoxEditor::setParameter(int32_t id, float value)
{
    if (closing_.load(std::memory_order_acquire))
        return;
    if (EditorViews* views = views_.load(std::memory_order_acquire)) {
        if (id < kHighlightBase)
            views->notifyParameterChanged(id, value);
        else
            views->notifyHighlight(id - kHighlightBase, value);
    }
    switch (id) {
    case IdPage0:
    case IdPage1:
    case IdPage2:
        // Performed at the next idle, never inside the caller (which may be the audio thread).
        switchPage(id - IdPage0, true);
        break;
    case IdTaller:
    case IdShorter: {
        page_ = 2;
        if (hasWindow())
            setWindowHeight(storedHeight_);
        host_.setPreference("page", 2);
        const int32_t h = storedHeight_ + (id == IdTaller ? kHeightStep : -kHeightStep);
        storedHeight_ = h > kMaxHeight ? kMaxHeight : std::max(h, kMinHeight);
        setWindowHeight(storedHeight_);
        break;
    }
    default:
        break;
    }
}

void MorvoxEditor::notifyPresetLoaded()
{
    // Only the toolbar of an open window shows preset names.
    if (hasWindow())
        refreshPresetNames_.store(true, std::memory_order_release);
}

void MorvoxEditor::showNoteOn(int32_t note)
{
    if (closing_.load(std::memory_order_acquire))
        return;
    if (EditorViews* views = views_.load(std::memory_order_acquire))
        views->showNoteOn(note);
}

void MorvoxEditor::showNoteOff(int32_t note)
{
    if (closing_.load(std::memory_order_acquire))
        return;
    if (EditorViews* views = views_.load(std::memory_order_acquire))
        views->showNoteOff(note);
}

void MorvoxEditor::midiChannelChanged(int32_t /*channel*/) {}

bool MorvoxEditor::onWheel(float /*distance*/) { return false; }

void MorvoxEditor::closeSoundMapWindow() {}

void MorvoxEditor::idle()
{
    if (closing_.load(std::memory_order_acquire))
        return;
    if (pageRequest_.exchange(false, std::memory_order_acq_rel))
        switchPage(pendingPage_.load(std::memory_order_acquire), false);
    host_.drainAssignmentRequests();
}

void MorvoxEditor::switchPage(int32_t page, bool deferred)
{
    if (deferred) {
        pendingPage_.store(page, std::memory_order_release);
        pageRequest_.store(true, std::memory_order_release);
        return;
    }
    page_ = page;
    if (hasWindow() && page >= 0 && page <= 2)
        setWindowHeight(page == 2 ? storedHeight_ : kCompactHeight);
    host_.setPreference("page", page);
}

void MorvoxEditor::setWindowHeight(int32_t height)
{
    if (hasWindow())
        height_ = height;
    host_.setPreference("windowheight", storedHeight_);
}

} // namespace morvox
