// The navigator: its buttons and menu, the function words, the commands,
// the record counter and the clipboard and table entries.
//
// Function words (setFunc), comma separated. A word with an upper-case
// letter shows its group, one without hides it; a leading "+" or "-"
// forces showing or hiding. "*" or "all" is every button and entry,
// separators included. Macros: "r"/"ro" = "*,Rec,Nav,Sea,Fil,Ref,Tool,Exp,
// Exc,Book"; "w"/"wr" = "r,Ins,Del,Can,Post,Dup,Imp"; "w-" =
// "r,Ins,Del,Can,Post"; "w+"/"w*" = "w,Delx,Set,Chg". Other words select a
// group by their first three letters, or as a whole word:
//
//   rec  counter            nav  four move buttons   sea  search
//   fil  filter, unfilter   sor  sort                ref  refresh
//   ins  insert             upd  update              del  delete (hiding
//   can  cancel             dup  duplicate                also "delete all")
//   set  set values         chg  replace values      boo  both bookmarks
//   exp  export (hiding also the spreadsheet export; the copy entries then
//        follow export)     exc  spreadsheet export  cop  both copy entries
//   imp  import, paste      pri  print entry         exi, clo  close
//   dow  up and down
//   whole words: tool (tools button), post (save), up (up and down), delx
//   and delall (delete all), past (paste), prn (print entry)
#include "framework/gui/db_navigator.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <map>

#include "framework/dataset_command.h"
#include "framework/export_delimited.h"
#include "framework/export_file.h"
#include "framework/field_list.h"
#include "framework/folders.h"
#include "framework/gui/db_tool.h"
#include "framework/gui/widget_utils.h"
#include "framework/import_text.h"
#include "framework/keyed_text.h"
#include "framework/mass_change.h"
#include "framework/messages.h"
#include "framework/record_copy.h"
#include "framework/search_filter.h"
#include "framework/table_backup.h"
#include "framework/text_convert.h"
#include "framework/text_file.h"
#include "framework/text_tokens.h"
#include "platform/dataset/data_link.h"
#include "platform/gui/clipboard_seam.h"
#include "platform/gui/file_dialog_seam.h"
#include "platform/gui/qt/qt_message_seam.h"
#include "platform/gui/qt/qt_text.h"
#include "platform/text/case_map.h"
#include "platform/text/codepage.h"

namespace zetfw {

using zetgui::FromQString;
using zetgui::ToQString;

namespace {

// Folds only A to Z; umlauts and other letters stay as they are. ApplyWord relies on this: a word
// counts as "with an upper-case letter" exactly when this function changes it, so "Del" differs
// from its result and "del" does not.
WideString Lower(std::u16string_view text) {
  WideString out(text);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return out;
}

// A label, a bar, then the patterns joined by ";". The save dialog, the open dialog and the
// extension handling in BackupTable all take this one text, so a new file type is added here once.
constexpr std::u16string_view kBackupFilter = u"Tab. Backup (cds,tab)|*.cds;*.tab";

}  // namespace

// Keeps the counter current: every change of the data set's record or
// window reaches it (a data set with disabled controls tells nobody).
class TDBNavi::CounterLink : public zetdb::TDataLink {
 public:
  explicit CounterLink(TDBNavi* navi) : navi_(navi) {}

 protected:
  // Opening or closing is the one event that also changes which commands are enabled; the other
  // events below can only change the counter text.
  void ActiveChanged() override {
    navi_->UpdateCommands();
    navi_->UpdateCounter();
  }
  void DataSetChanged() override { navi_->UpdateCounter(); }
  void DataSetScrolled(int) override { navi_->UpdateCounter(); }
  void RecordChanged(zetdb::TField*) override { navi_->UpdateCounter(); }

 private:
  // Plain back pointer, not owned. It stays usable because the navigator's destructor detaches the
  // link before anything else.
  TDBNavi* navi_;
};

TDBNavi::TDBNavi(QWidget* parent)
    : QWidget(parent),
      dbx_(std::make_unique<zetdb::TDataSource>()),
      counter_link_(std::make_unique<CounterLink>(this)) {
  setObjectName(QStringLiteral("DBNavi"));
  counter_link_->SetDataSource(dbx_.get());
  Build();
}

// The link is detached first, so that taking the data set away in the next step no longer calls
// back into a navigator that is being destroyed.
TDBNavi::~TDBNavi() {
  counter_link_->SetDataSource(nullptr);
  dbx_->SetDataSet(nullptr);
}

// Adds one tool bar command. The object name is its key everywhere else: Item looks it up, setFunc
// shows and hides by it, and execFunc derives the command word from it, so renaming a button means
// changing those places too.
QAction* TDBNavi::AddTool(const char* name, const QString& text, int icon, bool caption, bool visible) {
  QAction* action = tool_bar_->addAction(text);
  action->setObjectName(QString::fromLatin1(name));
  action->setToolTip(text);
  // A negative icon number means no icon, as for the plain text buttons added at the end of the
  // tool bar.
  if (icon >= 0) action->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)));
  if (auto* button = qobject_cast<QToolButton*>(tool_bar_->widgetForAction(action))) {
    // The button widget gets the suffix so that the bare name, such as "btFirst", belongs to the
    // action alone.
    button->setObjectName(QString::fromLatin1(name) + QStringLiteral("Button"));
    button->setToolButtonStyle(caption ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
  }
  action->setVisible(visible);
  return action;
}

// The menu's counterpart of AddTool, with the same naming rule: "mnSetBook" becomes the command
// word "setbook" in execFunc.
QAction* TDBNavi::AddEntry(const char* name, const QString& text, bool visible) {
  QAction* action = menu_->addAction(text);
  action->setObjectName(QString::fromLatin1(name));
  action->setVisible(visible);
  return action;
}

// Creates the buttons and entries in display order, then wires them in one pass over both action
// lists. An action must therefore be added before that loop to get its handler and its place in
// data_commands_.
void TDBNavi::Build() {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tool_bar_ = new QToolBar(this);
  tool_bar_->setObjectName(QStringLiteral("ToolBar"));
  tool_bar_->setIconSize(QSize(16, 16));
  layout->addWidget(tool_bar_);

  auto separator = [this](const char* name) {
    QAction* s = tool_bar_->addSeparator();
    s->setObjectName(QString::fromLatin1(name));
    separators_.push_back(s);
  };
  separator("btTFirst");
  counter_ = new QLabel(this);
  counter_->setObjectName(QStringLiteral("lRecLabel"));
  counter_->setMinimumWidth(70);
  counter_->setCursor(Qt::PointingHandCursor);
  // A QLabel has no click signal, so its mouse events are caught in eventFilter.
  counter_->installEventFilter(this);
  // The counter is shown and hidden through this action, not through the label: QToolBar controls
  // the visibility of an added widget by its action.
  QAction* rec = tool_bar_->addWidget(counter_);
  rec->setObjectName(QStringLiteral("lRec"));

  using S = QStyle;
  AddTool("btFirst", QStringLiteral("Erster Datensatz"), S::SP_MediaSkipBackward, false, true);
  AddTool("btPrior", QStringLiteral("Vorheriger Datensatz"), S::SP_MediaSeekBackward, false, true);
  AddTool("btNext", QStringLiteral("N\u00E4chster Datensatz"), S::SP_MediaSeekForward, false, true);
  AddTool("btLast", QStringLiteral("Letzter Datensatz"), S::SP_MediaSkipForward, false, true);
  separator("btTNav");
  AddTool("btSearch", QStringLiteral("Suchen"), S::SP_FileDialogContentsView, false, true);
  AddTool("btFilter", QStringLiteral("Filtern..."), S::SP_FileDialogDetailedView, true, true);
  AddTool("btFilterDel", QStringLiteral("Filter aufheben"), S::SP_DialogResetButton, false, true);
  AddTool("btSort", QStringLiteral("Sortieren"), S::SP_ArrowDown, true, false);
  AddTool("btRefresh", QStringLiteral("Aktualisieren"), S::SP_BrowserReload, false, true);
  separator("btTMut");
  AddTool("btInsert", QStringLiteral("Neuer Datensatz"), S::SP_FileIcon, false, true);
  AddTool("btUpdate", QStringLiteral("Datensatz \u00E4ndern"), S::SP_FileDialogListView, false, false);
  AddTool("btDelete", QStringLiteral("Datensatz l\u00F6schen"), S::SP_TrashIcon, false, true);
  QAction* tool = AddTool("btTool", QStringLiteral("Tools"), S::SP_FileDialogInfoView, false, true);
  AddTool("btCancel", QStringLiteral("R\u00FCckg\u00E4ngig"), S::SP_DialogCancelButton, true, true);
  AddTool("btPost", QStringLiteral("Speichern"), S::SP_DialogSaveButton, true, true);
  AddTool("btPrint", QStringLiteral("Drucken"), S::SP_FileDialogDetailedView, true, false);
  AddTool("btUp", QStringLiteral("Auf"), S::SP_ArrowUp, false, false);
  AddTool("btDown", QStringLiteral("Ab"), S::SP_ArrowDown, false, false);
  AddTool("btClose", QStringLiteral("Schliessen"), S::SP_DialogCloseButton, true, false);
  // Hidden buttons whose text is the name without "bt", so "btCut" reads "Cut". execFunc has no
  // branch for these words; a click only reaches afterFunc, where a program can give them a
  // meaning.
  for (const char* name : {"btCut", "btCopy", "btPaste", "btNew", "btOpen", "btSave", "btHelp"}) {
    AddTool(name, QString::fromLatin1(name + 2), -1, false, false);
  }

  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("mnTool"));
  AddEntry("mnDuplicate", QStringLiteral("Datensatz duplizieren"), true);
  AddEntry("mnSet", QStringLiteral("Werte setzen"), false);
  AddEntry("mnChg", QStringLiteral("Werte ersetzen"), false);
  AddEntry("mnDelAll", QStringLiteral("Alle Datens\u00E4tze l\u00F6schen"), false);
  separators_.push_back(menu_->addSeparator());
  AddEntry("mnSetBook", QStringLiteral("Set Bookmark"), true);
  AddEntry("mnGoBook", QStringLiteral("Goto Bookmark"), true);
  separators_.push_back(menu_->addSeparator());
  AddEntry("mnExport", QStringLiteral("Export..."), true);
  AddEntry("mnExcel", QStringLiteral("Export Excel"), true);
  AddEntry("mnImport", QStringLiteral("Import"), true);
  QAction* copy = AddEntry("mnCopy", QStringLiteral("Kopieren"), true);
  QAction* copy_all = AddEntry("mnCopyAll", QStringLiteral("Alle kopieren"), true);
  QAction* paste = AddEntry("mnPaste", QStringLiteral("Einf\u00FCgen"), true);
  separators_.push_back(menu_->addSeparator());
  QAction* backup = AddEntry("mnBackup", QStringLiteral("Tab. Backup"), false);
  QAction* restore = AddEntry("mnRestore", QStringLiteral("Tab. Restore"), false);
  AddEntry("mnPrint", QStringLiteral("Drucken"), false);
  AddEntry("mnReorg", QStringLiteral("Reorganisieren"), false);
  tool->setMenu(menu_);
  if (auto* button = qobject_cast<QToolButton*>(tool_bar_->widgetForAction(tool))) {
    // A click opens the menu at once, so the tools button needs no command of its own and is left
    // out of the wiring below.
    button->setPopupMode(QToolButton::InstantPopup);
  }

  // Command buttons and entries share one handler; the clipboard and table
  // entries have their own.
  auto own = [this](QAction* action, const std::function<void()>& body) {
    // The body is captured by value: the parameter is only a reference and is gone long before the
    // action is triggered.
    connect(action, &QAction::triggered, this, [body] { zetgui::Guarded(body); });
  };
  own(copy, [this] { CopyRecords(false); });
  own(copy_all, [this] { CopyRecords(true); });
  own(paste, [this] { PasteRecords(); });
  own(backup, [this] { BackupTable(); });
  own(restore, [this] { RestoreTable(); });
  for (QAction* action : tool_bar_->actions() + menu_->actions()) {
    // Separators have nothing to trigger, and the counter gets its clicks through the event
    // filter.
    if (action->isSeparator() || action->objectName() == QLatin1String("lRec")) continue;
    const QString name = action->objectName();
    // Close and help make sense without data, so they stay out of the list that UpdateCommands
    // disables.
    if (name != QLatin1String("btClose") && name != QLatin1String("btHelp")) data_commands_.push_back(action);
    // These already have their own handler or only open the menu; connecting them here as well
    // would also send each click through execFunc.
    if (action == tool || action == copy || action == copy_all || action == paste || action == backup ||
        action == restore) {
      continue;
    }
    connect(action, &QAction::triggered, this, [this, action] { FuncClick(action); });
  }
  // No data set is bound yet, so every data command starts disabled until exec binds an open one
  // or the bound one opens.
  UpdateCommands();
}

// Enabling is separate from showing: setFunc decides which commands are visible, this decides
// whether the visible ones can be used. Since the tools button is in the list too, its menu cannot
// be opened on a closed data set.
void TDBNavi::UpdateCommands() {
  const TDataSet* ds = dbx_->DataSet();
  const bool open = ds != nullptr && ds->Active();
  for (QAction* action : data_commands_) action->setEnabled(open);
}

// Exact, case-sensitive search, tool bar before menu; null when no action has the name. Buttons
// added later with AddButton are found as well.
QAction* TDBNavi::Item(std::u16string_view name) const {
  const QString wanted = ToQString(name);
  for (QAction* action : tool_bar_->actions() + menu_->actions()) {
    if (action->objectName() == wanted) return action;
  }
  return nullptr;
}

// Reads the action's own flag, so the answer does not depend on whether the navigator's window is
// on screen. An unknown name counts as hidden.
bool TDBNavi::Shown(std::u16string_view name) const {
  const QAction* action = Item(name);
  return action != nullptr && action->isVisible();
}

void TDBNavi::SetShown(std::initializer_list<const char*> names, bool show) {
  for (const char* name : names) {
    if (QAction* action = Item(zet::Utf8ToWide(name))) action->setVisible(show);
  }
}

// Binding resets the commands to the standard "w" set, so a program's own setFunc or ReadOnly call
// has to come after exec.
void TDBNavi::exec(TDataSet* dataset) {
  dbx_->SetDataSet(dataset);
  setFunc(u"w");
  UpdateCommands();
  // Needed even though the link reports changes: UpdateCounter does nothing while the counter is
  // hidden, and only the setFunc call above is sure to have shown it.
  UpdateCounter();
}

// Changes only which commands are visible, and drops earlier setFunc choices, because both macros
// begin by hiding everything.
void TDBNavi::ReadOnly(bool read_only) { setFunc(read_only ? u"r" : u"w"); }

// Words apply from left to right on top of the present state, so later ones win: "w,del" shows the
// write set, then hides delete and "delete all" again.
void TDBNavi::setFunc(std::u16string_view words) {
  WideString rest(words);
  while (!rest.empty()) ApplyWord(CutTok(rest, u","), 0);
}

// Applies one word, calling itself for the words of a macro. "w+" at depth 0 leads to "w" at 1,
// "r" at 2 and "Rec" at 3, so the limit of 8 leaves room for nesting and only stops a macro that
// would come to contain itself.
void TDBNavi::ApplyWord(std::u16string_view raw, int depth) {
  WideString word = TrimText(raw);
  if (word.empty() || depth > 8) return;
  // Decided before the sign is looked at, so a sign overrides the case: "+del" shows delete and
  // "-Del" hides it.
  bool show = Lower(word) != word;
  if (word.front() == u'+') {
    show = true;
    word.erase(0, 1);
  } else if (word.front() == u'-') {
    show = false;
    word.erase(0, 1);
  }
  // Trimmed again because a blank may follow the sign, as in "+ del".
  const WideString key = Lower(TrimText(word));
  if (key == u"*" || key == u"all") {
    // The "*" that opens the "r" macro has no upper-case letter, so it hides every action,
    // program-added buttons included; the capitalised words after it then bring back their groups.
    for (QAction* action : tool_bar_->actions() + menu_->actions()) action->setVisible(show);
    return;
  }
  // A macro's words carry their own case, so the show value worked out above is not passed on to
  // them. "w" expands to "r" first, which clears the board, and then adds the editing commands.
  const std::u16string_view macro = key == u"r" || key == u"ro"   ? u"*,Rec,Nav,Sea,Fil,Ref,Tool,Exp,Exc,Book"
                                    : key == u"w" || key == u"wr" ? u"r,Ins,Del,Can,Post,Dup,Imp"
                                    : key == u"w-"                ? u"r,Ins,Del,Can,Post"
                                    : key == u"w+" || key == u"w*" ? u"w,Delx,Set,Chg"
                                                                   : u"";
  if (!macro.empty()) {
    WideString rest(macro);
    while (!rest.empty()) ApplyWord(CutTok(rest, u","), depth + 1);
    return;
  }
  // Whole words first: "delx" is not "del", "post" not a three-letter group.
  if (key == u"tool") return SetShown({"btTool"}, show);
  if (key == u"post") return SetShown({"btPost"}, show);
  if (key == u"up") return SetShown({"btUp", "btDown"}, show);
  if (key == u"delx" || key == u"delall") return SetShown({"mnDelAll"}, show);
  if (key == u"past") return SetShown({"mnPaste"}, show);
  if (key == u"prn") return SetShown({"mnPrint"}, show);
  // Longer spellings fall into their group, "delete" into "del" and "close" into "clo". A key that
  // matches no branch below is ignored without notice.
  const WideString group = key.substr(0, 3);
  if (group == u"rec") {
    SetShown({"lRec"}, show);
  } else if (group == u"nav") {
    SetShown({"btFirst", "btPrior", "btNext", "btLast"}, show);
  } else if (group == u"sea") {
    SetShown({"btSearch"}, show);
  } else if (group == u"fil") {
    SetShown({"btFilter", "btFilterDel"}, show);
  } else if (group == u"sor") {
    SetShown({"btSort"}, show);
  } else if (group == u"ref") {
    SetShown({"btRefresh"}, show);
  } else if (group == u"ins") {
    SetShown({"btInsert"}, show);
  } else if (group == u"upd") {
    SetShown({"btUpdate"}, show);
  } else if (group == u"del") {
    SetShown({"btDelete"}, show);
    // One direction only: hiding delete takes "delete all" with it, but showing delete does not
    // offer it; that needs "Delx".
    if (!show) SetShown({"mnDelAll"}, false);
  } else if (group == u"can") {
    SetShown({"btCancel"}, show);
  } else if (group == u"dup") {
    SetShown({"mnDuplicate"}, show);
  } else if (group == u"set") {
    SetShown({"mnSet"}, show);
  } else if (group == u"chg") {
    SetShown({"mnChg"}, show);
  } else if (group == u"boo") {
    SetShown({"mnSetBook", "mnGoBook"}, show);
  } else if (group == u"exp") {
    SetShown({"mnExport"}, show);
    if (!show) SetShown({"mnExcel"}, false);
    // The copy entries take the state export has just been given, so order matters: "Exp,cop"
    // leaves export without copying, while "cop,Exp" shows the copy entries again.
    SetShown({"mnCopy"}, Shown(u"mnExport"));
    SetShown({"mnCopyAll"}, Shown(u"mnCopy"));
  } else if (group == u"exc") {
    SetShown({"mnExcel"}, show);
  } else if (group == u"cop") {
    SetShown({"mnCopy", "mnCopyAll"}, show);
  } else if (group == u"imp") {
    SetShown({"mnImport", "mnPaste"}, show);
  } else if (group == u"pri") {
    SetShown({"mnPrint"}, show);
  } else if (group == u"exi" || group == u"clo") {
    SetShown({"btClose"}, show);
  } else if (group == u"dow") {
    SetShown({"btUp", "btDown"}, show);
  }
}

// Without an import list of its own the navigator imports the fields it exports. The set and
// replace commands use this list too.
WideString TDBNavi::ImportFields() const { return ImportFelder.empty() ? ExportFelder : ImportFelder; }

// Runs one command by its action name or bare word: "btFirst", "First" and "first" all become
// "first". The prefix is cut before lower-casing, so it must be written "bt" or "mn" exactly.
void TDBNavi::execFunc(std::u16string_view name) {
  WideString word(name);
  if (word.starts_with(u"bt")) word.erase(0, 2);
  if (word.starts_with(u"mn")) word.erase(0, 2);
  word = Lower(word);
  // Only words starting with "@" are offered to myFunc. Its answer replaces the word and an empty
  // answer ends the command. The answer is not lower-cased again, so it must be lower case to
  // match a branch below.
  if (myFunc && word.starts_with(u"@")) word = myFunc(this, word);
  if (word.empty()) return;
  // An "@" still there is dropped, so without a myFunc "@first" runs as plain "first".
  if (word.front() == u'@') word.erase(0, 1);

  TDataSet* ds = dbx_->DataSet();
  TdbTool* tool = dbTool();
  // A command that ends early does not reach afterFunc.
  const auto done = [&] {
    // Gets the cleaned word, "filterdel" for btFilterDel, not the name of the action.
    if (afterFunc) afterFunc(this, word);
  };
  if (word == u"first" || word == u"prior" || word == u"next" || word == u"last" || word == u"cancel") {
    DBCmd(ds, word, 0);
  } else if (word == u"post") {
    DBCmd(ds, u"post", 2);
  } else if (word == u"refresh") {
    DBCmd(ds, u"refreshx", 0);
  } else if (word == u"insert") {
    DBCmd(ds, u"new", 2);
  } else if (word == u"update") {
    DBCmd(ds, u"edit", 2);
  } else if (word == u"delete") {
    DBCmd(ds, u"del", 2);
  } else if (word == u"search") {
    tool->Search(ds, ExportFelder, {});
  } else if (word == u"filter") {
    if (!tool->Filter(ds, ExportFelder, {}, true)) return;
    // The navigator's own Filter is handed to AddFilter both here and after the user's filter is
    // lifted.
    AddFilter(ds, Filter);
  } else if (word == u"filterdel") {
    if (ds != nullptr) ds->SetFiltered(false);
    AddFilter(ds, Filter);
  } else if (word == u"sort") {
    if (!tool->Sort(ds, {}, 3)) return;
    // Kept for the program to read, then announced to myFunc as "sort:" plus the text; the value
    // myFunc returns is ignored here. afterFunc follows with the word "sort".
    SortStr = tool->SortStr;
    if (myFunc) myFunc(this, u"sort:" + SortStr);
  } else if (word == u"duplicate") {
    DupRec(ds, {});
  } else if (word == u"set" || word == u"chg") {
    if (ds == nullptr || !ds->Active()) return;
    if (word == u"set") {
      tool->setValue(ds, ImportFields());
    } else {
      tool->chgValue(ds, ImportFields());
    }
  } else if (word == u"delall") {
    const WideString question =
        u"!!! " + GetTxt(u"TDBNavi.q_del_filtered_rec", u"Alle (gefilterte) Datens\u00E4tze l\u00F6schen?") + u" !!!";
    // No is passed as the default button, and any answer but yes ends here without reaching
    // afterFunc.
    if (!YesNo(question, TMsgDlgBtn::mbNo)) return;
    DeleteAll(ds, true);
  } else if (word == u"setbook") {
    // On a closed or empty data set the earlier bookmark stays. The counter's dialog stores and
    // uses the same one with "S" and "P".
    if (ds != nullptr && ds->Active() && !ds->IsEmpty()) Bookmark = ds->GetBookmark();
  } else if (word == u"gobook") {
    if (Bookmark.empty()) return;
    try {
      ds->GotoBookmark(Bookmark);
    } catch (const std::exception&) {
      // The record may be gone; the data set stays where it is.
    }
  } else if (word == u"export") {
    tool->DBExport(ds, ExportFelder);
  } else if (word == u"excel") {
    WideString chosen;
    // The user picks from the export fields first; a false result exports nothing and skips
    // afterFunc.
    if (!tool->selField(FldListText(ds, ExportFelder), chosen)) return;
    tool->ExportToExcel(ds, chosen);
  } else if (word == u"import") {
    tool->DBImport(ds, ImportFields());
  } else if (word == u"print") {
    if (ds == nullptr || !ds->Active()) return;
    tool->Dok(ds, u"l", ExportFelder);
  }
  // Words without a branch, such as "close", "up" or "reorg", have done nothing so far and still
  // arrive in afterFunc, which is where a program handles them.
  done();
}

// Shared handler of the command buttons and entries: the sender's object name is the whole
// message. The clipboard and table entries do not come through here.
void TDBNavi::FuncClick(QObject* sender) {
  if (sender == nullptr) return;
  const WideString name = FromQString(sender->objectName());
  zetgui::Guarded([&] { execFunc(name); });
}

// Appends a program's own button. It is not connected to FuncClick, stays enabled on a closed data
// set, and remains the caller's property, as QToolBar does not take ownership of an added action.
// A later exec, ReadOnly or "*" hides it with the rest.
void TDBNavi::AddButton(QAction* button, const QIcon* icon) {
  if (button == nullptr) return;
  if (icon != nullptr) button->setIcon(*icon);
  tool_bar_->addAction(button);
}

// Moves a button next to another: behind it for a positive offset, before it for zero or less; the
// size of the offset does not matter. Names work with or without "bt", and nothing happens when
// either is not found or both are the same.
void TDBNavi::setButtonPos(std::u16string_view button, std::u16string_view lead, int offset) {
  auto full = [](std::u16string_view n) { return n.starts_with(u"bt") ? WideString(n) : u"bt" + WideString(n); };
  auto* moved = qobject_cast<QAction*>(FindComp(this, full(button)));
  auto* anchor = qobject_cast<QAction*>(FindComp(this, full(lead)));
  if (moved == nullptr || anchor == nullptr || moved == anchor) return;
  const QList<QAction*> actions = tool_bar_->actions();
  QAction* before = anchor;
  if (offset > 0) {
    const qsizetype at = actions.indexOf(anchor);
    // Behind the last action there is no neighbour to insert before; a null position makes
    // insertAction append.
    before = at + 1 < actions.size() ? actions.at(at + 1) : nullptr;
  }
  // The button already stands there. Going on would remove the very action that marks the insert
  // position.
  if (before == moved) return;
  const bool visible = moved->isVisible();
  tool_bar_->removeAction(moved);
  tool_bar_->insertAction(before, moved);
  // The visibility is carried across the move, so a button hidden by setFunc stays hidden.
  moved->setVisible(visible);
}

int TDBNavi::LoadFromFile(std::u16string_view file) { return DBImportFile(dbx_->DataSet(), file); }

int TDBNavi::SaveToFile(std::u16string_view file, std::u16string_view, std::u16string_view) {
  // The export covers every field with TAB between the values.
  return DBExport(dbx_->DataSet(), file, {}, 0, u"\t");
}

// Writes " 3/120" for record 3 of 120. A hidden counter is left alone, which also spares the data
// set the numbering and counting calls.
void TDBNavi::UpdateCounter() {
  TDataSet* ds = dbx_->DataSet();
  if (!Shown(u"lRec")) return;
  if (ds == nullptr || !ds->Active()) {
    counter_->clear();
    return;
  }
  // Tested after the closed case, so a closed data set always clears the text, while disabled
  // controls keep the last one until updates resume.
  if (ds->ControlsDisabled()) return;
  try {
    // A record being inserted has no number yet, and an empty table none
    // at all; a data set that cannot number its records says so.
    WideString at;
    // Insert is tested before empty: a first record being entered into an empty table should read
    // "neu", not "0".
    if (ds->State() == zetdb::dsInsert) {
      at = u"neu";
    } else if (ds->IsEmpty()) {
      at = u"0";
    } else {
      const int n = ds->RecNo();
      // Numbers below 1 are taken as "cannot say" and shown as "?".
      at = n >= 1 ? IntStr(n) : WideString(u"?");
    }
    counter_->setText(ToQString(u" " + at + u"/" + IntStr(ds->RecordCount())));
  } catch (const std::exception&) {
    counter_->clear();
  }
}

bool TDBNavi::eventFilter(QObject* watched, QEvent* event) {
  if (watched == counter_ && event->type() == QEvent::MouseButtonRelease) {
    zetgui::Guarded([this] { CounterClick(); });
    // The release is consumed here; every other event goes on to the base class. Any mouse button
    // counts, as the button is not checked.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Jumps to a typed record number, or stores ("S") and revisits ("P") the bookmark. It follows the
// navigation group: with btNext hidden a click on the counter does nothing.
void TDBNavi::CounterClick() {
  TDataSet* ds = dbx_->DataSet();
  if (!Shown(u"btNext") || ds == nullptr || !ds->Active()) return;
  const WideString answer = ShowDlgBox(u"Go to Record No:", u"t:" + ApplicationTitle() + u";ed:");
  if (answer == kEscape) return;
  // Upper-cased so that "s" and "p" work as well.
  const WideString upper = zet::WideUpperCase(TrimText(answer));
  try {
    if (upper == u"S") {
      if (!ds->IsEmpty()) Bookmark = ds->GetBookmark();
    } else if (upper == u"P") {
      if (!Bookmark.empty()) ds->GotoBookmark(Bookmark);
    } else {
      int n = StrInt(upper);
      // Too large a number means the last record: with 50 records "999" goes to 50. Zero and
      // negative numbers are ignored, which also covers an empty table.
      n = std::min(n, ds->RecordCount());
      if (n > 0) ds->SetRecNo(n);
    }
  } catch (const std::exception&) {
    // A record number the data set cannot go to leaves it where it is.
  }
}

// Puts the current record, or all of them, on the clipboard as TAB-separated text with the fields
// the user picks; a false result from the field choice leaves the clipboard untouched.
void TDBNavi::CopyRecords(bool all) {
  TDataSet* ds = dbx_->DataSet();
  if (ds == nullptr || !ds->Active()) return;
  WideString chosen;
  if (!dbTool()->selField(FldListText(ds, ExportFelder), chosen)) return;
  std::vector<WideString> lines;
  const int count = ExportDelimited(ds, lines, chosen, true, all ? 0 : 1, u"\t");
  WideString text;
  // Every line gets a break, the last one too.
  for (const WideString& line : lines) text += line + WideString(kLineBreak);
  zetgui::Clipboard()->SetText(text);
  // Reports the count the export returned, not the number of text lines.
  ShowMsg(u"Copy: " + IntStr(count), u"i");
}

void TDBNavi::PasteRecords() {
  TDataSet* ds = dbx_->DataSet();
  if (ds == nullptr || !ds->Active()) return;
  std::vector<WideString> lines = SplitLines(zetgui::Clipboard()->GetText());
  if (lines.empty()) return;
  TdbTool* tool = dbTool();
  // The first clipboard line is offered together with the import fields for the user's choice; the
  // result is left in tool->Fields, which ImportText reads below.
  if (!tool->selFields(lines[0], ds, FldListText(ds, ImportFields()))) return;
  // The error list is shared through DBMod(), so it is emptied first; otherwise the report at the
  // end would repeat errors of an earlier run.
  DBMod().DBErrors.clear();
  const int count = ImportText(lines, ds, tool->Fields, true);
  ShowMsg(u"Import: " + IntStr(count), u"i");
  if (!DBMod().DBErrors.empty()) tool->Dok(DBMod().DBErrors);
}

void TDBNavi::BackupTable() {
  TDataSet* ds = dbx_->DataSet();
  if (ds == nullptr || !ds->Active()) return;
  // A filter would keep the records it hides out of the backup.
  ds->SetFiltered(false);
  zetgui::SaveDialogRequest request;
  request.filter = WideString(kBackupFilter);
  const zetgui::SaveDialogResult chosen = zetgui::FileDialogs()->SaveDialog(request);
  if (!chosen.accepted) return;
  // The qualified name reaches the free function; the bare name would find this method instead.
  zetfw::BackupTable(ds, nullptr, zetgui::WithDefaultExtension(chosen.file_name, kBackupFilter, chosen.filter_index, u"cds"),
                     true);
}

void TDBNavi::RestoreTable() {
  TDataSet* ds = dbx_->DataSet();
  if (ds == nullptr || !ds->Active()) return;
  zetgui::OpenDialogRequest request;
  request.filter = WideString(kBackupFilter);
  const zetgui::FileDialogResult chosen = zetgui::FileDialogs()->OpenDialog(request);
  if (!chosen.accepted) return;
  // Emptied for the same reason as in PasteRecords: only this run's errors may be reported.
  DBMod().DBErrors.clear();
  const int count = zetfw::RestoreTable(chosen.file_name, ds);
  // A negative count gives no success message; collected errors are shown either way, so a partly
  // successful restore reports both.
  if (count >= 0) ShowMsg(IntStr(count) + u" " + GetTxt(u"insert", u"erstellt"), u"i");
  if (!DBMod().DBErrors.empty()) dbTool()->Dok(DBMod().DBErrors);
}

}  // namespace zetfw
