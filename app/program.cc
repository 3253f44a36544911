// Start-up and shut-down of Zettelon's windows and modules.
#include "app/program.h"

#include <QApplication>

#include <utility>

#include "app/about_box.h"
#include "app/builtin_templates.h"
#include "app/colour_chooser.h"
#include "app/data_module.h"
#include "app/desktop_services.h"
#include "app/date_picker.h"
#include "app/letterhead_editor.h"
#include "app/main_window.h"
#include "app/preset_list_editor.h"
#include "app/preview_window.h"
#include "app/report_data.h"
#include "framework/folders.h"
#include "framework/gui/db_form.h"
#include "framework/gui/db_tool.h"
#include "platform/gui/qt/db_controls.h"
#include "platform/report/qt/qt_view_rasterizer.h"
#include "platform/report/view_rasterizer.h"
#include "framework/messages.h"
#include "framework/resources.h"
#include "platform/text/codepage.h"

namespace zetapp {

TZettelonProgram::TZettelonProgram() = default;

TZettelonProgram::~TZettelonProgram() { Stop(); }

void TZettelonProgram::Start(const TReceiptDatabaseFactory& database) {
  zetfw::InstallResources(BuiltInTemplates());
  zetfw::SetEnvOverride(0);
  zetfw::SetApplicationTitle(kProgramTitle);
  zetfw::SetProgramVersion(ZET_PROGRAM_VERSION);
  QApplication::setApplicationName(QString::fromUtf16(kProgramTitle.data(), static_cast<int>(kProgramTitle.size())));
  zetfw::AppStart(true);
  // The PDF writer draws views it has no drawing of its own for, and the
  // RTF and HTML exports the letterhead, through the report painter.
  previous_rasterizer_ = zetreport::InstallQtViewRasterizer();
  rasterizer_installed_ = true;

  main_ = std::make_unique<TZettelonMain>();
  data_ = std::make_unique<Tdbm>(database());
  SetDbm(data_.get());
  try {
    data_->DataModuleCreate();
  } catch (const std::exception& e) {
    // The program runs on without a document; the main window says so.
    try {
      data_->ZorDatabase1().Close();
    } catch (const std::exception&) {
      // The open's own error is the one to report.
    }
    zetfw::ErrBox(OpenErrorText(e));
  }
  about_ = std::make_unique<TAboutBox>();
  text_list_ = std::make_unique<TTextList>();
  letterhead_ = std::make_unique<TDBRtfForm>();
  tool_ = std::make_unique<zetfw::TdbTool>();
  zetfw::SetDbTool(tool_.get());
  table_window_ = std::make_unique<zetfw::TDBForm>();
  zetfw::SetDBForm(table_window_.get());
  date_picker_ = std::make_unique<TdbKalForm>();
  skin_ = std::make_unique<TSkin>();
  report_ = std::make_unique<Tfrep>(*data_);
  preview_ = std::make_unique<TFPr>();
  report_->SetPreview(preview_.get());
  main_->EditLetterhead = [this](zetdb::TDataSet* firma) { letterhead_->exec(firma, u"Briefkopf"); };
  main_->EditPresetList = [this](const WideString& file) { return text_list_->exec(file); };
  main_->PickDate = [this](zetgui::TDBEdit* edit) { date_picker_->exec(edit, data_->aZettelon(), u"Datum"); };
  main_->ApplyColour = [this] { skin_->Ini(kDefaultFormColor); };
  main_->ChooseColour = [this] { skin_->exec(); };
  main_->ShowAbout = [this] { about_->exec(main_.get()); };
  main_->Bind(data_.get(), preview_.get(), report_.get());
  main_->show();
  QApplication::processEvents();
}

int TZettelonProgram::Run() {
  if (main_ == nullptr) return 1;
  // Closing the main window ends the loop (it quits the application).
  return QApplication::exec();
}

void TZettelonProgram::Stop() {
  if (main_ != nullptr && main_->isVisible()) main_->close();
  main_.reset();
  preview_.reset();
  report_.reset();
  skin_.reset();
  date_picker_.reset();
  if (zetfw::DBForm() == table_window_.get()) zetfw::SetDBForm(nullptr);
  table_window_.reset();
  if (zetfw::dbTool() == tool_.get()) zetfw::SetDbTool(nullptr);
  tool_.reset();
  letterhead_.reset();
  text_list_.reset();
  about_.reset();
  data_.reset();
  if (rasterizer_installed_) {
    zetreport::InstallViewRasterizer(std::move(previous_rasterizer_));
    rasterizer_installed_ = false;
  }
}

int RunProgram(const TReceiptDatabaseFactory& database) {
  // Made first and ended last: the windows ask through these from their
  // first moment (a document that cannot be opened) to their last.
  TDesktopServices services;
  TZettelonProgram program;
  program.Start(database);
  const int code = program.Run();
  program.Stop();
  return code;
}

}  // namespace zetapp
