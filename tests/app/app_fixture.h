// The world of the receipt program's window tests: a private home and
// program folder (FrameworkFixture), the offscreen application, the fake
// dialogs, and a company table shaped like the program's "Firma" (Name,
// Ort, Briefkopf) with one record.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <memory>
#include <string>

#include "platform/dataset/field_blob.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/gui/font_dialog_seam.h"
#include "tests/fakes/fake_dialog_seams.h"
#include "tests/fakes/fake_font_dialog_seam.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/framework/framework_fixture.h"
#include "tests/platform/gui/qt_test_app.h"

namespace zettest {

class AppFixture : public FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    TestApp();
    firma_.FieldDefs().Add("Name", zetdb::ftString, 40);
    firma_.FieldDefs().Add("Ort", zetdb::ftString, 40);
    firma_.FieldDefs().Add("Briefkopf", zetdb::ftBlob);
    firma_.CreateDataSet();
    firma_.Append();
    firma_.FieldByName("Name")->SetAsString("Muster AG");
    firma_.Post();
  }

  zetdb::TBlobField* Briefkopf() { return static_cast<zetdb::TBlobField*>(firma_.FieldByName("Briefkopf")); }
  void SetBriefkopf(const std::string& bytes) {
    firma_.Edit();
    Briefkopf()->SetBlobBytes(bytes);
    firma_.Post();
  }

  // Types text into a widget one key press at a time, as a keyboard would.
  static void Type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(widget, &press);
    }
  }
  static void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
  }

  zetdb::TMemoryDataSet firma_;
  std::shared_ptr<zetgui::FakeMessageSeam> messages_ = std::make_shared<zetgui::FakeMessageSeam>();
  std::shared_ptr<zetgui::FakeFileDialogSeam> files_ = std::make_shared<zetgui::FakeFileDialogSeam>();
  std::shared_ptr<zetgui::FakePrintSeam> print_ = std::make_shared<zetgui::FakePrintSeam>();
  std::shared_ptr<zetgui::FakeFontDialogSeam> fonts_ = std::make_shared<zetgui::FakeFontDialogSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install_messages_{messages_};
  zetgui::ScopedInstall<zetgui::FileDialogSeam> install_files_{files_};
  zetgui::ScopedInstall<zetgui::PrintSeam> install_print_{print_};
  zetgui::ScopedInstall<zetgui::FontDialogSeam> install_fonts_{fonts_};
};

}  // namespace zettest
