#pragma once
// The platform layer on Qt: message boxes, the UI thread's call queue, the beep and the
// settings profile.
#include <QString>

#include "platform/message_box.h"
#include "platform/profile.h"

class QApplication;
class QTranslator;
class QWidget;

namespace platform::qt {

// Makes the calling thread the UI thread and installs every Qt service.
// With an empty ini path the profile is the user's own (organisation "Brevalon",
// application = program file name); otherwise an INI file at that path (tests).
// The user's data folder becomes Qt's generic data location + "Brevalon/<program>"
// (tests set their own afterwards).
void InstallQtPlatform(QApplication& app, const QString& ini_path = QString());

// Loads Qt's Russian translation ("qtbase_ru" from Qt's translations folder) for Qt's
// own dialogs and buttons. The installed translator (owned by the application), or null
// when the file is missing.
QTranslator* InstallQtTranslation(QApplication& app);

// Windows that stand for a QWidget: the message box finds its Qt parent through this.
void RegisterWidget(platform::Window* window, QWidget* widget);
void UnregisterWidget(platform::Window* window);
QWidget* WidgetOf(platform::Window* window);

class QtProfile : public platform::Profile {
 public:
  // Empty path: the native settings of organisation/application.
  QtProfile(const QString& organisation, const QString& application, const QString& ini_path);
  ~QtProfile() override;
  int GetInt(const std::string& section, const std::string& name, int def) override;
  bool WriteInt(const std::string& section, const std::string& name, int value) override;
  std::string GetString(const std::string& section, const std::string& name,
                        const std::string& def) override;
  bool WriteString(const std::string& section, const std::string& name,
                   const std::string& value) override;
  bool GetBinary(const std::string& section, const std::string& name,
                 std::vector<uint8_t>& out) override;
  bool WriteBinary(const std::string& section, const std::string& name,
                   const std::vector<uint8_t>& value) override;

 private:
  struct Impl;
  Impl* impl_;
};

class QtMessageBoxHandler : public platform::IMessageBoxHandler {
 public:
  Answer Show(Window* parent, const std::string& text, const std::string& title, Icon icon,
              Buttons buttons) override;
};

}  // namespace platform::qt
