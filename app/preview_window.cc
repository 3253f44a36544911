// The preview, print and export window.
#include "app/preview_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

#include "app/report_wait.h"
#include "framework/date_text.h"
#include "framework/folders.h"
#include "framework/keyed_text.h"
#include "framework/messages.h"
#include "framework/resources.h"
#include "framework/settings.h"
#include "framework/shell.h"
#include "framework/text_scrambler.h"
#include "framework/text_tokens.h"
#include "platform/gui/file_dialog_seam.h"
#include "platform/gui/print_seam.h"
#include "platform/gui/qt/qt_message_seam.h"
#include "platform/gui/qt/qt_text.h"
#include "platform/report/qt/report_print.h"
#include "platform/text/codepage.h"
#include "platform/text/number_text.h"

namespace zetapp {

namespace {

// One step of the zoom field, in percent. The arrows of the field and the keys "+" and "-" share
// it, so both move 100 to 105 or 95.
constexpr int kZoomStep = 5;

// Only A to Z change, each by 32 ("A" is 65, "a" is 97). No character is added or dropped, so a
// position found in the lowered copy is also valid in the original; exec relies on this when it
// cuts ".rp3" out of the status text.
WideString Lower(std::u16string_view s) {
  WideString out(s);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return out;
}

// The lines of a text (LF or CR LF).
std::vector<WideString> Lines(const WideString& text) {
  std::vector<WideString> lines;
  WideString cur;
  // A line ends at LF, and a CR is dropped wherever it stands: "a", CR LF, LF, "b" gives "a", ""
  // and "b". Blank lines are kept, so SaveAllRep skips them itself.
  for (char16_t c : text) {
    if (c == u'\n') {
      lines.push_back(cur);
      cur.clear();
    } else if (c != u'\r') {
      cur += c;
    }
  }
  // Text after the last LF still counts as a line, but a final LF adds no empty one.
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// The name with a ".rp3" extension when it has no extension.
WideString WithExtension(const WideString& name) {
  return zetfw::ExtractFileExt(name).empty() ? name + u".rp3" : name;
}

// The resource name of a template name: "." becomes "_", "*" becomes "x".
WideString ResourceName(const WideString& name) {
  // "Beleg*.rp3" gives "Belegx_rp3". SaveRep and SaveAllRep turn the "_rp3" back into ".rp3" when
  // they need a file name.
  WideString res = name;
  for (char16_t& c : res) {
    if (c == u'.') c = u'_';
    if (c == u'*') c = u'x';
  }
  return res;
}

// SP_CustomBase serves as "no icon": such a button shows its text, the others only their icon.
// Without focus, a click on a button leaves the keyboard with the pages.
QToolButton* Button(QToolBar* bar, const char* name, const QString& text, const QString& hint,
                    QStyle::StandardPixmap icon = QStyle::SP_CustomBase) {
  auto* b = new QToolButton(bar);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setToolTip(hint);
  if (icon != QStyle::SP_CustomBase) {
    b->setIcon(bar->style()->standardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  b->setFocusPolicy(Qt::NoFocus);
  bar->addWidget(b);
  return b;
}

}  // namespace

TFPr::TFPr(QWidget* parent) : QMainWindow(parent), report_(std::make_unique<TrpxTemplateReport>()) {
  setWindowTitle(QStringLiteral("Seitenansicht"));
  setObjectName(QStringLiteral("FPr"));
  BuildWindow();
  // Creation: the settings, the exports and the report's name.
  LastReport.clear();
  // Without a configured folder, templates are looked for in "report/" below the document folder.
  // LoadFromFile, SaveRep and SaveAllRep resolve their paths against this value.
  ReportPath = zetfw::IniRead({}, u"ReportPath");
  if (ReportPath.empty()) ReportPath = zetfw::DocFolder() + u"report/";
  // EditReport has three states. Below 0, exec ignores template files and uses the resources only;
  // at 0, files are used and the edit button appears when the template's file exists; above 0, the
  // button is shown regardless.
  EditReport = 0;
  SetUpExports();
  Title = zetfw::ApplicationTitle();
  report_->ReportName = Title;
  FR = report_.get();
  // The lambda looks at RepStart when the run begins, not here, so a handler may be set after the
  // window is created, or left unset.
  report_->OnProgressStart = [this] {
    if (RepStart) RepStart();
  };
  report_->OnProgressStop = [this] {
    if (RepStop) RepStop();
  };
  resize(800, 600);
  setWindowState(windowState() | Qt::WindowMaximized);
  // The filter sits on the application because key presses go to the focused control, not to the
  // window. eventFilter then picks out the ones meant for this window.
  qApp->installEventFilter(this);
}

TFPr::~TFPr() {
  // The window may outlive the application object; the filter is then gone with it and qApp must
  // not be used.
  if (QCoreApplication::instance() != nullptr) qApp->removeEventFilter(this);
  // The preview widget is a child and is deleted by the QWidget base, after the member report_ is
  // already destroyed. It must let go of the report here, while that still exists.
  blatt_->Clear();
}

void TFPr::BuildWindow() {
  auto* bar = addToolBar(QStringLiteral("Seitenansicht"));
  bar->setMovable(false);
  lPage_ = Button(bar, "lPage", QStringLiteral("0 / 0"), QString());
  lPage_->setAutoRaise(true);
  btThumbNail_ = Button(bar, "btThumbNail", QStringLiteral("Miniaturen"), QStringLiteral("ThumbNail"));
  btThumbNail_->setCheckable(true);
  auto* btPage100 = Button(bar, "btPage100", QStringLiteral("100"), QStringLiteral("Zoom 100%"));
  auto* btPageWidth = Button(bar, "btPageWidth", QStringLiteral("Breite"), QStringLiteral("Seitenbreite"));
  auto* btPageZoom = Button(bar, "btPageZoom", QStringLiteral("Seite"), QStringLiteral("Ganze Seite"));
  eZoom_ = new QSpinBox(bar);
  eZoom_->setObjectName(QStringLiteral("eZoom"));
  eZoom_->setRange(25, 600);
  eZoom_->setSingleStep(kZoomStep);
  eZoom_->setValue(100);
  eZoom_->setSuffix(QStringLiteral(" %"));
  bar->addWidget(eZoom_);
  auto* btFirst = Button(bar, "btFirst", QStringLiteral("|<"), QStringLiteral("erste Seite"), QStyle::SP_MediaSkipBackward);
  auto* btPrior = Button(bar, "btPrior", QStringLiteral("<"), QStringLiteral("vorherige Seite"), QStyle::SP_MediaSeekBackward);
  auto* btNext = Button(bar, "btNext", QStringLiteral(">"), QStringLiteral("nächste Seite"), QStyle::SP_MediaSeekForward);
  auto* btLast = Button(bar, "btLast", QStringLiteral(">|"), QStringLiteral("letzte Seite"), QStyle::SP_MediaSkipForward);
  auto* btGoTo = Button(bar, "btGoTo", QStringLiteral("Gehe zu"), QStringLiteral("gehe zu Seite..."));
  // The next statement takes the last action of the tool bar as the one for this button, so
  // nothing may be added to the bar between the two.
  btEdit_ = Button(bar, "btEdit", QStringLiteral("Bearbeiten"), QStringLiteral("Edit Report"));
  // A widget on a tool bar is shown and hidden through its action.
  btEditAction_ = bar->actions().back();
  btSave_ = Button(bar, "btSave", QStringLiteral("Speichern"), QStringLiteral("Seite speichern"), QStyle::SP_DialogSaveButton);
  auto* btSetup = Button(bar, "btSetup", QStringLiteral("Drucker"), QStringLiteral("Printer Setup"));
  btPrint_ = Button(bar, "btPrint", QStringLiteral("Drucken"), QStringLiteral("Drucken..."));
  auto* btClose = Button(bar, "btClose", QStringLiteral("Schliessen"), QStringLiteral("Schliessen"), QStyle::SP_DialogCloseButton);

  auto* central = new QWidget(this);
  auto* layout = new QHBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  blatt_ = new zetreport::TrpxPreview(central);
  blatt_->setObjectName(QStringLiteral("Blatt"));
  layout->addWidget(blatt_);
  setCentralWidget(central);
  status_ = new QStatusBar(this);
  status_->setObjectName(QStringLiteral("StatusBar"));
  setStatusBar(status_);
  pr_panel_ = new QWidget(this);
  pr_panel_->setObjectName(QStringLiteral("prPanel"));
  progress_ = new QProgressBar(pr_panel_);
  pr_panel_->hide();

  blatt_->OnClick = [this] { blatt_->setFocus(); };
  blatt_->OnPageChanged = [this] { ShowPageNo(); };
  // Connects a click so that its work runs inside Guard, as an exception must not escape into Qt's
  // event loop. The function is copied into the connection, because the local lambda and its
  // arguments end with BuildWindow.
  auto on = [this](QToolButton* b, std::function<void()> f) {
    QObject::connect(b, &QToolButton::clicked, this, [this, f] { Guard(f); });
  };
  on(lPage_, [this] { btGoToClick(); });
  on(btThumbNail_, [this] { blatt_->SetThumbnailsVisible(btThumbNail_->isChecked()); });
  on(btPage100, [this] { SetZoomField(100); });
  on(btPageWidth, [this] {
    blatt_->SetZoomMode(zetreport::TrpxPreview::zmPageWidth);
    // The field only reports the zoom the preview has worked out. With signals on, a zoom of
    // 0.8734 would be shown as 87 and come back through valueChanged as SetZoom(0.87), replacing
    // the exact fit.
    eZoom_->blockSignals(true);
    eZoom_->setValue(static_cast<int>(std::lround(blatt_->Zoom() * 100)));
    eZoom_->blockSignals(false);
  });
  on(btPageZoom, [this] {
    blatt_->SetZoomMode(zetreport::TrpxPreview::zmWholePage);
    eZoom_->blockSignals(true);
    eZoom_->setValue(static_cast<int>(std::lround(blatt_->Zoom() * 100)));
    eZoom_->blockSignals(false);
  });
  // The one way from the field to the preview: typing, the arrows, ZoomBy and SetZoomField all end
  // here. The field holds percent, the preview a factor, so 125 becomes 1.25.
  QObject::connect(eZoom_, &QSpinBox::valueChanged, this,
                   [this](int value) { Guard([this, value] { blatt_->SetZoom(value / 100.0); }); });
  on(btFirst, [this] { blatt_->First(); ShowPageNo(); });
  on(btPrior, [this] { blatt_->Prior(); ShowPageNo(); });
  on(btNext, [this] { blatt_->Next(); ShowPageNo(); });
  on(btLast, [this] { blatt_->Last(); ShowPageNo(); });
  on(btGoTo, [this] { btGoToClick(); });
  on(btEdit_, [this] { btEditClick(); });
  on(btSave_, [this] { btSaveClick(); });
  on(btSetup, [this] { btSetupClick(); });
  on(btPrint_, [this] { btPrintClick(); });
  on(btClose, [this] { close(); });
}

// Sets what stays the same for all exports. The titles of the PDF, HTML and RTF filters depend on
// the report and are set again in btSaveClick just before writing.
void TFPr::SetUpExports() {
  const WideString app = zetfw::ApplicationTitle();
  const WideString creator = app + u" (" + WideString(kHomePage) + u")";
  rpxHTMLExport.HeaderLines = {
      "<!DOCTYPE html>", "<html><head>",
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">",
      "<meta name=\"generator\" content=\"" + zetreport::HtmlEscape(creator) + "\">"};
  rpxHTMLExport.Background = true;
  rpxHTMLExport.Centered = false;
  rpxPDFExport.SetCreator(creator);
  rpxPDFExport.SetSubject(app);
  rpxPDFExport.SetTitle(app);
  rpxPDFExport.SetAuthor(u"Zettelon");
  rpxPDFExport.SetEmbeddedFonts(true);
  rpxPDFExport.SetPrintOptimized(true);
  rpxPDFExport.SetOutline(false);
  rpxPDFExport.SetBackground(true);
  rpxPDFExport.SetHTMLTags(true);
  rpxPDFExport.SetQuality(95);
  rpxPDFExport.SetTransparency(false);
  rpxPDFExport.SetProtectionFlags({zetpdf::ePrint, zetpdf::eModify, zetpdf::eCopy, zetpdf::eAnnot});
  rpxPDFExport.SetPdfA(false);
  rpxPDFExport.SetPDFVersion(zetpdf::pv17);
  rpxRTFExport.Creator = zet::WideToUtf8(creator);
  rpxXLSExport.PageBreaks = true;
  rpxSimpleTextExport.DeleteEmptyColumns = true;
  // The element type is spelled out because the filters have different classes, and a plain braced
  // list of their addresses has no common type to deduce.
  for (zetreport::TrpxBaseDialogExportFilter* f :
       std::initializer_list<zetreport::TrpxBaseDialogExportFilter*>{
           &rpxPDFExport, &rpxRTFExport, &rpxXLSExport, &rpxHTMLExport, &rpxJPEGExport, &rpxGIFExport,
           &rpxBMPExport, &rpxSimpleTextExport}) {
    // btSaveClick asks for the file itself, so the filters must not open dialogs of their own.
    f->SetShowDialog(false);
  }
}

QString TFPr::StatusText() const { return status_->currentMessage(); }

void TFPr::Guard(const std::function<void()>& body) { zetgui::Guarded(body); }

// --- running -----------------------------------------------------------------

void TFPr::exec(const WideString& name_in, const WideString& command, const WideString& option) {
  if (name_in.empty()) return;
  WideString status = zetfw::ExtractFileName(name_in);
  // Every ".rp3" goes, without regard to case.
  for (std::size_t at; (at = Lower(status).find(u".rp3")) != WideString::npos;) status.erase(at, 4);
  const WideString name = WithExtension(name_in);
  // LastReport holds the name with its extension, so the comparison needs the completed name. On a
  // match the loaded template is used again, without reading it and without a "(f)" or "(r)" in
  // the status bar.
  bool loaded = name == LastReport;
  if (!loaded && EditReport >= 0) {
    // If loading throws, the next line is not reached and reload_next_ stays set, so the following
    // run tries to read the file again.
    loaded = LoadFromFile(name, report_.get(), reload_next_);
    reload_next_ = false;
    if (loaded) status += u"(f)";
  }
  if (!loaded) {
    loaded = LoadFromRes(name, report_.get());
    if (loaded) status += u"(r)";
  }
  status_->showMessage(zetgui::ToQString(status));
  if (!loaded) {
    zetfw::ErrBox(zetfw::GetTxt(u"TFPr.e_repnotfound", u"Report nicht gefunden!") + WideString(zetfw::kLineBreak) +
                  name);
    return;
  }
  // The report holds this template from now on, whether the run succeeds
  // or not, so the name of the last report must say so before the run.
  LastReport = name;
  exec(report_.get(), command, option);
}

void TFPr::exec(const WideString& name, bool print) {
  if (name.empty()) return;
  exec(name, print ? u"p" : u"v", {});
}

void TFPr::exec(TrpxTemplateReport* report, bool print) { exec(report, print ? u"p" : u"v", {}); }

void TFPr::exec(TrpxTemplateReport* report, const WideString& command, const WideString&) {
  if (report == nullptr) return;
  // An open preview is closed while FR still points to its report: closeEvent clears the pages and
  // stops that report, not the new one.
  if (isVisible()) close();
  FRDatum = FRDatumE = Clock ? Clock() : zet::Now();
  FR = report;
  WideString name = Title;
  // TempTitle holds for one run only and goes before Title; the application's title is the last
  // resort. The result names the print job and the suggested export file.
  if (!TempTitle.empty()) {
    name = TempTitle;
    TempTitle.clear();
  }
  if (name.empty()) name = zetfw::ApplicationTitle();
  FR->ReportName = name;
  btEdit_->setToolTip(QStringLiteral("Edit Report:\n") + QString::fromStdString(FR->FileName()));
  setPrinter();
  if (command == u"p") {
    // An unset count of 0 becomes one copy. The job takes its number now, and the Reset object
    // puts Copies back to 0 on every way out, including a stopped run or an exception, so a count
    // never carries over to the next report.
    Copies = std::max(1, Copies);
    zetgui::PrintJob job;
    job.printer = printer_;
    job.copies = Copies;
    struct Reset {
      int& copies;
      ~Reset() { copies = 0; }
    } reset{Copies};
    if (!Prepare(false)) return;
    Print(job);
  } else if (command == u"e") {
    struct Reset {
      int& copies;
      ~Reset() { copies = 0; }
    } reset{Copies};
    if (!Prepare(false)) return;
    btSaveClick();
  } else {
    if (isMinimized()) showNormal();
    progress_->reset();
    pr_panel_->hide();
    // A modal preview would keep the user from the wait window's Abort, so
    // it shows once its pages are whole.
    if (!FormShow(command != u"m")) return;
    if (command == u"m") {
      Modal = true;
      // Qt ignores a change of modality while a window is visible, so it is set before show() and
      // taken back only after hide().
      setWindowModality(Qt::ApplicationModal);
      show();
      ShowPageNo();
      QEventLoop loop;
      modal_loop_ = &loop;
      // closeEvent ends the loop through modal_loop_. If the window is already closed at this
      // point, no such call would follow and the loop would wait without end.
      if (isVisible()) loop.exec();
      modal_loop_ = nullptr;
      Modal = false;
      hide();
      setWindowModality(Qt::NonModal);
    } else {
      show();
      ShowPageNo();
    }
  }
}

// Readies the window for a new report and makes its pages. False means the run was stopped; the
// caller then must not show the window.
bool TFPr::FormShow(bool show_early) {
  blatt_->Clear();
  const bool has_file = !FR->FileName().empty();
  bool visible = EditReport > 0;
  if (EditReport == 0) visible = has_file && zetfw::FileExists(zet::Utf8ToWide(FR->FileName()));
  btEditAction_->setVisible(visible);
  btEdit_->setEnabled(has_file);
  blatt_->SetThumbnailsVisible(btThumbNail_->isChecked());
  bool shown = false;
  if (!Prepare(show_early, &shown)) return false;
  // When the pages appeared early, the preview already has the report and only the limit on ready
  // pages is lifted with -1. A run that ended before any page was shown hands over the report
  // here.
  if (shown) {
    blatt_->SetReadyPages(-1);
  } else {
    blatt_->SetReport(FR);
  }
  return true;
}

// Makes the pages behind the wait window, for print, export and preview alike. True means all
// pages are there; `shown` is written only then and tells whether the preview already displays
// them. An exception passes on to the caller after the pages are discarded.
bool TFPr::Prepare(bool show_early, bool* shown) {
  TReportWait wait(zetfw::GetTxt(u"TFPr.m_preparing", u"Die Seiten werden erstellt ..."), *StepClock);
  bool early = false;
  // With ticks that find 0, 3 and 7 pages ready, the first does nothing, the second hands the
  // report to the preview and shows the window with 3 pages, and the third only raises the limit
  // to 7.
  wait.OnTick = [&] {
    // The first pages are there to read while the rest is made.
    const int ready = FR->PagesReady();
    if (!show_early || ready == 0) return;
    if (early) {
      blatt_->SetReadyPages(ready);
      return;
    }
    blatt_->SetReport(FR, ready);
    show();
    ShowPageNo();
    early = true;
  };
  // The step handler refers to the local `wait`. As `unhook` is created after it, it is destroyed
  // first, so the report has lost the handler before the wait window goes.
  struct Unhook {
    TrpxTemplateReport* report;
    ~Unhook() { report->OnProgressStep = nullptr; }
  } unhook{FR};
  FR->OnProgressStep = [&] {
    // Step returns false when the user wants to stop. Terminate asks the run to end; PrepareReport
    // then returns false and the pages are discarded below.
    if (!wait.Step(FR->ProgressFraction())) FR->Terminate();
  };
  // Pages of a run that was stopped or failed are no report: none of them
  // stays, on the screen or for printing and export.
  const auto discard = [&] {
    blatt_->Clear();
    FR->PreparedPages.Clear();
    if (early) hide();
  };
  bool whole = false;
  try {
    whole = FR->PrepareReport(true);
  } catch (...) {
    discard();
    throw;
  }
  if (!whole) {
    discard();
    return false;
  }
  if (shown != nullptr) *shown = early;
  return true;
}

void TFPr::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  blatt_->setFocus();
}

void TFPr::closeEvent(QCloseEvent* event) {
  // Closing cancels the preview and stops a preparation in progress.
  try {
    blatt_->Clear();
    if (FR != nullptr) FR->Terminate();
  } catch (...) {
  }
  if (modal_loop_ != nullptr) modal_loop_->quit();
  QMainWindow::closeEvent(event);
}

// --- templates ---------------------------------------------------------------

bool TFPr::LoadFromFile(const WideString& name_in, TrpxTemplateReport* report, bool reload) {
  if (report == nullptr) report = report_.get();
  if (name_in.empty()) return false;
  const WideString full = zetfw::FullFile(WithExtension(name_in), ReportPath);
  if (!zetfw::FileExists(full)) return false;
  const std::string path = zet::WideToUtf8(full);
  // A report that already holds this file is not read again unless `reload` asks for it, and the
  // result is still true.
  if (reload || report->FileName() != path) {
    // The name is forgotten before reading. If the load fails halfway, the next exec does not take
    // the half-loaded template for the last report.
    if (report == report_.get()) LastReport.clear();
    report->LoadFromFile(path);
  }
  return true;
}

bool TFPr::LoadFromRes(const WideString& name, TrpxTemplateReport* report) {
  if (report == nullptr) report = report_.get();
  try {
    report->SetFileName({});
    const std::string bytes = zetfw::ResToStr(ResourceName(name));
    // Fewer than five bytes cannot hold the "<?xml" that tells plain templates from encoded ones.
    if (bytes.size() < 5) return false;
    if (report == report_.get()) LastReport.clear();
    // Plain XML is loaded as it is; anything else goes through DecodeRep first.
    if (bytes.compare(0, 5, "<?xml") == 0) {
      report->LoadFromStream(bytes, zet::WideToUtf8(name));
    } else {
      std::string decoded;
      DecodeRep(bytes, decoded);
      report->LoadFromStream(decoded, zet::WideToUtf8(name));
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool TFPr::DecodeRep(std::string_view input, std::string& output) {
  // CodeStr works on wide text, so the bytes pass through the ANSI code page on the way in and
  // out. The result is true in every case, and LoadFromRes does not look at it.
  const WideString wide = zet::AnsiToWide(input);
  output = zet::WideToAnsi(zetfw::CodeStr(wide, zetfw::kTemplateKey));
  return true;
}

bool TFPr::SaveRep(const WideString& name, const WideString& file_name) {
  if (name.find(u'*') != WideString::npos) return false;
  try {
    WideString file = file_name.empty() ? name : file_name;
    zetfw::ReplaceAllIn(file, u"_rp3", u".rp3", true);
    return zetfw::ResToFile(ResourceName(name), zetfw::FullFile(file, ReportPath));
  } catch (...) {
    return false;
  }
}

// Writes the templates listed in the "_reports" resource to `folder` and returns how many were
// written. An existing file is kept with option 0, asked about with option 1 and overwritten with
// other values.
int TFPr::SaveAllRep(const WideString& folder, int option, const WideString& names) {
  const std::string list = zetfw::ResToStr(u"_reports");
  if (list.empty()) return 0;
  const WideString dir = zetfw::FullDir(folder, ReportPath);
  zetfw::ForceDirectories(dir);
  int written = 0;
  bool yes_to_all = false;
  for (const WideString& line : Lines(zet::DecodeText(list))) {
    if (line.find(u'*') != WideString::npos || line.find(u';') != WideString::npos ||
        zetfw::TrimText(line).empty()) {
      continue;
    }
    // Empty `names` means all templates; otherwise it is a comma-separated selection.
    if (!names.empty() && !zetfw::InList(line, names, false, u",")) continue;
    WideString file = ResourceName(line);
    zetfw::ReplaceAllIn(file, u"_rp3", u".rp3", true);
    const WideString path = dir + file;
    if (zetfw::FileExists(path) && !yes_to_all) {
      if (option == 0) continue;
      if (option == 1) {
        zetgui::MessageDlgRequest request;
        request.text = zetfw::GetTxt(u"q_overwrite_rep", u"Report überschreiben?") + WideString(zetfw::kLineBreak) + path;
        request.type = zetgui::TMsgDlgType::mtConfirmation;
        request.buttons = {zetgui::TMsgDlgBtn::mbYes, zetgui::TMsgDlgBtn::mbNo, zetgui::TMsgDlgBtn::mbCancel,
                           zetgui::TMsgDlgBtn::mbYesToAll};
        request.default_button = zetgui::TMsgDlgBtn::mbNo;
        const zetgui::TModalResult answer = zetgui::Messages()->MessageDlg(request);
        // Cancel ends the whole run but keeps the files written so far, and the count covers them.
        // No skips just this file, and "yes to all" stops the questions for the rest.
        if (answer == zetgui::mrCancel) break;
        if (answer == zetgui::mrNo) continue;
        if (answer == zetgui::mrYesToAll) yes_to_all = true;
      }
    }
    if (zetfw::ResToFile(ResourceName(line), path)) ++written;
  }
  return written;
}

// --- printing ----------------------------------------------------------------

void TFPr::setPrinter() {
  try {
    const std::u16string selected = zetgui::Printing()->SelectedPrinter();
    // With no selection, or when asking for it fails, the printer used before stays in force.
    if (!selected.empty()) printer_ = selected;
  } catch (...) {
    // The report keeps its printer.
  }
}

void TFPr::btPrintClick() {
  // The keys "d" and "p" call this directly, past the button, so its disabled state has to be
  // checked here too.
  if (!btPrint_->isEnabled() || FR == nullptr) return;
  zetgui::PrintJob job;
  job.printer = printer_;
  job.copies = 1;
  if (zetgui::Printing()->PrintDialog(job, FR->PreparedPages.Count())) Print(job);
  ShowPageNo();
}

void TFPr::Print(const zetgui::PrintJob& job) {
  if (FR->PreparedPages.Count() == 0) return;
  if (!zetreport::PrintPreparedPages(FR->PreparedPages, job, zetgui::ToQString(FR->ReportName))) {
    zetfw::ErrBox(zetfw::GetTxt(u"e_print", u"Drucker kann nicht ge\u00F6ffnet werden!"));
  }
}

void TFPr::btSetupClick() {
  std::u16string printer = printer_;
  // The dialog's local name is not taken over; setPrinter reads the selection afresh afterwards.
  zetgui::Printing()->PrinterSetupDialog(printer);
  setPrinter();
}

void TFPr::ShowPageNo() {
  lPage_->setText(QString::number(blatt_->PageNo()) + QStringLiteral(" / ") + QString::number(blatt_->PageCount()));
}

// --- export ------------------------------------------------------------------

void TFPr::btSaveClick() {
  if (!btSave_->isEnabled() || FR == nullptr) return;
  zetgui::SaveDialogRequest request;
  request.filter = WideString(kSaveFilter);
  request.filter_index = save_filter_index_;
  // The time is that of the report run, not of the export, so saving the same preview twice
  // suggests the same name.
  request.file_name = FR->ReportName + u"_" + zetfw::FormatDateTime(u"yyyymmdd_hhmmss", FRDatumE, *zet::GetFormatSettings());
  request.overwrite_prompt = true;
  const zetgui::SaveDialogResult answer = zetgui::FileDialogs()->SaveDialog(request);
  if (!answer.accepted) return;
  save_filter_index_ = answer.filter_index;
  WideString file = answer.file_name;
  WideString ext = Lower(zetfw::ExtractFileExt(file));
  if (ext.empty()) {
    // The extension of the chosen filter: its first pattern, after the ".".
    const WideString pattern = zetfw::GetTok(kSaveFilter, u"|", 2 * answer.filter_index);
    const WideString first = zetfw::GetTok(pattern, u";", 1);
    ext = u"." + zetfw::GetTok(first, u".", 2);
    file += ext;
    // The dialog checked the name without the extension, so an existing file under the completed
    // name has to be asked about here. No is the default answer.
    if (zetfw::FileExists(file) &&
        !zetfw::YesNo(zetfw::GetTxt(u"q_overwrite_file", u"Datei überschreiben?"), zetgui::TMsgDlgBtn::mbNo)) {
      return;
    }
  }
  zetreport::TrpxCustomExportFilter* filter = nullptr;
  if (ext == u".jpg" || ext == u".jpeg") filter = &rpxJPEGExport;
  else if (ext == u".gif") filter = &rpxGIFExport;
  else if (ext == u".bmp") filter = &rpxBMPExport;
  else if (ext == u".pdf") {
    rpxPDFExport.SetTitle(FR->ReportName);
    filter = &rpxPDFExport;
  } else if (ext == u".rtf") filter = &rpxRTFExport;
  else if (ext == u".xls") filter = &rpxXLSExport;
  else if (ext == u".htm" || ext == u".html") {
    rpxHTMLExport.Title = zet::WideToUtf8(FR->ReportName);
    filter = &rpxHTMLExport;
  } else if (ext == u".txt") filter = &rpxSimpleTextExport;
  // A typed extension wins over the chosen filter, so "Beleg.doc" ends here with a message and
  // nothing is written.
  if (filter == nullptr) {
    zetfw::ErrBox(zetfw::GetTxt(u"TFPr.e_not_format", u"Format nicht definiert") + u" (" + ext + u")!");
    return;
  }
  rpxRTFExport.Title = zet::WideToUtf8(FR->ReportName);
  filter->SetFileName(zet::WideToUtf8(file));
  // What the user sees when the preview shows it, else the report itself:
  // both are the report's prepared pages. Stopped, the export leaves no
  // file.
  TReportWait wait(zetfw::GetTxt(u"TFPr.m_exporting", u"Die Datei wird geschrieben ..."), *StepClock);
  zetreport::ExportReport(*FR, *filter, [&wait](int done, int total) {
    // 3 of 12 pages give 0.25. A total of 0 counts as finished, which avoids a division by zero.
    // Returning false stops the export.
    return wait.Step(total > 0 ? static_cast<double>(done) / total : 1.0);
  });
}

// --- navigation and zoom -------------------------------------------------------

void TFPr::btGoToClick() {
  const WideString answer = zetfw::ShowDlgBox(zetfw::GetTxt(u"TFPr.q_page", u"Zu welcher Seite?"), u"ed");
  if (answer == zetfw::kEscape) return;
  int32_t page = 0;
  if (!zet::TryStrToInt(zet::WideToAnsi(zetfw::TrimText(answer)), page)) return;
  // 0 and negative numbers lead to the first page. Text that is not a number has already left the
  // page unchanged.
  blatt_->SetPageNo(std::max(1, page));
  ShowPageNo();
}

void TFPr::btEditClick() {
  // There is no template designer: a template file opens in the desktop's
  // editor, and the next run reads it again.
  if (FR == nullptr || FR->FileName().empty()) {
    zetfw::ErrBox(zetfw::GetTxt(u"TFPr.e_repnotfound", u"Report nicht gefunden!"));
    return;
  }
  zetfw::ShellOpen(zet::Utf8ToWide(FR->FileName()));
  // Both steps are needed: clearing LastReport makes exec load again at all, and reload_next_
  // makes LoadFromFile read a file whose path has not changed.
  LastReport.clear();
  reload_next_ = true;
}

void TFPr::SetZoomField(int percent) { eZoom_->setValue(percent); }
int TFPr::ZoomField() const { return eZoom_->value(); }
void TFPr::ZoomBy(int step) { eZoom_->setValue(eZoom_->value() + step); }

// Characters are compared by the text they produce, so "+" works on any keyboard layout and with
// the number pad; keys without a character go by their code. False leaves the key to the focused
// control, so digits still reach the zoom field.
bool TFPr::HandleKey(int key, const QString& text) {
  if (text == QLatin1String("+") || text == QLatin1String(">")) {
    ZoomBy(kZoomStep);
  } else if (text == QLatin1String("-") || text == QLatin1String("<")) {
    ZoomBy(-kZoomStep);
  } else if (text.compare(QLatin1String("d"), Qt::CaseInsensitive) == 0 ||
             text.compare(QLatin1String("p"), Qt::CaseInsensitive) == 0) {
    btPrintClick();
  } else if (text.compare(QLatin1String("e"), Qt::CaseInsensitive) == 0 ||
             text.compare(QLatin1String("s"), Qt::CaseInsensitive) == 0) {
    btSaveClick();
  } else if (text.compare(QLatin1String("g"), Qt::CaseInsensitive) == 0) {
    btGoToClick();
  } else if (key == Qt::Key_Escape) {
    close();
  } else if (key == Qt::Key_PageUp) {
    blatt_->Prior();
  } else if (key == Qt::Key_PageDown) {
    blatt_->Next();
  } else if (key == Qt::Key_Home) {
    blatt_->First();
  } else if (key == Qt::Key_End) {
    blatt_->Last();
  } else {
    return false;
  }
  ShowPageNo();
  return true;
}

bool TFPr::eventFilter(QObject* watched, QEvent* event) {
  // The window sees keys before its controls.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Combinations with Ctrl or Alt are left to others. Shift is not excluded, since characters
    // such as ">" may need it.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    bool handled = false;
    // If the action throws, `handled` stays false and the key goes on to the control.
    Guard([&] { handled = HandleKey(key->key(), key->text()); });
    return handled;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace zetapp
