// The tool window's editor pages (SQL text, memo, picture, binary field)
// and its file transfers (export, import, spreadsheet export).
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "framework/dataset_command.h"
#include "framework/export_file.h"
#include "framework/export_spreadsheet.h"
#include "framework/field_access.h"
#include "framework/field_list.h"
#include "framework/folders.h"
#include "framework/gui/db_tool.h"
#include "framework/gui/field_picture.h"
#include "framework/gui/print_lines.h"
#include "framework/import_text.h"
#include "framework/keyed_text.h"
#include "framework/messages.h"
#include "framework/sql_executor.h"
#include "framework/text_convert.h"
#include "framework/text_file.h"
#include "framework/text_tokens.h"
#include "platform/dataset/field.h"
#include "platform/gui/file_dialog_seam.h"
#include "platform/gui/qt/db_controls.h"
#include "platform/gui/qt/db_grid.h"
#include "platform/gui/qt/qt_message_seam.h"
#include "platform/gui/qt/qt_text.h"
#include "platform/os/whole_file.h"
#include "platform/text/codepage.h"
#include "platform/text/number_text.h"

namespace zetfw {

using zetgui::FromQString;
using zetgui::ToQString;

namespace {

// Builds the SQL, memo, picture and binary pages, runs each as a modal page and moves data between
// fields and files. Each opening method prepares its widgets and shared members, calls ShowPages,
// and deals with the outcome once the dialog has closed. The button handlers work in between and
// report back through Ok, Resu, FileName and FileExt. What is typed in the memo or changed in the
// picture is stored only after OK, while the load and delete buttons of the memo and binary pages
// write to the field at once. The file transfers need no editor page: they ask for a file, partly
// for fields too, and hand the work to the framework's export and import functions.
constexpr std::u16string_view kTextFilter = u"Textdatei (*.txt)|*.txt|alle Dateien (*.*)|*.*";
// A filter is a list of description and pattern pairs split by "|"; this one holds a single pair,
// the text filter above two.
constexpr std::u16string_view kAllFilter = u"alle Dateien (*.*)|*.*";

// An early return inside the body ends just that body. Memo also calls this outside a button
// handler, so that its clean-up still runs after a failed store.
void Run(const std::function<void()>& body) { zetgui::Guarded(body); }

// The open or save dialog. A saved name typed without extension gets the
// chosen filter's, else the default one (WithDefaultExtension).
zetgui::FileDialogResult AskFile(bool save, std::u16string_view title, std::u16string_view filter,
                                 std::u16string_view default_ext, std::u16string_view preset = {}) {
  // default_ext plays no part when opening; it is used below, for a save name alone.
  if (!save) {
    zetgui::OpenDialogRequest request;
    request.title = WideString(title);
    request.filter = WideString(filter);
    request.file_name = WideString(preset);
    return zetgui::FileDialogs()->OpenDialog(request);
  }
  zetgui::SaveDialogRequest request;
  request.title = WideString(title);
  request.filter = WideString(filter);
  request.file_name = WideString(preset);
  zetgui::FileDialogResult chosen = zetgui::FileDialogs()->SaveDialog(request);
  // A cancelled dialog is answered untouched, so callers must test accepted before they use
  // file_name. With the csv filter chosen, "list" comes back as "list.csv".
  if (chosen.accepted) {
    chosen.file_name = zetgui::WithDefaultExtension(chosen.file_name, filter, chosen.filter_index, default_ext);
  }
  return chosen;
}

// The file name is put in quotes before the message text: a.txt gives "a.txt" gesichert when
// GetTxt answers with the fallback passed here.
WideString SavedMessage(const WideString& file) { return u"\"" + file + u"\" " + GetTxt(u"i_save", u"gesichert"); }

WideString NotSavedMessage(const WideString& file) {
  return u"\"" + file + u"\" " + GetTxt(u"e_save_file", u"Datei kann nicht gesichert werden!");
}

// Takes off one leading dot at most: ".txt" gives "txt", while "txt" and an empty text stay as
// they are. FileExt is kept in this form.
WideString WithoutDot(WideString ext) {
  if (!ext.empty() && ext.front() == u'.') ext.erase(0, 1);
  return ext;
}

}  // namespace

// Memo, Image and Blob ask this once before their page opens and use the answer for the buttons;
// Memo and Image use it again before they store.
bool TdbTool::EditorWritable(TDataSet* dataset, std::u16string_view field, bool read_only) const {
  // The null test must stay ahead of the calls on the data set, and the field is looked up only in
  // an open one.
  if (read_only || dataset == nullptr || !dataset->Active() || !dataset->CanModify()) return false;
  const zetdb::TField* f = FindFld(dataset, field);
  // An unknown field counts as not writable, so a wrong field name gives a read-only page.
  return f != nullptr && !f->ReadOnly();
}

// ---- SQL page -------------------------------------------------------------------

QWidget* TdbTool::BuildSQL() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  sql_text_ = new QPlainTextEdit(page);
  sql_text_->setObjectName(QStringLiteral("mSQL"));
  layout->addWidget(sql_text_, 2);
  sql_grid_ = new zetgui::TDBGrid(page);
  sql_grid_->setObjectName(QStringLiteral("gSQL"));
  sql_grid_->SetReadOnly(true);
  // The grid stays hidden until a statement has delivered rows; SQL hides it again after the page
  // closes.
  sql_grid_->hide();
  layout->addWidget(sql_grid_, 3);
  sql_result_ = new QLabel(page);
  sql_result_->setObjectName(QStringLiteral("lSQLErgebnis"));
  layout->addWidget(sql_result_);
  auto* buttons = new QHBoxLayout;
  QPushButton* load = Button(page, "btSQLLaden", QStringLiteral("Laden.."));
  QPushButton* save = Button(page, "btSQLSpeichern", QStringLiteral("Speichern.."));
  sql_run_ = Button(page, "btSQLAusfuehren", QStringLiteral("Ausf\u00FChren"));
  QPushButton* ok = Button(page, "btSQLOk", QStringLiteral("OK"));
  QPushButton* cancel = Button(page, "btSQLAbbrechen", QStringLiteral("Abbrechen"));
  for (QPushButton* b : {load, save, sql_run_, ok, cancel}) buttons->addWidget(b);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(load, &QPushButton::clicked, this, [this] {
    Run([this] {
      const zetgui::FileDialogResult chosen = AskFile(false, {}, kTextFilter, u"txt");
      if (!chosen.accepted) return;
      WideString text;
      // Every line gets a line break, the last one too: the lines a and b become "a\nb\n". The
      // memo page joins its lines without the final break.
      for (const WideString& line : LoadTextLines(chosen.file_name)) text += line + WideString(u"\n");
      sql_text_->setPlainText(ToQString(text));
      Resu = true;
    });
  });
  connect(save, &QPushButton::clicked, this, [this] {
    Run([this] {
      const zetgui::FileDialogResult chosen = AskFile(true, u"Speichern", kTextFilter, u"txt");
      if (!chosen.accepted) return;
      SaveTextLines(chosen.file_name, SplitLines(SQLText()));
      ShowMsg(SavedMessage(chosen.file_name), u"i");
    });
  });
  connect(sql_run_, &QPushButton::clicked, this, [this] {
    // The shared pointer keeps the executor alive until the handler ends, even if another one is
    // installed meanwhile.
    std::shared_ptr<SqlExecutor> executor = InstalledSqlExecutor();
    if (!executor) return;
    try {
      // The statement runs before the old rows are let go, so a failing statement leaves the
      // previous result in the grid.
      SqlExecutor::Result result = executor->Execute(SQLText(), SQLDialect);
      // The source must let go of the old rows first, because the next assignment destroys the
      // data set it points to.
      sql_source_->SetDataSet(nullptr);
      sql_rows_ = std::move(result.rows);
      // No row set means the statement delivered none. The test is on sql_rows_, since result.rows
      // has just been moved from; result.rows_affected is still valid.
      if (sql_rows_ != nullptr) {
        sql_source_->SetDataSet(sql_rows_.get());
        sql_grid_->SetDataSource(sql_source_.get());
        sql_grid_->show();
        sql_result_->setText(ToQString(IntStr(sql_rows_->RecordCount()) + u" Datens\u00E4tze"));
      } else {
        sql_grid_->hide();
        // A count of 0 is shown as a count; a negative one means there is none to show, and the
        // label just says OK.
        sql_result_->setText(result.rows_affected >= 0
                                 ? ToQString(IntStr(result.rows_affected) + u" Datens\u00E4tze ge\u00E4ndert")
                                 : QStringLiteral("OK"));
      }
    } catch (const std::exception& e) {
      // The statement stays in the page to be mended.
      sql_result_->clear();
      ErrBox(ErrorText(e));
    }
  });
  connect(ok, &QPushButton::clicked, this, [this] {
    // Only the OK button sets Ok here; the cancel button closes through reject and leaves it
    // alone.
    Ok = true;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  return page;
}

// Reads the editor itself. SQL does not empty it on closing, so the caller can still fetch the
// edited statement afterwards.
WideString TdbTool::SQLText() const { return FromQString(sql_text_->toPlainText()); }

bool TdbTool::SQL(std::u16string_view text) {
  sql_text_->setPlainText(ToQString(text));
  // Checked at each opening, so an executor installed after the dialog was built still brings the
  // button up.
  sql_run_->setVisible(InstalledSqlExecutor() != nullptr);
  sql_result_->clear();
  ShowPages({"tabSQL"});
  // A result set lives as long as the page shows it.
  sql_grid_->SetDataSource(nullptr);
  sql_grid_->hide();
  // Grid and source are both detached before the rows are destroyed; the other order would leave
  // them pointing at a dead data set.
  sql_source_->SetDataSet(nullptr);
  sql_rows_.reset();
  return Resu;
}

// ---- memo page --------------------------------------------------------------------

QWidget* TdbTool::BuildMemo() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  memo_ = new zetgui::TDBMemo(page);
  memo_->setObjectName(QStringLiteral("mMemo"));
  // The memo is bound to dbx_ for good. Changing the data set of that source, and the field name
  // in Memo, is what moves it to other data.
  memo_->SetDataSource(dbx_.get());
  layout->addWidget(memo_, 1);
  // The control also changes its text when it loads a record. Such changes must not count as
  // typing, hence the test for focus or a modified link.
  connect(memo_, &QPlainTextEdit::textChanged, this, [this] {
    if (memo_->hasFocus() || memo_->Link().IsModified()) memo_changed_ = true;
  });
  auto* buttons = new QHBoxLayout;
  QPushButton* print = Button(page, "btMemoDruck", QStringLiteral("Drucken"));
  QPushButton* load = Button(page, "btMemoLaden", QStringLiteral("Laden.."));
  QPushButton* clear = Button(page, "btMemoLoeschen", QStringLiteral("L\u00F6schen"));
  QPushButton* save = Button(page, "btMemoSpeichern", QStringLiteral("Speichern.."));
  QPushButton* ok = Button(page, "btMemoOk", QStringLiteral("OK"));
  for (QPushButton* b : {print, load, clear, save, ok}) buttons->addWidget(b);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(print, &QPushButton::clicked, this, [this] {
    Run([this] {
      const std::vector<WideString> lines = SplitLines(FromQString(memo_->toPlainText()));
      // Printing starts only after the question with the line count has been confirmed.
      if (!ShowMsg(IntStr(static_cast<int64_t>(lines.size())) + u" Zeilen drucken?", u"?")) return;
      PrintLines(lines, u"Memo", u"a", 0, 8);
    });
  });
  connect(load, &QPushButton::clicked, this, [this] {
    Run([this] {
      TDataSet* ds = dbx_->DataSet();
      // The edit state is obtained before the file dialog, so nobody is asked for a file that a
      // refusing data set could not take.
      if (!DBCmd(ds, u"editadd", 0)) return;
      const zetgui::FileDialogResult chosen = AskFile(false, {}, kTextFilter, u"txt");
      if (!chosen.accepted) return;
      WideString text;
      const std::vector<WideString> lines = LoadTextLines(chosen.file_name);
      // The break goes in front of every line but the first: a and b become "a\nb", with no empty
      // line added at the end.
      for (size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? u"\n" : u"") + lines[i];
      zetgui::SetFieldText(memo_->Field(), ToQString(text));
      FileName = chosen.file_name;
      FileExt = WithoutDot(ExtractFileExt(chosen.file_name));
      // The field already holds the loaded text, so OK has nothing more to store unless something
      // is typed afterwards. The reset must follow SetFieldText, which can change the control's
      // text and set the flag.
      memo_changed_ = false;
      Resu = true;
    });
  });
  connect(clear, &QPushButton::clicked, this, [this] {
    Run([this] {
      // The confirmation is asked with No passed as the button argument, and nothing is touched
      // until it is answered with yes.
      if (!YesNo(GetTxt(u"q_delete", u"L\u00F6schen?"), TMsgDlgBtn::mbNo)) return;
      if (!DBCmd(dbx_->DataSet(), u"edit", 0)) return;
      memo_->Field()->Clear();
      // As after loading, the field is already up to date and a later OK need not write it again.
      memo_changed_ = false;
      Resu = true;
    });
  });
  connect(save, &QPushButton::clicked, this, [this] {
    Run([this] {
      // Suggests the file loaded last on this page; Memo empties FileName on opening, so before a
      // load there is no suggestion.
      const zetgui::FileDialogResult chosen = AskFile(true, u"Speichern", kTextFilter, u"txt", FileName);
      if (!chosen.accepted) return;
      SaveTextLines(chosen.file_name, SplitLines(FromQString(memo_->toPlainText())));
      ShowMsg(SavedMessage(chosen.file_name), u"i");
    });
  });
  connect(ok, &QPushButton::clicked, this, [this] {
    // Nothing is stored here: Memo does that once ShowPages has returned.
    Ok = true;
    accept();
  });
  return page;
}

bool TdbTool::Memo(TDataSet* dataset, std::u16string_view field, bool read_only) {
  // Must come first: the memo reaches its field through dbx_, which has to point at this data set
  // before the field name is set.
  Use(dataset);
  const bool writable = EditorWritable(dataset, field, read_only);
  FileName.clear();
  FileExt.clear();
  memo_->SetDataReadOnly(!writable);
  memo_->SetDataField(zet::WideToAnsi(field));
  // Valid only after SetDataField, as the memo looks the field up by that name.
  Fieldx = memo_->Field();
  // The name must match the one given to Button in BuildMemo, since the pointer found is used
  // straight away.
  findChild<QPushButton*>(QStringLiteral("btMemoLaden"))->setEnabled(writable);
  findChild<QPushButton*>(QStringLiteral("btMemoLoeschen"))->setEnabled(writable);
  // Reset after binding, so that a text change caused by showing the field's content does not
  // count as an edit.
  memo_changed_ = false;
  ShowPages({"tabMemo"});
  if (Ok && writable && memo_changed_ && memo_->Field() != nullptr) {
    Run([this] {
      // The text is taken before the data set goes into edit state, so what is stored does not
      // depend on how the control reacts to that change.
      const QString text = memo_->toPlainText();
      // A text of blanks alone empties the field instead of being stored as blanks.
      if (TrimText(FromQString(text)).empty()) {
        if (DBCmd(dbx_->DataSet(), u"edit", 0)) memo_->Field()->Clear();
      } else if (DBCmd(dbx_->DataSet(), u"edit", 0)) {
        zetgui::SetFieldText(memo_->Field(), text);
      }
      // An exception in the steps above skips this line, so a store that raised does not set Resu.
      Resu = true;
    });
  }
  // What was typed and not confirmed is given up; posting is the caller's.
  memo_->Link().Reset();
  // Unbinding the field keeps the memo from following this data set between two openings.
  memo_->SetDataField({});
  memo_->SetDataReadOnly(false);
  Fieldx = nullptr;
  return Resu;
}

// ---- picture page -----------------------------------------------------------------

QWidget* TdbTool::BuildImage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  image_area_ = new QScrollArea(page);
  image_view_ = new QLabel;
  image_view_->setObjectName(QStringLiteral("imgBild"));
  image_view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The scroll area takes ownership of the label, which is why the label is made without a parent.
  image_area_->setWidget(image_view_);
  image_area_->setWidgetResizable(false);
  layout->addWidget(image_area_, 1);
  image_name_ = new QLabel(page);
  image_name_->setObjectName(QStringLiteral("lBildName"));
  layout->addWidget(image_name_);
  auto* buttons = new QHBoxLayout;
  image_zoom_ = new QCheckBox(QStringLiteral("Zoom / Page"), page);
  image_zoom_->setObjectName(QStringLiteral("cbZoom"));
  image_convert_ = new QCheckBox(QStringLiteral("Convert -> jpg"), page);
  image_convert_->setObjectName(QStringLiteral("cbConvert"));
  QPushButton* load = Button(page, "btBildLaden", QStringLiteral("Laden.."));
  QPushButton* clear = Button(page, "btBildLoeschen", QStringLiteral("L\u00F6schen"));
  QPushButton* save = Button(page, "btBildSpeichern", QStringLiteral("Speichern.."));
  QPushButton* ok = Button(page, "btBildOk", QStringLiteral("OK"));
  QPushButton* cancel = Button(page, "btBildAbbrechen", QStringLiteral("Abbrechen"));
  buttons->addWidget(image_zoom_);
  buttons->addWidget(image_convert_);
  for (QPushButton* b : {load, clear, save, ok, cancel}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(image_zoom_, &QCheckBox::toggled, this, [this] { ShowPicture(); });
  connect(load, &QPushButton::clicked, this, [this] {
    Run([this] {
      const zetgui::FileDialogResult chosen =
          AskFile(false, {}, u"Bilder (*.jpg;*.jpeg;*.png;*.bmp;*.gif)|*.jpg;*.jpeg;*.png;*.bmp;*.gif|" + WideString(kAllFilter),
                  u"jpg");
      if (!chosen.accepted) return;
      // The file is decoded into a local picture first, so one that is no picture leaves picture_
      // and the display as they were.
      Picture loaded;
      // The shift is done in 64 bits: 1 << 31 gives 2147483648, which a 32-bit int cannot hold.
      if (!loaded.LoadFromBytes(zet::ReadWholeFile(zet::WideToUtf8(chosen.file_name), int64_t{1} << 31))) {
        ShowMsg(u"\"" + chosen.file_name + u"\" ist kein Bild", u"e");
        return;
      }
      picture_ = std::move(loaded);
      // Only the copy in memory has changed so far; Image writes it to the field after OK, and
      // cancelling leaves the field alone.
      picture_changed_ = true;
      FileName = chosen.file_name;
      FileExt = WithoutDot(ExtractFileExt(chosen.file_name));
      image_name_->setText(ToQString(chosen.file_name));
      ShowPicture();
    });
  });
  connect(clear, &QPushButton::clicked, this, [this] {
    picture_.Clear();
    // An emptied picture counts as a change too, so OK passes the empty picture on to the field.
    picture_changed_ = true;
    image_name_->clear();
    ShowPicture();
  });
  connect(save, &QPushButton::clicked, this, [this] {
    Run([this] {
      const zetgui::FileDialogResult chosen = AskFile(true, {}, u"JPEG-Grafikdatei (*.jpg)|*.jpg", u"jpg");
      if (!chosen.accepted) return;
      if (SavePicture(picture_, chosen.file_name)) {
        ShowMsg(SavedMessage(chosen.file_name), u"i");
      } else {
        ShowMsg(NotSavedMessage(chosen.file_name), u"e");
      }
    });
  });
  connect(ok, &QPushButton::clicked, this, [this] {
    Ok = true;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  return page;
}

void TdbTool::ShowPicture() {
  // With no image the label shrinks to one pixel; otherwise it would keep the last picture's size
  // and the scroll bars with it.
  if (picture_.image().isNull()) {
    image_view_->clear();
    image_view_->resize(1, 1);
    return;
  }
  QPixmap pixmap = QPixmap::fromImage(picture_.image());
  if (image_zoom_->isChecked()) {
    // Fits the whole picture into the visible area without distortion, enlarging small ones too:
    // in a 400 x 400 area, 800 x 600 becomes 400 x 300 and 100 x 50 becomes 400 x 200. Scaling
    // starts from picture_ each time, so toggling the zoom loses no quality.
    pixmap = pixmap.scaled(image_area_->viewport()->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  image_view_->setPixmap(pixmap);
  // The scroll area does not resize its widget, so the label has to be given the pixmap's size
  // here.
  image_view_->resize(pixmap.size());
}

bool TdbTool::Image(TDataSet* dataset, std::u16string_view field, std::u16string_view file, bool read_only) {
  Use(dataset);
  Picture picture;
  WideString type;
  // Content that cannot be loaded as a picture is shown on the binary page, with the same
  // arguments, and that page's answer is returned.
  if (!LoadFieldPicture(dataset, field, picture, type)) return Blob(dataset, field, file, read_only);
  const bool writable = EditorWritable(dataset, field, read_only);
  picture_ = std::move(picture);
  picture_changed_ = false;
  FileName = WideString(file);
  FileExt = type;
  Fieldx = FindFld(dataset, field);
  // Without a file name the label shows the picture's type instead; file serves as a name here and
  // is not read.
  image_name_->setText(ToQString(file.empty() ? type : WideString(file)));
  // Conversion must be asked for anew at each opening, so a tick from the last picture cannot
  // convert this one.
  image_convert_->setChecked(false);
  findChild<QPushButton*>(QStringLiteral("btBildLaden"))->setEnabled(writable);
  findChild<QPushButton*>(QStringLiteral("btBildLoeschen"))->setEnabled(writable);
  image_convert_->setEnabled(writable);
  ShowPicture();
  ShowPages({"tabImage"});
  // An empty picture has nothing to convert.
  const bool convert =
      image_convert_->isChecked() && !picture_.Empty() && picture_.kind() != Picture::Kind::kJpeg;
  // Without a change the field is not rewritten. An untouched PNG is stored after OK only if
  // conversion is ticked; an untouched JPEG is not stored even then, because it is already in the
  // target format.
  if (Ok && writable && (picture_changed_ || convert)) {
    if (image_convert_->isChecked() && !picture_.Empty() && !PictureToJpg(picture_, {}, 100)) {
      // Nothing is stored: a JPEG drawn from a picture that cannot be
      // drawn here would replace it with a blank one.
      ShowMsg(GetTxt(u"TdbTool.e_no_jpg", u"Das Bild kann nicht in JPEG umgewandelt werden; es bleibt, wie es ist."),
              u"e");
    } else {
      // A refused edit raises to the caller, as the store of a picture must
      // not fail unseen.
      DBCmd(dataset, u"editadd", 2);
      // The answer comes from the store itself, so closing with OK alone does not make Resu true.
      Resu = SaveFieldPicture(picture_, dataset, field);
    }
  }
  Fieldx = nullptr;
  return Resu;
}

// ---- binary page ------------------------------------------------------------------

QWidget* TdbTool::BuildBlob() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  blob_size_ = new QLabel(page);
  blob_size_->setObjectName(QStringLiteral("lBlobSize"));
  blob_file_ = new QLabel(page);
  blob_file_->setObjectName(QStringLiteral("lBlobDatei"));
  blob_type_ = new QLabel(page);
  blob_type_->setObjectName(QStringLiteral("lBlobTyp"));
  grid->addWidget(blob_size_, 0, 0);
  grid->addWidget(blob_type_, 0, 1);
  grid->addWidget(blob_file_, 1, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  QPushButton* load = Button(page, "btBlobLaden", QStringLiteral("Laden.."));
  QPushButton* clear = Button(page, "btBlobLoeschen", QStringLiteral("L\u00F6schen"));
  QPushButton* save = Button(page, "btBlobSpeichern", QStringLiteral("Speichern.."));
  QPushButton* ok = Button(page, "btBlobOk", QStringLiteral("OK"));
  for (QPushButton* b : {load, clear, save, ok}) buttons->addWidget(b);
  buttons->addStretch();
  grid->addLayout(buttons, 2, 0, 1, 2);
  connect(load, &QPushButton::clicked, this, [this] {
    Run([this] {
      // The handlers work on blob_dataset_ and blob_field_, which Blob sets before the page is
      // shown and which must stay valid while it is open.
      if (!DBCmd(blob_dataset_, u"editadd", 1)) return;
      const zetgui::FileDialogResult chosen = AskFile(false, {}, kAllFilter, {});
      if (!chosen.accepted) return;
      // The file goes into the field at once, not on OK; the names and Resu change only if that
      // succeeded.
      if (FileToBlob(blob_dataset_, blob_field_, chosen.file_name)) {
        FileName = chosen.file_name;
        FileExt = WithoutDot(ExtractFileExt(chosen.file_name));
        Resu = true;
      }
      // Also reached after a failed load, so the page shows the size the field really has.
      ShowBlobInfo();
    });
  });
  connect(clear, &QPushButton::clicked, this, [this] {
    Run([this] {
      if (!YesNo(GetTxt(u"q_delete", u"L\u00F6schen?"), TMsgDlgBtn::mbNo)) return;
      if (FileToBlob(blob_dataset_, blob_field_, {})) Resu = true;
      ShowBlobInfo();
    });
  });
  connect(save, &QPushButton::clicked, this, [this] {
    Run([this] {
      const zetgui::FileDialogResult chosen = AskFile(true, u"Speichern", kAllFilter, {}, FileName);
      if (!chosen.accepted) return;
      if (BlobToFile(blob_dataset_, blob_field_, chosen.file_name)) ShowMsg(SavedMessage(chosen.file_name), u"i");
    });
  });
  connect(ok, &QPushButton::clicked, this, [this] {
    Ok = true;
    accept();
  });
  return page;
}

void TdbTool::ShowBlobInfo() {
  // Size is read from the field each time, so the public member follows every load and delete on
  // this page.
  Size = BlobSize(blob_dataset_, blob_field_);
  // The format groups the digits by thousands and shows an empty field as 0: 1234567 appears as
  // 1.234.567 where the separator is a point.
  blob_size_->setText(ToQString(u"Size: " + zet::AnsiToWide(zet::FormatFloat("#,##0", static_cast<long double>(Size))) +
                                u" byte"));
  blob_file_->setText(ToQString(FileName));
  blob_type_->setText(ToQString(FileExt));
}

bool TdbTool::Blob(TDataSet* dataset, std::u16string_view field, std::u16string_view file, bool read_only) {
  Use(dataset);
  const bool writable = EditorWritable(dataset, field, read_only);
  blob_dataset_ = dataset;
  blob_field_ = WideString(field);
  Fieldx = FindFld(dataset, field);
  FileName = WideString(file);
  // A given file name decides the extension, "a.pdf" giving "pdf"; otherwise the type is taken
  // from the field's content.
  FileExt = !file.empty() ? WithoutDot(ExtractFileExt(file)) : WithoutDot(BlobType(dataset, field));
  findChild<QPushButton*>(QStringLiteral("btBlobLaden"))->setEnabled(writable);
  findChild<QPushButton*>(QStringLiteral("btBlobLoeschen"))->setEnabled(writable);
  ShowBlobInfo();
  ShowPages({"tabBlob"});
  // The data set belongs to the caller and may be gone before the next opening, so no pointer to
  // it is kept.
  blob_dataset_ = nullptr;
  Fieldx = nullptr;
  return Resu;
}

// ---- file transfers ----------------------------------------------------------------

WideString TdbTool::getSvFile(std::u16string_view default_ext, std::u16string_view filter) {
  const zetgui::FileDialogResult chosen = AskFile(true, {}, filter, default_ext);
  // An empty name means the dialog was cancelled; callers must test for it before writing.
  return chosen.accepted ? chosen.file_name : WideString();
}

int TdbTool::DBExport(TDataSet* dataset, std::u16string_view fields) {
  WideString chosen_fields;
  // The user picks from the fields offered by the caller. Cancelling here or in the file dialog
  // gives 0, which cannot be told from an export of no records.
  if (!selField(FldListText(dataset, fields), chosen_fields)) return 0;
  constexpr std::u16string_view kFilter =
      u"Textdatei (txt)|*.txt|Datei (csv)|*.csv|Excel (xls)|*.xls|HTML (htm)|*.htm|XML (xml)|*.xml";
  const zetgui::FileDialogResult chosen = AskFile(true, {}, kFilter, u"txt");
  if (!chosen.accepted) return 0;
  // A name typed without extension has taken the chosen filter's.
  const WideString file = chosen.file_name;
  // The qualified name is needed: inside this method a plain DBExport would find the member, which
  // takes two arguments. The chosen filter is not passed on, so just the file name's extension
  // carries that choice.
  const int count = zetfw::DBExport(dataset, file, chosen_fields, 0);
  ShowMsg(IntStr(count) + u" exportiert -> " + file, u"");
  return count;
}

int TdbTool::DBImport(TDataSet* dataset, std::u16string_view fields) {
  const zetgui::FileDialogResult chosen = AskFile(false, {}, u"Textdatei (txt,csv)|*.txt;*.csv", u"txt");
  if (!chosen.accepted) return 0;
  std::vector<WideString> lines = LoadTextLines(chosen.file_name);
  // The first line is read below as the header, so an empty file has to end here.
  if (lines.empty()) return 0;
  // Quotes are taken out of the header line only, so that the mapping page shows bare column
  // names: "Name";"City" becomes Name;City.
  lines[0] = DelAll(lines[0], u"\"");
  if (!selFields(lines[0], dataset, FldListText(dataset, fields))) return 0;
  // Cleared before the import, so that the list shown at the end holds no errors from an earlier
  // operation.
  DBMod().DBErrors.clear();
  // Fields holds the column mapping that selFields has just left there, so no other operation may
  // run in between.
  const int count = ImportText(lines, dataset, Fields, true);
  ShowMsg(IntStr(count) + u" importiert <- " + chosen.file_name, u"");
  if (!DBMod().DBErrors.empty()) Dok(DBMod().DBErrors);
  return 0;
}

void TdbTool::ExportToExcel(TDataSet* dataset, std::u16string_view fields) {
  if (dataset == nullptr || !dataset->Active()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Its destructor runs on every way out once the object exists: success, a cancelled file dialog
  // or an exception. Each step has its own try block, because a destructor must not throw during
  // unwinding and a failure in one step must not skip the others.
  struct Restore {
    TDataSet* ds;
    zetdb::TBookmark mark;
    ~Restore() {
      // Back to the first record, then to the remembered one; the user's
      // screen is never left in the middle of the export.
      try {
        ds->First();
      } catch (...) {
      }
      try {
        ds->EnableControls();
      } catch (...) {
      }
      try {
        if (!mark.empty()) ds->GotoBookmark(mark);
      } catch (...) {
      }
      QApplication::restoreOverrideCursor();
    }
  };
  // Bound controls would otherwise follow every record the export visits; EnableControls in
  // Restore is the counterpart.
  dataset->DisableControls();
  // An empty data set has no record to mark, so the bookmark stays empty and Restore skips the
  // jump back.
  Restore restore{dataset, dataset->IsEmpty() ? zetdb::TBookmark() : dataset->GetBookmark()};
  // Spreadsheet automation does not exist here: the spreadsheet file is
  // written instead.
  QApplication::restoreOverrideCursor();
  // The wait cursor is taken off for the file dialog and set again after it. Qt keeps override
  // cursors on a stack, so each set needs one restore; the last one is done by Restore.
  const WideString file = getSvFile(u"xls", u"Exceldatei (xls)|*.xls");
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The wait cursor is set again before this test, so that the restore in the destructor also has
  // its counterpart after a cancel.
  if (file.empty()) return;
  ExportXLS(dataset, file, fields, 0);
  ShowMsg(SavedMessage(file), u"i");
}

}  // namespace zetfw
