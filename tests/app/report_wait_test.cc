// A long report run as the user meets it, on a document of the engine and
// with the program's own wait window: the journal shows its first pages
// while the rest is made, the program's windows paint meanwhile and take no
// input, and Abort in the wait window stops the journal or an export and
// leaves nothing behind that could pass for the whole.
#include "app/report_wait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <set>
#include <string>

#include "app/data_module.h"
#include "app/main_window.h"
#include "app/preview_window.h"
#include "engine/components/zor_database.h"
#include "platform/gui/qt/qt_wait_window.h"
#include "platform/text/codepage.h"
#include "tests/app/engine_program_fixture.h"
#include "tests/app/receipt_fill.h"
#include "tests/support/test_util.h"

namespace zetapp {
namespace {

// A clock that moves on each time it is read, so that every step of a run
// is a tick of its wait (report_wait.h) and the wait window shows after a
// few of them, however fast the machine.
class MovingClock final : public zet::Clock {
 public:
  uint64_t NowMs() override { return now_ms_ += 200; }

 private:
  uint64_t now_ms_ = 0;
};

QWidget* ShownWaitWindow() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == QStringLiteral("frmWait") && window->isVisible()) return window;
  }
  return nullptr;
}

// What the user sees while a report runs, and a user who presses Abort.
class Watch : public QObject {
 public:
  enum class Abort { kNever, kWhenTheWaitWindowShows, kAtTheFirstPage };

  Watch(TZettelonMain& main, TFPr& preview) : main_(main), preview_(preview) { qApp->installEventFilter(this); }
  ~Watch() override { qApp->removeEventFilter(this); }

  Abort abort = Abort::kNever;
  bool wait_window_shown = false;
  // While the pages were made: the main window painted, was enabled then,
  // and the pages the preview had when it first painted one.
  bool main_painted = false;
  bool main_took_input = false;
  int pages_painted = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show && widget->objectName() == QStringLiteral("frmWait")) {
      wait_window_shown = true;
      if (abort == Abort::kWhenTheWaitWindowShows) PressAbort();
    }
    if (event->type() != QEvent::Paint || preview_.Report().Prepared()) return false;
    if (widget == &main_ || main_.isAncestorOf(widget)) {
      main_painted = true;
      main_took_input = main_took_input || main_.isEnabled();
    }
    if (preview_.Blatt()->isAncestorOf(widget) && preview_.Blatt()->PageCount() > 0 && pages_painted == 0) {
      pages_painted = preview_.Blatt()->PageCount();
      if (abort == Abort::kAtTheFirstPage) PressAbort();
    }
    return false;
  }

 private:
  // Clicks Abort once the event at hand is handled, as a user would.
  void PressAbort() {
    abort = Abort::kNever;
    QTimer::singleShot(0, this, [] {
      QWidget* window = ShownWaitWindow();
      ASSERT_NE(window, nullptr);
      window->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
  }

  TZettelonMain& main_;
  TFPr& preview_;
};

class ReportWaitTest : public zettest::EngineProgramFixture {
 protected:
  static constexpr int kReceipts = 300;

  void SetUp() override {
    EngineProgramFixture::SetUp();
    Start();
    const std::string file = zet::WideToUtf8(program_->Data()->ZorDatabase1().DatabaseFileName());
    program_.reset();
    zettest::FillReceiptsThroughEngine(file, kReceipts);
    Start();
    Preview().StepClock = &clock_;
  }

  TZettelonMain& Main() { return *program_->Main(); }
  TFPr& Preview() { return *program_->Preview(); }
  void ShowJournal() { Main().findChild<QAction*>(QStringLiteral("Listeanzeigen1"))->trigger(); }
  int CurrentNr() { return program_->Data()->aZettelon()->FieldByName("Nr")->AsInteger(); }

  // The receipt numbers the prepared journal lists, each as often as it does.
  std::multiset<std::u16string> ListedNumbers() {
    std::multiset<std::u16string> numbers;
    const zetreport::TrpxPreparedPages& pages = Preview().Report().PreparedPages;
    for (int i = 0; i < pages.Count(); ++i) {
      for (const auto& object : pages.Page(i).Objects()) {
        const auto* memo = dynamic_cast<const zetreport::TrpxMemoView*>(object.get());
        if (memo != nullptr && memo->Name == "Nr" && !memo->Memo.empty()) numbers.insert(memo->Memo[0]);
      }
    }
    return numbers;
  }
  void ExpectEveryReceiptOnce() {
    const std::multiset<std::u16string> numbers = ListedNumbers();
    EXPECT_EQ(numbers.size(), static_cast<size_t>(kReceipts));
    for (int nr = 1; nr <= kReceipts; ++nr) EXPECT_EQ(numbers.count(zet::Utf8ToWide(std::to_string(nr))), 1u) << nr;
  }

  MovingClock clock_;
  zetgui::ScopedInstall<zetgui::WaitSeam> waits_{std::make_shared<zetgui::QtWaitSeam>(clock_)};
};

TEST_F(ReportWaitTest, TheJournalShowsItsFirstPagesWhileTheWindowsPaintAndTakeNoInput) {
  const int shown_nr = CurrentNr();
  Watch watch(Main(), Preview());
  // A repaint the main window asks for while the journal is made (the
  // desktop asks the same when a window moves over it).
  QTimer::singleShot(0, &Main(), [this] { Main().update(); });
  ShowJournal();

  ASSERT_TRUE(Preview().Report().Prepared());
  EXPECT_TRUE(watch.wait_window_shown);
  EXPECT_TRUE(watch.main_painted);
  EXPECT_FALSE(watch.main_took_input);
  // The preview showed complete pages before the last one was made.
  EXPECT_GT(watch.pages_painted, 0);
  EXPECT_LT(watch.pages_painted, Preview().Report().PreparedPages.Count());
  // Then every page, every receipt once, and the windows as they were.
  EXPECT_TRUE(Preview().isVisible());
  EXPECT_EQ(Preview().Blatt()->PageCount(), Preview().Report().PreparedPages.Count());
  ExpectEveryReceiptOnce();
  EXPECT_EQ(ShownWaitWindow(), nullptr);
  EXPECT_TRUE(Main().isEnabled());
  EXPECT_TRUE(Preview().isEnabled());
  EXPECT_EQ(CurrentNr(), shown_nr);
  EXPECT_TRUE(messages_->calls().empty());
}

TEST_F(ReportWaitTest, AbortStopsTheJournalAndLeavesNoPageBehind) {
  const int shown_nr = CurrentNr();
  for (Watch::Abort when : {Watch::Abort::kWhenTheWaitWindowShows, Watch::Abort::kAtTheFirstPage}) {
    SCOPED_TRACE(static_cast<int>(when));
    Watch watch(Main(), Preview());
    watch.abort = when;
    ShowJournal();
    EXPECT_TRUE(watch.wait_window_shown);
    if (when == Watch::Abort::kAtTheFirstPage) EXPECT_GT(watch.pages_painted, 0);
    EXPECT_FALSE(Preview().Report().Prepared());
    EXPECT_EQ(Preview().Report().PreparedPages.Count(), 0);
    EXPECT_EQ(Preview().Blatt()->PageCount(), 0);
    EXPECT_FALSE(Preview().isVisible());
    EXPECT_EQ(ShownWaitWindow(), nullptr);
    EXPECT_TRUE(Main().isEnabled());
    EXPECT_EQ(CurrentNr(), shown_nr);
  }
  EXPECT_TRUE(messages_->calls().empty());
  // The next journal is whole.
  ShowJournal();
  ASSERT_TRUE(Preview().Report().Prepared());
  EXPECT_TRUE(Preview().isVisible());
  ExpectEveryReceiptOnce();
}

TEST_F(ReportWaitTest, AbortStopsAnExportAndLeavesTheFolderAsItWas) {
  ShowJournal();
  ASSERT_TRUE(Preview().Report().Prepared());
  const std::filesystem::path folder = dir_ / "export";
  std::filesystem::create_directories(folder);
  const std::filesystem::path target = folder / "journal.html";
  zettest::WriteFile(target, "the journal of last year");
  {
    Watch watch(Main(), Preview());
    watch.abort = Watch::Abort::kWhenTheWaitWindowShows;
    files_->AnswerSave(zet::Utf8ToWide(target.string()), 4);
    Preview().btSaveClick();
    EXPECT_TRUE(watch.wait_window_shown);
  }
  EXPECT_EQ(zettest::ReadFile(target), "the journal of last year");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
  EXPECT_TRUE(Main().isEnabled());
  EXPECT_TRUE(Preview().isEnabled());
  // Not stopped, the export writes the whole journal.
  files_->AnswerSave(zet::Utf8ToWide(target.string()), 4);
  Preview().btSaveClick();
  const std::string html = zettest::ReadFile(target);
  EXPECT_NE(html.find(">Kunde 1<"), std::string::npos);
  EXPECT_NE(html.find(">Kunde " + std::to_string(kReceipts) + "<"), std::string::npos);
  EXPECT_TRUE(messages_->calls().empty());
}

}  // namespace
}  // namespace zetapp
