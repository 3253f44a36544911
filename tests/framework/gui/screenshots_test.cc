// Pictures of the framework's windows for a person to look at: the grid
// frame with its navigator (striped rows, a read-only and a writing frame),
// several pages of the tool window and the table window. They are drawn on
// the offscreen platform into $ZET_SCREENSHOTS_DIR when that is set
// (tests/framework/gui/tools/screenshots.sh does so), else into a temporary
// folder; the test checks each picture has its window's size and content.
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "framework/dataset_command.h"
#include "framework/gui/db_form.h"
#include "framework/gui/db_frame.h"
#include "framework/gui/db_navigator.h"
#include "framework/gui/db_tool.h"
#include "platform/gui/qt/db_grid.h"
#include "tests/framework/dataset_kinds.h"
#include "tests/framework/gui/gui_fixture.h"

namespace {

class Screenshots : public zettest::GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    const char* dir = std::getenv("ZET_SCREENSHOTS_DIR");
    // A variable that is set but empty counts as not set, and the pictures go to the temporary
    // folder.
    out_ = dir != nullptr && *dir != '\0' ? std::filesystem::path(dir) : dir_ / "screenshots";
    std::filesystem::create_directories(out_);
  }

  // Saves the widget's picture and checks it shows more than a blank.
  void Save(QWidget* widget, const char* name) {
    // Queued work has to run first, or the picture could show a state the window is about to
    // leave.
    Settle();
    const QImage image = widget->grab().toImage();
    const std::filesystem::path file = out_ / name;
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG")) << file;
    // A grabbed picture is measured in device pixels: at a ratio of 2, a 900 by 420 frame gives
    // 1800 by 840.
    EXPECT_EQ(image.size(), widget->size() * image.devicePixelRatio()) << name;
    QSet<QRgb> colours;
    // Every third pixel in both directions is enough to count colours: 300 by 140 samples for a
    // picture of 900 by 420.
    for (int y = 0; y < image.height(); y += 3) {
      for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 8) << name << " looks blank";
    // Reached only when the file was written, since ASSERT_TRUE leaves Save early; the count at
    // the end of the test relies on this.
    saved_.push_back(file);
  }

  std::filesystem::path out_;
  std::vector<std::filesystem::path> saved_;
};

TEST_F(Screenshots, GridFrameNavigatorToolWindowAndTableWindow) {
  auto table = zettest::DataSetKinds().front().make(zettest::ReceiptColumns());
  zetdb::TDataSet& ds = table->DataSet();
  zettest::AddReceipts(ds, 30);
  zetfw::DBMod().GridStripeColor = zetfw::DBMod().GridStripeDefault;

  zetfw::TDBFrame frame;
  frame.resize(900, 420);
  frame.setFields(u"Nr:46,Datum:80,Name:175,Bezeichnung:238,MwSt:46,Betrag:73", 0);
  frame.exec(&ds, u"#");
  frame.DBNavi->setFunc(u"w+");
  frame.setTitle(u"Zettelon");
  frame.show();
  ds.First();
  // Moves to the fifth record, so the current row is not the top one in the pictures.
  ds.MoveBy(4);
  Save(&frame, "grid_frame_writing.png");
  frame.ReadOnly(true);
  Save(&frame, "grid_frame_read_only.png");
  frame.ReadOnly(false);
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("Kunde in Arbeit");
  Save(&frame, "grid_frame_editing.png");
  // Drops the half-made change, so the tool windows below start from a dataset that is not being
  // edited.
  ds.Cancel();

  zetfw::TdbTool* tool = zetfw::dbTool();
  // Arranges the picture of the next modal window, so it has to be called before the tool method
  // that opens one. name and before are captured by value because grab has returned by the time
  // the window appears. Rejecting the dialog lets the waiting tool method return.
  auto grab = [&](const char* name, const std::function<void(QWidget*)>& before = {}) {
    zettest::WhenModal([&, name, before](QWidget* t) {
      if (before) before(t);
      Save(t, name);
      static_cast<QDialog*>(t)->reject();
    });
  };
  grab("tool_search.png");
  tool->SearchFilter(&ds, u"*", u"Name");
  grab("tool_filter.png", [](QWidget* t) {
    // Fills in two conditions for the picture only, Name with "Kunde 1*" and Betrag >= 100; the
    // dialog is rejected afterwards, not accepted.
    t->findChild<QComboBox*>(QStringLiteral("cbFeld1"))->setEditText(QStringLiteral("Name"));
    t->findChild<QComboBox*>(QStringLiteral("eWert1"))->setEditText(QStringLiteral("Kunde 1*"));
    t->findChild<QComboBox*>(QStringLiteral("cbFeld2"))->setEditText(QStringLiteral("Betrag"));
    t->findChild<QComboBox*>(QStringLiteral("cbOp2"))->setCurrentText(QStringLiteral(">="));
    t->findChild<QComboBox*>(QStringLiteral("eWert2"))->setEditText(QStringLiteral("100"));
  });
  tool->Filter(&ds, u"*", {}, false);
  grab("tool_memo.png");
  tool->Memo(&ds, u"Bezeichnung", false);
  grab("tool_mapping.png");
  tool->selFields(u"Nr;Name;Ort", &ds, {});
  grab("tool_document.png");
  tool->Dok(&ds, u"l", u"Nr,Datum,Name,Betrag");
  grab("tool_set_value.png");
  tool->setValue(&ds, u"*");

  zetfw::TDBForm form;
  auto vat = zettest::DataSetKinds().front().make({{"Satz", zetdb::ftFloat, 0, true}, {"Bezeichnung", zetdb::ftString, 30}});
  for (auto [rate, label] : {std::pair{7.7, "normal"}, std::pair{2.5, "reduziert"}, std::pair{3.7, "Beherbergung"}}) {
    vat->DataSet().Append();
    vat->DataSet().FieldByName("Satz")->SetAsFloat(rate);
    vat->DataSet().FieldByName("Bezeichnung")->SetAsString(label);
    vat->DataSet().Post();
  }
  form.exec(u"Mwst Tabelle", &vat->DataSet(), false, u"");
  Save(&form, "table_window.png");
  // vat is declared after form and so is destroyed before it; closing here ends the window's use
  // while its dataset still exists.
  form.close();
  // Three frame pictures, six of the tool window and one of the table window. A tool window that
  // never opened would otherwise go unnoticed, as its handler would not run.
  EXPECT_EQ(saved_.size(), 10u);
}

}  // namespace
