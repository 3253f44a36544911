// The small routines with which all PDF syntax is written: lines, object
// headers and references, cross-reference offsets, colours, rectangles,
// strings, names, dates, and the per-object encryption of stream bodies.
//
// PDF output is lines of ASCII text ending in CR LF. Text handed to the
// writers is already a byte string (Windows-1252 where it is text at all);
// the syntax written through them is plain ASCII.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "pdf/security_handler.h"
#include "platform/report/report_stream.h"
#include "platform/report/report_types.h"

namespace zetpdf {

using zetreport::TrpxStream;

// The bytes, unchanged.
void PdfWriteRaw(TrpxStream& Stream, std::string_view Bytes);
// The bytes followed by CR LF.
void PdfWriteRawLn(TrpxStream& Stream, std::string_view Bytes);
// Text without a line end.
void PdfWrite(TrpxStream& Stream, std::string_view Text);
// Text followed by CR LF; an empty text writes only CR LF.
void PdfWriteLn(TrpxStream& Stream, std::string_view Text);

// A whole number in decimal.
std::string PdfInt(long long N);

// "N 0 obj" (generation is always 0).
std::string PdfObjHeader(int N);
// "N 0 R".
std::string PdfObjRef(int N);
// The offset as ten decimal digits with leading zeros (more when longer).
std::string PdfXRefOffset(std::uint64_t Offset);

// Red, green and blue of `Color` (system colours resolved) divided by 255,
// each by PdfNumber with three decimals, separated by blanks; clNone gives
// "0 0 0".
std::string PdfColor(zetreport::TColor Color);
// The operands of "re" for a rectangle in PDF coordinates (Top above
// Bottom): Left, Bottom, width, height with at most three decimals.
std::string PdfRect(const zetreport::TrpxRect& Rect);

// The body of a literal string: LF, CR, "(", ")" and "\" escaped, every
// other byte copied (the parentheses are not included).
std::string EscapeString(std::string_view Bytes);
// A name object for `Name` (the bytes after the "/"): every byte outside
// "!".."~" and every delimiter or "#" written as "#" and two hexadecimal
// digits. Returns the name with its leading "/".
std::string EscapeName(std::string_view Name);

// The date text "D:yyyymmddhhnnss" with the offset of local time from UTC
// as "+hh'mm'" or "-hh'mm'", for a broken-down local time and its offset in
// seconds east of UTC.
std::string PdfDateString(const std::tm& Local, long UtcOffsetSeconds);
// PdfDateString for a moment, in the process's local time zone.
std::string PdfDateString(std::time_t Moment);

// RC4 of the whole of `Source` with the key of `ObjectNumber`, written to
// `Target`; the length does not change.
void PdfCryptStream(std::string_view Source, TrpxStream& Target, const TPdfFileKey& Key,
                    int ObjectNumber);

// `Source` deflated in the zlib format at compression level 1, the form of
// every compressed stream in the file. Throws std::runtime_error when zlib
// fails.
std::string PdfDeflate(std::string_view Source);

using TrpxPDFXObjectHash = std::array<std::uint8_t, 16>;
// MD5 of the whole stream (TCryptoMD5), the identity of an image.
TrpxPDFXObjectHash PdfStreamHash(std::string_view Stream);

}  // namespace zetpdf
