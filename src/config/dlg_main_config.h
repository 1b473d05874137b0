#pragma once
// "Конфигурирование": the eight configuration sections as child pages, and the commands
// that move the configuration between the program, the controller and a file.
#include <QSize>
#include <vector>

#include "ui/layout_anchor.h"
#include "ui/qt/page_base.h"

class QPushButton;
class QTableWidget;
class CPageToolBar;
class CRm740Operation;

// Template 248 and its controls.
inline constexpr int IDD_RM740_MAIN_CONFIG = 248;
inline constexpr int IDC_SECTION_LIST = 1003;
inline constexpr int IDC_READ_EXT_DEVICES = 1119;
inline constexpr int IDC_EDIT_DEVICE_LIST = 1121;
inline constexpr int IDC_WRITE_EXT_DEVICES = 1120;
inline constexpr int IDC_READ_PHYS_CHANNELS = 1122;
inline constexpr int IDC_READ_PHYS_CHANNELS_RAM = 1124;
inline constexpr int IDC_WRITE_PHYS_CHANNELS = 1123;
inline constexpr int IDC_READ_PHYS_CHANNELS_FLASH = 1125;
inline constexpr int IDC_WRITE_CONFIGURATION = 1126;
inline constexpr int IDC_OPEN_FILE = 1073;
inline constexpr int IDC_SAVE_FILE = 1074;
inline constexpr int IDC_SETTINGS_REPORT = 1127;

// Template 248 in pixels, before the toolbar is added.
inline constexpr QSize kMainConfigTemplateSize(740, 316);

inline constexpr int kConfigSectionCount = 8;

class CDlgRM740MainConfig : public CDlgParentWithMyProperty {
  Q_OBJECT
 public:
  CDlgRM740MainConfig();
  ~CDlgRM740MainConfig() override;

  static const PageClass* RuntimeClass();

  bool OnInitDialog() override;
  void OnSize(int width, int height) override;
  void LayoutControls(int record) override;
  bool OnUpdateCommand(CmdUI& cmd) override;
  bool OnCommand(int commandId) override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  // Asks the main dialog for the eight sections, after a silent validation of the image.
  void FillSectionList();
  void OnSectionChanged(int row);
  int OnRefreshPage();
  int OnImageReplaced();

  void OnReadExtDevices();
  void OnEditDeviceList();
  void OnWriteExtDevices();
  void OnReadPhysChannels();
  void OnWritePhysChannels();
  void OnReadPhysChannelsOnly();
  void OnWriteConfiguration();
  void OnOpenFile();
  void OnSaveFile();
  void OnSettingsReport();

  QTableWidget* SectionList() const { return list_; }
  CPageToolBar* ToolBar() const { return toolbar_; }
  QPushButton* Button(int id) const;
  int CurrentRow() const { return currentRow_; }
  // The section page of a list row, or null when that section has no page.
  CDlgParentWithMyProperty* SectionPage(int row) const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void BuildControls();
  CRm740Operation* Device() const;
  // A worker thread exists: the commands that replace or read the whole image wait.
  bool WorkerExists() const;

  int currentRow_ = -1;
  int initialised_ = 0;
  int firstColumnWidth_ = 30;
  bool filling_ = false;
  CPageToolBar* toolbar_ = nullptr;
  QTableWidget* list_ = nullptr;
  ui::AnchorLayout layout_;
  // Row i's page (null when its section could not be created); valid while it is also
  // in the child array.
  std::vector<CDlgParentWithMyProperty*> rowPages_;
};
