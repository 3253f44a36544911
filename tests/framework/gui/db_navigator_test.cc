// The navigator tool bar: every button and menu entry as a table of cases
// (record and state before, the command, record, state and count after),
// the function words, the record counter and its question, the clipboard
// entries and the table backup, over every kind of data set.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "framework/gui/db_navigator.h"
#include "framework/gui/db_tool.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"
#include "tests/framework/dataset_kinds.h"
#include "tests/framework/gui/gui_fixture.h"
#include "tests/support/spreadsheet_cells.h"

namespace {

using zetdb::TDataSet;
using zetfw::TDBNavi;
using zettest::CurrentNr;

// Each test starts with ten receipts, numbered from 1, and a navigator bound to them, and is run
// for each kind of data set.
class NavigatorTest : public zettest::GuiFixture, public ::testing::WithParamInterface<zettest::DataSetKind> {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    table_ = GetParam().make(zettest::ReceiptColumns());
    zettest::AddReceipts(ds(), 10);
    navi_ = std::make_unique<TDBNavi>();
    navi_->exec(&ds());
    // The words that reach afterFunc are collected as copies, because a string_view need not
    // outlive the call.
    navi_->afterFunc = [this](TDBNavi*, std::u16string_view word) { after_.push_back(std::u16string(word)); };
  }
  void TearDown() override {
    // The navigator is bound to the table's data set and therefore goes before it.
    navi_.reset();
    table_.reset();
    GuiFixture::TearDown();
  }
  TDataSet& ds() { return table_->DataSet(); }
  void GoTo(int nr) {
    // A plain walk from the first record. It ends at Eof when no record has the number, without
    // reporting that.
    for (ds().First(); !ds().Eof() && CurrentNr(ds()) != nr; ds().Next()) {
    }
  }

  std::unique_ptr<zettest::TestTable> table_;
  std::unique_ptr<TDBNavi> navi_;
  std::vector<std::u16string> after_;
};

// One row of the command table. The start record, prepare and answer set the scene; the remaining
// fields are compared after execFunc.
struct Case {
  const char* command;     // what execFunc gets
  int start;               // the record (Nr) to start on
  std::function<void(NavigatorTest&, TDataSet&)> prepare;
  std::optional<int> answer;  // the answer to a question the command asks
  int nr;                  // Nr of the current record afterwards (0: not checked)
  // The state right after the command, before the test posts a new record.
  zetdb::TDataSetState state;
  // Counted after a record still being inserted has been posted, hence 11 for btInsert and
  // mnDuplicate.
  int count;               // records afterwards
  bool reaches_after;      // afterFunc heard the word
};

// Leaves the change unposted and the data set in edit state, so that btPost and btCancel have
// something to work on.
void EditName(NavigatorTest&, TDataSet& ds) {
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("Neu");
}

// Moving past either end stays on the record: btPrior on 1 gives 1, btNext on 10 gives 10. "NEXT"
// shows that the prefix may be left out and case does not matter. Deleting record 5 lands on 6
// with nine left. A declined btDelete still reaches afterFunc, while a declined mnDelAll and
// mnGoBook without a bookmark do not. An unknown word changes nothing but is passed on.
const Case kCases[] = {
    {"btFirst", 5, nullptr, {}, 1, zetdb::dsBrowse, 10, true},
    {"mnFirst", 5, nullptr, {}, 1, zetdb::dsBrowse, 10, true},
    {"btPrior", 5, nullptr, {}, 4, zetdb::dsBrowse, 10, true},
    {"btPrior", 1, nullptr, {}, 1, zetdb::dsBrowse, 10, true},
    {"btNext", 5, nullptr, {}, 6, zetdb::dsBrowse, 10, true},
    {"btNext", 10, nullptr, {}, 10, zetdb::dsBrowse, 10, true},
    {"btLast", 5, nullptr, {}, 10, zetdb::dsBrowse, 10, true},
    {"NEXT", 5, nullptr, {}, 6, zetdb::dsBrowse, 10, true},
    {"btRefresh", 5, nullptr, {}, 5, zetdb::dsBrowse, 10, true},
    {"btInsert", 5, nullptr, {}, 0, zetdb::dsInsert, 11, true},
    {"btUpdate", 5, nullptr, {}, 5, zetdb::dsEdit, 10, true},
    {"btCancel", 5, EditName, {}, 5, zetdb::dsBrowse, 10, true},
    {"btPost", 5, EditName, {}, 5, zetdb::dsBrowse, 10, true},
    {"btDelete", 5, nullptr, zetgui::mrYes, 6, zetdb::dsBrowse, 9, true},
    {"btDelete", 5, nullptr, zetgui::mrNo, 5, zetdb::dsBrowse, 10, true},
    {"mnDuplicate", 3, nullptr, {}, 3, zetdb::dsInsert, 11, true},
    {"mnDelAll", 5, nullptr, zetgui::mrYes, 0, zetdb::dsBrowse, 0, true},
    {"mnDelAll", 5, nullptr, zetgui::mrNo, 5, zetdb::dsBrowse, 10, false},
    {"mnGoBook", 5, nullptr, {}, 5, zetdb::dsBrowse, 10, false},
    {"btClose", 5, nullptr, {}, 5, zetdb::dsBrowse, 10, true},
    {"btGibtEsNicht", 5, nullptr, {}, 5, zetdb::dsBrowse, 10, true},
};

TEST_P(NavigatorTest, ButtonsAndMenuEntries) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.command) + " from " + std::to_string(c.start));
    // Commands delete and insert records, so each case gets its own table, and exec binds the one
    // navigator to the new data set.
    table_ = GetParam().make(zettest::ReceiptColumns());
    zettest::AddReceipts(ds(), 10);
    navi_->exec(&ds());
    // The navigator outlives the single case; a bookmark left from an earlier one would give
    // mnGoBook somewhere to go.
    navi_->Bookmark.clear();
    after_.clear();
    GoTo(c.start);
    // Comes after GoTo, since it leaves the record being edited and the walk would move off it.
    if (c.prepare) c.prepare(*this, ds());
    // The answer has to be queued before the command runs, because the question is asked inside
    // execFunc.
    if (c.answer) messages_->Answer(*c.answer);
    // The counted records are the data set's own, also in insert state.
    navi_->execFunc(zet::Utf8ToWide(c.command));
    EXPECT_EQ(ds().State(), c.state);
    // 0 stands where no number can be expected: on a new record and in an emptied table.
    if (c.nr != 0) {
      EXPECT_EQ(CurrentNr(ds()), c.nr);
    }
    // A receipt cannot be posted without a number, so the new one gets 99. A duplicate of record 3
    // also takes 99 in place of its copied number.
    if (ds().State() == zetdb::dsInsert) ds().FieldByName("Nr")->SetAsInteger(99), ds().Post();
    EXPECT_EQ(ds().RecordCount(), c.count);
    EXPECT_EQ(!after_.empty(), c.reaches_after);
    EXPECT_EQ(messages_->pending_answers(), 0u) << "the question was not asked";
    // Every question here deletes on "Ja": Enter answers "Nein".
    if (c.answer) {
      for (const auto& call : messages_->calls()) {
        if (call.dlg.type == zetgui::TMsgDlgType::mtConfirmation) {
          EXPECT_EQ(call.dlg.default_button, zetgui::TMsgDlgBtn::mbNo) << zet::WideToUtf8(call.dlg.text);
        }
      }
    }
  }
}

TEST_P(NavigatorTest, PostAndCancelKeepOrDropTheUsersValues) {
  GoTo(5);
  EditName(*this, ds());
  navi_->execFunc(u"btPost");
  EXPECT_EQ(ds().FieldByName("Name")->AsString(), "Neu");
  // The second edit starts from the posted "Neu". Cancelling has to return to that value, neither
  // to the discarded text nor to the name the receipt began with.
  EditName(*this, ds());
  ds().FieldByName("Name")->SetAsString("Verworfen");
  navi_->execFunc(u"btCancel");
  EXPECT_EQ(ds().FieldByName("Name")->AsString(), "Neu");

  // A refused post raises to the caller; clicked, it is shown; either way
  // the new record keeps what the user typed.
  navi_->execFunc(u"btInsert");
  ds().FieldByName("Name")->SetAsString("ohne Nummer");
  // Nr was left empty, so the data set refuses the record. execFunc lets the exception through to
  // its caller.
  EXPECT_THROW(navi_->execFunc(u"btPost"), std::exception);
  EXPECT_EQ(ds().State(), zetdb::dsInsert);
  navi_->Item(u"btPost")->trigger();
  // Triggering the action is the path of a click, where the same refusal becomes an error box. A
  // count of one also shows that the execFunc call before it opened no box.
  EXPECT_EQ(messages_->calls().size(), 1u);
  EXPECT_EQ(messages_->calls().back().dlg.type, zetgui::TMsgDlgType::mtError);
  EXPECT_EQ(ds().State(), zetdb::dsInsert);
  EXPECT_EQ(ds().FieldByName("Name")->AsString(), "ohne Nummer");
  // The refusal is noted in DBMod().DBErrors besides being shown.
  EXPECT_FALSE(zetfw::DBMod().DBErrors.empty());
}

TEST_P(NavigatorTest, ReadOnlyDataSetChangesNothing) {
  table_->SetReadOnly(true);
  GoTo(4);
  // Insert, update and delete are refused quietly; duplicating reports the
  // data set's refusal.
  for (const char16_t* command : {u"btInsert", u"btUpdate", u"btDelete", u"mnDuplicate"}) {
    // The actions are triggered as by a click, so a refusal would appear as a message box and not
    // as an exception.
    navi_->Item(command)->trigger();
    EXPECT_EQ(ds().State(), zetdb::dsBrowse) << zet::WideToUtf8(command);
    EXPECT_EQ(ds().RecordCount(), 10);
    EXPECT_EQ(CurrentNr(ds()), 4);
  }
  // One message for four commands: it belongs to mnDuplicate, the others stay silent.
  ASSERT_EQ(messages_->calls().size(), 1u);
  EXPECT_EQ(messages_->calls()[0].dlg.type, zetgui::TMsgDlgType::mtError);
}

TEST_P(NavigatorTest, BookmarkAndBaseFilter) {
  GoTo(4);
  navi_->execFunc(u"mnSetBook");
  GoTo(8);
  navi_->execFunc(u"mnGoBook");
  EXPECT_EQ(CurrentNr(ds()), 4);

  // The user's filter alone would leave 6 to 10. btFilterDel removes it but puts the base filter
  // in its place, so records 1 to 8 show and the data set stays filtered.
  ds().SetFilter("[Nr] > 5");
  ds().SetFiltered(true);
  navi_->Filter = u"[Nr] < 9";
  navi_->execFunc(u"btFilterDel");
  EXPECT_TRUE(ds().Filtered());
  EXPECT_EQ(zettest::AllNr(ds()), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_P(NavigatorTest, AUserFilterCannotEscapeTheBaseFilter) {
  // The base filter is the first condition the user's filter begins with
  // as text; the user's OR must still not widen it.
  navi_->Filter = u"[Nr] = 1 ";
  // The callback fills in the filter page as a user would, with Nr = 1 or Nr = 2, and is
  // registered before btFilter opens the modal dialog.
  zettest::WhenModal([](QWidget* tool) {
    auto choose = [tool](const char* name, const QString& text) {
      tool->findChild<QComboBox*>(QString::fromLatin1(name))->setEditText(text);
    };
    choose("cbFeld1", QStringLiteral("Nr"));
    choose("cbOp1", QStringLiteral("="));
    choose("eWert1", QStringLiteral("1"));
    choose("cbJoin2", QStringLiteral("or"));
    choose("cbFeld2", QStringLiteral("Nr"));
    choose("cbOp2", QStringLiteral("="));
    choose("eWert2", QStringLiteral("2"));
    zettest::Named<QPushButton>(tool, "btFSetzen")->click();
  });
  navi_->execFunc(u"btFilter");
  EXPECT_TRUE(ds().Filtered());
  // Taken as plain text the OR would let record 2 through. The result must be record 1 alone, the
  // base filter holding for the whole of the user's condition.
  EXPECT_EQ(zettest::AllNr(ds()), std::vector<int>{1}) << zet::AnsiToUtf8(ds().Filter());
}

TEST_P(NavigatorTest, CounterAndGoToRecord) {
  GoTo(3);
  // The text begins with a blank, then record number and count. It follows the data set's moves;
  // the test does not ask for an update.
  EXPECT_EQ(navi_->Counter()->text(), QStringLiteral(" 3/10"));
  ds().Last();
  EXPECT_EQ(navi_->Counter()->text(), QStringLiteral(" 10/10"));

  GoTo(4);
  // Entering "s" remembers the current record, here 4, and "p" returns to it later from record 7.
  messages_->AnswerDlgBox(zetgui::mrOk, {u"s"});
  navi_->CounterClick();
  EXPECT_EQ(messages_->calls().back().spec.caption, u"Zettelon");
  EXPECT_EQ(messages_->calls().back().spec.message, u"Go to Record No:");
  GoTo(7);
  messages_->AnswerDlgBox(zetgui::mrOk, {u"p"});
  navi_->CounterClick();
  EXPECT_EQ(CurrentNr(ds()), 4);
  // A number beyond the end goes to the last record instead of being refused.
  messages_->AnswerDlgBox(zetgui::mrOk, {u"999"});
  navi_->CounterClick();
  EXPECT_EQ(CurrentNr(ds()), 10);
  messages_->AnswerDlgBox(zetgui::mrOk, {u"2"});
  navi_->CounterClick();
  EXPECT_EQ(CurrentNr(ds()), 2);
  // The 5 is typed but the box is cancelled, so the record stays at 2.
  messages_->AnswerDlgBox(zetgui::mrCancel, {u"5"});
  navi_->CounterClick();
  EXPECT_EQ(CurrentNr(ds()), 2);
  // Without the move buttons the counter asks nothing.
  navi_->setFunc(u"-nav");
  const size_t asked = messages_->calls().size();
  navi_->CounterClick();
  EXPECT_EQ(messages_->calls().size(), asked);
}

// The counter while a record is inserted and on an empty table: what the
// record numbers mean there, not the data set's -1.
TEST_P(NavigatorTest, CounterWhileInsertingAndOnAnEmptyTable) {
  auto* insert = navi_->findChild<QAction*>(QStringLiteral("btInsert"));
  auto* cancel = navi_->findChild<QAction*>(QStringLiteral("btCancel"));
  ASSERT_TRUE(insert != nullptr && cancel != nullptr);
  GoTo(3);
  insert->trigger();
  ASSERT_EQ(ds().State(), zetdb::dsInsert);
  // "neu" replaces the record number, while the count stays at 10 because the new record is not
  // posted yet.
  EXPECT_EQ(navi_->Counter()->text(), QStringLiteral(" neu/10"));
  cancel->trigger();
  // The expected number is read from the data set, so the test does not assume on which record
  // cancelling lands for each kind.
  EXPECT_EQ(navi_->Counter()->text(), QStringLiteral(" %1/10").arg(ds().RecNo()));

  // Declared before the navigator, the table is destroyed after it, as the binding requires.
  auto empty = GetParam().make(zettest::ReceiptColumns());
  TDBNavi navi;
  navi.exec(&empty->DataSet());
  EXPECT_EQ(navi.Counter()->text(), QStringLiteral(" 0/0"));
  navi.findChild<QAction*>(QStringLiteral("btInsert"))->trigger();
  EXPECT_EQ(navi.Counter()->text(), QStringLiteral(" neu/0"));
}

// Without an open data set nothing the navigator offers has anything to
// work on: its buttons (the searching, filtering and refreshing dialogs
// among them) and the tools menu are unavailable, "Schliessen" is not; they
// come back when the data set opens.
TEST_P(NavigatorTest, CommandsAreUnavailableWhileNoDataSetIsOpen) {
  navi_->setFunc(u"+*");  // every button and entry shown
  // Being enabled is a matter of its own beside being shown. A missing action is reported and
  // counts as unavailable instead of being dereferenced.
  const auto available = [&](const char* name) {
    QAction* action = navi_->Item(zet::Utf8ToWide(name));
    EXPECT_NE(action, nullptr) << name;
    return action != nullptr && action->isEnabled();
  };
  const char* const data_commands[] = {"btFirst", "btSearch", "btFilter", "btFilterDel", "btRefresh", "btInsert",
                                       "btTool",  "btPost",   "mnExport", "mnImport",    "mnCopy"};
  for (const char* name : data_commands) EXPECT_TRUE(available(name)) << name;
  // The navigator is not called between closing and the checks: it has to notice by itself that
  // the data set closed, and likewise that it opened.
  ds().Close();
  for (const char* name : data_commands) EXPECT_FALSE(available(name)) << name << " while closed";
  EXPECT_TRUE(available("btClose"));
  ds().Open();
  for (const char* name : data_commands) EXPECT_TRUE(available(name)) << name << " after opening";

  // A navigator without a data set behaves like one whose data set is closed; binding it to an
  // open one is enough to enable the button.
  TDBNavi unbound;
  EXPECT_FALSE(unbound.Item(u"btSearch")->isEnabled());
  unbound.exec(&ds());
  EXPECT_TRUE(unbound.Item(u"btSearch")->isEnabled());
}

// Which names are shown after the function words.
std::set<std::string> ShownNames(const TDBNavi& navi) {
  // The comparisons below see just these names; a new button or entry has to be added here, or a
  // wrong display of it goes unnoticed.
  static const char* const kNames[] = {
      "lRec",      "btFirst",   "btPrior",   "btNext",      "btLast",     "btSearch",  "btFilter",
      "btFilterDel", "btSort",  "btRefresh", "btInsert",    "btUpdate",   "btDelete",  "btTool",
      "btCancel",  "btPost",    "btPrint",   "btUp",        "btDown",     "btClose",   "mnDuplicate",
      "mnSet",     "mnChg",     "mnDelAll",  "mnSetBook",   "mnGoBook",   "mnExport",  "mnExcel",
      "mnImport",  "mnCopy",    "mnCopyAll", "mnPaste",     "mnBackup",   "mnRestore", "mnPrint"};
  std::set<std::string> out;
  for (const char* n : kNames) {
    if (navi.Shown(zet::Utf8ToWide(n))) out.insert(n);
  }
  return out;
}

TEST_P(NavigatorTest, FunctionWords) {
  const std::set<std::string> read = {"lRec",     "btFirst",  "btPrior",   "btNext",   "btLast",  "btSearch",
                                      "btFilter", "btFilterDel", "btRefresh", "btTool", "mnExport", "mnCopy",
                                      "mnCopyAll", "mnExcel", "mnSetBook", "mnGoBook"};
  // The sets build on one another: "w" shows what "r" shows and more, "w+" adds deleting the whole
  // table and the two change entries.
  std::set<std::string> write = read;
  write.insert({"btInsert", "btDelete", "btCancel", "btPost", "mnDuplicate", "mnImport", "mnPaste"});
  std::set<std::string> write_plus = write;
  write_plus.insert({"mnDelAll", "mnSet", "mnChg"});
  // The set is passed by value, so the shared sets stay as they are. Names are added first and
  // dropped afterwards.
  auto with = [](std::set<std::string> s, std::initializer_list<const char*> add, std::initializer_list<const char*> drop) {
    for (const char* a : add) s.insert(a);
    for (const char* d : drop) s.erase(d);
    return s;
  };
  struct Words {
    const char16_t* words;
    std::set<std::string> shown;
  };
  // A word can stand for a group: Del covers btDelete and mnDelAll, exp covers export, Excel and
  // both copy entries, Up brings btDown along. "*" starts from nothing, so "*,+nav" shows four
  // buttons. In "w,-tool,nav" the minus before tool also holds for nav. Case matters for "all",
  // which shows nothing, and "All", which shows the full list, although "RO" works like "r".
  const Words cases[] = {
      {u"r", read},
      {u"RO", read},
      {u"w", write},
      {u"w-", with(write, {}, {"mnDuplicate", "mnImport", "mnPaste"})},
      {u"w+", write_plus},
      {u"w+,-Del", with(write_plus, {}, {"btDelete", "mnDelAll"})},
      {u"r,+nav", read},
      {u"*,+nav", {"btFirst", "btPrior", "btNext", "btLast"}},
      {u"r,Post,-exp", with(read, {"btPost"}, {"mnExport", "mnExcel", "mnCopy", "mnCopyAll"})},
      {u"r,Sort,Up,Close,Prn", with(read, {"btSort", "btUp", "btDown", "btClose", "mnPrint"}, {})},
      {u"all", {}},
      {u"All", with(write_plus, {"btSort", "btUpdate", "btPrint", "btUp", "btDown", "btClose", "mnBackup",
                                 "mnRestore", "mnPrint"}, {})},
      {u"w,-tool,nav", with(write, {}, {"btTool", "btFirst", "btPrior", "btNext", "btLast"})},
      {u"w,-cop", with(write, {}, {"mnCopy", "mnCopyAll"})},
      {u"w,-imp,Past", with(write, {}, {"mnImport"})},
  };
  for (const Words& c : cases) {
    // One navigator serves the whole table, so setFunc has to replace the earlier choice: after
    // "w+" a plain "r,+nav" shows the reading set again.
    navi_->setFunc(c.words);
    EXPECT_EQ(ShownNames(*navi_), c.shown) << zet::WideToUtf8(c.words);
  }
}

TEST_P(NavigatorTest, CopyAllAndPasteCarryTheRecords) {
  // The list fixes both the fields and their order, which is why Betrag follows Name directly in
  // the copied text.
  navi_->ExportFelder = u"Nr,Name,Betrag";
  // The field choice and then the mapping page are confirmed as shown.
  zettest::WhenModal([](QWidget* tool) { zettest::Named<QPushButton>(tool, "btSelFieldOk")->click(); });
  navi_->CopyRecords(true);
  const std::u16string copied = clipboard_->GetText();
  // The clipboard text has a line of field names, then a line per record, with tabs between values
  // and CR LF at the end. The amount is written with a point and two decimals.
  EXPECT_TRUE(copied.starts_with(u"Nr\tName\tBetrag\r\n1\tKunde 1\t10.50\r\n")) << zet::WideToUtf8(copied);
  EXPECT_EQ(messages_->last_text(), u"Copy: 10");

  auto target = GetParam().make(zettest::ReceiptColumns());
  TDBNavi other;
  other.exec(&target->DataSet());
  // This is the button of the mapping page, btSelFieldsOk, not the btSelFieldOk of the field
  // choice used for copying.
  zettest::WhenModal([](QWidget* tool) { zettest::Named<QPushButton>(tool, "btSelFieldsOk")->click(); });
  other.PasteRecords();
  EXPECT_EQ(messages_->last_text(), u"Import: 10");
  EXPECT_EQ(zettest::AllNr(target->DataSet()), zettest::AllNr(ds()));
  target->DataSet().Last();
  EXPECT_EQ(target->DataSet().FieldByName("Name")->AsString(), "Kunde 10");
  // Record 1 was copied as 10.50 and record 10 must arrive as 105: the amounts survive the way
  // through text and back.
  EXPECT_DOUBLE_EQ(target->DataSet().FieldByName("Betrag")->AsFloat(), 105.0);
}

TEST_P(NavigatorTest, BackupAndRestore) {
  const std::u16string file = zettest::W(dir_ / "zettel.cds");
  // The filter leaves two records. A backup that respected it would restore two instead of the ten
  // expected below; BackupTable takes the filter off and leaves it off.
  ds().SetFilter("[Nr] < 3");
  ds().SetFiltered(true);
  files_->AnswerSave(file, 1);
  navi_->BackupTable();
  EXPECT_FALSE(ds().Filtered()) << "a backup holds every record";
  auto target = GetParam().make(zettest::ReceiptColumns());
  TDBNavi other;
  other.exec(&target->DataSet());
  files_->AnswerOpen(file);
  other.RestoreTable();
  EXPECT_EQ(messages_->last_text(), u"10 erstellt");
  // The source is compared unfiltered, which works because the backup has switched its filter off.
  EXPECT_EQ(zettest::AllNr(target->DataSet()), zettest::AllNr(ds()));
  // Cancelling the file choice must leave the table alone: still ten records, neither emptied nor
  // restored a second time.
  files_->CancelOpen();
  other.RestoreTable();
  EXPECT_EQ(zettest::AllNr(target->DataSet()).size(), 10u);
}

// The navigator's "Export..." to a spreadsheet and its "Export Excel" write
// files that xlrd and LibreOffice read alike: the captions, then per record
// the number as a number cell, the date as the text the list shows, the
// name as a text and the amount as a number.
TEST_P(NavigatorTest, SpreadsheetExportsOpenInLibreOffice) {
  // The date goes into the sheet as displayed text, so the format settings decide how it looks.
  // They are set for this test's scope.
  zet::ScopedFormatSettings german{zet::GermanFormatSettings()};
  // "Betrag->Summe" exports the field Betrag under the caption Summe, which is why the fourth
  // heading differs from the field name.
  navi_->ExportFelder = u"Nr,Datum,Name,Betrag->Summe";
  // The file name is queued before the entry is triggered, because the choice of file and the
  // field dialog both come up inside trigger().
  files_->AnswerSave(zettest::W(dir_ / "export.xls"), 3);
  zettest::WhenModal([](QWidget* tool) { zettest::Named<QPushButton>(tool, "btSelFieldOk")->click(); });
  navi_->Item(u"mnExport")->trigger();
  files_->AnswerSave(zettest::W(dir_ / "excel.xls"), 1);
  zettest::WhenModal([](QWidget* tool) { zettest::Named<QPushButton>(tool, "btSelFieldOk")->click(); });
  navi_->Item(u"mnExcel")->trigger();

  // A cell is written as row, column, type and value with tabs between them, where s is a text and
  // n a number. Row 0 holds the captions, so records begin at row 1.
  std::vector<std::string> expected = {"0\t0\ts\tNr", "0\t1\ts\tDatum", "0\t2\ts\tName", "0\t3\ts\tSumme"};
  int row = 0;
  for (ds().First(); !ds().Eof(); ds().Next()) {
    const std::string r = std::to_string(++row) + "\t";
    const double amount = ds().FieldByName("Betrag")->AsFloat();
    std::ostringstream number;
    // The reader gives whole numbers with ".0", the stream does not: 10.5 stays "10.5", 105
    // becomes "105.0". Nr gets the same ending below.
    number << amount << (amount == std::floor(amount) ? ".0" : "");
    expected.push_back(r + "0\tn\t" + std::to_string(CurrentNr(ds())) + ".0");
    expected.push_back(r + "1\ts\t" + ds().FieldByName("Datum")->DisplayText());
    expected.push_back(r + "2\ts\t" + ds().FieldByName("Name")->AsString());
    expected.push_back(r + "3\tn\t" + number.str());
  }
  ASSERT_EQ(row, 10);
  // Four captions fill places 0 to 3 and the first record's Nr place 4, so place 5 is its date.
  // The point in it proves that the German settings took effect.
  EXPECT_NE(expected[5].find("."), std::string::npos) << "a German date: " << expected[5];
  const zettest::SpreadsheetCells read = zettest::ReadSpreadsheets({dir_ / "export.xls", dir_ / "excel.xls"});
  // Stops the test here, since at() below would throw if the reader had failed and left a file
  // out.
  ASSERT_EQ(read.exit_code, 0) << read.output;
  EXPECT_EQ(read.cells.at("export.xls"), expected);
  EXPECT_EQ(read.cells.at("excel.xls"), expected);
  // Skipping comes last, so the comparisons with what xlrd read have already been made when
  // LibreOffice is absent.
  if (!read.office) GTEST_SKIP() << "read by xlrd alone: LibreOffice is not installed";
}

// Registers the tests once for each kind of data set, with the kind's name in the test name so a
// failure shows which one it concerns.
INSTANTIATE_TEST_SUITE_P(Kinds, NavigatorTest, ::testing::ValuesIn(zettest::DataSetKinds()), zettest::KindName);

}  // namespace
