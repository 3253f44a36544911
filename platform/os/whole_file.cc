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

// The longest name of one directory entry (NAME_MAX of Linux file systems).
constexpr size_t kMaxNameBytes = 255;

void RemoveQuietly(const std::string& temp) {
  try {
    if (FileExists(temp)) DeleteFile(temp);
  } catch (...) {
    // The write's own error is the one to report.
  }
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
  // never meets a leftover of an earlier write. A target whose name leaves
  // no room for the suffix gets a temporary name of the suffix alone.
  const std::string unique = NewGuidString() + ".tmp";
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const size_t name_length = target.size() - dir.size();
  const std::string temp = name_length + 1 + unique.size() <= kMaxNameBytes ? target + "." + unique : dir + unique;
  try {
    File f = File::Open(temp, FileAccess::kReadWrite, FileShare::kExclusive, FileDisposition::kCreateNew);
    if (!bytes.empty()) f.WriteAt(0, bytes.data(), bytes.size());
    f.Sync();
    f.Close();
    ReplaceFile(temp, target);
  } catch (const OsError& e) {
    RemoveQuietly(temp);
    // The user knows the file by the name they gave, not by the temporary
    // one the write went through.
    if (e.path() == temp) throw OsError(e.operation(), path, e.error(), e.system_message());
    throw;
  } catch (...) {
    RemoveQuietly(temp);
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
