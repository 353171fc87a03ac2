#include "app/cli/after_publish_hook.h"

#include "app/cli/child_process.h"
#include "app/cli/desktop_notification.h"
#include "app/core/address_hand_over.h"
#include "framework/translated_text.h"
#include "framework/visible_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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
            "ORVANE_ADDRESS=" + VisibleText(record.Address, false),
            std::string("ORVANE_PAGE=") + (record.Page == TPublishedPage::Open ? "open" : "close"),
            "ORVANE_MESSAGE=" + VisibleText(record.Message)};
}

namespace {

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Whether others than the owner and root may change what the path names: write bits for
// group or others, on a folder without the sticky bit that protects the entries of others.
bool WritableByOthers(const struct stat& info) {
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
           !(S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0);
}

// The program file of the command's first word: an absolute path as it is, a bare name
// looked up in the absolute folders of PATH (a relative one would depend on the folder the
// connection script started in). Empty when no file is found (the start then reports it).
std::string ProgramFile(const std::string& word) {
    if (word.find('/') != std::string::npos)
        return word;
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        const size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        if (folder.empty() || folder.front() != '/')
            continue;
        const std::string candidate = std::string(folder) + "/" + word;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Why the program must not run: a relative path, or a file (or its folder) that others than
// its owner and root may change. Nothing when it may; a file that is not there is the start's
// to report.
std::optional<std::string> ProgramRefusal(const std::string& named, const std::string& file) {
    if (!file.empty() && file.front() != '/')
        return FillIn(TrText("after_publish", "%1 is named by a relative path, which depends on "
                                              "the folder Orvane was started in; name it by its "
                                              "absolute path. It was not run"),
                      {named});
    struct stat info {};
    if (file.empty() || ::stat(file.c_str(), &info) != 0)
        return std::nullopt;
    if (WritableByOthers(info))
        return FillIn(TrText("after_publish", "%1 can be changed by others than its owner and "
                                              "root (%2, mode %3); it was not run"),
                      {named, file, ModeText(info.st_mode)});
    const std::string folder = file.substr(0, std::max<size_t>(file.rfind('/'), 1));
    if (::stat(folder.c_str(), &info) == 0 && WritableByOthers(info))
        return FillIn(TrText("after_publish", "%1 lies in a folder that others than its owner and "
                                              "root can change (%2, mode %3); it was not run"),
                      {named, folder, ModeText(info.st_mode)});
    return std::nullopt;
}

} // namespace

std::optional<std::string> RunHook(std::string_view command, const TPublishRecord& record,
                                   std::chrono::milliseconds timeLimit) {
    const std::optional<std::vector<std::string>> words = SplitCommand(command);
    if (!words)
        return FillIn(TrText("after_publish", "the AfterPublish command has an open quote or a "
                                              "trailing backslash: %1"),
                      {command});
    if (words->empty())
        return std::nullopt;
    // The watch's hand-over is for the run the watch started: an `orvane o` in the command
    // must look the address up and notify of its own failures.
    std::vector<std::string> environment = child_process::EnvironmentWithout(
        {"ORVANE_RESULT", "ORVANE_ADDRESS", "ORVANE_PAGE", "ORVANE_MESSAGE", HandedAddressVariable,
         desktop_notification::NotifiedByWatchVariable});
    for (std::string& variable : HookEnvironment(record))
        environment.push_back(std::move(variable));

    const std::string named =
        FillIn(TrText("after_publish", "the AfterPublish command (%1)"), {words->front()});
    const std::string program = ProgramFile(words->front());
    if (std::optional<std::string> refusal = ProgramRefusal(named, program))
        return refusal;
    if (program.empty())
        return FillIn(TrText("after_publish", "%1 could not be started: %2"),
                      {named, std::strerror(ENOENT)});
    const child_process::TChildEnd end = child_process::RunChild(
        *words, environment, timeLimit, program.c_str(), child_process::TChildScope::Contained);
    if (end.StartError != 0)
        return FillIn(TrText("after_publish", "%1 could not be started: %2"),
                      {named, std::strerror(end.StartError)});
    if (end.TimedOut)
        return FillIn(
            TrText("after_publish", "%1 did not finish within %2 seconds and was stopped"),
            {named,
             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeLimit).count())});
    if (end.ExitStatus == 0)
        return std::nullopt;
    if (end.ExitStatus)
        return FillIn(TrText("after_publish", "%1 ended with status %2"),
                      {named, std::to_string(*end.ExitStatus)});
    if (end.Signal)
        return FillIn(TrText("after_publish", "%1 was ended by signal %2"),
                      {named, std::to_string(*end.Signal)});
    return FillIn(TrText("after_publish", "%1 could not be waited for"), {named});
}

} // namespace after_publish
