// The filter base and the export loop.
#include "platform/report/export_filter.h"

namespace zetreport {

TrpxCustomExportFilter::TrpxCustomExportFilter()
    : own_transport_(std::make_unique<TrpxIOTransportFile>()), transport_(own_transport_.get()) {}

TrpxCustomExportFilter::~TrpxCustomExportFilter() = default;

// The given transport is not owned and must stay alive while the filter may use it.
void TrpxCustomExportFilter::SetIOTransport(TrpxIOTransport* t) {
  transport_ = t != nullptr ? t : own_transport_.get();
}

bool ExportReport(TrpxReport& report, TrpxCustomExportFilter& filter, const TrpxExportProgress& progress) {
  // Set before Start, so that Start can already read the report.
  filter.SetReport(&report);
  const TrpxPreparedPages& pages = report.PreparedPages;
  const std::vector<int> selected = ParsePageNumbers(filter.PageNumbers(), pages.Count());
  const int total = static_cast<int>(selected.size());
  int done = 0;
  try {
    if (!filter.Start()) return false;
    for (int number : selected) {
      if (progress && !progress(done, total)) {
        filter.Abort();
        return false;
      }
      // The selected numbers count from 1, the prepared pages from 0.
      const int index = number - 1;
      const TrpxReportPage& page = pages.Page(index);
      filter.StartPage(page, index);
      for (const auto& obj : page.Objects()) filter.ExportObject(*obj);
      filter.FinishPage(page, index);
      ++done;
    }
    // Asked once more with done equal to total, so the export can still be stopped after the last
    // page but before Finish. With no page selected this is the only question, with 0 and 0.
    if (progress && !progress(done, total)) {
      filter.Abort();
      return false;
    }
    filter.Finish();
  } catch (...) {
    // Also reached when Finish or the progress callback throws.
    filter.Abort();
    throw;
  }
  return true;
}

}  // namespace zetreport
