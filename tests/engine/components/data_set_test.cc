// The engine data set's services beyond the data-set framework: column
// values copied cursor to cursor, the names of its session's databases, a
// database component that joins a session made after it, a projection
// whose reopening fails, and the codes of its operations without a cursor.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_local_cursor.h"
#include "engine/components/zor_session_component.h"
#include "platform/dataset/field.h"
#include "platform/dataset/stream.h"
#include "tests/engine/components/table_test_util.h"

namespace comptest {
namespace {

using zor::TZORTable;

class DataSetTest : public TableTest {};

// Nr integer, Memo (ZLIB) and Text (stored) BLOBs.
void DefineMemos(TZORTable& table) {
  zor::TZORAdvFieldDefs& adv = table.AdvFieldDefs();
  adv.Add("Nr", zor::aftInteger, 0, true);
  adv.Add("Memo", zor::aftMemo, 0, false, zor::caZLIB, 6);
  adv.Add("Text", zor::aftString, 40, false);
}

std::string BlobOf(TZORTable& table, const char* field) {
  std::unique_ptr<zetdb::TStream> stream = table.CreateBlobStream(table.FieldByName(field), zetdb::bmRead);
  std::string bytes(static_cast<size_t>(stream->Size()), '\0');
  if (!bytes.empty()) stream->Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

TEST_F(DataSetTest, CopyFieldValueMovesColumnsBetweenDataSets) {
  std::string memo;
  for (int i = 0; i < 3000; ++i) memo += "Zettel " + std::to_string(i) + "\r\n";
  TZORTable& source = Table("Quelle");
  DefineMemos(source);
  source.CreateTable();
  source.Open();
  source.Append();
  source.FieldByName("Nr")->SetAsInteger(7);
  source.FieldByName("Memo")->SetAsString(memo);
  source.FieldByName("Text")->SetAsString("bezahlt");
  source.Post();
  source.Append();
  source.FieldByName("Nr")->SetAsInteger(8);
  source.Post();
  TZORTable& target = Table("Ziel");
  DefineMemos(target);
  target.CreateTable();
  target.Open();

  for (int nr : {7, 8}) {
    SCOPED_TRACE(nr);
    ASSERT_TRUE(source.Locate("Nr", nr, 0));
    target.Append();
    for (int32_t column = 0; column < 3; ++column) source.CopyFieldValue(column, false, column, &target);
    target.Post();
  }
  target.Close();
  Reopen();
  target.Open();
  ASSERT_TRUE(target.Locate("Nr", 7, 0));
  EXPECT_TRUE(BlobOf(target, "Memo") == memo);
  EXPECT_EQ(target.FieldByName("Text")->AsString(), "bezahlt");
  ASSERT_TRUE(target.Locate("Nr", 8, 0));
  EXPECT_TRUE(target.FieldByName("Memo")->IsNull());
  EXPECT_TRUE(target.FieldByName("Text")->IsNull());
}

TEST_F(DataSetTest, TheDatabaseNamesOfTheSession) {
  auto other = MakeDatabase("Y", PathOf("y.zdb"));
  TZORTable& table = Table();
  std::vector<zet::AnsiString> names{"alt"};
  table.GetDatabaseNameList(names);
  EXPECT_EQ(names, (std::vector<zet::AnsiString>{"Y", "Z"}));
}

// A database component named for a session that is made later stays in
// the default session until a data set of that session asks for it.
TEST_F(DataSetTest, ADatabaseJoinsTheSessionMadeAfterIt) {
  CreateZettelon().Open();
  tables_.clear();
  database_->Close();
  auto waiting = MakeDatabase("Spaet", path_);
  waiting->SetSessionName("Nachher");
  zor::TZORSession later;
  later.SetSessionName("Nachher");
  TZORTable table;
  table.SetSessionName("Nachher");
  table.SetDatabaseName("Spaet");
  table.SetTableName("Zettelon");
  table.Open();
  EXPECT_EQ(table.Database(), waiting.get());
  EXPECT_EQ(waiting->Session(), &later);
  table.Close();
}

// A projection the data set cannot be opened on (a persistent field of a
// column it leaves out) leaves the data set open on the cursor's columns as
// they were, and its failure is raised.
TEST_F(DataSetTest, AProjectionThatCannotBeShownLeavesTheDataSetOpen) {
  TZORTable& table = CreateZettelon();
  table.Open();
  AppendRow(table, 1, "Anna", 10);
  table.Close();
  table.FieldDefs().Update();
  for (int i = 0; i < table.FieldDefs().Count(); ++i) table.FieldDefs()[i].CreateField(&table);
  table.Open();
  zor::TZORCursor* cursor = table.Handle();
  EXPECT_THROW(table.ApplyProjection({"Nr"}, {"Nummer"}), std::exception);
  ASSERT_TRUE(table.Active());
  EXPECT_EQ(table.Handle(), cursor);
  EXPECT_EQ(table.FieldByName("Name")->AsString(), "Anna");
  table.Close();
  table.Open();  // the data set owns the cursor again
  EXPECT_EQ(table.FieldByName("Nr")->AsInteger(), 1);
}

// After a projection the cursor reads through the session of the data
// set's database, whatever session it had.
TEST_F(DataSetTest, AProjectedCursorUsesTheDatabasesSession) {
  TZORTable& table = CreateZettelon();
  table.Open();
  AppendRow(table, 1, "Anna", 10);
  auto other = MakeDatabase("Anders", path_);
  other->Open();
  table.Handle()->Session = other->Handle();
  table.ApplyProjection({"Name"}, {"Wer"});
  EXPECT_EQ(table.Handle()->Session, database_->Handle());
  EXPECT_EQ(table.FieldByName("Wer")->AsString(), "Anna");
}

// What the data set's operations raise without a cursor.
class ClosedDataSet : public TZORTable {
 public:
  using TZORTable::ClearCursorRange;
  using TZORTable::GetBookmarkFlag;
  using TZORTable::GetRecordSize;
  using TZORTable::InternalFirst;
  using TZORTable::InternalGotoBookmark;
  using TZORTable::InternalLast;
  using TZORTable::IsIndexActive;
  using TZORTable::ResetKeyBuffer;
};

TEST_F(DataSetTest, OperationsWithoutACursorRaiseTheirCodes) {
  ClosedDataSet closed;
  TZORTable& open = CreateZettelon();
  open.Open();
  uint8_t buffer[64] = {};
  const zetdb::TBookmark bookmark(7, 0);
  zor::TZORVariant value;
  const struct {
    const char* what;
    std::function<void()> action;
    int32_t code;
  } cases[] = {
      {"CompareBookmarks", [&] { closed.CompareBookmarks(bookmark, bookmark); }, 10063},
      {"ClearCursorRange", [&] { closed.ClearCursorRange(); }, 10287},
      {"ResetKeyBuffer", [&] { closed.ResetKeyBuffer(buffer); }, 10280},
      {"GetFieldValue", [&] { closed.GetFieldValue(value, 0, false); }, 10315},
      {"SetFieldValue", [&] { closed.SetFieldValue(value, 0, false); }, 10316},
      {"IsDistinctApplied", [&] { closed.IsDistinctApplied(); }, 10326},
      {"IsIndexActive", [&] { closed.IsIndexActive(); }, 10381},
      {"GetRecordSize", [&] { closed.GetRecordSize(); }, 10055},
      {"InternalFirst", [&] { closed.InternalFirst(); }, 10044},
      {"InternalLast", [&] { closed.InternalLast(); }, 10045},
      {"InternalGotoBookmark", [&] { closed.InternalGotoBookmark(bookmark.data()); }, 10038},
      {"GetBookmarkFlag", [&] { closed.GetBookmarkFlag(buffer); }, 10060},
      {"CopyFieldValue", [&] { closed.CopyFieldValue(0, false, 0, &open); }, 10500},
      {"CopyFieldValue to nothing", [&] { open.CopyFieldValue(0, false, 0, nullptr); }, 10503},
      {"CopyFieldValue to a closed data set", [&] { open.CopyFieldValue(0, false, 0, &closed); }, 10504},
      {"LastAutoincValue", [&] { closed.LastAutoincValue(0); }, 42602},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeOf(c.action), c.code) << c.what;
}

}  // namespace
}  // namespace comptest
