// Binding form controls to the settings file: keys from control names,
// every control class, and saving only what the user changed.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "framework/folders.h"
#include "framework/gui/ctrl_ini.h"
#include "framework/settings.h"
#include "platform/text/codepage.h"
#include "tests/platform/gui/qt_test_app.h"
#include "tests/support/test_util.h"

namespace {

// Checks that form controls save to and load from the settings file under keys taken from their
// object names. Form builds one control of each supported class below a single root widget, and
// the tests pass these to CtrlIni with a load, save or save-modified action. The fixture points
// the library at a temporary folder, so what one call writes there is what the next one reads. The
// list from all() sets the order of saving and with it the order of the lines in the file.
struct Form {
  Form() {
    edit->setObjectName("eFormat");
    name->setObjectName("edName");
    label->setObjectName("lTitle");
    check->setObjectName("eAktiv");
    spin->setObjectName("eAnzahl");
    spin->setRange(0, 1000);
    combo->setObjectName("eLand");
    combo->addItems({"CH", "DE", "AT"});
    group->setObjectName("eArt");
    for (int i = 0; i < 3; ++i) new QRadioButton(QString::number(i), group);
    memo->setObjectName("eNotiz");
  }
  QList<QWidget*> all() const {
    return {edit, name, label, check, spin, combo, group, memo};
  }
  QWidget root;
  QLineEdit* edit = new QLineEdit(&root);
  QLineEdit* name = new QLineEdit(&root);
  QLabel* label = new QLabel(&root);
  QCheckBox* check = new QCheckBox(&root);
  QSpinBox* spin = new QSpinBox(&root);
  QComboBox* combo = new QComboBox(&root);
  QGroupBox* group = new QGroupBox(&root);
  QPlainTextEdit* memo = new QPlainTextEdit(&root);
};

class CtrlIniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Qt application must exist before any Form, because a QWidget cannot be built without
    // one.
    zettest::TestApp();
    zetfw::ResetLibraryForTesting();
    zetfw::SetProgramFile(zet::Utf8ToWide((dir_ / "zettelon").string()));
    // The settings file is named after the program file and sits in this folder. The folder text
    // must end with a slash.
    zetfw::Library().DataFolder = zet::Utf8ToWide(dir_.path().string()) + u"/";
  }
  void TearDown() override { zetfw::ResetLibraryForTesting(); }
  zettest::TempDir dir_;
};

TEST_F(CtrlIniTest, KeysFromNames) {
  EXPECT_EQ(zetfw::CtrlIniKey(u"eFormat"), u"Format");
  EXPECT_EQ(zetfw::CtrlIniKey(u"edName"), u"Name");
  EXPECT_EQ(zetfw::CtrlIniKey(u"lTitle"), u"Title");
  EXPECT_EQ(zetfw::CtrlIniKey(u"Edit1"), u"Edit1");
  // The prefix is "ed" if the name starts with it, otherwise a single small letter, so "eddy"
  // leaves "dy". Edit1 starts with a capital and stays whole.
  EXPECT_EQ(zetfw::CtrlIniKey(u"eddy"), u"dy");
}

TEST_F(CtrlIniTest, SaveAndLoadEveryControlClass) {
  {
    Form f;
    f.edit->setText("2");
    f.name->setText("Ann");
    f.label->setText("Zettelon");
    f.check->setChecked(true);
    f.spin->setValue(42);
    f.combo->setCurrentIndex(1);
    f.group->findChildren<QRadioButton*>()[2]->setChecked(true);
    f.memo->setPlainText("eins\nzwei");
    for (QWidget* w : f.all()) zetfw::CtrlIni(w, zetfw::kCtrlSave);
  }
  // A combo box is stored by its text, a radio group by the index of the checked button, a check
  // box as 0 or 1, and line breaks in a memo become semicolons so that the value fits on one line.
  EXPECT_EQ(zettest::ReadFile(dir_ / "zettelon.ini"),
            "[zettelon]\nFormat=2\nName=Ann\nTitle=Zettelon\nAktiv=1\nAnzahl=42\nLand=DE\nArt=2\n"
            "Notiz=eins;zwei\n");
  // A new form starts with empty or default controls, so the values found below can only come from
  // the file.
  Form g;
  for (QWidget* w : g.all()) zetfw::CtrlIni(w, zetfw::kCtrlLoad);
  EXPECT_EQ(g.edit->text(), "2");
  // Loading must leave the edit unmodified, or a later kCtrlSaveModified would write back a value
  // the user never touched.
  EXPECT_FALSE(g.edit->isModified());
  EXPECT_EQ(g.name->text(), "Ann");
  EXPECT_EQ(g.label->text(), "Zettelon");
  EXPECT_TRUE(g.check->isChecked());
  EXPECT_EQ(g.spin->value(), 42);
  EXPECT_EQ(g.combo->currentIndex(), 1);
  EXPECT_TRUE(g.group->findChildren<QRadioButton*>()[2]->isChecked());
  EXPECT_EQ(g.memo->toPlainText(), "eins\nzwei");
}

TEST_F(CtrlIniTest, DefaultsAndModifiedOnly) {
  Form f;
  // No settings file exists yet, so the default passed in is shown.
  zetfw::CtrlIni(f.edit, zetfw::kCtrlLoad, u"0");
  EXPECT_EQ(f.edit->text(), "0");
  f.edit->setText("");
  zetfw::CtrlIni(f.edit, zetfw::kCtrlSave, u"5");  // empty value saves the default
  EXPECT_EQ(zetfw::IniRead(u"", u"Format"), u"5");
  f.edit->setText("9");  // set by the program, not typed: not modified
  zetfw::CtrlIni(f.edit, zetfw::kCtrlSaveModified);
  EXPECT_EQ(zetfw::IniRead(u"", u"Format"), u"5");
  // setText clears Qt's modified flag, so typing is imitated by setting it by hand. Saving clears
  // it again, and the next save of this kind writes only newer edits.
  f.edit->setModified(true);
  zetfw::CtrlIni(f.edit, zetfw::kCtrlSaveModified);
  EXPECT_EQ(zetfw::IniRead(u"", u"Format"), u"9");
  EXPECT_FALSE(f.edit->isModified());
  f.check->setChecked(false);
  zetfw::CtrlIni(f.check, zetfw::kCtrlSaveModified);  // not an edit: always saved
  EXPECT_EQ(zetfw::IniRead(u"", u"Aktiv"), u"0");
  // A null control is accepted and ignored.
  zetfw::CtrlIni(nullptr, zetfw::kCtrlSave);
  // A settings file that cannot be written does not stop the form.
  zetfw::Library().DataFolder = zet::Utf8ToWide((dir_ / "zettelon.ini" / "x").string()) + u"/";
  // The folder now lies below zettelon.ini, which is a file by this point, so nothing can be
  // created there. The test passes if the call returns without throwing.
  zetfw::CtrlIni(f.check, zetfw::kCtrlSave, u"1");
}

}  // namespace
