#include "platform/os/file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "platform/os/available_space.h"
#include "platform/os/file.h"

namespace zet {

namespace {

// Opens the file exclusively for as long as the guard lives, proving and
// keeping it unused. Read-only access is enough: the open still takes the
// exclusive share lock (see file.h).
File ProveUnused(const std::string& path) {
  return File::Open(path, FileAccess::kReadOnly, FileShare::kExclusive);
}

std::string ParentFolder(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw OsError("sync folder", folder, errno);
  int error = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  // Some file systems cannot sync a folder at all; that is not a failure of
  // the rename that came before.
  if (error != 0 && error != EINVAL && error != EROFS) throw OsError("sync folder", folder, error);
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FileIsWritable(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

bool FolderIsWritable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
         access(path.c_str(), W_OK | X_OK) == 0;
}

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

void DeleteFile(const std::string& path) {
  if (unlink(path.c_str()) != 0) throw OsError("delete", path, errno);
}

void DeleteUnusedFile(const std::string& path) {
  File guard = ProveUnused(path);
  DeleteFile(path);
}

void RenameFile(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  int error = errno;
  if (error != EINVAL && error != ENOSYS) throw OsError("rename", from, error);
  // The file system has no no-replace rename. link() refuses an existing
  // target just the same; it does not work for folders.
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) throw OsError("rename", from, errno);
  if (S_ISDIR(st.st_mode)) throw OsError("rename", from, error);
  if (link(from.c_str(), to.c_str()) != 0) throw OsError("rename", from, errno);
  if (unlink(from.c_str()) != 0) {
    error = errno;
    unlink(to.c_str());
    throw OsError("rename", from, error);
  }
}

void RenameUnusedFile(const std::string& from, const std::string& to) {
  File guard = ProveUnused(from);
  RenameFile(from, to);
}

namespace {

void CheckNotTheSameFile(const std::string& from, const std::string& to) {
  struct stat source, target;
  if (stat(from.c_str(), &source) == 0 && stat(to.c_str(), &target) == 0 &&
      source.st_dev == target.st_dev && source.st_ino == target.st_ino) {
    throw OsError("replace", to, EINVAL, "source and target are the same file");
  }
}

// The rename of ReplaceFile, once both names are proved unused.
void RenameDurably(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) throw OsError("replace", to, errno);
  std::string to_folder = ParentFolder(to);
  std::string from_folder = ParentFolder(from);
  // From here on the new name is in place: a failure says so by its type.
  try {
    SyncFolder(to_folder);
    if (from_folder != to_folder) SyncFolder(from_folder);
  } catch (const OsError& e) {
    throw FolderSyncError(e.operation(), e.path(), e.error());
  }
}

}  // namespace

void ReplaceFile(const std::string& from, const std::string& to) {
  CheckNotTheSameFile(from, to);
  File source_guard = ProveUnused(from);
  std::optional<File> target_guard;
  try {
    target_guard.emplace(ProveUnused(to));
  } catch (const FileInUseError&) {
    throw;
  } catch (const OsError& e) {
    if (e.error() != ENOENT) throw;  // no target yet: a plain atomic rename
  }
  RenameDurably(from, to);
}

void ReplaceHeldFile(const std::string& from, const File& held_to) {
  const std::string& to = held_to.path();
  if (!held_to.is_open() || held_to.share() != FileShare::kExclusive)
    throw OsError("replace", to, EINVAL, "the target is not held open exclusively");
  // The name was given to another file while the caller held the old one:
  // someone else has put a file in its place, so the name is not the
  // caller's to replace.
  if (IdentityOfFile(to) != held_to.Identity()) throw FileInUseError("replace", to);
  CheckNotTheSameFile(from, to);
  File source_guard = ProveUnused(from);
  RenameDurably(from, to);
}

bool TakeAccessOf(const std::string& to, const std::string& from) {
  struct stat st;
  if (stat(from.c_str(), &st) != 0) return false;
  // The group first, since the bits are meant for the old file's group.
  // Read, write and execute bits only (a data file has no use for the
  // set-id and sticky bits), and the copy's owner keeps reading and
  // writing it: the copy is still being made, by its owner.
  const bool group = chown(to.c_str(), static_cast<uid_t>(-1), st.st_gid) == 0;
  const bool mode = chmod(to.c_str(), (st.st_mode & 0777) | S_IRUSR | S_IWUSR) == 0;
  return group && mode;
}

bool IsFileInUse(const std::string& path) {
  try {
    ProveUnused(path);
    return false;
  } catch (const FileInUseError&) {
    return true;
  } catch (const OsError& e) {
    if (e.error() == ENOENT) return false;
    throw;
  }
}

uint64_t FreeDiskSpace(const std::string& path) {
  struct statvfs vfs;
  if (statvfs(path.c_str(), &vfs) != 0) throw OsError("free disk space", path, errno);
  return AvailableBytes(vfs);
}

std::chrono::system_clock::time_point FileModifiedTime(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) throw OsError("file time", path, errno);
  auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) +
                     std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

}  // namespace zet
