/*
 * Gives tests scratch folders, file I/O, a list of the process's open descriptors, and results
 * from outside programs. The glyph and grapheme helpers build an argument list, hand it to
 * RunCommand and parse the captured text; a failing exit status is recorded as a non-fatal gtest
 * failure, so parsing goes on with whatever was printed. SpacedBetweenGraphemes combines node's
 * grapheme starts with hb-shape's clusters, which works because both count code points. TempDir
 * and ScopedTmpDir meet in the TMPDIR variable, read when a TempDir is constructed.
 */
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zettest {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/zettest-XXXXXX";
  // mkdtemp overwrites the six X's in place, so templ holds the real folder name afterwards.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the test process.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ScopedTmpDir::ScopedTmpDir(const std::string& dir) {
  // The value is copied because setenv may invalidate the pointer getenv returned; had_old_ tells
  // a variable set to "" from one that was unset.
  if (const char* old = std::getenv("TMPDIR")) {
    had_old_ = true;
    old_ = old;
  }
  setenv("TMPDIR", dir.c_str(), 1);
}

ScopedTmpDir::~ScopedTmpDir() {
  if (had_old_)
    setenv("TMPDIR", old_.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

// Reads the links in /proc/self/fd and compares them as text, so `dir` must be spelled as the
// kernel reports it: absolute, symlinks resolved, no trailing slash.
std::vector<std::pair<int, std::string>> OpenDescriptorsIn(const std::filesystem::path& dir) {
  std::vector<std::pair<int, std::string>> out;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(e.path(), ec);
    // The added "/" keeps "/tmp/a" from matching "/tmp/ab/x". A link that can't be read is
    // skipped.
    if (!ec && target.string().rfind(dir.string() + "/", 0) == 0)
      out.emplace_back(std::stoi(e.path().filename().string()), target.string());
  }
  return out;
}

std::vector<std::string> OpenFilesIn(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (auto& [fd, target] : OpenDescriptorsIn(dir)) out.push_back(target);
  return out;
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  // For an empty file this sets failbit on `s`, but str() still returns the empty string.
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

CommandResult RunCommand(const std::vector<std::string>& argv, std::string_view input) {
  int in_pipe[2], out_pipe[2];
  // Close-on-exec drops the child's original pipe ends at execvp, while the dup2 copies on 0, 1
  // and 2 stay open. Otherwise the child would hold a write end of its own stdin and never see end
  // of input.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(out_pipe[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached when execvp fails; 127 is the shell's code for a command not found. _exit skips the
    // exit handlers and stdio buffers inherited from the test process.
    _exit(127);
  }
  close(in_pipe[0]);
  // While the parent kept this write end open, reading the output would never reach end of file.
  close(out_pipe[1]);
  CommandResult result;
  size_t written = 0;
  bool in_open = true;
  if (input.empty()) { close(in_pipe[1]); in_open = false; }
  char buf[65536];
  for (;;) {
    // poll ignores a negative descriptor, so a finished stdin no longer wakes the loop.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {in_open ? in_pipe[1] : -1, POLLOUT, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (in_open && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(in_pipe[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 || written == input.size()) { close(in_pipe[1]); in_open = false; }
    }
    // A closed pipe with nothing left may report POLLHUP alone; the read then returns 0 and ends
    // the loop.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(out_pipe[0], buf, sizeof buf);
      if (n <= 0) break;
      result.output.append(buf, static_cast<size_t>(n));
    }
  }
  if (in_open) close(in_pipe[1]);
  close(out_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool HaveProgram(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (access((dir + "/" + std::string(name)).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string Python3() {
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

std::vector<PlacedGlyph> HarfBuzzPlacement(const std::string& font_file, const std::string& text,
                                           const std::string& before, const std::string& after) {
  std::vector<std::string> argv = {"hb-shape", "--features=-kern", "--remove-default-ignorables", "--font-size=1000",
                                   "--no-glyph-names"};
  // Each side without context is marked as a paragraph edge; a side with context gets the text
  // instead.
  if (before.empty()) argv.push_back("--bot");
  if (after.empty()) argv.push_back("--eot");
  if (!before.empty()) argv.push_back("--text-before=" + before);
  if (!after.empty()) argv.push_back("--text-after=" + after);
  argv.push_back(font_file);
  argv.push_back(text);
  const CommandResult r = RunCommand(argv);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // [glyph=cluster@x,y+advance|...], the offsets only where not both 0
  // (with context, hb-shape says more around it).
  std::vector<PlacedGlyph> out;
  const std::size_t open = r.output.find('[');
  if (open == std::string::npos) return out;
  std::istringstream entries(r.output.substr(open + 1, r.output.find(']', open) - open - 1));
  for (std::string entry; std::getline(entries, entry, '|');) {
    PlacedGlyph g;
    char skip = 0;
    std::istringstream in(entry);
    in >> g.glyph >> skip >> g.cluster;
    if (in.peek() == '@') in >> skip >> g.x_offset >> skip >> g.y_offset;
    in >> skip >> g.advance;
    // The last number may set eofbit, which `!in` ignores; a malformed entry sets failbit and ends
    // the list there.
    if (!in) break;
    out.push_back(g);
  }
  return out;
}

std::vector<std::vector<std::size_t>> GraphemeStarts(const std::vector<std::string>& texts) {
  std::vector<std::string> argv = {"node", std::string(ZET_SOURCE_DIR) + "/tests/support/tools/graphemes.js"};
  argv.insert(argv.end(), texts.begin(), texts.end());
  const CommandResult r = RunCommand(argv);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  std::vector<std::vector<std::size_t>> out;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::size_t>& starts = out.emplace_back();
    std::istringstream in(line);
    for (std::size_t at; in >> at;) starts.push_back(at);
  }
  // Guarantees one entry per text even when node fails, so front() and starts[n] stay valid.
  out.resize(texts.size());
  return out;
}

std::vector<std::size_t> GraphemeStarts(const std::string& text) { return GraphemeStarts(std::vector{text}).front(); }

std::vector<std::vector<bool>> SpacedBetweenGraphemes(
    const std::vector<std::pair<std::string, std::string>>& lines) {
  std::vector<std::string> texts;
  for (const auto& [font_file, text] : lines) texts.push_back(text);
  const std::vector<std::vector<std::size_t>> starts = GraphemeStarts(texts);
  std::vector<std::vector<bool>> out;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const CommandResult r = RunCommand({"hb-shape", "--features=-kern", "--remove-default-ignorables",
                                        "--cluster-level=1", "--no-glyph-names", "--no-positions", "--bot", "--eot",
                                        lines[n].first, lines[n].second});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // [glyph=cluster|...]
    std::vector<std::size_t> clusters;
    const std::size_t open = r.output.find('[');
    if (open != std::string::npos) {
      std::istringstream entries(r.output.substr(open + 1, r.output.find(']', open) - open - 1));
      for (std::string entry; std::getline(entries, entry, '|');) {
        clusters.push_back(std::stoul(entry.substr(entry.find('=') + 1)));
      }
    }
    std::vector<bool>& spaced = out.emplace_back(clusters.size(), false);
    for (std::size_t k = 1; k < clusters.size(); ++k) {
      // In right-to-left text clusters fall in drawing order, so the boundary lies at the larger
      // one. For a letter 0 with its mark 1, the max is 1, no grapheme start, hence no spacing;
      // the smaller, 0, would wrongly allow it.
      spaced[k] = clusters[k] != clusters[k - 1] &&
                  std::find(starts[n].begin(), starts[n].end(), std::max(clusters[k], clusters[k - 1])) != starts[n].end();
    }
  }
  return out;
}

std::vector<bool> SpacedBetweenGraphemes(const std::string& font_file, const std::string& text) {
  return SpacedBetweenGraphemes({{font_file, text}}).front();
}

// In "wfwwwfwfwwww" the pattern occurs at 0 and 6, and rfind gives 6.
size_t LastSaveOfSeveralPages(std::string_view operations) { return operations.rfind("wfwww"); }

// Counts the same letter up to and including `at`: in that log the 'w' at 6 is the 5th. `at` must
// be a valid index, so check for npos first.
int OrdinalOfOperation(std::string_view operations, size_t at) {
  return static_cast<int>(std::count(operations.begin(), operations.begin() + at + 1, operations[at]));
}

}  // namespace zettest
