// The page host on the offscreen platform: the tree, pages shown at first show, removal
// (also from a page's own handler), renames, the splitter, the window's rules, and page
// requests sent from a worker thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <functional>
#include <thread>

#include "support/removing_box.h"
#include "platform/dispatcher.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "common/messages.h"
#include "ui/qt/caption_static.h"
#include "ui/qt/page_base.h"
#include "ui/qt/page_toolbar.h"
#include "ui/qt/settings_dialog.h"
#include "ui/qt/splitter_bar.h"

namespace {

void DeleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class TestPage : public CDlgParentWithMyProperty {
 public:
  static inline int initCount = 0;
  static inline CSettingsDialog* host = nullptr;
  TestPage() : CDlgParentWithMyProperty(200, QSize(300, 200)) {}
  bool OnInitDialog() override {
    CDlgParentWithMyProperty::OnInitDialog();
    ++initCount;
    edit = new QLineEdit(this);
    edit->setObjectName("1050");
    edit->setGeometry(10, 10, 100, 20);
    remove = new QPushButton("Удалить", this);
    remove->setObjectName("1075");
    remove->setGeometry(10, 40, 100, 24);
    connect(remove, &QPushButton::clicked, this, [this] {
      // The page removes itself and goes on using its own members.
      host->RemovePage(this);
      afterRemoval = remove->text() + QString::number(pageProperty.index);
    });
    for (int id : {1, 2, 3}) {
      auto* b = new QPushButton(QString::number(id), this);
      b->setObjectName(QString::number(2000 + id));
      b->setProperty(kCommandIdProperty, id);
    }
    return true;
  }
  bool OnUpdateCommand(CmdUI& cmd) override {
    if (cmd.id == 1) {
      cmd.enabled = enableOne;
      return true;
    }
    if (cmd.id == 3) return true;
    return false;  // 2 has no handler
  }
  QLineEdit* edit = nullptr;
  QPushButton* remove = nullptr;
  QString afterRemoval;
  bool enableOne = false;
};

const PageClass* TestClass() { return PageClassOf<TestPage>("TestPage"); }

PageProperty Prop(uint8_t index) {
  PageProperty p;
  p.index = index;
  p.treeType = TREE_TYPE_RM740;
  return p;
}

QString ItemText(CSettingsDialog& d, CDlgParentWithMyProperty* page) {
  QTreeWidgetItem* w = d.ItemWidget(d.FindTreeItem(page));
  return w ? w->text(0) : QString("<none>");
}

class PageHost : public ::testing::Test {
 protected:
  void SetUp() override {
    TestPage::initCount = 0;
    d = std::make_unique<CSettingsDialog>();
    TestPage::host = d.get();
    d->SetRegistryName("HostTest");
    root1 = d->AddPage(Prop(1), TestClass(), "Контроллер", 200, nullptr);
    child = d->AddPage(Prop(2), TestClass(), "Конфигурация", 200, root1);
    root2 = d->AddPage(Prop(3), TestClass(), "Модуль", 200, nullptr);
  }
  void TearDown() override {
    d.reset();
    DeleteDeferred();
  }
  std::unique_ptr<CSettingsDialog> d;
  CDlgParentWithMyProperty* root1 = nullptr;
  CDlgParentWithMyProperty* child = nullptr;
  CDlgParentWithMyProperty* root2 = nullptr;
};

TEST_F(PageHost, BuildsTheTreeAndShowsTheFirstPage) {
  EXPECT_EQ(d->minimumSize(), QSize(0, 0));
  EXPECT_EQ(d->InsertNewPage(1, TVI_LAST, Prop(9), TestClass(), "x", 200, nullptr), nullptr);
  EXPECT_EQ(d->Pages().Size(), 3u);
  ASSERT_TRUE(d->Create());
  EXPECT_EQ(d->AddPage(Prop(9), TestClass(), "x", 200, nullptr), nullptr);  // too late
  EXPECT_EQ(d->Pages().Size(), 3u);
  QTreeWidget* tree = d->Tree();
  EXPECT_EQ(tree->objectName(), "1010");
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Контроллер");
  EXPECT_EQ(tree->topLevelItem(1)->text(0), "Модуль");
  ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Конфигурация");
  // The top-level pages were each selected once; the first one is shown.
  EXPECT_TRUE(root1->HasWindow());
  EXPECT_TRUE(root2->HasWindow());
  EXPECT_FALSE(child->HasWindow());  // shown never: no window yet
  EXPECT_FALSE(root1->isHidden());
  EXPECT_TRUE(root2->isHidden());
  EXPECT_EQ(d->CurrentPage(), root1);
  EXPECT_EQ(d->Caption()->text(), "Контроллер");
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
  EXPECT_EQ(root1->geometry(), d->FrameRect());
  // The page got its record with the page field cleared; a fresh record says "no element".
  EXPECT_EQ(root1->pageProperty.index, 1);
  EXPECT_EQ(static_cast<TestPage*>(child)->pageProperty.index, PAGE_INDEX_NONE);
  EXPECT_EQ(d->minimumSize(), QSize(640, 480));
}

TEST_F(PageHost, PagesAreShownHiddenAndReBound) {
  d->Create();
  PageProperty request = Prop(5);
  request.page = root1;  // the requester
  auto* page = d->InsertNewPage(0, TVI_LAST, request, TestClass(), "Параметр 5", 200, root1);
  ASSERT_NE(page, nullptr);
  CDlgParentWithMyProperty* const copied = page->pageProperty.page;  // packed: read by value
  EXPECT_EQ(copied, root1);  // a copy of the request at once
  EXPECT_FALSE(page->HasWindow());
  EXPECT_EQ(d->CurrentPage(), root1);  // not selected
  EXPECT_EQ(d->GetParentPage(page), root1);
  // Re-bound to another element before its first show.
  PageProperty rebound = Prop(6);
  rebound.page = root2;
  EXPECT_EQ(d->SetPageProperty(page, rebound), 1);
  EXPECT_EQ(d->SetPageProperty(nullptr, rebound), 0);
  const int inits = TestPage::initCount;
  d->SelectPage(page);
  EXPECT_EQ(TestPage::initCount, inits + 1);
  EXPECT_TRUE(page->HasWindow());
  EXPECT_EQ(page->pageProperty.index, 6);
  CDlgParentWithMyProperty* const own = page->pageProperty.page;  // packed: read by value
  EXPECT_EQ(own, nullptr);  // never the requester
  EXPECT_FALSE(page->isHidden());
  EXPECT_TRUE(root1->isHidden());  // hidden, window and state kept
  EXPECT_TRUE(root1->HasWindow());
  EXPECT_EQ(d->Caption()->text(), "Параметр 5");
  // Back: the window is not created again.
  static_cast<TestPage*>(page)->edit->setText("kept");
  d->SelectPage(root1);
  d->SelectPage(page);
  EXPECT_EQ(TestPage::initCount, inits + 1);
  EXPECT_EQ(static_cast<TestPage*>(page)->edit->text(), "kept");
  // Inserted right after a sibling when the request names one.
  auto* first = d->InsertNewPage(0, TVI_FIRST, Prop(7), TestClass(), "первый", 200, root1);
  auto* after = d->InsertNewPage(1, d->FindTreeItem(first), Prop(8), TestClass(), "второй", 200, root1);
  QTreeWidgetItem* r1 = d->Tree()->topLevelItem(0);
  ASSERT_EQ(r1->childCount(), 4);
  EXPECT_EQ(r1->child(0)->text(0), "первый");
  EXPECT_EQ(r1->child(1)->text(0), "второй");
  EXPECT_EQ(r1->child(3)->text(0), "Параметр 5");
  EXPECT_EQ(d->CurrentPage(), after);  // selected, so shown
}

TEST_F(PageHost, RenameCutsTheTreeItemAt254AndKeepsTheWholeTitle) {
  d->Create();
  std::string text;
  for (int i = 0; i < 300; ++i) text += "щ";
  PageProperty p = Prop(1);
  p.page = root1;
  p.text = text.c_str();
  EXPECT_EQ(d->SendMessage(UM_RENAME_PAGE, 0, reinterpret_cast<intptr_t>(&p)), 0);
  EXPECT_EQ(ItemText(*d, root1).size(), 254);
  EXPECT_EQ(d->Pages().FindEntry(root1)->title, text);
  EXPECT_EQ(d->Caption()->text(), "Контроллер");  // the caption is not changed
  p.page = nullptr;  // nothing to rename
  d->SendMessage(UM_RENAME_PAGE, 0, reinterpret_cast<intptr_t>(&p));
  EXPECT_EQ(d->Pages().FindEntry(root2)->title, "Модуль");
}

TEST_F(PageHost, RemovingASubtreeRemovesEveryLevel) {
  d->Create();
  auto* list = d->InsertNewPage(0, TVI_LAST, Prop(10), TestClass(), "list", 200, child);
  auto* element = d->InsertNewPage(0, TVI_LAST, Prop(11), TestClass(), "element", 200, list);
  auto* tab = d->InsertNewPage(1, TVI_LAST, Prop(12), TestClass(), "tab", 200, element);
  ASSERT_EQ(d->CurrentPage(), tab);
  QPointer<QWidget> pc(child), pl(list), pe(element), pt(tab);
  d->RemovePage(child);
  // The lists and the tree are consistent at once.
  for (auto* p : {child, list, element, tab}) {
    EXPECT_EQ(d->Pages().FindEntry(p), nullptr);
    EXPECT_EQ(d->FindTreeItem(p), TVI_ROOT);
  }
  EXPECT_EQ(d->Tree()->topLevelItem(0)->childCount(), 0);
  EXPECT_EQ(d->Pages().Size(), 2u);
  EXPECT_NE(d->CurrentPage(), tab);
  EXPECT_TRUE(d->CurrentPage() == root1 || d->CurrentPage() == root2);
  DeleteDeferred();
  EXPECT_TRUE(pc.isNull() && pl.isNull() && pe.isNull() && pt.isNull());
  // Removing what the host does not hold changes nothing.
  d->RemovePage(nullptr);
  EXPECT_EQ(d->Pages().Size(), 2u);
}

TEST_F(PageHost, APageRemovesItselfFromItsOwnHandler) {
  d->Create();
  auto* page = static_cast<TestPage*>(
      d->InsertNewPage(1, TVI_LAST, Prop(42), TestClass(), "self", 200, root1));
  ASSERT_TRUE(page->HasWindow());
  QPointer<QWidget> alive(page);
  page->remove->click();
  ASSERT_FALSE(alive.isNull());  // still running its handler when removal returned
  EXPECT_EQ(page->afterRemoval, "Удалить42");
  EXPECT_EQ(d->Pages().FindEntry(page), nullptr);
  EXPECT_EQ(d->FindTreeItem(page), TVI_ROOT);
  EXPECT_NE(d->CurrentPage(), page);
  DeleteDeferred();
  EXPECT_TRUE(alive.isNull());
}

TEST_F(PageHost, RemoveChildPagesMessage) {
  d->Create();
  auto* a = d->InsertNewPage(0, TVI_LAST, Prop(10), TestClass(), "a", 200, root1);
  d->InsertNewPage(0, TVI_LAST, Prop(11), TestClass(), "b", 200, a);
  root1->childPages = {child, a};
  PageProperty p = root1->pageProperty;
  p.page = nullptr;
  p.property = root1;
  d->SendMessage(UM_REMOVE_CHILD_PAGES, 0, reinterpret_cast<intptr_t>(&p));  // no page: nothing
  EXPECT_EQ(d->Pages().Size(), 5u);
  EXPECT_EQ(root1->childPages.size(), 2u);
  p.page = root1;
  d->SendMessage(UM_REMOVE_CHILD_PAGES, 0, reinterpret_cast<intptr_t>(&p));
  EXPECT_TRUE(root1->childPages.empty());
  EXPECT_EQ(d->Pages().Size(), 2u);
  EXPECT_NE(d->Pages().FindEntry(root1), nullptr);
  EXPECT_EQ(d->Tree()->topLevelItem(0)->childCount(), 0);
}

TEST_F(PageHost, CommandStatesFollowThePageAtIdleAndOnOperationState) {
  d->Create();
  auto* page = static_cast<TestPage*>(root1);
  auto* one = page->findChild<QPushButton*>("2001");
  auto* two = page->findChild<QPushButton*>("2002");
  auto* three = page->findChild<QPushButton*>("2003");
  page->enableOne = true;
  d->SendMessage(UM_OPERATION_STATE, 0, 0);
  EXPECT_TRUE(one->isEnabled());
  EXPECT_FALSE(two->isEnabled());  // no handler: disabled
  EXPECT_TRUE(three->isEnabled());
  page->enableOne = false;
  QTest::qWait(250);  // the idle update
  EXPECT_FALSE(one->isEnabled());
}

TEST_F(PageHost, EnterAndEscapeCloseNothing) {
  d->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
  auto* page = static_cast<TestPage*>(root1);
  for (QWidget* target : {static_cast<QWidget*>(page->edit), static_cast<QWidget*>(d->Tree()),
                          static_cast<QWidget*>(d.get())}) {
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
      QTest::keyClick(target, Qt::Key(key));
      EXPECT_TRUE(d->isVisible()) << key;
    }
  }
  EXPECT_EQ(d->Pages().Size(), 3u);
  // The close box ends the dialog and removes every page.
  d->close();
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->Pages().Size(), 0u);
  EXPECT_EQ(d->Tree()->topLevelItemCount(), 0);
}

TEST_F(PageHost, FirstShowMaximisesAndTheMinimumSizeHolds) {
  d->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
  EXPECT_TRUE(d->windowState() & Qt::WindowMaximized);
  d->showNormal();
  d->resize(500, 400);
  QApplication::processEvents();
  EXPECT_GE(d->width(), 640);
  EXPECT_GE(d->height(), 480);
  // The placement is written as it changes.
  d->move(d->x() + 5, d->y() + 5);
  QApplication::processEvents();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::GetProfile().GetBinary("Settings\\Screen\\HostTest", "Position", bytes));
  auto placement = ui::DecodePlacement(bytes);
  ASSERT_TRUE(placement);
  EXPECT_GE(placement->normal.Width(), 640);
}

TEST(PageHostPlacement, AnEmptyRegistryNameUsesSettingsDialog) {
  CSettingsDialog d;
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  d.showNormal();
  d.resize(700, 500);
  d.move(20, 30);
  QApplication::processEvents();
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(platform::GetProfile().GetBinary("Settings\\Screen\\SettingsDialog", "Position", bytes));
  EXPECT_EQ(bytes.size(), 44u);
}

TEST(PageHostSplitter, StoredOffsetAppliedOnlyWithinTheTravel) {
  struct Case {
    int stored;
    int applied;
  };
  const std::vector<Case> table = {{100, 100}, {-100, -100}, {101, 0}, {-101, 0}, {-1000, 0}, {37, 37}};
  int n = 0;
  for (const auto& c : table) {
    const std::string name = "SplitterCase" + std::to_string(n++);
    platform::GetProfile().WriteInt("Settings\\Screen\\" + name, "SplitterPosition", c.stored);
    CSettingsDialog d;
    d.SetRegistryName(name);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QApplication::processEvents();
    EXPECT_EQ(d.Splitter()->x() - d.SplitterHome().x(), c.applied) << c.stored;
    // Whatever the offset, the tree ends beside the splitter and the caption starts after it.
    const QRect tree = d.Tree()->geometry();
    const QRect home104 = Template104Rect(IDC_PAGE_TREE);
    const int gap = Template104Rect(IDC_SPLITTER).left() - (home104.left() + home104.width());
    EXPECT_EQ(tree.left() + tree.width(), d.Splitter()->x() - gap) << c.stored;
    EXPECT_GT(d.Caption()->x(), d.Splitter()->x());
  }
}

void Mouse(QEvent::Type type, QWidget* w, QPoint local, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), Qt::LeftButton, buttons,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

TEST(PageHostSplitter, DragIsHeldToTheTravelAndStored) {
  CSettingsDialog d;
  d.SetRegistryName("SplitterDrag");
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  QApplication::processEvents();
  CSplitterBar* bar = d.Splitter();
  const int homeX = bar->x();
  int moves = 0, distance = 0;
  QObject::connect(bar, &CSplitterBar::moved, [&](int id, int dist) {
    ++moves;
    distance = dist;
    EXPECT_EQ(id, IDC_SPLITTER);
  });
  const QPoint mid(bar->width() / 2, bar->height() / 2);
  // A click without moving sends nothing.
  Mouse(QEvent::MouseButtonPress, bar, mid, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, bar, mid, Qt::NoButton);
  EXPECT_EQ(moves, 0);
  EXPECT_EQ(bar->x(), homeX);
  // 300 pixels to the right with a travel of 100.
  Mouse(QEvent::MouseButtonPress, bar, mid, Qt::LeftButton);
  EXPECT_TRUE(bar->DragLineVisible());
  Mouse(QEvent::MouseMove, bar, mid + QPoint(300, 0), Qt::LeftButton);
  const int centre = homeX + bar->width() / 2;
  EXPECT_EQ(d.Client()->mapFromGlobal(QPoint(bar->DragPos(), 0)).x(), centre + 100);
  EXPECT_EQ(bar->x(), homeX);  // the bar itself stays until release
  Mouse(QEvent::MouseButtonRelease, bar, mid + QPoint(300, 0), Qt::NoButton);
  EXPECT_FALSE(bar->DragLineVisible());
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(distance, 100);
  EXPECT_EQ(bar->x(), homeX + 100);
  EXPECT_EQ(platform::GetProfile().GetInt("Settings\\Screen\\SplitterDrag", "SplitterPosition", -1), 100);
  // The tree and the page frame follow the splitter.
  EXPECT_LT(d.Tree()->x() + d.Tree()->width(), bar->x());
  EXPECT_GT(d.Frame()->x(), bar->x() + bar->width() - 1);
}

// Items added after the first show widen the tree until the widest fits, within the
// splitter's travel and from where the user left it; the user's offset is not rewritten.
TEST(PageHostSplitter, TreeWidensForItsItemsWithinTheTravel) {
  struct Case {
    int stored;        // the user's offset, or none
    int titleLength;   // characters of the item added
    int nested;        // levels below the top
    bool fits;         // the tree shows it whole
  };
  const std::vector<Case> table = {{-1000, 5, 0, true}, {-1000, 24, 2, true}, {-40, 24, 2, true},
                                   {60, 24, 2, true},   {-1000, 200, 0, false}};
  int n = 0;
  for (const auto& c : table) {
    SCOPED_TRACE(n);
    const std::string name = "SplitterFit" + std::to_string(n++);
    platform::GetProfile().WriteInt("Settings\\Screen\\" + name, "SplitterPosition", c.stored);
    CSettingsDialog d;
    d.SetRegistryName(name);
    CDlgParentWithMyProperty* parent = d.AddPage(Prop(1), TestClass(), "Контроллер", 200, nullptr);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QApplication::processEvents();
    const int before = d.Splitter()->x();
    for (int level = 0; level < c.nested; ++level)
      parent = d.InsertNewPage(0, TVI_LAST, Prop(2), TestClass(), "Уровень", 200, parent);
    d.InsertNewPage(0, TVI_LAST, Prop(3), TestClass(), std::string(c.titleLength, 'x'), 200, parent);
    d.Tree()->expandAll();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QTreeWidget* tree = d.Tree();
    const int need = static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(0);
    EXPECT_GE(d.Splitter()->x(), before);
    EXPECT_LE(d.Splitter()->x(), d.SplitterHome().x() + 100);
    EXPECT_EQ(tree->viewport()->width() >= need, c.fits) << tree->viewport()->width() << " of " << need;
    if (!c.fits) EXPECT_EQ(d.Splitter()->x(), d.SplitterHome().x() + 100);
    if (c.titleLength == 5) EXPECT_EQ(d.Splitter()->x(), before);
    // The tree ends before the splitter and the page frame starts after it.
    EXPECT_LT(tree->x() + tree->width(), d.Splitter()->x());
    EXPECT_GT(d.Frame()->x(), d.Splitter()->x() + d.Splitter()->width() - 1);
    EXPECT_EQ(platform::GetProfile().GetInt("Settings\\Screen\\" + name, "SplitterPosition", -2), c.stored);
  }
}

TEST(PageHostThreads, AWorkerAddsAPageWhileTheUiThreadWaitsForIt) {
  CSettingsDialog d;
  d.AddPage(Prop(1), TestClass(), "root", 200, nullptr);
  d.Create();
  std::atomic<bool> done{false};
  CDlgParentWithMyProperty* created = nullptr;
  CDlgParentWithMyProperty* parent = d.Pages().At(0)->page;
  const std::string title = "из потока";
  std::thread worker([&] {
    AddPageRequest r;
    r.property = Prop(77);
    r.runtimeClass = TestClass();
    r.title = title.c_str();
    r.templateId = 200;
    r.parentPage = parent;
    r.select = 1;
    d.SendMessage(UM_ADD_PAGE, 0, reinterpret_cast<intptr_t>(&r));  // waits for the UI thread
    created = r.result;
    PageProperty sel;
    d.SendMessage(UM_SELECT_PAGE, 0, reinterpret_cast<intptr_t>(parent));
    (void)sel;
    done = true;
  });
  // The UI thread waits for the worker and serves its sends meanwhile.
  EXPECT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return done.load(); }, 10000));
  worker.join();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->pageProperty.index, 77);
  EXPECT_EQ(d.GetParentPage(created), parent);
  EXPECT_EQ(ItemText(d, created), QString::fromStdString(title));
  EXPECT_EQ(d.CurrentPage(), parent);
}

}  // namespace

namespace {

// A page whose set-up shows a message box. A box runs an event loop, in which the host
// may remove the page (a replaced image removes every page below the root): neither the
// page nor the host touches it again once the box returns.
class BoxPage : public CDlgParentWithMyProperty {
 public:
  static inline bool failWhenGone = false;
  static inline bool boxOnInit = true;
  static inline bool boxOnShow = false;
  BoxPage() : CDlgParentWithMyProperty(201, QSize(300, 200)) {}
  bool OnInitDialog() override {
    CDlgParentWithMyProperty::OnInitDialog();
    if (!boxOnInit) return true;
    const QPointer<BoxPage> self(this);
    platform::MessageBox(this, "Сообщение при открытии", "Информация");
    if (!self) return !failWhenGone;
    return true;
  }

 protected:
  void showEvent(QShowEvent* e) override {
    CDlgParentWithMyProperty::showEvent(e);
    if (boxOnShow && !e->spontaneous()) platform::MessageBox(this, "Сообщение при показе", "Информация");
  }
};

const PageClass* BoxClass() { return PageClassOf<BoxPage>("BoxPage"); }

using testing_support::RemovingBox;

TEST_F(PageHost, APageRemovedWhileItsFirstShowShowsABoxIsNotUsedAgain) {
  struct Case {
    const char* name;
    bool selectOnInsert;  // shown by InsertNewPage, else by a selection in the tree
    bool removeAll;       // every page goes, else only the new one
    bool failWhenGone;    // its set-up reports failure once it is gone
  };
  const Case cases[] = {
      {"inserted and selected, page removed", true, false, false},
      {"inserted and selected, all removed", true, true, false},
      {"selected in the tree, page removed", false, false, true},
      {"selected in the tree, all removed", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    BoxPage::failWhenGone = c.failWhenGone;
    ASSERT_TRUE(d->Create());
    ASSERT_EQ(d->CurrentPage(), root1);
    RemovingBox box;
    CDlgParentWithMyProperty* target = nullptr;
    QPointer<CDlgParentWithMyProperty> gone;
    box.during = [&] {
      gone = d->Pages().At(d->Pages().Size() - 1)->page;  // the page being set up
      if (c.removeAll) d->RemoveAllPages();
      else d->RemovePage(gone);
    };
    box.done = [&] { return gone.isNull(); };
    platform::IMessageBoxHandler* previous = platform::SetMessageBoxHandler(&box);
    CDlgParentWithMyProperty* result = nullptr;
    if (c.selectOnInsert) {
      result = d->InsertNewPage(1, TVI_LAST, Prop(50), BoxClass(), "с сообщением", 201, root1);
    } else {
      target = d->InsertNewPage(0, TVI_LAST, Prop(50), BoxClass(), "с сообщением", 201, root1);
      ASSERT_NE(target, nullptr);
      d->SelectPage(target);
    }
    platform::SetMessageBoxHandler(previous);
    EXPECT_EQ(box.shown, 1);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(result, nullptr);  // a page that is gone is not handed to its requester
    EXPECT_NE(d->Caption()->text(), QString::fromUtf8("с сообщением"));
    if (c.removeAll) {
      EXPECT_EQ(d->Pages().Size(), 0u);
      EXPECT_EQ(d->CurrentPage(), nullptr);
    } else {
      EXPECT_EQ(d->Pages().Size(), 3u);
      // The host shows a page it still holds, under its own title.
      const ui::PageEntry* shown = d->Pages().FindEntry(d->CurrentPage());
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(d->Caption()->text(), QString::fromStdString(shown->title));
    }
    TearDown();
  }
  BoxPage::failWhenGone = false;
}

}  // namespace

namespace {

TEST_F(PageHost, APageRemovedWhileItsShowShowsABoxIsNotUsedAgain) {
  struct Case {
    const char* name;
    bool removeAll;
  };
  const Case cases[] = {{"page removed", false}, {"all removed", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    BoxPage::boxOnInit = false;
    BoxPage::boxOnShow = false;
    d->show();
    CDlgParentWithMyProperty* target =
        d->InsertNewPage(0, TVI_LAST, Prop(51), BoxClass(), "с сообщением", 201, root1);
    ASSERT_NE(target, nullptr);
    QPointer<CDlgParentWithMyProperty> gone(target);
    RemovingBox box;
    bool removed = false;
    box.during = [&] {
      if (c.removeAll) d->RemoveAllPages();
      else d->RemovePage(gone);
      removed = true;
    };
    // Qt goes on with a widget after its show handler: the page is destroyed afterwards.
    box.done = [&] { return removed; };
    BoxPage::boxOnShow = true;
    platform::IMessageBoxHandler* previous = platform::SetMessageBoxHandler(&box);
    d->SelectPage(target);
    platform::SetMessageBoxHandler(previous);
    BoxPage::boxOnShow = false;
    EXPECT_EQ(box.shown, 1);
    EXPECT_EQ(d->Pages().FindEntry(target), nullptr);
    DeleteDeferred();
    EXPECT_TRUE(gone.isNull());
    EXPECT_NE(d->Caption()->text(), QString::fromUtf8("с сообщением"));
    if (c.removeAll) {
      EXPECT_EQ(d->CurrentPage(), nullptr);
    } else {
      const ui::PageEntry* shown = d->Pages().FindEntry(d->CurrentPage());
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(d->Caption()->text(), QString::fromStdString(shown->title));
    }
    TearDown();
  }
  BoxPage::boxOnInit = true;
}

}  // namespace
