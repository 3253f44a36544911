// TFPr: the window that runs every report of Zettelon ("Seitenansicht").
//
// Given a template name and a command it finds the template (a file in the
// report folder first, else the built-in one among the program's
// resources), then prints it at once ("p"), prepares it and opens the
// export dialog ("e"), or shows it in its preview, modally ("m") or not
// (any other command). The preview offers page navigation, zoom,
// thumbnails, printing with the print dialog, printer set-up, the template
// file in the desktop's editor, and export to PDF, RTF, spreadsheet, HTML,
// JPEG, GIF, BMP and plain text.
//
// The report object keeps the last template between runs: a run of the
// name in LastReport uses it again without loading, so a template file
// changed on disk is read again only after a run of another template (or
// after the editor button cleared LastReport).
//
// Everything the window asks the user goes through the dialog seams
// (messages, the save dialog, the print dialogs), and printing goes to the
// device the report layer's printer factory makes. Commands run from exec
// let errors of preparing, printing and exporting reach the caller; the
// window's own buttons and keys catch and show them, so no exception ever
// reaches the event loop.
//
// GUI thread only.
#pragma once

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>

#include "pdf/pdf_export.h"
#include "platform/gui/print_seam.h"
#include "platform/os/clock.h"
#include "platform/report/html_export.h"
#include "platform/report/qt/image_export.h"
#include "platform/report/qt/report_preview.h"
#include "platform/report/report_engine.h"
#include "platform/report/rtf_export.h"
#include "platform/report/text_export.h"
#include "platform/report/xls_export.h"

class QAction;
class QEventLoop;
class QLabel;
class QProgressBar;
class QSpinBox;
class QStatusBar;
class QToolButton;

namespace zetapp {

using zet::TDateTime;
using zet::WideString;
using zetreport::TrpxTemplateReport;

// The maker's home page, named in the documents the program writes.
inline constexpr std::u16string_view kHomePage = u"https://www.morvath.de/";

class TFPr : public QMainWindow {
 public:
  explicit TFPr(QWidget* parent = nullptr);
  ~TFPr() override;

  // --- running reports ---
  // Finds and loads the template `name` and runs it with `command`; the
  // option is passed along and not used.
  void exec(const WideString& name, const WideString& command, const WideString& option = {});
  // A command given as a literal (u"v") must not turn into the Boolean.
  void exec(const WideString& name, const char16_t* command) { exec(name, WideString(command), {}); }
  // The same with "p" when `print`, else "v"; nothing for an empty name.
  void exec(const WideString& name, bool print);
  // Runs a report the caller built, with "p" or "v".
  void exec(TrpxTemplateReport* report, bool print);
  // Runs a loaded report.
  void exec(TrpxTemplateReport* report, const WideString& command, const WideString& option);

  // True when the template file exists (and was loaded into `report`, the
  // window's own when null, unless it is loaded already).
  bool LoadFromFile(const WideString& name, TrpxTemplateReport* report = nullptr, bool reload = false);
  // True when a built-in template was loaded.
  bool LoadFromRes(const WideString& name, TrpxTemplateReport* report = nullptr);
  // Restores a scrambled built-in template; true.
  static bool DecodeRep(std::string_view input, std::string& output);
  // The report's printer := the system's selected printer (errors ignored).
  void setPrinter();
  // The page label := current page " / " page count.
  void ShowPageNo();
  // Copies a built-in template into the report folder.
  bool SaveRep(const WideString& name, const WideString& file_name = {});
  // Copies the built-in templates the resource "_reports" lists; the number
  // of files written. Option 0 skips existing files, 1 asks, 2 overwrites.
  int SaveAllRep(const WideString& folder, int option, const WideString& names = {});

  // --- the window's state (public: the program's other windows set it) ---
  WideString ReportPath;
  WideString LastReport;
  int EditReport = 0;
  WideString Title;
  WideString TempTitle;
  TDateTime FRDatum = 0;
  TDateTime FRDatumE = 0;
  int Copies = 0;
  TrpxTemplateReport* FR = nullptr;
  bool Modal = false;
  std::function<void()> RepStart;
  std::function<void()> RepStop;

  // The clock of FRDatum (tests fix it).
  std::function<TDateTime()> Clock;
  // The clock that times how often a long run of a report lets the windows
  // paint and the user stop it (report_wait.h; tests make it move).
  zet::Clock* StepClock = &zet::SystemClock();

  // --- components ---
  TrpxTemplateReport& Report() { return *report_; }
  zetreport::TrpxPreview* Blatt() const { return blatt_; }
  QStatusBar* StatusBar() const { return status_; }
  QString StatusText() const;
  // The export filters, with the settings the window gives them.
  zetpdf::TrpxPDFExport rpxPDFExport;
  zetreport::TrpxRTFExport rpxRTFExport;
  zetreport::TrpxXLSExport rpxXLSExport;
  zetreport::TrpxHTMLExport rpxHTMLExport;
  zetreport::TrpxJPEGExport rpxJPEGExport;
  zetreport::TrpxGIFExport rpxGIFExport;
  zetreport::TrpxBMPExport rpxBMPExport;
  zetreport::TrpxSimpleTextExport rpxSimpleTextExport;

  // The save dialog's filter; its order gives the filter indexes 1 to 8.
  static constexpr std::u16string_view kSaveFilter =
      u"PDF Dokument (*.pdf)|*.pdf|Word Dokument (*.rtf)|*.rtf|Excel (*.xls)|*.xls|"
      u"HTML Dokument (*.htm,*.html)|*.htm;*.html|JPEG-Grafikdatei (*.jpg,*.jpeg)|*.jpg;*.jpeg|"
      u"Gif-Datei (*.gif)|*.gif|Bitmaps (*.bmp)|*.bmp|Text (*.txt)|*.txt";
  int SaveFilterIndex() const { return save_filter_index_; }

  // --- commands of the buttons (public for the program and tests) ---
  void btSaveClick();
  void btPrintClick();
  void btSetupClick();
  void btEditClick();
  void btGoToClick();
  void ZoomBy(int step);
  void SetZoomField(int percent);
  int ZoomField() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWindow();
  void SetUpExports();
  // Prepares the report for the preview; false when it was stopped. With
  // `show_early` the window shows the first pages while the rest is made.
  bool FormShow(bool show_early);
  // Prepares FR's pages under the wait window (report_wait.h); with
  // `show_early` a long run shows the window with the pages made so far
  // (and says so in `shown`). False when the user stopped it or closed the
  // window: then no page is left, and a window shown early is hidden.
  bool Prepare(bool show_early, bool* shown = nullptr);
  // Handles the window's keys; true when the key was one of them.
  bool HandleKey(int key, const QString& text);
  // Prints the prepared pages; a printer that cannot be opened is reported.
  void Print(const zetgui::PrintJob& job);
  // Runs a button's command with errors shown, never thrown.
  void Guard(const std::function<void()>& body);

  std::unique_ptr<TrpxTemplateReport> report_;
  std::u16string printer_;
  int save_filter_index_ = 1;
  QEventLoop* modal_loop_ = nullptr;  // the loop of a modal preview
  bool reload_next_ = false;          // the template file was opened for editing

  zetreport::TrpxPreview* blatt_ = nullptr;
  QStatusBar* status_ = nullptr;
  QWidget* pr_panel_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QToolButton* lPage_ = nullptr;
  QToolButton* btThumbNail_ = nullptr;
  QToolButton* btEdit_ = nullptr;
  QAction* btEditAction_ = nullptr;
  QToolButton* btSave_ = nullptr;
  QToolButton* btPrint_ = nullptr;
  QSpinBox* eZoom_ = nullptr;
};

}  // namespace zetapp
