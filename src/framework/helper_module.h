#pragma once

#include <string>

// The program's helper modules: shared objects that carry a feature's heavy libraries, so
// that only a run which uses the feature loads them. They sit beside the window program in
// the helper folder (HelperFolder), which is the own folder of the window program.
//
//   orvane-page-fetch.so      Qt Network, for the public page check (page_fetch.h)
//   orvane-desktop-notify.so  Qt D-Bus, for the desktop notification (desktop_notification.h)
//   orvane-sftp.so            libssh, for publishing over SFTP (sftp_folder.h)
//   orvane-tls.so             libssl and libcrypto, for FTPS (net/tls_engine.h)

// The folder of the window program and the helper modules, with its trailing "/", as seen
// from bin/orvane: ../libexec/orvane/ under the usual install directories (the build
// generates the way from the install directories, so a packager's LIBEXECDIR holds too).
std::string HelperFolder();

// Returns the entry of that name from the module of that file name; nullptr with the reason
// when the module or the entry cannot be found. Each module is looked for and loaded once per
// process, on the first call that names it, and later calls get that first outcome (a module
// that could not be loaded stays so); it is never unloaded, since Qt's libraries keep threads
// and registered types. Safe from any thread.
void* HelperModuleEntry(const std::string& moduleName, const char* entryName, std::string& reason);
