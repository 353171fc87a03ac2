#pragma once

// The exit statuses of the `orvane` program and of every unattended run (the README's table
// and `orvane --help` list them). Scripts and `orvane watch` act on these numbers.

// The page was published (also when the remote file name is empty: nothing was to be sent).
constexpr int PublishedExitStatus = 0;
// The run failed and published nothing.
constexpr int FailedExitStatus = 1;
// Without a display, the arguments asked for no unattended run.
constexpr int NoDisplayExitStatus = 2;
// The arguments break the command-line rule (an unknown option, a word like "watchx"), as
// getopt-style programs report a usage error.
constexpr int UsageErrorExitStatus = 2;
// The page went out, but what follows failed (the log-out, the template's save).
constexpr int PublishedWithFailureExitStatus = 3;
// The page went out, but the server does not serve what was sent: the read-back over FTP
// or the fetch from the public address (PublicUrl) found another page, or none.
constexpr int PublishedButNotServedExitStatus = 4;
// The server refused the log-in (530), set apart from other failures because retrying it
// only locks the account (sysexits' EX_NOPERM).
constexpr int LoginRefusedExitStatus = 77;
// Not configured yet (publishing_setup.h): no Orvane.INI, or its host is still the
// placeholder; nothing was published or looked up (sysexits' EX_CONFIG). `orvane watch`
// stops with it, as retrying cannot help until the user has opened "設定".
constexpr int NotConfiguredExitStatus = 78;
// Without a display, the run did not finish within its deadline (as coreutils' timeout).
constexpr int DeadlineExitStatus = 124;
