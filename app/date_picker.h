// TdbKalForm: the date picker ("Kalender"). A month calendar with "&Ok"
// (Enter, also in the calendar's days, which would otherwise keep it) and
// "&Abbruch" (Esc); the chosen date goes back to the caller, into an edit,
// or into the field of a data-aware edit (the receipt date).
//
// Dates are TDateTime numbers (days since 1899-12-30); 0 stands for "no date"
// (cancelled). The fields hold the last choice until the next exec.
//
// Use from the program (created once, reused):
//   kal.exec(eDatum, dataset, u"Datum");  // the receipt's date field
//
// GUI thread only.
#pragma once

#include <QDialog>

#include <string_view>

#include "platform/dataset/dataset.h"
#include "platform/text/basic_types.h"

class QCalendarWidget;
class QLineEdit;
class QPushButton;

namespace zetapp {

using zet::TDateTime;
using zet::WideString;

class TdbKalForm : public QDialog {
 public:
  explicit TdbKalForm(QWidget* parent = nullptr);

  // Shows the calendar at `date` (today for 0 or a date the calendar
  // cannot show); the chosen date, 0 when cancelled.
  TDateTime exec(TDateTime date);
  // The same, starting at the text read with the user's date format (today
  // when it is empty or unreadable).
  TDateTime exec(std::u16string_view date_text);
  // The same from the edit's text; a chosen date is written into an
  // enabled edit in the user's short date form.
  TDateTime exec(QLineEdit* edit);
  // The data-aware edit of `field` of `dataset`: a chosen date puts the
  // record into edit state (or appends one to an empty data set) and goes
  // into the field; when the field refuses it, it is typed into the edit.
  // The edit is flagged modified. Errors are swallowed.
  TDateTime exec(QLineEdit* edit, zetdb::TDataSet* dataset, std::u16string_view field);

  // --- the last choice ---
  TDateTime datum = 0;  // without time; 0 when none
  WideString datum6Pt;  // "dd.mm.yy"
  WideString datum8Pt;  // "dd.mm.yyyy"

  // --- components and buttons ---
  QCalendarWidget* Calendar() const { return calendar_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  void OkClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCalendarWidget* calendar_;
  QWidget* days_;  // the calendar's grid of days
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace zetapp
