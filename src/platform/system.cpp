/*
 * Offers clocks, folder lookups, a beep and temporary files as plain functions over the operating
 * system. The beep, the data folder and the documents folder can be overridden at run time; each
 * override is a global with its own mutex, and a hook is copied under the lock but called after
 * its release. Without an override the folders come from environment variables and the program's
 * own path. TempFile owns a file on disk from Create to its destructor.
 */
#include "platform/system.h"

#include <sys/stat.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace platform {
namespace {
std::mutex g_beep_mutex;
std::function<void(unsigned, unsigned)> g_beep;
std::mutex g_data_mutex;
std::string g_data_folder;
std::mutex g_documents_mutex;
std::function<std::string()> g_documents;

// Strips repeated slashes but keeps the root: "/a//" gives "/a", and "//" gives "/".
std::string WithoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  // A missing or relative HOME is ignored and the root stands in for it.
  return home && *home == '/' ? WithoutTrailingSlash(home) : std::string("/");
}
}  // namespace

LocalTime Now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  LocalTime lt;
  // tm counts years from 1900 and months from 0, so 124 and 0 mean January 2024.
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.day_of_week = tm.tm_wday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  // Comes from the same clock reading as the seconds above, so both belong to one instant.
  lt.millisecond = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return lt;
}

uint64_t TickCountMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Beep(unsigned frequency_hz, unsigned duration_ms) {
  std::function<void(unsigned, unsigned)> hook;
  {
    // Running a copy outside the lock lets a hook call SetBeepHook itself without deadlock, and a
    // slow beep does not hold up other threads.
    std::lock_guard<std::mutex> lock(g_beep_mutex);
    hook = g_beep;
  }
  if (hook) hook(frequency_hz, duration_ms);
}

void KeepLargeBlocksMapped() {
#if defined(__GLIBC__)
  // Setting the bound fixes it: the C library no longer moves it.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void SetBeepHook(std::function<void(unsigned, unsigned)> hook) {
  std::lock_guard<std::mutex> lock(g_beep_mutex);
  g_beep = std::move(hook);
}

std::string ProgramFolder() {
  char buf[4096];
  // readlink writes no terminator, so the string below is built from the length n.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<size_t>(n));
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For a program in the root, substr(0, 0) would give an empty name.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string UserDataFolder() {
  {
    std::lock_guard<std::mutex> lock(g_data_mutex);
    if (!g_data_folder.empty()) return g_data_folder;
  }
  std::string base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // The string from TempFolder lives to the end of this expression, so its c_str() stays valid
    // while it is copied.
    base = std::string(home && *home ? home : TempFolder().c_str()) + "/.local/share";
  }
  std::string program = "rm740service";
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n > 0) {
    const std::string path(buf, static_cast<size_t>(n));
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash + 1 < path.size()) program = path.substr(slash + 1);
  }
  return WithoutTrailingSlash(base) + "/Brevalon/" + program;
}

void SetUserDataFolder(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_data_mutex);
  // An empty path removes the override, and UserDataFolder works the folder out again.
  g_data_folder = path.empty() ? path : WithoutTrailingSlash(path);
}

std::string DocumentsFolder() {
  std::function<std::string()> hook;
  {
    std::lock_guard<std::mutex> lock(g_documents_mutex);
    hook = g_documents;
  }
  std::string folder = hook ? hook() : std::string();
  // An empty answer from the hook counts as no answer.
  if (folder.empty()) folder = HomeFolder() + "/Documents";
  return WithoutTrailingSlash(folder);
}

void SetDocumentsFolderHook(std::function<std::string()> hook) {
  std::lock_guard<std::mutex> lock(g_documents_mutex);
  g_documents = std::move(hook);
}

std::string StartFolder(const std::string& lastUsed) {
  if (!lastUsed.empty() && IsFolder(lastUsed)) return WithoutTrailingSlash(lastUsed);
  const std::string documents = DocumentsFolder();
  return IsFolder(documents) ? documents : HomeFolder();
}

std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.rfind(kPathSeparator);
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string(1, kPathSeparator) : path.substr(0, slash);
}

bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  // The search starts at 1 to skip a root slash. For "/a/b/c" the loop makes "/a" and "/a/b"; the
  // full path follows after it.
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    // EEXIST is not a failure, since another process may make the folder between the check and
    // mkdir. A plain file in the way is caught by the next mkdir or by the final IsFolder.
    if (!IsFolder(part) && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  if (!IsFolder(path) && ::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
  return IsFolder(path);
}

std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  std::string dir = (t && *t) ? t : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::unique_ptr<TempFile> TempFile::Create(const std::string& prefix, const std::string& suffix,
                                           std::string* error) {
  std::string name = TempFolder() + kPathSeparator;
  for (char c : prefix) name += c == '/' ? '_' : c;  // never another folder
  name += "XXXXXX";
  const size_t randomEnd = name.size();
  for (char c : suffix) name += c == '/' ? '_' : c;
  std::string buf = name;
  // mkstemps needs the suffix length to find the six X characters in front of it, 4 for ".txt",
  // and writes the chosen name into buf.
  const int fd = mkstemps(buf.data(), static_cast<int>(buf.size() - randomEnd));
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return nullptr;
  }
  // Only the name is kept; the empty file stays on disk until the destructor unlinks it.
  close(fd);
  return std::unique_ptr<TempFile>(new TempFile(buf));
}

TempFile::~TempFile() {
  if (!path_.empty()) unlink(path_.c_str());
}

}  // namespace platform
