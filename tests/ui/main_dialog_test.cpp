/*
 * Tests the main dialog as a whole: its fields, menu, timers, node selection, tree roots, worker
 * operations and the exchange monitor it owns. The fixture writes a known profile and creates the
 * dialog, and the tests then call its commands directly, answer modal dialogs through a zero timer
 * and read labels by control id. Texts set on the dialog reach their labels through OnTimer, which
 * some tests call by hand while a recorder counts the timers. Operations run on a worker thread
 * against a simulator over loopback TCP, so the UI thread must keep serving events or the
 * dispatcher while it waits. Monitor lines from other threads are queued until the UI thread
 * appends them.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QTreeWidget>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/main_dialog.h"
#include "device/register_map.h"
#include "link/link_operation.h"
#include "platform/dispatcher.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "sites/node_base.h"
#include "sites/qt/dlg_channel_settings.h"
#include "sites/qt/dlg_io_monitor.h"
#include "sites/qt/dlg_object_tree.h"
#include "sites/qt/dlg_work_folder.h"
#include "sites/service_folder.h"
#include "support/fake_main_dialog.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "simulator.h"

namespace {

using testing_support::MessageRecorder;
using testing_support::TempDir;
using testing_support::TimerRecorder;

// Arms a handler for the modal dialog that the next call opens. The zero timer fires once an event
// loop runs, which is the dialog's own loop, so arm it right before the opening call: if events
// are processed in between, no modal window is found and the assertion fails.
template <class D>
void OnNextModal(std::function<void(D*)> fn) {
  QTimer::singleShot(0, [fn] {
    D* d = qobject_cast<D*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    fn(d);
  });
}

// Controls carry their numeric id as object name. The marker text keeps a label that does not
// exist apart from one that is empty.
QString LabelText(CMainDialog& dlg, int id) {
  QLabel* l = dlg.Client()->findChild<QLabel*>(QString::number(id));
  return l ? l->text() : QString("<missing>");
}

// Members are destroyed in reverse order, so the recorder and the folder outlive the dialog, which
// may still use them while it closes.
struct MainDialogTest : ::testing::Test {
  MessageRecorder boxes;
  TempDir folder;
  platform::Profile& profile = platform::GetProfile();
  std::unique_ptr<CMainDialog> dlg;

  void SetUp() override {
    profile.WriteInt(kServiceSection, "UseWorkFolder", 0);
    profile.WriteString(kServiceSection, "WorkFolderPath", folder.path());
    profile.WriteInt("Settings\\View\\IoMonitor", "Show", 0);
    // Picks the value by the first letter of the name: CommNum gets 2 and BaudRate 19200, the
    // values the start test expects in the labels.
    for (const char* n : {"CommNum", "BaudRate"}) profile.WriteInt(kCommPortSection, n, n[0] == 'C' ? 2 : 19200);
    dlg = std::make_unique<CMainDialog>();
    dlg->SetRegistryName("MainDialog");
    dlg->SetTitle(kMainTitle);
    ASSERT_TRUE(dlg->Create());
    boxes.Clear();  // the transport library may be missing in a test build
  }
  void TearDown() override { dlg.reset(); }
};

TEST_F(MainDialogTest, StartsWithItsFieldsMenuAndMonitor) {
  EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Тарнел Орсан РМ-740 (ГЛВ)"));
  EXPECT_EQ(LabelText(*dlg, 1000), QString::fromUtf8("Узел учета:"));
  EXPECT_EQ(LabelText(*dlg, 1001), QString::fromUtf8("Вычислитель:"));
  EXPECT_EQ(LabelText(*dlg, 1013), "COM 2");
  EXPECT_EQ(LabelText(*dlg, 1012), "19200");
  // Creating the dialog also publishes it: the global pointer, the lookup by window and the link
  // lookup must all lead to this one object, and a null dialog must give a null link.
  EXPECT_EQ(g_pMainDialog, dlg.get());
  EXPECT_EQ(MainDialogOf(dlg->MainWindow()), dlg.get());
  EXPECT_EQ(GetLink(dlg.get()), static_cast<CModbusManager*>(dlg.get()));
  EXPECT_EQ(GetLink(nullptr), nullptr);
  EXPECT_TRUE(dlg->IsWindowShown());
  ASSERT_NE(dlg->Monitor(), nullptr);
  EXPECT_FALSE(dlg->Monitor()->isVisible());
  struct Item {
    int id;
    const char* text;
  } items[] = {{ID_VIEW_EXCHANGE_MONITOR, "Монитор обменов..."},
               {ID_COMM_PORT_SETTINGS, "Канал связи..."},
               {ID_WORK_FOLDER_SETTINGS, "Параметры..."},
               {ID_APP_ABOUT, "О программе..."}};
  for (const Item& i : items) {
    QAction* a = dlg->MenuAction(i.id);
    ASSERT_NE(a, nullptr) << i.id;
    EXPECT_EQ(a->text(), QString::fromUtf8(i.text));
  }
  QStringList popups;
  for (QAction* a : dlg->Menu()->actions()) popups << a->text();
  EXPECT_EQ(popups, (QStringList{QString::fromUtf8("Вид"), QString::fromUtf8("Настройки"), "Help"}));
}

TEST_F(MainDialogTest, StatusFieldsStayInsideTheWindowFromTheMinimumSizeUp) {
  dlg->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  dlg->showNormal();
  for (QSize size : {QSize(640, 480), QSize(kTemplate104Width, kTemplate104Height), QSize(1200, 800)}) {
    dlg->resize(size);
    // The resize has to be handled before positions are read, otherwise the previous layout would
    // be measured.
    QApplication::processEvents();
    const QRect client = dlg->Client()->rect();
    SCOPED_TRACE(size.width());
    // -1 means that no edge has been taken yet; the first row sets it and the other rows are
    // compared with it.
    int right = -1;
    for (int id : {1000, 1001, 1007, 1012, 1013, 1014, 1015, 1017, 1018, 1006, 1029, 1030}) {
      QWidget* w = dlg->Client()->findChild<QWidget*>(QString::number(id));
      ASSERT_NE(w, nullptr) << id;
      EXPECT_TRUE(client.contains(w->geometry())) << id;
    }
    // The rows end at one right margin.
    for (int id : {1001, 1018, 1015}) {
      const QRect g = dlg->Client()->findChild<QWidget*>(QString::number(id))->geometry();
      if (right < 0) right = g.x() + g.width();
      EXPECT_EQ(g.x() + g.width(), right) << id;
    }
  }
}

TEST_F(MainDialogTest, HandOffTextsCoalesceTheirTimers) {
  // While the recorder is in place the requested timers are counted and the test calls OnTimer
  // itself, so it decides when a text reaches its label.
  TimerRecorder timers;
  dlg->SetResultText("Готово");
  dlg->SetResultText("Готово");
  // The repeated text asked for no second timer. The different text set by the worker below does,
  // which brings the count to 2.
  EXPECT_EQ(timers.Count(TIMER_RESULT_TEXT), 1);
  std::thread worker([&] {
    dlg->SetResultText("Ошибка");
    dlg->SetOperationText("Чтение");
    dlg->SetStatusText("Соединение");
    dlg->SetLinkStateText("линия");
  });
  worker.join();
  EXPECT_EQ(timers.Count(TIMER_RESULT_TEXT), 2);
  EXPECT_EQ(timers.Count(TIMER_OPERATION_TEXT), 1);
  EXPECT_EQ(timers.Count(TIMER_STATUS_TEXT), 1);
  // The setters store the text without touching the label, which is what lets a worker call them;
  // the copy happens in OnTimer on the UI thread.
  EXPECT_EQ(LabelText(*dlg, 1007), "");
  dlg->OnTimer(TIMER_RESULT_TEXT);
  dlg->OnTimer(TIMER_OPERATION_TEXT);
  dlg->OnTimer(TIMER_STATUS_TEXT);
  EXPECT_EQ(LabelText(*dlg, 1007), QString::fromUtf8("Ошибка"));
  EXPECT_EQ(LabelText(*dlg, 1018), QString::fromUtf8("Чтение"));
  EXPECT_EQ(LabelText(*dlg, 1017), QString::fromUtf8("Соединение"));
}

TEST_F(MainDialogTest, TimersReallyFireOnceAndCopyTheLastText) {
  dlg->SetOperationText("один");
  dlg->SetOperationText("два");
  // No recorder here, so the real timer runs while the macro processes events; both texts were set
  // before that, and the later one must win.
  QTRY_COMPARE_WITH_TIMEOUT(LabelText(*dlg, 1018), QString::fromUtf8("два"), 2000);
}

TEST_F(MainDialogTest, LampsLightAndGoDark) {
  TimerRecorder timers;
  struct Case {
    uint32_t on, off;
    int lamp;
  } cases[] = {{TIMER_RX_LAMP, TIMER_RX_LAMP_OFF, 1}, {TIMER_TX_LAMP, TIMER_TX_LAMP_OFF, 2}};
  // The lighting timer also requests the timer that darkens the same lamp, so each flash ends by
  // itself.
  for (const Case& c : cases) {
    dlg->OnTimer(c.on);
    EXPECT_TRUE(dlg->LampLit(c.lamp));
    EXPECT_EQ(timers.Count(c.off), 1);
    dlg->OnTimer(c.off);
    EXPECT_FALSE(dlg->LampLit(c.lamp));
  }
  // The busy timer reads m_running each time: set, it shows the icon; cleared, it takes the icon
  // away.
  dlg->m_running = 1;
  dlg->OnTimer(TIMER_BUSY_ICON);
  EXPECT_TRUE(dlg->BusyShown());
  dlg->m_running = 0;
  dlg->OnTimer(TIMER_BUSY_ICON);
  EXPECT_FALSE(dlg->BusyShown());
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(MainDialogTest, CommPortItemFollowsLinkState) {
  QAction* comm = dlg->MenuAction(ID_COMM_PORT_SETTINGS);
  struct Case {
    int running, connected;
    bool enabled;
  } cases[] = {{0, kConnectedNone, true}, {1, kConnectedNone, false}, {0, kConnectedRm740, false},
               {0, kConnectedKadm, false}};
  // The port settings are open to change just when nothing runs and nothing is connected; either
  // condition alone disables the item.
  for (const Case& c : cases) {
    dlg->m_running = c.running;
    dlg->m_connectedKind = c.connected;
    dlg->UpdateDialogControls();
    EXPECT_EQ(comm->isEnabled(), c.enabled) << c.running << " " << c.connected;
  }
  // Puts the dialog back to idle, so that it is torn down without a pretended operation or
  // connection.
  dlg->m_running = 0;
  dlg->m_connectedKind = kConnectedNone;
}

TEST_F(MainDialogTest, StoredMonitorOpensAboveTheMainWindowOnceItShows) {
  profile.WriteInt("Settings\\View\\IoMonitor", "Show", 0x10000000);
  // SetUp's dialog was made with Show at 0, so a second one is needed to start from the new value.
  dlg = std::make_unique<CMainDialog>();
  ASSERT_TRUE(dlg->Create());
  // Runs whatever is already queued, so the check below would catch a monitor that opens too
  // early.
  QApplication::processEvents();
  EXPECT_FALSE(dlg->Monitor()->isVisible());  // not before the main window
  dlg->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->Monitor()->isVisible(); }, 5000));
  // The native window exists once the monitor has been shown; without it there is no transient
  // parent to compare.
  ASSERT_NE(dlg->Monitor()->windowHandle(), nullptr);
  // Owned by the main window, so the window manager keeps it above.
  EXPECT_EQ(dlg->Monitor()->windowHandle()->transientParent(), dlg->windowHandle());
  EXPECT_TRUE(dlg->MenuAction(ID_VIEW_EXCHANGE_MONITOR)->isChecked());
}

TEST_F(MainDialogTest, DefaultServiceFolderIsMadeOnTheFirstStart) {
  TempDir data;
  // Several levels of this path do not exist yet, so the parents have to be created as well.
  const std::string folder = data.File("share/Brevalon/rm740service");
  const std::string kept = platform::UserDataFolder();
  platform::SetUserDataFolder(folder);
  profile.WriteInt(kServiceSection, "UseWorkFolder", 1);
  dlg = std::make_unique<CMainDialog>();
  ASSERT_TRUE(dlg->Create());
  // The user data folder is a process-wide setting; it is restored before the checks, so a failure
  // cannot pass the temporary path on to later tests.
  platform::SetUserDataFolder(kept);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(MainDialogTest, MonitorToggleWritesShowAndLogsFromTheWorker) {
  dlg->OnViewExchangeMonitor();
  EXPECT_TRUE(dlg->Monitor()->isVisible());
  EXPECT_EQ(profile.GetInt("Settings\\View\\IoMonitor", "Show", 0), 0x10000000);
  EXPECT_TRUE(dlg->MenuAction(ID_VIEW_EXCHANGE_MONITOR)->isChecked());
  // Written by the worker and polled by the UI thread, hence atomic.
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i) dlg->LogToMonitor("Out: 01 03 " + std::to_string(i) + "\r\n");
    done = true;
  });
  // Keeps serving the dispatcher until the worker has logged its lines; the join after it then
  // returns at once.
  platform::UiDispatcher::Instance().WaitUntil([&] { return done.load(); }, 5000);
  worker.join();
  // The worker does not wait for the monitor: its lines arrive once the UI thread runs.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return dlg->Monitor()->Edit()->toPlainText().startsWith("Out: 01 03 0\nOut: 01 03 1\n"); }, 5000));
  dlg->OnViewExchangeMonitor();
  EXPECT_FALSE(dlg->Monitor()->isVisible());
  EXPECT_EQ(profile.GetInt("Settings\\View\\IoMonitor", "Show", -1), 0);
  EXPECT_FALSE(dlg->MenuAction(ID_VIEW_EXCHANGE_MONITOR)->isChecked());
}

TEST_F(MainDialogTest, ChannelSettingsFromTheMenu) {
  OnNextModal<CDlgChannelSettings>([](CDlgChannelSettings* d) {
    auto* com = d->findChild<QComboBox*>("1004");
    // setCurrentIndex alone does not emit activated, the signal Qt sends for a user's choice, so
    // the test emits it. Index 6 stands for COM 7, as the list starts at COM 1.
    com->setCurrentIndex(6);
    emit com->activated(6);
    d->findChild<QPushButton*>("IDOK")->click();
  });
  dlg->OnCommPortSettings();
  EXPECT_EQ(dlg->m_link.CommNum, 7);
  EXPECT_EQ(LabelText(*dlg, 1013), "COM 7");
  EXPECT_EQ(profile.GetInt(kCommPortSection, "CommNum", 0), 7);
  EXPECT_EQ(profile.GetInt(kCommPortSection, "PortType", -1), 0);
  // The second round picks another port and cancels: neither the link nor the profile may take it
  // over, so both stay at 7.
  OnNextModal<CDlgChannelSettings>([](CDlgChannelSettings* d) {
    auto* com = d->findChild<QComboBox*>("1004");
    com->setCurrentIndex(0);
    emit com->activated(0);
    d->reject();
  });
  EXPECT_FALSE(dlg->EditCommPortSettings());
  EXPECT_EQ(dlg->m_link.CommNum, 7);
  EXPECT_EQ(profile.GetInt(kCommPortSection, "CommNum", 0), 7);
}

TEST_F(MainDialogTest, WorkFolderSettingsAreStoredAndChecked) {
  TempDir other;
  OnNextModal<CDlgWorkFolder>([&](CDlgWorkFolder* d) {
    d->path = other.path();
    d->findChild<QLineEdit*>("1005")->setText(QString::fromStdString(other.path()));
    d->findChild<QPushButton*>("IDOK")->click();
  });
  dlg->OnWorkFolderSettings();
  EXPECT_EQ(profile.GetString(kServiceSection, "WorkFolderPath", ""), other.path());
  EXPECT_EQ(profile.GetInt(kServiceSection, "UseWorkFolder", -1), 0);
  EXPECT_TRUE(dlg->FolderOk());
  // The folder was new and empty, so accepting it must also have created the node base folder
  // inside.
  EXPECT_TRUE(std::filesystem::is_directory(other.File("NodeBase")));
}

// The node database with one node of each connection type, one device each.
struct NodeCase {
  const char* type;
  const char* net;
  const char* protocol;
};
// The position in this table is the node number used by ChooseDevice and the expectations below,
// so keep the order. The entries include a net address too large for a byte and a protocol text
// that matches no known one.
const NodeCase kNodes[] = {
    {kConnDirect, "12", kProtoRtu},  {kConnModem, "300", kProtoAscii}, {kConnUdp, "7", "что-то"},
    {kConnTcp, "8", kProtoAscii},    {kConnGprs, "9", kProtoRtu},
};

// Every node gets an address, a port and a phone, whatever its type. That lets the selection test
// see which of them a connection type really takes over. Node i has 127.0.0.(i + 1), port 5000 + i
// and phone 8495 followed by i. Call it before the selection dialog opens, as that dialog shows
// what is in this file.
void WriteNodeBase(const std::string& folder) {
  std::filesystem::create_directories(folder + "/NodeBase");
  CNodeBaseFile f;
  f.SetPath(folder + "/NodeBase/NodeBase.dat", true);
  int i = 0;
  for (const NodeCase& c : kNodes) {
    CNodeRecord* n = f.list.AddNew();
    SetFieldText(n->data.name, "Узел" + std::to_string(i));
    SetFieldText(n->data.connectionType, c.type);
    SetFieldText(n->data.phone, "8495" + std::to_string(i));
    CNodeDevice d;
    SetFieldText(d.data.name, "РМ" + std::to_string(i));
    SetFieldText(d.data.netAddress, c.net);
    SetFieldText(d.data.ipAddress, "127.0.0." + std::to_string(i + 1));
    SetFieldText(d.data.port, std::to_string(5000 + i));
    SetFieldText(d.data.comment, "клиент" + std::to_string(i));
    SetFieldText(d.data.protocol, c.protocol);
    n->devices.push_back(d);
    ++i;
  }
  ASSERT_TRUE(f.Save());
}

// Arms the choice of a node's single device and confirms it; nothing happens until
// SelectNodeFromBase opens the tree.
void ChooseDevice(int node) {
  OnNextModal<CDlgObjectTree>([node](CDlgObjectTree* d) {
    d->Tree()->setCurrentItem(d->RootItem()->child(node)->child(0));
    d->findChild<QPushButton*>("IDOK")->click();
  });
}

TEST_F(MainDialogTest, NodeSelectionForEveryConnectionType) {
  WriteNodeBase(folder.path());
  TimerRecorder timers;
  struct Expect {
    int node;
    int portKind;
    std::string ip;
    int port;
    std::string phone;
    int net;
    int protocol;
  } cases[] = {
      {3, kPortTcp, "127.0.0.4", 5003, "", 8, 1},
      {0, kPortSerial, "127.0.0.4", 5003, "", 12, 0},
      {1, kPortModem, "127.0.0.4", 5003, "84951", 44, 1},  // 300 stored in 8 bits
      {2, kPortUdp, "127.0.0.3", 5002, "84951", 7, 0},   // an unknown protocol text is 0
  };
  for (const Expect& e : cases) {
    SCOPED_TRACE(e.node);
    // Cleared each time, so the 1 found afterwards shows that this selection asked for a running
    // exchange to stop.
    dlg->m_abort = 0;
    ChooseDevice(e.node);
    ASSERT_TRUE(dlg->SelectNodeFromBase());
    EXPECT_EQ(dlg->m_link.PortKind, e.portKind);
    EXPECT_EQ(dlg->m_link.IpAddress, e.ip);
    EXPECT_EQ(dlg->m_link.IpPort, e.port);
    EXPECT_EQ(dlg->m_link.Phone, e.phone);
    EXPECT_EQ(dlg->m_netAddress, e.net);
    EXPECT_EQ(dlg->m_link.NodeProtocol, e.protocol);
    EXPECT_EQ(dlg->m_link.DeviceText, "клиент" + std::to_string(e.node));
    EXPECT_EQ(dlg->m_abort.load(), 1);
    dlg->OnTimer(TIMER_NODE_CAPTION);
    dlg->OnTimer(TIMER_DEVICE_CAPTION);
    EXPECT_EQ(LabelText(*dlg, 1000).toStdString(),
              "Узел учета: Узел" + std::to_string(e.node) + " (" + kNodes[e.node].type + ")");
    // The caption shows the address text as stored, so node 1 reads 300 here although the link
    // uses 300 - 256 = 44.
    EXPECT_EQ(LabelText(*dlg, 1001).toStdString(), "Вычислитель: РМ" + std::to_string(e.node) + " (сет. адрес " +
                                                        kNodes[e.node].net + ")");
    EXPECT_EQ(FieldText(dlg->Selection().device.name), "РМ" + std::to_string(e.node));
  }
  EXPECT_EQ(timers.Count(TIMER_NODE_CAPTION), 4);
  EXPECT_EQ(boxes.Count(), 0u);

  // The choice is saved: the next dialog opens on it.
  OnNextModal<CDlgObjectTree>([](CDlgObjectTree* d) {
    // Node 2 was the last one accepted, so its device must be preselected.
    EXPECT_EQ(d->Tree()->currentItem(), d->RootItem()->child(2)->child(0));
    d->reject();
  });
  // A cancelled dialog must not raise the abort flag or touch the link, which stays on UDP.
  dlg->m_abort = 0;
  EXPECT_FALSE(dlg->SelectNodeFromBase());
  EXPECT_EQ(dlg->m_abort.load(), 0);
  EXPECT_EQ(dlg->m_link.PortKind, kPortUdp);
}

TEST_F(MainDialogTest, GprsServerNodeIsRefusedAndTheLinkStaysAsItWas) {
  WriteNodeBase(folder.path());
  dlg->m_abort = 0;
  ChooseDevice(3);  // TCP 127.0.0.4:5003, net address 8
  // A valid selection comes first, so that the refusal has a known state to leave unchanged: link,
  // net address, selection and both captions.
  ASSERT_TRUE(dlg->SelectNodeFromBase());
  dlg->OnTimer(TIMER_NODE_CAPTION);
  dlg->OnTimer(TIMER_DEVICE_CAPTION);
  const QString nodeCaption = LabelText(*dlg, 1000), deviceCaption = LabelText(*dlg, 1001);
  // The accepted selection raised the flag; it is cleared so that the refused one can be seen to
  // leave it alone.
  dlg->m_abort = 0;
  // Made after the accepted selection, so the count below belongs to the refused one.
  TimerRecorder timers;
  ChooseDevice(4);
  EXPECT_FALSE(dlg->SelectNodeFromBase());
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0],
            "Тип соединения \"Gprs Tcp Server\" не поддерживается этой программой: выберите узел учета с другим "
            "типом соединения.");
  EXPECT_EQ(dlg->m_link.PortKind, kPortTcp);
  EXPECT_EQ(dlg->m_link.IpAddress, "127.0.0.4");
  EXPECT_EQ(dlg->m_link.IpPort, 5003);
  EXPECT_EQ(dlg->m_netAddress, 8);
  EXPECT_EQ(dlg->m_link.DeviceText, "клиент3");
  EXPECT_EQ(FieldText(dlg->Selection().node.name), "Узел3");
  EXPECT_EQ(dlg->m_abort.load(), 0);  // an exchange under way goes on
  EXPECT_EQ(timers.Count(TIMER_NODE_CAPTION), 0);
  EXPECT_EQ(LabelText(*dlg, 1000), nodeCaption);
  EXPECT_EQ(LabelText(*dlg, 1001), deviceCaption);
}

TEST_F(MainDialogTest, MissingServiceFolderStopsTheSelection) {
  profile.WriteString(kServiceSection, "WorkFolderPath", folder.File("gone"));
  dlg = std::make_unique<CMainDialog>();
  ASSERT_TRUE(dlg->Create());
  // Drops messages from the start with a missing folder, so the single box counted below comes
  // from the selection.
  boxes.Clear();
  EXPECT_FALSE(dlg->SelectNodeFromBase());  // no dialog opens: no modal handler is set
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_NE(boxes.Texts()[0].find("для сохранения служебной информации не найдена!"), std::string::npos);
  EXPECT_FALSE(dlg->FolderOk());
}

TEST_F(MainDialogTest, EnterAndEscapeCloseNothing) {
  dlg->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(dlg.get(), key);
    // The keys also go to the tree, as a key that a child does not handle travels up to the
    // dialog.
    QTest::keyClick(dlg->Tree(), key);
    EXPECT_TRUE(dlg->isVisible()) << key;
  }
  dlg->reject();  // the close box
  EXPECT_FALSE(dlg->isVisible());
}

// An operation that keeps reading from the device until it is stopped.
class EndlessRead : public ILinkOperation {
 public:
  explicit EndlessRead(CModbusManager& link) : link_(link) {}
  // Runs on the worker thread. The result of the read is ignored on purpose of the loop: a failed
  // exchange is simply followed by the next, and the abort flag is what ends it.
  int Run() override {
    if (!link_.OpenLink()) return 0;
    uint8_t image[64] = {};
    while (!link_.IsAborted()) {
      ++reads;
      link_.ReadBlock(image, image, 16, image, 1, 3);
    }
    return 1;
  }
  // Counted on the worker and read by the test, hence atomic.
  std::atomic<int> reads{0};

 private:
  CModbusManager& link_;
};

TEST_F(MainDialogTest, ClosingWhileAnOperationRunsEndsCleanly) {
  if (std::string(RM740_TRANSPORT_PATH).empty() || !std::filesystem::exists(RM740_TRANSPORT_PATH))
    GTEST_SKIP() << "the transport library is not built";
  ASSERT_NE(dlg->m_link.Transport(), nullptr);
  sim::Simulator sim;
  const uint16_t port = sim.StartTcp();
  // With 300 ms per answer the close is likely to meet an exchange that is still waiting.
  sim.SetAnswerDelay(300);
  dlg->m_link.PortKind = kPortTcp;
  dlg->m_link.IpAddress = "127.0.0.1";
  dlg->m_link.IpPort = port;
  dlg->m_netAddress = sim.Address();
  // The operation and the simulator are locals, while the dialog belongs to the fixture and
  // outlives them. The worker must therefore be gone before the test returns.
  EndlessRead op(*dlg);
  dlg->show();
  ASSERT_TRUE(dlg->StartOperation(&op));
  // The worker's calls to the UI thread are served while waiting.
  EXPECT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return sim.RequestCount() >= 2; }, 5000));
  const auto start = std::chrono::steady_clock::now();
  dlg->reject();
  // Checked straight after reject(), without waiting: the close itself has to stop the worker and
  // see it end before it returns.
  EXPECT_FALSE(dlg->WorkerAlive());
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_GT(op.reads.load(), 0);
}

}  // namespace

namespace {

TEST_F(MainDialogTest, StopCommandEndsARunningOperation) {
  if (std::string(RM740_TRANSPORT_PATH).empty() || !std::filesystem::exists(RM740_TRANSPORT_PATH))
    GTEST_SKIP() << "the transport library is not built";
  ASSERT_NE(dlg->m_link.Transport(), nullptr);
  sim::Simulator sim;
  const uint16_t port = sim.StartTcp();
  sim.SetAnswerDelay(30000);  // the stop breaks off an exchange that waits for its answer
  dlg->m_link.PortKind = kPortTcp;
  dlg->m_link.IpAddress = "127.0.0.1";
  dlg->m_link.IpPort = port;
  dlg->m_netAddress = sim.Address();
  EndlessRead op(*dlg);
  ASSERT_TRUE(dlg->StartOperation(&op));
  // One request is enough to know that the worker is inside an exchange whose answer is still far
  // off.
  EXPECT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return sim.RequestCount() >= 1; }, 5000));
  const auto start = std::chrono::steady_clock::now();
  dlg->StopProcess();
  EXPECT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return !dlg->WorkerAlive(); }, 20000));
  // The limit of 20 s is shorter than the 30 s answer delay, so a worker that merely waited for
  // its answer would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20000));
  EXPECT_TRUE(dlg->IsAborted());
  // Closes the dialog's side down while the operation and the simulator still exist.
  dlg->Shutdown();
}

}  // namespace

namespace {

// A tree root that registers one plain page and records the requests it gets.
class RecordingRoot : public ITreeRoot {
 public:
  // Both pointers are borrowed: the log must outlive the root, and the title must stay valid until
  // RegisterPages uses it.
  explicit RecordingRoot(std::vector<uint32_t>* log, const char* title) : log_(log), title_(title) {}
  void RegisterPages(CMainDialog& dialog, const PageProperty& property) override {
    page_ = dialog.AddPage(property, CDlgParentWithMyProperty::RuntimeClass(), title_, 154, nullptr);
  }
  // Null until RegisterPages has run.
  CDlgParentWithMyProperty* RootPage() const override { return page_; }
  // Returns true to report the request as handled; the log then shows which root was asked and in
  // what order.
  bool OnRequest(uint32_t msg, PageProperty* property) override {
    log_->push_back(msg);
    return true;
  }

 private:
  std::vector<uint32_t>* log_;
  const char* title_;
  CDlgParentWithMyProperty* page_ = nullptr;
};

TEST(MainDialogTreeRoots, RootPagesComeFirstAndControllerRequestsReachTheirRoot) {
  MessageRecorder boxes;
  std::vector<uint32_t> controllerLog, moduleLog;
  // The factories capture the two logs by reference, so they are taken out again at the end of the
  // test, before the logs disappear.
  SetTreeRootFactories(
      [&](CMainDialog&) { return std::make_unique<RecordingRoot>(&controllerLog, "РМ-740"); },
      [&](CMainDialog&) { return std::make_unique<RecordingRoot>(&moduleLog, "КАДМ"); });
  {
    // The inner scope destroys the dialog, and the roots that write to the logs, before the
    // factories are reset.
    CMainDialog dlg;
    PageProperty property{};
    property.owner = &dlg;
    // The roots register their pages before Create, which is when the tree is built from them; the
    // controller's page must come first.
    dlg.RegisterTreeRoots(property);
    ASSERT_TRUE(dlg.Create());
    ASSERT_EQ(dlg.Tree()->topLevelItemCount(), 2);
    EXPECT_EQ(dlg.Tree()->topLevelItem(0)->text(0), QString::fromUtf8("РМ-740"));
    EXPECT_EQ(dlg.Tree()->topLevelItem(1)->text(0), QString::fromUtf8("КАДМ"));
    EXPECT_EQ(dlg.Pages().At(0)->page, dlg.ControllerTreeRoot()->RootPage());

    PageProperty request{};
    request.owner = &dlg;
    request.treeType = TREE_TYPE_RM740;
    for (uint32_t msg : {UM_ADD_CONFIG_PAGE, UM_ADD_ACCESS_PAGE, UM_DELETE_ALARM, UM_DELETE_NASOS_GROUP})
      EXPECT_EQ(dlg.SendMessage(msg, 0, reinterpret_cast<intptr_t>(&request)), 0);
    request.treeType = TREE_TYPE_KADM;  // a module page's section request opens nothing
    dlg.SendMessage(UM_ADD_TERMINAL_PAGE, 0, reinterpret_cast<intptr_t>(&request));
    // A request without a property cannot be assigned to a root. It must be ignored, so the log
    // still holds just the four messages of the loop.
    dlg.SendMessage(UM_ADD_CONFIG_PAGE, 0, 0);
    EXPECT_EQ(controllerLog,
              (std::vector<uint32_t>{UM_ADD_CONFIG_PAGE, UM_ADD_ACCESS_PAGE, UM_DELETE_ALARM, UM_DELETE_NASOS_GROUP}));
    EXPECT_TRUE(moduleLog.empty());
  }
  SetTreeRootFactories({}, {});
}

// ---- the exchange monitor's hand-over: lines from other threads are queued and appended
// by the UI thread in one go, in order, within the line limit; a worker never waits ----

std::string Line(int i) { return "line " + std::to_string(i) + "\r\n"; }

// The monitor's lines (its blocks), the last, unfinished one left out when empty.
std::vector<std::string> MonitorLines(CMainDialog& dlg) {
  std::vector<std::string> lines;
  for (QTextBlock b = dlg.Monitor()->Edit()->document()->firstBlock(); b.isValid(); b = b.next())
    lines.push_back(b.text().toStdString());
  // Each logged line ends with a break, which opens an empty last block. One such block is
  // dropped; an empty line elsewhere stays and makes the comparison fail.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Lines first to last as the monitor must show them: "line first" ... "line last".
std::vector<std::string> Expected(int first, int last) {
  // Both ends are included, unlike the half-open range of LogFromThread: lines logged as 0 to 3
  // are expected as 0 to 2.
  std::vector<std::string> v;
  for (int i = first; i <= last; ++i) v.push_back("line " + std::to_string(i));
  return v;
}

// Logs lines [from, to) from a thread of its own and waits for it.
void LogFromThread(CMainDialog& dlg, int from, int to) {
  // The UI thread is stuck in join meanwhile, so the lines can only be queued. A LogToMonitor that
  // waited for the UI thread would hang here.
  std::thread worker([&] {
    for (int i = from; i < to; ++i) dlg.LogToMonitor(Line(i));
  });
  worker.join();
}

TEST_F(MainDialogTest, MonitorLinesOfAWorkerBurstArriveInOrderWithinTheLimit) {
  ASSERT_NE(dlg->Monitor(), nullptr);
  struct Case {
    bool shown;
    int lines;  // logged in one burst
  } cases[] = {{false, 700}, {true, 700}, {false, 4000}, {true, 4000}};
  // Runs short and over-limit bursts with the monitor hidden and shown, as a hidden one has to
  // collect lines just the same.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + (c.shown ? " shown" : " hidden"));
    // The cases share one monitor, so the lines of the previous case have to go first.
    dlg->Monitor()->OnClear();
    dlg->Monitor()->setVisible(c.shown);
    std::thread worker([&] {
      for (int i = 0; i < c.lines; ++i) dlg->LogToMonitor(Line(i));
    });
    const std::string last = "line " + std::to_string(c.lines - 1);
    // Lines arrive in order, so once the last one is there nothing of the burst is still on its
    // way.
    EXPECT_TRUE(QTest::qWaitFor([&] {
      const auto lines = MonitorLines(*dlg);
      return !lines.empty() && lines.back() == last;
    }, 30000));
    worker.join();
    // A burst over the limit keeps its tail. With the limit of 1500 lines, 4000 lines leave 2500
    // to 3999.
    const int first = c.lines > CDlgIoMonitor::kMaxLines ? c.lines - CDlgIoMonitor::kMaxLines : 0;
    EXPECT_EQ(MonitorLines(*dlg), Expected(first, c.lines - 1));
    EXPECT_LE(dlg->Monitor()->Edit()->document()->blockCount(), CDlgIoMonitor::kMaxLines + 1);
  }
}

TEST_F(MainDialogTest, MonitorLinesOfTheUiThreadComeAtOnceAfterThoseQueued) {
  ASSERT_NE(dlg->Monitor(), nullptr);
  LogFromThread(*dlg, 0, 3);
  dlg->LogToMonitor(Line(3));  // the UI thread's own line: the queue goes first
  // No event loop has run since the worker finished, so the UI thread's own call must have
  // appended the queued lines as well.
  EXPECT_EQ(MonitorLines(*dlg), Expected(0, 3));
}

TEST_F(MainDialogTest, MonitorLinesQueuedBeforeACloseAreKept) {
  ASSERT_NE(dlg->Monitor(), nullptr);
  dlg->OnViewExchangeMonitor();
  ASSERT_TRUE(dlg->Monitor()->isVisible());
  // Queued while the UI thread does not run its loop, then the monitor is closed.
  LogFromThread(*dlg, 0, 200);
  // Closing hides the monitor but must not drop the queue: the 200 lines still have to turn up
  // once events run.
  dlg->Monitor()->close();
  EXPECT_FALSE(dlg->Monitor()->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return MonitorLines(*dlg).size() == 200; }, 30000));
  EXPECT_EQ(MonitorLines(*dlg), Expected(0, 199));

  // Queued, then the program closes: the close appends them.
  LogFromThread(*dlg, 200, 2000);
  // OnCancel must append the queue itself, as no events run before the check. By now 2000 lines
  // were logged in all, so with a limit of 1500 those from 500 on remain.
  dlg->OnCancel();
  EXPECT_EQ(MonitorLines(*dlg), Expected(2000 - CDlgIoMonitor::kMaxLines, 1999));
  // Lines queued after that go down with the window.
  LogFromThread(*dlg, 2000, 2100);
  // The queue still holds lines here; destroying the dialog has to cope with that. TearDown then
  // finds an empty pointer, which is harmless.
  dlg.reset();
}

// A block read of the configuration area (29 requests of function 3) over TCP.
struct BlockRead : ILinkOperation {
  // Must be set before the operation starts, since Run uses it without a check.
  CModbusManager* link = nullptr;
  // Sized from offset zero to the end of the configuration area, because ReadBlock is given the
  // start of the image as well as the area inside it.
  std::vector<uint8_t> image = std::vector<uint8_t>(rm740::kConfigArea + rm740::kConfigAreaSize);
  int Run() override {
    if (!link->OpenLink()) return 0;
    uint8_t* area = image.data() + rm740::kConfigArea;
    return link->ReadBlock(image.data(), area, rm740::kConfigAreaSize, area, 1, 2) ? 1 : 0;
  }
};

// The hex bytes of a frame line ("... ==>>  01 03 ... \r\n").
std::vector<int> FrameBytes(const std::string& line) {
  // A line without the arrow is not a frame and gives an empty list.
  std::vector<int> bytes;
  const size_t at = line.find("==>>");
  if (at == std::string::npos) return bytes;
  for (size_t i = at + 4; i + 1 < line.size(); ++i) {
    // The casts matter because the log also holds Cyrillic text: such bytes can be negative as
    // char, and isxdigit is undefined for negative values.
    if (std::isxdigit(static_cast<unsigned char>(line[i])) && std::isxdigit(static_cast<unsigned char>(line[i + 1]))) {
      bytes.push_back(std::stoi(line.substr(i, 2), nullptr, 16));
      // Together with the loop's own step this moves on three characters, past two digits and the
      // space after them.
      i += 2;
    }
  }
  return bytes;
}

// Holds the UI thread inside the monitor's first append until the simulator has seen the whole
// read. That can succeed only if the worker sends its requests without waiting for the monitor.
// Afterwards the logged frames are decoded and matched with the expected requests.
TEST_F(MainDialogTest, ASlowMonitorDoesNotHoldUpTheRequestsOfABlockRead) {
  ASSERT_NE(dlg->Monitor(), nullptr);
  const std::string transport = RM740_TRANSPORT_PATH;
  if (transport.empty() || !std::filesystem::exists(transport)) GTEST_SKIP() << "no transport library";
  sim::Simulator simulator;
  const uint16_t port = simulator.StartTcp();
  ASSERT_TRUE(dlg->m_link.LoadLibrary(transport));
  dlg->m_link.PortKind = kPortTcp;
  dlg->m_link.IpAddress = "127.0.0.1";
  dlg->m_link.IpPort = port;
  dlg->m_link.ProtocolType = kModbusRtu;
  dlg->m_link.ErrTimeout = 2;
  dlg->m_link.NumOfTry = 1;
  dlg->m_netAddress = simulator.Address();
  dlg->OnViewExchangeMonitor();
  ASSERT_TRUE(dlg->Monitor()->isVisible());

  // At 125 registers per request, 29 requests mean that the area holds between 3501 and 3625
  // registers; a change of its size may change this number.
  constexpr uint64_t kRequests = 29;
  // Every append takes long, and the first one lasts until the simulator has seen every
  // request of the read: a worker that waited for the monitor would never send them.
  int appends = 0;
  bool allSentDuringTheFirst = false;
  QObject::connect(dlg->Monitor()->Edit()->document(), &QTextDocument::contentsChange, dlg.get(),
                   [&](int, int, int added) {
                     // Trimming and clearing also report a change, but with nothing added; they do
                     // not count as appends.
                     if (added == 0) return;
                     if (appends++ == 0)
                       allSentDuringTheFirst =
                           simulator.WaitForRequests(kRequests, std::chrono::milliseconds(20000));
                     // Later appends stay slow too, so the queue keeps filling faster than it is
                     // emptied.
                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                   });
  BlockRead read;
  read.link = dlg.get();
  ASSERT_TRUE(dlg->StartOperation(&read));
  // Waits with the event loop running, since the appends and the worker's calls to the UI thread
  // need it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->WorkerAlive(); }, 60000));
  // The first append may come only after the worker is done.
  ASSERT_TRUE(QTest::qWaitFor([&] { return appends > 0; }, 30000));
  EXPECT_TRUE(allSentDuringTheFirst);
  // An exact count: a repeated request would add to the log and shift the frame pairs checked
  // below.
  ASSERT_EQ(simulator.Log().size(), kRequests);

  // Every frame line arrives, in the order of the requests.
  const auto isFrame = [](const std::string& l) { return l.find(" Out ->:") != std::string::npos || l.find(" In  ->:") != std::string::npos; };
  ASSERT_TRUE(QTest::qWaitFor([&] {
    size_t frames = 0;
    for (const std::string& l : MonitorLines(*dlg)) frames += isFrame(l);
    // One Out and one In line per request, so 58 in all. Lines may still be queued after the
    // worker has ended, hence the wait.
    return frames == 2 * kRequests;
  }, 30000));
  std::vector<std::string> frames;
  for (const std::string& l : MonitorLines(*dlg))
    if (isFrame(l)) frames.push_back(l);
  EXPECT_NE(MonitorLines(*dlg).front().find("Установка соединения"), std::string::npos);
  // Counts down the registers still to be requested; it starts at half the size in bytes, as a
  // register has two.
  size_t registers = rm740::kConfigAreaSize / 2;
  for (size_t i = 0; i < kRequests; ++i) {
    SCOPED_TRACE(i);
    const std::vector<int> out = FrameBytes(frames[2 * i]);
    const std::vector<int> in = FrameBytes(frames[2 * i + 1]);
    ASSERT_NE(frames[2 * i].find(" Out ->:"), std::string::npos);
    ASSERT_NE(frames[2 * i + 1].find(" In  ->:"), std::string::npos);
    // An RTU read request is address, function, two bytes of start, two of count and two of CRC.
    ASSERT_EQ(out.size(), 8u);
    const int first = out[2] * 256 + out[3];
    const int count = out[4] * 256 + out[5];
    // Each request starts 125 registers after the one before: request 0 at the start of the area,
    // request 28 at 3500 registers into it.
    EXPECT_EQ(first, static_cast<int>(rm740::kConfigArea / 2 + 125 * i));
    // Full blocks of 125 until the end, where the last request asks for what is left.
    EXPECT_EQ(count, static_cast<int>(std::min<size_t>(125, registers)));
    // The answer has five fixed bytes, namely address, function, byte count and two of CRC, plus
    // two per register: 255 bytes for a full block.
    EXPECT_EQ(in.size(), 5u + 2u * count);
    registers -= count;
  }
  // Zero shows that the requests together cover the area exactly, with no gap and nothing beyond
  // its end.
  EXPECT_EQ(registers, 0u);
}

}  // namespace
