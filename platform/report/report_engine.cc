// Preparing a template report: bands placed on pages, views filled with
// their data. The rules are in the header; the invariants kept here:
//
//   - y_ is the top of the free space on the current page, between the top
//     margin and Limit() (except for a band higher than a whole page);
//   - page_has_body_ is false until a band other than the page header and
//     column header is on the page, and a band only moves to a new page
//     when it is true, so preparing makes progress on every page;
//   - aggregates hold the rows printed so far (report scope) and on the
//     current page (page scope).
#include "platform/report/report_engine.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/report/image_info.h"
#include "platform/report/rich_view.h"
#include "platform/report/text_layout.h"
#include "platform/text/calendar.h"
#include "platform/text/codepage.h"
#include "platform/text/date_text.h"
#include "platform/text/format.h"

namespace zetreport {

// The preparer's window onto the report's progress.
class TrpxPrepareProgress {
 public:
  // Preparer sits in an unnamed namespace, so the report cannot name it as a friend. This class is
  // the friend instead and carries the two private progress values across.
  static void Set(TrpxTemplateReport& r, int pages_ready, double fraction) {
    r.pages_ready_ = pages_ready;
    r.progress_ = fraction;
  }
};

// The first character of the format decides whom it is for: "%" formats apply to numbers, other
// formats to dates. Every other pairing, such as a date with "%2.2n" or a text with a format,
// falls through to the value's plain text.
zet::WideString FormatMemoValue(const TrpxValue& value, const zet::AnsiString& format,
                                bool hide_zeros, const zet::FormatSettings& fs) {
  using Kind = TrpxValue::Kind;
  // The test looks at the value, not at the printed text: with "%2.2n" an exact 0 gives an empty
  // text, while 0.001 goes on to be formatted. Null is not a number here and becomes empty through
  // AsText.
  if (hide_zeros && value.kind == Kind::kNumber && value.number == 0) return {};
  if (!format.empty()) {
    if (value.kind == Kind::kNumber && format[0] == '%') {
      zet::FormatNumberStyle style;
      style.DecimalSeparator = fs.DecimalSeparator;
      style.ThousandSeparator = fs.ThousandSeparator;
      style.CurrencyString = fs.CurrencyString;
      style.CurrencyFormat = fs.CurrencyFormat;
      style.NegCurrFormat = fs.NegCurrFormat;
      style.CurrencyDecimals = fs.CurrencyDecimals;
      const zet::FormatArg arg(value.number);
      try {
        return zet::AnsiToWide(zet::Format(format, std::span<const zet::FormatArg>(&arg, 1), style));
      } catch (const std::exception&) {
        // The loader checked the format with a number; fall through anyway.
      }
    } else if (value.kind == Kind::kDate && format[0] != '%') {
      zet::AnsiString text;
      if (zet::TryFormatDateTime(format, static_cast<double>(value.number), fs, text)) {
        return zet::AnsiToWide(text);
      }
    }
  }
  return value.AsText(fs);
}

namespace {

// There is always at least one line: an empty text gives one empty line, and "a\nb\n" gives "a",
// "b" and an empty third line. ContentHeight depends on this count.
std::vector<zet::WideString> SplitLines(const zet::WideString& text) {
  std::vector<zet::WideString> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = text.find(u'\n', start);
    if (nl == zet::WideString::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

// Calls `fn` for every expression of a band (not its child).
template <typename Fn>
void ForEachExpression(const TrpxTemplateBand& band, Fn fn) {
  if (band.visible_when) fn(*band.visible_when);
  for (const auto& v : band.views) {
    if (v.visible_when) fn(*v.visible_when);
    if (v.value) fn(*v.value);
    for (const auto& s : v.segments) {
      if (s.expression) fn(*s.expression);
    }
  }
}

template <typename Fn>
void ForEachBand(const TrpxTemplatePage& page, Fn fn) {
  for (const auto& b : page.bands) {
    for (const TrpxTemplateBand* band = b.get(); band != nullptr; band = band->child.get()) fn(*band);
  }
}

// Saves every data set's position and puts it back at the end.
class PositionGuard {
 public:
  explicit PositionGuard(const TrpxDataSets& sets) : sets_(sets.All()) {
    for (TrpxDataSet* ds : sets_) ds->SavePosition();
  }
  // Runs on a normal end, on termination and while an exception passes through PrepareReport;
  // RestorePosition is noexcept, so it can run during such unwinding.
  ~PositionGuard() {
    for (TrpxDataSet* ds : sets_) ds->RestorePosition();
  }

 private:
  std::vector<TrpxDataSet*> sets_;
};

// One object makes one pass over the whole template. It is also the context its expressions ask
// for fields, variables and aggregates, so what a memo prints depends on page_no_, line_ and aggs_
// at the moment its band is built.
class Preparer final : public TrpxExprContext {
 public:
  // `pass` of `passes` (the pass that counts pages for TotalPages# is the
  // first of two; its pages do not stay).
  Preparer(TrpxTemplateReport& report, const TrpxTemplate& t, int total_pages, zet::TDateTime now, int pass,
           int passes)
      : r_(report), t_(t), total_(total_pages), now_(now), fs_(zet::GetFormatSettings()), pass_(pass),
        passes_(passes) {}

  // False when terminated.
  bool Run() {
    // The fields reset here belong to one template page. page_no_ is left alone, so Page# runs on
    // from one template page to the next.
    for (const TrpxTemplatePage& page : t_.pages) {
      tpage_ = &page;
      tpage_index_ = static_cast<int>(&page - t_.pages.data());
      band_fraction_ = 0;
      data_closed_ = false;
      SetUpPage();
      StartPage();
      for (const auto& band : page.bands) {
        if (r_.Terminated()) return false;
        if (band->kind == TrpxBandKind::kMasterData) {
          if (!DataBand(*band)) return false;
        } else if (band->kind == TrpxBandKind::kSummary) {
          // Must come before the summary is printed: once the data is closed, Limit no longer
          // reserves the column footer's height, and the summary may use that space.
          CloseData();
          PrintBand(*band, false);
        }
      }
      EndPage();
    }
    return true;
  }

  int Pages() const { return page_no_; }

  // --- the expression context ---
  TrpxValue Field(const zet::WideString& dataset, const zet::WideString& field) override {
    // An expression over a data set that is not registered yields null and prints empty. DataBand
    // is stricter and throws, because it has nothing to walk.
    TrpxDataSet* ds = r_.DataSets.Find(dataset);
    return ds != nullptr ? ds->Value(field) : TrpxValue::Null();
  }
  TrpxValue Variable(const zet::WideString& name) override {
    if (name == u"Page#") return TrpxValue::Number(page_no_);
    // During the counting pass this is 0, because the total is only known when that pass has
    // ended.
    if (name == u"TotalPages#") return TrpxValue::Number(total_);
    if (name == u"Line#") return TrpxValue::Number(line_);
    if (name == u"Date") return TrpxValue::Date(std::floor(now_));
    // A date-time counts days, with the time as the fraction: 45000.75 gives 45000 for Date and
    // 0.75 for Time. AsText recognises a whole part of 0 and prints only the time.
    if (name == u"Time") return TrpxValue::Date(now_ - std::floor(now_));
    return TrpxValue::Null();
  }
  TrpxValue Aggregate(const TrpxAggregate& agg) override {
    // States are found by the address of the aggregate object, which the expression owns, so two
    // memos with the same SUM text keep separate sums. Without a state the result is 0.
    auto it = aggs_.find(&agg);
    if (it == aggs_.end()) return TrpxValue::Number(0);
    const AggState& s = it->second;
    if (agg.kind == TrpxAggregate::Kind::kCount) {
      return TrpxValue::Number(static_cast<long double>(agg.page ? s.page_count : s.count));
    }
    return TrpxValue::Number(agg.page ? s.page_sum : s.sum);
  }

 private:
  struct AggState {
    // Stays null when the page has no master data band; Accumulate then never matches it and the
    // aggregate remains 0.
    const TrpxTemplateBand* band = nullptr;
    long double sum = 0, page_sum = 0;
    long long count = 0, page_count = 0;
  };

  struct Item {
    std::unique_ptr<TrpxView> view;
    const TrpxTemplateView* tv = nullptr;
    // top and height are the designed values from before any growth or shift, and growth is what
    // stretching added. The shift step in Build compares these and not the view's changing
    // position.
    long double top = 0, height = 0, growth = 0;
  };
  struct Output {
    std::vector<Item> items;
    long double height = 0;
  };

  // Binds the page's sums and counts to their data bands.
  void SetUpPage() {
    aggs_.clear();
    uses_aggregates_.clear();
    const TrpxTemplateBand* first_data = nullptr;
    for (const auto& b : tpage_->bands) {
      // An aggregate that names no band counts the rows of the first master data band in document
      // order.
      if (b->kind == TrpxBandKind::kMasterData && first_data == nullptr) first_data = b.get();
    }
    ForEachBand(*tpage_, [&](const TrpxTemplateBand& band) {
      bool uses = false;
      ForEachExpression(band, [&](const TrpxExpression& x) {
        for (const auto& agg : x.Aggregates()) {
          uses = true;
          AggState s;
          s.band = first_data;
          if (!agg->band.empty()) {
            for (const auto& b : tpage_->bands) {
              if (b->kind == TrpxBandKind::kMasterData && zet::Utf8ToWide(b->name) == agg->band) {
                s.band = b.get();
              }
            }
          }
          // Every state starts at zero here, so report-wide sums in fact cover one template page
          // with all the pages made from it.
          aggs_.emplace(agg.get(), s);
        }
      });
      // Covers only the band's own expressions; a child band gets its own entry. PrintBand uses
      // the flag to avoid building every row twice.
      uses_aggregates_[&band] = uses;
    });
  }

  long double Px(long double mm) const { return mm * kPixelsPerMM; }

  // Reserves the designed heights of both footers with their children, whether or not their
  // conditions will hold. With footers of 20 and 10 the body ends 30 above the bottom margin;
  // after CloseData, if the 10 is the column footer, it ends 20 above.
  long double Limit() const {
    long double reserve = 0;
    for (TrpxBandKind k : {TrpxBandKind::kPageFooter, TrpxBandKind::kColumnFooter}) {
      if (k == TrpxBandKind::kColumnFooter && data_closed_) continue;
      for (const TrpxTemplateBand* b = tpage_->Find(k); b != nullptr; b = b->child.get()) {
        reserve += b->height;
      }
    }
    return Px(tpage_->paper_height - tpage_->bottom_margin) - reserve;
  }

  void StartPage() {
    // Checked before the page is added, so page 50000 is still made and the next one throws.
    // page_no_ counts the pages of this pass, not those kept from an earlier run.
    if (page_no_ >= kMaxPreparedPages) {
      throw std::runtime_error("The report has more than " + std::to_string(kMaxPreparedPages) +
                               " pages.");
    }
    TrpxReportPage& page = r_.PreparedPages.AddPage();
    page.SetOrientation(tpage_->orientation);
    page.PaperWidth = tpage_->paper_width;
    page.PaperHeight = tpage_->paper_height;
    page.LeftMargin = tpage_->left_margin;
    page.RightMargin = tpage_->right_margin;
    page.TopMargin = tpage_->top_margin;
    page.BottomMargin = tpage_->bottom_margin;
    page.MirrorMargins = tpage_->mirror_margins;
    page.Color = tpage_->color;
    // Points at the newest page only and is replaced on every page start, so views always go to
    // the page being made.
    page_ = &page;
    ++page_no_;
    // The new page is already in the list, so Count() - 1 is its zero-based index: the first page
    // has index 0 and uses the left margin, the second has index 1 and swaps. Pages kept from an
    // earlier run count too.
    const bool mirrored = tpage_->mirror_margins && (r_.PreparedPages.Count() - 1) % 2 != 0;
    left_ = Px(mirrored ? tpage_->right_margin : tpage_->left_margin);
    y_ = Px(tpage_->top_margin);
    page_has_body_ = false;
    // The page sums are cleared after EndPage has printed the old page's footers and before the
    // new headers are built; clearing earlier would empty the footers' PAGESUM.
    for (auto& [agg, s] : aggs_) {
      s.page_sum = 0;
      s.page_count = 0;
    }
    if (r_.OnProgress) r_.OnProgress(page_no_);
    Step();
    if (const auto* b = tpage_->Find(TrpxBandKind::kPageHeader)) Furniture(*b);
    if (const auto* b = tpage_->Find(TrpxBandKind::kColumnHeader)) Furniture(*b);
  }

  // The column footer under the last data row, before the summary: the
  // summary closes the report below the final sums, and no later page of
  // this template page repeats them.
  void CloseData() {
    // A second summary band finds the data closed already and does not print the column footer
    // again.
    if (data_closed_) return;
    if (const auto* b = tpage_->Find(TrpxBandKind::kColumnFooter)) Furniture(*b);
    data_closed_ = true;
  }

  void EndPage() {
    if (!data_closed_) {
      if (const auto* b = tpage_->Find(TrpxBandKind::kColumnFooter)) Furniture(*b);
    }
    if (const auto* footer = tpage_->Find(TrpxBandKind::kPageFooter)) {
      // The footer and its children end at the bottom margin.
      std::vector<Output> outs;
      // The chain is built completely before anything is placed, because its top depends on the
      // real heights, stretched ones included. With the bottom margin at 1000 and heights of 40
      // and 20, the bands go to 940 and 980.
      long double total = 0;
      for (const TrpxTemplateBand* b = footer; b != nullptr; b = b->child.get()) {
        // A hidden footer band also drops the children after it, while visible bands before it
        // still print.
        if (!Visible(b->visible_when.get())) break;
        outs.push_back(Build(*b));
        total += outs.back().height;
      }
      long double y = Px(tpage_->paper_height - tpage_->bottom_margin) - total;
      for (Output& out : outs) {
        const long double h = out.height;
        Place(out, y);
        y += h;
      }
    }
  }

  bool Visible(const TrpxExpression* condition) {
    // No condition means visible. A condition that evaluates to null counts as false and hides the
    // band or view.
    return condition == nullptr || condition->Evaluate(*this).AsBoolean();
  }

  // A band that belongs to the page's frame: placed where y_ is, no breaks.
  void Furniture(const TrpxTemplateBand& band) {
    // Leaves page_has_body_ untouched: a page holding only headers still counts as empty, and a
    // band too high for it is printed there instead of starting page after page.
    for (const TrpxTemplateBand* b = &band; b != nullptr; b = b->child.get()) {
      if (!Visible(b->visible_when.get())) return;
      Output out = Build(*b);
      const long double h = out.height;
      Place(out, y_);
      y_ += h;
    }
  }

  bool DataBand(const TrpxTemplateBand& band) {
    TrpxDataSet* ds = r_.DataSets.Find(band.dataset);
    if (ds == nullptr) {
      throw ETemplateError(t_.name, band.line,
                           "the report has no data set \"" + zet::WideToUtf8(band.dataset) + "\"");
    }
    line_ = 0;
    const int rows = ds->RecordCount();
    ds->First();
    while (!ds->Eof()) {
      if (r_.Terminated()) return false;
      // Counts records, not printed rows: a record whose band is hidden by its condition still
      // raises Line#.
      ++line_;
      PrintBand(band, true);
      ds->Next();
      // Capped at 1 because the data set may give more records than it announced. With an unknown
      // count (-1) the fraction is left as it was.
      if (rows > 0) band_fraction_ = std::min(1.0, static_cast<double>(line_) / rows);
      Step();
    }
    return true;
  }

  // Tells the report where the run stands and lets its caller step in.
  void Step() {
    const int made = r_.PreparedPages.Count();
    // In the first of two passes pass_ + 1 is 1, less than 2, so no page is reported as ready. In
    // the last pass it is every page but the newest, which is still being filled.
    const int ready = pass_ + 1 < passes_ ? 0 : std::max(0, made - 1);
    const double pages = static_cast<double>(std::max<std::size_t>(t_.pages.size(), 1));
    // Passes and template pages weigh the same whatever their length. In the second of two passes,
    // halfway through the second of two template pages: (1 + (1 + 0.5) / 2) / 2 = 0.875.
    TrpxPrepareProgress::Set(r_, ready, (pass_ + (tpage_index_ + band_fraction_) / pages) / passes_);
    if (r_.OnProgressStep) r_.OnProgressStep();
  }

  void Accumulate(const TrpxTemplateBand& band) {
    for (auto& [agg, s] : aggs_) {
      if (s.band != &band) continue;
      ++s.count;
      ++s.page_count;
      if (agg->kind == TrpxAggregate::Kind::kSum && agg->argument != nullptr) {
        // The argument is evaluated against the data set's current record, so this must run before
        // DataBand calls Next. Null values add 0 to a sum, yet the row is still counted.
        const long double v = TrpxExpression::EvaluateNode(*agg->argument, *this).AsNumber();
        s.sum += v;
        s.page_sum += v;
      }
    }
  }

  void PrintBand(const TrpxTemplateBand& band, bool data_row) {
    if (!Visible(band.visible_when.get())) return;
    // The height is only known once the views are filled, so the band is built before the test
    // whether it fits.
    Output out = Build(band);
    // The small tolerance keeps a band that fits exactly from being pushed over by rounding.
    if (y_ + out.height > Limit() + 1e-6L && page_has_body_) {
      EndPage();
      StartPage();
      // Built again because Page# and the page aggregates changed with the new page; the first
      // build still holds the old page's values.
      out = Build(band);
    }
    if (data_row) {
      Accumulate(band);
      // The row is now part of the sums, so a band that prints a running total is built again to
      // include it: for rows of 10 and 20 the second row shows 30, not 10.
      if (uses_aggregates_[&band]) out = Build(band);
    }
    const long double h = out.height;
    Place(out, y_);
    y_ += h;
    page_has_body_ = true;
    // The child makes its own fit test and may land on the next page without its parent. It is not
    // passed as a data row, so a record is not added to the sums twice.
    if (band.child) PrintBand(*band.child, false);
  }

  // The band's views, filled and sized, relative to the band's top.
  Output Build(const TrpxTemplateBand& band) {
    Output out;
    for (const TrpxTemplateView& tv : band.views) {
      if (!Visible(tv.visible_when.get())) continue;
      Item item;
      item.tv = &tv;
      item.view = tv.Instantiate();
      item.top = item.view->ZorTop;
      item.height = item.view->Height;
      Fill(tv, *item.view);
      if (tv.stretch) {
        // Stretching only enlarges: content lower than the designed height leaves the view as it
        // is.
        const long double need = ContentHeight(tv, *item.view);
        if (need > item.view->Height) {
          item.growth = need - item.view->Height;
          item.view->Height = need;
        }
      }
      out.items.push_back(std::move(item));
    }
    // Each marked view moves by the largest growth among views designed to end at or above its
    // top, not by their total: growths of 10 and 4 above it move it by 10. Using the designed
    // positions makes the result independent of the order of the views.
    for (Item& item : out.items) {
      if (!item.tv->shift) continue;
      long double delta = 0;
      for (const Item& other : out.items) {
        if (&other != &item && other.growth > 0 && other.top + other.height <= item.top + 1e-6L) {
          delta = std::max(delta, other.growth);
        }
      }
      item.view->ZorTop += delta;
    }
    out.height = band.height;
    if (band.stretch) {
      for (const Item& item : out.items) {
        out.height = std::max(out.height, item.view->ZorTop + item.view->Height);
      }
    }
    return out;
  }

  void Fill(const TrpxTemplateView& tv, TrpxView& view) {
    switch (tv.kind) {
      case TrpxViewKind::kMemo: {
        auto& memo = static_cast<TrpxMemoView&>(view);
        zet::WideString text;
        for (const auto& seg : tv.segments) {
          if (seg.expression) {
            text += FormatMemoValue(seg.expression->Evaluate(*this), tv.display_format, tv.hide_zeros, *fs_);
          } else {
            text += seg.literal;
          }
          // Checked after every segment, so a memo with many long fields stops growing here and
          // the remaining segments are not evaluated.
          if (text.size() > kMaxMemoText) {
            text.resize(kMaxMemoText);
            break;
          }
        }
        memo.Memo = SplitLines(text);
        break;
      }
      case TrpxViewKind::kRich:
        // Without a value expression the view keeps the content the template gave it; pictures and
        // check boxes work the same way.
        if (tv.value) {
          const TrpxValue v = tv.value->Evaluate(*this);
          static_cast<TrpxRichView&>(view).RichText =
              zet::WideToAnsi(v.kind == TrpxValue::Kind::kText ? v.text : v.AsText(*fs_));
        }
        break;
      case TrpxViewKind::kPicture:
        if (tv.value) {
          const TrpxValue v = tv.value->Evaluate(*this);
          // Picture data arrives as text with one character per byte and is turned back into bytes
          // here.
          std::string bytes = zet::WideToAnsi(v.text);
          std::string why;
          auto& picture = static_cast<TrpxPictureView&>(view).Picture;
          // A field that holds no picture of a known kind shows nothing.
          if (bytes.size() > kMaxPictureBytes || !DescribePicture(std::move(bytes), picture, why)) {
            picture = TrpxPicture{};
          }
        }
        break;
      case TrpxViewKind::kCheckBox:
        if (tv.value) static_cast<TrpxCheckBoxView&>(view).Checked = tv.value->Evaluate(*this).AsBoolean();
        break;
      default:
        break;
    }
  }

  long double ContentHeight(const TrpxTemplateView& tv, const TrpxView& view) {
    if (tv.kind == TrpxViewKind::kMemo) {
      const auto& memo = static_cast<const TrpxMemoView&>(view);
      // A rotated memo keeps its designed height, as its lines do not run down the view.
      if (memo.ReducedAngle() != 0) return view.Height;
      const TrpxTextLayout layout = LayoutMemo(memo);
      // With a LineHeight of 15 and a LineSpacing of 2, three laid-out lines take 3 * 13 = 39 when
      // the memo has one source line, and 3 * 15 = 45 when it has several; the gaps and shadow are
      // added to that.
      const long double lh = layout.LineHeight - (memo.Memo.size() == 1 ? memo.LineSpacing : 0);
      return static_cast<long double>(layout.Lines.size()) * lh + 2 * memo.GapY + memo.ShadowSize();
    }
    if (tv.kind == TrpxViewKind::kRich) {
      return static_cast<long double>(LayoutRichView(static_cast<const TrpxRichView&>(view))->height) +
             view.ShadowSize();
    }
    return view.Height;
  }

  // Turns positions relative to the band into page positions and hands the views to the page. The
  // output holds no views afterwards, so it can be placed only once.
  void Place(Output& out, long double y) {
    for (Item& item : out.items) {
      item.view->ZorTop += y;
      item.view->ZorLeft += left_;
      page_->Add(std::move(item.view));
    }
    out.items.clear();
  }

  TrpxTemplateReport& r_;
  const TrpxTemplate& t_;
  const int total_;
  // Fixed for the run and shared by both passes, so a time printed on the first page equals the
  // one on the last.
  const zet::TDateTime now_;
  std::shared_ptr<const zet::FormatSettings> fs_;
  const TrpxTemplatePage* tpage_ = nullptr;
  TrpxReportPage* page_ = nullptr;
  int page_no_ = 0;
  int line_ = 0;
  long double y_ = 0;
  long double left_ = 0;
  const int pass_;
  const int passes_;
  int tpage_index_ = 0;
  double band_fraction_ = 0;  // of the current data band's records
  bool page_has_body_ = false;
  // The column footer has closed the data of this template page.
  bool data_closed_ = false;
  std::map<const TrpxAggregate*, AggState> aggs_;
  std::map<const TrpxTemplateBand*, bool> uses_aggregates_;
};

}  // namespace

TrpxTemplateReport::TrpxTemplateReport() = default;
TrpxTemplateReport::~TrpxTemplateReport() = default;

// The old pages were made from the old template, so they go with it. The file name is not touched;
// the two loading methods set it afterwards.
void TrpxTemplateReport::SetTemplate(std::shared_ptr<const TrpxTemplate> t) {
  template_ = std::move(t);
  PreparedPages.Clear();
  prepared_ = false;
}

void TrpxTemplateReport::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ETemplateError(path, 0, "the file cannot be opened");
  std::string bytes;
  char buffer[65536];
  // The last read usually comes up short and fails, but gcount still tells how much arrived: 70000
  // bytes come as 65536 and then 4464, and the next read of 0 ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kMaxTemplateBytes) {
      throw ETemplateError(path, 0,
                           "the template is larger than " + std::to_string(kMaxTemplateBytes) + " bytes");
    }
  }
  if (in.bad()) throw ETemplateError(path, 0, "the file cannot be read");
  // Load runs before SetTemplate is entered, so a template with an error leaves the previous
  // template, its pages and the file name in place.
  SetTemplate(TrpxTemplate::Load(bytes, path, &DataSets));
  file_name_ = path;
}

void TrpxTemplateReport::LoadFromStream(std::string_view bytes, const std::string& where) {
  SetTemplate(TrpxTemplate::Load(bytes, where, &DataSets));
  file_name_.clear();
}

bool TrpxTemplateReport::PrepareReport(bool clear_last) {
  if (clear_last) PreparedPages.Clear();
  prepared_ = false;
  terminated_ = false;
  if (!template_) return false;
  // Pairs every OnProgressStart with one OnProgressStop, also on termination or an exception. It
  // is declared before the position guard and so destroyed after it: the data sets are back in
  // place when OnProgressStop is called.
  struct ProgressGuard {
    TrpxTemplateReport& r;
    ~ProgressGuard() {
      if (r.OnProgressStop) r.OnProgressStop();
    }
  };
  TrpxPrepareProgress::Set(*this, PreparedPages.Count(), 0);
  if (OnProgressStart) OnProgressStart();
  ProgressGuard progress{*this};
  PositionGuard positions(DataSets);
  const zet::TDateTime now = Clock ? Clock() : zet::Now();
  int total = 0;
  const int passes = template_->UsesTotalPages() ? 2 : 1;
  if (passes == 2) {
    // A first pass counts the pages that TotalPages# prints.
    const int before = PreparedPages.Count();
    Preparer counting(*this, *template_, 0, now, 0, passes);
    if (!counting.Run()) return false;
    // Counts this run's pages only, over all template pages; pages kept from an earlier run are
    // not in it.
    total = counting.Pages();
    while (PreparedPages.Count() > before) PreparedPages.RemoveLast();
  }
  // With a single pass this is pass 0 of 1, otherwise pass 1 of 2. In both cases it is the last
  // one, whose pages stay.
  Preparer preparer(*this, *template_, total, now, passes - 1, passes);
  if (!preparer.Run()) return false;
  TrpxPrepareProgress::Set(*this, PreparedPages.Count(), 1);
  prepared_ = true;
  return true;
}

}  // namespace zetreport
