/*
 * Exercises the configuration file from its header up to the open, save and backup commands, using
 * real files in a temporary folder. A file is a 1024-byte header followed by the image, 16100
 * bytes in all. The dialog answers are scripted before each command runs, message boxes are
 * recorded instead of shown, and settings go to an in-memory profile, so each test can check the
 * file, the image, the messages and the remembered folder. Across the failure cases the rule is
 * the same: the image in memory and whatever stood on disk stay as they were.
 */
#include "device/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/config_image.h"
#include "device/image_host.h"
#include "device/validation.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "platform/window.h"
#include "support/fresh_home.h"
#include "support/message_recorder.h"
#include "support/scripted_file_dialogs.h"
#include "support/temp_dir.h"
#include "common/helpers.h"

namespace {

namespace fs = std::filesystem;
using testing_support::MessageRecorder;
using testing_support::ScriptedFileDialogs;
using testing_support::TempDir;

// A window that can be instantiated and answers each message with 0; it serves as the owner that
// SaveBackup asks for.
class OwnerWindow : public platform::Window {
 public:
  intptr_t OnMessage(uint32_t, uintptr_t, intptr_t) override { return 0; }
};

// A file that cannot be opened gives an empty vector, so a missing file fails the size and content
// checks of the caller.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The folder has to exist already, because the stream creates only the file. An older file at the
// path is cut to the new length.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An image whose every byte differs from its neighbours, so that a shifted or cut copy shows.
std::vector<uint8_t> PatternImage(uint8_t seed) {
  std::vector<uint8_t> img(kConfigImageSize);
  // The i / 251 term breaks the 256-byte period of i * 7: with seed 3, byte 0 is 3 but byte 256 is
  // 4, so a copy shifted by 256 bytes shows too. Images with different seeds differ in every byte.
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
  return img;
}

// A configuration file of the given length: header of device type, then the pattern.
std::vector<uint8_t> FileBytes(uint32_t device_type, size_t length, uint8_t seed = 3) {
  std::vector<uint8_t> bytes(kConfigFileHeaderSize, 0);
  std::memcpy(bytes.data(), &device_type, 4);
  auto img = PatternImage(seed);
  bytes.insert(bytes.end(), img.begin(), img.end());
  // Works in both directions: 16099 cuts the last byte of the image, while 20000 adds 3900 bytes
  // of 0x5A behind it.
  bytes.resize(length, 0x5A);
  return bytes;
}

// Counts the direct entries of the folder, subfolders included, without descending. The tests use
// it to show that no temporary file stays behind.
size_t FilesIn(const std::string& dir) {
  size_t n = 0;
  for (auto& e : fs::directory_iterator(dir)) {
    (void)e;
    ++n;
  }
  return n;
}

// Records the page notifications with the image as it stood at each.
class PagesHost : public IConfigImageHost {
 public:
  // Keeps only the pointer, so the image buffer must outlive the host and must not be reallocated
  // while the host is in use.
  explicit PagesHost(const uint8_t* image) : image_(image) {}
  // Records the call and passes the image on to the page-free version, so validation gets the real
  // effect. It takes no snapshot, so an apply adds to calls but not to seen.
  void ApplyImage(uint8_t* image, bool force) override {
    calls.push_back(force ? "apply force" : "apply");
    ApplyImageWithoutPages(image, force);
  }
  void BeforeImageReplaced() override { Note("before"); }
  void AfterImageReplaced() override { Note("after"); }
  std::vector<std::string> calls;
  std::vector<std::vector<uint8_t>> seen;

 private:
  // Copies the whole image at the moment of the call; a pointer would later show only the final
  // state.
  void Note(const char* what) {
    calls.push_back(what);
    seen.emplace_back(image_, image_ + kConfigImageSize);
  }
  const uint8_t* image_;
};

std::vector<uint8_t> DefaultImage() {
  std::vector<uint8_t> img(kConfigImageSize);
  InitImage(img.data());
  return img;
}

class ConfigFileTest : public ::testing::Test {
 protected:
  // The earlier profile has to be put back in TearDown, since profile_ is destroyed with the
  // fixture and a global pointer to it would dangle in later tests.
  void SetUp() override { previous_profile_ = platform::SetProfile(&profile_); }
  void TearDown() override { platform::SetProfile(previous_profile_); }

  // Empty at the start of each test, because GoogleTest builds a new fixture each time. Reading a
  // key with the default "?" therefore tells whether the code under test wrote it.
  platform::MemoryProfile profile_;
  platform::Profile* previous_profile_ = nullptr;
  TempDir dir_;
  MessageRecorder boxes_;
};

TEST(ConfigFileHeaderTest, StampedHeaderHasTheGoldenBytes) {
  ConfigFileHeader h = MakeConfigFileHeader(kRm740DeviceType);
  std::memset(h.reserved, 0xEE, sizeof(h.reserved));  // stamping clears the rest
  platform::LocalTime t;
  t.year = 2026, t.month = 12, t.day = 19, t.day_of_week = 6;
  t.hour = 13, t.minute = 45, t.second = 30, t.millisecond = 123;
  StampConfigFileHeader(h, t);

  // Multi-byte fields are stored low byte first, and the day of the week comes before the day of
  // the month: 2026 is 0x07EA, stored as EA 07, then month 12, weekday 6 and day 19.
  std::vector<uint8_t> expected = {
      0x20, 0x00, 0x00, 0x00,                          // device type 32
      0xEA, 0x07, 0x0C, 0x00, 0x06, 0x00, 0x13, 0x00,  // 2026, 12, Saturday, 19
      0x0D, 0x00, 0x2D, 0x00, 0x1E, 0x00, 0x7B, 0x00,  // 13:45:30.123
      0x00, 0x00, 0x01, 0x00,                          // format version
  };
  // Filling up with zeros to 1024 bytes also covers the reserved part, so any 0xEE left over from
  // above would fail the comparison.
  expected.resize(kConfigFileHeaderSize, 0x00);
  std::vector<uint8_t> got(kConfigFileHeaderSize);
  std::memcpy(got.data(), &h, sizeof(h));
  EXPECT_EQ(got, expected);
}

TEST(ConfigFileHeaderTest, StampingKeepsTheCallersDeviceType) {
  // 24 is not the type used elsewhere here, which is 32, so stamping that put in its own type
  // would be noticed.
  ConfigFileHeader h = MakeConfigFileHeader(24);
  StampConfigFileHeader(h, platform::LocalTime{});
  EXPECT_EQ(h.device_type, 24u);
  EXPECT_EQ(h.version, kConfigFileVersion);
}

TEST_F(ConfigFileTest, SavedFileLoadsByteIdentical) {
  const std::string path = dir_.File("a.rm740glvbin");
  auto img = PatternImage(11);
  ConfigFileHeader h = MakeConfigFileHeader(kRm740DeviceType);
  // Taken before the write, so the year in the file can only be equal or later. The month is only
  // checked for its range, as it could go back to 1 if the year changed in between.
  const platform::LocalTime before = platform::Now();
  ASSERT_TRUE(WriteConfigFile(path, h, img.data()));
  EXPECT_EQ(boxes_.Count(), 0u);

  auto bytes = ReadAll(path);
  // 1024 bytes of header and 15076 of image.
  ASSERT_EQ(bytes.size(), 16100u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
            (std::vector<uint8_t>{0x20, 0x00, 0x00, 0x00}));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 20, bytes.begin() + 24),
            (std::vector<uint8_t>{0x00, 0x00, 0x01, 0x00}));
  EXPECT_TRUE(std::all_of(bytes.begin() + 24, bytes.begin() + 1024, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1024, bytes.end()), img);
  // The header carries the local time of saving.
  uint16_t year, month;
  std::memcpy(&year, bytes.data() + 4, 2);
  std::memcpy(&month, bytes.data() + 6, 2);
  EXPECT_GE(year, before.year);
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);

  std::vector<uint8_t> loaded(kConfigImageSize, 0);
  ConfigFileHeader got;
  ASSERT_TRUE(ReadConfigFile(path, got, loaded.data()));
  EXPECT_EQ(loaded, img);
  // The file carries a time stamp and its header equals h, so the write must have left the same
  // stamp in the caller's header.
  EXPECT_EQ(std::memcmp(&got, &h, sizeof(h)), 0);
  EXPECT_EQ(boxes_.Count(), 0u);
}

TEST_F(ConfigFileTest, SavingReplacesAnOlderFileAndLeavesNoTemporaryFile) {
  const std::string path = dir_.File("b.rm740glvbin");
  // Writing over the old file without shortening it would leave its tail, and the size would stay
  // at 40000.
  WriteBytes(path, std::vector<uint8_t>(40000, 0x11));  // longer than a configuration file
  auto img = PatternImage(5);
  ConfigFileHeader h = MakeConfigFileHeader(kRm740DeviceType);
  ASSERT_TRUE(WriteConfigFile(path, h, img.data()));
  EXPECT_EQ(ReadAll(path).size(), 16100u);
  EXPECT_EQ(FilesIn(dir_.path()), 1u);
}

TEST_F(ConfigFileTest, NewFileGetsOrdinaryPermissionsAndAReplacedOneKeepsItsOwn) {
  const std::string path = dir_.File("p.rm740glvbin");
  auto img = PatternImage(5);
  ConfigFileHeader h = MakeConfigFileHeader(kRm740DeviceType);
  // The usual 0666 for new files less 022 gives the 0644 expected below. The mask belongs to the
  // whole process, so the earlier value is kept and set again after the save.
  const mode_t mask = umask(022);
  ASSERT_TRUE(WriteConfigFile(path, h, img.data()));
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // Saving over it again keeps the permissions it was given since.
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  ASSERT_TRUE(WriteConfigFile(path, h, img.data()));
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// One file length in bytes and whether a file of that length must load.
struct LengthCase {
  size_t length;
  bool loads;
};

class ConfigFileLengthTest : public ConfigFileTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(ConfigFileLengthTest, OnlyAWholeFileLoads) {
  const std::string path = dir_.File("len.rm740glvbin");
  WriteBytes(path, FileBytes(kRm740DeviceType, GetParam().length));
  auto before = PatternImage(99);
  auto img = before;
  // The type 7 and the image with seed 99 occur nowhere in the file, so both reveal a failed read
  // that had already copied something.
  ConfigFileHeader h = MakeConfigFileHeader(7);
  const bool ok = ReadConfigFile(path, h, img.data());
  EXPECT_EQ(ok, GetParam().loads);
  if (GetParam().loads) {
    // The file was built with the default seed 3, so this also shows that bytes after the image,
    // as in the 20000-byte file, are ignored.
    EXPECT_EQ(img, PatternImage(3));
    EXPECT_EQ(h.device_type, kRm740DeviceType);
    EXPECT_EQ(boxes_.Count(), 0u);
  } else {
    EXPECT_EQ(img, before);  // nothing of the file was taken over
    EXPECT_EQ(h.device_type, 7u);
    auto boxes = boxes_.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Ошибка");
    EXPECT_EQ(boxes[0].icon, platform::Icon::Error);
    EXPECT_EQ(boxes[0].text, "Ошибка при чтении конфигурации! Файл \"" + path +
                                 "\" не является файлом конфигурации: его длина " +
                                 std::to_string(GetParam().length) +
                                 " байт, а должна быть не меньше 16100 байт.");
  }
}

// The lengths sit at the borders: empty, shorter than the type field, header only, one byte short,
// exact, and longer than needed.
INSTANTIATE_TEST_SUITE_P(Lengths, ConfigFileLengthTest,
                         ::testing::Values(LengthCase{0, false}, LengthCase{3, false},
                                           LengthCase{1024, false}, LengthCase{16099, false},
                                           LengthCase{16100, true}, LengthCase{20000, true}));

TEST_F(ConfigFileTest, FileOfAnotherDeviceTypeChangesNothing) {
  // 33 is right beside the accepted 32, and 0x20000000 is 32 with its bytes in reverse order.
  // Every file has the full length, so only the type can be the reason for refusing it.
  for (uint32_t type : {0u, 24u, 33u, 0x20000000u}) {
    // The recorder collects across the loop, so it is emptied to let each round expect exactly one
    // box.
    boxes_.Clear();
    const std::string path = dir_.File("t.rm740glvbin");
    WriteBytes(path, FileBytes(type, kConfigFileSize));
    auto before = PatternImage(1);
    auto img = before;
    ConfigFileHeader h;
    EXPECT_FALSE(ReadConfigFile(path, h, img.data())) << type;
    EXPECT_EQ(img, before);
    auto boxes = boxes_.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Ошибка");
    EXPECT_EQ(boxes[0].icon, platform::Icon::Error);
    EXPECT_EQ(boxes[0].text, "Ошибка при чтении конфигурации! Файл \"" + path +
                                 "\" не является файлом конфигурации РМ-740(ГЛВ) (тип устройства " +
                                 std::to_string(type) + ").");
  }
}

TEST_F(ConfigFileTest, MissingFileOrFolderFailsSilently) {
  auto before = PatternImage(2);
  for (const std::string& path : {dir_.File("none.rm740glvbin"), dir_.File("no/such/dir/x.rm740glvbin")}) {
    auto img = before;
    ConfigFileHeader h;
    EXPECT_FALSE(ReadConfigFile(path, h, img.data())) << path;
    EXPECT_EQ(img, before);
  }
  // A file used as a folder: "path not found" as well.
  WriteBytes(dir_.File("plain"), {1, 2, 3});
  auto img = before;
  ConfigFileHeader h;
  EXPECT_FALSE(ReadConfigFile(dir_.File("plain/x.rm740glvbin"), h, img.data()));
  EXPECT_EQ(boxes_.Count(), 0u);
}

TEST_F(ConfigFileTest, FolderInPlaceOfAFileIsReportedWithItsCode) {
  auto before = PatternImage(2);
  auto img = before;
  ConfigFileHeader h;
  // On Linux a folder can be opened for reading, and only the read itself fails, with EISDIR. That
  // is not a missing file, so two boxes follow: one with the code and one with the system's text
  // for it.
  EXPECT_FALSE(ReadConfigFile(dir_.path(), h, img.data()));
  EXPECT_EQ(img, before);
  auto boxes = boxes_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, "Ошибка");
  EXPECT_EQ(boxes[0].icon, platform::Icon::Error);
  EXPECT_EQ(boxes[0].text, "Ошибка при чтении конфигурации (код " + std::to_string(EISDIR) + ")!");
  EXPECT_EQ(boxes[1].title, "Информация");
  // The expected text comes from the same helper. The boxes were copied out beforehand, so this
  // call cannot alter what is compared.
  EXPECT_EQ(boxes[1].text, ShowSystemError(EISDIR, true));
}

TEST_F(ConfigFileTest, FailedRenameKeepsWhatStoodThereAndLeavesNoTemporaryFile) {
  // The target is a non-empty folder: writing works, the final rename cannot.
  const std::string target = dir_.File("busy.rm740glvbin");
  fs::create_directory(target);
  WriteBytes(target + "/keep", {9, 9, 9});
  auto img = PatternImage(4);
  ConfigFileHeader h = MakeConfigFileHeader(kRm740DeviceType);
  EXPECT_FALSE(WriteConfigFile(target, h, img.data()));
  EXPECT_EQ(ReadAll(target + "/keep"), (std::vector<uint8_t>{9, 9, 9}));
  // The single entry is the target folder itself; a leftover temporary file would make it two.
  EXPECT_EQ(FilesIn(dir_.path()), 1u);
  auto boxes = boxes_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, "Ошибка");
  EXPECT_EQ(boxes[0].icon, platform::Icon::Error);
  // rfind with position 0 tests for a prefix, so the number of the error code is left open here.
  EXPECT_EQ(boxes[0].text.rfind("Ошибка при сохранении конфигурации (код ", 0), 0u) << boxes[0].text;
  EXPECT_EQ(boxes[1].title, "Информация");
}

TEST_F(ConfigFileTest, SavingIntoAMissingFolderReportsTheCode) {
  const std::string path = dir_.File("missing/x.rm740glvbin");
  auto img = PatternImage(4);
  ConfigFileHeader h = MakeConfigFileHeader(kRm740DeviceType);
  EXPECT_FALSE(WriteConfigFile(path, h, img.data()));
  auto boxes = boxes_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  // Unlike reading, where a missing folder is passed over silently, saving into one is reported
  // with ENOENT.
  EXPECT_EQ(boxes[0].text, "Ошибка при сохранении конфигурации (код " + std::to_string(ENOENT) + ")!");
  EXPECT_EQ(boxes[1].text, ShowSystemError(ENOENT, true));
}

// Runs the save into a folder without write permission. As root the permission is not
// enforced, so the save then runs in a child process under an unprivileged user.
TEST_F(ConfigFileTest, UnwritableFolderShowsTheAccessMessageAndKeepsTheOldFile) {
  const std::string folder = dir_.File("ro");
  fs::create_directory(folder);
  const std::string path = folder + "/old.rm740glvbin";
  WriteBytes(path, FileBytes(kRm740DeviceType, kConfigFileSize, 77));
  // The temporary folder must be passable for other users, or the unprivileged child could not
  // even reach the folder inside it.
  chmod(dir_.path().c_str(), 0755);
  // Without write permission on the folder no entry can be created or renamed in it, although the
  // old file itself stays writable for its owner.
  chmod(folder.c_str(), 0555);
  chmod(path.c_str(), 0644);
  const std::string expected =
      "Ошибка при сохранении конфигурации! Доступ к изменению папки \"" + path +
      "\" ограничен! Возможно, это ограничение связано с локальной политикой безопасности. "
      "Рекомендуется задать другой каталог для хранения служебной информации (меню "
      "Настройки-Параметры)!";
  auto img = PatternImage(4);

  if (geteuid() != 0) {
    ConfigFileHeader h = MakeConfigFileHeader(kRm740DeviceType);
    EXPECT_FALSE(WriteConfigFile(path, h, img.data()));
    auto boxes = boxes_.Boxes();
    ASSERT_EQ(boxes.size(), 1u);  // the access message stands alone
    EXPECT_EQ(boxes[0].title, "Ошибка");
    EXPECT_EQ(boxes[0].icon, platform::Icon::Error);
    EXPECT_EQ(boxes[0].text, expected);
  } else {
    // After the fork the child records boxes in its own copy of the memory, so the result has to
    // come back to the parent as text through this pipe.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_fds[0]);
      int rc = 1;
      // The group goes first: once the user id has been given up, the process may no longer change
      // its group.
      if (setgid(65534) == 0 && setuid(65534) == 0) {
        boxes_.Clear();
        ConfigFileHeader h = MakeConfigFileHeader(kRm740DeviceType);
        bool ok = WriteConfigFile(path, h, img.data());
        auto boxes = boxes_.Boxes();
        std::string report = (ok ? "ok" : "failed") + std::string("\n") + std::to_string(boxes.size()) + "\n" +
                             (boxes.empty() ? std::string() : boxes[0].title + "\n" + boxes[0].text);
        // The exit code is 0 only if the privileges were dropped and the whole report was written,
        // so the parent can tell a broken setup from a failed expectation.
        if (write(pipe_fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()))
          rc = 0;
      }
      close(pipe_fds[1]);
      // _exit ends the child without running destructors or exit handlers, so it neither cleans up
      // objects the parent still uses nor continues with the remaining tests.
      _exit(rc);
    }
    // The parent must close its own copy of the write end, otherwise read would never see the end
    // of the data and the loop would hang.
    close(pipe_fds[1]);
    std::string report;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buf, sizeof(buf))) > 0) report.append(buf, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained; a child blocked on a full pipe would otherwise
    // never exit.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child could not drop privileges";
    // The report is the outcome, the number of boxes, then the title and text of the first box,
    // one below the other. The 1 shows that the access message stands alone here too.
    EXPECT_EQ(report, "failed\n1\nОшибка\n" + expected);
  }
  EXPECT_EQ(ReadAll(path), FileBytes(kRm740DeviceType, kConfigFileSize, 77));
  // Removing the file during cleanup needs write permission on its folder.
  chmod(folder.c_str(), 0755);
}

// Every occurrence of the extension is taken out of the name part and one is added at the end, so
// a.rm740glvbin.b turns into a.b and then a.b.rm740glvbin. Another extension such as .txt is kept,
// and a path without a folder part is returned as it is.
TEST(ConfigFileExtensionTest, ExtensionIsForcedOnce) {
  const std::string ext = ".rm740glvbin";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/cfg/boiler", "/cfg/boiler.rm740glvbin"},
      {"/cfg/boiler.rm740glvbin", "/cfg/boiler.rm740glvbin"},
      {"/cfg/boiler.rm740glvbin.rm740glvbin", "/cfg/boiler.rm740glvbin"},
      {"/cfg/boiler.txt", "/cfg/boiler.txt.rm740glvbin"},
      {"/cfg/a.rm740glvbin.b", "/cfg/a.b.rm740glvbin"},
      {"/x.rm740glvbin/boiler", "/x.rm740glvbin/boiler.rm740glvbin"},  // only the name part
      {"boiler", "boiler"},                                             // no folder part
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceConfigFileExtension(c.in, ext), c.out) << c.in;
}

TEST_F(ConfigFileTest, SaveRemembersTheFolderAndForcesTheExtension) {
  // Gives the test its own home folder, whose documents folder is the expected starting point
  // while no path has been remembered.
  testing_support::FreshHome home;
  ScriptedFileDialogs dialogs;
  fs::create_directory(dir_.File("cfg"));
  auto img = PatternImage(8);
  // The answer has to be set before the command runs, since the dialog takes it from the script.
  // The name has no extension, so the file found below proves that it was added.
  dialogs.Choose(dir_.File("cfg/boiler"));
  ASSERT_TRUE(SaveConfigFile(img.data()));
  EXPECT_EQ(ReadAll(dir_.File("cfg/boiler.rm740glvbin")).size(), 16100u);
  EXPECT_EQ(profile_.GetString("Settings\\File", "SavePath", "?"), dir_.File("cfg"));
  // Opening and saving remember their folders under separate keys, so a save leaves the open
  // folder unset.
  EXPECT_EQ(profile_.GetString("Settings\\File", "OpenPath", "?"), "?");

  // The next save starts in the remembered folder.
  dialogs.Cancel();
  // A cancelled dialog still leaves its request in the record, which is how the starting folder of
  // the second save can be checked.
  EXPECT_FALSE(SaveConfigFile(img.data()));
  auto requests = dialogs.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].save);
  EXPECT_EQ(requests[0].title, "Сохранить...");
  EXPECT_EQ(requests[0].filter_name, "Настройки РМ-740(ГЛВ) (*.rm740glvbin)");
  EXPECT_EQ(requests[0].pattern, "*.rm740glvbin");
  EXPECT_EQ(requests[0].folder, home.Documents());  // never the program's folder
  EXPECT_TRUE(requests[0].confirm_overwrite);
  EXPECT_TRUE(requests[0].hide_read_only);
  EXPECT_EQ(requests[1].folder, dir_.File("cfg"));
}

TEST_F(ConfigFileTest, CancelledSaveWritesNothing) {
  ScriptedFileDialogs dialogs;
  dialogs.Cancel();
  auto img = PatternImage(8);
  EXPECT_FALSE(SaveConfigFile(img.data()));
  // With no file chosen there is no folder to remember, so the key stays unset.
  EXPECT_EQ(profile_.GetString("Settings\\File", "SavePath", "?"), "?");
  EXPECT_EQ(FilesIn(dir_.path()), 0u);
  EXPECT_EQ(boxes_.Count(), 0u);
}

TEST_F(ConfigFileTest, FailedSaveStillRemembersTheFolder) {
  ScriptedFileDialogs dialogs;
  dialogs.Choose(dir_.File("gone/boiler"));
  auto img = PatternImage(8);
  EXPECT_FALSE(SaveConfigFile(img.data()));
  // The folder is stored whatever the outcome of the write, even though it does not exist. The two
  // boxes are the ones a save into a missing folder shows.
  EXPECT_EQ(profile_.GetString("Settings\\File", "SavePath", "?"), dir_.File("gone"));
  EXPECT_EQ(boxes_.Count(), 2u);
}

TEST_F(ConfigFileTest, BackupGoesIntoTheServiceFolder) {
  OwnerWindow owner;
  auto img = PatternImage(6);
  // The folder may come with or without a trailing slash, and both must lead to the same file.
  for (const std::string& folder : {dir_.path(), dir_.path() + "/"}) {
    // Deleting the backup first makes the second round prove a new write. In the first round there
    // is nothing to delete, and remove then just returns false.
    fs::remove(dir_.File("RM740.bak"));
    ASSERT_TRUE(SaveBackup(img.data(), &owner, folder));
    auto bytes = ReadAll(dir_.File("RM740.bak"));
    ASSERT_EQ(bytes.size(), 16100u);
    EXPECT_EQ(bytes[0], 0x20);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1024, bytes.end()), img);
  }
  EXPECT_EQ(FilesIn(dir_.path()), 1u);
}

TEST_F(ConfigFileTest, BackupWithoutOwnerWritesNothing) {
  auto img = PatternImage(6);
  // Without an owner window the backup is refused before anything reaches the disk, and no message
  // appears.
  EXPECT_FALSE(SaveBackup(img.data(), nullptr, dir_.path()));
  EXPECT_EQ(FilesIn(dir_.path()), 0u);
  EXPECT_EQ(boxes_.Count(), 0u);
}

TEST_F(ConfigFileTest, OpenReplacesTheImageWithThePackedFileBetweenThePageNotifications) {
  testing_support::FreshHome home;
  // A file whose only analog parameter sits in slot 2: loading packs it to slot 0.
  auto in_file = DefaultImage();
  // Slot 2 starts at 8756 + 2 * 48 = 8852, and its flags word is 24 bytes further, at 8876. The
  // slots before it keep their defaults, and that is the hole which packing closes.
  std::memcpy(in_file.data() + 8756 + 2 * 48, "Par", 3);
  const uint32_t flags = 2 | (43u << 3) | (0u << 13) | (4u << 20);
  std::memcpy(in_file.data() + 8756 + 2 * 48 + 24, &flags, 4);
  const std::string path = dir_.File("cfg/holes.rm740glvbin");
  fs::create_directory(dir_.File("cfg"));
  ConfigFileHeader h = MakeConfigFileHeader(kRm740DeviceType);
  ASSERT_TRUE(WriteConfigFile(path, h, in_file.data()));
  auto packed = in_file;
  PackImage(packed.data());
  // If packing changed nothing, the comparison after opening could not tell a packed image from an
  // unpacked one, so the test stops here in that case.
  ASSERT_NE(packed, in_file);

  auto img = PatternImage(42);
  const auto old = img;
  // The host watches the same buffer that is about to be replaced, so its snapshots show what the
  // pages would see.
  PagesHost host(img.data());
  ScriptedFileDialogs dialogs;
  dialogs.Choose(path);
  ASSERT_TRUE(OpenConfigFile(img.data(), host));
  EXPECT_EQ(img, packed);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"before", "after"}));
  ASSERT_EQ(host.seen.size(), 2u);
  // The first notification comes while the old image is still complete, and the second only once
  // the packed one is in place. Pages therefore never see a half-loaded or unpacked image.
  EXPECT_EQ(host.seen[0], old);
  EXPECT_EQ(host.seen[1], packed);
  EXPECT_EQ(profile_.GetString("Settings\\File", "OpenPath", "?"), dir_.File("cfg"));
  EXPECT_EQ(profile_.GetString("Settings\\File", "SavePath", "?"), "?");
  auto requests = dialogs.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].save);
  EXPECT_EQ(requests[0].title, "Открыть...");
  EXPECT_EQ(requests[0].filter_name, "Настройки РМ-740(ГЛВ) (*.rm740glvbin)");
  EXPECT_EQ(requests[0].pattern, "*.rm740glvbin");
  EXPECT_EQ(requests[0].folder, home.Documents());
  EXPECT_TRUE(requests[0].hide_read_only);
  EXPECT_EQ(boxes_.Count(), 0u);

  // The next open starts in the remembered folder.
  dialogs.Cancel();
  EXPECT_FALSE(OpenConfigFile(img.data(), host));
  // Index 1 is the second request; the first one, checked above, started in the documents folder.
  EXPECT_EQ(dialogs.Requests().at(1).folder, dir_.File("cfg"));
}

TEST_F(ConfigFileTest, FailedOpenLeavesTheImageAndThePagesAlone) {
  const std::string short_file = dir_.File("short.rm740glvbin");
  WriteBytes(short_file, FileBytes(kRm740DeviceType, 16000));
  const std::string other_type = dir_.File("other.rm740glvbin");
  WriteBytes(other_type, FileBytes(24, kConfigFileSize));
  for (const std::string& path : {short_file, other_type, dir_.File("missing.rm740glvbin")}) {
    // Cleared in each round, so the folder found at the end was written by this attempt and not by
    // the one before.
    profile_.WriteString("Settings\\File", "OpenPath", "");
    auto img = PatternImage(42);
    const auto old = img;
    PagesHost host(img.data());
    ScriptedFileDialogs dialogs;
    dialogs.Choose(path);
    EXPECT_FALSE(OpenConfigFile(img.data(), host)) << path;
    EXPECT_EQ(img, old);
    // No notification at all, not even the first: the file has to be read and checked before the
    // pages are told of a replacement.
    EXPECT_TRUE(host.calls.empty());
    // The folder is remembered also after a failed read.
    EXPECT_EQ(profile_.GetString("Settings\\File", "OpenPath", "?"), dir_.path());
  }
}

TEST_F(ConfigFileTest, CancelledOpenChangesNothing) {
  auto img = PatternImage(42);
  const auto old = img;
  PagesHost host(img.data());
  ScriptedFileDialogs dialogs;
  dialogs.Cancel();
  EXPECT_FALSE(OpenConfigFile(img.data(), host));
  EXPECT_EQ(img, old);
  // Cancelling ends the command before the pages, the stored folder or the image are involved.
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(profile_.GetString("Settings\\File", "OpenPath", "?"), "?");
  EXPECT_EQ(boxes_.Count(), 0u);
}

TEST_F(ConfigFileTest, DefaultImageSurvivesSaveOpenPackAndASilentValidation) {
  ScriptedFileDialogs dialogs;
  auto img = DefaultImage();
  // The name is given without an extension and opened below with it, so the round trip also
  // depends on the extension being added.
  dialogs.Choose(dir_.File("default"));
  ASSERT_TRUE(SaveConfigFile(img.data()));

  auto loaded = PatternImage(17);
  PagesHost host(loaded.data());
  dialogs.Choose(dir_.File("default.rm740glvbin"));
  ASSERT_TRUE(OpenConfigFile(loaded.data(), host));
  EXPECT_EQ(loaded, img);
  // Packing an image that has no holes must change nothing, otherwise every open and save would
  // alter the configuration.
  PackImage(loaded.data());
  EXPECT_EQ(loaded, img);

  // There is no owner window here, and the result 1 together with an empty recorder means the
  // default image passes without a question or a message.
  EXPECT_EQ(ValidateConfiguration(loaded.data(), nullptr, &host), 1);
  EXPECT_EQ(boxes_.Count(), 0u);
  // Validation hands its result back through ApplyImage without force, as its last call to the
  // host.
  EXPECT_EQ(host.calls.back(), "apply");
  // Only the requisites' name was padded; a second run changes nothing more.
  auto expected = img;
  // Fifteen spaces from offset 2292 are the only difference from the default image. Running
  // validation again on the padded image must find nothing left to pad.
  std::memset(expected.data() + 2292, ' ', 15);
  EXPECT_EQ(loaded, expected);
  EXPECT_EQ(ValidateConfiguration(loaded.data(), nullptr, &host), 1);
  EXPECT_EQ(loaded, expected);
}

}  // namespace
