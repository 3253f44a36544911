// The order of a data set's events (and of its data source's) for each
// operation, against the order the framework's handlers rely on.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dataset/db_error.h"
#include "tests/platform/dataset/dataset_event_cases.h"
#include "tests/platform/dataset/db_test_util.h"

namespace zetdb {
namespace {

using testing::EventLog;
using testing::MakeReceipts;

// Runs the shared case table on the in-memory data set and then checks event behaviour that needs
// its own handlers or starting data: opening without records, filtering, the answers of an error
// handler, and disabled controls. Each test fills a data set through MakeReceipts, which leaves it
// open on the first record, and attaches its handlers afterwards so that the filling goes
// unnoticed.
TEST(DataSetEvents, OrderOfEveryOperation) {
  const std::vector<testing::Case> cases = testing::DataSetEventCases();
  for (const testing::Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new data set for each case keeps the records and state left by one action out of the next.
    TMemoryDataSet ds;
    MakeReceipts(ds, 3);
    TDataSource source;
    source.SetDataSet(&ds);
    c.setup(ds);
    EventLog log(ds, source);
    c.action(ds);
    EXPECT_EQ(log.events, c.expected);
  }
}

TEST(DataSetEvents, OpeningAnEmptyDataSetDoesNotScroll) {
  TMemoryDataSet ds;
  MakeReceipts(ds, 0);
  // MakeReceipts leaves the data set open, so it has to be closed before the logged Open can do
  // anything.
  ds.Close();
  TDataSource source;
  source.SetDataSet(&ds);
  EventLog log(ds, source);
  ds.Open();
  // Unlike the "Open" case of the table, there is no AfterScroll, because there is no record to
  // arrive on.
  EXPECT_EQ(log.events, (std::vector<std::string>{"BeforeOpen", "State:browse", "DataChange", "AfterOpen"}));
}

TEST(DataSetEvents, FilterHandlerSeesEachRecordInFilterState) {
  TMemoryDataSet ds;
  MakeReceipts(ds, 4);
  std::vector<int> seen;
  ds.SetOnFilterRecord([&](TDataSet* d, bool& accept) {
    EXPECT_EQ(d->State(), dsFilter);
    seen.push_back(d->FieldByName("Nr")->AsInteger());
    // Of 1, 2, 3 and 4 this keeps 2 and 4, so the count becomes 2 and the current record moves
    // from 1 to 2.
    accept = seen.back() % 2 == 0;
  });
  ds.SetFiltered(true);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.FieldByName("Nr")->AsInteger(), 2);
  // Refresh asks the handler again; switching the filter off shows all.
  seen.clear();
  ds.Refresh();
  EXPECT_EQ(seen.size(), 4u);
  ds.SetFiltered(false);
  EXPECT_EQ(ds.RecordCount(), 4);
}

TEST(DataSetEvents, ErrorHandlerCanRetryOrAbort) {
  TMemoryDataSet ds;
  MakeReceipts(ds, 1);
  int calls = 0;
  ds.OnPostError = [&](TDataSet* d, const std::exception& e, TDataAction& action) {
    ++calls;
    EXPECT_STREQ(e.what(), "Field 'Nr' must have a value");
    // Supply the value and retry once; the second post succeeds.
    d->FieldByName("Nr")->SetAsInteger(99);
    // The retry can pass only because Nr was filled first; calls staying at 1 shows that the
    // handler was not needed again.
    action = daRetry;
  };
  ds.Append();
  ds.Post();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.FieldByName("Nr")->AsInteger(), 99);

  ds.OnPostError = [](TDataSet*, const std::exception&, TDataAction& action) { action = daAbort; };
  ds.Append();
  // The abort answer turns the refusal into EAbort and leaves the new record pending, hence the
  // Cancel below.
  EXPECT_THROW(ds.Post(), EAbort);
  EXPECT_EQ(ds.State(), dsInsert);
  ds.Cancel();
}

TEST(DataSetEvents, DisabledControlsHearOneChangeWhenEnabled) {
  TMemoryDataSet ds;
  MakeReceipts(ds, 5);
  TDataSource source;
  source.SetDataSet(&ds);
  testing::WindowLink link(3);
  link.SetDataSource(&source);
  int data_changes = 0;
  source.OnDataChange = [&](TDataSource*, TField*) { ++data_changes; };
  // The calls nest: after two disables the first enable still reports nothing, and the second
  // reports one change for all four operations.
  ds.DisableControls();
  ds.DisableControls();
  ds.Next();
  ds.Last();
  ds.Edit();
  ds.Cancel();
  EXPECT_TRUE(ds.ControlsDisabled());
  ds.EnableControls();
  EXPECT_EQ(data_changes, 0);
  ds.EnableControls();
  EXPECT_FALSE(ds.ControlsDisabled());
  EXPECT_EQ(data_changes, 1);
}

}  // namespace
}  // namespace zetdb
