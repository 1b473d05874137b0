#pragma once
// The element list pages: one page per element kind lists the used slots of the kind,
// creates one element page per used slot as its child page (row i belongs to child
// page i), adds an element in the first free slot after the engineer chose its
// designation, and deletes all elements of the kind. One skeleton serves all seven
// kinds; the per-kind values live in the kind's table entry.
//
// An element kind without a registered page class (element_page_classes.h) gets the
// stand-in element page CDlgElementStandIn.
#include <QSize>

#include "config/element_page_classes.h"
#include "ui/layout_anchor.h"
#include "ui/qt/page_base.h"

class QPushButton;
class QTableWidget;
class CPageToolBar;
class CRm740Operation;

// Templates of the list pages.
inline constexpr int IDD_RM740_CONFIG_ANALOG_PARAMS = 243;
inline constexpr int IDD_RM740_CONFIG_IM = 244;
inline constexpr int IDD_RM740_CONFIG_REGULATORS = 245;
inline constexpr int IDD_RM740_CONFIG_SENSDP = 246;
inline constexpr int IDD_RM740_CONFIG_ALARM = 311;
inline constexpr int IDD_RM740_CONFIG_DELTA = 312;
inline constexpr int IDD_RM740_CONFIG_NASOS_GROUPS = 313;
// Controls of the list pages.
inline constexpr int IDC_ELEMENT_LIST = 1003;
inline constexpr int IDC_DELETE_ALL = 1075;

// The list page skeleton. Every handler does nothing without an owner and a device.
class CDlgRM740ConfigList : public CDlgParentWithMyProperty {
  Q_OBJECT
 public:
  ~CDlgRM740ConfigList() override;

  ElementKind Kind() const { return kind_; }
  // Actuator kind of the actuator list (0 valve, 1 fan, 2 ГТК/ТКЖ); 0 for the others.
  int ActuatorKindIndex() const { return actuatorKind_; }
  // The list page class of a kind.
  static const PageClass* ListPageClass(ElementKind kind);
  // Template, title of the add button and the list page class name of a kind.
  static int TemplateOf(ElementKind kind);

  bool OnInitDialog() override;
  void OnSize(int width, int height) override;
  void LayoutControls(int record) override;
  bool OnUpdateCommand(CmdUI& cmd) override;
  bool OnCommand(int commandId) override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  void Refresh() override {}

  void FillList();
  // Creates the element page of slot i and appends its row (the row even when no page
  // was created; the child array then keeps rows and pages in step by holding no entry
  // for it, see ChildRowOf). With a row below the row count the row, the page's place
  // in the child array and its tree item go there instead. Returns the page, or null.
  CDlgParentWithMyProperty* AddElementPage(int slot, int select = 0, int row = -1);
  int OnRefreshPage();
  void OnItemChanged(int row);
  void OnAdd();
  void OnDeleteAll();
  // The kind's add operation: designation d (analog parameters: and calculation kind k;
  // deltas: d is the slot). Returns 1 on success, 0 on a refusal.
  int AddNewElement(int designation, int kind = 0);

  // Takes the element page and its row out of the page; false when it is not a child.
  bool RemoveElementRow(const CDlgParentWithMyProperty* page);
  // The list row of child page `page`, or -1.
  int RowOfPage(const CDlgParentWithMyProperty* page) const;
  // The child page of a list row, or null (a row whose page could not be created).
  CDlgParentWithMyProperty* PageOfRow(int row) const;

  // Every element page gets the index of its row again (pump groups move when packed).
  void RenumberElementPages();

  // The deletions change the image that a running operation works on.
  bool OperationBusy() const;

  QTableWidget* List() const { return list_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* DeleteAllButton() const { return deleteAll_; }
  CPageToolBar* ToolBar() const { return toolbar_; }
  int CurrentRow() const { return currentRow_; }

 protected:
  CDlgRM740ConfigList(ElementKind kind, int actuatorKind = 0);
  void showEvent(QShowEvent* e) override;

 private:
  void BuildControls();
  uint8_t* ImageBytes() const;
  CRm740Operation* Device() const;
  void InsertRow(int row, const std::string& name, CDlgParentWithMyProperty* page);

  ElementKind kind_;
  int actuatorKind_ = 0;
  int currentRow_ = -1;
  int initialised_ = 0;
  int firstColumnWidth_ = 30;
  CPageToolBar* toolbar_ = nullptr;
  QTableWidget* list_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* deleteAll_ = nullptr;
  ui::AnchorLayout layout_;
  // Row i of the list shows rowPages_[i]; null where no page could be created. The
  // child array holds the created pages in the same order.
  std::vector<CDlgParentWithMyProperty*> rowPages_;
};

class CDlgRM740ConfigAnalogParams : public CDlgRM740ConfigList {
  Q_OBJECT
 public:
  CDlgRM740ConfigAnalogParams() : CDlgRM740ConfigList(ElementKind::AnalogParam) {}
  static const PageClass* RuntimeClass();
};

class CDlgRM740ConfigRegulators : public CDlgRM740ConfigList {
  Q_OBJECT
 public:
  CDlgRM740ConfigRegulators() : CDlgRM740ConfigList(ElementKind::Regulator) {}
  static const PageClass* RuntimeClass();
};

class CDlgRM740ConfigNasosGroups : public CDlgRM740ConfigList {
  Q_OBJECT
 public:
  CDlgRM740ConfigNasosGroups() : CDlgRM740ConfigList(ElementKind::PumpGroup) {}
  static const PageClass* RuntimeClass();
};

class CDlgRM740ConfigAlarm : public CDlgRM740ConfigList {
  Q_OBJECT
 public:
  CDlgRM740ConfigAlarm() : CDlgRM740ConfigList(ElementKind::Alarm) {}
  static const PageClass* RuntimeClass();
};

class CDlgRM740ConfigSensDp : public CDlgRM740ConfigList {
  Q_OBJECT
 public:
  CDlgRM740ConfigSensDp() : CDlgRM740ConfigList(ElementKind::SensDp) {}
  static const PageClass* RuntimeClass();
};

class CDlgRM740ConfigDelta : public CDlgRM740ConfigList {
  Q_OBJECT
 public:
  CDlgRM740ConfigDelta() : CDlgRM740ConfigList(ElementKind::Delta) {}
  static const PageClass* RuntimeClass();
};

// The actuator list: its kind comes from PageProperty.subKind when its window is created.
class CDlgRM740ConfigIm : public CDlgRM740ConfigList {
  Q_OBJECT
 public:
  CDlgRM740ConfigIm() : CDlgRM740ConfigList(ElementKind::Actuator) {}
  static const PageClass* RuntimeClass();
};

// The element page of a kind whose own page is not built: it shows the element's name
// and offers its deletion, which it asks the main dialog for (UM_DELETE_* of its kind)
// after the kind's question.
inline constexpr int IDD_ELEMENT_STAND_IN = 154;
inline constexpr int IDC_STAND_IN_NAME = 1000;
inline constexpr int IDC_STAND_IN_DELETE = 1001;

class CDlgElementStandIn : public CDlgParentWithMyProperty {
  Q_OBJECT
 public:
  CDlgElementStandIn();
  static const PageClass* RuntimeClass();

  // The kind of the page, set by the list page before the window exists.
  void SetKind(ElementKind kind) { kind_ = kind; }
  ElementKind Kind() const { return kind_; }

  bool OnInitDialog() override;
  void Refresh() override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  bool OnUpdateCommand(CmdUI& cmd) override;
  // Asks the main dialog to delete the element (after its question, for every kind but
  // the analog parameter, whose question the tree root asks).
  void OnDelete();
  QPushButton* DeleteButton() const { return delete_; }

 private:
  ElementKind kind_ = ElementKind::AnalogParam;
  class QLabel* name_ = nullptr;
  QPushButton* delete_ = nullptr;
};

// The element page class of a kind: the registered one, or the kind's stand-in.
const PageClass* ElementPageClassOrStandIn(ElementKind kind);
// The template of a kind's element page.
int ElementPageTemplate(ElementKind kind);

// The delete request of an element kind (UM_DELETE_*).
uint32_t DeleteRequestOf(ElementKind kind);
