// The order of a data set's events (and of its data source's) for each
// operation, against the class library's documented order: a table of
// cases any data set can run (the in-memory one and the engine's table).
//
// Each case starts from an open data set of the receipt columns (Nr
// required integer, Name, Betrag, Datum) with three records, on the first.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/db_error.h"

namespace zetdb::testing {

// Pairs data set operations with the exact events they must raise, as a table that a test loop can
// run on a TDataSet. The loop applies a case's setup, then constructs EventLog, which puts its own
// handlers on the data set and the data source, then runs the action and compares the recorded
// strings with the expected ones. Attaching the log after the setup keeps the setup's events out
// of the comparison. Entries are compared as plain text, so the words returned here must match
// those in the table.
inline const char* StateName(TDataSetState s) {
  switch (s) {
    case dsInactive: return "inactive";
    case dsBrowse: return "browse";
    case dsEdit: return "edit";
    case dsInsert: return "insert";
    default: return "other";
  }
}

// The handlers capture the address of this object, so a copied or moved log would not receive the
// events raised later.
class EventLog {
 public:
  EventLog(TDataSet& ds, TDataSource& source) {
    // Builds one handler per event name. The name is kept as a pointer, which works because string
    // literals live as long as the program.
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
    // The action is left as it came in, so the default outcome applies and the original exception
    // still reaches the caller of Post.
    ds.OnPostError = [this](TDataSet*, const std::exception&, TDataAction&) { events.push_back("OnPostError"); };
    // The state is read while the event runs, so an entry such as "State:insert" also proves that
    // the state had changed before the event was raised.
    source.OnStateChange = [this](TDataSource* s) { events.push_back(std::string("State:") + StateName(s->State())); };
    // A null field means that the record as a whole changed; otherwise the field's name is added,
    // as in "DataChange:Nr".
    source.OnDataChange = [this](TDataSource*, TField* f) {
      events.push_back(f != nullptr ? "DataChange:" + f->FieldName() : std::string("DataChange"));
    };
  }

  std::vector<std::string> events;
};

// The setup brings the data set into the state that the action needs, and only the action's events
// belong in the expected list.
struct Case {
  const char* name;
  std::function<void(TDataSet&)> setup;
  std::function<void(TDataSet&)> action;
  std::vector<std::string> expected;
};

inline std::vector<Case> DataSetEventCases() {
  auto nothing = [](TDataSet&) {};
  // Inserting leaves the current record, so it scrolls, and cancelling the insert scrolls back;
  // editing and cancelling an edit stay on the record and do not. A Next that finds Eof already
  // set gets as far as BeforeScroll and moves nothing.
  return {
      {"Close", nothing, [](TDataSet& ds) { ds.Close(); }, {"BeforeClose", "State:inactive", "AfterClose"}},
      {"Open", [](TDataSet& ds) { ds.Close(); }, [](TDataSet& ds) { ds.Open(); },
       {"BeforeOpen", "State:browse", "DataChange", "AfterOpen", "AfterScroll"}},
      {"Next", nothing, [](TDataSet& ds) { ds.Next(); }, {"BeforeScroll", "DataChange", "AfterScroll"}},
      {"Next at Eof", [](TDataSet& ds) { ds.Last(); ds.Next(); }, [](TDataSet& ds) { ds.Next(); },
       {"BeforeScroll"}},
      {"First", [](TDataSet& ds) { ds.Last(); }, [](TDataSet& ds) { ds.First(); },
       {"BeforeScroll", "DataChange", "AfterScroll"}},
      {"Append", nothing, [](TDataSet& ds) { ds.Append(); },
       {"BeforeInsert", "BeforeScroll", "State:insert", "OnNewRecord", "DataChange", "AfterInsert", "AfterScroll"}},
      {"Insert", nothing, [](TDataSet& ds) { ds.Insert(); },
       {"BeforeInsert", "BeforeScroll", "State:insert", "OnNewRecord", "DataChange", "AfterInsert", "AfterScroll"}},
      {"Field change while inserting", [](TDataSet& ds) { ds.Append(); },
       [](TDataSet& ds) { ds.FieldByName("Nr")->SetAsInteger(7); }, {"DataChange:Nr"}},
      {"Post of an insert",
       [](TDataSet& ds) {
         // Nr is a required field, so without a value the post would be refused as in the last
         // case.
         ds.Append();
         ds.FieldByName("Nr")->SetAsInteger(7);
       },
       [](TDataSet& ds) { ds.Post(); }, {"BeforePost", "State:browse", "DataChange", "AfterPost"}},
      {"Edit", nothing, [](TDataSet& ds) { ds.Edit(); },
       {"BeforeEdit", "State:edit", "DataChange", "AfterEdit"}},
      {"Post of an edit",
       [](TDataSet& ds) {
         ds.Edit();
         ds.FieldByName("Name")->SetAsString("x");
       },
       [](TDataSet& ds) { ds.Post(); }, {"BeforePost", "State:browse", "DataChange", "AfterPost"}},
      {"Cancel of an edit", [](TDataSet& ds) { ds.Edit(); }, [](TDataSet& ds) { ds.Cancel(); },
       {"BeforeCancel", "State:browse", "DataChange", "AfterCancel"}},
      {"Cancel of an insert", [](TDataSet& ds) { ds.Insert(); }, [](TDataSet& ds) { ds.Cancel(); },
       {"BeforeCancel", "BeforeScroll", "State:browse", "DataChange", "AfterCancel", "AfterScroll"}},
      {"Next posts a changed record first",
       [](TDataSet& ds) {
         // Assigning a field marks the record as modified, and that is why Next posts it; the
         // following case edits without assigning and gets a cancel instead.
         ds.Edit();
         ds.FieldByName("Name")->SetAsString("y");
       },
       [](TDataSet& ds) { ds.Next(); },
       {"BeforePost", "State:browse", "DataChange", "AfterPost", "BeforeScroll", "DataChange", "AfterScroll"}},
      {"Next cancels an unchanged edit", [](TDataSet& ds) { ds.Edit(); },
       [](TDataSet& ds) { ds.Next(); },
       {"BeforeCancel", "State:browse", "DataChange", "AfterCancel", "BeforeScroll", "DataChange", "AfterScroll"}},
      {"Delete", nothing, [](TDataSet& ds) { ds.Delete(); },
       {"BeforeDelete", "BeforeScroll", "DataChange", "AfterDelete", "AfterScroll"}},
      {"Delete while inserting cancels", [](TDataSet& ds) { ds.Append(); },
       [](TDataSet& ds) { ds.Delete(); },
       {"BeforeCancel", "BeforeScroll", "State:browse", "DataChange", "AfterCancel", "AfterScroll"}},
      {"Refresh", nothing, [](TDataSet& ds) { ds.Refresh(); }, {"BeforeRefresh", "DataChange", "AfterRefresh"}},
      {"Filtered switched on",
       [](TDataSet& ds) {
         // The handler is installed while filtering is still off, so the logged events come from
         // the switch alone. Of the records 1, 2 and 3 it rejects 2.
         ds.SetOnFilterRecord([](TDataSet* d, bool& accept) {
           accept = d->FieldByName("Nr")->AsInteger() != 2;
         });
       },
       [](TDataSet& ds) { ds.SetFiltered(true); }, {"BeforeScroll", "DataChange", "AfterScroll"}},
      {"Post refused by a required field",
       [](TDataSet& ds) { ds.Append(); },
       [](TDataSet& ds) { EXPECT_THROW(ds.Post(), EDatabaseError); },
       {"BeforePost", "OnPostError"}},
  };
}

}  // namespace zetdb::testing
