// DBCmd: the command words and their preconditions, one error guard, and
// the error modes.
//
//   words                           needs                     true when
//   open / reopen / reopenx         -                         active afterwards
//   refresh / refreshx (apost)      active                    active
//   first / prior / next / last     active, not at that end   moved (prior/next:
//                                                             not at BOF/EOF after)
//   edit / update                   active, modifiable, rows  editing
//   editadd / editnew               active, modifiable        editing or appended
//   ins / insert                    active, modifiable        inserted
//   add / app / append / neu / new  active, modifiable        appended (new: NewRecMode)
//   can / cancel                    active                    always
//   pos / post                      active                    not editing afterwards
//   postx                           active                    a change was posted
//   del (asks) / del1               active, modifiable, rows  deleted
#include "framework/dataset_command.h"

#include <exception>
#include <limits>

#include "framework/keyed_text.h"
#include "framework/messages.h"
#include "platform/dataset/db_error.h"
#include "platform/gui/error_route.h"
#include "platform/text/case_map.h"
#include "platform/text/codepage.h"

namespace zetfw {
namespace {

DBModGlobals& Globals() {
  static DBModGlobals globals;
  return globals;
}

WideString Lower(std::u16string_view word) {
  WideString out(word);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return out;
}

bool Editing(const TDataSet& ds) { return zetdb::IsEditMode(ds.State()); }

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

enum class Outcome { kGoOn, kDone };

// Steps that also work on a closed data set.
void OpenWords(TDataSet& ds, const WideString& word, bool& result) {
  if (word == u"open") {
    if (!ds.Active()) ds.Open();
    result = ds.Active();
  } else if (word == u"reopen") {
    if (ds.Active()) ds.Close();
    ds.Open();
    result = ds.Active();
  } else if (word == u"reopenx") {
    zetdb::TBookmark mark;
    if (ds.Active()) {
      mark = ds.GetBookmark();
      ds.Close();
    }
    ds.Open();
    if (!mark.empty()) {
      try {
        ds.GotoBookmark(mark);
      } catch (const std::exception&) {
        // The record may be gone; the data set stays on its first record.
      }
    }
    result = ds.Active();
  }
}

// The words of an open data set; kDone ends the command with `result` and
// without the error step (a refused precondition or a finished move).
Outcome ActiveWords(TDataSet& ds, WideString word, bool& result) {
  // "can" and "cancel" are handled with the new-record words below.
  if (word == u"refresh") {
    ds.Refresh();
    result = ds.Active();
  } else if (word == u"refreshx") {
    if (StartsWith(ds.ClassName(), "TADO")) {
      result = DBCmd(&ds, u"reopenx", 0);
    } else {
      ds.Refresh();
      result = ds.Active();
    }
  } else if (word == u"first") {
    if (ds.Bof()) return result = false, Outcome::kDone;
    ds.First();
    result = true;
  } else if (word == u"prior") {
    if (ds.Bof()) return result = false, Outcome::kDone;
    ds.Prior();
    result = !ds.Bof();
  } else if (word == u"next") {
    if (ds.Eof()) return result = false, Outcome::kDone;
    ds.Next();
    result = !ds.Eof();
  } else if (word == u"last") {
    if (ds.Eof()) return result = false, Outcome::kDone;
    ds.Last();
    result = true;
  }

  if (word == u"edit" || word == u"update" || word == u"editadd" || word == u"editnew") {
    if (!ds.CanModify()) return result = false, Outcome::kDone;
    if (ds.Modified() || Editing(ds)) return result = true, Outcome::kDone;
    if (!ds.IsEmpty()) {
      ds.Edit();
      return result = true, Outcome::kDone;
    }
    // An empty data set: "editadd" and "editnew" go on to a new record,
    // "edit" and "update" find no word below and answer false.
  }

  if (word == u"new" || word == u"editnew") word = Lower(Globals().NewRecMode);
  if (word == u"ins" || word == u"insert") {
    if (!ds.CanModify()) return result = false, Outcome::kDone;
    ds.Insert();
    result = true;
  } else if (word == u"add" || word == u"app" || word == u"append" || word == u"new" || word == u"neu" ||
             word == u"editadd") {
    if (!ds.CanModify()) return result = false, Outcome::kDone;
    ds.Append();
    result = true;
  } else if (word == u"can" || word == u"cancel") {
    ds.Cancel();
    result = true;
  } else if (word == u"pos" || word == u"post") {
    if (ds.Modified() || Editing(ds)) ds.Post();
    result = !Editing(ds);
  } else if (word == u"postx") {
    if (ds.Modified() || ds.State() == zetdb::dsEdit) {
      ds.Post();
      result = true;
    }
  } else if (word == u"del" || word == u"del1") {
    if (!ds.CanModify() || ds.IsEmpty()) return result = false, Outcome::kDone;
    if (word == u"del" && !YesNo(GetTxt(u"dbMod.q_del_rec", u"Datensatz l\u00F6schen?"), TMsgDlgBtn::mbNo)) {
      return result = false, Outcome::kDone;
    }
    ds.Delete();
    result = true;
  }
  return Outcome::kGoOn;
}

}  // namespace

DBModGlobals& DBMod() { return Globals(); }

void ResetDBModForTesting() { Globals() = DBModGlobals(); }

WideString ErrorText(const std::exception& error) { return zetgui::ErrorWords(error); }

bool DBCmd(TDataSet* dataset, std::u16string_view command, int error_mode) {
  DBModGlobals& g = Globals();
  g.DBLastError.clear();
  g.DBLastErrorRouted = false;
  if (command.empty() || dataset == nullptr) return false;
  WideString word = Lower(command);
  if (word == u"apost") word = Lower(g.APostCmd);

  bool result = false;
  std::exception_ptr routed;
  try {
    OpenWords(*dataset, word, result);
    if (!dataset->Active()) return result;
    if (ActiveWords(*dataset, word, result) == Outcome::kDone) return result;
  } catch (const std::exception& e) {
    g.DBLastError = ErrorText(e);
    if (zetgui::RouteError(e)) routed = std::current_exception();
    g.DBLastErrorRouted = routed != nullptr;
  }

  if (g.DBLastError.empty()) return result;
  g.DBErrors.push_back(g.DBLastError);
  if (routed) {
    // The program answers the error itself: no box, and a caller that
    // wants it raised meets the error as it was, which the route knows.
    if (error_mode == 2) std::rethrow_exception(routed);
    if (error_mode != -1) return false;
  }
  switch (error_mode) {
    case -1:
      try {
        dataset->Cancel();
      } catch (const std::exception&) {
        // The error being reported is the one the caller needs.
      }
      break;
    case 1:
      ErrBox(g.DBLastError);
      break;
    case 2:
      throw zetdb::Exception(zet::WideToAnsi(g.DBLastError));
    default:
      break;
  }
  return false;
}

int StartRun(TDataSet* dataset, int count) {
  if (count != 0) return count;
  dataset->First();
  const int n = dataset->RecordCount();
  return n < 0 ? std::numeric_limits<int>::max() : n;
}

bool NewRec(TDataSet* dataset) {
  const WideString& mode = Globals().NewRecMode;
  const bool append_mode = !mode.empty() && (mode[0] == u'a' || mode[0] == u'A');
  if (!append_mode && dataset->RecNo() != dataset->RecordCount()) {
    dataset->Insert();
  } else {
    dataset->Append();
  }
  return true;
}

}  // namespace zetfw
