// The scratch test cursor: the shared test cursor plus a list of BLOB
// streams.
#include "tests/engine/storage/scratch_cursor_double.h"

#include <algorithm>

#include "engine/core/base/zor_except.h"

namespace zor {

TZORScratchCursorDouble::TZORScratchCursorDouble(TZORDatabaseData* database, std::string_view table_name,
                                                 TZORBaseSession* session, bool open)
    : TZORTableCursorDouble(-2) {
  TableName = zet::AnsiString(table_name);
  Session = session;
  table_data_ = database->FindOrCreateTableData(*this);
  if (open) Open();
}

void TZORScratchCursorDouble::Open() {
  table_data_->OpenTable(*this);
  StartOpenCursor();
}

TZORScratchCursorDouble::~TZORScratchCursorDouble() {
  blob_streams_.clear();
  try {
    if (IsOpen) table_data_->CloseTable(*this);
  } catch (...) {
  }
}

TZORStream* TZORScratchCursorDouble::OpenBlobStream(int32_t field_no, TZORBLOBOpenMode open_mode, bool to_insert) {
  std::unique_ptr<TZORStream> stream = InternalCreateBlobStream(to_insert, !to_insert, field_no, open_mode, true);
  TZORStream* result = stream.get();
  blob_streams_.push_back({field_no, open_mode, std::move(stream)});
  return result;
}

std::unique_ptr<TZORStream> TZORScratchCursorDouble::InternalCreateBlobStream(bool to_insert, bool, int32_t field_no,
                                                                              TZORBLOBOpenMode open_mode, bool) {
  TZORLockGuard guard(*table_data_);
  return table_data_->InternalCreateBlobStream(*this, to_insert, field_no, open_mode);
}

void TZORScratchCursorDouble::InternalCloseBLOB(int32_t field_no) {
  TZORLockGuard guard(*table_data_);
  for (auto it = blob_streams_.begin(); it != blob_streams_.end();) {
    if (it->FieldNo != field_no) {
      ++it;
      continue;
    }
    if (it->Mode != bomRead) table_data_->WriteBLOBFieldToRecordBuffer(*this, field_no, *it->Stream);
    it = blob_streams_.erase(it);
  }
}

void TZORScratchCursorDouble::ClearBLOBStreams(bool write_only) {
  std::vector<int32_t> fields;
  for (const TOpenStream& open : blob_streams_)
    if (!write_only || open.Mode != bomRead) fields.push_back(open.FieldNo);
  for (int32_t field_no : fields) InternalCloseBLOB(field_no);
}

void TZORScratchCursorDouble::InternalCancel(bool to_insert) {
  TZORLockGuard guard(*table_data_);
  ErrorCode = 0;
  ClearBLOBStreams(true);
  table_data_->ClearModifiedBLOBFieldsInRecordBuffer(CurrentRecordBuffer);
  if (to_insert) table_data_->ClearBLOBFieldsInRecordBuffer(CurrentRecordBuffer);
}

}  // namespace zor
