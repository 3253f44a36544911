/*
 * Reads operand values for expression evaluation and links computed results into a node's own
 * storage. The readers check type and size before touching raw bytes, and otherwise use the
 * value's general getters or return false. The setters fill the node's buffer first and then point
 * the value at it, so a later result overwrites what an earlier link shows.
 */
#include "engine/sql/expressions/zor_expr_result.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/sql/expressions/zor_checked_arithmetic.h"

namespace zor {
namespace {

using expr_result_detail::AsReal;
using expr_result_detail::LoadFrom;

// A MEMO's value (bftClob) is single-byte text as well, without a
// terminator.
bool IsAnsiText(TZORBaseFieldType type) { return type == bftChar || type == bftVarchar || type == bftClob; }

}  // namespace

int TruthOf(const TZORVariant& value) {
  if (value.IsNull()) return -1;
  // Any nonzero 16-bit word counts as TRUE; a shorter logical value goes through AsBoolean.
  if (value.DataType() == bftLogical && value.DataSize() >= 2) return LoadFrom<uint16_t>(value) != 0 ? 1 : 0;
  return value.AsBoolean() ? 1 : 0;
}

bool AnsiTextOf(const TZORVariant& value, std::string_view& text) {
  if (value.IsNull() || !IsAnsiText(value.DataType())) return false;
  const char* data = static_cast<const char*>(value.pData());
  const size_t size = static_cast<size_t>(value.DataSize());
  const void* zero = std::memchr(data, 0, size);
  // Bytes "ab" plus a zero, size 3, give a text of 2; "abc" without a zero gives all 3.
  text = std::string_view(data, zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - data) : size);
  return true;
}

int32_t Int32Of(const TZORVariant& value) {
  if (!value.IsNull() && value.DataType() == bftSignedInt32 && value.DataSize() >= 4) return LoadFrom<int32_t>(value);
  return value.AsInteger();
}

double DoubleOf(const TZORVariant& value) {
  TZORNumber number;
  if (NumberOf(value, number)) return AsReal(number);
  return value.AsDouble();
}

// Callers must have written `fixed_` already. A value cleared to NULL, or one whose type or size
// changed, fails the shortcut and is linked again.
void TZORNodeResult::LinkFixed(TZORVariant& value, int32_t size, TZORBaseFieldType type) {
  // Linked already (the usual case from the second evaluation on): the new
  // bytes are in place.
  if (value.pData() == fixed_ && !value.IsNull() && value.DataSize() == size && value.DataType() == type) return;
  value.SetData(fixed_, size, type, false);
}

void TZORNodeResult::SetTruth(TZORVariant& value, int truth) {
  if (truth < 0) {
    value.Clear(bftLogical);
    return;
  }
  const uint16_t word = truth != 0 ? 1 : 0;
  std::memcpy(fixed_, &word, sizeof word);
  LinkFixed(value, sizeof word, bftLogical);
}

void TZORNodeResult::SetNumber(TZORVariant& value, const TZORNumber& number) {
  switch (number.type) {
    // The narrowing loses nothing as long as `integer` fits 32 bits, which NumberOf and CheckRange
    // ensure for this type.
    case bftSignedInt32: SetInt32(value, static_cast<int32_t>(number.integer)); return;
    case bftSignedInt64: std::memcpy(fixed_, &number.integer, 8); break;
    default: std::memcpy(fixed_, &number.real, 8); break;
  }
  LinkFixed(value, 8, number.type);
}

void TZORNodeResult::SetInt32(TZORVariant& value, int32_t number) {
  std::memcpy(fixed_, &number, sizeof number);
  LinkFixed(value, sizeof number, bftSignedInt32);
}

// The linked size counts the terminator: "abc" is linked as 4 bytes, and AnsiTextOf reads back 3.
void TZORNodeResult::SetText(TZORVariant& value, TZORBaseFieldType type) {
  if (text_.empty()) {
    value.Clear(type);
    return;
  }
  // The string's own terminator ends the linked text.
  value.SetData(text_.c_str(), static_cast<int32_t>(text_.size() + 1), type, false);
}

}  // namespace zor
