// The export-filter protocol: how the report's export loop hands prepared
// pages to a file writer.
//
// The loop (ExportReport) calls, in this order: Start once; when it returns
// true, for every selected page StartPage, ExportObject for each object of
// the page in drawing order (BeginClip/EndClip around a clipped group),
// FinishPage; and finally Finish. Finish follows only a successful Start.
// When any call throws, the loop calls Abort, which must release the output
// without making it the target file, and lets the exception go on.
//
// The target is either an external stream (Stream, not owned) or a named
// file obtained from the output transport (IOTransport; a file transport by
// default). A filter writes to the stream only between Start and Finish.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/report/io_transport.h"
#include "platform/report/report_page.h"

namespace zetreport {

class TrpxCustomExportFilter {
 public:
  TrpxCustomExportFilter();
  TrpxCustomExportFilter(const TrpxCustomExportFilter&) = delete;
  TrpxCustomExportFilter& operator=(const TrpxCustomExportFilter&) = delete;
  virtual ~TrpxCustomExportFilter();

  // --- the protocol ---
  // Prepares an export; false when there is nowhere to write (nothing is
  // written then and the export is skipped).
  virtual bool Start() = 0;
  // `Index` is the page's 0-based position in the prepared report.
  virtual void StartPage(const TrpxReportPage& Page, int Index) {}
  virtual void ExportObject(const TrpxComponent& Obj) {}
  virtual void BeginClip(const TrpxView& Obj) {}
  virtual void EndClip() {}
  virtual void FinishPage(const TrpxReportPage& Page, int Index) {}
  virtual void Finish() {}
  // The export failed part-way: drop the document state and release the
  // output without saving it. Never throws.
  virtual void Abort() noexcept {}
  // The filter's name as the export menu shows it.
  virtual std::string GetDescription() const = 0;

  // --- settings shared by all filters ---
  const std::string& FileName() const { return file_name_; }  // UTF-8 path
  void SetFileName(std::string name) { file_name_ = std::move(name); }
  // An external target stream, written instead of a file when set (not owned).
  TrpxStream* Stream() const { return stream_; }
  void SetStream(TrpxStream* s) { stream_ = s; }
  // The transport for named files; null restores the built-in file transport.
  TrpxIOTransport& IOTransport() const { return *transport_; }
  void SetIOTransport(TrpxIOTransport* t);
  // The report being exported (its prepared pages and outline); may be null.
  TrpxReport* Report() const { return report_; }
  void SetReport(TrpxReport* r) { report_ = r; }
  // The page range to export ("1,3-5"; blank for all).
  const std::string& PageNumbers() const { return page_numbers_; }
  void SetPageNumbers(std::string s) { page_numbers_ = std::move(s); }
  // Also export views that are not printable.
  bool ExportNotPrintable() const { return export_not_printable_; }
  void SetExportNotPrintable(bool v) { export_not_printable_ = v; }
  // The file-dialog filter text and the default extension.
  const std::string& FilterDesc() const { return filter_desc_; }
  const std::string& DefaultExt() const { return default_ext_; }

 protected:
  void SetFilterDesc(std::string s) { filter_desc_ = std::move(s); }
  void SetDefaultExt(std::string s) { default_ext_ = std::move(s); }

 private:
  std::string file_name_;
  TrpxStream* stream_ = nullptr;
  std::unique_ptr<TrpxIOTransport> own_transport_;
  TrpxIOTransport* transport_;
  TrpxReport* report_ = nullptr;
  std::string page_numbers_;
  bool export_not_printable_ = false;
  std::string filter_desc_;
  std::string default_ext_;
};

// The base of filters that have an options dialog. The dialog belongs to the
// user interface; this layer only keeps the switch that asks for it.
class TrpxBaseDialogExportFilter : public TrpxCustomExportFilter {
 public:
  bool ShowDialog() const { return show_dialog_; }
  void SetShowDialog(bool v) { show_dialog_ = v; }

 private:
  bool show_dialog_ = true;
};

// Asked by the export loop before every page and before Finish with the
// number of selected pages written so far and their total; false stops the
// export.
using TrpxExportProgress = std::function<bool(int done, int total)>;

// The export loop: runs `filter` over the prepared pages of `report` that
// the filter's PageNumbers select, in that order. Sets the filter's Report.
// Returns false when Start declined, or when `progress` stopped the export:
// the filter's Abort has then released the output, and no file was made.
// Exceptions of the filter propagate after Abort.
bool ExportReport(TrpxReport& report, TrpxCustomExportFilter& filter, const TrpxExportProgress& progress = {});

}  // namespace zetreport
