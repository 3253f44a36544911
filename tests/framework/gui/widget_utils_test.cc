// Form helpers on real widgets: search by name, Enter as Tab, typed text,
// list reordering, combo box history and window colours.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "framework/gui/widget_utils.h"
#include "tests/platform/gui/qt_test_app.h"

namespace {

// Drives the form helpers against live Qt widgets and reads the outcome back from the widgets
// themselves. A test calls TestApp() before it creates a widget, because Qt needs an application
// object first. Children hang below a form on the stack, which deletes them when the test ends.
// Where focus or item positions matter, the window is shown and waited for before the helper is
// called.
TEST(WidgetUtilsTest, FindCompDepthFirst) {
  zettest::TestApp();
  QWidget form;
  form.setObjectName("FMain");
  auto* panel = new QWidget(&form);
  auto* inner = new QLineEdit(panel);
  inner->setObjectName("btOk");
  auto* later = new QLineEdit(&form);
  later->setObjectName("btOk");
  EXPECT_EQ(zetfw::FindComp(&form, u"FMain"), &form);
  // The panel was added before the second edit, so going down first reaches the inner "btOk" at
  // depth two before the one directly on the form. A search level by level would return the other
  // edit.
  EXPECT_EQ(zetfw::FindComp(&form, u"btOk"), inner);
  EXPECT_EQ(zetfw::FindComp(&form, u"btok"), nullptr);  // names match exactly
  EXPECT_EQ(zetfw::FindComp(nullptr, u"btOk"), inner);   // the application's windows
}

TEST(WidgetUtilsTest, EnterMovesToTheNextControlExceptInMemos) {
  zettest::TestApp();
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* first = new QLineEdit;
  auto* second = new QLineEdit;
  auto* memo = new QPlainTextEdit;
  // The order of adding sets the focus chain: first, second, memo.
  layout->addWidget(first);
  layout->addWidget(second);
  layout->addWidget(memo);
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  first->setFocus();
  char16_t key = 13;
  zetfw::EnterNext(&form, key);
  // The key is passed by reference and set to 0 once it has been used up, so the caller's key
  // handling has nothing left to act on.
  EXPECT_EQ(key, 0);
  EXPECT_EQ(form.focusWidget(), second);
  key = 13;
  zetfw::EnterNext(&form, key, /*shift=*/true);
  EXPECT_EQ(form.focusWidget(), first);
  memo->setFocus();
  key = 13;
  zetfw::EnterNext(&form, key);
  EXPECT_EQ(key, 13);  // the memo keeps its Enter
  EXPECT_EQ(form.focusWidget(), memo);
  key = u'a';
  zetfw::EnterNext(&form, key);
  EXPECT_EQ(key, u'a');

  // The memo still has the focus here, so the text must go to the widget passed in. isModified()
  // tells typing from setText(), which would clear that flag.
  zetfw::SendText(first, u"Gr\u00FC\u00DFe 1");
  EXPECT_EQ(first->text(), QStringLiteral("Gr\u00FC\u00DFe 1"));
  EXPECT_TRUE(first->isModified());  // as if typed
}

TEST(WidgetUtilsTest, PostTabMovesTheFocusOnceTheEventArrives) {
  zettest::TestApp();
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* first = new QLineEdit;
  auto* second = new QLineEdit;
  layout->addWidget(first);
  layout->addWidget(second);
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  first->setFocus();
  zetfw::PostTab(first);
  EXPECT_EQ(form.focusWidget(), first);  // posted, not sent
  QCoreApplication::processEvents();
  EXPECT_EQ(form.focusWidget(), second);
  EXPECT_TRUE(first->text().isEmpty());
  zetfw::PostTab(nullptr);  // nothing to post to
}

TEST(WidgetUtilsTest, ListDragDropMovesTheSelectedItem) {
  zettest::TestApp();
  QListWidget list;
  list.addItems({"a", "b", "c", "d"});
  // Four rows leave free space at this height, which the drop at y = 390 below relies on.
  list.resize(200, 400);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  auto texts = [&] {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
    return out.join("").toStdString();
  };
  list.setCurrentRow(0);
  // "a" goes in before "c", giving "abacd", then the old row 0 is taken out.
  zetfw::ListDragDrop(&list, &list, list.visualItemRect(list.item(2)).center());
  EXPECT_EQ(texts(), "bacd");  // inserted at the item under the point, then taken out
  list.setCurrentRow(3);
  // Moving up shifts the source: "d" inserted at row 0 gives "dbacd", so the row to remove is now
  // 4, no longer 3.
  zetfw::ListDragDrop(&list, &list, list.visualItemRect(list.item(0)).center());
  EXPECT_EQ(texts(), "dbac");
  list.setCurrentRow(1);
  zetfw::ListDragDrop(&list, &list, QPoint(10, 390));  // below the last item: the end
  EXPECT_EQ(texts(), "dacb");
  QListWidget other;
  zetfw::ListDragDrop(&list, &other, QPoint(10, 10));  // drops from elsewhere are refused
  EXPECT_EQ(texts(), "dacb");
}

TEST(WidgetUtilsTest, MruComboKeepsTheText) {
  zettest::TestApp();
  QComboBox combo;
  combo.setEditable(true);
  combo.addItems({"x", "y", "z"});
  combo.setEditText("z");
  zetfw::MruCombo(&combo, u"", 0, 0);
  // "z" was in the list already and moves to the front without a duplicate.
  EXPECT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.itemText(0), "z");
  EXPECT_EQ(combo.currentText(), "z");
  combo.setEditText("neu");
  zetfw::MruCombo(&combo, u"", 0, 3);
  // "neu" is a fourth text, yet the count stays at 3, so an older entry had to go.
  EXPECT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.itemText(0), "neu");
  EXPECT_EQ(combo.currentText(), "neu");
}

TEST(WidgetUtilsTest, ColorAllColoursWindowsAndToolBars) {
  zettest::TestApp();
  QWidget form;
  auto* bar = new QToolBar(&form);
  auto* edit = new QLineEdit(&form);
  const QColor before = edit->palette().color(QPalette::Base);
  zetfw::ColorAll(0x00A6CAF0, &form);
  // The red part sits in the lowest byte: 0x00A6CAF0 gives red F0, green CA, blue A6.
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0xF0, 0xCA, 0xA6));
  EXPECT_EQ(bar->palette().color(QPalette::Window), QColor(0xF0, 0xCA, 0xA6));
  EXPECT_EQ(edit->palette().color(QPalette::Base), before);  // input fields keep their ground
  zetfw::ColorAll(static_cast<zetfw::TColor>(0xFF00000F), &form);  // button face
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(240, 240, 240));
}

}  // namespace
