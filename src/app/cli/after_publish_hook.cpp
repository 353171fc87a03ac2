#include "app/cli/after_publish_hook.h"

#include "app/cli/child_process.h"
#include "framework/translated_text.h"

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
    const std::optional<std::vector<std::string>> words = SplitCommand(command);
    if (!words)
        return FillIn(TrText("after_publish", "the AfterPublish command has an open quote or a "
                                              "trailing backslash: %1"),
                      {command});
    if (words->empty())
        return std::nullopt;
    std::vector<std::string> environment = child_process::EnvironmentWithout(
        {"ORVANE_RESULT", "ORVANE_ADDRESS", "ORVANE_PAGE", "ORVANE_MESSAGE"});
    for (std::string& variable : HookEnvironment(record))
        environment.push_back(std::move(variable));

    const child_process::TChildEnd end = child_process::RunChild(
        *words, environment, timeLimit, nullptr, child_process::TChildScope::Contained);
    const std::string& program = words->front();
    if (end.StartError != 0)
        return FillIn(
            TrText("after_publish", "the AfterPublish command (%1) could not be started: %2"),
            {program, std::strerror(end.StartError)});
    if (end.TimedOut)
        return FillIn(
            TrText(
                "after_publish",
                "the AfterPublish command (%1) did not finish within %2 seconds and was stopped"),
            {program,
             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeLimit).count())});
    if (end.ExitStatus == 0)
        return std::nullopt;
    if (end.ExitStatus)
        return FillIn(TrText("after_publish", "the AfterPublish command (%1) ended with status %2"),
                      {program, std::to_string(*end.ExitStatus)});
    if (end.Signal)
        return FillIn(
            TrText("after_publish", "the AfterPublish command (%1) was ended by signal %2"),
            {program, std::to_string(*end.Signal)});
    return FillIn(TrText("after_publish", "the AfterPublish command (%1) could not be waited for"),
                  {program});
}

} // namespace after_publish
