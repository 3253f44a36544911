/*
 * Edits a rich-text letterhead that lives in a database field or in a file. LoadFromField brings
 * the field's bytes into the editor; a change by the user passes through EditorChanged, which asks
 * the data set for edit state, and StoreToField writes the text back when the data link asks for
 * it. Two flags keep these directions apart: loading_ stops a load from counting as the user's
 * change, and FUpdating stops controls that are being set from the selection from formatting the
 * text. The ruler's handles are moved by the form's event filter and change the paragraphs when
 * they are let go.
 */
#include "app/letterhead_editor.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QIcon>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextList>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "app/error_words.h"
#include "app/find_replace_dialog.h"
#include "app/rich_text_bridge.h"
#include "framework/dataset_command.h"
#include "framework/field_access.h"
#include "framework/folders.h"
#include "framework/keyed_text.h"
#include "framework/messages.h"
#include "platform/dataset/data_link.h"
#include "platform/dataset/field_blob.h"
#include "platform/gui/file_dialog_seam.h"
#include "platform/gui/font_dialog_seam.h"
#include "platform/gui/print_seam.h"
#include "platform/gui/qt/qt_message_seam.h"
#include "platform/gui/qt/qt_text.h"
#include "platform/os/os_error.h"
#include "platform/os/whole_file.h"
#include "platform/report/qt/report_print.h"
#include "platform/richtext/richtext_error.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"
#include "platform/text/number_text.h"

namespace zetapp {

using zetgui::FromQString;
using zetgui::ToQString;

namespace {

constexpr int kHandleWidth = 8;  // the ruler's handles; FDragOfs is half of it
constexpr int kLineOffset = 6;   // the ruler line's left offset
constexpr double kRulerScale = 4.0 / 3.0;  // pixels per point

// The editor: it hands dropped files to the form and shows the form's
// context menu.
class RtfTextEdit : public QTextEdit {
 public:
  // Takes the address of the form's menu pointer, not the menu itself: the form creates its editor
  // before its context menu, so the pointer is read at each right click.
  RtfTextEdit(QWidget* parent, std::function<void(const WideString&)> drop, QMenu** menu)
      : QTextEdit(parent), drop_(std::move(drop)), menu_(menu) {}

 protected:
  // Qt asks this while a drag hovers and before a paste. The yes for a local file is what lets
  // insertFromMimeData receive it.
  bool canInsertFromMimeData(const QMimeData* source) const override {
    return LocalFile(source).isEmpty() ? QTextEdit::canInsertFromMimeData(source) : true;
  }
  // A file pasted from the clipboard comes this way too, not only a dropped one. The name is
  // copied into the queued call, because `source` need not outlive this method; with the editor as
  // context, Qt drops the call if the editor is destroyed first.
  void insertFromMimeData(const QMimeData* source) override {
    const QString file = LocalFile(source);
    if (file.isEmpty()) {
      QTextEdit::insertFromMimeData(source);
      return;
    }
    // Loaded once the drop has finished: replacing the document while the
    // editor still inserts into it would count as the user's change.
    QMetaObject::invokeMethod(
        this, [this, name = FromQString(file)] { zetgui::Guarded([&] { drop_(name); }); }, Qt::QueuedConnection);
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (*menu_ != nullptr) (*menu_)->popup(event->globalPos());
  }

 private:
  // The first file of a drop from the shell.
  static QString LocalFile(const QMimeData* source) {
    // Links that are no local files are passed over, so a dragged web address ends as an empty
    // name and gets QTextEdit's own handling.
    if (source == nullptr || !source->hasUrls()) return {};
    for (const QUrl& url : source->urls()) {
      if (url.isLocalFile()) return url.toLocalFile();
    }
    return {};
  }

  std::function<void(const WideString&)> drop_;
  QMenu** menu_;
};

// The largest file the editor opens: far beyond any letterhead, and a
// bound on what a wrong file costs to read.
constexpr int64_t kMaxFileBytes = int64_t{64} << 20;

// The size field: its arrows step from 6 to 48, while any size the text
// has can be shown and typed. Sizes are in half points, as the letterhead's
// rich text keeps them, and are read as the entry fields read numbers (the
// user's decimal separator, or a lone "," or "." as one): "10,5" is 10.5
// points, never 105. A text that is no size in any habit is not taken.
class SizeBox : public QDoubleSpinBox {
 public:
  explicit SizeBox(QWidget* parent) : QDoubleSpinBox(parent) {
    setDecimals(1);
    setRange(1, 1638);
  }
  // The sum is clamped, so a size outside the arrows' range jumps to its near end: at 72 a step
  // down gives 71 and then 48, at 3 a step up gives 4 and then 6.
  void stepBy(int steps) override { setValue(std::clamp(value() + steps, 6.0, 48.0)); }

  // Intermediate lets the typing go on, Invalid refuses the input. A number outside the range is
  // Intermediate, since more typing or deleting can still make it fit.
  QValidator::State validate(QString& input, int&) const override {
    const QString text = input.trimmed();
    if (text.isEmpty()) return QValidator::Intermediate;
    // A separator just typed waits for its digits.
    if (text.endsWith(u',') || text.endsWith(u'.')) {
      // Digits alone must stand before the separator: "10," waits for more, while "," and "10,5,"
      // are refused.
      const QString digits = text.chopped(1);
      return !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); })
                 ? QValidator::Intermediate
                 : QValidator::Invalid;
    }
    const std::optional<double> size = Read(text);
    if (!size) return QValidator::Invalid;
    return *size >= minimum() && *size <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
  }
  // A text that gives no number leaves the size as it is.
  double valueFromText(const QString& text) const override { return Read(text.trimmed()).value_or(value()); }
  // Written with the same format settings that Read uses, so that a shown size can be read back.
  QString textFromValue(double value) const override {
    return ToQString(zet::AnsiToWide(zet::FloatToStr(std::nearbyint(value * 2) / 2, *zet::GetFormatSettings())));
  }

 protected:
  StepEnabled stepEnabled() const override {
    StepEnabled e;
    if (value() > 6) e |= StepDownEnabled;
    if (value() < 48) e |= StepUpEnabled;
    return e;
  }

 private:
  // The size a text gives, to the half point; nullopt for no number.
  static std::optional<double> Read(const QString& text) {
    // The text goes through the shared number reader first, and its cleaned form is then
    // converted. Doubling, rounding and halving gives the half point: 10.3 becomes 20.6, then 21,
    // then 10.5.
    const zet::AnsiString typed = zet::WideToAnsi(FromQString(text));
    const auto fs = zet::GetFormatSettings();
    const zet::NumberInput in = zet::ReadNumberInput(typed, *fs, true);
    double size = 0;
    if (in.kind != zet::NumberInput::kNumber || !zet::TryStrToFloat(in.plain, size, *fs) || !std::isfinite(size)) {
      return std::nullopt;
    }
    return std::nearbyint(size * 2) / 2;
  }
};

// The formatting buttons' pictures: a letter in its style, lines in their
// alignment, bullets.
QIcon LetterIcon(const QString& letter, bool bold, bool italic, bool underline) {
  // The size matches the bars' icon size of 16 by 16. A new pixmap has undefined contents, so it
  // must be filled before anything is painted on it; the same holds in LinesIcon.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  QFont font(QStringLiteral("Times New Roman"));
  font.setPixelSize(14);
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(underline);
  painter.setFont(font);
  painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
  return QIcon(pixmap);
}

QIcon LinesIcon(int tag, bool bullets) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QPen(Qt::black, 1));
  const int widths[] = {14, 9, 12, 7};
  for (int i = 0; i < 4; ++i) {
    const int y = 2 + i * 4;
    if (bullets) {
      painter.fillRect(1, y - 1, 2, 2, Qt::black);
      painter.drawLine(5, y, 15, y);
      continue;
    }
    const int w = widths[i];
    const int x = tag == 0 ? 1 : tag == 1 ? 15 - w : (16 - w) / 2;
    painter.drawLine(x, y, x + w, y);
  }
  return QIcon(pixmap);
}

// A handle has no mouse code of its own; the form watches it through an event filter. A plain
// child widget paints no background by itself, so without autoFillBackground the handle would be
// invisible.
QWidget* Handle(QWidget* parent, const QString& tip) {
  auto* h = new QWidget(parent);
  h->setFixedSize(kHandleWidth, 12);
  h->setToolTip(tip);
  h->setCursor(Qt::SizeHorCursor);
  h->setAutoFillBackground(true);
  QPalette p = h->palette();
  p.setColor(QPalette::Window, QColor(90, 90, 90));
  h->setPalette(p);
  return h;
}

}  // namespace

// --- the ruler ------------------------------------------------------------------

TRtfRuler::TRtfRuler(QWidget* parent) : QWidget(parent) {
  // The first-line handle stands above the line at y 12, the two others below it. The x positions
  // set here are provisional: the form's PositionRuler moves the handles to the current
  // paragraph's indents.
  setFixedHeight(26);
  line_ = new QWidget(this);
  line_->setAutoFillBackground(true);
  QPalette p = line_->palette();
  p.setColor(QPalette::Window, Qt::black);
  line_->setPalette(p);
  first_ = Handle(this, QStringLiteral("Einzug erste Zeile"));
  left_ = Handle(this, QStringLiteral("Einzug links"));
  right_ = Handle(this, QStringLiteral("Einzug rechts"));
  first_->move(2, 0);
  left_->move(2, 14);
  right_->move(width() - 14, 14);
}

void TRtfRuler::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The line stays as wide as the ruler less twice its left offset.
  line_->setGeometry(kLineOffset, 12, std::max(0, width() - 2 * kLineOffset), 1);
}

void TRtfRuler::paintEvent(QPaintEvent*) {
  // The scale: a tick every quarter centimetre from the text's left edge,
  // longer ones at half and whole centimetres, numbered.
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  QFont f = font();
  f.setPointSize(6);
  painter.setFont(f);
  const double per_cm = 72 / 2.54 * kRulerScale;
  for (int q = 0;; ++q) {
    // A centimetre is 72 / 2.54 * 4 / 3, about 37.8 pixels, so the tick for 1 cm (q = 4) stands at
    // 6 + 38 = 44. Each tick is rounded from the full product, not added to the one before, so
    // rounding errors do not pile up along the ruler.
    const int x = kLineOffset + static_cast<int>(std::lround(q * per_cm / 4));
    if (x > width() - kLineOffset) break;
    const int len = q % 4 == 0 ? 5 : (q % 2 == 0 ? 3 : 1);
    painter.drawLine(x, 12 - len, x, 12);
    if (q % 4 == 0 && q > 0) painter.drawText(QRect(x - 10, 14, 20, 10), Qt::AlignCenter, QString::number(q / 4));
  }
}

// --- the field link ------------------------------------------------------------

class TDBRtfForm::FieldLink : public zetdb::TDataLink {
 public:
  // Joins the form to its data source: the data set's notices become loads, and a request for the
  // data becomes a store. It holds a reference to the form, so it must be detached before the form
  // is gone, which the form's destructor does.
  explicit FieldLink(TDBRtfForm& form) : form_(form) {}
  // A reload while the editor asks for edit state would throw away the
  // change that asked.
  bool asking = false;

 protected:
  void ActiveChanged() override { form_.LoadFromField(); }
  // A null field leads to a reload as well. A change in another field of the record is passed
  // over, because reloading for it would throw away text not yet stored.
  void RecordChanged(zetdb::TField* field) override {
    if (asking) return;
    if (field != nullptr && field != form_.Field()) return;
    form_.LoadFromField();
  }
  void UpdateData() override { form_.StoreToField(); }

 private:
  TDBRtfForm& form_;
};

// --- the form ------------------------------------------------------------------

TDBRtfForm::TDBRtfForm(QWidget* parent) : QDialog(parent), link_(std::make_unique<FieldLink>(*this)) {
  // The default format must be set before BuildWindow, which gives it to the editor. The copied
  // format starts as the same one, so pasting attributes before copying any gives Arial 10.
  link_->SetDataSource(&source_);
  df_font_ = ToCharFormat(zetrichtext::RichCharFormat{"Arial", 10});
  c_font_ = df_font_;
  BuildWindow();
  FFileName = WideString(kUntitled);
  SetFileName(FFileName);
  FUpdating = true;
  UpdateControls();
}

TDBRtfForm::~TDBRtfForm() {
  // Neither the link nor the editor's document may call back into a
  // half-destroyed form.
  editor_->document()->disconnect(this);
  link_->SetDataSource(nullptr);
}

// Creates a command and adds it to the form itself, so its shortcut works without a menu and
// Command can find it. A command with a `slot` runs through Guard; with a null `slot` the caller
// connects the action itself. An empty shortcut sets none.
QAction* TDBRtfForm::AddCommand(const QString& caption, const QKeySequence& shortcut, void (TDBRtfForm::*slot)()) {
  auto* action = new QAction(caption, this);
  action->setObjectName(caption);
  if (!shortcut.isEmpty()) {
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
  }
  addAction(action);
  if (slot != nullptr) connect(action, &QAction::triggered, this, [this, slot] { Guard(slot); });
  return action;
}

void TDBRtfForm::BuildWindow() {
  resize(680, 480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* menu_bar = new QMenuBar(this);
  layout->setMenuBar(menu_bar);

  new_ = AddCommand(QStringLiteral("&Neu"), QKeySequence(Qt::CTRL | Qt::Key_N), &TDBRtfForm::FileNew);
  open_ = AddCommand(QStringLiteral("&Öffnen..."), QKeySequence(Qt::CTRL | Qt::Key_O), &TDBRtfForm::FileOpen);
  save_ = AddCommand(QStringLiteral("&Speichern"), QKeySequence(Qt::CTRL | Qt::Key_S), &TDBRtfForm::FileSave);
  save_as_ = AddCommand(QStringLiteral("Speichern &als..."), {}, &TDBRtfForm::FileSaveAs);
  QAction* print = AddCommand(QStringLiteral("&Drucken"), QKeySequence(Qt::CTRL | Qt::Key_P), &TDBRtfForm::FilePrint);
  exit_ = AddCommand(QStringLiteral("Be&enden"), QKeySequence(Qt::ALT | Qt::Key_X), nullptr);
  exit_->setToolTip(QStringLiteral("Schliessen"));
  // Closing goes through closeEvent, so this command gets the same question about unsaved text as
  // the window's own close button.
  connect(exit_, &QAction::triggered, this, &QDialog::close);

  file_menu_ = menu_bar->addMenu(QStringLiteral("&Datei"));
  file_menu_->addAction(new_);
  file_menu_->addAction(open_);
  // The menu's own "&Speichern", so that binding a field can hide it while
  // the tool bar keeps its button.
  save_menu_ = new QAction(save_->text(), this);
  save_menu_->setObjectName(QStringLiteral("mnSpeichern"));
  connect(save_menu_, &QAction::triggered, save_, &QAction::trigger);
  file_menu_->addAction(save_menu_);
  file_menu_->addAction(save_as_);
  file_menu_->addSeparator();
  file_menu_->addAction(print);
  file_menu_->addSeparator();
  file_menu_->addAction(exit_);

  editor_ = new RtfTextEdit(
      this, [this](const WideString& file) { DropFile(file); }, &context_menu_);
  editor_->setObjectName(QStringLiteral("Editor"));
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor_->setTabChangesFocus(false);
  editor_->setAcceptRichText(true);
  // The document's default font serves text whose format names no font; the current format applies
  // to what is typed next. Both are set so that an empty editor starts out alike in both respects.
  editor_->document()->setDefaultFont(df_font_.font());
  editor_->setCurrentCharFormat(df_font_);

  cut_ = AddCommand(QStringLiteral("&Ausschneiden"), QKeySequence(Qt::CTRL | Qt::Key_X), nullptr);
  connect(cut_, &QAction::triggered, editor_, &QTextEdit::cut);
  copy_ = AddCommand(QStringLiteral("&Kopieren"), QKeySequence(Qt::CTRL | Qt::Key_C), nullptr);
  connect(copy_, &QAction::triggered, editor_, &QTextEdit::copy);
  QAction* paste = AddCommand(QStringLiteral("&Einfügen"), QKeySequence(Qt::CTRL | Qt::Key_V), nullptr);
  connect(paste, &QAction::triggered, editor_, &QTextEdit::paste);
  QAction* select_all = AddCommand(QStringLiteral("Alles &markieren"), QKeySequence(Qt::CTRL | Qt::Key_A), nullptr);
  connect(select_all, &QAction::triggered, editor_, &QTextEdit::selectAll);
  undo_ = AddCommand(QStringLiteral("&Rückgängig"), QKeySequence(Qt::CTRL | Qt::Key_Z), nullptr);
  QAction* undo = undo_;
  connect(undo, &QAction::triggered, editor_, &QTextEdit::undo);
  QAction* search = AddCommand(QStringLiteral("Su&chen..."), QKeySequence(Qt::CTRL | Qt::Key_F), nullptr);
  connect(search, &QAction::triggered, this, [this] { ShowFind(); });
  QAction* replace = AddCommand(QStringLiteral("Erset&zen..."), {}, nullptr);
  connect(replace, &QAction::triggered, this, [this] { ShowReplace(); });
  QAction* font = AddCommand(QStringLiteral("Schriftart"), {}, &TDBRtfForm::SelectFont);
  QAction* attr_copy = AddCommand(QStringLiteral("Attr. Copy"), {}, &TDBRtfForm::AttrCopy);
  QAction* attr_paste = AddCommand(QStringLiteral("Attr. Paste"), {}, &TDBRtfForm::AttrPaste);
  QAction* plain = AddCommand(QStringLiteral("Ohne Format"), {}, nullptr);
  connect(plain, &QAction::triggered, this, [this] { SetPlainText(true); });
  QAction* formatted = AddCommand(QStringLiteral("Mit Format"), {}, nullptr);
  connect(formatted, &QAction::triggered, this, [this] { SetPlainText(false); });

  QMenu* edit_menu = menu_bar->addMenu(QStringLiteral("&Bearbeiten"));
  // A null entry stands for a separator. The cast is needed because the elements of a braced list
  // must share one type. The context menu and the tool bar are filled in the same way.
  for (QAction* a : {undo, static_cast<QAction*>(nullptr), cut_, copy_, paste, select_all,
                     static_cast<QAction*>(nullptr), search, replace, static_cast<QAction*>(nullptr), font, attr_copy,
                     attr_paste}) {
    if (a == nullptr) {
      edit_menu->addSeparator();
    } else {
      edit_menu->addAction(a);
    }
  }
  context_menu_ = new QMenu(this);
  for (QAction* a : {cut_, copy_, paste, static_cast<QAction*>(nullptr), font, attr_copy, attr_paste}) {
    if (a == nullptr) {
      context_menu_->addSeparator();
    } else {
      context_menu_->addAction(a);
    }
  }

  tool_bar_ = new QToolBar(this);
  tool_bar_->setIconSize(QSize(16, 16));
  tool_bar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (QAction* a : {new_, open_, save_, print, static_cast<QAction*>(nullptr), cut_, copy_, paste, undo,
                     static_cast<QAction*>(nullptr)}) {
    if (a == nullptr) {
      tool_bar_->addSeparator();
    } else {
      tool_bar_->addAction(a);
    }
  }
  layout->addWidget(tool_bar_);
  // The second row: character and paragraph formats.
  auto* format_bar = new QToolBar(this);
  format_bar->setIconSize(QSize(16, 16));
  format_bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  font_name_ = new QComboBox(format_bar);
  font_name_->setObjectName(QStringLiteral("FontName"));
  // Being editable lets the box show a family that is not installed, which a letterhead from
  // another computer may name; a fixed list would ignore such a name. NoInsert keeps typed names
  // out of the list.
  font_name_->setEditable(true);
  font_name_->setMaxVisibleItems(10);
  font_name_->setInsertPolicy(QComboBox::NoInsert);
  QStringList families = QFontDatabase::families();
  families.sort(Qt::CaseInsensitive);
  font_name_->addItems(families);
  font_name_->setMinimumWidth(140);
  format_bar->addWidget(font_name_);
  // textActivated is sent for the user's choice and not when UpdateControls sets the text.
  connect(font_name_, &QComboBox::textActivated, this, [this](const QString& name) { FontNameChange(name); });
  font_size_ = new SizeBox(format_bar);
  font_size_->setObjectName(QStringLiteral("FontSize"));
  font_size_->setValue(10);
  format_bar->addWidget(font_size_);
  // valueChanged is also sent when the program sets the value, so FontSizeChange depends on
  // FUpdating to tell the two apart. The starting value is set before this connection and thus
  // formats nothing.
  connect(font_size_, &QDoubleSpinBox::valueChanged, this, [this](double size) { FontSizeChange(size); });
  format_bar->addSeparator();

  // Makes a command that stays pressed. Qt switches a checkable action before it sends
  // `triggered`, so the click methods read the new state from isChecked.
  const auto check = [&](const QString& caption, void (TDBRtfForm::*slot)()) {
    QAction* a = AddCommand(caption, {}, slot);
    a->setCheckable(true);
    format_bar->addAction(a);
    return a;
  };
  bold_ = check(QStringLiteral("Fett"), &TDBRtfForm::BoldClick);
  italic_ = check(QStringLiteral("Kursiv"), &TDBRtfForm::ItalicClick);
  underline_ = check(QStringLiteral("Unterstrichen"), &TDBRtfForm::UnderlineClick);
  bold_->setIcon(LetterIcon(QStringLiteral("F"), true, false, false));
  italic_->setIcon(LetterIcon(QStringLiteral("K"), false, true, false));
  underline_->setIcon(LetterIcon(QStringLiteral("U"), false, false, true));
  format_bar->addSeparator();
  auto* align_group = new QActionGroup(this);
  // The order here is the order on the bar; the tag is the index into align_ and the value that
  // LinesIcon, AlignClick and UpdateControls agree on. A new alignment needs all of them changed
  // together. The action group keeps one of the three checked.
  const struct {
    const char16_t* caption;
    int tag;
  } aligns[] = {{u"Links", 0}, {u"Zentriert", 2}, {u"Rechts", 1}};
  for (const auto& a : aligns) {
    QAction* action = AddCommand(QString::fromUtf16(a.caption), {}, nullptr);
    action->setCheckable(true);
    action->setData(a.tag);
    align_group->addAction(action);
    action->setIcon(LinesIcon(a.tag, false));
    format_bar->addAction(action);
    align_[a.tag] = action;
    const int tag = a.tag;
    connect(action, &QAction::triggered, this, [this, tag] { zetgui::Guarded([&] { AlignClick(tag); }); });
  }
  format_bar->addSeparator();
  bullets_ = check(QStringLiteral("Aufzählung"), &TDBRtfForm::BulletsClick);
  bullets_->setIcon(LinesIcon(0, true));
  format_bar->addSeparator();
  font->setIcon(LetterIcon(QStringLiteral("A"), false, false, false));
  format_bar->addAction(font);
  // The commands that change the text, which LoadFromField switches off for a record that cannot
  // be changed. Copying, searching, printing and saving to a file are not among them, since they
  // leave the text alone. A new command that changes the text belongs in this list.
  changing_commands_ = {new_, open_, cut_, paste, undo, replace, font, attr_paste, plain, formatted,
                        bold_, italic_, underline_, align_[0], align_[1], align_[2], bullets_};
  tool_bar_->addSeparator();
  tool_bar_->addAction(exit_);
  layout->addWidget(format_bar);

  ruler_ = new TRtfRuler(this);
  // The filter takes the handles' mouse events, and the ruler's own resizing, after which the
  // right handle has to move.
  for (QWidget* h : {ruler_->FirstInd(), ruler_->LeftInd(), ruler_->RightInd()}) h->installEventFilter(this);
  ruler_->installEventFilter(this);
  layout->addWidget(ruler_);
  layout->addWidget(editor_, 1);
  changing_controls_ = {font_name_, font_size_, ruler_};

  auto* status = new QStatusBar(this);
  status->setSizeGripEnabled(false);
  const int widths[] = {120, 60, 50};
  for (int i = 0; i < 3; ++i) {
    status_[i] = new QLabel(status);
    status_[i]->setFixedWidth(widths[i]);
    status_[i]->setFrameShape(QFrame::StyledPanel);
    if (i == 1) status_[i]->setAlignment(Qt::AlignCenter);
    status->addWidget(status_[i]);
  }
  layout->addWidget(status);

  connect(editor_, &QTextEdit::cursorPositionChanged, this, [this] { UpdateControls(); });
  connect(editor_, &QTextEdit::selectionChanged, this, [this] {
    UpdateControls();
    UpdateEditCommands();
  });
  connect(editor_, &QTextEdit::undoAvailable, this, [this] { UpdateEditCommands(); });
  // Qt reports a change of format here too, as the same number of characters removed and added, so
  // making a word bold counts as a change of the text. Notices with both numbers zero are ignored.
  connect(editor_->document(), &QTextDocument::contentsChange, this,
          [this](int, int removed, int added) {
            if (removed != 0 || added != 0) EditorChanged();
          });
  connect(editor_->document(), &QTextDocument::modificationChanged, this, [this] { UpdateStatus(); });
  UpdateEditCommands();
}

// Cut and undo depend both on the editor's state and on whether the record can be changed, so they
// are recomputed here after a change of the selection, of the undo stack or of the record.
void TDBRtfForm::UpdateEditCommands() {
  const bool selected = editor_->textCursor().hasSelection();
  const bool writable = !editor_->isReadOnly();
  cut_->setEnabled(selected && writable);
  copy_->setEnabled(selected);
  undo_->setEnabled(writable && editor_->document()->isUndoAvailable());
}

// The caption must match to the letter, with its "&" and dots: "&Neu", not "Neu". Null if there is
// none.
QAction* TDBRtfForm::Command(const QString& caption) const {
  for (QAction* a : actions()) {
    if (a->text() == caption) return a;
  }
  return nullptr;
}

QString TDBRtfForm::StatusText(int panel) const {
  return panel >= 0 && panel < 3 ? status_[panel]->text() : QString();
}

// Looked up at each call and not kept, so no pointer to a field of an earlier data set can remain.
// Null without a data set or a field name, which callers take to mean that the text belongs to a
// file.
zetdb::TField* TDBRtfForm::Field() const {
  if (source_.DataSet() == nullptr || field_name_.empty()) return nullptr;
  return zetfw::FindFld(source_.DataSet(), field_name_);
}

// Runs a command inside the slot guard, because an exception must not travel through Qt's event
// handling. WriteFile relies on this when it throws its message.
void TDBRtfForm::Guard(void (TDBRtfForm::*command)()) {
  zetgui::Guarded([&] { (this->*command)(); });
}

// --- binding ---------------------------------------------------------------------

void TDBRtfForm::setDb(TDataSet* dataset, std::u16string_view field) {
  QTextCursor cursor = editor_->textCursor();
  cursor.clearSelection();
  editor_->setTextCursor(cursor);
  // The name is emptied before the data set changes: meanwhile Field answers null, so a notice
  // raised by the switch cannot load the new data set's field of the old name. The load follows
  // once both are set.
  field_name_.clear();
  source_.SetDataSet(dataset);
  field_name_ = std::u16string(field);
  LoadFromField();
  editor_->document()->setModified(false);
}

// "ext" shows the commands for opening, saving and leaving, "int" hides them; another word leaves
// them as they are. The comparison is exact, including case.
void TDBRtfForm::setBt(std::u16string_view word) {
  if (word == u"int" || word == u"ext") {
    const bool show = word == u"ext";
    for (QAction* a : {open_, save_, exit_}) a->setVisible(show);
  }
}

void TDBRtfForm::exec(TDataSet* dataset, std::u16string_view field) {
  setDb(dataset, field);
  // A QTextDocument counts its closing paragraph mark, so an empty one has one character and "Abc"
  // has four; less one, that gives 0 and 3.
  text_before_ = editor_->document()->characterCount() - 1;
  const bool was_blank = IsBlank();
  if (Field() != nullptr) {
    // With a field bound, closeEvent no longer offers to save to a file, because the record is
    // posted below after the dialog closes.
    AutoFile = true;
    save_menu_->setVisible(false);  // saving means posting the record
  }
  FUpdating = true;
  QDialog::exec();
  // An emptied letterhead is stored as NULL. Blank means neither text nor
  // picture: a logo alone stays.
  if (IsBlank() && (!was_blank || editor_->document()->isModified())) {
    if (zetfw::DBCmd(dataset, u"edit", 0)) ClearField();
  }
  zetfw::DBCmd(dataset, u"post", 1);
  // Undoes what was hidden for this showing, here or by setBt, so that the next use of the form
  // starts with these commands visible.
  for (QAction* a : {new_, open_, save_, save_menu_, save_as_}) a->setVisible(true);
}

// Sets the field to NULL; the caller must have put the data set into edit state. With
// link_modified_ left set, a later StoreToField would write the rich text of an empty document
// over the NULL.
void TDBRtfForm::ClearField() {
  zetdb::TField* f = Field();
  if (f == nullptr) return;
  f->Clear();
  // The field sent its change, and the editor shows it; the editor's text
  // is now the field's.
  link_modified_ = false;
}

void TDBRtfForm::LoadFromField() {
  zetdb::TField* f = Field();
  // While this is set, EditorChanged ignores the document's notices; otherwise showing a record
  // would put it into edit state.
  loading_ = true;
  std::string bytes;
  try {
    if (f != nullptr && !f->IsNull()) {
      if (auto* blob = dynamic_cast<zetdb::TBlobField*>(f)) {
        bytes = blob->BlobBytes();
      } else {
        bytes = f->AsString();
      }
    }
    // NULL, an empty value and a missing field end alike, as an empty document. The default format
    // is set again because clearing the document does not bring it back.
    if (bytes.empty()) {
      editor_->document()->clear();
      editor_->setCurrentCharFormat(df_font_);
    } else {
      SetRtf(editor_->document(), bytes);
    }
  } catch (const zetrichtext::ERichTextError& e) {
    loading_ = false;
    editor_->document()->clear();
    // The same record can be loaded repeatedly, and the box should not come up each time. The
    // bytes last complained of are kept, so only a different unreadable text brings a new message.
    if (bytes != unreadable_) {
      unreadable_ = bytes;
      zetfw::ErrBox(u"Der gespeicherte Briefkopf kann nicht gelesen werden; der Editor zeigt ihn darum leer.\n\n" +
                    Detail(zet::DecodeText(e.what())));
    }
  }
  // Without this, undo could bring the previous record's text into the present one.
  editor_->document()->clearUndoRedoStacks();
  loading_ = false;
  link_modified_ = false;
  editor_->document()->setModified(false);
  // A record that cannot be changed cannot be typed into or formatted
  // either; nor can one of a closed table (no document open), where the
  // text would be lost when the window closes.
  const TDataSet* dataset = source_.DataSet();
  // Without a data set the editor works on files and stays writable.
  const bool read_only = dataset != nullptr && (!dataset->Active() || !dataset->CanModify());
  editor_->setReadOnly(read_only);
  for (QAction* a : changing_commands_) a->setEnabled(!read_only);
  for (QWidget* w : changing_controls_) w->setEnabled(!read_only);
  // The loop above may have enabled cutting and undoing without a selection or an undo step; this
  // sets them right again.
  UpdateEditCommands();
  if (!FUpdating) UpdateControls();
  UpdateStatus();
}

// Writes only after a change by the user, so a record that was merely shown keeps its bytes to the
// letter. A blob field takes the bytes as they are, another field takes them as a string.
void TDBRtfForm::StoreToField() {
  if (!link_modified_) return;
  zetdb::TField* f = Field();
  if (f == nullptr) return;
  const std::string stored = StoredText();
  if (auto* blob = dynamic_cast<zetdb::TBlobField*>(f)) {
    blob->SetBlobBytes(stored);
  } else {
    f->SetAsString(stored);
  }
  link_modified_ = false;
}

// Gives the bytes for both the field and a file, so both hold the same form. In plain mode the
// formats are left out here, though the editor may still show them.
std::string TDBRtfForm::StoredText() const {
  if (plain_text_) {
    // Plain text is kept as the rich-text control keeps it: 1252 lines.
    return zet::WideToAnsi(FromQString(editor_->document()->toPlainText().replace(QChar(u'\n'), QStringLiteral("\r\n"))));
  }
  return GetRtf(editor_->document());
}

bool TDBRtfForm::IsBlank() const { return zetrichtext::IsBlankDocument(GetRichDocument(editor_->document())); }

void TDBRtfForm::EditorChanged() {
  if (loading_) return;
  if (source_.DataSet() != nullptr) {
    // The first change puts the record into edit state; one that cannot is
    // dropped.
    if (!link_->Editing() && source_.DataSet()->CanModify()) {
      // Asking for edit state can send a record notice back to the link. While `asking` is set
      // that notice does not reload the field, which would erase the character just typed. It is
      // reset on the refused path too, because the exception ends in the catch.
      link_->asking = true;
      try {
        link_->Edit();
      } catch (const std::exception&) {
        // Refused: the change is dropped below, as when the data set
        // cannot be changed at all.
      }
      link_->asking = false;
    }
    // Only here does the text become due for StoreToField. Without a data set this whole part is
    // passed over, and the document's own changed state remains for SaveOffer to ask about.
    if (link_->Editing() && Field() != nullptr) {
      link_modified_ = true;
    } else {
      editor_->document()->setModified(false);
    }
  }
  UpdateStatus();
}

// --- showing and closing ---------------------------------------------------------

void TDBRtfForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  UpdateStatus();
  editor_->setAcceptDrops(true);
  // What happened to the document before it was shown does not count as the user's change.
  editor_->document()->setModified(false);
  QTextCursor cursor = editor_->textCursor();
  cursor.clearSelection();
  editor_->setTextCursor(cursor);
  FUpdating = true;
  UpdateControls();
  font_size_->setFixedWidth(std::max(40, font_size_->sizeHint().width()));
  PositionRuler();
  editor_->setFocus();
}

void TDBRtfForm::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open, which is how "cancel" in the question takes effect.
  if (!AutoFile && !SaveOffer()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// --- files -------------------------------------------------------------------------

void TDBRtfForm::SetFileName(const WideString& name) {
  FFileName = name;
  setWindowTitle(QStringLiteral("%1 - %2").arg(ToQString(name), ToQString(zetfw::ApplicationTitle())));
}

// The question has "No" as its default button. The document is emptied under loading_, so
// EditorChanged does not treat it as typing; a bound field is then cleared directly and becomes
// NULL instead of holding an empty document's rich text.
void TDBRtfForm::FileNew() {
  if (!zetfw::YesNo(zetfw::GetTxt(u"q_del_all", u"Alles l\u00F6schen?"), zetgui::TMsgDlgBtn::mbNo)) return;
  SetFileName(WideString(kUntitled));
  loading_ = true;
  editor_->document()->clear();
  editor_->setCurrentCharFormat(df_font_);
  loading_ = false;
  if (Field() != nullptr) {
    if (zetfw::DBCmd(source_.DataSet(), u"edit", 0)) ClearField();
  }
  UpdateControls();
}

void TDBRtfForm::FileOpen() {
  // Changed text is offered to be saved before a file can replace it.
  if (!SaveOffer()) return;
  zetgui::OpenDialogRequest request;
  request.filter = std::u16string(kFilter);
  request.initial_dir = zetfw::ProgramFolder();
  request.must_exist = true;
  const zetgui::FileDialogResult answer = zetgui::FileDialogs()->OpenDialog(request);
  if (answer.accepted) LoadFile(answer.file_name);
}

// A name without a file changes no text: it only becomes the form's file name and title. The
// caller has already offered to save the present text, as FileOpen and DropFile do.
void TDBRtfForm::LoadFile(const WideString& name) {
  if (zetfw::FileExists(name)) {
    // The file is read and laid out before anything changes: one that
    // cannot be read, or whose rich text the editor refuses, leaves the
    // text, the field, the changed state and the title as they were.
    std::string bytes;
    try {
      bytes = zet::ReadWholeFile(zet::WideToUtf8(name), kMaxFileBytes);
      // A trial load into a document of its own. If the rich text is refused, the exception comes
      // before the editor or the field has been touched.
      QTextDocument probe;
      SetRtf(&probe, bytes);
    } catch (const zetrichtext::ERichTextError&) {
      zetfw::ErrBox(u"Die Datei \u201E" + name +
                    u"\u201C enth\u00E4lt keinen g\u00FCltigen Rich Text und wurde nicht ge\u00F6ffnet. Der Text im "
                    u"Editor bleibt, wie er war.");
      return;
    } catch (const zet::OsError& e) {
      zetfw::ErrBox(u"Die Datei \u201E" + name + u"\u201C kann nicht gelesen werden: " +
                    zet::Utf8ToWide(e.system_message()) + u". Der Text im Editor bleibt, wie er war.");
      return;
    }
    if (Field() != nullptr) {
      // The field takes the file's bytes as they are; the editor shows them.
      auto* blob = dynamic_cast<zetdb::TBlobField*>(Field());
      // Only a blob field can take a file. With another kind of field, or if the data set does not
      // go into edit state, text and title stay as they are.
      if (blob == nullptr || !zetfw::DBCmd(source_.DataSet(), u"editadd", 0)) return;
      blob->SetBlobBytes(bytes);
    } else {
      loading_ = true;
      // The flag must be reset before the exception goes on. Left set, it would make EditorChanged
      // ignore whatever the user types afterwards.
      try {
        SetRtf(editor_->document(), bytes);
      } catch (...) {
        loading_ = false;
        throw;
      }
      loading_ = false;
    }
    // Set last, because a reload through the field resets the changed state.
    editor_->document()->setModified(true);
  }
  SetFileName(name);
  if (isVisible()) editor_->setFocus();
  UpdateStatus();
}

void TDBRtfForm::DropFile(const WideString& name) {
  if (editor_->isReadOnly()) return;
  if (!SaveOffer()) return;  // cancelled: the drop is abandoned silently
  LoadFile(name);
}

// Tells the caller whether it may go on. Unchanged text needs no question, and "No" goes on
// without saving. If writing the file fails, the exception passes through the caller, so FileOpen
// and DropFile do not reach LoadFile and the text stays.
bool TDBRtfForm::SaveOffer() {
  if (!editor_->document()->isModified()) return true;
  const zetgui::TModalResult answer =
      zetfw::DlgMsg(u"Speichern " + FFileName + u"?", zetgui::TMsgDlgType::mtConfirmation,
                    {zetgui::TMsgDlgBtn::mbYes, zetgui::TMsgDlgBtn::mbNo, zetgui::TMsgDlgBtn::mbCancel});
  if (answer == zetgui::mrCancel) return false;
  if (answer == zetgui::mrYes) FileSave();
  return true;
}

// Turns the system's error into a sentence that names the file. Because it throws, the lines after
// a call do not run: the text still counts as changed, and FileSaveAs does not take over the new
// name.
void TDBRtfForm::WriteFile(const WideString& name) {
  try {
    zet::WriteWholeFile(zet::WideToUtf8(name), StoredText());
  } catch (const zet::OsError& e) {
    throw std::runtime_error(zet::WideToUtf8(u"Der Text kann nicht in der Datei \u201E" + name +
                                             u"\u201C gespeichert werden: " + zet::Utf8ToWide(e.system_message()) +
                                             u"."));
  }
}

void TDBRtfForm::FileSave() {
  // A text that has never had a file has no name to write to, so the user is asked for one.
  if (FFileName == kUntitled) {
    FileSaveAs();
    return;
  }
  WriteFile(FFileName);
  editor_->document()->setModified(false);
}

void TDBRtfForm::FileSaveAs() {
  zetgui::SaveDialogRequest request;
  request.filter = std::u16string(kFilter);
  request.file_name = FFileName == kUntitled ? WideString() : FFileName;
  request.initial_dir = zetfw::ProgramFolder();
  request.overwrite_prompt = false;  // the editor asks itself
  const zetgui::SaveDialogResult answer = zetgui::FileDialogs()->SaveDialog(request);
  if (!answer.accepted) return;
  // The extension is settled before the test for an existing file, so the question about
  // overwriting concerns the name that is really written.
  const WideString name = zetgui::WithDefaultExtension(answer.file_name, kFilter, answer.filter_index, u"rtf");
  if (zetfw::FileExists(name)) {
    const zetgui::TModalResult overwrite =
        zetfw::DlgMsg(u"Ueberschreiben " + name, zetgui::TMsgDlgType::mtConfirmation,
                      {zetgui::TMsgDlgBtn::mbYes, zetgui::TMsgDlgBtn::mbNo, zetgui::TMsgDlgBtn::mbCancel},
                      zetgui::TMsgDlgBtn::mbNo);
    // "No" and "Cancel" both end the command with nothing written and the old name kept.
    if (overwrite != zetgui::mrYes) return;
  }
  // What the editor shows, not the field's last stored value: edits not yet
  // posted belong in the file too.
  WriteFile(name);
  editor_->document()->setModified(false);
  SetFileName(name);
}

void TDBRtfForm::FilePrint() {
  // The page count the dialog offers: the text laid out on an A4 page.
  std::unique_ptr<QTextDocument> copy(editor_->document()->clone());
  // Millimetres become pixels at 96 per inch, less a margin of 72 pixels on each side: the width
  // is 793.7 - 144 = 649.7, the height 1122.5 - 144 = 978.5.
  copy->setPageSize(QSizeF(210 / 25.4 * 96 - 2 * 72, 297 / 25.4 * 96 - 2 * 72));
  zetgui::PrintJob job;
  if (!zetgui::Printing()->PrintDialog(job, copy->pageCount())) return;
  std::unique_ptr<QPrinter> printer = zetreport::MakePrinter(job);
  if (!printer || !printer->isValid()) {
    zetfw::ErrBox(zetfw::GetTxt(u"e_print", u"Drucker kann nicht ge\u00F6ffnet werden!"));
    return;
  }
  printer->setDocName(ToQString(FFileName));
  printer->setCopyCount(std::max(1, job.copies));
  // Without page numbers the whole text is printed. A missing start becomes page 1, and an end
  // before the start becomes the start: 0 to 5 prints 1 to 5, and 3 to 0 prints page 3 alone.
  if (job.from_page > 0 || job.to_page > 0) printer->setFromTo(std::max(1, job.from_page), std::max(job.from_page, job.to_page));
  editor_->print(printer.get());
}

// Changes how the text is stored and what pasting accepts. Text already in the editor keeps its
// formats on the screen.
void TDBRtfForm::SetPlainText(bool plain) {
  plain_text_ = plain;
  editor_->setAcceptRichText(!plain);
}

// --- database buttons ----------------------------------------------------------------

void TDBRtfForm::dbCancelClick() {
  zetfw::DBCmd(source_.DataSet(), u"cancel", 2);
  editor_->document()->setModified(false);
}

// A blank text is cleared to NULL before the post, and only if the user changed it, so an
// untouched blank record is not put into edit state for this.
void TDBRtfForm::dbPostClick() {
  if (!IsBlank()) {
    zetfw::DBCmd(source_.DataSet(), u"post", 2);
  } else {
    if (editor_->document()->isModified() && zetfw::DBCmd(source_.DataSet(), u"Edit", 0)) ClearField();
    zetfw::DBCmd(source_.DataSet(), u"post", 2);
  }
  editor_->document()->setModified(false);
}

// --- the controls from the selection -----------------------------------------------------

void TDBRtfForm::UpdateControls() {
  FUpdating = true;
  const QTextCharFormat cf = editor_->currentCharFormat();
  const zetrichtext::RichCharFormat f = FromCharFormat(cf, editor_->document()->defaultFont());
  bold_->setChecked(f.bold);
  italic_->setChecked(f.italic);
  underline_->setChecked(f.underline);
  const QTextCursor cursor = editor_->textCursor();
  const QTextList* list = cursor.currentList();
  bullets_->setChecked(list != nullptr && list->format().style() == QTextListFormat::ListDisc);
  font_size_->setValue(f.size);
  font_name_->setCurrentText(QString::fromStdString(f.family));
  const Qt::Alignment a = cursor.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
  // Justified text has no button of its own and shows as left, like a paragraph without an
  // alignment.
  const int tag = (a & Qt::AlignHCenter) ? 2 : (a & (Qt::AlignRight | Qt::AlignTrailing)) ? 1 : 0;
  align_[tag]->setChecked(true);
  PositionRuler();
  UpdateCursorPanel();
  FUpdating = false;
}

void TDBRtfForm::UpdateCursorPanel() {
  // The visual line (from 1) and column (from 1) of the selection start.
  const QTextCursor cursor = editor_->textCursor();
  const int start = cursor.selectionStart();
  const QTextBlock here = editor_->document()->findBlock(start);
  int line = 0;
  for (QTextBlock b = editor_->document()->begin(); b.isValid() && b != here; b = b.next()) {
    line += b.layout() != nullptr && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
  }
  int column = start - here.position();
  if (here.layout() != nullptr && here.layout()->lineCount() > 0) {
    const QTextLine l = here.layout()->lineForTextPosition(column);
    if (l.isValid()) {
      line += l.lineNumber();
      // The column counts from the start of the visual line: position 45 in a line that begins at
      // 40 gives 5, shown as column 6.
      column -= l.textStart();
    }
  }
  status_[0]->setText(QString::asprintf(" %d / %d ", line + 1, column + 1));
}

void TDBRtfForm::UpdateStatus() {
  status_[1]->setText(editor_->document()->isModified() ? QStringLiteral("ge\u00E4ndert") : QString());
}

// --- formatting --------------------------------------------------------------------------

void TDBRtfForm::BoldClick() {
  if (FUpdating) return;
  QTextCharFormat f;
  f.setFontWeight(bold_->isChecked() ? QFont::Bold : QFont::Normal);
  editor_->mergeCurrentCharFormat(f);
}

void TDBRtfForm::ItalicClick() {
  if (FUpdating) return;
  QTextCharFormat f;
  f.setFontItalic(italic_->isChecked());
  editor_->mergeCurrentCharFormat(f);
}

void TDBRtfForm::UnderlineClick() {
  if (FUpdating) return;
  QTextCharFormat f;
  f.setFontUnderline(underline_->isChecked());
  editor_->mergeCurrentCharFormat(f);
}

void TDBRtfForm::AlignClick(int tag) {
  if (FUpdating) return;
  editor_->setAlignment(tag == 2 ? Qt::AlignHCenter : tag == 1 ? Qt::AlignRight : Qt::AlignLeft);
}

// Gives the selected paragraphs bullets or takes them away, as the button now stands; a paragraph
// already in that state is skipped. The edit block makes it a single undo step. Without a
// selection, start and end are equal and the cursor's paragraph alone is treated.
void TDBRtfForm::BulletsClick() {
  if (FUpdating) return;
  QTextCursor cursor = editor_->textCursor();
  cursor.beginEditBlock();
  const int end = cursor.selectionEnd();
  QTextBlock block = editor_->document()->findBlock(cursor.selectionStart());
  QTextList* list = nullptr;
  const bool on = bullets_->isChecked();
  for (; block.isValid() && block.position() <= end; block = block.next()) {
    QTextCursor c(block);
    QTextBlockFormat bf = block.blockFormat();
    QTextList* current = block.textList();
    const bool has = current != nullptr && current->format().style() == QTextListFormat::ListDisc;
    if (on && !has) {
      // The bullet stands where the first line started, the text a hanging
      // indent further on.
      const double first_line = bf.leftMargin() + bf.textIndent();
      bf.setLeftMargin(first_line + kBulletIndent * kPixelsPerPoint);
      bf.setTextIndent(0);
      bf.setProperty(kBulletFirstIndent, -kBulletIndent * kPixelsPerPoint);
      c.setBlockFormat(bf);
      // The first paragraph creates the list and the later ones join it. The list's own indent is
      // 0 because the paragraph's margin already places the text; Qt would add the list's indent
      // to it.
      if (list == nullptr) {
        QTextListFormat lf;
        lf.setStyle(QTextListFormat::ListDisc);
        lf.setIndent(0);
        list = c.createList(lf);
      } else {
        list->add(block);
      }
    } else if (!on && has) {
      current->remove(block);
      const double first_line = bf.leftMargin() + bf.doubleProperty(kBulletFirstIndent);
      // Read again after the removal, because `bf` still describes a paragraph in the list. The
      // first line's place is computed before that, from the old format; it becomes the left
      // margin, never below 0.
      bf = c.blockFormat();
      bf.clearProperty(kBulletFirstIndent);
      bf.setLeftMargin(std::max(0.0, first_line));
      bf.setTextIndent(0);
      bf.setIndent(0);
      bf.setObjectIndex(-1);
      c.setBlockFormat(bf);
    }
  }
  cursor.endEditBlock();
  UpdateControls();
}

void TDBRtfForm::FontNameChange(const QString& name) {
  if (FUpdating || name.isEmpty()) return;
  QTextCharFormat f;
  f.setFontFamilies(QStringList{name});
  editor_->mergeCurrentCharFormat(f);
  // The focus goes back to the text, so the user can type on in the chosen font.
  editor_->setFocus();
}

// Runs while the user is still typing: "12" first applies 1 and then 12. For that reason it does
// not move the focus to the editor, as FontNameChange does; that would cut the typing short.
void TDBRtfForm::FontSizeChange(double size) {
  if (FUpdating || size <= 0) return;
  QTextCharFormat f;
  f.setFontPointSize(size);
  editor_->mergeCurrentCharFormat(f);
}

void TDBRtfForm::SelectFont() {
  const zetrichtext::RichCharFormat f = FromCharFormat(editor_->currentCharFormat(), editor_->document()->defaultFont());
  // The dialog starts from the format at the cursor and writes its answer into `choice`. The
  // values are given by position, so their order must follow the struct's fields, here and below.
  // If the user cancels, no format changes.
  zetgui::FontChoice choice{zet::Utf8ToWide(f.family), f.size, f.bold, f.italic, f.underline, f.strike_out, f.color};
  if (zetgui::FontDialogs()->FontDialog(choice)) {
    const zetrichtext::RichCharFormat chosen{zet::WideToUtf8(choice.family), choice.size, choice.bold, choice.italic,
                                             choice.underline, choice.strike_out, choice.color};
    editor_->mergeCurrentCharFormat(ToCharFormat(chosen));
  }
  UpdateControls();
  editor_->setFocus();
}

void TDBRtfForm::AttrCopy() {
  c_font_ = ToCharFormat(FromCharFormat(editor_->currentCharFormat(), editor_->document()->defaultFont()));
}

void TDBRtfForm::AttrPaste() {
  editor_->mergeCurrentCharFormat(c_font_);
  UpdateControls();
}

// --- the ruler -----------------------------------------------------------------------------

int TDBRtfForm::FirstIndent() const {
  const QTextBlock block = editor_->textCursor().block();
  const QTextBlockFormat bf = block.blockFormat();
  const double first = block.textList() != nullptr ? bf.doubleProperty(kBulletFirstIndent) : bf.textIndent();
  return static_cast<int>(std::lround((bf.leftMargin() + first) / kPixelsPerPoint));
}

// Relative to the first line, not to the edge: with the first line at 30 points and the others at
// 50 it gives 20. It is negative where the first line is indented further than the rest.
int TDBRtfForm::LeftIndent() const {
  const QTextBlockFormat bf = editor_->textCursor().blockFormat();
  return static_cast<int>(std::lround(bf.leftMargin() / kPixelsPerPoint)) - FirstIndent();
}

int TDBRtfForm::RightIndent() const {
  return static_cast<int>(std::lround(editor_->textCursor().blockFormat().rightMargin() / kPixelsPerPoint));
}

void TDBRtfForm::SetIndents(int first, int left, int right) {
  // The paragraphs of the selection take the indents (points): the first
  // line at `first`, the other lines at first + left.
  QTextCursor cursor = editor_->textCursor();
  cursor.beginEditBlock();
  const int end = cursor.selectionEnd();
  for (QTextBlock block = editor_->document()->findBlock(cursor.selectionStart());
       block.isValid() && block.position() <= end; block = block.next()) {
    QTextCursor c(block);
    QTextBlockFormat bf = block.blockFormat();
    // For first = 30 and left = 20 the margin is 50 points and the first-line offset -20, which
    // puts the first line back at 30. A list paragraph keeps the offset in its own property, where
    // FirstIndent looks for it.
    const double other = (first + left) * kPixelsPerPoint;
    bf.setLeftMargin(other);
    if (block.textList() != nullptr) {
      bf.setProperty(kBulletFirstIndent, -left * kPixelsPerPoint);
    } else {
      bf.setTextIndent(-left * kPixelsPerPoint);
    }
    bf.setRightMargin(right * kPixelsPerPoint);
    c.setBlockFormat(bf);
  }
  cursor.endEditBlock();
}

// Puts the handles where the cursor's paragraph has its indents. A first line at 30 points gives
// 30 * 4 / 3 + 2 = 42 as the handle's left edge; with half its width of 8 its middle is at 46,
// just 40 pixels from the scale's start at 6. RulerRelease computes backwards from these numbers,
// so the two must be changed together.
void TDBRtfForm::PositionRuler() {
  const int first = FirstIndent();
  const int left = LeftIndent();
  const int right = RightIndent();
  ruler_->FirstInd()->move(static_cast<int>(first * kRulerScale) + 2, 0);
  ruler_->LeftInd()->move(static_cast<int>((left + first) * kRulerScale) + 2, 14);
  ruler_->RightInd()->move(ruler_->width() - static_cast<int>((right + 6) * kRulerScale) - 6, 14);
}

// Centres the handle on the pointer and keeps the offset, which RulerMove and RulerRelease use as
// well. The text does not change before the release.
void TDBRtfForm::RulerPress(QWidget* handle, int x) {
  FDragOfs = handle->width() / 2;
  handle->move(x - FDragOfs, handle->y());
  FDragging = true;
}

void TDBRtfForm::RulerMove(QWidget* handle, int x) {
  if (FDragging) handle->move(x - FDragOfs, handle->y());
}

void TDBRtfForm::RulerRelease(QWidget* handle) {
  // A release without a press before it must not change the indents.
  if (!FDragging) return;
  FDragging = false;
  int first = FirstIndent();
  int left = LeftIndent();
  int right = RightIndent();
  // Pixels back to whole points, cutting off the fraction.
  const auto points = [](double pixels) { return static_cast<int>(std::trunc(pixels / kRulerScale)); };
  if (handle == ruler_->FirstInd() || handle == ruler_->LeftInd()) {
    if (handle == ruler_->FirstInd()) first = points(ruler_->FirstInd()->x() + FDragOfs - 6);
    // Taken from the left handle's place in both cases, so dragging the first-line handle leaves
    // the other lines about where they were: with them at 50 points, moving the first line from 30
    // to 10 changes `left` from 20 to 40.
    left = points(ruler_->LeftInd()->x() + FDragOfs - 6) - first;
  } else if (handle == ruler_->RightInd()) {
    // The inverse of PositionRuler: in a ruler 600 wide, a right indent of 30 puts the handle at
    // 546, and 600 + 4 - 546 - 2 = 56 pixels are 42 points, less 12 gives 30.
    right = points(ruler_->width() + FDragOfs - ruler_->RightInd()->x() - 2) - 12;
  }
  SetIndents(first, left, right);
  // Moves the handles to the rounded indents now in force.
  UpdateControls();
}

bool TDBRtfForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ruler_ && event->type() == QEvent::Resize) {
    PositionRuler();
    // False lets the ruler handle its resizing itself as well.
    return false;
  }
  auto* handle = qobject_cast<QWidget*>(watched);
  if (handle != ruler_->FirstInd() && handle != ruler_->LeftInd() && handle != ruler_->RightInd()) {
    return QDialog::eventFilter(watched, event);
  }
  // The position is converted to the ruler's coordinates, because the handle moves along with the
  // pointer and a position within it would shift at every move.
  const auto ruler_x = [&](QMouseEvent* m) { return handle->mapTo(ruler_, m->position().toPoint()).x(); };
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      RulerPress(handle, ruler_x(static_cast<QMouseEvent*>(event)));
      return true;
    case QEvent::MouseMove:
      RulerMove(handle, ruler_x(static_cast<QMouseEvent*>(event)));
      return true;
    case QEvent::MouseButtonRelease:
      // Of the three steps this is the one that changes the text, and with it perhaps the record,
      // so it runs inside the guard.
      zetgui::Guarded([&] { RulerRelease(handle); });
      return true;
    default:
      return QDialog::eventFilter(watched, event);
  }
}

// --- search and replace ----------------------------------------------------------------------

TFindReplaceDialog* TDBRtfForm::ShowFind() {
  if (find_ == nullptr) {
    find_ = new TFindReplaceDialog(this);
    find_->OnFind = [this](const QString& t, QTextDocument::FindFlags f) { FindNext(t, f); };
    find_->OnReplace = [this](const QString& t, const QString& r, QTextDocument::FindFlags f) { ReplaceNext(t, r, f); };
    find_->OnReplaceAll = [this](const QString& t, const QString& r, QTextDocument::FindFlags f) {
      ReplaceAll(t, r, f);
    };
  }
  find_->Open(false);
  return find_;
}

TFindReplaceDialog* TDBRtfForm::ShowReplace() {
  // Called for its side effect: it makes sure the dialog exists and has its callbacks. Open then
  // switches it to replacing.
  ShowFind();
  find_->Open(true);
  return find_;
}

// The search starts after the selection, or before it when going backwards, so repeated calls walk
// from match to match. It does not start over at the end of the text; there the message appears
// and the selection stays.
bool TDBRtfForm::FindNext(const QString& text, QTextDocument::FindFlags flags) {
  const QTextCursor found = editor_->document()->find(text, editor_->textCursor(), flags);
  if (found.isNull()) {
    zetfw::ShowMsg(u"Text nicht gefunden: \"" + FromQString(text) + u"\"");
    return false;
  }
  editor_->setTextCursor(found);
  return true;
}

bool TDBRtfForm::ReplaceNext(const QString& text, const QString& replacement, QTextDocument::FindFlags flags) {
  QTextCursor cursor = editor_->textCursor();
  const Qt::CaseSensitivity cs =
      flags.testFlag(QTextDocument::FindCaseSensitively) ? Qt::CaseSensitive : Qt::CaseInsensitive;
  // Replaces only if the selection is the search text, which is so after a previous find;
  // otherwise this call just looks for the next match. The cursor then stands behind the inserted
  // text, so the search does not look inside the replacement.
  if (cursor.hasSelection() && cursor.selectedText().compare(text, cs) == 0) {
    cursor.insertText(replacement);
    editor_->setTextCursor(cursor);
  }
  return FindNext(text, flags & ~QTextDocument::FindBackward);
}

// Works from the start of the document, wherever the cursor is, and returns the number of
// replacements. The edit block lets one undo take them all back.
int TDBRtfForm::ReplaceAll(const QString& text, const QString& replacement, QTextDocument::FindFlags flags) {
  flags &= ~QTextDocument::FindBackward;
  int count = 0;
  QTextCursor edit(editor_->document());
  edit.beginEditBlock();
  QTextCursor at(editor_->document());
  for (;;) {
    QTextCursor found = editor_->document()->find(text, at, flags);
    if (found.isNull()) break;
    found.insertText(replacement);
    // The search goes on behind the replacement. Otherwise replacing "a" by "aa" would find its
    // own result again and never end.
    at = found;
    ++count;
  }
  edit.endEditBlock();
  if (count == 0) zetfw::ShowMsg(u"Text nicht gefunden: \"" + FromQString(text) + u"\"");
  return count;
}

}  // namespace zetapp
