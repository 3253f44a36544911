// The Qt save dialog driven on the offscreen platform, and the filter text
// turned into Qt's name filters.
#include <QFileDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "platform/gui/qt/qt_dialog_seams.h"
#include "platform/gui/qt/qt_text.h"
#include "tests/platform/gui/qt_test_app.h"
#include "tests/support/test_util.h"

namespace {

using namespace zetgui;

TEST(QtDialogSeamsTest, FilterTextBecomesNameFilters) {
  EXPECT_EQ(QtNameFilters(u"PDF Dokument (*.pdf)|*.pdf|HTML Dokument (*.htm,*.html)|*.htm;*.html"),
            (QStringList{"PDF Dokument (*.pdf) (*.pdf)", "HTML Dokument (*.htm,*.html) (*.htm *.html)"}));
  EXPECT_EQ(QtNameFilters(u"only a description"), QStringList{});
  EXPECT_EQ(QtNameFilters(u""), QStringList{});
}

TEST(QtDialogSeamsTest, SaveDialogAnswersTheChosenNameAndFilter) {
  zettest::TestApp();
  zettest::TempDir dir;
  QtFileDialogSeam seam;
  QStringList shown_filters;
  QString shown_name;
  zettest::WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    shown_filters = dialog->nameFilters();
    dialog->selectNameFilter(shown_filters.value(1));
    if (auto* edit = dialog->findChild<QLineEdit*>()) shown_name = edit->text();
    dialog->selectFile(QString::fromStdString((dir / "dokument").string()));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  SaveDialogRequest request;
  request.filter = u"PDF Dokument (*.pdf)|*.pdf|Text (*.txt)|*.txt";
  request.filter_index = 1;
  request.file_name = u"Zettelon_17_20250303_140509";
  request.initial_dir = ToQString(dir.path().u16string()).toStdU16String();
  const SaveDialogResult result = seam.SaveDialog(request);
  EXPECT_TRUE(result.accepted);
  EXPECT_EQ(result.file_name, (dir / "dokument").u16string());
  EXPECT_EQ(result.filter_index, 2);
  EXPECT_EQ(shown_filters.size(), 2);
  EXPECT_EQ(shown_name, "Zettelon_17_20250303_140509");
}

}  // namespace
