// The tool window's query and choice pages on a table of 10,000 records,
// driven through the real dialog (clicks and typed values) and each result
// checked against a plain model of the same operation on a copy of the
// rows: search, the field filter, the three-line filter, sort, set value
// and replace value; then the mapping, field choice and document pages.
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/gui/db_navigator.h"
#include "framework/gui/db_tool.h"
#include "platform/dataset/client_dataset.h"
#include "platform/text/codepage.h"
#include "tests/framework/dataset_kinds.h"
#include "tests/framework/gui/gui_fixture.h"

namespace {

using zetdb::TDataSet;
using zetfw::TdbTool;

// Also the upper bound of the search model below. The three-line filter test lists its last
// records literally, up to 10000, so a new value means changing that list as well.
constexpr int kRows = 10'000;

// One row of the model; the data set holds the same.
struct Row {
  // Counts from 1 without gaps, so the row with number n stands at index n - 1 of the model.
  int nr;
  std::string name;  // 1252
  double betrag;
  // No value stands for a null field, which is not the same as a rate of 0.
  std::optional<double> mwst;
};

// Deterministic rows with repeats, umlauts and empty rates.
std::vector<Row> MakeRows() {
  static const char* const kNames[] = {"Kunde", "M\xFCller", "Meier", "Schmidt AG", "Z\xFCrich Bank"};
  std::vector<Row> rows;
  for (int i = 1; i <= kRows; ++i) {
    Row r;
    r.nr = i;
    // Row 1 takes name 7 % 5 = 2 and number 31, which gives "Meier 31". Names repeat every 5 rows
    // and numbers every 997, so a full name returns after 4985 rows.
    r.name = std::string(kNames[(i * 7) % 5]) + " " + std::to_string((i * 31) % 997);
    // Row 1 gets 7919 / 10.0 = 791.9. The factor and the modulus share no divisor and there are
    // fewer rows than the modulus, so no amount occurs twice. That leaves no ties in the sort
    // test.
    r.betrag = ((i * 7919) % 10007) / 10.0;
    // Of three rows in sequence one has 7.7, one has 2.5 and one stays without a rate.
    if (i % 3 == 0) {
      r.mwst = 7.7;
    } else if (i % 3 == 1) {
      r.mwst = 2.5;
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

std::string Lower(std::string s) {
  // The cast is needed because 1252 umlauts are negative where char is signed, and tolower is not
  // defined for such values. The names and the search text hold the umlaut in lower case already,
  // so it needs no folding.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Holds the same rows twice, once in the data set under test and once in model_. A test works on
// the data set through the dialog and repeats the operation on the model in plain C++. Tests that
// change records have to change the model as well, or later comparisons fail.
class ToolTest : public zettest::GuiFixture, public ::testing::WithParamInterface<zettest::DataSetKind> {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    model_ = MakeRows();
    table_ = GetParam().make({{"Nr", zetdb::ftInteger, 0, true},
                              {"Name", zetdb::ftString, 40},
                              {"Betrag", zetdb::ftFloat},
                              {"MwSt", zetdb::ftFloat},
                              {"Notiz", zetdb::ftMemo}});
    TDataSet& d = ds();
    // Keeps display updates off while 10,000 records are posted. It must be paired with
    // EnableControls below.
    d.DisableControls();
    for (const Row& r : model_) {
      d.Append();
      d.FieldByName("Nr")->SetAsInteger(r.nr);
      d.FieldByName("Name")->SetAsString(r.name);
      d.FieldByName("Betrag")->SetAsFloat(r.betrag);
      // A row without a rate leaves the field unset, so it is stored as null.
      if (r.mwst) d.FieldByName("MwSt")->SetAsFloat(*r.mwst);
      d.Post();
    }
    d.EnableControls();
    d.First();
  }
  void TearDown() override {
    table_.reset();
    GuiFixture::TearDown();
  }
  TDataSet& ds() { return table_->DataSet(); }
  TdbTool* tool() { return zetfw::dbTool(); }

  // The Nr of the model rows that pass.
  std::vector<int> Model(const std::function<bool(const Row&)>& pass) const {
    // The numbers come out in ascending order, the order in which the records were appended, so
    // they can be compared directly with those read from the data set.
    std::vector<int> out;
    for (const Row& r : model_) {
      if (pass(r)) out.push_back(r.nr);
    }
    return out;
  }
  // Every record as the model sees it.
  std::vector<Row> Rows() {
    std::vector<Row> out;
    // Reads what the data set currently shows, so an active filter shortens the result. It also
    // moves the cursor to the end, and a test that needs a certain record must go there again.
    for (ds().First(); !ds().Eof(); ds().Next()) {
      Row r;
      r.nr = ds().FieldByName("Nr")->AsInteger();
      r.name = ds().FieldByName("Name")->AsString();
      r.betrag = ds().FieldByName("Betrag")->AsFloat();
      if (!ds().FieldByName("MwSt")->IsNull()) r.mwst = ds().FieldByName("MwSt")->AsFloat();
      out.push_back(std::move(r));
    }
    return out;
  }
  // An editable box takes any text, a fixed one only an entry from its list. ASSERT needs a
  // function without a result and leaves only this function, so the calling lambda goes on after a
  // failure.
  static void Choose(QWidget* tool, const char* box, const QString& text) {
    auto* combo = tool->findChild<QComboBox*>(QString::fromLatin1(box));
    ASSERT_NE(combo, nullptr) << box;
    if (combo->isEditable()) {
      combo->setEditText(text);
    } else {
      const int at = combo->findText(text);
      ASSERT_GE(at, 0) << box << " " << text.toStdString();
      combo->setCurrentIndex(at);
    }
  }
  static void Click(QWidget* tool, const char* button) {
    auto* b = zettest::Named<QPushButton>(tool, button);
    ASSERT_NE(b, nullptr) << button;
    b->click();
  }

  std::vector<Row> model_;
  std::unique_ptr<zettest::TestTable> table_;
};

TEST_P(ToolTest, SearchAgreesWithTheModel) {
  // The first row from `start` (forward or backward) whose name equals the
  // value without regard to case, or contains it unless exact.
  auto model_find = [&](const std::string& value, int start, int step, bool exact) -> int {
    const std::string v = Lower(value);
    for (int i = start; i >= 0 && i < kRows; i += step) {
      const std::string n = Lower(model_[static_cast<size_t>(i)].name);
      if (n == v || (!exact && n.find(v) != std::string::npos)) return model_[static_cast<size_t>(i)].nr;
    }
    return -1;
  };
  std::vector<int> found;
  // Typed in lower case while the names start with capitals, so a hit already proves that case is
  // ignored.
  const QString zuerich = QStringLiteral("z\u00FCrich bank 1");
  zettest::WhenModal([&](QWidget* t) {
    // The tool window is one instance for the program and keeps its
    // options between uses: start from a search that is not exact.
    t->findChild<QCheckBox*>(QStringLiteral("cbGenau"))->setChecked(false);
    Choose(t, "cbSuchFeld", QStringLiteral("Name"));
    Choose(t, "eSuchWert", zuerich);
    Click(t, "btSuchen");
    // The cursor is read after each click while the dialog is open, because the next click moves
    // it on.
    found.push_back(zettest::CurrentNr(ds()));
    Click(t, "btNaechster");
    found.push_back(zettest::CurrentNr(ds()));
    Click(t, "btNaechster");
    found.push_back(zettest::CurrentNr(ds()));
    Click(t, "btVorher");
    found.push_back(zettest::CurrentNr(ds()));
    t->findChild<QCheckBox*>(QStringLiteral("cbGenau"))->setChecked(true);
    // With exact search on, only the full name counts. The first such row is Nr 2187, since 2187 *
    // 31 leaves 1 when divided by 997.
    Click(t, "btSuchen");
    found.push_back(zettest::CurrentNr(ds()));
    // A miss says so and the dialog stays; an empty value does nothing.
    Choose(t, "eSuchWert", QStringLiteral("Niemand"));
    Click(t, "btSuchen");
    // The miss must leave the cursor where it was, which is why the expected list names the exact
    // hit twice.
    found.push_back(zettest::CurrentNr(ds()));
    Choose(t, "eSuchWert", QString());
    Click(t, "btSuchen");
    EXPECT_TRUE(t->isVisible());
    Click(t, "btSuchAbbrechen");
  });
  tool()->Search(&ds(), u"*", u"Name");
  const std::string v = zet::WideToAnsi(zuerich.toStdU16String());
  // The first three hits are Nr 37 (number 150), Nr 97 (16) and Nr 102 (171), all with a number
  // that starts with 1.
  const int first = model_find(v, 0, 1, false);
  const int second = model_find(v, first, 1, false);  // Nr n is index n
  const int third = model_find(v, second, 1, false);
  // The third hit stands at index third - 1, so third - 2 is the row before it. From Nr 102 the
  // search back reaches Nr 97 again.
  const int back = model_find(v, third - 2, -1, false);
  const int exact = model_find(v, 0, 1, true);
  EXPECT_EQ(found, (std::vector<int>{first, second, third, back, exact, exact}));
  EXPECT_EQ(messages_->last_text(), u"Nicht gefunden \"Niemand\"");
  // One message in all: the miss spoke, and the empty value stayed silent.
  EXPECT_EQ(messages_->calls().size(), 1u);
}

TEST_P(ToolTest, SearchValuesAreKeptWithoutAMaximum) {
  int kept = 0;
  zettest::WhenModal([&](QWidget* t) {
    Choose(t, "cbSuchFeld", QStringLiteral("Name"));
    for (int i = 0; i < 30; ++i) {
      // Thirty different texts, so none can merge with an earlier entry. The count is taken before
      // the dialog closes.
      Choose(t, "eSuchWert", QStringLiteral("Kunde %1").arg(i));
      Click(t, "btSuchen");
    }
    kept = t->findChild<QComboBox*>(QStringLiteral("eSuchWert"))->count();
    Click(t, "btSuchAbbrechen");
  });
  tool()->Search(&ds(), u"*", u"Name");
  EXPECT_EQ(kept, 30);
}

TEST_P(ToolTest, FieldFilterAgreesWithTheModel) {
  zettest::WhenModal([](QWidget* t) {
    Choose(t, "cbFilterFeld", QStringLiteral("Betrag"));
    Choose(t, "cbFilterOp", QStringLiteral(">="));
    // The value is typed as text, yet the comparison has to be by number: as text, "1000" would
    // sort before "900".
    Choose(t, "eFilterWert", QStringLiteral("900"));
    Click(t, "btFilterSetzen");
  });
  EXPECT_TRUE(tool()->FieldFilter(&ds(), u"*", u"Betrag"));
  EXPECT_EQ(zettest::AllNr(ds()), Model([](const Row& r) { return r.betrag >= 900; }));

  zettest::WhenModal([](QWidget* t) {
    Choose(t, "cbFilterFeld", QStringLiteral("MwSt"));
    Choose(t, "cbFilterOp", QStringLiteral("="));
    Choose(t, "eFilterWert", QStringLiteral("7.7"));
    // Adds its condition to the filter already set instead of replacing it. The model below
    // therefore asks for both.
    Click(t, "btFilterErweitern");
  });
  EXPECT_TRUE(tool()->FieldFilter(&ds(), u"*", {}));
  // An empty rate compares unequal to 7.7, so rows without one drop out as null fields do. The
  // exact comparison works because the model was filled with the same literal.
  EXPECT_EQ(zettest::AllNr(ds()), Model([](const Row& r) { return r.betrag >= 900 && r.mwst == 7.7; }));

  zettest::WhenModal([](QWidget* t) { Click(t, "btFilterAufheben"); });
  EXPECT_TRUE(tool()->FieldFilter(&ds(), u"*", {}));
  // Both are checked: the filter is off, and all records can be seen again.
  EXPECT_FALSE(ds().Filtered());
  EXPECT_EQ(ds().RecordCount(), kRows);
}

TEST_P(ToolTest, ThreeLineFilterAgreesWithTheModel) {
  QString preview;
  zettest::WhenModal([&](QWidget* t) {
    Choose(t, "cbFeld1", QStringLiteral("Name"));
    Choose(t, "cbOp1", QStringLiteral("="));
    Choose(t, "eWert1", QStringLiteral("M\u00FCller 1*"));
    // Line two stays empty: line three joins line one with its own word.
    // (The boxes keep what was typed before, as they do for a user.)
    Choose(t, "cbFeld2", QString());
    Choose(t, "cbFeld3", QStringLiteral("Betrag"));
    Choose(t, "cbOp3", QStringLiteral("<"));
    Choose(t, "eWert3", QStringLiteral("12.5"));
    Choose(t, "cbJoin3", QStringLiteral("and"));
    // Read after the last choice and before the filter is set, so it shows the text built from the
    // three lines.
    preview = t->findChild<QPlainTextEdit*>(QStringLiteral("mFilter"))->toPlainText();
    Click(t, "btFSetzen");
  });
  EXPECT_TRUE(tool()->Filter(&ds(), u"*", {}, true));
  EXPECT_TRUE(preview.contains(QStringLiteral(" and \n"))) << preview.toStdString();
  EXPECT_FALSE(preview.contains(QStringLiteral(" or "))) << preview.toStdString();
  EXPECT_TRUE(ds().Filtered());
  // Written as 1252 bytes because the model's names are stored that way, unlike the Unicode text
  // typed into the dialog.
  const std::string prefix = "M\xFCller 1";
  EXPECT_EQ(zettest::AllNr(ds()), Model([&](const Row& r) { return r.name.starts_with(prefix) && r.betrag < 12.5; }));

  zettest::WhenModal([&](QWidget* t) {
    Choose(t, "cbFeld1", QStringLiteral("Nr"));
    Choose(t, "cbOp1", QStringLiteral("<="));
    Choose(t, "eWert1", QStringLiteral("5"));
    Choose(t, "cbFeld2", QStringLiteral("Nr"));
    Choose(t, "cbOp2", QStringLiteral(">"));
    Choose(t, "eWert2", QStringLiteral("9995"));
    Choose(t, "cbJoin2", QStringLiteral("or"));
    // Only the field of line three is cleared. Its operator and value from the first round are
    // still there and must not count without a field.
    Choose(t, "cbFeld3", QString());
    Click(t, "btFSetzen");
  });
  EXPECT_TRUE(tool()->Filter(&ds(), u"*", {}, true));
  EXPECT_EQ(zettest::AllNr(ds()), (std::vector<int>{1, 2, 3, 4, 5, 9996, 9997, 9998, 9999, 10000}));

  zettest::WhenModal([](QWidget* t) { Click(t, "btFAufheben"); });
  // Removing the filter counts as a result and returns true. Only the cancelled page below returns
  // false.
  EXPECT_TRUE(tool()->Filter(&ds(), u"*", {}, true));
  EXPECT_FALSE(ds().Filtered());
  zettest::WhenModal([](QWidget* t) { Click(t, "btFAbbrechen"); });
  EXPECT_FALSE(tool()->Filter(&ds(), u"*", {}, true));
}

TEST_P(ToolTest, SortTextAndTheOrderAProgramMakesOfIt) {
  // Opens the sort page on the given data set with three choices and hands back the text made from
  // them. An empty choice leaves that line unused.
  auto sort = [&](const QString& first, const QString& second, const QString& third, TDataSet* on) {
    zettest::WhenModal([=](QWidget* t) {
      Choose(t, "cbSort1", first);
      Choose(t, "cbSort2", second);
      Choose(t, "cbSort3", third);
      Click(t, "btSortieren");
    });
    EXPECT_TRUE(tool()->Sort(on, u"*", 3));
    return tool()->SortStr;
  };
  // Only the third line is filled, and no separator may remain from the two empty ones before it.
  EXPECT_EQ(sort({}, {}, QStringLiteral("Betrag"), &ds()), u"Betrag");
  EXPECT_EQ(sort(QStringLiteral("MwSt"), {}, QStringLiteral("Betrag"), &ds()), u"MwSt,Betrag");
  zetdb::TClientDataSet client;
  client.FieldDefs().Add("A", zetdb::ftInteger);
  client.FieldDefs().Add("B", zetdb::ftInteger);
  client.CreateDataSet();
  // The separator depends on the data set: a client data set gets a semicolon, the test's own
  // tables a comma.
  EXPECT_EQ(sort(QStringLiteral("A"), QStringLiteral("B"), {}, &client), u"A;B");

  // The navigator hands the sort to the program, which orders its data set
  // by it; the order agrees with a stable sort of the model.
  zetfw::TDBNavi navi;
  navi.exec(&ds());
  navi.myFunc = [this](zetfw::TDBNavi*, std::u16string_view word) {
    // The navigator passes "sort:MwSt,Betrag". The five characters of the prefix are cut off and
    // the commas become the semicolons that the index needs. The test on the name protects the
    // cast below, which is valid for the memory kind only.
    if (word.starts_with(u"sort:") && GetParam().name == std::string("Memory")) {
      std::u16string fields(word.substr(5));
      std::replace(fields.begin(), fields.end(), u',', u';');
      static_cast<zetdb::TMemoryDataSet&>(ds()).SetIndexFieldNames(zet::WideToAnsi(fields));
    }
    return std::u16string();
  };
  zettest::WhenModal([](QWidget* t) {
    Choose(t, "cbSort1", QStringLiteral("MwSt"));
    Choose(t, "cbSort2", QStringLiteral("Betrag"));
    Click(t, "btSortieren");
  });
  navi.execFunc(u"btSort");
  EXPECT_EQ(navi.SortStr, u"MwSt,Betrag");
  // The text is the same for all kinds, but only the memory data set was ordered by the callback,
  // so the other kinds end here.
  if (GetParam().name != std::string("Memory")) return;
  std::vector<Row> sorted = model_;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Row& a, const Row& b) {
    // Null rates first, then by rate and amount.
    if (a.mwst.has_value() != b.mwst.has_value()) return !a.mwst.has_value();
    // Past the line above, both rates are present or both are missing. Two missing ones are equal,
    // so an empty value is never read here and the amount decides.
    if (a.mwst != b.mwst) return *a.mwst < *b.mwst;
    return a.betrag < b.betrag;
  });
  std::vector<int> expected;
  for (const Row& r : sorted) expected.push_back(r.nr);
  // Walks the data set in its index order, so this compares the sorting itself and not just the
  // set of records.
  EXPECT_EQ(zettest::AllNr(ds()), expected);
}

TEST_P(ToolTest, SetValueAgreesWithTheModel) {
  // The change must reach only these records. Row 1 with 791.9 is outside, which the last check of
  // this test uses.
  ds().SetFilter("[Betrag] < 10");
  ds().SetFiltered(true);
  // Whatever a user types is stored whole: separators, quotes inside and
  // quotes around.
  for (const char* typed : {"Neu;Name", "Er sagt \"ja\"; gut", "\"ja\"", "a~b\"", ""}) {
    SCOPED_TRACE(typed);
    // An answer is supplied in each round, because the page asks for confirmation each time.
    messages_->Answer(zetgui::mrYes);
    zettest::WhenModal([typed](QWidget* t) {
      Choose(t, "cbSetFeld", QStringLiteral("Name"));
      Choose(t, "eSetWert", QString::fromUtf8(typed));
      Click(t, "btSetOk");
    });
    EXPECT_TRUE(tool()->setValue(&ds(), u"*"));
    EXPECT_EQ(messages_->calls().back().dlg.text, u"Werte f\u00FCr alle gefilterte Datens\u00E4tze setzen?");
    // The filter is lifted for the comparison so that records which should not have changed are
    // examined too.
    ds().SetFiltered(false);
    for (Row& r : model_) {
      if (r.betrag < 10) r.name = typed;
    }
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), model_.size());
    // ASSERT stops at the first difference. With EXPECT one mistake could report thousands of
    // rows.
    for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i].name, model_[i].name) << rows[i].nr;
    // Selects the same records in the next round, because the filter looks at the amount and only
    // the name was changed.
    ds().SetFiltered(true);
  }
  ds().SetFiltered(false);

  // No to the question changes nothing.
  messages_->Answer(zetgui::mrNo);
  zettest::WhenModal([](QWidget* t) {
    Choose(t, "cbSetFeld", QStringLiteral("Name"));
    Choose(t, "eSetWert", QStringLiteral("X"));
    Click(t, "btSetOk");
    // After a No the page stays open, so it has to be closed by its own cancel button.
    Click(t, "btSetAbbrechen");
  });
  EXPECT_FALSE(tool()->setValue(&ds(), u"*"));
  ds().First();
  EXPECT_EQ(ds().FieldByName("Name")->AsString(), model_[0].name);
}

TEST_P(ToolTest, ReplaceValueAgreesWithTheModel) {
  struct Step {
    QString old_value, new_value;
    bool whole;
  };
  // The first step replaces part of a name, so "Meier 31" becomes "MeiER 31". The second needs the
  // whole name: Nr 1190 and Nr 6175 are called "Kunde 1" and change, while "Kunde 12" stays.
  const Step steps[] = {{QStringLiteral("er"), QStringLiteral("ER"), false},
                        {QStringLiteral("Kunde 1"), QStringLiteral("Stammkunde"), true}};
  for (const Step& s : steps) {
    messages_->Answer(zetgui::mrYes);
    zettest::WhenModal([&](QWidget* t) {
      Choose(t, "cbChgFeld", QStringLiteral("Name"));
      Choose(t, "eAltWert", s.old_value);
      Choose(t, "eNeuWert", s.new_value);
      t->findChild<QRadioButton*>(s.whole ? QStringLiteral("rbVolltext") : QStringLiteral("rbTeil"))->setChecked(true);
      Click(t, "btChgOk");
    });
    EXPECT_TRUE(tool()->chgValue(&ds(), u"*"));
    const std::string from = s.old_value.toStdString(), to = s.new_value.toStdString();
    // The model is carried from the first step into the second, as the data set is. No name holds
    // "er" more than once, so replacing the first occurrence is enough.
    for (Row& r : model_) {
      const size_t at = r.name.find(from);
      if (s.whole ? r.name == from : at != std::string::npos) r.name.replace(at, from.size(), to);
    }
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), model_.size());
    for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i].name, model_[i].name) << rows[i].nr;
  }
}

TEST_P(ToolTest, MappingChoiceAndSingleField) {
  // A source column the target lacks is an empty entry at its place.
  zettest::WhenModal([](QWidget* t) { Click(t, "btSelFieldsOk"); });
  // Names are matched without regard to case, and the result keeps the source's spelling on the
  // left, the table's on the right and the semicolon of the source list.
  EXPECT_TRUE(tool()->selFields(u"nr;Unbekannt;NAME", &ds(), {}));
  EXPECT_EQ(tool()->Fields, u"nr->Nr;;NAME->Name");
  // Pairs split by hand stay apart.
  zettest::WhenModal([](QWidget* t) {
    auto* pairs = t->findChild<QListWidget*>(QStringLiteral("lPaare"));
    pairs->setCurrentRow(0);  // sorted: NAME->Name first
    Click(t, "btTrennen");
    Click(t, "btSelFieldsOk");
  });
  EXPECT_TRUE(tool()->selFields(u"Nr,Name", &ds(), u"Nr,Name,Betrag"));
  // The entry of the split pair stays as an empty place after the comma, so later columns would
  // keep their positions.
  EXPECT_EQ(tool()->Fields, u"Nr->Nr,");

  std::u16string chosen;
  zettest::WhenModal([](QWidget* t) {
    auto* list = t->findChild<QListWidget*>(QStringLiteral("lFelder"));
    list->item(1)->setCheckState(Qt::Unchecked);  // B
    list->setCurrentRow(2);                      // C up twice
    Click(t, "btAuf");
    // The second click works only if the selection follows the moved entry. The order goes A,B,C,D
    // to A,C,B,D to C,A,B,D, and without the unchecked B that leaves C,A,D.
    Click(t, "btAuf");
    Click(t, "btSelFieldOk");
  });
  EXPECT_TRUE(tool()->selField(u"A,B,C,D", chosen));
  EXPECT_EQ(chosen, u"C,A,D");
  zettest::WhenModal([](QWidget* t) { Click(t, "btSelFieldAbbrechen"); });
  EXPECT_FALSE(tool()->selField(u"A,B", chosen));

  zettest::WhenModal([](QWidget* t) {
    Choose(t, "cbFeld", QStringLiteral("Betrag"));
    Click(t, "btFeldOk");
  });
  EXPECT_TRUE(tool()->getField(&ds()));
  EXPECT_EQ(tool()->Field, u"Betrag");
}

TEST_P(ToolTest, DocumentPageListsCopiesAndSaves) {
  // Limits the listing to three records, so the page must follow the filter and the expected lines
  // can be written out in full.
  ds().SetFilter("[Nr] <= 3");
  ds().SetFiltered(true);
  const std::u16string file = zettest::W(dir_ / "liste.txt");
  files_->AnswerSave(file, 1);
  zettest::WhenModal([](QWidget* t) {
    Click(t, "btDokCopy");
    // Copying and saving leave the page open, so it is closed separately. The lines can still be
    // read from the tool afterwards.
    Click(t, "btDokSpeichern");
    Click(t, "btDokAbbrechen");
  });
  tool()->Dok(&ds(), u"CSV", u"Nr,Name");
  const std::vector<std::u16string> expected = {u"Nr;Name", u"1;" + zet::AnsiToWide(model_[0].name),
                                                u"2;" + zet::AnsiToWide(model_[1].name),
                                                u"3;" + zet::AnsiToWide(model_[2].name)};
  EXPECT_EQ(tool()->DokLines(), expected);
  // On the clipboard the last line ends with \r\n as well, and so it does in the file.
  EXPECT_EQ(clipboard_->GetText(), expected[0] + u"\r\n" + expected[1] + u"\r\n" + expected[2] + u"\r\n" +
                                       expected[3] + u"\r\n");
  // The names are 1252 in the data set, but the saved file is UTF-8, so the same text is expected
  // in another encoding.
  EXPECT_EQ(zettest::ReadFile(dir_ / "liste.txt"), zet::WideToUtf8(expected[0] + u"\r\n" + expected[1] + u"\r\n" +
                                                                   expected[2] + u"\r\n" + expected[3] + u"\r\n"));
  EXPECT_EQ(messages_->last_text(), u"\"" + file + u"\" gesichert");
  EXPECT_EQ(files_->requests().back().filter, u"Textdatei (*.txt)|*.txt|alle Dateien (*.*)|*.*");

  tool()->ErrList = {u"Fehler eins"};
  zettest::WhenModal([](QWidget* t) { Click(t, "btDokAbbrechen"); });
  // With this format the page lists ErrList instead of the records, although the data set is
  // passed again.
  tool()->Dok(&ds(), u"err", {});
  EXPECT_EQ(tool()->DokLines(), (std::vector<std::u16string>{u"Fehler eins"}));
}

// Builds the 10,000 records anew for each test and each kind, so changes made by one test do not
// reach the next.
INSTANTIATE_TEST_SUITE_P(Kinds, ToolTest, ::testing::ValuesIn(zettest::DataSetKinds()), zettest::KindName);

}  // namespace
