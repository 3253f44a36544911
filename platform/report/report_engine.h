// A report made from a template: the template, the data sets it reads and
// the preparing that turns them into pages of views.
//
// Preparing walks every template page's bands in document order:
//
//   - each new page starts with the page header and the column header (and
//     their child bands) at the top margin;
//   - a master data band prints once per record of its data set, from the
//     first record to the end; the summary prints once, after the data;
//   - a band that no longer fits above the reserved foot of the page (the
//     column footer's and page footer's heights) starts a new page; the
//     column footer then prints right below the last band and the page
//     footer at the bottom margin. After the data the column footer prints
//     once more right below the last row, and the summary below it (on a
//     new page when it does not fit there; later pages have no column
//     footer). A band higher than a whole page prints
//     on a fresh page anyway (cut off at the paper), so preparing always
//     ends;
//   - a child band prints right after its parent, each time the parent does;
//   - a band or view whose "visible when" condition is false is left out;
//   - a stretched view grows to its content (memo text at its width, rich
//     text), views marked "shift" below it move down by its growth, and a
//     stretched band grows to its lowest view.
//
// Sums and counts (SUM, PAGESUM, COUNT, PAGECOUNT) add a row when its data
// band prints; a row that moves to a new page is added after the break, so
// a column footer at the break shows the rows above it.
//
// The data sets' positions are put back after preparing. Preparing runs on
// the caller's thread; Terminate (from a progress handler) stops it between
// bands and between the records of a data band.
//
// A caller that keeps its windows working during a long preparing (showing
// the pages made so far, a progress bar, a button that stops) does so from
// OnProgressStep, which comes at the start of every page and after every
// record of a data band, printed or not; PagesReady and ProgressFraction
// tell it where the run stands.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/report/report_data.h"
#include "platform/report/report_template.h"

namespace zetreport {

// Pages a preparing may make before it stops with an error: a report that
// large is a template or data fault, not a report anybody prints.
inline constexpr int kMaxPreparedPages = 50000;

class TrpxTemplateReport : public TrpxReport {
 public:
  TrpxTemplateReport();
  ~TrpxTemplateReport();

  // --- the template ---
  const std::shared_ptr<const TrpxTemplate>& Template() const { return template_; }
  void SetTemplate(std::shared_ptr<const TrpxTemplate> t);
  // Reads a template file (UTF-8 path) and makes it the report's template
  // and file name; the data sets it names must be registered. Throws
  // ETemplateError (also for a file that cannot be read).
  void LoadFromFile(const std::string& path);
  // Reads a template from bytes (a resource); the file name is cleared.
  void LoadFromStream(std::string_view bytes, const std::string& where);
  // The template file the report was loaded from; empty for a resource.
  const std::string& FileName() const { return file_name_; }
  void SetFileName(std::string name) { file_name_ = std::move(name); }

  // The name of the current run (export file names, the PDF title).
  zet::WideString ReportName;

  // The data the templates read.
  TrpxDataSets DataSets;

  // --- preparing ---
  // Prepares the pages (discarding earlier ones unless `clear_last` is
  // false). False when it was terminated; throws ETemplateError for a
  // template that names data the report does not have and std::runtime_error
  // when the report would pass kMaxPreparedPages.
  bool PrepareReport(bool clear_last = true);
  bool Prepared() const { return prepared_; }
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  // The time Date and Time print (default: now, read once per preparing).
  std::function<zet::TDateTime()> Clock;

  std::function<void()> OnProgressStart;
  std::function<void(int page)> OnProgress;  // a page starts (in every pass)
  std::function<void()> OnProgressStep;
  std::function<void()> OnProgressStop;

  // The prepared pages that are complete and stay: while preparing all but
  // the page being made, none while a first pass only counts the pages for
  // TotalPages# (its pages go again); after a whole run every page.
  int PagesReady() const { return pages_ready_; }
  // How far the running preparing is, from 0 to 1: passes, template pages
  // and the records of their data bands (as far as their data sets know
  // their counts).
  double ProgressFraction() const { return progress_; }

 private:
  friend class TrpxPrepareProgress;
  std::shared_ptr<const TrpxTemplate> template_;
  std::string file_name_;
  bool prepared_ = false;
  bool terminated_ = false;
  int pages_ready_ = 0;
  double progress_ = 0;
};

// The text of a value as a memo shows it: a number format ("%2.2n", "%g%%")
// for numbers, a date format for dates, zeros hidden on request.
zet::WideString FormatMemoValue(const TrpxValue& value, const zet::AnsiString& format,
                                bool hide_zeros, const zet::FormatSettings& fs);

}  // namespace zetreport
