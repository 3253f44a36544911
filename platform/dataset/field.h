// TField: one column of a data set as the application sees it, and TFields,
// the data set's ordered list of them.
//
// A field reads and writes its value through its data set: GetData asks
// TDataSet::GetFieldData for the field's bytes in the record buffer the
// data set's state selects, SetData hands bytes to TDataSet::SetFieldData.
// The bytes are the field's exchange form, sized by DataSize():
//
//   ftString, ftFixedChar, ftGuid   Size + 1 bytes, 1252 text, zero-ended
//   ftWideString, ftFixedWideChar   (Size + 1) x 2 bytes, UTF-16, zero-ended
//   ftSmallint / ftWord             2 bytes: int16 / uint16
//   ftInteger, ftAutoInc            4 bytes: int32
//   ftLargeint                      8 bytes: int64
//   ftBoolean                       2 bytes: 0 false, anything else true
//   ftFloat, ftCurrency             8 bytes: double
//   ftBCD                           8 bytes: Currency (value x 10000)
//   ftDate / ftTime                 4 bytes: day number (0001-01-01 = 1) /
//                                   milliseconds of the day
//   ftDateTime                      8 bytes: double, TTimeStamp as
//                                   day number x 86400000 + milliseconds
//   ftTimeStamp                     16 bytes: TSQLTimeStamp
//   ftBytes / ftVarBytes            Size bytes / 2-byte length + Size bytes
//   BLOB kinds                      no bytes: content through BLOB streams
//
// Dates and times are fetched with native = false, which makes the data set
// convert them (DataConvert) into a TDateTime double (TSQLTimeStamp for
// ftTimeStamp); a data set with other native forms overrides DataConvert.
// Values in the data set's buffers are host-order; only files use explicit
// byte layouts.
//
// Conversions. Each field kind implements the As... accessors it supports;
// the others raise EDatabaseError "Cannot access field '%s' as type %s".
// Text that does not fit raises the framework's message for the kind.
//
// Text. Text() is the editing text and DisplayText() the display text
// (DisplayFormat, currency, date formats); both go through OnGetText when
// assigned. SetText() goes through OnSetText when assigned.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/dataset/component.h"
#include "platform/dataset/db_types.h"
#include "platform/types/field_type.h"
#include "platform/dataset/variant.h"
#include "platform/text/basic_types.h"

namespace zetdb {

class TDataSet;
class TField;
class TStream;

using TFieldNotifyEvent = std::function<void(TField*)>;
using TFieldGetTextEvent = std::function<void(TField* sender, zet::AnsiString& text, bool display_text)>;
using TFieldSetTextEvent = std::function<void(TField* sender, const zet::AnsiString& text)>;

class TField : public TComponent {
 public:
  TField(TComponent* owner, TFieldType type);
  ~TField() override;
  zet::AnsiString ClassName() const override { return "TField"; }

  // ---- identity and binding
  const zet::AnsiString& FieldName() const { return field_name_; }
  void SetFieldName(const zet::AnsiString& name);
  // 1-based column number of a data field once bound; 0 for others.
  int FieldNo() const { return field_no_; }
  TFieldKind FieldKind() const { return field_kind_; }
  void SetFieldKind(TFieldKind kind);
  TFieldType DataType() const { return data_type_; }
  int Size() const { return size_; }
  void SetSize(int size);
  int DataSize() const { return GetDataSize(); }
  // Offset of the field's cell in the calculated area (calculated and
  // lookup fields; assigned when the data set binds its fields).
  int Offset() const { return offset_; }
  // Position in the data set's field list, -1 without data set.
  int Index() const;
  void SetIndex(int index);
  TDataSet* DataSet() const { return dataset_; }
  // Attaches the field to a data set (which must be inactive) and detaches
  // it from the previous one.
  void SetDataSet(TDataSet* dataset);
  bool Calculated() const { return field_kind_ == fkCalculated; }
  bool Lookup() const { return field_kind_ == fkLookup; }
  virtual bool IsBlob() const { return false; }
  bool IsIndexField() const;
  bool CanModify() const;

  // ---- presentation and rules
  const zet::AnsiString& DisplayLabel() const { return display_label_; }
  void SetDisplayLabel(const zet::AnsiString& label) { display_label_ = label; }
  // DisplayLabel, or FieldName when it has none.
  const zet::AnsiString& DisplayName() const;
  int DisplayWidth() const { return display_width_ > 0 ? display_width_ : GetDefaultWidth(); }
  void SetDisplayWidth(int width) { display_width_ = width; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v) { read_only_ = v; }
  bool Required() const { return required_; }
  void SetRequired(bool v) { required_ = v; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a) { alignment_ = a; }
  // Float and BCD fields take the precision of their definition.
  virtual void SetPrecisionFromDef(int precision) {}

  // ---- lookup fields
  TDataSet* LookupDataSet() const { return lookup_dataset_; }
  void SetLookupDataSet(TDataSet* ds) { lookup_dataset_ = ds; }
  const zet::AnsiString& KeyFields() const { return key_fields_; }
  void SetKeyFields(const zet::AnsiString& v) { key_fields_ = v; }
  const zet::AnsiString& LookupKeyFields() const { return lookup_key_fields_; }
  void SetLookupKeyFields(const zet::AnsiString& v) { lookup_key_fields_ = v; }
  const zet::AnsiString& LookupResultField() const { return lookup_result_field_; }
  void SetLookupResultField(const zet::AnsiString& v) { lookup_result_field_ = v; }

  // ---- value access
  bool IsNull() const { return GetIsNull(); }
  virtual void Clear();

  zet::AnsiString AsString() const { return GetAsString(); }
  zet::WideString AsWideString() const { return GetAsWideString(); }
  int32_t AsInteger() const { return GetAsInteger(); }
  int64_t AsLargeInt() const { return GetAsLargeInt(); }
  double AsFloat() const { return GetAsFloat(); }
  Currency AsCurrency() const { return GetAsCurrency(); }
  bool AsBoolean() const { return GetAsBoolean(); }
  zet::TDateTime AsDateTime() const { return GetAsDateTime(); }
  std::vector<uint8_t> AsBytes() const { return GetAsBytes(); }
  Variant AsVariant() const { return GetAsVariant(); }
  Variant Value() const { return GetAsVariant(); }
  void SetValue(const Variant& v) { SetAsVariant(v); }

  virtual zet::AnsiString GetAsString() const;
  virtual zet::WideString GetAsWideString() const;
  virtual int32_t GetAsInteger() const;
  virtual int64_t GetAsLargeInt() const;
  virtual double GetAsFloat() const;
  virtual Currency GetAsCurrency() const;
  virtual bool GetAsBoolean() const;
  virtual zet::TDateTime GetAsDateTime() const;
  virtual std::vector<uint8_t> GetAsBytes() const;
  virtual Variant GetAsVariant() const;

  virtual void SetAsString(const zet::AnsiString& v);
  virtual void SetAsWideString(const zet::WideString& v);
  virtual void SetAsInteger(int32_t v);
  virtual void SetAsLargeInt(int64_t v);
  virtual void SetAsFloat(double v);
  virtual void SetAsCurrency(Currency v);
  virtual void SetAsBoolean(bool v);
  virtual void SetAsDateTime(zet::TDateTime v);
  virtual void SetAsBytes(const std::vector<uint8_t>& v);
  // Null and Empty clear the field.
  void SetAsVariant(const Variant& v);

  zet::AnsiString Text() const;
  zet::AnsiString DisplayText() const;
  void SetText(const zet::AnsiString& text);

  // The value before editing began and the value being written; both read
  // the record through the data set's old-value and new-value states.
  Variant OldValue() const;
  Variant NewValue() const;

  // Copies the value of `source` (a null source clears this field).
  virtual void Assign(const TField& source);

  // ---- events
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;
  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;

  // ---- raw data exchange with the data set
  // Fills `buffer` (DataSize bytes; nullptr only asks for non-null) and
  // tells whether the field has a value.
  bool GetData(void* buffer, bool native = true) const;
  // Writes `buffer` (nullptr clears the field).
  void SetData(const void* buffer, bool native = true);
  // Runs OnValidate with `buffer` as the value being written (GetData and
  // the As... getters read it while the handler runs).
  void Validate(const void* buffer);
  // Called by the data set after the field's value changed.
  virtual void Change();
  void FocusControl();

 protected:
  virtual int GetDataSize() const { return 0; }
  virtual int GetDefaultWidth() const { return 10; }
  // Refuses sizes the kind cannot have (EDatabaseError "Invalid field size").
  virtual void CheckTypeSize(int size) const;
  virtual bool GetIsNull() const;
  // The text for Text (display = false) and DisplayText (display = true).
  virtual void GetText(zet::AnsiString& text, bool display) const;
  virtual void ApplyText(const zet::AnsiString& text) { SetAsString(text); }
  virtual void SetVarValue(const Variant& v);

  // "(Memo)" / "(MEMO)": the class-name text that binary kinds display.
  zet::AnsiString ClassDesc() const;

  [[noreturn]] void AccessError(const char* type_name) const;
  [[noreturn]] void RangeError(double value, double min, double max) const;

  // Helpers for subclasses: the field's bytes (DataSize), or false when null.
  bool ReadData(std::vector<uint8_t>& buffer, bool native = true) const;
  void ChangeDataType(TFieldType type) { data_type_ = type; }
  TField* Self() const { return const_cast<TField*>(this); }

 private:
  friend class TDataSet;

  TDataSet* dataset_ = nullptr;
  zet::AnsiString field_name_;
  zet::AnsiString display_label_;
  TFieldType data_type_;
  TFieldKind field_kind_ = fkData;
  int size_ = 0;
  int field_no_ = 0;
  int offset_ = 0;
  int display_width_ = 0;
  bool visible_ = true;
  bool read_only_ = false;
  bool required_ = false;
  TAlignment alignment_ = taLeftJustify;
  TDataSet* lookup_dataset_ = nullptr;
  zet::AnsiString key_fields_;
  zet::AnsiString lookup_key_fields_;
  zet::AnsiString lookup_result_field_;
  // The value being validated (see Validate).
  const void* validating_buffer_ = nullptr;
};

// The fields of a data set, in order. The list does not own the fields:
// default fields belong to the data set as component owner, persistent
// fields to whoever created them.
class TFields {
 public:
  explicit TFields(TDataSet* dataset) : dataset_(dataset) {}
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  int Count() const { return static_cast<int>(list_.size()); }
  TField* Fields(int index) const;  // "Field index out of range"
  TField* operator[](int index) const { return Fields(index); }
  int IndexOf(const TField* field) const;
  TField* FindField(std::string_view name) const;
  TField* FieldByName(std::string_view name) const;  // "Field '%s' not found"
  // The data field with that 1-based column number, or null.
  TField* FieldByNumber(int field_no) const;

  std::vector<TField*>::const_iterator begin() const { return list_.begin(); }
  std::vector<TField*>::const_iterator end() const { return list_.end(); }

 private:
  friend class TField;
  friend class TDataSet;
  void Add(TField* field);
  void Remove(TField* field);
  void Move(TField* field, int index);

  TDataSet* dataset_;
  std::vector<TField*> list_;
};

}  // namespace zetdb
