#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "platform/qt/qt_platform.h"

TEST(QtProfile, SectionsBecomeGroupsInTheIniFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("p.ini");
  {
    platform::qt::QtProfile p("Brevalon", "rm740service", path);
    EXPECT_TRUE(p.WriteInt("Settings\\CommPort", "BaudRate", 19200));
    EXPECT_TRUE(p.WriteString("Settings\\Settings", "WorkFolderPath", "/tmp/узел"));
    EXPECT_TRUE(p.WriteBinary("Settings\\Screen\\Main", "Position", {0, 1, 255}));
    EXPECT_EQ(p.GetInt("Settings\\CommPort", "BaudRate", 0), 19200);
    EXPECT_EQ(p.GetInt("Settings\\CommPort", "Missing", 42), 42);
  }
  QSettings raw(path, QSettings::IniFormat);
  EXPECT_EQ(raw.value("Settings/CommPort/BaudRate").toInt(), 19200);
  platform::qt::QtProfile again("Brevalon", "rm740service", path);
  EXPECT_EQ(again.GetString("Settings\\Settings", "WorkFolderPath", ""), "/tmp/узел");
  std::vector<uint8_t> b;
  EXPECT_TRUE(again.GetBinary("Settings\\Screen\\Main", "Position", b));
  EXPECT_EQ(b, (std::vector<uint8_t>{0, 1, 255}));
}
