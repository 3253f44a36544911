/*
 * Shows a modal month calendar and hands the chosen day back as a TDateTime, where 0 stands for no
 * choice. The text and line-edit variants of exec turn their input into a start date and end in
 * the one that takes a date, which runs the dialog. OkClick stores the result in the form's
 * members before closing, and exec reads it from there. Depending on the variant, the caller gets
 * the date alone, or it is also written to an edit or a dataset field.
 */
#include "app/date_picker.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "framework/dataset_command.h"
#include "framework/date_text.h"
#include "framework/field_access.h"
#include "framework/gui/widget_utils.h"
#include "platform/gui/qt/qt_text.h"
#include "platform/text/format_settings.h"

namespace zetapp {

using zetgui::FromQString;
using zetgui::ToQString;

namespace {

// Day 0 of a TDateTime, which counts days from here: 2 is 1 January 1900.
const QDate kEpoch(1899, 12, 30);

// The floor drops the time of day, so 2.75 gives the same date as 2.
QDate ToQDate(TDateTime value) { return kEpoch.addDays(static_cast<qint64>(std::floor(value))); }
TDateTime FromQDate(const QDate& date) { return static_cast<TDateTime>(kEpoch.daysTo(date)); }

}  // namespace

TdbKalForm::TdbKalForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Kalender"));
  auto* layout = new QVBoxLayout(this);
  calendar_ = new QCalendarWidget(this);
  calendar_->setGridVisible(true);
  calendar_->setFirstDayOfWeek(Qt::Monday);
  calendar_->setLocale(QLocale(QLocale::German, QLocale::Switzerland));
  layout->addWidget(calendar_, 1);
  auto* buttons = new QHBoxLayout;
  ok_ = new QPushButton(QStringLiteral("&Ok"), this);
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("&Abbruch"), this);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);  // Esc too
  // The grid of days takes Enter for itself and never lets the dialog's
  // default button see it; there, Enter presses "&Ok" all the same. A double
  // click on a day does nothing.
  days_ = calendar_->findChild<QAbstractItemView*>();
  if (days_ != nullptr) days_->installEventFilter(this);
}

bool TdbKalForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == days_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the keypad carries KeypadModifier, so that bit is masked out; Enter with Ctrl,
    // Shift or Alt goes on to the calendar.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      ok_->click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TdbKalForm::OkClick() {
  const TDateTime chosen = FromQDate(calendar_->selectedDate());
  const zet::FormatSettings& fs = *zet::GetFormatSettings();
  datum6Pt = zetfw::FormatDateTime(u"dd.mm.yy", chosen, fs);
  datum8Pt = zetfw::FormatDateTime(u"dd.mm.yyyy", chosen, fs);
  datum = chosen;
  accept();
}

TDateTime TdbKalForm::exec(TDateTime date) {
  // Cancelling leaves this 0 in place, so a date from an earlier run of the same form is not
  // returned again. The two text members are not reset.
  datum = 0;
  QDate start = date != 0 ? ToQDate(date) : QDate();
  // No date, or one outside the calendar's range, starts at today.
  if (!start.isValid() || start < calendar_->minimumDate() || start > calendar_->maximumDate()) {
    start = ToQDate(zetfw::Today());
  }
  calendar_->setSelectedDate(start);
  QDialog::exec();
  return datum;
}

TDateTime TdbKalForm::exec(std::u16string_view date_text) {
  TDateTime start = 0;
  if (!zetfw::TryStrToDate(date_text, &start, *zet::GetFormatSettings())) start = 0;
  return exec(start);
}

TDateTime TdbKalForm::exec(QLineEdit* edit) {
  const TDateTime result = exec(std::u16string_view(FromQString(edit->text())));
  // A disabled edit keeps its text, yet the caller still gets the date.
  if (result != 0 && edit->isEnabled()) edit->setText(ToQString(zetfw::DateToStr(result)));
  return result;
}

TDateTime TdbKalForm::exec(QLineEdit* edit, zetdb::TDataSet* dataset, std::u16string_view field) {
  const TDateTime result = exec(std::u16string_view(FromQString(edit->text())));
  try {
    // DBCmd stands last so that a cancelled dialog or a disabled edit leaves the dataset
    // untouched.
    if (result != 0 && edit->isEnabled() && zetfw::DBCmd(dataset, u"editadd", 0)) {
      edit->setFocus();
      zetdb::TField* f = zetfw::FindFld(dataset, field);
      bool stored = false;
      try {
        if (f != nullptr) {
          f->SetAsDateTime(result);
          stored = true;
        }
      } catch (const std::exception&) {
      }
      // Reached when the field is not found or raises on the date: the date then goes to the edit
      // as text.
      if (!stored) zetfw::SendText(edit, zetfw::DateToStr(result));
      edit->setModified(true);
    }
  } catch (const std::exception&) {
    // The picker never lets an error of the field reach its caller.
  }
  return result;
}

}  // namespace zetapp
