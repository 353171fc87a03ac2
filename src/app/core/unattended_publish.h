#pragma once

#include "app/core/exit_status.h"
#include "app/core/page_request.h"
#include "app/core/publish_record.h"
#include "net/discovery/interface_addresses.h"
#include "net/discovery/public_address.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What an unattended run did: for the exit status and for anyone who compares runs.
struct TPublishResult {
    int ExitStatus = FailedExitStatus;
    std::vector<std::string> StatusTexts; // the status line's texts, in order
    std::vector<std::string> Messages;    // the error texts shown, in order
    // What the run leaves in the application directory's publish record.
    TPublishRecord Record;
};

// What an unattended run may be given instead of the real thing (tests).
struct TUnattendedEnvironment {
    // Receives the FTP dialogue's lines as the window's log shows them (no socket-level
    // lines); may be empty.
    std::function<void(const std::string& line)> Trace;
    // The machine's interfaces and the public-address lookup, as the window's address list
    // asks them.
    std::function<std::optional<std::vector<TInterfaceAddress>>()> ListInterfaces =
        InterfaceAddresses;
    std::function<QFuture<TPublicAddressResult>(TPublicAddressQuery)> LookUpPublicAddress =
        FindPublicAddressAsync;
};

// The unattended run that a connection script starts, without any window: the same steps,
// status texts, error texts, files and exit status as the window's own unattended run.
//   1. the application directory is set; a template file that does not exist yet is
//      written with its built-in template (WriteMissingTemplates); the open page's
//      template is loaded (on failure the built-in template stands in);
//   2. the settings and the password are loaded;
//   3. the address is chosen as the window's address list chooses it: the machine's
//      addresses, the public address when [Address] SelectPublic asks for it, Def/SetIpNo
//      (a non-zero index is written back, made non-negative, as the index box does), and
//      an unreachable address refused or warned about ([Address] RefuseUnreachable);
//   4. the close page switches templates: the open one is written back, close.html loaded;
//      only a loaded template is published (the built-in one only for an open.html that
//      could not be written);
//   5. the page is published (TPublisher) and its template written back, never over a
//      file that could not be loaded.
// An application directory that is not configured yet (RequirePublishingSetUp) ends the run
// at step 1 with NotConfiguredExitStatus: nothing is published, looked up or written, not
// even the publish record (the result still holds it, for the AfterPublish command).
// A failure before the page went out ends the run with FailedExitStatus (a log-in that the
// server refused, 530, with LoginRefusedExitStatus), one after it with
// PublishedWithFailureExitStatus, or PublishedButNotServedExitStatus when a check of the
// published page failed (this one wins over later failures); the run's publish record is written
// either way. Each error is shown through the application's error box hook (ShowException), as the
// window's handlers show it, and recorded in the result. Needs a QCoreApplication (the FTP
// component's notifications). `page` is OpenPage or ClosePage.
TPublishResult PublishUnattended(TPageRequest page, const TUnattendedEnvironment& environment = {});
