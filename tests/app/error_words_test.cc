// The program's words for the errors it meets: the engine's, the data
// set's and the system's texts (English, technical) come after a German
// sentence of the program's own, which says what happened and what to do;
// the program's own messages stay as they are; every character reads as it
// was written, a system text in UTF-8 beside 1252 text included.
#include "app/error_words.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>

#include "app/engine_receipt_database.h"
#include "engine/components/zor_engine_error.h"
#include "engine/core/base/zor_except.h"
#include "platform/dataset/db_error.h"
#include "platform/os/os_error.h"
#include "platform/text/codepage.h"
#include "tests/framework/framework_fixture.h"

namespace zetapp {
namespace {

// The system's text for a full disk under a German locale, as strerror
// gives it: UTF-8.
constexpr char kNoSpaceGerman[] = "Auf dem Ger\xC3\xA4t ist kein Speicherplatz mehr verf\xC3\xBC" "gbar";

// Failure messages are streamed as narrow text, and the standard library has no stream operator
// for std::u16string, so the words are turned into UTF-8 first.
std::string Utf8(const std::u16string& text) { return zet::WideToUtf8(text); }

class ErrorWordsTest : public zettest::FrameworkFixture {};

// Each row pairs an error with the start of the words expected for it. The errors have unrelated
// types, so they are held as exception_ptr to fit in one array, and rethrown one by one in the
// loop below.
TEST_F(ErrorWordsTest, ForeignTextsComeAfterASentenceOfTheProgramsOwn) {
  // No file name is set and nothing is opened, so the words expected below must come from the
  // error itself and not from the state of an open document.
  const TEngineReceiptDatabase document;
  // The generic parameter takes each error by its concrete type, so make_exception_ptr stores the
  // whole object. A parameter of a base type would slice it and lose the type that is thrown
  // later.
  const auto raise = [](auto error) { return std::make_exception_ptr(error); };
  const struct {
    const char* what;
    std::exception_ptr error;
    // Only a prefix: a row may stop in the middle of a sentence, as the one ending in "erneut;"
    // does, and the rest of that sentence is then not checked.
    const char16_t* sentence;  // how the words begin
  } cases[] = {
      {"a field without its value", raise(zetdb::EDatabaseError(zetdb::FormatMessage(zetdb::msg::kFieldRequired, {"Betrag"}))),
       u"Im Feld \u201EBetrag\u201C fehlt ein Wert."},
      {"the grid's refusal of a number",
       raise(zetdb::EConvertError(zetdb::FormatMessage(zetdb::msg::kInvalidIntegerValue, {"123,45", "Nr"}))),
       u"\u201E123,45\u201C ist keine ganze Zahl, und das Feld \u201ENr\u201C nimmt nur ganze Zahlen an."},
      {"a data set's name before its text", raise(zetdb::EDatabaseError("aZettelon: Cannot modify a read-only dataset")),
       u"Diese Tabelle kann nicht geändert werden."},
      {"a value out of its field's range",
       raise(zetdb::EDatabaseError(zetdb::FormatMessage(zetdb::msg::kFieldRangeError, {1e11, "Nr", -2147483648.0, 2147483647.0}))),
       u"100000000000 ist kein Wert, den das Feld \u201ENr\u201C annimmt: Es nimmt Werte von -2147483648 bis 2147483647 "
       u"an."},
      {"a data set's text without a sentence of its own", raise(zetdb::EDatabaseError(zetdb::msg::kNotEditing)),
       u"Der Vorgang konnte nicht ausgeführt werden. Versuchen Sie es erneut;"},
      {"the record another instance holds", raise(zor::EZOREngineError(-12, "")),
       u"Dieser Eintrag wird gerade in einem anderen Programm bearbeitet."},
      {"a save after an unfinished one",
       raise(zor::EZORException(zor::err::kDiskPageManagerCommitRefusedNeedsRepair, {"/home/a/zettelon.vt2"})),
       u"Ein früheres Speichern in diesem Dokument wurde nicht abgeschlossen"},
      {"a save neither finished nor undone",
       raise(zor::EZORException(zor::err::kDiskPageManagerCommitNeitherDoneNorUndone,
                                {"/home/a/zettelon.vt2", std::string(": ") + kNoSpaceGerman})),
       u"Der Datenträger hat das Ende des Speicherns abgelehnt"},
      {"damage", raise(zor::EZORException(zor::err::kDiskRecordManagerForeignDataPage, {24, 1, 3, 5, 0})),
       u"Das Dokument ist beschädigt: Ein Teil davon kann nicht gelesen werden."},
      {"any other engine error", raise(zor::EZORException(zor::err::kDatabaseRepairReadOnlyFile, {"/home/a/zettelon.vt2"})),
       u"Die Datenbank des Dokuments hat einen Fehler gemeldet."},
      {"the system's error", raise(zet::OsError("write", "/home/a/Zettel.pdf", ENOSPC, kNoSpaceGerman)),
       u"Eine Datei konnte nicht geöffnet, gelesen oder geschrieben werden."},
      {"memory", raise(std::bad_alloc()), u"Der Arbeitsspeicher reicht dafür nicht aus."},
      {"another library's error", raise(std::runtime_error("EMF format error")),
       u"Der Vorgang konnte nicht ausgeführt werden."},
  };
  for (const auto& c : cases) {
    // All rows fail at the same source lines, so the trace is what tells which error was meant.
    SCOPED_TRACE(c.what);
    try {
      // Rethrowing restores the error's dynamic type behind the std::exception reference, as a
      // handler in the program would meet it.
      std::rethrow_exception(c.error);
    } catch (const std::exception& e) {
      const std::u16string words = ErrorWords(e, &document);
      EXPECT_TRUE(words.starts_with(c.sentence)) << Utf8(words);
      // The error's own text, whole, is the last paragraph.
      const std::u16string detail = Detail(zet::DecodeText(e.what()));
      // The expected detail is decoded from what() just as it stands, so a text that was shortened
      // or decoded differently on its way into the words fails here.
      EXPECT_TRUE(words.ends_with(u"\n\n" + detail)) << Utf8(words);
      // The first line break must be the one that opens the blank line before the detail, so the
      // program's part is a single paragraph. With 40 characters of sentence and 20 of detail the
      // words have 62, and the break is at 62 - 20 - 2 = 40.
      EXPECT_EQ(words.find(u'\n'), words.size() - detail.size() - 2) << Utf8(words);
      EXPECT_FALSE(ErrorSentence(e, &document).empty());
    }
  }
}

TEST_F(ErrorWordsTest, TheProgramsOwnTextsStayAsTheyAre) {
  // German in 1252 (what the data module raises) and in UTF-8.
  const zetdb::EDatabaseError ansi(zet::WideToAnsi(u"Es ist kein Dokument geöffnet."));
  // A null document is accepted here. The whole text is compared, so neither a sentence before it
  // nor a detail after it may be added.
  EXPECT_EQ(ErrorWords(ansi, nullptr), u"Es ist kein Dokument geöffnet.");
  // An empty sentence is how a text of the program's own is told from a foreign one; the test
  // above expects a sentence for every row.
  EXPECT_TRUE(ErrorSentence(ansi, nullptr).empty());
  // The literal is split before "a.vt2" because a hex escape takes every hex digit that follows,
  // and the letter a would become part of \x9E. The second escape is followed by a space and needs
  // no split.
  const zetdb::EDatabaseError utf8("Die Datei \xE2\x80\x9E" "a.vt2\xE2\x80\x9C ist kein Zettelon-Dokument.");
  EXPECT_EQ(ErrorWords(utf8, nullptr), u"Die Datei \u201Ea.vt2\u201C ist kein Zettelon-Dokument.");
  // Words already said (a command that raises what it recorded) are not
  // said twice.
  const std::u16string said = ErrorWords(zor::EZOREngineError(-12, ""), nullptr);
  // Raised again as a plain Exception, the error no longer has the engine's type or its code -12,
  // so the text has to be enough to leave it unchanged.
  EXPECT_EQ(ErrorWords(zetdb::Exception(zet::WideToAnsi(said)), nullptr), said);
}

TEST_F(ErrorWordsTest, TheSystemsTextReadsAsItWasWritten) {
  // The engine's text is 1252, its file name and the system's reason UTF-8;
  // read as 1252 they would show "GerÃ¤t".
  const zor::EZORException engine(zor::err::kDiskPageManagerCannotWriteFile,
                                   {"/home/a/Brisa Zettelon/zettelon.vt2", ENOSPC, kNoSpaceGerman});
  const zet::OsError system("write", "/home/a/Dokumente/Zettel.pdf", ENOSPC, kNoSpaceGerman);
  // The casts give both pointers one type, which the braced list needs. The same reason thus goes
  // through an engine error and a system error.
  for (const std::exception* e : {static_cast<const std::exception*>(&engine), static_cast<const std::exception*>(&system)}) {
    const std::u16string words = ErrorWords(*e, nullptr);
    EXPECT_NE(words.find(u"Auf dem Gerät ist kein Speicherplatz mehr verfügbar"), std::u16string::npos) << Utf8(words);
    // The letter U+00C3 is what the lead byte C3 of a UTF-8 umlaut becomes when read as 1252. No
    // German word here contains it, so finding it anywhere in the words means a wrong decoding.
    EXPECT_EQ(words.find(u"\u00C3"), std::u16string::npos) << Utf8(words);
  }
}

TEST_F(ErrorWordsTest, EachLineOfTheRepairsLogIsSaidInGermanBeforeIt) {
  // One line of each kind: a whole range lost, some records of a range lost, an unreadable
  // catalog, and a line that fits none of these.
  const std::string log =
      "Repairing table \"Zettelon\": records #1 to #12 on data page 24 could not be read.\r\n"
      "Repairing table \"Zettelon\": 3 of the records #13 to #40 on data page 25 could not be read.\r\n"
      "The database's catalog cannot be read: 'Data page 2 ... - Native error: 42702'. No table could be copied.\r\n"
      "Something the program does not know yet\r\n";
  const std::u16string words = RepairLogWords(log);
  // The full comparison also fixes the form: the lines keep their order, CR LF becomes a single
  // line feed, the last line ends with one too, and the unknown line gets a general sentence
  // instead of being dropped. Table name, record numbers and page are carried over, so "#1 to #12
  // on data page 24" gives "1 bis 12 auf der Datenseite 24".
  EXPECT_EQ(words,
            u"Tabelle \u201EZettelon\u201C: Die Einträge 1 bis 12 auf der Datenseite 24 konnten nicht gelesen werden; "
            u"sie fehlen im reparierten Dokument. (Repairing table \"Zettelon\": records #1 to #12 on data page 24 "
            u"could not be read.)\n"
            u"Tabelle \u201EZettelon\u201C: 3 der Einträge 13 bis 40 auf der Datenseite 25 konnten nicht gelesen "
            u"werden; sie fehlen im reparierten Dokument. (Repairing table \"Zettelon\": 3 of the records #13 to #40 "
            u"on data page 25 could not be read.)\n"
            u"Das Verzeichnis der Tabellen im Dokument kann nicht gelesen werden; keine Tabelle konnte so übernommen "
            u"werden. (The database's catalog cannot be read: 'Data page 2 ... - Native error: 42702'. No table "
            u"could be copied.)\n"
            u"Die Reparatur konnte nicht alles übernehmen. (Something the program does not know yet)\n")
      << Utf8(words);
}

}  // namespace
}  // namespace zetapp
