// The Qt open, save and print dialogs driven on the offscreen platform, the
// filter text turned into Qt's name filters, and the default extension.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/gui/qt/qt_dialog_seams.h"
#include "platform/gui/qt/qt_text.h"
#include "tests/platform/gui/qt_test_app.h"
#include "tests/support/test_util.h"

namespace {

using namespace zetgui;

// Each filter shows its patterns once, in the form Qt reads them (blanks
// between the patterns of the last parenthesised group).
TEST(QtDialogSeamsTest, FilterTextBecomesNameFilters) {
  // The patterns and their order come from the part after the bar, so
  // "(*.jpeg;*.jpg)|*.jpg;*.jpeg" shows "(*.jpg *.jpeg)". A description already ending in a group
  // of the same patterns has that group rewritten with blanks. Any other group, such as
  // "(cds,tab)" or a "(*.txt)" that belongs to "*.csv", is kept as text and the pattern group is
  // added behind it. A description without a pattern part yields no filter at all.
  const struct {
    const char16_t* filter;
    QStringList shown;
  } cases[] = {
      {u"PDF Dokument (*.pdf)|*.pdf|Text (*.txt)|*.txt", {"PDF Dokument (*.pdf)", "Text (*.txt)"}},
      {u"HTML Dokument (*.htm,*.html)|*.htm;*.html", {"HTML Dokument (*.htm *.html)"}},
      {u"JPEG-Grafikdatei (*.jpeg;*.jpg)|*.jpg;*.jpeg", {"JPEG-Grafikdatei (*.jpg *.jpeg)"}},
      {u"Brisa Zettelon|*.vt2", {"Brisa Zettelon (*.vt2)"}},
      {u"Tab. Backup (cds,tab)|*.cds;*.tab", {"Tab. Backup (cds,tab) (*.cds *.tab)"}},
      {u"Text (*.txt)|*.csv", {"Text (*.txt) (*.csv)"}},
      {u"only a description", {}},
      {u"", {}},
  };
  // The rows share one expectation, so the filter text is streamed to tell which of them failed.
  for (const auto& c : cases) {
    EXPECT_EQ(QtNameFilters(c.filter), c.shown) << ToQString(c.filter).toStdString();
  }
}

TEST(QtDialogSeamsTest, SaveDialogAnswersTheChosenNameAndFilter) {
  zettest::TestApp();
  zettest::TempDir dir;
  QtFileDialogSeam seam;
  QStringList shown_filters;
  QString shown_name;
  // The handler has to be in place before SaveDialog is called, since that call returns only once
  // the dialog has been closed. What the handler sees is kept in outer variables and compared
  // afterwards.
  zettest::WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    shown_filters = dialog->nameFilters();
    // Position 1 counts from zero and is the text filter. The seam's index counts from one, hence
    // the 2 expected below.
    dialog->selectNameFilter(shown_filters.value(1));
    // The proposed name has to be read here, before selectFile replaces it.
    if (auto* edit = dialog->findChild<QLineEdit*>()) shown_name = edit->text();
    dialog->selectFile(QString::fromStdString((dir / "dokument").string()));
    // QFileDialog makes accept() protected, so it is invoked by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  SaveDialogRequest request;
  request.filter = u"PDF Dokument (*.pdf)|*.pdf|Text (*.txt)|*.txt";
  // The request preselects the first filter and the handler picks the second, so an answer of 2
  // can only come from the dialog.
  request.filter_index = 1;
  request.file_name = u"Zettelon_17_20250303_140509";
  request.initial_dir = ToQString(dir.path().u16string()).toStdU16String();
  const SaveDialogResult result = seam.SaveDialog(request);
  EXPECT_TRUE(result.accepted);
  // The name comes back without ".txt" although the text filter was chosen; adding an extension
  // from the filter is the work of WithDefaultExtension, tested below.
  EXPECT_EQ(result.file_name, (dir / "dokument").u16string());
  EXPECT_EQ(result.filter_index, 2);
  EXPECT_EQ(shown_filters.size(), 2);
  EXPECT_EQ(shown_name, "Zettelon_17_20250303_140509");
}

TEST(QtDialogSeamsTest, OpenDialogAnswersAnExistingFile) {
  zettest::TestApp();
  zettest::TempDir dir;
  // The file must be on disk: in ExistingFile mode Qt does not accept a name that does not exist.
  zettest::WriteFile(dir / "daten.csv", "Nr\n");
  QtFileDialogSeam seam;
  // Starts as a different mode, so the last check fails if the handler never reached the dialog.
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  zettest::WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    mode = dialog->fileMode();
    dialog->selectFile(QString::fromStdString((dir / "daten.csv").string()));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  OpenDialogRequest request;
  request.filter = u"Textdatei (txt,csv)|*.txt;*.csv";
  request.initial_dir = dir.path().u16string();
  const FileDialogResult result = seam.OpenDialog(request);
  EXPECT_TRUE(result.accepted);
  EXPECT_EQ(result.file_name, (dir / "daten.csv").u16string());
  EXPECT_EQ(mode, QFileDialog::ExistingFile);
}

// "Print to File (PDF)" chosen and a file name typed in Qt's print dialog:
// the job carries the file, so the device made for it prints there.
TEST(QtDialogSeamsTest, PrintDialogSentToAFileAnswersThatFile) {
  zettest::TestApp();
  zettest::TempDir dir;
  const QString file = QString::fromStdString((dir / "gedruckt.pdf").string());
  QtPrintSeam seam;
  // An ASSERT inside the handler returns from the lambda only, so the test body needs this flag to
  // know that the print dialog was really met.
  bool shown = false;
  zettest::WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QPrintDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    shown = true;
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    if (printers == nullptr || name == nullptr || buttons == nullptr) {
      // The dialog is closed first because FAIL() returns at once; left open, it would keep
      // PrintDialog from returning.
      dialog->reject();
      FAIL() << "the print dialog's printer list, file name or buttons are missing";
    }
    // The file entry is the list's last; End chooses it as a keyboard would.
    QTest::keyClick(printers, Qt::Key_End);
    // Selects whatever name the dialog proposes, so that the typed path replaces it instead of
    // being added to it.
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, file);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  PrintJob job;
  ASSERT_TRUE(seam.PrintDialog(job, 3));
  EXPECT_TRUE(shown);
  EXPECT_EQ(ToQString(job.output_file).toStdString(), file.toStdString());
  // The handler leaves copies and page range alone, so these are the values of an untouched
  // dialog.
  EXPECT_EQ(job.copies, 1);
  EXPECT_EQ(job.from_page, 0);
}

TEST(QtDialogSeamsTest, DefaultExtension) {
  constexpr std::u16string_view kFilter = u"Textdatei (txt)|*.txt|Datei (csv)|*.csv|alle Dateien (*.*)|*.*";
  struct Case {
    const char16_t* name;
    int index;
    const char16_t* expected;
  };
  // The index counts the description and pattern pairs from one: 2 gives "csv". Pair 3 is "*.*",
  // which names no extension, and 9 lies past the last pair, so both fall back to "dat". A name
  // with its own extension is kept, the dot in the directory "/d.v1" does not count as one, and an
  // empty name stays empty.
  const Case cases[] = {
      {u"/d/liste", 2, u"/d/liste.csv"},      {u"/d/liste", 1, u"/d/liste.txt"},
      {u"/d/liste", 3, u"/d/liste.dat"},      {u"/d/liste", 9, u"/d/liste.dat"},
      {u"/d/liste.xml", 2, u"/d/liste.xml"},  {u"/d.v1/liste", 2, u"/d.v1/liste.csv"},
      {u"", 2, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(WithDefaultExtension(c.name, kFilter, c.index, u"dat"), c.expected) << c.index;
  // Of several patterns the first one counts, and it is returned without its dot.
  EXPECT_EQ(FilterExtension(u"Tab. Backup (cds,tab)|*.cds;*.tab", 1), u"cds");
}

}  // namespace
