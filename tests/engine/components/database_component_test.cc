// The database component: opening with a password (through OnPassword or
// the password dialog's fake), the repair offered for a file whose last
// commit did not finish, file operations that report their failures, and
// the component's checks, transactions and data sets.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_database.h"
#include "engine/components/zor_database_data_list.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "platform/dataset/db_error.h"
#include "tests/engine/components/components_test_util.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/fakes/fake_password_seam.h"
#include "tests/platform/os/child_process.h"

namespace comptest {
namespace {

using zor::TZORDatabase;

// Rewrites the file's header: the commit flag (1 "writing", 2 "done") and
// the format version.
void SetHeader(const std::string& path, uint8_t write_changes_state, double version, const std::string& password = "") {
  // Goes through the page manager rather than a session, so the two header fields can be set to
  // values that a normal close would not leave behind.
  zor::TZORDiskPageManager pages;
  bool read_only = false, repair_needed = false, multi_user = false;
  pages.OpenDatabase(path, zor::TZORPassword(password, zor::craRijndael_128), read_only, repair_needed, true,
                     multi_user);
  // Both values change only the header held in memory; the file gets them at WriteDBHeader below.
  pages.DBHeader().WriteChangesState = write_changes_state;
  pages.DBHeader().Version = version;
  // A failed assertion returns from this void function, so the header is never written without its
  // lock.
  ASSERT_TRUE(pages.LockDBHeader());
  pages.WriteDBHeader(false);
  pages.UnlockDBHeader();
  pages.CloseDatabase();
}

// A repair that cannot make its new file (a code of the test doubles' block).
inline constexpr zor::ZORError kRepairFailed{49950, "Create database error: 'disk full'"};

// A database component whose repair is recorded instead of run; a repair
// writes the header's flag back to "done".
class RecordingDatabase : public TZORDatabase {
 public:
  // Replaces the real repair that Open would run. It leaves the data pages alone and changes only
  // the header, which is enough for the next open to find the file in order.
  zet::AnsiString RepairDatabase() override {
    // Counted before the failure below, so a repair that throws still counts as one attempt.
    ++repairs;
    // Throws before the header is touched, so the file keeps its "writing" flag. The test expects
    // Open to report 20238, not this exception's own 49950.
    if (fail_repair) throw zor::EZORException(kRepairFailed);
    // Also writes the current version, so a file set to 2.5 no longer counts as old format when it
    // is opened again. Password has to be the one the file was created with.
    SetHeader(DatabaseFileName(), zor::kWriteChangesDone, zor::kDBVersion, Password);
    // An empty log is not shown to the user; any other text is expected as a second message of the
    // warning type.
    return log;
  }
  int repairs = 0;
  bool fail_repair = false;
  std::string log;
};

// Puts fakes in place of the message and password dialogs, so that opening a database never waits
// for a user and a test can count what was asked.
class DatabaseComponentTest : public ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    path_ = PathOf("receipts.vt2");
    messages_ = std::make_shared<zetgui::FakeMessageSeam>();
    passwords_ = std::make_shared<zetgui::FakePasswordSeam>();
    message_guard_ = std::make_unique<zetgui::ScopedInstall<zetgui::MessageSeam>>(messages_);
    password_guard_ = std::make_unique<zetgui::ScopedInstall<zetgui::PasswordSeam>>(passwords_);
  }
  // The component layer ends while the fakes are still installed, so a dialog raised during
  // shutdown would not reach a real user. The guards then go in the reverse order of their
  // installation.
  void TearDown() override {
    ComponentsTest::TearDown();
    password_guard_.reset();
    message_guard_.reset();
  }
  // Only sets the properties; nothing is created or opened here. Each call points to the same
  // path_, so a second component can open the file that an earlier one created.
  std::unique_ptr<RecordingDatabase> NewDatabase(const std::string& password = "") {
    auto database = std::make_unique<RecordingDatabase>();
    database->SetDatabaseName("Archiv");
    database->SetDatabaseFileName(path_);
    database->Password = password;
    return database;
  }

  // Names a file that does not exist until a test calls CreateDatabase.
  std::string path_;
  std::shared_ptr<zetgui::FakeMessageSeam> messages_;
  std::shared_ptr<zetgui::FakePasswordSeam> passwords_;
  std::unique_ptr<zetgui::ScopedInstall<zetgui::MessageSeam>> message_guard_;
  std::unique_ptr<zetgui::ScopedInstall<zetgui::PasswordSeam>> password_guard_;
};

TEST_F(DatabaseComponentTest, OpeningAFileThatDoesNotExist) {
  auto database = NewDatabase();
  // The component's name becomes the prefix of its error texts, here "Daten: ".
  database->SetName("Daten");
  EXPECT_EQ(DatabaseErrorOf([&] { database->Open(); }),
            "Daten: Database file '" + path_ + "' does not exist");
  EXPECT_FALSE(database->Connected());
  EXPECT_EQ(DiskDatabaseCount(), 0u);  // nothing was made
  // The file is still missing too, so this shows that the empty database name is reported before
  // the file is looked for.
  database->SetDatabaseName("");
  EXPECT_EQ(DatabaseErrorOf([&] { database->Open(); }), "Daten: Database name missing");
}

TEST_F(DatabaseComponentTest, PasswordsThroughTheDialog) {
  {
    // This component goes out of scope before the cases run; creating the file leaves it closed,
    // so each case opens the file afresh.
    auto creator = NewDatabase("geheim");
    creator->CreateDatabase();
    EXPECT_FALSE(creator->Connected());
  }
  // One dialog is expected for each failed attempt that is not silent. With "" given and the
  // answers x, y, geheim, three attempts fail, three dialogs appear and the fourth attempt opens
  // the file.
  const struct {
    const char* what;
    std::string given;
    std::vector<std::optional<std::u16string>> answers;
    bool silent;
    bool opens;
    size_t dialogs;
  } cases[] = {
      {"right password", "geheim", {}, false, true, 0},
      {"wrong, then right from the dialog", "falsch", {u"geheim"}, false, true, 1},
      {"empty, then wrong twice, then right", "", {u"x", u"y", u"geheim"}, false, true, 3},
      {"wrong, then cancelled", "falsch", {std::nullopt}, false, false, 1},
      {"wrong in silent mode", "falsch", {u"geheim"}, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    passwords_ = std::make_shared<zetgui::FakePasswordSeam>();
    // A new fake for each case starts the request count at zero and drops answers an earlier case
    // left over, such as the one that silent mode never asks for.
    zetgui::ScopedInstall<zetgui::PasswordSeam> install(passwords_);
    for (const auto& answer : c.answers) {
      if (answer)
        passwords_->AnswerOk(*answer);
      else
        passwords_->AnswerCancel();
    }
    auto database = NewDatabase(c.given);
    database->SilentMode = c.silent;
    const int32_t code = CodeOf([&] { database->Open(); });
    EXPECT_EQ(database->Connected(), c.opens);
    // Cancelling and silent mode end with the same code, 30445.
    EXPECT_EQ(code, c.opens ? 0 : 30445);
    EXPECT_EQ(passwords_->requests().size(), c.dialogs);
    for (const std::u16string& name_line : passwords_->requests()) EXPECT_EQ(name_line, u"");
    // The password that opened the file stays in the component, replacing the wrong one it was
    // given.
    if (c.opens) {
      EXPECT_EQ(database->Password, "geheim");
    }
    if (!c.opens) {
      EXPECT_EQ(database->Password, c.given);  // a cancel changes nothing
    }
    // Destroyed here rather than at the end of the loop body, so the next line can check that no
    // disk database stays open, even after a failed open.
    database.reset();
    EXPECT_EQ(DiskDatabaseCount(), 0u);
  }
}

TEST_F(DatabaseComponentTest, PasswordsThroughTheEvent) {
  NewDatabase("geheim")->CreateDatabase();
  auto database = NewDatabase("falsch");
  int calls = 0;
  // Runs after each failed attempt, with Continue False on entry. The path is: falsch fails, call
  // 1 retries it unchanged, falsch fails again, call 2 supplies geheim, and the third attempt
  // opens the file.
  database->OnPassword = [&](TZORDatabase* sender, bool& continue_) {
    EXPECT_FALSE(continue_);
    ++calls;
    if (calls == 2) {
      sender->Password = "geheim";
      continue_ = true;
    } else if (calls == 1) {
      continue_ = true;  // the same wrong password once more
    }
  };
  database->Open();
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(database->Connected());
  EXPECT_TRUE(passwords_->requests().empty());  // the event replaces the dialog
  database->Close();
  // The successful open left geheim in the component, so the wrong password has to be set again.
  database->Password = "falsch";
  // The handler raises this to 6, which matches neither of its branches.
  calls = 5;  // leaves Continue False
  EXPECT_EQ(CodeOf([&] { database->Open(); }), 30445);
}

TEST_F(DatabaseComponentTest, AFileNotClosedCorrectlyIsOfferedARepair) {
  NewDatabase()->CreateDatabase();
  const struct {
    const char* what;
    double version;
    bool silent;
    int event;                  // -1 no handler, 0 refuses, 1 accepts
    zetgui::TModalResult answer;  // to the question, when asked
    // Attempts, including one that fails.
    int repairs;
    bool fail_repair;
    std::string log;
    // 0 also for a refused repair: the file is then opened as it is.
    int32_t code;
    size_t messages;
    std::u16string first_message;
  } cases[] = {
      {"asked, refused", zor::kDBVersion, false, -1, zetgui::mrNo, 0, false, "", 0, 1,
       u"Database file was not correctly closed last time. Do you want to repair it?"},
      {"asked, accepted", zor::kDBVersion, false, -1, zetgui::mrYes, 1, false, "", 0, 1,
       u"Database file was not correctly closed last time. Do you want to repair it?"},
      {"accepted, the log shown", zor::kDBVersion, false, -1, zetgui::mrYes, 1, false, "Table 'x' damaged", 0, 2,
       u"Database file was not correctly closed last time. Do you want to repair it?"},
      {"the event refuses", zor::kDBVersion, false, 0, zetgui::mrNone, 0, false, "", 0, 0, u""},
      {"the event accepts", zor::kDBVersion, false, 1, zetgui::mrNone, 1, false, "", 0, 0, u""},
      {"silent: opened unrepaired", zor::kDBVersion, true, -1, zetgui::mrNone, 0, false, "", 0, 0, u""},
      {"old format: converted", 2.5, false, -1, zetgui::mrOk, 1, false, "", 0, 1,
       u"Database file you are opening is of old format. It will be converted to the current Ruveduzu Database "
       u"format now. It is recommended to make a backup of the database before continuing."},
      {"a repair that fails", zor::kDBVersion, false, -1, zetgui::mrYes, 1, true, "", 20238, 1,
       u"Database file was not correctly closed last time. Do you want to repair it?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Needed for each case, because a successful repair in the case before has set the flag back
    // to "done". No password is passed, as the file was created without one.
    SetHeader(path_, zor::kWriteChangesWriting, c.version);
    messages_ = std::make_shared<zetgui::FakeMessageSeam>();
    zetgui::ScopedInstall<zetgui::MessageSeam> install(messages_);
    // mrNone marks the cases where no question is expected, so no answer is queued for them.
    if (c.answer != zetgui::mrNone) messages_->Answer(c.answer);
    auto database = NewDatabase();
    database->SilentMode = c.silent;
    database->fail_repair = c.fail_repair;
    database->log = c.log;
    // A handler, whether it accepts or refuses, takes the place of the question; with -1 none is
    // set and the message dialog decides unless the component is silent.
    if (c.event >= 0)
      database->OnNeedRepair = [&](TZORDatabase*, bool& do_repair) {
        EXPECT_FALSE(do_repair);
        do_repair = c.event == 1;
      };
    EXPECT_EQ(CodeOf([&] { database->Open(); }), c.code);
    EXPECT_EQ(database->repairs, c.repairs);
    // Only the failing repair keeps the component closed.
    EXPECT_EQ(database->Connected(), c.code == 0);
    const auto calls = messages_->calls();
    ASSERT_EQ(calls.size(), c.messages);
    if (!calls.empty()) {
      EXPECT_EQ(calls[0].dlg.text, c.first_message);
    }
    if (c.messages == 2) {
      EXPECT_EQ(calls[1].dlg.type, zetgui::TMsgDlgType::mtWarning);
      EXPECT_EQ(calls[1].dlg.text, u"Table 'x' damaged");
    }
    if (c.repairs > 0 && c.code == 0) {
      // Opened again after the repair: the file is sound now.
      EXPECT_FALSE(database->Handle()->RepairNeeded);
    }
    database.reset();
    EXPECT_EQ(DiskDatabaseCount(), 0u);
  }
}

TEST_F(DatabaseComponentTest, DeletingAndRenamingReportWhatFailed) {
  auto database = NewDatabase();
  database->CreateDatabase();
  const std::string other = PathOf("other.vt2");
  zettest::WriteFile(other, "someone else's file");

  // Never onto an existing file, never into a folder that is not there.
  std::string message;
  EXPECT_EQ(CodeOf([&] { database->RenameDatabase(other); }, &message), 42006);
  EXPECT_NE(message.find("File exists"), std::string::npos) << message;
  EXPECT_EQ(CodeOf([&] { database->RenameDatabase(PathOf("missing/x.vt2")); }), 42006);
  // A failed rename must leave the component pointing to its old file, or later calls would work
  // on the wrong one.
  EXPECT_EQ(database->DatabaseFileName(), path_);
  EXPECT_EQ(zettest::ReadFile(other), "someone else's file");

  // Not while another process has the file open.
  zettest::HoldingChild holder([&] {
    // release() gives up ownership on purpose: a unique_ptr would destroy the session when the
    // lambda returns, and the child would no longer hold the file.
    auto* session = Connect(path_, {.multi_user = true, .session_name = "child"}).release();
    return session->GetConnected() ? 0 : 1;
  });
  ASSERT_EQ(holder.setup_code(), 0);
  EXPECT_EQ(CodeOf([&] { database->DeleteDatabase(); }, &message), 42005);
  EXPECT_NE(message.find(path_), std::string::npos) << message;
  EXPECT_EQ(CodeOf([&] { database->RenameDatabase(PathOf("moved.vt2")); }), 42006);
  EXPECT_TRUE(std::filesystem::exists(path_));
  // The child has to let go of the file before the rename below can succeed.
  holder.Release();

  const std::string moved = PathOf("moved.vt2");
  database->RenameDatabase(moved);
  EXPECT_EQ(database->DatabaseFileName(), moved);
  EXPECT_FALSE(std::filesystem::exists(path_));
  database->DeleteDatabase();
  EXPECT_FALSE(std::filesystem::exists(moved));
  EXPECT_EQ(CodeOf([&] { database->DeleteDatabase(); }, &message), 42005);
  EXPECT_NE(message.find("No such file"), std::string::npos) << message;
  // The component refuses file operations while it is open.
  database->SetDatabaseFileName(path_);
  database->CreateDatabase();
  database->Open();
  EXPECT_EQ(DatabaseErrorOf([&] { database->DeleteDatabase(); }), "Cannot perform this operation on an open database");
}

TEST_F(DatabaseComponentTest, ChecksTransactionsAndTables) {
  auto database = NewDatabase();
  database->CreateDatabase();
  EXPECT_EQ(database->CurrentVersion(), "7.91 ");
  // The setter is accepted but has no effect, as the next check shows.
  database->SetCurrentVersion("1.0");
  EXPECT_EQ(database->CurrentVersion(), "7.91 ");
  EXPECT_EQ(DatabaseErrorOf([&] { database->StartTransaction(); }),
            "Cannot perform this operation on a closed database");
  EXPECT_FALSE(database->TableExists("Zettelon"));
  EXPECT_TRUE(database->Connected());  // opened by the question and left open
  database->StartTransaction();
  EXPECT_TRUE(database->InTransaction());
  EXPECT_EQ(DatabaseErrorOf([&] { database->StartTransaction(); }), "Database is already within a transaction");
  database->Rollback();
  // The rollback has already ended the transaction, so there is nothing to commit.
  EXPECT_EQ(CodeOf([&] { database->Commit(); }), 20229);
  EXPECT_EQ(database->MaxConnections, 500);
  EXPECT_EQ(database->GetDBFileConnectionsCount(), 500);  // a single-user connection holds every slot
  // The helper takes a local session while Handle() has a more general type, hence the cast; the
  // database must be open at this point.
  CreateZettelonTable(*static_cast<zor::TZORLocalSession*>(database->Handle()));
  database->Close();
  std::vector<std::string> tables;
  // Unlike TableExists above, which leaves the database open, this call opens it for the question
  // and closes it again.
  database->GetTablesList(tables);
  EXPECT_EQ(tables, std::vector<std::string>({"Zettelon"}));
  EXPECT_FALSE(database->Connected());

  // A second component of the name in the same session.
  auto twin = std::make_unique<TZORDatabase>();
  // The other component is called "Archiv", so names are compared without regard to case.
  EXPECT_EQ(DatabaseErrorOf([&] { twin->SetDatabaseName("ARCHIV"); }), "Duplicate database name 'ARCHIV'");
  // Unless both share their handle.
  database->HandleShared = true;
  twin->HandleShared = true;
  twin->SetDatabaseName("Archiv");
  database->Open();
  // The twin has no file name of its own; it connects through the handle that the first component
  // opened.
  twin->Open();
  EXPECT_EQ(twin->Handle(), database->Handle());
  // Closing one sharer must not close the handle under the other.
  twin->Close();
  EXPECT_TRUE(database->Connected());
}

// Stands in for a table or query: it registers with the database on construction and, when told to
// close, notes its name in a list shared with the other fakes, which gives the closing order.
class FakeDataSet : public zor::TZORDatabaseUser {
 public:
  FakeDataSet(TZORDatabase& database, bool query, std::vector<std::string>& closed, std::string name)
      : database_(database), query_(query), closed_(closed), name_(std::move(name)) {
    database_.AddDataSet(this);
  }
  bool IsQuery() const override { return query_; }
  void CloseForDatabase() override {
    closed_.push_back(name_);
    // Leaves the database's list while the database is still closing its data sets, so the list
    // shrinks during that pass; this is what brings DataSetCount to 0.
    database_.RemoveDataSet(this);
  }

 private:
  TZORDatabase& database_;
  bool query_;
  std::vector<std::string>& closed_;
  std::string name_;
};

TEST_F(DatabaseComponentTest, ClosingClosesQueriesFirstThenTheOthersFromTheLast) {
  auto database = NewDatabase();
  database->CreateDatabase();
  database->Open();
  std::vector<std::string> closed;
  // The order of declaration is the order of registration: t1, q1, t2, q2. Mixing the kinds shows
  // that queries go first in registration order (q1, q2), then the others backwards (t2, t1).
  FakeDataSet t1(*database, false, closed, "t1"), q1(*database, true, closed, "q1"), t2(*database, false, closed, "t2"),
      q2(*database, true, closed, "q2");
  EXPECT_EQ(database->DataSetCount(), 4);
  database->Close();
  EXPECT_EQ(closed, std::vector<std::string>({"q1", "q2", "t2", "t1"}));
  EXPECT_EQ(database->DataSetCount(), 0);
}

}  // namespace
}  // namespace comptest
