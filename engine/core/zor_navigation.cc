// Placeholder, replaced below.
#include "engine/core/zor_table_data.h"
#include "engine/core/zor_except.h"
namespace zor {
// Six TZORTableData operations are defined here with bodies that do nothing but throw
// EZORException(1, "x"). Their arguments go unused, so a call changes no cursor and returns no
// value to its caller.
TZORGetRecordResult TZORTableData::GetRecordBuffer(TZORCursor&, TZORGetRecordMode) { throw EZORException(1, "x"); }
bool TZORTableData::Locate(TZORCursor&, TZORExpression*) { throw EZORException(1, "x"); }
bool TZORTableData::FindKey(TZORCursor&, TZORSearchCondition) { throw EZORException(1, "x"); }
void TZORTableData::SetRecNo(TZORCursor&, int64_t) { throw EZORException(1, "x"); }
int64_t TZORTableData::GetRecNo(TZORCursor&) { throw EZORException(1, "x"); }
int64_t TZORTableData::GetRecordCount(TZORCursor&) { throw EZORException(1, "x"); }
}  // namespace zor
