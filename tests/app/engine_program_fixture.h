// The receipt program as it starts, over documents of the engine, with the
// fake message and file dialogs: for tests that walk the program's windows
// on a real document file in the fixture's private home.
#pragma once

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

#include "app/builtin_templates.h"
#include "app/data_module.h"
#include "app/engine_receipt_database.h"
#include "app/program.h"
#include "engine/components/zor_database.h"
#include "engine/components/zor_local_session.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "framework/dataset_command.h"
#include "framework/resources.h"
#include "tests/fakes/fake_dialog_seams.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/framework/framework_fixture.h"
#include "tests/platform/gui/qt_test_app.h"

namespace zettest {

// The engine's file under the data module's document: where a test fails
// the device's writes (SetIoObserver).
inline zor::TZORDatabaseFile& DatabaseFileOf(zetapp::Tdbm& module) {
  auto& document = dynamic_cast<zetapp::TEngineReceiptDatabase&>(module.ZorDatabase1());
  auto* session = dynamic_cast<zor::TZORLocalSession*>(document.Component().Handle());
  return session->DiskDatabaseData()->DiskPageManager()->DatabaseFile();
}

// The button `name` of `window` clicked, and what the click posted done.
inline void ClickButton(QWidget* window, const char* name) {
  auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
  ASSERT_NE(button, nullptr) << name;
  button->click();
  QApplication::processEvents();
}

class EngineProgramFixture : public FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    TestApp();
    zetfw::ResetDBModForTesting();
    zetfw::InstallResources(zetapp::BuiltInTemplates());
  }
  void TearDown() override {
    program_.reset();
    zetfw::RemoveResources(zetapp::BuiltInTemplates());
    FrameworkFixture::TearDown();
  }
  // Starts the program (again, after program_.reset()).
  virtual void Start() {
    program_ = std::make_unique<zetapp::TZettelonProgram>();
    program_->Start([] { return std::make_unique<zetapp::TEngineReceiptDatabase>(); });
  }

  std::shared_ptr<zetgui::FakeMessageSeam> messages_ = std::make_shared<zetgui::FakeMessageSeam>();
  std::shared_ptr<zetgui::FakeFileDialogSeam> files_ = std::make_shared<zetgui::FakeFileDialogSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install_messages_{messages_};
  zetgui::ScopedInstall<zetgui::FileDialogSeam> install_files_{files_};
  std::unique_ptr<zetapp::TZettelonProgram> program_;
};

}  // namespace zettest
