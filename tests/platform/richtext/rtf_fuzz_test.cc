// Mutated rich text through the reader, the layout and the metafile
// writer: each ends in a metafile or in the rich-text error, never in a
// crash, a hang, another exception or a leak (the sanitizers watch). 500
// texts by default; ZET_RTF_FUZZ_ITERATIONS sets another count (the full
// run is 5,000).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "platform/richtext/emf_writer.h"
#include "platform/richtext/richtext_error.h"
#include "platform/richtext/rtf_reader.h"

namespace zetrichtext {
namespace {

constexpr const char* kPngHex =
    "89504e470d0a1a0a0000000d4948445200000002000000010806000000f4227f8a0000000e49444154789c63f8cfc000420d"
    "000f7a037e77e97f970000000049454e44ae426082";

std::vector<std::string> Corpus() {
  // The first literal is wrapped in std::string because two character pointers cannot be added.
  // Between them the seeds cover fonts, colours, a picture and tabs, then skipped destinations,
  // fields and Unicode escapes, and last text that is not RTF at all.
  return {
      std::string("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman Times New "
                  "Roman;}}{\\colortbl ;\\red0\\green64\\blue128;}\\pard\\qr{\\pict\\pngblip\\picw2\\pich1"
                  "\\picwgoal600\\pichgoal300 ") +
          kPngHex +
          "}\\f1\\fs36\\b Zettelon AG\\b0\\par\\pard\\sa120\\f0\\fs20\\cf1 Musterstra\\'dfe 12\\tab 8000 "
          "Z\\'fcrich\\cf0\\par\\pard\\qj\\li360\\fi-180\\tx2000\\tqr\\tx5000\\i Wir danken Ihnen f\\'fcr Ihren "
          "Auftrag\\line und best\\'e4tigen\\tab den\\tab Empfang.\\i0\\par}",
      "{\\rtf1{\\*\\generator x;}{\\stylesheet{\\s0 Normal;}}\\uc1\\u8364?\\u-3? {\\field{\\*\\fldinst "
      "HYPERLINK}{\\fldrslt shown}}\\ul under\\ulnone\\strike s\\strike0 \\emdash\\bullet\\~\\-\\_\\par}",
      "plain text\r\nzweite Zeile",
  };
}

// Applies one to six random edits to a copy of the seed. The generator comes by reference, so each
// call carries the sequence on instead of repeating the same edits.
std::string Mutate(const std::string& seed, std::mt19937& rng) {
  static const std::string kPieces[] = {"{", "}", "\\", "\\par", "\\'", "\\u", "\\bin", "\\pict", "\\*",
                                        "\\fs99999", "\\f7", "\\tx", "\\li-99999", "\\uc9", "\\pngblip ",
                                        "{\\fonttbl", "\\cf9", "\\tab", "\\line"};
  std::string s = seed;
  const int edits = 1 + static_cast<int>(rng() % 6);
  // Cutting or erasing can leave nothing, and the modulo by the size below would then divide by
  // zero, so an empty text ends the edits.
  for (int e = 0; e < edits && !s.empty(); ++e) {
    const std::size_t at = rng() % s.size();
    switch (rng() % 5) {
      case 0: s[at] = static_cast<char>(rng()); break;
      case 1: s.insert(at, kPieces[rng() % std::size(kPieces)]); break;
      case 2: s.resize(at); break;
      case 3: s.erase(at, std::min<std::size_t>(1 + rng() % 16, s.size() - at)); break;
      default: {
        const std::size_t n = std::min<std::size_t>(1 + rng() % 40, s.size() - at);
        // Repeats a stretch of up to 40 bytes in place; substr copies it before the insertion
        // moves the text.
        s.insert(at, s.substr(at, n));
        break;
      }
    }
  }
  return s;
}

TEST(RtfFuzz, MutatedRichTextLaysOutOrFailsCleanly) {
  const char* v = std::getenv("ZET_RTF_FUZZ_ITERATIONS");
  // atoi gives 0 for text that is no number, so such a value falls back to 500 just as zero or a
  // negative count does.
  const int n = v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : 500;
  const std::vector<std::string> corpus = Corpus();
  std::mt19937 rng(4711);
  int drawn = 0;
  for (int i = 0; i < n; ++i) {
    const std::string rtf = Mutate(corpus[static_cast<std::size_t>(i) % corpus.size()], rng);
    // Only the rich-text error is caught; another exception leaves the loop and fails the test.
    try {
      const RichDocument doc = ReadRtf(rtf);
      // Widths run from 20 to 719. This number is drawn only when reading succeeded, so a change
      // in what the reader accepts also changes all later mutations.
      const RichLayout layout = LayoutRichText(doc, 20 + static_cast<double>(rng() % 700));
      for (const RichLine& line : layout.lines) {
        ASSERT_GE(line.height, 0);
        for (const RichFragment& f : line.fragments) ASSERT_EQ(f.advances.size(), f.text.size());
      }
      const std::string emf = DrawLayoutAsEmf(layout);
      ASSERT_GE(emf.size(), 108u);
      ++drawn;
    } catch (const ERichTextError&) {
    }
  }
  // Without this check a reader that refused everything would pass, since each refusal is silently
  // accepted above.
  EXPECT_GT(drawn, n / 2);
}

}  // namespace
}  // namespace zetrichtext
