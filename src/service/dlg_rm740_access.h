#pragma once
// The controller's "Доступ и пароли" page: reads the coded password of an access level,
// changes the password of a level and sends the controller its start or stop command.
#include <array>
#include <string_view>

#include "service/service_page.h"

class QComboBox;
class QLineEdit;
class QPushButton;

inline constexpr int IDD_RM740_ACCESS = 239;
inline constexpr int IDC_CODED_PAROL = 1074;
inline constexpr int IDC_PAROL = 1069;
inline constexpr int IDC_NEW_PAROL = 1070;
inline constexpr int IDC_ACCESS_LEVEL = 1071;
inline constexpr int IDC_READ_PAROL = 1072;
inline constexpr int IDC_CHANGE_PAROL = 1073;
inline constexpr int IDC_EXECUTE_COMMAND = 1157;
inline constexpr int IDC_CONTROLLER_COMMAND = 1156;

// The controller's access levels; the index is the level it uses.
inline constexpr std::array<std::string_view, 12> AccessLevelNames = {
    "Оператор 1", "Оператор 2", "Оператор 3", "Оператор 4",     "Оператор 5",     "Оператор 6",
    "Наладчик 1", "Наладчик 2", "Наладчик 3", "Руководитель 1", "Руководитель 2", "Руководитель 3"};

class CDlgRM740Access : public CServicePage {
  Q_OBJECT
 public:
  CDlgRM740Access();
  static const PageClass* RuntimeClass();

  bool OnInitDialog() override;
  bool OnUpdateCommand(CmdUI& cmd) override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  void OnButtonReadParol();
  void OnButtonChangeParol();
  void OnButtonExecute();
  // UM_REFRESH_PAGE: the password of the operation's level was read.
  intptr_t OnRefresh();
  // After every password write (UI thread): the new password becomes the current one.
  int OnParolWritten();

 private:
  void BuildControls();

  QLineEdit* coded_ = nullptr;
  QLineEdit* parol_ = nullptr;
  QLineEdit* newParol_ = nullptr;
  QComboBox* level_ = nullptr;
  QComboBox* command_ = nullptr;
};
