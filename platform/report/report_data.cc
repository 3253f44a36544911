// Report data sets over the data-set framework and over a value handler.
#include "platform/report/report_data.h"

#include <utility>

#include "platform/dataset/field.h"
#include "platform/dataset/field_blob.h"
#include "platform/text/codepage.h"

namespace zetreport {

// --- database data set ------------------------------------------------------

void TrpxDBDataset::First() {
  if (dataset_ == nullptr || !dataset_->Active()) return;
  dataset_->First();
  if (OnFirst) OnFirst();
}

void TrpxDBDataset::Next() {
  if (dataset_ == nullptr || !dataset_->Active()) return;
  dataset_->Next();
  if (OnNext) OnNext();
}

bool TrpxDBDataset::Eof() { return dataset_ == nullptr || !dataset_->Active() || dataset_->Eof(); }

int TrpxDBDataset::RecordCount() {
  if (dataset_ == nullptr || !dataset_->Active()) return 0;
  try {
    return dataset_->RecordCount();
  } catch (...) {
    // A count the data set cannot give leaves the progress unknown; the
    // walk itself meets whatever is wrong.
    return -1;
  }
}

TrpxValue TrpxDBDataset::Value(const zet::WideString& field) {
  if (dataset_ == nullptr || !dataset_->Active()) return TrpxValue::Null();
  zetdb::TField* f = dataset_->FindField(zet::WideToAnsi(field));
  if (f == nullptr || f->IsNull()) return TrpxValue::Null();
  using namespace zetdb;
  switch (f->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftLongWord: case ftShortint: case ftByte:
      return TrpxValue::Number(static_cast<long double>(f->AsLargeInt()));
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended:
      return TrpxValue::Number(f->AsFloat());
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
      return TrpxValue::Date(f->AsDateTime());
    case ftBoolean:
      return TrpxValue::Boolean(f->AsBoolean());
    case ftWideString: case ftFixedWideChar: case ftWideMemo:
      return TrpxValue::Text(f->AsWideString());
    default:
      break;
  }
  const bool text_blob = f->DataType() == ftMemo || f->DataType() == ftFmtMemo;
  if (const auto* blob = dynamic_cast<const TBlobField*>(f); blob != nullptr && !text_blob) {
    // Bytes travel as one character per byte (the code page maps every
    // byte), so RTF and pictures come back unchanged through WideToAnsi.
    return TrpxValue::Text(zet::AnsiToWide(blob->BlobBytes()));
  }
  return TrpxValue::Text(zet::AnsiToWide(f->AsString()));
}

void TrpxDBDataset::SavePosition() {
  saved_.clear();
  if (dataset_ == nullptr) return;
  if (dataset_->Active() && !dataset_->IsEmpty()) saved_ = dataset_->GetBookmark();
  // The grid and the edits over the data set would follow every record the
  // report walks through (and cost more than the report itself); they see
  // the data set once more when it is back where it was.
  if (disabled_ == nullptr) {
    dataset_->DisableControls();
    disabled_ = dataset_;
  }
}

void TrpxDBDataset::RestorePosition() noexcept {
  if (!saved_.empty() && dataset_ != nullptr) {
    try {
      if (dataset_->Active() && dataset_->BookmarkValid(saved_)) dataset_->GotoBookmark(saved_);
    } catch (...) {
      // The record may have gone meanwhile; the data set stays where it is.
    }
  }
  saved_.clear();
  if (zetdb::TDataSet* disabled = std::exchange(disabled_, nullptr)) {
    try {
      disabled->EnableControls();
    } catch (...) {
      // A control that cannot show the data set again shows it at its next
      // change; the report's run is over either way.
    }
  }
}

// --- user data set ----------------------------------------------------------

void TrpxUserDataSet::First() {
  row_ = 0;
  if (OnFirst) OnFirst();
}

void TrpxUserDataSet::Next() {
  ++row_;
  if (OnNext) OnNext();
}

TrpxValue TrpxUserDataSet::Value(const zet::WideString& field) {
  bool declared = false;
  for (const auto& f : Fields) declared = declared || f == field;
  TrpxValue value;
  if (declared && OnGetValue) OnGetValue(field, value);
  return value;
}

// --- registry ---------------------------------------------------------------

void TrpxDataSets::Add(zet::WideString path, TrpxDataSet* dataset) {
  for (auto& entry : entries_) {
    if (entry.first == path) {
      entry.second = dataset;
      return;
    }
  }
  entries_.emplace_back(std::move(path), dataset);
}

TrpxDataSet* TrpxDataSets::Find(std::u16string_view name) const {
  for (const auto& [path, ds] : entries_) {
    if (path == name) return ds;
  }
  for (const auto& [path, ds] : entries_) {
    if (ds != nullptr && ds->UserName() == name) return ds;
  }
  return nullptr;
}

std::vector<TrpxDataSet*> TrpxDataSets::All() const {
  std::vector<TrpxDataSet*> out;
  for (const auto& entry : entries_) {
    bool seen = false;
    for (TrpxDataSet* d : out) seen = seen || d == entry.second;
    if (!seen && entry.second != nullptr) out.push_back(entry.second);
  }
  return out;
}

}  // namespace zetreport
