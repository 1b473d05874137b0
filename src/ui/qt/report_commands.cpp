#include "ui/qt/report_commands.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextBrowser>
#include <QTextDocument>

#include <sys/stat.h>

#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "platform/system.h"
#include "platform/text1251.h"
#include "ui/qt/file_choosers.h"
#include "ui/report_utils.h"

namespace {

constexpr const char* kFileSection = "Settings\\File";

bool HasDocument(QTextBrowser* view) { return view && view->document() && !view->document()->isEmpty(); }

// The printer settings live as long as the program, as the spooler's settings do.
QPrinter& ReportPrinter() {
  static QPrinter printer(QPrinter::HighResolution);
  return printer;
}

}  // namespace

std::string ChooseReportPath(QWidget* parent, ui::SaveFileRequest request, const std::string& ext) {
  // The question is asked here, about the path that is written after the extension is
  // forced, not by the dialog about the name as typed.
  request.confirmOverwrite = false;
  const QString chosen = ui::ChooseSaveFile(parent, request);
  if (chosen.isEmpty()) return std::string();
  const std::string path = ReplaceFileExtension(chosen.toStdString(), ext);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    const std::string question = "Файл \"" + path + "\" уже существует.\nЗаменить его?";
    if (platform::MessageBox(platform::MainWindow(), question, "Сохранить...", platform::Icon::Warning,
                             platform::Buttons::YesNo) != platform::Answer::Yes)
      return std::string();
  }
  return path;
}

bool SaveReportAs(const std::string& reportText, QWidget* parent) {
  platform::Profile& profile = platform::GetProfile();
  const std::string last = profile.GetString(kFileSection, "SaveReportPath", "");
  ui::SaveFileRequest request;
  request.title = QString::fromUtf8("Сохранить...");
  request.folder = QString::fromStdString(last.empty() ? platform::ProgramFolder() : last);
  request.filterName = QString::fromUtf8("Отчеты (*.xls)");
  request.pattern = "*.xls";
  const std::string path = ChooseReportPath(parent, request, ".xls");
  if (path.empty()) return false;
  const bool ok = WriteFileReplacing(path, text1251::FromUtf8(reportText));
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos)
    profile.WriteString(kFileSection, "SaveReportPath", slash == 0 ? "/" : path.substr(0, slash));
  return ok;
}

void BrowserPrint(QTextBrowser* view) {
  if (!HasDocument(view)) return;
  QPrintDialog dialog(&ReportPrinter(), view);
  if (dialog.exec() == QDialog::Accepted) view->document()->print(&ReportPrinter());
}

void BrowserPrintPreview(QTextBrowser* view) {
  if (!HasDocument(view)) return;
  QPrintPreviewDialog dialog(&ReportPrinter(), view);
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, view,
                   [view](QPrinter* printer) { view->document()->print(printer); });
  dialog.exec();
}

void BrowserPageSetup(QTextBrowser* view) {
  if (!HasDocument(view)) return;
  QPageSetupDialog dialog(&ReportPrinter(), view);
  dialog.exec();
}
