// The export loop's protocol, the page-range parser, pages and colours.
#include "platform/report/export_filter.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zetreport {
namespace {

// Records every protocol call.
class RecordingFilter : public TrpxCustomExportFilter {
 public:
  bool Start() override {
    calls += "Start;";
    // A false value makes the export loop stop right here, with no further call on the filter.
    return start_result;
  }
  void StartPage(const TrpxReportPage&, int Index) override {
    calls += "StartPage" + std::to_string(Index) + ";";
  }
  void ExportObject(const TrpxComponent& Obj) override {
    calls += "Export:" + Obj.Name + ";";
    // The name is logged before the throw, so the failing object still shows in the record. An
    // object with an empty name would match the default empty throw_on, which is why ThreePages
    // names everything it adds.
    if (Obj.Name == throw_on) throw std::runtime_error("disk full");
  }
  void FinishPage(const TrpxReportPage&, int Index) override {
    calls += "FinishPage" + std::to_string(Index) + ";";
  }
  void Finish() override { calls += "Finish;"; }
  void Abort() noexcept override { calls += "Abort;"; }
  std::string GetDescription() const override { return "recorder"; }

  // One string for all calls, so a single comparison checks both which calls came and their order.
  std::string calls;
  bool start_result = true;
  std::string throw_on;
};

// Page p holds memo "m<p>" and then line "l<p>". The export visits objects in the order they were
// added, and the expected strings below rely on that.
TrpxReport ThreePages() {
  TrpxReport report;
  for (int p = 0; p < 3; ++p) {
    TrpxReportPage& page = report.PreparedPages.AddPage();
    page.Add<TrpxMemoView>().Name = "m" + std::to_string(p);
    page.Add<TrpxLineView>().Name = "l" + std::to_string(p);
  }
  return report;
}

TEST(ExportLoopTest, CallsTheProtocolInOrder) {
  TrpxReport report = ThreePages();
  RecordingFilter f;
  EXPECT_TRUE(ExportReport(report, f));
  EXPECT_EQ(f.calls,
            "Start;StartPage0;Export:m0;Export:l0;FinishPage0;StartPage1;Export:m1;Export:l1;"
            "FinishPage1;StartPage2;Export:m2;Export:l2;FinishPage2;Finish;");
  // The filter keeps the report's address and still gives it after the export, so the report has
  // to outlive such use.
  EXPECT_EQ(f.Report(), &report);
}

TEST(ExportLoopTest, PageRangeKeepsThePreparedIndexes) {
  TrpxReport report = ThreePages();
  RecordingFilter f;
  // Page numbers in the text count from 1 and keep their written order, while StartPage gets the
  // index in PreparedPages: "3,1" exports index 2 and then index 0.
  f.SetPageNumbers("3,1");
  EXPECT_TRUE(ExportReport(report, f));
  EXPECT_EQ(f.calls,
            "Start;StartPage2;Export:m2;Export:l2;FinishPage2;StartPage0;Export:m0;Export:l0;"
            "FinishPage0;Finish;");
}

TEST(ExportLoopTest, DeclinedStartSkipsTheExport) {
  TrpxReport report = ThreePages();
  RecordingFilter f;
  f.start_result = false;
  EXPECT_FALSE(ExportReport(report, f));
  // Neither Abort nor Finish follows a declined Start.
  EXPECT_EQ(f.calls, "Start;");
}

TEST(ExportLoopTest, AFailureAbortsAndPropagates) {
  TrpxReport report = ThreePages();
  RecordingFilter f;
  // "l1" is the second object of the second page, so page 0 completes, page 1 gets no FinishPage,
  // page 2 is never started, and Abort takes the place of Finish.
  f.throw_on = "l1";
  EXPECT_THROW(ExportReport(report, f), std::runtime_error);
  EXPECT_EQ(f.calls,
            "Start;StartPage0;Export:m0;Export:l0;FinishPage0;StartPage1;Export:m1;Export:l1;"
            "Abort;");
}

// The progress is asked before every page and before Finish; a false
// answer aborts the filter, whose output then never becomes the file.
TEST(ExportLoopTest, ProgressIsAskedBetweenPagesAndCanStopTheExport) {
  struct Case {
    // Counts from 0, and with three pages the calls are 0 to 3. Stopping at 3 comes after the last
    // page is finished and still ends in Abort rather than Finish.
    int stop_at;  // the call that answers false; -1 none
    const char* calls;
    bool result;
  };
  const Case cases[] = {
      {-1, "Start;?0/3;StartPage0;Export:m0;Export:l0;FinishPage0;?1/3;StartPage1;Export:m1;Export:l1;FinishPage1;"
           "?2/3;StartPage2;Export:m2;Export:l2;FinishPage2;?3/3;Finish;", true},
      {0, "Start;?0/3;Abort;", false},
      {2, "Start;?0/3;StartPage0;Export:m0;Export:l0;FinishPage0;?1/3;StartPage1;Export:m1;Export:l1;FinishPage1;"
          "?2/3;Abort;", false},
      {3, "Start;?0/3;StartPage0;Export:m0;Export:l0;FinishPage0;?1/3;StartPage1;Export:m1;Export:l1;FinishPage1;"
          "?2/3;StartPage2;Export:m2;Export:l2;FinishPage2;?3/3;Abort;", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop_at);
    TrpxReport report = ThreePages();
    RecordingFilter f;
    int asked = 0;
    const bool result = ExportReport(report, f, [&](int done, int total) {
      // Written into the filter's own record, so the questions appear between the protocol calls
      // at the point where they were asked.
      f.calls += "?" + std::to_string(done) + "/" + std::to_string(total) + ";";
      // Compares the number of this call and then counts it: with stop_at 2 the third question,
      // "?2/3", gets false. The value -1 matches no call.
      return asked++ != c.stop_at;
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(f.calls, c.calls);
  }
}

TEST(PageNumbersTest, TableOfRanges) {
  struct Case {
    const char* text;
    int count;
    std::vector<int> pages;
  };
  // Blank text selects every page, but text that names no existing page selects none. Pages keep
  // their written order and repeats are dropped, so "3,1,3,2-3" gives 3, 1, 2. An open or
  // oversized end stops at the last page: "4 -" of 5 gives 4, 5. Reversed ranges and unreadable
  // parts are skipped without spoiling the rest.
  const Case cases[] = {
      {"", 3, {1, 2, 3}},
      {"  ", 2, {1, 2}},
      {"2", 3, {2}},
      {"1,3", 5, {1, 3}},
      {"2-4", 5, {2, 3, 4}},
      {" 4 - ", 5, {4, 5}},
      {"3,1,3,2-3", 5, {3, 1, 2}},
      {"9", 3, {}},
      {"2-99999999999999", 3, {2, 3}},
      {"0,1", 2, {1}},
      {"x,2,-1,a-b,", 3, {2}},
      {"4-2", 5, {}},
      {"1", 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParsePageNumbers(c.text, c.count), c.pages) << '"' << c.text << "\" of " << c.count;
  }
}

TEST(ReportPageTest, SizesInReportPixels) {
  TrpxReportPage page;
  // A page is A4 portrait by default, and its size in millimetres converts at 96 pixels per inch:
  // 210 / 25.4 * 96 = 793.70, and 297 / 25.4 * 96 = 1122.52.
  EXPECT_NEAR(static_cast<double>(page.Width()), 793.7007874, 1e-6);
  EXPECT_NEAR(static_cast<double>(page.Height()), 1122.519685, 1e-6);
  page.SetOrientation(poLandscape);
  EXPECT_EQ(page.Orientation(), poLandscape);
  EXPECT_EQ(page.PaperWidth, 297);
  EXPECT_EQ(page.PaperHeight, 210);
  // Width and height are swapped only when the orientation changes; swapping on every call would
  // turn the page back to 210 wide here.
  page.SetOrientation(poLandscape);  // no second swap
  EXPECT_EQ(page.PaperWidth, 297);
  page.SetOrientation(poPortrait);
  EXPECT_EQ(page.PaperWidth, 210);
}

TEST(ReportTypesTest, ColoursAndSets) {
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
  EXPECT_EQ(ColorToRGB(clBtnFace), RGB(0xF0, 0xF0, 0xF0));
  EXPECT_EQ(ColorToRGB(clSystemColor | 200), clBlack);  // unknown index
  EXPECT_EQ(ColorToRGB(RGB(1, 2, 3)), RGB(1, 2, 3));
  // clNone is no colour to resolve and comes back unchanged, so callers can still test for it
  // after the conversion.
  EXPECT_EQ(ColorToRGB(clNone), clNone);
  EXPECT_EQ(GetRValue(RGB(1, 2, 3)), 1);
  EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);

  TrpxFrameTypes sides{ftLeft, ftBottom};
  EXPECT_TRUE(sides.Contains(ftLeft));
  EXPECT_FALSE(sides.Contains(ftTop));
  // Both calls change the set itself and can be chained: left and bottom, plus top, minus left,
  // leaves top and bottom.
  sides.Include(ftTop).Exclude(ftLeft);
  EXPECT_EQ(sides, (TrpxFrameTypes{ftTop, ftBottom}));
  EXPECT_TRUE(TrpxFrameTypes{}.Empty());
}

TEST(ReportViewTest, ViewAnswers) {
  TrpxPictureView picture;
  EXPECT_FALSE(picture.IsEMFExportable());  // no metafile
  picture.Picture.Kind = gkMetafile;
  picture.Picture.Data = "EMF";
  EXPECT_TRUE(picture.IsEMFExportable());
  EXPECT_EQ(picture.GetVectorGraphic(), "EMF");
  // The picture still holds its metafile; the switch alone is enough to refuse vector export.
  picture.AllowVectorExport = false;
  EXPECT_FALSE(picture.IsEMFExportable());

  TrpxMemoView memo;
  EXPECT_TRUE(memo.IsEMFExportable());
  EXPECT_TRUE(memo.Printable());
  // Replaces the whole set, leaving preview and export but no printing.
  memo.Visibility = {vsPreview, vsExport};
  EXPECT_FALSE(memo.Printable());
  memo.Rotation = -90;
  // Angles are brought into one turn by whole turns, negative ones too: -90 + 360 = 270, and 450 -
  // 360 = 90.
  EXPECT_EQ(memo.ReducedAngle(), 270);
  memo.Rotation = 450;
  EXPECT_EQ(memo.ReducedAngle(), 90);
  memo.Frame.DropShadow = true;
  memo.Frame.ShadowWidth = 3;
  EXPECT_EQ(memo.ShadowSize(), 3);
  EXPECT_EQ(memo.ClassName(), "TrpxMemoView");
}

}  // namespace
}  // namespace zetreport
