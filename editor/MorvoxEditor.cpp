#include "MorvoxEditor.h"

#include "AFrame.h"
#include "BitmapCache.h"
#include "Clock.h"
#include "EditorArtwork.h"
#include "FramePeer.h"
#include "MorvoxGuiInterface.h"
#include "MorvoxInterface.h"
#include "MorvoxPanel.h"
#include "CableConnectionManager.h"
#include "MorvoxToolbar.h"
#include "GuiSupport.h"
#include "UserDialogs.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdint>
#include <thread>

namespace morvox {

namespace {

// The widget tree lives on the JUCE message thread when GUI support runs one; the host calls
// open, close and idle on its own GUI thread.
template <typename Fn>
void onMessageThread(Fn&& fn)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread()) {
        fn();
        return;
    }
    struct Call {
        Fn* fn;
        static void* run(void* self)
        {
            (*static_cast<Call*>(self)->fn)();
            return nullptr;
        }
    } call{&fn};
    mm->callFunctionOnMessageThread(&Call::run, &call);
}

int32_t clampHeight(int32_t h) { return std::clamp(h, MorvoxEditor::kMinHeight, MorvoxEditor::kMaxHeight); }

} // namespace

MorvoxEditor::MorvoxEditor(EditorHost& host, vst2::AudioEffect* effect) : vst2::AEffGUIEditor(effect), host_(host)
{
    readGeometry();
    rect_ = EditorRect{0, 0, height_ + (host_.hostNeedsEditorOffset() ? kHostOffset : 0), kWidth};
    BitmapCache::addUser();
}

MorvoxEditor::~MorvoxEditor()
{
    close();
    // Closed on the message thread under a box, the window is still waiting for it: it goes now.
    alive_.reset();
    if (hasWindow())
        onMessageThread([this] { teardownWindow(); });
    BitmapCache::removeUser();
}

void MorvoxEditor::readGeometry()
{
    // The stored height comes from a file the user may edit.
    storedHeight_ = clampHeight(host_.getPreference("windowheight", kCompactHeight));
    page_ = host_.getPreference("page", 2);
    height_ = page_ == 0 || page_ == 1 ? kCompactHeight : storedHeight_;
    if (host_.hostIsFXpansion()) {
        // That host sizes its window once, at open: open at full height, shrink at first idle.
        heldHeight_ = height_;
        height_ = kMaxHeight;
    }
}

bool MorvoxEditor::getRect(vst2::ERect** rect)
{
    if (rect == nullptr)
        return false;
    if (cframe_ != nullptr)
        rect_ = EditorRect{originY_, originX_, originY_ + int32_t(cframe_->getHeight()),
                           originX_ + int32_t(cframe_->getWidth())};
    erect_ = vst2::ERect{int16_t(rect_.top), int16_t(rect_.left), int16_t(rect_.bottom), int16_t(rect_.right)};
    *rect = &erect_;
    return true;
}

bool MorvoxEditor::open(void* parentWindow)
{
    if (opening_)
        return true;
    if (hasWindow())
        return true;
    opening_ = true;
    bool opened = true;
    onMessageThread([&] {
        registerEditorArtwork();
        readGeometry();
        readOrigin();
        buildWindow();
        if (parentWindow != nullptr
            && !cframe_->open(reinterpret_cast<unsigned long>(parentWindow), CPoint(originX_, originY_))) {
            // No display: nothing stays open and the plug-in plays on.
            teardownWindow();
            opened = false;
        }
    });
    if (opened)
        systemWindow_ = parentWindow;
    opening_ = false;
    return opened;
}

void MorvoxEditor::readOrigin()
{
    int32_t x = 0;
    int32_t y = 0;
    host_.viewPosition(x, y);
    // The reported rectangle holds 16-bit coordinates. A host that needs the offset gets it as a
    // band at the top of the frame instead.
    originX_ = std::clamp(x, int32_t(INT16_MIN), int32_t(INT16_MAX) - kWidth);
    originY_ = host_.hostNeedsEditorOffset() ? 0 : std::clamp(y, int32_t(INT16_MIN), int32_t(INT16_MAX) - kMaxHeight);
}

void MorvoxEditor::buildWindow()
{
    const int32_t y = host_.hostNeedsEditorOffset() ? kHostOffset : 0;
    gui_ = std::make_unique<MorvoxGuiInterface>();
    interface_ = std::make_unique<MorvoxInterface>(host_, getKnobMode());
    interface_->setGuiInterface(gui_.get());
    gui_->setInstrumentInterface(interface_.get());
    cables_ = std::make_unique<CableConnectionManager>(interface_.get(), gui_.get());
    interface_->setConnectionManager(cables_.get());
    // The frame sits at the origin in the host's window; its views are placed in its own
    // coordinates, so the origin is not added to them again.
    cframe_ = std::make_unique<CFrame>(CRect(0, 0, kWidth, y + height_));
    interface_->setFrame(cframe_.get());
    frame_ = new AFrame(CRect(0, y + kToolbarHeight, kWidth, y + height_), nullptr, 0, CPoint(0, 0), cframe_.get(),
                        interface_.get(), gui_.get());
    panel_ = frame_->setRootPanel(std::make_unique<MorvoxPanel>(frame_, interface_.get(), gui_.get(), host_));
    panel_->applySkinFromPreferences();
    cframe_->addView(frame_);
    toolbar_ = new MorvoxToolbar(CRect(0, y, kWidth, y + kToolbarHeight), cframe_.get(), editorBitmap(BitmapId::Skin),
                                 interface_.get(), gui_.get());
    cframe_->addView(toolbar_);
    const int32_t skin = host_.getPreference("skin", 0);
    gui_->notifyParameterChanged(IdSkin, float(skin >= 0 && skin <= 2 ? skin : 0));
    // Everything the plug-in reported while closed is stale: the widgets read their values now.
    notices_.values.drain([](int32_t, float) {});
    notices_.highlights.drain([](int32_t, float) {});
    if (host_.hostIsFXpansion()) {
        // Only the scroll now; the first idle shrinks the window to the page's height.
        resizeAtFirstIdle_ = true;
        height_ = heldHeight_;
        const int32_t page = page_ == 0 || page_ == 1 ? page_ : 2;
        scrollTo(page == 1 ? kScrollBottom : kScrollTop);
        page_ = page;
        host_.setPreference("page", page);
    } else {
        switchPage(page_ == 0 || page_ == 1 ? page_ : 2, false);
    }
    noteTarget_.store(gui_.get(), std::memory_order_seq_cst);
}

void MorvoxEditor::close()
{
    if (!hasWindow() || closeWaiting_.exchange(true))
        return;
    closing_.store(true, std::memory_order_seq_cst);
    host_.setPreference("windowheight", storedHeight_);
    host_.setPreference("page", page_);
    systemWindow_ = nullptr;
    // A box of ours may run its loop, with the code that opened it waiting below on the message
    // thread: the boxes end, that code finishes, and only then does the window go. The host's
    // thread waits for it, so no code of this window runs once close has returned.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    const bool fromHostThread = mm != nullptr && !mm->isThisTheMessageThread();
    auto gone = std::make_shared<juce::WaitableEvent>();
    const std::weak_ptr<bool> alive = alive_;
    onMessageThread([&] {
        // Only this window's boxes, and those opened inside their loops: another instance's stay.
        afterOpenBoxes(
            [this, gone, alive] {
                if (!alive.expired()) {
                    teardownWindow();
                    closing_.store(false, std::memory_order_release);
                    closeWaiting_.store(false);
                }
                gone->signal();
            },
            true, boxOwner());
    });
    if (fromHostThread)
        gone->wait(-1);
}

void MorvoxEditor::teardownWindow()
{
    // Notes take the target only after announcing themselves; once the target is gone and none is
    // in flight, nothing reaches the tree. The audio side never waits for this.
    noteTarget_.store(nullptr, std::memory_order_seq_cst);
    while (notesInFlight_.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    if (toolbar_ != nullptr && cframe_ != nullptr) {
        // The learn window closes through the living tree, so the toolbar goes first.
        cframe_->removeView(toolbar_, true);
        toolbar_ = nullptr;
    }
    if (frame_ != nullptr) {
        // Windows over the tree close before the tree goes.
        if (interface_ != nullptr)
            interface_->closeMidiLearnWindow();
        if (panel_ != nullptr)
            panel_->closeWindow(nullptr);
        frame_->closeAll();
        if (cframe_ != nullptr)
            cframe_->close();
        cframe_->removeView(frame_, true);
    }
    frame_ = nullptr;
    panel_ = nullptr;
    toolbar_ = nullptr;
    if (interface_ != nullptr)
        interface_->setFrame(nullptr);
    cframe_.reset();
    // The jacks left the manager with the tree.
    if (interface_ != nullptr)
        interface_->setConnectionManager(nullptr);
    cables_.reset();
    interface_.reset();
    gui_.reset();
}

int32_t MorvoxEditor::scrollOffset() const { return frame_ != nullptr ? frame_->getScrollOffset() : 0; }

void MorvoxEditor::scrollTo(int32_t offset)
{
    if (frame_ != nullptr)
        frame_->setScrollOffset(offset);
}

void MorvoxEditor::post(int32_t id, float value)
{
    if (id < kHighlightBase)
        notices_.values.post(id, value);
    else
        notices_.highlights.post(id - kHighlightBase, value);
}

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
    post(id, value);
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
        if (hasWindow()) {
            setWindowHeight(storedHeight_);
            scrollTo(kScrollTop);
        }
        host_.setPreference("page", 2);
        const int32_t h = storedHeight_ + (id == IdTaller ? kHeightStep : -kHeightStep);
        storedHeight_ = clampHeight(h);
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
    notesInFlight_.fetch_add(1, std::memory_order_seq_cst);
    if (MorvoxGuiInterface* gui = noteTarget_.load(std::memory_order_seq_cst))
        gui->showNoteOn(note);
    notesInFlight_.fetch_sub(1, std::memory_order_seq_cst);
}

void MorvoxEditor::showNoteOff(int32_t note)
{
    if (closing_.load(std::memory_order_acquire))
        return;
    if (EditorViews* views = views_.load(std::memory_order_acquire))
        views->showNoteOff(note);
    notesInFlight_.fetch_add(1, std::memory_order_seq_cst);
    if (MorvoxGuiInterface* gui = noteTarget_.load(std::memory_order_seq_cst))
        gui->showNoteOff(note);
    notesInFlight_.fetch_sub(1, std::memory_order_seq_cst);
}

void MorvoxEditor::midiChannelChanged(int32_t channel)
{
    if (closing_.load(std::memory_order_acquire))
        return;
    // The channel menu shows it at the next idle, whatever the restore put in the program.
    post(264, float(std::clamp(channel, 0, 16)));
}

bool MorvoxEditor::onKeyDown(vst2::VstKeyCode& key) { return forwardKey(key, true); }

bool MorvoxEditor::onKeyUp(vst2::VstKeyCode& key) { return forwardKey(key, false); }

bool MorvoxEditor::forwardKey(const vst2::VstKeyCode& key, bool down)
{
    if (closing_.load(std::memory_order_acquire) || !hasWindow())
        return false;
    // As the window's own keys arrive: letters in lower case, the modifiers as they are.
    VstKeyCode code;
    code.character = key.character >= 'A' && key.character <= 'Z' ? key.character - 'A' + 'a' : key.character;
    code.virt = key.virt;
    code.modifier = key.modifier;
    const VstKeyCode& given = code; // the tree's own entry, which answers whether it used the key
    bool used = false;
    onMessageThread([&] {
        const BoxOwnerScope owner(boxOwner());
        // A name field being edited takes every key, in the case it was typed.
        if (cframe_ != nullptr && cframe_->editKey(VstKeyCode{key.character, key.virt, key.modifier}, down)) {
            used = true;
            return;
        }
        if (frame_ != nullptr)
            used = down ? frame_->onKeyDown(given) : frame_->onKeyUp(given);
    });
    return used;
}

bool MorvoxEditor::onWheel(float distance)
{
    if (!hasWindow())
        return false;
    bool handled = false;
    onMessageThread([&] {
        if (cframe_ == nullptr)
            return;
        const BoxOwnerScope owner(boxOwner());
        CPoint where;
        cframe_->getCurrentMouseLocation(where);
        handled = cframe_->mouseWheel(where, distance, 0);
    });
    return handled;
}

void MorvoxEditor::closeSoundMapWindow()
{
    onMessageThread([this] {
        if (toolbar_ != nullptr)
            toolbar_->closeSoundMapWindow();
    });
}

void MorvoxEditor::idle()
{
    if (closing_.load(std::memory_order_acquire))
        return;
    if (hasWindow()) {
        // A hand-over wakes the message thread and holds this one: only when there is work.
        if (windowIdleDue())
            onMessageThread([this] {
                const BoxOwnerScope owner(boxOwner());
                idleWindow();
                // The idle's queries of the pointer and the window read input off the connection.
                dispatchQueuedWindowEvents();
            });
    } else if (pageRequest_.exchange(false, std::memory_order_acq_rel))
        switchPage(pendingPage_.load(std::memory_order_acquire), false);
    if (LearnPort* learn = host_.learn())
        learn->drainAssignmentRequests();
}

bool MorvoxEditor::windowIdleDue() const
{
    return currentTimeMs() - lastSlowTick_.load(std::memory_order_relaxed) > kSlowTickMs
        || resizeAtFirstIdle_.load(std::memory_order_relaxed) || pageRequest_.load(std::memory_order_acquire)
        || refreshPresetNames_.load(std::memory_order_acquire) || notices_.values.hasPending()
        || notices_.highlights.hasPending();
}

void MorvoxEditor::idleWindow()
{
    if (frame_ == nullptr)
        return;
    if (resizeAtFirstIdle_.exchange(false, std::memory_order_relaxed)) {
        panel_->resizeWindow(height_ + (host_.hostNeedsEditorOffset() ? kHostOffset : 0));
        // A host that answers a resize on this thread may have closed the window meanwhile.
        scrollTo(page_ == 1 ? kScrollBottom : kScrollTop);
    }
    if (frame_ != nullptr && pageRequest_.exchange(false, std::memory_order_acq_rel))
        switchPage(pendingPage_.load(std::memory_order_acquire), false);
    if (frame_ == nullptr)
        return;
    // Notices first, so the widgets' idle and the redraw show them; a reload elsewhere clears the
    // mark only after the parameters it re-sent have set it.
    gui_->deliverNotices(notices_);
    if (toolbar_ != nullptr) {
        toolbar_->noticesDelivered();
        if (refreshPresetNames_.exchange(false, std::memory_order_acq_rel))
            toolbar_->presetLoadedElsewhere();
    }
    const int64_t now = currentTimeMs();
    if (now - lastSlowTick_.load(std::memory_order_relaxed) <= kSlowTickMs)
        return;
    const bool frameDue = now - lastFrameTick_ > 33;
    CCoord wx = 0;
    CCoord wy = 0;
    if (cframe_->getPosition(wx, wy))
        frame_->notifyMouseLocation(int32_t(wx), int32_t(wy));
    if (frameDue) {
        CPoint where;
        cframe_->getCurrentMouseLocation(where);
        frame_->idle(int32_t(where.x), int32_t(where.y), 0);
    }
    if (toolbar_ != nullptr)
        toolbar_->idle();
    cframe_->idle();
    host_.idleEngine();
    if (reloadCountdown_-- < 0) {
        if (PresetPort* presets = host_.presets())
            presets->reloadPresetsIfModified();
        reloadCountdown_ = 40;
    }
    lastSlowTick_.store(now, std::memory_order_relaxed);
    if (frameDue)
        lastFrameTick_ = now;
}

void MorvoxEditor::switchPage(int32_t page, bool deferred)
{
    if (deferred) {
        pendingPage_.store(page, std::memory_order_release);
        pageRequest_.store(true, std::memory_order_release);
        return;
    }
    page_ = page;
    if (hasWindow() && page >= 0 && page <= 2) {
        setWindowHeight(page == 2 ? storedHeight_ : kCompactHeight);
        scrollTo(page == 1 ? kScrollBottom : kScrollTop);
    }
    host_.setPreference("page", page);
}

void MorvoxEditor::setWindowHeight(int32_t height)
{
    host_.setPreference("windowheight", storedHeight_);
    if (!hasWindow())
        return;
    const int32_t offset = host_.hostNeedsEditorOffset() ? kHostOffset : 0;
    if (cframe_->getHeight() == offset + height) {
        height_ = height;
        return;
    }
    // The window keeps its size until the host agrees: at once here, or later from its own thread.
    // A host may close the editor, or delete it, inside its answer.
    const std::weak_ptr<bool> alive = alive_;
    if (host_.sizeWindow(kWidth, offset + height) && !alive.expired() && hasWindow())
        takeWindowHeight(height);
}

void MorvoxEditor::sizeAnswered(int32_t height, bool agreed)
{
    onMessageThread([&] {
        if (!hasWindow())
            return;
        const int32_t pageHeight = height - (host_.hostNeedsEditorOffset() ? kHostOffset : 0);
        if (agreed) {
            takeWindowHeight(pageHeight);
        } else if (page_ == 2 && storedHeight_ == pageHeight) {
            // The height the user asked for is the one the window has.
            storedHeight_ = clampHeight(height_);
            host_.setPreference("windowheight", storedHeight_);
        }
    });
}

void MorvoxEditor::takeWindowHeight(int32_t height)
{
    const int32_t offset = host_.hostNeedsEditorOffset() ? kHostOffset : 0;
    height_ = height;
    if (cframe_->getHeight() == offset + height)
        return;
    frame_->setSize(kWidth, offset + height);
    frame_->setViewHeight(height - kToolbarHeight);
    scrollTo(std::clamp(frame_->getScrollOffset(), 0, std::max(0, kPanelHeight - (height - kToolbarHeight))));
    frame_->setDirty(true);
}

} // namespace morvox
