// Line breaking, tabs, alignment and line heights.
#include "platform/richtext/rich_layout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "platform/fonts/font_cache.h"
#include "platform/fonts/font_error.h"

namespace zetrichtext {

namespace {

constexpr double kEpsilon = 1e-6;

struct FontMetrics {
  std::shared_ptr<const zetfonts::FontFace> face;
  double ascent = 0.9, descent = 0.2;  // fractions of the em (Windows metrics)
  double gap = 0;                      // the line gap below a line of text
};

class Fonts {
 public:
  const FontMetrics& Get(const RichCharFormat& f) {
    const auto key = std::make_tuple(f.family, f.bold, f.italic);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    FontMetrics m;
    try {
      m.face = zetfonts::OpenFont(f.family, f.bold, f.italic).face;
    } catch (const zetfonts::FontError&) {
      m.face = zetfonts::OpenFont("Arial", f.bold, f.italic).face;
    }
    const zetfonts::OutlineMetrics& om = m.face->metrics();
    m.ascent = om.win_ascent / 1000.0;
    m.descent = om.win_descent / 1000.0;
    m.gap = std::max(0, om.hhea_line_gap) / 1000.0;
    return cache_.emplace(key, std::move(m)).first->second;
  }

 private:
  std::map<std::tuple<std::string, bool, bool>, FontMetrics> cache_;
};

double Px(double points) { return points * kPixelsPerPoint; }

struct Unit {
  enum Kind { kChar, kTab, kBreak, kPicture } kind = kChar;
  char16_t c = 0;
  std::size_t item = 0;
  double advance = 0;  // pixels
  double ascent = 0, descent = 0, gap = 0;
  bool space = false;
  bool break_after = false;  // a line may end after this unit
};

bool IsSpace(char16_t c) { return c == u' ' || c == 0x3000 || (c >= 0x2000 && c <= 0x200A && c != 0x2007); }

// The units of a paragraph: its characters with their advances from the
// shaping of each run (between tabs and breaks), its tabs, breaks and
// pictures.
std::vector<Unit> Units(const RichParagraph& p, Fonts& fonts) {
  std::vector<Unit> out;
  for (std::size_t item = 0; item < p.items.size(); ++item) {
    const RichInline& in = p.items[item];
    if (in.picture) {
      Unit u;
      u.kind = Unit::kPicture;
      u.item = item;
      u.advance = Px(in.picture->width);
      u.ascent = Px(in.picture->height);
      u.break_after = true;
      if (!out.empty()) out.back().break_after = true;
      out.push_back(u);
      continue;
    }
    const FontMetrics& fm = fonts.Get(in.format);
    const double size = Px(in.format.size);
    std::size_t start = 0;
    const auto flush = [&](std::size_t end) {
      if (end <= start) return;
      const std::u16string_view run = std::u16string_view(in.text).substr(start, end - start);
      std::vector<double> adv(run.size(), 0.0);
      for (const zetfonts::ShapedGlyph& g : fm.face->ShapeText(run, false)) {
        if (g.cluster >= 0 && static_cast<std::size_t>(g.cluster) < adv.size()) {
          adv[static_cast<std::size_t>(g.cluster)] += g.advance / 1000.0 * size;
        }
      }
      for (std::size_t k = 0; k < run.size(); ++k) {
        Unit u;
        u.c = run[k];
        u.item = item;
        u.advance = adv[k];
        u.ascent = fm.ascent * size;
        u.descent = fm.descent * size;
        u.gap = fm.gap * size;
        u.space = IsSpace(u.c);
        out.push_back(u);
      }
    };
    for (std::size_t i = 0; i < in.text.size(); ++i) {
      const char16_t c = in.text[i];
      if (c != u'\t' && c != kLineBreak && c != u'\n' && c != u'\r') continue;
      flush(i);
      Unit u;
      u.kind = c == u'\t' ? Unit::kTab : Unit::kBreak;
      u.c = c;
      u.item = item;
      u.ascent = fm.ascent * size;
      u.descent = fm.descent * size;
      u.gap = fm.gap * size;
      u.space = c == u'\t';
      out.push_back(u);
      start = i + 1;
    }
    flush(in.text.size());
  }
  // Breaks: after a space (the last of a row of spaces), after a hyphen
  // that follows a character, after a tab.
  for (std::size_t i = 0; i < out.size(); ++i) {
    Unit& u = out[i];
    const bool next_space = i + 1 < out.size() && out[i + 1].space;
    if ((u.space || u.kind == Unit::kTab) && !next_space) u.break_after = true;
    if (u.kind == Unit::kChar && u.c == u'-' && i > 0 && out[i - 1].kind == Unit::kChar && !out[i - 1].space) {
      u.break_after = true;
    }
  }
  return out;
}

// The advance that takes a tab at `x` to its stop. On the first line a
// negative first indent makes the left indent a stop of its own, so the
// text after a bullet or a hanging number lines up with the lines below.
double TabAdvance(const RichParagraph& p, double default_tab, const std::vector<Unit>& units, std::size_t tab,
                  double x, bool first_line) {
  if (first_line && p.first_indent < 0 && x + kEpsilon < Px(p.left_indent)) {
    const bool stop_before = !p.tabs.empty() && Px(p.tabs.front().position) > x + kEpsilon &&
                             p.tabs.front().position < p.left_indent;
    if (!stop_before) return Px(p.left_indent) - x;
  }
  const RichTabStop* stop = nullptr;
  for (const RichTabStop& t : p.tabs) {
    if (Px(t.position) > x + kEpsilon) {
      stop = &t;
      break;
    }
  }
  double target;
  if (stop == nullptr) {
    const double step = Px(default_tab > 0 ? default_tab : 36);
    target = (std::floor(x / step + kEpsilon) + 1) * step;
    return target - x;
  }
  target = Px(stop->position);
  if (stop->kind == RichTabStop::Kind::kLeft) return target - x;
  // Right, centred and decimal stops align the text that follows, up to the
  // next tab or break.
  double w = 0;
  for (std::size_t i = tab + 1; i < units.size() && units[i].kind != Unit::kTab && units[i].kind != Unit::kBreak; ++i) {
    w += units[i].advance;
  }
  const double shift = stop->kind == RichTabStop::Kind::kCenter ? w / 2 : w;
  return std::max(0.0, target - x - shift);
}

}  // namespace

RichLayout LayoutRichText(const RichDocument& document, double width) {
  RichLayout layout;
  layout.width = width;
  Fonts fonts;
  double y = 0;
  for (const RichParagraph& source : document.paragraphs) {
    // A bullet is laid out as a bullet character and a tab ahead of the
    // text, in the format of the text's first character.
    RichParagraph with_bullet;
    if (source.bullet) {
      with_bullet = source;
      RichCharFormat format = source.mark_format;
      for (const RichInline& in : source.items) {
        if (!in.picture) {
          format = in.format;
          break;
        }
      }
      with_bullet.items.insert(with_bullet.items.begin(), RichInline{std::u16string{kBullet, u'\t'}, format, nullptr});
    }
    const RichParagraph& p = source.bullet ? with_bullet : source;
    y += Px(p.space_before);
    const std::vector<Unit> units = Units(p, fonts);
    const double right = width - Px(p.right_indent);
    std::size_t start = 0;
    bool first = true;
    bool empty_line_follows = false;  // a break ends the paragraph's text
    do {
      const double left = Px(p.left_indent + (first ? p.first_indent : 0));
      // Place units until one does not fit; end at the last break before it.
      std::vector<double> pos(units.size(), 0.0), wid(units.size(), 0.0);
      double x = left;
      std::size_t i = start, end = start, next = start;
      std::size_t last_break = units.size();
      bool forced = false;
      for (; i < units.size(); ++i) {
        const Unit& u = units[i];
        if (u.kind == Unit::kBreak) {
          forced = true;
          break;
        }
        const double w = u.kind == Unit::kTab ? TabAdvance(p, document.default_tab, units, i, x, first) : u.advance;
        if (x + w > right + kEpsilon && !u.space && i > start) break;
        pos[i] = x;
        wid[i] = w;
        x += w;
        if (u.break_after) last_break = i;
      }
      if (i >= units.size() || forced) {
        end = i;
        next = forced ? i + 1 : i;
      } else if (last_break < units.size()) {
        end = next = last_break + 1;
      } else {
        end = next = i;  // a word wider than the line breaks here
      }
      const bool last_line = next >= units.size() && !forced;

      // Height: the highest ascent and deepest descent on the line; an
      // empty line has those of its break or of the paragraph mark.
      RichLine line;
      double ascent = 0, descent = 0, gap = 0;
      bool picture = false;
      for (std::size_t k = start; k < end; ++k) {
        ascent = std::max(ascent, units[k].ascent);
        descent = std::max(descent, units[k].descent);
        gap = std::max(gap, units[k].gap);
        picture = picture || units[k].kind == Unit::kPicture;
      }
      if (end == start) {
        if (forced) {
          ascent = units[i].ascent;
          descent = units[i].descent;
          gap = units[i].gap;
        } else {
          const FontMetrics& fm = fonts.Get(p.mark_format);
          ascent = fm.ascent * Px(p.mark_format.size);
          descent = fm.descent * Px(p.mark_format.size);
          gap = fm.gap * Px(p.mark_format.size);
        }
      }
      line.top = y;
      line.baseline = y + ascent;
      // The line gap goes below lines of text only; a picture's line ends
      // with the deepest descent.
      line.height = ascent + descent + (picture ? 0 : gap);

      // Alignment without the trailing spaces.
      std::size_t visible_end = end;
      while (visible_end > start && units[visible_end - 1].space) --visible_end;
      const double content_end = visible_end > start ? pos[visible_end - 1] + wid[visible_end - 1] : left;
      const double free = std::max(0.0, right - content_end);
      double offset = 0, extra = 0;
      switch (p.align) {
        case RichAlign::kRight: offset = free; break;
        case RichAlign::kCenter: offset = free / 2; break;
        case RichAlign::kJustify:
          if (!last_line && !forced) {
            int spaces = 0;
            for (std::size_t k = start; k < visible_end; ++k) spaces += units[k].kind == Unit::kChar && units[k].space;
            if (spaces > 0) extra = free / spaces;
          }
          break;
        default: break;
      }

      // Fragments: runs of characters of one item, split at tabs; pictures.
      double shift = offset;
      RichFragment* fragment = nullptr;
      for (std::size_t k = start; k < visible_end; ++k) {
        const Unit& u = units[k];
        const RichInline& in = p.items[u.item];
        const double ux = pos[k] + shift;
        double uw = wid[k];
        if (u.kind == Unit::kChar && u.space) {
          uw += extra;
          shift += extra;
        }
        if (u.kind == Unit::kTab) {
          fragment = nullptr;
          continue;
        }
        if (u.kind == Unit::kPicture) {
          RichFragment f;
          f.x = ux;
          f.width = uw;
          f.format = in.format;
          f.picture = in.picture;
          f.height = u.ascent;
          line.fragments.push_back(std::move(f));
          fragment = nullptr;
          continue;
        }
        if (fragment == nullptr || fragment->picture || &p.items[u.item] != &p.items[units[k - 1].item]) {
          line.fragments.push_back(RichFragment{});
          fragment = &line.fragments.back();
          fragment->x = ux;
          fragment->format = in.format;
        }
        fragment->text.push_back(u.c);
        fragment->advances.push_back(uw);
        fragment->width += uw;
      }
      layout.lines.push_back(std::move(line));
      y += layout.lines.back().height;
      start = next;
      first = false;
      empty_line_follows = forced && next >= units.size();
    } while (start < units.size() || empty_line_follows);
    y += Px(p.space_after);
  }
  layout.height = y;
  return layout;
}

}  // namespace zetrichtext
