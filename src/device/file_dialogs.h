#pragma once
// The open and save dialogs as the core asks for them. The program installs a Qt
// implementation; tests install a scripted one. Without one every dialog is cancelled.
#include <string>

namespace platform {
class Window;
}

struct FileDialogRequest {
  bool save = false;               // save dialog, else open dialog
  std::string title;               // "Сохранить...", "Открыть..."
  std::string filter_name;         // shown name of the one filter
  std::string pattern;             // "*.ext"
  std::string folder;              // starting folder
  bool confirm_overwrite = false;  // ask before replacing an existing file
  bool hide_read_only = true;      // no "open as read-only" box
};

class IFileDialogs {
 public:
  virtual ~IFileDialogs() = default;
  // Shows the dialog owned by owner; true with the chosen path, false when cancelled.
  virtual bool Ask(platform::Window* owner, const FileDialogRequest& request, std::string& path) = 0;
};

// Installs the dialogs; returns the previous ones. nullptr: every dialog is cancelled.
IFileDialogs* SetFileDialogs(IFileDialogs* dialogs);
// Shows a dialog through the installed implementation; false when none is installed.
bool AskFilePath(platform::Window* owner, const FileDialogRequest& request, std::string& path);
