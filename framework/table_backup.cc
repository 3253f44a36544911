/*
 * Copies a data set into a client data set and its file, and appends such a file to a data set
 * again. BackupTable builds the structure with CopyFieldDefs, creates the empty copy, fills it
 * with CopyRecs and saves only after the record counts agree. RestoreTable loads the whole file
 * first and then runs CopyRecs the other way.
 */
#include "framework/table_backup.h"

#include <memory>

#include "framework/dataset_command.h"
#include "framework/messages.h"
#include "framework/record_copy.h"
#include "framework/text_convert.h"
#include "framework/text_tokens.h"
#include "platform/dataset/field_defs.h"
#include "platform/os/file_system.h"
#include "platform/text/codepage.h"

namespace zetfw {

int CopyFieldDefs(TDataSet* source, TClientDataSet* target) {
  if (source == nullptr || target == nullptr) return 0;
  target->Close();
  zetdb::TFieldDefs& defs = target->FieldDefs();
  defs.Clear();
  int made = 0;
  try {
    for (const zetdb::TField* f : source->Fields()) {
      // The precision comes from the source's field definition, which may be missing for a field;
      // the new definition then keeps its own default.
      const zetdb::TFieldDef* source_def = source->FieldDefs().FindDef(f->FieldName());
      const zetdb::TFieldType type = f->DataType() == zetdb::ftAutoInc ? zetdb::ftInteger : f->DataType();
      zetdb::TFieldDef& d = defs.Add(f->FieldName(), type, f->Size(), false);
      if (source_def != nullptr) d.SetPrecision(source_def->Precision());
      ++made;
    }
  } catch (const std::exception&) {
    // The definitions made so far stay; the caller sees how many.
  }
  return made;
}

int BackupTable(TDataSet* dataset, TClientDataSet* copy, std::u16string_view file, bool show_message) {
  if (dataset == nullptr || !dataset->Active()) return 0;
  // Owns the copy when the caller passes none and frees it on every way out.
  std::unique_ptr<TClientDataSet> temporary;
  if (copy == nullptr) {
    temporary = std::make_unique<TClientDataSet>();
    copy = temporary.get();
  }
  WideString failure;
  try {
    CopyFieldDefs(dataset, copy);
    copy->CreateDataSet();
    // Counted before the copy: the source's view of its records.
    int expected = 0;
    {
      ControlsDisabled quiet(dataset);
      const zetdb::TBookmark mark = dataset->GetBookmark();
      // Counting moves the cursor to the end, so the bookmark taken before puts the source back on
      // its record.
      for (dataset->First(); !dataset->Eof(); dataset->Next()) ++expected;
      if (!mark.empty() && dataset->BookmarkValid(mark)) dataset->GotoBookmark(mark);
    }
    const int copied = CopyRecs(dataset, copy, u"", u"", 0);
    // With 10 records expected and 8 copied, the message reports 2 of 10 and the file is not
    // written.
    if (copied != expected) {
      // A backup that lacks records must not pass for a complete one.
      failure = IntStr(expected - copied) + u" von " + IntStr(expected) +
                u" Datens\u00E4tzen konnten nicht gesichert werden.";
    } else if (!file.empty()) {
      copy->SaveToFile(zet::WideToUtf8(file));
    }
  } catch (const std::exception& e) {
    failure = ErrorText(e);
  }
  if (!failure.empty()) {
    ErrBox(u"Fehler Backup: " + WideString(file) + WideString(kLineBreak) + failure);
    return 0;
  }
  if (show_message) ShowMsg(u"Backup erstellt: " + WideString(file), u"i");
  return 1;
}

int RestoreTable(std::u16string_view file, TDataSet* target) {
  const std::string path = zet::WideToUtf8(file);
  if (file.empty() || !zet::FileExists(path)) return -1;
  TClientDataSet backup;
  // Errors from loading go to the caller, unlike in BackupTable, and arise before CopyRecs touches
  // the target.
  backup.LoadFromFile(path);
  const int posted = CopyRecs(&backup, target, u"", u"", 0);
  backup.Close();
  return posted;
}

}  // namespace zetfw
