// TZORRecordSource: what a column node of an expression needs of a cursor.
//
// Column references of filters, Locate, defaults and single-table scans
// read the columns of a record buffer laid out by the cursor's field
// definitions (zor_field_def.h): a null bitmap, then the columns at their
// memory offsets. The engine's cursor offers this view through an adapter;
// tests offer it over a plain buffer. Text BLOB columns are not in the
// buffer itself, so the source reads them.
//
// The source and the buffers it hands out are borrowed by the nodes bound to
// them and must outlive every evaluation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/metadata/zor_field_def.h"
#include "engine/sql/expressions/zor_ao.h"

namespace zor {

class TZORRecordSource {
 public:
  virtual ~TZORRecordSource() = default;

  // The columns of the table, in record order.
  virtual const TZORFieldDefs& FieldDefs() const = 0;
  // The columns as projected (aliases as names; FieldNoReference the column
  // number in FieldDefs), or null when the cursor has no projection.
  virtual const TZORFieldDefs* VisibleFieldDefs() const = 0;
  // The cursor's current record buffer (null before the first record), and
  // the size every record buffer of the cursor has.
  virtual uint8_t* CurrentRecordBuffer() const = 0;
  virtual int32_t RecordBufferSize() const = 0;
  // The whole stored value of the BLOB column `field_no` of the record held
  // in `buffer` (a buffer of this cursor), as raw bytes: Windows-1252 text
  // for bftClob, UTF-16LE code units for bftWideClob, the bytes themselves
  // for bftBlob.
  virtual std::string ReadBlob(uint8_t* buffer, int32_t field_no) = 0;
  // Whether a column qualified by `qualifier` may be this source's: the
  // alias a query gave its table or, without one, the table's name; with
  // kAliasOrName also the table's name behind an alias (ignoring case; see
  // TZORQualifierMatch). Sources that know no names answer no.
  virtual bool AnswersTo(std::string_view /*qualifier*/,
                         TZORQualifierMatch /*match*/ = TZORQualifierMatch::kAliasFirst) const {
    return false;
  }
};

}  // namespace zor
