#pragma once
// What the controller's and the module's top pages share: the toolbar with the link
// commands (connect, disconnect, stop), the exchange group with the framing remembered in
// the profile, the connected device's version text, the child list that follows the
// page's edges, the idle update and the page's set-up. Each root page adds its own
// controls, its device operation, its texts and its child pages.
#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "device/device_operation.h"
#include "ui/layout_anchor.h"
#include "ui/qt/page_base.h"

class QComboBox;
class QLabel;
class QPushButton;
class QString;
class QTableWidget;
class CPageToolBar;

// Controls of both root pages' templates.
inline constexpr int IDC_CHILD_LIST = 1003;
inline constexpr int IDC_EXCHANGE_GROUP = 1141;
inline constexpr int IDC_PROTOCOL_TYPE = 1125;
inline constexpr int IDC_VERSION = 1145;

inline constexpr const char* kModbusManagerSection = "Settings\\ModbusManager";

class CDeviceRootPage : public CDlgParentWithMyProperty, public IOperationPages {
  Q_OBJECT
 public:
  // connectedKind: the link's connected kind while the page's device is connected;
  // treeType: the PageProperty.treeType of the page.
  CDeviceRootPage(int templateId, QSize templateSize, int connectedKind, uint8_t treeType);
  ~CDeviceRootPage() override;

  bool OnInitDialog() override;
  void OnSize(int width, int height) override;
  bool OnUpdateCommand(CmdUI& cmd) override;
  bool OnCommand(int commandId) override;
  // The toolbar and the command buttons, then the device texts.
  void UpdateCommandStates() override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  // 1 remembers the anchored layout, 0 applies it.
  void LayoutControls(int record) override;

  int OnKickIdle();
  // Node selection, then the device's connect.
  void OnConnect();
  // Enabled while no operation runs.
  void OnUpdateConnect(CmdUI& cmd);
  // The framing chosen: the link's "ProtocolType", remembered in the profile.
  void OnProtocolChanged();

  // IOperationPages (any thread).
  platform::Window* RootWindow() override { return this; }

  CPageToolBar* ToolBar() const { return toolbar_; }
  QTableWidget* ChildList() const { return list_; }
  QLabel* VersionStatic() const { return version_; }
  QComboBox* ProtocolCombo() const { return protocol_; }
  int FirstColumnWidth() const { return firstColumnWidth_; }

 protected:
  void showEvent(QShowEvent* e) override;

  virtual CDeviceOperation& Device() = 0;
  // The page's controls (before the toolbar moves them down).
  virtual void BuildControls() = 0;
  // The page's PageProperty.image or .device.
  virtual void FillPageProperty() = 0;
  // Asks the main dialog for the child pages.
  virtual void CreateChildPages() = 0;
  // Besides the list, which follows both edges: the controls that keep their left, top
  // and height and follow the right edge.
  virtual std::vector<int> StretchedControls() const;
  // The page is being shown: the protocol combo shows the link's framing.
  virtual void OnShowWindow();
  // At every idle update: the version text.
  virtual void OnUpdateTexts();

  // What a label of a device text shows now: the text while the page's device is
  // connected, else nothing. While a worker runs it rewrites the text, so the label keeps
  // what it shows and `text` is not called: the device's text is read only when no
  // worker exists.
  QString DeviceTextNow(const QLabel* label, const std::function<QString()>& text) const;
  static void SetTextIfChanged(QLabel* label, const QString& text);

  // Makes w a child of the page with the control id (0: none) and the template rectangle.
  QWidget* Place(QWidget* w, int id, QRect r);
  QLabel* AddLabel(const char* text, int id, QRect r);
  // A button of a command that its update handler enables; Enter in the page presses none.
  QPushButton* AddCommandButton(const char* text, int id, QRect r);
  // The controls of both templates, each created where the page's tab order has it: the
  // group "Параметры обмена:", the protocol label and combo, the version text and the
  // child list.
  void AddExchangeGroup();
  void AddProtocol(QRect label, QRect combo);
  void AddVersion();
  void AddChildList(QRect r);

  std::mutex childLock_;

 private:
  const int connectedKind_;
  const uint8_t treeType_;
  int initialised_ = 0;
  int firstColumnWidth_ = 30;
  CPageToolBar* toolbar_ = nullptr;
  QLabel* version_ = nullptr;
  QComboBox* protocol_ = nullptr;
  QTableWidget* list_ = nullptr;
  ui::AnchorLayout layout_;
};

// A root page with its device operation, which lives in the page object: the device of
// every page below it.
template <class Op>
class CDeviceRootPageOf : public CDeviceRootPage {
 public:
  using CDeviceRootPage::CDeviceRootPage;

  // The page's operation; null for a null page.
  static Op* GetDevice(CDeviceRootPageOf* page) { return page ? &page->op_ : nullptr; }
  Op& Operation() { return op_; }

 protected:
  CDeviceOperation& Device() override { return op_; }

  Op op_;
};
