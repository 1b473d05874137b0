// Widget tests run on the offscreen platform with the Qt platform layer installed and a
// profile in a temporary folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "platform/qt/qt_platform.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  platform::qt::InstallQtPlatform(app, dir.filePath("profile.ini"));
  // The default service folder lies in the temporary folder too, never in the home.
  platform::SetUserDataFolder(dir.filePath("data").toStdString());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
