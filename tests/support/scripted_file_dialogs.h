#pragma once
// Answers the open and save dialogs from a script and records what was asked; installs
// itself for its lifetime.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/file_dialogs.h"

namespace testing_support {

class ScriptedFileDialogs : public IFileDialogs {
 public:
  ScriptedFileDialogs();
  ~ScriptedFileDialogs() override;

  bool Ask(platform::Window* owner, const FileDialogRequest& request, std::string& path) override;

  // The next dialog chooses path.
  void Choose(const std::string& path);
  // The next dialog is cancelled.
  void Cancel();
  // What was asked, in order. With an empty script a dialog is cancelled.
  std::vector<FileDialogRequest> Requests() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::optional<std::string>> script_;
  std::vector<FileDialogRequest> requests_;
  IFileDialogs* previous_ = nullptr;
};

}  // namespace testing_support
