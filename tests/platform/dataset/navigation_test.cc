// Navigation over the ring of record buffers: Bof/Eof, RecNo, the window a
// grid-like link sees, bookmarks, and Resync and Refresh after another
// cursor on the same table inserted and deleted records.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/dataset/db_error.h"
#include "tests/platform/dataset/db_test_util.h"

namespace zetdb {
namespace {

using testing::MakeReceipts;
using testing::Nr;
using testing::WindowLink;

std::vector<int> Range(int from, int to) {
  std::vector<int> v(static_cast<size_t>(to - from + 1));
  std::iota(v.begin(), v.end(), from);
  return v;
}

class Navigation : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeReceipts(ds, 1000);
    source.SetDataSet(&ds);
    link.SetDataSource(&source);
    ds.First();
  }

  TMemoryDataSet ds;
  TDataSource source;
  WindowLink link{10};
};

TEST_F(Navigation, EmptyDataSetIsAtBothEnds) {
  TMemoryDataSet empty;
  MakeReceipts(empty, 0);
  EXPECT_TRUE(empty.Bof());
  EXPECT_TRUE(empty.Eof());
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.RecordCount(), 0);
  EXPECT_EQ(empty.RecNo(), -1);
  empty.Next();
  EXPECT_TRUE(empty.Eof());
  EXPECT_TRUE(empty.FieldByName("Nr")->IsNull());
}

TEST_F(Navigation, BofEofAndRecNoThroughTheWindow) {
  EXPECT_TRUE(ds.Bof());
  EXPECT_FALSE(ds.Eof());
  EXPECT_EQ(ds.RecordCount(), 1000);
  EXPECT_EQ(link.RecordCount(), 10);
  EXPECT_EQ(link.Window(), Range(1, 10));

  // Moving inside the window does not scroll it.
  for (int i = 0; i < 9; ++i) ds.Next();
  EXPECT_FALSE(ds.Bof());
  EXPECT_EQ(ds.RecNo(), 10);
  EXPECT_EQ(link.ActiveRecord(), 9);
  EXPECT_EQ(link.Window(), Range(1, 10));

  // One more scrolls it by one.
  link.scrolls.clear();
  ds.Next();
  EXPECT_EQ(Nr(ds), 11);
  EXPECT_EQ(link.ActiveRecord(), 9);
  EXPECT_EQ(link.Window(), Range(2, 11));
  EXPECT_EQ(link.scrolls, std::vector<int>{1});

  ds.Last();
  EXPECT_TRUE(ds.Eof());
  EXPECT_FALSE(ds.Bof());
  EXPECT_EQ(Nr(ds), 1000);
  EXPECT_EQ(ds.RecNo(), 1000);
  EXPECT_EQ(link.Window(), Range(991, 1000));

  // Next on the last record sets nothing but Eof and stays.
  EXPECT_EQ(ds.MoveBy(1), 0);
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(Nr(ds), 1000);

  // Prior leaves Eof; Prior at the first record sets Bof.
  ds.Prior();
  EXPECT_FALSE(ds.Eof());
  EXPECT_EQ(Nr(ds), 999);
  ds.First();
  ds.Prior();
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(Nr(ds), 1);

  // MoveBy beyond the end stops on the last record with Eof.
  EXPECT_EQ(ds.MoveBy(5000), 999);
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.MoveBy(-500), -500);
  EXPECT_EQ(Nr(ds), 500);
  EXPECT_EQ(ds.RecNo(), 500);
}

TEST_F(Navigation, WalkingForwardVisitsEveryRecordOnce) {
  int count = 0, expected = 1;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    ASSERT_EQ(Nr(ds), expected++);
    ++count;
  }
  EXPECT_EQ(count, 1000);
  count = 0;
  for (ds.Last(); !ds.Bof(); ds.Prior()) ++count;
  EXPECT_EQ(count, 1000);
}

TEST_F(Navigation, RecNoAssignmentCentresTheWindow) {
  ds.SetRecNo(500);
  EXPECT_EQ(Nr(ds), 500);
  EXPECT_EQ(link.ActiveRecord(), 4);
  EXPECT_EQ(link.Window(), Range(496, 505));
  ds.SetRecNo(5000);  // out of range: ignored
  EXPECT_EQ(Nr(ds), 500);
}

TEST_F(Navigation, BookmarksReturnAndCompare) {
  ds.MoveBy(500);
  ASSERT_EQ(Nr(ds), 501);
  TBookmark b501 = ds.GetBookmark();
  ds.Last();
  TBookmark b1000 = ds.GetBookmark();
  ds.GotoBookmark(b501);
  EXPECT_EQ(Nr(ds), 501);
  EXPECT_EQ(link.ActiveRecord(), 4);  // centred
  EXPECT_EQ(link.Window(), Range(497, 506));
  EXPECT_LT(ds.CompareBookmarks(b501, b1000), 0);
  EXPECT_GT(ds.CompareBookmarks(b1000, b501), 0);
  EXPECT_EQ(ds.CompareBookmarks(b501, b501), 0);
  EXPECT_LT(ds.CompareBookmarks({}, b501), 0);
  EXPECT_GT(ds.CompareBookmarks(b501, {}), 0);
  EXPECT_TRUE(ds.BookmarkValid(b501));
  ds.FreeBookmark(b501);
  EXPECT_TRUE(b501.empty());
  ds.GotoBookmark(b501);  // an empty bookmark is ignored
  EXPECT_EQ(Nr(ds), 501);
  EXPECT_THROW(ds.GotoBookmark(TBookmark{1, 2}), EDatabaseError);
}

TEST_F(Navigation, RefreshShowsChangesMadeThroughAnotherCursor) {
  ds.SetRecNo(501);
  ASSERT_EQ(link.Window(), Range(497, 506));
  TBookmark b502;
  {
    TMemoryDataSet other;
    other.CloneCursor(ds);
    // Delete 502 (in the window) and 900 (outside it), insert a record in
    // front of 10.
    ASSERT_TRUE(other.Locate("Nr", Variant(502), 0));
    b502 = other.GetBookmark();
    other.Delete();
    ASSERT_TRUE(other.Locate("Nr", Variant(900), 0));
    other.Delete();
    ASSERT_TRUE(other.Locate("Nr", Variant(10), 0));
    other.Insert();
    other.FieldByName("Nr")->SetAsInteger(-10);
    other.Post();
  }
  // The window still shows what it read.
  EXPECT_EQ(link.Window(), Range(497, 506));
  ds.Refresh();
  EXPECT_EQ(Nr(ds), 501);
  EXPECT_EQ(ds.RecNo(), 502);
  EXPECT_EQ(ds.RecordCount(), 999);
  std::vector<int> window = Range(497, 507);
  window.erase(window.begin() + 5);  // 502 is gone
  EXPECT_EQ(link.Window(), window);
  EXPECT_FALSE(ds.BookmarkValid(b502));
  EXPECT_THROW(ds.GotoBookmark(b502), EDatabaseError);
  EXPECT_EQ(Nr(ds), 501);
}

TEST_F(Navigation, ContinuesPastRecordsDeletedUnderTheWindow) {
  ds.SetRecNo(501);
  ASSERT_EQ(link.Window(), Range(497, 506));
  {
    TMemoryDataSet other;
    other.CloneCursor(ds);
    // The record in the window's last buffer, and the active record itself.
    for (int nr : {506, 501}) {
      ASSERT_TRUE(other.Locate("Nr", Variant(nr), 0));
      other.Delete();
    }
  }
  // Without a refresh, scrolling beyond the window's end continues after the
  // deleted last record.
  for (int i = 0; i < 5; ++i) ds.Next();
  EXPECT_EQ(Nr(ds), 506);  // the buffer still holds what it read
  ds.Next();
  EXPECT_EQ(Nr(ds), 507);
  ds.Next();
  EXPECT_EQ(Nr(ds), 508);

  // Refreshing around a record that vanished falls to its successor.
  ds.SetRecNo(500);
  ASSERT_EQ(Nr(ds), 500);
  {
    TMemoryDataSet other;
    other.CloneCursor(ds);
    ASSERT_TRUE(other.Locate("Nr", Variant(500), 0));
    other.Delete();
  }
  ds.Refresh();
  EXPECT_EQ(Nr(ds), 502);
}

TEST_F(Navigation, BufferCountFollowsTheLinks) {
  WindowLink wide(25);
  wide.SetDataSource(&source);
  EXPECT_EQ(wide.RecordCount(), 25);
  EXPECT_EQ(link.RecordCount(), 10);
  wide.SetDataSource(nullptr);
  EXPECT_EQ(link.RecordCount(), 10);
  ds.MoveBy(40);
  link.SetBufferCount(3);
  EXPECT_EQ(link.RecordCount(), 3);
  EXPECT_EQ(Nr(ds), 41);
  std::vector<int> w = link.Window();
  EXPECT_NE(std::find(w.begin(), w.end(), 41), w.end());
}

}  // namespace
}  // namespace zetdb
