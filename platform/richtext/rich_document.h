// The document model of rich text: paragraphs of runs of formatted text and
// inline pictures, as the letterhead's RTF describes them.
//
// Lengths are points (1/72 inch); the layout (rich_layout.h) turns them
// into pixels at 96 dpi. A run's text is UTF-16 and may hold tabs (U+0009)
// and line breaks inside the paragraph (U+2028). The model is plain data:
// the reader (rtf_reader.h) builds it, the layout reads it, and a writer
// of RTF may build one in its turn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/richtext/picture_decoder.h"

namespace zetrichtext {

inline constexpr char16_t kLineBreak = u'\u2028';

struct RichCharFormat {
  std::string family = "Arial";  // UTF-8, as the font table names it
  double size = 12;              // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
  std::uint32_t color = 0;  // 0xRRGGBB
  bool operator==(const RichCharFormat&) const = default;
};

enum class RichAlign { kLeft, kRight, kCenter, kJustify };

struct RichTabStop {
  enum class Kind { kLeft, kRight, kCenter, kDecimal };
  double position = 0;  // points from the paragraph's left indent
  Kind kind = Kind::kLeft;
};

enum class RichPictureFormat { kPng, kJpeg };

// A picture placed in the text: its decoded pixels (shared, never changed),
// the size it is shown at, and the picture file as the text stores it, so a
// writer puts back the same bytes it was given.
struct RichPicture {
  std::shared_ptr<const RichImage> image;
  double width = 0;   // points
  double height = 0;  // points
  RichPictureFormat format = RichPictureFormat::kPng;
  std::string data;  // the PNG or JPEG file
};

// A stretch of text in one format, or one picture.
struct RichInline {
  std::u16string text;     // empty for a picture
  RichCharFormat format;   // the text's; for a picture, the surrounding text's
  std::shared_ptr<const RichPicture> picture;
};

struct RichParagraph {
  RichAlign align = RichAlign::kLeft;
  double left_indent = 0;
  double right_indent = 0;
  double first_indent = 0;  // of the first line, relative to left_indent
  double space_before = 0;
  double space_after = 0;
  std::vector<RichTabStop> tabs;  // ascending positions
  // A bullet stands at the start of the first line (left_indent +
  // first_indent), and the text follows at the next tab stop; a negative
  // first indent makes left_indent that stop.
  bool bullet = false;
  std::vector<RichInline> items;
  // The format of the paragraph mark: the height of an empty paragraph.
  RichCharFormat mark_format;
};

struct RichDocument {
  std::vector<RichParagraph> paragraphs;
  double default_tab = 36;  // points between default tab stops
};

inline constexpr char16_t kBullet = u'\u2022';

// True when the document has neither a picture nor any character but
// blanks, tabs and line breaks: a letterhead that holds only a logo is
// not empty.
inline bool IsBlankDocument(const RichDocument& document) {
  for (const RichParagraph& p : document.paragraphs) {
    for (const RichInline& in : p.items) {
      if (in.picture) return false;
      for (char16_t c : in.text) {
        if (c > u' ' && c != kLineBreak) return false;
      }
    }
  }
  return true;
}

}  // namespace zetrichtext
