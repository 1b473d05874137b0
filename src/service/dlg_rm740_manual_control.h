#pragma once
// The controller's "Ручное управление" page: one-shot commands to a mechanism, the
// controller's start or stop with a password, and the write of one controller parameter
// with a password.
#include <string>
#include <vector>

#include "service/service_page.h"

class QComboBox;
class QLineEdit;

inline constexpr int IDD_RM740_MANUAL_CONTROL = 319;
inline constexpr int IDC_MECHANISM_NUMBER = 1163;
inline constexpr int IDC_MECHANISM_TYPE = 1160;
inline constexpr int IDC_MECHANISM_COMMAND = 1156;
inline constexpr int IDC_ON_TIME = 1147;
inline constexpr int IDC_CONTROL_MECHANISM = 1073;
inline constexpr int IDC_MASTER_COMMAND = 1157;
inline constexpr int IDC_MASTER_PAROL = 1194;
inline constexpr int IDC_EXECUTE_MASTER = 1158;
inline constexpr int IDC_PARAMETER = 1195;
inline constexpr int IDC_PARAMETER_VALUE = 1148;
inline constexpr int IDC_PARAMETER_EXTRA = 1149;
inline constexpr int IDC_PARAMETER_PAROL = 1196;
inline constexpr int IDC_WRITE_PARAMETER = 1074;

// The 50 writable controller parameters, entry n - 1 naming parameter n.
const std::vector<std::string>& ControllerParamNames();

class CDlgRm740ManualControl : public CServicePage {
  Q_OBJECT
 public:
  CDlgRm740ManualControl();
  static const PageClass* RuntimeClass();

  bool OnInitDialog() override;
  bool OnUpdateCommand(CmdUI& cmd) override;

  void OnControlMechanism();
  void OnControllerCommand();
  void OnWriteParameter();

 private:
  void BuildControls();

  QLineEdit* number_ = nullptr;
  QComboBox* type_ = nullptr;
  QComboBox* command_ = nullptr;
  QLineEdit* onTime_ = nullptr;
  QComboBox* master_ = nullptr;
  QLineEdit* masterParol_ = nullptr;
  QComboBox* parameter_ = nullptr;
  QLineEdit* value_ = nullptr;
  QLineEdit* extra_ = nullptr;
  QLineEdit* parameterParol_ = nullptr;
};
