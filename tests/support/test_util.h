// Small helpers shared by the test folders: temporary folders that clean up
// after themselves, whole-file I/O, running the oracle programs (qpdf,
// pdfinfo, python3 ...) that some tests compare against, and finding a
// point in the log of a maintenance's file operations to fail it at.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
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

// Sets $TMPDIR for the scope (temporary files then land where the test can
// see them) and puts back what was there.
class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const std::string& dir);
  ~ScopedTmpDir();
  ScopedTmpDir(const ScopedTmpDir&) = delete;
  ScopedTmpDir& operator=(const ScopedTmpDir&) = delete;

 private:
  bool had_old_ = false;
  std::string old_;
};

// The targets of this process's open descriptors that lie in `dir` (an
// unlinked file shows as its old name followed by " (deleted)"), and the
// descriptor numbers with them.
std::vector<std::string> OpenFilesIn(const std::filesystem::path& dir);
std::vector<std::pair<int, std::string>> OpenDescriptorsIn(const std::filesystem::path& dir);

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

// A glyph as HarfBuzz's command-line shaper (hb-shape) shapes and places a
// text with the program's settings (kerning off, invisible characters left
// out, the text a whole paragraph unless context is given), in drawing
// order, in thousandths of an em: its index, its cluster at HarfBuzz's
// default level (a letter with its marks, a ligature's letters, a syllable
// the shaper reordered share one), its offsets and advance.
struct PlacedGlyph {
  int glyph = 0;
  int x_offset = 0, y_offset = 0, advance = 0;
  int cluster = 0;
};
// `before` and `after` (UTF-8) are context: text around `text` that steers
// its shaping (joining) without being shaped.
std::vector<PlacedGlyph> HarfBuzzPlacement(const std::string& font_file, const std::string& text,
                                           const std::string& before = {}, const std::string& after = {});

// Where `text` (UTF-8) begins a grapheme, as Unicode's text segmentation
// (UAX #29) finds it in the ICU that node's Intl.Segmenter is built with
// (a newer one than the program links, built apart from it): the
// graphemes' starts and the text's end, counted in characters (code
// points), as hb-shape counts its clusters.
std::vector<std::size_t> GraphemeStarts(const std::string& text);
// The same for several texts with one start of node.
std::vector<std::vector<std::size_t>> GraphemeStarts(const std::vector<std::string>& texts);

// For each glyph of HarfBuzzPlacement(font_file, text), in drawing order,
// whether character spacing goes between it and the glyph drawn before it:
// the two belong to different clusters of HarfBuzz's monotone character
// level (a ligature's letters and the glyphs of a syllable the shaper
// reordered share one, a mark has its own), and the later of the two
// clusters in the text begins a grapheme (GraphemeStarts).
std::vector<bool> SpacedBetweenGraphemes(const std::string& font_file, const std::string& text);
// The same for several lines, each a font file and a text.
std::vector<std::vector<bool>> SpacedBetweenGraphemes(
    const std::vector<std::pair<std::string, std::string>>& lines);

// A log of a maintenance's file operations holds one letter each, as the
// engine's maintenance observer names them ('w' a write, 'f' a flush ...).
// Where the last save of several pages begins in `operations`: its flag is
// written, flushed, then come its pages ("wfwww"); npos when none does.
size_t LastSaveOfSeveralPages(std::string_view operations);
// Which operation of its kind the one at `at` is, counted from 1.
int OrdinalOfOperation(std::string_view operations, size_t at);

}  // namespace zettest
