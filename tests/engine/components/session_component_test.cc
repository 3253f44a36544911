// Sessions and the session list: the session "Default", names compared
// without regard to ASCII case, automatic session names, starting and
// ending, and databases found and opened through a session.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/components/zor_database.h"
#include "engine/components/zor_session_component.h"
#include "platform/dataset/db_error.h"
#include "tests/engine/components/components_test_util.h"

namespace comptest {
namespace {

using zor::SessionList;
using zor::TZORDatabase;
using zor::TZORSession;

class SessionTest : public ComponentsTest {};

TEST_F(SessionTest, TheDefaultSessionAndNamesWithoutCase) {
  TZORSession& first = zor::DefaultSession();
  EXPECT_EQ(first.SessionName(), "Default");
  EXPECT_TRUE(first.IsDefault());
  EXPECT_EQ(SessionList().FindSession(""), &first);
  EXPECT_EQ(SessionList().FindSession("default"), &first);
  EXPECT_EQ(SessionList().GetSessionByName(""), &first);
  EXPECT_EQ(CodeOf([] { SessionList().GetSessionByName("Nowhere"); }), 20002);

  auto second = std::make_unique<TZORSession>();
  EXPECT_EQ(DatabaseErrorOf([&] { second->SetSessionName("DEFAULT"); }), "Duplicate session name 'DEFAULT'");
  second->SetSessionName("Zweite");
  EXPECT_EQ(SessionList().FindSession("ZWEITE"), second.get());
  EXPECT_EQ(SessionList().GetSessionNames(), std::vector<std::string>({"Default", "Zweite"}));
  second->Open();
  EXPECT_TRUE(first.Active());  // the default session starts before any other
  EXPECT_EQ(DatabaseErrorOf([&] { second->SetSessionName("Other"); }),
            "Cannot perform this operation on an active session");
  first.Handle();
  EXPECT_EQ(SessionList().CurrentSession(), &first);
  second->Handle();
  EXPECT_EQ(SessionList().CurrentSession(), second.get());
  second.reset();
  EXPECT_EQ(SessionList().Count(), 1);
  EXPECT_EQ(SessionList().CurrentSession(), &first);

  auto nameless = std::make_unique<TZORSession>();
  nameless->SetName("Nameless");
  EXPECT_EQ(DatabaseErrorOf([&] { nameless->Open(); }), "Nameless: Session name missing");
  EXPECT_FALSE(nameless->Active());
}

TEST_F(SessionTest, AutomaticSessionNamesTakeTheLowestFreeNumber) {
  zetdb::TComponent form1, form2, form3;
  auto* session1 = new TZORSession(&form1);
  session1->SetName("Session1");
  auto* database = new TZORDatabase(&form1);
  session1->SetAutoSessionName(true);
  EXPECT_EQ(session1->SessionName(), "Session1_1");
  EXPECT_EQ(database->SessionName(), "Session1_1");  // passed to the form's databases
  EXPECT_EQ(database->Session(), session1);
  EXPECT_EQ(DatabaseErrorOf([&] { session1->SetSessionName("Mine"); }),
            "Session1: Cannot modify SessionName while AutoSessionName is enabled");
  // A database added to the form later takes the name too.
  auto* later = new TZORDatabase(&form1);
  EXPECT_EQ(later->SessionName(), "Session1_1");
  // A second session on that form is refused.
  EXPECT_NE(DatabaseErrorOf([&] { new TZORSession(&form1); }).find("has AutoSessionName enabled"), std::string::npos);

  auto* session2 = new TZORSession(&form2);
  session2->SetName("Session2");
  session2->SetAutoSessionName(true);
  EXPECT_EQ(session2->SessionName(), "Session2_2");
  session1->SetAutoSessionName(false);  // gives its number back
  auto* session3 = new TZORSession(&form3);
  session3->SetName("Session3");
  session3->SetAutoSessionName(true);
  EXPECT_EQ(session3->SessionName(), "Session3_1");
  // Two sessions on one form cannot name themselves.
  zetdb::TComponent form4;
  auto* plain = new TZORSession(&form4);
  new TZORSession(&form4);
  EXPECT_NE(DatabaseErrorOf([&] { plain->SetAutoSessionName(true); }).find("more than one session"),
            std::string::npos);
  EXPECT_FALSE(plain->AutoSessionName());
}

TEST_F(SessionTest, EndingASessionFreesItsTemporaryDatabasesAndClosesTheOthers) {
  const std::string path = PathOf("receipts.vt2");
  CreateDatabaseFile(path);
  auto* session = new TZORSession();
  session->SetSessionName("Work");
  auto* kept = new TZORDatabase(session);
  kept->SetDatabaseName("Kept");
  kept->SetDatabaseFileName(path);
  kept->Open();
  auto* temporary = new TZORDatabase(session);
  temporary->SetDatabaseName("Temp");
  temporary->SetDatabaseFileName(path);
  temporary->SetTemporary(true);
  temporary->Open();
  EXPECT_EQ(session->DatabaseCount(), 2);
  int closed = 0, removed = 0;
  session->OnDBNotify = [&](zor::TZORDatabaseEvent event, TZORDatabase*) {
    closed += event == zor::dbClose;
    removed += event == zor::dbRemove;
  };
  session->Close();
  EXPECT_EQ(session->DatabaseCount(), 1);
  EXPECT_EQ(session->Databases(0), kept);
  EXPECT_FALSE(kept->Connected());
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(removed, 1);
  session->OnDBNotify = nullptr;
  delete session;  // frees the database it owns too
}

TEST_F(SessionTest, OpeningADatabaseByName) {
  const std::string path = PathOf("receipts.vt2");
  CreateDatabaseFile(path);
  TZORSession& session = zor::DefaultSession();
  // A name no component bears: a temporary database is made, and freed
  // again when it cannot be opened (it names no file).
  EXPECT_NE(CodeOf([&] { session.OpenDatabase("Nowhere"); }), 0);
  EXPECT_EQ(session.DatabaseCount(), 0);

  auto* named = new TZORDatabase();
  named->SetDatabaseName("Archiv");
  named->SetDatabaseFileName(path);
  named->SetKeepConnection(false);
  EXPECT_EQ(session.OpenDatabase("ARCHIV"), named);
  EXPECT_EQ(session.OpenDatabase("archiv"), named);
  EXPECT_EQ(named->RefCount(), 2);
  EXPECT_TRUE(named->Connected());
  EXPECT_EQ(session.GetTableNames("Archiv"), std::vector<std::string>());
  session.CloseDatabase(named);
  EXPECT_TRUE(named->Connected());
  session.CloseDatabase(named);
  EXPECT_FALSE(named->Connected());  // no references and KeepConnection off
  EXPECT_EQ(session.GetDatabaseNames(), std::vector<std::string>({"Archiv"}));
  delete named;
  EXPECT_EQ(session.DatabaseCount(), 0);
}

}  // namespace
}  // namespace comptest
