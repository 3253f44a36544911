// Components (ownership, names, notifications), field definitions and
// index definitions with the search for an index over given fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dataset/component.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/index_defs.h"
#include "tests/platform/dataset/db_test_util.h"

namespace zetdb {
namespace {

// Checks how components own and notify each other, how an index is found for a list of fields, and
// how field definitions become fields. Watcher writes the notifications it receives and its own
// destruction into a string list that belongs to the test, so the list has to outlive the
// component. CountingDataSet supplies a fixed set of index definitions and counts how often they
// are read or reported as changed. The closing tests cover an open that is put off during loading
// and the provider defaults of a data set without SQL.
class Watcher : public TComponent {
 public:
  explicit Watcher(TComponent* owner, std::vector<std::string>* log) : TComponent(owner), log_(log) {}
  // Runs before the base class destructor, so the component's name can still be read.
  ~Watcher() override { log_->push_back("destroyed " + Name()); }

 protected:
  void Notification(TComponent* c, TOperation op) override {
    // The base class handles the notification first, so its own bookkeeping is done before the
    // entry is written.
    TComponent::Notification(c, op);
    log_->push_back(Name() + (op == opInsert ? " saw insert of " : " saw removal of ") + c->Name());
  }

 private:
  // Not owned; several watchers may write to the same list, which then shows their entries in
  // order.
  std::vector<std::string>* log_;
};

TEST(Component, OwnershipNamesAndNotifications) {
  std::vector<std::string> log;
  auto* form = new Watcher(nullptr, &log);
  form->SetName("Form");
  auto* a = new Watcher(form, &log);
  a->SetName("A");
  // B gets its name before it gets an owner, so the insert notification can carry the name. A
  // component constructed with an owner has no name yet at that moment.
  auto* b = new Watcher(nullptr, &log);
  b->SetName("B");
  // Hands B over to the form, which from then on destroys it together with A.
  form->InsertComponent(b);
  EXPECT_EQ(form->ComponentCount(), 2);
  EXPECT_EQ(form->FindComponent("b"), b);
  EXPECT_EQ(b->Owner(), form);
  // The owner and the siblings hear of a new component.
  EXPECT_NE(std::find(log.begin(), log.end(), "A saw insert of B"), log.end());

  auto* c = new Watcher(form, &log);
  try {
    // Names are compared without regard to case, so "a" collides with A. The refused component
    // stays alive and can be named again.
    c->SetName("a");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "A component named a already exists");
  }
  EXPECT_THROW(c->SetName("1x"), EDatabaseError);
  c->SetName("C");

  // Free notification reaches a component outside the owner.
  std::vector<std::string> outside_log;
  // Has no owner in common with C, so it hears of the removal only because of the FreeNotification
  // call.
  Watcher outside(nullptr, &outside_log);
  outside.SetName("Outside");
  outside.FreeNotification(c);
  // Drops the earlier entries, so the removal found below must come from this delete.
  log.clear();
  delete c;
  EXPECT_EQ(form->ComponentCount(), 2);
  EXPECT_NE(std::find(outside_log.begin(), outside_log.end(), "Outside saw removal of C"), outside_log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "A saw removal of C"), log.end());

  log.clear();
  delete form;  // takes A and B with it
  EXPECT_NE(std::find(log.begin(), log.end(), "destroyed A"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "destroyed B"), log.end());
}

TEST(Component, DataSetOwnsItsDefaultFieldsOnly) {
  // Lives on the heap so that it can be deleted while the form and its field still exist.
  auto* ds = new TMemoryDataSet();
  testing::MakeReceipts(*ds, 1);
  EXPECT_TRUE(ds->DefaultFields());
  EXPECT_EQ(ds->FieldCount(), 4);
  ds->Close();
  EXPECT_EQ(ds->FieldCount(), 0);  // default fields go with the cursor

  TComponent form;
  // One persistent field is enough to stop the data set from making default fields, so only one of
  // the four columns has a field after Open.
  TField* persistent = ds->FieldDefs()[0].CreateField(&form);
  ds->Open();
  EXPECT_FALSE(ds->DefaultFields());
  EXPECT_EQ(ds->FieldCount(), 1);
  delete ds;
  EXPECT_EQ(persistent->DataSet(), nullptr);  // detached, still alive
  EXPECT_EQ(form.ComponentCount(), 1);
}

class CountingDataSet : public TMemoryDataSet {
 public:
  int updates = 0;
  int def_changes = 0;
  void DefChanged(const void*) override { ++def_changes; }
  // Clearing first lets the method run again: index names must be unique, so a second pass over a
  // filled list would fail on "ByNr".
  void UpdateIndexDefs() override {
    ++updates;
    IndexDefs().Clear();
    IndexDefs().Add("ByNr", "Nr", ixPrimary | ixUnique);
    IndexDefs().Add("ByDatumNr", "Datum;Nr", 0);
    IndexDefs().Add("NameDesc", "Name", ixDescending);
    IndexDefs().Add("NameExpr", "Name", ixExpression);
    IndexDefs().Add("NameCI", "Name", ixCaseInsensitive);
  }
};

TEST(IndexDefs, FindIndexForFields) {
  CountingDataSet ds;
  ds.SetName("Tab");
  TIndexDefs& defs = ds.IndexDefs();
  // An index fits when the wanted fields are its leading ones, whole and in order: "Datum" finds
  // "Datum;Nr", while "Dat" and "Nr;Datum" find nothing. For "Name" the descending and the
  // expression index are passed over. A case-insensitive index also serves a search that did not
  // ask for one, but "Nr" with that wish finds nothing.
  struct Case {
    const char* fields;
    bool case_insensitive;
    const char* index;  // nullptr: none
  } cases[] = {
      {"Nr", false, "ByNr"},          {"nr", false, "ByNr"},       {"Datum;Nr", false, "ByDatumNr"},
      {"Datum", false, "ByDatumNr"},  {"Dat", false, nullptr},     {"Name", false, "NameCI"},
      {"Nr", true, nullptr},          {"Name", true, "NameCI"},    {"Betrag", false, nullptr},
      {"Nr;Datum", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    TIndexDef* found = defs.GetIndexForFields(c.fields, c.case_insensitive);
    if (c.index == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->Name(), c.index);
    }
  }
  EXPECT_EQ(ds.updates, 1);  // read once, then up to date
  EXPECT_EQ(defs.FindIndexForFields("Datum").Name(), "ByDatumNr");
  try {
    defs.FindIndexForFields("Betrag");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Tab: No index for fields 'Betrag'");
  }
  try {
    defs.Find("zz");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Tab: Index 'zz' not found");
  }
  // Differs from "ByNr" only in case and is therefore refused as a duplicate.
  EXPECT_THROW(defs.Add("bynr", "X", 0), EDatabaseError);

  // Collects the definitions that carry the given option in a new list owned by the caller. ByNr
  // is also unique and still counts as primary; option 0 selects all five.
  std::unique_ptr<TIndexDefs> keys = GetIndexDefs(defs, ixPrimary);
  ASSERT_EQ(keys->Count(), 1);
  EXPECT_EQ(keys->Items(0).Name(), "ByNr");
  EXPECT_EQ(GetIndexDefs(defs, 0)->Count(), 5);
  // Marks the definitions as out of date; without this, Update would have no reason to read them a
  // second time.
  defs.SetUpdated(false);
  defs.Update();
  EXPECT_EQ(ds.updates, 2);
  EXPECT_EQ(ds.def_changes, 0);  // the data set's own updates are not changes

  // Changes from outside are reported; reading the structure at open is not.
  ds.FieldDefs().Add("Nr", ftInteger);
  EXPECT_EQ(ds.def_changes, 1);
  ds.CreateDataSet();
  EXPECT_EQ(ds.def_changes, 1);
  ds.IndexDefs().Add("X", "Nr", 0);
  EXPECT_EQ(ds.def_changes, 2);
}

TEST(FieldDefs, ListAndFieldCreation) {
  TMemoryDataSet ds;
  TFieldDefs& defs = ds.FieldDefs();
  defs.Add("Nr", ftInteger, 0, true);
  defs.Add("Name", ftString, 30);
  EXPECT_EQ(defs.Find("name").FieldNo(), 2);
  // The two escapes are the lower and upper case of the same umlaut in a single-byte code page.
  // The search must treat them as equal, yet keep them apart from a plain "o".
  defs.Add("H\xF6he", ftFloat);
  EXPECT_EQ(defs.IndexOf("H\xD6HE"), 2);
  EXPECT_EQ(defs.IndexOf("Hohe"), -1);
  defs.Delete(2);
  EXPECT_TRUE(defs[0].Required());
  EXPECT_THROW(defs.Find("x"), EDatabaseError);
  EXPECT_THROW(defs.Add("", ftString, 1), EDatabaseError);
  EXPECT_THROW(defs.Items(5), EDatabaseError);
  TFieldDefs copy(nullptr);
  copy.Assign(defs);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy[1].Size(), 30);

  TComponent owner;
  TField* f = defs[1].CreateField(&owner);
  EXPECT_EQ(f->ClassName(), "TStringField");
  EXPECT_EQ(f->Size(), 30);
  EXPECT_EQ(f->DataSet(), &ds);
  // No field class belongs to this type, so the definition can be listed but not turned into a
  // field.
  defs.Add("Bad", ftCursor);
  EXPECT_THROW(defs[2].CreateField(&owner), EDatabaseError);
  defs.Delete(2);
  defs.Add("Big", ftString, 40000);
  EXPECT_THROW(defs[2].CreateField(&owner), EDatabaseError);
  defs.Delete(2);
  // The field made from a definition is a persistent field of the data set.
  ds.CreateDataSet();
  // Only "Name" was turned into a field, so "Nr" stays a column without one.
  EXPECT_EQ(ds.FieldCount(), 1);
  EXPECT_EQ(ds.Fields()[0], f);
}

}  // namespace
}  // namespace zetdb

namespace zetdb {
namespace {

TEST(Component, DataSetOpensWhenLoadingEnds) {
  TMemoryDataSet ds;
  testing::MakeReceipts(ds, 2);
  // Closing keeps the stored records, so both are there again after the delayed open.
  ds.Close();
  ds.SetLoading(true);
  ds.Open();  // only remembered while loading
  EXPECT_FALSE(ds.Active());
  ds.Loaded();
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(ds.RecordCount(), 2);
}

TEST(Component, ProviderDefaultsOfADataSetWithoutSql) {
  TMemoryDataSet ds;
  ds.SetName("Mem");
  EXPECT_FALSE(ds.PSIsSQLBased());
  EXPECT_EQ(ds.PSGetQuoteChar(), "\"");
  EXPECT_EQ(ds.PSGetDefaultOrder(), nullptr);
  try {
    ds.PSExecuteStatement("delete from t", nullptr);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Mem: SQL not supported: TMemoryDataSet");
  }
  EXPECT_THROW(ds.PSExecute(), EDatabaseError);
}

}  // namespace
}  // namespace zetdb
