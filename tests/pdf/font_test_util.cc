// Fixture paths, the warning recorder and the fontTools checks.
#include "tests/pdf/font_test_util.h"

#include <sstream>

#include "platform/fonts/font_cache.h"
#include "tests/support/test_util.h"

namespace zetpdf_test {

// Locates and loads font files, captures the font layer's warnings, and runs Python scripts with
// fontTools whose answers serve as the reference for the PDF font tests. Each script is passed
// with -c and takes its data as command-line arguments, glyph lists joined by commas. What it
// prints comes back either as integers separated by whitespace or as a verdict text. kCommon is
// put in front of the scripts that take glyph lists and supplies their imports and list parser.
std::string FixturePath(const std::string& name) {
  return std::string(ZET_TEST_DATA) + "/data/" + name;
}

std::shared_ptr<const std::string> ReadShared(const std::string& path) {
  return std::make_shared<const std::string>(zettest::ReadFile(path));
}

std::string SystemFontPath(const std::string& family, bool bold, bool italic) {
  return zetfonts::OpenFont(family, bold, italic).face->path();
}

WarningRecorder::WarningRecorder()
    : texts_(std::make_shared<std::vector<std::string>>()),
      captions_(std::make_shared<std::vector<std::string>>()) {
  // The handler holds the vectors through these copies instead of through the recorder, so a copy
  // of it that outlives the recorder still writes to live memory.
  auto texts = texts_;
  auto captions = captions_;
  previous_ = zetfonts::SetFontWarningHandler(
      [texts, captions](const std::string& caption, const std::string& text) {
        // Both vectors grow together, so the same index in captions() and texts() belongs to one
        // warning.
        captions->push_back(caption);
        texts->push_back(text);
      });
}

// Nested recorders must end in reverse order: if the outer one ended first, the inner one would
// then reinstall the outer one's handler.
WarningRecorder::~WarningRecorder() { zetfonts::SetFontWarningHandler(previous_); }

namespace {

// {3, 7} becomes "3,7,". The trailing comma does no harm because ints() in kCommon skips empty
// pieces, and an empty vector arrives as an empty list.
std::string Join(const std::vector<int>& v) {
  std::string s;
  for (int x : v) s += std::to_string(x) + ",";
  return s;
}

std::vector<int> Ints(const std::string& text) {
  std::vector<int> out;
  std::istringstream in(text);
  // Reading stops at the first token that is not an integer, so an error message yields just the
  // numbers before it.
  for (int x; in >> x;) out.push_back(x);
  return out;
}

// closure() works through a list of pending glyphs; the seen set handles shared components once
// and ends cycles. If glyph 5 is built from 2 and 3, used [5] gives [2, 3, 5].
constexpr const char* kCommon = R"PY(
import struct, sys
from fontTools.ttLib import TTFont
def ints(s): return [int(x) for x in s.split(",") if x]
def closure(font, used):
    order = font.getGlyphOrder()
    glyf = font["glyf"]
    seen, todo = set(), list(used)
    while todo:
        g = todo.pop()
        if g in seen: continue
        seen.add(g)
        glyph = glyf[order[g]]
        if glyph.isComposite():
            todo.extend(font.getGlyphID(c.glyphName) for c in glyph.components)
    return sorted(seen)
)PY";

}  // namespace

std::vector<int> ClosureWithFontTools(const std::string& source, int face,
                                      const std::vector<int>& used) {
  const std::string script = std::string(kCommon) + R"PY(
font = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]))
print(*closure(font, ints(sys.argv[3])))
)PY";
  const auto r = zettest::RunCommand(
      {zettest::Python3(), "-c", script, source, std::to_string(face), Join(used)});
  // This check does not end the function, so a failed run still returns whatever numbers its
  // output starts with.
  EXPECT_EQ(r.exit_code, 0) << r.output;
  return Ints(r.output);
}

std::vector<int> AdvancesWithFontTools(const std::string& source, int face, int* upem) {
  const std::string script = R"PY(
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]))
print(font["head"].unitsPerEm, *[font["hmtx"][n][0] for n in font.getGlyphOrder()])
)PY";
  const auto r =
      zettest::RunCommand({zettest::Python3(), "-c", script, source, std::to_string(face)});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  std::vector<int> v = Ints(r.output);
  // Without any number in the output, *upem keeps the caller's value.
  if (v.empty()) return v;
  *upem = v.front();
  // Output "1000 500 600" sets *upem to 1000 and leaves {500, 600}, so the index is again the
  // glyph number.
  v.erase(v.begin());
  return v;
}

// `kept` must already include the components of composite glyphs, since a glyph outside it has to
// be empty.
std::string CheckSubsetWithFontTools(const std::string& source, int face,
                                     const std::string& subset_path,
                                     const std::vector<int>& kept) {
  // Problems are collected, so one run reports several. With 10 tables p ends at 8, and the search
  // fields must be (128, 3, 32). Short loca entries hold half the offset, hence the doubling.
  const std::string script = std::string(kCommon) + R"PY(
problems = []
def check(cond, what):
    if not cond: problems.append(what)
src = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]))
kept = set(ints(sys.argv[4]))
data = open(sys.argv[3], "rb").read()
# Checksums of every table are verified while reading (checkChecksums=2
# raises on a mismatch), then every table is decompiled.
sub = TTFont(sys.argv[3], checkChecksums=2)
sub.ensureDecompiled()
padded = data + b"\0" * (-len(data) % 4)
total = sum(struct.unpack(">%dI" % (len(padded) // 4), padded)) & 0xFFFFFFFF
check(total == 0xB1B0AFBA, "whole-file checksum %08X" % total)
num = struct.unpack(">H", data[4:6])[0]
sr, es, rs = struct.unpack(">HHH", data[6:12])
p = 1
while p * 2 <= num: p *= 2
check((sr, es, rs) == (p * 16, p.bit_length() - 1, num * 16 - p * 16), "search fields %r" % ((sr, es, rs),))
tags = [data[12 + 16 * i:16 + 16 * i] for i in range(num)]
check(tags == sorted(tags), "directory not sorted")
for t in (b"DSIG", b"hdmx", b"VDMX", b"EBLC", b"EBDT"):
    check(t not in tags, "table %r kept" % t)
for t in src.reader.keys():
    if t not in ("DSIG", "hdmx", "VDMX", "EBLC", "EBDT"):
        check(t in sub.reader.keys(), "table %s dropped" % t)
check(len(sub.reader["post"]) == 32 and sub["post"].formatType == 3.0, "post not 3.0 of 32 bytes")
# Tables other than glyf, loca, post, head and prep are copied unchanged.
for t in src.reader.keys():
    if t in sub.reader.keys() and t not in ("glyf", "loca", "post", "head", "prep"):
        check(src.reader[t] == sub.reader[t], "table %s changed" % t)
n = src["maxp"].numGlyphs
fmt = sub["head"].indexToLocFormat
raw = sub.reader["loca"]
if fmt == 0:
    loca = [2 * x for x in struct.unpack(">%dH" % (len(raw) // 2), raw)]
else:
    loca = list(struct.unpack(">%dI" % (len(raw) // 4), raw))
check(len(loca) == n + 1, "loca has %d entries for %d glyphs" % (len(loca), n))
check(all(a <= b for a, b in zip(loca, loca[1:])), "loca not monotonic")
check(loca[-1] == len(sub.reader["glyf"]), "last loca entry is not the glyf length")
sfmt = src["head"].indexToLocFormat
sraw = src.reader["loca"]
if sfmt == 0:
    sloca = [2 * x for x in struct.unpack(">%dH" % (len(sraw) // 2), sraw)]
else:
    sloca = list(struct.unpack(">%dI" % (len(sraw) // 4), sraw))
sglyf, glyf = src.reader["glyf"], sub.reader["glyf"]
for g in range(n):
    new = glyf[loca[g]:loca[g + 1]]
    if g in kept:
        check(new == sglyf[sloca[g]:sloca[g + 1]], "glyph %d differs" % g)
    else:
        check(len(new) == 0, "glyph %d not emptied" % g)
print("\n".join(problems) if problems else "OK")
)PY";
  const auto r = zettest::RunCommand({zettest::Python3(), "-c", script, source,
                                      std::to_string(face), subset_path, Join(kept)});
  // A script that raises, as on a table checksum mismatch, never prints its verdict, so its output
  // becomes the failure text.
  if (r.exit_code != 0) return r.output;
  return r.output == "OK\n" ? "" : r.output;
}

}  // namespace zetpdf_test
