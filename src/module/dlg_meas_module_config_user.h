#pragma once
// The module's child page "Конфигурирование": the serial settings of the module's own
// port (network address, speed, protocol, receive time-out, data and stop bits), edited
// in the module operation's copy, read from and written to the module.
#include <QSize>

#include "ui/qt/page_base.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class CKadmOperation;
class CPageToolBar;

// Template 120 and its controls.
inline constexpr int IDD_MEAS_MODULE_CONFIG = 120;
inline constexpr const char* kMeasModuleConfigTitle = "Конфигурирование";
inline constexpr int IDC_COM_GROUP = 1171;
inline constexpr int IDC_COM_ADDRESS = 1052;
inline constexpr int IDC_COM_BAUD = 1129;
inline constexpr int IDC_COM_PROTOCOL = 1130;
inline constexpr int IDC_COM_TIMEOUT = 1128;
inline constexpr int IDC_COM_DATA_BITS = 1134;
inline constexpr int IDC_COM_STOP_BITS = 1135;
inline constexpr int IDC_COM_READ = 1167;
inline constexpr int IDC_COM_WRITE = 1168;
inline constexpr int IDC_COM_DEFAULTS = 1312;

inline constexpr QSize kMeasModuleConfigTemplateSize(420, 260);

// Protocol 1 ("Modbus ASCII") has no receive time-out.
inline constexpr int kComProtocolAscii = 1;

class CDlgMeasModuleConfigUser : public CDlgParentWithMyProperty {
  Q_OBJECT
 public:
  CDlgMeasModuleConfigUser();
  ~CDlgMeasModuleConfigUser() override;

  static const PageClass* RuntimeClass();

  bool OnInitDialog() override;
  bool OnUpdateCommand(CmdUI& cmd) override;
  bool OnCommand(int commandId) override;
  // Toolbar and buttons; the edits and combos are disabled while a worker exists.
  void UpdateCommandStates() override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  // Shows the operation's copy of the settings (UM_KADM_COM_SETTINGS_READ).
  void UpdateControls();
  void OnReadSettings();
  void OnWriteSettings();
  void OnShowDefaults();

  // The module operation of the page's identity; null without one.
  CKadmOperation* Operation() const;
  CPageToolBar* ToolBar() const { return toolbar_; }

 private:
  void BuildControls();
  void OnAddressChanged();
  void OnTimeoutChanged();
  void OnBaudChanged();
  void OnProtocolChanged();
  bool WorkerExists() const;

  bool filling_ = false;
  CPageToolBar* toolbar_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* timeout_ = nullptr;
  QComboBox* baud_ = nullptr;
  QComboBox* protocol_ = nullptr;
  QComboBox* dataBits_ = nullptr;
  QComboBox* stopBits_ = nullptr;
};
