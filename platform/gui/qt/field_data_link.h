// TFieldDataLink: how one data-aware control follows one field.
//
// The link resolves its field by name whenever the data source becomes
// active or the field layout changes, and turns the data set's events into
// four notifications for its control:
//
//   OnDataChange     the record or the field's value changed: show it
//   OnEditingChange  editing began or ended: the control becomes writable
//                    or read-only (Editing() is true only while the data
//                    set edits and the field can be modified)
//   OnUpdateData     the data set wants the control's pending value (before
//                    a post, or when the control is left): write it
//   OnActiveChange   the data set opened or closed
//
// The control calls Edit() before it lets the user change its text (the
// data set enters edit state when the data source allows it), Modified()
// once the user changed it, and Reset() to give up the change.
//
// Pending values. A value the user typed stays pending until UpdateData
// asks for it. When writing it fails (the field refuses the text) the link
// stays modified and the exception reaches whoever asked (a post, the
// control's focus change), so the typed text is never silently lost.
//
// Field text between the data set and Qt: 1252 kinds go through the
// field's Text/DisplayText, the wide kinds (and the wide memo) through
// AsWideString so characters outside 1252 survive; memo text uses CR LF
// in the field and LF in the control.
//
// No Qt here beyond QString; the link lives and dies with its control.
#pragma once

#include <QString>

#include <functional>
#include <string_view>

#include "platform/dataset/data_link.h"
#include "platform/dataset/field.h"
#include "platform/text/basic_types.h"

namespace zetgui {

class TFieldDataLink : public zetdb::TDataLink {
 public:
  TFieldDataLink() { SetVisualControl(true); }

  const zet::AnsiString& FieldName() const { return field_name_; }
  void SetFieldName(std::string_view name);
  // The field, or null while inactive or when the data set has no such field.
  zetdb::TField* Field() const { return field_; }
  // True when the link is not read-only and its field can be modified.
  bool CanModify() const;
  bool Editing() const { return editing_; }

  // Puts the data set into edit state when it can; true when editing then.
  bool EditField();
  void Modified() { modified_ = true; }
  bool IsModified() const { return modified_; }
  // Drops the pending value and shows the field again.
  void Reset();

  std::function<void()> OnDataChange;
  std::function<void()> OnEditingChange;
  std::function<void()> OnUpdateData;
  std::function<void()> OnActiveChange;
  std::function<void()> OnFocusControl;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void FocusControl(zetdb::TField* field) override;
  void LayoutChanged() override;
  void RecordChanged(zetdb::TField* field) override;
  void UpdateData() override;

 private:
  void UpdateField();
  void UpdateEditing();

  zet::AnsiString field_name_;
  zetdb::TField* field_ = nullptr;
  bool editing_ = false;
  bool modified_ = false;
};

// True for the kinds whose text is UTF-16 in the data set.
bool IsWideKind(const zetdb::TField* field);
// True for memo kinds (plain, formatted, wide).
bool IsMemoKind(const zetdb::TField* field);
// The field's text for showing (display = true) or editing; a memo's whole
// text with LF line ends. Empty for a null field pointer.
QString FieldText(const zetdb::TField* field, bool display);
// Writes what the user typed or pasted (a memo's LF line ends become CR
// LF); an empty text clears a wide or memo field. A number field reads the
// text as zet::ReadNumberInput does, grouping ("1.234,56" under German
// settings) and a lone "," or "." as the decimal separator included, so
// every control and the grid's cell take a text alike. Raises what the
// field raises; EDatabaseError for characters a 1252 field cannot store
// (never "?") and for a number that reads two ways ("12.500" under German
// settings), its German message naming both readings.
void SetFieldText(zetdb::TField* field, const QString& text);
// What the user reads of an exception: the program's words for it
// (ErrorWords).
QString ErrorMessage(const std::exception& error);

}  // namespace zetgui
