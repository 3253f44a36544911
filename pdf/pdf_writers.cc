// PDF syntax writers.
#include "pdf/pdf_writers.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "pdf/export_helpers.h"
#include "pdf/crypto_hash.h"

namespace zetpdf {

namespace {

// Builds the pieces of a PDF file as text or bytes: numbers, object headers and references,
// colours, rectangles, escaped strings and names, dates, and compressed, encrypted or hashed
// stream data. Most functions return a string for the caller to place, while the PdfWrite
// functions and PdfCryptStream send bytes straight to a stream. The functions stand alone, except
// that PdfDeflate reuses one compressor per thread.
constexpr std::string_view kCrLf = "\r\n";

void AppendTwoDigits(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + (v / 10) % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

void PdfWriteRaw(TrpxStream& Stream, std::string_view Bytes) { Stream.Write(Bytes); }

void PdfWriteRawLn(TrpxStream& Stream, std::string_view Bytes) {
  Stream.Write(Bytes);
  Stream.Write(kCrLf);
}

void PdfWrite(TrpxStream& Stream, std::string_view Text) { Stream.Write(Text); }

void PdfWriteLn(TrpxStream& Stream, std::string_view Text) {
  Stream.Write(Text);
  Stream.Write(kCrLf);
}

std::string PdfInt(long long N) {
  // The longest 64-bit value takes 20 characters with its sign. to_chars writes no terminating
  // zero, so the string ends at res.ptr.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, N);
  return std::string(buf, res.ptr);
}

// The generation number is fixed at 0 here and in PdfObjRef, so the two must change together.
std::string PdfObjHeader(int N) { return PdfInt(N) + " 0 obj"; }

std::string PdfObjRef(int N) { return PdfInt(N) + " 0 R"; }

std::string PdfXRefOffset(std::uint64_t Offset) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, Offset);
  std::string digits(buf, res.ptr);
  // Entries of a cross-reference table have a fixed width, with offsets of ten digits: 1234
  // becomes "0000001234".
  if (digits.size() < 10) digits.insert(0, 10 - digits.size(), '0');
  return digits;
}

std::string PdfColor(zetreport::TColor Color) {
  // clNone is no real colour, so it is answered as black before ColorToRGB sees it.
  if (Color == zetreport::clNone) return "0 0 0";
  const zetreport::TColor rgb = zetreport::ColorToRGB(Color);
  return PdfNumber(zetreport::GetRValue(rgb) / 255.0L, 3) + " " +
         PdfNumber(zetreport::GetGValue(rgb) / 255.0L, 3) + " " +
         PdfNumber(zetreport::GetBValue(rgb) / 255.0L, 3);
}

std::string PdfRect(const zetreport::TrpxRect& Rect) {
  // PDF's rectangle operand is a corner with width and height, not two corners. Top is the larger
  // y: Left 10, Bottom 20, Right 110, Top 70 give 10, 20, 100, 50.
  return PdfNumber(Rect.Left, 3) + " " + PdfNumber(Rect.Bottom, 3) + " " +
         PdfNumber(Rect.Right - Rect.Left, 3) + " " + PdfNumber(Rect.Top - Rect.Bottom, 3);
}

std::string EscapeString(std::string_view Bytes) {
  std::string out;
  out.reserve(Bytes.size() + 8);
  for (char c : Bytes) {
    switch (c) {
      case '\n': out += "\\n"; break;
      // A raw carriage return inside a literal string is read back as a line feed, so it has to be
      // escaped to survive.
      case '\r': out += "\\r"; break;
      case '(': out += "\\("; break;
      case ')': out += "\\)"; break;
      case '\\': out += "\\\\"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string EscapeName(std::string_view Name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "/";
  out.reserve(Name.size() + 1);
  for (char ch : Name) {
    const auto c = static_cast<unsigned char>(ch);
    // Delimiters, "#" itself and everything outside printable ASCII would end or change the name,
    // so they are written as hexadecimal: "A B" becomes "/A#20B".
    const bool plain = c >= 0x21 && c <= 0x7E && std::string_view("#()<>[]{}/%").find(ch) ==
                                                      std::string_view::npos;
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('#');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string PdfDateString(const std::tm& Local, long UtcOffsetSeconds) {
  std::string out = "D:";
  const int year = Local.tm_year + 1900;
  out.push_back(static_cast<char>('0' + (year / 1000) % 10));
  out.push_back(static_cast<char>('0' + (year / 100) % 10));
  AppendTwoDigits(out, year % 100);
  AppendTwoDigits(out, Local.tm_mon + 1);
  AppendTwoDigits(out, Local.tm_mday);
  AppendTwoDigits(out, Local.tm_hour);
  AppendTwoDigits(out, Local.tm_min);
  AppendTwoDigits(out, Local.tm_sec > 59 ? 59 : Local.tm_sec);  // no leap second in PDF dates
  // Offsets are whole minutes in practice; seconds are dropped.
  const long minutes = std::labs(UtcOffsetSeconds) / 60;
  // The sign is written apart from the magnitude, so labs comes before the division: -12600
  // seconds are 210 minutes and give "-03'30'". Zero counts as positive.
  out.push_back(UtcOffsetSeconds < 0 ? '-' : '+');
  AppendTwoDigits(out, static_cast<int>(minutes / 60));
  out.push_back('\'');
  AppendTwoDigits(out, static_cast<int>(minutes % 60));
  out.push_back('\'');
  return out;
}

std::string PdfDateString(std::time_t Moment) {
  std::tm local{};
  tzset();  // localtime_r alone may keep a time zone read long ago
  localtime_r(&Moment, &local);
  return PdfDateString(local, local.tm_gmtoff);
}

void PdfCryptStream(std::string_view Source, TrpxStream& Target, const TPdfFileKey& Key,
                    int ObjectNumber) {
  Target.Write(PdfCryptBytes(Key, ObjectNumber, Source));
}

namespace {

// One compressor per thread, reset between streams. Setting up zlib's
// quarter megabyte of tables for every small content stream costs far more
// than compressing it.
class Deflater {
 public:
  Deflater() {
    // Level 1 is zlib's fastest, trading some size for speed. deflateReset keeps this level and
    // the allocated tables.
    if (deflateInit(&z_, 1) != Z_OK) throw std::runtime_error("zlib: cannot start compression");
  }
  ~Deflater() { deflateEnd(&z_); }
  // zlib's internal state points back to its z_stream and is freed by deflateEnd, so a copy would
  // be unusable and free it twice.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  z_stream& Begin() {
    // Resetting at the start rather than the end also clears what a stream abandoned by an
    // exception left behind.
    if (deflateReset(&z_) != Z_OK) throw std::runtime_error("zlib: cannot start compression");
    return z_;
  }

 private:
  z_stream z_{};
};

}  // namespace

std::string PdfDeflate(std::string_view Source) {
  // The canonical zlib loop: feed the input in pieces that fit zlib's
  // 32-bit counters, and drain the output, growing the buffer, until a call
  // leaves room unused. The first size is zlib's bound for the whole input,
  // so small streams never touch more memory than they need.
  constexpr std::size_t kInPiece = std::size_t{1} << 30;
  thread_local Deflater deflater;
  z_stream& z = deflater.Begin();
  // The bound is above zero even for empty input, so the doubling below always gains room.
  std::string out(deflateBound(&z, static_cast<uLong>(Source.size())), '\0');
  std::size_t used = 0;
  const char* in = Source.data();
  std::size_t left = Source.size();
  int flush;
  do {
    const std::size_t piece = std::min(left, kInPiece);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    z.avail_in = static_cast<uInt>(piece);
    in += piece;
    left -= piece;
    // Z_FINISH goes with the last piece only. Empty input gets it at once and still yields a
    // complete zlib stream.
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      if (used == out.size()) out.resize(out.size() * 2);
      const std::size_t room = std::min(out.size() - used, kInPiece);
      z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
      z.avail_out = static_cast<uInt>(room);
      // Z_BUF_ERROR is not fatal: it only means a call could make no progress, as when the
      // previous one filled the buffer exactly with nothing left over.
      if (deflate(&z, flush) == Z_STREAM_ERROR) {
        throw std::runtime_error("zlib: compression failed");
      }
      // avail_out now holds the unused part of room, so the difference is what this call wrote.
      used += room - z.avail_out;
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  // Cuts off the unused tail, since the buffer was sized for the worst case.
  out.resize(used);
  return out;
}

TrpxPDFXObjectHash PdfStreamHash(std::string_view Stream) {
  TCryptoMD5 md5;
  md5.Push(Stream.data(), Stream.size());
  TrpxPDFXObjectHash digest;
  md5.GetDigest(digest.data(), digest.size());
  return digest;
}

}  // namespace zetpdf
