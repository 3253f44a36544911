// Operations on files by name: existence, deletion, renaming, free space and
// times. Paths are UTF-8.
//
// Database files may be open in other processes, so the operations that
// remove or replace one come in a guarded form that first proves nobody has
// the file open: it opens the file exclusively (the share-mode lock of
// file.h) and keeps that open while it acts, so no one can open the file in
// between. A file that is open elsewhere gives FileInUseError and is left
// alone.
//
// Renames never replace an existing file by accident: RenameFile fails with
// EEXIST when the target exists. ReplaceFile is the one deliberate exception,
// meant for putting a finished copy in place of the original in one atomic,
// durable step.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/os/file.h"

#include "platform/os/os_error.h"

namespace zet {

// True when `path` names something that is not a folder (following links).
bool FileExists(const std::string& path);
// True when this user may write the file `path` names.
bool FileIsWritable(const std::string& path);
// True when files can be made, renamed and removed in the folder `path`:
// this user may write and search it, and its mode lets someone write it (a
// folder without any write permission counts as write-protected, for root
// too, as a file without any does for the database's opening).
bool FolderIsWritable(const std::string& path);

// The identity of the file `path` names (following links), or nothing when
// it names none or cannot be examined.
std::optional<FileIdentity> IdentityOfFile(const std::string& path);

// Removes the name. Throws OsError (ENOENT when there is no such file).
void DeleteFile(const std::string& path);
// Removes the file once it is proved unused; FileInUseError when it is open.
void DeleteUnusedFile(const std::string& path);

// Renames without ever replacing: EEXIST when `to` exists. On file systems
// without an atomic no-replace rename it links the new name and removes the
// old one, which keeps the same guarantee.
void RenameFile(const std::string& from, const std::string& to);
// RenameFile after proving `from` unused.
void RenameUnusedFile(const std::string& from, const std::string& to);

// Atomically puts `from` in the place of `to` (which may or may not exist),
// after proving both unused, then syncs the folders so the swap survives a
// crash. Throws OsError / FileInUseError; on failure nothing was renamed,
// except for FolderSyncError: the swap is made, its folder not synced.
void ReplaceFile(const std::string& from, const std::string& to);
// ReplaceFile onto a file the caller holds open exclusively (`held_to`,
// opened by its path with FileShare::kExclusive), so no one can open the
// target between the caller's last look at it and the rename. OsError
// EINVAL when `held_to` is not such a handle; FileInUseError when its path
// names another file by now (someone else replaced it).
void ReplaceHeldFile(const std::string& from, const File& held_to);

// Gives `to` the group of `from` (where this user may: a member of that
// group) and then its read, write and execute bits, so that a copy meant
// to take the place of `from` is open to the same people and no others;
// the owner of `to` keeps reading and writing it. Best effort: false when
// either could not be done (a file system without them).
bool TakeAccessOf(const std::string& to, const std::string& from);

// True when the file is open elsewhere in a way that an exclusive open would
// conflict with. A missing file is not in use. Throws OsError when the file
// cannot be examined.
bool IsFileInUse(const std::string& path);

// Bytes available to this user on the file system holding `path`.
uint64_t FreeDiskSpace(const std::string& path);

// The last modification time of the file at `path`.
std::chrono::system_clock::time_point FileModifiedTime(const std::string& path);

}  // namespace zet
