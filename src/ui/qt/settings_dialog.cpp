/*
 * Hosts property pages beside a tree: pages_ holds the entries, items_ maps their handles to tree
 * items, and the selected entry's page fills the frame's rectangle. Pages added before
 * initialisation are queued; OnInitDialog builds the tree from them, and later ones enter through
 * InsertNewPage. A selection change hides the old page and shows the new one, creating its window
 * when first needed. Page handlers may run an event loop that removes pages, so entries are looked
 * up again afterwards and pages are destroyed late.
 */
#include "ui/qt/settings_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "platform/profile.h"
#include "platform/qt/qt_platform.h"
#include "common/messages.h"
#include "ui/qt/anchored_layout.h"
#include "ui/qt/caption_static.h"
#include "ui/qt/splitter_bar.h"

namespace {

// Text the tree shows for an entry's title (its callback buffer).
constexpr size_t kTreeDisplayMax = 259;
// The role under which a tree item keeps its handle. An entry is found again through this handle,
// so no item holds a pointer to an entry that may be removed.
constexpr int kItemHandleRole = Qt::UserRole + 1;
constexpr int kIdleMs = 100;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Gives a control's place in the unscaled template, and a null rectangle for an unknown id. The
// tree ends at 8 + 200 = 208, the splitter covers 210 to 216 and the caption starts at 218, which
// leaves 2 pixels on each side of the splitter.
QRect Template104Rect(int id) {
  switch (id) {
    case 1000: return QRect(8, 6, 300, 18);      // node caption
    case 1001: return QRect(316, 6, 476, 18);    // device caption
    case 1135: return QRect(4, 28, 792, 2);
    case IDC_PAGE_TREE: return QRect(8, 34, 200, 440);
    case IDC_SPLITTER: return QRect(210, 34, 6, 440);
    case IDC_CAPTION: return QRect(218, 34, 574, 24);
    case IDC_PAGE_FRAME: return QRect(218, 60, 574, 414);
    case 1136: return QRect(4, 480, 792, 2);
    case 1007: return QRect(8, 488, 388, 20);    // result line
    case 1018: return QRect(404, 488, 388, 20);  // operation line
    case 1137: return QRect(4, 512, 792, 2);
    // The last row is pinned to the right edge with fixed widths: it spans no more than
    // the minimum width, so that it stays inside a window of 640 pixels.
    case 1017: return QRect(168, 520, 340, 20);  // link status line
    case 1013: return QRect(514, 520, 80, 20);   // port
    case 1012: return QRect(600, 520, 70, 20);   // baud rate
    case 1014: return QRect(676, 520, 70, 20);   // exchange lamps
    case 1015: return QRect(752, 520, 40, 20);   // busy icon
    case 1030: return QRect(686, 522, 12, 12);
    case 1029: return QRect(718, 522, 12, 12);
    case 1006: return QRect(766, 522, 12, 12);
    default: return QRect();
  }
}

CSettingsDialog::CSettingsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(IDD_SETTINGS_DIALOG));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("client"));
  box->addWidget(client_);
  resize(kTemplate104Width, kTemplate104Height);
  // The box layout sizes client_ only when it is activated. OnInitDialog may run before the first
  // show and measures the splitter's gap against this height, so the size is set here as well.
  client_->resize(kTemplate104Width, kTemplate104Height);

  tree_ = new QTreeWidget(client_);
  tree_->setObjectName(QString::number(IDC_PAGE_TREE));
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setDragDropMode(QAbstractItemView::NoDragDrop);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setGeometry(Template104Rect(IDC_PAGE_TREE));

  splitter_ = new CSplitterBar(client_);
  splitter_->setObjectName(QString::number(IDC_SPLITTER));
  splitter_->setGeometry(Template104Rect(IDC_SPLITTER));

  caption_ = new CCaptionStatic(client_);
  caption_->setObjectName(QString::number(IDC_CAPTION));
  caption_->setGeometry(Template104Rect(IDC_CAPTION));

  frame_ = new QWidget(client_);
  frame_->setObjectName(QString::number(IDC_PAGE_FRAME));
  frame_->setGeometry(Template104Rect(IDC_PAGE_FRAME));
  // Stays hidden: the frame only takes part in the layout, and FrameRect reads its geometry to
  // place the pages.
  frame_->hide();

  connect(tree_, &QTreeWidget::currentItemChanged, this, &CSettingsDialog::OnSelChanged);
  connect(splitter_, &CSplitterBar::moved, this, [this](int, int d) { OnSplitterMoved(d); });
  // The dialog gets no event of its own when client_ is resized, so eventFilter watches for it.
  client_->installEventFilter(this);
  platform::qt::RegisterWidget(this, this);
}

CSettingsDialog::~CSettingsDialog() {
  platform::qt::UnregisterWidget(this);
  if (idle_) idle_->stop();
  // Pages still held are destroyed with the host.
  auto removed = pages_.RemoveAllPages();
  // A page that never got a window may have no parent, so Qt's deletion of child widgets would not
  // reach it. Deleting a page that has a parent also detaches it, so it is not deleted twice.
  for (const auto& r : removed) delete r.page;
}

void CSettingsDialog::SetTitle(const std::string& title) { title_ = title; }

// The menu becomes a child of the dialog but stays hidden until the first show puts it into the
// layout.
void CSettingsDialog::SetMenu(QMenuBar* menu) {
  menu_ = menu;
  if (menu_) {
    menu_->setParent(this);
    menu_->hide();
  }
}

// The page area is the frame less 2 pixels on each side: the template's 574 x 414 frame at (218,
// 60) gives 570 x 410 at (220, 62).
QRect CSettingsDialog::FrameRect() const { return frame_->geometry().adjusted(2, 2, -2, -2); }

QTreeWidgetItem* CSettingsDialog::ItemWidget(TreeItemHandle item) const {
  auto it = items_.find(item);
  return it == items_.end() ? nullptr : it->second;
}

// May be called again: once the dialog is initialised it does nothing and returns true.
bool CSettingsDialog::Create() {
  if (initialised_) return true;
  return OnInitDialog();
}

int CSettingsDialog::DoModal() {
  Create();
  return exec();
}

CDlgParentWithMyProperty* CSettingsDialog::CreatePage(const PageClass* cls) {
  if (!cls || !cls->create) return nullptr;
  return cls->create();
}

// Queues a page before initialisation and refuses afterwards. Without a usable class the entry is
// still appended, as a tree node with no page, so a null result does not tell whether an entry was
// made.
CDlgParentWithMyProperty* CSettingsDialog::AddPage(const PageProperty& property, const PageClass* runtimeClass,
                               const std::string& title, int templateId, CDlgParentWithMyProperty* parentPage) {
  if (initialised_) return nullptr;
  CDlgParentWithMyProperty* page = CreatePage(runtimeClass);
  ui::PageEntry e;
  e.templateId = templateId;
  e.page = page;
  e.parentPage = parentPage;
  e.title = title;
  e.property = property;
  e.insertAfter = TVI_LAST;
  e.runtimeClass = runtimeClass;
  pages_.Append(e);
  return page;
}

// The counterpart of AddPage for a running dialog: the tree item is made at once, and with a
// non-zero select the page is shown before this returns.
CDlgParentWithMyProperty* CSettingsDialog::InsertNewPage(int select, TreeItemHandle insertAfter,
                                     const PageProperty& property, const PageClass* runtimeClass,
                                     const std::string& title, int templateId, CDlgParentWithMyProperty* parentPage) {
  if (!initialised_) return nullptr;
  CDlgParentWithMyProperty* page = CreatePage(runtimeClass);
  // CreatePageWindow assigns the property again, but a page that is not selected has no window yet
  // and would be without it until then.
  if (page) page->pageProperty = property;
  ui::PageEntry e;
  e.templateId = templateId;
  e.page = page;
  e.parentPage = parentPage;
  e.title = title;
  e.property = property;
  e.insertAfter = insertAfter;
  e.runtimeClass = runtimeClass;
  ui::PageEntry* entry = pages_.Append(e);
  // Taken before the insertion, which can show the page and run its set-up.
  const QPointer<CDlgParentWithMyProperty> guard(page);
  InsertTreeItem(entry, select != 0);
  // Shown at once, the page may have been removed while its set-up showed a box.
  if (page && !Holds(guard)) return nullptr;
  return page;
}

// Needs both tests: the pointer turns null once the page is destroyed, while the lookup also
// catches a page that is removed but still waits for its deletion.
bool CSettingsDialog::Holds(const QPointer<CDlgParentWithMyProperty>& page) const {
  return page && pages_.FindEntry(page.data()) != nullptr;
}

// The model assigns the handle and the position first, then the widget item is put at the same
// index, so that both trees keep one order.
void CSettingsDialog::InsertTreeItem(ui::PageEntry* entry, bool select) {
  const TreeItemHandle item = pages_.InsertTreeItem(entry);
  if (!item) return;
  const TreeItemHandle parent = pages_.ParentItem(item);
  auto* w = new QTreeWidgetItem();
  w->setText(0, Q(ui::CutChars(entry->title, kTreeDisplayMax)));
  w->setData(0, kItemHandleRole, QVariant::fromValue<qlonglong>(item));
  const int index = pages_.IndexInParent(item);
  {
    // A selection change raised by the insertion itself would reach OnSelChanged before items_
    // knows the new item.
    const QSignalBlocker block(tree_);
    if (parent == TVI_ROOT) tree_->insertTopLevelItem(index, w);
    else if (QTreeWidgetItem* p = ItemWidget(parent)) p->insertChild(index, w);
    else tree_->addTopLevelItem(w);
  }
  items_[item] = w;
  ScheduleTreeFit();
  // An entry without a page is not selected here, whatever select says.
  if (!entry->page) return;
  if (select) tree_->setCurrentItem(w);  // raises the selection change, which shows the page
}

// Swaps the visible page. A new item without an entry leaves the old page as it is.
void CSettingsDialog::OnSelChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  // While FinishRemoval deletes items, the tree's passing choices of a current item must not show
  // pages.
  if (removing_) return;
  ui::PageEntry* now = current ? pages_.EntryOfItem(current->data(0, kItemHandleRole).toLongLong()) : nullptr;
  if (!now) return;
  ui::PageEntry* old = previous ? pages_.EntryOfItem(previous->data(0, kItemHandleRole).toLongLong()) : nullptr;
  // Kept by value, because hiding the old page may remove the entry that now points to.
  const TreeItemHandle item = now->treeItem;
  ShowPage(old, false);
  // Hiding may have created the old page's window, which may have removed pages.
  if (ui::PageEntry* still = pages_.EntryOfItem(item)) ShowPage(still, true);
}

// Returns true when the page already has its window and false when the entry has no page.
bool CSettingsDialog::CreatePageWindow(ui::PageEntry* entry) {
  CDlgParentWithMyProperty* page = entry->page;
  if (!page || page->HasWindow()) return page != nullptr;
  // Must come before the window is created, as that runs the page's OnInitDialog, which may read
  // the property.
  page->pageProperty = entry->property;
  page->pageProperty.page = nullptr;  // a page never finds its requester here
  return page->CreatePageWindow(client_);
}

// Shows or hides an entry's page. For an entry without a page, hiding does nothing, while showing
// sets only the caption and leaves no current page.
void CSettingsDialog::ShowPage(ui::PageEntry* entry, bool show) {
  if (!entry) return;
  if (CDlgParentWithMyProperty* page = entry->page) {
    // The page's set-up and its show or hide may show a box, whose event loop may remove
    // the page and its entry: then nothing of either is touched again.
    const QPointer<CDlgParentWithMyProperty> guard(page);
    // Also true when the same page has come back under another entry, since entry would then be
    // stale. Holds is asked first, so a destroyed page is not looked up by its address.
    const auto gone = [&] { return !Holds(guard) || pages_.FindEntry(page) != entry; };
    if (!page->HasWindow()) {
      const bool created = CreatePageWindow(entry);
      if (gone()) return;
      if (created) {
        // Works only between siblings; the page and the caption are both children of client_.
        page->stackUnder(caption_);
        page->setGeometry(FrameRect());
        page->update();
      }
    }
    // LayoutPages skips hidden pages, so this one is passed by name to get the frame's present
    // size before it appears.
    if (show) LayoutPages(page);
    if (page->HasWindow()) SetPageVisible(page, show);
    if (gone() || !show) return;
    if (page->HasWindow()) page->setFocus();
    if (QTreeWidgetItem* w = ItemWidget(entry->treeItem)) {
      // Setting the item raises OnSelChanged, which calls ShowPage for this same entry again. The
      // comparison then finds the item already current, and the recursion ends after one level.
      if (tree_->currentItem() != w) tree_->setCurrentItem(w);
    }
    if (gone()) return;
  } else if (!show) {
    return;
  }
  currentPage_ = entry->page;
  caption_->setText(Q(entry->title));
}

// Changes visibility with the page noted in changingVisibility_, so that DestroyPage can tell that
// a show or hide is still running.
void CSettingsDialog::SetPageVisible(CDlgParentWithMyProperty* page, bool visible) {
  // Qt goes on with the page after its show or hide handler returns: a page removed in
  // that handler (a box's event loop) is destroyed only afterwards.
  changingVisibility_.push_back(page);
  page->setVisible(visible);
  changingVisibility_.pop_back();
  // The page can be in the list more than once when calls nest; only the outermost call for it may
  // release the deletion.
  if (std::find(changingVisibility_.begin(), changingVisibility_.end(), page) != changingVisibility_.end()) return;
  if (deferredDeletes_.erase(page)) page->deleteLater();
}

// Retires a page whose entry has already left pages_. It is hidden and disabled at once but
// destroyed later.
void CSettingsDialog::DestroyPage(CDlgParentWithMyProperty* page) {
  if (!page) return;
  if (currentPage_ == page) currentPage_ = nullptr;
  page->hide();
  // The page may be running one of its own handlers: the event loop destroys it.
  if (!page->parentWidget()) page->setParent(client_);
  // Keeps the page from taking input in the time left before its deletion.
  page->setEnabled(false);
  // A deleteLater issued inside a box's event loop is carried out by that loop, with the page's
  // show or hide handler still on the stack. SetPageVisible issues it once the handler has
  // returned.
  if (std::find(changingVisibility_.begin(), changingVisibility_.end(), page) != changingVisibility_.end())
    deferredDeletes_.insert(page);
  else
    page->deleteLater();
}

// Brings the widgets into line after pages_ has dropped its entries: deletes the tree items,
// retires the pages and, if the current one was among them, shows what the tree has moved to.
void CSettingsDialog::FinishRemoval(const std::vector<ui::RemovedPage>& removed) {
  if (removed.empty()) return;
  QTreeWidgetItem* before = tree_->currentItem();
  bool lostCurrent = false;
  // A count rather than a flag, so that a removal nested in a page's hide handler does not end the
  // outer one's protection.
  ++removing_;
  {
    const QSignalBlocker block(tree_);
    for (const auto& r : removed) {
      if (r.item) {
        auto it = items_.find(r.item);
        if (it != items_.end()) {
          if (it->second == before) lostCurrent = true;
          // Deleting an item deletes its child items too. Were a parent to go first, items_ would
          // still point to its freed children.
          delete it->second;  // children went first
          items_.erase(it);
        }
      }
      // Must be tested before DestroyPage, which clears currentPage_.
      if (r.page && r.page == currentPage_) lostCurrent = true;
      DestroyPage(r.page);
    }
  }
  --removing_;
  // With its signals blocked the tree could not report the new current item, so OnSelChanged did
  // not run.
  if (lostCurrent) {
    // The tree moved its selection elsewhere: show that page, as a selection change would.
    if (QTreeWidgetItem* now = tree_->currentItem()) {
      if (ui::PageEntry* e = pages_.EntryOfItem(now->data(0, kItemHandleRole).toLongLong()))
        ShowPage(e, true);
    } else {
      caption_->setText(QString());
    }
  }
}

void CSettingsDialog::RemovePage(CDlgParentWithMyProperty* page) { FinishRemoval(pages_.RemovePage(page)); }

void CSettingsDialog::RemoveChildPages(CDlgParentWithMyProperty* page) { FinishRemoval(pages_.RemoveChildPages(page)); }

void CSettingsDialog::RemoveAllPages() { FinishRemoval(pages_.RemoveAllPages()); }

int CSettingsDialog::SetPageProperty(CDlgParentWithMyProperty* page, const PageProperty& property) {
  return pages_.SetPageProperty(page, property);
}

// Goes through the tree, so that OnSelChanged does the hiding and showing. A page without a tree
// item is ignored, and one that is already current changes nothing.
void CSettingsDialog::SelectPage(CDlgParentWithMyProperty* page) {
  const TreeItemHandle item = pages_.FindTreeItem(page);
  if (QTreeWidgetItem* w = ItemWidget(item)) tree_->setCurrentItem(w);
}

void CSettingsDialog::RenamePage(CDlgParentWithMyProperty* page, const std::string& text) {
  ui::PageEntry* e = pages_.FindEntry(page);
  if (!e) return;
  // The entry keeps the whole text, which ShowPage uses for the caption; only the tree's copy is
  // cut.
  e->title = text;
  if (QTreeWidgetItem* w = ItemWidget(e->treeItem))
    w->setText(0, Q(ui::CutChars(text, ui::kTreeItemTextMax)));
}

// Joins requests: ten items inserted in one go lead to a single fit, run when control returns to
// the event loop.
void CSettingsDialog::ScheduleTreeFit() {
  if (treeFitPending_) return;
  treeFitPending_ = true;
  QTimer::singleShot(0, this, [this] { FitTreeToItems(); });
}

// Widens the tree, by moving the splitter, until its widest item fits. It never narrows the tree.
void CSettingsDialog::FitTreeToItems() {
  treeFitPending_ = false;
  // Before the first show the splitter still waits for its saved place.
  if (!initialised_ || !shown_) return;
  QStyleOptionViewItem option;
  option.initFrom(tree_);
  option.widget = tree_;
  option.font = tree_->font();
  option.fontMetrics = tree_->fontMetrics();
  const int icon = tree_->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree_);
  option.decorationSize = tree_->iconSize().isValid() ? tree_->iconSize() : QSize(icon, icon);
  int need = 0;
  // Visits collapsed items as well, so that opening a branch later needs no more room. With an
  // indentation of 20 and decorated roots, a child of a top item takes 2 * 20 = 40 pixels plus its
  // own width.
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    int depth = tree_->rootIsDecorated() ? 1 : 0;
    for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
    const QModelIndex index = tree_->indexFromItem(*it);
    need = std::max(need, depth * tree_->indentation() + tree_->itemDelegate(index)->sizeHint(option, index).width());
  }
  // Room for a vertical scroll bar, which the expanded tree may show.
  const int wanted = need + 2 * tree_->frameWidth() + tree_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree_);
  // The growth stops at the end of the splitter's range: with a home of 210, a range of 150 after
  // it and the splitter at 300, at most 210 + 150 - 300 = 60 pixels are left.
  const int grow = std::min(wanted - tree_->width(), splitterHome_.x() + splitterRangeAfter_ - splitter_->x());
  if (grow <= 0) return;
  splitter_->move(splitter_->x() + grow, splitter_->y());
  // The tree and the frame are anchored to the splitter and take their new widths here; the pages
  // can follow only after that.
  if (!client_->children().isEmpty()) LayoutControls();
  LayoutPages(nullptr);
  client_->update();
}

// Runs at each idle tick and on UM_OPERATION_STATE. Hidden pages are passed over and catch up at
// the first tick after they are shown.
void CSettingsDialog::UpdatePageControls() {
  UpdateDialogControls();
  for (size_t i = 0; i < pages_.Size(); ++i) {
    CDlgParentWithMyProperty* page = pages_.At(i)->page;
    if (page && page->HasWindow() && !page->isHidden()) page->UpdateCommandStates();
  }
}

// Fits the visible pages to the frame. extra is a page that is about to be shown and is laid out
// although still hidden; null means none.
void CSettingsDialog::LayoutPages(CDlgParentWithMyProperty* extra) {
  const QRect r = FrameRect();
  for (size_t i = 0; i < pages_.Size(); ++i) {
    CDlgParentWithMyProperty* page = pages_.At(i)->page;
    if (!page || !page->HasWindow()) continue;
    if (page->isHidden() && page != extra) continue;
    page->setGeometry(r);
    page->update();
  }
}

// Controls 1029, 1030 and 1006 have no anchor rows, so they are placed from their panels. The
// offsets match the template: 676 + 10 = 686 and 676 + 42 = 718 for the lamps, and 752 + 40 / 2 -
// 6 = 766 for the icon.
void CSettingsDialog::PlaceLamps() {
  if (!shown_ || !initialised_) return;
  QWidget* lamps = FindControl(client_, 1014);
  QWidget* busy = FindControl(client_, 1015);
  if (lamps) {
    if (QWidget* rx = FindControl(client_, 1030)) rx->setGeometry(lamps->x() + 10, lamps->y() + 2, 12, 12);
    if (QWidget* tx = FindControl(client_, 1029)) tx->setGeometry(lamps->x() + 42, lamps->y() + 2, 12, 12);
  }
  if (busy) {
    if (QWidget* icon = FindControl(client_, 1006))
      icon->setGeometry(busy->x() + busy->width() / 2 - 6, busy->y() + 2, 12, 12);
  }
}

// Lists the horizontal and then the vertical rule of each control. The splitter has no row:
// OnClientSize, a drag or a fit places it, and the rows that name it follow.
void CSettingsDialog::AddAnchors(ui::AnchorLayout& l) {
  using ui::AnchorAxis;
  const AnchorAxis keepSize{ui::START_KEEP, ANCHOR_KEEP_SIZE};
  const AnchorAxis toEdge{ui::START_KEEP, ANCHOR_WINDOW_EDGE};
  const AnchorAxis pinned{ui::START_PIN, ANCHOR_WINDOW_EDGE};
  const AnchorAxis besideSplitter{IDC_SPLITTER, ANCHOR_WINDOW_EDGE};
  l.Add(IDC_CAPTION, besideSplitter, keepSize);
  l.Add(IDC_PAGE_FRAME, besideSplitter, toEdge);
  l.Add(IDC_PAGE_TREE, AnchorAxis{ui::START_KEEP, IDC_SPLITTER}, toEdge);
  l.Add(1135, toEdge, keepSize);
  l.Add(1136, toEdge, pinned);
  l.Add(1137, toEdge, pinned);
  for (int id : {1012, 1013, 1014, 1015, 1017, 1018}) l.Add(id, pinned, pinned);
  // Stretches up to the pinned control 1018; in the template 1007 ends at 396 and 1018 starts at
  // 404.
  l.Add(1007, AnchorAxis{ui::START_KEEP, 1018}, pinned);
  l.Add(1000, keepSize, keepSize);
  l.Add(1001, toEdge, keepSize);
}

// The first call only records the distances, so it must come while the controls still stand at
// their template places. Later calls apply them.
void CSettingsDialog::LayoutControls() {
  if (!layoutRecorded_) {
    layout_ = ui::AnchorLayout();
    AddAnchors(layout_);
    ::LayoutControls(client_, layout_, true);
    layoutRecorded_ = true;
    return;
  }
  ::LayoutControls(client_, layout_, false);
}

// Fills the tree from the queued pages, records the layout, visits each top-level item and starts
// the idle timer.
bool CSettingsDialog::OnInitDialog() {
  // Set first, because a page's set-up below may ask for further pages, and InsertNewPage refuses
  // them until this is true.
  initialised_ = true;
  setWindowTitle(Q(title_));
  // The caption's text in the button-face colour, Arial 14 bold.
  caption_->textColour = palette().color(QPalette::Button);
  caption_->fontName = QStringLiteral("Arial");
  caption_->fontHeight = 14;
  caption_->fontWeight = 700;

  {
    const QSignalBlocker block(tree_);
    tree_->clear();
  }
  items_.clear();
  // Handles from an earlier tree are dropped before InsertTreeItem assigns new ones.
  pages_.ClearTree();
  for (size_t i = 0; i < pages_.Size(); ++i) InsertTreeItem(pages_.At(i), false);
  tree_->expandAll();
  if (tree_->currentItem()) tree_->scrollToItem(tree_->currentItem());

  splitter_->Create(splitterRangeBefore_, splitterRangeAfter_, -1, true);
  // The reference for the saved splitter offset and for the limit in FitTreeToItems.
  splitterHome_ = splitter_->geometry();
  splitterTopGap_ = splitterHome_.top();
  // Uses top + height, since QRect::bottom() is one less; OnClientSize takes that 1 off when it
  // sets the bottom edge.
  splitterBottomGap_ = client_->height() - (splitterHome_.top() + splitterHome_.height());

  minWidth_ = ui::kMinWidth;
  minHeight_ = ui::kMinHeight;
  setMinimumSize(minWidth_, minHeight_);

  // Called twice on purpose: the first call records the distances, the second applies them.
  LayoutControls();
  LayoutControls();

  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = tree_->topLevelItem(i);
    // Read before the selection, which may delete the item that top points to.
    const TreeItemHandle item = top->data(0, kItemHandleRole).toLongLong();
    // Raises OnSelChanged, so the pages of top-level items get their windows here instead of at
    // the first click.
    tree_->setCurrentItem(top);
    // Showing its page may have removed pages with their items.
    if (QTreeWidgetItem* still = ItemWidget(item)) still->setExpanded(false);
  }
  // The loop ends on the last top-level item; this brings the first entry's page back, and the
  // tree selection with it.
  if (pages_.Size() > 0) ShowPage(pages_.At(0), true);

  if (!idle_) {
    idle_ = new QTimer(this);
    idle_->setInterval(kIdleMs);
    connect(idle_, &QTimer::timeout, this, [this] { OnKickIdle(); });
  }
  idle_->start();
  return true;
}

void CSettingsDialog::OnKickIdle() { UpdatePageControls(); }

// Empty, so neither Enter nor accept() closes the dialog.
void CSettingsDialog::OnOK() {}

// Pages are removed while the dialog is still whole. The base class is named explicitly because
// the override of reject() leads back here.
void CSettingsDialog::OnCancel() {
  RemoveAllPages();
  QDialog::reject();
}

// QDialog also calls this when a visible dialog is closed by its window button, so that way out
// removes the pages too.
void CSettingsDialog::reject() { OnCancel(); }

void CSettingsDialog::accept() { OnOK(); }

// Left to QDialog, Escape would reject the dialog and Enter would press its default button.
void CSettingsDialog::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Escape:
      e->accept();  // swallowed
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      e->accept();
      OnOK();
      return;
    default:
      QDialog::keyPressEvent(e);
  }
}

ui::WindowPlacement CSettingsDialog::CurrentPlacement() const {
  ui::WindowPlacement p;
  if (isMaximized()) p.showCmd = ui::SW_SHOWMAXIMIZED;
  else if (isMinimized()) p.showCmd = ui::SW_SHOWMINIMIZED;
  else p.showCmd = ui::SW_SHOWNORMAL;
  QRect n = isMaximized() || isMinimized() ? normalGeometry() : frameGeometry();
  // The normal geometry can be invalid when the window has not yet had a normal state.
  if (!n.isValid()) n = geometry();
  // The right and bottom edges are exclusive: left 10 and width 800 give 810, where QRect::right()
  // would give 809.
  p.normal = ui::Rect{n.left(), n.top(), n.left() + n.width(), n.top() + n.height()};
  return p;
}

void CSettingsDialog::WritePlacement() {
  platform::GetProfile().WriteBinary(ui::ScreenSection(registryName_), "Position",
                                     ui::EncodePlacement(CurrentPlacement()));
}

// Finishes the set-up that needs a shown window. Everything after the shown_ test runs once; a
// spontaneous event comes from the window system, as on restoring a minimised window.
void CSettingsDialog::showEvent(QShowEvent* e) {
  if (!initialised_) OnInitDialog();
  QDialog::showEvent(e);
  if (shown_ || e->spontaneous()) return;
  // Set before the layout calls below, since PlaceLamps does nothing until then.
  shown_ = true;
  setWindowState(windowState() | Qt::WindowMaximized);
  const int offset = platform::GetProfile().GetInt(ui::ScreenSection(registryName_), "SplitterPosition",
                                                   ui::kSplitterPositionDefault);
  if (ui::SplitterOffsetApplies(offset, splitterRangeBefore_, splitterRangeAfter_)) {
    // The splitter is still at its home, as FitTreeToItems waits for shown_, so the offset can
    // simply be added: 210 with a saved 30 gives 240.
    splitter_->move(splitter_->x() + offset, splitter_->y());
    OnClientSize();
  }
  ScheduleTreeFit();
  LayoutPages(nullptr);
  if (menu_) {
    if (auto* box = qobject_cast<QVBoxLayout*>(layout())) box->setMenuBar(menu_);
    menu_->show();
  }
}

// The splitter is placed first because the anchored controls beside it read its position; the
// pages then follow the frame, and the lamps their panels.
void CSettingsDialog::OnClientSize() {
  if (!initialised_) return;
  // The splitter follows the window's height.
  QRect s = splitter_->geometry();
  s.setTop(splitterTopGap_);
  // Reverses the gap taken in OnInitDialog: a splitter from 34 with height 440 in a client of
  // height H has the gap H - 474, which gives the bottom H - (H - 474) - 1 = 473, its former edge.
  s.setBottom(client_->height() - splitterBottomGap_ - 1);
  splitter_->setGeometry(s);
  if (!client_->children().isEmpty()) LayoutControls();
  LayoutPages(nullptr);
  PlaceLamps();
}

void CSettingsDialog::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // Resizes during construction must not be stored as the window's place.
  if (!initialised_) return;
  if (!isMaximized() && !isMinimized() && isVisible()) WritePlacement();
}

void CSettingsDialog::moveEvent(QMoveEvent* e) {
  QDialog::moveEvent(e);
  if (initialised_ && isVisible()) WritePlacement();
}

bool CSettingsDialog::eventFilter(QObject* o, QEvent* e) {
  // Only reacts to the event and does not consume it, so client_ still handles its own resize.
  if (o == client_ && e->type() == QEvent::Resize) OnClientSize();
  return QDialog::eventFilter(o, e);
}

void CSettingsDialog::OnSplitterMoved(int /*distance*/) {
  // Stores the distance from home, not the last drag's length, which is the form showEvent reads
  // back.
  platform::GetProfile().WriteInt(ui::ScreenSection(registryName_), "SplitterPosition",
                                  splitter_->x() - splitterHome_.x());
  if (!client_->children().isEmpty()) LayoutControls();
  LayoutPages(nullptr);
  client_->update();
}

// Dispatches requests whose lParam depends on the message: a request structure, a page or a
// PageProperty. The return value is 0 for all of them.
intptr_t CSettingsDialog::OnMessage(uint32_t msg, uintptr_t, intptr_t lParam) {
  switch (msg) {
    case UM_OPERATION_STATE:
      UpdatePageControls();
      break;
    case UM_ADD_PAGE:
      if (auto* r = reinterpret_cast<AddPageRequest*>(lParam)) {
        // The new page goes back in the request, and null means it was refused, could not be
        // created or was removed while being shown.
        r->result = InsertNewPage(r->select, r->insertAfter, r->property, r->runtimeClass,
                                  r->title ? r->title : "", r->templateId, r->parentPage);
      }
      break;
    case UM_SELECT_PAGE:
      SelectPage(reinterpret_cast<CDlgParentWithMyProperty*>(lParam));
      break;
    case UM_RENAME_PAGE:
      if (auto* p = reinterpret_cast<PageProperty*>(lParam); p && p->page)
        RenamePage(p->page, p->text ? p->text : "");
      break;
    case UM_REMOVE_CHILD_PAGES:
      if (auto* p = reinterpret_cast<PageProperty*>(lParam); p && p->page) {
        // The list is emptied before the pages go, since their removal can run page handlers.
        if (p->property) p->property->childPages.clear();
        RemoveChildPages(p->page);
      }
      break;
    default:
      break;
  }
  return 0;
}
