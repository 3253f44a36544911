// The RTF writer: two passes, one collecting the fonts and colours the
// document uses, one writing the text.
#include "platform/richtext/rtf_writer.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "platform/text/codepage.h"

namespace zetrichtext {

namespace {

long Twips(double points) { return std::lround(points * 20); }

// Collect fills the font and colour tables before anything is written, because the header lists
// them and every run refers to them by position. The tables must not change after that. Write
// moves the buffer out and Collect appends to its tables, so one object serves for one call.
class Writer {
 public:
  explicit Writer(const RichDocument& doc) : doc_(doc) {}

  std::string Write() {
    Collect();
    out_ = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\\deftab" + std::to_string(std::max(1L, Twips(doc_.default_tab)));
    out_ += "\r\n{\\fonttbl";
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
      out_ += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
      // Names pass through Text so that braces and non-ASCII letters are escaped. A semicolon ends
      // a font entry, so one inside a name would cut the entry short.
      std::u16string name = zet::Utf8ToWide(fonts_[i]);
      name.erase(std::remove(name.begin(), name.end(), u';'), name.end());
      Text(name);
      out_ += ";}";
    }
    // The lone semicolon is entry 0, the automatic colour, so the collected colours start at
    // number 1.
    out_ += "}\r\n{\\colortbl ;";
    // Colours are held as 0xRRGGBB: 0xFF8000 becomes \red255\green128\blue0.
    for (std::uint32_t c : colors_) {
      out_ += "\\red" + std::to_string((c >> 16) & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
              std::to_string(c & 0xFF) + ";";
    }
    out_ += "}\r\n";
    for (std::size_t i = 0; i < doc_.paragraphs.size(); ++i) {
      Paragraph(doc_.paragraphs[i], i + 1 == doc_.paragraphs.size());
    }
    out_ += "}\r\n";
    return std::move(out_);
  }

 private:
  // Has to visit every format that Format may later write. A family it missed would get an index
  // past the end of the font table. The linear search keeps each family and colour once.
  void Collect() {
    fonts_.push_back("Arial");  // \deff0: what a run without \f would show
    const auto use = [&](const RichCharFormat& f) {
      if (std::find(fonts_.begin(), fonts_.end(), f.family) == fonts_.end()) fonts_.push_back(f.family);
      if (f.color != 0 && std::find(colors_.begin(), colors_.end(), f.color) == colors_.end()) {
        colors_.push_back(f.color);
      }
    };
    for (const RichParagraph& p : doc_.paragraphs) {
      use(p.mark_format);
      for (const RichInline& in : p.items) use(in.format);
    }
  }

  void Paragraph(const RichParagraph& p, bool last) {
    // \pard resets the paragraph format, which is why zero indents and spacings can be left out
    // below and nothing carries over from the paragraph before.
    out_ += "\\pard";
    switch (p.align) {
      case RichAlign::kLeft: out_ += "\\ql"; break;
      case RichAlign::kRight: out_ += "\\qr"; break;
      case RichAlign::kCenter: out_ += "\\qc"; break;
      case RichAlign::kJustify: out_ += "\\qj"; break;
    }
    Number("li", p.left_indent);
    Number("ri", p.right_indent);
    Number("fi", p.first_indent);
    Number("sb", p.space_before);
    Number("sa", p.space_after);
    // The kind word applies to the \tx that follows it, so it must come first; a left tab is the
    // default and needs none.
    for (const RichTabStop& t : p.tabs) {
      switch (t.kind) {
        case RichTabStop::Kind::kLeft: break;
        case RichTabStop::Kind::kRight: out_ += "\\tqr"; break;
        case RichTabStop::Kind::kCenter: out_ += "\\tqc"; break;
        case RichTabStop::Kind::kDecimal: out_ += "\\tqdec"; break;
      }
      out_ += "\\tx" + std::to_string(Twips(t.position));
    }
    if (p.bullet) {
      // The bullet takes the format of the first text run, so it matches the words beside it;
      // pictures are passed over.
      const RichCharFormat& f = FirstTextFormat(p);
      out_ += "{\\pntext";
      Format(f);
      out_ += "\\'95\\tab}{\\*\\pn\\pnlvlblt\\pnf" + std::to_string(FontIndex(f.family)) +
              "\\pnindent0{\\pntxtb\\'95}}";
    }
    out_ += "\r\n";
    bool has_text = false;
    for (const RichInline& in : p.items) {
      // \plain switches off what the previous run set, so Format needs to name only the attributes
      // that are on.
      out_ += "\\plain";
      Format(in.format);
      if (in.picture) {
        Picture(*in.picture);
        has_text = true;
        continue;
      }
      // This space ends the last control word and is not part of the text. Without it a run "12"
      // after \fs20 would be read as \fs2012.
      out_ += ' ';
      Text(in.text);
      // An empty run does not count as text, so a last paragraph made only of such runs still gets
      // its \par.
      has_text = has_text || !in.text.empty();
    }
    // The paragraph mark's format gives an empty paragraph its height.
    out_ += "\\plain";
    Format(p.mark_format);
    if (!last || !has_text) out_ += "\\par";
    out_ += "\r\n";
  }

  static const RichCharFormat& FirstTextFormat(const RichParagraph& p) {
    for (const RichInline& in : p.items) {
      if (!in.picture) return in.format;
    }
    return p.mark_format;
  }

  void Number(const char* word, double points) {
    const long v = Twips(points);
    // The test follows the rounding, so 0.02 points (0.4 twips) writes nothing.
    if (v != 0) out_ += "\\" + std::string(word) + std::to_string(v);
  }

  std::size_t FontIndex(const std::string& family) const {
    return static_cast<std::size_t>(std::find(fonts_.begin(), fonts_.end(), family) - fonts_.begin());
  }

  void Format(const RichCharFormat& f) {
    out_ += "\\f" + std::to_string(FontIndex(f.family));
    // \fs counts half points: 10.5 points give \fs21. The lower bound keeps a zero or tiny size
    // from becoming \fs0.
    out_ += "\\fs" + std::to_string(std::max(1L, std::lround(f.size * 2)));
    if (f.bold) out_ += "\\b";
    if (f.italic) out_ += "\\i";
    if (f.underline) out_ += "\\ul";
    if (f.strike_out) out_ += "\\strike";
    if (f.color != 0) {
      const auto at = std::find(colors_.begin(), colors_.end(), f.color) - colors_.begin();
      // Entry 0 is the automatic colour, so the first collected colour is \cf1. Colour 0 gets no
      // \cf and stays automatic after \plain.
      out_ += "\\cf" + std::to_string(at + 1);
    }
  }

  void Picture(const RichPicture& pic) {
    out_ += "{\\pict";
    out_ += pic.format == RichPictureFormat::kPng ? "\\pngblip" : "\\jpegblip";
    // The pixel size is written only when a decoded image is present; the shown size below does
    // not depend on it.
    if (pic.image) {
      out_ += "\\picw" + std::to_string(pic.image->width) + "\\pich" + std::to_string(pic.image->height);
    }
    out_ += "\\picwgoal" + std::to_string(std::max(1L, Twips(pic.width))) + "\\pichgoal" +
            std::to_string(std::max(1L, Twips(pic.height)));
    static const char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < pic.data.size(); ++i) {
      // Breaks the line after every 64 bytes, or 128 digits. The break at i = 0 also ends
      // \pichgoal, whose number would otherwise swallow the first hex digits.
      if (i % 64 == 0) out_ += "\r\n";
      const auto b = static_cast<unsigned char>(pic.data[i]);
      out_ += kHex[b >> 4];
      out_ += kHex[b & 15];
    }
    out_ += "}";
  }

  void Text(std::u16string_view text) {
    for (const char16_t c : text) {
      if (c == u'\\' || c == u'{' || c == u'}') {
        out_ += '\\';
        out_ += static_cast<char>(c);
      } else if (c == u'\t') {
        // The trailing space belongs to the control word, so a letter that follows cannot extend
        // its name.
        out_ += "\\tab ";
      } else if (c == kLineBreak) {
        out_ += "\\line ";
      } else if (c >= 0x20 && c < 0x7F) {
        out_ += static_cast<char>(c);
      } else if (c < 0x20 || c == 0x7F) {
        // Control characters have no place in the text.
      } else {
        unsigned char byte = 0;
        // The five bytes 1252 leaves undefined stand for control
        // characters: those go as Unicode too.
        if (c >= 0xA0 && zet::WideCharToCp1252(c, &byte)) {
          Hex(byte);
        } else if (c > 0xFF && zet::WideCharToCp1252(c, &byte) && byte >= 0x80) {
          Hex(byte);
        } else {
          const int n = c > 0x7FFF ? static_cast<int>(c) - 0x10000 : static_cast<int>(c);
          out_ += "\\u" + std::to_string(n) + "?";
        }
      }
    }
  }

  void Hex(unsigned char byte) {
    static const char kHex[] = "0123456789abcdef";
    // The escape has no delimiter and is always two digits, so the high digit is written even when
    // it is zero.
    out_ += "\\'";
    out_ += kHex[byte >> 4];
    out_ += kHex[byte & 15];
  }

  // Held by reference, so the document must outlive the writer.
  const RichDocument& doc_;
  std::vector<std::string> fonts_;
  std::vector<std::uint32_t> colors_;
  std::string out_;
};

}  // namespace

std::string WriteRtf(const RichDocument& document) { return Writer(document).Write(); }

}  // namespace zetrichtext
