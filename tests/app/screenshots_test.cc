// Pictures of the receipt program's windows for people to look at: run by
// tests/app/tools/screenshots.sh, which names the folder in
// ZET_SCREENSHOT_DIR. Without it the test does nothing.
#include <QApplication>
#include <QListWidget>
#include <QPixmap>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/about_box.h"
#include "app/colour_chooser.h"
#include "app/date_picker.h"
#include "app/find_replace_dialog.h"
#include "app/letterhead_editor.h"
#include "app/preset_list_editor.h"
#include "app/rich_text_bridge.h"
#include "platform/richtext/rtf_reader.h"
#include "tests/app/app_fixture.h"
#include "tests/app/letterhead_samples.h"

namespace zetapp {
namespace {

// Shows the program's dialogs one after another with sample contents and saves a PNG of each in
// the folder named by the environment. Each window is filled before Shoot shows, grabs and hides
// it. Nothing compares the pictures; the test fails only if something breaks on the way, such as a
// file that can't be written.
class ScreenshotsTest : public zettest::AppFixture {
 protected:
  void Shoot(QWidget& window, const std::string& name) {
    window.show();
    // Lets Qt handle the pending layout and paint events before the window is grabbed.
    QApplication::processEvents();
    const std::filesystem::path file = std::filesystem::path(dir_) / (name + ".png");
    ASSERT_TRUE(window.grab().save(QString::fromStdString(file.string()), "PNG")) << file;
    window.hide();
  }
  // Hides the fixture's own dir_. The variable is tested first because a std::string must not be
  // built from a null pointer.
  std::string dir_ = std::getenv("ZET_SCREENSHOT_DIR") != nullptr ? std::getenv("ZET_SCREENSHOT_DIR") : "";
};

TEST_F(ScreenshotsTest, LetterheadEditorAndSmallDialogs) {
  if (dir_.empty()) GTEST_SKIP() << "ZET_SCREENSHOT_DIR names no folder";
  // The letterhead goes into the record before the editor is bound to that field.
  SetBriefkopf(LetterheadSample(9).rtf);
  TDBRtfForm editor;
  editor.setDb(&firma_, u"Briefkopf");
  Shoot(editor, "letterhead_editor");
  // Shoot has hidden the editor, so it is shown again for the replace dialog it opens.
  editor.show();
  TFindReplaceDialog* replace = editor.ShowReplace();
  Shoot(*replace, "letterhead_replace");

  TTextList lists;
  lists.setWindowTitle(QStringLiteral("Name.dat"));
  lists.fTL()->SetShowDialog(false);
  lists.fTL()->SetLines({u"Müller AG", u"Café Zürich", u"Bäckerei Größer"});
  lists.fTL()->Liste()->setCurrentRow(1);
  Shoot(lists, "preset_list");

  TdbKalForm kal;
  Shoot(kal, "date_picker");

  TSkin skin;
  skin.SetColor(kDefaultFormColor);
  Shoot(skin, "colour_chooser");

  zetfw::Library().VersionText = u"1.0.0.0";
  TAboutBox about;
  Shoot(about, "about_box");
  editor.hide();
}

}  // namespace
}  // namespace zetapp
