#include "GuiSupport.h"
#include "ThreadRules.h"
#include "WindowRefresh.h"
#include "XErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace morvox {

namespace {

constexpr int kTooltipDelayMs = 300;
constexpr int kThreadStopTimeoutMs = 10000;

class MessageThread final : public juce::Thread
{
public:
    MessageThread() : juce::Thread("Morvox messages") {}

    void run() override
    {
        const threads::OwnThreadScope own; // calls into the host wait for the host's thread
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    juce::WaitableEvent started;
};

struct GuiState
{
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    std::unique_ptr<MessageThread> thread;
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    std::unique_ptr<juce::TooltipWindow> tooltip; // message thread only, as its holds
    int tooltipHolds = 0;
    // JUCE's desktop was made through prepareDesktop: until then there is no window to close.
    // Written on the message thread, read there or once its thread has stopped.
    bool desktopMade = false;
    bool display = false;
    std::atomic<bool> running = false; // the loop runs on its thread
    int starts = 0;

    // Still running at library unload: a host exited without closing an instance. The dispatch
    // loop is ended, or deleting its thread would wait for ever; JUCE itself is left as it is,
    // since its own statics may already be gone, and so is its connection, which must then not
    // call into the library any more.
    ~GuiState()
    {
        if (!thread)
            return;
        juce::MessageManager::getInstance()->stopDispatchLoop();
        thread->stopThread(kThreadStopTimeoutMs);
        if (desktopMade)
            giveXErrorsBack();
        (void)tooltip.release();
        (void)lookAndFeel.release();
        (void)initialiser.release();
    }
};

std::mutex guiMutex;
GuiState guiState;

// JUCE starts its timer thread from the message loop some time after the first timer is set. Made
// to run here, before any instance can set one, it is never still starting while a host that exits
// with an instance open tears the library's statics down (a thread starting then finds JUCE's
// thread registry gone). A timer that fires proves the thread runs.
void startTimerThread()
{
    auto fired = std::make_shared<juce::WaitableEvent>();
    juce::Timer::callAfterDelay(1, [fired] { fired->signal(); });
    fired->wait(kThreadStopTimeoutMs);
}

} // namespace

void initialiseGuiSupport(LookAndFeelMaker makeDefaultLook)
{
    MORVOX_ASSERT_NOT_AUDIO_THREAD();
    const std::lock_guard<std::mutex> lock(guiMutex);
    if (guiState.initialiser)
        return;
    // The calling thread is the message thread until the loop's own thread takes over.
    guiState.initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    // JUCE's default from the desktop's start on: the desktop holds it.
    if (makeDefaultLook != nullptr)
        guiState.lookAndFeel = makeDefaultLook();

    guiState.thread = std::make_unique<MessageThread>();
    guiState.thread->startThread();
    guiState.thread->started.wait(-1);
    startTimerThread();
    threads::setMessageThreadTest([] { return juce::MessageManager::existsAndIsLockedByCurrentThread(); });
    guiState.running = true;
    ++guiState.starts;
}

void shutdownGuiSupport()
{
    MORVOX_ASSERT_NOT_AUDIO_THREAD();
    const std::lock_guard<std::mutex> lock(guiMutex);
    if (!guiState.initialiser)
        return;
    threads::setMessageThreadTest(nullptr);
    guiState.running = false;
    auto* manager = juce::MessageManager::getInstance();
    manager->stopDispatchLoop();
    guiState.thread->stopThread(kThreadStopTimeoutMs);
    guiState.thread.reset();
    manager->setCurrentThreadAsMessageThread();

    guiState.tooltip.reset();
    if (guiState.desktopMade) {
        auto& desktop = juce::Desktop::getInstance();
        // Deleting one window may delete others with it: the count is read again on every pass.
        for (int guard = 0; desktop.getNumComponents() > 0 && guard < 100000; ++guard)
            delete desktop.getComponent(desktop.getNumComponents() - 1);
    }
    stopWindowRefresh();
    if (guiState.desktopMade)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    guiState.desktopMade = false;
    guiState.display = false;
    guiState.lookAndFeel.reset();
    guiState.initialiser.reset();
}

bool prepareDesktop()
{
    // JUCE used without GUI support (tests of their own) keeps its desktop to itself.
    if (!guiState.running) {
        const bool display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
        return display && keepXErrorsFromHost();
    }
    if (!guiState.desktopMade) {
        guiState.desktopMade = true;
        if (guiState.lookAndFeel)
            juce::LookAndFeel::setDefaultLookAndFeel(guiState.lookAndFeel.get());
        guiState.display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr
                        && keepXErrorsFromHost();
    }
    return guiState.display;
}

bool isGuiSupportRunning()
{
    const std::lock_guard<std::mutex> lock(guiMutex);
    return guiState.initialiser != nullptr;
}

int guiSupportStartCount()
{
    const std::lock_guard<std::mutex> lock(guiMutex);
    return guiState.starts;
}

TooltipWindowHold::TooltipWindowHold()
{
    // Not under the mutex: shutdown holds it while it deletes the windows that hold the tooltip.
    ++guiState.tooltipHolds;
    if (guiState.tooltip == nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && prepareDesktop())
        guiState.tooltip = std::make_unique<juce::TooltipWindow>(nullptr, kTooltipDelayMs);
}

TooltipWindowHold::~TooltipWindowHold()
{
    if (--guiState.tooltipHolds <= 0) {
        guiState.tooltipHolds = 0;
        guiState.tooltip.reset();
    }
}

juce::TooltipWindow* TooltipWindowHold::window() const { return guiState.tooltip.get(); }

juce::TooltipWindow* sharedTooltipWindow() { return guiState.tooltip.get(); }

namespace {
const void* scopedBoxOwner = nullptr; // [message thread]
const juce::Identifier boxOwnerProperty("morvoxBoxOwner");

const void* ownerOfWindow(juce::Component* component)
{
    if (component == nullptr)
        return nullptr;
    const juce::var& owner = component->getTopLevelComponent()->getProperties()[boxOwnerProperty];
    return owner.isInt64() ? reinterpret_cast<const void*>(static_cast<juce::pointer_sized_int>(juce::int64(owner)))
                           : nullptr;
}
} // namespace

BoxOwnerScope::BoxOwnerScope(const void* owner) : previous_(std::exchange(scopedBoxOwner, owner)) {}

BoxOwnerScope::~BoxOwnerScope() { scopedBoxOwner = previous_; }

void setBoxOwner(juce::Component& window, const void* owner)
{
    window.getProperties().set(boxOwnerProperty, juce::int64(reinterpret_cast<juce::pointer_sized_int>(owner)));
}

const void* currentBoxOwner()
{
    if (scopedBoxOwner != nullptr)
        return scopedBoxOwner;
    // The focus is one for the whole process and a window under the pointer may not take it: when
    // the two name different owners, the box is nobody's, and any close ends it.
    const void* focused = ownerOfWindow(juce::Component::getCurrentlyFocusedComponent());
    const void* pointed = prepareDesktop()
                            ? ownerOfWindow(juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse())
                            : nullptr;
    if (focused != nullptr && pointed != nullptr && focused != pointed)
        return nullptr;
    return focused != nullptr ? focused : pointed;
}

} // namespace morvox
