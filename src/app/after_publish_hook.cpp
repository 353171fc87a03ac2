/*
 * Runs the AfterPublish command once a publish has ended. SplitCommand turns the command text into
 * words with shell-like quoting, and HookEnvironment turns the publish record into four ORVANE_
 * variables. RunHook spawns the first word with those variables added to the process environment
 * and with stdin on /dev/null. It then polls the child until it ends or the time limit passes,
 * killing it at the limit. Any outcome other than a zero exit becomes a message; nothing is
 * returned on success or for an empty command.
 */
#include "app/after_publish_hook.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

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
        // This is set before the quote cases, so '' or "" standing alone still yields an empty
        // word.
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
                // Inside double quotes, a backslash before any other character stays in the word,
                // so "a\n" keeps both characters.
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
    return {std::string("ORVANE_RESULT=") + (record.Published ? "published" : "failed"),
            "ORVANE_ADDRESS=" + record.Address,
            std::string("ORVANE_PAGE=") + (record.Page == TPublishedPage::Open ? "open" : "close"),
            "ORVANE_MESSAGE=" + record.Message};
}

namespace {

// The process's environment without the hook's variables, then the record's.
std::vector<std::string> ChildEnvironment(const TPublishRecord& record) {
    std::vector<std::string> environment;
    // Existing variables with the four hook names are dropped, so each appears once, carrying the
    // record's value.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "ORVANE_RESULT=", 14) != 0 &&
            std::strncmp(*entry, "ORVANE_ADDRESS=", 15) != 0 &&
            std::strncmp(*entry, "ORVANE_PAGE=", 12) != 0 &&
            std::strncmp(*entry, "ORVANE_MESSAGE=", 15) != 0)
            environment.emplace_back(*entry);
    }
    for (std::string& variable : HookEnvironment(record))
        environment.push_back(std::move(variable));
    return environment;
}

// The pointers point into the strings' buffers, so the strings must outlive the result and must
// not change. The trailing null ends the list, as argv and envp require.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

std::optional<std::string> RunHook(std::string_view command, const TPublishRecord& record,
                                   std::chrono::milliseconds timeLimit) {
    const std::string name = "the AfterPublish command";
    std::optional<std::vector<std::string>> words = SplitCommand(command);
    if (!words)
        return name + " has an open quote or a trailing backslash: " + std::string(command);
    if (words->empty())
        return std::nullopt;
    std::vector<std::string> environment = ChildEnvironment(record);
    std::vector<char*> argv = Pointers(*words);
    std::vector<char*> envp = Pointers(environment);

    // The hook reads nothing from the script that started Orvane.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // posix_spawnp looks the first word up on PATH when it contains no slash.
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return name + " (" + words->front() + ") could not be started: " + std::strerror(error);

    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    int status = 0;
    for (;;) {
        // The child is polled every 20 ms rather than waited on in a blocking call, so the
        // deadline can be checked. A return of 0 means the child is still running, and EINTR just
        // retries.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return name + " could not be waited for: " + std::strerror(errno);
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return name + " (" + words->front() + ") did not finish within " +
                   std::to_string(
                       std::chrono::duration_cast<std::chrono::seconds>(timeLimit).count()) +
                   " seconds and was stopped";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return std::nullopt;
    if (WIFEXITED(status))
        return name + " (" + words->front() + ") ended with status " +
               std::to_string(WEXITSTATUS(status));
    return name + " (" + words->front() + ") was ended by signal " +
           std::to_string(WTERMSIG(status));
}

} // namespace after_publish
