// The order of a data set's events (and of its data source's) for each
// operation, against the order the framework's handlers rely on.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dataset/db_error.h"
#include "tests/platform/dataset/db_test_util.h"

namespace zetdb {
namespace {

using testing::MakeReceipts;

const char* StateName(TDataSetState s) {
  switch (s) {
    case dsInactive: return "inactive";
    case dsBrowse: return "browse";
    case dsEdit: return "edit";
    case dsInsert: return "insert";
    default: return "other";
  }
}

class EventLog {
 public:
  EventLog(TMemoryDataSet& ds, TDataSource& source) {
    auto log = [this](const char* name) { return [this, name](TDataSet*) { events.push_back(name); }; };
    ds.BeforeOpen = log("BeforeOpen");
    ds.AfterOpen = log("AfterOpen");
    ds.BeforeClose = log("BeforeClose");
    ds.AfterClose = log("AfterClose");
    ds.BeforeInsert = log("BeforeInsert");
    ds.AfterInsert = log("AfterInsert");
    ds.BeforeEdit = log("BeforeEdit");
    ds.AfterEdit = log("AfterEdit");
    ds.BeforePost = log("BeforePost");
    ds.AfterPost = log("AfterPost");
    ds.BeforeCancel = log("BeforeCancel");
    ds.AfterCancel = log("AfterCancel");
    ds.BeforeDelete = log("BeforeDelete");
    ds.AfterDelete = log("AfterDelete");
    ds.BeforeScroll = log("BeforeScroll");
    ds.AfterScroll = log("AfterScroll");
    ds.BeforeRefresh = log("BeforeRefresh");
    ds.AfterRefresh = log("AfterRefresh");
    ds.OnNewRecord = log("OnNewRecord");
    ds.OnPostError = [this](TDataSet*, const std::exception&, TDataAction&) { events.push_back("OnPostError"); };
    source.OnStateChange = [this](TDataSource* s) { events.push_back(std::string("State:") + StateName(s->State())); };
    source.OnDataChange = [this](TDataSource*, TField* f) {
      events.push_back(f != nullptr ? "DataChange:" + f->FieldName() : std::string("DataChange"));
    };
  }

  std::vector<std::string> events;
};

struct Case {
  const char* name;
  std::function<void(TMemoryDataSet&)> setup;
  std::function<void(TMemoryDataSet&)> action;
  std::vector<std::string> expected;
};

TEST(DataSetEvents, OrderOfEveryOperation) {
  auto nothing = [](TMemoryDataSet&) {};
  const std::vector<Case> cases = {
      {"Close", nothing, [](TMemoryDataSet& ds) { ds.Close(); }, {"BeforeClose", "State:inactive", "AfterClose"}},
      {"Open", [](TMemoryDataSet& ds) { ds.Close(); }, [](TMemoryDataSet& ds) { ds.Open(); },
       {"BeforeOpen", "State:browse", "DataChange", "AfterOpen", "AfterScroll"}},
      {"Next", nothing, [](TMemoryDataSet& ds) { ds.Next(); }, {"BeforeScroll", "DataChange", "AfterScroll"}},
      {"Next at Eof", [](TMemoryDataSet& ds) { ds.Last(); ds.Next(); }, [](TMemoryDataSet& ds) { ds.Next(); },
       {"BeforeScroll"}},
      {"First", [](TMemoryDataSet& ds) { ds.Last(); }, [](TMemoryDataSet& ds) { ds.First(); },
       {"BeforeScroll", "DataChange", "AfterScroll"}},
      {"Append", nothing, [](TMemoryDataSet& ds) { ds.Append(); },
       {"BeforeInsert", "BeforeScroll", "State:insert", "OnNewRecord", "DataChange", "AfterInsert", "AfterScroll"}},
      {"Insert", nothing, [](TMemoryDataSet& ds) { ds.Insert(); },
       {"BeforeInsert", "BeforeScroll", "State:insert", "OnNewRecord", "DataChange", "AfterInsert", "AfterScroll"}},
      {"Field change while inserting", [](TMemoryDataSet& ds) { ds.Append(); },
       [](TMemoryDataSet& ds) { ds.FieldByName("Nr")->SetAsInteger(7); }, {"DataChange:Nr"}},
      {"Post of an insert",
       [](TMemoryDataSet& ds) {
         ds.Append();
         ds.FieldByName("Nr")->SetAsInteger(7);
       },
       [](TMemoryDataSet& ds) { ds.Post(); }, {"BeforePost", "State:browse", "DataChange", "AfterPost"}},
      {"Edit", nothing, [](TMemoryDataSet& ds) { ds.Edit(); },
       {"BeforeEdit", "State:edit", "DataChange", "AfterEdit"}},
      {"Post of an edit",
       [](TMemoryDataSet& ds) {
         ds.Edit();
         ds.FieldByName("Name")->SetAsString("x");
       },
       [](TMemoryDataSet& ds) { ds.Post(); }, {"BeforePost", "State:browse", "DataChange", "AfterPost"}},
      {"Cancel of an edit", [](TMemoryDataSet& ds) { ds.Edit(); }, [](TMemoryDataSet& ds) { ds.Cancel(); },
       {"BeforeCancel", "State:browse", "DataChange", "AfterCancel"}},
      {"Cancel of an insert", [](TMemoryDataSet& ds) { ds.Insert(); }, [](TMemoryDataSet& ds) { ds.Cancel(); },
       {"BeforeCancel", "BeforeScroll", "State:browse", "DataChange", "AfterCancel", "AfterScroll"}},
      {"Next posts a changed record first",
       [](TMemoryDataSet& ds) {
         ds.Edit();
         ds.FieldByName("Name")->SetAsString("y");
       },
       [](TMemoryDataSet& ds) { ds.Next(); },
       {"BeforePost", "State:browse", "DataChange", "AfterPost", "BeforeScroll", "DataChange", "AfterScroll"}},
      {"Next cancels an unchanged edit", [](TMemoryDataSet& ds) { ds.Edit(); },
       [](TMemoryDataSet& ds) { ds.Next(); },
       {"BeforeCancel", "State:browse", "DataChange", "AfterCancel", "BeforeScroll", "DataChange", "AfterScroll"}},
      {"Delete", nothing, [](TMemoryDataSet& ds) { ds.Delete(); },
       {"BeforeDelete", "BeforeScroll", "DataChange", "AfterDelete", "AfterScroll"}},
      {"Delete while inserting cancels", [](TMemoryDataSet& ds) { ds.Append(); },
       [](TMemoryDataSet& ds) { ds.Delete(); },
       {"BeforeCancel", "BeforeScroll", "State:browse", "DataChange", "AfterCancel", "AfterScroll"}},
      {"Refresh", nothing, [](TMemoryDataSet& ds) { ds.Refresh(); }, {"BeforeRefresh", "DataChange", "AfterRefresh"}},
      {"Filtered switched on",
       [](TMemoryDataSet& ds) {
         ds.SetOnFilterRecord([](TDataSet* d, bool& accept) {
           accept = d->FieldByName("Nr")->AsInteger() != 2;
         });
       },
       [](TMemoryDataSet& ds) { ds.SetFiltered(true); }, {"BeforeScroll", "DataChange", "AfterScroll"}},
      {"Post refused by a required field",
       [](TMemoryDataSet& ds) { ds.Append(); },
       [](TMemoryDataSet& ds) { EXPECT_THROW(ds.Post(), EDatabaseError); },
       {"BeforePost", "OnPostError"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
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
  ds.Close();
  TDataSource source;
  source.SetDataSet(&ds);
  EventLog log(ds, source);
  ds.Open();
  EXPECT_EQ(log.events, (std::vector<std::string>{"BeforeOpen", "State:browse", "DataChange", "AfterOpen"}));
}

TEST(DataSetEvents, FilterHandlerSeesEachRecordInFilterState) {
  TMemoryDataSet ds;
  MakeReceipts(ds, 4);
  std::vector<int> seen;
  ds.SetOnFilterRecord([&](TDataSet* d, bool& accept) {
    EXPECT_EQ(d->State(), dsFilter);
    seen.push_back(d->FieldByName("Nr")->AsInteger());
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
    action = daRetry;
  };
  ds.Append();
  ds.Post();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.FieldByName("Nr")->AsInteger(), 99);

  ds.OnPostError = [](TDataSet*, const std::exception&, TDataAction& action) { action = daAbort; };
  ds.Append();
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
