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

#include "config/device_root_page.h"
#include "device/rm740_operation.h"

// Template 242 in pixels, before the toolbar is added, and its controls.
inline constexpr int IDD_RM740_COMMON = 242;
inline constexpr QSize kRm740CommonTemplateSize(566, 320);
inline constexpr int IDC_READ_FUNCTION = 1129;
inline constexpr int IDC_SAVE_CONFIGURATION = 1002;
inline constexpr int IDC_CHECK_CONFIGURATION = 1074;
inline constexpr int IDC_CLEAR_CONFIGURATION = 1075;

class CDlgRM740Common : public CDeviceRootPageOf<CRm740Operation> {
  Q_OBJECT
 public:
  CDlgRM740Common();

  static const PageClass* RuntimeClass();

  // Besides the link commands: the configuration commands.
  bool OnUpdateCommand(CmdUI& cmd) override;

  // Asks the main dialog for the child pages, in the order of the tree.
  void CreateChildPages() override;
  // A row of the child list was notified as changed.
  void OnItemChanged(int row);
  void OnSelChangeReadFunction();
  void OnCheckConfiguration();
  void OnClearConfiguration();
  void OnSaveConfiguration();

  // A row of the child list: its number and the child page's title.
  void AppendChildRow(const std::string& title);

  // IOperationPages (any thread).
  std::vector<ChildPage> ChildPages() override;
  void RemoveChildPages(const ChildPage& container) override;
  // The operation's direct calls: each runs the page code on the UI thread.
  void OnParolWritten() override;
  void ShowWorkRecord(const Rm740RegisterImage& reg, const uint8_t* configImage) override;
  void ShowAdminRecord(const Rm740RegisterImage& reg) override;
  void ShowBdChangeRecord(const Rm740RegisterImage& reg) override;
  void SetFirstValuesSource(platform::Window* page, const Rm740RegisterImage* reg, int sequence) override;

  QComboBox* ReadFunctionCombo() const { return readFunction_; }
  int CurrentRow() const { return currentRow_; }

 protected:
  void BuildControls() override;
  void FillPageProperty() override;
  // Also the read-function combo, and the current row selected again.
  void OnShowWindow() override;

 private:
  // The configuration commands change the image that a running operation works on.
  bool OperationBusy() const;
  // Runs fn on the UI thread for every child page of the kind that exists then.
  void ForEachChildPage(ChildPageKind kind, const std::function<void(CMyProperty*)>& fn);

  int currentRow_ = -1;
  QComboBox* readFunction_ = nullptr;
  // The kind of each child page, by the request that created it.
  std::vector<std::pair<CMyProperty*, ChildPageKind>> childKinds_;
};
