/*
 * Checks the folder that holds the service data and the storage of the channel settings. The
 * folder tests work on real temporary folders: the check makes the NodeBase subfolder, fills a
 * success flag and reports failures through message boxes, which a recorder collects. The data
 * folder override and XDG_DATA_HOME are state of the whole process, so a test that changes them
 * must put them back. The settings tests use a profile in memory and compare what is loaded with
 * defaults, saved values and values outside their ranges.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>

#include "platform/system.h"
#include "sites/channel_settings.h"
#include "sites/service_folder.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "platform/profile.h"

namespace {

using testing_support::MessageRecorder;
using testing_support::TempDir;

TEST(ServiceFolder, OtherFolderGetsItsNodeBaseSubfolder) {
  TempDir dir;
  MessageRecorder boxes;
  bool ok = false;
  EXPECT_TRUE(CheckServiceFolder(false, dir.path(), false, ok));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("NodeBase")));
  EXPECT_TRUE(CheckServiceFolder(false, dir.path(), false, ok));  // exists already
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(NodeBasePath(false, dir.path()), dir.path() + "/NodeBase/NodeBase.dat");
}

TEST(ServiceFolder, DefaultIsTheUsersDataFolderMadeWhenMissing) {
  TempDir dir;
  MessageRecorder boxes;
  const std::string data = dir.File("share/Brevalon/rm740service");
  platform::SetUserDataFolder(data + "/");
  EXPECT_EQ(platform::UserDataFolder(), data);
  EXPECT_EQ(ServiceFolder(true, "/ignored"), data);
  EXPECT_EQ(NodeBasePath(true, ""), data + "/NodeBase/NodeBase.dat");
  bool ok = false;
  // The data folder lies three levels down in the temporary folder, so the missing parents have to
  // be made along with NodeBase.
  EXPECT_TRUE(CheckServiceFolder(true, "", false, ok));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(std::filesystem::is_directory(data + "/NodeBase"));
  EXPECT_EQ(boxes.Count(), 0u);
  // A folder that cannot be made is reported once.
  {
    std::ofstream(dir.File("file")) << "x";
  }
  // A path below a plain file cannot become a folder whatever rights the test runs with, so this
  // failure does not depend on permissions.
  platform::SetUserDataFolder(dir.File("file/sub"));
  EXPECT_FALSE(CheckServiceFolder(true, "", false, ok));
  EXPECT_FALSE(ok);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_NE(boxes.Texts()[0].find("Невозможно создать папку настроек \"" + dir.File("file/sub") + "\""),
            std::string::npos);
  // Clears the override, which would otherwise point later tests into a temporary folder.
  platform::SetUserDataFolder("");
}

TEST(ServiceFolder, UnsetDataFolderFollowsXdgDataHome) {
  platform::SetUserDataFolder("");
  const char* old = std::getenv("XDG_DATA_HOME");
  // setenv may invalidate the pointer from getenv, so the value is copied first.
  const std::string kept = old ? old : "";
  setenv("XDG_DATA_HOME", "/data/home/", 1);
  const std::string folder = platform::UserDataFolder();
  // A variable that was unset is removed again rather than left as an empty string, and this
  // happens before the checks.
  if (old)
    setenv("XDG_DATA_HOME", kept.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(folder.rfind("/data/home/Brevalon/", 0), 0u) << folder;
  EXPECT_GT(folder.size(), std::string("/data/home/Brevalon/").size());
}

TEST(ServiceFolder, FailuresAndTheirMessages) {
  TempDir dir;
  std::ofstream(dir.File("plain")) << "x";
  std::filesystem::create_directory(dir.File("withfile"));
  std::ofstream(dir.File("withfile/NodeBase")) << "x";
  struct Case {
    std::string folder;
    // Only the beginning of the message: the third one stops at the opening parenthesis, and what
    // follows is not compared.
    std::string text;
    const char* title;
  } cases[] = {
      {dir.File("gone"), "Указанная папка \"" + dir.File("gone") + "\" для сохранения служебной информации не найдена!",
       "Информация"},
      {dir.File("plain"),
       "Указанная папка \"" + dir.File("plain") + "\" для сохранения служебной информации не найдена!!", "Информация"},
      {dir.File("withfile"), "Невозможно создать папку настроек \"" + dir.File("withfile/NodeBase") + "\"!\r\n(",
       "Ошибка"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    MessageRecorder boxes;
    // Starts as true, so the check below proves that the call itself writes false.
    bool ok = true;
    EXPECT_FALSE(CheckServiceFolder(false, c.folder, false, ok));
    EXPECT_FALSE(ok);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text.rfind(c.text, 0), 0u) << boxes.Boxes()[0].text;
    EXPECT_EQ(boxes.Boxes()[0].title, c.title);
    ok = true;
    // The quiet call still fails but adds no message, so the count stays at the 1 from the first
    // call.
    EXPECT_FALSE(CheckServiceFolder(false, c.folder, true, ok));  // quiet
    EXPECT_FALSE(ok);
    EXPECT_EQ(boxes.Count(), 1u);
  }
}

TEST(ServiceFolder, RootCountsAsAFolder) {
  EXPECT_TRUE(IsFileSystemRoot("/"));
  EXPECT_FALSE(IsFileSystemRoot("x/"));
  EXPECT_FALSE(IsFileSystemRoot(""));
  EXPECT_TRUE(IsUsableFolder("/"));
  EXPECT_FALSE(IsUsableFolder("/no/such/folder/here"));
}

TEST(ChannelSettingsProfile, DefaultsAndRoundTrip) {
  platform::MemoryProfile p;
  ChannelSettings s = LoadChannelSettings(p);
  EXPECT_EQ(s.commNum, 1);
  EXPECT_EQ(s.baudRate, 115200);
  EXPECT_EQ(s.initString, "AT&FL1E0V1&D2X4S7=120S10=90");
  EXPECT_EQ(s.modemConnectTimeout, 120);
  EXPECT_EQ(s.numOfTry, 5);
  EXPECT_EQ(s.errTimeout, 3);
  EXPECT_EQ(s.useCalcHwTout, 1);
  EXPECT_EQ(s.hardwareTout, 250);
  EXPECT_EQ(s.byteSize, 8);
  s.commNum = 4;
  s.baudRate = 14400;
  s.initString = "ATZ";
  s.portType = 7;
  s.useCalcHwTout = 0;
  SaveChannelSettings(p, s);
  // The default of -1 tells a missing key from a stored one: 0 shows that PortType was written and
  // that the 7 was not kept.
  EXPECT_EQ(p.GetInt(kCommPortSection, "PortType", -1), 0);
  // 0x101 is 257; its low 8 bits are 1, which the last check expects.
  p.WriteInt(kCommPortSection, "UseCalcHwTout", 0x101);  // kept in 8 bits
  const ChannelSettings back = LoadChannelSettings(p);
  EXPECT_EQ(back.commNum, 4);
  EXPECT_EQ(back.baudRate, 14400);
  EXPECT_EQ(back.initString, "ATZ");
  EXPECT_EQ(back.portType, 0);
  EXPECT_EQ(back.useCalcHwTout, 1);
}

TEST(ChannelSettingsProfile, StoredValuesOutsideTheirRangesReadAsTheDefaults) {
  struct Case {
    const char* name;
    int stored;
    int ChannelSettings::*field;
    int read;
  } cases[] = {
      {"NumOfTry", 0, &ChannelSettings::numOfTry, 5},       {"NumOfTry", 256, &ChannelSettings::numOfTry, 5},
      {"NumOfTry", 1, &ChannelSettings::numOfTry, 1},       {"ErrTimeout", 0, &ChannelSettings::errTimeout, 3},
      {"ErrTimeout", 255, &ChannelSettings::errTimeout, 255},
      {"ModemConnectTimeout", -1, &ChannelSettings::modemConnectTimeout, 120},
      {"HardwareTout", 10001, &ChannelSettings::hardwareTout, 250},
      {"CommNum", 0, &ChannelSettings::commNum, 1},         {"CommNum", 8, &ChannelSettings::commNum, 8},
      {"BaudRate", 0, &ChannelSettings::baudRate, 115200},  {"BaudRate", 14400, &ChannelSettings::baudRate, 14400},
      {"DialMode", 2, &ChannelSettings::dialMode, 0},       {"ByteSize", 5, &ChannelSettings::byteSize, 8},
      {"Parity", 5, &ChannelSettings::parity, 0},           {"StopBits", -1, &ChannelSettings::stopBits, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stored));
    platform::MemoryProfile p;
    p.WriteInt(kCommPortSection, c.name, c.stored);
    // Values out of range are replaced by the default, not moved to the nearest limit: NumOfTry
    // keeps 1, while both 0 and 256 read as 5.
    EXPECT_EQ(LoadChannelSettings(p).*(c.field), c.read);
  }
}

TEST(ChannelSettingsProfile, KeepLeadingDigits) {
  EXPECT_EQ(KeepLeadingDigits("12x5"), "12");
  // Without a digit at the start the result is empty; 007 below stays text and keeps its zeros.
  EXPECT_EQ(KeepLeadingDigits("x12"), "");
  EXPECT_EQ(KeepLeadingDigits("007"), "007");
}

}  // namespace
