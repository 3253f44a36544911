// Two caches behind one mutex: requests to resolutions, and (file, face)
// to loaded faces. Loading happens outside the lock; when two threads load
// the same face at once, the first one stored wins and the other is dropped.
#include "platform/fonts/font_cache.h"

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include "platform/fonts/font_error.h"
#include "platform/fonts/font_resolver.h"

namespace zetfonts {

namespace {

struct Cache {
  std::mutex mutex;
  std::map<std::tuple<std::string, bool, bool>, ResolvedFont> requests;
  std::map<std::pair<std::string, int>, std::shared_ptr<const FontFace>> faces;
};

Cache& TheCache() {
  static Cache* cache = new Cache;  // outlives every static that may hold a face
  return *cache;
}

std::shared_ptr<const FontFace> LoadFace(Cache& cache, const FontLocation& where) {
  const auto key = std::make_pair(where.file, where.face_index);
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    const auto it = cache.faces.find(key);
    if (it != cache.faces.end()) return it->second;
  }
  std::shared_ptr<const FontFace> face = FontFace::Load(where.file, where.face_index);
  std::lock_guard<std::mutex> lock(cache.mutex);
  return cache.faces.emplace(key, std::move(face)).first->second;
}

}  // namespace

ResolvedFont OpenFont(std::string_view family, bool bold, bool italic) {
  Cache& cache = TheCache();
  const auto key = std::make_tuple(std::string(family), bold, italic);
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    const auto it = cache.requests.find(key);
    if (it != cache.requests.end()) return it->second;
  }
  std::string failures;
  for (const FontLocation& where : LocateFontCandidates(family, bold, italic)) {
    std::shared_ptr<const FontFace> face;
    try {
      face = LoadFace(cache, where);
    } catch (const FontError& e) {
      failures += std::string(failures.empty() ? "" : "; ") + e.what();
      continue;
    }
    if (!face->has_truetype_outlines()) continue;
    ResolvedFont resolved;
    resolved.face = std::move(face);
    resolved.simulate_bold = bold && !resolved.face->is_bold();
    resolved.simulate_italic = italic && !resolved.face->is_italic();
    std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.requests.emplace(key, std::move(resolved)).first->second;
  }
  throw FontError("No TrueType font found for \"" + std::string(family) + "\"" +
                  (failures.empty() ? std::string() : " (" + failures + ")"));
}

void ClearFontCache() {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.requests.clear();
  cache.faces.clear();
}

}  // namespace zetfonts
