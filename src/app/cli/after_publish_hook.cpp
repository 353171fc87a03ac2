#include "app/cli/after_publish_hook.h"

#include "app/cli/child_process.h"

#include <cstring>

namespace after_publish {

std::optional<std::vector<std::string>> SplitCommand(std::string_view command) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\'') {
            const size_t end = command.find('\'', i + 1);
            if (end == std::string_view::npos)
                return std::nullopt;
            word.append(command.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i >= command.size())
                    return std::nullopt;
                if (command[i] == '"')
                    break;
                if (command[i] == '\\' && i + 1 < command.size() &&
                    (command[i + 1] == '"' || command[i + 1] == '\\'))
                    ++i;
                word += command[i];
            }
        } else if (c == '\\') {
            if (++i >= command.size())
                return std::nullopt;
            word += command[i];
        } else {
            word += c;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

std::vector<std::string> HookEnvironment(const TPublishRecord& record) {
    // A page that went out but is not served as sent is no publish to a script: visitors
    // do not get it.
    const bool published = record.Published && !record.CheckFailed;
    return {std::string("ORVANE_RESULT=") + (published ? "published" : "failed"),
            "ORVANE_ADDRESS=" + record.Address,
            std::string("ORVANE_PAGE=") + (record.Page == TPublishedPage::Open ? "open" : "close"),
            "ORVANE_MESSAGE=" + record.Message};
}

std::optional<std::string> RunHook(std::string_view command, const TPublishRecord& record,
                                   std::chrono::milliseconds timeLimit) {
    const std::string name = "the AfterPublish command";
    const std::optional<std::vector<std::string>> words = SplitCommand(command);
    if (!words)
        return name + " has an open quote or a trailing backslash: " + std::string(command);
    if (words->empty())
        return std::nullopt;
    std::vector<std::string> environment = child_process::EnvironmentWithout(
        {"ORVANE_RESULT", "ORVANE_ADDRESS", "ORVANE_PAGE", "ORVANE_MESSAGE"});
    for (std::string& variable : HookEnvironment(record))
        environment.push_back(std::move(variable));

    const child_process::TChildEnd end = child_process::RunChild(
        *words, environment, timeLimit, nullptr, child_process::TChildScope::Contained);
    const std::string named = name + " (" + words->front() + ")";
    if (end.StartError != 0)
        return named + " could not be started: " + std::strerror(end.StartError);
    if (end.TimedOut)
        return named + " did not finish within " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeLimit).count()) +
               " seconds and was stopped";
    if (end.ExitStatus == 0)
        return std::nullopt;
    if (end.ExitStatus)
        return named + " ended with status " + std::to_string(*end.ExitStatus);
    if (end.Signal)
        return named + " was ended by signal " + std::to_string(*end.Signal);
    return named + " could not be waited for";
}

} // namespace after_publish
