/*
 * Asks for a save path or a folder, through an installed chooser if there is one and otherwise
 * through Qt's dialog. Each setter swaps the stored chooser and hands back the previous one, so a
 * caller can restore it afterwards.
 */
#include "ui/qt/file_choosers.h"

#include <QDir>
#include <QFileDialog>

namespace ui {
namespace {

// The function-local static is built on first call, so use during static initialisation elsewhere
// finds it ready.
SaveFileChooser& SaveHook() {
  static SaveFileChooser hook;
  return hook;
}

FolderChooser& FolderHook() {
  static FolderChooser hook;
  return hook;
}

}  // namespace

QString ChooseSaveFile(QWidget* parent, const SaveFileRequest& request) {
  if (SaveHook()) return SaveHook()(parent, request);
  // The filter name carries its pattern in brackets, which is how Qt reads a filter.
  QFileDialog dialog(parent, request.title, request.folder);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({request.filterName});
  // Qt's option is the negative of the request's flag, hence the inversion.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

QString ChooseFolder(QWidget* parent, const QString& title) {
  if (FolderHook()) return FolderHook()(parent, title);
  return QFileDialog::getExistingDirectory(parent, title, QDir::homePath(), QFileDialog::ShowDirsOnly);
}

SaveFileChooser SetSaveFileChooser(SaveFileChooser chooser) {
  SaveFileChooser old = SaveHook();
  SaveHook() = std::move(chooser);
  return old;
}

FolderChooser SetFolderChooser(FolderChooser chooser) {
  FolderChooser old = FolderHook();
  FolderHook() = std::move(chooser);
  return old;
}

}  // namespace ui
