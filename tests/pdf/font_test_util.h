// Helpers of the PDF font tests: fixture and system font paths, a warning
// recorder, and fontTools as the judge of subset font programs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/fonts/font_warnings.h"

namespace zetpdf_test {

std::string FixturePath(const std::string& name);
std::shared_ptr<const std::string> ReadShared(const std::string& path);
// The file that the font layer resolves the family and style to.
std::string SystemFontPath(const std::string& family, bool bold = false, bool italic = false);

// Collects the font layer's warnings while alive (and keeps them off
// standard error).
class WarningRecorder {
 public:
  WarningRecorder();
  ~WarningRecorder();
  const std::vector<std::string>& texts() const { return *texts_; }
  const std::vector<std::string>& captions() const { return *captions_; }

 private:
  std::shared_ptr<std::vector<std::string>> texts_, captions_;
  zetfonts::FontWarningHandler previous_;
};

// Checks a subset with fontTools (checksums verified, every table
// decompiled): the whole-file checksum, the directory and its search
// fields, dropped tables, post 3.0, loca with numGlyphs + 1 monotonic
// entries, every glyph in `kept` byte-identical to face `face` of `source`
// and every other glyph empty. Returns "" when all holds, else what failed.
std::string CheckSubsetWithFontTools(const std::string& source, int face,
                                     const std::string& subset_path,
                                     const std::vector<int>& kept);

// The glyphs fontTools finds `used` to draw on: the glyphs themselves and
// their composite components to any depth, sorted.
std::vector<int> ClosureWithFontTools(const std::string& source, int face,
                                      const std::vector<int>& used);

// hmtx advances of every glyph of the face, and its unitsPerEm.
std::vector<int> AdvancesWithFontTools(const std::string& source, int face, int* upem);

}  // namespace zetpdf_test
