/*
 * Combines a navigator, a grid with a memo pane, optional panels on four sides and a popup menu
 * into one widget over a single data set. The exec overloads bind the data set through the
 * navigator's data source, which grid, memo and state link share, then set the columns, the stored
 * layout and the width limit. Layouts travel as "name:width" text: getPos writes it, setPos merges
 * it into the current columns, and LoadPos and SavePos exchange it with the settings. The popup
 * notes the selected field in cField, and the menu commands run on that field.
 */
#include "framework/gui/db_frame.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "framework/colors.h"
#include "framework/dataset_command.h"
#include "framework/field_access.h"
#include "framework/field_list.h"
#include "framework/gui/db_navigator.h"
#include "framework/gui/db_tool.h"
#include "framework/gui/widget_utils.h"
#include "framework/search_filter.h"
#include "framework/settings.h"
#include "framework/text_convert.h"
#include "framework/text_tokens.h"
#include "platform/dataset/data_link.h"
#include "platform/gui/clipboard_seam.h"
#include "platform/gui/qt/db_controls.h"
#include "platform/gui/qt/db_grid.h"
#include "platform/gui/qt/qt_message_seam.h"
#include "platform/gui/qt/qt_text.h"
#include "platform/text/case_map.h"
#include "platform/text/codepage.h"

namespace zetfw {

using zetgui::FromQString;
using zetgui::ToQString;

namespace {

constexpr std::u16string_view kGridKey = u"#t\\Grid";
// The limit of a grid whose width is not known yet: none.
constexpr int kWidthUnknown = 32767;

bool IsMemoField(const zetdb::TField* f) {
  return f != nullptr && (f->DataType() == zetdb::ftMemo || f->DataType() == zetdb::ftWideMemo ||
                          f->DataType() == zetdb::ftFmtMemo);
}

// DblClick tests ftGraphic before asking this, as a picture field that reports itself as a blob
// would otherwise open the blob tool.
bool IsBinaryField(const zetdb::TField* f) { return f != nullptr && f->IsBlob() && !IsMemoField(f); }

struct LayoutEntry {
  WideString name;
  int width = 0;
};

// "name:width" entries; a width that is no number counts as 0.
std::vector<LayoutEntry> ParseLayout(std::u16string_view text) {
  std::vector<LayoutEntry> out;
  WideString rest(text);
  while (!rest.empty()) {
    const WideString entry = TrimText(CutTok(rest, u","));
    if (entry.empty()) continue;
    // The last colon divides name and width, so a name may hold colons itself: "A:B:80" is the
    // name "A:B" with width 80. An entry without a colon, such as "NAME", gets width 0, which
    // setPos and setFields turn into the default width.
    const size_t colon = entry.rfind(u':');
    LayoutEntry e;
    e.name = TrimText(colon == WideString::npos ? entry : entry.substr(0, colon));
    e.width = colon == WideString::npos ? 0 : StrInt(TrimText(entry.substr(colon + 1)));
    if (!e.name.empty()) out.push_back(std::move(e));
  }
  return out;
}

// Names are compared without regard to case, so a layout stored with "Name" still fits a column
// "NAME".
bool SameName(std::u16string_view a, std::u16string_view b) {
  return zet::WideUpperCase(a) == zet::WideUpperCase(b);
}

}  // namespace

// Follows the data set's state for the automatic layout. It is a
// non-visual link, so it hears of a closing before the grid lets go of its
// columns.
class TDBFrame::StateLink : public zetdb::TDataLink {
 public:
  explicit StateLink(TDBFrame* frame) : frame_(frame) {}

 protected:
  void ActiveChanged() override {
    if (Active()) {
      // Forgets the layout applied last, so that setPos does not skip the work for a data set that
      // has just been opened.
      frame_->PosLoad.clear();
      if (frame_->AutoPosx) frame_->LoadPos({});
    } else if (frame_->AutoPosx) {
      frame_->SavePos({});
    }
  }
  void EditingChanged() override {
    // The end of an edit brings the layout back if the columns were changed meanwhile; setPos
    // returns early when the stored text already matches the grid.
    if (!Editing() && frame_->AutoPosx && Active()) frame_->LoadPos({});
  }

 private:
  TDBFrame* frame_;
};

TDBFrame::TDBFrame(QWidget* parent) : QWidget(parent), state_link_(std::make_unique<StateLink>(this)) {
  setObjectName(QStringLiteral("DBFrame"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  DBNavi = new TDBNavi(this);
  layout->addWidget(DBNavi);

  PanelTop = new QWidget(this);
  PanelTop->setObjectName(QStringLiteral("PanelTop"));
  auto* top_layout = new QHBoxLayout(PanelTop);
  top_layout->setContentsMargins(8, 0, 0, 0);
  title_ = new QLabel(PanelTop);
  title_->setObjectName(QStringLiteral("lTitel"));
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  top_layout->addWidget(title_);
  PanelTop->setFixedHeight(22);
  PanelTop->hide();
  layout->addWidget(PanelTop);

  pDetail = new QWidget(this);
  pDetail->setObjectName(QStringLiteral("pDetail"));
  auto* detail_layout = new QHBoxLayout(pDetail);
  detail_layout->setContentsMargins(0, 0, 0, 0);
  sides_ = new QSplitter(Qt::Horizontal, pDetail);
  detail_layout->addWidget(sides_);
  PanelLeft = new QWidget(sides_);
  PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
  new QVBoxLayout(PanelLeft);
  PanelLeft->layout()->setContentsMargins(0, 0, 0, 0);
  detail_ = new QSplitter(Qt::Vertical, sides_);
  PanelRight = new QWidget(sides_);
  PanelRight->setObjectName(QStringLiteral("PanelRight"));
  new QVBoxLayout(PanelRight);
  PanelRight->layout()->setContentsMargins(0, 0, 0, 0);
  sides_->addWidget(PanelLeft);
  sides_->addWidget(detail_);
  sides_->addWidget(PanelRight);
  sides_->setStretchFactor(1, 1);
  PanelLeft->resize(20, PanelLeft->height());
  PanelRight->resize(20, PanelRight->height());
  PanelLeft->hide();
  PanelRight->hide();
  // A splitter's handle i lies before its widget i. With the order left panel, detail_, right
  // panel, handle 1 belongs to the left panel and handle 2 to the right one; ShowPanel relies on
  // these numbers.
  sides_->handle(1)->setObjectName(QStringLiteral("SplitterLeft"));
  sides_->handle(2)->setObjectName(QStringLiteral("SplitterRight"));
  sides_->handle(1)->hide();
  sides_->handle(2)->hide();

  DBGrid = new zetgui::TDBGrid(detail_);
  DBGrid->setObjectName(QStringLiteral("DBGrid"));
  DBGrid->SetOptions(zetgui::dgEditing | zetgui::dgTitles | zetgui::dgIndicator | zetgui::dgColumnResize |
                     zetgui::dgColLines | zetgui::dgRowLines | zetgui::dgTabs | zetgui::dgAlwaysShowSelection |
                     zetgui::dgConfirmDelete | zetgui::dgCancelOnExit | zetgui::dgTitleClick);
  // The colour is looked up whenever the callback runs, so a changed setting needs no new grid. A
  // setting of 0 gives an invalid QColor instead of black.
  DBGrid->Model()->SetStripeColor([] {
    const TColor color = DBMod().GridStripeColor;
    if (color == 0) return QColor();
    const RgbBytes rgb = Col2RGB(color);
    return QColor(rgb.red, rgb.green, rgb.blue);
  });
  MemoPanel = new QWidget(detail_);
  MemoPanel->setObjectName(QStringLiteral("MemoPanel"));
  auto* memo_layout = new QVBoxLayout(MemoPanel);
  memo_layout->setContentsMargins(0, 0, 0, 0);
  memo_layout->setSpacing(0);
  auto* strips = new QHBoxLayout;
  auto* close_strip = new QPushButton(QStringLiteral("Memo schliessen"), MemoPanel);
  close_strip->setObjectName(QStringLiteral("btMemoSchliessen"));
  close_strip->setFlat(true);
  close_strip->hide();
  auto* back_strip = new QToolButton(MemoPanel);
  back_strip->setObjectName(QStringLiteral("btMemoZurueck"));
  back_strip->setText(QStringLiteral("<"));
  strips->addWidget(back_strip);
  strips->addWidget(close_strip);
  strips->addStretch();
  memo_layout->addLayout(strips);
  DBMemo = new zetgui::TDBMemo(MemoPanel);
  DBMemo->setObjectName(QStringLiteral("DBMemo"));
  DBMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_layout->addWidget(DBMemo);
  detail_->addWidget(DBGrid);
  detail_->addWidget(MemoPanel);
  // Extra height goes to the grid, while the memo pane below keeps its size.
  detail_->setStretchFactor(0, 1);
  detail_->handle(1)->setObjectName(QStringLiteral("Splitter1"));
  MemoPanel->hide();
  connect(close_strip, &QPushButton::clicked, this, [this] { CloseMemo(); });
  connect(back_strip, &QToolButton::clicked, this, [this] { CloseMemo(); });
  layout->addWidget(pDetail, 1);

  PanelBottom = new QWidget(this);
  PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
  new QVBoxLayout(PanelBottom);
  PanelBottom->layout()->setContentsMargins(0, 0, 0, 0);
  PanelBottom->setFixedHeight(20);
  PanelBottom->hide();
  layout->addWidget(PanelBottom);

  mPop = new QMenu(this);
  mPop->setObjectName(QStringLiteral("mPop"));
  // Builds a menu entry whose body runs through RunMenu and so gets an open data set and a field
  // name. The body is captured by value because the action fires long after this call has
  // returned. PreparePopup finds the entries by their object names, so a rename has to be made
  // there too.
  auto entry = [this](QMenu* menu, const char* name, const QString& text,
                      const std::function<void(TDataSet*, const WideString&)>& body) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, body] { RunMenu(body); });
    return action;
  };
  entry(mPop, "mnKopieren", QStringLiteral("Kopieren"),
        [](TDataSet* ds, const WideString& field) { zetgui::Clipboard()->SetText(FldStr(ds, field)); });
  // Made without the helper because pasting works on the grid's current cell and needs neither the
  // data set nor cField.
  QAction* paste = mPop->addAction(QStringLiteral("Einf\u00FCgen"));
  paste->setObjectName(QStringLiteral("mnEinfuegen"));
  connect(paste, &QAction::triggered, this, [this] { zetgui::Guarded([this] { PasteIntoGrid(); }); });
  QMenu* filter = mPop->addMenu(QStringLiteral("Filter"));
  // A submenu is shown or hidden through its menu action, so the name PreparePopup looks for goes
  // on that action and not on the menu.
  filter->menuAction()->setObjectName(QStringLiteral("mnFilter"));
  entry(filter, "mnFilterSetzen", QStringLiteral("setzen..."), [this](TDataSet* ds, const WideString& field) {
    // The filter commands first set the user's condition, then add the frame's own DBNavi->Filter
    // again, so that the user's choice works within it.
    dbTool()->FieldFilter(ds, DBNavi->ExportFelder, field);
    AddFilter(ds, DBNavi->Filter);
  });
  entry(filter, "mnFilterWert", QStringLiteral("nach Wert"), [this](TDataSet* ds, const WideString& field) {
    // For a cell holding 17 the condition is "=17"; the entry after this one uses "<>17".
    FilterField(ds, field, u"=" + FldStr(ds, field));
    AddFilter(ds, DBNavi->Filter);
  });
  entry(filter, "mnFilterOhne", QStringLiteral("ohne Wert"), [this](TDataSet* ds, const WideString& field) {
    FilterField(ds, field, u"<>" + FldStr(ds, field));
    AddFilter(ds, DBNavi->Filter);
  });
  entry(filter, "mnFilterAufheben", QStringLiteral("aufheben"), [this](TDataSet* ds, const WideString&) {
    // Switching filtering off drops the frame's own filter as well, hence the AddFilter that
    // follows.
    ds->SetFiltered(false);
    AddFilter(ds, DBNavi->Filter);
  });
  entry(mPop, "mnMemo", QStringLiteral("Memo..."), [this](TDataSet* ds, const WideString& field) {
    dbTool()->Memo(ds, field, EditorsReadOnly());
  });
  entry(mPop, "mnBild", QStringLiteral("Bild..."), [this](TDataSet* ds, const WideString& field) {
    dbTool()->Image(ds, field, {}, EditorsReadOnly());
  });
  entry(mPop, "mnBlob", QStringLiteral("Blob..."), [this](TDataSet* ds, const WideString& field) {
    dbTool()->Blob(ds, field, {}, EditorsReadOnly());
  });
  connect(mPop, &QMenu::aboutToShow, this, [this] { PreparePopup(); });

  connect(DBGrid, &zetgui::TDBGrid::titleClick, this, [this](int column) {
    zetgui::Guarded([&] { TitleClick(column); });
  });
  connect(DBGrid, &zetgui::TDBGrid::dblClick, this, [this] { zetgui::Guarded([this] { DblClick(); }); });
  connect(DBGrid, &zetgui::TDBGrid::contextMenu, this, [this](const QPoint& at) {
    // In row-select mode the menu does not pop up by itself.
    if ((DBGrid->Options() & zetgui::dgRowSelect) == 0) mPop->popup(at);
  });

  // "Neuer Datensatz" starts the new row in its first column: what the user
  // types first (a VAT table's rate) is not taken for the column the
  // previous row was left in. Connected after the navigator's own handler,
  // so it runs once the record is begun.
  connect(DBNavi->Item(u"btInsert"), &QAction::triggered, this, [this] {
    const TDataSet* ds = DataSet();
    // If no insert was begun, the state is a different one and the selected column stays where it
    // was.
    if (ds != nullptr && ds->State() == zetdb::dsInsert) DBGrid->SetSelectedIndex(0);
  });

  state_link_->SetVisualControl(false);
  // Bound at the end of the constructor, because the link's callbacks reach into the grid and the
  // navigator, which must exist by then.
  state_link_->SetDataSource(DBNavi->dbx());
}

TDBFrame::~TDBFrame() {
  // The child widgets are destroyed later, by the QWidget destructor. The links are cut here,
  // while the navigator's data source still exists, and the state link goes first so that no late
  // notice loads or saves a layout.
  state_link_->SetDataSource(nullptr);
  DBMemo->SetDataSource(nullptr);
  DBGrid->SetDataSource(nullptr);
}

void TDBFrame::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!limit_pending_) return;
  // Once the layout has given the grid its width, the limit that had to
  // wait applies.
  QTimer::singleShot(0, this, [this] {
    // Two quick shows can queue two timers; the first one clears the flag and the second then does
    // nothing. If the grid is hidden again by now, the flag stays set for the next show. A timer
    // still waiting when the frame is destroyed is dropped, as the frame is its context object.
    if (!limit_pending_ || !DBGrid->isVisible()) return;
    limit_pending_ = false;
    setMaxWidth(0);
  });
}

TDataSet* TDBFrame::DataSet() const { return DBNavi->dbx()->DataSet(); }

WideString TDBFrame::FieldName(const zetdb::TField* field) const {
  return field != nullptr ? zet::AnsiToWide(field->FieldName()) : WideString();
}

bool TDBFrame::EditorsReadOnly() const {
  const TDataSet* ds = DataSet();
  // Any one of these reasons is enough, and a missing data set counts as read-only.
  return read_only_ || DBGrid->ReadOnly() || ds == nullptr || !ds->CanModify();
}

void TDBFrame::exec(std::u16string_view fields) {
  CloseMemo();
  DBGrid->SetDataSource(DBNavi->dbx());
  DBMemo->SetDataSource(DBNavi->dbx());
  // The pointer may belong to a field of the data set shown before, so it must not survive a new
  // binding.
  cField = nullptr;
  // "#" only binds the controls: columns, layout and widths stay as they are. "*" means the same
  // as an empty list and ends in ClearColumns.
  if (fields == u"#") return;
  if (fields == u"*") fields = {};
  TDataSet* ds = DataSet();
  std::vector<zetgui::TDBGridColumn> columns;
  if (!fields.empty()) {
    std::vector<WideString> names;
    if (ds != nullptr && ds->Active()) {
      // An open data set has its list expanded by FldList; for a closed one the text is simply
      // split at the commas.
      names = FldList(ds, fields);
    } else {
      WideString rest(fields);
      while (!rest.empty()) names.push_back(TrimText(CutTok(rest, u",")));
    }
    for (const WideString& name : names) {
      if (name.empty()) continue;
      zetgui::TDBGridColumn column;
      // "NR->Number" gives the field NR under the title "Number". Without an arrow substr(0, npos)
      // takes the whole name, and the title is not set.
      const size_t arrow = name.find(u"->");
      column.field_name = zet::WideToAnsi(TrimText(name.substr(0, arrow)));
      if (arrow != WideString::npos) column.title = ToQString(TrimText(name.substr(arrow + 2)));
      columns.push_back(std::move(column));
    }
  }
  if (columns.empty()) {
    DBGrid->ClearColumns();
  } else {
    DBGrid->SetColumns(std::move(columns));
  }
  // The layout comes before the limit, so that stored widths are held to it too.
  if (AutoPosx) LoadPos({});
  setMaxWidth(0);
}

void TDBFrame::exec(zetdb::TDataSource* source, std::u16string_view fields) {
  // Done before the navigator changes its data set, so the memo no longer points at a field of the
  // old one.
  CloseMemo();
  try {
    DBNavi->exec(source != nullptr ? source->DataSet() : nullptr);
  } catch (const std::exception&) {
    // The columns are set all the same.
  }
  exec(fields);
}

void TDBFrame::exec(TDataSet* dataset, std::u16string_view fields) {
  CloseMemo();
  try {
    DBNavi->exec(dataset);
  } catch (const std::exception&) {
  }
  exec(fields);
}

void TDBFrame::setFields(std::u16string_view columns, int max_width) {
  std::vector<zetgui::TDBGridColumn> list;
  for (const LayoutEntry& e : ParseLayout(columns)) {
    zetgui::TDBGridColumn column;
    column.field_name = zet::WideToAnsi(e.name);
    column.width = e.width > 0 ? e.width : -1;
    list.push_back(std::move(column));
  }
  DBGrid->SetColumns(std::move(list));
  setMaxWidth(max_width);
}

// The letters l, r, t and b pick the sides. A negative size hides the panel, 0 shows it without
// sizing it, 1 takes the size of the control, and 2 or more is the size in pixels. A control has
// only one parent, so with several letters it ends up in the last matching panel of the table
// below.
void TDBFrame::ShowPanel(std::u16string_view letters, int size, QWidget* control) {
  const WideString l = zet::WideLowerCase(letters);
  struct Side {
    char16_t letter;
    QWidget* panel;
    bool horizontal;  // sized by its width
    int handle;       // splitter handle, 0: none
  };
  const Side sides[] = {{u'l', PanelLeft, true, 1},
                        {u'r', PanelRight, true, 2},
                        {u't', PanelTop, false, 0},
                        {u'b', PanelBottom, false, 0}};
  for (const Side& s : sides) {
    if (l.find(s.letter) == WideString::npos) continue;
    // The "s" must directly follow its side: "ls" gives the left panel a draggable handle, while
    // "lbs" does not. Top and bottom have no handle.
    const bool splitter = s.handle != 0 && l.find(WideString{s.letter, u's'}) != WideString::npos;
    if (size < 0) {
      s.panel->hide();
      if (s.handle != 0) sides_->handle(s.handle)->hide();
      continue;
    }
    if (control != nullptr) {
      control->setParent(s.panel);
      if (s.panel->layout() != nullptr) s.panel->layout()->addWidget(control);
      control->show();
    }
    int extent = size;
    if (size == 1 && control != nullptr) {
      extent = s.horizontal ? control->width() : control->height();
    }
    if (extent >= 2) {
      if (s.horizontal) {
        QList<int> sizes = sides_->sizes();
        // The list follows the splitter's order: 0 is the left panel, 1 the detail area, 2 the
        // right panel.
        sizes[s.handle == 1 ? 0 : 2] = extent;
        s.panel->setMinimumWidth(0);
        // A hidden pane gets no room in a splitter, so the panel has to be visible before the
        // sizes are set.
        s.panel->show();
        sides_->setSizes(sizes);
      } else {
        s.panel->setFixedHeight(extent);
      }
    }
    s.panel->show();
    if (splitter) sides_->handle(s.handle)->show();
  }
}

void TDBFrame::setTitle(std::u16string_view text) {
  title_->setText(ToQString(text));
  PanelTop->setFixedHeight(22);
  PanelTop->setVisible(!text.empty());
}

int TDBFrame::getMax(int max) const {
  // The argument comes first, then MaxWidth, and only when neither is positive does the grid's own
  // width decide.
  const int limit = max != 0 ? max : MaxWidth;
  if (limit > 0) return limit;
  // The width of a grid not shown yet is not known: nothing is limited
  // until it shows (see setMaxWidth).
  if (!DBGrid->isVisible()) return kWidthUnknown;
  const int width = DBGrid->width();
  // A grid 400 wide allows 380, one 50 wide allows 40. At 10 or less the result is not positive,
  // and setMaxWidth then leaves the columns alone.
  return width <= 60 ? width - 10 : width - 20;
}

void TDBFrame::setMaxWidth(int max) {
  // With no fixed limit and a hidden grid there is nothing to measure yet; showEvent sees the flag
  // and applies the limit later.
  if (max == 0 && MaxWidth == 0 && !DBGrid->isVisible()) limit_pending_ = true;
  const int limit = getMax(max);
  if (limit <= 0) return;
  for (int i = 0; i < DBGrid->ColumnCount(); ++i) {
    // Columns are only ever narrowed; one below the limit keeps its width.
    if (DBGrid->ColumnWidth(i) > limit) DBGrid->SetColumnWidth(i, limit);
  }
}

WideString TDBFrame::getPos() const {
  const auto& columns = DBGrid->Columns();
  // Without named columns there is no layout to describe, and the empty text tells SavePos to
  // write nothing. Otherwise the result reads like "NR:60,NAME:200".
  if (columns.empty() || columns.front().field_name.empty()) return {};
  WideString text;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) text += u",";
    text += zet::AnsiToWide(columns[i].field_name) + u":" + IntStr(DBGrid->ColumnWidth(static_cast<int>(i)));
  }
  return text;
}

void TDBFrame::setPos(std::u16string_view layout, int max) {
  const WideString current_text = getPos();
  if (layout.empty() || DBGrid->ColumnCount() == 0 || layout == current_text) return;
  ControlsDisabled quiet(DataSet());
  const std::vector<LayoutEntry> current = ParseLayout(current_text);
  std::vector<LayoutEntry> result;
  // The stored order wins, but only for columns the grid has, and the first of two equal names
  // counts. With "NR:60,NAME:200,CITY:90" on screen, the layout "CITY:120,OLD:50,NR:0" gives
  // "CITY:120,NR:0,NAME:200".
  for (const LayoutEntry& e : ParseLayout(layout)) {
    const bool known = std::any_of(current.begin(), current.end(), [&](const LayoutEntry& c) { return SameName(c.name, e.name); });
    const bool twice = std::any_of(result.begin(), result.end(), [&](const LayoutEntry& r) { return SameName(r.name, e.name); });
    if (known && !twice) result.push_back(e);
  }
  // Columns the stored layout does not mention follow at the end with their current width, so a
  // field added later does not vanish from the grid.
  for (const LayoutEntry& c : current) {
    const bool listed = std::any_of(result.begin(), result.end(), [&](const LayoutEntry& r) { return SameName(r.name, c.name); });
    if (!listed) result.push_back(c);
  }
  WideString applied;
  for (const LayoutEntry& e : result) applied += (applied.empty() ? u"" : u",") + e.name + u":" + IntStr(e.width);
  // The same merged layout is not applied twice, so a repeated call does not rebuild the columns.
  if (applied != PosLoad) {
    const int limit = getMax(max);
    const std::vector<zetgui::TDBGridColumn> old = DBGrid->Columns();
    std::vector<zetgui::TDBGridColumn> columns;
    for (const LayoutEntry& e : result) {
      zetgui::TDBGridColumn column;
      for (const zetgui::TDBGridColumn& o : old) {
        // Starts from the existing column, so its title and other properties survive; only order
        // and width change.
        if (SameName(zet::AnsiToWide(o.field_name), e.name)) column = o;
      }
      // A stored width of 0 or less keeps the default width.
      column.width = e.width > 0 ? (limit > 0 ? std::min(e.width, limit) : e.width) : -1;
      columns.push_back(std::move(column));
    }
    DBGrid->SetColumns(std::move(columns));
    // Columns at their default width have no number to cut above, so the limit is applied once
    // more to the widths the grid really gives them.
    if (limit > 0) setMaxWidth(max);
  }
  const TDataSet* ds = DataSet();
  if (ds != nullptr && ds->Active()) {
    PosLoad = applied;
    PosSave = getPos();
  }
}

WideString TDBFrame::LayoutName(std::u16string_view version) const {
  // The argument goes before the Version member; with both empty the frame's object name stands
  // alone, else it reads like "DBFrame_2".
  const WideString v = !version.empty() ? WideString(version) : Version;
  return FromQString(objectName()) + (v.empty() ? WideString() : u"_" + v);
}

void TDBFrame::LoadPos(std::u16string_view version) {
  const WideString text = RegRead(kGridKey, LayoutName(version));
  if (!text.empty()) setPos(text, 0);
}

void TDBFrame::SavePos(std::u16string_view version) {
  // Lets the next setPos apply a stored layout again, even one equal to the last.
  PosLoad.clear();
  const WideString text = getPos();
  // A layout equal to the one remembered in PosSave is not written again.
  if (text.empty() || text == PosSave) return;
  RegWrite(kGridKey, LayoutName(version), text);
  PosSave = text;
}

void TDBFrame::AutoPos(bool on) {
  // This only sets the switch; a layout is loaded at the next exec, or when the data set opens or
  // ends an edit.
  AutoPosx = on;
  PosLoad.clear();
}

void TDBFrame::ReadOnly(bool read_only) {
  read_only_ = read_only;
  DBNavi->ReadOnly(read_only);
  DBMemo->SetDataReadOnly(read_only);
  // A read-only grid selects whole rows, and in that mode the grid's context menu does not open
  // either.
  GridMut(!read_only);
}

void TDBFrame::GridMut(bool editing) {
  zetgui::TDBGridOptions options = DBGrid->Options();
  if (editing) {
    // Cell editing and row selection replace each other here, while the other options are kept.
    options = (options | zetgui::dgEditing) & ~zetgui::dgRowSelect;
  } else {
    options = (options & ~zetgui::dgEditing) | zetgui::dgRowSelect;
  }
  DBGrid->SetOptions(options);
}

void TDBFrame::CloseMemo() {
  MemoPanel->hide();
  detail_->handle(1)->hide();
  // Unbinds the hidden memo, so it does not go on following a field nobody sees.
  DBMemo->SetDataField({});
}

void TDBFrame::TitleClick(int column) {
  TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active()) return;
  const zetdb::TField* field = DBGrid->Model()->FieldAt(column);
  const WideString name = FieldName(field);
  // The filter button decides what a title click does: with it shown the click opens the search
  // and filter tool, else the plain search. The frame's own filter is added again only if that
  // tool returns true.
  if (DBNavi->Shown(u"btFilter")) {
    if (dbTool()->SearchFilter(ds, DBNavi->ExportFelder, name)) AddFilter(ds, DBNavi->Filter);
  } else {
    dbTool()->Search(ds, DBNavi->ExportFelder, name);
  }
}

void TDBFrame::DblClick() {
  TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active()) return;
  cField = DBGrid->SelectedField();
  if (cField == nullptr) return;
  const WideString name = FieldName(cField);
  // Read-only frames and data sets open their editors read-only.
  if (IsMemoField(cField)) {
    dbTool()->Memo(ds, name, EditorsReadOnly());
  } else if (cField->DataType() == zetdb::ftGraphic) {
    dbTool()->Image(ds, name, {}, EditorsReadOnly());
  } else if (IsBinaryField(cField)) {
    dbTool()->Blob(ds, name, {}, EditorsReadOnly());
  }
}

void TDBFrame::PreparePopup() {
  auto item = [this](const char* name) { return mPop->findChild<QAction*>(QString::fromLatin1(name)); };
  QAction* copy = item("mnKopieren");
  QAction* paste = item("mnEinfuegen");
  QAction* filter = item("mnFilter");
  QAction* picture = item("mnBild");
  QAction* blob = item("mnBlob");
  // Row selection offers no single cell to work on, so the cell commands are hidden and cField is
  // left untouched.
  if ((DBGrid->Options() & zetgui::dgRowSelect) != 0) {
    for (QAction* a : {copy, paste, filter, picture, blob}) a->setVisible(false);
    return;
  }
  copy->setVisible(true);
  paste->setVisible(DBNavi->Shown(u"btPost"));
  // Noted when the menu opens, so the command chosen afterwards works on the field that was
  // selected then.
  cField = DBGrid->SelectedField();
  const bool binary = IsBinaryField(cField);
  filter->setVisible(cField != nullptr && DBNavi->Shown(u"btFilter") && !binary);
  picture->setVisible(cField != nullptr && binary);
  blob->setVisible(cField != nullptr && binary);
}

void TDBFrame::RunMenu(const std::function<void(TDataSet*, const WideString&)>& body) {
  zetgui::Guarded([&] {
    TDataSet* ds = DataSet();
    if (ds == nullptr || !ds->Active()) return;
    // Covers an action triggered without the popup having set the field first.
    if (cField == nullptr) cField = DBGrid->SelectedField();
    if (cField == nullptr) return;
    body(ds, FieldName(cField));
  });
}

void TDBFrame::PasteIntoGrid() {
  const WideString text = zetgui::Clipboard()->GetText();
  if (text.empty()) return;
  QAbstractItemView* view = DBGrid->View();
  view->setFocus();
  // The text is typed into the cell as a user would type it.
  view->edit(view->currentIndex());
  QWidget* editor = DBGrid->Editor();
  // No editor opens for a cell that cannot be edited, and nothing is pasted then.
  if (editor == nullptr) return;
  // Selected first, so that the typed text replaces the old content instead of being added to it.
  if (auto* line = qobject_cast<QLineEdit*>(editor)) line->selectAll();
  SendText(editor, text);
}

}  // namespace zetfw
