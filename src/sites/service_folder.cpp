/*
 * Works out where the service files live and gets that place ready. ServiceFolder picks the base
 * folder from the two settings, and both the database path and the check build on it, so they
 * agree on the location. A folder the user chose must already exist, while the default one is
 * created; the subfolder is created in both cases.
 */
#include "sites/service_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/message_box.h"
#include "platform/system.h"
#include "platform/window.h"
#include "common/helpers.h"

// "/" and "///" count as the root; "" and "/home" do not.
bool IsFileSystemRoot(const std::string& path) {
  return !path.empty() && path.find_first_not_of('/') == std::string::npos;
}

bool IsUsableFolder(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder passes. The root test decides only when
  // stat fails.
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  return IsFileSystemRoot(path);
}

std::string ServiceFolder(bool useWorkFolder, const std::string& workFolderPath) {
  return useWorkFolder ? platform::UserDataFolder() : workFolderPath;
}

namespace {

// Avoids a doubled separator: "/" and "NodeBase" give "/NodeBase".
std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

std::string NodeBasePath(bool useWorkFolder, const std::string& workFolderPath) {
  return Join(Join(ServiceFolder(useWorkFolder, workFolderPath), "NodeBase"), "NodeBase.dat");
}

bool CheckServiceFolder(bool useWorkFolder, const std::string& workFolderPath, bool quiet, bool& folderOk) {
  folderOk = false;
  const std::string folder = ServiceFolder(useWorkFolder, workFolderPath);
  auto show = [&](const std::string& text, const char* title, platform::Icon icon) {
    if (!quiet) platform::MessageBox(platform::MainWindow(), text, title, icon);
  };
  if (!useWorkFolder) {
    struct stat st {};
    const bool exists = ::stat(folder.c_str(), &st) == 0;
    if (!exists && !IsFileSystemRoot(folder)) {
      show("Указанная папка \"" + folder + "\" для сохранения служебной информации не найдена!", "Информация",
           platform::Icon::Information);
      return false;
    }
    if (exists && !S_ISDIR(st.st_mode)) {
      show("Указанная папка \"" + folder + "\" для сохранения служебной информации не найдена!!", "Информация",
           platform::Icon::Information);
      return false;
    }
  }
  // The default folder is made when missing (the first start, or removed since).
  if (useWorkFolder && !platform::MakeFolders(folder)) {
    // errno is read at once, before building or showing the message can overwrite it.
    const std::string reason = ShowSystemError(errno, true);
    show("Невозможно создать папку настроек \"" + folder + "\"!\r\n(" + reason + ")!", "Ошибка",
         platform::Icon::Error);
    return false;
  }
  const std::string sub = Join(folder, "NodeBase");
  struct stat st {};
  const bool isDir = ::stat(sub.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  // A plain file with this name makes mkdir fail, so that case ends in the error message as well.
  if (!isDir && ::mkdir(sub.c_str(), 0777) != 0) {
    const std::string reason = ShowSystemError(errno, true);
    show("Невозможно создать папку настроек \"" + sub + "\"!\r\n(" + reason + ")!", "Ошибка",
         platform::Icon::Error);
    return false;
  }
  folderOk = true;
  return true;
}
