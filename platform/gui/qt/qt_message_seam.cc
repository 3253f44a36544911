/*
 * Turns message requests into modal Qt dialogs and maps the way each one closes to a TModalResult.
 * The two message boxes are built on QMessageBox, while the composed dialog places its widgets by
 * pixel, moving a running top position down from the message panel through the items to the
 * buttons. All three take their parent from Owner and pass message text through Wrappable, which
 * first normalises line ends with Text. Guarded stands around program code and reports what it
 * throws as an error box, unless the error route has taken it.
 */
#include "platform/gui/qt/qt_message_seam.h"

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <exception>
#include <memory>
#include <vector>

#include "platform/gui/error_route.h"
#include "platform/gui/qt/qt_text.h"
#include "platform/text/codepage.h"

namespace zetgui {

namespace {

// One row of the button table. MessageDlg walks the rows and adds those whose button is in the
// requested set, so the order within the request has no effect.
struct ButtonText {
  TMsgDlgBtn button;
  const char16_t* text;
  QMessageBox::ButtonRole role;
};

// In the order the buttons appear.
const ButtonText kButtons[] = {
    {TMsgDlgBtn::mbYes, u"&Ja", QMessageBox::YesRole},
    {TMsgDlgBtn::mbNo, u"&Nein", QMessageBox::NoRole},
    {TMsgDlgBtn::mbOK, u"OK", QMessageBox::AcceptRole},
    {TMsgDlgBtn::mbCancel, u"Abbrechen", QMessageBox::RejectRole},
    {TMsgDlgBtn::mbAbort, u"&Abbrechen", QMessageBox::RejectRole},
    {TMsgDlgBtn::mbRetry, u"&Wiederholen", QMessageBox::AcceptRole},
    {TMsgDlgBtn::mbIgnore, u"&Ignorieren", QMessageBox::AcceptRole},
    {TMsgDlgBtn::mbAll, u"&Alle", QMessageBox::AcceptRole},
    {TMsgDlgBtn::mbNoToAll, u"N&ein f\u00FCr alle", QMessageBox::NoRole},
    {TMsgDlgBtn::mbYesToAll, u"Ja f\u00FCr a&lle", QMessageBox::YesRole},
    {TMsgDlgBtn::mbHelp, u"&Hilfe", QMessageBox::HelpRole},
    {TMsgDlgBtn::mbClose, u"&Schlie\u00DFen", QMessageBox::RejectRole},
};

// CRLF pairs go first, so a pair becomes one line feed. Replacing lone carriage returns first
// would turn the pair into two line feeds and leave an empty line between the texts.
QString Text(std::u16string_view text) {
  QString s = ToQString(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QChar(u'\r'), QChar(u'\n'));
  return s;
}

// A box's text, with a place to wrap in every word longer than a line (a
// long file name), which would otherwise run past the box's edge: a zero
// width space after each "/" of such a word, and after every
// kLongWord characters that have none.
constexpr qsizetype kLongWord = 40;
QString Wrappable(std::u16string_view text) {
  const QString plain = Text(text);
  QString out;
  out.reserve(plain.size() + plain.size() / kLongWord + 8);
  for (qsizetype i = 0; i < plain.size();) {
    if (plain.at(i).isSpace()) {
      out += plain.at(i++);
      continue;
    }
    qsizetype end = i;
    while (end < plain.size() && !plain.at(end).isSpace()) ++end;
    // Exactly 40 characters still count as short. A word of 100 letters without a slash gets
    // breaks before its 41st and 81st letters, giving pieces of 40, 40 and 20.
    const bool long_word = end - i > kLongWord;
    qsizetype since_break = 0;
    for (; i < end; ++i) {
      const QChar c = plain.at(i);
      // A surrogate pair stays whole.
      if (long_word && since_break >= kLongWord && !c.isLowSurrogate()) {
        out += QChar(0x200B);
        since_break = 0;
      }
      out += c;
      ++since_break;
      if (long_word && c == u'/') {
        out += QChar(0x200B);
        since_break = 0;
      }
    }
  }
  return out;
}

// An open modal dialog comes before the active window, so a message raised from inside a dialog is
// parented to that dialog. The result is null when the application has neither.
QWidget* Owner() {
  QWidget* owner = QApplication::activeModalWidget();
  if (owner == nullptr) owner = QApplication::activeWindow();
  return owner;
}

struct DialogLook {
  QMessageBox::Icon icon;
  const char16_t* caption;
};

DialogLook LookOf(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning: return {QMessageBox::Warning, u"Warnung"};
    case TMsgDlgType::mtError: return {QMessageBox::Critical, u"Fehler"};
    case TMsgDlgType::mtInformation: return {QMessageBox::Information, u"Informationen"};
    case TMsgDlgType::mtConfirmation: return {QMessageBox::Question, u"Best\u00E4tigen"};
    case TMsgDlgType::mtCustom: break;
  }
  return {QMessageBox::NoIcon, u""};
}

// Password fields show "*" for every character, whatever the style's habit.
class StarPasswordStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == QStyle::SH_LineEdit_PasswordCharacter) return u'*';
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

// heightForWidth gives the wrapped height, which the hand-made layout needs before it can place
// what follows; a result of zero or less falls back to the size hint.
int LabelHeight(QLabel* label, int width) {
  int h = label->heightForWidth(width);
  return h > 0 ? h : label->sizeHint().height();
}

}  // namespace

TModalResult QtMessageSeam::MessageDlg(const MessageDlgRequest& request) {
  const DialogLook look = LookOf(request.type);
  QMessageBox box(Owner());
  box.setIcon(look.icon);
  box.setWindowTitle(ToQString(look.caption));
  box.setText(Wrappable(request.text));
  // Plain text keeps anything in the message that looks like markup from being interpreted as rich
  // text.
  box.setTextFormat(Qt::PlainText);
  std::vector<std::pair<QPushButton*, TModalResult>> buttons;
  QPushButton* default_button = nullptr;
  QPushButton* chosen_default = nullptr;
  QPushButton* escape_button = nullptr;
  TMsgDlgButtons set = request.buttons.empty() ? TMsgDlgButtons{TMsgDlgBtn::mbOK} : request.buttons;
  for (const ButtonText& b : kButtons) {
    if (!set.Contains(b.button)) continue;
    QPushButton* button = box.addButton(ToQString(b.text), b.role);
    buttons.emplace_back(button, ModalResultOf(b.button));
    // OK is the standard default, and Yes only when the set has no OK. With Yes, No and Cancel
    // requested, Yes becomes the default unless default_button names another button in the box.
    if (b.button == TMsgDlgBtn::mbOK ||
        (b.button == TMsgDlgBtn::mbYes && !set.Contains(TMsgDlgBtn::mbOK))) {
      default_button = button;
    }
    if (b.button == request.default_button) chosen_default = button;
  }
  if (chosen_default != nullptr) default_button = chosen_default;
  const TModalResult escape = EscapeResult(set);
  // The button whose result equals the escape result stands in for Escape and for closing the box,
  // so both ways out return the same value.
  for (auto& [button, result] : buttons) {
    if (result == escape) escape_button = button;
  }
  // Without OK, Yes or a matching default_button, the first added button is the default: for Abort
  // and Retry that is Abort, which comes earlier in the table.
  if (default_button == nullptr && !buttons.empty()) default_button = buttons.front().first;
  box.setDefaultButton(default_button);
  if (escape_button != nullptr) box.setEscapeButton(escape_button);
  box.exec();
  for (auto& [button, result] : buttons) {
    if (box.clickedButton() == button) return result;
  }
  return escape;
}

TModalResult QtMessageSeam::MessageBox(const MessageBoxRequest& request) {
  QMessageBox box(Owner());
  switch (request.icon) {
    case MessageBoxIcon::kNone: box.setIcon(QMessageBox::NoIcon); break;
    case MessageBoxIcon::kInformation: box.setIcon(QMessageBox::Information); break;
    case MessageBoxIcon::kWarning: box.setIcon(QMessageBox::Warning); break;
    case MessageBoxIcon::kError: box.setIcon(QMessageBox::Critical); break;
    case MessageBoxIcon::kQuestion: box.setIcon(QMessageBox::Question); break;
  }
  box.setWindowTitle(Text(request.caption));
  box.setText(Wrappable(request.text));
  box.setTextFormat(Qt::PlainText);
  if (!request.yes_no) {
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    // OK is also the escape button, so the box can be dismissed with Escape; mrOk is returned
    // however it closes.
    box.setEscapeButton(ok);
    box.exec();
    return mrOk;
  }
  QPushButton* yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  // Any answer but Yes counts as No, including Escape, which the escape button maps to No.
  return box.clickedButton() == yes ? mrYes : mrNo;
}

DlgBoxResult QtMessageSeam::ShowDlgBox(const DlgBoxSpec& spec) {
  // Declared before the dialog so it outlives the fields that use it.
  auto password_style = std::make_unique<StarPasswordStyle>();
  QWidget* owner = Owner();
  QDialog dialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  dialog.setObjectName(QStringLiteral("DlgBox"));
  dialog.setWindowTitle(Text(spec.caption));
  dialog.setModal(true);
  if (owner != nullptr) {
    QPalette palette = dialog.palette();
    palette.setColor(QPalette::Window, owner->palette().color(QPalette::Window));
    dialog.setPalette(palette);
  }
  const int client_width = spec.client_width > 0 ? spec.client_width : 260;

  // The message in a white panel across the top.
  auto* panel = new QWidget(&dialog);
  panel->setAutoFillBackground(true);
  QPalette white = panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  panel->setPalette(white);
  auto* message = new QLabel(Wrappable(spec.message), panel);
  message->setObjectName(QStringLiteral("lbMsg"));
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  QFont font(ToQString(spec.message_font));
  font.setPointSize(spec.message_points);
  font.setBold(spec.message_bold);
  message->setFont(font);
  QPalette ink = message->palette();
  ink.setColor(QPalette::WindowText,
               QColor(spec.message_color.red, spec.message_color.green, spec.message_color.blue));
  message->setPalette(ink);
  // Three pixels stay free on either side and four above and below. At the fallback width of 260
  // the text is 254 wide; if it wraps to a height of 26, the panel is 34 high and the items start
  // at 50.
  const int message_width = client_width - 6;
  const int message_height = LabelHeight(message, message_width);
  message->setGeometry(3, 4, message_width, message_height);
  const int panel_height = message_height + 8;
  panel->setGeometry(0, 0, client_width, panel_height);

  int top = panel_height + 16;
  std::vector<QLineEdit*> fields;
  for (const DlgBoxItem& item : spec.items) {
    switch (item.kind) {
      case DlgBoxItem::Kind::kSpace:
        top += item.space;
        break;
      case DlgBoxItem::Kind::kLabel: {
        auto* label = new QLabel(Wrappable(item.text), &dialog);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        int h = LabelHeight(label, item.width);
        label->setGeometry(item.left, top, item.width, h);
        top += h + 3;
        break;
      }
      case DlgBoxItem::Kind::kEdit:
      case DlgBoxItem::Kind::kPassword: {
        auto* edit = new QLineEdit(ToQString(item.text), &dialog);
        if (item.kind == DlgBoxItem::Kind::kPassword) {
          // setStyle doesn't take ownership, so the style stays with password_style, which the
          // password fields of this dialog share.
          edit->setStyle(password_style.get());
          edit->setEchoMode(QLineEdit::Password);
        }
        int h = edit->sizeHint().height();
        edit->setGeometry(item.left, top, item.width, h);
        fields.push_back(edit);
        top += h + 3;
        break;
      }
    }
  }
  top += 6;

  struct Choice {
    bool wanted;
    QString caption;
    TModalResult result;
    bool is_default;
  };
  const Choice choices[] = {
      {spec.ok, QStringLiteral("OK"), mrOk, true},
      {spec.yes, ToQString(spec.yes_caption), mrYes, true},
      {spec.no, ToQString(spec.no_caption), mrNo, false},
      {spec.cancel, ToQString(spec.cancel_caption), mrCancel, false},
  };
  int n = 0;
  int button_height = 25;
  for (const Choice& c : choices) {
    if (!c.wanted) continue;
    auto* button = new QPushButton(c.caption, &dialog);
    button_height = std::max(25, button->sizeHint().height());
    // n counts only the wanted buttons, so they close up without gaps. With a margin of 10, Yes
    // and Cancel alone stand at x = 12 and x = 112.
    button->setGeometry(100 * n + spec.margin + 2, top, 100, button_height);
    button->setDefault(c.is_default);
    button->setAutoDefault(c.is_default);
    const TModalResult result = c.result;
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, result] { dialog.done(result); });
    ++n;
  }
  const int client_height = top + button_height + 10;
  dialog.setFixedSize(client_width, client_height);
  if (owner != nullptr) {
    QRect frame = owner->frameGeometry();
    dialog.move(frame.center() - QPoint(client_width / 2, client_height / 2));
  }
  if (!fields.empty()) fields.front()->setFocus();

  DlgBoxResult answer;
  const int code = dialog.exec();
  // Escape and the window's close button end exec with QDialog::Rejected, which becomes mrCancel;
  // a button's own result comes back through done unchanged.
  answer.result = code == QDialog::Rejected ? mrCancel : code;
  // The texts follow the order of the edit items in the spec and are filled in on cancel too, so a
  // caller has to look at the result first.
  for (QLineEdit* edit : fields) answer.texts.push_back(FromQString(edit->text()));
  return answer;
}

// The inner try turns a failure of body into a message; the outer one catches what the message
// code itself throws, which the sibling handlers can't. Without it such an exception would leave a
// noexcept function and end the program.
void Guarded(const std::function<void()>& body) noexcept {
  try {
    try {
      body();
    } catch (const std::exception& e) {
      if (RouteError(e)) return;
      Messages()->MessageDlg(MessageDlgRequest{ErrorWords(e),
                                               TMsgDlgType::mtError,
                                               TMsgDlgButtons{TMsgDlgBtn::mbOK}});
    } catch (...) {
      Messages()->MessageDlg(MessageDlgRequest{u"Unbekannter Fehler", TMsgDlgType::mtError,
                                               TMsgDlgButtons{TMsgDlgBtn::mbOK}});
    }
  } catch (...) {
    // Showing the message failed as well; nothing may escape.
  }
}

}  // namespace zetgui
