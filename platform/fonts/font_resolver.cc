// Font lookup through fontconfig.
#include "platform/fonts/font_resolver.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/fonts/font_error.h"

namespace zetfonts {

namespace {

struct Alias {
  std::string_view windows;
  std::string_view local;
};

constexpr Alias kAliases[] = {
    {"Arial", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Tahoma", "DejaVu Sans"},
};

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::mutex& FontconfigMutex() {
  static std::mutex m;
  return m;
}

// Loads fontconfig's configuration once. Its memory stays with the process
// to the end: Qt's font database in the same process keeps references into
// fontconfig's caches until after every exit handler has run, and releasing
// them under it (FcFini) aborts in fontconfig's own checks. The configuration
// stays reachable from fontconfig's globals, so it is no leak. Called with
// the lock held.
bool InitFontconfig() { return FcInit() == FcTrue; }

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

std::string StringOf(FcPattern* p, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(p, object, 0, &value) != FcResultMatch || value == nullptr) return {};
  return reinterpret_cast<const char*>(value);
}

// A face with TrueType outlines. A TrueType file may hold bitmaps only (a
// colour emoji font): fontconfig says it has no outlines.
bool HasTrueTypeOutlines(FcPattern* p) {
  FcBool outline = FcTrue;
  if (FcPatternGetBool(p, FC_OUTLINE, 0, &outline) != FcResultMatch) outline = FcTrue;
  return outline == FcTrue && StringOf(p, FC_FONTFORMAT) == "TrueType";
}

}  // namespace

std::string SubstituteFamily(std::string_view family) {
  for (const Alias& a : kAliases) {
    if (EqualsAsciiNoCase(family, a.windows)) return std::string(a.local);
  }
  return std::string(family);
}

std::vector<FontLocation> LocateFontCandidates(std::string_view family, bool bold, bool italic,
                                               int limit) {
  const std::string wanted = SubstituteFamily(family);
  std::vector<FontLocation> found;
  {
    std::lock_guard<std::mutex> lock(FontconfigMutex());
    if (!InitFontconfig()) throw FontError("The font configuration cannot be loaded");
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    if (!pattern) throw std::bad_alloc();
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(wanted.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // Untrimmed, so that a TrueType face of the wanted family is not dropped
    // behind a face of another format that covers the same characters.
    std::unique_ptr<FcFontSet, FontSetDeleter> set(
        FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
    if (set) {
      // When the best match cannot be embedded (its outlines are not
      // TrueType), the TrueType faces that draw most of the characters it
      // was made for come first: a CJK family that exists only as CFF
      // falls back to a face with CJK, not to the nearest Latin one.
      // fontconfig's order decides between faces of equal coverage.
      FcCharSet* wanted_chars = nullptr;
      if (set->nfont > 0 && !HasTrueTypeOutlines(set->fonts[0]) &&
          FcPatternGetCharSet(set->fonts[0], FC_CHARSET, 0, &wanted_chars) != FcResultMatch) {
        wanted_chars = nullptr;
      }
      std::vector<std::pair<FcChar32, FontLocation>> candidates;
      for (int i = 0; i < set->nfont; ++i) {
        if (wanted_chars == nullptr && static_cast<int>(candidates.size()) >= limit) break;
        FcPattern* font = set->fonts[i];
        if (!HasTrueTypeOutlines(font)) continue;
        FontLocation loc;
        loc.file = StringOf(font, FC_FILE);
        if (loc.file.empty()) continue;
        int index = 0;
        if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        // The high bits name an instance of a variable font; its outlines
        // are those of the face.
        loc.face_index = index & 0xFFFF;
        bool seen = false;
        for (const auto& c : candidates) {
          seen = seen || (c.second.file == loc.file && c.second.face_index == loc.face_index);
        }
        if (seen) continue;
        loc.family = StringOf(font, FC_FAMILY);
        loc.style = StringOf(font, FC_STYLE);
        FcChar32 covered = 0;
        FcCharSet* chars = nullptr;
        if (wanted_chars != nullptr && FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) == FcResultMatch) {
          covered = FcCharSetIntersectCount(wanted_chars, chars);
        }
        candidates.emplace_back(covered, std::move(loc));
      }
      std::stable_sort(candidates.begin(), candidates.end(),
                       [](const auto& a, const auto& b) { return a.first > b.first; });
      for (auto& c : candidates) {
        if (static_cast<int>(found.size()) >= limit) break;
        found.push_back(std::move(c.second));
      }
    }
  }
  if (found.empty()) {
    throw FontError("No TrueType font found for \"" + std::string(family) + "\"");
  }
  return found;
}

FontLocation LocateFont(std::string_view family, bool bold, bool italic) {
  return LocateFontCandidates(family, bold, italic, 1).front();
}

}  // namespace zetfonts
