/*
 * Hands files and addresses to an opener, starts programs detached from this process and builds
 * the query of the maker's version page. ShellOpen calls the installed opener, or DefaultShellOpen
 * when there is none; that one picks a command for SpawnDetached, which looks the program up on
 * PATH and forks twice. Failures to start come back as 0. The installed opener is shared by all
 * threads and is touched only under its mutex.
 */
#include "framework/shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "framework/date_text.h"
#include "framework/folders.h"
#include "framework/settings.h"
#include "framework/versions.h"
#include "framework/web_text.h"
#include "platform/os/environment.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"

namespace zetfw {

namespace {

std::mutex& OpenerMutex() {
  static std::mutex mutex;
  return mutex;
}

ShellOpener& InstalledOpener() {
  static ShellOpener opener;
  return opener;
}

// A folder can pass the X_OK test too, so the regular-file test keeps one that is named like the
// program from being chosen.
bool IsExecutableFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The full path of a program name, searched on PATH; empty when not found.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  std::string path = zet::GetEnvironmentVariable("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  size_t start = 0;
  // The bound is <= so that an empty entry at the end still counts: with PATH "/usr/bin:" the
  // second round starts at 9, the length, and tries the current folder.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    // An empty entry is the current folder.
    std::string candidate = end > start ? path.substr(start, end - start) : std::string(1, '.');
    candidate.push_back('/');
    candidate += name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::string();
}

}  // namespace

int DefaultShellOpen(const WideString& target, const WideString& params) {
  const std::string name = zet::WideToUtf8(target);
  if (!params.empty() && IsExecutableFile(name)) {
    std::vector<std::string> argv{name};
    for (std::string& arg : SplitParameters(params)) argv.push_back(std::move(arg));
    return SpawnDetached(argv);
  }
  // Parameters are dropped on this path: xdg-open gets the name alone.
  return SpawnDetached({"xdg-open", name});
}

namespace {

// The text becomes ANSI bytes first, so the escapes stand for those bytes and not for UTF-8.
WideString Query(std::u16string_view text) {
  return zet::AnsiToWide(UrlEncode(zet::WideToAnsi(text), /*blank_as_plus=*/false));
}

}  // namespace

ShellOpener SetShellOpener(ShellOpener opener) {
  std::lock_guard<std::mutex> lock(OpenerMutex());
  ShellOpener previous = std::move(InstalledOpener());
  InstalledOpener() = std::move(opener);
  return previous;
}

int ShellOpen(std::u16string_view target_arg, std::u16string_view params) {
  WideString target(target_arg);
  if (target == u"@") target = ProgramFile();
  if (target.empty()) return 0;
  ShellOpener opener;
  {
    // The opener is copied under the lock and called after its release, so it may call
    // SetShellOpener itself; with the lock held that would deadlock, as the mutex is not
    // recursive.
    std::lock_guard<std::mutex> lock(OpenerMutex());
    opener = InstalledOpener();
  }
  try {
    return opener ? opener(target, WideString(params)) : DefaultShellOpen(target, WideString(params));
  } catch (const std::exception&) {
    return 0;
  }
}

int SpawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return 0;
  // Everything the children need is prepared before fork: after it only
  // async-signal-safe calls are made.
  const std::string program = FindProgram(argv[0]);
  if (program.empty()) return 0;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The intermediate child reports the opener's pid through one pipe; the
  // opener reports a failed exec through the other, whose write end closes
  // by itself when exec succeeds.
  int pid_pipe[2], error_pipe[2];
  if (pipe2(pid_pipe, O_CLOEXEC) != 0) return 0;
  if (pipe2(error_pipe, O_CLOEXEC) != 0) {
    close(pid_pipe[0]);
    close(pid_pipe[1]);
    return 0;
  }
  pid_t child = fork();
  if (child == 0) {
    close(pid_pipe[0]);
    close(error_pipe[0]);
    // A session of its own keeps terminal signals such as Ctrl+C from reaching the started
    // program.
    setsid();
    pid_t grandchild = fork();
    if (grandchild == 0) {
      close(pid_pipe[1]);
      int devnull = open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      execv(program.c_str(), args.data());
      int error = errno;
      (void)!write(error_pipe[1], &error, sizeof error);
      _exit(127);
    }
    // A failed second fork sends -1, which the parent's test of pid turns into 0.
    int pid = grandchild;
    (void)!write(pid_pipe[1], &pid, sizeof pid);
    _exit(grandchild < 0 ? 1 : 0);
  }
  // The parent must give up its own write ends, or the read of error_pipe would never see end of
  // file after a successful exec.
  close(pid_pipe[1]);
  close(error_pipe[1]);
  int pid = 0, error = 0;
  ssize_t got_pid = 0, got_error = 0;
  if (child > 0) {
    int status = 0;
    // Reaps the intermediate child so that no zombie stays. Its write cannot block while the
    // parent waits here, since one int fits the pipe's buffer.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    while ((got_pid = read(pid_pipe[0], &pid, sizeof pid)) < 0 && errno == EINTR) {
    }
    // Blocks until the opener has either passed exec, which gives 0 bytes, or sent its errno.
    while ((got_error = read(error_pipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
  }
  close(pid_pipe[0]);
  close(error_pipe[0]);
  if (got_pid != static_cast<ssize_t>(sizeof pid) || pid <= 0) return 0;
  if (got_error != 0) return 0;  // exec failed
  return pid;
}

// in_word is kept apart from the collected text so that "" yields an empty argument. Quotes may
// also open inside a word: a"b c"d is the one argument ab cd. An unclosed quote runs to the end of
// the text.
std::vector<std::string> SplitParameters(std::u16string_view params) {
  std::vector<std::string> args;
  WideString current;
  bool in_word = false, quoted = false;
  for (size_t i = 0; i < params.size(); ++i) {
    char16_t c = params[i];
    if (quoted) {
      if (c == u'"') {
        if (i + 1 < params.size() && params[i + 1] == u'"') {
          current += u'"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        current += c;
      }
    } else if (c == u'"') {
      quoted = true;
      in_word = true;
    } else if (c == u' ' || c == u'\t') {
      if (in_word) args.push_back(zet::WideToUtf8(current));
      current.clear();
      in_word = false;
    } else {
      current += c;
      in_word = true;
    }
  }
  if (in_word) args.push_back(zet::WideToUtf8(current));
  return args;
}

WideString ProgQuery() {
  const LibraryState& state = Library();
  WideString name = ExtractFileName(ProgramFile());
  // Cuts at the first dot, so "tool.v2.bin" gives "tool"; without a dot find returns npos and the
  // whole name stays.
  name = name.substr(0, name.find(u'.'));
  zet::FormatSettings fs = *zet::GetFormatSettings();
  WideString query = u"id=" + state.ProgramId;
  query += u"&e=" + Query(name);
  query += u"&v=" + state.VersionText;
  query += u"&d=" + FormatDateTime(u"yyyy-mm-dd", BuildDate(), fs);
  query += u"&t=" + Query(state.AppTitle + state.TitleSuffix);
  query += u"&o=" + OSVersion(false);
  query += u"&g=" + InstallId();
  return query;
}

void UpdateCheck() { ShellOpen(WideString(kVersionPage) + u"?" + ProgQuery()); }

void Donate() {
  const LibraryState& state = Library();
  ShellOpen(WideString(kDonatePage) + u"?text=" + Query(state.AppTitle + state.TitleSuffix));
}

}  // namespace zetfw
