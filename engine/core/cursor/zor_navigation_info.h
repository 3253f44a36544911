// The small types in which cursors, table data, index managers, indexes and
// record managers talk to each other: the read modes and results, the table
// lock kinds, the search conditions of a key, the BLOB open modes, and
// TZORNavigationInfo, the one record through which a single read travels.
// (The page manager the table logic calls is in zor_page_manager.h.)
//
// The numeric values of the enumerations are fixed: the record bitmap, the
// B-tree and the component layer compare and store them.
#pragma once

#include <cstdint>

#include "engine/core/tables/zor_page_item_id.h"
#include "engine/core/services/zor_page_manager_services.h"

namespace zor {

enum TZORGetRecordMode : uint8_t { grmCurrent, grmNext, grmPrior };

enum TZORGetRecordResult : uint8_t { grrOK, grrBOF, grrEOF, grrError };

// Multi-user table locks. ltU is the record lock and ltX the exclusive table
// lock; their compatibility table belongs to the storage's lock manager.
enum TZORLockType : uint8_t { ltIS, ltS, ltSIRW, ltXIRW, ltRW, ltU, ltX };

// How a record's key relates to a search key. scNone never holds.
enum TZORSearchCondition : uint8_t { scNone, scEqual, scLower, scGreater, scLowerEqual, scGreaterEqual };

enum TZORBLOBOpenMode : uint8_t { bomWrite, bomRead, bomReadWrite };

// One read: what to read (in) and what was found (out).
//   in:  GetRecordMode, IndexID (-1 physical order), RecordID (the record to
//        start from, whose values the caller has in RecordBuffer for index
//        moves), FirstPosition / LastPosition (start before the first or
//        after the last record instead).
//   out: RecordID and RecordBuffer (memory form) of the record found, and
//        GetRecordResult.
// RecordBuffer is not owned and must hold a whole memory record.
struct TZORNavigationInfo {
  TZORGetRecordMode GetRecordMode = grmCurrent;
  int32_t IndexID = -1;
  TZORPageItemID RecordID;
  uint8_t* RecordBuffer = nullptr;
  bool FirstPosition = false;
  bool LastPosition = false;
  TZORGetRecordResult GetRecordResult = grrError;
};

}  // namespace zor
