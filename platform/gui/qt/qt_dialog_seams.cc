#include "platform/gui/qt/qt_dialog_seams.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

#include "platform/gui/qt/qt_text.h"

namespace zetgui {

QStringList QtNameFilters(std::u16string_view filter) {
  QStringList out;
  for (const FileFilterEntry& entry : ParseFileFilter(filter)) {
    QStringList patterns;
    for (const std::u16string& p : entry.patterns) patterns << ToQString(p);
    out << ToQString(entry.description) + QStringLiteral(" (") + patterns.join(QChar(u' ')) + QChar(u')');
  }
  return out;
}

FileDialogResult QtFileDialogSeam::Execute(const FileDialogRequest& request) {
  QWidget* owner = QApplication::activeModalWidget();
  if (owner == nullptr) owner = QApplication::activeWindow();
  QFileDialog dialog(owner);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  const bool save = request.kind == FileDialogRequest::Kind::kSave;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save || !request.must_exist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (save && !request.overwrite_prompt) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (!request.title.empty()) dialog.setWindowTitle(ToQString(request.title));
  const QStringList filters = QtNameFilters(request.filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    const int index = request.filter_index >= 1 && request.filter_index <= filters.size() ? request.filter_index : 1;
    dialog.selectNameFilter(filters.at(index - 1));
  }
  if (!request.file_name.empty()) {
    const QFileInfo preset(ToQString(request.file_name));
    if (preset.isDir()) {
      dialog.setDirectory(preset.absoluteFilePath());
    } else {
      if (!preset.path().isEmpty() && preset.path() != QStringLiteral(".")) dialog.setDirectory(preset.path());
      dialog.selectFile(preset.fileName());
    }
  }
  FileDialogResult result;
  result.filter_index = request.filter_index;
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return result;
  result.filter_index = std::max(1, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1);
  QString name = dialog.selectedFiles().front();
  if (QFileInfo(name).suffix().isEmpty()) {
    std::u16string ext = FilterExtension(request.filter, result.filter_index);
    if (ext.empty()) ext = request.default_ext;
    if (!ext.empty()) name += QChar(u'.') + ToQString(ext);
  }
  result.accepted = true;
  result.file_name = FromQString(name);
  return result;
}

std::u16string QtClipboardSeam::GetText() { return FromQString(QGuiApplication::clipboard()->text()); }

void QtClipboardSeam::SetText(std::u16string_view text) { QGuiApplication::clipboard()->setText(ToQString(text)); }

}  // namespace zetgui
