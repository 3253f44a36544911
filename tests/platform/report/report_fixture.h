// A report the report-layer tests share: a template with every band and
// every view kind over a receipt-like data set, and the data sets bound the
// way the program binds them ("frep.dbReport", "frep.dbFirma", "frep.dbVar").
#pragma once

#include <memory>
#include <string>

#include "platform/dataset/field.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/report/report_engine.h"

namespace zetreport::testing {

// A 4 x 3 PNG (red, green, blue and yellow columns), made with Python's zlib.
inline constexpr const char* kTinyPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAAFElEQVR4nGP4z8DAAMb//0MZ2DgAGRwO8lIWG74AAAAASUVORK5CYII=";

// Every band kind and every view kind, fixed heights, so a model can say
// where each band goes. A4 portrait, 10 mm margins.
inline std::string FullTemplate() {
  // The template is built from three pieces, because the picture's content comes from the constant
  // above; the std::string around the first piece is what lets + join them. The raw strings end at
  // the first closing parenthesis followed by a double quote, so the template text must not
  // contain that pair. Model() in the engine test repeats these band heights and the row 150 of
  // the note as plain numbers, so a change here needs the same change there. SUM(..., Rows) refers
  // to the data band by its name.
  return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="Full">
<page paper="A4" left-margin="10" right-margin="10" top-margin="10" bottom-margin="10">
  <page-header name="Header" height="60">
    <memo name="Title" left="0" top="0" width="400" height="20" font-size="14" font-style="bold">[dbVar."Titel"] [dbVar."Zebra"]</memo>
    <rich name="Letter" left="420" top="0" width="280" height="40" field='dbFirma."Briefkopf"'/>
    <picture name="Logo" left="0" top="22" width="40" height="30">)") +
         kTinyPngBase64 + R"(</picture>
    <line name="HeaderLine" left="0" top="58" width="700" height="0" frame-width="2"/>
    <child name="HeaderChild" height="20">
      <memo name="Firm" left="0" top="0" width="700" height="18">[dbFirma."Name"], [dbFirma."Ort"]</memo>
    </child>
  </page-header>
  <column-header name="ColHeader" height="20">
    <shape name="ColBox" kind="rectangle" left="0" top="0" width="700" height="20" color="#C0C0C0"/>
    <memo name="HNr" left="0" top="0" width="60" height="20" font-style="bold">Nr.</memo>
    <memo name="HName" left="60" top="0" width="300" height="20" font-style="bold">Name</memo>
    <memo name="HBetrag" left="560" top="0" width="140" height="20" halign="right" font-style="bold">Betrag</memo>
  </column-header>
  <master-data name="Rows" dataset="frep.dbReport" height="20">
    <memo name="Nr" left="0" top="0" width="60" height="20">[dbReport."Nr"]</memo>
    <memo name="Name" left="60" top="0" width="300" height="20">[dbReport."Name"]</memo>
    <checkbox name="Big" left="380" top="4" width="12" height="12" checked='dbReport."Betrag" &gt; 300'/>
    <memo name="Betrag" left="560" top="0" width="140" height="20" halign="right" format="%2.2n" hide-zeros="true">[dbReport."Betrag"]</memo>
    <child name="Note" height="10" visible-when='dbReport."Nr" = 150'>
      <memo name="NoteText" left="60" top="0" width="300" height="10" font-size="6">Hälfte</memo>
    </child>
  </master-data>
  <column-footer name="ColFooter" height="20">
    <memo name="PageSum" left="360" top="0" width="200" height="20" halign="right" format="%2.2n">[PAGESUM(dbReport."Betrag")]</memo>
    <memo name="RunSum" left="560" top="0" width="140" height="20" halign="right" format="%2.2n">[SUM(dbReport."Betrag", Rows)]</memo>
    <memo name="PageCount" left="0" top="0" width="60" height="20">[PAGECOUNT()]</memo>
  </column-footer>
  <summary name="Summary" height="30">
    <line name="Double" left="360" top="2" width="340" height="0" frame-style="double"/>
    <memo name="Total" left="360" top="6" width="340" height="20" halign="right" format="%2.2n">[SUM(dbReport."Betrag")]</memo>
    <memo name="Count" left="0" top="6" width="100" height="20">[COUNT()]</memo>
  </summary>
  <page-footer name="Footer" height="20">
    <memo name="Printed" left="0" top="0" width="300" height="20">[Date] [Time]</memo>
    <memo name="PageNo" left="500" top="0" width="200" height="20" halign="right">Seite: [Page#] / [TotalPages#]</memo>
  </page-footer>
</page>
</report>
)";
}

// The data module of a test: a receipt table, a company record and the
// computed values, registered like the program's.
struct ReportData {
  // The data sets come before the wrappers because those take their addresses, and so they also
  // outlive them on destruction. The handlers set in the constructor capture this, so the object
  // has to stay where it was built.
  zetdb::TMemoryDataSet receipts;
  zetdb::TMemoryDataSet firma;
  TrpxDBDataset db_report{u"dbReport", &receipts};
  TrpxDBDataset db_firma{u"dbFirma", &firma};
  TrpxUserDataSet db_var{u"dbVar"};
  // Both counters run on over all passes and are not reset here. A 300-row report using
  // TotalPages# is expected to end with 2 and 600.
  int first_events = 0;
  int next_events = 0;

  // `rows` receipts: Nr 1..rows, Name "Kunde <nr>", Betrag nr * 1.5.
  explicit ReportData(int rows) {
    using namespace zetdb;
    receipts.FieldDefs().Add("Nr", ftInteger, 0, true);
    receipts.FieldDefs().Add("Name", ftString, 40);
    receipts.FieldDefs().Add("Betrag", ftFloat);
    receipts.FieldDefs().Add("MwSt", ftFloat);
    receipts.FieldDefs().Add("Datum", ftDate);
    receipts.CreateDataSet();
    // Nr starts at 1 and has no gaps, so it equals the record's position. With rows = 0 the table
    // exists but stays empty.
    for (int i = 1; i <= rows; ++i) {
      receipts.Append();
      receipts.FieldByName("Nr")->SetAsInteger(i);
      receipts.FieldByName("Name")->SetAsString("Kunde " + std::to_string(i));
      // Multiples of 1.5 are exact in binary, so sums carry no rounding error. Receipt 200 gives
      // exactly 300 and fails the template's "> 300" check; 201, with 301.5, is the first to pass.
      receipts.FieldByName("Betrag")->SetAsFloat(i * 1.5);
      // Every third receipt has a zero here, for hide-zeros and visible-when: three rows give 8.1,
      // 8.1 and 0.
      receipts.FieldByName("MwSt")->SetAsFloat(i % 3 == 0 ? 0 : 8.1);
      receipts.FieldByName("Datum")->SetAsDateTime(45292.0 + i);
      receipts.Post();
    }
    // Appending leaves the cursor on the last receipt. From the first one, a test's MoveBy(16)
    // lands on Nr 17.
    receipts.First();
    firma.FieldDefs().Add("Name", ftString, 40);
    firma.FieldDefs().Add("Ort", ftString, 40);
    firma.FieldDefs().Add("Briefkopf", ftBlob);
    firma.CreateDataSet();
    firma.Append();
    firma.FieldByName("Name")->SetAsString("Muster AG");
    firma.FieldByName("Ort")->SetAsString("Bern");
    // The engine test searches the prepared rich view for "Hauptgasse 1", so that text has to stay
    // in one piece.
    firma.FieldByName("Briefkopf")->SetAsString(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\qr Muster AG\\par Hauptgasse 1\\par 3000 Bern\\par}");
    firma.Post();
    db_var.Fields = {u"Titel", u"Netto", u"MwSt", u"Brutto", u"TotalWort", u"Zebra"};
    // Names without a branch leave the value as it was passed in; the page header test relies on
    // this for "Zebra", which must print as nothing. Netto is read from whichever receipt is
    // current at the time of the call.
    db_var.OnGetValue = [this](const zet::WideString& name, TrpxValue& value) {
      if (name == u"Titel") value = TrpxValue::Text(u"Zettelon");
      if (name == u"Netto") value = TrpxValue::Number(receipts.FieldByName("Betrag")->AsFloat());
    };
    // The events are hooked on the wrapper the report walks, after the table is filled, so the
    // setup above is not counted.
    db_report.OnFirst = [this] { ++first_events; };
    db_report.OnNext = [this] { ++next_events; };
  }

  void Bind(TrpxTemplateReport& report) {
    // The report gets addresses, so this object must outlive its use of them. The key carries the
    // "frep." prefix, while the wrapper's own name does not; templates use both forms for the data
    // band.
    report.DataSets.Add(u"frep.dbReport", &db_report);
    report.DataSets.Add(u"frep.dbFirma", &db_firma);
    report.DataSets.Add(u"frep.dbVar", &db_var);
  }
};

// The views of a prepared page with the given name, in drawing order.
inline std::vector<const TrpxView*> ViewsNamed(const TrpxReportPage& page, const std::string& name) {
  // The pointers belong to the page and are valid only as long as it keeps its objects. No match
  // gives an empty vector, on which a caller's at(0) throws.
  std::vector<const TrpxView*> out;
  for (const auto& obj : page.Objects()) {
    // The cast is unchecked, so a name asked for must belong to views only.
    if (obj->Name == name) out.push_back(static_cast<const TrpxView*>(obj.get()));
  }
  return out;
}

inline std::u16string MemoText(const TrpxView* view) {
  // A view that is not a memo gives a null pointer and then empty text, the same result as an
  // empty memo.
  const auto* memo = dynamic_cast<const TrpxCustomMemoView*>(view);
  std::u16string text;
  if (memo == nullptr) return text;
  for (std::size_t i = 0; i < memo->Memo.size(); ++i) {
    // The break goes before each line but the first, so lines "a" and "b" give "a\nb" and a single
    // line comes back unchanged.
    if (i > 0) text += u"\n";
    text += memo->Memo[i];
  }
  return text;
}

}  // namespace zetreport::testing
