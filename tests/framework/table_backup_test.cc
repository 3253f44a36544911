// Backup and restore through client-data-set files over every kind of data
// set: a large table round trip, damaged files refused by their checksum
// with the target untouched, and backups that lack records.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/dataset_command.h"
#include "framework/field_access.h"
#include "framework/table_backup.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/field_blob.h"
#include "platform/text/codepage.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/framework/dataset_kinds.h"
#include "tests/support/test_util.h"

namespace {

using zetdb::TDataSet;

// Checks that tables survive a backup to a file and a restore from it, for every kind of data set
// the suite is instantiated with. Columns and Fill build a source with NULLs, binary data, large
// integers and text outside the codepage; BackupTable writes it, RestoreTable appends it to a
// target of the same columns, and Dump turns both into comparable text. Message boxes land in a
// fake that the tests read back. The column list must name the fields that Fill sets.
std::vector<zettest::ColumnSpec> Columns() {
  auto columns = zettest::ReceiptColumns();
  columns.push_back({"Id", zetdb::ftAutoInc});
  columns.push_back({"Bild", zetdb::ftBlob});
  columns.push_back({"Gross", zetdb::ftLargeint});
  columns.push_back({"Bemerkung", zetdb::ftWideString, 30});
  return columns;
}

// Adds the receipts first and then edits them one by one. The different steps of 3, 4 and 5 mix
// set and unset fields, so NULLs occur in changing combinations.
void Fill(TDataSet& ds, int rows) {
  zettest::AddReceipts(ds, rows);
  int i = 0;
  for (ds.First(); !ds.Eof(); ds.Next(), ++i) {
    ds.Edit();
    ds.FieldByName("Id")->SetAsInteger(1000 + i);
    // The blob is 0 to 49 zero bytes and a final "x", so a copy that stops at a zero byte would
    // lose data.
    if (i % 3 == 0) static_cast<zetdb::TBlobField*>(ds.FieldByName("Bild"))->SetBlobBytes(std::string(i % 50, '\0') + "x");
    // The start value is 2^53 + 1, which a double cannot hold; a detour through floating point
    // would change it.
    if (i % 4 != 0) ds.FieldByName("Gross")->SetAsLargeInt(9007199254740993LL + i);
    if (i % 5 == 0) ds.FieldByName("Bemerkung")->SetAsWideString(u"\u20AC \U0001F600");
    ds.Post();
  }
  // Leaves the first record current; the round trip test counts its MoveBy(7) from here to reach
  // record 8.
  ds.First();
}

// Every value of every record, as text, in order; the auto-increment Id is
// left out, since a restore lets the target number its records itself.
std::vector<std::string> Dump(TDataSet& ds) {
  std::vector<std::string> out;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    std::string line;
    for (zetdb::TField* f : ds.Fields()) {
      if (f->DataType() == zetdb::ftAutoInc) continue;
      // The marker keeps NULL apart from an empty text, and the "|" after each value keeps
      // neighbours from running together.
      line += f->IsNull() ? "<null>" : zet::WideToUtf8(zetfw::FldText(&ds, f));
      line += "|";
    }
    out.push_back(line);
  }
  return out;
}

class BackupTest : public ::testing::TestWithParam<zettest::DataSetKind> {
 protected:
  // DBMod collects errors across tests, so it is reset before and after each one.
  void SetUp() override { zetfw::ResetDBModForTesting(); }
  void TearDown() override { zetfw::ResetDBModForTesting(); }
  std::u16string File(const char* name) { return zet::Utf8ToWide((dir_ / name).string()); }

  zettest::TempDir dir_;
  // Must stay above install_, which is initialized from it.
  std::shared_ptr<zetgui::FakeMessageSeam> fake_ = std::make_shared<zetgui::FakeMessageSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install_{fake_};
};

TEST_P(BackupTest, LargeTableRoundTripsThroughTheBackupFile) {
  // 50,000 rows take seconds under the sanitizers: ZET_BACKUP_ROWS=50000.
  int rows = 5000;
  // Text that is no number gives 0 from atoi, and the lower bound turns that into one row.
  if (const char* text = std::getenv("ZET_BACKUP_ROWS")) rows = std::max(1, std::atoi(text));
  auto source = GetParam().make(Columns());
  Fill(source->DataSet(), rows);
  source->DataSet().MoveBy(7);
  EXPECT_EQ(zetfw::BackupTable(&source->DataSet(), nullptr, File("r.cds"), true), 1);
  EXPECT_EQ(zettest::CurrentNr(source->DataSet()), 8);  // the source keeps its record
  ASSERT_EQ(fake_->calls().size(), 1u);
  EXPECT_EQ(fake_->calls()[0].dlg.text, u"Backup erstellt: " + File("r.cds"));
  // The explicit length is needed because the last byte is zero; without it the expected string
  // would end one byte early.
  EXPECT_EQ(zettest::ReadFile(dir_ / "r.cds").substr(0, 6), std::string("\x96\x19\xE0\xBD\x01\x00", 6));

  auto target = GetParam().make(Columns());
  EXPECT_EQ(zetfw::RestoreTable(File("r.cds"), &target->DataSet()), rows);
  EXPECT_TRUE(Dump(target->DataSet()) == Dump(source->DataSet()));
  EXPECT_TRUE(zetfw::DBMod().DBErrors.empty());
  // Restoring again appends the records a second time.
  EXPECT_EQ(zetfw::RestoreTable(File("r.cds"), &target->DataSet()), rows);
  EXPECT_EQ(target->DataSet().RecordCount(), 2 * rows);
  // A missing file is reported by -1, while a damaged one raises EDatabaseError, as the next test
  // shows.
  EXPECT_EQ(zetfw::RestoreTable(File("missing.cds"), &target->DataSet()), -1);
}

TEST_P(BackupTest, DamagedFilesAreRefusedAndTheTargetStaysAsItWas) {
  auto source = GetParam().make(Columns());
  Fill(source->DataSet(), 20);
  zetdb::TClientDataSet copy;
  ASSERT_EQ(zetfw::BackupTable(&source->DataSet(), &copy, File("ok.cds"), false), 1);
  EXPECT_EQ(copy.RecordCount(), 20);
  EXPECT_EQ(copy.FieldByName("Id")->DataType(), zetdb::ftInteger);  // the numbers come back as values
  const std::string good = zettest::ReadFile(dir_ / "ok.cds");

  auto target = GetParam().make(Columns());
  Fill(target->DataSet(), 3);
  const std::vector<std::string> before = Dump(target->DataSet());
  // Both shortened files fail on the size in their header. The flipped bit keeps the length, so
  // only the checksum can catch it, and the empty file has no header to compare at all.
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"cut in half", good.substr(0, good.size() / 2), "file size does not match its header"},
      {"last byte missing", good.substr(0, good.size() - 1), "file size does not match its header"},
      {"one byte flipped", good.substr(0, 300) + static_cast<char>(good[300] ^ 0x01) + good.substr(301),
       "checksum mismatch"},
      {"empty", "", "is not a client data set file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zettest::WriteFile(dir_ / "bad.cds", c.bytes);
    try {
      zetfw::RestoreTable(File("bad.cds"), &target->DataSet());
      ADD_FAILURE() << "a damaged backup was read";
    } catch (const zetdb::EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // Compared after every case, since all of them share one target and a stray record would
    // otherwise be blamed on a later case.
    EXPECT_EQ(Dump(target->DataSet()), before);
  }
}

TEST_P(BackupTest, ABackupThatLacksRecordsFails) {
  auto columns = Columns();
  // A required first column could make Post refuse the record of NULLs built below.
  columns[0].required = false;
  auto source = GetParam().make(columns);
  Fill(source->DataSet(), 3);
  // A record of nothing but NULLs gives the copy nothing to post.
  source->DataSet().Append();
  source->DataSet().FieldByName("Nr")->SetAsInteger(4);
  source->DataSet().Post();
  source->DataSet().Edit();
  for (zetdb::TField* f : source->DataSet().Fields()) f->Clear();
  try {
    source->DataSet().Post();
  } catch (const std::exception&) {
    GTEST_SKIP() << "this kind of data set keeps no record without values";
  }
  // Three of the four records can be copied, but a partial backup counts as failed: the result is
  // 0 and no file is left behind.
  EXPECT_EQ(zetfw::BackupTable(&source->DataSet(), nullptr, File("part.cds"), true), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "part.cds"));
  ASSERT_EQ(fake_->calls().size(), 1u);
  EXPECT_EQ(fake_->calls()[0].dlg.type, zetgui::TMsgDlgType::mtError);
  EXPECT_EQ(fake_->calls()[0].dlg.text,
            u"Fehler Backup: " + File("part.cds") + u"\r\n1 von 4 Datens\u00E4tzen konnten nicht gesichert werden.");

  // A file that cannot be written: the error box names it, nothing is left.
  source->DataSet().Last();
  // With the empty record gone the other three can be copied, so the next failure comes from the
  // missing folders alone.
  source->DataSet().Delete();
  EXPECT_EQ(zetfw::BackupTable(&source->DataSet(), nullptr, File("no/such/folder.cds"), false), 0);
  ASSERT_EQ(fake_->calls().size(), 2u);
  EXPECT_EQ(fake_->calls()[1].dlg.text.substr(0, 15), u"Fehler Backup: ");
  source->DataSet().Close();
  // A closed data set also gives 0, but without a box: the count of calls stays at 2.
  EXPECT_EQ(zetfw::BackupTable(&source->DataSet(), nullptr, File("closed.cds"), true), 0);
  EXPECT_EQ(fake_->calls().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BackupTest, ::testing::ValuesIn(zettest::DataSetKinds()), zettest::KindName);

}  // namespace
