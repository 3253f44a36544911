// TZORVariant. Every write of new data goes through Adopt (a block the
// value now owns) or the in-place overwrite of SetTypedValue, so the
// ownership rule (free what is owned, never what is linked) lives in
// FreeOwned alone. Arithmetic computes into a byte string of the result
// type and stores it with SetData, so a linked value is never written
// through.
#include "engine/core/values/zor_variant.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/values/zor_compare.h"
#include "engine/core/values/zor_convert.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/values/zor_extended.h"
#include "engine/core/base/zor_memory.h"
#include "engine/core/values/zor_result_type.h"
#include "engine/core/values/zor_type_size.h"
#include "platform/text/codepage.h"

namespace zor {
namespace {

template <class T>
T Load(const std::string& bytes) {
  T v{};
  std::memcpy(&v, bytes.data(), std::min(sizeof v, bytes.size()));
  return v;
}

// The value at `offset`; missing bytes read as zero.
template <class T>
T LoadAt(const std::string& bytes, size_t offset) {
  return offset < bytes.size() ? Load<T>(bytes.substr(offset)) : T{};
}

template <class T>
std::string Bytes(const T& v) {
  std::string s(sizeof v, '\0');
  std::memcpy(s.data(), &v, sizeof v);
  return s;
}

// Frees an engine block when the scope ends.
struct BlockGuard {
  void* block = nullptr;
  ~BlockGuard() {
    try {
      MemoryManager().FreeMem(block);
    } catch (...) {
      // Only a trampled block fails to release, and the manager reported
      // it when it found it; a destructor must not raise.
    }
  }
};

[[noreturn]] void DivisionError(const char* what) { throw EZORException(err::kVariantDivisionError, {what}); }

[[noreturn]] void IntegerOverflow() { throw EIntOverflow(err::kVariantInvertOverflow); }

[[noreturn]] void NonNumeric(char op) {
  const ZORError& code = op == '+'   ? err::kVariantAddNonNumeric
                         : op == '-' ? err::kVariantSubtractNonNumeric
                         : op == '*' ? err::kVariantMultiplyNonNumeric
                                     : err::kVariantDivideNonNumeric;
  const char text[2] = {op, '\0'};
  throw EZORException(code, {static_cast<const char*>(text)});
}

// Integers in their width: +, - and * wrap (computed on 64-bit unsigned
// values, then cut); / truncates toward zero, and refuses what the
// processor would trap on.
template <class T>
std::string IntegerOp(const std::string& a, const std::string& b, char op) {
  const T x = Load<T>(a), y = Load<T>(b);
  const uint64_t ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y);
  T r = 0;
  switch (op) {
    case '+': r = static_cast<T>(ux + uy); break;
    case '-': r = static_cast<T>(ux - uy); break;
    case '*': r = static_cast<T>(ux * uy); break;
    default:
      if (y == 0) DivisionError("Division by zero");
      if constexpr (std::is_signed_v<T>) {
        // 8- and 16-bit operands divide in a wider register and wrap; the
        // 32- and 64-bit division itself would overflow.
        if (sizeof(T) >= 4 && x == std::numeric_limits<T>::min() && y == -1) DivisionError("Integer overflow");
        r = static_cast<T>(static_cast<int64_t>(x) / static_cast<int64_t>(y));
      } else {
        r = static_cast<T>(ux / uy);
      }
      break;
  }
  return Bytes(r);
}

template <class F>
F FloatOp(F x, F y, char op) {
  switch (op) {
    case '+': return x + y;
    case '-': return x - y;
    case '*': return x * y;
    default: {
      if (y == 0) {
        if (x == 0 || std::isnan(x)) DivisionError("Invalid floating point operation");
        DivisionError("Floating point division by zero");
      }
      const F r = x / y;
      if (std::isinf(r) && std::isfinite(x) && std::isfinite(y)) DivisionError("Floating point overflow");
      return r;
    }
  }
}

// Days and milliseconds separately, then whole days move out of the
// milliseconds in either direction.
//
// The null date is no date part (a TIME becomes a date-time with it), not
// a day: a sum or difference takes the day of the operand that has one,
// so DATE + TIME is that day at that time. Without a day on either side
// the result has none either, and its time goes round the clock.
std::string DateTimeOp(const std::string& a, const std::string& b, char op) {
  const int32_t d1 = Load<int32_t>(a), t1 = LoadAt<int32_t>(a, 4);
  const int32_t d2 = Load<int32_t>(b), t2 = LoadAt<int32_t>(b, 4);
  const bool no_day1 = d1 == kZORNullDate, no_day2 = d2 == kZORNullDate;
  int64_t d = 0, t = 0;
  switch (op) {
    case '+': d = int64_t{no_day1 ? 0 : d1} + (no_day2 ? 0 : d2); t = int64_t{t1} + t2; break;
    case '-': d = int64_t{no_day1 ? 0 : d1} - (no_day2 ? 0 : d2); t = int64_t{t1} - t2; break;
    case '*': d = int64_t{d1} * d2; t = int64_t{t1} * t2; break;
    default:
      if (d2 == 0 || t2 == 0) DivisionError("Division by zero");
      if ((d1 == INT32_MIN && d2 == -1) || (t1 == INT32_MIN && t2 == -1)) DivisionError("Integer overflow");
      d = d1 / d2;
      t = t1 / t2;
      break;
  }
  int64_t carry = t / kMSecsPerDay;
  t %= kMSecsPerDay;
  if (t < 0) {
    t += kMSecsPerDay;
    --carry;
  }
  d += carry;
  if ((op == '+' || op == '-') && no_day1 && no_day2) return Bytes(kZORNullDate) + Bytes(static_cast<int32_t>(t));
  const int32_t day = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(d)));
  return Bytes(day) + Bytes(static_cast<int32_t>(t));
}

// The width of an integer storage type; 0 for any other type.
int32_t IntegerWidth(TZORBaseFieldType type) {
  switch (type) {
    case bftSignedInt8: case bftUnsignedInt8: return 1;
    case bftSignedInt16: case bftUnsignedInt16: return 2;
    case bftSignedInt32: case bftUnsignedInt32: return 4;
    case bftSignedInt64: return 8;
    default: return 0;
  }
}

// An integer in another integer type, as ConvertValue gives it (the value,
// wrapped to a narrower width), without its general machinery: sums and
// comparisons of integer columns convert on every row. False for any other
// pair, and for a value shorter than its type, which ConvertValue refuses.
bool IntegerBytesAs(const void* data, int32_t size, TZORBaseFieldType from, TZORBaseFieldType to,
                    std::string& out) {
  const int32_t width = IntegerWidth(to);
  if (width == 0 || IntegerWidth(from) == 0 || size < IntegerWidth(from)) return false;
  int64_t value = 0;
  IntegerOrderValue(data, size, from, value);
  // Two's complement in little-endian order: the low `width` bytes.
  out.resize(static_cast<size_t>(width));
  const uint64_t bits = static_cast<uint64_t>(value);
  for (int32_t i = 0; i < width; ++i) out[static_cast<size_t>(i)] = static_cast<char>(bits >> (8 * i));
  return true;
}

// The common type's computation on two values in its memory form.
std::string Compute(TZORBaseFieldType type, const std::string& a, const std::string& b, char op) {
  switch (type) {
    case bftSignedInt8: return IntegerOp<int8_t>(a, b, op);
    case bftSignedInt16: return IntegerOp<int16_t>(a, b, op);
    case bftSignedInt32: case bftDate: case bftTime: return IntegerOp<int32_t>(a, b, op);
    case bftSignedInt64: return IntegerOp<int64_t>(a, b, op);
    case bftUnsignedInt8: return IntegerOp<uint8_t>(a, b, op);
    case bftUnsignedInt16: return IntegerOp<uint16_t>(a, b, op);
    case bftUnsignedInt32: return IntegerOp<uint32_t>(a, b, op);
    case bftSingle: return Bytes(FloatOp(Load<float>(a), Load<float>(b), op));
    case bftDouble: case bftCurrency: return Bytes(FloatOp(Load<double>(a), Load<double>(b), op));
    case bftExtended: {
      std::string out(kExtendedSize, '\0');
      EncodeExtended(FloatOp(DecodeExtended(a.data()), DecodeExtended(b.data()), op), out.data());
      return out;
    }
    case bftDateTime: return DateTimeOp(a, b, op);
    case bftLogical: return Bytes(static_cast<uint16_t>(Load<uint16_t>(a) != 0 || Load<uint16_t>(b) != 0 ? 1 : 0));
    default: NonNumeric(op);
  }
}

bool IsAnsiText(TZORBaseFieldType t) { return t == bftChar || t == bftVarchar; }

// Bytes of the text at `data` with its terminator, within `size` bytes
// (whole UTF-16 units for a wide text); -1 when no terminator lies there.
int32_t TerminatedTextSize(const uint8_t* data, int32_t size, bool wide) {
  if (!wide) {
    const void* zero = std::memchr(data, 0, static_cast<size_t>(size));
    return zero == nullptr ? -1 : static_cast<int32_t>(static_cast<const uint8_t*>(zero) - data) + 1;
  }
  for (int32_t i = 0; i + 1 < size; i += 2)
    if (data[i] == 0 && data[i + 1] == 0) return i + 2;
  return -1;
}

}  // namespace

TZORVariant::TZORVariant(TZORBaseFieldType data_type) : data_type_(data_type) {}

TZORVariant::~TZORVariant() {
  try {
    FreeOwned();
  } catch (...) {
    // The manager has reported a damaged block; a destructor must not raise.
  }
}

void TZORVariant::FreeOwned() {
  void* block = linked_ || IsInline() ? nullptr : data_;
  data_ = nullptr;
  data_size_ = 0;
  linked_ = false;
  MemoryManager().FreeMem(block);
}

void TZORVariant::Adopt(void* block, int32_t size, TZORBaseFieldType data_type) {
  FreeOwned();
  data_ = block;
  data_size_ = size;
  data_type_ = data_type;
  is_null_ = false;
}

void TZORVariant::StoreCopy(const void* bytes, int32_t size, TZORBaseFieldType data_type) {
  if (size <= kInlineSize) {
    // Through a copy: the bytes may be this value's own, inline or in the
    // block that is about to be freed.
    uint8_t copy[kInlineSize];
    std::memcpy(copy, bytes, static_cast<size_t>(size));
    FreeOwned();
    std::memcpy(inline_, copy, static_cast<size_t>(size));
    data_ = inline_;
    data_size_ = size;
    data_type_ = data_type;
    is_null_ = false;
    return;
  }
  if (data_ != nullptr && !linked_ && !IsInline() && data_size_ == size) {
    // An owned block of the same size takes the new bytes: a value given a
    // text of the same length again (a parameter of each run of a prepared
    // statement) keeps its block instead of a release and an allocation.
    if (bytes != data_) std::memmove(data_, bytes, static_cast<size_t>(size));
    data_type_ = data_type;
    is_null_ = false;
    return;
  }
  void* block = MemoryManager().GetMem(size);
  std::memcpy(block, bytes, static_cast<size_t>(size));
  Adopt(block, size, data_type);
}

void TZORVariant::Clear(TZORBaseFieldType data_type) {
  FreeOwned();
  data_type_ = data_type;
  is_null_ = true;
}

void TZORVariant::SetDataType(TZORBaseFieldType data_type) {
  if (IsNull()) {
    Clear(data_type);
    return;
  }
  try {
    Cast(data_type);
  } catch (const EZORException&) {
    Clear(data_type);
  }
}

void TZORVariant::Assign(const TZORVariant& source, bool copy_data) {
  if (&source == this) return;
  if (copy_data && source.data_ != nullptr) {
    // StoreCopy releases or reuses the block this value owns.
    StoreCopy(source.data_, source.data_size_, source.data_type_);
    is_null_ = source.is_null_;
    return;
  }
  Clear(source.data_type_);
  is_null_ = source.is_null_;
  if (source.data_ == nullptr) return;
  data_ = source.data_;
  linked_ = true;
  data_size_ = source.data_size_;
}

void TZORVariant::SetExactData(const void* buffer, int32_t size, TZORBaseFieldType data_type) {
  if (data_ != nullptr && !linked_ && !IsInline() && data_size_ == size && size > 0) {
    // An owned block of the same size is used again.
    if (buffer != data_) std::memmove(data_, buffer, static_cast<size_t>(size));
    data_type_ = data_type;
    is_null_ = false;
    return;
  }
  static const uint8_t kNothing = 0;
  StoreCopy(size > 0 ? buffer : &kNothing, std::max(size, 0), data_type);
}

void TZORVariant::SetData(const void* buffer, int32_t size, TZORBaseFieldType data_type, bool copy_data) {
  if (buffer == nullptr || size < 1) {
    Clear(data_type);
    return;
  }
  if (IsStringBaseFieldType(data_type)) {
    // A text is its characters and one terminator, whatever room the bytes
    // were read from: its size tells its length (StrLen, LENGTH, the room
    // it needs in another column).
    const bool wide = IsWideStringBaseFieldType(data_type);
    const int32_t text_size = TerminatedTextSize(static_cast<const uint8_t*>(buffer), size, wide);
    if (text_size < 0) {
      // No terminator inside the bytes (a damaged record): the text is
      // copied with one, so nothing reads past them.
      const size_t chars = wide ? static_cast<size_t>(size) / 2 * 2 : static_cast<size_t>(size);
      if (chars == 0) {
        Clear(data_type);
        return;
      }
      std::string text(static_cast<const char*>(buffer), chars);
      text.append(wide ? 2 : 1, '\0');
      StoreCopy(text.data(), static_cast<int32_t>(text.size()), data_type);
      return;
    }
    size = text_size;
  }
  if (!copy_data) {
    FreeOwned();
    data_ = const_cast<void*>(buffer);  // never written through: linked_
    linked_ = true;
  } else if (data_ != nullptr && !linked_ && data_size_ == size) {
    if (buffer != data_) std::memmove(data_, buffer, static_cast<size_t>(size));
  } else {
    StoreCopy(buffer, size, data_type);
  }
  data_size_ = size;
  data_type_ = data_type;
  is_null_ = false;
}

bool TZORVariant::CopyDataToAddress(void* buffer, int32_t max_size) const {
  if (IsNull()) return false;
  if (max_size != -1 && data_size_ > max_size) throw EZORException(err::kBufferSizeExceeded);
  if (IsStringBaseFieldType(data_type_) && data_size_ <= 1) return false;
  std::memcpy(buffer, data_, static_cast<size_t>(data_size_));
  return true;
}

int32_t TZORVariant::StrLen() const {
  if (IsNull()) return -1;
  if (IsAnsiText(data_type_)) return data_size_ - 1;
  if (IsWideStringBaseFieldType(data_type_)) return data_size_ / 2 - 1;
  return -1;
}

void TZORVariant::TryToReduceWideStringToAnsiString() {
  if (IsNull() || !IsWideStringBaseFieldType(data_type_)) return;
  const zet::WideString wide = AsWideString();
  const zet::AnsiString ansi = zet::WideToAnsi(wide);
  if (zet::AnsiToWide(ansi) != wide) return;
  Clear(bftVarchar);
  SetAsAnsiString(ansi);
}

// --- Typed access ----------------------------------------------------------------

std::string TZORVariant::BytesAs(TZORBaseFieldType type) const {
  if (type == data_type_) return std::string(static_cast<const char*>(data_), static_cast<size_t>(data_size_));
  if (std::string integer; IntegerBytesAs(data_, data_size_, data_type_, type, integer)) return integer;
  BlockGuard guard;
  int32_t n = 0;
  guard.block = ConvertValue(data_, data_size_, data_type_, type, n);
  return std::string(static_cast<const char*>(guard.block), static_cast<size_t>(n));
}

template <class T>
T TZORVariant::GetFixed(TZORBaseFieldType type) const {
  if (IsNull()) throw EZORException(err::kValueIsNull);
  return Load<T>(BytesAs(type));
}

void TZORVariant::SetTypedValue(const void* bytes, int32_t size, TZORBaseFieldType type, bool empty_text) {
  if (data_type_ == type && data_ != nullptr && !linked_ && !IsStringBaseFieldType(data_type_) &&
      data_size_ == size) {
    std::memcpy(data_, bytes, static_cast<size_t>(size));
    is_null_ = false;
    return;
  }
  FreeOwned();
  is_null_ = true;
  if (data_type_ == bftUnknown) data_type_ = type;
  if (empty_text) return;
  if (data_type_ == type) {
    StoreCopy(bytes, size, type);
  } else {
    int32_t n = 0;
    void* block = ConvertValue(bytes, size, type, data_type_, n);
    Adopt(block, n, data_type_);
  }
}

int8_t TZORVariant::AsShortint() const { return GetFixed<int8_t>(bftSignedInt8); }
void TZORVariant::SetAsShortint(int8_t value) { SetFixed(value, bftSignedInt8); }
int16_t TZORVariant::AsSmallint() const { return GetFixed<int16_t>(bftSignedInt16); }
void TZORVariant::SetAsSmallint(int16_t value) { SetFixed(value, bftSignedInt16); }
int32_t TZORVariant::AsInteger() const { return GetFixed<int32_t>(bftSignedInt32); }
void TZORVariant::SetAsInteger(int32_t value) { SetFixed(value, bftSignedInt32); }
int64_t TZORVariant::AsInt64() const { return GetFixed<int64_t>(bftSignedInt64); }
void TZORVariant::SetAsInt64(int64_t value) { SetFixed(value, bftSignedInt64); }
uint8_t TZORVariant::AsByte() const { return GetFixed<uint8_t>(bftUnsignedInt8); }
void TZORVariant::SetAsByte(uint8_t value) { SetFixed(value, bftUnsignedInt8); }
uint16_t TZORVariant::AsWord() const { return GetFixed<uint16_t>(bftUnsignedInt16); }
void TZORVariant::SetAsWord(uint16_t value) { SetFixed(value, bftUnsignedInt16); }
uint32_t TZORVariant::AsCardinal() const { return GetFixed<uint32_t>(bftUnsignedInt32); }
void TZORVariant::SetAsCardinal(uint32_t value) { SetFixed(value, bftUnsignedInt32); }
float TZORVariant::AsSingle() const { return GetFixed<float>(bftSingle); }
void TZORVariant::SetAsSingle(float value) { SetFixed(value, bftSingle); }
double TZORVariant::AsDouble() const { return GetFixed<double>(bftDouble); }
void TZORVariant::SetAsDouble(double value) { SetFixed(value, bftDouble); }

long double TZORVariant::AsExtended() const {
  if (IsNull()) throw EZORException(err::kValueIsNull);
  std::string bytes = BytesAs(bftExtended);
  bytes.resize(kExtendedSize, '\0');
  return DecodeExtended(bytes.data());
}

void TZORVariant::SetAsExtended(long double value) {
  uint8_t bytes[kExtendedSize];
  EncodeExtended(value, bytes);
  SetTypedValue(bytes, kExtendedSize, bftExtended, false);
}

zet::AnsiString TZORVariant::BlobBytesFor(TZORBaseFieldType column_type) const {
  if (IsNull()) return zet::AnsiString();
  const zet::AnsiString own(static_cast<const char*>(data_), static_cast<size_t>(data_size_));
  if (data_type_ == bftBlob || data_type_ == column_type || (column_type == bftBlob && IsBlobDataType())) return own;
  // A large object's text is taken whole from its bytes: the text getters
  // stop at the first zero, which a MEMO may hold.
  if (column_type == bftWideClob) {
    return zet::BytesFromWide(data_type_ == bftClob ? zet::AnsiToWide(own) : AsWideString());
  }
  if (data_type_ == bftWideClob) return zet::WideToAnsi(zet::WideFromBytes(own));
  return AsAnsiString();
}

zet::AnsiString TZORVariant::AsAnsiString() const {
  if (IsNull()) return zet::AnsiString();
  const std::string bytes = BytesAs(bftVarchar);
  return bytes.substr(0, bytes.find('\0'));
}

void TZORVariant::SetAsAnsiString(std::string_view value) {
  const std::string text(value.substr(0, value.find('\0')));
  SetTypedValue(text.c_str(), static_cast<int32_t>(text.size() + 1), bftVarchar, text.empty());
}

zet::WideString TZORVariant::AsWideString() const {
  if (IsNull()) return zet::WideString();
  const std::string bytes = BytesAs(bftWideVarchar);
  zet::WideString out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char16_t unit;
    std::memcpy(&unit, bytes.data() + i, 2);
    if (unit == 0) break;
    out.push_back(unit);
  }
  return out;
}

void TZORVariant::SetAsWideString(std::u16string_view value) {
  const std::u16string text(value.substr(0, value.find(u'\0')));
  SetTypedValue(text.c_str(), static_cast<int32_t>((text.size() + 1) * 2), bftWideVarchar, text.empty());
}

int32_t TZORVariant::AsZORDate() const { return GetFixed<int32_t>(bftDate); }
void TZORVariant::SetAsZORDate(int32_t value) { SetFixed(value, bftDate); }
int32_t TZORVariant::AsZORTime() const { return GetFixed<int32_t>(bftTime); }
void TZORVariant::SetAsZORTime(int32_t value) { SetFixed(value, bftTime); }

TZORDateTime TZORVariant::AsZORDateTime() const {
  const std::string bytes = [this] {
    if (IsNull()) throw EZORException(err::kValueIsNull);
    return BytesAs(bftDateTime);
  }();
  TZORDateTime dt;
  dt.Date = Load<int32_t>(bytes);
  dt.Time = LoadAt<int32_t>(bytes, 4);
  return dt;
}

void TZORVariant::SetAsZORDateTime(const TZORDateTime& value) {
  const std::string bytes = Bytes(value.Date) + Bytes(value.Time);
  SetTypedValue(bytes.data(), 8, bftDateTime, false);
}

zet::TDateTime TZORVariant::AsTDate() const { return ZORDateToDateTime(AsZORDate()); }
void TZORVariant::SetAsTDate(zet::TDateTime value) { SetAsZORDate(DateTimeToZORDate(value)); }
zet::TDateTime TZORVariant::AsTTime() const { return ZORTimeToDateTime(AsZORTime()); }
void TZORVariant::SetAsTTime(zet::TDateTime value) { SetAsZORTime(DateTimeToZORTime(value)); }
zet::TDateTime TZORVariant::AsTDateTime() const { return ZORDateTimeToDateTime(AsZORDateTime()); }
void TZORVariant::SetAsTDateTime(zet::TDateTime value) { SetAsZORDateTime(DateTimeToZORDateTime(value)); }

bool TZORVariant::AsBoolean() const { return GetFixed<uint16_t>(bftLogical) != 0; }
void TZORVariant::SetAsBoolean(bool value) { SetFixed(static_cast<uint16_t>(value ? 1 : 0), bftLogical); }
double TZORVariant::AsCurrency() const { return GetFixed<double>(bftCurrency); }
void TZORVariant::SetAsCurrency(double value) { SetFixed(value, bftCurrency); }

// --- Conversion and arithmetic ----------------------------------------------------

void TZORVariant::Cast(TZORBaseFieldType new_data_type) {
  if (new_data_type == data_type_) return;
  if (IsNull()) {
    Clear(new_data_type);
    return;
  }
  if (data_type_ == bftClob && new_data_type == bftVarchar) {
    // The characters as they are, plus the terminator text needs.
    char* block = static_cast<char*>(MemoryManager().GetMem(int64_t{data_size_} + 1));
    std::memcpy(block, data_, static_cast<size_t>(data_size_));
    block[data_size_] = '\0';
    Adopt(block, data_size_ + 1, new_data_type);
    return;
  }
  int32_t n = 0;
  void* block = ConvertValue(data_, data_size_, data_type_, new_data_type, n);
  Adopt(block, n, new_data_type);
}

void TZORVariant::Add(const TZORVariant& value) {
  if (value.IsNull()) {
    if (!IsStringDataType()) Clear(data_type_);
    return;
  }
  if (IsNull()) {
    if (IsStringDataType()) Assign(value, true);
    return;
  }
  const TZORBaseFieldType type = GetArithmeticResultType(data_type_, value.data_type_, false);
  Cast(type);
  if (IsAnsiText(type)) {
    SetAsAnsiString(AsAnsiString() + value.AsAnsiString());
    return;
  }
  if (IsWideStringBaseFieldType(type)) {
    SetAsWideString(AsWideString() + value.AsWideString());
    return;
  }
  const std::string result = Compute(type, BytesAs(type), value.BytesAs(type), '+');
  SetData(result.data(), static_cast<int32_t>(result.size()), type, true);
}

void TZORVariant::Arithmetic(const TZORVariant& value, char op) {
  if (value.IsNull()) {
    Clear(data_type_);
    return;
  }
  if (IsNull()) return;
  const TZORBaseFieldType type = GetArithmeticResultType(data_type_, value.data_type_, false);
  if (IsStringBaseFieldType(type)) NonNumeric(op);  // before the cast: the value stays as it was
  Cast(type);
  const std::string result = Compute(type, BytesAs(type), value.BytesAs(type), op);
  SetData(result.data(), static_cast<int32_t>(result.size()), type, true);
}

void TZORVariant::Sub(const TZORVariant& value) { Arithmetic(value, '-'); }
void TZORVariant::Mul(const TZORVariant& value) { Arithmetic(value, '*'); }
void TZORVariant::Division(const TZORVariant& value) { Arithmetic(value, '/'); }

void TZORVariant::InvertValue() {
  if (IsNull()) return;
  const std::string bytes = BytesAs(data_type_);
  std::string result;
  switch (data_type_) {
    case bftSignedInt8: result = Bytes(static_cast<int8_t>(0u - static_cast<uint8_t>(Load<int8_t>(bytes)))); break;
    case bftSignedInt16: result = Bytes(static_cast<int16_t>(0u - static_cast<uint16_t>(Load<int16_t>(bytes)))); break;
    case bftSignedInt32: case bftDate: {
      const int32_t v = Load<int32_t>(bytes);
      if (v == INT32_MIN) IntegerOverflow();
      result = Bytes(static_cast<int32_t>(-v));
      break;
    }
    case bftSignedInt64: {
      const int64_t v = Load<int64_t>(bytes);
      if (v == INT64_MIN) IntegerOverflow();
      result = Bytes(static_cast<int64_t>(-v));
      break;
    }
    // Negated as the signed type of the same width, the bits kept.
    case bftUnsignedInt8: result = Bytes(static_cast<uint8_t>(0u - Load<uint8_t>(bytes))); break;
    case bftUnsignedInt16: result = Bytes(static_cast<uint16_t>(0u - Load<uint16_t>(bytes))); break;
    case bftUnsignedInt32: {
      const uint32_t v = Load<uint32_t>(bytes);
      if (v == 0x80000000u) IntegerOverflow();
      result = Bytes(static_cast<uint32_t>(0u - v));
      break;
    }
    case bftSingle: result = Bytes(-Load<float>(bytes)); break;
    case bftDouble: case bftCurrency: result = Bytes(-Load<double>(bytes)); break;
    case bftExtended:
      result.assign(kExtendedSize, '\0');
      EncodeExtended(-DecodeExtended(bytes.data()), result.data());
      break;
    case bftLogical: result = Bytes(static_cast<uint16_t>(Load<uint16_t>(bytes) != 0 ? 0 : 1)); break;
    default:
      throw EZORException(err::kVariantInvertNonNumeric, {BaseFieldTypeToSqlName(data_type_)});
  }
  SetData(result.data(), static_cast<int32_t>(result.size()), data_type_, true);
}

TZORCompareResult TZORVariant::Compare(const TZORVariant& value, bool true_false_null_logic, bool case_insensitive,
                                       bool partial_key) const {
  const int32_t length = partial_key ? value.StrLen() : -1;
  const TZORCompareResult r = CompareValues(data_, value.data_, data_type_, value.data_type_, IsNull(), value.IsNull(),
                                            length, case_insensitive, data_size_, value.data_size_);
  if (true_false_null_logic) return r;
  switch (r) {
    case cmprLeftNull: return cmprLower;
    case cmprRightNull: return cmprGreater;
    case cmprBothNull: return cmprEqual;
    default: return r;
  }
}

// --- Stream form -------------------------------------------------------------------

void TZORVariant::SaveToStream(TZORStream& stream) const {
  const uint8_t type = data_type_;
  WriteStreamBuffer(&type, 1, stream, err::kVariantSaveDataType);
  const bool null = IsNull();
  const uint8_t flag = null ? 0xFF : 0x00;
  WriteStreamBuffer(&flag, 1, stream, err::kVariantSaveNullFlag);
  if (null) return;
  const uint32_t size = static_cast<uint32_t>(data_size_);
  const uint8_t size_bytes[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                                 static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
  WriteStreamBuffer(size_bytes, 4, stream, err::kVariantSaveDataSize);
  WriteStreamBuffer(data_, data_size_, stream, err::kVariantSaveData);
}

void TZORVariant::LoadFromStream(TZORStream& stream) {
  Clear(bftUnknown);
  uint8_t type = 0, flag = 0;
  ReadStreamBuffer(&type, 1, stream, err::kVariantLoadDataType);
  if (type >= kBaseFieldTypeCount) {
    // A type the engine does not know: the stream is damaged.
    throw EZORException(err::kVariantLoadDataType, "Invalid value %d in stream at position %d",
                        {int{type}, stream.Position()});
  }
  data_type_ = static_cast<TZORBaseFieldType>(type);
  ReadStreamBuffer(&flag, 1, stream, err::kVariantLoadNullFlag);
  if (flag != 0) return;
  uint8_t size_bytes[4];
  ReadStreamBuffer(size_bytes, 4, stream, err::kVariantLoadDataSize);
  const int32_t size = static_cast<int32_t>(static_cast<uint32_t>(size_bytes[0]) | uint32_t{size_bytes[1]} << 8 |
                                            uint32_t{size_bytes[2]} << 16 | uint32_t{size_bytes[3]} << 24);
  if (size == 0) return;  // nothing to hold: NULL
  const int64_t position = stream.Position();
  const int64_t available = stream.Size() - position;
  if (size < 0 || size > available) {
    // A damaged size: refuse before allocating, with the message a short
    // read would give.
    throw EZORException(err::kVariantLoadData,
                        "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        {position, stream.Size(), size, 0});
  }
  BlockGuard guard;
  guard.block = MemoryManager().GetMem(size);
  ReadStreamBuffer(guard.block, size, stream, err::kVariantLoadData);
  Adopt(guard.block, size, data_type_);
  guard.block = nullptr;
}

}  // namespace zor
