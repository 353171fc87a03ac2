#pragma once

#include "app/core/page_request.h"
#include "app/core/publish_session.h"
#include "net/discovery/interface_addresses.h"
#include "net/discovery/public_address.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What an unattended run may be given instead of the real thing (tests).
struct TUnattendedEnvironment {
    // Receives the FTP dialogue's lines as the window's log shows them (no socket-level
    // lines); may be empty.
    std::function<void(const std::string& line)> Trace;
    // Receives the status line's texts, in order; may be empty.
    std::function<void(const std::string& text)> Status;
    // The machine's interfaces and the public-address lookup.
    std::function<std::optional<std::vector<TInterfaceAddress>>()> ListInterfaces =
        InterfaceAddresses;
    std::function<QFuture<TPublicAddressResult>(TPublicAddressQuery)> LookUpPublicAddress =
        FindPublicAddressAsync;
    // The entry that `orvane watch` found for this run (TPublishSession::GivenAddress).
    std::optional<TAddressEntry> GivenAddress;
};

// The unattended run that a connection script starts, without any window: the session's
// start (TPublishSession::Open), the settings and the password, then the session's
// unattended run (TPublishSession::RunUnattended) with its exit status, messages and record.
// An application directory that is not configured yet ends the run before the start, with
// NotConfiguredExitStatus and the folder left as it is (TPublishSession::RefuseUnlessSetUp).
// Each error is shown through the application's error box hook (ShowException). Needs a
// QCoreApplication (the FTP component's notifications). `page` is OpenPage or ClosePage.
TPublishResult PublishUnattended(TPageRequest page, const TUnattendedEnvironment& environment = {});

// The address of a publish's target for messages: "ftp://host:port/directory/file" (or
// "sftp://..."), an IPv6 host in brackets, the directory as the settings give it (relative
// to the log-in's folder), no user and no password.
std::string PublishDestination(const std::string& scheme, const std::string& host, uint16_t port,
                               const std::string& directory, const std::string& file);
