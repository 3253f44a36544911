/*
 * Closes and opens a data set again to show fresh rows, driven by hooks on its events. The edit
 * and insert hooks note under the data set's name how the current change began, and the post hook
 * reads that note. They share the map through weak pointers and capture no TMyAdo.
 */
#include "framework/insert_reopener.h"

namespace zetfw {

namespace {

std::unique_ptr<TMyAdo>& AppWide() {
  static std::unique_ptr<TMyAdo> ado;
  return ado;
}

}  // namespace

TMyAdo* MyAdo() { return AppWide().get(); }

void MakeMyAdo() {
  if (AppWide() == nullptr) AppWide() = std::make_unique<TMyAdo>();
}

void FreeMyAdo() { AppWide().reset(); }

void TMyAdo::Reopen(zetdb::TDataSet* dataset) {
  if (dataset == nullptr || !dataset->Active()) return;
  // The bookmark must be taken before Close; an empty data set has no record to mark.
  const zetdb::TBookmark mark = dataset->IsEmpty() ? zetdb::TBookmark() : dataset->GetBookmark();
  dataset->Close();
  dataset->Open();
  if (mark.empty()) return;
  try {
    dataset->GotoBookmark(mark);
  } catch (const std::exception&) {
    // The record is gone; the data set stays on its first record.
  }
}

void TMyAdo::Assign(zetdb::TDataSet* dataset) {
  if (dataset == nullptr) return;
  std::weak_ptr<std::map<zet::AnsiString, zet::AnsiString>> weak = data_;
  auto mark = [weak](const char* value) {
    return [weak, value](zetdb::TDataSet* ds) {
      if (auto data = weak.lock()) (*data)[ds->Name()] = value;
    };
  };
  if (!dataset->AfterEdit) dataset->AfterEdit = mark("0");
  if (!dataset->AfterInsert) dataset->AfterInsert = mark("1");
  if (!dataset->AfterPost) {
    dataset->AfterPost = [weak](zetdb::TDataSet* ds) {
      auto data = weak.lock();
      if (!data) return;
      zet::AnsiString& value = (*data)[ds->Name()];
      // A name without a note yields an empty string, which sorts below "1", so no reopening
      // follows.
      if (value >= "1") {
        value = "0";
        Reopen(ds);
      }
    };
  }
  if (!dataset->AfterRefresh) {
    dataset->AfterRefresh = [weak](zetdb::TDataSet* ds) {
      if (!weak.expired()) Reopen(ds);
    };
  }
}

}  // namespace zetfw
