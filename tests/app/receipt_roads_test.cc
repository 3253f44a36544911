// The roads into the receipt table beside the entry fields, walked through
// the main window's navigator on an engine document under German settings:
// "Import" of a UTF-8 file, "Einfügen" from the clipboard, "Werte setzen"
// and "Werte ersetzen" through the tool window. Each refuses what the entry
// fields refuse (a character outside the document's code page, an amount
// that reads two ways or is none): a line is refused whole and listed with
// the import's errors, a value before any receipt changes; nothing is
// stored as "?" or as another number. A receipt number given by any of
// them moves the counter past it, so no number is handed out twice.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/data_module.h"
#include "app/main_window.h"
#include "framework/field_access.h"
#include "framework/gui/db_frame.h"
#include "framework/gui/db_navigator.h"
#include "framework/gui/db_tool.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"
#include "tests/app/engine_program_fixture.h"
#include "tests/app/modal_answers.h"
#include "tests/support/test_util.h"

namespace zetapp {
namespace {

using zettest::ModalAnswers;

struct Receipt {
  int nr;
  std::string name;         // UTF-8
  std::string bezeichnung;  // UTF-8
  std::string betrag;       // the field's text
  friend bool operator==(const Receipt&, const Receipt&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Receipt& r) {
    return os << r.nr << " " << r.name << " / " << r.bezeichnung << " / " << r.betrag;
  }
};

// The line with `sep` for each ";".
std::string WithSeparator(std::string line, const std::string& sep) {
  for (size_t at = 0; (at = line.find(';', at)) != std::string::npos; at += sep.size()) line.replace(at, 1, sep);
  return line;
}

class ReceiptRoadsTest : public zettest::EngineProgramFixture {
 protected:
  void SetUp() override {
    EngineProgramFixture::SetUp();
    Start();
    data_ = program_->Data();
    navi_ = program_->Main()->DBFrame1->DBNavi;
  }

  TDataSet* Receipts() const { return data_->aZettelon(); }

  std::vector<Receipt> All() const {
    std::vector<Receipt> all;
    TDataSet* z = Receipts();
    z->First();
    for (; !z->Eof(); z->Next()) {
      all.push_back({z->FieldByName("Nr")->AsInteger(), zet::AnsiToUtf8(z->FieldByName("Name")->AsString()),
                     zet::AnsiToUtf8(z->FieldByName("Bezeichnung")->AsString()), z->FieldByName("Betrag")->AsString()});
    }
    return all;
  }
  std::set<int> Numbers() const {
    std::set<int> numbers;
    for (const Receipt& r : All()) numbers.insert(r.nr);
    return numbers;
  }
  void AddReceipt(const char* name, const char* bezeichnung, double betrag) {
    Receipts()->Append();
    Receipts()->FieldByName("Name")->SetAsString(name);
    Receipts()->FieldByName("Bezeichnung")->SetAsString(bezeichnung);
    Receipts()->FieldByName("Betrag")->SetAsFloat(betrag);
    Receipts()->Post();
  }
  int Counter() const {
    data_->aBeleg()->Refresh();
    return data_->aBeleg()->FieldByName("Nr")->AsInteger();
  }

  static void Click(QWidget* window, const char* name) {
    auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The field mapping as the tool offers it, confirmed; then, when lines
  // were refused, the tool shows their list (the same window again), which
  // is read and closed. `run` is the command.
  void MapAndList(bool refused, const std::function<void()>& run) {
    errors_.clear();
    bool listed = false;
    zettest::WhenModal([&](QWidget* tool) {
      if (refused) {
        zettest::WhenModal([&](QWidget* list) {
          errors_ = list->findChild<QPlainTextEdit*>(QStringLiteral("lDok"))->toPlainText().toStdString();
          listed = true;
          Click(list, "btDokAbbrechen");
        });
      }
      Click(tool, "btSelFieldsOk");
    });
    run();
    EXPECT_EQ(listed, refused);
  }
  // "Import" of a file holding `utf8`.
  void Import(const std::string& utf8, bool refused) {
    const std::filesystem::path file = dir_ / "import.csv";
    zettest::WriteFile(file, utf8);
    files_->AnswerOpen(zettest::W(file));
    MapAndList(refused, [this] { navi_->Item(u"mnImport")->trigger(); });
  }
  // "Einfügen" of `utf8` from the clipboard.
  void Paste(const std::string& utf8, bool refused) {
    clipboard_->SetText(zet::Utf8ToWide(utf8));
    MapAndList(refused, [this] { navi_->Item(u"mnPaste")->trigger(); });
  }
  // Types `text` into `widget` a key at a time, as a keyboard would.
  static void Type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(widget, &press);
    }
  }
  // "Werte setzen" (`prefix` "Set") or "Werte ersetzen" ("Chg") on `field`:
  // the values typed, OK, "Ja" to the question; a tool window that stays
  // open (the value refused) is closed with "Abbrechen". Whether it stayed.
  bool SetOrReplace(const char* prefix, const QString& field, const std::vector<QString>& values) {
    const std::string p = prefix;
    const std::vector<const char*> boxes =
        p == "Set" ? std::vector<const char*>{"eSetWert"} : std::vector<const char*>{"eAltWert", "eNeuWert"};
    bool stayed = false;
    ModalAnswers answers;
    answers.Expect<zetfw::TdbTool>("Werte", [&](zetfw::TdbTool* tool) {
      tool->findChild<QComboBox*>(QString::fromStdString("cb" + p + "Feld"))->setCurrentText(field);
      for (size_t i = 0; i < boxes.size(); ++i) {
        auto* box = tool->findChild<QComboBox*>(QString::fromLatin1(boxes[i]));
        box->lineEdit()->clear();
        Type(box->lineEdit(), values[i]);
      }
      messages_->Answer(zetgui::mrYes);
      Click(tool, ("bt" + p + "Ok").c_str());
      stayed = tool->isVisible();
      if (stayed) Click(tool, ("bt" + p + "Abbrechen").c_str());
    });
    navi_->Item(p == "Set" ? u"mnSet" : u"mnChg")->trigger();
    EXPECT_TRUE(answers.Answered());
    return stayed;
  }

  std::shared_ptr<zetgui::FakeClipboardSeam> clipboard_ = std::make_shared<zetgui::FakeClipboardSeam>();
  zetgui::ScopedInstall<zetgui::ClipboardSeam> install_clipboard_{clipboard_};
  zet::ScopedFormatSettings german_{zet::GermanFormatSettings()};
  Tdbm* data_ = nullptr;
  zetfw::TDBNavi* navi_ = nullptr;
  std::string errors_;
};

// One file, imported and then pasted: characters outside the code page
// ("ő", "ł") and amounts the entry fields refuse ("1,234.50", "12.500")
// refuse their lines, listed with the import's errors; the other lines go
// in as the entry fields read them ("€" and the typographic quotes are in
// the code page).
TEST_F(ReceiptRoadsTest, ImportAndPasteRefuseTheLinesTheEntryFieldsRefuse) {
  const std::vector<std::string> refused = {
      "M\xC3\xBCller \xE2\x82\xAC \xC5\x91 \xC5\x82;Miete;10,00",
      "Meier;Miete;1,234.50",
      "Schmid;Miete;12.500",
      "Graf;Miete;zehn",
  };
  const std::vector<std::string> taken = {
      "Huber;Miete;1234.56",
      "Keller \xE2\x82\xAC \xE2\x80\x9EZitat\xE2\x80\x9C;Miete;99.50",
      "Roth;Miete;1.234,50",
  };
  const auto text = [&](const std::string& sep) {
    std::string all = "Name" + sep + "Bezeichnung" + sep + "Betrag\r\n";
    for (const auto* lines : {&refused, &taken}) {
      for (const std::string& line : *lines) all += WithSeparator(line, sep) + "\r\n";
    }
    return all;
  };
  const auto expected = [](int first) {
    return std::vector<Receipt>{{first, "Huber", "Miete", "1234,56"},
                                {first + 1, "Keller \xE2\x82\xAC \xE2\x80\x9EZitat\xE2\x80\x9C", "Miete", "99,5"},
                                {first + 2, "Roth", "Miete", "1234,5"}};
  };
  const auto listed = [&](const std::string& sep) {
    for (const std::string& line : refused) {
      EXPECT_NE(errors_.find(WithSeparator(line, sep)), std::string::npos) << line << " not in:\n" << errors_;
    }
    for (const std::string& line : taken) {
      EXPECT_EQ(errors_.find(line.substr(0, line.find(';'))), std::string::npos) << line;
    }
  };

  Import(text(";"), true);
  EXPECT_EQ(messages_->last_text().substr(0, 12), u"3 importiert");
  listed(";");
  std::vector<Receipt> all = All();
  // A refused line still drew its number when its record was begun.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all, expected(all[0].nr));

  Paste(text("\t"), true);
  EXPECT_EQ(messages_->last_text(), u"Import: 3");
  listed("\t");
  all = All();
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(std::vector<Receipt>(all.begin() + 3, all.end()), expected(all[3].nr));
  for (const Receipt& r : all) EXPECT_EQ(r.name.find('?'), std::string::npos) << r;
}

// "Werte setzen" and "Werte ersetzen" refuse a value no receipt could take
// before any receipt changes, in the entry fields' words, and keep their
// window open with the value to be mended; a value they take changes every
// receipt.
TEST_F(ReceiptRoadsTest, SetAndReplaceRefuseTheValueBeforeAnyReceiptChanges) {
  for (int i = 1; i <= 5; ++i) AddReceipt(("Kunde " + std::to_string(i)).c_str(), "Miete", 10 * i);
  const std::vector<Receipt> before = All();
  struct Case {
    const char* prefix;
    QString field;
    std::vector<QString> values;
    const char16_t* said;  // the beginning of the refusal
  } cases[] = {
      {"Chg", QStringLiteral("Bezeichnung"), {QStringLiteral("Miete"), QStringLiteral("Miete \u0151 \u0141")},
       u"Die Zeichen \u201EU+0151\u201C, \u201EU+0141\u201C k\u00F6nnen in diesem Feld nicht gespeichert werden."},
      {"Set", QStringLiteral("Bezeichnung"), {QStringLiteral("Miete \u0142")},
       u"Das Zeichen \u201EU+0142\u201C kann in diesem Feld nicht gespeichert werden."},
      {"Set", QStringLiteral("Betrag"), {QStringLiteral("12.500")},
       u"Die Eingabe \u201E12.500\u201C im Feld \u201EBetrag\u201C ist mehrdeutig: 12500 oder 12,5?"},
      {"Set", QStringLiteral("Betrag"), {QStringLiteral("1,234.50")},
       u"Die Eingabe \u201E1,234.50\u201C im Feld \u201EBetrag\u201C ist keine Zahl."},
      {"Set", QStringLiteral("Nr"), {QStringLiteral("zehn")},
       u"Die Eingabe \u201Ezehn\u201C im Feld \u201ENr\u201C ist keine Zahl."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + " " + c.values.back().toStdString());
    EXPECT_TRUE(SetOrReplace(c.prefix, c.field, c.values)) << "the window stays open";
    EXPECT_TRUE(messages_->last_text().starts_with(c.said)) << zet::WideToUtf8(messages_->last_text());
    EXPECT_EQ(All(), before);
  }

  EXPECT_FALSE(SetOrReplace("Set", QStringLiteral("Betrag"), {QStringLiteral("1.234,50")}));
  EXPECT_FALSE(SetOrReplace("Chg", QStringLiteral("Bezeichnung"),
                            {QStringLiteral("Miete"), QStringLiteral("Miete \u20AC \u201EB\u00FCro\u201C")}));
  for (const Receipt& r : All()) {
    EXPECT_EQ(r.betrag, "1234,5") << r;
    EXPECT_EQ(r.bezeichnung, "Miete \xE2\x82\xAC \xE2\x80\x9E" "B\xC3\xBCro\xE2\x80\x9C") << r;
  }
}

// A receipt number given by the import, the paste, "Werte setzen" and
// "Werte ersetzen" at or above the counter moves the counter past it: the
// next new receipt gets a number no receipt has.
TEST_F(ReceiptRoadsTest, ANumberGivenByAnyRoadIsNeverHandedOutAgain) {
  for (int i = 1; i <= 6; ++i) AddReceipt("Kunde", "Miete", i);
  ASSERT_EQ(Counter(), 7);
  const auto next_is_new = [&](const char* road) {
    SCOPED_TRACE(road);
    const std::set<int> before = Numbers();
    Receipts()->Append();
    const int nr = Receipts()->FieldByName("Nr")->AsInteger();
    Receipts()->Cancel();
    EXPECT_EQ(before.count(nr), 0u) << nr << " is taken";
    return nr;
  };

  // The new record draws 7 before its number becomes 20.
  Import("Nr;Name;Betrag\r\n20;Zwanzig;5,00\r\n", false);
  EXPECT_EQ(Counter(), 21);
  EXPECT_EQ(next_is_new("import"), 21);

  Paste("Nr\tName\tBetrag\r\n30\tDreissig\t5,00\r\n", false);
  EXPECT_EQ(next_is_new("paste"), 31);

  Receipts()->SetFilter("[Nr] = 20");
  Receipts()->SetFiltered(true);
  EXPECT_FALSE(SetOrReplace("Set", QStringLiteral("Nr"), {QStringLiteral("40")}));
  Receipts()->SetFiltered(false);
  EXPECT_EQ(next_is_new("Werte setzen"), 41);

  Receipts()->SetFilter("[Nr] = 40");
  Receipts()->SetFiltered(true);
  EXPECT_FALSE(SetOrReplace("Chg", QStringLiteral("Nr"), {QStringLiteral("40"), QStringLiteral("45")}));
  Receipts()->SetFiltered(false);
  EXPECT_EQ(next_is_new("Werte ersetzen"), 46);

  const std::set<int> numbers = Numbers();
  EXPECT_EQ(numbers.size(), All().size()) << "no number twice";
  EXPECT_EQ(numbers.count(45), 1u);
}

}  // namespace
}  // namespace zetapp
