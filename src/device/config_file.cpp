/*
 * Moves a controller configuration between memory and a fixed-size file, using descriptor calls
 * whose errno is copied early and turned into a message box. The save and open commands read a
 * remembered folder from the profile, show a dialog, pass the chosen path to the writer or reader,
 * then store its folder again. The reader fills a scratch image, so the live one changes between
 * the two host notifications and in one copy. The backup takes the same writing path without a
 * dialog.
 */
#include "device/config_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "device/config_image.h"
#include "device/file_dialogs.h"
#include "device/image_host.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "platform/window.h"
#include "common/helpers.h"

// The file length is built from one constant and the image copies use the other; if they differed,
// the copy in ReadConfigFile could run past the bytes read.
static_assert(kConfigFileImageSize == kConfigImageSize);

namespace {

constexpr char kErrorTitle[] = "Ошибка";

std::string IntText(long long v) { return std::to_string(v); }

void ShowError(const std::string& text) {
  platform::MessageBox(platform::MainWindow(), text, kErrorTitle, platform::Icon::Error);
}

// A read-only file system counts as denied access too, since choosing another folder helps there
// just as well.
bool IsAccessDenied(int code) { return code == EACCES || code == EPERM || code == EROFS; }

void ReportWriteFailure(const std::string& path, int code) {
  if (IsAccessDenied(code)) {
    ShowError("Ошибка при сохранении конфигурации! Доступ к изменению папки \"" + path +
              "\" ограничен! Возможно, это ограничение связано с локальной политикой безопасности. "
              "Рекомендуется задать другой каталог для хранения служебной информации (меню "
              "Настройки-Параметры)!");
  } else {
    ShowError("Ошибка при сохранении конфигурации (код " + IntText(code) + ")!");
    ShowSystemError(code, false);
  }
}

void ReportReadFailure(int code) {
  ShowError("Ошибка при чтении конфигурации (код " + IntText(code) + ")!");
  ShowSystemError(code, false);
}

// The permissions a newly created file gets: 0666 less the process's umask.
mode_t NewFileMode() {
  // Stays in force when /proc cannot be read or has no such line, giving new files 0644.
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The mask is taken from /proc because umask() can report it only by setting a new one, which
    // would briefly affect files created by other threads.
    if (line.rfind("Umask:", 0) == 0) {
      // The digits are octal and strtoul skips the blank before them: 0022 gives 0666 & ~0022 =
      // 0644.
      mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
      break;
    }
  }
  return static_cast<mode_t>(0666 & ~mask);
}

// One write may accept only part of the data, so this loops until nothing is left. On false, errno
// holds the cause for the caller.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A zero return sets no errno, so a code is supplied here; otherwise the caller would report a
    // stale one.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads up to size bytes; returns the number read or -1 with errno set.
ssize_t ReadUpTo(int fd, uint8_t* data, size_t size) {
  size_t total = 0;
  while (total < size) {
    ssize_t n = ::read(fd, data + total, size - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // End of file is not an error here; the caller sees the short count and decides.
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(total);
}

FileDialogRequest ConfigDialogRequest(bool save, const std::string& folder) {
  FileDialogRequest r;
  r.save = save;
  r.title = save ? "Сохранить..." : "Открыть...";
  r.filter_name = std::string("Настройки ") + kRm740DeviceName + " (*." + kConfigFileExtension + ")";
  r.pattern = std::string("*.") + kConfigFileExtension;
  r.folder = folder;
  r.confirm_overwrite = save;
  r.hide_read_only = true;
  return r;
}

}  // namespace

ConfigFileHeader MakeConfigFileHeader(uint32_t device_type) {
  ConfigFileHeader h;
  h.device_type = device_type;
  return h;
}

void StampConfigFileHeader(ConfigFileHeader& header, const platform::LocalTime& now) {
  const uint32_t type = header.device_type;
  // Resetting the whole struct clears old reserved bytes, so the type has to be saved first.
  header = ConfigFileHeader();
  header.device_type = type;
  // The list order is the order on disk, with the day of the week before the day of the month.
  const int fields[8] = {now.year, now.month,  now.day_of_week, now.day,
                         now.hour, now.minute, now.second,      now.millisecond};
  for (int i = 0; i < 8; ++i) header.saved_at[i] = static_cast<uint16_t>(fields[i]);
  header.version = kConfigFileVersion;
}

// The image must hold kConfigImageSize bytes. The caller's header is stamped once the temporary
// file exists, even if a later step fails.
bool WriteConfigFile(const std::string& path, ConfigFileHeader& header, const uint8_t* image) {
  std::string folder = platform::FolderOfPath(path);
  std::string base = path.substr(folder.empty() ? 0 : path.rfind(platform::kPathSeparator) + 1);
  // The temporary file shares the target's folder because rename cannot cross file systems. For
  // folder "/a" and name "b" the template is "/a/.b.XXXXXX"; the root folder gets no second slash.
  std::string tmpl = (folder.empty() ? std::string(".") : folder) +
                     (folder == "/" ? "" : "/") + "." + base + ".XXXXXX";
  // mkostemp replaces the X characters in place, so it needs a writable, NUL-terminated buffer,
  // which afterwards holds the real name for rename and unlink.
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');

  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    ReportWriteFailure(path, errno);
    return false;
  }
  StampConfigFileHeader(header, platform::Now());

  // A replaced file keeps its permissions; a new one gets those of any new file.
  struct stat old {};
  const mode_t mode =
      ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : NewFileMode();
  int code = 0;
  // The chain stops at the first failure, so errno belongs to that step. fchmod is needed because
  // mkostemp creates the file as 0600, and fsync comes before the rename so that the final name
  // does not point at data still waiting to be written.
  if (::fchmod(fd, mode) != 0 ||
      !WriteAll(fd, reinterpret_cast<const uint8_t*>(&header), sizeof(header)) ||
      !WriteAll(fd, image, kConfigImageSize) || ::fsync(fd) != 0) {
    code = errno;
  }
  // close can report a delayed write error, but an earlier code takes precedence.
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code == 0 && ::rename(name.data(), path.c_str()) != 0) code = errno;
  if (code != 0) {
    ::unlink(name.data());
    ReportWriteFailure(path, code);
    return false;
  }
  return true;
}

bool ReadConfigFile(const std::string& path, ConfigFileHeader& header, uint8_t* image) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the file type test below
  // then rejects it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    int code = errno;
    if (code == ENOENT || code == ENOTDIR) return false;
    ReportReadFailure(code);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int code = errno;
    ::close(fd);
    ReportReadFailure(code);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    // fstat succeeded, so errno says nothing useful and a fitting code is chosen by hand.
    ReportReadFailure(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return false;
  }
  // At most this many bytes are read, so a longer file is accepted and its tail ignored.
  std::vector<uint8_t> bytes(kConfigFileSize);
  ssize_t got = ReadUpTo(fd, bytes.data(), bytes.size());
  // Copied before close, which may overwrite errno.
  int code = got < 0 ? errno : 0;
  ::close(fd);
  if (got < 0) {
    ReportReadFailure(code);
    return false;
  }
  if (static_cast<size_t>(got) < kConfigFileSize) {
    ShowError("Ошибка при чтении конфигурации! Файл \"" + path +
              "\" не является файлом конфигурации: его длина " + IntText(got) +
              " байт, а должна быть не меньше " + IntText(kConfigFileSize) + " байт.");
    return false;
  }
  ConfigFileHeader h;
  std::memcpy(&h, bytes.data(), sizeof(h));
  if (h.device_type != kRm740DeviceType) {
    ShowError("Ошибка при чтении конфигурации! Файл \"" + path +
              "\" не является файлом конфигурации " + kRm740DeviceName + " (тип устройства " +
              IntText(h.device_type) + ").");
    return false;
  }
  // First write to the caller's memory; any new check belongs above this point.
  header = h;
  std::memcpy(image, bytes.data() + kConfigFileHeaderSize, kConfigImageSize);
  return true;
}

std::string ReplaceConfigFileExtension(const std::string& path, const std::string& extension) {
  auto slash = path.rfind(platform::kPathSeparator);
  // An empty extension would match at position 0 forever in the loop below.
  if (slash == std::string::npos || extension.empty()) return path;
  std::string name = path.substr(slash + 1);
  // Each search restarts at the beginning because an erase can join the pieces into a new match:
  // with ".x", "a..xx" becomes "a.x", then "a", and the result ends as "a.x".
  for (auto pos = name.find(extension); pos != std::string::npos; pos = name.find(extension))
    name.erase(pos, extension.size());
  return path.substr(0, slash + 1) + name + extension;
}

bool SaveConfigFile(const uint8_t* image) {
  platform::Profile& profile = platform::GetProfile();
  std::string folder = platform::StartFolder(profile.GetString(kFileSettingsSection, kSavePathValue, ""));
  std::string chosen;
  if (!AskFilePath(platform::MainWindow(), ConfigDialogRequest(true, folder), chosen)) return false;
  std::string path = ReplaceConfigFileExtension(chosen, std::string(".") + kConfigFileExtension);
  ConfigFileHeader header = MakeConfigFileHeader(kRm740DeviceType);
  bool ok = WriteConfigFile(path, header, image);
  // Remembered even when writing failed; a cancelled dialog returns earlier and leaves the old
  // value.
  profile.WriteString(kFileSettingsSection, kSavePathValue, platform::FolderOfPath(chosen));
  return ok;
}

bool OpenConfigFile(uint8_t* image, IConfigImageHost& host) {
  platform::Profile& profile = platform::GetProfile();
  std::string folder = platform::StartFolder(profile.GetString(kFileSettingsSection, kOpenPathValue, ""));
  std::string chosen;
  if (!AskFilePath(platform::MainWindow(), ConfigDialogRequest(false, folder), chosen)) return false;
  ConfigFileHeader header;
  // Reading and packing happen here, so a failed read leaves the live image alone and sends the
  // host no notifications.
  std::vector<uint8_t> scratch(kConfigImageSize, 0);
  bool ok = ReadConfigFile(chosen, header, scratch.data());
  if (ok) {
    PackImage(scratch.data());
    host.BeforeImageReplaced();
    std::memcpy(image, scratch.data(), kConfigImageSize);
    host.AfterImageReplaced();
  }
  profile.WriteString(kFileSettingsSection, kOpenPathValue, platform::FolderOfPath(chosen));
  return ok;
}

bool SaveBackup(const uint8_t* image, platform::Window* owner, const std::string& service_folder) {
  if (!owner) return false;
  std::string folder = service_folder;
  while (folder.size() > 1 && folder.back() == platform::kPathSeparator) folder.pop_back();
  // Trailing separators are already stripped, so "/srv//" gives "/srv/RM740.bak", while "/" stays
  // as it is and gets no second slash.
  std::string path = folder + (folder == "/" ? "" : "/") + kBackupFileName;
  ConfigFileHeader header = MakeConfigFileHeader(kRm740DeviceType);
  return WriteConfigFile(path, header, image);
}
