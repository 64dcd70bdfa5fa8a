#pragma once
// The modal questions the framework asks the user: file choosers and message boxes.
//
// Everything that shows one goes through userDialogs(), so that tests install a scripted answerer
// and nothing modal ever runs headless. The default implementation shows JUCE's dialogs, and
// answers "cancelled" when there is no display to show them on.
#include <functional>
#include <memory>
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

// A box runs a nested loop on JUCE's message thread, and JUCE delivers the host's calls inside
// that loop: a host may close a window then, while the code that opened the box still waits on
// the stack below the loop. So a closing window ends its open boxes and goes only once the last
// of them has returned and the code that opened it has finished. Boxes belong to the owner whose
// code opened them (BoxOwnerScope, GuiSupport.h); a box opened inside the loop of another's box
// holds that box open, so it ends with it.
//
// Every box of the program holds a ModalBoxScope from before its window is made until after it is
// gone. [message thread]
class ModalBoxScope
{
public:
    // Ask mayShow() first: while boxes are being ended, a box answers "cancelled" without showing.
    ModalBoxScope();
    ~ModalBoxScope();
    ModalBoxScope(const ModalBoxScope&) = delete;
    ModalBoxScope& operator=(const ModalBoxScope&) = delete;

    // How to make the box's loop return at once, answering as if cancelled. Called at once when
    // the boxes are being ended already.
    void setEnd(std::function<void()> end);

    static bool mayShow();

    struct Box; // the registry's record of it

private:
    std::unique_ptr<Box> box_;
};

// Runs f at once when no box of the owner's is open. Otherwise (when endThem) ends those boxes
// and every box opened inside their loops, answers every box asked for meanwhile inside them as
// cancelled, and runs f from the message loop once they have returned and the code that opened
// them has finished; the boxes of others, around them, stay open. A null owner stands for every
// owner; a box of no known owner belongs to every owner. Functions whose boxes are gone run in
// the order they were given. [message thread]
void afterOpenBoxes(std::function<void()> f, bool endThem = true, const void* owner = nullptr);

// How many boxes run their loop now. [message thread]
int openBoxCount();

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
