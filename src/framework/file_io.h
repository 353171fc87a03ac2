#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Whole-file reads and crash-safe whole-file writes of byte strings, safe in a folder that
// belongs to another user.
//
// A run may have more rights than the owner of the folder it works in: a connection script
// runs the program as root in a user's application folder. Such a run must neither gain
// rights through the folder's symbolic links nor take the folder's files over:
// - a symbolic link in the folder is followed only to a file that the folder's owner owns,
//   in a folder that the owner owns (the rule of the kernel's protected_symlinks, made
//   strict: a link to root's or to another user's file is an error that names the link and
//   the owner of what it leads to, and nothing is read or written);
// - a replaced file keeps its owner and group; a new file gets the folder's owner and group.
// A run as the folder's owner follows every link.
//
// Each operation opens the file's folder once and does every lookup relative to that
// descriptor (openat, fstatat, renameat, O_NOFOLLOW), and a link's target relative to the
// folder the link lies in, so that no part of a path is looked up twice: a folder swapped on
// the path meanwhile cannot redirect a check's result to another file. A folder kept open
// (KeepFolderOpen, the application folder at the program's start) is not looked up again
// for the process's life.

// Opens the folder for relative operations (a descriptor, or -1 with errno set).
int OpenFolderForFiles(const std::string& folder);

// Every later operation on a file of this folder (named by this path, with or without its
// trailing "/") uses the descriptor instead of looking the folder up again; the file layer
// owns the descriptor from now on.
void KeepFolderOpen(const std::string& folder, int descriptor);

// The most a whole-file read takes.
inline constexpr size_t MaxWholeFileBytes = SIZE_MAX - 65536;

// Whether anything (a file, a folder, a link, also a dangling one) is at the path.
bool PathExists(const std::string& path);

// The file's bytes. EFOpenError (with the path and the reason) when it cannot be opened or
// read, is no regular file, or is reached through a link that the rule above forbids.
std::string ReadWholeFile(const std::string& path);

// What tells a file's content from another's without reading it: its device, inode, size
// and modification and status-change times. A replacement by rename is another inode; a
// write in place changes the times.
struct TFileStamp {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t ModifiedNanoseconds = 0;
    int64_t ChangedNanoseconds = 0;
    bool operator==(const TFileStamp&) const = default;
};

// The stamp of the file at the path (a link followed); nothing when it cannot be had.
std::optional<TFileStamp> FileStampOf(const std::string& path);

// As ReadWholeFile, but nothing when the file holds more than maxBytes. The size is checked
// before anything is read, and never more than maxBytes + 1 bytes are held. `stamp`, when
// given, receives the stamp of the file as it was opened for the read.
std::optional<std::string> ReadWholeFileUpTo(const std::string& path, size_t maxBytes,
                                             TFileStamp* stamp = nullptr);

// Resizes the caller's buffer to the given size, keeping its first bytes, and returns where
// its bytes begin.
using TReadBuffer = std::function<char*(size_t size)>;

// As ReadWholeFileUpTo, reading straight into the caller's buffer: sized once from the
// file's size (plus one byte, to see the end), grown only when the file grew meanwhile, and
// cut to the bytes read at the end. False when the file holds more than maxBytes (the
// buffer's content is then undefined).
bool ReadWholeFileUpTo(const std::string& path, size_t maxBytes, const TReadBuffer& buffer,
                       TFileStamp* stamp = nullptr);

// As ReadWholeFile, reading straight into the caller's buffer (a big upload is held once).
void ReadWholeFileInto(const std::string& path, const TReadBuffer& buffer);

// Whether the file at the path holds exactly these bytes; false when it cannot be read.
bool FileHoldsBytes(const std::string& path, std::string_view bytes);

// Writes the bytes to a temporary file in the target's folder, flushes it to disk, renames it
// over the target and flushes the folder, so the target holds either its old or its new
// content, never a part. A symbolic link is followed (as the rule above allows) and its
// target replaced; an existing file keeps its permission bits. Returns the reason of a
// failure (the target then stays untouched), nothing on success.
std::optional<std::string> WriteFileAtomicallyOrReason(const std::string& path,
                                                       std::string_view bytes);

// As WriteFileAtomicallyOrReason; returns whether the write succeeded.
bool TryWriteFileAtomically(const std::string& path, std::string_view bytes);

// As WriteFileAtomicallyOrReason, raising EFCreateError (with the path and the reason).
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// As WriteFileAtomically, but a file that holds these bytes already (FileHoldsBytes) is left
// as it is, which spares a save that changes nothing the two flushes to disk.
void WriteFileAtomicallyUnlessHeld(const std::string& path, std::string_view bytes);

// As WriteFileAtomicallyOrReason (and ReplaceFileByRename as WriteFileAtomically), but
// without the flushes to disk: the target is replaced by a rename, whole, however the process
// ends, but a power loss soon after may leave the old content or an empty file. For what
// every run makes anew (ip.html, the publish record); templates and settings keep the full
// durability.
std::optional<std::string> ReplaceFileByRenameOrReason(const std::string& path,
                                                       std::string_view bytes);
void ReplaceFileByRename(const std::string& path, std::string_view bytes);

// The name a write gives its temporary file for the target: "<target>.tmp-<pid>-XXXXXX".
std::string TemporaryFilePattern(const std::string& target);

// Removes the temporary files that writes into the folder left behind when their process
// ended before the rename (killed, crashed, power lost): those whose writing process is gone,
// and those that an earlier version left ("<name>.XXXXXX") for one of the given names when
// they are older than an hour. Files of a write still running are left alone.
void RemoveStaleTemporaryFiles(const std::string& folder,
                               std::initializer_list<std::string_view> names);
