// Reading a template: the XML tree turned into template pages, bands and
// views, every element and attribute checked.
//
// Elements and their attributes:
//
//   report         name, version ("1")
//   page           paper (A3 A4 A5 Letter Legal), width, height, orientation
//                  (portrait landscape), left-margin, right-margin,
//                  top-margin, bottom-margin, mirror-margins, color
//   page-header page-footer column-header column-footer summary child
//                  name, height, stretch, visible-when
//   master-data    the same and dataset (required)
//   memo           VIEW, font, font-size, font-style (bold italic underline
//                  strikeout), font-color, halign (left right center block),
//                  valign (top center bottom), word-wrap, word-break, gap-x,
//                  gap-y, line-spacing, char-spacing, paragraph-gap,
//                  rotation, format, hide-zeros, expressions, underlines,
//                  clipped, rtl, html-tags (the text's tags are HTML);
//                  the element's text is the memo text
//   rich           VIEW, field (an expression giving RTF); or the RTF as text
//   picture        VIEW, field (an expression giving the bytes), stretched,
//                  center, keep-aspect, transparent; or base64 bytes as text
//   line           VIEW, diagonal, arrow-start, arrow-end, arrow-length,
//                  arrow-width, arrow-solid
//   shape          VIEW, kind (rectangle round-rectangle ellipse triangle
//                  diamond diagonal1 diagonal2), curve
//   checkbox       VIEW, checked (an expression), check-style (cross check
//                  line-cross plus), uncheck-style (empty cross line-cross
//                  minus)
//
//   VIEW = name, left, top, width, height, stretch, shift, visible-when,
//          visibility (preview export print), color (background), frame
//          (none all, or left top right bottom), frame-color, frame-width,
//          frame-style (solid dash dot dash-dot dash-dot-dot double)
//
// Colours are "#RRGGBB", "none" or one of a few names; Booleans "true",
// "false", "yes", "no", "1", "0"; lists are separated by "," or blanks.
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <span>

#include "platform/report/image_info.h"
#include "platform/report/report_template.h"
#include "platform/report/xml_reader.h"
#include "platform/text/base64.h"
#include "platform/text/codepage.h"
#include "platform/text/format.h"

namespace zetreport {

namespace {

// Attribute values and text are UTF-16 in the XML tree; names, error messages and most plain
// strings of the template are UTF-8, so values pass through here on the way.
std::string Utf8(std::u16string_view s) { return zet::WideToUtf8(s); }

// Folds the ASCII letters alone: u"A" (65) becomes u"a" (97), and every other character stays as
// it is. The result therefore doesn't depend on the locale, and the tables it is compared with
// must be in lower case.
std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return out;
}

// Cuts a list attribute into lower-case items. A separator closes the current item and empty items
// are dropped, so "Left, TOP" gives "left" and "top", and an empty or blank value gives an empty
// list.
std::vector<std::u16string> SplitList(std::u16string_view s) {
  std::vector<std::u16string> items;
  std::u16string cur;
  for (char16_t c : s) {
    if (c == u',' || c == u' ') {
      if (!cur.empty()) items.push_back(Lower(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last item has no separator after it to push it.
  if (!cur.empty()) items.push_back(Lower(cur));
  return items;
}

// One row of the colour table that Color searches from top to bottom.
struct NamedColor {
  std::u16string_view name;
  TColor color;
};
// The names must be lower case, because Color lowers the attribute before comparing. Both
// spellings of gray are rows of their own with the same value.
constexpr NamedColor kColors[] = {
    {u"black", RGB(0, 0, 0)},       {u"white", RGB(255, 255, 255)}, {u"silver", RGB(192, 192, 192)},
    {u"gray", RGB(128, 128, 128)},  {u"grey", RGB(128, 128, 128)},  {u"navy", RGB(0, 0, 128)},
    {u"blue", RGB(0, 0, 255)},      {u"red", RGB(255, 0, 0)},       {u"maroon", RGB(128, 0, 0)},
    {u"green", RGB(0, 128, 0)},     {u"yellow", RGB(255, 255, 0)},
};

}  // namespace

// Builds one template by walking the XML tree downwards: Load parses the bytes, Report reads the
// root, Page its bands, Band its views and nested child bands, and View the single view. The value
// readers (Bool, Number, Color, Choice, Expression) turn attributes into checked values or end in
// Fail, so nothing half-read is passed on. Counters and page sizes are kept in members, which
// makes the order matter: a page's size is set before its bands are read, and its aggregates are
// checked after them.
class TrpxTemplateLoader {
 public:
  // Keeps a reference to `where` and the pointer to the data sets, so both must outlive the
  // loader. Without data sets (null) the names of data sets are accepted unchecked.
  TrpxTemplateLoader(const std::string& where, const TrpxDataSets* datasets)
      : where_(where), datasets_(datasets) {}

  // Meant for one call per loader: the band and view counters are not reset, and aggregates_ still
  // points into the XML tree when that tree is freed at the end. If anything throws, the
  // unfinished template is freed with its shared pointer and the caller gets no part of it.
  std::shared_ptr<const TrpxTemplate> Load(std::string_view bytes) {
    TrpxXmlLimits limits;
    limits.max_bytes = kMaxTemplateBytes;
    // The four fixed levels are report, page, band and view; each nested child band adds one more.
    // The deepest view allowed thus sits at exactly this depth.
    limits.max_depth = 4 + kMaxChildDepth;
    // A coarse bound on the size of the tree, with the 1 for the root element. The exact limits
    // for pages, bands and views are checked while walking, where the message can name what there
    // is too much of.
    limits.max_elements = 2 * kMaxTemplateViews + kMaxTemplateBands + kMaxTemplatePages + 1;
    auto root = ParseXml(bytes, where_, limits);
    auto t = std::make_shared<TrpxTemplate>();
    // The helpers write through this plain pointer; `t` remains the owner.
    t_ = t.get();
    Report(*root);
    return t;
  }

 private:
  using Element = TrpxXmlElement;

  // Ends the load with the line of the element at fault. Being noreturn, it lets the value readers
  // finish with a call to it instead of a return value.
  [[noreturn]] void Fail(const Element& e, const std::string& what) const {
    throw ETemplateError(where_, e.line, what);
  }

  // Refuses attributes in neither `allowed` nor `common`.
  void CheckAttributes(const Element& e, std::initializer_list<std::string_view> allowed,
                       std::span<const std::string_view> common = {}) const {
    // A misspelt attribute is an error, not silently ignored: "widht" on a memo stops the load
    // with a message that quotes it.
    for (const auto& [name, value] : e.attributes) {
      bool ok = false;
      for (std::string_view a : allowed) ok = ok || a == name;
      for (std::string_view a : common) ok = ok || a == name;
      if (!ok) Fail(e, "<" + e.name + "> has no attribute \"" + name + "\"");
    }
  }
  // The attributes every view has.
  static constexpr std::string_view kViewAttributes[] = {
      "name", "left", "top", "width", "height", "stretch", "shift", "visible-when", "visibility",
      "color", "frame", "frame-color", "frame-width", "frame-style"};
  // White space is let through, since the indentation between child elements arrives as text of
  // the parent.
  void NoText(const Element& e) const {
    for (char16_t c : e.text) {
      if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') {
        Fail(e, "<" + e.name + "> holds no text");
      }
    }
  }
  // Reports the line of the first child, not of the parent, because the child is what the user has
  // to remove.
  void NoChildren(const Element& e) const {
    if (!e.children.empty()) Fail(*e.children.front(), "<" + e.children.front()->name + "> is not allowed inside <" + e.name + ">");
  }

  // --- values ---

  bool Bool(const Element& e, std::string_view attr, bool def) const {
    // An absent attribute gives the default, while one that is present but empty matches neither
    // group below and is an error. Blanks around the word are not trimmed.
    const std::u16string* v = e.Attribute(attr);
    if (v == nullptr) return def;
    const std::u16string s = Lower(*v);
    if (s == u"true" || s == u"yes" || s == u"1") return true;
    if (s == u"false" || s == u"no" || s == u"0") return false;
    Fail(e, "\"" + std::string(attr) + "\" must be true or false, not \"" + Utf8(*v) + "\"");
  }

  // A number; `mm` marks attributes whose plain numbers are millimetres,
  // otherwise plain numbers are pixels and "mm" converts.
  long double Number(const Element& e, std::string_view attr, long double def, long double lo,
                     long double hi, bool mm = false) const {
    // The default is returned as given, without the range check below, and must be in the unit the
    // attribute uses.
    const std::u16string* v = e.Attribute(attr);
    if (v == nullptr) return def;
    std::string s = Utf8(*v);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    // Brings the value to the unit of the attribute. In a pixel attribute "10mm" becomes 10 *
    // kPixelsPerMM and "10px" is 10; in a millimetre attribute "10mm" is just 10.
    long double factor = 1;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, "mm") == 0) {
      s.resize(s.size() - 2);
      // With `mm` set, "px" is not stripped, so a value such as "10px" fails below as not a
      // number.
      factor = mm ? 1 : kPixelsPerMM;
    } else if (s.size() > 2 && s.compare(s.size() - 2, 2, "px") == 0 && !mm) {
      s.resize(s.size() - 2);
    }
    double d = 0;
    // from_chars ignores the locale, so the decimal sign is a point whatever the user's settings.
    // It stops at the first character it can't use, hence the test that it reached the end: "10
    // mm" leaves "10 " and is refused.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    // from_chars also reads "inf" and "nan". NaN would slip through the range check, as both
    // comparisons are false for it, so it has to be caught here.
    if (s.empty() || ec != std::errc() || p != s.data() + s.size() || !std::isfinite(d)) {
      Fail(e, "\"" + std::string(attr) + "\" is not a number: \"" + Utf8(*v) + "\"");
    }
    // The limits apply after conversion and are in pixels, or in millimetres when `mm` is set.
    const long double value = d * factor;
    if (value < lo || value > hi) {
      Fail(e, "\"" + std::string(attr) + "\" is out of range: \"" + Utf8(*v) + "\"");
    }
    return value;
  }

  // Tries "none", then the names, then the hexadecimal form, ignoring case in all three. A value
  // that fits none of them is an error rather than the default.
  TColor Color(const Element& e, std::string_view attr, TColor def) const {
    const std::u16string* v = e.Attribute(attr);
    if (v == nullptr) return def;
    const std::u16string s = Lower(*v);
    if (s == u"none") return clNone;
    for (const auto& c : kColors) {
      if (s == c.name) return c.color;
    }
    if (s.size() == 7 && s[0] == u'#') {
      unsigned value = 0;
      bool ok = true;
      // Reads six digits, most significant first. "#FF8000" gives 0xFF8000, which is split into
      // red 255, green 128 and blue 0. A bad digit counts as 0 to keep the sum defined and clears
      // `ok`, so the result is dropped.
      for (std::size_t i = 1; i < 7; ++i) {
        const char16_t c = s[i];
        int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
        ok = ok && d >= 0;
        value = value * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
      }
      if (ok) return RGB(static_cast<int>(value >> 16), static_cast<int>((value >> 8) & 0xFF),
                         static_cast<int>(value & 0xFF));
    }
    Fail(e, "\"" + std::string(attr) + "\" is not a colour: \"" + Utf8(*v) + "\"");
  }

  // One of `choices`; returns its index.
  template <std::size_t N>
  int Choice(const Element& e, std::string_view attr, const std::array<std::u16string_view, N>& choices,
             int def) const {
    // Callers cast the index to an enumeration or use it as a table row, so the order of `choices`
    // is part of the contract and must follow that enumeration or table. The entries must be in
    // lower case.
    const std::u16string* v = e.Attribute(attr);
    if (v == nullptr) return def;
    const std::u16string s = Lower(*v);
    for (std::size_t i = 0; i < N; ++i) {
      if (s == choices[i]) return static_cast<int>(i);
    }
    Fail(e, "\"" + std::string(attr) + "\" cannot be \"" + Utf8(*v) + "\"");
  }

  // Null means the attribute is absent, which callers take as having no expression. A present but
  // empty attribute is still handed to the compiler.
  std::unique_ptr<TrpxExpression> Expression(const Element& e, std::string_view attr) {
    const std::u16string* v = e.Attribute(attr);
    if (v == nullptr) return nullptr;
    return Compile(e, *v, std::string(attr));
  }

  // Turns a syntax error into a template error that adds the element's line and the attribute's
  // name to the column. Register runs before the expression is handed out, so each expression
  // compiled here has its data sets checked.
  std::unique_ptr<TrpxExpression> Compile(const Element& e, std::u16string_view text,
                                          const std::string& what) {
    std::unique_ptr<TrpxExpression> x;
    try {
      x = std::make_unique<TrpxExpression>(text);
    } catch (const ETrpxExpressionError& err) {
      Fail(e, "bad expression in " + what + " at column " + std::to_string(err.Column()) + ": " +
                  err.what());
    }
    Register(e, *x);
    return x;
  }

  // Checks what an expression refers to and notes what preparing needs.
  void Register(const Element& e, const TrpxExpression& x) {
    for (const auto& ds : x.DataSets()) {
      if (datasets_ != nullptr && datasets_->Find(ds) == nullptr) {
        Fail(e, "the report has no data set \"" + Utf8(ds) + "\"");
      }
    }
    // Set once for the whole template and never cleared, so a single use on one page is enough.
    if (x.UsesVariable(u"TotalPages#")) t_->uses_total_pages_ = true;
    // The band an aggregate names may come later on the page, so the check waits until Page has
    // read all bands. The expression keeps ownership and must live until then.
    for (const auto& agg : x.Aggregates()) aggregates_.push_back({&e, agg.get()});
  }

  // --- structure ---

  void Report(const Element& root) {
    // Walks the root. A missing version is accepted, but one that is given must be exactly "1".
    if (root.name != "report") Fail(root, "the root element must be <report>, not <" + root.name + ">");
    CheckAttributes(root, {"name", "version"});
    NoText(root);
    if (const auto* v = root.Attribute("version"); v != nullptr && *v != u"1") {
      Fail(root, "template version \"" + Utf8(*v) + "\" is not supported");
    }
    if (const auto* n = root.Attribute("name")) t_->name = Utf8(*n);
    for (const auto& child : root.children) {
      if (child->name != "page") Fail(*child, "<" + child->name + "> is not allowed inside <report>");
      // Tested before the page is read, so the message carries the line of the first page too
      // many.
      if (static_cast<int>(t_->pages.size()) >= kMaxTemplatePages) {
        Fail(*child, "more than " + std::to_string(kMaxTemplatePages) + " pages");
      }
      Page(*child);
    }
    if (t_->pages.empty()) Fail(root, "the template has no <page>");
  }

  void Page(const Element& e) {
    CheckAttributes(e, {"paper", "width", "height", "orientation", "left-margin", "right-margin",
                        "top-margin", "bottom-margin", "mirror-margins", "color"});
    NoText(e);
    TrpxTemplatePage page;
    page.line = e.line;
    // Each row of kSizes holds the portrait width and height in millimetres of the paper at the
    // same position in kPapers; the two must be changed together. The first one, A4, is the
    // default.
    static constexpr std::array<std::u16string_view, 5> kPapers = {u"a4", u"a5", u"a3", u"letter",
                                                                    u"legal"};
    static constexpr long double kSizes[5][2] = {
        {210, 297}, {148, 210}, {297, 420}, {215.9L, 279.4L}, {215.9L, 355.6L}};
    const int paper = Choice(e, "paper", kPapers, 0);
    // The paper supplies the defaults, so an explicit width or height overrides that side alone.
    long double w = Number(e, "width", kSizes[paper][0], 10, 2000, true);
    long double h = Number(e, "height", kSizes[paper][1], 10, 2000, true);
    static constexpr std::array<std::u16string_view, 2> kOrient = {u"portrait", u"landscape"};
    page.orientation = Choice(e, "orientation", kOrient, 0) == 1 ? poLandscape : poPortrait;
    // Turns the sheet only if it is still upright: landscape A4 goes from 210 x 297 to 297 x 210,
    // while a width of 297 and height of 210 written out with "landscape" stay as they are.
    if (page.orientation == poLandscape && w < h) std::swap(w, h);
    page.paper_width = w;
    page.paper_height = h;
    // Margins are limited by the size after turning: on landscape A4 the left margin may reach 297
    // / 2 = 148.5 mm.
    page.left_margin = Number(e, "left-margin", 10, 0, w / 2, true);
    page.right_margin = Number(e, "right-margin", 10, 0, w / 2, true);
    page.top_margin = Number(e, "top-margin", 10, 0, h / 2, true);
    page.bottom_margin = Number(e, "bottom-margin", 10, 0, h / 2, true);
    page.mirror_margins = Bool(e, "mirror-margins", false);
    page.color = Color(e, "color", clNone);
    // Band and CommonView derive their limits from these, so they must be set before the loop over
    // the bands.
    page_height_px_ = h * kPixelsPerMM;
    page_width_px_ = w * kPixelsPerMM;

    // Band names are looked up within one page, so aggregates of the page before must not be
    // checked against this one.
    aggregates_.clear();
    std::set<std::string> band_names;
    std::set<TrpxBandKind> single;
    for (const auto& child : e.children) {
      // "child" is left out on purpose of this map: a child band belongs inside another band and
      // is refused directly under a page.
      static const std::map<std::string, TrpxBandKind> kKinds = {
          {"page-header", TrpxBandKind::kPageHeader},     {"page-footer", TrpxBandKind::kPageFooter},
          {"column-header", TrpxBandKind::kColumnHeader}, {"column-footer", TrpxBandKind::kColumnFooter},
          {"master-data", TrpxBandKind::kMasterData},     {"summary", TrpxBandKind::kSummary}};
      auto it = kKinds.find(child->name);
      if (it == kKinds.end()) Fail(*child, "<" + child->name + "> is not allowed inside <page>");
      // insert reports false for a kind already seen. Data bands skip the test, as the left side
      // is false for them, and may occur any number of times.
      if (it->second != TrpxBandKind::kMasterData && !single.insert(it->second).second) {
        Fail(*child, "a page has only one <" + child->name + ">");
      }
      page.bands.push_back(Band(*child, it->second, 0));
    }
    // Sums and counts name a data band of their page.
    std::vector<std::string> data_bands;
    // All bands are read by now, so a sum in a page header can name a data band further down.
    CollectBandNames(page, data_bands);
    for (const auto& [element, agg] : aggregates_) {
      // An aggregate that names no band is accepted as long as the page has some data band, even
      // an unnamed one.
      if (agg->band.empty()) {
        if (data_bands.empty()) Fail(*element, "a sum or count on a page without a data band");
        continue;
      }
      bool found = false;
      for (const auto& n : data_bands) found = found || n == Utf8(agg->band);
      if (!found) Fail(*element, "there is no data band \"" + Utf8(agg->band) + "\"");
    }
    t_->pages.push_back(std::move(page));
  }

  // Looking at the top level is enough, because nested bands get the kind kChild and can't be data
  // bands. Unnamed data bands add an empty string.
  static void CollectBandNames(const TrpxTemplatePage& page, std::vector<std::string>& out) {
    for (const auto& b : page.bands) {
      if (b->kind == TrpxBandKind::kMasterData) out.push_back(b->name);
    }
  }

  // Reads a band and, by calling itself, the chain of child bands below it. `depth` is 0 for a
  // band directly under the page and grows by one per nesting.
  std::unique_ptr<TrpxTemplateBand> Band(const Element& e, TrpxBandKind kind, int depth) {
    // Counts over all pages and includes child bands.
    if (++bands_ > kMaxTemplateBands) {
      Fail(e, "more than " + std::to_string(kMaxTemplateBands) + " bands");
    }
    // `dataset` is allowed on data bands alone; on any other band it is reported as an unknown
    // attribute.
    if (kind == TrpxBandKind::kMasterData) {
      CheckAttributes(e, {"name", "height", "stretch", "visible-when", "dataset"});
    } else {
      CheckAttributes(e, {"name", "height", "stretch", "visible-when"});
    }
    NoText(e);
    auto band = std::make_unique<TrpxTemplateBand>();
    band->kind = kind;
    band->line = e.line;
    if (const auto* n = e.Attribute("name")) band->name = Utf8(*n);
    // In pixels, up to four page heights, so a band may be designed taller than its page.
    band->height = Number(e, "height", 0, 0, 4 * page_height_px_);
    band->stretch = Bool(e, "stretch", false);
    band->visible_when = Expression(e, "visible-when");
    if (kind == TrpxBandKind::kMasterData) {
      const auto* ds = e.Attribute("dataset");
      if (ds == nullptr || ds->empty()) Fail(e, "<master-data> needs a dataset");
      // This name is a plain attribute, not an expression, so Register never sees it and it needs
      // its own lookup.
      if (datasets_ != nullptr && datasets_->Find(*ds) == nullptr) {
        Fail(e, "the report has no data set \"" + Utf8(*ds) + "\"");
      }
      band->dataset = *ds;
    }
    for (const auto& child : e.children) {
      // A child band goes into its own slot and not among the views; other elements are taken as
      // views, and View refuses names it doesn't know.
      if (child->name == "child") {
        if (band->child) Fail(*child, "a band has only one <child>");
        // Checked before descending, which bounds the recursion. Since a band has at most one
        // child, the nesting forms a single chain.
        if (depth + 1 > kMaxChildDepth) {
          Fail(*child, "child bands nested deeper than " + std::to_string(kMaxChildDepth) + " levels");
        }
        band->child = Band(*child, TrpxBandKind::kChild, depth + 1);
        continue;
      }
      band->views.push_back(View(*child));
    }
    return band;
  }

  // --- views ---

  void CommonView(const Element& e, TrpxTemplateView& tv, TrpxView& v, bool framed_default) {
    // Fills what all kinds of view share: loader data such as stretch and visible-when goes to
    // `tv`, the drawing properties to `v`. The caller still owns `v` and moves it into `tv` as the
    // prototype later, so its own settings can follow and override these. The counter runs over
    // the whole template.
    if (++views_ > kMaxTemplateViews) {
      Fail(e, "more than " + std::to_string(kMaxTemplateViews) + " views");
    }
    if (const auto* n = e.Attribute("name")) v.Name = Utf8(*n);
    // Positions and sizes may be negative and may reach four times the longer side of the page.
    // For a page of 800 x 1100 pixels the range is -4400 to 4400.
    const long double big = 4 * std::max(page_width_px_, page_height_px_);
    v.ZorLeft = Number(e, "left", 0, -big, big);
    v.ZorTop = Number(e, "top", 0, -big, big);
    v.Width = Number(e, "width", 0, -big, big);
    v.Height = Number(e, "height", 0, -big, big);
    tv.stretch = Bool(e, "stretch", false);
    tv.shift = Bool(e, "shift", false);
    tv.visible_when = Expression(e, "visible-when");
    if (const auto* vis = e.Attribute("visibility")) {
      // A given list replaces the view's initial set instead of adding to it. An empty value
      // therefore leaves the view visible nowhere, while an absent attribute keeps the initial
      // set.
      v.Visibility = {};
      for (const auto& item : SplitList(*vis)) {
        if (item == u"preview") v.Visibility.Include(vsPreview);
        else if (item == u"export") v.Visibility.Include(vsExport);
        else if (item == u"print") v.Visibility.Include(vsPrint);
        else Fail(e, "\"visibility\" cannot hold \"" + Utf8(item) + "\"");
      }
    }
    v.Color = Color(e, "color", clNone);
    v.Fill.Brush.BackColor = v.Color;
    // Without a colour the brush is clear, so what lies behind the view shows through.
    v.Fill.Brush.Style = v.Color == clNone ? bsClear : bsSolid;

    const TColor frame_color = Color(e, "frame-color", clBlack);
    const long double frame_width = Number(e, "frame-width", 1, 0, 50);
    static constexpr std::array<std::u16string_view, 6> kStyles = {
        u"solid", u"dash", u"dot", u"dash-dot", u"dash-dot-dot", u"double"};
    const auto style = static_cast<TrpxFrameStyle>(Choice(e, "frame-style", kStyles, 0));
    // The pen is set for all sides, shown or not; Typ below decides which sides the frame has. A
    // line view depends on this, as it is drawn with the frame's pen.
    v.Frame.SetAllLines(frame_color, style, frame_width);
    TrpxFrameTypes typ;
    if (framed_default) typ = {ftLeft, ftRight, ftTop, ftBottom};
    if (const auto* f = e.Attribute("frame")) {
      // Starting from nothing lets frame="none" or an empty value remove a default frame. Items
      // are applied in order and "none" adds nothing, so "none left" gives the left side and "left
      // all" gives all four.
      typ = {};
      for (const auto& item : SplitList(*f)) {
        if (item == u"none") continue;
        if (item == u"all") typ = {ftLeft, ftRight, ftTop, ftBottom};
        else if (item == u"left") typ.Include(ftLeft);
        else if (item == u"right") typ.Include(ftRight);
        else if (item == u"top") typ.Include(ftTop);
        else if (item == u"bottom") typ.Include(ftBottom);
        else Fail(e, "\"frame\" cannot hold \"" + Utf8(item) + "\"");
      }
    }
    v.Frame.Typ = typ;
  }

  // Picks the reader by element name. Each branch checks the attributes, creates the view, lets
  // CommonView fill the shared part and then adds its own properties, finally moving the view into
  // tv.prototype.
  TrpxTemplateView View(const Element& e) {
    TrpxTemplateView tv;
    tv.line = e.line;
    if (e.name == "memo") {
      Memo(e, tv);
    } else if (e.name == "rich") {
      CheckAttributes(e, {"field"}, kViewAttributes);
      NoChildren(e);
      auto v = std::make_unique<TrpxRichView>();
      CommonView(e, tv, *v, false);
      tv.kind = TrpxViewKind::kRich;
      tv.value = Expression(e, "field");
      // The element's text is used only when there is no `field`; with one, the text is not looked
      // at.
      if (!tv.value) {
        if (e.text.size() > kMaxPictureBytes) Fail(e, "the rich text is too long");
        // RTF is a byte format, so the UTF-16 text of the element is brought back to ANSI.
        v->RichText = zet::WideToAnsi(e.text);
      }
      tv.prototype = std::move(v);
    } else if (e.name == "picture") {
      Picture(e, tv);
    } else if (e.name == "line") {
      CheckAttributes(e, {"diagonal", "arrow-start", "arrow-end", "arrow-length",
                          "arrow-width", "arrow-solid"}, kViewAttributes);
      NoText(e);
      NoChildren(e);
      auto v = std::make_unique<TrpxLineView>();
      CommonView(e, tv, *v, false);
      tv.kind = TrpxViewKind::kLine;
      // Relies on CommonView having set the size. A line of 100 x 0 is not diagonal by default and
      // gets the top side, one of 0 x 50 gets the left side, and one of 100 x 50 is diagonal.
      v->Diagonal = Bool(e, "diagonal", v->Width != 0 && v->Height != 0);
      v->ArrowStart = Bool(e, "arrow-start", false);
      v->ArrowEnd = Bool(e, "arrow-end", false);
      v->ArrowLength = Number(e, "arrow-length", 20, 0, 1000);
      v->ArrowWidth = Number(e, "arrow-width", 5, 0, 1000);
      v->ArrowSolid = Bool(e, "arrow-solid", false);
      // A line is drawn with its frame's pen along the side it lies on.
      if (e.Attribute("frame") == nullptr) v->Frame.Typ = {v->Width == 0 ? ftLeft : ftTop};
      tv.prototype = std::move(v);
    } else if (e.name == "shape") {
      CheckAttributes(e, {"kind", "curve"}, kViewAttributes);
      NoText(e);
      NoChildren(e);
      auto v = std::make_unique<TrpxShapeView>();
      CommonView(e, tv, *v, false);
      tv.kind = TrpxViewKind::kShape;
      static constexpr std::array<std::u16string_view, 7> kKinds = {
          u"rectangle", u"round-rectangle", u"ellipse", u"triangle", u"diamond", u"diagonal1",
          u"diagonal2"};
      // The names in kKinds stand in the order of TrpxShapeKind, because the index is cast to it.
      v->Shape = static_cast<TrpxShapeKind>(Choice(e, "kind", kKinds, 0));
      // The fraction is cut off: "7.9" gives 7.
      v->Curve = static_cast<int>(Number(e, "curve", 0, 0, 100));
      tv.prototype = std::move(v);
    } else if (e.name == "checkbox") {
      CheckAttributes(e, {"checked", "check-style", "uncheck-style"}, kViewAttributes);
      NoText(e);
      NoChildren(e);
      auto v = std::make_unique<TrpxCheckBoxView>();
      // A checkbox is the one view that has all four frame sides unless `frame` says otherwise.
      CommonView(e, tv, *v, true);
      tv.kind = TrpxViewKind::kCheckBox;
      // Both lists are cast by position to their enumerations. They differ in order, so "cross" is
      // 0 for the checked style and 1 for the unchecked one.
      static constexpr std::array<std::u16string_view, 4> kCheck = {u"cross", u"check",
                                                                     u"line-cross", u"plus"};
      static constexpr std::array<std::u16string_view, 4> kUncheck = {u"empty", u"cross",
                                                                       u"line-cross", u"minus"};
      v->CheckStyle = static_cast<TrpxCheckStyle>(Choice(e, "check-style", kCheck, 0));
      v->UncheckStyle = static_cast<TrpxUncheckStyle>(Choice(e, "uncheck-style", kUncheck, 0));
      // Null when `checked` is absent.
      tv.value = Expression(e, "checked");
      tv.prototype = std::move(v);
    } else {
      Fail(e, "<" + e.name + "> is not allowed inside a band");
    }
    return tv;
  }

  // Reads the memo in three steps: the properties of the view, the format, and the text split into
  // literal and expression segments. Expressions inside the text get the same checks as those in
  // attributes.
  void Memo(const Element& e, TrpxTemplateView& tv) {
    CheckAttributes(e, {"font", "font-size", "font-style", "font-color", "halign",
                        "valign", "word-wrap", "word-break", "gap-x", "gap-y", "line-spacing",
                        "char-spacing", "paragraph-gap", "rotation", "format", "hide-zeros",
                        "expressions", "underlines", "clipped", "rtl", "html-tags"}, kViewAttributes);
    NoChildren(e);
    auto v = std::make_unique<TrpxMemoView>();
    CommonView(e, tv, *v, false);
    tv.kind = TrpxViewKind::kMemo;
    if (const auto* f = e.Attribute("font")) {
      // The length is counted in UTF-16 units, not in characters or bytes.
      if (f->empty() || f->size() > 64) Fail(e, "\"font\" must name a font");
      v->Font.Name = Utf8(*f);
    }
    // Whole sizes only: "10.5" becomes 10.
    v->Font.Size = static_cast<int>(Number(e, "font-size", 10, 1, 200));
    if (const auto* s = e.Attribute("font-style")) {
      // Styles add up, so "bold italic" sets both. "regular" is accepted and adds nothing, which
      // also means it does not cancel a style listed beside it.
      for (const auto& item : SplitList(*s)) {
        if (item == u"bold") v->Font.Style.Include(fsBold);
        else if (item == u"italic") v->Font.Style.Include(fsItalic);
        else if (item == u"underline") v->Font.Style.Include(fsUnderline);
        else if (item == u"strikeout") v->Font.Style.Include(fsStrikeOut);
        else if (item != u"regular") Fail(e, "\"font-style\" cannot hold \"" + Utf8(item) + "\"");
      }
    }
    v->Font.Color = Color(e, "font-color", clBlack);
    // The order follows the enumerations the index is cast to, with "right" and "bottom" before
    // "center". Sorting these lists differently would silently change the alignment.
    static constexpr std::array<std::u16string_view, 4> kH = {u"left", u"right", u"center", u"block"};
    static constexpr std::array<std::u16string_view, 3> kV = {u"top", u"bottom", u"center"};
    v->HAlign = static_cast<TrpxHAlign>(Choice(e, "halign", kH, 0));
    v->VAlign = static_cast<TrpxVAlign>(Choice(e, "valign", kV, 0));
    v->WordWrap = Bool(e, "word-wrap", true);
    v->WordBreak = Bool(e, "word-break", false);
    v->GapX = Number(e, "gap-x", 2, 0, 1000);
    v->GapY = Number(e, "gap-y", 1, 0, 1000);
    v->LineSpacing = Number(e, "line-spacing", 2, -100, 1000);
    v->CharSpacing = Number(e, "char-spacing", 0, -100, 100);
    v->ParagraphGap = Number(e, "paragraph-gap", 0, -1000, 1000);
    // The cast cuts towards zero, so -45.5 turns into -45 degrees.
    v->Rotation = static_cast<int>(Number(e, "rotation", 0, -360, 360));
    v->Underlines = Bool(e, "underlines", false);
    v->Clipped = Bool(e, "clipped", true);
    v->RTLReading = Bool(e, "rtl", false);
    v->AllowHTMLTags = Bool(e, "html-tags", false);
    tv.hide_zeros = Bool(e, "hide-zeros", false);
    if (const auto* f = e.Attribute("format")) {
      if (f->size() > 64) Fail(e, "\"format\" is too long");
      tv.display_format = zet::WideToAnsi(*f);
      // A number format must format a number; a bad one is the template's
      // fault and is found here rather than in every report run.
      if (!tv.display_format.empty() && tv.display_format[0] == '%') {
        // A trial run with 1.5 whose result is dropped; what counts is whether Format throws.
        // Formats that don't begin with "%" are kept without a trial.
        try {
          (void)zet::Format(tv.display_format, {1.5L});
        } catch (const std::exception&) {
          Fail(e, "\"format\" is not a number format: \"" + Utf8(*f) + "\"");
        }
      }
    }
    // Checked before the line ends are unified, which can only shorten the text.
    if (e.text.size() > kMaxMemoText) Fail(e, "the memo text is too long");
    std::u16string text;
    text.reserve(e.text.size());
    for (std::size_t i = 0; i < e.text.size(); ++i) {
      // Line ends become a single "\n": the "\r" of a pair is skipped and its "\n" copied in the
      // next round, while a lone "\r" is replaced. "a\r\nb\rc" turns into "a\nb\nc".
      if (e.text[i] == u'\r') {
        if (i + 1 < e.text.size() && e.text[i + 1] == u'\n') continue;
        text += u'\n';
      } else {
        text += e.text[i];
      }
    }
    try {
      // With expressions="false" the parser is told not to look for expressions. The column in an
      // error message counts in the text with unified line ends.
      tv.segments = ParseMemoText(text, Bool(e, "expressions", true));
    } catch (const ETrpxExpressionError& err) {
      Fail(e, "bad expression in the memo text at column " + std::to_string(err.Column()) + ": " +
                  err.what());
    }
    // ParseMemoText bypasses Compile, so its expressions have to be registered here; otherwise
    // their data sets, aggregates and use of the total page count would go unnoticed.
    for (const auto& seg : tv.segments) {
      if (seg.expression) Register(e, *seg.expression);
    }
    tv.prototype = std::move(v);
  }

  // The image comes either from the `field` expression when the report runs or from the element's
  // text, which is decoded and examined now.
  void Picture(const Element& e, TrpxTemplateView& tv) {
    CheckAttributes(e, {"field", "stretched", "center", "keep-aspect",
                        "transparent"}, kViewAttributes);
    NoChildren(e);
    auto v = std::make_unique<TrpxPictureView>();
    CommonView(e, tv, *v, false);
    tv.kind = TrpxViewKind::kPicture;
    v->Stretched = Bool(e, "stretched", true);
    v->Center = Bool(e, "center", false);
    v->KeepAspectRatio = Bool(e, "keep-aspect", true);
    v->Transparent = Bool(e, "transparent", false);
    tv.value = Expression(e, "field");
    if (!tv.value) {
      std::string base64;
      for (char16_t c : e.text) {
        // Base64 is usually wrapped and indented in the file, so white space is dropped before the
        // length is judged.
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') continue;
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                        (c >= u'0' && c <= u'9') || c == u'+' || c == u'/' || c == u'=';
        if (!ok) Fail(e, "the picture's data is not base64");
        // Loses nothing, since the test above left ASCII characters only.
        base64.push_back(static_cast<char>(c));
      }
      // Every four characters give three bytes, so the size is known before anything is decoded:
      // 4000 characters make at most 3000 bytes. Padding is not deducted.
      if (base64.size() / 4 * 3 > kMaxPictureBytes) Fail(e, "the picture is too large");
      if (!base64.empty()) {
        std::string bytes = zet::Base64Decode(base64);
        std::string why;
        // On failure `why` carries the rest of the sentence that begins with "the picture".
        // Without any data this is skipped, and the view keeps an empty picture without an error.
        if (!DescribePicture(std::move(bytes), v->Picture, why)) Fail(e, "the picture " + why);
      }
    }
    tv.prototype = std::move(v);
  }

  // A reference, not a copy: the string passed to the constructor must live as long as the loader.
  const std::string& where_;
  const TrpxDataSets* datasets_;
  // Not owned; valid during Load, whose shared pointer holds the template.
  TrpxTemplate* t_ = nullptr;
  // Size of the page being read, after turning, in pixels; Page overwrites both values for each
  // page.
  long double page_height_px_ = 0;
  long double page_width_px_ = 0;
  // These two run through the whole template and are not reset per page.
  int bands_ = 0;
  int views_ = 0;
  // The aggregates of the current page, each with the element to blame if its band is missing.
  // Neither pointer owns anything: the elements belong to the XML tree and the aggregates to their
  // expressions.
  std::vector<std::pair<const Element*, const TrpxAggregate*>> aggregates_;
};

// Each call uses a fresh loader, so counters and page data start from zero. The result is const
// and can be shared; a template that can't be used ends in an exception, not in a null pointer.
std::shared_ptr<const TrpxTemplate> TrpxTemplate::Load(std::string_view bytes,
                                                       const std::string& where,
                                                       const TrpxDataSets* datasets) {
  TrpxTemplateLoader loader(where, datasets);
  return loader.Load(bytes);
}

}  // namespace zetreport

