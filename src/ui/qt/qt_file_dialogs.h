#pragma once
// The configuration file's open and save dialogs on Qt.
#include "device/file_dialogs.h"

namespace ui {

class QtFileDialogs : public IFileDialogs {
 public:
  bool Ask(platform::Window* owner, const FileDialogRequest& request, std::string& path) override;
};

// Installs the Qt dialogs for the whole program.
void InstallQtFileDialogs();

}  // namespace ui
