// Decoding the pictures of rich text: PNG against pypng (Debian
// python3-png) over every colour type, bit depth and interlacing, JPEG
// against pictures poppler's pdftoppm writes, and damaged data.
#include "platform/richtext/picture_decoder.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/richtext/richtext_error.h"
#include "tests/support/test_util.h"

namespace zetrichtext {
namespace {

// pypng writes a picture of the given kind from a fixed pattern and reads
// it back as 8-bit RGBA: the PNG file, then the pixels, both hexadecimal.
const char* kPyPng = R"py(
import io, sys, png
colour, depth, interlace, trns = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3] == '1', sys.argv[4] == '1'
w, h = 13, 7
top = 2 ** depth - 1
rows = []
for y in range(h):
    row = []
    for x in range(w):
        v = [(x * 37 + y * 11 + c * 53) % (top + 1) for c in range(4)]
        if colour == 0: row += [v[0]]
        elif colour == 2: row += v[:3]
        elif colour == 3: row += [v[0] % min(5, top + 1)]
        elif colour == 4: row += v[:2]
        else: row += v
    rows.append(row)
kw = dict(bitdepth=depth, interlace=interlace)
if colour == 3:
    palette = [(40 * i, 255 - 40 * i, 17 * i) + ((255 - 60 * i,) if trns else ()) for i in range(min(5, top + 1))]
    kw['palette'] = palette
else:
    kw['greyscale'] = colour in (0, 4)
    kw['alpha'] = colour in (4, 6)
    if trns and colour == 0: kw['transparent'] = rows[0][0]
    if trns and colour == 2: kw['transparent'] = tuple(rows[0][0:3])
out = io.BytesIO()
png.Writer(w, h, **kw).write(out, rows)
data = out.getvalue()
pixels = bytearray()
for row in png.Reader(bytes=data).asRGBA8()[2]:
    pixels += bytes(row)
print(data.hex())
print(pixels.hex())
)py";

std::string Unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(PictureDecoder, PngOfEveryKindAgreesWithPypng) {
  struct Case {
    int colour, depth;
  };
  const Case kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1}, {3, 2},
                        {3, 4}, {3, 8},  {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  for (const Case& k : kinds) {
    for (const char* interlace : {"0", "1"}) {
      for (const char* trns : {"0", "1"}) {
        if (std::string(trns) == "1" && (k.colour == 4 || k.colour == 6)) continue;
        SCOPED_TRACE(testing::Message() << "colour " << k.colour << " depth " << k.depth << " interlace "
                                        << interlace << " trns " << trns);
        const zettest::CommandResult r = zettest::RunCommand(
            {zettest::Python3(), "-c", kPyPng, std::to_string(k.colour), std::to_string(k.depth), interlace, trns});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        std::istringstream lines(r.output);
        std::string file_hex, pixel_hex;
        lines >> file_hex >> pixel_hex;
        const std::string expected = Unhex(pixel_hex);
        const RichImage image = DecodePng(Unhex(file_hex));
        ASSERT_EQ(image.width, 13);
        ASSERT_EQ(image.height, 7);
        ASSERT_EQ(image.rgba.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
          // 16-bit samples: ours keeps the high byte, pypng rounds.
          const int want = static_cast<unsigned char>(expected[i]);
          ASSERT_LE(std::abs(image.rgba[i] - want), k.depth == 16 ? 1 : 0) << "byte " << i;
        }
        EXPECT_EQ(image.has_alpha, k.colour == 4 || k.colour == 6 || std::string(trns) == "1");
      }
    }
  }
}

TEST(PictureDecoder, DamagedPngs) {
  const zettest::CommandResult r = zettest::RunCommand({zettest::Python3(), "-c", kPyPng, "6", "8", "1", "0"});
  std::istringstream lines(r.output);
  std::string file_hex;
  lines >> file_hex;
  const std::string good = Unhex(file_hex);
  // Every cut before the end of the pixel data is the error (a missing
  // end chunk is forgiven); a flipped bit in any byte is an image or the
  // error.
  const std::size_t data_end = good.rfind("IEND") - 4;
  for (std::size_t n = 0; n < data_end; ++n) {
    EXPECT_THROW(DecodePng(good.substr(0, n)), ERichTextError) << n;
  }
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::string bad = good;
    bad[i] = static_cast<char>(bad[i] ^ 0x10);
    try {
      DecodePng(bad);
    } catch (const ERichTextError& e) {
      EXPECT_STREQ(e.what(), kPictureError);
    }
  }
  // A header announcing more pixels than are allowed is refused before
  // anything is allocated.
  const zettest::CommandResult big = zettest::RunCommand(
      {zettest::Python3(), "-c",
       "import png,io\nb=io.BytesIO()\npng.Writer(1,1,greyscale=True).write(b,[[0]])\n"
       "d=bytearray(b.getvalue())\nd[16:24]=(100000).to_bytes(4,'big')+(100000).to_bytes(4,'big')\n"
       "import zlib\nd[29:33]=zlib.crc32(bytes(d[12:29])).to_bytes(4,'big')\nprint(bytes(d).hex())"});
  std::istringstream big_lines(big.output);
  std::string big_hex;
  big_lines >> big_hex;
  EXPECT_THROW(DecodePng(Unhex(big_hex)), ERichTextError);
}

// A page with a red and a blue half, in colour and in grey, through
// pdftoppm's JPEG writer.
TEST(PictureDecoder, JpegFromPoppler) {
  zettest::TempDir dir;
  const std::string content = "1 0 0 rg 0 0 36 36 re f 0 0 1 rg 36 0 36 36 re f";
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  const auto obj = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  obj("<< /Type /Catalog /Pages 2 0 R >>");
  obj("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 36] /Contents 4 0 R >>");
  obj("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 5\n0000000000 65535 f \n";
  for (std::size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  zettest::WriteFile(dir / "p.pdf", pdf);
  for (bool grey : {false, true}) {
    std::vector<std::string> argv = {"pdftoppm", "-jpeg", "-r", "72", "-singlefile"};
    if (grey) argv.push_back("-gray");
    argv.push_back((dir / "p.pdf").string());
    argv.push_back((dir / "p").string());
    ASSERT_EQ(zettest::RunCommand(argv).exit_code, 0);
    const std::string jpeg = zettest::ReadFile(dir / "p.jpg");
    const RichImage image = DecodeJpeg(jpeg);
    ASSERT_EQ(image.width, 72);
    ASSERT_EQ(image.height, 36);
    EXPECT_FALSE(image.has_alpha);
    const auto px = [&](int x, int y) { return &image.rgba[4 * (static_cast<std::size_t>(y) * 72 + x)]; };
    const std::uint8_t* left = px(10, 18);
    const std::uint8_t* right = px(60, 18);
    if (grey) {
      EXPECT_NEAR(left[0], 76, 8);    // red as grey
      EXPECT_NEAR(right[0], 29, 8);   // blue as grey
      EXPECT_EQ(left[0], left[2]);
    } else {
      EXPECT_GT(left[0], 230);
      EXPECT_LT(left[2], 30);
      EXPECT_GT(right[2], 230);
      EXPECT_LT(right[0], 30);
    }
    EXPECT_EQ(left[3], 255);
    for (std::size_t n : {std::size_t{0}, std::size_t{2}, jpeg.size() / 4}) {
      EXPECT_THROW(DecodeJpeg(jpeg.substr(0, n)), ERichTextError) << n;
    }
  }
}

}  // namespace
}  // namespace zetrichtext
