/*
 * Runs the Qt file dialog for real and answers it from a timer, since Ask() does not return until
 * the dialog is closed. The answer must therefore be scheduled before each Ask(); it copies out
 * what the dialog shows, then accepts or cancels it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include "ui/qt/qt_file_dialogs.h"

namespace {

// Answers the next file dialog: checks what it shows, then types the name and accepts,
// or cancels when name is empty.
void AnswerNextDialog(const QString& name, QString* title, QString* filter, QString* folder) {
  // The lambda keeps the three output pointers, so the strings must outlive the dialog.
  QTimer::singleShot(50, [=] {
    QFileDialog* d = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<QFileDialog*>(w); f && f->isVisible()) d = f;
    // Tries again every 50 ms, with no limit.
    if (!d) {  // not up yet
      AnswerNextDialog(name, title, filter, folder);
      return;
    }
    *title = d->windowTitle();
    *filter = d->nameFilters().join(";");
    *folder = d->directory().absolutePath();
    if (name.isEmpty()) {
      d->reject();
      return;
    }
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    if (!edit) {
      // Rejecting lets Ask() return, so the test fails instead of hanging.
      ADD_FAILURE() << "no file name edit";
      d->reject();
      return;
    }
    edit->setText(name);  // typed as a person would
    QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
  });
}

TEST(QtFileDialogs, SaveAndOpenShowTheRequestAndReturnThePath) {
  QTemporaryDir dir;
  ui::QtFileDialogs dialogs;
  FileDialogRequest r;
  r.save = true;
  r.title = "Сохранить...";
  r.filter_name = "Настройки РМ-740(ГЛВ) (*.rm740glvbin)";
  r.pattern = "*.rm740glvbin";
  r.folder = dir.path().toStdString();
  QString title, filter, folder;
  // The widget search and the "fileNameEdit" name work only with Qt's own dialog.
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  AnswerNextDialog("узел.rm740glvbin", &title, &filter, &folder);
  std::string path;
  ASSERT_TRUE(dialogs.Ask(nullptr, r, path));
  EXPECT_EQ(QString::fromStdString(path), dir.filePath("узел.rm740glvbin"));
  EXPECT_EQ(title, "Сохранить...");
  EXPECT_EQ(filter, "Настройки РМ-740(ГЛВ) (*.rm740glvbin)");
  EXPECT_EQ(folder, dir.path());

  r.save = false;
  r.title = "Открыть...";
  AnswerNextDialog(QString(), &title, &filter, &folder);
  // A cancelled dialog must leave the caller's path alone.
  path = "unchanged";
  EXPECT_FALSE(dialogs.Ask(nullptr, r, path));
  EXPECT_EQ(path, "unchanged");
  EXPECT_EQ(title, "Открыть...");
}

}  // namespace
