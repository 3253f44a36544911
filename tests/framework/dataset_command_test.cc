// DBCmd over every kind of data set: each command word with its
// preconditions as one table, then the error modes with a post that a
// NOT NULL column refuses.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <memory>

#include "framework/dataset_command.h"
#include "platform/dataset/db_error.h"
#include "platform/gui/error_route.h"
#include "platform/text/codepage.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/framework/dataset_kinds.h"

namespace {

using zetdb::TDataSet;
using zetdb::TDataSetState;
using zetgui::FakeMessageSeam;
using zettest::AllNr;
using zettest::CurrentNr;

class DBCmdTest : public ::testing::TestWithParam<zettest::DataSetKind> {
 protected:
  // DBMod() is shared by the whole process, and NewRecMode, DBErrors and DBLastError would carry
  // over from one test to the next. It is reset on both sides, so a test neither inherits settings
  // nor leaves any behind.
  void SetUp() override { zetfw::ResetDBModForTesting(); }
  void TearDown() override { zetfw::ResetDBModForTesting(); }

  // Builds the table through the parameter's factory. AddReceipts ends with First(), so a test
  // starts in browse state on Nr 1 when there are rows. The returned object owns the data set:
  // keep it alive as long as a reference from DataSet() is in use.
  std::unique_ptr<zettest::TestTable> Receipts(int rows) {
    auto table = GetParam().make(zettest::ReceiptColumns());
    zettest::AddReceipts(table->DataSet(), rows);
    return table;
  }

  // Must be declared before install_, which is initialised from it; members are also destroyed in
  // reverse order, so the installation ends while the fake still exists.
  std::shared_ptr<FakeMessageSeam> fake_ = std::make_shared<FakeMessageSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install_{fake_};
};

TEST_P(DBCmdTest, EveryWordWithItsPreconditions) {
  using Prepare = std::function<void(zettest::TestTable&)>;
  // Walks from the first record until Nr matches. The loop has no end test, so nr must be present
  // in the table.
  auto at = [](int nr) -> Prepare {
    return [nr](zettest::TestTable& t) {
      TDataSet& ds = t.DataSet();
      ds.First();
      while (CurrentNr(ds) != nr) ds.Next();
    };
  };
  const Prepare none = [](zettest::TestTable&) {};
  const Prepare editing = [](zettest::TestTable& t) { t.DataSet().Edit(); };
  const Prepare read_only = [](zettest::TestTable& t) { t.SetReadOnly(true); };
  const Prepare closed = [](zettest::TestTable& t) { t.DataSet().Close(); };
  // Nr is a required column, so it gets a value here; that lets the same preparation serve the
  // post case, which then finds 9 at the end, and the cancel case, which finds 1, 2, 3 again.
  const Prepare inserting = [](zettest::TestTable& t) {
    t.DataSet().Append();
    t.DataSet().FieldByName("Nr")->SetAsInteger(9);
  };
  // Leaves the new record untouched, which is what separates post from postx: postx finds no
  // change, answers false and stays in dsInsert.
  const Prepare fresh_insert = [](zettest::TestTable& t) { t.DataSet().Append(); };
  // Changes a field for real on Nr 1, so postx has something to store. The del1 case uses it too
  // and shows that a pending edit does not stop the deletion: 2 and 3 remain.
  const Prepare changed_name = [](zettest::TestTable& t) {
    t.DataSet().Edit();
    t.DataSet().FieldByName("Name")->SetAsString("neu");
  };

  // One row of the table: prepare runs on a fresh table of the given number of rows, then word is
  // executed, and the remaining fields are what must hold afterwards. An empty records list counts
  // as an expectation only when the state is dsBrowse.
  struct Case {
    const char* what;
    int rows;
    Prepare prepare;
    const char16_t* word;
    int answer;  // to the delete question; 0 when none may be asked
    bool result;
    TDataSetState state;
    std::vector<int> records;  // Nr of all records afterwards (after a post)
    int current;               // Nr of the current record; 0: not checked
  } cases[] = {
      {"first after opening is at BOF", 3, none, u"first", 0, false, zetdb::dsBrowse, {1, 2, 3}, 1},
      {"first from the last", 3, at(3), u"FIRST", 0, true, zetdb::dsBrowse, {1, 2, 3}, 1},
      {"next", 3, none, u"next", 0, true, zetdb::dsBrowse, {1, 2, 3}, 2},
      {"next on the last stays", 3, at(3), u"next", 0, false, zetdb::dsBrowse, {1, 2, 3}, 3},
      {"prior at BOF", 3, none, u"prior", 0, false, zetdb::dsBrowse, {1, 2, 3}, 1},
      {"prior", 3, at(3), u"prior", 0, true, zetdb::dsBrowse, {1, 2, 3}, 2},
      {"prior onto the first", 3, at(2), u"prior", 0, true, zetdb::dsBrowse, {1, 2, 3}, 1},
      {"last", 3, none, u"last", 0, true, zetdb::dsBrowse, {1, 2, 3}, 3},
      {"refresh", 3, at(2), u"refresh", 0, true, zetdb::dsBrowse, {1, 2, 3}, 2},
      {"apost runs refreshx", 3, at(2), u"APost", 0, true, zetdb::dsBrowse, {1, 2, 3}, 2},
      {"edit", 3, at(2), u"edit", 0, true, zetdb::dsEdit, {}, 2},
      {"update while editing", 3, editing, u"update", 0, true, zetdb::dsEdit, {}, 1},
      {"edit of an empty table", 0, none, u"edit", 0, false, zetdb::dsBrowse, {}, 0},
      {"editadd of an empty table appends", 0, none, u"editadd", 0, true, zetdb::dsInsert, {}, 0},
      {"editnew of an empty table appends", 0, none, u"editnew", 0, true, zetdb::dsInsert, {}, 0},
      {"editadd with records edits", 3, none, u"editadd", 0, true, zetdb::dsEdit, {}, 1},
      {"edit read-only", 3, read_only, u"edit", 0, false, zetdb::dsBrowse, {1, 2, 3}, 1},
      {"insert", 3, at(2), u"ins", 0, true, zetdb::dsInsert, {}, 0},
      {"append", 3, none, u"append", 0, true, zetdb::dsInsert, {}, 0},
      {"new follows NewRecMode", 3, none, u"new", 0, true, zetdb::dsInsert, {}, 0},
      {"neu", 3, none, u"Neu", 0, true, zetdb::dsInsert, {}, 0},
      {"append read-only", 3, read_only, u"app", 0, false, zetdb::dsBrowse, {1, 2, 3}, 1},
      {"insert read-only", 3, read_only, u"insert", 0, false, zetdb::dsBrowse, {1, 2, 3}, 1},
      {"cancel an append", 3, inserting, u"can", 0, true, zetdb::dsBrowse, {1, 2, 3}, 3},
      {"cancel in browse", 3, none, u"cancel", 0, true, zetdb::dsBrowse, {1, 2, 3}, 1},
      {"post an insert", 3, inserting, u"post", 0, true, zetdb::dsBrowse, {1, 2, 3, 9}, 9},
      {"post in browse", 3, none, u"pos", 0, true, zetdb::dsBrowse, {1, 2, 3}, 1},
      {"postx in browse", 3, none, u"postx", 0, false, zetdb::dsBrowse, {1, 2, 3}, 1},
      {"postx of an unchanged new record", 3, fresh_insert, u"postx", 0, false, zetdb::dsInsert, {}, 0},
      {"postx of an edit", 3, changed_name, u"postx", 0, true, zetdb::dsBrowse, {1, 2, 3}, 1},
      {"post read-only", 3, read_only, u"post", 0, true, zetdb::dsBrowse, {1, 2, 3}, 1},
      {"del asks, yes", 3, at(2), u"del", zetgui::mrYes, true, zetdb::dsBrowse, {1, 3}, 0},
      {"del asks, no", 3, at(2), u"del", zetgui::mrNo, false, zetdb::dsBrowse, {1, 2, 3}, 2},
      {"del of an empty table asks nothing", 0, none, u"del", 0, false, zetdb::dsBrowse, {}, 0},
      {"del1 asks nothing", 3, at(2), u"DEL1", 0, true, zetdb::dsBrowse, {1, 3}, 0},
      {"del1 read-only", 3, read_only, u"del1", 0, false, zetdb::dsBrowse, {1, 2, 3}, 1},
      {"del1 of a record being edited", 3, changed_name, u"del1", 0, true, zetdb::dsBrowse, {2, 3}, 0},
      {"unknown word", 3, none, u"jump", 0, false, zetdb::dsBrowse, {1, 2, 3}, 1},
      {"empty word", 3, none, u"", 0, false, zetdb::dsBrowse, {1, 2, 3}, 1},
      {"next on a closed data set", 3, closed, u"next", 0, false, zetdb::dsInactive, {}, 0},
      {"open", 3, closed, u"open", 0, true, zetdb::dsBrowse, {1, 2, 3}, 1},
      {"open an open data set", 3, at(2), u"open", 0, true, zetdb::dsBrowse, {1, 2, 3}, 2},
      {"reopen", 3, at(2), u"reopen", 0, true, zetdb::dsBrowse, {1, 2, 3}, 1},
      {"reopenx keeps the record", 3, at(3), u"reopenx", 0, true, zetdb::dsBrowse, {1, 2, 3}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh module and a fresh table for each row keep the cases independent, so rows can be
    // added, removed or reordered freely.
    zetfw::ResetDBModForTesting();
    auto table = Receipts(c.rows);
    TDataSet& ds = table->DataSet();
    c.prepare(*table);
    // The fake lives as long as the test and keeps collecting calls over all rows, so the
    // questions of one row are counted as a difference.
    const size_t calls_before = fake_->calls().size();
    // An answer is queued just for rows that expect the question. The check for zero pending
    // answers below then proves that the question really consumed it.
    if (c.answer != 0) fake_->Answer(c.answer);
    // Mode 1 is the one that shows errors in a message box, so an unexpected error would also
    // upset the call count on the next line.
    EXPECT_EQ(zetfw::DBCmd(&ds, c.word, 1), c.result);
    EXPECT_EQ(fake_->calls().size() - calls_before, c.answer != 0 ? 1u : 0u);
    EXPECT_EQ(fake_->pending_answers(), 0u);
    EXPECT_EQ(ds.State(), c.state);
    // Has to come before AllNr, which walks to the end of the data set and so loses the current
    // record.
    if (c.current != 0) {
      EXPECT_EQ(CurrentNr(ds), c.current);
    }
    // A pending edit or insert is not walked over; the records are compared in browse state alone.
    if (ds.State() == zetdb::dsBrowse) {
      EXPECT_EQ(AllNr(ds), c.records);
    }
    // Holds for the rows that answer false as well: a command whose precondition is not met is
    // refused without being recorded as an error.
    EXPECT_TRUE(zetfw::DBMod().DBErrors.empty());
    EXPECT_TRUE(zetfw::DBMod().DBLastError.empty());
  }
  // Without a data set the answer is plain false, even in mode 2, which raises errors.
  EXPECT_FALSE(zetfw::DBCmd(nullptr, u"open", 2));
}

TEST_P(DBCmdTest, InsertPlacesTheRecordBeforeTheCurrentOne) {
  // The engine's table has no index here and sets this flag to false, so the position of an insert
  // cannot be seen in it.
  if (!GetParam().insert_keeps_position) GTEST_SKIP() << "records show in the order they were stored";
  auto table = Receipts(3);
  TDataSet& ds = table->DataSet();
  // Moves from Nr 1 to Nr 2, so the new record 7 must show up between them.
  ds.Next();
  ASSERT_TRUE(zetfw::DBCmd(&ds, u"insert"));
  ds.FieldByName("Nr")->SetAsInteger(7);
  ASSERT_TRUE(zetfw::DBCmd(&ds, u"post"));
  EXPECT_EQ(AllNr(ds), (std::vector<int>{1, 7, 2, 3}));

  // NewRec inserts unless NewRecMode begins with "a" or the record is the last.
  for (const auto& [mode, at_nr, expected] :
       {std::tuple{u"ins", 2, std::vector<int>{1, 7, 8, 2, 3}}, std::tuple{u"ins", 3, std::vector<int>{1, 7, 2, 3, 8}},
        std::tuple{u"App", 1, std::vector<int>{1, 7, 2, 3, 8}}}) {
    SCOPED_TRACE(zet::WideToUtf8(mode));
    auto t = Receipts(0);
    TDataSet& d = t->DataSet();
    // Rebuilds the order 1, 7, 2, 3 by appending, so each mode starts from the same records
    // whatever the previous pass added.
    for (int nr : {1, 7, 2, 3}) {
      d.Append();
      d.FieldByName("Nr")->SetAsInteger(nr);
      d.Post();
    }
    for (d.First(); CurrentNr(d) != at_nr;) d.Next();
    // With "ins" on Nr 2 the new 8 lands before 2; with "ins" on Nr 3, the last record, it goes to
    // the end; "App" goes to the end even from Nr 1, and its capital letter shows that case does
    // not matter.
    zetfw::DBMod().NewRecMode = mode;
    EXPECT_TRUE(zetfw::NewRec(&d));
    d.FieldByName("Nr")->SetAsInteger(8);
    d.Post();
    EXPECT_EQ(AllNr(d), expected);
  }
}

// A post that the required column Nr refuses, under each error mode.
TEST_P(DBCmdTest, ErrorModes) {
  // Appends a record with a Name but no Nr, so the post fails on the required column. The state is
  // returned with the result because the modes differ in whether the insert survives. In mode 2
  // the exception leaves through the lambda, and the table is released on the way.
  auto refused_post = [&](int mode) {
    auto table = Receipts(2);
    TDataSet& ds = table->DataSet();
    ds.Append();
    ds.FieldByName("Name")->SetAsString("ohne Nummer");
    const bool result = zetfw::DBCmd(&ds, u"post", mode);
    return std::pair{result, ds.State()};
  };
  // The entry put in beforehand shows that errors are added to the list and that a new command
  // does not clear it.
  zetfw::DBMod().DBErrors = {u"vorher"};

  EXPECT_EQ(refused_post(0), std::pair(false, zetdb::dsInsert));  // the edit stays
  // Copied, because later commands overwrite DBLastError while this text is still needed for the
  // box and the raised exception.
  const std::u16string message = zetfw::DBMod().DBLastError;
  EXPECT_NE(message.find(u"Nr"), std::u16string::npos) << zet::WideToUtf8(message);
  EXPECT_EQ(zetfw::DBMod().DBErrors, (std::vector<std::u16string>{u"vorher", message}));
  EXPECT_TRUE(fake_->calls().empty());

  EXPECT_EQ(refused_post(-1), std::pair(false, zetdb::dsBrowse));  // cancelled
  EXPECT_EQ(refused_post(7), std::pair(false, zetdb::dsInsert));   // as 0

  EXPECT_EQ(refused_post(1), std::pair(false, zetdb::dsInsert));
  // Exactly one call also shows that modes -1 and 7 before it opened no box.
  ASSERT_EQ(fake_->calls().size(), 1u);
  EXPECT_EQ(fake_->calls()[0].dlg.type, zetgui::TMsgDlgType::mtError);
  EXPECT_EQ(fake_->calls()[0].dlg.text, message);

  try {
    refused_post(2);
    ADD_FAILURE() << "mode 2 must raise";
  } catch (const zetdb::Exception& e) {
    // The exception carries its text in the ANSI code page, so it is widened before it is compared
    // with the recorded message.
    EXPECT_EQ(zet::AnsiToWide(e.what()), message);
  }
  // The entry from the start plus one for each of the five refused posts, in modes 0, -1, 7, 1 and
  // 2: the mode that raises records its error too.
  EXPECT_EQ(zetfw::DBMod().DBErrors.size(), 6u);

  // The next command starts with an empty DBLastError.
  auto table = Receipts(1);
  EXPECT_TRUE(zetfw::DBCmd(&table->DataSet(), u"last"));
  EXPECT_TRUE(zetfw::DBMod().DBLastError.empty());
}

// What DBLastError records, and the boxes show, is the program's wording
// of the error (zetgui::ErrorWords); without one, the error's text as it
// was written: the system's reason in UTF-8 as well as the data set's 1252.
TEST_P(DBCmdTest, TheErrorIsRecordedInTheProgramsWords) {
  // Throws the given text from BeforePost, so the post fails with exactly this message, and
  // returns what was recorded. Mode 0 keeps message boxes out of it.
  const auto refused = [&](const std::string& text) {
    auto table = Receipts(1);
    TDataSet& ds = table->DataSet();
    ds.Edit();
    ds.BeforePost = [text](TDataSet*) { throw std::runtime_error(text); };
    EXPECT_FALSE(zetfw::DBCmd(&ds, u"post", 0));
    return zetfw::DBMod().DBLastError;
  };
  EXPECT_EQ(refused("write failed: Auf dem Ger\xC3\xA4t ist kein Speicherplatz mehr verf\xC3\xBCgbar"),
            u"write failed: Auf dem Ger\u00E4t ist kein Speicherplatz mehr verf\u00FCgbar");
  // A lone E4 byte is not valid UTF-8, so it is read as code page 1252, where it is the same
  // letter that C3 A4 spells above.
  EXPECT_EQ(refused("Ger\xE4t"), u"Ger\u00E4t");
  EXPECT_EQ(refused(""), u"Fehler");
  // The previous wording is kept and put back at the end, since the installed one would otherwise
  // stay in force for the tests that follow.
  const zetgui::ErrorWording previous = zetgui::SetErrorWording(
      [](const std::exception& e) { return u"Gesagt.\nEinzelheiten: " + zet::DecodeText(e.what()); });
  EXPECT_EQ(refused("left"), u"Gesagt.\nEinzelheiten: left");
  zetgui::SetErrorWording(previous);
}

// An error the program's route takes over is recorded but never shown; a
// caller that wants errors raised meets it as it was (its own type, so the
// route knows it again), and mode -1 still cancels. Errors the route leaves
// go on as before.
TEST_P(DBCmdTest, AnErrorTheRouteTakesOverIsRecordedButNotShown) {
  // A type of its own lets the route recognise the error by dynamic_cast, and lets the test see
  // that mode 2 raises this very type and not a wrapper.
  struct Taken : std::runtime_error {
    Taken() : std::runtime_error("taken over") {}
  };
  // Counts how often the route is consulted, which must be once per failed command.
  int asked = 0;
  const zetgui::ErrorRoute previous = zetgui::SetErrorRoute([&](const std::exception& e) {
    ++asked;
    return dynamic_cast<const Taken*>(&e) != nullptr;
  });
  // Runs one failing post in the given mode; take selects whether the route claims the error or
  // leaves it.
  const auto run = [&](int mode, bool take) {
    auto table = Receipts(1);
    TDataSet& ds = table->DataSet();
    ds.Edit();
    ds.BeforePost = [take](TDataSet*) {
      if (take) throw Taken();
      throw zetdb::EDatabaseError("left");
    };
    const bool result = zetfw::DBCmd(&ds, u"post", mode);
    return std::pair{result, ds.State()};
  };
  // Mode 1 would normally open a box; for a claimed error it behaves like mode 0 and leaves the
  // edit pending.
  for (const int mode : {0, 1}) {
    EXPECT_EQ(run(mode, true), std::pair(false, zetdb::dsEdit));
    EXPECT_EQ(zetfw::DBMod().DBLastError, u"taken over");
    EXPECT_TRUE(zetfw::DBMod().DBLastErrorRouted);
  }
  EXPECT_EQ(run(-1, true), std::pair(false, zetdb::dsBrowse));
  EXPECT_THROW(run(2, true), Taken);
  EXPECT_TRUE(fake_->calls().empty());
  // One entry each for modes 0, 1, -1 and 2: being claimed does not keep an error off the list.
  EXPECT_EQ(zetfw::DBMod().DBErrors.size(), 4u);
  EXPECT_EQ(run(1, false), std::pair(false, zetdb::dsEdit));
  // The flag describes the latest error, so the one the route left clears what the claimed ones
  // had set.
  EXPECT_FALSE(zetfw::DBMod().DBLastErrorRouted);
  ASSERT_EQ(fake_->calls().size(), 1u);
  EXPECT_EQ(fake_->calls()[0].dlg.text, u"left");
  // Four claimed errors and one left alone; the route is asked in mode 2 as well, before the error
  // is raised.
  EXPECT_EQ(asked, 5);
  zetgui::SetErrorRoute(previous);
}

TEST_P(DBCmdTest, ObjectsThatAreNoExceptionPassThrough) {
  auto table = Receipts(1);
  TDataSet& ds = table->DataSet();
  // An int is not derived from std::exception, so even mode 0, which swallows errors, lets it
  // through and records nothing.
  ds.BeforeEdit = [](TDataSet*) { throw 42; };
  EXPECT_THROW(zetfw::DBCmd(&ds, u"edit", 0), int);
  EXPECT_TRUE(zetfw::DBMod().DBErrors.empty());
  // An exception without a message still counts as an error.
  ds.BeforeEdit = [](TDataSet*) { throw zetdb::EDatabaseError(""); };
  EXPECT_FALSE(zetfw::DBCmd(&ds, u"edit", 0));
  // The list grows although the text is empty, so a failure can be told from success by the list's
  // size.
  EXPECT_EQ(zetfw::DBMod().DBErrors.size(), 1u);
}

// Runs each test above once per kind, Memory and EngineTable; KindName puts the kind into the
// test's name, so a failure tells which one broke.
INSTANTIATE_TEST_SUITE_P(Kinds, DBCmdTest, ::testing::ValuesIn(zettest::DataSetKinds()), zettest::KindName);

}  // namespace
