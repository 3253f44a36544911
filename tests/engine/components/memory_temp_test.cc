// The MEMORY and TEMP databases reached by name through local sessions and
// the database component, the codes a TEMP table leaves for edits and
// deletes, and BLOB values written and read through the cursor's streams on
// every engine.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_database.h"
#include "engine/components/zor_engine_error.h"
#include "engine/components/zor_local_blob_stream.h"
#include "engine/components/zor_session_component.h"
#include "engine/storage/memory/zor_memory_database_data.h"
#include "engine/storage/temp/zor_temporary_database_data.h"
#include "tests/engine/components/components_test_util.h"

namespace comptest {
namespace {

// Returns a connected session that the caller owns. No file name is set, so the database name
// alone must select the database. The upper-case spelling matters: a session named "memory" is
// treated as a file database.
std::unique_ptr<TZORLocalSession> ConnectByName(std::string_view name) {
  auto session = std::make_unique<TZORLocalSession>();
  session->DatabaseName = std::string(name);
  session->SetConnected(true);
  return session;
}

// Nr integer, Memo BLOB (ZLIB): a table of the session's database.
void CreateMemoTable(TZORLocalSession& session, std::string_view name) {
  zor::TZORFieldDefs fields;
  // The order of the two definitions fixes the column numbers: Nr is 0 and Memo is 1, the numbers
  // the BLOB test passes to Set and CreateBLOBStream.
  zor::TZORFieldDef& nr = fields.AddCreated();
  nr.Name = "Nr";
  nr.SetFieldDefDataType(zor::aftInteger, 0);
  zor::TZORFieldDef& memo = fields.AddCreated();
  memo.Name = "Memo";
  memo.SetFieldDefDataType(zor::aftMemo, 0);
  memo.BLOBCompressionAlgorithm = zor::acaZLIB;
  memo.BLOBCompressionMode = 6;
  TZORLocalCursor cursor;
  cursor.Session = &session;
  cursor.TableName = std::string(name);
  cursor.CreateTable(fields, {}, {});
}

class MemoryTempTest : public ComponentsTest {};

TEST_F(MemoryTempTest, TheNamesReachTheProcessesDatabases) {
  auto memory = ConnectByName("MEMORY");
  auto memory_again = ConnectByName("MEMORY");
  auto temp = ConnectByName("TEMP");
  // Comparing addresses shows that the session works on the process-wide object itself and not on
  // an equal copy.
  EXPECT_EQ(memory->DatabaseData(), &zor::SharedMemoryDatabase());
  EXPECT_EQ(memory_again->DatabaseData(), memory->DatabaseData());
  EXPECT_EQ(temp->DatabaseData(), &zor::SharedTemporaryDatabase());
  CreateZettelonTable(*memory);
  {
    TableDriver table(*memory_again);
    ASSERT_EQ(table.Insert({1, "Anna", 1}), 0);
  }
  // Disconnecting never frees them: the table lives on.
  memory.reset();
  // From here until the next connect no session is left on MEMORY, so the record read afterwards
  // can only come from data that outlived its connections.
  memory_again.reset();
  auto later = ConnectByName("MEMORY");
  TableDriver table(*later);
  EXPECT_EQ(table.ReadAll(), std::vector<Row>({{1, "Anna", 1}}));
  // A table the process never made is not there.
  TZORLocalCursor missing;
  missing.Session = later.get();
  missing.TableName = "Nowhere";
  EXPECT_EQ(CodeOf([&] { missing.OpenTableByFieldDefs({}, {}, {}); }), 10028);
}

TEST_F(MemoryTempTest, ATempTableTakesInsertsButNoEditsOrDeletes) {
  auto temp = ConnectByName("TEMP");
  CreateZettelonTable(*temp, "Scratch");
  TableDriver table(*temp, "Scratch");
  ASSERT_EQ(table.Insert({1, "Anna", 1}), 0);
  // The row breaks two rules at once, repeating key 1 and leaving the name NULL; a disk table
  // refuses either with ConstraintFailed.
  ASSERT_EQ(table.Insert({1, "", 2}), 0);  // the constraints are not checked
  // Puts the cursor on a record, so that the refusals below come from the kind of table and not
  // from a missing position.
  ASSERT_TRUE(table.First());
  EXPECT_EQ(table.Edit(), zor::NativeCode(zor::TZORCursorError::TemporaryUpdate));
  EXPECT_EQ(table.Delete(), zor::NativeCode(zor::TZORCursorError::TemporaryDelete));
  EXPECT_EQ(table.cursor().GetRecordCount(), 2);
}

TEST_F(MemoryTempTest, ASessionOpensTheMemoryDatabaseByName) {
  zor::TZORSession& session = zor::DefaultSession();
  zor::TZORDatabase* database = session.OpenDatabase("MEMORY");
  ASSERT_NE(database, nullptr);
  EXPECT_TRUE(database->Temporary());
  EXPECT_TRUE(database->SilentMode);
  EXPECT_TRUE(database->Connected());
  EXPECT_EQ(database->RefCount(), 1);
  session.KeepConnections = false;
  // Here the lower-case name finds the same component, unlike the name of a local session. Each
  // open needs its own close: the references go 1, 2, then 1 after the first close and 0 after the
  // second, when the pointer becomes invalid.
  zor::TZORDatabase* again = session.OpenDatabase("memory");
  EXPECT_EQ(again, database);
  database->SetKeepConnection(false);
  session.CloseDatabase(database);
  EXPECT_EQ(session.DatabaseCount(), 1);
  session.CloseDatabase(database);  // no references left: freed
  EXPECT_EQ(session.DatabaseCount(), 0);
}

TEST_F(MemoryTempTest, BlobValuesThroughTheCursorsStreamsOnEveryEngine) {
  const std::string path = PathOf("receipts.vt2");
  CreateDatabaseFile(path);
  std::string value;
  // Steps of 7 through 26 letters give a, h, o, v, c and so on, visiting every letter before
  // repeating, so bytes that are lost or moved by anything but a multiple of 26 show up in the
  // comparison.
  for (int i = 0; i < 70000; ++i) value += static_cast<char>('a' + (i * 7) % 26);
  for (const char* name : {"disk", "MEMORY", "TEMP"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<TZORLocalSession> session =
        std::string(name) == "disk" ? Connect(path) : ConnectByName(name);
    CreateMemoTable(*session, "Memos");
    TableDriver table(*session, "Memos");
    TZORLocalCursor& cursor = table.cursor();

    // The record is filled by hand because a Row carries the three columns of the Zettelon table,
    // which this table does not have.
    cursor.InternalInitRecord(cursor.CurrentRecordBuffer, true);
    zor::TZORVariant nr;
    nr.SetAsInteger(1);
    table.Set(0, nr);
    // The first two flags are true, false during an insert, false, true during an edit and false,
    // false when only reading. The cursor keeps the stream in its own list and closes it, so the
    // test never deletes the pointer.
    zor::TZORLocalBLOBStream* writer = cursor.CreateBLOBStream(true, false, 1, zor::bomWrite, false);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->Write(value.data(), static_cast<int32_t>(value.size())), static_cast<int32_t>(value.size()));
    // A second writing stream on the column is refused; a reader is not.
    EXPECT_EQ(CodeOf([&] { cursor.CreateBLOBStream(true, false, 1, zor::bomReadWrite, false); }), 10115);
    EXPECT_NE(cursor.CreateBLOBStream(true, false, 1, zor::bomRead, false), nullptr);
    // The writer and the reader are counted; the refused stream was not added to the list.
    EXPECT_EQ(cursor.BLOBStreamCount(), 2);
    cursor.InternalPost(true);  // stores what the writer holds
    ASSERT_EQ(cursor.ErrorCode, zor::TZORCursorError::Ok);
    // Closing the column's writer closed every stream on it.
    EXPECT_EQ(cursor.BLOBStreamCount(), 0);

    ASSERT_TRUE(table.First());
    zor::TZORLocalBLOBStream* reader = cursor.CreateBLOBStream(false, false, 1, zor::bomRead, true);
    ASSERT_NE(reader, nullptr);
    // The buffer is 10 bytes longer than the value: asked for 70010 bytes, Read must stop at the
    // end and report 70000. The unused tail is cut off before comparing.
    std::string read(value.size() + 10, '\0');
    EXPECT_EQ(reader->Read(read.data(), static_cast<int32_t>(read.size())), static_cast<int32_t>(value.size()));
    read.resize(value.size());
    EXPECT_EQ(read, value);
    // Writing through a stream opened for reading gives the same code as asking for a second
    // writer.
    EXPECT_EQ(CodeOf([&] { reader->Write("x", 1); }), 10115);
    cursor.ClearBLOBStreams(false);
    EXPECT_EQ(cursor.BLOBStreamCount(), 0);

    // A value written in an edit that is cancelled never reaches the table.
    if (std::string(name) != "TEMP") {
      // TEMP is left out because its tables refuse Edit with TemporaryUpdate.
      ASSERT_TRUE(table.First());
      ASSERT_EQ(table.Edit(), 0);
      zor::TZORLocalBLOBStream* changer = cursor.CreateBLOBStream(false, true, 1, zor::bomWrite, false);
      ASSERT_NE(changer, nullptr);
      changer->Write("changed", 7);
      // Closes the writer while the edit is still open, so Cancel has to discard a value already
      // handed over by its stream, not just one still held in it.
      cursor.InternalCloseBLOB(1);
      EXPECT_EQ(table.Cancel(), 0);
      ASSERT_TRUE(table.First());
      reader = cursor.CreateBLOBStream(false, false, 1, zor::bomRead, true);
      std::string again(value.size(), '\0');
      EXPECT_EQ(reader->Read(again.data(), static_cast<int32_t>(again.size())), static_cast<int32_t>(value.size()));
      EXPECT_EQ(again, value);
      cursor.ClearBLOBStreams(false);
    }
    // Only columns 0 and 1 exist, so 5 is out of range; opening and closing report that with
    // different codes.
    EXPECT_EQ(CodeOf([&] { cursor.CreateBLOBStream(false, false, 5, zor::bomRead, true); }), 10110);
    EXPECT_EQ(CodeOf([&] { cursor.InternalCloseBLOB(5); }), 10118);
  }
}

}  // namespace
}  // namespace comptest
