// Helpers shared by the text layer's tests: fixture lines, hex fields, and
// running a piece of code in a forked child with its own environment (for
// the locale tests, which must not disturb the test process).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace zettext {

inline std::vector<std::string> FixtureLines(const std::string& name) {
  std::istringstream in(zettest::ReadFile(std::string(ZET_TEST_DATA) + "/data/" + name));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines a Python script prints (the oracle of several tests); no lines
// when Python fails, with the failure and its output recorded.
inline std::vector<std::string> PythonLines(const std::string& script) {
  const zettest::CommandResult r = zettest::RunCommand({zettest::Python3(), "-c", script});
  std::vector<std::string> lines;
  if (r.exit_code != 0) {
    ADD_FAILURE() << "python3 failed: " << r.output;
    return lines;
  }
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

inline std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// "0041 00E4" -> u"Aä"; "." is the empty string.
inline std::u16string HexUnits(const std::string& field) {
  std::u16string out;
  if (Trim(field) == ".") return out;
  std::istringstream in(field);
  for (std::string h; in >> h;) out.push_back(static_cast<char16_t>(std::stoul(h, nullptr, 16)));
  return out;
}

// "C3A4" -> "\xC3\xA4"; "." is the empty string.
inline std::string HexBytes(const std::string& field) {
  const std::string f = Trim(field);
  std::string out;
  if (f == ".") return out;
  for (size_t i = 0; i + 1 < f.size(); i += 2) out.push_back(static_cast<char>(std::stoul(f.substr(i, 2), nullptr, 16)));
  return out;
}

// Runs `body` in a forked child after setting the given environment
// variables (an empty value unsets one) and returns what it returned. A
// crash or an exception in the child comes back as a text starting "child ".
inline std::string RunInChild(const std::vector<std::pair<std::string, std::string>>& env,
                              const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "child pipe failed";
  const pid_t pid = fork();
  if (pid < 0) return "child fork failed";
  if (pid == 0) {
    close(fds[0]);
    for (const auto& [name, value] : env) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    std::string result;
    try {
      result = body();
    } catch (...) {
      result = "child threw";
    }
    size_t done = 0;
    while (done < result.size()) {
      const ssize_t n = write(fds[1], result.data() + done, result.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child died";
  return out;
}

// A LOCPATH folder holding the compiled locale `name` ("de_DE" gives
// de_DE.UTF-8): de_DE, de_CH and en_US, compiled once per build directory
// (tests/CMakeLists.txt). Empty when the build could not make it (no
// localedef, no locale sources).
inline std::string TestLocale(const std::string& name) {
  const std::filesystem::path dir = ZET_TEST_LOCALES;
  if (!std::filesystem::exists(dir / (name + ".UTF-8") / "LC_CTYPE")) return {};
  return dir.string();
}

}  // namespace zettext
