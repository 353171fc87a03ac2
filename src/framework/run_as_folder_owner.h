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
// Why a run as root must stop. It is found before the run has an application object and its
// translator, so it keeps the text's parts; Text() puts them together in the run's language
// once the translator is installed (in the source language before).
struct TIdentityRefusal {
    const char* Pattern; // marked with QT_TRANSLATE_NOOP("RunAsFolderOwner", ...)
    std::string First;   // %1, translated when a marked text
    std::string Second;  // %2
    std::string Text() const;
};

// Nothing when the run may go on (also when the folder cannot be opened: the run's own
// reads then report it); otherwise the reason, and the run must stop: nothing of the
// folder may be touched with root's rights.
std::optional<TIdentityRefusal> TakeFolderOwnersIdentity(const std::string& folder);

// The run's start: TakeFolderOwnersIdentity for the application folder (ProgramDirectory).
// The user's data folder, when it does not exist yet, is made only after the identity is
// taken, so that a run as root never leaves a folder of root's in a user's home: the run
// first takes the identity of the owner of the folder's nearest existing parent (a parent of
// root's leaves it root), then makes the folder that the environment it now has names
// (MakePrivateFolders), and takes that folder as above.
std::optional<TIdentityRefusal> TakeApplicationFolderOwnersIdentity();
