/*
 * Runs one page publish without a window and formats the destination address shown in its
 * messages. PublishUnattended builds a local FTP component and transfer settings, hands both to a
 * TPublishSession, and copies the environment's hooks into it. It refuses early when the
 * application directory is not set up. Otherwise it opens the session, loads the settings into the
 * component and settings, and runs. The destination is attached only when the settings name a
 * remote file.
 */
#include "app/core/unattended_publish.h"

#include "app/core/publisher.h"
#include "framework/application_dir.h"
#include "net/ftp.h"
#include "net/tls_session.h"
#include "settings/settings.h"
#include "settings/transfer_settings.h"

TPublishResult PublishUnattended(TPageRequest page, const TUnattendedEnvironment& environment) {
    T_FTP ftp{nullptr};
    TTransferSettings transfer;
    TPublisher::PrepareComponent(ftp);
    if (environment.Trace) {
        ftp.OnTrace = [trace = environment.Trace](const std::string& s, TTraceLevel level) {
            // Only levels below ttrace_socket reach the trace, so socket-level lines are dropped.
            if (level < ttrace_socket)
                trace(s);
        };
    }
    TPublishSession session(ftp, transfer);
    session.Observer.Status = environment.Status;
    session.ListInterfaces = environment.ListInterfaces;
    session.LookUpPublicAddress = environment.LookUpPublicAddress;
    session.GivenAddress = environment.GivenAddress;
    // Not configured yet: the folder is left as it is (no clean-up, no templates written).
    SetApplicationDirectory(ProgramDirectory());
    if (std::optional<TPublishResult> refused = session.RefuseUnlessSetUp(page))
        return *refused;
    // Each stage runs through Step in order: the session opens before the settings are loaded into
    // ftp and transfer.
    session.Step([&] { session.Open(); });
    session.Step([&] { LoadSettings(ftp, transfer); });
    // The TLS preload lives until the function returns, covering the run below. It is requested
    // only for FTP with required encryption, never for SFTP.
    const TTlsPreload tls(ftp.Encryption == TFtpEncryption::Required &&
                          transfer.Protocol == TTransferProtocol::Ftp);
    TPublishResult result = session.RunUnattended(page);
    if (!transfer.RemoteFileName.empty())
        result.Destination = PublishDestination(
            transfer.Protocol == TTransferProtocol::Sftp ? "sftp" : "ftp", ftp.Hostname, ftp.Port,
            transfer.RemoteDirectory, transfer.RemoteFileName);
    return result;
}

std::string PublishDestination(const std::string& scheme, const std::string& host, uint16_t port,
                               const std::string& directory, const std::string& file) {
    const bool bracketed = host.find(':') != std::string::npos && !host.starts_with('[');
    std::string destination = scheme + "://" + (bracketed ? "[" + host + "]" : host) + ":" +
                              std::to_string(port) + "/" + directory;
    if (!directory.empty() && directory.back() != '/')
        destination += '/';
    return destination + file;
}
