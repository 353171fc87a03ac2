/*
 * Starts a child with posix_spawn, with stdin from /dev/null, and polls for its end with WNOHANG
 * about every 20 ms, killing it once a deadline passes. For a contained child, one pipe takes both
 * its stdout and stderr. While the child runs, the wait loop copies that pipe to stderr through
 * CopyOutput, and a bounded drain follows the child's end. CArray turns the argument list and
 * EnvironmentWithout's list into the pointer arrays posix_spawn takes, so both vectors must
 * outlive the spawn.
 */
#include "app/cli/child_process.h"

#include "framework/application.h"
#include "framework/file_descriptor.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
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

// Retries waitpid while a signal interrupts it. It returns the pid once the child has ended, 0
// under WNOHANG while the child still runs, and -1 on any other error.
pid_t WaitForChild(pid_t pid, int& status, int flags) {
    pid_t done;
    while ((done = ::waitpid(pid, &status, flags)) < 0 && errno == EINTR) {
    }
    return done;
}

// Copies what the pipe holds (waiting up to waitMs for it) to stderr. False once the pipe
// has nothing more now (waitMs 0) or ever (its writers are gone).
bool CopyOutput(int pipe, int waitMs) {
    pollfd entry{pipe, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&entry, 1, waitMs)) < 0 && errno == EINTR) {
    }
    // A timeout with waitMs 0 means nothing is there now, so the drain stops. A timeout during a
    // wait keeps the pipe counted as open, and the loop tries again.
    if (ready <= 0)
        return waitMs > 0;
    char block[4096];
    const ssize_t n = ::read(pipe, block, sizeof block);
    // EINTR and EAGAIN leave the pipe worth reading again; any other read error ends the copying.
    if (n < 0)
        return errno == EINTR || errno == EAGAIN;
    // End of file: every holder of the write end, the child and anything it started, has closed
    // it.
    if (n == 0)
        return false;
    WriteToStandardError(std::string_view(block, static_cast<size_t>(n)));
    return true;
}

} // namespace

std::vector<std::string> EnvironmentWithout(std::initializer_list<std::string_view> names) {
    std::vector<std::string> environment;
    // An entry's name is the text before its first '=' ("PATH=/bin" gives "PATH"); an entry
    // without '=' is compared whole.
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
                   std::optional<std::chrono::milliseconds> timeLimit, const char* program,
                   TChildScope scope) {
    TChildEnd end;
    const bool contained = scope == TChildScope::Contained;
    const std::vector<char*> argv = CArray(arguments);
    const std::vector<char*> envp = CArray(environment);
    int output[2] = {-1, -1};
    // O_CLOEXEC keeps both ends out of the child's program; the dup2 actions still give it copies
    // at 1 and 2.
    if (contained && ::pipe2(output, O_CLOEXEC) != 0) {
        end.StartError = errno;
        return end;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (contained) {
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
        // Group 0 puts the child in a new group named by its pid, so kill(-pid) below reaches it
        // and whatever it starts in that group.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0); // a group of its own, named by its pid
    }
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno, so it goes straight into
    // StartError. With a program given, that file runs with the arguments unchanged; otherwise
    // posix_spawnp searches PATH for argv[0].
    end.StartError =
        program != nullptr
            ? ::posix_spawn(&pid, program, &actions, &attributes, argv.data(), envp.data())
            : ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end so that the pipe can reach end of file once the child's side
    // is closed; otherwise CopyOutput would never read 0.
    if (contained)
        ::close(output[1]);
    const TFileDescriptor outputPipe(output[0]);
    if (end.StartError != 0)
        return end;

    const auto deadline =
        timeLimit ? std::optional(std::chrono::steady_clock::now() + *timeLimit) : std::nullopt;
    int status = 0;
    pid_t done = 0;
    bool pipeOpen = contained;
    // Each round copies output for up to 20 ms or sleeps 20 ms. With a 30-second limit, the kill
    // comes at most about one round after the 30 seconds.
    while ((done = WaitForChild(pid, status, WNOHANG)) == 0) {
        if (deadline && std::chrono::steady_clock::now() >= *deadline) {
            ::kill(contained ? -pid : pid, SIGKILL);
            end.TimedOut = true;
            // The blocking wait reaps the killed child, so none is left behind, and its status
            // reads as signal SIGKILL.
            done = WaitForChild(pid, status, 0);
            break;
        }
        if (pipeOpen)
            pipeOpen = CopyOutput(outputPipe.Get(), 20);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // What the child wrote before it ended (a bounded amount, should a grandchild keep
    // writing); a grandchild's later bytes are not waited for.
    for (int block = 0; pipeOpen && block < 64; ++block)
        pipeOpen = CopyOutput(outputPipe.Get(), 0);
    // done is -1 when waitpid failed; the end then carries neither status, which RunHook reports
    // as "could not be waited for".
    if (done != pid)
        return end;
    // A child that calls exit(3) gives ExitStatus 3; one killed at the time limit gives Signal
    // SIGKILL.
    if (WIFEXITED(status))
        end.ExitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        end.Signal = WTERMSIG(status);
    return end;
}

} // namespace child_process
