#include "platform/gui/qt/code_page_guard.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

#include <utility>

#include "platform/dataset/field_input.h"
#include "platform/gui/message_seam.h"
#include "platform/gui/qt/field_data_link.h"
#include "platform/gui/qt/qt_text.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"

namespace zetgui {

namespace {

// The settings' separator as the character it is in the code page.
QChar SettingsCharacter(char separator) {
  return ToQString(zet::AnsiToWide(std::string(1, separator))).at(0);
}

// Says that `c`, typed into the number field `field`, is not taken.
void RefuseInNumber(const zetdb::TField* field, QChar c) {
  const QString name = ToQString(zet::AnsiToWide(field->DisplayName()));
  const QString text =
      (NumberKindOf(field) == NumberKind::kWhole
           ? QStringLiteral("Das Feld \u201E%1\u201C nimmt eine ganze Zahl auf: das Zeichen \u201E%2\u201C passt "
                            "nicht hinein.")
           : QStringLiteral("Das Feld \u201E%1\u201C nimmt eine Zahl auf: das Zeichen \u201E%2\u201C passt nicht "
                            "hinein."))
          .arg(name, QString(c));
  try {
    Messages()->MessageDlg(MessageDlgRequest{FromQString(text), TMsgDlgType::mtWarning, TMsgDlgButtons{TMsgDlgBtn::mbOK}});
  } catch (...) {
    // Called from an event handler: nothing may leave it.
  }
}

// The last word on a line edit's text: whatever would put an unstorable
// character into it is Invalid, so the edit drops it. It says nothing
// itself (a text the program sets is validated too); the filter below tells
// the user on the ways input arrives.
class CodePageValidator : public QValidator {
 public:
  CodePageValidator(std::function<const zetdb::TField*()> field, QObject* parent)
      : QValidator(parent), field_(std::move(field)) {}

  State validate(QString& input, int&) const override {
    refused_ = UnstorableCharacters(field_(), input);
    return refused_.isEmpty() ? Acceptable : Invalid;
  }
  // What the last refusal held, once.
  QString TakeRefused() { return std::exchange(refused_, QString()); }

 private:
  std::function<const zetdb::TField*()> field_;
  mutable QString refused_;
};

// Looks at input before the line edit takes it: typed keys, the paste
// keys, dropped text, an input method's text, and the context menu's
// paste. Refused input is shown and goes no further, so it neither starts
// an edit nor reaches the validator.
class CodePageFilter : public QObject {
 public:
  CodePageFilter(QLineEdit* edit, CodePageValidator* validator, std::function<const zetdb::TField*()> field)
      : QObject(edit), edit_(edit), proxy_(edit->focusProxy()), validator_(validator), field_(std::move(field)) {}

 protected:
  // The edit is asked only about input events: other events also come
  // while it is being destroyed, when it is no line edit any more.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != edit_ && (watched != proxy_ || proxy_ == nullptr)) return false;
    switch (event->type()) {
      case QEvent::KeyPress: {
        // A key also reaches a read-only data-aware edit: it starts the edit.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Paste)) return Refused(QGuiApplication::clipboard()->text());
        // A shortcut's key is no typed character.
        if ((key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) == 0) {
          const zetdb::TField* field = field_();
          for (const QChar c : key->text()) {
            if (c.isPrint() && !TypeTakesCharacter(field, c)) {
              RefuseInNumber(field, c);
              return true;
            }
          }
        }
        return Refused(key->text());
      }
      case QEvent::InputMethod:
        return !edit_->isReadOnly() && Refused(static_cast<QInputMethodEvent*>(event)->commitString());
      case QEvent::Drop: {
        const QMimeData* data = static_cast<QDropEvent*>(event)->mimeData();
        return !edit_->isReadOnly() && data != nullptr && data->hasText() && Refused(data->text());
      }
      case QEvent::ContextMenu:
        if (edit_->isReadOnly()) return false;
        ContextMenu(static_cast<QContextMenuEvent*>(event));
        return true;
      default:
        return false;
    }
  }

 private:
  bool Refused(const QString& text) const { return RefuseUnstorable(field_(), text); }

  // The edit's own menu. Its actions (the paste among them) run past this
  // filter and meet only the validator; what the validator refused while
  // one ran is shown when it is done.
  void ContextMenu(QContextMenuEvent* event) {
    QMenu* menu = edit_->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    validator_->TakeRefused();
    for (QAction* action : menu->actions()) {
      // Connected after the edit's own slot, so this runs once it is done.
      QObject::connect(action, &QAction::triggered, this, [this] {
        const QString refused = validator_->TakeRefused();
        if (!refused.isEmpty()) Refused(refused);
      });
    }
    menu->popup(event->globalPos());
  }

  QLineEdit* edit_;
  // The widget the edit hands its focus to (an editable combo's line edit
  // hands it to the combo): keys, input-method text and the context menu
  // arrive there, and it passes them to the edit past the edit's filters.
  QWidget* proxy_;
  CodePageValidator* validator_;
  std::function<const zetdb::TField*()> field_;
};

}  // namespace

QString UnstorableCharacters(const zetdb::TField* field, const QString& text) {
  return ToQString(zetdb::UnstorableCharacters(field, FromQString(text)));
}

QString UnstorableMessage(const QStringList& names) {
  std::vector<std::u16string> wide;
  for (const QString& name : names) wide.push_back(FromQString(name));
  return ToQString(zetdb::UnstorableMessage(wide));
}

bool RefuseUnstorable(const zetdb::TField* field, const QString& text) {
  const QString refused = UnstorableCharacters(field, text);
  if (refused.isEmpty()) return false;
  QStringList names;
  for (const char32_t c : refused.toUcs4()) names << QString::fromUcs4(&c, 1);
  try {
    Messages()->MessageDlg(
        MessageDlgRequest{FromQString(UnstorableMessage(names)), TMsgDlgType::mtWarning, TMsgDlgButtons{TMsgDlgBtn::mbOK}});
  } catch (...) {
    // Called from event handlers: nothing may leave them.
  }
  return true;
}

bool TypeTakesCharacter(const zetdb::TField* field, QChar c) {
  const NumberKind kind = NumberKindOf(field);
  if (kind == NumberKind::kNone) return true;
  // Blanks too: the number's reading skips them at either end.
  if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u' ') return true;
  // Separators of any habit: the reading tells what it makes of them.
  if (c == u',' || c == u'.' || c == u'\'' || c == u'\u2019') return true;
  const auto fs = zet::GetFormatSettings();
  if (c == SettingsCharacter(fs->DecimalSeparator) || c == SettingsCharacter(fs->ThousandSeparator)) return true;
  return kind == NumberKind::kDecimal && (c == u'e' || c == u'E');
}

void GuardCodePage(QLineEdit* edit, std::function<const zetdb::TField*()> field) {
  auto* validator = new CodePageValidator(field, edit);
  edit->setValidator(validator);
  auto* filter = new CodePageFilter(edit, validator, std::move(field));
  edit->installEventFilter(filter);
  if (edit->focusProxy() != nullptr) edit->focusProxy()->installEventFilter(filter);
}

}  // namespace zetgui
