/*
 * Walks a data set record by record and edits, posts or deletes as it goes, with its controls
 * disabled for the run. The text form of SetValues only splits its input and hands the pairs to
 * the other form, which checks every value before it edits a record. Both editing loops note the
 * record count before an edit and pass it to MoveOn, which decides whether a step forward is still
 * needed.
 */
#include "framework/mass_change.h"

#include <vector>

#include "framework/dataset_command.h"
#include "framework/field_access.h"
#include "framework/keyed_text.h"
#include "framework/messages.h"
#include "framework/text_convert.h"
#include "framework/text_tokens.h"
#include "platform/dataset/field.h"
#include "platform/dataset/field_input.h"
#include "platform/text/codepage.h"

namespace zetfw {
namespace {

// The entries of an assignment text: split at `sep` outside double quotes.
std::vector<WideString> SplitAssignments(std::u16string_view text, char16_t sep) {
  std::vector<WideString> out;
  WideString current;
  bool quoted = false;
  for (char16_t c : text) {
    // The quotes stay in the entry: `A="x;y";B=1` split at ";" gives `A="x;y"` and `B=1`. After an
    // unclosed quote the rest is one entry.
    if (c == u'"') quoted = !quoted;
    if (c == sep && !quoted) {
      out.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  // The last entry has no separator after it, so it is added here. An empty text gives one empty
  // entry, which SetValues drops because it has no "=".
  out.push_back(std::move(current));
  return out;
}

// Moves on after a record was posted: when it left the view (the count
// dropped) the next record is already current.
void MoveOn(TDataSet* dataset, int count_before) {
  // `count_before` must be taken before the edit. A Next after the record has left the view would
  // skip the one that took its place.
  if (dataset->RecordCount() < count_before) {
    if (dataset->ClassName().find("TTdb") != zet::AnsiString::npos) dataset->First();
  } else {
    dataset->Next();
  }
}

WideString FieldText(const zetdb::TField& f) {
  // A display handler wins over the field's type, so the search sees the text the handler
  // produces.
  if (f.OnGetText) return zet::AnsiToWide(f.DisplayText());
  if (f.IsBlob() || zetdb::IsWideTextKind(f.DataType())) return f.AsWideString();
  return zet::AnsiToWide(f.DisplayText());
}

}  // namespace

int SetValues(TDataSet* dataset, std::u16string_view assignments, int count, bool post_each) {
  std::vector<TFieldAssignment> split;
  const WideString sep = GetSep(assignments, u";~");
  for (const WideString& entry : SplitAssignments(assignments, sep[0])) {
    // Only the first "=" divides: "Name=a=b" stores "a=b". The name is trimmed, the value keeps
    // its blanks.
    const size_t eq = entry.find(u'=');
    if (eq != WideString::npos) split.push_back({TrimText(entry.substr(0, eq)), entry.substr(eq + 1)});
  }
  return SetValues(dataset, split, count, post_each);
}

int SetValues(TDataSet* dataset, const std::vector<TFieldAssignment>& assignments, int count, bool post_each) {
  if (dataset == nullptr || !dataset->Active() || !dataset->CanModify()) return 0;
  // Only 0 becomes a full run here; a negative count changes nothing, unlike in ReplaceText.
  if (count == 0) count = StartRun(dataset, 0);
  if (count < 1) return 0;
  struct Assignment {
    zetdb::TField* field;
    const WideString& value;
  };
  std::vector<Assignment> used;
  for (const TFieldAssignment& a : assignments) {
    if (zetdb::TField* f = FindFld(dataset, a.field)) used.push_back({f, a.value});
  }
  if (used.empty()) return 0;
  // A value no record could take is refused before the first one changes.
  for (const Assignment& a : used) CheckFld(a.field, Variant(a.value));

  ControlsDisabled quiet(dataset);
  int posted = 0;
  for (int i = 0; i < count && !dataset->Eof(); ++i) {
    const int before = dataset->RecordCount();
    if (!DBCmd(dataset, u"edit", 0)) {
      dataset->Next();
      continue;
    }
    for (const Assignment& a : used) SetFld(dataset, a.field, Variant(a.value));
    // Leaves before any post, so the record stays in edit state while `quiet` ends and releases
    // the controls.
    if (!post_each) return 1;
    if (DBCmd(dataset, u"post", 0)) {
      ++posted;
    } else {
      // The cancel ends the edit, so MoveOn can step on from an unchanged record.
      DBCmd(dataset, u"cancel", 0);
    }
    MoveOn(dataset, before);
  }
  return posted;
}

int ReplaceText(TDataSet* dataset, std::u16string_view field, std::u16string_view search, int count, bool partial,
                std::u16string_view replacement) {
  if (dataset == nullptr || search.empty() || search == replacement || !dataset->Active() || !dataset->CanModify()) {
    return 0;
  }
  zetdb::TField* f = FindFld(dataset, field);
  if (f == nullptr) return 0;
  zetdb::CheckStorable(f, replacement);
  // Position and filter switch are saved before the run alters either.
  const zetdb::TBookmark mark = dataset->GetBookmark();
  const bool filtered = dataset->Filtered();
  int changed = 0;
  {
    ControlsDisabled quiet(dataset);
    // Filtering goes off before StartRun, so that the run covers the unfiltered records.
    if (count < 0) dataset->SetFiltered(false);
    if (count <= 0) count = StartRun(dataset, 0);
    for (int i = 0; i < count && !dataset->Eof(); ++i) {
      const int before = dataset->RecordCount();
      WideString text;
      try {
        text = FieldText(*f);
      } catch (const std::exception&) {
        dataset->Next();
        continue;
      }
      const size_t at = text.find(search);
      // Past this test `at` is valid, being 0 when the whole text matches. With `partial`,
      // replacing "bc" by "x" in "abcabc" gives "axabc".
      if (text != search && !(partial && at != WideString::npos)) {
        dataset->Next();
        continue;
      }
      try {
        dataset->Edit();
        text.replace(at, search.size(), replacement);
        f->SetAsWideString(text);
      } catch (const std::exception&) {
        DBCmd(dataset, u"cancel", 0);
        dataset->Next();
        continue;
      }
      if (DBCmd(dataset, u"post", 0)) {
        ++changed;
      } else {
        DBCmd(dataset, u"cancel", 0);
      }
      MoveOn(dataset, before);
    }
    try {
      // The filter comes back before the bookmark is tried, since the record may no longer be in
      // the filtered view. A failure here does not lose the count of changes.
      if (dataset->Filtered() != filtered) dataset->SetFiltered(filtered);
      if (!mark.empty() && dataset->BookmarkValid(mark)) dataset->GotoBookmark(mark);
    } catch (const std::exception&) {
    }
  }
  return changed;
}

int DeleteAll(TDataSet* dataset, bool report) {
  if (dataset == nullptr || !dataset->Active() || !dataset->CanModify()) return 0;
  int deleted = 0;
  {
    ControlsDisabled quiet(dataset);
    dataset->First();
    while (!dataset->Eof()) {
      try {
        // After a deletion the following record is current, so only a failed one needs Next;
        // without that step the loop would never end.
        dataset->Delete();
        ++deleted;
      } catch (const std::exception&) {
        dataset->Next();  // this one stays
      }
    }
  }
  // Shown after the block above, when the controls are enabled again.
  if (report) ShowMsg(IntStr(deleted) + u" " + GetTxt(u"i_delete", u"gel\u00F6scht"), u"i");
  return deleted;
}

}  // namespace zetfw
