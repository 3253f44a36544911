// The file transport: a temporary file beside the target, renamed over it
// once the document is complete and flushed.
//
// The temporary file is created with mkostemp (mode 0600) and then given the
// permissions a newly created file would get (0666 less the umask), so the
// finished document looks like any other file the user saved. Writes go
// through a buffer and are looped until every byte is written.
#include "platform/report/io_transport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

namespace zetreport {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

std::string ErrnoText(int err) { return std::strerror(err); }

[[noreturn]] void ThrowCreateError(const std::string& name, int err) {
  throw EFCreateError("Cannot create file \"" + name + "\". " + ErrnoText(err));
}

[[noreturn]] void ThrowWriteError(int err) {
  throw EWriteError("Stream write error. " + ErrnoText(err));
}

// The process's umask, read without changing it (umask(2) can only be read
// by setting it, which would race with other threads creating files).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
      } catch (...) {
        break;
      }
    }
  }
  return 022;
}

// Puts every file of the folder's file system on disk, in one step for
// all the files written so far (syncing them one by one waits for the disk
// once per file).
void SyncFileSystem(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowWriteError(errno);
  const int synced = ::syncfs(fd);
  const int err = errno;
  ::close(fd);
  if (synced != 0) ThrowWriteError(err);
}

void FsyncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename itself has already succeeded
  ::close(fd);
}

}  // namespace

class TrpxIOTransportFile::PendingFile final : public TrpxStream {
 public:
  PendingFile(std::filesystem::path target, std::filesystem::path temp, int fd)
      : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {
    buffer_.reserve(kBufferSize);
  }

  ~PendingFile() override { Discard(); }

  void Write(const void* data, std::size_t size) override {
    if (fd_ < 0) throw EWriteError("Stream write error. The stream is closed.");
    const char* p = static_cast<const char*>(data);
    position_ += size;
    if (buffer_.size() + size <= kBufferSize) {
      buffer_.append(p, size);
      return;
    }
    Flush();
    if (size >= kBufferSize) {
      WriteAll(p, size);
    } else {
      buffer_.append(p, size);
    }
  }

  std::uint64_t Position() const override { return position_; }

  // Flushes the buffer, starts the writing of the data to disk and closes
  // the file as the transport's `number`-th closed file; its data is safe
  // once the file system is synced after that (SyncedThrough).
  void Close(std::uint64_t number) {
    if (fd_ < 0) throw EWriteError("Stream write error. The stream is closed.");
    Flush();
    // Only a head start; the sync before the rename makes the data safe.
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    const int fd = std::exchange(fd_, -1);
    close_number_ = number;
    if (::close(fd) != 0) ThrowWriteError(errno);
  }
  // 0 while the file is open.
  std::uint64_t CloseNumber() const { return close_number_; }

  // Flushes, syncs and renames the temporary file over the target; a
  // closed file's data must be synced already.
  void Commit() {
    if (close_number_ == 0) {
      if (fd_ < 0) throw EWriteError("Stream write error. The stream is closed.");
      Flush();
      if (::fdatasync(fd_) != 0) ThrowWriteError(errno);
      const int fd = std::exchange(fd_, -1);
      if (::close(fd) != 0) ThrowWriteError(errno);
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) ThrowCreateError(target_.string(), errno);
    committed_ = true;
  }

  // The folder whose entry the rename changed.
  std::filesystem::path Folder() const { return target_.parent_path().empty() ? "." : target_.parent_path(); }

 private:
  void Flush() {
    if (buffer_.empty()) return;
    WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

  void WriteAll(const char* p, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, p, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowWriteError(errno);
      }
      if (n == 0) ThrowWriteError(ENOSPC);
      p += n;
      size -= static_cast<std::size_t>(n);
    }
  }

  void Discard() noexcept {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    if (!committed_) ::unlink(temp_.c_str());
    committed_ = true;  // nothing left to remove
  }

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_;
  std::string buffer_;
  std::uint64_t position_ = 0;
  std::uint64_t close_number_ = 0;
  bool committed_ = false;
};

TrpxIOTransportFile::TrpxIOTransportFile() = default;
TrpxIOTransportFile::~TrpxIOTransportFile() {
  for (const std::filesystem::path& folder : unsynced_folders_) FsyncFolder(folder);
}

TrpxStream* TrpxIOTransportFile::GetStream(const std::string& FileName) {
  if (FileName.empty()) ThrowCreateError(FileName, ENOENT);
  std::filesystem::path target(FileName);
  // Saving through a symbolic link updates the file it points at; the
  // temporary file must then live beside that file for the rename.
  std::error_code ec;
  if (std::filesystem::is_symlink(target, ec)) {
    std::filesystem::path resolved = std::filesystem::canonical(target, ec);
    if (!ec) target = std::move(resolved);
  }
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) ThrowCreateError(FileName, EISDIR);
    // A file the user may not write is not replaced behind their back.
    if (::access(target.c_str(), W_OK) != 0) ThrowCreateError(FileName, errno);
  }
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string temp = (folder / ".zetexport-XXXXXX").string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) ThrowCreateError(FileName, errno);
  auto file = std::make_unique<PendingFile>(target, temp, fd);
  if (::fchmod(fd, 0666 & ~CurrentUmask()) != 0) ThrowCreateError(FileName, errno);
  streams_.push_back(std::move(file));
  return streams_.back().get();
}

TrpxIOTransportFile::PendingFile& TrpxIOTransportFile::Find(TrpxStream* stream) {
  for (auto& f : streams_) {
    if (f.get() == stream) return *f;
  }
  throw EWriteError("Stream write error. The stream does not belong to this transport.");
}

void TrpxIOTransportFile::Written(TrpxStream* stream) { Find(stream).Close(++closed_files_); }

void TrpxIOTransportFile::DoFilterSave(TrpxStream* stream) {
  PendingFile& file = Find(stream);
  if (file.CloseNumber() > synced_through_) {
    const std::uint64_t closed = closed_files_;
    SyncFileSystem(file.Folder());
    synced_through_ = closed;
  }
  file.Commit();
  // The folder is synced when the stream is given back: the files of one
  // export (the pictures of its pages) are saved one after the other first,
  // and one sync of their folder then keeps all their names.
  if (std::find(unsynced_folders_.begin(), unsynced_folders_.end(), file.Folder()) == unsynced_folders_.end()) {
    unsynced_folders_.push_back(file.Folder());
  }
}

void TrpxIOTransportFile::FreeStream(TrpxStream* stream) noexcept {
  for (const std::filesystem::path& folder : unsynced_folders_) FsyncFolder(folder);
  unsynced_folders_.clear();
  auto it = std::find_if(streams_.begin(), streams_.end(),
                         [stream](const auto& f) { return f.get() == stream; });
  if (it != streams_.end()) streams_.erase(it);
}

}  // namespace zetreport
