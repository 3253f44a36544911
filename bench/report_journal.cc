// bench-libs: zetreport zetpdf
// A journal of 1,000 receipts, as the program prints it: preparing the
// pages from the template and the data, and preparing plus writing them as
// a PDF. Counters: pages per second ("pages") and receipts per second.
#include <benchmark/benchmark.h>

#include <string>

#include "pdf/pdf_export.h"
#include "platform/dataset/field.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/report/report_engine.h"

namespace {

using namespace zetreport;

constexpr int kReceipts = 1000;

// The left and width of the columns tile the 700 units of the lines: 0+50, 50+80, 130+300,
// 430+100, 530+60, 590+110. Moving a column means changing the header, data and footer bands
// alike. The data band names its dataset in full (frep.dbReport), while the expressions use the
// short name (dbReport).
const char* const kJournal = R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="Journal">
<page paper="A4" left-margin="15" right-margin="10" top-margin="10" bottom-margin="10">
  <page-header height="70">
    <rich left="0" top="0" width="700" height="40" field='dbFirma."Briefkopf"'/>
    <memo left="0" top="44" width="300" height="22" font-size="14" font-style="bold">Zettelonen</memo>
  </page-header>
  <column-header height="22">
    <line left="0" top="0" width="700" height="0"/>
    <memo left="0" top="2" width="50" height="18" font-style="bold">Nr.</memo>
    <memo left="50" top="2" width="80" height="18" font-style="bold">Datum</memo>
    <memo left="130" top="2" width="300" height="18" font-style="bold">Name/ Bezeichnung</memo>
    <memo left="430" top="2" width="100" height="18" font-style="bold" halign="right">Netto</memo>
    <memo left="530" top="2" width="60" height="18" font-style="bold" halign="right">MwSt</memo>
    <memo left="590" top="2" width="110" height="18" font-style="bold" halign="right">Betrag</memo>
    <line left="0" top="21" width="700" height="0"/>
  </column-header>
  <master-data dataset="frep.dbReport" height="36" stretch="true">
    <memo left="0" top="0" width="50" height="18">[dbReport."Nr"]</memo>
    <memo left="50" top="0" width="80" height="18">[dbReport."Datum"]</memo>
    <memo left="130" top="0" width="300" height="18">[dbReport."Name"]</memo>
    <memo left="130" top="18" width="300" height="18" stretch="true">[dbReport."Bezeichnung"]</memo>
    <memo left="430" top="0" width="100" height="18" halign="right" format="%2.2n">[dbVar."Netto"]</memo>
    <memo left="530" top="0" width="60" height="18" halign="right" format="%g%%">[dbReport."MwSt"]</memo>
    <memo left="590" top="0" width="110" height="18" halign="right" format="%2.2n">[dbVar."Brutto"]</memo>
  </master-data>
  <column-footer height="22">
    <line left="0" top="0" width="700" height="0"/>
    <memo left="0" top="2" width="200" height="18">Total CHF</memo>
    <memo left="430" top="2" width="100" height="18" halign="right" format="%2.2n">[SUM(dbVar."Netto")]</memo>
    <memo left="590" top="2" width="110" height="18" halign="right" format="%2.2n">[SUM(dbVar."Brutto")]</memo>
  </column-footer>
  <summary height="8"><line left="430" top="3" width="270" height="0" frame-style="double"/></summary>
  <page-footer height="20">
    <memo left="0" top="0" width="300" height="18">[Date] [Time]</memo>
    <memo left="500" top="0" width="200" height="18" halign="right">Seite: [Page#]</memo>
  </page-footer>
</page>
</report>
)";

// The wrappers point at the datasets and the report at the wrappers, so the members are declared
// in that order and destroyed in reverse. A Journal must stay where it was built, because these
// pointers and the callback's this refer into it.
struct Journal {
  zetdb::TMemoryDataSet receipts;
  zetdb::TMemoryDataSet firma;
  TrpxDBDataset db_report{u"dbReport", &receipts};
  TrpxDBDataset db_firma{u"dbFirma", &firma};
  TrpxUserDataSet db_var{u"dbVar"};
  TrpxTemplateReport report;

  Journal() {
    using namespace zetdb;
    receipts.FieldDefs().Add("Nr", ftInteger, 0, true);
    receipts.FieldDefs().Add("Datum", ftDate);
    receipts.FieldDefs().Add("Name", ftString, 60);
    receipts.FieldDefs().Add("Bezeichnung", ftMemo);
    receipts.FieldDefs().Add("Betrag", ftFloat);
    receipts.FieldDefs().Add("MwSt", ftFloat);
    // The fields must be defined before the dataset is created, and the dataset created before
    // records are appended.
    receipts.CreateDataSet();
    for (int i = 1; i <= kReceipts; ++i) {
      receipts.Append();
      receipts.FieldByName("Nr")->SetAsInteger(i);
      // The dates repeat after 365 receipts: number 364 has the latest day and number 365 starts
      // again at the first.
      receipts.FieldByName("Datum")->SetAsDateTime(45292.0 + i % 365);
      receipts.FieldByName("Name")->SetAsString("Kundin Nummer " + std::to_string(i));
      // Each fourth receipt, 250 in all, has the long text, so the stretching memo and its band
      // get both short and long content.
      receipts.FieldByName("Bezeichnung")->SetAsString(
          i % 4 == 0 ? "Beratung und Einrichtung der Buchhaltung, zweiter Teil mit Nachbearbeitung"
                     : "Beratung");
      receipts.FieldByName("Betrag")->SetAsFloat(100 + i * 0.35);
      // Every third receipt has rate 0, where net and gross are equal.
      receipts.FieldByName("MwSt")->SetAsFloat(i % 3 == 0 ? 0 : 8.1);
      receipts.Post();
    }
    firma.FieldDefs().Add("Briefkopf", ftBlob);
    firma.CreateDataSet();
    firma.Append();
    firma.FieldByName("Briefkopf")->SetAsString("{\\rtf1\\ansi\\qr Muster AG\\par Hauptgasse 1\\par 3000 Bern\\par}");
    firma.Post();
    db_var.Fields = {u"Netto", u"Brutto"};
    // Netto and Brutto are not stored but worked out from the record that receipts stands on when
    // the report asks. The amount includes the tax: receipt 1 has 100.35 at 8.1 %, so its net is
    // 100.35 / 1.081, about 92.83. Another name leaves value as it was.
    db_var.OnGetValue = [this](const zet::WideString& name, TrpxValue& value) {
      const double amount = receipts.FieldByName("Betrag")->AsFloat();
      const double rate = receipts.FieldByName("MwSt")->AsFloat();
      if (name == u"Netto") value = TrpxValue::Number(amount / (1 + rate / 100));
      if (name == u"Brutto") value = TrpxValue::Number(amount);
    };
    // These names must match those in the template, such as the dataset attribute of the data
    // band.
    report.DataSets.Add(u"frep.dbReport", &db_report);
    report.DataSets.Add(u"frep.dbFirma", &db_firma);
    report.DataSets.Add(u"frep.dbVar", &db_var);
    report.LoadFromStream(kJournal, "Journal");
  }
};

void BM_PrepareJournal(benchmark::State& state) {
  Journal journal;
  int pages = 0;
  for (auto _ : state) {
    journal.report.PrepareReport();
    pages = journal.report.PreparedPages.Count();
  }
  // The page count of the last pass times the passes stands for all pages made, as each pass has
  // the same data. kIsRate divides it by the time: 40 pages in each of 10 passes taking 2 seconds
  // together would give 200 per second.
  state.counters["pages"] = benchmark::Counter(static_cast<double>(pages) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["receipts"] = benchmark::Counter(static_cast<double>(kReceipts) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrepareJournal)->Unit(benchmark::kMillisecond);

void BM_PrepareAndExportJournalToPdf(benchmark::State& state) {
  Journal journal;
  int pages = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    journal.report.PrepareReport();
    // The stream is declared before the exporter that is pointed at it, so it outlives it. Both
    // are new in each pass, so bytes is the size of one PDF and not a running total.
    TrpxMemoryStream out;
    zetpdf::TrpxPDFExport pdf;
    pdf.SetStream(&out);
    ExportReport(journal.report, pdf);
    pages = journal.report.PreparedPages.Count();
    bytes = out.Bytes().size();
  }
  state.counters["pages"] = benchmark::Counter(static_cast<double>(pages) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["pdf_kb"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_PrepareAndExportJournalToPdf)->Unit(benchmark::kMillisecond);

}  // namespace
