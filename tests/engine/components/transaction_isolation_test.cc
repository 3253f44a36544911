// A transaction commits or rolls back exactly its own work, whoever else
// uses the file meanwhile: another database component of the process (of
// the same session component or of another), or another process.
//
// Connection P starts a transaction and changes a table; Q then tries what
// a user could do. Within the process (single-user: the connections share
// the file's pages and tables) Q meets the table as another process would:
// its changes of the table are refused while P's transaction holds it, its
// reads see the committed rows, and every other table stays Q's to change.
// A table's definitions (an index dropped or added, the table altered,
// emptied, renamed or dropped) are refused while another connection holds
// it, from another process as from this one: the holder goes on writing
// the indexes it knows. After P commits or rolls back, the file holds
// exactly the committed rows, also when it is opened anew, and is sound.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_local_session.h"
#include "engine/components/zor_query.h"
#include "engine/components/zor_session_component.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/storage/btree/zor_btree_record_index.h"
#include "engine/storage/btree/zor_key_path.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/storage/disk/zor_disk_table_data.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "platform/os/os_error.h"
#include "tests/engine/components/table_test_util.h"
#include "tests/fakes/fake_time.h"
#include "tests/platform/os/child_process.h"

namespace comptest {
namespace {

// What a statement ended in: 0 and "" when it ran; the engine's code and
// message; -1 and the text for any other exception.
struct Outcome {
  int32_t code = 0;
  std::string text;
};

Outcome OutcomeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const zor::EZORException& e) {
    return {e.NativeError(), e.Message()};
  } catch (const std::exception& e) {
    return {-1, e.what()};
  }
  return {};
}

// One database component on the file (with a session component of its own
// when `session_name` is given) and the SQL it runs.
class Connection {
 public:
  Connection(const std::string& path, const std::string& name, const std::string& session_name = "",
             bool multi_user = false, zet::Sleeper* sleeper = nullptr) {
    if (!session_name.empty()) {
      session_ = std::make_unique<zor::TZORSession>();
      session_->SetSessionName(session_name);
    }
    database_ = std::make_unique<zor::TZORDatabase>();
    if (session_) database_->SetSessionName(session_name);
    database_->SetDatabaseName(name);
    database_->SetDatabaseFileName(path);
    database_->MultiUser = multi_user;
    database_->LockWaitSleeper = sleeper;
    database_->SilentMode = true;
    database_->Open();
  }

  zor::TZORDatabase& database() { return *database_; }

  Outcome Exec(const std::string& sql) {
    return OutcomeOf([&] {
      zor::TZORQuery query;
      Attach(query);
      query.SetSQL(sql);
      query.ExecSQL();
    });
  }
  // The first column of every row, joined by commas; the failure's text
  // when the query failed.
  std::string Column(const std::string& sql) {
    std::string rows;
    const Outcome outcome = OutcomeOf([&] {
      zor::TZORQuery query;
      Attach(query);
      query.SetSQL(sql);
      query.Open();
      for (query.First(); !query.Eof(); query.Next())
        rows += (rows.empty() ? "" : ",") + query.Fields()[0]->AsString();
    });
    return outcome.code == 0 ? rows : outcome.text;
  }

 private:
  void Attach(zor::TZORQuery& query) {
    if (session_) query.SetSessionName(session_->SessionName());
    query.SetDatabaseName(database_->DatabaseName());
  }

  std::unique_ptr<zor::TZORSession> session_;
  std::unique_ptr<zor::TZORDatabase> database_;
};

// A connection in a child process that runs each line it is sent (BEGIN,
// COMMIT, ROLLBACK, else SQL) and answers with the outcome's code.
class ChildConnection {
 public:
  ChildConnection(const std::string& path, const std::string& session_name) {
    int to[2], from[2];
    if (pipe(to) != 0 || pipe(from) != 0) throw std::runtime_error("pipe failed");
    pid_ = zettest::StartChild([&] {
      close(to[1]);
      close(from[0]);
      Connection connection(path, "Child", session_name, true);
      FILE* in = fdopen(to[0], "r");
      char line[1 << 16];
      while (fgets(line, sizeof line, in) != nullptr) {
        const std::string command(line, strcspn(line, "\n"));
        Outcome outcome;
        if (command == "BEGIN")
          outcome = OutcomeOf([&] { connection.database().StartTransaction(); });
        else if (command == "COMMIT")
          outcome = OutcomeOf([&] { connection.database().Commit(); });
        else if (command == "ROLLBACK")
          outcome = OutcomeOf([&] { connection.database().Rollback(); });
        else
          outcome = connection.Exec(command);
        const std::string answer = std::to_string(outcome.code) + "\n";
        if (write(from[1], answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) return 3;
      }
      return 0;
    });
    close(to[0]);
    close(from[1]);
    to_ = to[1];
    from_ = fdopen(from[0], "r");
  }
  ~ChildConnection() {
    close(to_);  // the child's loop ends
    fclose(from_);
    zettest::WaitForChild(pid_);
  }
  ChildConnection(const ChildConnection&) = delete;
  ChildConnection& operator=(const ChildConnection&) = delete;

  int32_t Run(const std::string& command) {
    const std::string line = command + "\n";
    if (write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return -99;
    char answer[64];
    return fgets(answer, sizeof answer, from_) != nullptr ? std::atoi(answer) : -99;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
};

// What is wrong with the file, "" when nothing: every table opens (its
// stored record count agreeing with its record-page index), every stored
// index passes the B-tree integrity check and lists each record once, and
// every page the free-space maps call free is free (each is allocated in
// turn, which refuses a page in use with 42703). Leaves the file longer.
std::string FileProblems(const std::string& path) {
  const Outcome tables = OutcomeOf([&] {
    auto session = Connect(path);
    std::vector<zet::AnsiString> names;
    session->GetTablesList(names);
    for (const zet::AnsiString& name : names) {
      TZORLocalCursor cursor;
      cursor.Session = session.get();
      cursor.TableName = name;
      cursor.OpenTableByFieldDefs({}, {}, {});
      zor::TZORDiskTableData& table = *cursor.DiskTableData();
      const int64_t records = table.RecordManager()->RecordCount;
      const zor::TZORIndexDefs& defs = table.IndexManager()->IndexDefs;
      for (int32_t i = 0; i < defs.Count(); ++i) {
        auto& index = dynamic_cast<zor::TZORBTreeRecordIndex&>(
            table.IndexManager()->OpenIndex(defs.GetIndexDef(i)->ObjectID));
        index.CheckIntegrity(session->SessionID);
        int64_t entries = 0;
        zor::TZORKeyPath position;
        for (bool at = index.GetFirstPosition(session->SessionID, position); at;
             at = index.MoveToNextPosition(session->SessionID, position))
          ++entries;
        if (entries != records) {
          throw std::runtime_error(name + "." + defs.GetIndexDef(i)->Name + " lists " + std::to_string(entries) +
                                   " of " + std::to_string(records) + " records");
        }
      }
      cursor.CloseTable();
    }
  });
  if (tables.code != 0) return tables.text;
  const Outcome free_pages = OutcomeOf([&] {
    zor::TZORDiskPageManager pages;
    bool read_only = false, repair_needed = false, multi_user = false;
    pages.OpenDatabase(path, zor::TZORPassword{}, read_only, repair_needed, false, multi_user);
    const int32_t page_count = pages.PageCount();
    for (int32_t page_no = 0; page_no < page_count;) {
      zor::TZORPage* page = pages.AddPage(0, zor::ptTableRecord);
      page_no = page->PageNo();
      pages.PutPage(page);
    }
    pages.CancelChanges(0);
    pages.CloseDatabase();
  });
  return free_pages.text;
}

// Whether an opening of the file offers the repair (its commit flag is not
// at "done").
bool NeedsRepair(const std::string& path) {
  bool repair_needed = true;
  zor::TZORDiskPageManager pages;
  bool read_only = true, multi_user = false;
  pages.OpenDatabase(path, zor::TZORPassword{}, read_only, repair_needed, false, multi_user);
  return repair_needed;
}

class TransactionIsolationTest : public ComponentsTest {
 protected:
  // A file with table t (rows 4 and 100) and table u (empty).
  std::string NewFile(const std::string& name) {
    const std::string path = PathOf(name);
    CreateDatabaseFile(path);
    Connection maker(path, "Maker");
    for (const char* sql : {"CREATE TABLE t (id INTEGER)", "CREATE TABLE u (id INTEGER)",
                            "INSERT INTO t (id) VALUES (4)", "INSERT INTO t (id) VALUES (100)"})
      EXPECT_EQ(maker.Exec(sql).text, "") << sql;
    return path;
  }

  static std::string RowsOf(const std::string& path, const std::string& table) {
    Connection reader(path, "Reader");
    return reader.Column("SELECT id FROM " + table + " ORDER BY id");
  }
};

TEST_F(TransactionIsolationTest, AnotherComponentMeetsAHeldTableAsAnotherProcessWould) {
  // Q's change of t while P's transaction holds it (P inserted 1 and 2):
  // "Table is locked", the statement's or the post's, one code for all.
  const struct {
    const char* sql;
    int32_t code;
  } kChanges[] = {
      {"INSERT INTO t (id) VALUES (50)", 20223}, {"UPDATE t SET id = 7 WHERE id = 1", 20223},
      {"DELETE FROM t WHERE id = 2", 20223},     {"UPDATE t SET id = 8 WHERE id = 4", 20223},
      {"DELETE FROM t", 20223},
  };
  // Q of the same session component, of another, and both multi-user: the
  // refusals are the same engine errors.
  const struct {
    const char* name;
    bool own_session;
    bool multi_user;
  } kModes[] = {{"the same session", false, false}, {"another session", true, false}, {"multi-user", true, true}};
  zet::FakeTime time;  // the refused locks' tries are counted, not waited for
  int file_no = 0;
  for (const auto& mode : kModes) {
    for (const bool commit : {true, false}) {
      for (const auto& change : kChanges) {
        SCOPED_TRACE(testing::Message() << mode.name << ", " << (commit ? "commit, " : "rollback, ") << change.sql);
        const std::string path = NewFile("f" + std::to_string(++file_no) + ".zdb");
        {
          Connection p(path, "P", "", mode.multi_user, &time);
          Connection q(path, "Q", mode.own_session ? "Other" : "", mode.multi_user, &time);
          p.database().StartTransaction();
          EXPECT_EQ(p.Exec("INSERT INTO t (id) VALUES (1)").text, "");
          EXPECT_EQ(p.Exec("INSERT INTO t (id) VALUES (2)").text, "");
          EXPECT_EQ(q.Column("SELECT id FROM t ORDER BY id"), "4,100");
          EXPECT_EQ(q.Exec(change.sql).code, change.code);
          EXPECT_EQ(q.Column("SELECT COUNT(*) FROM t"), "2");
          EXPECT_EQ(p.Exec("INSERT INTO t (id) VALUES (3)").text, "");
          EXPECT_EQ(p.Column("SELECT id FROM t ORDER BY id"), "1,2,3,4,100");
          if (commit)
            p.database().Commit();
          else
            p.database().Rollback();
          const std::string committed = commit ? "1,2,3,4,100" : "4,100";
          EXPECT_EQ(q.Column("SELECT id FROM t ORDER BY id"), committed);
          // The table is free again.
          EXPECT_EQ(q.Exec("INSERT INTO t (id) VALUES (60)").text, "");
        }
        EXPECT_EQ(RowsOf(path, "t"), commit ? "1,2,3,4,60,100" : "4,60,100");
        EXPECT_EQ(FileProblems(path), "");
      }
    }
  }
}

TEST_F(TransactionIsolationTest, EachConnectionsTransactionKeepsItsOwnTables) {
  for (const bool commit_p : {true, false}) {
    SCOPED_TRACE(commit_p ? "P commits" : "P rolls back");
    const std::string path = NewFile(commit_p ? "c.zdb" : "r.zdb");
    {
      Connection p(path, "P");
      Connection q(path, "Q", "Other");
      p.database().StartTransaction();
      EXPECT_EQ(p.Exec("INSERT INTO t (id) VALUES (1)").text, "");
      // Another table is Q's to change, outside a transaction and in one
      // of its own; what it commits is not P's to take back.
      EXPECT_EQ(q.Exec("INSERT INTO u (id) VALUES (10)").text, "");
      q.database().StartTransaction();
      EXPECT_EQ(q.Exec("INSERT INTO u (id) VALUES (11)").text, "");
      // Inside Q's transaction the write itself is refused (the post's
      // -13, the statement's "Table is locked"), and Q's transaction goes
      // on.
      const Outcome refused = q.Exec("INSERT INTO t (id) VALUES (50)");
      EXPECT_EQ(refused.code, 20223);
      EXPECT_EQ(refused.text.rfind("Table is locked", 0), 0u) << refused.text;
      EXPECT_EQ(q.Exec("UPDATE t SET id = 5 WHERE id = 4").code, 20223);
      EXPECT_EQ(q.Exec("DELETE FROM t WHERE id = 4").code, 20223);
      EXPECT_EQ(p.Exec("INSERT INTO u (id) VALUES (20)").code, 20223);  // Q's now
      EXPECT_EQ(p.Column("SELECT id FROM u ORDER BY id"), "10");
      EXPECT_EQ(p.Exec("INSERT INTO t (id) VALUES (2)").text, "");
      if (commit_p)
        p.database().Commit();
      else
        p.database().Rollback();
      EXPECT_EQ(q.Column("SELECT id FROM u ORDER BY id"), "10,11");
      q.database().Commit();
    }
    EXPECT_EQ(RowsOf(path, "t"), commit_p ? "1,2,4,100" : "4,100");
    EXPECT_EQ(RowsOf(path, "u"), "10,11");
    EXPECT_EQ(FileProblems(path), "");
  }
}

// Each change of a table's definitions, with the code it is refused with
// while another connection's transaction holds the table.
const struct DefinitionChange {
  const char* sql;
  int32_t code;
} kDefinitionChanges[] = {
    {"DROP INDEX k.ka", 43205},
    {"CREATE INDEX kb ON k (kb)", 20228},
    {"DROP TABLE k", 30250},
    {"TRUNCATE TABLE k", 30491},
    {"ALTER TABLE k ADD (yy INTEGER)", 30265},
    {"ALTER TABLE k DROP COLUMN kb", 30265},
    {"ALTER TABLE k RENAME kb TO kc", 30265},
    {"RENAME TABLE k TO k2", 30265},
};

// The commit's pages and its "done" flag are written, and the flush the
// commit asks for last then fails for good: the file holds the whole
// transaction (a rollback would have nothing left to undo), so the commit
// says that it is written but not confirmed on the disk (45701), never that
// it failed. The transaction has ended, its tables are free for the others
// (in multi-user mode its locks are released), and everyone reads its rows,
// also from the file opened anew, which needs no repair.
TEST_F(TransactionIsolationTest, ACommitWhoseLastFlushFailsIsWrittenButNotConfirmed) {
  zet::FakeTime time;  // a lock left behind is refused after counted tries
  for (const bool multi_user : {false, true}) {
    SCOPED_TRACE(multi_user ? "multi-user" : "single-user");
    const std::string path = NewFile(multi_user ? "m.zdb" : "s.zdb");
    {
      Connection p(path, "P", "", multi_user, &time);
      Connection q(path, "Q", "Other", multi_user, &time);
      auto* session = dynamic_cast<zor::TZORLocalSession*>(p.database().Handle());
      zor::TZORDatabaseFile& file = session->DiskDatabaseData()->DiskPageManager()->DatabaseFile();
      // The flushes of one commit, counted on a first transaction.
      int flushes = 0;
      p.database().StartTransaction();
      EXPECT_EQ(p.Exec("INSERT INTO t (id) VALUES (1)").text, "");
      file.SetIoObserver([&](char operation, int64_t, int64_t) { flushes += operation == 'f' ? 1 : 0; });
      p.database().Commit();
      ASSERT_GE(flushes, 3);
      // The second one's last flush fails, and every flush after it.
      p.database().StartTransaction();
      EXPECT_EQ(p.Exec("INSERT INTO t (id) VALUES (2)").text, "");
      int seen = 0;
      file.SetIoObserver([&](char operation, int64_t, int64_t) {
        if (operation == 'f' && ++seen >= flushes) throw zet::OsError("flush", path, EIO);
      });
      const Outcome commit = OutcomeOf([&] { p.database().Commit(); });
      file.SetIoObserver(nullptr);
      EXPECT_EQ(commit.code, zor::err::kDiskDatabaseDataCommitUnconfirmed.Code) << commit.text;
      EXPECT_NE(commit.text.find(zet::SystemErrorText(EIO)), std::string::npos) << commit.text;
      EXPECT_FALSE(p.database().InTransaction());
      EXPECT_EQ(q.Column("SELECT id FROM t ORDER BY id"), "1,2,4,100");
      EXPECT_EQ(q.Exec("INSERT INTO t (id) VALUES (60)").text, "");
      EXPECT_EQ(p.Exec("INSERT INTO t (id) VALUES (3)").text, "");
    }
    EXPECT_EQ(RowsOf(path, "t"), "1,2,3,4,60,100");
    EXPECT_EQ(FileProblems(path), "");
    EXPECT_FALSE(NeedsRepair(path));
  }
}

// Each flush of a commit in turn fails once (the device reports an error
// and then forgets it, as a writeback error is reported once): a flush that
// failed is never tried again into "done". A flush before the "done" flag
// fails the commit as a refused write does, and the file is the last
// committed one; the last flush, after the flag, leaves the transaction
// whole in the file and says so (45701). Either way the file needs no
// repair and the connection goes on saving.
TEST_F(TransactionIsolationTest, AFlushThatFailsOnceIsNeverTriedAgainIntoDone) {
  for (const bool multi_user : {false, true}) {
    SCOPED_TRACE(multi_user ? "multi-user" : "single-user");
    const std::string path = NewFile(multi_user ? "m.zdb" : "s.zdb");
    std::string committed = "4,100";
    int flushes = 0;
    for (int failing = 1; failing == 1 || failing <= flushes; ++failing) {
      SCOPED_TRACE("flush " + std::to_string(failing));
      const std::string id = std::to_string(100 + failing);
      {
        zet::FakeTime time;
        Connection p(path, "P", "", multi_user, &time);
        auto* session = dynamic_cast<zor::TZORLocalSession*>(p.database().Handle());
        zor::TZORDatabaseFile& file = session->DiskDatabaseData()->DiskPageManager()->DatabaseFile();
        if (flushes == 0) {  // the flushes of one commit, counted on a first one
          p.database().StartTransaction();
          EXPECT_EQ(p.Exec("INSERT INTO t (id) VALUES (1)").text, "");
          file.SetIoObserver([&](char operation, int64_t, int64_t) { flushes += operation == 'f' ? 1 : 0; });
          p.database().Commit();
          committed = "1," + committed;
          ASSERT_EQ(flushes, 3);
        }
        p.database().StartTransaction();
        EXPECT_EQ(p.Exec("INSERT INTO t (id) VALUES (" + id + ")").text, "");
        int seen = 0;
        file.SetIoObserver([&](char operation, int64_t, int64_t) {
          if (operation == 'f' && ++seen == failing) throw zet::OsError("flush", path, EIO);
        });
        const Outcome commit = OutcomeOf([&] { p.database().Commit(); });
        file.SetIoObserver(nullptr);
        EXPECT_NE(commit.code, 0);
        EXPECT_NE(commit.text.find(zet::SystemErrorText(EIO)), std::string::npos) << commit.text;
        if (commit.code == zor::err::kDiskDatabaseDataCommitUnconfirmed.Code) {
          EXPECT_EQ(failing, flushes);
          committed += "," + id;
        } else {
          EXPECT_LT(failing, flushes);
        }
        if (p.database().InTransaction()) p.database().Rollback();
        EXPECT_EQ(p.Column("SELECT id FROM t ORDER BY id"), committed);
        EXPECT_EQ(p.Exec("INSERT INTO u (id) VALUES (" + id + ")").text, "");
      }
      EXPECT_EQ(RowsOf(path, "t"), committed);
      EXPECT_EQ(FileProblems(path), "");
      EXPECT_FALSE(NeedsRepair(path));
    }
    EXPECT_EQ(RowsOf(path, "u"), "101,102,103");
  }
}

class DefinitionChangeTest : public TransactionIsolationTest {
 protected:
  // Table k (ka with a unique index, kb) with rows 0 .. 19.
  std::string NewKFile(const std::string& name) {
    const std::string path = PathOf(name);
    std::filesystem::remove(path);
    CreateDatabaseFile(path);
    Connection maker(path, "Maker");
    EXPECT_EQ(maker.Exec("CREATE TABLE k (ka INTEGER, kb INTEGER)").text, "");
    EXPECT_EQ(maker.Exec("CREATE UNIQUE INDEX ka ON k (ka)").text, "");
    EXPECT_EQ(maker.Exec(Inserts(0, 20)).text, "");
    return path;
  }
  // A script inserting the rows ka = first .. first + count - 1.
  static std::string Inserts(int first, int count) {
    std::string script;
    for (int ka = first; ka < first + count; ++ka)
      script += "INSERT INTO k (ka, kb) VALUES (" + std::to_string(ka) + ", " + std::to_string(ka % 3) + ");";
    return script;
  }
  // The holder inserted 30 rows from 100 before the change and 60 from 200
  // after it.
  static void ExpectCommittedRows(const std::string& path, bool commit) {
    Connection reader(path, "Reader");
    EXPECT_EQ(reader.Column("SELECT COUNT(*) FROM k"), commit ? "110" : "20");
    EXPECT_EQ(reader.Column("SELECT COUNT(*) FROM k WHERE ka >= 100"), commit ? "90" : "0");
  }
};

TEST_F(DefinitionChangeTest, AnotherProcessCannotChangeTheDefinitionsOfAHeldTable) {
  zet::FakeTime time;  // the refused lock's tries are counted, not waited for
  for (const DefinitionChange& change : kDefinitionChanges) {
    for (const bool commit : {true, false}) {
      SCOPED_TRACE(testing::Message() << change.sql << (commit ? ", commit" : ", rollback"));
      const std::string path = NewKFile("k.zdb");
      {
        ChildConnection holder(path, "Holder");
        ASSERT_EQ(holder.Run("BEGIN"), 0);
        ASSERT_EQ(holder.Run(Inserts(100, 30)), 0);
        {
          Connection other(path, "Other", "Other", true, &time);
          EXPECT_EQ(other.Exec(change.sql).code, change.code);
        }
        ASSERT_EQ(holder.Run(Inserts(200, 60)), 0);
        ASSERT_EQ(holder.Run(commit ? "COMMIT" : "ROLLBACK"), 0);
      }
      ExpectCommittedRows(path, commit);
      EXPECT_EQ(FileProblems(path), "");
    }
  }
}

TEST_F(DefinitionChangeTest, AnotherComponentCannotChangeTheDefinitionsOfAHeldTable) {
  for (const DefinitionChange& change : kDefinitionChanges) {
    for (const bool commit : {true, false}) {
      SCOPED_TRACE(testing::Message() << change.sql << (commit ? ", commit" : ", rollback"));
      const std::string path = NewKFile("k.zdb");
      {
        Connection holder(path, "Holder");
        Connection other(path, "Other", "Other");
        holder.database().StartTransaction();
        ASSERT_EQ(holder.Exec(Inserts(100, 30)).text, "");
        EXPECT_EQ(other.Exec(change.sql).code, change.code);
        ASSERT_EQ(holder.Exec(Inserts(200, 60)).text, "");
        if (commit)
          holder.database().Commit();
        else
          holder.database().Rollback();
      }
      ExpectCommittedRows(path, commit);
      EXPECT_EQ(FileProblems(path), "");
    }
  }
}

}  // namespace
}  // namespace comptest
