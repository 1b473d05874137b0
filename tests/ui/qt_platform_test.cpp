/*
 * Checks the platform layer's Qt side against Qt itself. Settings written through one profile are
 * read back both as a plain ini file and through a second profile on the same path; Qt's standard
 * buttons are read with the Russian translation installed and again after its removal. The second
 * test changes the running application's translators, so it has to undo that.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QTranslator>
#include <QTemporaryDir>

#include "platform/qt/qt_platform.h"

TEST(QtProfile, SectionsBecomeGroupsInTheIniFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("p.ini");
  {
    // The block destroys this profile before the file is read back.
    platform::qt::QtProfile p("Brevalon", "rm740service", path);
    EXPECT_TRUE(p.WriteInt("Settings\\CommPort", "BaudRate", 19200));
    EXPECT_TRUE(p.WriteString("Settings\\Settings", "WorkFolderPath", "/tmp/узел"));
    EXPECT_TRUE(p.WriteBinary("Settings\\Screen\\Main", "Position", {0, 1, 255}));
    EXPECT_EQ(p.GetInt("Settings\\CommPort", "BaudRate", 0), 19200);
    EXPECT_EQ(p.GetInt("Settings\\CommPort", "Missing", 42), 42);
  }
  QSettings raw(path, QSettings::IniFormat);
  // Each backslash in a section name becomes a group separator, and the key is the last part.
  EXPECT_EQ(raw.value("Settings/CommPort/BaudRate").toInt(), 19200);
  platform::qt::QtProfile again("Brevalon", "rm740service", path);
  EXPECT_EQ(again.GetString("Settings\\Settings", "WorkFolderPath", ""), "/tmp/узел");
  std::vector<uint8_t> b;
  EXPECT_TRUE(again.GetBinary("Settings\\Screen\\Main", "Position", b));
  EXPECT_EQ(b, (std::vector<uint8_t>{0, 1, 255}));
}

TEST(QtTranslation, QtsOwnButtonsSpeakRussian) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  QTranslator* translator = platform::qt::InstallQtTranslation(*app);
  if (!translator) GTEST_SKIP() << "Qt's Russian translation is not installed (scripts/install-deps)";
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                       QDialogButtonBox::No);
  // The texts are copied while the translation is installed, so removing it cannot alter them.
  const QString ok = box.button(QDialogButtonBox::Ok)->text(), cancel = box.button(QDialogButtonBox::Cancel)->text(),
                yes = box.button(QDialogButtonBox::Yes)->text(), no = box.button(QDialogButtonBox::No)->text();
  QCoreApplication::removeTranslator(translator);
  // The caller owns the returned translator.
  delete translator;
  // Shortcut marks aside.
  auto plain = [](QString t) { return t.remove(QLatin1Char('&')); };
  EXPECT_EQ(plain(cancel), QString::fromUtf8("Отмена"));
  EXPECT_EQ(plain(yes), QString::fromUtf8("Да"));
  EXPECT_EQ(plain(no), QString::fromUtf8("Нет"));
  EXPECT_FALSE(ok.isEmpty());
  // Without it the texts are Qt's English ones again.
  QDialogButtonBox after(QDialogButtonBox::Cancel);
  EXPECT_EQ(plain(after.button(QDialogButtonBox::Cancel)->text()), "Cancel");
}
