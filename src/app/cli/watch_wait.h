#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace address_watch {

// The watch's sleep between looks: one blocking poll that ends when the interval is over,
// at once on SIGTERM or SIGINT, and early when the machine's interface addresses change
// (rtnetlink RTM_NEWADDR/RTM_DELADDR), so that a new address is published within seconds
// and the interval is only the fallback (a router's public address, which no interface
// announces). An idle wait wakes once per interval.
//
// A burst of address messages (an interface coming up brings several) is waited out: the
// wait ends once no message came for SettleQuiet, and at the latest SettleLimit after the
// first. It then ends early only when `addresses` differs from its value at the start of
// the wait, so that a lifetime refresh of an IPv6 address (every router advertisement)
// leaves the watch asleep.
//
// One per process: it installs the process's SIGTERM and SIGINT handlers (a handler that
// wakes the poll through a pipe, from whichever thread the signal reaches). Without the
// netlink subscription (a kernel or sandbox that refuses it) the interval alone ends a wait.
class TWatchWait {
public:
    static constexpr std::chrono::milliseconds SettleQuiet{1000};
    static constexpr std::chrono::milliseconds SettleLimit{3000};

    explicit TWatchWait(std::function<std::vector<std::string>()> addresses);
    ~TWatchWait();
    TWatchWait(const TWatchWait&) = delete;
    TWatchWait& operator=(const TWatchWait&) = delete;

    // Waits up to `duration`; false when a stop signal came (then at once, and every later
    // call too).
    bool Wait(std::chrono::seconds duration);

private:
    std::function<std::vector<std::string>()> addresses_;
    int netlink_ = -1;
};

} // namespace address_watch
