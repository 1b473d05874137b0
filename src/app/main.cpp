// Start-up: the one command-line switch, the settings profile and the main dialog, run
// modally. The Windows program's ActiveX, 3-D control and OLE initialisations have no
// counterpart here.
#include <QApplication>
#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "config/rm740_tree_root.h"
#include "module/kadm_tree_root.h"
#include "platform/qt/qt_platform.h"
#include "platform/system.h"
#include "ui/qt/qt_file_dialogs.h"
#include "ui/report_utils.h"

int main(int argc, char** argv) {
  platform::KeepLargeBlocksMapped();
  QApplication app(argc, argv);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  AskConfirmation = AskConfirmationFromArgs(args);
  // The profile lives under the maker's key "Brevalon" and the program file's name; the
  // program folder is the folder of the program file (platform::ProgramFolder).
  platform::qt::InstallQtPlatform(app);
  // Qt's own dialogs and buttons speak Russian as the rest of the program does.
  platform::qt::InstallQtTranslation(app);
  ui::InstallQtFileDialogs();
  InstallRm740TreeRoot();
  InstallKadmTreeRoot();
  CMainDialogRunner runner;
  runner.RunMainDialog();
  return 0;
}
