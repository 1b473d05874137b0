// The link commands that the controller's pages share.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/main_dialog.h"
#include "config/page_commands.h"
#include "support/message_recorder.h"
#include "common/messages.h"
#include "ui/qt/page_toolbar.h"

namespace {

using testing_support::MessageRecorder;

// The id that ties the push button to its update rule in OnUpdateCommand. OnCommand has no branch
// for it and returns false, so only the enabled state of this command is tested here.
constexpr int kDeviceCommand = 33000;

// A page that binds the shared handlers as the container and the service pages do.
class ToolPage : public CDlgParentWithMyProperty {
 public:
  ToolPage() : CDlgParentWithMyProperty(154, QSize(300, 200)) {}
  static const PageClass* RuntimeClass() { return PageClassOf<ToolPage>("ToolPage"); }
  // Builds the controls in code under numeric object names, which the tests use to find them.
  // Their positions are the baseline for the toolbar test, which expects both moved down by the
  // bar's height.
  bool OnInitDialog() override {
    auto* label = new QLabel("x", this);
    label->setObjectName("1000");
    label->setGeometry(10, 20, 100, 20);
    auto* command = new QPushButton("y", this);
    command->setObjectName("1001");
    command->setGeometry(10, 50, 100, 24);
    command->setProperty(kCommandIdProperty, kDeviceCommand);
    if (withToolBar) bar = CreatePageToolBar(*this);
    return CDlgParentWithMyProperty::OnInitDialog();
  }
  bool OnUpdateCommand(CmdUI& cmd) override {
    switch (cmd.id) {
      case ID_DISCONNECT: OnUpdateDisconnect(*this, cmd); return true;
      case ID_STOP_PROCESS: OnUpdateStopProcess(*this, cmd); return true;
      case kDeviceCommand: OnUpdateDeviceCommand(*this, cmd); return true;
      // False means the page has no rule for the id. The idle test with command 34000 relies on
      // this: such an action must keep its state.
      default: return false;
    }
  }
  bool OnCommand(int id) override {
    if (id == ID_DISCONNECT) OnDisconnect(*this);
    else if (id == ID_STOP_PROCESS) OnStopProcess(*this);
    else return false;
    return true;
  }
  intptr_t OnMessage(uint32_t msg, uintptr_t, intptr_t) override {
    // Recorded before the message is handled, so a test can count the idle messages a page
    // received whatever the handler then does.
    messages.push_back(msg);
    if (msg == WM_KICKIDLE) return OnKickIdle(*this);
    return 0;
  }
  // Read in OnInitDialog, so a change has to be made before the page window is created. Without a
  // toolbar, bar stays null.
  bool withToolBar = true;
  CPageToolBar* bar = nullptr;
  std::vector<uint32_t> messages;
};

// The id 12345 stands for a command without a string: both the tip and the whole string must come
// back empty.
TEST(PageCommands, ToolTipsAreTheSecondLineOfTheCommandStrings) {
  struct Case {
    int id;
    const char* tip;
  } cases[] = {{ID_DISCONNECT, "Разорвать связь"},       {ID_STOP_PROCESS, "Остановить процесс"},
               {ID_RM740_CONNECT, "Установить связь"},    {ID_RM740_DISCONNECT, "Разорвать связь"},
               {ID_RM740_STOP_PROCESS, "Остановить процесс"}, {12345, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(OnToolTipText(c.id), c.tip) << c.id;
    const std::string s = CommandString(c.id);
    if (*c.tip) EXPECT_EQ(s, std::string(c.tip) + "\n" + c.tip);
    else EXPECT_TRUE(s.empty());
  }
}

TEST(PageCommands, PageToolBarSitsAtTheTopAndPushesTheControlsDown) {
  ToolPage page;
  ASSERT_TRUE(page.CreatePageWindow(nullptr));
  ASSERT_NE(page.bar, nullptr);
  QStringList order;
  // A separator is marked with a trailing bar, so "32811|" means the third entry is a separator
  // carrying that object name.
  for (QAction* a : page.bar->actions()) order << a->objectName() + (a->isSeparator() ? "|" : "");
  EXPECT_EQ(order, (QStringList{"32796", "32790", "32811|"}));
  EXPECT_EQ(page.bar->CommandAction(ID_DISCONNECT)->text(), QString::fromUtf8("Разорвать связь"));
  EXPECT_EQ(page.bar->CommandAction(ID_STOP_PROCESS)->text(), QString::fromUtf8("Остановить процесс"));
  EXPECT_EQ(page.bar->CommandAction(ID_STOP_PROCESS)->toolTip(), QString::fromUtf8("Остановить процесс"));
  EXPECT_FALSE(page.bar->CommandAction(ID_DISCONNECT)->icon().isNull());
  EXPECT_EQ(page.bar->iconSize(), QSize(30, 16));
  // The height is taken from the live bar, not fixed, because it depends on the widget style. With
  // a bar 24 high, the label would move from y 20 to 44, the button from 50 to 74, and the page
  // would grow from 200 to 224.
  const int h = page.bar->height();
  EXPECT_GT(h, 16);
  EXPECT_EQ(page.bar->pos(), QPoint(0, 0));
  EXPECT_EQ(page.findChild<QLabel*>("1000")->pos(), QPoint(10, 20 + h));
  EXPECT_EQ(page.findChild<QPushButton*>("1001")->pos(), QPoint(10, 50 + h));
  EXPECT_EQ(page.TemplateSize(), QSize(300, 200 + h));
  EXPECT_EQ(page.FullRect().height(), 200 + h);
}

// A shown main dialog with one inserted ToolPage, whose owner is that dialog. The dialog must be
// set as owner before the insertion, since the shared handlers reach the link state through the
// page's owner.
struct OwnedPages : ::testing::Test {
  MessageRecorder boxes;
  std::unique_ptr<CMainDialog> dlg;
  ToolPage* page = nullptr;
  void SetUp() override {
    SetTreeRootFactories({}, {});
    dlg = std::make_unique<CMainDialog>();
    ASSERT_TRUE(dlg->Create());
    PageProperty p{};
    p.owner = dlg.get();
    page = dynamic_cast<ToolPage*>(dlg->InsertNewPage(1, TVI_LAST, p, ToolPage::RuntimeClass(), "Страница", 154, nullptr));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->HasWindow());
    dlg->show();
    // Drops whatever was recorded while the dialog was being created, so a test starts with an
    // empty recorder.
    boxes.Clear();
  }
  void TearDown() override {
    // Tests set the running flag by hand with no operation behind it, so it is cleared before the
    // dialog is destroyed.
    dlg->m_running = 0;
    dlg.reset();
  }
  // The device command is a push button on the page, while the other two are toolbar actions, so
  // their states are read from different objects.
  bool Enabled(int id) {
    if (id == kDeviceCommand) return page->findChild<QPushButton*>("1001")->isEnabled();
    return page->bar->CommandAction(id)->isEnabled();
  }
};

// Disconnect needs the kConnectedRm740 link and ignores the running flag; stop follows the running
// flag alone; the device command needs that link and nothing running. So {1, kConnectedRm740}
// gives true, true, false, and kConnectedKadm gives the same results as no link.
TEST_F(OwnedPages, UpdateRulesFollowTheLink) {
  struct Case {
    int running, connected;
    bool disconnect, stop, device;
  } cases[] = {
      {0, kConnectedNone, false, false, false}, {1, kConnectedNone, false, true, false},
      {0, kConnectedRm740, true, false, true},  {1, kConnectedRm740, true, true, false},
      {0, kConnectedKadm, false, false, false}, {1, kConnectedKadm, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.running << " " << c.connected);
    dlg->m_running = c.running;
    dlg->m_connectedKind = c.connected;
    // The idle message of the page updates its toolbar; the host's refresh the buttons.
    EXPECT_EQ(page->SendMessage(WM_KICKIDLE, 0, 0), 0);
    dlg->UpdatePageControls();
    EXPECT_EQ(Enabled(ID_DISCONNECT), c.disconnect);
    EXPECT_EQ(Enabled(ID_STOP_PROCESS), c.stop);
    EXPECT_EQ(Enabled(kDeviceCommand), c.device);
  }
  dlg->m_connectedKind = kConnectedNone;
}

TEST_F(OwnedPages, DisconnectAndStopReachTheLink) {
  dlg->m_connectedKind = kConnectedRm740;
  dlg->m_abort = 0;
  // Enabled by hand because no idle update has run since the link kind was changed, and a disabled
  // QAction ignores trigger().
  page->bar->CommandAction(ID_DISCONNECT)->setEnabled(true);
  page->bar->CommandAction(ID_DISCONNECT)->trigger();
  EXPECT_EQ(dlg->m_connectedKind.load(), kConnectedNone);
  EXPECT_EQ(dlg->m_abort.load(), 1);
  // The timer handler is called directly, so the label can be checked without running the event
  // loop until the timer fires.
  dlg->OnTimer(TIMER_RESULT_TEXT);
  EXPECT_EQ(dlg->Client()->findChild<QLabel*>("1007")->text(), QString::fromUtf8("Соединение разорвано пользователем..."));
  // Cleared again, so the final check can only pass if OnStopProcess itself raises the flag.
  dlg->m_abort = 0;
  OnStopProcess(*page);
  EXPECT_EQ(dlg->m_abort.load(), 1);
}

TEST_F(OwnedPages, ChildRowsSelectTheirPagesWithinTheChildCount) {
  // The children take a copy of the parent's properties and so share its owner.
  PageProperty p = page->pageProperty;
  std::vector<CDlgParentWithMyProperty*> children;
  for (int i = 0; i < 3; ++i) {
    children.push_back(
        dlg->InsertNewPage(0, TVI_LAST, p, ToolPage::RuntimeClass(), "Элемент " + std::to_string(i), 154, page));
    // The position in childPages is the row number that SelectCurrentChildPage takes: row 2 must
    // lead to children[2].
    page->childPages.push_back(children.back());
  }
  dlg->SelectPage(page);
  ASSERT_EQ(dlg->CurrentPage(), page);
  // With three children the valid rows are 0 to 2, so 3 is the first one past the end. A refused
  // row must leave the current page as it was.
  for (int row : {-1, 3, 100}) {
    EXPECT_FALSE(SelectCurrentChildPage(*page, row)) << row;
    EXPECT_EQ(dlg->CurrentPage(), page) << row;
  }
  // The parent is passed each time although a child is current after the first round. Once the
  // loop ends, all three children have been selected, which the idle check below needs.
  for (int row : {2, 0, 1}) {
    EXPECT_TRUE(SelectCurrentChildPage(*page, row));
    EXPECT_EQ(dlg->CurrentPage(), children[row]);
  }
  // The idle message goes to the children whose windows exist.
  for (auto* c : children) dynamic_cast<ToolPage*>(c)->messages.clear();
  EXPECT_EQ(OnKickIdle(*page), 0);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(std::count(dynamic_cast<ToolPage*>(children[i])->messages.begin(),
                         dynamic_cast<ToolPage*>(children[i])->messages.end(), WM_KICKIDLE),
              1)
        << i;
  // A child that was never shown has no window and gets nothing.
  auto* hidden = dynamic_cast<ToolPage*>(
      dlg->InsertNewPage(0, TVI_LAST, p, ToolPage::RuntimeClass(), "Скрытый", 154, page));
  // Added to the list but never selected. The idle pass has to skip it, and must not create its
  // window on the way.
  page->childPages.push_back(hidden);
  OnKickIdle(*page);
  EXPECT_FALSE(hidden->HasWindow());
  EXPECT_TRUE(hidden->messages.empty());
}

// Both starting states are tried because one alone could not tell "left unchanged" from "always
// disabled" or "always enabled".
TEST(PageCommandsWithoutOwner, HandlersDoNothingAndKeepTheStates) {
  ToolPage page;
  ASSERT_TRUE(page.CreatePageWindow(nullptr));
  page.show();
  for (bool state : {false, true}) {
    for (int id : {ID_DISCONNECT, ID_STOP_PROCESS}) page.bar->CommandAction(id)->setEnabled(state);
    page.findChild<QPushButton*>("1001")->setEnabled(state);
    page.UpdateCommandStates();
    EXPECT_EQ(page.bar->CommandAction(ID_DISCONNECT)->isEnabled(), state);
    EXPECT_EQ(page.bar->CommandAction(ID_STOP_PROCESS)->isEnabled(), state);
    EXPECT_EQ(page.findChild<QPushButton*>("1001")->isEnabled(), state);
  }
  OnStopProcess(page);
  OnDisconnect(page);
  EXPECT_FALSE(SelectCurrentChildPage(page, 0));
  EXPECT_EQ(OwnerDialog(page), nullptr);
  EXPECT_EQ(OwnerLink(page), nullptr);
}

TEST_F(OwnedPages, IdleUpdateLeavesButtonsWithoutAHandlerAsTheyAre) {
  QAction* plain = page->bar->AddCommand(34000, QIcon(), "Без обработчика\nБез обработчика");
  dlg->m_running = 1;
  for (bool state : {true, false}) {
    plain->setEnabled(state);
    // Set to the opposite of the plain action. In the first round stop starts disabled and must
    // end enabled, which proves that the update ran while the plain action was left alone.
    page->bar->CommandAction(ID_STOP_PROCESS)->setEnabled(!state);
    EXPECT_EQ(OnKickIdle(*page), 0);
    EXPECT_EQ(plain->isEnabled(), state);
    EXPECT_TRUE(page->bar->CommandAction(ID_STOP_PROCESS)->isEnabled());
  }
  // A hidden page's toolbar is not updated.
  page->hide();
  page->bar->CommandAction(ID_STOP_PROCESS)->setEnabled(false);
  // The running flag is still 1, so an update would enable stop; it stays disabled only if the
  // hidden toolbar is skipped.
  OnKickIdle(*page);
  EXPECT_FALSE(page->bar->CommandAction(ID_STOP_PROCESS)->isEnabled());
}

TEST(PageCommands, ShowingAListPageSelectsItsCurrentRow) {
  QTableWidget list(4, 2);
  list.setSelectionBehavior(QAbstractItemView::SelectRows);
  list.setSelectionMode(QAbstractItemView::SingleSelection);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 2; ++c) list.setItem(r, c, new QTableWidgetItem(QString::number(r)));
  list.show();
  OnShowListPage(&list, -1);
  EXPECT_TRUE(list.selectedItems().isEmpty());
  // Row 9 lies past the four rows and, like -1 before it, must select nothing.
  OnShowListPage(&list, 9);
  EXPECT_TRUE(list.selectedItems().isEmpty());
  OnShowListPage(&list, 2);
  EXPECT_EQ(list.currentRow(), 2);
  // Whole rows are selected and the table has two columns, so one row gives two items.
  ASSERT_EQ(list.selectedItems().size(), 2);
  EXPECT_EQ(list.selectedItems()[0]->row(), 2);
  EXPECT_EQ(list.selectedItems()[1]->row(), 2);
  // A null list must be accepted; the test passes here simply by not crashing.
  OnShowListPage(nullptr, 1);
}

}  // namespace
