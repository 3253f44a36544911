// Editing: where inserts land, what post, cancel and delete leave current,
// the refusals, and that the cursor is on the visible record whenever a
// record is edited, posted or deleted.
#include <gtest/gtest.h>

#include "platform/dataset/db_error.h"
#include "tests/platform/dataset/db_test_util.h"

namespace zetdb {
namespace {

using testing::MakeReceipts;
using testing::Nr;

// Checks what editing does to the current record and to the order of the records. AllNr reads the
// Nr values from first to last; the walk moves the current record, so it remembers the place in a
// bookmark and returns there. Probe overrides the internal steps of the in-memory data set to note
// whether the cursor had been put on the visible record before an edit, post or delete. The other
// tests use the plain data set and cover positions, refusals, discarded edits and changes made
// through a second cursor.
std::vector<int> AllNr(TDataSet& ds) {
  std::vector<int> out;
  TBookmark b = ds.GetBookmark();
  for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(Nr(ds));
  // The bookmark is empty when there was no current record, and then there is no place to return
  // to.
  if (!b.empty()) ds.GotoBookmark(b);
  return out;
}

// A data set whose cursor a test can move behind the framework's back, as
// a lookup or a bookmark check inside a cursor would.
class Probe : public TMemoryDataSet {
 public:
  // Moves the underlying cursor to the last record while the visible record stays as it is.
  // Forgetting the buffer means that a later match can come only from a new InternalSetToRecord
  // call.
  void MoveCursorAway() {
    InternalLast();
    positioned_ = nullptr;
  }
  // The flags start as false, so a check also fails if the matching internal step was not reached.
  bool edit_on_active = false;
  bool delete_on_active = false;
  bool post_on_active = false;

 protected:
  void InternalSetToRecord(TRecordBuffer buffer) override {
    positioned_ = buffer;
    TMemoryDataSet::InternalSetToRecord(buffer);
  }
  void InternalEdit() override {
    // Compared before the base class does its work, because the cursor must be in place by the
    // time the step begins. The buffers are compared by address, not by content.
    edit_on_active = positioned_ == ActiveBuffer();
    TMemoryDataSet::InternalEdit();
  }
  void InternalPost() override {
    post_on_active = positioned_ == ActiveBuffer();
    TMemoryDataSet::InternalPost();
  }
  void InternalDelete() override {
    delete_on_active = positioned_ == ActiveBuffer();
    TMemoryDataSet::InternalDelete();
  }

 private:
  // Kept for comparison only; the data set owns the buffer.
  TRecordBuffer positioned_ = nullptr;
};

TEST(Editing, TheCursorIsOnTheVisibleRecordBeforeEachChange) {
  Probe ds;
  MakeReceipts(ds, 10);
  ds.MoveBy(4);
  ASSERT_EQ(Nr(ds), 5);

  ds.MoveCursorAway();
  ds.Edit();
  EXPECT_TRUE(ds.edit_on_active);
  ds.FieldByName("Name")->SetAsString("five");
  // Edit has just placed the cursor, so it is moved away again to make Post place it by itself.
  ds.MoveCursorAway();
  ds.Post();
  EXPECT_TRUE(ds.post_on_active);
  EXPECT_EQ(Nr(ds), 5);

  ds.MoveCursorAway();
  // The cursor stands on 10 while 5 is visible; the list below shows that 5 went and 10 stayed.
  ds.Delete();
  EXPECT_TRUE(ds.delete_on_active);
  EXPECT_EQ(Nr(ds), 6);
  EXPECT_EQ(AllNr(ds), (std::vector<int>{1, 2, 3, 4, 6, 7, 8, 9, 10}));
  ASSERT_TRUE(ds.Locate("Name", Variant("five"), 0) == false);
}

TEST(Editing, InsertGoesBeforeTheCurrentRecordAppendToTheEnd) {
  TMemoryDataSet ds;
  MakeReceipts(ds, 3);
  ds.Next();  // on 2
  ds.Insert();
  EXPECT_EQ(ds.RecNo(), -1);
  // The value 15 shows that the place counts and not the order of the numbers: the record lands
  // between 1 and 2 and becomes record 2.
  ds.FieldByName("Nr")->SetAsInteger(15);
  ds.Post();
  EXPECT_EQ(Nr(ds), 15);
  EXPECT_EQ(ds.RecNo(), 2);
  ds.Append();
  ds.FieldByName("Nr")->SetAsInteger(40);
  ds.Post();
  EXPECT_EQ(Nr(ds), 40);
  EXPECT_TRUE(ds.FieldByName("Name")->IsNull());
  EXPECT_EQ(AllNr(ds), (std::vector<int>{1, 15, 2, 3, 40}));

  // Cancelling an insert leaves the record that was current.
  ds.First();
  ds.Next();
  ds.Insert();
  ds.Cancel();
  EXPECT_EQ(Nr(ds), 15);
  EXPECT_EQ(ds.RecordCount(), 5);

  // Edit of an empty data set inserts.
  TMemoryDataSet empty;
  MakeReceipts(empty, 0);
  empty.Edit();
  EXPECT_EQ(empty.State(), dsInsert);
  empty.Cancel();
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(Editing, DeleteMovesToTheNextOrTheNewLast) {
  TMemoryDataSet ds;
  MakeReceipts(ds, 3);
  ds.Last();
  // There is no record after 3, so the one before it becomes current.
  ds.Delete();
  EXPECT_EQ(Nr(ds), 2);
  ds.First();
  ds.Delete();
  EXPECT_EQ(Nr(ds), 2);
  ds.Delete();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.Bof());
  try {
    ds.Delete();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Cannot perform this operation on an empty dataset");
  }
}

TEST(Editing, Refusals) {
  TMemoryDataSet ds;
  // The name appears in front of several messages below, as in "Receipts: ".
  ds.SetName("Receipts");
  MakeReceipts(ds, 2);
  try {
    ds.Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Receipts: Dataset not in edit or insert mode");
  }
  try {
    ds.FieldByName("Nr")->SetAsInteger(3);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Receipts: Dataset not in edit or insert mode");
  }
  ds.SetReadOnly(true);
  try {
    ds.Edit();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Receipts: Cannot modify a read-only dataset");
  }
  EXPECT_THROW(ds.Append(), EDatabaseError);
  ds.SetReadOnly(false);

  // A required field refuses the post and keeps the record being edited.
  ds.Edit();
  ds.FieldByName("Nr")->Clear();
  try {
    ds.Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'Nr' must have a value");
  }
  EXPECT_EQ(ds.State(), dsEdit);
  ds.Cancel();
  EXPECT_EQ(Nr(ds), 1);

  ds.Close();
  try {
    ds.Next();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Receipts: Cannot perform this operation on a closed dataset");
  }
}

TEST(Editing, ClosingDiscardsAPendingEdit) {
  TMemoryDataSet ds;
  MakeReceipts(ds, 2);
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("changed");
  // Close drops the pending change instead of posting it, so "N1" is read back.
  ds.Close();
  ds.Open();
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "N1");
  EXPECT_EQ(ds.RecordCount(), 2);
}

TEST(Editing, EditStartsFromTheStoredRecord) {
  TMemoryDataSet ds;
  MakeReceipts(ds, 2);
  {
    TMemoryDataSet other;
    // Both data sets now work on the same stored records, each with its own position and buffers.
    other.CloneCursor(ds);
    other.Edit();
    other.FieldByName("Name")->SetAsString("from other");
    other.Post();
  }
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "N1");  // not yet re-read
  // Edit reads the stored record again before the change begins, so it does not overwrite the
  // other cursor's post with old values.
  ds.Edit();
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "from other");
  ds.Cancel();

  // A record deleted elsewhere cannot be edited.
  {
    TMemoryDataSet other;
    other.CloneCursor(ds);
    other.Delete();
  }
  // The buffer of ds still shows the deleted record; the edit finds it gone and leaves the state
  // at browse.
  EXPECT_THROW(ds.Edit(), EDatabaseError);
  EXPECT_EQ(ds.State(), dsBrowse);
}

}  // namespace
}  // namespace zetdb
