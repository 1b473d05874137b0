/*
 * Forwards file dialog requests to one installed implementation, held in an atomic pointer so that
 * installing and asking may happen on different threads.
 */
#include "device/file_dialogs.h"

#include <atomic>

namespace {
std::atomic<IFileDialogs*> g_dialogs{nullptr};
}  // namespace

IFileDialogs* SetFileDialogs(IFileDialogs* dialogs) { return g_dialogs.exchange(dialogs); }

bool AskFilePath(platform::Window* owner, const FileDialogRequest& request, std::string& path) {
  IFileDialogs* d = g_dialogs.load();
  if (!d) return false;
  return d->Ask(owner, request, path);
}
