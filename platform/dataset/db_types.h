// The small enumerations and aliases that the data-set framework shares
// between data sets, fields, data sources and links.
//
// Names and ordinals are fixed, since the engine's data set and the
// application framework are written against them.
#pragma once

#include <cstdint>
#include <vector>

namespace zetdb {

class TField;

// A record buffer: a block of bytes whose layout belongs to the data set
// that allocated it (AllocRecordBuffer). The framework only moves these
// pointers around its ring of buffers.
using TRecordBuffer = uint8_t*;

// A bookmark: BookmarkSize bytes copied out of a record buffer. Empty means
// "no bookmark". Bookmarks are values; FreeBookmark merely empties one.
using TBookmark = std::vector<uint8_t>;

enum TDataSetState : uint8_t {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening,
};

inline bool IsEditMode(TDataSetState s) { return s == dsEdit || s == dsInsert; }

enum TDataEvent : uint8_t {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
  deFieldListChange,
  deFocusControl,
  deParentScroll,
  deConnectChange,
  deReconcileError,
  deDisabledStateChange,
};

// What travels with a data event: the field of deFieldChange,
// deRecordChange and deFocusControl (may be null: the whole record), the
// scroll distance of deDataSetScroll.
struct TDataEventInfo {
  TField* field = nullptr;
  int distance = 0;
};

enum TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum TGetResult : uint8_t { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

// Flags for Resync.
enum TResyncMode : uint8_t { rmExact = 1, rmCenter = 2 };

enum TLocateOption : uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = uint8_t;

enum TFilterOption : uint8_t { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = uint8_t;

enum TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };

enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum TDataAction : uint8_t { daFail, daAbort, daRetry };

enum TUpdateKind : uint8_t { ukModify, ukInsert, ukDelete };
enum TUpdateAction : uint8_t { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

}  // namespace zetdb
