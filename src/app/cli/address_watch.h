#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// `orvane watch`: publishes the open page whenever the chosen address differs from the one
// last published, for machines whose connection scripts never see the address change (a
// router's public address). Every publish is a child `orvane o`, exactly the unattended run
// of a connection script (record, AfterPublish command and notification included); the
// watch only decides when to start one.
namespace address_watch {

// How often the watch looks: [Watch] IntervalMinutes (default 5), or IntervalSeconds when
// set (short intervals for tests); a value that is not positive counts as unset.
constexpr std::chrono::seconds DefaultInterval{5 * 60};
std::chrono::seconds ReadInterval(const std::string& settingsFile);

// The address the window would publish: the entry at the remembered index, else the first
// one; nothing when the list is empty (the watch then publishes nothing). The one place
// that knows the selection rule, so that other choices (a public address) replace it here.
std::optional<std::string> ChosenAddress(const std::vector<std::string>& addresses,
                                         int32_t addressIndex);

// The address to publish now, by the window's rules, from the settings read afresh (the
// window may have changed them): the router's public address when [Address] SelectPublic
// asks for it (looked up within its 2 s bound), else the machine's address list and the
// remembered index (Def/SetIpNo). Unlike the window, a public address that the lookup does
// not find gives nothing rather than a local one: a router that misses one answer must not
// put the machine's private address on the page. Needs the application directory set.
std::optional<std::string> CurrentChosenAddress(const std::string& settingsFile);

// The wait after the n-th failure in a row (n >= 1): 30 seconds, doubling, at most the
// interval.
std::chrono::seconds BackoffAfter(int failures, std::chrono::seconds interval);

// What the loop needs from the world; tests put fakes in.
struct TWatchSeams {
    // The address to publish now (see ChosenAddress).
    std::function<std::optional<std::string>()> CurrentAddress;
    // The address of the open page last published (from the publish record).
    std::function<std::string()> LastPublishedAddress;
    // Publishes the open page; the run's exit status.
    std::function<int()> Publish;
    // Waits; false when the watch is to end (a signal, or a test that has seen enough).
    std::function<bool(std::chrono::seconds)> Wait;
    // One line for the log (stderr, the journal under systemd).
    std::function<void(const std::string&)> Log;
};

// The loop: look, publish when the address differs from the last published one, wait an
// interval (or the back-off after a failure), again. Returns 0 when Wait ends it, and
// LoginRefusedExitStatus, after logging why, when a publish had its log-in
// refused.
int RunWatch(std::chrono::seconds interval, const TWatchSeams& seams);

// `orvane watch` with the real world: the application directory's settings and record,
// the machine's address list, child runs of this executable (without a display, so that
// each is bounded by the unattended deadline), its log in the run's language. Ends on
// SIGTERM or SIGINT.
int RunAddressWatch(int argc, char** argv);

} // namespace address_watch
