// Preparing: a template with every band and view over 300 rows, checked
// page by page against a model of the layout rules; growing views; the
// data sets' events and positions; the edges that must end.
#include "platform/report/report_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/dataset/data_link.h"
#include "platform/dataset/data_source.h"
#include "platform/report/text_layout.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"
#include "report_fixture.h"

namespace zetreport {
namespace {

using testing::FullTemplate;
using testing::MemoText;
using testing::ReportData;
using testing::ViewsNamed;

// Where the model expects each band of one page.
struct PageModel {
  std::vector<std::pair<int, long double>> rows;  // receipt number, top
  long double note_top = -1;
  long double column_footer_top = 0;
  long double page_sum = 0, run_sum = 0;
  int page_count = 0;
  long double summary_top = -1;
};

// The layout rules of preparing, written out for the fixed heights of
// FullTemplate: header 60 + child 20, column header 20, rows 20, the note
// (10) after row 150, column footer 20, summary 30, page footer 20.
std::vector<PageModel> Model(int rows) {
  const long double px = 96.0L / 25.4L;
  const long double top = 10 * px;
  const long double limit = (297 - 10) * px - 20 - 20;
  const long double body = top + 60 + 20 + 20;
  std::vector<PageModel> pages(1);
  long double y = body, run = 0;
  bool has_body = false;
  auto fit = [&](long double h) {
    if (y + h > limit && has_body) {
      pages.back().column_footer_top = y;
      pages.back().run_sum = run;
      pages.emplace_back();
      y = body;
      has_body = false;
    }
  };
  for (int nr = 1; nr <= rows; ++nr) {
    fit(20);
    pages.back().rows.emplace_back(nr, y);
    pages.back().page_sum += nr * 1.5L;
    pages.back().page_count++;
    run += nr * 1.5L;
    y += 20;
    has_body = true;
    if (nr == 150) {
      fit(10);
      pages.back().note_top = y;
      y += 10;
      has_body = true;
    }
  }
  // The column footer closes the data; the summary follows it, on a page
  // of its own without a column footer when it does not fit.
  pages.back().column_footer_top = y;
  pages.back().run_sum = run;
  y += 20;
  if (y + 30 > limit + 20) {
    pages.emplace_back();
    pages.back().column_footer_top = -1;
    y = body;
  }
  pages.back().summary_top = y;
  return pages;
}

std::u16string Money(long double v) {
  return FormatMemoValue(TrpxValue::Number(v), "%2.2n", false, zet::CEnglishFormatSettings());
}

void PrepareAndCompareWithTheModel(int rows) {
  zet::ScopedFormatSettings english(zet::CEnglishFormatSettings());
  ReportData data(rows);
  TrpxTemplateReport report;
  data.Bind(report);
  report.Clock = [] { return 45719.5; };  // 3 March 2025, noon
  report.LoadFromStream(FullTemplate(), "Full");
  data.receipts.MoveBy(16);  // the grid stands on receipt 17
  ASSERT_TRUE(report.PrepareReport());

  const std::vector<PageModel> model = Model(rows);
  const TrpxPreparedPages& pages = report.PreparedPages;
  ASSERT_EQ(pages.Count(), static_cast<int>(model.size()));
  ASSERT_GE(pages.Count(), 7);  // the report really spans pages
  const long double px = 96.0L / 25.4L;
  const long double left = 10 * px;
  const long double top = 10 * px;
  const std::u16string total = u"Seite: ";
  for (int p = 0; p < pages.Count(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const TrpxReportPage& page = pages.Page(p);
    const PageModel& m = model[static_cast<std::size_t>(p)];
    EXPECT_NEAR(static_cast<double>(page.Height()), 1122.52, 0.01);
    // Header, its child and the column header at the top of every page.
    auto title = ViewsNamed(page, "Title");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_NEAR(static_cast<double>(title[0]->ZorTop), static_cast<double>(top), 1e-9);
    EXPECT_NEAR(static_cast<double>(title[0]->ZorLeft), static_cast<double>(left), 1e-9);
    EXPECT_EQ(MemoText(title[0]), u"Zettelon ");  // "Zebra" is declared but empty
    EXPECT_NEAR(static_cast<double>(ViewsNamed(page, "Firm").at(0)->ZorTop),
                static_cast<double>(top + 60), 1e-9);
    EXPECT_EQ(MemoText(ViewsNamed(page, "Firm").at(0)), u"Muster AG, Bern");
    EXPECT_NEAR(static_cast<double>(ViewsNamed(page, "HNr").at(0)->ZorTop),
                static_cast<double>(top + 80), 1e-9);
    // The rows of this page, where the model puts them.
    auto nrs = ViewsNamed(page, "Nr");
    auto sums = ViewsNamed(page, "Betrag");
    auto checks = ViewsNamed(page, "Big");
    ASSERT_EQ(nrs.size(), m.rows.size());
    ASSERT_EQ(checks.size(), m.rows.size());
    for (std::size_t i = 0; i < m.rows.size(); ++i) {
      const auto [nr, y] = m.rows[i];
      EXPECT_EQ(MemoText(nrs[i]), zet::Utf8ToWide(std::to_string(nr)));
      EXPECT_NEAR(static_cast<double>(nrs[i]->ZorTop), static_cast<double>(y), 1e-6);
      EXPECT_EQ(MemoText(sums[i]), Money(nr * 1.5L));
      EXPECT_EQ(static_cast<const TrpxCheckBoxView*>(checks[i])->Checked, nr * 1.5 > 300);
    }
    auto note = ViewsNamed(page, "NoteText");
    if (m.note_top >= 0) {
      ASSERT_EQ(note.size(), 1u);
      EXPECT_NEAR(static_cast<double>(note[0]->ZorTop), static_cast<double>(m.note_top), 1e-6);
    } else {
      EXPECT_TRUE(note.empty());
    }
    // The column footer follows the last row, with the page's and the
    // running sums.
    auto page_sum = ViewsNamed(page, "PageSum");
    if (m.column_footer_top >= 0) {
      ASSERT_EQ(page_sum.size(), 1u);
      EXPECT_NEAR(static_cast<double>(page_sum[0]->ZorTop), static_cast<double>(m.column_footer_top), 1e-6);
      EXPECT_EQ(MemoText(page_sum[0]), Money(m.page_sum));
      EXPECT_EQ(MemoText(ViewsNamed(page, "RunSum").at(0)), Money(m.run_sum));
      EXPECT_EQ(MemoText(ViewsNamed(page, "PageCount").at(0)), zet::Utf8ToWide(std::to_string(m.page_count)));
    } else {
      EXPECT_TRUE(page_sum.empty());
    }
    // The summary only on the last page.
    auto summary = ViewsNamed(page, "Total");
    if (m.summary_top >= 0) {
      ASSERT_EQ(summary.size(), 1u);
      EXPECT_NEAR(static_cast<double>(summary[0]->ZorTop), static_cast<double>(m.summary_top + 6), 1e-6);
      EXPECT_EQ(MemoText(summary[0]), Money(rows * (rows + 1) / 2 * 1.5L));
      EXPECT_EQ(MemoText(ViewsNamed(page, "Count").at(0)), zet::Utf8ToWide(std::to_string(rows)));
    } else {
      EXPECT_TRUE(summary.empty());
    }
    // The page footer ends at the bottom margin.
    auto page_no = ViewsNamed(page, "PageNo");
    ASSERT_EQ(page_no.size(), 1u);
    EXPECT_NEAR(static_cast<double>(page_no[0]->ZorTop), static_cast<double>((297 - 10) * px - 20), 1e-6);
    EXPECT_EQ(MemoText(page_no[0]), total + zet::Utf8ToWide(std::to_string(p + 1) + " / " +
                                                            std::to_string(pages.Count())));
    EXPECT_EQ(MemoText(ViewsNamed(page, "Printed").at(0)), u"03/03/2025 12:00:00");
    // The other view kinds came through with their data.
    const auto* logo = static_cast<const TrpxPictureView*>(ViewsNamed(page, "Logo").at(0));
    EXPECT_EQ(logo->Picture.Kind, gkPng);
    EXPECT_EQ(logo->Picture.Width, 4);
    const auto* letter = static_cast<const TrpxRichView*>(ViewsNamed(page, "Letter").at(0));
    EXPECT_NE(letter->RichText.find("Hauptgasse 1"), std::string::npos);
    EXPECT_EQ(ViewsNamed(page, "ColBox").at(0)->Fill.Brush.BackColor, RGB(192, 192, 192));
    EXPECT_EQ(ViewsNamed(page, "HeaderLine").size(), 1u);
  }
  // TotalPages# takes a counting pass: the data band was walked twice, and
  // the data set stands where it stood.
  EXPECT_EQ(data.first_events, 2);
  EXPECT_EQ(data.next_events, 2 * rows);
  EXPECT_EQ(data.receipts.FieldByName("Nr")->AsInteger(), 17);
}

// 300 rows leave room for the summary on the last page; with 314 the
// summary goes to a page of its own.
TEST(PrepareTest, EveryBandAndViewOver300RowsMatchesTheModel) {
  for (const int rows : {300, 314}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    PrepareAndCompareWithTheModel(rows);
  }
}

std::string Page(const std::string& bands) {
  return "<report><page paper='A5' top-margin='10' bottom-margin='10'>" + bands + "</page></report>";
}

TEST(PrepareTest, StretchedViewsGrowAndShiftTheViewsBelow) {
  ReportData data(1);
  data.receipts.Edit();
  data.receipts.FieldByName("Name")->SetAsString(
      "ein sehr langer Name, der in einer schmalen Spalte auf mehrere Zeilen umbrechen muss");
  data.receipts.Post();
  TrpxTemplateReport report;
  data.Bind(report);
  report.LoadFromStream(Page(R"(
    <summary height='30' stretch='true'>
      <memo name='Long' left='0' top='5' width='120' height='20' stretch='true'>[dbReport."Name"]</memo>
      <memo name='Below' left='0' top='25' width='120' height='20' shift='true'>unten</memo>
      <memo name='Beside' left='200' top='25' width='120' height='20'>daneben</memo>
    </summary>
    <page-footer height='20'><memo name='F'>f</memo></page-footer>)"),
                        "t");
  ASSERT_TRUE(report.PrepareReport());
  const TrpxReportPage& page = report.PreparedPages.Page(0);
  const auto* longv = static_cast<const TrpxMemoView*>(ViewsNamed(page, "Long").at(0));
  const TrpxTextLayout layout = LayoutMemo(*longv);
  ASSERT_GE(layout.Lines.size(), 3u);
  // Every word is on a line that fits the width.
  for (const auto& line : layout.Lines) EXPECT_LE(line.Width, longv->Width - 2 * longv->GapX + 1e-9);
  // One paragraph: its lines are spaced without the memo's line spacing.
  const long double grown =
      layout.Lines.size() * (layout.LineHeight - longv->LineSpacing) + 2 * longv->GapY;
  EXPECT_NEAR(static_cast<double>(longv->Height), static_cast<double>(grown), 1e-9);
  const long double top = 10 * 96.0L / 25.4L;
  EXPECT_NEAR(static_cast<double>(ViewsNamed(page, "Below").at(0)->ZorTop),
              static_cast<double>(top + 25 + grown - 20), 1e-9);
  EXPECT_NEAR(static_cast<double>(ViewsNamed(page, "Beside").at(0)->ZorTop),
              static_cast<double>(top + 25), 1e-9);
  // The band grew to its lowest view, so nothing overlaps the footer.
  EXPECT_LT(ViewsNamed(page, "Below").at(0)->ZorTop + 20, ViewsNamed(page, "F").at(0)->ZorTop);
}

TEST(PrepareTest, HiddenViewsZerosAndConditions) {
  ReportData data(3);  // receipt 3 has no VAT
  TrpxTemplateReport report;
  data.Bind(report);
  report.LoadFromStream(Page(R"(
    <master-data dataset='dbReport' height='20'>
      <memo name='Nr'>[dbReport."Nr"]</memo>
      <memo name='Vat' format='%g%%' hide-zeros='true'>[dbReport."MwSt"]</memo>
      <memo name='VatLine' visible-when='dbReport."MwSt" &lt;&gt; 0'>MwSt</memo>
    </master-data>)"),
                        "t");
  zet::ScopedFormatSettings german(zet::GermanFormatSettings());
  ASSERT_TRUE(report.PrepareReport());
  const TrpxReportPage& page = report.PreparedPages.Page(0);
  auto vat = ViewsNamed(page, "Vat");
  ASSERT_EQ(vat.size(), 3u);
  EXPECT_EQ(MemoText(vat[0]), u"8,1%");
  EXPECT_EQ(MemoText(vat[2]), u"");
  EXPECT_EQ(ViewsNamed(page, "VatLine").size(), 2u);
}

TEST(PrepareTest, OversizedBandsAndEmptyDataEnd) {
  ReportData data(5);
  TrpxTemplateReport report;
  data.Bind(report);
  // A band higher than the page still prints, one per page, and ends.
  report.LoadFromStream(Page("<master-data dataset='dbReport' height='2000'><memo>x</memo></master-data>"),
                        "t");
  ASSERT_TRUE(report.PrepareReport());
  EXPECT_EQ(report.PreparedPages.Count(), 5);
  // No rows: one page with its furniture, no data band.
  ReportData empty(0);
  TrpxTemplateReport report2;
  empty.Bind(report2);
  report2.LoadFromStream(Page("<page-header height='10'><memo name='H'>h</memo></page-header>"
                              "<master-data dataset='dbReport' height='20'><memo name='R'>r</memo></master-data>"),
                         "t");
  ASSERT_TRUE(report2.PrepareReport());
  ASSERT_EQ(report2.PreparedPages.Count(), 1);
  EXPECT_EQ(ViewsNamed(report2.PreparedPages.Page(0), "H").size(), 1u);
  EXPECT_TRUE(ViewsNamed(report2.PreparedPages.Page(0), "R").empty());
}

TEST(PrepareTest, TerminateStopsBetweenBands) {
  ReportData data(2000);
  TrpxTemplateReport report;
  data.Bind(report);
  report.LoadFromStream(Page("<master-data dataset='dbReport' height='20'><memo>x</memo></master-data>"),
                        "t");
  report.OnProgress = [&](int page) {
    if (page == 3) report.Terminate();
  };
  EXPECT_FALSE(report.PrepareReport());
  EXPECT_FALSE(report.Prepared());
  EXPECT_EQ(report.PreparedPages.Count(), 3);
}

// A caller that shows pages while the rest is made (the preview) reads
// PagesReady at every step: a page it names ready is never touched again,
// the counting pass of TotalPages# names none, and the fraction only grows.
TEST(PrepareTest, StepsNameTheCompletePagesAndHowFarTheRunIs) {
  const std::string single = Page("<page-header height='30'><memo name='P'>[Page#]</memo></page-header>"
                                  "<master-data dataset='dbReport' height='20'><memo>[dbReport.\"Nr\"]</memo>"
                                  "</master-data><page-footer height='20'><memo>x</memo></page-footer>");
  for (const bool total_pages : {false, true}) {
    SCOPED_TRACE(total_pages ? "TotalPages#" : "one pass");
    const int rows = 300;
    ReportData data(rows);
    TrpxTemplateReport report;
    data.Bind(report);
    report.LoadFromStream(total_pages ? FullTemplate() : single, "t");
    int steps = 0;
    int counting_steps = 0;
    bool counting = total_pages;  // until its pages go again
    int last_count = 0;
    double last_fraction = 0;
    std::vector<std::size_t> objects_when_ready;  // of each page, when it was first named ready
    report.OnProgressStep = [&] {
      ++steps;
      const double fraction = report.ProgressFraction();
      EXPECT_GE(fraction, last_fraction);
      EXPECT_LE(fraction, 1.0);
      last_fraction = fraction;
      const int ready = report.PagesReady();
      EXPECT_LE(ready, report.PreparedPages.Count());
      if (report.PreparedPages.Count() < last_count) counting = false;
      last_count = report.PreparedPages.Count();
      if (counting) {
        ++counting_steps;
        EXPECT_LE(fraction, 0.5);
        EXPECT_EQ(ready, 0);
      } else {
        EXPECT_EQ(ready, report.PreparedPages.Count() - 1);
      }
      for (int p = static_cast<int>(objects_when_ready.size()); p < ready; ++p) {
        objects_when_ready.push_back(report.PreparedPages.Page(p).Objects().size());
      }
    };
    ASSERT_TRUE(report.PrepareReport());
    EXPECT_EQ(report.PagesReady(), report.PreparedPages.Count());
    EXPECT_EQ(report.ProgressFraction(), 1.0);
    // A step after every record of every pass, and at every page.
    EXPECT_GE(steps, (total_pages ? 2 : 1) * rows);
    if (total_pages) EXPECT_GE(counting_steps, rows);
    ASSERT_EQ(static_cast<int>(objects_when_ready.size()), report.PreparedPages.Count() - 1);
    for (std::size_t p = 0; p < objects_when_ready.size(); ++p) {
      EXPECT_EQ(report.PreparedPages.Page(static_cast<int>(p)).Objects().size(), objects_when_ready[p]) << p;
    }
  }
}

// The program's controls over the walked data set (a grid, the edits) see
// neither the records the report walks nor the way back: one change, once
// the data set is back on the record it showed.
TEST(PrepareTest, ControlsOverTheDataDoNotFollowTheWalk) {
  struct Link : zetdb::TDataLink {
    int changes = 0;
    int nr_seen = 0;
    void DataSetChanged() override {
      ++changes;
      nr_seen = DataSet()->FieldByName("Nr")->AsInteger();
    }
    void DataSetScrolled(int) override { DataSetChanged(); }
  };
  ReportData data(100);
  zetdb::TDataSource source;
  source.SetDataSet(&data.receipts);
  Link link;
  link.SetDataSource(&source);
  data.receipts.MoveBy(41);
  link.changes = 0;
  TrpxTemplateReport report;
  data.Bind(report);
  report.LoadFromStream(Page("<master-data dataset='dbReport' height='20'><memo>x</memo></master-data>"), "t");
  int changes_during = -1;
  report.OnProgressStep = [&] { changes_during = link.changes; };
  ASSERT_TRUE(report.PrepareReport());
  EXPECT_EQ(changes_during, 0);
  EXPECT_EQ(link.changes, 1);
  EXPECT_EQ(link.nr_seen, 42);
  EXPECT_FALSE(data.receipts.ControlsDisabled());
  // Stopped part-way, the same.
  report.OnProgressStep = [&] { report.Terminate(); };
  EXPECT_FALSE(report.PrepareReport());
  EXPECT_EQ(link.changes, 2);
  EXPECT_EQ(link.nr_seen, 42);
  EXPECT_FALSE(data.receipts.ControlsDisabled());
}

TEST(PrepareTest, ATemplateLoadedWithoutItsDataSetsFailsClearly) {
  auto t = TrpxTemplate::Load(Page("\n<master-data dataset='frep.dbReport'/>"), "t.rp3");
  TrpxTemplateReport report;
  report.SetTemplate(t);
  try {
    report.PrepareReport();
    ADD_FAILURE() << "prepared";
  } catch (const ETemplateError& e) {
    EXPECT_EQ(e.Line(), 2);
    EXPECT_NE(std::string(e.what()).find("no data set \"frep.dbReport\""), std::string::npos);
  }
}

}  // namespace
}  // namespace zetreport
