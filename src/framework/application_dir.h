#pragma once

#include <string>

// The folder that holds Orvane.INI, the templates, ip.html and LastPublish.txt, with its
// trailing "/". The rule that chooses it lives here and nowhere else:
//   1. the folder that the environment variable ORVANE_DIR names, when it is set and not
//      empty (scripts, the systemd unit, tests);
//   2. for an installed program (InstalledProgramFolder), the user's own data folder,
//      UserDataDirectory(), so that nothing is ever written beside an installed executable;
//   3. otherwise (a copy run from its build or unpacked folder) the executable's folder.
// Only the path: nothing is created here. The run's start makes a missing data folder
// (TakeApplicationFolderOwnersIdentity, run_as_folder_owner.h) once it runs as the user it
// works for.
std::string ProgramDirectory();

// Whether ProgramDirectory() is the user's data folder (rule 2), the only one that a run
// makes when it is missing: a folder that ORVANE_DIR names, and the executable's, are the
// caller's to provide.
bool ProgramDirectoryIsUserData();

// The folder of the running program file (from /proc/self/exe), whatever ORVANE_DIR says;
// "./" when it cannot be read. Always ends with "/".
std::string ExecutableDirectory();

// Whether a program whose file lies in `folder` (absolute, resolved, ending with "/") is an
// installed one: the user cannot write the folder, or it lies under a system prefix (/usr,
// /usr/local, /opt, /bin, /sbin, /snap, /app) or under the user's own prefix `home`/.local (where
// `cmake --install --prefix ~/.local` puts it). `home` may be empty.
bool InstalledProgramFolder(const std::string& folder, const std::string& home);

// $XDG_DATA_HOME/orvane/, or ~/.local/share/orvane/ when XDG_DATA_HOME is unset, empty or
// not absolute. Only the path: nothing is created.
std::string UserDataDirectory();

// Makes the folder and each missing parent with mode 0700, as XDG asks of the data folders,
// under the caller's identity; a failure is left to the first file written there, which
// names the folder.
void MakePrivateFolders(const std::string& folder);

// The process-wide application directory; empty until the main window's creation sets it.
const std::string& ApplicationDirectory();
void SetApplicationDirectory(std::string directory);
