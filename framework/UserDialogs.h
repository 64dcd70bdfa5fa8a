#pragma once
// The modal questions the framework asks the user: file choosers and message boxes.
//
// Everything that shows one goes through userDialogs(), so that tests install a scripted answerer
// and nothing modal ever runs headless. The default implementation shows JUCE's dialogs, and
// answers "cancelled" when there is no display to show them on.
#include <optional>
#include <string>

namespace morvox {

class UserDialogs
{
public:
    enum class Icon { Info, Warning, Question };

    virtual ~UserDialogs() = default;
    // The chosen file's full path, or nothing when the user cancels. initialPath: the folder (or
    // the proposed file) the chooser starts at; patterns: "*.a;*.b".
    virtual std::optional<std::string> chooseFileToOpen(const std::string& title, const std::string& initialPath,
                                                        const std::string& patterns) = 0;
    virtual std::optional<std::string> chooseFileToSave(const std::string& title, const std::string& initialPath,
                                                        const std::string& patterns) = 0;
    virtual void showMessage(Icon icon, const std::string& title, const std::string& message) = 0;
    // True when the user takes the confirming button.
    virtual bool confirm(Icon icon, const std::string& title, const std::string& message,
                         const std::string& confirmText, const std::string& cancelText) = 0;
};

// The dialogs in use: the installed ones, else JUCE's.
UserDialogs& userDialogs();

// Installs dialogs for the scope (tests), restoring the previous ones after.
class ScopedUserDialogs
{
public:
    explicit ScopedUserDialogs(UserDialogs& dialogs);
    ~ScopedUserDialogs();
    ScopedUserDialogs(const ScopedUserDialogs&) = delete;
    ScopedUserDialogs& operator=(const ScopedUserDialogs&) = delete;

private:
    UserDialogs* previous_;
};

} // namespace morvox
