#pragma once

#include <functional>
#include <string>

class T_FTP;
struct TTransferSettings;

// The transfer of one page, as "転送" does it: log in, change to the remote directory,
// generate the page into ip.html, upload it under the remote file name, log out, with the
// status line's text at each step. The window's "転送" and the unattended runs (with and
// without a display) all publish through it; it needs no widget, no font and no display.
//
// The FTP component keeps its own settings (host, port, user, password) and its trace; the
// transfer settings name the remote directory and file. Pending events are processed after
// each status text, so that a window shows it before the step blocks.
class TPublisher {
public:
    TPublisher(T_FTP& ftp, const TTransferSettings& transfer);

    // Gives a new FTP component the defaults that a publish starts from before the settings
    // are loaded: anonymous user, synchronous upload, named "Ftp".
    static void PrepareComponent(T_FTP& ftp);

    // Receives the status line's text (UTF-8) of each step; may be empty.
    std::function<void(const std::string& text)> OnStatus;

    // Publishes the page that generatePage writes to pagePath; raises at once, sending
    // nothing, when the transfer settings hold a password error. Once the log-in has
    // succeeded the log-out always runs, and its own failure replaces an earlier one; any
    // failure is raised after it.
    void Publish(const std::string& pagePath, const std::function<void()>& generatePage);

    // Whether the last Publish uploaded the page (also when the log-out then failed).
    bool Published() const { return published_; }

private:
    void Status(const std::string& text);

    T_FTP& ftp_;
    const TTransferSettings& transfer_;
    bool published_ = false;
};
