#pragma once
// Dialogs that answer from a script and record what they were asked: for tests.
#include "UserDialogs.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace morvox {

class ScriptedUserDialogs final : public UserDialogs
{
public:
    struct Request
    {
        std::string kind; // "open", "save", "message", "confirm"
        std::string title;
        std::string detail; // the patterns of a chooser, the message of a box
        std::string initialPath;
    };

    // Answers in order; a chooser with no answer left is cancelled, a question with none is refused.
    std::deque<std::optional<std::string>> fileAnswers;
    std::deque<bool> confirmAnswers;
    std::vector<Request> requests;

    std::optional<std::string> chooseFileToOpen(const std::string& title, const std::string& initialPath,
                                                const std::string& patterns) override
    {
        requests.push_back({ "open", title, patterns, initialPath });
        return nextFile();
    }

    std::optional<std::string> chooseFileToSave(const std::string& title, const std::string& initialPath,
                                                const std::string& patterns) override
    {
        requests.push_back({ "save", title, patterns, initialPath });
        return nextFile();
    }

    void showMessage(Icon, const std::string& title, const std::string& message) override
    {
        requests.push_back({ "message", title, message, {} });
    }

    bool confirm(Icon, const std::string& title, const std::string& message, const std::string& confirmText,
                 const std::string& cancelText) override
    {
        requests.push_back({ "confirm", title, message + " [" + confirmText + "|" + cancelText + "]", {} });
        if (confirmAnswers.empty())
            return false;
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }

private:
    std::optional<std::string> nextFile()
    {
        if (fileAnswers.empty())
            return std::nullopt;
        auto answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
};

} // namespace morvox
