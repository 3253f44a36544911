// Record copy: CopyRecs with keys and counts, CopyRec and DupRec.
#include "framework/record_copy.h"

#include <exception>
#include <vector>

#include "framework/dataset_command.h"
#include "framework/field_access.h"
#include "framework/field_list.h"
#include "framework/text_tokens.h"
#include "platform/dataset/field.h"
#include "platform/dataset/field_blob.h"
#include "platform/text/codepage.h"
#include "platform/text/collation.h"

namespace zetfw {
namespace {

using zetdb::TField;
using zetdb::Variant;

struct Entry {
  WideString source;  // the field read
  WideString target;  // the field written
  bool fixed = false; // "Name=value"
  // Filled only when `fixed` is set; empty for "Name=".
  WideString value;
};

bool SameText(std::u16string_view a, std::u16string_view b) {
  return zet::CompareWide(a, b, zet::CaseSensitivity::kInsensitive) == 0;
}

// Cuts at the first "=" before looking for "->", so a value may itself contain "->". "A->B=5"
// gives source A, target B and the fixed value "5"; a plain "A" names both source and target.
Entry ParseEntry(const WideString& entry) {
  Entry e;
  WideString name = entry;
  const size_t eq = entry.find(u'=');
  if (eq != WideString::npos) {
    name = entry.substr(0, eq);
    e.value = entry.substr(eq + 1);
    e.fixed = true;
  }
  const size_t arrow = name.find(u"->");
  e.source = TrimText(arrow == WideString::npos ? name : name.substr(0, arrow));
  e.target = arrow == WideString::npos ? WideString() : TrimText(name.substr(arrow + 2));
  if (e.target.empty()) e.target = e.source;
  return e;
}

// The target field an entry may write, or null: missing, read-only and
// auto-increment fields are left to the target.
TField* WritableTarget(TDataSet* target, const Entry& e) {
  TField* f = FindFld(target, e.target);
  if (f == nullptr || f->ReadOnly() || f->DataType() == zetdb::ftAutoInc) return nullptr;
  return f;
}

void AssignValue(TField& to, const TField* from) {
  if (from == nullptr || from->IsNull()) {
    to.Clear();
  } else if (to.IsBlob() && from->IsBlob()) {  // bytes as they are
    to.Assign(*from);
  } else {
    to.SetValue(from->Value());
  }
}

// Remembers the current record and goes back to it when the scope ends, however it is left.
// Exceptions stop inside the destructor, because one leaving it would end the program.
class SourcePosition {
 public:
  explicit SourcePosition(TDataSet* ds) : ds_(ds), mark_(ds->GetBookmark()) {}
  ~SourcePosition() {
    try {
      if (!mark_.empty() && ds_->Active() && ds_->BookmarkValid(mark_)) ds_->GotoBookmark(mark_);
    } catch (const std::exception&) {
    }
  }
  SourcePosition(const SourcePosition&) = delete;
  SourcePosition& operator=(const SourcePosition&) = delete;

 private:
  TDataSet* ds_;
  zetdb::TBookmark mark_;
};

}  // namespace

// True only when a post took place; false stands both for nothing pending and for a refused post.
bool PostPending(TDataSet* dataset, bool cancel_on_failure, bool raise_on_failure) {
  if (dataset == nullptr || !zetdb::IsEditMode(dataset->State())) return false;
  try {
    dataset->Post();
    return true;
  } catch (const std::exception&) {
    if (cancel_on_failure) {
      // A failing Cancel is caught here, so the `throw` below still raises the error of the post.
      try {
        dataset->Cancel();
      } catch (const std::exception&) {
      }
    }
    if (raise_on_failure) throw;
    return false;
  }
}

int CopyRecs(TDataSet* source, TDataSet* target, std::u16string_view fields, std::u16string_view key_fields,
             int count) {
  DBModGlobals& g = DBMod();
  g.DBLastError.clear();
  if (source == nullptr || target == nullptr || !source->Active() || !target->Active()) return 0;
  std::vector<Entry> entries;
  for (const WideString& e : FldList(source, fields)) entries.push_back(ParseEntry(e));
  SourcePosition position(source);
  ControlsDisabled source_quiet(source), target_quiet(target);

  // The loop moves the target to other records, so a pending edit is settled first: posted, or
  // cancelled if refused.
  if (count != -1) PostPending(target, true, false);
  int n = count;
  if (count == -1) {
    // -1 copies one record and leaves it unposted, so the result is 0. Other negative counts copy
    // nothing.
    n = 1;
  } else if (count == 0) {
    source->First();
    n = source->RecordCount();
  }
  // Keys may be separated by commas or semicolons; only the first two are used.
  const WideString keys = ReplaceAll(key_fields, u",", u";");
  const WideString key1 = TrimText(GetTok(keys, u";", 1)), key2 = TrimText(GetTok(keys, u";", 2));

  int posted = 0;
  for (int i = 0; i < n && !source->Eof(); ++i) {
    g.DBLastError.clear();
    try {
      if (!key1.empty()) {
        try {
          bool found;
          if (!key2.empty()) {
            found = target->Locate(zet::WideToAnsi(key1 + u";" + key2),
                                   Variant::Array({FldVar(source, key1), FldVar(source, key2)}), 0);
          } else {
            found = target->Locate(zet::WideToAnsi(key1), FldVar(source, key1), 0);
          }
          // A match is edited in place; the state set here tells the code below not to append.
          if (found) target->Edit();
        } catch (const std::exception&) {
          // No match, or keys the target cannot compare: a new record.
        }
      }
      // Reached without edit state when there are no keys, no match or a refused edit. Without
      // keys, a target already in edit state takes the values into its current record.
      if (target->State() != zetdb::dsEdit) target->Append();
      for (const Entry& e : entries) {
        try {
          TField* to = WritableTarget(target, e);
          if (to == nullptr) continue;
          if (e.fixed) {
            to->SetAsWideString(e.value);
            continue;
          }
          const TField* from = FindFld(source, e.source);
          // Skipping equal values leaves a matching record unmodified, so it is cancelled below
          // instead of being posted and counted.
          if (from == nullptr || to->Value() == from->Value()) continue;
          AssignValue(*to, from);
        } catch (const std::exception&) {
          // One field the target refuses does not stop the record.
        }
      }
      if (target->Modified()) {
        if (count != -1) {
          if (DBCmd(target, u"post", 0)) {
            ++posted;
          } else {
            // The edit must end here: a target still in edit state would take the next source
            // record's values into this same record.
            DBCmd(target, u"cancel", 0);
          }
        }
      } else {
        DBCmd(target, u"cancel", 0);
      }
    } catch (const std::exception& e) {
      g.DBLastError = ErrorText(e);
    }
    // The error moves to the collected list and the target's edit is cancelled, so the next record
    // starts afresh.
    if (!g.DBLastError.empty()) {
      g.DBErrors.push_back(g.DBLastError);
      g.DBLastError.clear();
      try {
        target->Cancel();
      } catch (const std::exception&) {
      }
    }
    // A single-record run does not move the source.
    if (n > 1) source->Next();
  }
  return posted;
}

// Works in two passes: it reads all values of the source record, then adds a target record and
// writes them. Returns the number of fields written, not records, and does not post the new
// record.
int CopyRec(TDataSet* source, TDataSet* target, std::u16string_view fields) {
  if (source == nullptr || target == nullptr || !source->Active() || !target->Active()) return 0;
  const std::vector<WideString> list = FldList(source, fields);
  // Fixed values belong to "Name=value" entries without "->", by name.
  std::vector<Entry> fixed;
  for (const WideString& item : list) {
    const Entry e = ParseEntry(item);
    if (e.fixed && item.find(u"->") == WideString::npos) fixed.push_back(e);
  }
  // Every value is read before the target moves: with source == target the
  // new record would otherwise be read instead.
  struct Read {
    Entry entry;
    Variant value = Variant::Null();
    bool blob = false;
    std::string bytes;
  };
  std::vector<Read> values;
  for (const WideString& item : list) {
    Read r;
    r.entry = ParseEntry(item);
    // Only the entries collected in `fixed` decide whether a fixed value is used.
    r.entry.fixed = false;
    for (const Entry& f : fixed) {
      // A fixed value also wins over a copy into the same field: with "A->B" and "B=5", both
      // entries write "5" to B.
      if (SameText(f.source, r.entry.target)) {
        r.entry.fixed = true;
        r.entry.value = f.value;
        break;
      }
    }
    const TField* from = FindFld(source, TrimText(GetTok(item, u"->", 1)));
    try {
      if (from != nullptr && !from->IsNull()) {
        // Blobs are carried as raw bytes, without passing through a Variant.
        if (const auto* blob = dynamic_cast<const zetdb::TBlobField*>(from)) {
          r.blob = true;
          r.bytes = blob->BlobBytes();
        } else {
          r.value = from->Value();
        }
      }
    } catch (const std::exception&) {
    }
    // A field that is null or cannot be read is kept with its Null default, so the target field is
    // still written.
    values.push_back(std::move(r));
  }

  const WideString& mode = DBMod().NewRecMode;
  // A mode starting with "i" in either case adds the record through NewRec; any other mode, or
  // none, appends.
  if (!mode.empty() && (mode[0] == u'i' || mode[0] == u'I')) {
    NewRec(target);
  } else {
    target->Append();
  }
  int set = 0;
  for (const Read& r : values) {
    try {
      TField* to = WritableTarget(target, r.entry);
      if (to == nullptr) continue;
      if (r.entry.fixed) {
        to->SetAsWideString(r.entry.value);
      } else if (r.blob) {
        auto* blob = dynamic_cast<zetdb::TBlobField*>(to);
        if (blob != nullptr) {
          blob->SetBlobBytes(r.bytes);
        } else {
          // A target that is no blob receives the bytes as a string.
          to->SetAsString(r.bytes);
        }
      } else if (r.value.IsClear()) {
        to->Clear();
      } else {
        to->SetValue(r.value);
      }
      // Reached only when the field took its value; skipped and refused fields are not counted.
      ++set;
    } catch (const std::exception&) {
    }
  }
  return set;
}

// Duplicates the current record; this relies on CopyRec reading everything before it adds the new
// one.
int DupRec(TDataSet* dataset, std::u16string_view fields) { return CopyRec(dataset, dataset, fields); }

}  // namespace zetfw
