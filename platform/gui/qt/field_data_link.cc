#include "platform/gui/qt/field_data_link.h"

#include "platform/dataset/data_source.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field_blob.h"
#include "platform/dataset/field_input.h"
#include "platform/gui/error_route.h"
#include "platform/gui/qt/code_page_guard.h"
#include "platform/gui/qt/qt_text.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"
#include "platform/text/number_text.h"

namespace zetgui {

namespace {

void Call(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace

void TFieldDataLink::SetFieldName(std::string_view name) {
  if (field_name_ == name) return;
  field_name_ = zet::AnsiString(name);
  UpdateField();
}

bool TFieldDataLink::CanModify() const { return !ReadOnly() && field_ != nullptr && field_->CanModify(); }

bool TFieldDataLink::EditField() {
  if (CanModify()) TDataLink::Edit();
  return editing_;
}

void TFieldDataLink::Reset() { RecordChanged(nullptr); }

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  Call(OnActiveChange);
}

void TFieldDataLink::EditingChanged() { UpdateEditing(); }

void TFieldDataLink::UpdateEditing() {
  const bool editing = TDataLink::Editing() && CanModify();
  if (editing == editing_) return;
  editing_ = editing;
  modified_ = false;
  Call(OnEditingChange);
}

void TFieldDataLink::FocusControl(zetdb::TField* field) {
  if (field != nullptr && field == field_) Call(OnFocusControl);
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(zetdb::TField* field) {
  if (field == nullptr || field == field_) {
    Call(OnDataChange);
    modified_ = false;
  }
}

void TFieldDataLink::UpdateData() {
  if (!modified_) return;
  if (field_ != nullptr) Call(OnUpdateData);
  // Reached only when writing succeeded: a refused value stays pending.
  modified_ = false;
}

void TFieldDataLink::UpdateField() {
  field_ = nullptr;
  if (Active() && !field_name_.empty() && DataSet() != nullptr) field_ = DataSet()->FindField(field_name_);
  // The control learns its new field's writability even when the flag is
  // unchanged (another field may differ in read-only-ness).
  editing_ = TDataLink::Editing() && CanModify();
  modified_ = false;
  Call(OnEditingChange);
  RecordChanged(nullptr);
}

bool IsWideKind(const zetdb::TField* field) { return field != nullptr && zetdb::IsWideTextKind(field->DataType()); }

bool IsMemoKind(const zetdb::TField* field) {
  if (field == nullptr) return false;
  const zetdb::TFieldType t = field->DataType();
  return t == zetdb::ftMemo || t == zetdb::ftFmtMemo || t == zetdb::ftWideMemo;
}

QString FieldText(const zetdb::TField* field, bool display) {
  if (field == nullptr) return {};
  if (IsMemoKind(field) && !(display && field->OnGetText)) {
    if (display) {
      // A memo shows its kind in a grid cell; controls ask for the text.
      return QString::fromStdString(zet::AnsiToUtf8(field->DisplayText()));
    }
    QString text = IsWideKind(field) ? ToQString(field->AsWideString())
                                     : ToQString(zet::AnsiToWide(field->AsString()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
  }
  if (IsWideKind(field) && !field->OnGetText) return ToQString(field->AsWideString());
  return ToQString(zet::AnsiToWide(display ? field->DisplayText() : field->Text()));
}

void SetFieldText(zetdb::TField* field, const QString& text) {
  if (field == nullptr) return;
  zetdb::CheckStorable(field, FromQString(text));
  if (IsMemoKind(field)) {
    QString stored = text;
    stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    stored.replace(QChar(u'\n'), QStringLiteral("\r\n"));
    if (stored.isEmpty()) {
      field->Clear();
    } else if (IsWideKind(field)) {
      field->SetAsWideString(FromQString(stored));
    } else {
      field->SetAsString(zet::WideToAnsi(FromQString(stored)));
    }
    return;
  }
  if (IsWideKind(field) && !field->OnSetText) {
    if (text.isEmpty()) {
      field->Clear();
    } else {
      field->SetAsWideString(FromQString(text));
    }
    return;
  }
  const zet::AnsiString typed = zet::WideToAnsi(FromQString(text));
  if (NumberKindOf(field) != NumberKind::kNone) {
    // A number in any habit goes in as the settings write it; a text that
    // is none the field reads itself below.
    field->SetText(zetdb::NumberFieldText(field, typed));
    return;
  }
  // Anything else the field reads itself, and refuses with its own message
  // quoting what was typed.
  field->SetText(typed);
}

QString ErrorMessage(const std::exception& error) { return ToQString(ErrorWords(error)); }

}  // namespace zetgui
