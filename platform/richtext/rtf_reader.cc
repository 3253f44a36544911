// The RTF reader: a tokenizer and one pass over the tokens with an explicit
// stack of group states.
#include "platform/richtext/rtf_reader.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/richtext/richtext_error.h"
#include "platform/text/codepage.h"

namespace zetrichtext {

namespace {

// kNumberText is the text a paragraph's number or bullet shows to readers
// that do not know lists (\pntext); kNumbering the list's description
// (\pn), of which only the bullet level is read.
enum class Dest { kText, kSkip, kFontTable, kColorTable, kPicture, kNumberText, kNumbering };

// Paragraph settings in force, lengths in points. FinishParagraph copies them into the paragraph
// being ended, so they carry over to the next paragraph until \pard resets them.
struct ParaFormat {
  RichAlign align = RichAlign::kLeft;
  double left = 0, right = 0, first = 0, before = 0, after = 0;
  std::vector<RichTabStop> tabs;
  // The kind set by \tqr, \tqc or \tqdec, waiting for the \tx or \tb that gives the position.
  RichTabStop::Kind next_tab = RichTabStop::Kind::kLeft;
  bool bullet = false;
};

// What a group inherits and can change: Open() pushes a copy and Close() drops it, so a format set
// inside braces ends with them.
struct State {
  Dest dest = Dest::kText;
  RichCharFormat format;
  ParaFormat para;
  int uc = 1;  // characters that stand in for each \u
};

enum class PictureKind { kNone, kPng, kJpeg, kOther };

// Collects one \pict group: ControlWord sets the kind and sizes, Byte and \bin fill the bytes, and
// FinishPicture turns the result into an inline. A goal of 0 means none was given.
struct Picture {
  PictureKind kind = PictureKind::kNone;
  std::string bytes;
  int half = -1;  // a pending high nibble
  double width_goal = 0, height_goal = 0;  // twips
  double scale_x = 100, scale_y = 100;
};

// 20 twips make a point, so \deftab720 gives 36 points.
constexpr double kTwip = 1.0 / 20;  // points

// Good for one Read(), which moves the document out. It holds only a view of the input, so the
// text must outlive the reader.
class Reader {
 public:
  explicit Reader(std::string_view rtf) : in_(rtf) {}

  RichDocument Read() {
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == '{') {
        ++pos_;
        Open();
      } else if (c == '}') {
        ++pos_;
        // The document's group keeps the format its last paragraph ends in.
        if (stack_.size() == 1) base_ = stack_.back();
        Close();
        if (stack_.empty()) break;  // the document's group is closed
      } else if (c == '\\') {
        ControlSequence();
      } else if (c == '\r' || c == '\n') {
        ++pos_;
      } else {
        ++pos_;
        if (skip_ > 0) {
          --skip_;
          continue;
        }
        Byte(static_cast<unsigned char>(c));
      }
    }
    // Text after the last \par is the last paragraph.
    if (!para_.items.empty() || doc_.paragraphs.empty()) FinishParagraph();
    return std::move(doc_);
  }

 private:
  // The innermost open group's state, or base_ outside all groups. The reference into stack_ is
  // valid only until the next push or pop.
  State& Top() { return stack_.empty() ? base_ : stack_.back(); }

  void Open() {
    if (static_cast<int>(stack_.size()) >= kMaxRtfDepth) throw ERichTextError(kRichTextError);
    State copy = Top();  // Top() may refer into the stack that grows
    stack_.push_back(std::move(copy));
    skip_ = 0;
    if (Top().dest == Dest::kPicture) Top().dest = Dest::kSkip;  // groups inside a picture
    group_start_ = true;
  }

  void Close() {
    if (stack_.empty()) return;
    const Dest dest = stack_.back().dest;
    // The depth must also match the one noted at \pict, so that only the group holding that word
    // completes the picture.
    const bool picture_group = dest == Dest::kPicture && picture_owner_ == stack_.size();
    // A last font name without its closing ";" is still entered. After a ";" the name is empty and
    // nothing happens.
    if (dest == Dest::kFontTable && font_name_.size() > 0) CommitFont();
    stack_.pop_back();
    skip_ = 0;
    group_start_ = false;
    // Runs after the pop, so the picture's inline takes the character format of the group around
    // it.
    if (picture_group) FinishPicture();
  }

  // --- control words --------------------------------------------------------

  void ControlSequence() {
    // Reads one backslash sequence: a non-letter is a one-character symbol, while letters form a
    // word with an optional signed number.
    ++pos_;  // the backslash
    if (pos_ >= in_.size()) return;
    const char c = in_[pos_];
    if (!IsLetter(c)) {
      ++pos_;
      ControlSymbol(c);
      group_start_ = false;
      return;
    }
    const std::size_t start = pos_;
    while (pos_ < in_.size() && IsLetter(in_[pos_]) && pos_ - start < 32) ++pos_;
    const std::string_view word = in_.substr(start, pos_ - start);
    std::optional<long> param;
    if (pos_ < in_.size() && (in_[pos_] == '-' || IsDigit(in_[pos_]))) {
      const std::size_t p0 = pos_;
      if (in_[pos_] == '-') ++pos_;
      while (pos_ < in_.size() && IsDigit(in_[pos_]) && pos_ - p0 < 11) ++pos_;
      long v = 0;
      const auto res = std::from_chars(in_.data() + p0, in_.data() + pos_, v);
      // A lone "-" or a number too large for long leaves param empty, as if none had been written.
      if (res.ec == std::errc()) param = v;
      while (pos_ < in_.size() && IsDigit(in_[pos_])) ++pos_;  // digits beyond any sensible value
    }
    // One space belongs to the control word as its delimiter; a second one is text.
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
    const bool first = group_start_;
    group_start_ = false;
    // Handled before anything else, since the raw bytes may contain braces and backslashes that
    // must not be parsed, even in a skipped group.
    if (word == "bin") {
      // Binary data: that many bytes, taken as they are.
      const std::size_t n = param && *param > 0 ? static_cast<std::size_t>(*param) : 0;
      // A length beyond the end of the input is cut to what is left.
      const std::size_t take = std::min(n, in_.size() - pos_);
      if (Top().dest == Dest::kPicture) picture_.bytes.append(in_.substr(pos_, take));
      pos_ += take;
      return;
    }
    if (skip_ > 0) {
      --skip_;
      return;
    }
    ControlWord(word, param, first);
  }

  void ControlSymbol(char c) {
    switch (c) {
      case '\\': case '{': case '}':
        if (skip_ > 0) { --skip_; return; }
        Char(static_cast<unsigned char>(c));
        return;
      case '\'': {
        // Two hexadecimal digits: a byte of the code page.
        int v = 0, digits = 0;
        // The digits are consumed before skip_ is looked at, otherwise a skipped \'e9 would leave
        // "e9" behind as text. When kept, e9 gives 14 * 16 + 9 = 233.
        while (digits < 2 && pos_ < in_.size() && HexValue(in_[pos_]) >= 0) {
          v = v * 16 + HexValue(in_[pos_++]);
          ++digits;
        }
        if (skip_ > 0) { --skip_; return; }
        if (digits > 0) Byte(static_cast<unsigned char>(v));
        return;
      }
      case '*':
        // An optional destination: skipped unless its control word is known.
        if (stack_.empty() || Top().dest == Dest::kSkip) return;
        // Needed because ControlSequence clears group_start_ after every symbol; this flag lets
        // the word after \* still name a destination.
        optional_destination_ = true;
        return;
      case '~': Char(0xA0); return;
      case '_': Char(0x2011); return;
      case '-': return;  // optional hyphen
      case '\r': case '\n':  // "\" at a line end is \par
        if (Top().dest == Dest::kText) FinishParagraph();
        return;
      default: return;
    }
  }

  // Tries the word as a destination first, then hands it to the current destination, and only in
  // document text reads it as a setting, character or format. Unknown words fall through without
  // effect.
  void ControlWord(std::string_view w, std::optional<long> p, bool first_in_group) {
    State& s = Top();
    const bool optional = optional_destination_;
    optional_destination_ = false;
    const long n = p.value_or(0);
    // Toggles: \b and \b1 switch on, \b0 switches off.
    const bool on = !p || *p != 0;

    // Destinations.
    if (first_in_group || optional) {
      Dest d = Dest::kText;
      bool known = true;
      if (w == "fonttbl") {
        d = Dest::kFontTable;
      } else if (w == "colortbl") {
        d = Dest::kColorTable;
        colors_.clear();
        color_ = {0, 0, 0, false};
      } else if (w == "pict") {
        d = Dest::kPicture;
        picture_ = Picture{};
        picture_owner_ = stack_.size();
      } else if (w == "pntext") {
        d = Dest::kNumberText;
      } else if (w == "pn") {
        d = Dest::kNumbering;
        numbering_owner_ = stack_.size();
      } else if (w == "shppict" || w == "fldrslt") {
        d = s.dest;  // their contents are shown
      } else if (IsSkippedDestination(w) || optional) {
        // Groups nested in this one inherit kSkip, so the whole destination is passed over up to
        // its closing brace.
        d = Dest::kSkip;
      } else {
        // An ordinary word that merely comes first, as \b does in "{\b text}", goes on to the
        // handling below.
        known = false;
      }
      if (known) {
        // Skipping is sticky: a destination word inside a skipped group cannot make its contents
        // visible again.
        if (s.dest != Dest::kSkip) s.dest = d;
        return;
      }
    }
    if (s.dest == Dest::kSkip) return;
    if (s.dest == Dest::kNumbering) {
      // The bullet belongs to the paragraph format of the group around \pn.
      if (w == "pnlvlblt" && numbering_owner_ >= 1 && numbering_owner_ <= stack_.size()) {
        (numbering_owner_ >= 2 ? stack_[numbering_owner_ - 2] : base_).para.bullet = true;
      }
      return;
    }
    if (s.dest == Dest::kFontTable) {
      // The name that follows is entered under this index when CommitFont runs.
      if (w == "f") font_index_ = n;
      return;
    }
    if (s.dest == Dest::kColorTable) {
      if (w == "red") color_.r = Clamp8(n);
      if (w == "green") color_.g = Clamp8(n);
      if (w == "blue") color_.b = Clamp8(n);
      if (w == "red" || w == "green" || w == "blue") color_.set = true;
      return;
    }
    if (s.dest == Dest::kPicture) {
      if (w == "pngblip") picture_.kind = PictureKind::kPng;
      else if (w == "jpegblip") picture_.kind = PictureKind::kJpeg;
      else if (w == "emfblip" || w == "wmetafile" || w == "dibitmap" || w == "wbitmap" || w == "macpict" ||
               w == "pmmetafile")
        picture_.kind = PictureKind::kOther;
      else if (w == "picwgoal") picture_.width_goal = std::max(0L, n);
      else if (w == "pichgoal") picture_.height_goal = std::max(0L, n);
      else if (w == "picscalex") picture_.scale_x = std::clamp(n, 1L, 10000L);
      else if (w == "picscaley") picture_.scale_y = std::clamp(n, 1L, 10000L);
      return;
    }

    // Document settings.
    if (w == "deff") { default_font_ = n; return; }
    if (w == "deftab") { if (n > 0) doc_.default_tab = n * kTwip; return; }
    if (w == "uc") { s.uc = static_cast<int>(std::clamp(n, 0L, 16L)); return; }
    if (w == "u") {
      Char(static_cast<char16_t>(n < 0 ? n + 65536 : n));
      skip_ = s.uc;
      return;
    }

    // Special characters.
    if (w == "par" || w == "sect") { FinishParagraph(); return; }
    if (w == "line") { Char(kLineBreak); return; }
    if (w == "tab") { Char(u'\t'); return; }
    if (w == "emdash") { Char(0x2014); return; }
    if (w == "endash") { Char(0x2013); return; }
    if (w == "bullet") { Char(0x2022); return; }
    if (w == "lquote") { Char(0x2018); return; }
    if (w == "rquote") { Char(0x2019); return; }
    if (w == "ldblquote") { Char(0x201C); return; }
    if (w == "rdblquote") { Char(0x201D); return; }
    if (w == "emspace") { Char(0x2003); return; }
    if (w == "enspace") { Char(0x2002); return; }
    if (w == "qmspace") { Char(0x2005); return; }

    // Character formats.
    if (w == "plain") { s.format = DefaultFormat(); return; }
    if (w == "f") {
      // An index the font table lacks leaves the family as it was.
      if (auto it = fonts_.find(n); it != fonts_.end()) s.format.family = it->second;
      return;
    }
    // The number is in half-points: \fs24 is 12 points. Zero and negative sizes are ignored, and
    // the largest result is 1638 points.
    if (w == "fs") { if (n > 0) s.format.size = std::min(n, 3276L) / 2.0; return; }
    if (w == "b") { s.format.bold = on; return; }
    if (w == "i") { s.format.italic = on; return; }
    if (w == "ulnone") { s.format.underline = false; return; }
    if (w == "ul" || w == "uld" || w == "uldb" || w == "uldash" || w == "ulth" || w == "ulw" || w == "ulwave") {
      s.format.underline = on;
      return;
    }
    if (w == "strike" || w == "striked") { s.format.strike_out = on; return; }
    if (w == "cf") {
      // Index 0 and indexes past the table give 0, the value an entry without components also has.
      s.format.color = n > 0 && static_cast<std::size_t>(n) < colors_.size() ? colors_[static_cast<std::size_t>(n)] : 0;
      return;
    }

    // Paragraph formats.
    ParaFormat& pf = s.para;
    if (w == "pard") { pf = ParaFormat{}; return; }
    if (w == "ql") { pf.align = RichAlign::kLeft; return; }
    if (w == "qr") { pf.align = RichAlign::kRight; return; }
    if (w == "qc") { pf.align = RichAlign::kCenter; return; }
    if (w == "qj") { pf.align = RichAlign::kJustify; return; }
    if (w == "li") { pf.left = Twips(n); return; }
    if (w == "ri") { pf.right = Twips(n); return; }
    // May be negative, which gives a hanging first line; only the spacing before and after is held
    // at zero or more.
    if (w == "fi") { pf.first = Twips(n); return; }
    if (w == "sb") { pf.before = std::max(0.0, Twips(n)); return; }
    if (w == "sa") { pf.after = std::max(0.0, Twips(n)); return; }
    if (w == "tqr") { pf.next_tab = RichTabStop::Kind::kRight; return; }
    if (w == "tqc") { pf.next_tab = RichTabStop::Kind::kCenter; return; }
    if (w == "tqdec") { pf.next_tab = RichTabStop::Kind::kDecimal; return; }
    if (w == "tx" || w == "tb") {
      if (n > 0 && pf.tabs.size() < 64) {
        pf.tabs.push_back({Twips(n), pf.next_tab});
        // Stops may be written in any order, but the paragraph gets them by ascending position.
        std::sort(pf.tabs.begin(), pf.tabs.end(),
                  [](const RichTabStop& a, const RichTabStop& b) { return a.position < b.position; });
      }
      // A kind applies to one stop only and is used up even if that stop was not added.
      pf.next_tab = RichTabStop::Kind::kLeft;
      return;
    }
  }

  static bool IsSkippedDestination(std::string_view w) {
    static const std::string_view kSkipped[] = {
        "stylesheet", "info", "header", "footer", "headerl", "headerr", "headerf", "footerl", "footerr",
        "footerf", "footnote", "fldinst", "nonshppict", "object", "listtable", "listoverridetable",
        "rsidtbl", "generator", "xmlnstbl", "themedata", "colorschememapping", "latentstyles", "datastore",
        "pgdsctbl", "filetbl", "revtbl", "annotation", "atnid", "atnauthor", "bkmkstart", "bkmkend",
        "comment", "company", "author", "operator", "title", "subject", "keywords", "doccomm", "template"};
    return std::find(std::begin(kSkipped), std::end(kSkipped), w) != std::end(kSkipped);
  }

  // --- text -----------------------------------------------------------------

  // A byte of text in the code page (Windows-1252).
  void Byte(unsigned char b) {
    // The destination decides what a byte means: visible text, part of a font name, the end of a
    // colour entry, or a hexadecimal digit of a picture.
    switch (Top().dest) {
      case Dest::kText:
      case Dest::kNumberText: Char(zet::Cp1252ToWideChar(b)); return;
      case Dest::kFontTable:
        if (b == ';') {
          CommitFont();
        } else {
          font_name_ += zet::Cp1252ToWideChar(b);
        }
        return;
      case Dest::kColorTable:
        if (b == ';') {
          // Packed as 0xRRGGBB: red 255, green 128, blue 0 gives 0xFF8000. An entry with no colour
          // words is stored as 0 but still takes up an index.
          colors_.push_back(color_.set ? (color_.r << 16) | (color_.g << 8) | color_.b : 0);
          color_ = {0, 0, 0, false};
        }
        return;
      case Dest::kPicture:
        if (HexValue(static_cast<char>(b)) >= 0) {
          const int v = HexValue(static_cast<char>(b));
          // The first digit waits here for the second: "8" then "9" gives 8 * 16 + 9 = 137. Other
          // characters between them are ignored.
          if (picture_.half < 0) {
            picture_.half = v;
          } else {
            picture_.bytes.push_back(static_cast<char>(picture_.half * 16 + v));
            picture_.half = -1;
          }
        }
        return;
      case Dest::kSkip:
      case Dest::kNumbering: return;
    }
  }

  void Char(char16_t c) {
    if (Top().dest != Dest::kText && Top().dest != Dest::kNumberText) {
      if (Top().dest == Dest::kFontTable && c != u';') font_name_ += c;
      return;
    }
    std::vector<RichInline>& items = Top().dest == Dest::kNumberText ? number_text_ : para_.items;
    // Text grows the last run while the format stays the same; a picture or a change of format
    // starts a new one.
    if (items.empty() || items.back().picture || items.back().format != Top().format) {
      items.push_back(RichInline{{}, Top().format, nullptr});
    }
    items.back().text.push_back(c);
  }

  void FinishParagraph() {
    const ParaFormat& pf = Top().para;
    // A bullet is drawn from the paragraph format; the number text stands
    // for any other kind of list.
    para_.bullet = pf.bullet;
    // With a bullet the number text is dropped, or the mark would show twice.
    if (!pf.bullet && !number_text_.empty()) {
      std::vector<RichInline>& items = para_.items;
      // The last number run joins the first text run if their formats match, keeping one run per
      // stretch of equal format.
      if (!items.empty() && !items.front().picture && !number_text_.back().picture &&
          items.front().format == number_text_.back().format) {
        items.front().text.insert(0, number_text_.back().text);
        number_text_.pop_back();
      }
      items.insert(items.begin(), number_text_.begin(), number_text_.end());
    }
    // Cleared even when unused, so it cannot turn up in the next paragraph.
    number_text_.clear();
    para_.align = pf.align;
    para_.left_indent = pf.left;
    para_.right_indent = pf.right;
    para_.first_indent = pf.first;
    para_.space_before = pf.before;
    para_.space_after = pf.after;
    para_.tabs = pf.tabs;
    // Recorded separately because an empty paragraph has no run to take a format from.
    para_.mark_format = Top().format;
    doc_.paragraphs.push_back(std::move(para_));
    para_ = RichParagraph{};
  }

  void CommitFont() {
    std::u16string name = font_name_;
    while (!name.empty() && (name.back() == u' ' || name.back() == u';')) name.pop_back();
    while (!name.empty() && name.front() == u' ') name.erase(name.begin());
    // Names that are empty after trimming are not entered, and a full table accepts no more.
    if (!name.empty() && fonts_.size() < 4096) fonts_[font_index_] = zet::WideToUtf8(name);
    font_name_.clear();
    // Tested as each font is entered, so \deff has to come before the font table to take effect
    // here.
    if (font_index_ == default_font_ && fonts_.count(font_index_) != 0) {
      // The document's text starts in its default font.
      base_.format.family = fonts_[font_index_];
      // The document's group copied its state before the font was known, so it is updated too;
      // groups opened later inherit the family from it.
      if (!stack_.empty()) stack_.front().format.family = base_.format.family;
    }
  }

  RichCharFormat DefaultFormat() const {
    RichCharFormat f;
    if (auto it = fonts_.find(default_font_); it != fonts_.end()) f.family = it->second;
    return f;
  }

  void FinishPicture() {
    // Other picture formats are recognised only so that they can be left out.
    if (picture_.kind != PictureKind::kPng && picture_.kind != PictureKind::kJpeg) return;
    auto image = std::make_shared<RichImage>();
    try {
      *image = picture_.kind == PictureKind::kPng ? DecodePng(picture_.bytes) : DecodeJpeg(picture_.bytes);
    } catch (const ERichTextError&) {
      return;  // a picture that cannot be read is left out
    }
    auto pic = std::make_shared<RichPicture>();
    // The shown size: the goal size in twips, else the pixels at 96 dpi;
    // then the scale in percent.
    pic->width = picture_.width_goal > 0 ? picture_.width_goal * kTwip : image->width * 0.75;
    pic->height = picture_.height_goal > 0 ? picture_.height_goal * kTwip : image->height * 0.75;
    // A goal of 1440 twips is 72 points, as are 96 pixels without a goal; \picscalex50 turns
    // either into 36.
    pic->width *= picture_.scale_x / 100;
    pic->height *= picture_.scale_y / 100;
    // The pointer is given away only now, as the sizes above still read the image's pixels.
    pic->image = std::move(image);
    pic->format = picture_.kind == PictureKind::kPng ? RichPictureFormat::kPng : RichPictureFormat::kJpeg;
    // The encoded bytes are kept beside the decoded image. They can be moved because picture_ is
    // reset below.
    pic->data = std::move(picture_.bytes);
    para_.items.push_back(RichInline{{}, Top().format, std::move(pic)});
    picture_ = Picture{};
  }

  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // Keeps a component within one byte, so that it cannot spill into its neighbours when packed.
  static std::uint32_t Clamp8(long v) { return static_cast<std::uint32_t>(std::clamp(v, 0L, 255L)); }
  // Limits lengths to 50,000 points either way.
  static double Twips(long v) { return std::clamp(v, -1000000L, 1000000L) * kTwip; }

  std::string_view in_;
  std::size_t pos_ = 0;
  // The state outside all groups. Read() saves the document group's state here before closing it,
  // so the final FinishParagraph still sees its formats.
  State base_;
  std::vector<State> stack_;
  int skip_ = 0;
  bool group_start_ = false;
  bool optional_destination_ = false;
  RichDocument doc_;
  RichParagraph para_;
  std::map<long, std::string> fonts_;
  long font_index_ = 0;
  long default_font_ = 0;
  std::u16string font_name_;
  std::vector<std::uint32_t> colors_;
  struct {
    std::uint32_t r, g, b;
    bool set;
  } color_{0, 0, 0, false};
  Picture picture_;
  // The stack depth at which \pict was read; numbering_owner_ is the same for \pn.
  std::size_t picture_owner_ = 0;
  std::size_t numbering_owner_ = 0;
  // Runs from \pntext, held apart until FinishParagraph knows whether the paragraph has a bullet.
  std::vector<RichInline> number_text_;
};

// Each line becomes a paragraph with a single run in the default format; a blank line becomes a
// paragraph without runs.
RichDocument PlainText(std::string_view bytes) {
  const std::u16string text = zet::DecodeText(bytes);
  RichDocument doc;
  RichParagraph para;
  const auto finish = [&] {
    doc.paragraphs.push_back(std::move(para));
    para = RichParagraph{};
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      // CR LF counts as one line end, while a lone CR or LF also ends a paragraph.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      finish();
      continue;
    }
    if (para.items.empty()) para.items.push_back(RichInline{});
    para.items.back().text.push_back(c);
  }
  // A line end at the very end adds no empty paragraph, yet empty input still gives one.
  if (!para.items.empty() || doc.paragraphs.empty()) finish();
  return doc;
}

}  // namespace

RichDocument ReadRtf(std::string_view rtf) {
  // The signature must be the very first characters: even a leading space makes the whole input
  // plain text.
  if (rtf.substr(0, 5) != "{\\rtf") return PlainText(rtf);
  return Reader(rtf).Read();
}

}  // namespace zetrichtext
