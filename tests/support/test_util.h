// Small helpers shared by the test folders: temporary folders that clean up
// after themselves, whole-file I/O and running the oracle programs (qpdf,
// pdfinfo, python3 ...) that some tests compare against.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zettest {

// A fresh, private folder under $TMPDIR (or /tmp), removed with its contents
// when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, std::string_view bytes);

struct CommandResult {
  int exit_code = -1;   // the program's exit status, or -1 when it did not exit normally
  std::string output;   // stdout and stderr together
};

// Runs argv[0] with the given arguments (no shell), optionally feeding
// `input` on stdin, and collects what it prints.
CommandResult RunCommand(const std::vector<std::string>& argv, std::string_view input = {});

// True when the program is found on PATH.
bool HaveProgram(std::string_view name);

// The Debian python3 (its modules come from Debian's packages, e.g. fonttools).
std::string Python3();

}  // namespace zettest
