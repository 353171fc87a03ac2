#pragma once

#include "framework/exception.h"

#include <optional>
#include <string>

// "Not configured yet": the one rule that keeps a publish from starting before the user has
// named a server. The window's "転送", the unattended runs (`orvane o|c`) and `orvane watch`
// ask it first, and publish nothing and look nothing up while it refuses.

// Raised by RequirePublishingSetUp; its message tells the user to open "設定" first.
class ENotConfigured : public Exception {
public:
    using Exception::Exception;
};

// Why the application directory (with its trailing "/") is not set up for publishing: it
// holds no Orvane.INI, or the file's FTP/HostName is empty or still the placeholder
// ftp.example.com (the default that the settings dialog shows, in any case). Nothing when a
// server is named. The text is the one the window and the unattended runs show.
std::optional<std::string> NotConfiguredReason(const std::string& applicationDirectory);

// Raises ENotConfigured with NotConfiguredReason's text when there is one.
void RequirePublishingSetUp(const std::string& applicationDirectory);
