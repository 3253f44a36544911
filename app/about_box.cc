/*
 * Builds a modal info dialog once in the constructor and fills in its address, notice, title and
 * version each time it is shown. exec records the window to centre on in owner_ and then runs the
 * dialog; showEvent reads owner_ after setting the texts, since the box takes its size from them.
 * The constructor makes the dialog the event filter of its clickable labels, and eventFilter turns
 * a mouse release on one of them into opening a web page, while the support button has its own
 * connection.
 */
#include "app/about_box.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "framework/date_text.h"
#include "framework/folders.h"
#include "framework/gui/desktop_opener.h"
#include "framework/shell.h"
#include "platform/gui/qt/qt_text.h"

namespace zetapp {

using zetgui::ToQString;

namespace {

// The order here is the order of the lines in the box. The constructor, showEvent and eventFilter
// all count on four entries, so adding or removing a line means changing those places and the size
// of contact_.
const char16_t* const kAddress[] = {u"Morvath Software", u"Postfach 12", u"CH-3000 Bern", u"info@morvath.de"};
constexpr std::u16string_view kNotice = u"Freeware \u2013 Benutzung auf eigene Gefahr";
constexpr std::u16string_view kRights =
    u"Dieses Programm ist urheberrechtlich gesch\u00FCtzt. Es darf kostenlos benutzt und "
    u"unver\u00E4ndert weitergegeben werden. Alle weiteren Rechte vorbehalten.";

QPixmap LogoPixmap() {
  // A red square with a white cross.
  QPixmap pixmap(48, 48);
  pixmap.fill(QColor(200, 16, 46));
  QPainter painter(&pixmap);
  // Both bars are centred in the 48 pixels: 20 + 8 + 20 across the short side and 9 + 30 + 9 along
  // the long one.
  painter.fillRect(20, 9, 8, 30, Qt::white);
  painter.fillRect(9, 20, 30, 8, Qt::white);
  return pixmap;
}

QPixmap Filled(const QColor& color) {
  QPixmap pixmap(12, 12);
  pixmap.fill(color);
  return pixmap;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Info"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  logo_ = new QLabel(this);
  logo_->setPixmap(LogoPixmap());
  logo_->setCursor(Qt::PointingHandCursor);
  top->addWidget(logo_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  program_ = new QLabel(this);
  QFont big = program_->font();
  big.setPointSize(big.pointSize() + 4);
  big.setBold(true);
  program_->setFont(big);
  version_ = new QLabel(this);
  notice_ = new QLabel(this);
  texts->addWidget(program_);
  texts->addWidget(version_);
  texts->addWidget(notice_);
  top->addLayout(texts, 1);
  layout->addLayout(top);

  auto* contact = new QGridLayout;
  auto* white = new QLabel(this);
  white->setPixmap(Filled(Qt::white));
  white->setFrameShape(QFrame::Box);
  auto* red = new QLabel(this);
  red->setPixmap(Filled(QColor(200, 16, 46)));
  contact->addWidget(white, 0, 0);
  contact->addWidget(red, 1, 0);
  for (int i = 0; i < 4; ++i) {
    contact_[i] = new QLabel(this);
    contact_[i]->setCursor(Qt::PointingHandCursor);
    contact_[i]->installEventFilter(this);
    contact->addWidget(contact_[i], i, 1);
  }
  contact->setColumnStretch(1, 1);
  layout->addLayout(contact);
  home_ = new QLabel(ToQString(kMakerHome), this);
  shop_ = new QLabel(QStringLiteral("Shop: ") + ToQString(kMakerShop), this);
  for (QLabel* l : {home_, shop_}) {
    QFont f = l->font();
    f.setUnderline(true);
    l->setFont(f);
    l->setCursor(Qt::PointingHandCursor);
    l->installEventFilter(this);
    layout->addWidget(l);
  }
  logo_->installEventFilter(this);
  memo_ = new QPlainTextEdit(ToQString(kRights), this);
  memo_->setReadOnly(true);
  memo_->setMaximumHeight(70);
  layout->addWidget(memo_);
  auto* buttons = new QHBoxLayout;
  support_ = new QPushButton(QStringLiteral("&Support"), this);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  buttons->addWidget(support_);
  buttons->addStretch();
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(support_, &QPushButton::clicked, this, [] { zetfw::OpenWebPage(kMakerSupport); });
}

int TAboutBox::exec(QWidget* owner) {
  // The owner: the one given, else the window it belongs to, else the one
  // it is opened from.
  owner_ = owner != nullptr ? owner->window()
           : parentWidget() != nullptr ? parentWidget()->window()
                                       : QApplication::activeWindow();
  // QApplication::activeWindow can return this very box when it is already up, and a box cannot be
  // centred on itself.
  if (owner_ == this) owner_ = nullptr;
  return QDialog::exec();
}

void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  for (int i = 0; i < 4; ++i) contact_[i]->setText(QString::fromUtf16(kAddress[i]));
  notice_->setText(ToQString(kNotice));
  const zetfw::LibraryState& lib = zetfw::Library();
  const zet::WideString title = lib.AppTitle.empty() ? zetfw::ApplicationTitle() : lib.AppTitle;
  program_->setText(ToQString(title + lib.TitleSuffix));
  const zet::TDateTime built = zetfw::BuildDate();
  // A build date of 0 stands for none; the version then appears without the comma and the date.
  version_->setText(ToQString(built != 0 ? lib.VersionText + u", " + zetfw::DateToStr(built) : lib.VersionText));
  QTextCursor cursor = memo_->textCursor();
  // characterCount includes the closing paragraph mark, so an empty text gives min(1, 0) = 0 and a
  // filled one position 1, which are both valid positions.
  cursor.setPosition(std::min(1, memo_->document()->characterCount() - 1));
  memo_->setTextCursor(cursor);
  // Centred on its owner, at the size its texts give it.
  if (owner_ != nullptr) {
    // The new texts may need another size, so it is settled before the position is worked out.
    // With an owner centred at (500, 400) and a frame of 300 x 200 the box goes to (350, 300).
    adjustSize();
    move(owner_->frameGeometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
  }
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == shop_) {
      zetfw::OpenWebPage(kMakerShop);
      return true;
    }
    if (watched == logo_ || watched == home_ || watched == contact_[0] || watched == contact_[1] ||
        watched == contact_[2] || watched == contact_[3]) {
      // The address is read from the label's text, so home_ must hold the bare address, without a
      // prefix such as the one shop_ has.
      zetfw::OpenWebPage(zetgui::FromQString(home_->text()));
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace zetapp
