// The data module over documents kept in the process and over document
// files of the engine: a new document and its schema, receipt numbering
// from the counter row, and the VAT and totals of a receipt in both VAT
// modes with and without the 0.05 rounding.
#include "app/data_module.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include "app/engine_receipt_database.h"
#include "framework/folders.h"
#include "framework/settings.h"
#include "platform/dataset/field.h"
#include "platform/text/calendar.h"
#include "tests/fakes/memory_receipt_database.h"
#include "tests/framework/framework_fixture.h"

namespace zetapp {
namespace {

enum class Backend { kMemory, kEngine };

// A document whose schema script fails halfway: the first three tables
// are made, the fourth has a column type nobody knows.
class BrokenScriptDatabase : public TReceiptDatabase {
 public:
  explicit BrokenScriptDatabase(std::unique_ptr<TReceiptDatabase> inner) : inner_(std::move(inner)) {}
  WideString DatabaseFileName() const override { return inner_->DatabaseFileName(); }
  void SetDatabaseFileName(const WideString& name) override { inner_->SetDatabaseFileName(name); }
  bool Connected() const override { return inner_->Connected(); }
  bool Exists() const override { return inner_->Exists(); }
  void Open() override { inner_->Open(); }
  void Close() override { inner_->Close(); }
  void CreateDatabase() override { inner_->CreateDatabase(); }
  void DeleteDatabase() override { inner_->DeleteDatabase(); }
  void ExecSQL(std::string_view script) override {
    std::string broken(script.substr(0, script.find("CREATE TABLE Zettelon")));
    broken += "CREATE TABLE Zettelon (\n  Nr INTEGER NOT NULL,\n  Datum DATUM NOT NULL\n);\n";
    inner_->ExecSQL(broken);
  }
  void CompactDatabase() override { inner_->CompactDatabase(); }
  std::unique_ptr<TDataSet> NewTable(std::string_view table, std::string_view index) override {
    return inner_->NewTable(table, index);
  }

 private:
  std::unique_ptr<TReceiptDatabase> inner_;
};

class DataModuleTest : public zettest::FrameworkFixture, public testing::WithParamInterface<Backend> {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    TMemoryReceiptDatabase::ResetDocumentsForTesting();
  }
  void TearDown() override {
    modules_.clear();
    TMemoryReceiptDatabase::ResetDocumentsForTesting();
    FrameworkFixture::TearDown();
  }

  std::unique_ptr<TReceiptDatabase> NewDatabase() const {
    if (GetParam() == Backend::kEngine) return std::make_unique<TEngineReceiptDatabase>();
    return std::make_unique<TMemoryReceiptDatabase>();
  }

  // A data module started the way the program starts it.
  Tdbm& Start(std::unique_ptr<TReceiptDatabase> database = nullptr) {
    // The program makes its folders before the data module opens the document.
    zetfw::SetFolders(true);
    if (database == nullptr) database = NewDatabase();
    modules_.push_back(std::make_unique<Tdbm>(std::move(database)));
    SetDbm(modules_.back().get());
    modules_.back()->DataModuleCreate();
    return *modules_.back();
  }

  static int Counter(Tdbm& m) {
    m.aBeleg()->Refresh();
    return m.aBeleg()->FieldByName("Nr")->AsInteger();
  }
  static void SetCounter(Tdbm& m, const zetdb::Variant& value) {
    m.aBeleg()->Edit();
    m.aBeleg()->FieldByName("Nr")->SetValue(value);
    m.aBeleg()->Post();
  }
  // The company's VAT mode (NULL when `mode` < 0) and rounding switch.
  static void SetCompany(Tdbm& m, int mode, bool round05) {
    TDataSet* f = m.aFirma();
    f->Edit();
    if (mode < 0) {
      f->FieldByName("MwStArt")->Clear();
    } else {
      f->FieldByName("MwStArt")->SetAsInteger(mode);
    }
    f->FieldByName("Rund5")->SetAsBoolean(round05);
    f->Post();
  }

  std::vector<std::unique_ptr<Tdbm>> modules_;
};

TEST_P(DataModuleTest, NewDocumentHasTheFourEmptyTablesAndNumbersFromOne) {
  Tdbm& m = Start();
  EXPECT_EQ(m.ZorDatabase1().DatabaseFileName(), zetfw::Library().DocFolder + u"zettelon.vt2");
  EXPECT_TRUE(m.ZorDatabase1().Connected());
  for (TDataSet* t : {m.aFirma(), m.aMwst(), m.aZettelon()}) {
    EXPECT_TRUE(t->Active());
    EXPECT_EQ(t->RecordCount(), 0) << t->Name();
  }
  // The schema as the script gives it.
  TDataSet* z = m.aZettelon();
  for (const char* name : {"Nr", "Datum", "Name", "Bezeichnung", "Betrag", "MwSt", "Total"}) {
    EXPECT_NE(z->FindField(name), nullptr) << name;
  }
  EXPECT_TRUE(z->FieldByName("Nr")->Required());
  EXPECT_TRUE(z->FieldByName("Betrag")->Required());

  // First receipt 1 with today's date, the counter at 2; the second gets 2.
  z->Append();
  EXPECT_EQ(z->FieldByName("Nr")->AsInteger(), 1);
  EXPECT_EQ(z->FieldByName("Datum")->AsDateTime(), zet::Today());
  EXPECT_EQ(Counter(m), 2);
  z->FieldByName("Betrag")->SetAsFloat(10);
  z->Post();
  z->Append();
  EXPECT_EQ(z->FieldByName("Nr")->AsInteger(), 2);
  // Cancelling does not give the number back.
  z->Cancel();
  z->Append();
  EXPECT_EQ(z->FieldByName("Nr")->AsInteger(), 3);
  z->Cancel();
  EXPECT_EQ(Counter(m), 4);
  EXPECT_EQ(z->RecordCount(), 1);
}

// A failed creation leaves no half-made document behind: the error
// reaches the caller (the program shows it), and the next start creates
// the document whole.
TEST_P(DataModuleTest, AFailedSchemaScriptLeavesNoDocumentBehind) {
  const std::u16string file = zetfw::Library().DocFolder + u"zettelon.vt2";
  EXPECT_ANY_THROW(Start(std::make_unique<BrokenScriptDatabase>(NewDatabase())));
  EXPECT_FALSE(modules_.back()->ZorDatabase1().Connected());
  EXPECT_FALSE(modules_.back()->ZorDatabase1().Exists());
  if (GetParam() == Backend::kEngine) {
    EXPECT_FALSE(std::filesystem::exists(zet::WideToUtf8(file)));
  }
  modules_.clear();

  Tdbm& m = Start();
  EXPECT_EQ(m.ZorDatabase1().DatabaseFileName(), file);
  EXPECT_TRUE(m.aZettelon()->Active());
  EXPECT_TRUE(m.aMwst()->Active());
  m.aZettelon()->Append();
  EXPECT_EQ(m.aZettelon()->FieldByName("Nr")->AsInteger(), 1);
  m.aZettelon()->Cancel();
}

TEST_P(DataModuleTest, SettingsKeyNamesTheDocumentAndReopeningFindsItsReceipts) {
  const std::u16string file = zettest::W(dir_ / "other.vt2");
  zetfw::IniWrite({}, u"DBFile", file);
  {
    Tdbm& m = Start();
    EXPECT_EQ(m.ZorDatabase1().DatabaseFileName(), file);
    for (double amount : {5.0, 7.0}) {
      m.aZettelon()->Append();
      m.aZettelon()->FieldByName("Betrag")->SetAsFloat(amount);
      m.aZettelon()->Post();
    }
    modules_.clear();
  }
  Tdbm& m = Start();
  // Opened on the last receipt by date and number.
  EXPECT_EQ(m.aZettelon()->RecordCount(), 2);
  EXPECT_EQ(m.aZettelon()->FieldByName("Nr")->AsInteger(), 2);
  EXPECT_EQ(Counter(m), 3);
}

TEST_P(DataModuleTest, CounterValuesGiveTheNextNumber) {
  struct Case {
    zetdb::Variant counter;
    int number;
    int stored;
  } cases[] = {
      {zetdb::Variant(), 1, 2},
      {zetdb::Variant(0), 1, 2},
      {zetdb::Variant(57), 57, 58},
      {zetdb::Variant(-3), -3, -2},
  };
  Tdbm& m = Start();
  for (const Case& c : cases) {
    SetCounter(m, c.counter);
    EXPECT_EQ(NextNr(), c.number);
    EXPECT_EQ(Counter(m), c.stored);
    EXPECT_EQ(m.aBeleg()->State(), zetdb::dsBrowse);
  }
  // A document whose counter row is gone: the numbering inserts it again.
  m.aBeleg()->Delete();
  EXPECT_EQ(m.aBeleg()->RecordCount(), 0);
  EXPECT_EQ(NextNr(), 1);
  EXPECT_EQ(Counter(m), 2);
  EXPECT_EQ(m.aBeleg()->RecordCount(), 1);
}

TEST_P(DataModuleTest, CounterAtTheEndOfItsRangeFailsWithoutWrappingOrStayingInEdit) {
  Tdbm& m = Start();
  SetCounter(m, zetdb::Variant(INT_MAX));
  EXPECT_ANY_THROW(NextNr());
  EXPECT_EQ(m.aBeleg()->State(), zetdb::dsBrowse);
  EXPECT_EQ(Counter(m), INT_MAX);
  // The receipt that asked for the number is not made.
  EXPECT_ANY_THROW(m.aZettelon()->Append());
  EXPECT_NE(m.aZettelon()->State(), zetdb::dsInsert);
}

TEST_P(DataModuleTest, TwoModulesOnOneDocumentDrawDistinctNumbers) {
  Tdbm& a = Start();
  Tdbm& b = Start();
  std::set<int> numbers;
  for (int i = 0; i < 20; ++i) {
    Tdbm& m = i % 2 == 0 ? a : b;
    m.aZettelon()->Append();
    numbers.insert(m.aZettelon()->FieldByName("Nr")->AsInteger());
    m.aZettelon()->FieldByName("Betrag")->SetAsFloat(1);
    m.aZettelon()->Post();
  }
  EXPECT_EQ(numbers.size(), 20u);
  EXPECT_EQ(*numbers.rbegin(), 20);
  EXPECT_EQ(Counter(a), 21);
}

// A receipt saved with a number at or above the counter, by whichever
// instance, moves the counter past it: the other instance's next number is
// new. A number below it, and an unchanged one, leave it alone; so does a
// save the counter cannot follow (past its range), which is refused.
TEST_P(DataModuleTest, AReceiptSavedAtOrAboveTheCounterMovesItPast) {
  Tdbm& a = Start();
  Tdbm& b = Start();
  SetCounter(a, zetdb::Variant(7));
  struct Case {
    int nr;       // the number the receipt is saved with (0: the one it drew)
    int counter;  // the counter afterwards
  } cases[] = {{0, 8}, {3, 9}, {9, 10}, {20, 21}, {21, 22}, {0, 23}};
  TDataSet* z = a.aZettelon();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nr);
    z->Append();
    if (c.nr != 0) z->FieldByName("Nr")->SetAsInteger(c.nr);
    z->FieldByName("Betrag")->SetAsFloat(1);
    z->Post();
    EXPECT_EQ(Counter(b), c.counter);
  }
  // A receipt changed to a number above the counter.
  z->Edit();
  z->FieldByName("Nr")->SetAsInteger(50);
  z->Post();
  b.aZettelon()->Append();
  EXPECT_EQ(b.aZettelon()->FieldByName("Nr")->AsInteger(), 51);
  b.aZettelon()->Cancel();

  // A counter row that is gone is made again past the number.
  a.aBeleg()->Refresh();
  a.aBeleg()->Delete();
  z->Edit();
  z->FieldByName("Nr")->SetAsInteger(60);
  z->Post();
  EXPECT_EQ(Counter(b), 61);

  z->Edit();
  z->FieldByName("Nr")->SetAsInteger(INT_MAX);
  EXPECT_ANY_THROW(z->Post());
  z->Cancel();
  EXPECT_EQ(Counter(b), 61);
  EXPECT_EQ(a.aBeleg()->State(), zetdb::dsBrowse);
}

// Net, VAT and gross of one receipt, and the Total stored when it is saved.
TEST_P(DataModuleTest, VatAndTotals) {
  struct Case {
    int mode;  // company field MwStArt; -1 NULL
    bool round05;
    double amount;
    double rate;  // NaN: NULL
    double netto, mwst, brutto;
  } cases[] = {
      // Amounts include VAT; the 0.05 rounding never applies to them.
      {0, false, 100.00, 8.1, 92.51, 7.49, 100.00},
      {0, true, 100.00, 8.1, 92.51, 7.49, 100.00},
      {-1, false, 100.00, 8.1, 92.51, 7.49, 100.00},
      {0, false, 21.62, 8.1, 20.00, 1.62, 21.62},
      // Amounts exclude VAT.
      {1, false, 20.00, 8.1, 20.00, 1.62, 21.62},
      {1, true, 20.00, 8.1, 20.00, 1.60, 21.60},
      {1, true, 12.35, 8.1, 12.35, 1.00, 13.35},
      {1, false, 99.99, 19, 99.99, 19.00, 118.99},
      // No VAT: gross = net = amount whatever the mode.
      {0, false, 50.00, 0, 50.00, 0, 50.00},
      {1, true, 50.00, 0, 50.00, 0, 50.00},
      {1, false, 50.00, 0.0009, 50.00, 0, 50.00},
      {0, false, 50.00, -0.0009, 50.00, 0, 50.00},
      {0, false, 50.00, NAN, 50.00, 0, 50.00},
      // An inclusive rate of -100 % has no share to divide out.
      {0, false, 50.00, -100, 50.00, 0, 50.00},
      // Rate 100 inclusive: half of the amount.
      {0, false, 50.00, 100, 25.00, 25.00, 50.00},
  };
  Tdbm& m = Start();
  m.aFirma()->Append();
  m.aFirma()->Post();
  TDataSet* z = m.aZettelon();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " round05 " << c.round05 << " amount " << c.amount
                                    << " rate " << c.rate);
    SetCompany(m, c.mode, c.round05);
    // A receipt with VAT first, so a receipt without any cannot show its VAT.
    z->Append();
    z->FieldByName("Betrag")->SetAsFloat(1000);
    z->FieldByName("MwSt")->SetAsFloat(20);
    z->Post();
    ASSERT_NE(m.Mwst, 0);

    z->Append();
    z->FieldByName("Betrag")->SetAsFloat(c.amount);
    if (!std::isnan(c.rate)) z->FieldByName("MwSt")->SetAsFloat(c.rate);
    z->Post();
    EXPECT_NEAR(m.Netto, c.netto, 1e-9);
    EXPECT_NEAR(m.Mwst, c.mwst, 1e-9);
    EXPECT_NEAR(m.Brutto, c.brutto, 1e-9);
    EXPECT_NEAR(z->FieldByName("Total")->AsFloat(), c.brutto, 1e-9);
    EXPECT_DOUBLE_EQ(m.CalcTotal(), m.Brutto);
  }
}

TEST_P(DataModuleTest, SettingsControlsDecideVatModeAndRoundingWhenHooked) {
  Tdbm& m = Start();
  m.aFirma()->Append();
  m.aFirma()->Post();
  SetCompany(m, 0, false);
  // The settings tab shows an unsaved change: it counts.
  m.MwStArtIndex = [] { return 1; };
  m.Rund05Checked = [] { return true; };
  m.aZettelon()->Append();
  m.aZettelon()->FieldByName("Betrag")->SetAsFloat(20);
  m.aZettelon()->FieldByName("MwSt")->SetAsFloat(8.1);
  EXPECT_NEAR(m.CalcTotal(), 21.60, 1e-9);
  // Broken field contents count as 0.
  m.aZettelon()->FieldByName("Betrag")->Clear();
  EXPECT_EQ(m.CalcTotal(), 0);
}

INSTANTIATE_TEST_SUITE_P(Documents, DataModuleTest, testing::Values(Backend::kMemory, Backend::kEngine),
                         [](const testing::TestParamInfo<Backend>& info) {
                           return info.param == Backend::kEngine ? "EngineFile" : "InProcess";
                         });

}  // namespace
}  // namespace zetapp
