#pragma once
// The module family's top page: the link commands of its toolbar (connect, disconnect,
// stop), the Modbus framing, the module's version and state texts while one is
// connected, the restart-state reset, the identifier read and write and the alarm
// output commands. It holds the module operation, the device of its child page
// "Конфигурирование".
#include <QSize>
#include <mutex>
#include <string>
#include <vector>

#include "device/kadm_operation.h"
#include "ui/layout_anchor.h"
#include "ui/qt/page_base.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class CPageToolBar;

// Template 296 and its controls.
inline constexpr int IDD_KADM_COMMON = 296;
inline constexpr int IDC_KADM_CHILD_LIST = 1003;
inline constexpr int IDC_KADM_EXCHANGE_GROUP = 1141;
inline constexpr int IDC_KADM_PROTOCOL = 1125;
inline constexpr int IDC_KADM_VERSION = 1145;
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

// Template 296 in pixels, before the toolbar is added.
inline constexpr QSize kKadmCommonTemplateSize(566, 470);
// The identifier's characters (code page 1251) before its terminating NUL.
inline constexpr int kKadmIdentifierChars = 15;

class CDlgKadmCommon : public CDlgParentWithMyProperty, public IOperationPages {
  Q_OBJECT
 public:
  CDlgKadmCommon();
  ~CDlgKadmCommon() override;

  static const PageClass* RuntimeClass();
  static CKadmOperation* GetDevice(CDlgKadmCommon* page) { return page ? &page->op_ : nullptr; }
  CKadmOperation& Operation() { return op_; }

  bool OnInitDialog() override;
  void OnSize(int width, int height) override;
  bool OnUpdateCommand(CmdUI& cmd) override;
  bool OnCommand(int commandId) override;
  // The toolbar and the command buttons, the identifier edit, the version and state texts.
  void UpdateCommandStates() override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  void LayoutControls(int record) override;
  void OnConnect();
  void OnProtocolChanged();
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
  platform::Window* RootWindow() override { return this; }
  void RemoveChildPages(const ChildPage&) override {}
  // The worker's identifier read: shown in the edit on the UI thread.
  void ShowIdentifier(const uint8_t* identifier16) override;

  CPageToolBar* ToolBar() const { return toolbar_; }
  QTableWidget* ChildList() const { return list_; }
  QLabel* VersionStatic() const { return version_; }
  QLabel* StateStatic() const { return state_; }
  QComboBox* ProtocolCombo() const { return protocol_; }
  QLineEdit* IdentifierEdit() const { return identifier_; }
  CDlgParentWithMyProperty* ConfigPage() const { return configPage_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void BuildControls();
  void CreateChildPage();
  void OnUpdateTexts();
  bool DeviceCommandEnabled();

  int initialised_ = 0;
  int firstColumnWidth_ = 30;
  CPageToolBar* toolbar_ = nullptr;
  QLabel* version_ = nullptr;
  QLabel* state_ = nullptr;
  QComboBox* protocol_ = nullptr;
  QLineEdit* identifier_ = nullptr;
  QTableWidget* list_ = nullptr;
  ui::AnchorLayout layout_;
  std::mutex childLock_;
  CDlgParentWithMyProperty* configPage_ = nullptr;
  CKadmOperation op_;
};
