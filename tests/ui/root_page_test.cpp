// The controller's root page in the running main dialog, against the simulator over
// loopback TCP through the real transport library.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/main_dialog.h"
#include "config/dlg_rm740_common.h"
#include "config/page_commands.h"
#include "config/rm740_tree_root.h"
#include "connect_driver.h"
#include "main_dialog_rig.h"
#include "device/config_image.h"
#include "platform/profile.h"
#include "rm740_device.h"
#include "simulator.h"
#include "sites/channel_settings.h"
#include "sites/qt/dlg_io_monitor.h"
#include "sites/service_folder.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "common/messages.h"
#include "ui/qt/page_toolbar.h"

namespace {

using connect_driver::LabelText;
using main_dialog_rig::kAborted;
using main_dialog_rig::kOk;
using main_dialog_rig::TransportBuilt;
// These texts must match the program's wording to the letter: this one is compared with Result()
// after a disconnect, the next with the dialog's label 1017 after a connect.
const char* kBroken = "Соединение разорвано пользователем...";
const char* kConnected = "Связь установлена";

// A plain page the tree root may open as a section page in these tests.
class SectionPage : public CDlgParentWithMyProperty {
 public:
  SectionPage() : CDlgParentWithMyProperty(248, QSize(300, 200)) {}
  // The class object stands for the page type wherever a page is created on request: Build() hands
  // it to the tree root for the sections, and the tests put it in AddPageRequest::runtimeClass.
  static const PageClass* RuntimeClass() { return PageClassOf<SectionPage>("SectionPage"); }
  // Records the message number, drops both parameters and answers 0, so a test can tell which
  // messages reached the page, how often and in what order.
  intptr_t OnMessage(uint32_t msg, uintptr_t, intptr_t) override {
    messages.push_back(msg);
    return 0;
  }
  // Kept in order of arrival and never emptied by the page itself. A test clears it just before
  // the step it looks at, since earlier messages would spoil the count.
  std::vector<uint32_t> messages;
};

// SetUp() prepares the profile, the simulated device and the tree root but opens no window. Each
// test calls Build() itself, which leaves it room to set withSections first; setting that flag
// after Build() has no effect on the pages already made.
struct RootPageTest : ::testing::Test, main_dialog_rig::Rm740DialogRig {
  // Built on the simulator of the rig base class. Bases are constructed before members, so sim is
  // ready when this initializer runs.
  sim::Rm740Device device{sim.device()};
  // Section page classes given to the tree root before the window exists.
  bool withSections = false;
  // The version field as the page opens, before any idle update could clear it.
  QString versionBeforeIdle;

  void SetUp() override {
    PrepareProfile();
    ConfigImage image{};
    InitImage(Bytes(image));
    // Nine letters are copied without a terminator. The connect test reads back exactly nine bytes
    // and so recognizes the image as the one that came from the device.
    std::memcpy(image.config.requisites.name, "Kotelnaya", 9);
    // An address within 1-255, the range that the configuration check accepts.
    image.config.requisites.networkAddress = 1;
    device.LoadConfigImage(std::vector<uint8_t>(Bytes(image), Bytes(image) + sizeof image));
    // The port is known only once the simulator listens; tests pass it on to the node dialog or
    // straight into the dialog's link fields.
    port = sim.StartTcp();
    InstallRm740TreeRoot();
  }

  void Build() {
    // Two callbacks get the dialog at different moments. The first replaces the section classes
    // while no page has been made yet; the second reads the version field after the root page
    // exists but before events are processed, because an idle update would already have blanked
    // it.
    BuildRm740(
        [&](CMainDialog& d) {
          // The program's own section pages give way to plain pages, or to none.
          auto* tree = dynamic_cast<CRM740TreeRoot*>(d.ControllerTreeRoot());
          // A fatal assertion inside a lambda leaves only the lambda. The test body goes on after
          // a failure here, with the section classes not replaced.
          ASSERT_NE(tree, nullptr);
          // The six messages are the section requests that the root page can make. A null class
          // makes the tree root open nothing for that message, which is how the tests without
          // sections get an empty child list.
          for (uint32_t m : {UM_ADD_CONFIG_PAGE, UM_ADD_ACCESS_PAGE, UM_ADD_ARCHIVE_PAGE, UM_ADD_FIRSTVALUES_PAGE,
                             UM_ADD_MANUALCONTROL_PAGE, UM_ADD_TERMINAL_PAGE})
            tree->SetSectionPageClass(m, withSections ? SectionPage::RuntimeClass() : nullptr);
        },
        [&](CMainDialog& d) {
          // The main dialog's idle timer runs from now on, at the first event processing.
          if (auto* page = dynamic_cast<CDlgRM740Common*>(d.ControllerTreeRoot()->RootPage()))
            versionBeforeIdle = page->VersionStatic()->text();
        });
  }

  // The test framework runs this after a failed ASSERT in the test body as well, so the dialog is
  // closed on that path too.
  void TearDown() override { CloseDialog(); }

  QAction* Tool(int id) const { return root->ToolBar()->CommandAction(id); }
  // Clicks the real tool button instead of triggering the action. Qt ignores a click on a disabled
  // button, so the command must already be enabled by an idle update, or the press does nothing
  // and the test fails later at its first wait.
  void Press(int id) {
    auto* button = qobject_cast<QToolButton*>(root->ToolBar()->widgetForAction(Tool(id)));
    ASSERT_NE(button, nullptr) << id;
    button->click();
  }
  // Controls carry their numeric id in decimal as the object name, which is also why the group box
  // is looked up as "1141". The result is null when no push button has that id.
  QPushButton* Button(int id) const { return root->findChild<QPushButton*>(QString::number(id)); }
  // Runs one idle update at once, so a test can check enabled states and the version text without
  // waiting for the dialog's timer.
  void Idle() { dlg->OnKickIdle(); }
  std::string NodeBaseFile() const { return folder.File("NodeBase/NodeBase.dat"); }
};

// ---- the page as it opens ----

TEST_F(RootPageTest, OpensAsTheFirstPageWithTemplate242AndItsToolbar) {
  Build();
  ASSERT_GE(dlg->Tree()->topLevelItemCount(), 1);
  EXPECT_EQ(dlg->Tree()->topLevelItem(0)->text(0), QString::fromUtf8("РМ-740"));
  EXPECT_EQ(dlg->Pages().At(0)->page, root);
  EXPECT_EQ(dlg->Pages().At(0)->templateId, 242);
  EXPECT_EQ(dlg->CurrentPage(), root);
  EXPECT_TRUE(root->isVisible());

  // Identity and operation.
  EXPECT_EQ(root->pageProperty.owner, dlg.get());
  EXPECT_EQ(root->pageProperty.page, root);
  // The page points into the operation's own image and holds no copy. The tests rely on this when
  // they change root->Operation().config and then press a button of the page.
  EXPECT_EQ(root->pageProperty.image, &root->Operation().config);
  EXPECT_EQ(root->pageProperty.treeType, TREE_TYPE_RM740);
  EXPECT_EQ(CDlgRM740Common::GetDevice(root), &root->Operation());
  EXPECT_EQ(CDlgRM740Common::GetDevice(nullptr), nullptr);
  // With several base classes, the address of a base part may differ from that of the whole
  // object. The casts make both sides of the comparison the same base type.
  EXPECT_EQ(root->Operation().Owner(), static_cast<IMainDialog*>(dlg.get()));
  EXPECT_EQ(root->Operation().Link(), static_cast<CModbusManager*>(dlg.get()));
  EXPECT_EQ(root->RootWindow(), static_cast<platform::Window*>(root));

  // The template's controls.
  struct Control {
    int id;
    const char* text;
  } texts[] = {{IDC_SAVE_CONFIGURATION, "Сохранить конфигурацию"},
               {IDC_CHECK_CONFIGURATION, "Проверить конфигурацию"},
               {IDC_CLEAR_CONFIGURATION, "Очистить конфигурацию"}};
  for (const Control& c : texts) {
    ASSERT_NE(Button(c.id), nullptr) << c.id;
    EXPECT_EQ(Button(c.id)->text(), QString::fromUtf8(c.text));
  }
  // The save button exists in the template but stays hidden, so its handler can't be reached by a
  // click; the backup test calls it directly.
  EXPECT_FALSE(Button(IDC_SAVE_CONFIGURATION)->isVisible());
  EXPECT_TRUE(Button(IDC_CHECK_CONFIGURATION)->isVisible());
  auto* group = root->findChild<QGroupBox*>("1141");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), QString::fromUtf8("Параметры обмена:"));
  QStringList labels;
  for (QLabel* l : root->findChildren<QLabel*>()) labels << l->text();
  EXPECT_TRUE(labels.contains(QString::fromUtf8("Функции modbus:")));
  EXPECT_TRUE(labels.contains(QString::fromUtf8("Протокол:")));
  auto items = [](QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
  };
  EXPECT_EQ(items(root->ReadFunctionCombo()), (QStringList{QString::fromUtf8("стандартные"), QString::fromUtf8("продвинутые")}));
  EXPECT_EQ(items(root->ProtocolCombo()), (QStringList{"Modbus ASCII", "Modbus RTU"}));
  EXPECT_EQ(root->ReadFunctionCombo()->objectName(), "1129");
  EXPECT_EQ(root->ProtocolCombo()->objectName(), "1125");
  EXPECT_EQ(root->ProtocolCombo()->currentIndex(), kModbusRtu);
  EXPECT_EQ(root->ReadFunctionCombo()->currentIndex(), 0);

  // The child list: its headings and widths; no section page exists to fill it.
  QTableWidget* list = root->ChildList();
  EXPECT_EQ(list->objectName(), "1003");
  EXPECT_EQ(list->columnCount(), 2);
  EXPECT_EQ(list->horizontalHeaderItem(0)->text(), QString::fromUtf8("№"));
  EXPECT_EQ(list->horizontalHeaderItem(1)->text(), QString::fromUtf8("Наименование"));
  EXPECT_EQ(list->rowCount(), 0);
  EXPECT_EQ(list->columnWidth(0), 30);
  // The second column takes what the first one leaves, less 5 pixels: a list 300 wide would give
  // 300 - 30 - 5 = 265.
  EXPECT_EQ(list->columnWidth(1), list->width() - 30 - 5);
  EXPECT_TRUE(root->childPages.empty());
  EXPECT_TRUE(root->ChildPages().empty());
  EXPECT_EQ(dlg->Tree()->topLevelItem(0)->childCount(), 0);

  // Toolbar: connect, separator, disconnect, stop, separator, with captions and tips.
  CPageToolBar* bar = root->ToolBar();
  ASSERT_NE(bar, nullptr);
  QStringList order;
  // A separator gets a "|" after its id, so one string list checks both the order of the actions
  // and which of them are separators.
  for (QAction* a : bar->actions()) order << a->objectName() + (a->isSeparator() ? "|" : "");
  EXPECT_EQ(order, (QStringList{"32782", "32810|", "32783", "32784", "32811|"}));
  struct Tip {
    int id;
    const char* text;
  } tips[] = {{ID_RM740_CONNECT, "Установить связь"},
              {ID_RM740_DISCONNECT, "Разорвать связь"},
              {ID_RM740_STOP_PROCESS, "Остановить процесс"}};
  for (const Tip& t : tips) {
    EXPECT_EQ(Tool(t.id)->text(), QString::fromUtf8(t.text));
    EXPECT_EQ(Tool(t.id)->toolTip(), QString::fromUtf8(t.text));
    // The tip on the action and the text from OnToolTipText() must agree, since they are two ways
    // to the same wording.
    EXPECT_EQ(Tool(t.id)->toolTip().toStdString(), OnToolTipText(t.id));
    EXPECT_EQ(bar->iconSize(), QSize(30, 16));
  }
  // Every control lies below the bar, and the page grew by the bar's height.
  EXPECT_GE(group->y(), bar->geometry().bottom());
  // The bar adds its height to the template size. Without that growth, moving the controls below
  // the bar would push the lowest ones out of the page.
  EXPECT_EQ(root->TemplateSize(), kRm740CommonTemplateSize + QSize(0, bar->height()));

  // The first idle update: "Версия" goes, only the connect command is enabled. The
  // dialog's own idle timer may have run already while the window was being exposed.
  EXPECT_EQ(versionBeforeIdle, QString::fromUtf8("Версия"));
  // A further idle update does no harm if the timer was faster: the checks below describe the
  // state without a connection, which repeated updates must leave as it is.
  Idle();
  EXPECT_EQ(root->VersionStatic()->text(), "");
  EXPECT_TRUE(Tool(ID_RM740_CONNECT)->isEnabled());
  EXPECT_FALSE(Tool(ID_RM740_DISCONNECT)->isEnabled());
  EXPECT_FALSE(Tool(ID_RM740_STOP_PROCESS)->isEnabled());
  EXPECT_TRUE(Button(IDC_CHECK_CONFIGURATION)->isEnabled());
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(RootPageTest, ListAndGroupFollowTheRightEdgeAndTheListTheBottom) {
  Build();
  QTableWidget* list = root->ChildList();
  auto* group = root->findChild<QGroupBox*>("1141");
  const QRect list0 = list->geometry(), group0 = group->geometry(), version0 = root->VersionStatic()->geometry();
  const QRect check0 = Button(IDC_CHECK_CONFIGURATION)->geometry();
  // QRect::right() is the last column inside the rectangle, so the gap is one more than the
  // visible margin. That cancels out, as the gap is measured the same way after resizing: a page
  // 400 wide with right() at 389 has gap 11, and at 520 wide right() must be 509.
  const int rightGap = root->width() - list0.right();
  const int bottomGap = root->height() - list0.bottom();
  // Different amounts for width and height, so that a control following the wrong edge can't pass
  // by chance.
  root->resize(root->width() + 120, root->height() + 80);
  EXPECT_EQ(list->geometry().topLeft(), list0.topLeft());
  EXPECT_EQ(root->width() - list->geometry().right(), rightGap);
  EXPECT_EQ(root->height() - list->geometry().bottom(), bottomGap);
  EXPECT_EQ(group->geometry().topLeft(), group0.topLeft());
  EXPECT_EQ(group->height(), group0.height());
  EXPECT_EQ(group->width(), group0.width() + 120);
  EXPECT_EQ(root->VersionStatic()->width(), version0.width() + 120);
  EXPECT_EQ(root->VersionStatic()->height(), version0.height());
  EXPECT_EQ(Button(IDC_CHECK_CONFIGURATION)->geometry(), check0);
  EXPECT_EQ(list->columnWidth(0), 30);
  // 35 is the fixed first column of 30 plus the 5 pixels left free, so the second column has to be
  // recomputed on every resize of the list.
  EXPECT_EQ(list->columnWidth(1), list->width() - 35);
}

TEST_F(RootPageTest, EnterAndEscapeInThePagePressAndCloseNothing) {
  Build();
  // With an image whose net address is 0 a check would show its message.
  InitImage(root->Operation().Image());
  // Focus on a button, on the list and on the page itself covers three different receivers of the
  // key, each of which could otherwise hand it on as a dialog's default or cancel action.
  for (QWidget* target : {static_cast<QWidget*>(Button(IDC_CHECK_CONFIGURATION)),
                          static_cast<QWidget*>(root->ChildList()), static_cast<QWidget*>(root)}) {
    target->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(target, key);
  }
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_TRUE(root->isVisible());
  EXPECT_EQ(boxes.Count(), 0u);
  // The button itself still works.
  Button(IDC_CHECK_CONFIGURATION)->click();
  // The counterpart to the zero above: the image does fail the check and the button does react, so
  // the silence during the key presses came from the keys being ignored.
  EXPECT_EQ(boxes.Count(), 1u);
}

// ---- the main road ----

TEST_F(RootPageTest, ConnectShowsTheControllerDisconnectAndStopEndIt) {
  if (!TransportBuilt()) GTEST_SKIP() << "the transport library is not built";
  Build();
  Idle();
  ASSERT_TRUE(Tool(ID_RM740_CONNECT)->isEnabled());

  // "Установить связь": a new node "IP network(TCP)" with the simulator's address. The
  // answers take a while, so that the lamps, the busy icon and the stop command have the
  // time to show while the connect runs.
  sim.SetAnswerDelay(10);
  // The choice has to be arranged before the press. The press opens the node dialog, and when it
  // returns the link fields checked below already hold the chosen address.
  connect_driver::AddTcpNodeAndChoose(QString::fromUtf8("Котельная"), QString::fromUtf8("РМ-1"), port, sim.Address());
  Press(ID_RM740_CONNECT);
  EXPECT_EQ(dlg->m_link.PortKind, kPortTcp);
  EXPECT_EQ(dlg->m_link.IpAddress, "127.0.0.1");
  EXPECT_EQ(dlg->m_link.IpPort, port);
  EXPECT_TRUE(std::filesystem::exists(NodeBaseFile()));
  // Collected with |= during the wait, because lamps, busy icon and stop command show only while
  // the connect runs; a single look afterwards would find them off.
  bool rx = false, tx = false, busy = false, stopEnabled = false;
  // Both conditions are needed: the result text alone could appear while the worker is still
  // alive, and a finished worker alone doesn't tell whether the connect succeeded.
  ASSERT_TRUE(WaitFor([&] { return !dlg->WorkerAlive() && Result() == QString::fromUtf8(kOk); }, 30000, [&] {
    rx |= dlg->LampLit(1);
    tx |= dlg->LampLit(2);
    busy |= dlg->BusyShown();
    stopEnabled |= Tool(ID_RM740_STOP_PROCESS)->isEnabled();
  })) << Result().toStdString();
  // The label gets a short wait of its own, as it need not have been updated yet at the moment the
  // worker ends.
  EXPECT_TRUE(WaitFor([&] { return LabelText(*dlg, 1017) == QString::fromUtf8(kConnected); }, 2000));
  EXPECT_TRUE(rx);
  EXPECT_TRUE(tx);
  EXPECT_TRUE(busy);
  EXPECT_TRUE(stopEnabled);
  EXPECT_EQ(dlg->m_connectedKind.load(), kConnectedRm740);
  EXPECT_EQ(LabelText(*dlg, 1000), QString::fromUtf8("Узел учета: Котельная (IP network(TCP))"));
  EXPECT_EQ(LabelText(*dlg, 1001),
            QString::fromUtf8("Вычислитель: РМ-1 (сет. адрес ") + QString::number(sim.Address()) + ")");
  EXPECT_TRUE(WaitFor([&] { return dlg->Monitor()->Edit()->toPlainText().contains("In "); }, 2000));
  const QString monitor = dlg->Monitor()->Edit()->toPlainText();
  EXPECT_TRUE(monitor.contains("Out")) << monitor.left(300).toStdString();
  EXPECT_TRUE(monitor.contains("In ")) << monitor.left(300).toStdString();
  EXPECT_GT(sim.RequestCount(), 5u);

  // The version text, at the next idle update.
  Idle();
  const std::string version = root->Operation().version_text;
  EXPECT_FALSE(version.empty());
  EXPECT_EQ(root->VersionStatic()->text().toStdString(), version);
  // Connect stays available while connected; only a running operation disables it, as the stop
  // part below shows.
  EXPECT_TRUE(Tool(ID_RM740_CONNECT)->isEnabled());
  EXPECT_TRUE(Tool(ID_RM740_DISCONNECT)->isEnabled());
  EXPECT_FALSE(Tool(ID_RM740_STOP_PROCESS)->isEnabled());
  // The image came from the device.
  EXPECT_EQ(std::string(root->Operation().config.config.requisites.name, 9), "Kotelnaya");
  EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");

  // "Разорвать связь".
  Press(ID_RM740_DISCONNECT);
  EXPECT_TRUE(WaitFor([&] { return Result() == QString::fromUtf8(kBroken); }, 2000));
  Idle();
  EXPECT_EQ(root->VersionStatic()->text(), "");
  EXPECT_FALSE(Tool(ID_RM740_DISCONNECT)->isEnabled());
  EXPECT_TRUE(Tool(ID_RM740_CONNECT)->isEnabled());
  EXPECT_TRUE(WaitFor([&] { return LabelText(*dlg, 1017).isEmpty(); }, 2000));

  // "Остановить процесс" during a connect whose answers are slow.
  sim.SetAnswerDelay(4000);
  // The simulator's count runs on from the first connect, so only a rise above this value proves
  // that the new connect has sent something.
  const size_t before = sim.RequestCount();
  // Picks the first device of the first node, which the earlier connect in this test added.
  connect_driver::ChooseDevice(0, 0);
  Press(ID_RM740_CONNECT);
  // The stop is pressed only when a request is already waiting for its delayed answer; pressed
  // sooner, it would not test the breaking off of a wait.
  ASSERT_TRUE(WaitFor([&] { return sim.RequestCount() > before && Tool(ID_RM740_STOP_PROCESS)->isEnabled(); }, 5000));
  EXPECT_FALSE(Tool(ID_RM740_CONNECT)->isEnabled());
  EXPECT_FALSE(Tool(ID_RM740_DISCONNECT)->isEnabled());
  const auto start = std::chrono::steady_clock::now();
  Press(ID_RM740_STOP_PROCESS);
  ASSERT_TRUE(WaitFor([&] { return !dlg->WorkerAlive(); }, 5000));
  // The bound lies below the answer delay: a worker that sat out the 4000 ms would miss the 3500
  // ms limit, so passing means the stop cut the wait short.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3500));
  EXPECT_TRUE(WaitFor([&] { return Result() == QString::fromUtf8(kAborted); }, 2000)) << Result().toStdString();
  Idle();
  EXPECT_FALSE(Tool(ID_RM740_STOP_PROCESS)->isEnabled());
  EXPECT_TRUE(Tool(ID_RM740_CONNECT)->isEnabled());
  EXPECT_EQ(root->VersionStatic()->text(), "");
  EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
  sim.SetAnswerDelay(0);
}

TEST_F(RootPageTest, CancelledNodeChoiceStartsNothing) {
  Build();
  Idle();
  // Registered before the press, because the dialog runs modally inside it and has to be dismissed
  // from there.
  connect_driver::OnNextModal<CDlgObjectTree>([](CDlgObjectTree* d) { d->reject(); });
  Press(ID_RM740_CONNECT);
  EXPECT_FALSE(dlg->WorkerAlive());
  // No request at all, not even a first probe: a cancelled choice must end the command before the
  // worker starts.
  EXPECT_EQ(sim.RequestCount(), 0u);
  EXPECT_EQ(Result(), "");
}

// ---- configuration commands ----

TEST_F(RootPageTest, CheckConfigurationShowsItsMessagesOwnedByThePage) {
  Build();
  ConfigImage& image = root->Operation().config;
  InitImage(Bytes(image));
  // Four bytes, so that the terminator goes along and the name is the three letters only. The
  // padding checked below then adds 12 spaces to reach 15 characters.
  std::memcpy(image.config.requisites.name, "Abc", 4);
  // Zero is just below the permitted range and makes the check stop with its message.
  image.config.requisites.networkAddress = 0;
  Button(IDC_CHECK_CONFIGURATION)->click();
  ASSERT_EQ(boxes.Count(), 1u);
  const auto box = boxes.Boxes()[0];
  EXPECT_EQ(box.text, "Сетевой адрес может быть задан в пределах 1-255!");
  EXPECT_EQ(box.title, "Информация");
  EXPECT_EQ(box.icon, platform::Icon::Information);
  // The box belongs to the page and not to the main dialog, so the pointer is compared as the
  // page's window base.
  EXPECT_EQ(box.parent, static_cast<platform::Window*>(root));
  // The repair before the failing step stays: the name is padded to 15 characters.
  EXPECT_EQ(std::string(image.config.requisites.name, 16), std::string("Abc") + std::string(12, ' ') + '\0');

  boxes.Clear();
  // With the address in range the same image passes, and a successful check stays silent.
  image.config.requisites.networkAddress = 3;
  Button(IDC_CHECK_CONFIGURATION)->click();
  EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
}

TEST_F(RootPageTest, ClearConfigurationKeepsDeviceListAndChannelsOnly) {
  Build();
  ConfigImage& image = root->Operation().config;
  uint8_t* bytes = Bytes(image);
  // Fills the image with a pattern whose neighbouring bytes differ, so shifted or overwritten
  // ranges show up. Byte 0 becomes 3; byte 100 becomes 703 modulo 256, which is 191.
  for (size_t i = 0; i < sizeof image; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  // The end offsets are exclusive: the device list is bytes 100 to 227 (128 bytes), the channels
  // are bytes 228 to 1747 (1520 bytes), with no gap between them. Both are copied before the
  // click, as the command works on this very memory.
  const std::vector<uint8_t> devices(bytes + 100, bytes + 228), channels(bytes + 228, bytes + 1748);
  boxes.Script({platform::Answer::Cancel});  // no question may be asked
  Button(IDC_CLEAR_CONFIGURATION)->click();
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(std::vector<uint8_t>(bytes + 100, bytes + 228), devices);
  EXPECT_EQ(std::vector<uint8_t>(bytes + 228, bytes + 1748), channels);
  // Everything else is the default image, packed.
  ConfigImage expected{};
  InitImage(Bytes(expected));
  // The kept ranges go into the expected image before it is packed, so that packing works on the
  // same content as in the command.
  std::memcpy(Bytes(expected) + 100, devices.data(), devices.size());
  std::memcpy(Bytes(expected) + 228, channels.data(), channels.size());
  PackImage(Bytes(expected));
  // Counting the differing bytes instead of comparing once lets a failure report how much of the
  // image is wrong.
  size_t differ = 0;
  for (size_t i = 0; i < sizeof image; ++i) differ += bytes[i] != Bytes(expected)[i];
  EXPECT_EQ(differ, 0u);
  EXPECT_EQ(std::memcmp(bytes, Bytes(expected), 100), 0);
}

TEST_F(RootPageTest, HiddenBackupCommandWritesTheBackupFile) {
  Build();
  InitImage(root->Operation().Image());
  // Called directly because the button for it is hidden. The file must appear in the test's own
  // folder under a fixed name, with no message box.
  root->OnSaveConfiguration();
  const std::string backup = folder.File("RM740.bak");
  ASSERT_TRUE(std::filesystem::exists(backup));
  EXPECT_EQ(std::filesystem::file_size(backup), 16100u);
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(RootPageTest, ConfigurationCommandsWaitWhileAnOperationRuns) {
  if (!TransportBuilt()) GTEST_SKIP() << "the transport library is not built";
  Build();
  sim.SetAnswerDelay(3000);
  // The link is filled in by hand, which replaces the node dialog; StartConnect() below then runs
  // from these values and the net address.
  dlg->m_link.PortKind = kPortTcp;
  dlg->m_link.IpAddress = "127.0.0.1";
  dlg->m_link.IpPort = port;
  dlg->m_netAddress = sim.Address();
  root->Operation().StartConnect();
  // Waiting for the first request makes sure the operation is under way. Its answer is held back
  // for 3000 ms, which leaves time to look at the buttons.
  ASSERT_TRUE(WaitFor([&] { return sim.RequestCount() > 0; }, 5000));
  Idle();
  EXPECT_FALSE(Button(IDC_CHECK_CONFIGURATION)->isEnabled());
  EXPECT_FALSE(Button(IDC_CLEAR_CONFIGURATION)->isEnabled());
  // The stop handler is called for the page directly. The buttons come back only with the idle
  // update after the worker has ended, hence the wait and the second Idle().
  OnStopProcess(*root);
  ASSERT_TRUE(WaitFor([&] { return !dlg->WorkerAlive(); }, 5000));
  Idle();
  EXPECT_TRUE(Button(IDC_CHECK_CONFIGURATION)->isEnabled());
  EXPECT_TRUE(Button(IDC_CLEAR_CONFIGURATION)->isEnabled());
}

// ---- the exchange choices ----

TEST_F(RootPageTest, ExchangeChoicesAreStoredAtOnceAndShownAgain) {
  Build();
  struct Case {
    // The table holds pointers to member functions, not combo boxes, so each round asks the
    // current page for its combo.
    QComboBox* (CDlgRM740Common::*combo)() const;
    const char* value;
    int index;
  } cases[] = {{&CDlgRM740Common::ReadFunctionCombo, "ReadFunction", 1},
               {&CDlgRM740Common::ProtocolCombo, "ProtocolType", kModbusAscii},
               {&CDlgRM740Common::ReadFunctionCombo, "ReadFunction", 0},
               {&CDlgRM740Common::ProtocolCombo, "ProtocolType", kModbusRtu},
               {&CDlgRM740Common::ReadFunctionCombo, "ReadFunction", 1}};
  for (const Case& c : cases) {
    QComboBox* combo = (root->*c.combo)();
    combo->setCurrentIndex(c.index);
    // Qt emits activated() only for a choice by the user, not for setCurrentIndex(), so the test
    // has to emit it for the page to store the value.
    emit combo->activated(c.index);
    // The default of -1 is no valid index, so a missing profile entry can't pass as a stored 0.
    EXPECT_EQ(profile.GetInt(kModbusManagerSection, c.value, -1), c.index) << c.value;
  }
  // The table ends with read function 1 and the RTU protocol, and both must have reached the
  // dialog as well as the profile.
  EXPECT_EQ(dlg->m_readFunction, 1);
  EXPECT_EQ(dlg->m_link.ProtocolType, kModbusRtu);

  // Showing the page again shows the link's values.
  dlg->m_link.ProtocolType = kModbusAscii;
  root->hide();
  root->show();
  EXPECT_EQ(root->ProtocolCombo()->currentIndex(), kModbusAscii);
  EXPECT_EQ(root->ReadFunctionCombo()->currentIndex(), 1);

  // The next start reads them.
  dlg->Shutdown();
  // The first dialog is destroyed before the next Build(), so the values found afterwards can only
  // come from the profile, which the fixture keeps.
  dlg.reset();
  Build();
  EXPECT_EQ(dlg->m_readFunction, 1);
  EXPECT_EQ(root->ReadFunctionCombo()->currentIndex(), 1);
  // RTU again, not the ASCII set directly on the link: only choices made through the combo box are
  // remembered.
  EXPECT_EQ(root->ProtocolCombo()->currentIndex(), kModbusRtu);
}

TEST_F(RootPageTest, ChosenFramingAndBlockFunctionsCarryTheNextConnect) {
  if (!TransportBuilt()) GTEST_SKIP() << "the transport library is not built";
  Build();
  struct Case {
    sim::Framing framing;
    int protocolIndex;
    int readFunctionIndex;
    uint8_t readFunction;  // what the device sees for the version read
  } cases[] = {{sim::Framing::Ascii, kModbusAscii, 0, 0x03}, {sim::Framing::Rtu, kModbusRtu, 1, 0x41}};
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocolIndex);
    // The simulator has to speak the framing that the page is about to choose; with a mismatch
    // neither side would understand the other and the connect could not succeed.
    sim.SetFraming(c.framing);
    QComboBox* protocol = root->ProtocolCombo();
    protocol->setCurrentIndex(c.protocolIndex);
    emit protocol->activated(c.protocolIndex);
    QComboBox* functions = root->ReadFunctionCombo();
    functions->setCurrentIndex(c.readFunctionIndex);
    emit functions->activated(c.readFunctionIndex);
    Idle();
    // The node is added once and stored, so the second round just selects it; adding it again
    // would leave two nodes.
    if (first) connect_driver::AddTcpNodeAndChoose("N", "D", port, sim.Address());
    else connect_driver::ChooseDevice(0, 0);
    first = false;
    const size_t before = sim.RequestCount();
    Press(ID_RM740_CONNECT);
    ASSERT_TRUE(WaitFor([&] { return !dlg->WorkerAlive() && Result() == QString::fromUtf8(kOk); }, 30000))
        << Result().toStdString();
    const auto log = sim.Log();
    // Guards the next access. The old request count serves as an index: if 12 requests were logged
    // before, log[12] is the first request of this connect.
    ASSERT_GT(log.size(), before);
    EXPECT_EQ(log[before].function, c.readFunction);
    Idle();
    EXPECT_EQ(root->VersionStatic()->text().toStdString(), root->Operation().version_text);
  }
  EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
}

// ---- child pages ----

TEST_F(RootPageTest, SectionPagesStandInTheTreeAndTheListInTheirOrder) {
  // Has to come before Build(), which reads the flag when it sets the section classes.
  withSections = true;
  Build();
  const char* titles[] = {"Конфигурирование", "Доступ и пароли", "Технологические данные", "Ручное управление",
                          "Терминал", "Архивы и текущие"};
  // Runs parallel to the titles: entry i of both arrays describes the section at tree child i and
  // list row i. The archive section stands last here although Build() names its message third.
  const ChildPageKind kinds[] = {ChildPageKind::ConfigContainer, ChildPageKind::Access, ChildPageKind::FirstValues,
                                 ChildPageKind::ManualControl, ChildPageKind::Terminal, ChildPageKind::Archive};
  QTreeWidgetItem* top = dlg->Tree()->topLevelItem(0);
  ASSERT_EQ(top->childCount(), 6);
  ASSERT_EQ(root->childPages.size(), 6u);
  const std::vector<ChildPage> children = root->ChildPages();
  ASSERT_EQ(children.size(), 6u);
  QTableWidget* list = root->ChildList();
  ASSERT_EQ(list->rowCount(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(top->child(i)->text(0), QString::fromUtf8(titles[i]));
    EXPECT_EQ(list->item(i, 0)->text(), QString::number(i + 1));
    EXPECT_EQ(list->item(i, 1)->text(), QString::fromUtf8(titles[i]));
    EXPECT_EQ(children[i].kind, kinds[i]);
    auto* page = dynamic_cast<CDlgParentWithMyProperty*>(root->childPages[i]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(children[i].window, static_cast<platform::Window*>(page));
    // All section pages share the root page's operation and image, so a change made through one of
    // them is seen by the others.
    EXPECT_EQ(page->pageProperty.device, static_cast<CDeviceOperation*>(&root->Operation()));
    EXPECT_EQ(page->pageProperty.image, &root->Operation().config);
    EXPECT_EQ(page->pageProperty.treeType, TREE_TYPE_RM740);
    EXPECT_EQ(dlg->GetParentPage(page), root);
  }
  // The root page is shown at the end, not the last section page.
  EXPECT_EQ(dlg->CurrentPage(), root);
  EXPECT_EQ(root->pageProperty.result, nullptr);

  // Selecting a row shows its page; showing the root page again re-selects that row.
  list->setCurrentCell(2, 1);
  // Moving the current cell is enough to switch the page; no click or double click is needed.
  EXPECT_EQ(root->CurrentRow(), 2);
  EXPECT_EQ(dlg->CurrentPage(), root->childPages[2]);
  dlg->Tree()->setCurrentItem(top);
  EXPECT_EQ(dlg->CurrentPage(), root);
  // The page remembers its row: row 2 was current when its page was opened, and it is current and
  // selected again after the return through the tree.
  EXPECT_EQ(list->currentRow(), 2);
  EXPECT_TRUE(list->item(2, 1)->isSelected());

  // The idle update reaches every child page with a window.
  for (CMyProperty* c : root->childPages) dynamic_cast<SectionPage*>(c)->messages.clear();
  Idle();
  for (CMyProperty* c : root->childPages) {
    const auto& m = dynamic_cast<SectionPage*>(c)->messages;
    // Exactly one per update: none would leave a child page stale, and two would mean it is
    // reached by two ways.
    EXPECT_EQ(std::count(m.begin(), m.end(), WM_KICKIDLE), 1);
  }

  // Removing the container's children leaves the container.
  auto* container = dynamic_cast<CDlgParentWithMyProperty*>(root->childPages[0]);
  // A copy, so that filling in the request does not alter the container's own property.
  PageProperty below = container->pageProperty;
  AddPageRequest r;
  r.property = below;
  r.runtimeClass = SectionPage::RuntimeClass();
  r.title = "элемент";
  r.templateId = 300;
  r.parentPage = container;
  CDlgParentWithMyProperty* element = dlg->RequestAddPage(r);
  ASSERT_NE(element, nullptr);
  // The test enters the element in the container's list itself, so that removal has both a tree
  // item and a list entry to take away.
  container->childPages.push_back(element);
  ASSERT_EQ(top->child(0)->childCount(), 1);
  // children[0] is the configuration container. The call empties what lies below it and must keep
  // the container and its five neighbours.
  root->RemoveChildPages(children[0]);
  EXPECT_EQ(top->child(0)->childCount(), 0);
  EXPECT_TRUE(container->childPages.empty());
  EXPECT_EQ(top->childCount(), 6);
}

TEST_F(RootPageTest, ClearingRebuildsTheConfigurationPages) {
  withSections = true;
  Build();
  auto* container = dynamic_cast<SectionPage*>(root->childPages[0]);
  AddPageRequest r;
  r.property = container->pageProperty;
  r.runtimeClass = SectionPage::RuntimeClass();
  r.title = "элемент";
  r.parentPage = container;
  // Here the element is not entered in container->childPages, so its tree item has to go although
  // that list doesn't know it.
  ASSERT_NE(dlg->RequestAddPage(r), nullptr);
  QTreeWidgetItem* containerItem = dlg->Tree()->topLevelItem(0)->child(0);
  ASSERT_EQ(containerItem->childCount(), 1);
  // From here to the last check no events may be processed, as an idle update would add
  // WM_KICKIDLE to the list and break the exact comparison.
  container->messages.clear();
  Button(IDC_CLEAR_CONFIGURATION)->click();
  EXPECT_EQ(containerItem->childCount(), 0);
  // The container survives the clearing and is told once that the image was replaced, instead of
  // being removed and created anew.
  EXPECT_EQ(container->messages, (std::vector<uint32_t>{UM_IMAGE_REPLACED}));
}

// ---- the controller tree root ----

TEST_F(RootPageTest, SectionRequestsOfOtherPagesAreIgnored) {
  withSections = true;
  Build();
  auto* tree = dynamic_cast<CRM740TreeRoot*>(dlg->ControllerTreeRoot());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->RootPage(), root);
  auto* other = dynamic_cast<CDlgParentWithMyProperty*>(root->childPages[1]);
  ASSERT_NE(other, nullptr);
  const int topChildren = dlg->Tree()->topLevelItem(0)->childCount();
  PageProperty request = other->pageProperty;
  request.page = other;
  // Serves only as a recognizable non-null value and is never dereferenced. A request that is
  // ignored leaves it in place, whereas a section without a page class sets the result to null.
  auto* marker = reinterpret_cast<CDlgParentWithMyProperty*>(root);
  request.result = marker;
  // The message carries the address of a local variable. That works because SendMessage() returns
  // after the handling is done, so the result can be read in the next line.
  dlg->SendMessage(UM_ADD_ACCESS_PAGE, 0, reinterpret_cast<intptr_t>(&request));
  EXPECT_EQ(request.result, marker);
  EXPECT_EQ(dlg->Tree()->topLevelItem(0)->childCount(), topChildren);
  EXPECT_EQ(root->ChildList()->rowCount(), 6);
  // A module page's section request opens nothing either.
  request = root->pageProperty;
  // The page is the root page this time, so only the tree type can make the tree root ignore the
  // request.
  request.treeType = TREE_TYPE_KADM;
  request.result = marker;
  dlg->SendMessage(UM_ADD_ACCESS_PAGE, 0, reinterpret_cast<intptr_t>(&request));
  EXPECT_EQ(request.result, marker);
  EXPECT_EQ(root->ChildList()->rowCount(), 6);
  // The root page's own request opens a section page once more.
  request = root->pageProperty;
  dlg->SendMessage(UM_ADD_ARCHIVE_PAGE, 0, reinterpret_cast<intptr_t>(&request));
  // The property copied from the root page has a null result, so a non-null value here was set by
  // this request. The six sections from Build() remain and the new page becomes the seventh, at
  // index 6.
  ASSERT_NE(request.result, nullptr);
  EXPECT_EQ(root->ChildList()->item(6, 1)->text(), QString::fromUtf8("Архивы и текущие"));
  EXPECT_EQ(dlg->Tree()->topLevelItem(0)->child(6)->text(0), QString::fromUtf8("Архивы и текущие"));
}

TEST_F(RootPageTest, SectionsWithoutAPageClassOpenNothing) {
  Build();
  auto* tree = dynamic_cast<CRM740TreeRoot*>(dlg->ControllerTreeRoot());
  ASSERT_NE(tree, nullptr);
  PageProperty request = root->pageProperty;
  // Starts non-null on purpose: finding null afterwards proves that the request was handled and
  // answered with no page, not merely passed over.
  request.result = root;
  for (uint32_t m : {UM_ADD_CONFIG_PAGE, UM_ADD_TERMINAL_PAGE}) {
    dlg->SendMessage(m, 0, reinterpret_cast<intptr_t>(&request));
    EXPECT_EQ(request.result, nullptr);
  }
  EXPECT_EQ(root->ChildList()->rowCount(), 0);
  EXPECT_EQ(dlg->Tree()->topLevelItem(0)->childCount(), 0);
}

}  // namespace
