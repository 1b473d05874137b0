#pragma once
// The page host: a tree of pages on the left, the current page on the right, a splitter
// between them and a gradient caption above the page. It owns every page it holds, creates
// a page's window at its first show, and removes pages with all their tree descendants.
// Private messages sent to it (SendMessage) are handled on the UI thread: UM_ADD_PAGE,
// UM_SELECT_PAGE, UM_RENAME_PAGE, UM_REMOVE_CHILD_PAGES and UM_OPERATION_STATE.
#include <QDialog>
#include <QPointer>
#include <QRect>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/window.h"
#include "ui/layout_anchor.h"
#include "ui/page_model.h"
#include "ui/qt/page_base.h"

class QMenuBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class CCaptionStatic;
class CSplitterBar;

// Control ids of the host's template.
inline constexpr int IDD_SETTINGS_DIALOG = 104;
inline constexpr int IDC_SPLITTER = 1002;
inline constexpr int IDC_PAGE_FRAME = 1004;
inline constexpr int IDC_CAPTION = 1009;
inline constexpr int IDC_PAGE_TREE = 1010;

// The template's client size and the design place of each of its controls (the host's
// and the main dialog's), in client coordinates.
inline constexpr int kTemplate104Width = 800;
inline constexpr int kTemplate104Height = 560;
QRect Template104Rect(int controlId);

class CSettingsDialog : public QDialog, public platform::Window {
  Q_OBJECT
 public:
  explicit CSettingsDialog(QWidget* parent = nullptr);
  ~CSettingsDialog() override;

  void SetTitle(const std::string& title);  // before the window exists
  void SetRegistryName(const std::string& name) { registryName_ = name; }
  const std::string& RegistryName() const { return registryName_; }
  // The menu set on the window at its first show (the host takes ownership).
  void SetMenu(QMenuBar* menu);

  // Runs OnInitDialog once: from then on the window exists. The first show does it too.
  bool Create();
  int DoModal();
  bool WindowExists() const { return initialised_; }

  // Before the window exists only (null afterwards).
  CDlgParentWithMyProperty* AddPage(const PageProperty& property, const PageClass* runtimeClass,
                const std::string& title, int templateId, CDlgParentWithMyProperty* parentPage);
  // After the window exists only (null before).
  CDlgParentWithMyProperty* InsertNewPage(int select, TreeItemHandle insertAfter, const PageProperty& property,
                      const PageClass* runtimeClass, const std::string& title, int templateId,
                      CDlgParentWithMyProperty* parentPage);
  TreeItemHandle FindTreeItem(const CDlgParentWithMyProperty* page) const { return pages_.FindTreeItem(page); }
  CDlgParentWithMyProperty* GetParentPage(const CDlgParentWithMyProperty* page) const { return pages_.GetParentPage(page); }
  void ShowPage(ui::PageEntry* entry, bool show);
  // Removal keeps the lists and the tree consistent at once; the page objects are
  // destroyed by the event loop, so a page may remove itself from its own handler.
  void RemovePage(CDlgParentWithMyProperty* page);
  void RemoveChildPages(CDlgParentWithMyProperty* page);
  void RemoveAllPages();
  int SetPageProperty(CDlgParentWithMyProperty* page, const PageProperty& property);
  // Selects the page's tree item, which shows the page.
  void SelectPage(CDlgParentWithMyProperty* page);
  // The tree item gets at most 254 characters, the entry the whole text; the caption stays.
  void RenamePage(CDlgParentWithMyProperty* page, const std::string& text);

  virtual void UpdatePageControls();
  void LayoutPages(CDlgParentWithMyProperty* extra);
  void PlaceLamps();
  // First call records the template's distances, every later call applies them.
  void LayoutControls();

  virtual bool OnInitDialog();
  virtual void OnOK();      // nothing: Enter closes nothing
  virtual void OnCancel();  // removes all pages and ends the modal loop
  virtual void OnKickIdle();
  // The host's own command states (the menu, controls of a derived dialog).
  virtual void UpdateDialogControls() {}

  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  QWidget* Client() const { return client_; }
  QTreeWidget* Tree() const { return tree_; }
  CCaptionStatic* Caption() const { return caption_; }
  CSplitterBar* Splitter() const { return splitter_; }
  QWidget* Frame() const { return frame_; }
  QRect FrameRect() const;
  CDlgParentWithMyProperty* CurrentPage() const { return currentPage_; }
  const ui::PageList& Pages() const { return pages_; }
  QTreeWidgetItem* ItemWidget(TreeItemHandle item) const;
  QRect SplitterHome() const { return splitterHome_; }
  // The placement record of the window as it stands.
  ui::WindowPlacement CurrentPlacement() const;

  void reject() override;
  void accept() override;

 protected:
  // The template's anchored controls; a derived dialog may add its own rows.
  virtual void AddAnchors(ui::AnchorLayout& layout);
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  // The page still exists and the host holds it.
  bool Holds(const QPointer<CDlgParentWithMyProperty>& page) const;
  void InsertTreeItem(ui::PageEntry* entry, bool select);
  bool CreatePageWindow(ui::PageEntry* entry);
  void FinishRemoval(const std::vector<ui::RemovedPage>& removed);
  void DestroyPage(CDlgParentWithMyProperty* page);
  void SetPageVisible(CDlgParentWithMyProperty* page, bool visible);
  void OnSelChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void OnSplitterMoved(int distance);
  // Widens the tree, within the splitter's travel, until its widest item (collapsed ones
  // too) fits; never narrows it. Runs once the items inserted together have arrived; a
  // rename leaves the width the user may have chosen.
  void FitTreeToItems();
  void ScheduleTreeFit();
  void OnClientSize();
  void WritePlacement();
  CDlgParentWithMyProperty* CreatePage(const PageClass* cls);

  ui::PageList pages_;
  std::map<TreeItemHandle, QTreeWidgetItem*> items_;
  std::string title_;
  std::string registryName_;
  int splitterTopGap_ = 0, splitterBottomGap_ = 0;
  int minWidth_ = 0, minHeight_ = 0;
  bool shown_ = false;
  bool initialised_ = false;
  int splitterRangeBefore_ = ui::kSplitterRangeBefore;
  int splitterRangeAfter_ = ui::kSplitterRangeAfter;
  QRect splitterHome_;
  QMenuBar* menu_ = nullptr;
  CDlgParentWithMyProperty* currentPage_ = nullptr;
  QWidget* client_ = nullptr;
  CSplitterBar* splitter_ = nullptr;
  QWidget* frame_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  CCaptionStatic* caption_ = nullptr;
  ui::AnchorLayout layout_;
  bool layoutRecorded_ = false;
  bool treeFitPending_ = false;
  QTimer* idle_ = nullptr;
  int removing_ = 0;
  // Pages inside their show or hide, and those of them removed meanwhile.
  std::vector<CDlgParentWithMyProperty*> changingVisibility_;
  std::set<CDlgParentWithMyProperty*> deferredDeletes_;
};
