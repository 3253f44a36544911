// Data-aware controls: an edit, a memo, a combo box, a check box, a radio
// group, a lookup combo box and a picture, each bound to one field of a
// data source through a TFieldDataLink (field_data_link.h).
//
// All of them follow one protocol:
//   - they show the field of the current record and follow the data set's
//     state: unavailable while it is closed (or bound to one that is),
//     read-only while the data set browses, writable while it edits and the
//     field can be modified;
//   - a change by the user first asks the link to edit (the data source's
//     AutoEdit puts the data set into edit state); when the data set
//     refuses (read-only, a closed data set), the change does not happen;
//   - what the user typed stays pending in the control and is written to
//     the field when the data set posts (its deUpdateRecord) or when the
//     control loses the focus; Escape gives the change up;
//   - a value the field refuses is shown as an error, and the typed text
//     stays in the control with the focus back on it;
//   - characters a Windows-1252 field cannot store are refused where they
//     are typed, pasted or dropped, with a message (code_page_guard.h).
// Nothing they do lets an exception reach the Qt event loop.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>

#include <memory>
#include <string>
#include <string_view>

#include "platform/dataset/data_source.h"
#include "platform/gui/qt/field_data_link.h"

class QButtonGroup;
class QStandardItemModel;

namespace zetgui {

// The common binding of every control.
class DataBinding {
 public:
  virtual ~DataBinding() = default;
  zetdb::TDataSource* DataSource() const { return link_.DataSource(); }
  // A control bound to a closed data set is unavailable at once, as one
  // whose data set closes later: the link reports changes of the data
  // set's state only.
  void SetDataSource(zetdb::TDataSource* source) {
    link_.SetDataSource(source);
    if (link_.OnActiveChange) link_.OnActiveChange();
  }
  const zet::AnsiString& DataField() const { return link_.FieldName(); }
  void SetDataField(std::string_view name) { link_.SetFieldName(name); }
  zetdb::TField* Field() const { return link_.Field(); }
  // The control's own read-only switch, beside the data set's and field's.
  bool DataReadOnly() const { return link_.ReadOnly(); }
  void SetDataReadOnly(bool v) { link_.SetReadOnly(v); }
  TFieldDataLink& Link() { return link_; }

 protected:
  TFieldDataLink link_;
};

class TDBEdit : public QLineEdit, public DataBinding {
  Q_OBJECT
 public:
  explicit TDBEdit(QWidget* parent = nullptr);
  // Writes the pending text now (false, with the error shown, when the field
  // refuses it).
  bool UpdateRecord();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void DataChange();
  void EditingChange();
  bool focused_ = false;
  bool leaving_ = false;
};

class TDBMemo : public QPlainTextEdit, public DataBinding {
  Q_OBJECT
 public:
  explicit TDBMemo(QWidget* parent = nullptr);
  bool UpdateRecord();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  void DataChange();
  bool loading_ = false;
  bool leaving_ = false;
};

// An editable combo box: the field's text, with the items as suggestions.
class TDBComboBox : public QComboBox, public DataBinding {
  Q_OBJECT
 public:
  explicit TDBComboBox(QWidget* parent = nullptr);
  bool UpdateRecord();
  // Replaces the suggestions; the field's text (or a pending one) stays.
  void SetItems(const QStringList& items);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DataChange();
  bool loading_ = false;
  bool leaving_ = false;
};

// Checked when the field is true (boolean fields) or its text is one of
// ValueChecked's ";"-separated words (any case); a checked box writes the
// first word of ValueChecked, an unchecked one the first of ValueUnchecked.
class TDBCheckBox : public QCheckBox, public DataBinding {
  Q_OBJECT
 public:
  explicit TDBCheckBox(QWidget* parent = nullptr);
  void SetValueChecked(const QString& v) { value_checked_ = v; link_.Reset(); }
  void SetValueUnchecked(const QString& v) { value_unchecked_ = v; link_.Reset(); }

 protected:
  void nextCheckState() override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void DataChange();
  QString value_checked_ = QStringLiteral("True");
  QString value_unchecked_ = QStringLiteral("False");
};

// One radio button per item; the field holds Values[i] (or, without
// values, the item's text) for the checked button i.
class TDBRadioGroup : public QGroupBox, public DataBinding {
  Q_OBJECT
 public:
  explicit TDBRadioGroup(QWidget* parent = nullptr);
  void SetItems(const QStringList& items);
  void SetValues(const QStringList& values);
  const QStringList& Items() const { return items_; }
  // The checked button, -1 when none.
  int ItemIndex() const;

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void DataChange();
  void Clicked(int index);
  QString ValueOf(int index) const;
  QButtonGroup* group_;
  QStringList items_;
  QStringList values_;
  int index_ = -1;
};

// Picks the key of a record of a list data set into the field: the list
// shows the ListField fields (";"-separated) of every list record, the
// closed box the first of them, and choosing a row writes its KeyField
// value; Delete takes the choice back (the field becomes NULL). The list is
// read anew whenever the list data set changed (and is not being edited),
// at once when it opens; it suits look-up tables, which are small.
class TDBLookupComboBox : public QComboBox, public DataBinding {
  Q_OBJECT
 public:
  explicit TDBLookupComboBox(QWidget* parent = nullptr);
  ~TDBLookupComboBox() override;
  void SetListSource(zetdb::TDataSource* source);
  void SetKeyField(std::string_view name);
  void SetListField(std::string_view names);
  void SetDropDownWidth(int width);
  // The key of the shown record (Null when none).
  zetdb::Variant KeyValue() const;

  void showPopup() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class ListLink;
  void DataChange();
  void RebuildList();
  void Choose(int row);
  // Writes the key into the field (a clear key clears it); where the field
  // cannot be edited, the box shows the field's value again.
  void WriteKey(const zetdb::Variant& key);
  std::unique_ptr<ListLink> list_link_;
  QStandardItemModel* model_;
  zet::AnsiString key_field_;
  zet::AnsiString list_field_;
  std::vector<zetdb::Variant> keys_;
  bool list_dirty_ = true;
  bool loading_ = false;
};

// Shows the picture in a BLOB field (any format Qt reads), natural size or
// stretched. LoadPicture and ClearPicture write the field at once.
class TDBImage : public QLabel, public DataBinding {
  Q_OBJECT
 public:
  explicit TDBImage(QWidget* parent = nullptr);
  void SetStretch(bool stretch);
  bool LoadPicture(const std::string& bytes);
  bool ClearPicture();
  // True when the field holds bytes Qt could not read as a picture.
  bool Undecodable() const { return undecodable_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void DataChange();
  void ShowImage();
  QImage image_;
  bool stretch_ = false;
  bool undecodable_ = false;
};

}  // namespace zetgui
