// BatchMove of the table component: records of another engine data set
// appended to, updated in, deleted from or synchronised with this table by
// the key of one of its indexes.
//
// Nothing is skipped silently: a record whose write fails is cancelled,
// counted and logged with its number and the reason, and the move then
// reports that it did not fully succeed.
//
// Synchronising deletes the destination records that no source record
// matched or created: the move remembers the bookmark of every destination
// record it found or inserted, so it needs no second search over the
// source and compares keys exactly as the destination's index does.
#include <cmath>
#include <set>
#include <vector>

#include "engine/components/zor_table.h"
#include "engine/core/base/zor_except.h"
#include "platform/dataset/copy_field_contents.h"
#include "platform/dataset/field.h"
#include "platform/dataset/index_defs.h"
#include "platform/text/format.h"

namespace zor {

namespace {

constexpr const char* kCrLf = "\r\n";

std::string ReasonOf(const std::exception& e) {
  if (const auto* engine = dynamic_cast<const EZORException*>(&e)) return std::string(engine->Text());
  return e.what();
}

// Copies every source field that the destination has by name.
void CopyRecordFields(zetdb::TDataSet& source, zetdb::TDataSet& destination) {
  for (int i = 0; i < source.FieldCount(); ++i) {
    zetdb::TField* from = source.Fields()[i];
    if (destination.FieldDefs().FindDef(from->FieldName()) == nullptr) continue;
    if (zetdb::TField* to = destination.FindField(from->FieldName())) zetdb::CopyFieldContents(*from, *to);
  }
}

}  // namespace

bool TZORTable::BatchMove(TZORDataSet& source, TZORBatchMoveType move_type,
                          const zet::AnsiString& destination_index_name) {
  zet::AnsiString log;
  return BatchMove(source, move_type, destination_index_name, log);
}

bool TZORTable::BatchMove(TZORDataSet& source, TZORBatchMoveType move_type,
                          const zet::AnsiString& destination_index_name, zet::AnsiString& log) {
  source.DisableControls();
  DisableControls();
  const zet::AnsiString saved_index_fields = IndexFieldNames();
  const zet::AnsiString saved_index_name = IndexName();
  zetdb::TDataSource* saved_master = MasterSource();
  const bool source_was_active = source.Active();
  zetdb::TBookmark source_mark = source_was_active ? source.GetBookmark() : zetdb::TBookmark();
  zetdb::TBookmark own_mark = Active() ? GetBookmark() : zetdb::TBookmark();
  SetMasterSource(nullptr);
  SetIndexFieldNames({});
  zet::AnsiString created_index;
  bool before_called = false;
  bool go_on = true;
  int64_t skipped = 0;

  auto progress = [&](int64_t done, int64_t total) {
    const int32_t percent = total > 0 ? static_cast<int32_t>(std::lround(100.0 * done / total)) : 100;
    if (OnBatchMoveProgress) {
      OnBatchMoveProgress(&source, percent, go_on);
    } else if (wait_window_ != nullptr) {
      wait_window_->SetProgress(percent);
      wait_window_->ProcessMessages();
      go_on = !wait_window_->Terminated();
    }
  };
  auto skip = [&](int64_t record_no, const std::exception& e) {
    ++skipped;
    log += zet::Format("Record #%d skipped: %s", {record_no, ReasonOf(e)}) + kCrLf;
  };

  auto finish = [&]() {
    if (before_called) {
      if (AfterBatchMove) {
        AfterBatchMove(&source);
      } else if (wait_window_ != nullptr) {
        wait_window_->Close();
        wait_window_.reset();
      }
    }
    try {
      if (!created_index.empty()) {
        SetIndexName({});
        const bool was_active = Active();
        if (was_active) Close();
        DeleteIndex(created_index);
        if (was_active) Open();
      }
      if (!saved_index_fields.empty())
        SetIndexFieldNames(saved_index_fields);
      else
        SetIndexName(saved_index_name);
      SetMasterSource(saved_master);
    } catch (...) {
      // The move's own outcome is what the caller learns.
    }
    EnableControls();
    source.EnableControls();
    try {
      if (!source_mark.empty()) source.GotoBookmark(source_mark);
      if (!own_mark.empty() && Active() && BookmarkValid(own_mark)) GotoBookmark(own_mark);
    } catch (...) {
    }
  };

  try {
    source.Open();
    if (move_type == bmtCopy || !Exists()) {
      Close();
      FieldDefs().Assign(source.FieldDefs());
      IndexDefs().Assign(source.IndexDefs());
      AdvFieldDefs().Clear();
      AdvIndexDefs().Clear();
      CreateTable();
    }
    Open();
    source.First();

    std::vector<zet::AnsiString> key_fields;
    if (move_type != bmtCopy) {
      zet::AnsiString index = destination_index_name;
      if (index.empty()) {
        UpdateIndexDefs();
        for (int i = 0; i < IndexDefs().Count() && index.empty(); ++i)
          if (IndexDefs().Items(i).Options() & zetdb::ixPrimary) index = IndexDefs().Items(i).Name();
      }
      if (index.empty()) {
        std::vector<zet::AnsiString> names, asc, cases;
        for (int i = 0; i < source.FieldCount(); ++i) {
          const zet::AnsiString& name = source.Fields()[i]->FieldName();
          if (FieldDefs().FindDef(name) == nullptr) continue;
          names.push_back(name);
          asc.push_back("ASC");
          cases.push_back("CASE");
        }
        bool is_created = false;
        index = FindOrCreateIndex(names, asc, cases, is_created);
        if (is_created) created_index = index;
      }
      SetIndexName(index);
      for (int i = 0; i < IndexFieldCount(); ++i) key_fields.push_back(IndexFields(i)->FieldName());
    }

    int64_t total = source.RecordCount();
    if (move_type == bmtSynchronize) total += RecordCount();
    if (BeforeBatchMove) {
      BeforeBatchMove(&source);
    } else if (ShowsProgressWindow()) {
      wait_window_ = zetgui::WaitWindows()->CreateWaitWindow();
      wait_window_->SetProgress(0);
      wait_window_->Show(u"Batch Moving...");
    }
    before_called = true;

    std::set<zetdb::TBookmark> kept;
    int64_t i = 1;
    for (; !source.Eof(); source.Next(), ++i) {
      progress(i, total);
      if (!go_on) break;
      bool found = false;
      if (move_type != bmtCopy) {
        SetKey();
        for (const zet::AnsiString& name : key_fields) {
          zetdb::TField* from = source.FindField(name);
          zetdb::TField* key = FieldByName(name);
          if (from == nullptr || from->IsNull())
            key->Clear();
          else
            key->Assign(*from);
        }
        found = GotoKey();
      }
      try {
        if (found) {
          if (move_type == bmtDelete) {
            Delete();
            continue;
          }
          if (move_type == bmtAppendUpdate || move_type == bmtUpdate || move_type == bmtSynchronize) {
            Edit();
            CopyRecordFields(source, *this);
            Post();
          }
          kept.insert(GetBookmark());
        } else if (move_type == bmtAppend || move_type == bmtAppendUpdate || move_type == bmtCopy ||
                   move_type == bmtSynchronize) {
          Append();
          CopyRecordFields(source, *this);
          Post();
          kept.insert(GetBookmark());
        }
      } catch (const std::exception& e) {
        try {
          Cancel();
        } catch (...) {
        }
        skip(i, e);
      }
    }

    if (move_type == bmtSynchronize && go_on) {
      First();
      while (!Eof()) {
        progress(++i, total);
        if (!go_on) break;
        if (kept.count(GetBookmark()) != 0) {
          Next();
          continue;
        }
        try {
          Delete();
        } catch (const std::exception& e) {
          skip(i, e);
          Next();
        }
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  if (!go_on) log += zet::AnsiString("Terminated by User.") + kCrLf;
  if (skipped > 0) log += zet::Format("%d records skipped.", {skipped}) + kCrLf;
  return go_on && skipped == 0;
}

}  // namespace zor
