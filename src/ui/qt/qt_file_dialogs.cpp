/*
 * Answers a file request with a modal Qt dialog and installs one shared dialog object for the
 * program.
 */
#include "ui/qt/qt_file_dialogs.h"

#include <QFileDialog>

#include "platform/qt/qt_platform.h"
#include "platform/window.h"

namespace ui {

bool QtFileDialogs::Ask(platform::Window* owner, const FileDialogRequest& r, std::string& path) {
  QFileDialog dialog(platform::qt::WidgetOf(owner ? owner : platform::MainWindow()),
                     QString::fromStdString(r.title), QString::fromStdString(r.folder));
  dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(QString::fromStdString(r.filter_name));
  // Qt's option is the negative of the request's flag, hence the inversion.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !r.confirm_overwrite);
  dialog.setOption(QFileDialog::ReadOnly, false);
  // On Cancel or an empty selection path keeps its former value.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = dialog.selectedFiles().first().toStdString();
  return true;
}

void InstallQtFileDialogs() {
  // Static because SetFileDialogs gets its address, which must outlive this call.
  static QtFileDialogs dialogs;
  SetFileDialogs(&dialogs);
}

}  // namespace ui
