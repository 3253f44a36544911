/*
 * Lets the user pick a window colour from a list of named colours or with three sliders, and holds
 * the choice in color_. ListeClick and TrackChange set color_ and apply it at once, passing the
 * dialog itself to ColorAll; Ini and SaveClick pass no window there, and only SaveClick writes the
 * setting. Ini belongs before the first exec, since showEvent displays whatever color_ holds.
 */
#include "app/colour_chooser.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "framework/gui/widget_utils.h"
#include "framework/settings.h"
#include "framework/text_convert.h"
#include "platform/gui/qt/qt_message_seam.h"
#include "platform/gui/qt/qt_text.h"

namespace zetapp {

namespace {

QColor ToQColor(TColor color) {
  const zetfw::RgbBytes rgb = zetfw::Col2RGB(color);
  return QColor(rgb.red, rgb.green, rgb.blue);
}

// Each entry filled with its colour, its name 20 pixels from the left edge
// and 1 pixel below the top, in the window-text colour.
class ColorItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int i = index.row();
    if (i < 0 || i >= static_cast<int>(kSkinColors.size())) return;
    painter->save();
    painter->fillRect(option.rect, ToQColor(kSkinColors[static_cast<std::size_t>(i)].color));
    painter->setPen(option.palette.color(QPalette::WindowText));
    painter->drawText(option.rect.adjusted(20, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                      zetgui::ToQString(kSkinColors[static_cast<std::size_t>(i)].name));
    if (option.state & QStyle::State_Selected) {
      painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
      // Drawn one pixel inside the entry so that the pen, 2 pixels wide, does not paint over the
      // neighbouring entries.
      painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
    }
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(160, option.fontMetrics.height() + 4);
  }
};

}  // namespace

TSkin::TSkin(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Skin"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(QStringLiteral("Hintergrundfarbe w\u00E4hlen"), this);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  layout->addWidget(heading);
  auto* body = new QHBoxLayout;
  liste_ = new QListWidget(this);
  liste_->setItemDelegate(new ColorItemDelegate(liste_));
  // Rows follow kSkinColors one to one. The delegate and ListeClick use the row number as an index
  // into it, so the list must not be sorted or filtered.
  for (const NamedColor& c : kSkinColors) liste_->addItem(zetgui::ToQString(c.name));
  liste_->setMinimumWidth(170);
  body->addWidget(liste_, 1);
  auto* right = new QVBoxLayout;
  const char16_t* names[] = {u"Rot", u"Gr\u00FCn", u"Blau"};
  for (int i = 0; i < 3; ++i) {
    right->addWidget(new QLabel(QString::fromUtf16(names[i]), this));
    tracks_[i] = new QSlider(Qt::Horizontal, this);
    tracks_[i]->setRange(120, 255);
    // Set before valueChanged is connected, so that building the dialog does not run TrackChange,
    // which would overwrite color_ and use sample_ before it is created.
    tracks_[i]->setValue(200);
    right->addWidget(tracks_[i]);
    connect(tracks_[i], &QSlider::valueChanged, this, [this] { TrackChange(); });
  }
  sample_ = new QLabel(this);
  sample_->setAutoFillBackground(true);
  sample_->setAlignment(Qt::AlignCenter);
  sample_->setFrameShape(QFrame::Panel);
  sample_->setFrameShadow(QFrame::Sunken);
  sample_->setMinimumHeight(60);
  right->addWidget(sample_, 1);
  body->addLayout(right, 1);
  layout->addLayout(body, 1);
  auto* buttons = new QHBoxLayout;
  save_ = new QPushButton(QStringLiteral("Speichern"), this);
  cancel_ = new QPushButton(QStringLiteral("Abbrechen"), this);
  buttons->addStretch();
  buttons->addWidget(save_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  // A click on a new entry also changes the selection, so ListeClick can run twice for it; the
  // second run just sets the same colour again.
  connect(liste_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ListeClick(liste_->row(item)); });
  // The arrow keys choose as a click does. They select what they move to,
  // while the list's taking the focus only marks an entry without selecting
  // it, which must choose nothing.
  connect(liste_, &QListWidget::itemSelectionChanged, this, [this] {
    const QList<QListWidgetItem*> selected = liste_->selectedItems();
    if (!selected.isEmpty()) ListeClick(liste_->row(selected.front()));
  });
  connect(save_, &QPushButton::clicked, this, [this] { zetgui::Guarded([this] { SaveClick(); }); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  resize(420, 360);
}

void TSkin::Ini(TColor default_color) {
  const zet::WideString text = zetfw::IniRead({}, u"FormColor", zetfw::IntStr(default_color));
  color_ = zetfw::StrInt(text);
  zetfw::ColorAll(color_, nullptr);
}

void TSkin::SetColor(TColor color) { color_ = color; }

void TSkin::ShowColor(TColor color) {
  // The track bars show the colour without changing it.
  const zetfw::RgbBytes rgb = zetfw::Col2RGB(color);
  const int values[] = {rgb.red, rgb.green, rgb.blue};
  for (int i = 0; i < 3; ++i) {
    // Without the blocker setValue would run TrackChange, which rebuilds color_ from the sliders.
    // They stop at 120, so the entry 0x5A48FF (red 255, green 72, blue 90) would turn into 255,
    // 120, 120.
    const QSignalBlocker block(tracks_[i]);
    tracks_[i]->setValue(values[i]);
  }
  QPalette p = sample_->palette();
  p.setColor(QPalette::Window, ToQColor(color));
  sample_->setPalette(p);
}

void TSkin::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ShowColor(color_);
}

void TSkin::ListeClick(int index) {
  // An index outside the table, such as -1 for no row, keeps the current colour.
  const TColor color = index >= 0 && index < static_cast<int>(kSkinColors.size())
                           ? kSkinColors[static_cast<std::size_t>(index)].color
                           : color_;
  color_ = color;
  zetfw::ColorAll(color, this);
  ShowColor(color);
}

void TSkin::TrackChange() {
  const int r = tracks_[0]->value(), g = tracks_[1]->value(), b = tracks_[2]->value();
  sample_->setText(QString::asprintf("#%2.2x%2.2x%2.2x", r, g, b));
  // Red goes into the low byte: 166, 202 and 240 give 0xF0CAA6, while the sample's text, with red
  // first, reads #a6caf0.
  color_ = r + g * 256 + b * 65536;
  QPalette p = sample_->palette();
  p.setColor(QPalette::Window, ToQColor(color_));
  sample_->setPalette(p);
  zetfw::ColorAll(color_, this);
}

// accept comes last, so if writing the setting throws, the dialog has not been closed as accepted.
// The windows have their new colour by then.
void TSkin::SaveClick() {
  zetfw::ColorAll(color_, nullptr);
  zetfw::IniWrite({}, u"FormColor", zetfw::IntStr(color_));
  accept();
}

}  // namespace zetapp
