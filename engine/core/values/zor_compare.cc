/*
 * Orders two typed field values in their memory form, with separate results for nulls.
 * CompareValues settles nulls first and then chooses how to compare: integers by their 64-bit
 * value, most equal types as they stand, and other pairs after conversion to a common type.
 * CompareInType decodes both sides through the small readers above it and orders them. Throughout,
 * a negative size means the size is unknown, so fixed values are taken as complete and texts as
 * zero-terminated. CompareKeyValues reduces the outcome to a plain sign.
 */
#include "engine/core/values/zor_compare.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/values/zor_convert.h"
#include "engine/core/values/zor_date_time.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/values/zor_extended.h"
#include "engine/core/base/zor_memory.h"
#include "engine/core/values/zor_result_type.h"
#include "platform/text/collation.h"

namespace zor {
namespace {

// A value converted for the comparison; its block is freed on every path.
class Converted {
 public:
  Converted() = default;
  ~Converted() {
    try {
      MemoryManager().FreeMem(block_);
    } catch (...) {
      // Only a trampled block fails to release, and the manager reported
      // it when it found it; a destructor must not raise.
    }
  }
  // A copy would own the same block and release it a second time.
  Converted(const Converted&) = delete;
  Converted& operator=(const Converted&) = delete;

  // Call this at most once per object: a second call would overwrite block_ without releasing the
  // first block. If the conversion raises, block_ keeps its null.
  void From(const void* value, int32_t size, TZORBaseFieldType type, TZORBaseFieldType target) {
    block_ = ConvertValue(value, size, type, target, size_);
  }
  const void* data() const { return block_; }
  int32_t size() const { return size_; }

 private:
  void* block_ = nullptr;
  int32_t size_ = 0;
};

// Serves both a null data pointer and a value too short for its type, so the two raise the same
// error code.
[[noreturn]] void ValueIsNull() { throw EZORException(err::kCompareValueIsNull); }

// Reads a fixed-size value after checking its size; four bytes wanted with a size of 2 raises,
// while a size of -1 skips the check.
template <class T>
T Load(const void* p, int32_t size) {
  // A fixed-size value shorter than its type has no complete value to read.
  if (size >= 0 && size < static_cast<int32_t>(sizeof(T))) ValueIsNull();
  T v;
  // Copying the bytes avoids any demand on the alignment of the field inside its record.
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The view borrows the caller's memory and ends at the first zero byte or at the size, whichever
// comes first. With a size of 5, the bytes "ab", zero, "cd" give "ab".
std::string_view AnsiText(const void* p, int32_t size) {
  const char* s = static_cast<const char*>(p);
  if (size < 0) return std::string_view(s);
  const void* zero = std::memchr(s, 0, static_cast<size_t>(size));
  return std::string_view(s, zero ? static_cast<const char*>(zero) - s : size);
}

// Returns a copy, since the units may lie at odd addresses where a char16_t view could not be
// formed.
std::u16string WideText(const void* p, int32_t size) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  std::u16string out;
  // Only whole units are read: a size of 5 yields at most two units and leaves the last byte
  // alone.
  for (size_t i = 0; size < 0 || i + 1 < static_cast<size_t>(size); i += 2) {
    char16_t unit;
    std::memcpy(&unit, b + i, 2);
    if (unit == 0) break;
    out.push_back(unit);
  }
  return out;
}

TZORCompareResult FromSign(int c) { return c < 0 ? cmprLower : c > 0 ? cmprGreater : cmprEqual; }

template <class T>
TZORCompareResult Order(T a, T b) {
  return a < b ? cmprLower : b < a ? cmprGreater : cmprEqual;
}

// Every integer type handled here fits in 64 signed bits, so widening keeps the value and signed
// and unsigned types can be ordered together. The default reads an unsigned 32-bit value, so
// callers must make sure of an integer type first.
int64_t IntegerValue(const void* p, int32_t size, TZORBaseFieldType t) {
  switch (t) {
    case bftSignedInt8: return Load<int8_t>(p, size);
    case bftSignedInt16: return Load<int16_t>(p, size);
    case bftSignedInt32: return Load<int32_t>(p, size);
    case bftSignedInt64: return Load<int64_t>(p, size);
    case bftUnsignedInt8: return Load<uint8_t>(p, size);
    case bftUnsignedInt16: return Load<uint16_t>(p, size);
    default: return Load<uint32_t>(p, size);
  }
}

// The extended form is checked against its stored size, not the size of long double, and then
// decoded. Currency takes the default branch because it is held as a double.
long double FloatValue(const void* p, int32_t size, TZORBaseFieldType t) {
  switch (t) {
    case bftSingle: return Load<float>(p, size);
    case bftExtended:
      if (size >= 0 && size < kExtendedSize) ValueIsNull();
      return DecodeExtended(p);
    default: return Load<double>(p, size);
  }
}

// Both values are in `type`'s memory form.
TZORCompareResult CompareInType(const void* l, int32_t ls, const void* r, int32_t rs, TZORBaseFieldType type,
                                int32_t length, bool case_insensitive) {
  const auto cs = case_insensitive ? zet::CaseSensitivity::kInsensitive : zet::CaseSensitivity::kSensitive;
  switch (type) {
    case bftChar: case bftVarchar: case bftBytes: {
      const std::string_view a = AnsiText(l, ls), b = AnsiText(r, rs);
      // A length of zero or more limits the comparison to that prefix; a negative one compares the
      // whole texts.
      return FromSign(length >= 0 ? zet::CompareAnsiPrefix(a, b, static_cast<size_t>(length), cs)
                                  : zet::CompareAnsi(a, b, cs));
    }
    case bftWideChar: case bftWideVarchar: {
      const std::u16string a = WideText(l, ls), b = WideText(r, rs);
      return FromSign(length >= 0 ? zet::CompareWidePrefix(a, b, static_cast<size_t>(length), cs)
                                  : zet::CompareWide(a, b, cs));
    }
    case bftSignedInt8: case bftSignedInt16: case bftSignedInt32: case bftSignedInt64:
    case bftUnsignedInt8: case bftUnsignedInt16: case bftUnsignedInt32:
      return Order(IntegerValue(l, ls, type), IntegerValue(r, rs, type));
    case bftDate: case bftTime:
      return Order(Load<int32_t>(l, ls), Load<int32_t>(r, rs));
    case bftSingle: case bftDouble: case bftExtended: case bftCurrency:
      // NaN is neither below nor above anything: equal.
      return Order(FloatValue(l, ls, type), FloatValue(r, rs, type));
    case bftDateTime: {
      // The first four bytes decide, and the next four count only when those are equal.
      const int32_t ld = Load<int32_t>(l, ls), rd = Load<int32_t>(r, rs);
      if (ld != rd) return Order(ld, rd);
      // The size passed on is what remains after the first half, with unknown kept as -1. A value
      // of 6 bytes leaves 2 here and raises.
      const int32_t lt = Load<int32_t>(static_cast<const char*>(l) + 4, ls < 0 ? -1 : ls - 4);
      const int32_t rt = Load<int32_t>(static_cast<const char*>(r) + 4, rs < 0 ? -1 : rs - 4);
      return Order(lt, rt);
    }
    case bftLogical:
      // Any non-zero value counts as true, so 1 and 65535 are equal, and false sorts below true.
      return Order(Load<uint16_t>(l, ls) != 0, Load<uint16_t>(r, rs) != 0);
    case bftBlob: case bftVarBytes: case bftBFile:
      // Bytes have no order of their own (a text or a number would).
      throw EZORException(err::kCompareUnorderedDataType, {BaseFieldTypeToSqlName(type)});
    default:
      throw EZORException(err::kCompareUnknownDataType, {BaseFieldTypeToSqlName(type)});
  }
}

}  // namespace

// Widens exactly as CompareValues does for integer pairs, so ordering by the resulting number
// agrees with it. For other types it answers false and leaves value untouched.
bool IntegerOrderValue(const void* data, int32_t size, TZORBaseFieldType type, int64_t& value) {
  if (!IsIntegerBaseFieldType(type)) return false;
  if (data == nullptr) ValueIsNull();
  value = IntegerValue(data, size, type);
  return true;
}

// The null flags are tested before the pointers, so a value flagged as null may come with a null
// pointer; an unflagged one raises.
TZORCompareResult CompareValues(const void* left, const void* right, TZORBaseFieldType left_type,
                                TZORBaseFieldType right_type, bool left_is_null, bool right_is_null,
                                int32_t length, bool case_insensitive, int32_t left_size, int32_t right_size) {
  if (left_is_null && right_is_null) return cmprBothNull;
  if (left_is_null) return cmprLeftNull;
  if (right_is_null) return cmprRightNull;
  if (left == nullptr || right == nullptr) ValueIsNull();

  // Signed and unsigned integers meet by value; the common type of the
  // table (an unsigned one for some mixes) would compare bit patterns.
  if (IsIntegerBaseFieldType(left_type) && IsIntegerBaseFieldType(right_type)) {
    // A signed 32-bit -1 stays below an unsigned 4294967295, though both hold the same 32 bits.
    return Order(IntegerValue(left, left_size, left_type), IntegerValue(right, right_size, right_type));
  }
  // CompareInType has no case for the two clob types, so even a matching pair goes on to the
  // common type.
  if (left_type == right_type && left_type != bftClob && left_type != bftWideClob) {
    return CompareInType(left, left_size, right, right_size, left_type, length, case_insensitive);
  }
  const TZORBaseFieldType common = GetArithmeticResultType(left_type, right_type, true);
  if (common == bftUnknown) {
    throw EZORException(err::kCompareIncompatibleTypes,
                        {BaseFieldTypeToSqlName(left_type), BaseFieldTypeToSqlName(right_type)});
  }
  // Declared outside the branches because l and r may point into their blocks until the comparison
  // returns. If the second conversion raises, the first block is still released.
  Converted lc, rc;
  const void* l = left;
  const void* r = right;
  int32_t ls = left_size, rs = right_size;
  if (left_type != common) {
    lc.From(left, left_size, left_type, common);
    l = lc.data();
    ls = lc.size();
  }
  if (right_type != common) {
    rc.From(right, right_size, right_type, common);
    r = rc.data();
    rs = rc.size();
  }
  return CompareInType(l, ls, r, rs, common, length, case_insensitive);
}

// Places null before every value and treats two nulls as equal.
int CompareResultSign(TZORCompareResult result) {
  switch (result) {
    case cmprLower: case cmprLeftNull: return -1;
    case cmprGreater: case cmprRightNull: return 1;
    default: return 0;
  }
}

int CompareKeyValues(const void* left, const void* right, TZORBaseFieldType left_type,
                     TZORBaseFieldType right_type, bool left_is_null, bool right_is_null, int32_t length,
                     bool case_insensitive, int32_t left_size, int32_t right_size) {
  return CompareResultSign(CompareValues(left, right, left_type, right_type, left_is_null, right_is_null, length,
                                         case_insensitive, left_size, right_size));
}

}  // namespace zor
