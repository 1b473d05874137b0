#pragma once
// The controller's top page: the link commands of its toolbar (connect, disconnect,
// stop), the Modbus block functions and the framing, remembered in the profile, the
// controller's version text while one is connected, the configuration commands (check,
// clear and the hidden backup) and the list of its child pages.
//
// The page holds the controller operation: the register image and the configuration
// image that every controller page edits live in it, and it is the device of every page
// below this one.
#include <QSize>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "device/rm740_operation.h"
#include "ui/layout_anchor.h"
#include "ui/qt/page_base.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class CPageToolBar;

// Template 242 and its controls.
inline constexpr int IDD_RM740_COMMON = 242;
inline constexpr int IDC_CHILD_LIST = 1003;
inline constexpr int IDC_EXCHANGE_GROUP = 1141;
inline constexpr int IDC_READ_FUNCTION = 1129;
inline constexpr int IDC_PROTOCOL_TYPE = 1125;
inline constexpr int IDC_VERSION = 1145;
inline constexpr int IDC_SAVE_CONFIGURATION = 1002;
inline constexpr int IDC_CHECK_CONFIGURATION = 1074;
inline constexpr int IDC_CLEAR_CONFIGURATION = 1075;

// Template 242 in pixels, before the toolbar is added.
inline constexpr QSize kRm740CommonTemplateSize(566, 320);

inline constexpr const char* kModbusManagerSection = "Settings\\ModbusManager";

class CDlgRM740Common : public CDlgParentWithMyProperty, public IOperationPages {
  Q_OBJECT
 public:
  CDlgRM740Common();
  ~CDlgRM740Common() override;

  static const PageClass* RuntimeClass();
  // The page's controller operation; null for a null page.
  static CRm740Operation* GetDevice(CDlgRM740Common* page) { return page ? &page->op_ : nullptr; }
  CRm740Operation& Operation() { return op_; }

  bool OnInitDialog() override;
  void OnSize(int width, int height) override;
  bool OnUpdateCommand(CmdUI& cmd) override;
  bool OnCommand(int commandId) override;
  // The toolbar and command buttons, then the version text.
  void UpdateCommandStates() override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  // Asks the main dialog for the child pages, in the order of the tree.
  void CreateChildPages();
  // 1 remembers the anchored layout, 0 applies it.
  void LayoutControls(int record);
  // A row of the child list was notified as changed.
  void OnItemChanged(int row);
  int OnKickIdle();
  void OnConnect();
  void OnUpdateConnect(CmdUI& cmd);
  void OnSelChangeReadFunction();
  void OnSelChangeProtocolType();
  void OnUpdateVersion();
  void OnCheckConfiguration();
  void OnClearConfiguration();
  void OnSaveConfiguration();

  // A row of the child list: its number and the child page's title.
  void AppendChildRow(const std::string& title);

  // IOperationPages (any thread).
  std::vector<ChildPage> ChildPages() override;
  platform::Window* RootWindow() override { return this; }
  void RemoveChildPages(const ChildPage& container) override;
  // The operation's direct calls: each runs the page code on the UI thread.
  void OnParolWritten() override;
  void ShowWorkRecord(const Rm740RegisterImage& reg, const uint8_t* configImage) override;
  void ShowAdminRecord(const Rm740RegisterImage& reg) override;
  void ShowBdChangeRecord(const Rm740RegisterImage& reg) override;
  void SetFirstValuesSource(platform::Window* page, const Rm740RegisterImage* reg, int sequence) override;

  CPageToolBar* ToolBar() const { return toolbar_; }
  QTableWidget* ChildList() const { return list_; }
  QLabel* VersionStatic() const { return version_; }
  QComboBox* ReadFunctionCombo() const { return readFunction_; }
  QComboBox* ProtocolCombo() const { return protocol_; }
  int CurrentRow() const { return currentRow_; }
  int FirstColumnWidth() const { return firstColumnWidth_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void BuildControls();
  void OnShowWindow();
  // The configuration commands change the image that a running operation works on.
  bool OperationBusy() const;
  // Runs fn on the UI thread for every child page of the kind that exists then.
  void ForEachChildPage(ChildPageKind kind, const std::function<void(CMyProperty*)>& fn);

  int currentRow_ = -1;
  int initialised_ = 0;
  int firstColumnWidth_ = 30;
  CPageToolBar* toolbar_ = nullptr;
  QLabel* version_ = nullptr;
  QComboBox* readFunction_ = nullptr;
  QComboBox* protocol_ = nullptr;
  QTableWidget* list_ = nullptr;
  ui::AnchorLayout layout_;
  // The kind of each child page, by the request that created it.
  std::mutex childLock_;
  std::vector<std::pair<CMyProperty*, ChildPageKind>> childKinds_;
  CRm740Operation op_;
};
