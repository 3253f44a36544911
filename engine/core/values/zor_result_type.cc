/*
 * Finds the type two operands are worked in, first for storage types and then for declared types.
 * A storage type is turned into a row or column number through kIndex, and kTable gives the
 * answer, with the date-time preference applied before the table is read. The declared-type
 * functions reduce both sides to storage types, ask the same table, and then try to hand back one
 * of the operands' own declared types. The text variant adds one step, turning a plain text answer
 * back into a text BLOB. All of it is constant data and pure functions, so no call order matters.
 */
#include "engine/core/values/zor_result_type.h"

#include <array>
#include <cstdint>

namespace zor {
namespace {

// Short aliases keep the 21 columns of the table aligned. The double underscore marks a pair
// without a common type. There is no alias for the text BLOB types because no cell yields one.
constexpr TZORBaseFieldType C = bftChar, WC = bftWideChar, VC = bftVarchar, WV = bftWideVarchar,
                            I8 = bftSignedInt8, I16 = bftSignedInt16, I32 = bftSignedInt32, I64 = bftSignedInt64,
                            U8 = bftUnsignedInt8, U16 = bftUnsignedInt16, U32 = bftUnsignedInt32, Sg = bftSingle,
                            Db = bftDouble, Ex = bftExtended, Da = bftDate, Ti = bftTime, DT = bftDateTime,
                            Lo = bftLogical, Cu = bftCurrency, __ = bftUnknown;

// Row and column order of the table.
constexpr std::array<TZORBaseFieldType, 21> kOrder = {
    bftChar,   bftWideChar, bftVarchar,  bftWideVarchar, bftSignedInt8,    bftSignedInt16,   bftSignedInt32,
    bftSignedInt64, bftUnsignedInt8, bftUnsignedInt16, bftUnsignedInt32, bftSingle, bftDouble, bftExtended,
    bftDate,   bftTime,     bftDateTime, bftClob,        bftWideClob,      bftLogical,       bftCurrency};

// The first index is the left operand. I8 with U16 gives U16, while U16 with I8 gives I32, so
// swapping operands can change the result. Single with Currency gives Currency and Currency with
// Single gives Single: there the right operand decides. Date with Time gives DateTime either way.
// A new type needs a row, a column and an entry in kOrder at the same position.
constexpr TZORBaseFieldType kTable[21][21] = {
    //            Char WChar VChar WVChar I8  I16  I32  I64  U8   U16  U32  Sgl  Dbl  Ext  Date Time DTm  Clob WClob Log Cur
    /* Char   */ {C  , WC , VC , WV , C  , C  , C  , C  , C  , C  , C  , C  , C  , C  , C  , C  , C  , C  , WC , C  , C  },
    /* WChar  */ {WC , WC , WC , WV , WC , WC , WC , WC , WC , WC , WC , WC , WC , WC , WC , WC , WC , WC , WC , WC , WC },
    /* VChar  */ {VC , WC , VC , WV , VC , VC , VC , VC , VC , VC , VC , VC , VC , VC , VC , VC , VC , VC , WV , VC , VC },
    /* WVChar */ {WV , WV , WV , WV , WV , WV , WV , WV , WV , WV , WV , WV , WV , WV , WV , WV , WV , WV , WV , WV , WV },
    /* I8     */ {C  , WC , VC , WV , I8 , I16, I32, I64, I16, U16, U32, Sg , Db , Ex , Da , Ti , DT , __ , __ , I8 , Cu },
    /* I16    */ {C  , WC , VC , WV , I16, I16, I32, I64, I16, U16, U32, Sg , Db , Ex , Da , Ti , DT , __ , __ , I16, Cu },
    /* I32    */ {C  , WC , VC , WV , I32, I32, I32, I64, I32, I32, I64, Sg , Db , Ex , Da , Ti , DT , __ , __ , I32, Cu },
    /* I64    */ {C  , WC , VC , WV , I64, I64, I64, I64, I64, I64, I64, Sg , Db , Ex , Da , Ti , DT , __ , __ , I64, Cu },
    /* U8     */ {C  , WC , VC , WV , I16, I16, I32, I64, U8 , U16, U32, Sg , Db , Ex , Da , Ti , DT , __ , __ , U8 , Cu },
    /* U16    */ {C  , WC , VC , WV , I32, I32, I32, I64, U16, U16, U32, Sg , Db , Ex , Da , Ti , DT , __ , __ , U16, Cu },
    /* U32    */ {C  , WC , VC , WV , I64, I64, I64, I64, U32, U32, U32, Sg , Db , Ex , Da , Ti , DT , __ , __ , U32, Cu },
    /* Sgl    */ {C  , WC , VC , WV , Sg , Sg , Sg , Sg , Sg , Sg , Sg , Sg , Db , Ex , Da , Ti , DT , __ , __ , Sg , Cu },
    /* Dbl    */ {C  , WC , VC , WV , Db , Db , Db , Db , Db , Db , Db , Db , Db , Ex , Da , Ti , DT , __ , __ , Db , Cu },
    /* Ext    */ {C  , WC , VC , WV , Ex , Ex , Ex , Ex , Ex , Ex , Ex , Ex , Ex , Ex , Da , Ti , DT , __ , __ , Ex , Cu },
    /* Date   */ {C  , WC , VC , WV , Da , Da , Da , Da , Da , Da , Da , Da , Da , Da , Da , DT , DT , __ , __ , __ , __ },
    /* Time   */ {C  , WC , VC , WV , Ti , Ti , Ti , Ti , Ti , Ti , Ti , Ti , Ti , Ti , DT , Ti , DT , __ , __ , __ , __ },
    /* DTm    */ {C  , WC , VC , WV , DT , DT , DT , DT , DT , DT , DT , DT , DT , DT , DT , DT , DT , __ , __ , __ , __ },
    /* Clob   */ {C  , WC , VC , WV , __ , __ , __ , __ , __ , __ , __ , __ , __ , __ , __ , __ , __ , C  , WC , __ , __ },
    /* WClob  */ {WC , WC , WV , WV , __ , __ , __ , __ , __ , __ , __ , __ , __ , __ , __ , __ , __ , WC , WC , __ , __ },
    /* Log    */ {C  , WC , VC , WV , I8 , I16, I32, I64, U8 , U16, U32, Sg , Db , Ex , __ , __ , __ , __ , __ , Lo , __ },
    /* Cur    */ {C  , WC , VC , WV , Cu , Cu , Cu , Cu , Cu , Cu , Cu , Sg , Db , Ex , __ , __ , __ , __ , __ , __ , Cu },
};

// Index of a type in kOrder, -1 for the types without a common type.
constexpr std::array<int8_t, kBaseFieldTypeCount> MakeIndex() {
  std::array<int8_t, kBaseFieldTypeCount> index{};
  // Zero is the row of bftChar, so the entries must start at -1; otherwise a type absent from
  // kOrder, such as bftBlob, would be treated as bftChar.
  for (auto& i : index) i = -1;
  for (size_t i = 0; i < kOrder.size(); ++i) index[kOrder[i]] = static_cast<int8_t>(i);
  return index;
}
constexpr std::array<int8_t, kBaseFieldTypeCount> kIndex = MakeIndex();

// Relies on the four text types being numbered 1 to 4 without a gap; the text BLOB types do not
// count here.
bool IsTextType(TZORBaseFieldType t) { return t >= bftChar && t <= bftWideVarchar; }

}  // namespace

TZORBaseFieldType GetArithmeticResultType(TZORBaseFieldType left, TZORBaseFieldType right, bool prefer_date_time) {
  // The enumeration is a plain byte, so a value of 26 or more is turned away before it can index
  // past the end of kIndex.
  if (left >= kBaseFieldTypeCount || right >= kBaseFieldTypeCount) return bftUnknown;
  const int l = kIndex[left], r = kIndex[right];
  if (l < 0 || r < 0) return bftUnknown;
  // Only a text beside a date-time is decided here: bftVarchar with bftDate gives bftDate, where
  // the table would give bftVarchar. Two texts or two date-times still go to the table.
  if (prefer_date_time) {
    if (IsTextType(left) && IsDateTimeBaseFieldType(right)) return right;
    if (IsDateTimeBaseFieldType(left) && IsTextType(right)) return left;
  }
  return kTable[l][r];
}

TZORAdvancedFieldType GetArithmeticResultAdvancedType(TZORAdvancedFieldType left, TZORAdvancedFieldType right,
                                                      bool prefer_date_time) {
  const TZORBaseFieldType common =
      GetArithmeticResultType(AdvancedToBaseFieldType(left), AdvancedToBaseFieldType(right), prefer_date_time);
  // The left side is tried first, so aftAutoInc with aftInteger stays aftAutoInc. aftWord with
  // aftSmallint gives bftSignedInt32, which neither side has, and ends as aftInteger. A pair
  // without a common type ends as aftUnknown.
  if (AdvancedToBaseFieldType(left) == common) return left;
  if (AdvancedToBaseFieldType(right) == common) return right;
  return BaseToAdvancedFieldType(common);
}

TZORAdvancedFieldType GetTextResultAdvancedType(TZORAdvancedFieldType left, TZORAdvancedFieldType right) {
  const TZORBaseFieldType l = AdvancedToBaseFieldType(left), r = AdvancedToBaseFieldType(right);
  const auto text_blob = [](TZORBaseFieldType t) { return t == bftClob || t == bftWideClob; };
  const auto text = [&](TZORBaseFieldType t) { return IsTextType(t) || text_blob(t); };
  // The BLOB rule needs both sides to be text and at least one to be a text BLOB. Other pairs take
  // the ordinary path, so a MEMO with an integer gives aftUnknown.
  if (!(text_blob(l) || text_blob(r)) || !text(l) || !text(r)) return GetArithmeticResultAdvancedType(left, right, false);
  const TZORBaseFieldType common = GetArithmeticResultType(l, r, false);
  // The table answers BLOB pairs with plain text types, so only the width is taken from it.
  // aftMemo with aftWideString gives bftWideVarchar, hence bftWideClob and aftWideMemo;
  // aftFormattedMemo with aftString stays aftFormattedMemo.
  const TZORBaseFieldType blob = common == bftWideChar || common == bftWideVarchar ? bftWideClob : bftClob;
  if (l == blob) return left;
  if (r == blob) return right;
  return BaseToAdvancedFieldType(blob);
}

}  // namespace zor
