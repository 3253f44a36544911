// Master-detail between two in-memory data sets through a data source and
// the master data link.
#include <gtest/gtest.h>

#include "platform/dataset/db_error.h"
#include "tests/platform/dataset/db_test_util.h"

namespace zetdb {
namespace {

class MasterDetail : public ::testing::Test {
 protected:
  void SetUp() override {
    master.SetName("Master");
    master.FieldDefs().Add("Nr", ftInteger);
    master.FieldDefs().Add("Name", ftString, 10);
    master.CreateDataSet();
    for (int nr : {1, 2, 3}) {
      master.Append();
      master.FieldByName("Nr")->SetAsInteger(nr);
      master.FieldByName("Name")->SetAsString("M" + std::to_string(nr));
      master.Post();
    }
    master.First();
    master_source.SetDataSet(&master);

    detail.SetName("Detail");
    detail.FieldDefs().Add("MNr", ftInteger);
    detail.FieldDefs().Add("Pos", ftInteger);
    detail.CreateDataSet();
    for (auto [m, pos] : {std::pair{2, 1}, std::pair{1, 1}, std::pair{2, 2}, std::pair{1, 2}, std::pair{2, 3}}) {
      detail.Append();
      detail.FieldByName("MNr")->SetAsInteger(m);
      detail.FieldByName("Pos")->SetAsInteger(pos);
      detail.Post();
    }
    detail.Close();
    detail.SetIndexFieldNames("MNr;Pos");
    detail.SetMasterSource(&master_source);
    detail.SetMasterFields("Nr");
    detail.Open();
    detail_source.SetDataSet(&detail);
  }

  std::vector<std::pair<int, int>> Rows() {
    std::vector<std::pair<int, int>> out;
    for (detail.First(); !detail.Eof(); detail.Next()) {
      out.emplace_back(detail.FieldByName("MNr")->AsInteger(), detail.FieldByName("Pos")->AsInteger());
    }
    return out;
  }

  TMemoryDataSet master, detail;
  TDataSource master_source, detail_source;
};

using Pairs = std::vector<std::pair<int, int>>;

TEST_F(MasterDetail, DetailFollowsTheMaster) {
  EXPECT_EQ(Rows(), (Pairs{{1, 1}, {1, 2}}));
  master.Next();
  EXPECT_EQ(Rows(), (Pairs{{2, 1}, {2, 2}, {2, 3}}));
  EXPECT_EQ(detail.RecordCount(), 3);
  master.Next();
  EXPECT_TRUE(detail.IsEmpty());
  EXPECT_TRUE(detail.Bof() && detail.Eof());
  master.First();
  EXPECT_EQ(Rows(), (Pairs{{1, 1}, {1, 2}}));
}

TEST_F(MasterDetail, NewDetailRecordsTakeTheMasterKey) {
  master.Last();
  int seen_key = 0;
  detail.OnNewRecord = [&](TDataSet* d) { seen_key = d->FieldByName("MNr")->AsInteger(); };
  detail.Append();
  EXPECT_EQ(seen_key, 3);
  detail.FieldByName("Pos")->SetAsInteger(1);
  detail.Post();
  EXPECT_EQ(Rows(), (Pairs{{3, 1}}));
  // A pending detail edit is posted before the master moves on.
  detail.Edit();
  detail.FieldByName("Pos")->SetAsInteger(9);
  master.First();
  EXPECT_EQ(detail.State(), dsBrowse);
  master.Last();
  EXPECT_EQ(Rows(), (Pairs{{3, 9}}));
}

TEST_F(MasterDetail, KeyChangeDisabledControlsAndClosing) {
  // Changing the master's key field moves the detail at once.
  master.Edit();
  master.FieldByName("Nr")->SetAsInteger(2);
  EXPECT_EQ(detail.RecordCount(), 3);
  master.Cancel();
  EXPECT_EQ(detail.RecordCount(), 2);

  // While the master's controls are disabled the detail stays; enabling
  // catches up.
  master.DisableControls();
  master.Next();
  EXPECT_EQ(detail.RecordCount(), 2);
  master.EnableControls();
  EXPECT_EQ(detail.RecordCount(), 3);

  // Closing the master lifts the range.
  master.Close();
  EXPECT_EQ(detail.RecordCount(), 5);
  master.Open();
  EXPECT_EQ(detail.RecordCount(), 2);

  // Links to a master that is gone are dropped without harm.
  detail.SetMasterFields("");
  EXPECT_EQ(detail.RecordCount(), 5);
}

TEST_F(MasterDetail, CircularLinksAreRefused) {
  try {
    master.SetMasterSource(&detail_source);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Master: Circular datalinks are not allowed");
  }
  EXPECT_TRUE(detail.IsLinkedTo(&master_source) == false);
  EXPECT_TRUE(master.IsLinkedTo(&detail_source));
  // The detail's own master source cannot show the detail.
  EXPECT_THROW(master_source.SetDataSet(&detail), EDatabaseError);
  EXPECT_EQ(master_source.DataSet(), &master);
  EXPECT_EQ(detail.GetDataSource(), &master_source);
}

TEST_F(MasterDetail, MasterLinkReportsItsFields) {
  TMasterDataLink link(&detail);
  int changes = 0, disables = 0;
  link.OnMasterChange = [&](TMasterDataLink*) { ++changes; };
  link.OnMasterDisable = [&](TMasterDataLink*) { ++disables; };
  link.SetDataSource(&master_source);
  link.SetFieldNames("Nr;Name");
  ASSERT_EQ(link.Fields().size(), 2u);
  EXPECT_EQ(link.Fields()[1], master.FieldByName("Name"));
  const int before = changes;
  master.Next();
  EXPECT_GT(changes, before);
  master.Close();
  EXPECT_TRUE(link.Fields().empty());
  EXPECT_GE(disables, 1);
  master.Open();
  EXPECT_THROW(link.SetFieldNames("Nr;Zz"), EDatabaseError);
  EXPECT_TRUE(link.Fields().empty());
}

}  // namespace
}  // namespace zetdb

namespace zetdb {
namespace {

TEST(Links, DataSetsSourcesAndLinksGoInAnyOrder) {
  // The data set dies first: its source and the source's link go inactive.
  auto source = std::make_unique<TDataSource>();
  testing::WindowLink link(4);
  {
    TMemoryDataSet ds;
    testing::MakeReceipts(ds, 3);
    source->SetDataSet(&ds);
    link.SetDataSource(source.get());
    EXPECT_TRUE(link.Active());
  }
  EXPECT_EQ(source->DataSet(), nullptr);
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(source->State(), dsInactive);

  // The source dies first: its links are left without source.
  auto ds = std::make_unique<TMemoryDataSet>();
  testing::MakeReceipts(*ds, 3);
  source->SetDataSet(ds.get());
  EXPECT_TRUE(link.Active());
  source.reset();
  EXPECT_EQ(link.DataSource(), nullptr);
  EXPECT_FALSE(link.Active());

  // A master that dies before its detail.
  auto master = std::make_unique<TMemoryDataSet>();
  testing::MakeReceipts(*master, 3);
  TDataSource master_source;
  master_source.SetDataSet(master.get());
  ds->SetMasterSource(&master_source);
  ds->SetMasterFields("Nr");
  ds->SetIndexFieldNames("Nr");
  EXPECT_EQ(ds->RecordCount(), 1);
  master.reset();
  EXPECT_EQ(ds->RecordCount(), 3);
  ds.reset();
}

}  // namespace
}  // namespace zetdb
