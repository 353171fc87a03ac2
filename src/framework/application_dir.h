#pragma once

#include <string>

// The folder that holds Orvane.INI, the templates, ip.html and LastPublish.txt, with its
// trailing "/". The rule that chooses it lives here and nowhere else:
//   1. the folder that the environment variable ORVANE_DIR names, when it is set and not
//      empty (scripts, the systemd unit, tests);
//   2. for an installed program (InstalledProgramFolder), the user's own data folder,
//      $XDG_DATA_HOME/orvane/ (default ~/.local/share/orvane/), created 0700 on first use,
//      so that nothing is ever written beside an installed executable;
//   3. otherwise (a copy run from its build or unpacked folder) the executable's folder.
std::string ProgramDirectory();

// The folder of the running program file (from /proc/self/exe), whatever ORVANE_DIR says;
// "./" when it cannot be read. Always ends with "/".
std::string ExecutableDirectory();

// Whether a program whose file lies in `folder` (absolute, resolved, ending with "/") is an
// installed one: the user cannot write the folder, or it lies under a system prefix (/usr,
// /usr/local, /opt, /bin, /sbin, /snap) or under the user's own prefix `home`/.local (where
// `cmake --install --prefix ~/.local` puts it). `home` may be empty.
bool InstalledProgramFolder(const std::string& folder, const std::string& home);

// $XDG_DATA_HOME/orvane/, or ~/.local/share/orvane/ when XDG_DATA_HOME is unset, empty or
// not absolute. The folder and any missing parent are created with mode 0700; a failure to
// create them is left to the first file written there, which names the folder.
std::string UserDataDirectory();

// The process-wide application directory; empty until the main window's creation sets it.
const std::string& ApplicationDirectory();
void SetApplicationDirectory(std::string directory);
