// The world of the framework's window tests: a private home and fresh
// library state (FrameworkFixture), the offscreen Qt application, and the
// scriptable message, file dialog and clipboard seams, so every question a
// window asks is answered by the test.
#pragma once

#include <QApplication>

#include <memory>

#include "framework/dataset_command.h"
#include "framework/gui/db_tool.h"
#include "tests/fakes/fake_dialog_seams.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/framework/framework_fixture.h"
#include "tests/platform/gui/qt_test_app.h"

namespace zettest {

class GuiFixture : public FrameworkFixture {
 protected:
  void SetUp() override {
    TestApp();
    FrameworkFixture::SetUp();
    zetfw::ResetDBModForTesting();
  }
  void TearDown() override {
    zetfw::ResetDBModForTesting();
    FrameworkFixture::TearDown();
  }

  // Lets queued work (editor commits, deferred messages) run.
  static void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  std::shared_ptr<zetgui::FakeMessageSeam> messages_ = std::make_shared<zetgui::FakeMessageSeam>();
  std::shared_ptr<zetgui::FakeFileDialogSeam> files_ = std::make_shared<zetgui::FakeFileDialogSeam>();
  std::shared_ptr<zetgui::FakeClipboardSeam> clipboard_ = std::make_shared<zetgui::FakeClipboardSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install_messages_{messages_};
  zetgui::ScopedInstall<zetgui::FileDialogSeam> install_files_{files_};
  zetgui::ScopedInstall<zetgui::ClipboardSeam> install_clipboard_{clipboard_};
};

// The push button named `name` inside the widget.
template <class Button>
Button* Named(QWidget* root, const char* name) {
  return root->findChild<Button*>(QString::fromLatin1(name));
}

}  // namespace zettest
