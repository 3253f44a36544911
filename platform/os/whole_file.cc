// Writing a whole file beside its target and renaming it into place;
// reading a whole file with a size bound.
#include "platform/os/whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/os/file.h"
#include "platform/os/file_system.h"
#include "platform/os/guid.h"
#include "platform/os/os_error.h"

namespace zet {
namespace {

// The file a path stands for: the target of a symbolic link, so the rename
// replaces that file and keeps the link.
std::string ResolveLink(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : target.string();
}

}  // namespace

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  const std::string target = ResolveLink(path);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw OsError("open", path, EISDIR);
    // A file the user may not write is not replaced behind their back.
    if (::access(target.c_str(), W_OK) != 0) throw OsError("open", path, errno);
  }
  // A unique name beside the target keeps the rename on one file system and
  // never meets a leftover of an earlier write.
  const std::string temp = target + "." + NewGuidString() + ".tmp";
  try {
    File f = File::Open(temp, FileAccess::kReadWrite, FileShare::kExclusive, FileDisposition::kCreateNew);
    if (!bytes.empty()) f.WriteAt(0, bytes.data(), bytes.size());
    f.Sync();
    f.Close();
    ReplaceFile(temp, target);
  } catch (...) {
    try {
      if (FileExists(temp)) DeleteFile(temp);
    } catch (...) {
    }
    throw;
  }
}

std::string ReadWholeFile(const std::string& path, int64_t max_size) {
  File f = File::Open(path, FileAccess::kReadOnly, FileShare::kShared);
  const int64_t size = f.Size();
  if (size > max_size) throw OsError("read", path, EFBIG);
  std::string bytes(static_cast<size_t>(size), '\0');
  if (size > 0) f.ReadExactAt(0, bytes.data(), bytes.size());
  f.Close();
  return bytes;
}

}  // namespace zet
