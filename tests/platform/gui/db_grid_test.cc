// The grid and its table model over a data set: the model reads the data
// set's window and nothing more, the view scrolls by moving the data set,
// and cell edits reach the field or are refused with the user's text kept.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "platform/dataset/data_source.h"
#include "platform/gui/qt/db_grid.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/framework/dataset_kinds.h"
#include "tests/platform/gui/counting_dataset.h"
#include "tests/platform/gui/qt_test_app.h"
#include "tests/platform/gui/typed_numbers.h"

namespace {

using zetgui::TDBGrid;

// Lets queued work (editor commits, deferred messages) run.
void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

QString Cell(TDBGrid& grid, int row, int column) {
  return grid.Model()->data(grid.Model()->index(row, column), Qt::DisplayRole).toString();
}

struct ShownGrid {
  explicit ShownGrid(zetdb::TDataSet* ds) {
    source.SetDataSet(ds);
    grid.resize(500, 300);
    grid.SetDataSource(&source);
    grid.show();
    QApplication::processEvents();
  }
  QApplication* app = zettest::TestApp();
  zetdb::TDataSource source;
  TDBGrid grid;
};

TEST(DataSetGrid, AMillionRowsOpenAndScrollReadingOnlyTheWindow) {
  zettest::CountingDataSet ds;
  ds.Fill(1'000'000);
  ds.fetched = 0;
  ShownGrid shown(&ds);
  TDBGrid& grid = shown.grid;
  const int rows = grid.VisibleRowCount();
  ASSERT_GT(rows, 5);
  EXPECT_EQ(grid.Model()->rowCount(), rows);
  EXPECT_LE(ds.fetched, 2 * rows + 2) << "opening read more than the window";
  EXPECT_EQ(Cell(grid, 0, 0), QStringLiteral("1"));
  EXPECT_EQ(grid.ScrollBar()->maximum(), 999'999);

  ds.fetched = 0;
  grid.ScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(ds.RecNo(), 1'000'000);
  EXPECT_EQ(grid.Model()->ActiveRow(), rows - 1);
  EXPECT_EQ(Cell(grid, rows - 1, 0), QStringLiteral("1000000"));
  EXPECT_EQ(Cell(grid, 0, 1), QStringLiteral("Name %1").arg(1'000'001 - rows));
  EXPECT_EQ(grid.ScrollBar()->value(), 999'999);
  EXPECT_LE(ds.fetched, 2 * rows + 2) << "jumping to the end read more than the window";

  // 10,000 rows back by pages: every record passed is read once, no more.
  grid.GoFirst();
  ds.fetched = 0;
  int scrolled = 0;
  while (scrolled + rows <= 10'000) {
    grid.ScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    scrolled += rows;
  }
  EXPECT_EQ(ds.RecNo(), 1 + scrolled);
  EXPECT_EQ(grid.ScrollBar()->value(), scrolled);
  EXPECT_LE(ds.fetched, scrolled + 2 * rows);
  const int active = grid.Model()->ActiveRow();
  EXPECT_EQ(Cell(grid, active, 0), QString::number(1 + scrolled));

  // Dragging the thumb and letting go goes to that record.
  ds.fetched = 0;
  grid.ScrollBar()->setSliderPosition(499'999);
  emit grid.ScrollBar()->sliderReleased();
  EXPECT_EQ(ds.RecNo(), 500'000);
  EXPECT_LE(ds.fetched, 2 * rows + 2);
}

// A report walks the data set with its controls disabled: the record
// buffers then hold the records it passes, and the grid, painting
// meanwhile, shows the rows and the current record it showed before.
TEST(DataSetGrid, AWalkWithTheControlsDisabledLeavesTheGridShowingWhatItShowed) {
  zettest::CountingDataSet ds;
  ds.Fill(500);
  ShownGrid shown(&ds);
  TDBGrid& grid = shown.grid;
  ds.MoveBy(3);
  Settle();
  const int rows = grid.Model()->rowCount();
  const int columns = grid.Model()->columnCount();
  ASSERT_GT(rows, 5);
  const auto screen = [&] {
    QStringList cells;
    for (int r = 0; r < rows; ++r) {
      cells << grid.Model()->headerData(r, Qt::Vertical).toString();
      for (int c = 0; c < columns; ++c) cells << Cell(grid, r, c);
    }
    return cells;
  };
  const QStringList before = screen();
  ASSERT_EQ(before[0 * (columns + 1) + 1], QStringLiteral("1"));
  ASSERT_EQ(grid.Model()->ActiveRow(), 3);
  const zetdb::TBookmark mark = ds.GetBookmark();
  ds.DisableControls();
  for (ds.First(); ds.RecNo() < 200; ds.Next()) {
  }
  grid.repaint();
  EXPECT_EQ(screen(), before);
  EXPECT_EQ(grid.Model()->ActiveRow(), 3);
  ds.GotoBookmark(mark);
  ds.EnableControls();
  Settle();
  EXPECT_EQ(screen(), before);
  // Controls enabled, the grid follows the data set again.
  ds.Next();
  EXPECT_EQ(grid.Model()->ActiveRow(), 4);
}

class GridOverKinds : public ::testing::TestWithParam<zettest::DataSetKind> {};

TEST_P(GridOverKinds, KeysWheelAndClicksMoveTheRecord) {
  auto table = GetParam().make(zettest::ReceiptColumns());
  zetdb::TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 40);
  ShownGrid shown(&ds);
  TDBGrid& grid = shown.grid;
  QTableView* view = grid.View();

  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(zettest::CurrentNr(ds), 2);
  QTest::keyClick(view, Qt::Key_PageDown);
  EXPECT_EQ(zettest::CurrentNr(ds), 2 + grid.VisibleRowCount());
  QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(zettest::CurrentNr(ds), 40);
  QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(zettest::CurrentNr(ds), 1);
  QTest::keyClick(view, Qt::Key_Up);
  EXPECT_EQ(zettest::CurrentNr(ds), 1);

  QWheelEvent wheel(QPointF(20, 20), view->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -240),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &wheel);
  EXPECT_EQ(zettest::CurrentNr(ds), 3);

  // A click on the fifth row makes its record current.
  const QRect cell = view->visualRect(grid.Model()->index(4, 1));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  QApplication::processEvents();
  EXPECT_EQ(zettest::CurrentNr(ds), 5);
  EXPECT_EQ(view->currentIndex().row(), grid.Model()->ActiveRow());
  EXPECT_EQ(grid.SelectedField()->FieldName(), "Datum");
}

TEST_P(GridOverKinds, CellEditPostsAndARefusedTextStaysInTheEditor) {
  auto table = GetParam().make(zettest::ReceiptColumns());
  zetdb::TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 3);
  auto messages = std::make_shared<zetgui::FakeMessageSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install(messages);
  ShownGrid shown(&ds);
  TDBGrid& grid = shown.grid;
  QTableView* view = grid.View();
  const int name_column = 2;

  grid.SetSelectedIndex(name_column);
  view->setFocus();
  QTest::keyClick(view, Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(grid.Editor());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(ds.State(), zetdb::dsEdit);
  editor->selectAll();
  // "Ł" is outside the column's code page: refused with a message, not
  // stored as "?".
  zettest::TypeText(editor, QStringLiteral("\u0141Z\u00FCrich"));
  ASSERT_EQ(messages->calls().size(), 1u);
  EXPECT_NE(messages->last_text().find(u"\u0141"), std::u16string::npos);
  // Moving on posts what was typed.
  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(ds.State(), zetdb::dsBrowse);
  ds.First();
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Z\xFCrich");

  // Letters are refused as they are typed, each with a message; "1-2" can
  // be typed and is no number: the error is shown and the editor opens
  // again with it.
  grid.SetSelectedIndex(0);
  QTest::keyClick(view, Qt::Key_F2);
  editor = qobject_cast<QLineEdit*>(grid.Editor());
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("1a-b2c"));
  EXPECT_EQ(editor->text(), QStringLiteral("1-2"));
  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
  ASSERT_FALSE(messages->calls().empty());
  EXPECT_NE(messages->last_text().find(u"1-2"), std::u16string::npos);
  editor = qobject_cast<QLineEdit*>(grid.Editor());
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->text(), QStringLiteral("1-2"));
  EXPECT_EQ(ds.FieldByName("Nr")->AsInteger(), 1);

  // A refused value also stops a post from outside: the record stays edited.
  EXPECT_THROW(ds.Post(), std::exception);
  EXPECT_EQ(ds.State(), zetdb::dsEdit);
  editor->setText(QStringLiteral("77"));
  editor->setModified(true);
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Nr")->AsInteger(), 77);
}

// Amounts typed or pasted into the grid's cell editor as into the
// data-aware edit (typed_numbers.h): the amount meant is stored, or the
// cell refuses the text with a message quoting it and opens again with it.
TEST_P(GridOverKinds, TypedOrPastedAmountsHaveOneMeaningOrAreRefused) {
  auto table = GetParam().make(zettest::ReceiptColumns());
  zetdb::TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 1);
  auto messages = std::make_shared<zetgui::FakeMessageSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install(messages);
  ShownGrid shown(&ds);
  TDBGrid& grid = shown.grid;
  QTableView* view = grid.View();
  const int amount_column = 4;
  for (const zettest::TypedNumber& c : zettest::TypedNumbers()) {
    for (const bool pasted : {false, true}) {
      SCOPED_TRACE(c.locale + " " + c.typed + (pasted ? " pasted" : " typed"));
      zet::ScopedFormatSettings settings{c.settings};
      const QString text = QString::fromUtf8(c.typed);
      const size_t before = messages->calls().size();
      const double amount = ds.FieldByName("Betrag")->AsFloat();
      grid.SetSelectedIndex(amount_column);
      view->setFocus();
      QTest::keyClick(view, Qt::Key_F2);
      auto* editor = qobject_cast<QLineEdit*>(grid.Editor());
      ASSERT_NE(editor, nullptr);
      editor->selectAll();
      zettest::TypeOrPaste(editor, text, pasted);
      EXPECT_EQ(editor->text(), text);
      QTest::keyClick(editor, Qt::Key_Return);
      Settle();
      if (c.meaning.stored) {
        EXPECT_EQ(messages->calls().size(), before);
        ds.Post();
        EXPECT_DOUBLE_EQ(ds.FieldByName("Betrag")->AsFloat(), *c.meaning.stored);
        continue;
      }
      ASSERT_EQ(messages->calls().size(), before + 1);
      zettest::ExpectRefusalNamesTheText(c, zet::WideToUtf8(messages->last_text()));
      editor = qobject_cast<QLineEdit*>(grid.Editor());
      ASSERT_NE(editor, nullptr) << "the cell opens again with the text";
      EXPECT_EQ(editor->text(), text);
      QTest::keyClick(editor, Qt::Key_Escape);
      ds.Cancel();
      Settle();
      EXPECT_DOUBLE_EQ(ds.FieldByName("Betrag")->AsFloat(), amount);
    }
  }
}

// A click on the current cell opens its editor after the double-click
// interval; keys typed before that open it themselves and are all kept, the
// first one too. Typed after it, they replace the selected text.
TEST_P(GridOverKinds, KeysTypedRightAfterAClickOnTheCurrentCellAreAllKept) {
  auto table = GetParam().make(zettest::ReceiptColumns());
  zetdb::TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 3);
  ShownGrid shown(&ds);
  TDBGrid& grid = shown.grid;
  QTableView* view = grid.View();
  const int interval = QApplication::doubleClickInterval();
  const struct {
    int column;
    int wait_ms;  // between the click and the first key
    const char* typed;
  } cases[] = {{0, 30, "12"}, {2, 30, "Zug"}, {0, interval + 200, "34"}, {2, interval + 200, "Bern"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " after " + std::to_string(c.wait_ms) + " ms: " + c.typed);
    grid.SetSelectedIndex(c.column);
    view->setFocus();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->currentIndex()).center());
    QTest::qWait(c.wait_ms);
    for (const char* k = c.typed; *k != 0; ++k) QTest::keyClick(QApplication::focusWidget(), *k);
    auto* editor = qobject_cast<QLineEdit*>(grid.Editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QString::fromLatin1(c.typed));
    QTest::keyClick(editor, Qt::Key_Escape);
    ds.Cancel();
    Settle();
  }
  // A double click opens the editor at once.
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->currentIndex()).center());
  EXPECT_NE(grid.Editor(), nullptr);
}

// A text the field refused opens again in its cell only while its record
// is the current one. Enter on the last cell of the window keeps the cell
// (the view would wrap round to the first row, another record); a record
// made in the refusal's row before the refusal is shown never gets the
// text.
TEST_P(GridOverKinds, ARefusedTextOpensAgainOnlyOnItsOwnRecord) {
  auto table = GetParam().make(zettest::ReceiptColumns());
  zetdb::TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 40);
  auto messages = std::make_shared<zetgui::FakeMessageSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install(messages);
  ShownGrid shown(&ds);
  TDBGrid& grid = shown.grid;
  QTableView* view = grid.View();
  QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
  ASSERT_EQ(grid.Model()->ActiveRow(), grid.VisibleRowCount() - 1);
  auto refuse = [&](int column) {
    grid.SetSelectedIndex(column);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(grid.Editor());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("1-2"));
    QTest::keyClick(editor, Qt::Key_Return);
  };

  refuse(grid.ColumnCount() - 1);
  Settle();
  EXPECT_EQ(zettest::CurrentNr(ds), 40);
  auto* editor = qobject_cast<QLineEdit*>(grid.Editor());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), QStringLiteral("1-2"));
  EXPECT_EQ(view->currentIndex().column(), grid.ColumnCount() - 1);
  QTest::keyClick(editor, Qt::Key_Escape);
  ds.Cancel();
  Settle();

  // The cell's text refused (as the editor's commit writes it), and before
  // the refusal is shown a new record made, on the same row.
  const QModelIndex nr = grid.Model()->index(grid.Model()->ActiveRow(), 0);
  EXPECT_FALSE(grid.Model()->setData(nr, QStringLiteral("1-2"), Qt::EditRole));
  ds.Cancel();
  ds.Append();  // lands on the refused row
  ASSERT_EQ(grid.Model()->ActiveRow(), grid.VisibleRowCount() - 1);
  const size_t shown_before = messages->calls().size();
  Settle();
  EXPECT_EQ(messages->calls().size(), shown_before + 1) << "the refusal is still said";
  editor = qobject_cast<QLineEdit*>(grid.Editor());
  EXPECT_TRUE(editor == nullptr || editor->text() != QStringLiteral("1-2")) << "the new record got the text";
  EXPECT_TRUE(ds.FieldByName("Nr")->IsNull());
  ds.Cancel();
}

// Leaving the grid gives up an untouched new row that the grid's own key
// made (Insert); one the program made while the grid had the keyboard
// stays for the control the focus goes to.
TEST_P(GridOverKinds, LeavingGivesUpOnlyTheUntouchedRowTheGridMade) {
  auto table = GetParam().make(zettest::ReceiptColumns());
  zetdb::TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 3);
  zettest::TestApp();
  zetdb::TDataSource source;
  source.SetDataSet(&ds);
  QWidget window;
  auto* grid = new TDBGrid(&window);
  auto* other = new QLineEdit(&window);
  grid->setGeometry(0, 0, 500, 300);
  other->setGeometry(0, 310, 200, 24);
  grid->SetDataSource(&source);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  grid->View()->setFocus();
  QTest::keyClick(grid->View(), Qt::Key_Insert);
  ASSERT_EQ(ds.State(), zetdb::dsInsert);
  other->setFocus();
  EXPECT_EQ(ds.State(), zetdb::dsBrowse) << "the grid's own row is given up";

  grid->View()->setFocus();
  ds.Append();
  other->setFocus();
  EXPECT_EQ(ds.State(), zetdb::dsInsert) << "the program's new record stays";
  ds.Cancel();
  grid->SetDataSource(nullptr);
}

TEST_P(GridOverKinds, ReadOnlyGridsAndDataSetsOpenNoEditor) {
  auto table = GetParam().make(zettest::ReceiptColumns());
  zetdb::TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 3);
  ShownGrid shown(&ds);
  TDBGrid& grid = shown.grid;
  grid.SetSelectedIndex(2);
  for (int round = 0; round < 2; ++round) {
    if (round == 0) grid.SetReadOnly(true);
    if (round == 1) {
      grid.SetReadOnly(false);
      table->SetReadOnly(true);
    }
    QTest::keyClick(grid.View(), Qt::Key_F2);
    QTest::keyClicks(grid.View(), QStringLiteral("x"));
    EXPECT_EQ(grid.Editor(), nullptr) << round;
    EXPECT_EQ(ds.State(), zetdb::dsBrowse) << round;
    QTest::keyClick(grid.View(), Qt::Key_Insert);
    EXPECT_EQ(ds.State(), zetdb::dsBrowse) << round;
  }
}

TEST_P(GridOverKinds, DefaultAndDesignedColumns) {
  auto table = GetParam().make(zettest::ReceiptColumns());
  zetdb::TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 2);
  ShownGrid shown(&ds);
  TDBGrid& grid = shown.grid;
  EXPECT_EQ(grid.ColumnCount(), 7);
  EXPECT_EQ(grid.Model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Bezeichnung"));
  EXPECT_EQ(Cell(grid, 0, 3), QStringLiteral("(MEMO)"));

  grid.SetColumns({{"Name", {}, 120}, {"Nr", QStringLiteral("Nummer"), -1}, {"Fehlt", {}, 50}});
  EXPECT_EQ(grid.ColumnCount(), 3);
  EXPECT_EQ(grid.ColumnWidth(0), 120);
  EXPECT_EQ(grid.Model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nummer"));
  EXPECT_EQ(Cell(grid, 1, 0), QStringLiteral("Kunde 2"));
  EXPECT_EQ(Cell(grid, 1, 2), QString());
  // The columns survive closing and opening the data set.
  ds.Close();
  ds.Open();
  EXPECT_EQ(grid.ColumnCount(), 3);
  EXPECT_EQ(Cell(grid, 0, 1), QStringLiteral("1"));
  grid.ClearColumns();
  EXPECT_EQ(grid.ColumnCount(), 7);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GridOverKinds, ::testing::ValuesIn(zettest::DataSetKinds()), zettest::KindName);

}  // namespace
