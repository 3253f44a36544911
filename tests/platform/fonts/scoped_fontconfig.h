// Points fontconfig at a private folder holding only the given font files,
// for as long as the object lives, so that a test sees exactly the families
// it needs whatever fonts the machine has. The font layer's caches are
// dropped on the way in and out.
#pragma once

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fonts/font_cache.h"
#include "tests/support/test_util.h"

namespace zettest {

class ScopedFontconfig {
 public:
  ScopedFontconfig(const std::filesystem::path& dir, const std::vector<std::filesystem::path>& fonts) {
    const std::filesystem::path folder = dir / "fonts";
    std::filesystem::create_directories(folder);
    for (const auto& f : fonts) std::filesystem::copy_file(f, folder / f.filename());
    WriteFile(dir / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + folder.string() +
                                      "</dir><cachedir>" + (dir / "cache").string() +
                                      "</cachedir></fontconfig>\n");
    const char* old = std::getenv("FONTCONFIG_FILE");
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
    FcInitReinitialize();
    zetfonts::ClearFontCache();
  }
  ~ScopedFontconfig() {
    if (had_old_) setenv("FONTCONFIG_FILE", old_.c_str(), 1);
    else unsetenv("FONTCONFIG_FILE");
    FcInitReinitialize();
    zetfonts::ClearFontCache();
  }
  ScopedFontconfig(const ScopedFontconfig&) = delete;
  ScopedFontconfig& operator=(const ScopedFontconfig&) = delete;

 private:
  bool had_old_ = false;
  std::string old_;
};

// The fixture fonts of the font layer's tests: "Zet Fixture TT" (TrueType,
// a regular face only) and "Zet Fixture CFF" (CFF outlines).
inline std::filesystem::path FontFixture(const char* name) {
  return std::filesystem::path(ZET_SOURCE_DIR) / "tests/platform/fonts/data" / name;
}

}  // namespace zettest
