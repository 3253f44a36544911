/*
 * Works out folder paths from environment variables, falling back to the account database, fixed
 * defaults or the home folder. Nothing is kept between calls. The data and config lookups turn to
 * HomeFolder only when their own variable is unusable, while DocumentsFolder calls it first, so
 * its OsError can pass through all three. Trailing slashes are stripped so that "/name" can be
 * appended.
 */
#include "platform/os/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/os/environment.h"
#include "platform/os/os_error.h"

namespace zet {

namespace {

// The size test keeps a lone "/" whole, while "/home/ann//" becomes "/home/ann".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An XDG variable counts only when set to an absolute path; anything else is
// ignored as the convention demands.
std::optional<std::string> AbsoluteVariable(const std::string& name) {
  std::optional<std::string> value = GetEnvironmentVariable(name);
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return WithoutTrailingSlash(*value);
}

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// One line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents" or
// XDG_DOCUMENTS_DIR="/absolute/path". Other forms are not valid there.
std::optional<std::string> ParseDocumentsLine(std::string_view line, const std::string& home) {
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR";
  line = SkipBlanks(line);
  if (line.substr(0, kKey.size()) != kKey) return std::nullopt;
  line = SkipBlanks(line.substr(kKey.size()));
  // Also turns away longer names that merely begin with the key, such as XDG_DOCUMENTS_DIR2.
  if (line.empty() || line.front() != '=') return std::nullopt;
  line = SkipBlanks(line.substr(1));
  if (line.empty() || line.front() != '"') return std::nullopt;
  line.remove_prefix(1);
  std::string result;
  if (line.substr(0, 6) == "$HOME/") {
    result = home;
    line.remove_prefix(5);  // keep the slash
  } else if (line.substr(0, 6) == "$HOME\"") {
    result = home;
    // Leaves the closing quote in place, so the loop below ends at once and the result is the home
    // folder itself.
    line.remove_prefix(5);
  } else if (line.empty() || line.front() != '/') {
    return std::nullopt;
  }
  while (!line.empty() && line.front() != '"') {
    // Drops the backslash so the next character is taken literally; an escaped quote thus does not
    // end the value.
    if (line.front() == '\\' && line.size() > 1) line.remove_prefix(1);
    result += line.front();
    line.remove_prefix(1);
  }
  if (line.empty()) return std::nullopt;  // no closing quote
  return WithoutTrailingSlash(result);
}

}  // namespace

std::string HomeFolder() {
  std::optional<std::string> home = GetEnvironmentVariable("HOME");
  if (home && !home->empty()) return WithoutTrailingSlash(*home);
  // sysconf gives -1 when there is no set limit, hence the fallback size.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  // The error comes back as the result, not in errno; zero with `found` null means the account has
  // no entry, which ends as ENOENT below.
  int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
  if (found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return WithoutTrailingSlash(found->pw_dir);
  }
  throw OsError("home folder", "", error != 0 ? error : ENOENT);
}

std::string TemporaryFolder() {
  std::optional<std::string> tmp = GetEnvironmentVariable("TMPDIR");
  if (tmp && !tmp->empty()) return WithoutTrailingSlash(*tmp);
  return "/tmp";
}

std::string UserDataFolder() {
  if (auto folder = AbsoluteVariable("XDG_DATA_HOME")) return *folder;
  return HomeFolder() + "/.local/share";
}

std::string UserConfigFolder() {
  if (auto folder = AbsoluteVariable("XDG_CONFIG_HOME")) return *folder;
  return HomeFolder() + "/.config";
}

std::string DocumentsFolder() {
  std::string home = HomeFolder();
  std::ifstream in(UserConfigFolder() + "/user-dirs.dirs");
  std::optional<std::string> documents;
  std::string line;
  // A file that cannot be opened ends the loop at once and leaves the home folder as the answer; a
  // malformed later line does not undo an earlier valid one.
  while (std::getline(in, line)) {
    if (auto folder = ParseDocumentsLine(line, home)) documents = std::move(folder);
  }
  return documents ? *documents : home;
}

std::string ProgramFolder() {
  std::string target(4096, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", target.data(), target.size());
    if (n < 0) throw OsError("program folder", "/proc/self/exe", errno);
    // readlink cuts a long target silently, so a completely filled buffer may hold only part of
    // it: 4096 bytes in 4096 means another try with 8192.
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }
  size_t slash = target.rfind('/');
  if (slash == std::string::npos) throw OsError("program folder", target, ENOENT);
  // For a program directly under the root, such as "/app", cutting at the slash would leave an
  // empty path.
  return slash == 0 ? std::string("/") : target.substr(0, slash);
}

}  // namespace zet
