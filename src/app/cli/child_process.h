#pragma once

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Child processes that Orvane starts directly, never through a shell: the AfterPublish
// command and the address watch's unattended runs. Stdin is /dev/null; stdout and stderr
// are Orvane's own, or, for a contained child, a pipe that Orvane copies to its stderr.
namespace child_process {

// The process's environment as NAME=value entries, without the named variables.
std::vector<std::string> EnvironmentWithout(std::initializer_list<std::string_view> names);

struct TChildEnd {
    // errno of a start that failed (0: it started).
    int StartError = 0;
    // Whether the time limit ended it (it was killed).
    bool TimedOut = false;
    // Its exit status, or the signal that ended it.
    std::optional<int> ExitStatus;
    std::optional<int> Signal;
};

// How a child lives beside Orvane.
enum class TChildScope {
    // In Orvane's process group, writing to Orvane's own stdout and stderr.
    Shared,
    // In a process group of its own, killed whole at the time limit (what the child started
    // goes with it), its stdout and stderr a pipe that Orvane copies to its stderr and
    // closes when the child has ended: a grandchild that stays cannot hold Orvane's stderr
    // (a pipe into logger, say) open after Orvane has exited.
    Contained,
};

// Starts `arguments` (the first is the program, looked up in PATH unless it holds a "/",
// or `program` when given) with the environment, and waits for it to end, at most
// `timeLimit` when one is given (then kills it with SIGKILL, a contained child's whole
// process group).
TChildEnd RunChild(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment,
                   std::optional<std::chrono::milliseconds> timeLimit = std::nullopt,
                   const char* program = nullptr, TChildScope scope = TChildScope::Shared);

} // namespace child_process
