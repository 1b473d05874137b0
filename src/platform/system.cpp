#include "platform/system.h"

#include <unistd.h>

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
}  // namespace

LocalTime Now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  LocalTime lt;
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.day_of_week = tm.tm_wday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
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
    std::lock_guard<std::mutex> lock(g_beep_mutex);
    hook = g_beep;
  }
  if (hook) hook(frequency_hz, duration_ms);
}

void SetBeepHook(std::function<void(unsigned, unsigned)> hook) {
  std::lock_guard<std::mutex> lock(g_beep_mutex);
  g_beep = std::move(hook);
}

std::string ProgramFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<size_t>(n));
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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
  const int fd = mkstemps(buf.data(), static_cast<int>(buf.size() - randomEnd));
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return nullptr;
  }
  close(fd);
  return std::unique_ptr<TempFile>(new TempFile(buf));
}

TempFile::~TempFile() {
  if (!path_.empty()) unlink(path_.c_str());
}

}  // namespace platform
