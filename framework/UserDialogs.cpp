#include "UserDialogs.h"

#include "GuiSupport.h"
#include "WindowRefresh.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace morvox {

namespace {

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
        runOnMessageThread([&] {
            const RefreshHold refresh; // the box's window comes up inside the call
            if (displayAvailable())
                juce::AlertWindow::showMessageBox(iconType(icon), title, message);
        });
    }

    bool confirm(Icon icon, const std::string& title, const std::string& message, const std::string& confirmText,
                 const std::string& cancelText) override
    {
        bool confirmed = false;
        runOnMessageThread([&] {
            const RefreshHold refresh;
            if (displayAvailable())
                confirmed = juce::AlertWindow::showOkCancelBox(iconType(icon), title, message, confirmText, cancelText);
        });
        return confirmed;
    }

private:
    static std::optional<std::string> choose(const std::string& title, const std::string& initialPath,
                                             const std::string& patterns, bool save)
    {
        std::optional<std::string> result;
        runOnMessageThread([&] {
            if (!displayAvailable())
                return;
            const RefreshHold refresh;
            const juce::File initial = juce::File::isAbsolutePath(juce::String(initialPath))
                                         ? juce::File(juce::String(initialPath))
                                         : juce::File::getSpecialLocation(juce::File::userHomeDirectory);
            juce::FileChooser chooser(title, initial, patterns);
            const bool chosen = save ? chooser.browseForFileToSave(false) : chooser.browseForFileToOpen();
            if (chosen)
                result = chooser.getResult().getFullPathName().toStdString();
        });
        return result;
    }
};

std::atomic<UserDialogs*> installedDialogs { nullptr };

} // namespace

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
