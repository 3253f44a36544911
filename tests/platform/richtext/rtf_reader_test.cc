// Reading rich text: formats, destinations, characters, pictures, and
// damaged input.
#include "platform/richtext/rtf_reader.h"

#include <gtest/gtest.h>

#include "platform/richtext/richtext_error.h"
#include "platform/text/codepage.h"

namespace zetrichtext {
namespace {

// A compact picture of a document: paragraphs separated by "|", runs as
// [text] with their format's marks (b i u s, family, size, #colour), the
// paragraph's alignment and indents first.
std::string Describe(const RichDocument& doc) {
  std::string out;
  for (const RichParagraph& p : doc.paragraphs) {
    // Every paragraph writes at least its alignment letter, so the text is empty only before the
    // first one and no separator is lost, not even after an empty paragraph.
    if (!out.empty()) out += " | ";
    // Indexed by the enum's numeric value, so the letters must stay in the order in which
    // RichAlign declares its values.
    static const char* kAlign[] = {"L", "R", "C", "J"};
    out += kAlign[static_cast<int>(p.align)];
    // All three indents appear as soon as one is set. The casts cut to whole points, so the
    // expected texts cannot show a difference of a fraction.
    if (p.left_indent != 0 || p.right_indent != 0 || p.first_indent != 0) {
      out += " li" + std::to_string(static_cast<int>(p.left_indent)) + " ri" +
             std::to_string(static_cast<int>(p.right_indent)) + " fi" + std::to_string(static_cast<int>(p.first_indent));
    }
    if (p.space_before != 0 || p.space_after != 0) {
      out += " sb" + std::to_string(static_cast<int>(p.space_before)) + " sa" +
             std::to_string(static_cast<int>(p.space_after));
    }
    for (const RichTabStop& t : p.tabs) {
      // The index picks one letter by the numeric value of the stop's kind, as in tab72A for a
      // left stop and tab216B for a right one.
      out += " tab" + std::to_string(static_cast<int>(t.position)) + "ABCD"[static_cast<int>(t.kind)];
    }
    for (const RichInline& in : p.items) {
      if (in.picture) {
        out += " <picture " + std::to_string(in.picture->image->width) + "x" +
               std::to_string(in.picture->image->height) + " " + std::to_string(static_cast<int>(in.picture->width)) +
               "x" + std::to_string(static_cast<int>(in.picture->height)) + "pt>";
        // A picture is described by its pixel size and its size in points; its character format is
        // left out.
        continue;
      }
      const RichCharFormat& f = in.format;
      std::string marks = std::string(f.bold ? "b" : "") + (f.italic ? "i" : "") + (f.underline ? "u" : "") +
                          (f.strike_out ? "s" : "");
      // The size is doubled to half-points, the unit of \\fs, so 12 points read as 24. The colour
      // is printed in decimal and left out when it is 0, so black and the automatic colour look
      // the same here.
      out += " [" + zet::WideToUtf8(in.text) + "]" + marks + "{" + f.family + " " +
             std::to_string(static_cast<int>(f.size * 2)) + (f.color != 0 ? " #" + std::to_string(f.color) : "") + "}";
    }
  }
  return out;
}

TEST(RtfReader, TableOfCases) {
  struct Case {
    const char* name;
    const char* rtf;
    // The exact output of Describe. Colours have red in the high byte: 16711680 is 0xFF0000, red,
    // and 255 is blue.
    const char* described;
  };
  const Case cases[] = {
      {"fonts and sizes",
       R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\froman\fcharset0 Times New Roman;}}Plain \f1\fs36 Big\par})",
       "L [Plain ]{Arial 24} [Big]{Times New Roman 36}"},
      {"styles on and off",
       R"({\rtf1{\fonttbl\f0 Arial;}\b bold\b0  \i it\i0  \ul un\ulnone  \strike st\strike0 \par})",
       "L [bold]b{Arial 24} [ ]{Arial 24} [it]i{Arial 24} [ ]{Arial 24} [un]u{Arial 24} [ ]{Arial 24} [st]s{Arial 24}"},
      {"groups restore formats",
       R"({\rtf1{\fonttbl{\f0 Arial;}}a{\b b}c\par})", "L [a]{Arial 24} [b]b{Arial 24} [c]{Arial 24}"},
      {"colours", R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green0\blue255;}\cf2 blue\cf1 red\cf0 auto\par})",
       "L [blue]{Arial 24 #255} [red]{Arial 24 #16711680} [auto]{Arial 24}"},
      {"code page and escapes", R"({\rtf1\ansi M\'fcller \'80 \\ \{ \} a\~b\par})",
       "L [M\xC3\xBCller \xE2\x82\xAC \\ { } a\xC2\xA0" "b]{Arial 24}"},
      {"unicode with its fallback", R"({\rtf1\uc1\u8364?\u-3? x{\uc2\u8364??}y\u65??\par})",
       "L [\xE2\x82\xAC\xEF\xBF\xBD x\xE2\x82\xAC" "yA?]{Arial 24}"},
      {"paragraph formats",
       R"({\rtf1\pard\qr\li720\ri360\fi-360\sb120\sa240 one\par\qc two\par\pard three\par})",
       "R li36 ri18 fi-18 sb6 sa12 [one]{Arial 24} | C li36 ri18 fi-18 sb6 sa12 [two]{Arial 24} | L [three]{Arial 24}"},
      {"tabs and breaks", R"({\rtf1\pard\tx1440\tqr\tx4320 a\tab b\tab c\line d\par})",
       "L tab72A tab216B [a\tb\tc\xE2\x80\xA8" "d]{Arial 24}"},
      {"skipped destinations",
       R"({\rtf1{\*\generator Riched20;}{\stylesheet{\s0 Normal;}}{\info{\title T}}{\*\unknown x}{\header H})"
       R"({\field{\*\fldinst HYPERLINK "x"}{\fldrslt shown}}\par})",
       "L [shown]{Arial 24}"},
      {"text after the last paragraph mark", R"({\rtf1 one\par two})", "L [one]{Arial 24} | L [two]{Arial 24}"},
      {"a missing closing brace ends the text", R"({\rtf1 open {\b bold)", "L [open ]{Arial 24} [bold]b{Arial 24}"},
      {"unknown words are ignored", R"({\rtf1\madeup42 x\nothing y\par})", "L [xy]{Arial 24}"},
      {"empty document", R"({\rtf1})", "L"},
      {"symbols", R"({\rtf1\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote\par})",
       "L [\xE2\x80\x94\xE2\x80\x93\xE2\x80\xA2\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D]{Arial 24}"},
      {"plain text", "first line\r\nzweite Zeile \xC3\xA4\nthird", "L [first line]{Arial 24} | L [zweite Zeile \xC3\xA4]{Arial 24} | L [third]{Arial 24}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Describe(ReadRtf(c.rtf)), c.described);
  }
}

// A 2 x 1 PNG (red, then half-transparent blue) as hexadecimal digits.
constexpr const char* kPngHex =
    "89504e470d0a1a0a0000000d4948445200000002000000010806000000f4227f8a0000000e49444154789c63f8cfc000420d"
    "000f7a037e77e97f970000000049454e44ae426082";

TEST(RtfReader, Pictures) {
  // A PNG with a goal size and a scale, one inside \*\shppict with its
  // \nonshppict alternative (left out), one given as binary data, one that
  // cannot be read (left out), and a metafile picture (not read).
  const std::string png_hex = kPngHex;
  std::string png_bytes;
  for (std::size_t i = 0; i + 1 < png_hex.size(); i += 2) {
    png_bytes.push_back(static_cast<char>(std::stoi(png_hex.substr(i, 2), nullptr, 16)));
  }
  // The goal of 600 x 300 twips is 30 x 15 points, and the 50 percent scale halves the width to
  // 15. The \\bin count must be the exact number of bytes, as raw data may hold braces or
  // backslashes. The text is a std::string because the PNG contains zero bytes, at which a C
  // string would end.
  const std::string rtf = "{\\rtf1 a{\\pict\\pngblip\\picw2\\pich1\\picwgoal600\\pichgoal300\\picscalex50 " + png_hex +
                          "}b{\\*\\shppict{\\pict\\pngblip " + png_hex + "}}{\\nonshppict{\\pict\\wmetafile8 0102}}" +
                          "{\\pict\\pngblip\\bin" + std::to_string(png_bytes.size()) + " " + png_bytes + "}" +
                          "{\\pict\\pngblip 0011223344}{\\pict\\emfblip 01000000}c\\par}";
  // A size of 1x0pt belongs to the pictures without a goal size; the 0 is a height below one
  // point, cut off by the cast in Describe.
  EXPECT_EQ(Describe(ReadRtf(rtf)),
            "L [a]{Arial 24} <picture 2x1 15x15pt> [b]{Arial 24} <picture 2x1 1x0pt> <picture 2x1 1x0pt> [c]{Arial 24}");
  const RichDocument doc = ReadRtf(rtf);
  // Item 0 is the text before the first picture, so item 1 is the picture itself. Its second pixel
  // keeps full blue beside an alpha of 128, so the colours are not multiplied by the alpha.
  const RichImage& image = *doc.paragraphs[0].items[1].picture->image;
  EXPECT_EQ(image.rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 128}));
  EXPECT_TRUE(image.has_alpha);
}

TEST(RtfReader, NestingIsLimited) {
  std::string deep = "{\\rtf1 ";
  // With the document's own group this opens kMaxRtfDepth + 2 levels. The second half of the test
  // opens kMaxRtfDepth - 1, which must still be read.
  for (int i = 0; i < kMaxRtfDepth + 1; ++i) deep += "{";
  deep += "x";
  try {
    ReadRtf(deep);
    // Reached only if nothing was thrown. FAIL records the failure and returns from the test, so
    // the handler below cannot hide it.
    FAIL();
  } catch (const ERichTextError& e) {
    EXPECT_STREQ(e.what(), kRichTextError);
  }
  std::string fine = "{\\rtf1 ";
  for (int i = 0; i < kMaxRtfDepth - 2; ++i) fine += "{";
  // None of the groups is closed; the end of the input closes them, so the text still arrives.
  fine += "x";
  EXPECT_EQ(Describe(ReadRtf(fine)), "L [x]{Arial 24}");
}

}  // namespace
}  // namespace zetrichtext
