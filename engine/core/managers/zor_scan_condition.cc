// Scan conditions and their array: ownership of key buffers and items.
#include "engine/core/managers/zor_scan_condition.h"

#include <cstring>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory.h"

namespace zor {

// Manages the key buffer of a scan condition and the array that owns such conditions. A buffer is
// either borrowed, which external_ records, or a memory manager block; replacing it goes through
// ClearKeyRecordBuffer, and Assign leaves the target with a block of its own or none. AddCondition
// copies and AddOwned takes over, both passing the same check, while AddExpression appends its
// item directly because it has no index.
TZORScanSearchCondition::TZORScanSearchCondition(uint8_t* external_key_record_buffer)
    : KeyRecordBuffer(external_key_record_buffer), external_(external_key_record_buffer != nullptr) {}

TZORScanSearchCondition::~TZORScanSearchCondition() {
  try {
    ClearKeyRecordBuffer();
  } catch (...) {
    // A damaged block cannot be reported from a destructor.
  }
}

void TZORScanSearchCondition::ClearKeyRecordBuffer() {
  // A borrowed buffer is merely forgotten. Resetting external_ below makes the next allocated
  // block count as owned.
  if (!external_) MemoryManager().FreeAndNillMem(KeyRecordBuffer);
  KeyRecordBuffer = nullptr;
  external_ = false;
}

void TZORScanSearchCondition::AllocateKeyRecordBuffer(int32_t size) {
  ClearKeyRecordBuffer();
  // At least one byte is requested, though KeyRecordBufferSize keeps the size given.
  KeyRecordBuffer = static_cast<uint8_t*>(MemoryManager().AllocMem(size > 0 ? size : 1));
  KeyRecordBufferSize = size;
}

void TZORScanSearchCondition::Assign(const TZORScanSearchCondition& source) {
  // Clearing first would free the very key that is to be copied.
  if (&source == this) return;
  ClearKeyRecordBuffer();
  // A key whose size was left at 0 is not copied, so set KeyRecordBufferSize on a borrowed key
  // before AddCondition.
  if (source.KeyRecordBuffer != nullptr && source.KeyRecordBufferSize > 0) {
    KeyRecordBuffer = static_cast<uint8_t*>(MemoryManager().GetMem(source.KeyRecordBufferSize));
    std::memcpy(KeyRecordBuffer, source.KeyRecordBuffer, static_cast<size_t>(source.KeyRecordBufferSize));
  }
  KeyRecordBufferSize = KeyRecordBuffer != nullptr ? source.KeyRecordBufferSize : 0;
  Expression = source.Expression;
  Condition = source.Condition;
  KeyFieldCount = source.KeyFieldCount;
  IndexID = source.IndexID;
  CreatedFromExpression = source.CreatedFromExpression;
  ParentExpressions = source.ParentExpressions;
  ParentExpressionNodes = source.ParentExpressionNodes;
  PartialCompare = source.PartialCompare;
}

void TZORScanSearchConditionArray::AddExpression(TZORExpression* expression) {
  auto item = std::make_unique<TZORScanSearchCondition>();
  item->Expression = expression;
  items_.push_back(std::move(item));
}

void TZORScanSearchConditionArray::AddCondition(const TZORScanSearchCondition& condition) {
  auto item = std::make_unique<TZORScanSearchCondition>();
  item->Assign(condition);
  AddOwned(std::move(item));
}

void TZORScanSearchConditionArray::AddOwned(std::unique_ptr<TZORScanSearchCondition> condition) {
  if (condition->Expression == nullptr && condition->IndexID == -1)
    throw EZORException(err::kScanConditionsInvalidIndexID, {condition->IndexID, condition->KeyFieldCount});
  items_.push_back(std::move(condition));
}

void TZORScanSearchConditionArray::Delete(int32_t item_no) {
  if (item_no < 0 || item_no >= Count()) throw EZORException(err::kScanConditionsInvalidItemNo, {item_no, Count()});
  items_.erase(items_.begin() + item_no);
}

}  // namespace zor
