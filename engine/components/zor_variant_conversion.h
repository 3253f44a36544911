// The engine value (TZORVariant) and the data-set framework's Variant, each
// way: how parameter values, Locate and FindKey keys enter the engine, and
// how an engine value leaves it as a variant.
//
// They live here, above both, because the engine's core does not see the
// data-set framework (ARCHITECTURE.md): these are the value's AsVariant
// read and write.
//
// SetAsVariant writes through the typed setter of the variant's kind, so a
// value keeps its own type when it has one (zor_variant.h): Null and Empty
// SetNull; Smallint AsSmallint; Integer AsInteger; Double AsDouble;
// Currency AsCurrency; Date AsTDateTime; OleStr AsWideString; Boolean
// AsBoolean; Byte AsByte; Word AsWord; LongWord AsCardinal; Int64 AsInt64;
// String AsAnsiString. A kind the engine value has no form for (an array
// of bytes or of variants) raises 30113 "Unsupported Variant Type %s" with
// the class library's type code of the variant (8209 for bytes, varArray
// or varByte; 8204 for variants, varArray or varVariant) and leaves the
// value as it was: it is never taken as text.
//
// AsVariant reads: NULL gives Null; ANSI text a String; wide text an
// OleStr; bftSignedInt8 and bftSignedInt16 a Smallint (the framework has no
// 8-bit signed kind), bftSignedInt32 an Integer, bftSignedInt64 an Int64;
// bftUnsignedInt8, 16 and 32 a Byte, Word and LongWord; the floats and
// bftCurrency a Double; bftDate, bftTime and bftDateTime a Date; bftLogical
// a Boolean. A bftBlob is read as ANSI text, a conversion that does not
// exist (30052 "Cannot cast from '%s' to '%s'"); every other type
// (bftClob, bftWideClob, bftBytes, bftVarBytes, bftBFile, bftUnknown) raises
// 30114 "Unsupported Variant Type %s" with the type's SQL name.
#pragma once

#include "engine/core/values/zor_variant.h"
#include "platform/dataset/variant.h"

namespace zor {

void SetAsVariant(TZORVariant& value, const zetdb::Variant& variant);
zetdb::Variant AsVariant(const TZORVariant& value);

}  // namespace zor
