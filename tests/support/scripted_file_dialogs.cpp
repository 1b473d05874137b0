/*
 * Takes the place of the program's file dialogs while it lives, answering each request with the
 * next queued path or cancel, and restores the former object on destruction, so nested instances
 * must end in reverse order.
 */
#include "support/scripted_file_dialogs.h"

namespace testing_support {

ScriptedFileDialogs::ScriptedFileDialogs() { previous_ = SetFileDialogs(this); }

ScriptedFileDialogs::~ScriptedFileDialogs() { SetFileDialogs(previous_); }

bool ScriptedFileDialogs::Ask(platform::Window*, const FileDialogRequest& request, std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(request);
  // The request is already recorded here, so a dialog nobody scripted still appears in Requests().
  if (script_.empty()) return false;
  auto answer = script_.front();
  script_.pop_front();
  if (!answer) return false;
  path = *answer;
  return true;
}

void ScriptedFileDialogs::Choose(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.push_back(path);
}

void ScriptedFileDialogs::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.push_back(std::nullopt);
}

std::vector<FileDialogRequest> ScriptedFileDialogs::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

}  // namespace testing_support
