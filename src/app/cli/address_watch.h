#pragma once

#include "app/core/publish_session.h"

#include <chrono>
#include <cstdint>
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

// The entry to publish now, from the settings read afresh, once per call (the window may
// have changed them since the last look; TIniRunSnapshot): the publishing session's choice at a
// first show (TPublishSession::AddressToPublish), that is the router's public address when
// [Address] SelectPublic or the remembered choice asks for it (nothing when the lookup finds none),
// else the remembered entry (Def/SetIpEntry), else the entry at Def/SetIpNo, else the first one;
// nothing when the list is empty (the watch then publishes nothing). Needs the application
// directory set. The watch hands the entry to the run it starts (address_hand_over.h).
std::optional<TAddressEntry> CurrentChosenAddress(const std::string& settingsFile);

// The wait after the n-th failure in a row (n >= 1): 30 seconds, doubling, at most the
// interval.
std::chrono::seconds BackoffAfter(int failures, std::chrono::seconds interval);

// What the loop needs from the world; tests put fakes in.
struct TWatchSeams {
    // Why the application directory is not configured yet (NotConfiguredReason), or
    // nothing; may be empty.
    std::function<std::optional<std::string>()> NotConfigured;
    // The address to publish now (see CurrentChosenAddress).
    std::function<std::optional<std::string>()> CurrentAddress;
    // The address of the open page last published (from the publish record).
    std::function<std::string()> LastPublishedAddress;
    // Publishes the open page (with the address CurrentAddress gave last); the run's exit
    // status.
    std::function<int()> Publish;
    // Waits; false when the watch is to end (a signal, or a test that has seen enough).
    std::function<bool(std::chrono::seconds)> Wait;
    // One line for the log (stderr, the journal under systemd).
    std::function<void(const std::string&)> Log;
    // Tells the desktop session, in place of the notification `replacesId` when that is
    // not 0; the id the notification got, 0 when none took it. May be empty.
    std::function<uint32_t(const std::string& summary, const std::string& body,
                           uint32_t replacesId)>
        Notify;
    // Why the last publish failed (its record's message). May be empty.
    std::function<std::string()> LastFailure;
};

// The loop: look, publish when the address differs from the last published one, wait an
// interval (or the back-off after a failure), again. A publish whose page went out but
// that ended with PublishedWithFailureExitStatus or PublishedButNotServedExitStatus counts
// as published (its record names the address): it is logged and told, and not retried. Returns 0
// when Wait ends it, and LoginRefusedExitStatus, after logging why, when a publish had its log-in
// refused. Not configured yet, before the first look or as a publish's status, ends it at
// once with NotConfiguredExitStatus: nothing is looked up or published.
//
// Notifications, one per outage: the first failed publish of an outage sends one, each
// further failure replaces it (replaces_id) with its own reason and next try; the first
// publish after the outage replaces it with "published again". A page that went out with
// status 3 or 4 replaces it with what went wrong, promising no next try, and ends the
// outage. A refused log-in sends
// "the watch has stopped" (in place of an outage's notification, if one is shown).
int RunWatch(std::chrono::seconds interval, const TWatchSeams& seams);

// `orvane watch` with the real world: the application directory's settings and record,
// the machine's address list, child runs of this executable (without a display, so that
// each is bounded by the unattended deadline), its log in the run's language. Sleeps between
// looks in TWatchWait (an address change ends the sleep early); ends on SIGTERM or SIGINT.
int RunAddressWatch(int argc, char** argv);

} // namespace address_watch
