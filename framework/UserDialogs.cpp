#include "UserDialogs.h"

#include "GuiSupport.h"
#include "WindowRefresh.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

namespace morvox {

struct ModalBoxScope::Box
{
    std::function<void()> end;
    const void* owner = currentBoxOwner(); // null: not known, so any close ends it
    // Whatever the loop delivers is no code of the owner's unless it says so.
    BoxOwnerScope insideLoop{nullptr};
    bool ended = false;
};

namespace {

// The open boxes, innermost last: each runs its loop inside the loops of those before it.
// [message thread]
std::vector<ModalBoxScope::Box*> openBoxes;

// A function that waits for the boxes from depth on to be gone, having ended them or not.
struct Wait
{
    size_t depth;
    bool ending;
    std::function<void()> f;
};
std::vector<Wait> waits;
bool drainPosted = false;

bool done(const Wait& wait) { return openBoxes.size() <= wait.depth; }

// A box at that depth would run its loop inside one being ended.
bool insideEnding(size_t depth)
{
    return std::any_of(waits.begin(), waits.end(), [depth](const Wait& w) { return w.ending && depth >= w.depth; });
}

void runWaits();

void postDrain()
{
    if (drainPosted)
        return;
    drainPosted = true;
    juce::MessageManager::callAsync(runWaits);
}

// From the message loop: a box's caller has finished by the time this message is delivered.
void runWaits()
{
    drainPosted = false;
    // In the order given, each once its boxes are gone; a function may open or end boxes.
    for (size_t i = 0; i < waits.size();) {
        if (!done(waits[i])) {
            ++i;
            continue;
        }
        auto f = std::move(waits[i].f);
        waits.erase(waits.begin() + std::ptrdiff_t(i));
        f();
        i = 0;
    }
}

void endBox(ModalBoxScope::Box& box)
{
    if (box.ended || !box.end)
        return;
    box.ended = true;
    box.end();
}

// Runs f on JUCE's message thread and waits for it; false when there is no message thread.
bool runOnMessageThread(const std::function<void()>& f)
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr)
        return false;
    if (manager->isThisTheMessageThread()) {
        f();
        return true;
    }
    auto call = [](void* context) -> void* {
        (*static_cast<const std::function<void()>*>(context))();
        return nullptr;
    };
    manager->callFunctionOnMessageThread(call, const_cast<std::function<void()>*>(&f));
    return true;
}

// Only on the message thread.
bool displayAvailable()
{
    return prepareDesktop();
}

juce::MessageBoxIconType iconType(UserDialogs::Icon icon)
{
    switch (icon) {
    case UserDialogs::Icon::Warning: return juce::MessageBoxIconType::WarningIcon;
    case UserDialogs::Icon::Question: return juce::MessageBoxIconType::QuestionIcon;
    case UserDialogs::Icon::Info: break;
    }
    return juce::MessageBoxIconType::InfoIcon;
}

class JuceUserDialogs final : public UserDialogs
{
public:
    std::optional<std::string> chooseFileToOpen(const std::string& title, const std::string& initialPath,
                                                const std::string& patterns) override
    {
        return choose(title, initialPath, patterns, false);
    }

    std::optional<std::string> chooseFileToSave(const std::string& title, const std::string& initialPath,
                                                const std::string& patterns) override
    {
        return choose(title, initialPath, patterns, true);
    }

    void showMessage(Icon icon, const std::string& title, const std::string& message) override
    {
        runOnMessageThread([&] { runBox(icon, title, message, "OK", {}); });
    }

    bool confirm(Icon icon, const std::string& title, const std::string& message, const std::string& confirmText,
                 const std::string& cancelText) override
    {
        bool confirmed = false;
        runOnMessageThread([&] { confirmed = runBox(icon, title, message, confirmText, cancelText) == 1; });
        return confirmed;
    }

private:
    // The look's alert box as JUCE's own message boxes make it, with one button or two; 0 when
    // it was cancelled or could not show. [message thread]
    static int runBox(Icon icon, const std::string& title, const std::string& message, const std::string& confirmText,
                      const std::string& cancelText)
    {
        if (!ModalBoxScope::mayShow() || !displayAvailable())
            return 0;
        const RefreshHold refresh; // the box's window comes up inside the call
        ModalBoxScope scope;
        const std::unique_ptr<juce::AlertWindow> box(juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow(
            juce::String::fromUTF8(title.c_str()), juce::String::fromUTF8(message.c_str()),
            juce::String::fromUTF8(confirmText.c_str()), juce::String::fromUTF8(cancelText.c_str()), {},
            iconType(icon), cancelText.empty() ? 1 : 2, nullptr));
        if (box == nullptr)
            return 0;
        juce::AlertWindow& shown = *box;
        scope.setEnd([&shown] { shown.exitModalState(0); });
        return box->runModalLoop();
    }

    // JUCE's own chooser, not a desktop's program: a box of ours can be ended when its window closes.
    static std::optional<std::string> choose(const std::string& title, const std::string& initialPath,
                                             const std::string& patterns, bool save)
    {
        std::optional<std::string> result;
        runOnMessageThread([&] {
            if (!ModalBoxScope::mayShow() || !displayAvailable())
                return;
            const RefreshHold refresh;
            ModalBoxScope scope;
            const juce::File initial = juce::File::isAbsolutePath(juce::String(initialPath))
                                         ? juce::File(juce::String(initialPath))
                                         : juce::File::getSpecialLocation(juce::File::userHomeDirectory);
            const int flags = juce::FileBrowserComponent::canSelectFiles
                            | (save ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode);
            juce::WildcardFileFilter filter(juce::String::fromUTF8(patterns.c_str()), {}, {});
            juce::FileBrowserComponent browser(flags, initial, &filter, nullptr);
            juce::FileChooserDialogBox box(juce::String::fromUTF8(title.c_str()), {}, browser, false,
                                           browser.findColour(juce::AlertWindow::backgroundColourId), nullptr);
            scope.setEnd([&box] { box.exitModalState(0); });
            if (box.show() && browser.getNumSelectedFiles() > 0)
                result = browser.getSelectedFile(0).getFullPathName().toStdString();
        });
        return result;
    }
};

std::atomic<UserDialogs*> installedDialogs { nullptr };

} // namespace

ModalBoxScope::ModalBoxScope() : box_(std::make_unique<Box>())
{
    openBoxes.push_back(box_.get());
}

ModalBoxScope::~ModalBoxScope()
{
    openBoxes.erase(std::remove(openBoxes.begin(), openBoxes.end(), box_.get()), openBoxes.end());
    if (std::any_of(waits.begin(), waits.end(), done))
        postDrain();
}

void ModalBoxScope::setEnd(std::function<void()> end)
{
    box_->end = std::move(end);
    const auto at = std::find(openBoxes.begin(), openBoxes.end(), box_.get());
    if (at != openBoxes.end() && insideEnding(size_t(at - openBoxes.begin())))
        endBox(*box_);
}

bool ModalBoxScope::mayShow() { return !insideEnding(openBoxes.size()); }

void afterOpenBoxes(std::function<void()> f, bool endThem, const void* owner)
{
    // The outermost box of the owner's (or of one not known): the boxes from there on run inside it.
    size_t depth = 0;
    while (depth < openBoxes.size() && owner != nullptr && openBoxes[depth]->owner != owner
           && openBoxes[depth]->owner != nullptr)
        ++depth;
    const bool drainDue = std::any_of(waits.begin(), waits.end(), done);
    if (depth == openBoxes.size() && !drainDue) {
        f();
        return;
    }
    waits.push_back({depth, endThem, std::move(f)});
    if (depth == openBoxes.size()) {
        postDrain();
        return;
    }
    if (!endThem)
        return;
    // An end may return a box at once, which takes it off the list.
    const std::vector<ModalBoxScope::Box*> ending(openBoxes.begin() + std::ptrdiff_t(depth), openBoxes.end());
    for (ModalBoxScope::Box* box : ending)
        endBox(*box);
}

int openBoxCount() { return int(openBoxes.size()); }

UserDialogs& userDialogs()
{
    if (UserDialogs* installed = installedDialogs.load())
        return *installed;
    static JuceUserDialogs juceDialogs;
    return juceDialogs;
}

ScopedUserDialogs::ScopedUserDialogs(UserDialogs& dialogs) : previous_(installedDialogs.exchange(&dialogs)) {}

ScopedUserDialogs::~ScopedUserDialogs()
{
    installedDialogs.store(previous_);
}

} // namespace morvox
