#pragma once
// Small system services: beep, local time, clocks and folders.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

struct LocalTime {
  int year = 0, month = 0, day = 0, day_of_week = 0;  // month 1..12, day_of_week 0 = Sunday
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTime Now();

// Milliseconds of a monotonic clock.
uint64_t TickCountMs();

// Blocks of 128 KB and more are always mapped from the system and given back when freed
// (the C library otherwise raises that bound as such blocks come and go): the large
// buffers a long run grows and drops again, such as the exchange monitor's text, then
// do not fragment the heap, whose resident size would keep growing. Called once at
// start-up.
void KeepLargeBlocksMapped();

void Beep(unsigned frequency_hz, unsigned duration_ms);
// The UI installs the real beep; the default does nothing.
void SetBeepHook(std::function<void(unsigned, unsigned)> hook);

// The folder of the running program file, without a trailing separator.
std::string ProgramFolder();
// The user's data folder of this program (the default service folder), without a
// trailing separator: the one set by SetUserDataFolder, else $XDG_DATA_HOME (or
// ~/.local/share) + "/Brevalon/" + the program file's name. Not created here.
std::string UserDataFolder();
// The UI layer sets the folder its toolkit names; tests set a temporary one.
void SetUserDataFolder(const std::string& path);
// The user's documents folder, without a trailing separator: the one the installed hook
// names (the UI asks its toolkit each time), else $HOME/Documents.
std::string DocumentsFolder();
void SetDocumentsFolderHook(std::function<std::string()> hook);
// Where a file dialog starts: the folder last used for that kind of file when it still is
// a folder, else the documents folder when it exists, else the home folder.
std::string StartFolder(const std::string& lastUsed);
// The folder part of a path (up to its last separator; "/" for a file in the root), empty
// when the path has no separator.
std::string FolderOfPath(const std::string& path);
// Makes a folder and its missing parents; true when it is a folder afterwards.
bool MakeFolders(const std::string& path);
// The system's temporary folder, without a trailing separator.
std::string TempFolder();
constexpr char kPathSeparator = '/';

// An empty file with a unique name (prefix, random characters, suffix) in the temporary
// folder, made without a race (mkstemps); removed when the object goes.
class TempFile {
 public:
  // Null when no file could be made; error (may be null) receives the reason.
  static std::unique_ptr<TempFile> Create(const std::string& prefix, const std::string& suffix,
                                          std::string* error = nullptr);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace platform
