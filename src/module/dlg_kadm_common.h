#pragma once
// The module family's top page: the link commands of its toolbar (connect, disconnect,
// stop), the Modbus framing, the module's version and state texts while one is
// connected, the restart-state reset, the identifier read and write and the alarm
// output commands. It holds the module operation, the device of its child page
// "Конфигурирование".
#include <QSize>
#include <vector>

#include "config/device_root_page.h"
#include "device/kadm_operation.h"

class QGroupBox;
class QLineEdit;

// Template 296 and its controls.
inline constexpr int IDD_KADM_COMMON = 296;
inline constexpr int IDC_KADM_STATE_GROUP = 1182;
inline constexpr int IDC_KADM_STATE = 1184;
inline constexpr int IDC_KADM_REFRESH_STATE = 1183;
inline constexpr int IDC_KADM_RESET_RESTART = 1268;
inline constexpr int IDC_KADM_IDENT_GROUP = 1273;
inline constexpr int IDC_KADM_READ_IDENT = 1274;
inline constexpr int IDC_KADM_WRITE_IDENT = 1275;
inline constexpr int IDC_KADM_IDENT = 1276;
inline constexpr int IDC_KADM_SERVICE_GROUP = 1186;
inline constexpr int IDC_KADM_ALARM_ON = 1279;
inline constexpr int IDC_KADM_ALARM_OFF = 1280;

// The identifier's characters (code page 1251) before its terminating NUL.
inline constexpr int kKadmIdentifierChars = 15;
// Template 296 in pixels, before the toolbar is added.
inline constexpr QSize kKadmCommonTemplateSize(566, 470);

class CDlgKadmCommon : public CDeviceRootPageOf<CKadmOperation> {
  Q_OBJECT
 public:
  CDlgKadmCommon();

  static const PageClass* RuntimeClass();
  QLabel* StateStatic() const { return state_; }
  QLineEdit* IdentifierEdit() const { return identifier_; }
  CDlgParentWithMyProperty* ConfigPage() const { return configPage_; }

  // Besides the link commands: the module's commands.
  bool OnUpdateCommand(CmdUI& cmd) override;
  // The toolbar and the command buttons, the identifier edit, the version and state texts.
  void UpdateCommandStates() override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  void OnRefreshState();
  void OnResetRestartState();
  void OnReadIdentifier();
  void OnWriteIdentifier();
  void OnAlarmOn();
  void OnAlarmOff();
  // The identifier edit changed: cut to 15 characters of code page 1251, or copied with
  // its NUL (zero-filled) into the register image.
  void OnIdentifierChanged();

  // IOperationPages (any thread).
  std::vector<ChildPage> ChildPages() override;
  void RemoveChildPages(const ChildPage&) override {}
  // The worker's identifier read: shown in the edit on the UI thread.
  void ShowIdentifier(const uint8_t* identifier16) override;

 protected:
  void BuildControls() override;
  void FillPageProperty() override;
  // The one child page "Конфигурирование".
  void CreateChildPages() override;
  std::vector<int> StretchedControls() const override;
  // The version and the state texts.
  void OnUpdateTexts() override;

 private:
  void LayOutStateGroup(QGroupBox* group, QPushButton* refresh, QPushButton* reset);
  bool DeviceCommandEnabled();

  QLabel* state_ = nullptr;
  QLineEdit* identifier_ = nullptr;
  CDlgParentWithMyProperty* configPage_ = nullptr;
};
