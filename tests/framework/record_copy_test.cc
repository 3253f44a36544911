// Record copy over every kind of data set: CopyRecs with counts, keys and
// refused records, CopyRec and DupRec.
#include <gtest/gtest.h>

#include "framework/dataset_command.h"
#include "framework/field_access.h"
#include "framework/record_copy.h"
#include "platform/text/codepage.h"
#include "tests/framework/dataset_kinds.h"

namespace {

using zetdb::TDataSet;
using zettest::AllNr;
using zettest::CurrentNr;

class RecordCopyTest : public ::testing::TestWithParam<zettest::DataSetKind> {
 protected:
  void SetUp() override {
    zetfw::ResetDBModForTesting();
    source_ = GetParam().make(zettest::ReceiptColumns());
    target_ = GetParam().make(zettest::ReceiptColumns());
    zettest::AddReceipts(src(), 3);
  }
  void TearDown() override { zetfw::ResetDBModForTesting(); }
  TDataSet& src() { return source_->DataSet(); }
  TDataSet& dst() { return target_->DataSet(); }

  // Name of each record of the target, in order.
  std::vector<std::u16string> TargetNames() {
    std::vector<std::u16string> out;
    for (dst().First(); !dst().Eof(); dst().Next()) out.push_back(zetfw::FldStr(&dst(), u"Name"));
    return out;
  }

  std::unique_ptr<zettest::TestTable> source_, target_;
};

TEST_P(RecordCopyTest, CountsFromTheFirstOrTheCurrentRecord) {
  struct Case {
    int start;  // Nr of the source's current record
    int count;
    int posted;
    std::vector<int> copied;
  } cases[] = {
      {2, 0, 3, {1, 2, 3}},
      {2, 1, 1, {2}},
      {2, 2, 2, {2, 3}},
      {2, 5, 2, {2, 3}},  // the source ends first: its last record is not copied again
      {3, 1, 1, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.count);
    auto target = GetParam().make(zettest::ReceiptColumns());
    for (src().First(); CurrentNr(src()) != c.start;) src().Next();
    EXPECT_EQ(zetfw::CopyRecs(&src(), &target->DataSet(), u"", u"", c.count), c.posted);
    EXPECT_EQ(AllNr(target->DataSet()), c.copied);
    EXPECT_EQ(CurrentNr(src()), c.start);  // the source returns to its record
  }
  // Every value arrives, the memo with its line break.
  ASSERT_EQ(zetfw::CopyRecs(&src(), &dst(), u"*", u"", 0), 3);
  for (src().First(), dst().First(); !src().Eof(); src().Next(), dst().Next()) {
    for (zetdb::TField* f : src().Fields()) {
      EXPECT_EQ(dst().FieldByName(f->FieldName())->Value(), f->Value()) << f->FieldName();
    }
  }
}

TEST_P(RecordCopyTest, OneRecordLeftUnposted) {
  src().Next();
  EXPECT_EQ(zetfw::CopyRecs(&src(), &dst(), u"Nr;Name", u"", -1), 0);
  EXPECT_EQ(dst().State(), zetdb::dsInsert);
  EXPECT_EQ(zetfw::FldStr(&dst(), u"Name"), u"Kunde 2");
  EXPECT_TRUE(dst().FieldByName("Betrag")->IsNull());
  dst().Post();
  // Nothing listed that the target can take: no record is left behind.
  EXPECT_EQ(zetfw::CopyRecs(&src(), &dst(), u"Zz", u"", -1), 0);
  EXPECT_EQ(dst().State(), zetdb::dsBrowse);
  EXPECT_EQ(AllNr(dst()), std::vector<int>{2});
}

TEST_P(RecordCopyTest, KeysEditMatchingRecords) {
  for (int nr : {2, 9}) {
    dst().Append();
    dst().FieldByName("Nr")->SetAsInteger(nr);
    dst().FieldByName("Name")->SetAsString("alt");
    dst().Post();
  }
  EXPECT_EQ(zetfw::CopyRecs(&src(), &dst(), u"Nr,Name,Betrag->Total,MwSt=19", u"Nr", 0), 3);
  EXPECT_EQ(AllNr(dst()), (std::vector<int>{2, 9, 1, 3}));
  EXPECT_EQ(TargetNames(), (std::vector<std::u16string>{u"Kunde 2", u"alt", u"Kunde 1", u"Kunde 3"}));
  dst().First();
  EXPECT_EQ(zetfw::FldFloat(&dst(), u"Total"), 21.0);  // Betrag of Nr 2
  EXPECT_EQ(zetfw::FldFloat(&dst(), u"MwSt"), 19.0);
  EXPECT_TRUE(dst().FieldByName("Betrag")->IsNull());

  // Two keys: only a record equal in both is edited.
  EXPECT_EQ(zetfw::CopyRecs(&src(), &dst(), u"Nr;Name;Datum", u"Nr;Name", 0), 3);
  EXPECT_EQ(AllNr(dst()), (std::vector<int>{2, 9, 1, 3}));
  // An unchanged record is not posted again.
  EXPECT_EQ(zetfw::CopyRecs(&src(), &dst(), u"Nr;Name", u"Nr", 0), 0);
  EXPECT_TRUE(zetfw::DBMod().DBErrors.empty());
}

TEST_P(RecordCopyTest, RefusedRecordsAreCancelledAndListed) {
  // The target needs a Nr; the source's second record has none.
  auto loose = GetParam().make({{"Nr", zetdb::ftInteger}, {"Name", zetdb::ftString, 40}});
  TDataSet& free_src = loose->DataSet();
  for (int nr : {1, 0, 3}) {
    free_src.Append();
    if (nr != 0) free_src.FieldByName("Nr")->SetAsInteger(nr);
    free_src.FieldByName("Name")->SetAsString("n" + std::to_string(nr));
    free_src.Post();
  }
  zetfw::DBMod().DBErrors = {u"vorher"};
  EXPECT_EQ(zetfw::CopyRecs(&free_src, &dst(), u"", u"", 0), 2);
  EXPECT_EQ(AllNr(dst()), (std::vector<int>{1, 3}));
  ASSERT_EQ(zetfw::DBMod().DBErrors.size(), 2u);
  EXPECT_NE(zetfw::DBMod().DBErrors[1].find(u"Nr"), std::u16string::npos);
  EXPECT_EQ(dst().State(), zetdb::dsBrowse);
}

TEST_P(RecordCopyTest, ReadOnlyAndAutoIncrementFieldsAreLeftToTheTarget) {
  auto counted = GetParam().make({{"Id", zetdb::ftAutoInc}, {"Nr", zetdb::ftInteger}, {"Name", zetdb::ftString, 40}});
  TDataSet& t = counted->DataSet();
  t.FieldByName("Name")->SetReadOnly(true);
  auto with_id = GetParam().make({{"Id", zetdb::ftInteger}, {"Nr", zetdb::ftInteger}, {"Name", zetdb::ftString, 40}});
  TDataSet& s = with_id->DataSet();
  s.Append();
  s.FieldByName("Id")->SetAsInteger(77);
  s.FieldByName("Nr")->SetAsInteger(5);
  s.FieldByName("Name")->SetAsString("x");
  s.Post();
  EXPECT_EQ(zetfw::CopyRecs(&s, &t, u"*", u"", 0), 1);
  t.First();
  EXPECT_NE(zetfw::FldInt(&t, u"Id"), 77);
  EXPECT_EQ(zetfw::FldInt(&t, u"Nr"), 5);
  EXPECT_TRUE(t.FieldByName("Name")->IsNull());
}

TEST_P(RecordCopyTest, DupRecAndCopyRec) {
  src().Next();
  // The duplicate of a receipt: every value but the number, left unposted.
  EXPECT_EQ(zetfw::DupRec(&src(), u"*,-Nr"), 6);
  EXPECT_EQ(src().State(), zetdb::dsInsert);
  EXPECT_TRUE(src().FieldByName("Nr")->IsNull());
  EXPECT_EQ(zetfw::FldStr(&src(), u"Name"), u"Kunde 2");
  EXPECT_EQ(zetfw::FldStr(&src(), u"Bezeichnung"), u"Zeile 1\r\nZeile 2");
  EXPECT_EQ(zetfw::FldFloat(&src(), u"Betrag"), 21.0);
  src().FieldByName("Nr")->SetAsInteger(4);
  src().Post();
  EXPECT_EQ(AllNr(src()), (std::vector<int>{1, 2, 3, 4}));

  // Fixed values and renamed fields; the new record goes after the last
  // one unless NewRecMode says insert.
  src().First();
  zetfw::DBMod().NewRecMode = u"ins";
  EXPECT_EQ(zetfw::CopyRec(&src(), &src(), u"Nr=8;Name->Bezeichnung;Name=neu;Zz"), 3);
  EXPECT_EQ(zetfw::FldStr(&src(), u"Bezeichnung"), u"Kunde 1");
  EXPECT_EQ(zetfw::FldStr(&src(), u"Name"), u"neu");
  src().Post();
  const std::vector<int> after_copy =
      GetParam().insert_keeps_position ? std::vector<int>{8, 1, 2, 3, 4} : std::vector<int>{1, 2, 3, 4, 8};
  EXPECT_EQ(AllNr(src()), after_copy);

  // Only a read-only field listed: an empty new record and 0.
  src().FieldByName("Name")->SetReadOnly(true);
  EXPECT_EQ(zetfw::DupRec(&src(), u"Name"), 0);
  EXPECT_EQ(src().State(), zetdb::dsInsert);
  EXPECT_TRUE(src().FieldByName("Name")->IsNull());
  src().Cancel();
  dst().Close();
  EXPECT_EQ(zetfw::CopyRec(&src(), &dst(), u"*"), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordCopyTest, ::testing::ValuesIn(zettest::DataSetKinds()), zettest::KindName);

}  // namespace
