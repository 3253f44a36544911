// The grid frame: designed and set-up columns, the layout saved to and
// restored from the settings file, striped rows drawn on screen, the grid
// menu, and editors that a read-only frame opens read-only.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include "framework/dataset_command.h"
#include "framework/gui/db_frame.h"
#include "framework/gui/db_navigator.h"
#include "framework/settings.h"
#include "platform/gui/qt/db_controls.h"
#include "platform/gui/qt/db_grid.h"
#include "platform/text/codepage.h"
#include "tests/framework/dataset_kinds.h"
#include "tests/framework/gui/gui_fixture.h"

namespace {

using zetdb::TDataSet;
using zetfw::TDBFrame;

// The picture column goes behind the seven receipt columns, so it sits at index 7 and the field
// list "*" yields eight columns. Tests below select columns by these numbers: 2 is Name, 3
// Bezeichnung, 5 MwSt, 7 Bild.
std::vector<zettest::ColumnSpec> Columns() {
  auto columns = zettest::ReceiptColumns();
  columns.push_back({"Bild", zetdb::ftGraphic});
  return columns;
}

// The tests run once for each kind of data set, with a fresh table and a shown frame. The frame is
// not bound to the data set here; a test does that through exec.
class FrameTest : public zettest::GuiFixture, public ::testing::WithParamInterface<zettest::DataSetKind> {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    table_ = GetParam().make(Columns());
    // Expected lists below are worked out from these twelve records, so another count changes the
    // filter results.
    zettest::AddReceipts(ds(), 12);
    frame_ = std::make_unique<TDBFrame>();
    // The object name is the key of the stored layout: SavePos writes under "DBFrame1" in the
    // settings file.
    frame_->setObjectName(QStringLiteral("DBFrame1"));
    frame_->resize(700, 360);
    frame_->show();
    Settle();
  }
  void TearDown() override {
    // The frame goes first, because its navigator and grid still refer to the data set that the
    // table owns.
    frame_.reset();
    table_.reset();
    GuiFixture::TearDown();
  }
  TDataSet& ds() { return table_->DataSet(); }
  std::vector<std::string> ColumnNames() const {
    std::vector<std::string> out;
    // Field names are held in the ANSI code page; converting them to UTF-8 lets them be compared
    // with plain literals.
    for (const auto& c : frame_->DBGrid->Columns()) out.push_back(zet::AnsiToUtf8(c.field_name));
    return out;
  }

  std::unique_ptr<zettest::TestTable> table_;
  std::unique_ptr<TDBFrame> frame_;
};

TEST_P(FrameTest, ColumnsFromFieldListsAndDesign) {
  // A field list is made of name:width pairs. The "#" given to exec takes this designed list, "*"
  // and an empty text take the fields of the data set.
  frame_->setFields(u"Nr:46,Datum:0,Name:175", 0);
  frame_->exec(&ds(), u"#");
  EXPECT_EQ(ColumnNames(), (std::vector<std::string>{"Nr", "Datum", "Name"}));
  EXPECT_EQ(frame_->DBGrid->ColumnWidth(0), 46);
  EXPECT_EQ(frame_->DBGrid->ColumnWidth(2), 175);
  frame_->exec(&ds(), u"*");
  EXPECT_EQ(ColumnNames().size(), 8u);
  frame_->exec(&ds(), u"");
  EXPECT_EQ(ColumnNames().size(), 8u);
  // A minus drops a field from what "*" brought in; the remaining five keep the data set's order.
  frame_->exec(&ds(), u"*,-Total,-Bild,-Bezeichnung");
  EXPECT_EQ(ColumnNames(), (std::vector<std::string>{"Nr", "Datum", "Name", "Betrag", "MwSt"}));
  EXPECT_EQ(frame_->DBNavi->DataSet(), &ds());
  // A closed data set takes the list as it stands.
  ds().Close();
  frame_->exec(&ds(), u"Name,Nr");
  EXPECT_EQ(ColumnNames(), (std::vector<std::string>{"Name", "Nr"}));
}

TEST_P(FrameTest, LayoutLimitsAndPositions) {
  frame_->DBGrid->resize(400, 200);
  // With the argument 0 and no MaxWidth, the limit is the grid's width less 20: 400 gives 380.
  EXPECT_EQ(frame_->getMax(0), 380);
  frame_->DBGrid->resize(50, 200);
  // A width of 50 would leave 30, but the limit does not fall below 40 here. A limit passed in is
  // taken as it is, even when wider than the grid.
  EXPECT_EQ(frame_->getMax(0), 40);
  EXPECT_EQ(frame_->getMax(120), 120);
  // MaxWidth takes the place of the limit worked out from the grid, which is still 50 wide at this
  // point.
  frame_->MaxWidth = 90;
  EXPECT_EQ(frame_->getMax(0), 90);
  // Back to 0, or the limit of 90 would cut the 150 designed for Name in the next steps.
  frame_->MaxWidth = 0;
  frame_->DBGrid->resize(600, 200);

  frame_->setFields(u"Nr:40,Datum:70,Name:150", 0);
  frame_->exec(&ds(), u"#");
  EXPECT_EQ(frame_->getPos(), u"Nr:40,Datum:70,Name:150");
  // Columns named in the list move to the front in its order and take its widths. "Fehlt" is no
  // column and is passed over; Name is not in the list, so it follows behind with its 150.
  frame_->setPos(u"Datum:80,Nr:30,Fehlt:99", 0);
  EXPECT_EQ(frame_->getPos(), u"Datum:80,Nr:30,Name:150");
  // Widths that are no numbers keep the column's default width; the limit
  // narrows the rest.
  frame_->setPos(u"Name:abc,Nr:500", 100);
  EXPECT_EQ(ColumnNames(), (std::vector<std::string>{"Name", "Nr", "Datum"}));
  EXPECT_EQ(frame_->DBGrid->ColumnWidth(1), 100);
  EXPECT_LE(frame_->DBGrid->ColumnWidth(0), 100);
  // The new limit also reaches columns already in place: Nr goes from 100 down to 60 or less.
  frame_->setMaxWidth(60);
  for (int i = 0; i < 3; ++i) EXPECT_LE(frame_->DBGrid->ColumnWidth(i), 60);
}

TEST_P(FrameTest, WidthsWaitForTheGridToShow) {
  // Before the frame shows, its grid's width is unknown: designed widths
  // stay, and the limit of the shown grid applies once it is there.
  TDBFrame hidden;
  hidden.resize(500, 300);
  hidden.setFields(u"Nr:46,Name:900", 0);
  hidden.exec(&ds(), u"#");
  // 900 is wider than the whole frame of 500 and would be cut if the limit were applied this
  // early.
  EXPECT_EQ(hidden.DBGrid->ColumnWidth(1), 900);
  hidden.show();
  Settle();
  EXPECT_EQ(hidden.DBGrid->ColumnWidth(0), 46);
  // This is the limit that getMax(0) gives for a shown grid, its width less 20. Nr with its 46
  // lies below it and keeps its width.
  EXPECT_EQ(hidden.DBGrid->ColumnWidth(1), hidden.DBGrid->width() - 20);
}

TEST_P(FrameTest, LayoutIsSavedAndRestoredThroughTheSettingsFile) {
  frame_->setFields(u"Nr:40,Datum:70,Name:150", 0);
  frame_->exec(&ds(), u"#");
  // Afterwards the columns stand as Name:120, Nr:50, Datum:70, and the frame remembers this as the
  // layout to compare with.
  frame_->setPos(u"Name:120,Nr:50", 0);
  // What was just applied counts as stored; a change is written.
  frame_->SavePos(u"");
  EXPECT_EQ(zetfw::RegRead(u"#t\\Grid", u"DBFrame1"), u"");
  // Column numbers follow the layout, not the design: after setPos column 1 is Nr and column 2 is
  // Datum.
  frame_->DBGrid->SetColumnWidth(1, 55);
  frame_->SavePos(u"");
  EXPECT_EQ(zetfw::RegRead(u"#t\\Grid", u"DBFrame1"), u"Name:120,Nr:55,Datum:70");
  // An unchanged grid is not written again.
  zetfw::RegWrite(u"#t\\Grid", u"DBFrame1", u"Nr:1");
  frame_->SavePos(u"");
  EXPECT_EQ(zetfw::RegRead(u"#t\\Grid", u"DBFrame1"), u"Nr:1");
  // Version is appended to the key, giving "DBFrame1_2". Changing it does not count as a change of
  // the layout, so nothing is written until a width differs.
  frame_->Version = u"2";
  frame_->SavePos(u"");
  EXPECT_EQ(zetfw::RegRead(u"#t\\Grid", u"DBFrame1_2"), u"");
  frame_->DBGrid->SetColumnWidth(2, 66);
  frame_->SavePos(u"");
  EXPECT_EQ(zetfw::RegRead(u"#t\\Grid", u"DBFrame1_2"), u"Name:120,Nr:55,Datum:66");

  // A new frame with the designed columns takes the stored layout.
  TDBFrame other;
  // Sharing the object name makes this frame look under the same keys. LoadPos("2") then picks the
  // entry of version 2, not the "Nr:1" left under the plain name.
  other.setObjectName(QStringLiteral("DBFrame1"));
  other.resize(700, 360);
  other.show();
  other.setFields(u"Nr:40,Datum:70,Name:150", 0);
  other.exec(&ds(), u"#");
  other.LoadPos(u"2");
  EXPECT_EQ(other.getPos(), u"Name:120,Nr:55,Datum:66");

  // With the automatic layout, closing saves and opening loads.
  TDBFrame automatic;
  automatic.setObjectName(QStringLiteral("Auto"));
  automatic.resize(700, 360);
  automatic.show();
  automatic.AutoPos(true);
  automatic.setFields(u"Nr:40,Name:150", 0);
  automatic.exec(&ds(), u"#");
  // No SavePos follows this change; closing the data set has to write it.
  automatic.DBGrid->SetColumnWidth(1, 99);
  ds().Close();
  EXPECT_EQ(zetfw::RegRead(u"#t\\Grid", u"Auto"), u"Nr:40,Name:99");
  // The designed widths are set again and the file gets a layout unlike both the design and the
  // last grid, so the result after Open can come from the file alone.
  automatic.setFields(u"Nr:40,Name:150", 0);
  zetfw::RegWrite(u"#t\\Grid", u"Auto", u"Name:77,Nr:41");
  ds().Open();
  EXPECT_EQ(automatic.getPos(), u"Name:77,Nr:41");
}

// The colour of a cell's background, away from its text.
QRgb CellColour(const QImage& image, QTableView* view, int row, int column) {
  // visualRect counts from the viewport's corner, so the image has to be a grab of the viewport
  // and not of the whole view.
  const QRect cell = view->visualRect(view->model()->index(row, column));
  return image.pixel(cell.right() - 3, cell.center().y());
}

TEST_P(FrameTest, StripedRowsAreDrawnForOddRecordsOnly) {
  frame_->setFields(u"Nr:60,Name:200", 0);
  frame_->exec(&ds(), u"#");
  frame_->show();
  QTableView* view = frame_->DBGrid->View();
  const QRgb stripe = qRgb(0xD8, 0xF1, 0xFE);  // 0xFEF1D8 as blue, green, red

  // The stripe colour is kept in DBMod(), outside the frame, so the test sets it instead of
  // relying on what was there before.
  zetfw::DBMod().GridStripeColor = zetfw::DBMod().GridStripeDefault;
  frame_->ReadOnly(true);  // row selection: the current row is selected as a whole
  Settle();
  QImage image = view->viewport()->grab().toImage();
  EXPECT_NE(CellColour(image, view, 0, 1), stripe) << "the selected record 1";
  // Rows count from 0 and records from 1: rows 2 and 4 are records 3 and 5. Record 1 is odd too,
  // but its selection colour covers the stripe.
  EXPECT_NE(CellColour(image, view, 1, 1), stripe) << "record 2";
  EXPECT_EQ(CellColour(image, view, 2, 1), stripe) << "record 3";
  EXPECT_EQ(CellColour(image, view, 4, 0), stripe) << "record 5";
  EXPECT_NE(CellColour(image, view, 5, 0), stripe) << "record 6";
  // Record numbers, not screen rows, decide: scrolled by one, record 2 is
  // on top and plain, record 3 below it striped.
  frame_->DBGrid->GoRecNo(ds().RecordCount());
  frame_->DBGrid->GoFirst();
  frame_->DBGrid->MoveBy(1);
  Settle();
  image = view->viewport()->grab().toImage();
  // After GoFirst and MoveBy(1) the active row shows record 2, so the row below is record 3
  // wherever scrolling has put it.
  const int row_of_3 = frame_->DBGrid->Model()->ActiveRow() + 1;
  EXPECT_EQ(CellColour(image, view, row_of_3, 1), stripe);

  // Colour 0 turns the stripes off; record 3 then has the same background as record 4 below it.
  zetfw::DBMod().GridStripeColor = 0;
  view->viewport()->update();
  Settle();
  image = view->viewport()->grab().toImage();
  EXPECT_NE(CellColour(image, view, row_of_3, 1), stripe);
  EXPECT_EQ(CellColour(image, view, row_of_3, 1), CellColour(image, view, row_of_3 + 1, 1));
}

TEST_P(FrameTest, GridMenuFollowsTheCell) {
  frame_->exec(&ds(), u"*");
  frame_->DBNavi->setFunc(u"w");
  // An entry's visibility is what PreparePopup last decided, so it has to run again after a change
  // of column, function words or read-only state.
  auto visible = [this](const char* name) {
    return frame_->mPop->findChild<QAction*>(QString::fromLatin1(name))->isVisible();
  };
  frame_->DBGrid->SetSelectedIndex(7);  // Bild
  frame_->PreparePopup();
  EXPECT_TRUE(visible("mnBild"));
  EXPECT_TRUE(visible("mnBlob"));
  EXPECT_FALSE(visible("mnFilter"));
  EXPECT_TRUE(visible("mnEinfuegen"));
  frame_->DBGrid->SetSelectedIndex(2);  // Name
  frame_->PreparePopup();
  EXPECT_FALSE(visible("mnBild"));
  EXPECT_TRUE(visible("mnFilter"));
  frame_->DBNavi->setFunc(u"r");
  frame_->PreparePopup();
  EXPECT_FALSE(visible("mnEinfuegen"));
  // Read this as a condition: the filter entry may show if the navigator shows btFilter, and must
  // be hidden otherwise.
  EXPECT_FALSE(visible("mnFilter") && !frame_->DBNavi->Shown(u"btFilter"));
  frame_->ReadOnly(true);
  frame_->PreparePopup();
  for (const char* name : {"mnKopieren", "mnEinfuegen", "mnFilter", "mnBild", "mnBlob"}) {
    EXPECT_FALSE(visible(name)) << name;
  }

  // "nach Wert" filters on the cell's value, behind the navigator's base
  // filter; "aufheben" leaves the base filter.
  frame_->ReadOnly(false);
  // The base filter leaves records 1 to 9. Filtering on 7.7 keeps the odd ones among them; without
  // the base filter record 11 would be found as well.
  frame_->DBNavi->Filter = u"[Nr] < 10";
  frame_->DBGrid->SetSelectedIndex(5);  // MwSt: 7.7 on odd records
  frame_->PreparePopup();
  frame_->mPop->findChild<QAction*>(QStringLiteral("mnFilterWert"))->trigger();
  EXPECT_EQ(zettest::AllNr(ds()), (std::vector<int>{1, 3, 5, 7, 9}));
  frame_->mPop->findChild<QAction*>(QStringLiteral("mnFilterAufheben"))->trigger();
  EXPECT_EQ(zettest::AllNr(ds()).size(), 9u);
  ds().First();
  frame_->DBGrid->SetSelectedIndex(2);
  // With cField empty, the entry has to find its field through the selected column, here Name of
  // record 1.
  frame_->cField = nullptr;
  frame_->PreparePopup();
  frame_->mPop->findChild<QAction*>(QStringLiteral("mnKopieren"))->trigger();
  EXPECT_EQ(clipboard_->GetText(), u"Kunde 1");
}

TEST_P(FrameTest, ReadOnlyFramesOpenReadOnlyEditors) {
  frame_->exec(&ds(), u"*");
  frame_->show();
  ds().First();
  frame_->DBGrid->SetSelectedIndex(3);  // Bezeichnung, a memo
  // The read-only pass comes first because the writable pass posts a longer text, which would
  // break the comparison with the original memo.
  for (bool read_only : {true, false}) {
    SCOPED_TRACE(read_only ? "read-only" : "writable");
    frame_->ReadOnly(read_only);
    // These are the values of a writable editor, so the read-only pass fails if the callback never
    // ran.
    bool memo_read_only = false, load_enabled = true;
    // The callback is registered before DblClick, since the dialog is modal and DblClick does not
    // return until btMemoOk closes it.
    zettest::WhenModal([&](QWidget* tool) {
      auto* memo = tool->findChild<zetgui::TDBMemo*>(QStringLiteral("mMemo"));
      memo->moveCursor(QTextCursor::End);
      zettest::TypeText(memo, QStringLiteral(" mehr"));
      memo_read_only = memo->isReadOnly();
      load_enabled = zettest::Named<QPushButton>(tool, "btMemoLaden")->isEnabled();
      zettest::Named<QPushButton>(tool, "btMemoOk")->click();
    });
    frame_->DblClick();
    EXPECT_EQ(memo_read_only, read_only);
    EXPECT_EQ(load_enabled, !read_only);
    if (read_only) {
      EXPECT_EQ(ds().State(), zetdb::dsBrowse);
      EXPECT_EQ(ds().FieldByName("Bezeichnung")->AsString(), "Zeile 1\r\nZeile 2");
    } else {
      // Posting is the caller's.
      EXPECT_EQ(ds().State(), zetdb::dsEdit);
      ds().Post();
      EXPECT_EQ(ds().FieldByName("Bezeichnung")->AsString(), "Zeile 1\r\nZeile 2 mehr");
    }
  }
}

TEST_P(FrameTest, TitleClickOpensSearchAndFieldFilter) {
  frame_->exec(&ds(), u"*");
  // Records 3 to 12 pass the base filter; the 7.7 set in the dialog then keeps the odd ones, 3 to
  // 11.
  frame_->DBNavi->Filter = u"[Nr] > 2";
  QStringList shown;
  zettest::WhenModal([&](QWidget* tool) {
    auto* tabs = tool->findChild<QTabWidget*>();
    for (int i = 0; i < tabs->count(); ++i) {
      // Hidden tabs still count in count(), so visibility is asked tab by tab.
      if (tabs->isTabVisible(i)) shown << tabs->widget(i)->objectName();
    }
    tool->findChild<QComboBox*>(QStringLiteral("eFilterWert"))->setEditText(QStringLiteral("7.7"));
    zettest::Named<QPushButton>(tool, "btFilterSetzen")->click();
  });
  frame_->TitleClick(5);  // MwSt
  EXPECT_EQ(shown, (QStringList{QStringLiteral("tabSearch"), QStringLiteral("tabFieldFilter")}));
  EXPECT_EQ(zettest::AllNr(ds()), (std::vector<int>{3, 5, 7, 9, 11}));
}

TEST_P(FrameTest, PanelsAndTitle) {
  frame_->show();
  QWidget host;
  host.resize(64, 30);
  // The letter l picks the left panel and b the bottom one. A widget passed along becomes a child
  // of the panel.
  frame_->ShowPanel(u"ls", 1, &host);
  EXPECT_TRUE(frame_->PanelLeft->isVisible());
  EXPECT_EQ(host.parentWidget(), frame_->PanelLeft);
  frame_->ShowPanel(u"b", 30, nullptr);
  EXPECT_TRUE(frame_->PanelBottom->isVisible());
  EXPECT_EQ(frame_->PanelBottom->height(), 30);
  // A size of -1 hides the named panels, and one call may name several.
  frame_->ShowPanel(u"lb", -1, nullptr);
  EXPECT_FALSE(frame_->PanelLeft->isVisible());
  EXPECT_FALSE(frame_->PanelBottom->isVisible());
  // The host lives on the stack, so it is taken out of the panel, which as its parent would
  // otherwise own it.
  host.setParent(nullptr);
  frame_->setTitle(u"Mwst Tabelle");
  EXPECT_TRUE(frame_->PanelTop->isVisible());
  EXPECT_EQ(frame_->PanelTop->height(), 22);
  frame_->setTitle(u"");
  EXPECT_FALSE(frame_->PanelTop->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Kinds, FrameTest, ::testing::ValuesIn(zettest::DataSetKinds()), zettest::KindName);

}  // namespace
