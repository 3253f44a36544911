// Master-detail through the table component: a detail linked on two fields
// shows, for every master record, exactly the detail records a multimap of
// the same rows holds, also after inserts (which take the master's values)
// and deletes through the detail.
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dataset/data_source.h"
#include "platform/dataset/db_error.h"
#include "tests/engine/components/table_test_util.h"

namespace comptest {
namespace {

using zor::TZORTable;
using Key = std::pair<int, std::string>;

// Fills a master table and a detail table and keeps the same rows in memory, then checks what the
// linked detail shows against them. SetUp writes each row to the table and to masters_ or
// details_, so a test that changes the detail must make the same change in details_. Expected
// reads the memory side and Shown the table side, both sorted by number, so the order of the
// detail records is not part of the comparison.
class MasterDetailTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    TZORTable& kunden = Table("Kunden");
    kunden.FieldDefs().Add("K1", zetdb::ftInteger, 0, true);
    kunden.FieldDefs().Add("K2", zetdb::ftString, 10, true);
    kunden.IndexDefs().Add("PK", "K1;K2", zetdb::ixPrimary | zetdb::ixUnique);
    kunden.CreateTable();
    TZORTable& posten = Table("Posten");
    posten.FieldDefs().Add("Nr", zetdb::ftInteger, 0, true);
    posten.FieldDefs().Add("K1", zetdb::ftInteger);
    posten.FieldDefs().Add("K2", zetdb::ftString, 10);
    posten.IndexDefs().Add("PK", "Nr", zetdb::ixPrimary | zetdb::ixUnique);
    posten.IndexDefs().Add("ByKunde", "K1;K2", 0);
    posten.CreateTable();

    std::mt19937 rng(5);
    database_->StartTransaction();
    kunden.Open();
    // K1 runs from 0 to 49 and K2 from k0 to k3, so i = 7 gives (1, "k3"). The pairs are unique,
    // as the primary key demands.
    for (int i = 0; i < 200; ++i) {
      // Both fields matter: K1 repeats with different K2.
      masters_.emplace_back(i / 4, "k" + std::to_string(i % 4));
      kunden.Append();
      kunden.FieldByName("K1")->SetAsInteger(masters_.back().first);
      kunden.FieldByName("K2")->SetAsString(masters_.back().second);
      kunden.Post();
    }
    posten.Open();
    for (int nr = 1; nr <= 5000; ++nr) {
      // The key is a copy, so changing K2 below leaves masters_ alone. Every 50th record, 100 in
      // all, keeps a real K1 with a K2 no master has; a link that compared only K1 would wrongly
      // show it.
      Key key = masters_[rng() % masters_.size()];
      // Some detail records belong to no master.
      if (nr % 50 == 0) key.second = "none";
      // Records without a master are stored too, because the count at the end of the first test
      // includes them.
      details_.emplace(key, nr);
      posten.Append();
      posten.FieldByName("Nr")->SetAsInteger(nr);
      posten.FieldByName("K1")->SetAsInteger(key.first);
      posten.FieldByName("K2")->SetAsString(key.second);
      posten.Post();
    }
    database_->Commit();
    kunden.Close();
    posten.Close();
  }

  std::vector<int> Expected(const Key& key) const {
    std::vector<int> nrs;
    // A master without details gives an empty range and so an empty list.
    auto [from, to] = details_.equal_range(key);
    for (auto it = from; it != to; ++it) nrs.push_back(it->second);
    std::sort(nrs.begin(), nrs.end());
    return nrs;
  }

  static std::vector<int> Shown(TZORTable& detail) {
    std::vector<int> nrs = NrsOf(detail);
    std::sort(nrs.begin(), nrs.end());
    return nrs;
  }

  std::vector<Key> masters_;
  std::multimap<Key, int> details_;
};

TEST_F(MasterDetailTest, TheDetailFollowsEveryMoveOfTheMaster) {
  TZORTable& master = Table("Kunden");
  master.SetIndexName("PK");
  master.Open();
  zetdb::TDataSource source;
  source.SetDataSet(&master);
  TZORTable& detail = Table("Posten");
  detail.SetIndexName("ByKunde");
  detail.SetMasterSource(&source);
  detail.SetMasterFields("K1;K2");
  detail.Open();

  // Every master record, walking forward.
  size_t seen = 0;
  // Only the master is moved here; the detail has to follow by itself before each comparison.
  for (master.First(); !master.Eof(); master.Next()) {
    const Key key{master.FieldByName("K1")->AsInteger(), master.FieldByName("K2")->AsString()};
    ASSERT_EQ(Shown(detail), Expected(key)) << key.first << "/" << key.second;
    ++seen;
  }
  EXPECT_EQ(seen, 200u);

  // Inserts take the master's values; deletes leave the others alone.
  std::mt19937 rng(9);
  // The numbers start above the 5000 already used, so the unique key on Nr is not violated.
  int next_nr = 6000;
  for (int round = 0; round < 20; ++round) {
    const Key key = masters_[rng() % masters_.size()];
    ASSERT_TRUE(master.Locate("K1;K2", zetdb::Variant::Array({key.first, key.second}), 0));
    // K1 and K2 are read before anything is assigned to them, so their values can only come from
    // the link.
    detail.Append();
    EXPECT_EQ(detail.FieldByName("K1")->AsInteger(), key.first);
    EXPECT_EQ(detail.FieldByName("K2")->AsString(), key.second);
    detail.FieldByName("Nr")->SetAsInteger(next_nr);
    detail.Post();
    details_.emplace(key, next_nr++);
    // Even rounds delete the first record shown, which may be the one just added.
    if (round % 2 == 0 && !detail.IsEmpty()) {
      detail.First();
      const int gone = detail.FieldByName("Nr")->AsInteger();
      detail.Delete();
      // Several records can share a key, so the entry is found by its unique number. The loop must
      // end after the erase, which invalidates the iterator.
      for (auto it = details_.begin(); it != details_.end(); ++it)
        if (it->second == gone) {
          details_.erase(it);
          break;
        }
    }
    ASSERT_EQ(Shown(detail), Expected(key));
    // A neighbour master is untouched.
    master.Next();
    // If the located master was the last one, there is no neighbour to compare.
    if (!master.Eof()) {
      const Key other{master.FieldByName("K1")->AsInteger(), master.FieldByName("K2")->AsString()};
      ASSERT_EQ(Shown(detail), Expected(other));
    }
  }

  // Without its master the detail shows every record.
  detail.SetMasterSource(nullptr);
  // That is 5000 filled, 20 inserted and 10 deleted, so 5010 records, including those without a
  // master.
  EXPECT_EQ(detail.RecordCount(), static_cast<int>(details_.size()));
}

TEST_F(MasterDetailTest, ACircularLinkIsRefused) {
  TZORTable& master = Table("Kunden");
  TZORTable& detail = Table("Posten");
  zetdb::TDataSource master_source, detail_source;
  master_source.SetDataSet(&master);
  detail_source.SetDataSet(&detail);
  detail.SetMasterSource(&master_source);
  // The detail already follows the master, so this assignment would close the circle. Neither
  // table has been opened or created by this test itself.
  EXPECT_THROW(master.SetMasterSource(&detail_source), zetdb::EDatabaseError);
}

}  // namespace
}  // namespace comptest
