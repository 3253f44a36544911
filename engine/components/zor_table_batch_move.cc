// BatchMove of the table component: records of another engine data set
// appended to, updated in, deleted from or synchronised with this table by
// the key of one of its indexes.
//
// Nothing is skipped silently: a record whose write fails is cancelled,
// counted and logged with its number and the reason, and the move then
// reports that it did not fully succeed.
//
// Synchronising then deletes the destination records whose key the source
// does not have. A record the move found or inserted has a source key by
// construction; any other is looked up by its key in the source: a table
// through an index over the key's columns with the destination index's
// directions and case flags (made when it has none, and deleted again),
// another data set by Locate. An index that is not unique thus keeps every
// destination record of a key the source has, not only the one a source
// record was written into.
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "engine/components/zor_def_conversion.h"
#include "engine/components/zor_table.h"
#include "engine/core/base/zor_except.h"
#include "platform/dataset/copy_field_contents.h"
#include "platform/dataset/field.h"
#include "platform/dataset/index_defs.h"
#include "platform/text/case_map.h"
#include "platform/text/format.h"

namespace zor {

namespace {

// Drives one move in two passes. The first walks the source once and uses the key buffer of this
// table to decide, for each record, between editing, appending, deleting and leaving alone; the
// second, for bmtSynchronize only, walks this table and deletes. Both share a set of bookmarks, a
// stop flag and a skip counter. The indexes, master link and positions are saved before the work,
// and one closing step puts them back on success and on an exception alike.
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
  // The text goes no further than here, so callers of this overload learn of skipped records only
  // from the result.
  zet::AnsiString log;
  return BatchMove(source, move_type, destination_index_name, log);
}

// Appends to log without clearing it. Failed writes are skipped and counted, but an exception from
// opening, creating, indexing or the key search of the first pass ends the move and reaches the
// caller after the clean-up.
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
  // With the master still linked, only the records of its current detail range would be seen and
  // matched.
  SetMasterSource(nullptr);
  SetIndexFieldNames({});
  zet::AnsiString created_index;
  auto* source_table = dynamic_cast<TZORTable*>(&source);
  const zet::AnsiString source_index_fields = source_table != nullptr ? source_table->IndexFieldNames() : "";
  const zet::AnsiString source_index_name = source_table != nullptr ? source_table->IndexName() : "";
  zet::AnsiString source_created_index;
  bool source_index_changed = false;
  bool before_called = false;
  bool go_on = true;
  int64_t skipped = 0;

  auto progress = [&](int64_t done, int64_t total) {
    // An empty total counts as finished, which also avoids dividing by zero. Otherwise the share
    // is rounded: 2 of 3 gives 67.
    const int32_t percent = total > 0 ? static_cast<int32_t>(std::lround(100.0 * done / total)) : 100;
    if (OnBatchMoveProgress) {
      OnBatchMoveProgress(&source, percent, go_on);
    } else if (wait_window_ != nullptr) {
      wait_window_->SetProgress(percent);
      wait_window_->ProcessMessages();
      go_on = !wait_window_->Terminated();
    }
  };
  // Must run while the exception is still being handled, since it reads the reason from it. Record
  // 7 yields a line starting "Record #7 skipped:".
  auto skip = [&](int64_t record_no, const std::exception& e) {
    ++skipped;
    log += zet::Format("Record #%d skipped: %s", {record_no, ReasonOf(e)}) + kCrLf;
  };

  // Runs exactly once, on either way out. Each restoring step swallows its own errors, so that a
  // failure in one neither stops the next nor replaces the exception being passed on.
  auto finish = [&]() {
    if (before_called) {
      if (AfterBatchMove) {
        AfterBatchMove(&source);
      } else if (wait_window_ != nullptr) {
        wait_window_->Close();
        wait_window_.reset();
      }
    }
    // An index made for the move goes again; each table gets its own
    // index back.
    const auto restore_index = [](TZORTable& table, const zet::AnsiString& created, const zet::AnsiString& fields,
                                  const zet::AnsiString& name) {
      try {
        if (!created.empty()) {
          // The index is deselected before it is deleted, and the table is closed for the deletion
          // and reopened only if it was open.
          table.SetIndexName({});
          const bool was_active = table.Active();
          if (was_active) table.Close();
          table.DeleteIndex(created);
          if (was_active) table.Open();
        }
        // At most one of the two saved texts is filled, because IndexName is empty while the index
        // is chosen by columns and the other way round.
        if (!fields.empty())
          table.SetIndexFieldNames(fields);
        else
          table.SetIndexName(name);
      } catch (...) {
        // The move's own outcome is what the caller learns.
      }
    };
    restore_index(*this, created_index, saved_index_fields, saved_index_name);
    try {
      SetMasterSource(saved_master);
    } catch (...) {
    }
    // The flag is set only where source_table is not null, so the dereference holds.
    if (source_index_changed) restore_index(*source_table, source_created_index, source_index_fields, source_index_name);
    EnableControls();
    source.EnableControls();
    try {
      if (!source_mark.empty()) source.GotoBookmark(source_mark);
      // The move may have deleted the record this bookmark names, hence the validity check.
      if (!own_mark.empty() && Active() && BookmarkValid(own_mark)) GotoBookmark(own_mark);
    } catch (...) {
    }
  };

  try {
    source.Open();
    if (move_type == bmtCopy || !Exists()) {
      // CreateTable refuses an active table.
      Close();
      FieldDefs().Assign(source.FieldDefs());
      IndexDefs().Assign(source.IndexDefs());
      // PrepareTableDefinitions derives the declared definitions from FieldDefs and IndexDefs only
      // when they are empty. Left filled, they would win over what was just assigned from the
      // source.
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
      // No index named and no primary one: the key becomes the columns both sides have. A source
      // with A, B, C and a table with A, C, D are matched on A and C.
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
        // Only an index made here is remembered, so one that already existed is not deleted at the
        // end.
        if (is_created) created_index = index;
      }
      // Must come before the key fields are read, as IndexFields follows the selected index;
      // GotoKey then searches the same columns.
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
    // Set only now, so that a failure during preparation does not fire AfterBatchMove without its
    // counterpart.
    before_called = true;

    // Bookmarks of destination records matched or inserted in the first pass; they spare the
    // second pass a lookup in the source.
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
          // A key column that is null or absent in the source is cleared, so no value is left in
          // it from elsewhere.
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
            // The record is gone, so there is no bookmark to keep; the loop still advances the
            // source.
            continue;
          }
          if (move_type == bmtAppendUpdate || move_type == bmtUpdate || move_type == bmtSynchronize) {
            Edit();
            CopyRecordFields(source, *this);
            Post();
          }
          // Also reached by bmtAppend, which leaves a matching record as it is.
          kept.insert(GetBookmark());
        } else if (move_type == bmtAppend || move_type == bmtAppendUpdate || move_type == bmtCopy ||
                   move_type == bmtSynchronize) {
          Append();
          CopyRecordFields(source, *this);
          Post();
          kept.insert(GetBookmark());
        }
      } catch (const std::exception& e) {
        // Leaves the edit or insert state so the next record can start cleanly. An error from
        // Cancel is dropped because the write's own error is the one logged.
        try {
          Cancel();
        } catch (...) {
        }
        skip(i, e);
      }
    }

    // After a stop by the user nothing is deleted.
    if (move_type == bmtSynchronize && go_on) {
      // Counted again because the first pass may have appended: 100 source records and 50 here, 20
      // of them new, make 170 instead of 150.
      total = source.RecordCount() + RecordCount();
      // Whether the source has the key of the destination's record.
      std::function<bool()> source_has_key;
      if (source_table != nullptr) {
        std::vector<zet::AnsiString> directions, cases;
        const zetdb::TIndexDef& index = IndexDefs().Find(IndexName());
        const std::vector<zet::AnsiString> descending = SplitNameList(index.DescFields());
        const std::vector<zet::AnsiString> case_insensitive = SplitNameList(index.CaseInsFields());
        const auto listed = [](const std::vector<zet::AnsiString>& names, const zet::AnsiString& name) {
          for (const zet::AnsiString& other : names)
            if (zet::AnsiUpperCase(other) == zet::AnsiUpperCase(name)) return true;
          return false;
        };
        for (const zet::AnsiString& name : key_fields) {
          // An option on the whole index applies to each column, while the lists name single ones.
          // For columns A and B with only B in DescFields the result is ASC, DESC.
          directions.push_back((index.Options() & zetdb::ixDescending) || listed(descending, name) ? "DESC" : "ASC");
          cases.push_back((index.Options() & zetdb::ixCaseInsensitive) || listed(case_insensitive, name) ? "NO_CASE"
                                                                                                         : "CASE");
        }
        bool is_created = false;
        // Set before the call, so the source gets its own index back even if finding or making
        // this one throws.
        source_index_changed = true;
        const zet::AnsiString source_index = source_table->FindOrCreateIndex(key_fields, directions, cases, is_created);
        if (is_created) source_created_index = source_index;
        source_table->SetIndexName(source_index);
        source_has_key = [&] {
          source_table->SetKey();
          for (const zet::AnsiString& name : key_fields) {
            zetdb::TField* key = source_table->FieldByName(name);
            zetdb::TField* own = FieldByName(name);
            if (own->IsNull())
              key->Clear();
            else
              key->Assign(*own);
          }
          return source_table->GotoKey();
        };
      } else {
        zet::AnsiString names;
        for (const zet::AnsiString& name : key_fields) names += (names.empty() ? "" : ";") + name;
        source_has_key = [&, names] {
          std::vector<zetdb::Variant> values;
          for (const zet::AnsiString& name : key_fields) values.push_back(FieldByName(name)->Value());
          // Locate takes a bare value for one column and an array for several, in the order of the
          // names.
          return source.Locate(names, values.size() == 1 ? values[0] : zetdb::Variant::Array(values), 0);
        };
      }
      First();
      while (!Eof()) {
        progress(++i, total);
        if (!go_on) break;
        try {
          // The set is asked first because the lookup moves the source. A record whose update
          // failed is not in the set, but its key is found in the source, so it stays.
          if (kept.count(GetBookmark()) != 0 || source_has_key()) {
            Next();
            continue;
          }
          // No Next here: after a delete the data set already stands on the following record, and
          // another step would pass over it.
          Delete();
        } catch (const std::exception& e) {
          skip(i, e);
          // Without this step the record that failed would come up again and the loop would not
          // end.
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
