/*
 * Moves a value between the engine and the data-set framework by switching on the source's type
 * tag. Both functions are stateless, and the tag alone picks the typed accessor pair, so nothing
 * here parses or formats values. A kind with no counterpart ends in an EZORException. The two
 * directions are not exact inverses: a bftCurrency value leaves as a Double, so writing that
 * variant back goes through SetAsDouble.
 */
#include "engine/components/zor_variant_conversion.h"

#include <string>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"

namespace zor {

namespace {

// The class library's code of a variant type the engine has no form for.
int32_t UnsupportedTypeCode(zetdb::VarType type) {
  // The array flag and the element code share no bits, so OR joins them: 0x2000 | 0x0011 is
  // 0x2011, or 8209.
  constexpr int32_t kVarArray = 0x2000, kVarVariant = 0x000C, kVarByte = 0x0011;
  return type == zetdb::VarType::kBytes ? (kVarArray | kVarByte) : (kVarArray | kVarVariant);
}

}  // namespace

void SetAsVariant(TZORVariant& value, const zetdb::Variant& variant) {
  // Without a default, a kind missing from this list would leave the value silently unchanged, so
  // a new VarType needs its own case.
  switch (variant.Type()) {
    case zetdb::VarType::kEmpty:
    case zetdb::VarType::kNull: value.SetNull(); break;
    case zetdb::VarType::kSmallint: value.SetAsSmallint(static_cast<int16_t>(variant.ToInt32())); break;
    case zetdb::VarType::kInteger: value.SetAsInteger(variant.ToInt32()); break;
    case zetdb::VarType::kDouble: value.SetAsDouble(variant.ToDouble()); break;
    case zetdb::VarType::kCurrency: value.SetAsCurrency(variant.ToDouble()); break;
    case zetdb::VarType::kDate: value.SetAsTDateTime(variant.ToDateTime()); break;
    case zetdb::VarType::kOleStr: value.SetAsWideString(variant.ToWideString()); break;
    case zetdb::VarType::kBoolean: value.SetAsBoolean(variant.ToBool()); break;
    case zetdb::VarType::kByte: value.SetAsByte(static_cast<uint8_t>(variant.ToInt32())); break;
    case zetdb::VarType::kWord: value.SetAsWord(static_cast<uint16_t>(variant.ToInt32())); break;
    // Read through 64 bits because the upper half of the range, such as 4294967295, does not fit
    // ToInt32.
    case zetdb::VarType::kLongWord: value.SetAsCardinal(static_cast<uint32_t>(variant.ToInt64())); break;
    case zetdb::VarType::kInt64: value.SetAsInt64(variant.ToInt64()); break;
    case zetdb::VarType::kString: value.SetAsAnsiString(variant.ToString()); break;
    case zetdb::VarType::kBytes:
    case zetdb::VarType::kArray:
      throw EZORException(err::kVariantUnsupportedVariantType,
                          {std::to_string(UnsupportedTypeCode(variant.Type()))});
  }
}

zetdb::Variant AsVariant(const TZORVariant& value) {
  // Tested before the type, so a null of a type that would raise below, such as bftBlob, still
  // gives Null.
  if (value.IsNull()) return zetdb::Variant::Null();
  switch (value.DataType()) {
    case bftChar:
    case bftVarchar:
    case bftBlob:  // no conversion: AsAnsiString raises 30052
      return zetdb::Variant(value.AsAnsiString());
    case bftWideChar:
    case bftWideVarchar: return zetdb::Variant(value.AsWideString());
    case bftSignedInt8:
    case bftSignedInt16: return zetdb::Variant::Smallint(value.AsSmallint());
    // The casts here and in the next case name the constructor overload exactly, since int64_t is
    // long on some platforms and long long on others.
    case bftSignedInt32: return zetdb::Variant(static_cast<int>(value.AsInteger()));
    case bftSignedInt64: return zetdb::Variant(static_cast<long long>(value.AsInt64()));
    case bftUnsignedInt8: return zetdb::Variant::Byte(value.AsByte());
    case bftUnsignedInt16: return zetdb::Variant::Word(value.AsWord());
    case bftUnsignedInt32: return zetdb::Variant::LongWord(value.AsCardinal());
    case bftSingle:
    case bftDouble:
    case bftExtended:
    case bftCurrency: return zetdb::Variant(value.AsDouble());
    case bftDate: return zetdb::Variant::Date(value.AsTDate());
    // Times and dates share the Date kind, so the variant no longer tells which of the three types
    // it came from.
    case bftTime: return zetdb::Variant::Date(value.AsTTime());
    case bftDateTime: return zetdb::Variant::Date(value.AsTDateTime());
    case bftLogical: return zetdb::Variant(value.AsBoolean());
    default:
      throw EZORException(err::kVariantUnsupportedValueType, {std::string(BaseFieldTypeToSqlName(value.DataType()))});
  }
}

}  // namespace zor
