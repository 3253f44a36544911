// ConvertValue in two steps: the source bytes are read into a Source (its
// kind and one of text, integer, float, date-time or logical), then the
// target writer builds the result from it. The pair check comes first and
// the block is allocated last, so a failure never leaves a block behind.
//
// Every numeric narrowing goes through explicit checks or unsigned
// arithmetic: a float out of the 64-bit range, a NaN or an out-of-range day
// number is a conversion failure, never undefined behaviour.
#include "engine/core/values/zor_convert.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/text/zor_calendar.h"
#include "engine/core/text/zor_date_text.h"
#include "engine/core/values/zor_date_time.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/values/zor_extended.h"
#include "engine/core/text/zor_iso_date_time.h"
#include "engine/core/base/zor_memory.h"
#include "engine/core/text/zor_number_text.h"
#include "platform/text/case_map.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"

namespace zor {
namespace {

// The value cannot be converted (30051); caught at the top and reported
// with the type names.
struct ConversionFailure {};

// Carries no details, because the helpers that call it do not know both type names; ConvertValue
// catches it and adds them. A helper called outside that try block would let the exception escape.
[[noreturn]] void Fail() { throw ConversionFailure{}; }

// Integer widths collapse into kInteger and the three float widths into kFloat. Currency stays
// apart because its text form and its allowed targets differ from those of a float.
enum class Kind { kAnsi, kWide, kInteger, kFloat, kDate, kTime, kDateTime, kLogical, kCurrency };

// ReadSource fills the member that belongs to `kind` and leaves the others at their defaults, so a
// reader must switch on `kind` first.
struct Source {
  Kind kind = Kind::kInteger;
  TZORBaseFieldType type = bftUnknown;
  std::string ansi;      // kAnsi (bftChar, bftVarchar, bftClob)
  std::u16string wide;   // kWide (bftWideChar, bftWideVarchar, bftWideClob)
  int64_t integer = 0;   // kInteger (unsigned types zero-extended)
  // Matters for text output alone. The widest unsigned source has 32 bits, so its zero-extended
  // value fits `integer` without turning negative.
  bool is_unsigned = false;
  long double real = 0;  // kFloat, kCurrency
  // For kDate the Time part stays 0. For kTime the Date part stays 0, which is a day number and
  // not kZORNullDate, so DateTimeOf sets the date itself.
  TZORDateTime dt;       // kDate (Date), kTime (Time), kDateTime
  bool logical = false;  // kLogical
  bool clob = false;     // from a text BLOB
};

bool IsDateType(TZORBaseFieldType t) { return t == bftDate || t == bftTime || t == bftDateTime; }

// Width of a fixed-size type in memory; 0 for the others.
int FixedWidth(TZORBaseFieldType t) {
  // A result of 0 makes ReadSource skip its length check, as text has no fixed width.
  switch (t) {
    case bftSignedInt8: case bftUnsignedInt8: return 1;
    case bftSignedInt16: case bftUnsignedInt16: case bftLogical: return 2;
    case bftSignedInt32: case bftUnsignedInt32: case bftSingle: case bftDate: case bftTime: return 4;
    case bftSignedInt64: case bftDouble: case bftDateTime: case bftCurrency: return 8;
    case bftExtended: return kExtendedSize;
    default: return 0;
  }
}

// Judges the pair by type alone, before any byte is read. Convert relies on it: its bftBlob branch
// takes every source that is not kAnsi for wide text.
bool HasConversion(TZORBaseFieldType from, TZORBaseFieldType to) {
  // Values outside the enumeration are refused before the switches, whose default branches would
  // let them through.
  if (from >= kBaseFieldTypeCount || to >= kBaseFieldTypeCount) return false;
  switch (from) {
    case bftUnknown: case bftBlob: case bftBytes: case bftVarBytes: case bftBFile: return false;
    default: break;
  }
  switch (to) {
    case bftUnknown: case bftBytes: case bftVarBytes: case bftBFile: case bftClob: case bftWideClob: return false;
    case bftBlob: return IsStringBaseFieldType(from) || from == bftClob || from == bftWideClob;
    default: break;
  }
  // One-way rules: bftCurrency still converts to bftLogical, and the date types still convert to
  // both.
  if (from == bftLogical && (IsDateType(to) || to == bftCurrency)) return false;
  if (from == bftCurrency && IsDateType(to)) return false;
  return true;
}

template <class T>
T Load(const void* p) {
  // Copied rather than read through a cast pointer, since a value inside a record buffer need not
  // be aligned for T.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// --- Reading the source ------------------------------------------------------

std::string ReadAnsi(const char* p, int32_t size, bool clob) {
  // With an unknown size the zero byte is the only end there is, for text BLOBs too.
  if (size < 0) return std::string(p);
  if (clob) return std::string(p, static_cast<size_t>(size));
  // The earlier of the terminator and the size ends the text. The five bytes "ab", zero, "xy" give
  // "ab" as bftVarchar, while a bftClob keeps all five, zero included.
  const void* zero = std::memchr(p, 0, static_cast<size_t>(size));
  return std::string(p, zero ? static_cast<const char*>(zero) - p : size);
}

std::u16string ReadWide(const uint8_t* p, int32_t size, bool clob) {
  std::u16string out;
  // The size is in bytes, so an odd last byte is dropped: 5 bytes give at most 2 units. With an
  // unknown size the loop ends at the zero unit.
  const size_t limit = size < 0 ? std::numeric_limits<size_t>::max() : static_cast<size_t>(size) / 2;
  for (size_t i = 0; i < limit; ++i) {
    char16_t unit;
    std::memcpy(&unit, p + 2 * i, 2);
    if (unit == 0 && !clob) break;
    // A text BLOB of known size keeps zero units as data; without a size the first one has to end
    // it.
    if (unit == 0 && size < 0) break;
    out.push_back(unit);
  }
  return out;
}

Source ReadSource(const void* source, int32_t size, TZORBaseFieldType type) {
  Source s;
  s.type = type;
  // Checked ahead of the size, so a null pointer fails even for an empty text of size 0.
  if (source == nullptr) Fail();
  const int width = FixedWidth(type);
  // Keeps Load from reading past a short value. A longer one is accepted and its extra bytes are
  // ignored; a negative size skips the check.
  if (width > 0 && size >= 0 && size < width) Fail();
  switch (type) {
    case bftChar: case bftVarchar: case bftClob:
      s.kind = Kind::kAnsi;
      s.clob = type == bftClob;
      // Size 0 is settled here without touching the source, since ReadAnsi would otherwise search
      // for a terminator when given a negative size for a text BLOB.
      s.ansi = size == 0 ? std::string() : ReadAnsi(static_cast<const char*>(source), s.clob && size < 1 ? -1 : size, s.clob);
      break;
    case bftWideChar: case bftWideVarchar: case bftWideClob:
      s.kind = Kind::kWide;
      s.clob = type == bftWideClob;
      s.wide = size == 0 ? std::u16string() : ReadWide(static_cast<const uint8_t*>(source), size, s.clob);
      break;
    case bftSignedInt8: s.integer = Load<int8_t>(source); break;
    case bftSignedInt16: s.integer = Load<int16_t>(source); break;
    case bftSignedInt32: s.integer = Load<int32_t>(source); break;
    case bftSignedInt64: s.integer = Load<int64_t>(source); break;
    case bftUnsignedInt8: s.integer = Load<uint8_t>(source); s.is_unsigned = true; break;
    case bftUnsignedInt16: s.integer = Load<uint16_t>(source); s.is_unsigned = true; break;
    case bftUnsignedInt32: s.integer = Load<uint32_t>(source); s.is_unsigned = true; break;
    case bftSingle: s.kind = Kind::kFloat; s.real = Load<float>(source); break;
    case bftDouble: s.kind = Kind::kFloat; s.real = Load<double>(source); break;
    case bftExtended: s.kind = Kind::kFloat; s.real = DecodeExtended(source); break;
    case bftCurrency: s.kind = Kind::kCurrency; s.real = Load<double>(source); break;
    case bftDate: s.kind = Kind::kDate; s.dt.Date = Load<int32_t>(source); break;
    case bftTime: s.kind = Kind::kTime; s.dt.Time = Load<int32_t>(source); break;
    case bftDateTime:
      s.kind = Kind::kDateTime;
      s.dt.Date = Load<int32_t>(source);
      s.dt.Time = Load<int32_t>(static_cast<const char*>(source) + 4);
      break;
    case bftLogical: s.kind = Kind::kLogical; s.logical = Load<uint16_t>(source) != 0; break;
    default: Fail();
  }
  return s;
}

// --- Helpers of the writers --------------------------------------------------

// Truncation toward zero into 64 bits; NaN and values beyond fail.
int64_t TruncToInt64(long double v) {
  // NaN compares false with both limits below, so it needs its own test before the cast.
  if (std::isnan(v)) Fail();
  const long double t = std::trunc(v);
  // The limits are lopsided because -2^63 fits int64_t and 2^63 does not. Truncation comes first,
  // so 2.9 gives 2 and -2.9 gives -2.
  if (t < -9223372036854775808.0L || t >= 9223372036854775808.0L) Fail();
  return static_cast<int64_t>(t);
}

// Used for day numbers taken from floats, which fail when out of range; integer sources wrap to 32
// bits in DateTimeOf instead.
int32_t ToInt32Checked(int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX) Fail();
  return static_cast<int32_t>(v);
}

std::string DateText(int32_t day, const zet::FormatSettings& fs) {
  if (day == kZORNullDate) return std::string();
  return DateToStr(ZORDateToDateTime(day), fs);
}

std::string TimeText(int32_t ms, const zet::FormatSettings& fs) {
  if (ms == 0) return std::string();
  return TimeToStr(ZORTimeToDateTime(ms), fs);
}

// The text of a source, for text targets and for parsing.
std::string AnsiOf(const Source& s, const zet::FormatSettings& fs) {
  switch (s.kind) {
    case Kind::kAnsi: return s.ansi;
    case Kind::kWide: return zet::WideToAnsi(s.wide);
    // The branch picks the matching to_string overload for the source's signedness.
    case Kind::kInteger: return s.is_unsigned ? std::to_string(static_cast<uint64_t>(s.integer)) : std::to_string(s.integer);
    case Kind::kFloat: return FloatToStr(s.real, fs);
    case Kind::kCurrency: {
      std::string text;
      if (!TryCurrencyToStr(static_cast<double>(s.real), text, fs)) Fail();
      return text;
    }
    case Kind::kDate: return DateText(s.dt.Date, fs);
    case Kind::kTime: return TimeText(s.dt.Time, fs);
    case Kind::kDateTime:
      if (s.dt.Date == kZORNullDate) {
        // A date-time without a date part is a time of day.
        return TimeText(s.dt.Time, fs);
      }
      return DateTimeToStr(ZORDateTimeToDateTime(s.dt), fs);
    case Kind::kLogical: return s.logical ? "True" : "False";
  }
  Fail();
}

// The source as a number: integers, floats, currency, day numbers,
// milliseconds, logical 1/0.
long double NumberOf(const Source& s) {
  switch (s.kind) {
    case Kind::kInteger: return static_cast<long double>(s.integer);
    case Kind::kFloat: case Kind::kCurrency: return s.real;
    case Kind::kDate: return s.dt.Date;
    case Kind::kTime: return s.dt.Time;
    case Kind::kDateTime:
      // The null date counts as 0 days, otherwise the sum would start at -2147483648. A time of
      // 21600000 without a date gives 0.25; day 730120 with 43200000 gives 730120.5.
      return (s.dt.Date == kZORNullDate ? 0.0L : static_cast<long double>(s.dt.Date)) +
             static_cast<long double>(s.dt.Time) / kMSecsPerDay;
    case Kind::kLogical: return s.logical ? 1 : 0;
    // Text has no case here: FloatOf, IntegerOf and the currency writer parse it themselves before
    // they would call this.
    default: Fail();
  }
}

// The integer a source gives before it is cut to the target's width.
int64_t IntegerOf(const Source& s, TZORBaseFieldType target) {
  switch (s.kind) {
    case Kind::kAnsi: case Kind::kWide: {
      const std::string text = s.kind == Kind::kAnsi ? s.ansi : zet::WideToAnsi(s.wide);
      // bftUnsignedInt32 needs the 64-bit parser because its upper half exceeds int32:
      // "3000000000" is accepted here but fails for bftSignedInt32.
      if (target == bftSignedInt64 || target == bftUnsignedInt32) {
        int64_t v = 0;
        if (!TryStrToInt64(text, v)) Fail();
        return v;
      }
      // Narrow targets parse as 32 bits and are cut later in Convert, so "70000" becomes 4464 as
      // bftSignedInt16 rather than failing.
      int32_t v = 0;
      if (!TryStrToInt(text, v)) Fail();
      return v;
    }
    case Kind::kInteger: return s.integer;
    case Kind::kFloat: case Kind::kCurrency: return TruncToInt64(s.real);
    case Kind::kDate: return s.dt.Date;
    case Kind::kTime: return s.dt.Time;
    // The time of day is dropped, and the null date comes out as -2147483648.
    case Kind::kDateTime: return s.dt.Date;
    case Kind::kLogical: return s.logical ? 1 : 0;
  }
  Fail();
}

long double FloatOf(const Source& s) {
  if (s.kind == Kind::kAnsi || s.kind == Kind::kWide) {
    long double v = 0;
    // The separator is passed explicitly, so the user's settings have no influence, unlike in the
    // currency branch of Convert.
    if (!TryTextToFloat(s.kind == Kind::kAnsi ? s.ansi : zet::WideToAnsi(s.wide), v, '.')) Fail();
    return v;
  }
  return NumberOf(s);
}

// The date-time a text names: the ISO forms (ANSI text only, not text
// BLOBs), then the user's format for the target.
TZORDateTime DateTimeOfText(const Source& s, TZORBaseFieldType target, const zet::FormatSettings& fs) {
  const std::string text = s.kind == Kind::kAnsi ? s.ansi : zet::WideToAnsi(s.wide);
  zet::TDateTime v = 0;
  bool ok = false;
  if (s.kind == Kind::kAnsi && !s.clob) {
    // A date target also accepts an ISO date-time; its time is discarded later, when Convert
    // stores Date alone.
    ok = target == bftTime ? ParseIsoTime(text, v) : (ParseIsoDateTime(text, v) || ParseIsoDate(text, v));
  }
  if (!ok) {
    ok = target == bftDate   ? TryStrToDate(text, v, fs)
         : target == bftTime ? TryStrToTime(text, v, fs)
                             : TryStrToDateTime(text, v, fs);
  }
  if (!ok) Fail();
  // This may throw EIntOverflow or EInvalidOp, which ConvertValue reports as a failed cast.
  return DateTimeToZORDateTime(v);
}

// The (Date, Time) a source gives for a date target.
TZORDateTime DateTimeOf(const Source& s, TZORBaseFieldType target, const zet::FormatSettings& fs) {
  TZORDateTime dt;
  switch (s.kind) {
    case Kind::kAnsi: case Kind::kWide: return DateTimeOfText(s, target, fs);
    case Kind::kInteger:
      // The integer is the day number (bftDate, bftDateTime) or the
      // millisecond count (bftTime), in 32 bits.
      dt.Date = static_cast<int32_t>(static_cast<uint32_t>(s.integer));
      // For bftTime both parts hold the count, but Convert writes Time alone.
      dt.Time = target == bftTime ? dt.Date : 0;
      return dt;
    case Kind::kFloat: {
      const int64_t whole = TruncToInt64(s.real);
      if (target == bftTime) {
        // For a time target the float is a millisecond count, reduced to less than a day with its
        // sign kept: 86400001.7 gives 1.
        dt.Time = static_cast<int32_t>(whole % kMSecsPerDay);
      } else {
        dt.Date = ToInt32Checked(whole);
        // The fraction becomes milliseconds, truncated and with the sign of the value: 730120.25
        // gives Date 730120 and Time 21600000, and -1.25 gives -1 and -21600000.
        const long double fraction = s.real - std::trunc(s.real);
        dt.Time = static_cast<int32_t>(std::trunc(fraction * kMSecsPerDay));
      }
      return dt;
    }
    case Kind::kDate:
      dt.Date = s.dt.Date;
      // A time target takes the day number as milliseconds; the other date targets start at
      // midnight.
      dt.Time = target == bftTime ? s.dt.Date % kMSecsPerDay : 0;
      return dt;
    case Kind::kTime:
      // A date target takes the millisecond count as its day number. A date-time gets the null
      // date, which AnsiOf and NumberOf read as a time of day without a date.
      dt.Date = target == bftDate ? s.dt.Time : kZORNullDate;
      dt.Time = s.dt.Time;
      return dt;
    case Kind::kDateTime: return s.dt;
    default: Fail();
  }
}

bool LogicalOf(const Source& s) {
  switch (s.kind) {
    case Kind::kAnsi: case Kind::kWide: {
      const std::string upper = zet::AnsiUpperCase(s.kind == Kind::kAnsi ? s.ansi : zet::WideToAnsi(s.wide));
      // Other text is false and not an error, so "2" is false although the integer 2 is true.
      return upper == "1" || upper == "TRUE";
    }
    case Kind::kInteger: return s.integer != 0;
    case Kind::kFloat: case Kind::kCurrency: return s.real != 0;
    // Day number 0 is true; the null date alone is false.
    case Kind::kDate: return s.dt.Date != kZORNullDate;
    case Kind::kTime: return s.dt.Time != 0;
    case Kind::kDateTime: return s.dt.Date != kZORNullDate || s.dt.Time != 0;
    case Kind::kLogical: return s.logical;
  }
  Fail();
}

// A float narrowed to a smaller float type: a finite value beyond the
// target's range is an overflow, not an infinity.
template <class F>
F NarrowFloat(long double v) {
  // Infinities and NaN pass through unchanged. A finite 1e39 fails for bftSingle, whose largest
  // value is about 3.4e38; casting it would be undefined.
  if (std::isfinite(v) && std::fabs(v) > static_cast<long double>(std::numeric_limits<F>::max())) Fail();
  return static_cast<F>(v);
}

// --- Writing the result ------------------------------------------------------

// The result bytes, built before any engine block is taken.
struct Result {
  std::string bytes;
  template <class T>
  void Put(const T& v) {
    // Replaces earlier content, so a value of two parts must append its second part after this
    // call, as bftDateTime does.
    bytes.assign(sizeof v, '\0');
    std::memcpy(bytes.data(), &v, sizeof v);
  }
};

Result Convert(const Source& s, TZORBaseFieldType target, const zet::FormatSettings& fs) {
  Result r;
  switch (target) {
    case bftChar: case bftVarchar: {
      r.bytes = AnsiOf(s, fs);
      r.bytes.push_back('\0');
      break;
    }
    case bftWideChar: case bftWideVarchar: {
      // Wide text is copied directly, sparing it a trip through the ANSI code page that could lose
      // characters.
      std::u16string w = s.kind == Kind::kWide ? s.wide : zet::AnsiToWide(AnsiOf(s, fs));
      w.push_back(u'\0');
      r.bytes.assign(reinterpret_cast<const char*>(w.data()), w.size() * 2);
      break;
    }
    case bftBlob:
      if (s.kind == Kind::kAnsi) {
        r.bytes = s.ansi;
        // The form follows the source: "ab" from bftVarchar gives 3 bytes, from bftClob 2.
        if (!s.clob) r.bytes.push_back('\0');
      } else {
        std::u16string w = s.wide;
        if (!s.clob) w.push_back(u'\0');
        r.bytes.assign(reinterpret_cast<const char*>(w.data()), w.size() * 2);
      }
      break;
    // Going through the unsigned type keeps the low bits: 300 is 0x12C, whose low byte 0x2C is 44,
    // and 200 becomes -56.
    case bftSignedInt8: r.Put(static_cast<int8_t>(static_cast<uint8_t>(IntegerOf(s, target)))); break;
    case bftSignedInt16: r.Put(static_cast<int16_t>(static_cast<uint16_t>(IntegerOf(s, target)))); break;
    case bftSignedInt32: r.Put(static_cast<int32_t>(static_cast<uint32_t>(IntegerOf(s, target)))); break;
    case bftSignedInt64: r.Put(IntegerOf(s, target)); break;
    case bftUnsignedInt8: r.Put(static_cast<uint8_t>(IntegerOf(s, target))); break;
    case bftUnsignedInt16: r.Put(static_cast<uint16_t>(IntegerOf(s, target))); break;
    case bftUnsignedInt32: r.Put(static_cast<uint32_t>(IntegerOf(s, target))); break;
    case bftSingle: r.Put(NarrowFloat<float>(FloatOf(s))); break;
    case bftDouble: r.Put(NarrowFloat<double>(FloatOf(s))); break;
    case bftExtended: {
      // The buffer must have its full size first, because EncodeExtended writes ten bytes through
      // the bare pointer.
      r.bytes.assign(kExtendedSize, '\0');
      EncodeExtended(FloatOf(s), r.bytes.data());
      break;
    }
    case bftCurrency: {
      double v = 0;
      if (s.kind == Kind::kAnsi || s.kind == Kind::kWide) {
        if (!TryStrToCurr(s.kind == Kind::kAnsi ? s.ansi : zet::WideToAnsi(s.wide), v, fs)) Fail();
      } else if (s.kind == Kind::kDateTime) {
        // A day fraction rarely ends within four decimal places, so a date-time is rounded here,
        // while the other numeric sources are stored as they come.
        if (!RoundToCurrency(NumberOf(s), v)) Fail();
      } else {
        v = NarrowFloat<double>(NumberOf(s));
      }
      r.Put(v);
      break;
    }
    case bftDate: r.Put(DateTimeOf(s, target, fs).Date); break;
    case bftTime: r.Put(DateTimeOf(s, target, fs).Time); break;
    case bftDateTime: {
      const TZORDateTime dt = DateTimeOf(s, target, fs);
      r.Put(dt.Date);
      // Growing to 8 keeps the Date bytes in front; Time follows at offset 4, where ReadSource
      // looks for it.
      r.bytes.resize(8);
      std::memcpy(r.bytes.data() + 4, &dt.Time, 4);
      break;
    }
    case bftLogical: r.Put(static_cast<uint16_t>(LogicalOf(s) ? 1 : 0)); break;
    default: Fail();
  }
  return r;
}

[[noreturn]] void RaiseCast(const ZORError& code, TZORBaseFieldType from, TZORBaseFieldType to) {
  throw EZORException(code, {BaseFieldTypeToSqlName(from), BaseFieldTypeToSqlName(to)});
}

}  // namespace

void* ConvertValue(const void* source, int32_t source_size, TZORBaseFieldType source_type,
                   TZORBaseFieldType result_type, int32_t& result_size) {
  // Comes before the source is read, so an unsupported pair raises this error even when the
  // pointer is null or the value too short.
  if (!HasConversion(source_type, result_type)) RaiseCast(err::kConvertNoConversion, source_type, result_type);
  Result r;
  try {
    // The local shared pointer keeps one set of settings alive for the whole conversion.
    const std::shared_ptr<const zet::FormatSettings> fs = zet::GetFormatSettings();
    r = Convert(ReadSource(source, source_size, source_type), result_type, *fs);
  } catch (const ConversionFailure&) {
    RaiseCast(err::kConvertCannotCastValue, source_type, result_type);
  } catch (const EConvertError&) {
    // An impossible date or time in a text.
    RaiseCast(err::kConvertCannotCastValue, source_type, result_type);
  } catch (const EIntOverflow&) {
    // A day number beyond the int32 range.
    RaiseCast(err::kConvertCannotCastValue, source_type, result_type);
  } catch (const EInvalidOp&) {
    // NaN or an infinity where a date is wanted.
    RaiseCast(err::kConvertCannotCastValue, source_type, result_type);
  }
  // result_size is an int32, so the length is checked before it is narrowed and before a block
  // exists that would have to be freed.
  if (r.bytes.size() > static_cast<size_t>(INT32_MAX))
    RaiseCast(err::kConvertCannotCastValue, source_type, result_type);
  void* block = MemoryManager().GetMem(static_cast<int64_t>(r.bytes.size()));
  std::memcpy(block, r.bytes.data(), r.bytes.size());
  // Set last, so a raised error leaves the caller's variable untouched. It can be 0, when an empty
  // text BLOB goes to bftBlob.
  result_size = static_cast<int32_t>(r.bytes.size());
  return block;
}

void* ConvertValue(const void* source, int32_t source_size, TZORBaseFieldType source_type,
                   TZORBaseFieldType result_type) {
  int32_t ignored = 0;
  return ConvertValue(source, source_size, source_type, result_type, ignored);
}

}  // namespace zor
