#pragma once

#include <optional>
#include <string>

// Nothing run by Orvane has more rights than the owner of the folder it works in.
//
// A connection script may run Orvane as root in a user's application folder. Such a run
// takes the folder owner's identity before it reads any file of the folder: the owner's
// groups (initgroups), group (setgid) and user (setuid), in that order, each checked, and a
// regain of root checked to fail. From then on everything, the AfterPublish command and the
// credential store included, runs as that user. The environment follows: HOME, USER and
// LOGNAME become the user's, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME
// and XDG_RUNTIME_DIR stay only when they name a folder of the user's own (the runtime
// folder is then /run/user/<uid> when that is the user's), and root's session bus and SSH
// agent (DBUS_SESSION_BUS_ADDRESS, SSH_AUTH_SOCK) are forgotten. A root run in a root-owned folder
// stays root; a run as anyone else keeps its identity.
//
// The folder is opened once, its owner read from the opened folder, and the file layer keeps
// it open (KeepFolderOpen), so a folder swapped on the path afterwards changes nothing.
//
// Nothing when the run may go on (also when the folder cannot be opened: the run's own
// reads then report it); otherwise the reason, and the run must stop: nothing of the
// folder may be touched with root's rights.
std::optional<std::string> TakeFolderOwnersIdentity(const std::string& folder);
