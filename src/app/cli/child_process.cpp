#include "app/cli/child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace child_process {

namespace {

// The strings as the NULL-terminated array that exec wants; the strings must outlive it.
std::vector<char*> CArray(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& s : strings)
        pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

pid_t WaitForChild(pid_t pid, int& status, int flags) {
    pid_t done;
    while ((done = ::waitpid(pid, &status, flags)) < 0 && errno == EINTR) {
    }
    return done;
}

} // namespace

std::vector<std::string> EnvironmentWithout(std::initializer_list<std::string_view> names) {
    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view variable = *entry;
        const std::string_view name = variable.substr(0, variable.find('='));
        bool dropped = false;
        for (const std::string_view drop : names)
            dropped = dropped || name == drop;
        if (!dropped)
            environment.emplace_back(variable);
    }
    return environment;
}

TChildEnd RunChild(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment,
                   std::optional<std::chrono::milliseconds> timeLimit, const char* program) {
    TChildEnd end;
    const std::vector<char*> argv = CArray(arguments);
    const std::vector<char*> envp = CArray(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    end.StartError =
        program != nullptr
            ? ::posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data())
            : ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (end.StartError != 0)
        return end;

    int status = 0;
    pid_t done = 0;
    if (timeLimit) {
        const auto deadline = std::chrono::steady_clock::now() + *timeLimit;
        while ((done = WaitForChild(pid, status, WNOHANG)) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid, SIGKILL);
                end.TimedOut = true;
                done = WaitForChild(pid, status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } else {
        done = WaitForChild(pid, status, 0);
    }
    if (done != pid)
        return end;
    if (WIFEXITED(status))
        end.ExitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        end.Signal = WTERMSIG(status);
    return end;
}

} // namespace child_process
