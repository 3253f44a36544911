// TZettelonProgram: Zettelon's start-up. It makes every window and module
// in a fixed order and owns them for the run:
//   main window, data module (it opens the document), about box, preset
//   list editor, letterhead editor, tool window, generic table window,
//   date picker, colour chooser, report data, preview window;
// then the main window is bound to the others and shown.
//
// The main window is made before the data module, so its creation needs
// only the settings file and the folders; its first showing needs all the
// others. Before anything is made the folders are computed with the
// environment consulted, the program's title and version (the project's
// version, from the build) are set, the built-in templates are installed,
// and the report's painter becomes the exports' view picture renderer.
//
// The document's database comes from a factory, so the same start-up runs
// over the engine's document files and, in tests, over documents kept in
// the process. A document that cannot be opened at start-up is reported in
// the error box and the program runs on without a document (the main
// window says so and offers only what needs none).
//
// TZettelonProgram makes the windows only; who answers their questions is
// installed beside it. The program as shipped starts through RunProgram,
// which installs the desktop's dialogs first (TDesktopServices); tests that
// answer in place of the user install fakes and use TZettelonProgram.
//
// GUI thread only; a QApplication must exist.
#pragma once

#include <functional>
#include <memory>

#include "app/receipt_database.h"

namespace zetfw {
class TDBForm;
class TdbTool;
}

namespace zetreport {
class TrpxViewRasterizer;
}

namespace zetapp {

class TAboutBox;
class TDBRtfForm;
class TFPr;
class TSkin;
class TTextList;
class Tdbm;
class TdbKalForm;
class Tfrep;
class TZettelonMain;

using TReceiptDatabaseFactory = std::function<std::unique_ptr<TReceiptDatabase>()>;

class TZettelonProgram {
 public:
  TZettelonProgram();
  ~TZettelonProgram();
  TZettelonProgram(const TZettelonProgram&) = delete;
  TZettelonProgram& operator=(const TZettelonProgram&) = delete;

  // Makes the windows and modules and shows the main window.
  void Start(const TReceiptDatabaseFactory& database);
  // Runs the message loop until the main window closes; the exit code.
  int Run();
  // Closes the main window (which keeps what is pending), frees everything
  // in the reverse order of making it and puts back the view rasterizer
  // that Start replaced.
  void Stop();

  TZettelonMain* Main() const { return main_.get(); }
  Tdbm* Data() const { return data_.get(); }
  TFPr* Preview() const { return preview_.get(); }
  Tfrep* Report() const { return report_.get(); }

 private:
  std::unique_ptr<TZettelonMain> main_;
  std::unique_ptr<Tdbm> data_;
  std::unique_ptr<TAboutBox> about_;
  std::unique_ptr<TTextList> text_list_;
  std::unique_ptr<TDBRtfForm> letterhead_;
  std::unique_ptr<zetfw::TdbTool> tool_;
  std::unique_ptr<zetfw::TDBForm> table_window_;
  std::unique_ptr<TdbKalForm> date_picker_;
  std::unique_ptr<TSkin> skin_;
  std::unique_ptr<Tfrep> report_;
  std::unique_ptr<TFPr> preview_;
  // The view rasterizer Start replaced; Stop puts it back once.
  std::shared_ptr<const zetreport::TrpxViewRasterizer> previous_rasterizer_;
  bool rasterizer_installed_ = false;
};

// The program's one start-up path, run by `main` and by the test of the
// program as shipped: installs the desktop's dialogs and services
// (desktop_services.h), starts the windows over the document `database`
// makes, runs the message loop until the main window closes, then frees
// everything and puts the services back. Returns the loop's exit code.
// A QApplication must exist.
int RunProgram(const TReceiptDatabaseFactory& database);

}  // namespace zetapp
