#pragma once
// The file and folder choosers of the program's save commands and folder settings.
// Tests replace them to answer without a dialog.
#include <QString>
#include <functional>

class QWidget;

namespace ui {

struct SaveFileRequest {
  QString title;
  QString folder;      // initial folder
  QString filterName;  // e.g. "Текстовые файлы (*.txt)"
  QString pattern;     // e.g. "*.txt"
  QString fileName;    // initial file name; empty for none
  bool confirmOverwrite = true;  // the dialog asks before it chooses an existing file
};

// Returns the chosen path, or an empty string for Cancel.
using SaveFileChooser = std::function<QString(QWidget* parent, const SaveFileRequest& request)>;
using FolderChooser = std::function<QString(QWidget* parent, const QString& title)>;

QString ChooseSaveFile(QWidget* parent, const SaveFileRequest& request);
QString ChooseFolder(QWidget* parent, const QString& title);

// Installs a chooser; an empty function restores the real dialog. Returns the previous one.
SaveFileChooser SetSaveFileChooser(SaveFileChooser chooser);
FolderChooser SetFolderChooser(FolderChooser chooser);

}  // namespace ui
