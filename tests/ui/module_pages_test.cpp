// The module's root page and its serial settings page in the running main dialog,
// against the simulated module over loopback TCP through the real transport library.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <cstring>
#include <filesystem>

#include "app/main_dialog.h"
#include "config/dlg_rm740_common.h"
#include "config/page_commands.h"
#include "connect_driver.h"
#include "main_dialog_rig.h"
#include "device/register_map.h"
#include "kadm_device.h"
#include "module/dlg_kadm_common.h"
#include "module/dlg_meas_module_config_user.h"
#include "module/kadm_tree_root.h"
#include "platform/profile.h"
#include "platform/text1251.h"
#include "simulator.h"
#include "sites/channel_settings.h"
#include "sites/service_folder.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "common/messages.h"
#include "ui/qt/page_toolbar.h"
#include "ui/report_utils.h"

namespace {

using main_dialog_rig::TransportBuilt;

// Only the type varies between tests; fields not set here keep the defaults of DeviceIdentity.
// Both texts come back in the version line that the connect test compares: text1 opens it and
// text2 stands in its parentheses.
sim::DeviceIdentity ModuleIdentity(uint16_t type) {
  sim::DeviceIdentity id;
  id.type = type;
  id.text1 = "КАДМ-2";
  id.text2 = "В/В";
  return id;
}

// Holds the main dialog with the module's root page and serial settings page, and the simulated
// module behind them. SetUp opens the TCP port and installs the tree root, Build creates the
// module and the dialog, and Connect links them. Tests that work on the pages alone stop after
// Build and need no transport library. The page pointers belong to the dialog, so they are valid
// from Build until TearDown or the next Build.
struct ModulePagesTest : ::testing::Test, main_dialog_rig::MainDialogRig {
  std::unique_ptr<sim::KadmDevice> device;
  CDlgKadmCommon* root = nullptr;
  CDlgMeasModuleConfigUser* config = nullptr;
  bool nodeAdded = false;

  // The port is known and the tree root installed before Build creates the dialog. A test that
  // builds a second dialog after TearDown has to install the root again itself.
  void SetUp() override {
    PrepareProfile();
    AskConfirmation = 1;
    port = sim.StartTcp();
    InstallKadmTreeRoot();
  }

  // Each step asserts, so a failed one leaves the later pointers unset. The recorded message boxes
  // are cleared last, so the counts in a test start from zero after the dialog has been built.
  void Build(uint16_t type = 24) {
    device = std::make_unique<sim::KadmDevice>(sim.device(), ModuleIdentity(type));
    ASSERT_NO_FATAL_FAILURE(BuildDialog());
    root = dynamic_cast<CDlgKadmCommon*>(dlg->ModuleTreeRoot()->RootPage());
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(root->HasWindow());
    config = dynamic_cast<CDlgMeasModuleConfigUser*>(root->ConfigPage());
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(config->HasWindow());
    boxes.Clear();
  }

  // The dialog is closed before the simulated module is dropped.
  // EveryModuleTypeConnectsAndTakesItsCommands also calls this by hand before its first Build, so
  // it has to work with no dialog and no device. AskConfirmation outlives the fixture and is put
  // back for the next test.
  void TearDown() override {
    CloseDialog();
    device.reset();
    AskConfirmation = 1;
  }

  static QPushButton* Button(QWidget* page, int id) { return Control<QPushButton>(page, id); }
  // Runs the idle updates directly, so that checks of enabled controls do not depend on when the
  // event loop becomes idle. Call it after a change of link or operation state and before reading
  // isEnabled.
  void Idle() {
    dlg->OnKickIdle();
    root->UpdateCommandStates();
    config->UpdateCommandStates();
  }
  // The first call adds the node, later calls choose the existing one at position 0, 0. When the
  // node base is deleted, nodeAdded must be set back to false, or the choice would look for a node
  // that is gone.
  void Connect() {
    dlg->RequestSelectPage(root);
    if (!nodeAdded) connect_driver::AddTcpNodeAndChoose("N", "M", port, sim.Address());
    else connect_driver::ChooseDevice(0, 0);
    nodeAdded = true;
    PressTool(root->ToolBar(), ID_RM740_CONNECT);
    ASSERT_TRUE(WaitDone()) << Result().toStdString();
    Idle();
  }
  // Clicks a command button and waits for the operation it starts.
  void Run(QWidget* page, int id) {
    Idle();
    // A click on a disabled button does nothing in Qt, so without this check the test would wait
    // for an operation that was not started.
    ASSERT_TRUE(Button(page, id)->isEnabled()) << id;
    // The old result text is cleared so that it cannot pass for the outcome of this click.
    dlg->SetResultText("");
    Button(page, id)->click();
    ASSERT_TRUE(WaitDone()) << id << " " << Result().toStdString();
    Idle();
  }
};

// The root page's command buttons that are enabled and disabled together: on while connected and
// idle, off while disconnected or during an operation.
constexpr int kRootCommands[] = {IDC_KADM_REFRESH_STATE, IDC_KADM_RESET_RESTART, IDC_KADM_READ_IDENT,
                                 IDC_KADM_WRITE_IDENT,   IDC_KADM_ALARM_ON,      IDC_KADM_ALARM_OFF};

TEST_F(ModulePagesTest, StandsInTheTreeUnderItsOwnRootWithItsChildPage) {
  Build();
  ASSERT_EQ(dlg->Tree()->topLevelItemCount(), 1);
  QTreeWidgetItem* top = dlg->Tree()->topLevelItem(0);
  EXPECT_EQ(top->text(0), QString::fromUtf8("КАДМ или модуль В/В"));
  ASSERT_EQ(top->childCount(), 1);
  EXPECT_EQ(top->child(0)->text(0), QString::fromUtf8("Конфигурирование"));
  EXPECT_EQ(dlg->Pages().At(0)->templateId, IDD_KADM_COMMON);
  EXPECT_EQ(root->pageProperty.page, root);
  EXPECT_EQ(root->pageProperty.device, &root->Operation());
  EXPECT_EQ(root->pageProperty.treeType, TREE_TYPE_KADM);
  // Both pages point at the one operation object of the root page. This is why the tests below can
  // read what the settings page edits through root->Operation().
  EXPECT_EQ(config->pageProperty.device, &root->Operation());
  EXPECT_EQ(config->TemplateId(), IDD_MEAS_MODULE_CONFIG);
  ASSERT_EQ(root->ChildPages().size(), 1u);
  EXPECT_EQ(root->ChildPages()[0].kind, ChildPageKind::MeasModuleConfig);
  QStringList order;
  // The object name of each tool is its command number; a trailing "|" marks a separator, so one
  // comparison covers both order and grouping.
  for (QAction* a : root->ToolBar()->actions()) order << a->objectName() + (a->isSeparator() ? "|" : "");
  EXPECT_EQ(order, (QStringList{"32782", "32810|", "32783", "32784", "32811|"}));
  EXPECT_EQ(root->ChildList()->columnCount(), 2);
  EXPECT_EQ(root->ChildList()->rowCount(), 0);
  EXPECT_EQ(Button(root, IDC_KADM_RESET_RESTART)->text(), QString::fromUtf8("Сбросить состояние\n       перезапуска"));
}

TEST_F(ModulePagesTest, ControlsFollowTheLinkDisconnectedConnectedAndBusy) {
  // Connecting goes through the real transport library, so tests that connect are skipped where it
  // was not built.
  if (!TransportBuilt()) GTEST_SKIP() << "transport library not built";
  Build();
  Idle();
  // Disconnected: only the connect command.
  EXPECT_TRUE(Tool(root->ToolBar(), ID_RM740_CONNECT)->isEnabled());
  EXPECT_FALSE(Tool(root->ToolBar(), ID_RM740_DISCONNECT)->isEnabled());
  EXPECT_FALSE(Tool(root->ToolBar(), ID_RM740_STOP_PROCESS)->isEnabled());
  for (int id : kRootCommands) EXPECT_FALSE(Button(root, id)->isEnabled()) << id;
  EXPECT_FALSE(root->IdentifierEdit()->isEnabled());
  EXPECT_FALSE(Button(config, IDC_COM_READ)->isEnabled());
  EXPECT_FALSE(Button(config, IDC_COM_WRITE)->isEnabled());
  EXPECT_EQ(root->VersionStatic()->text(), "");

  Connect();
  EXPECT_EQ(dlg->m_connectedKind.load(), kConnectedKadm);
  EXPECT_TRUE(Tool(root->ToolBar(), ID_RM740_DISCONNECT)->isEnabled());
  EXPECT_TRUE(Tool(config->ToolBar(), ID_DISCONNECT)->isEnabled());
  for (int id : kRootCommands) EXPECT_TRUE(Button(root, id)->isEnabled()) << id;
  EXPECT_TRUE(root->IdentifierEdit()->isEnabled());
  EXPECT_TRUE(Button(config, IDC_COM_READ)->isEnabled());
  EXPECT_TRUE(Button(config, IDC_COM_WRITE)->isEnabled());

  // During an operation: stop only; the settings controls are locked.
  sim.SetAnswerDelay(400);
  // The answer delay set above keeps this operation running while the states are checked; with
  // prompt answers it could end before Idle looks at it.
  Button(root, IDC_KADM_REFRESH_STATE)->click();
  // The click returns before the operation is done, so the test waits for m_running before it
  // refreshes the controls.
  ASSERT_TRUE(WaitFor([&] { return dlg->m_running.load() != 0; }, 5000));
  Idle();
  EXPECT_FALSE(Tool(root->ToolBar(), ID_RM740_CONNECT)->isEnabled());
  EXPECT_TRUE(Tool(root->ToolBar(), ID_RM740_STOP_PROCESS)->isEnabled());
  EXPECT_TRUE(Tool(config->ToolBar(), ID_STOP_PROCESS)->isEnabled());
  for (int id : kRootCommands) EXPECT_FALSE(Button(root, id)->isEnabled()) << id;
  EXPECT_FALSE(root->IdentifierEdit()->isEnabled());
  for (int id : {IDC_COM_READ, IDC_COM_WRITE, IDC_COM_DEFAULTS}) EXPECT_FALSE(Button(config, id)->isEnabled()) << id;
  for (int id : {IDC_COM_BAUD, IDC_COM_PROTOCOL, IDC_COM_DATA_BITS, IDC_COM_STOP_BITS})
    EXPECT_FALSE(Control<QComboBox>(config, id)->isEnabled()) << id;
  EXPECT_FALSE(Control<QLineEdit>(config, IDC_COM_ADDRESS)->isEnabled());
  EXPECT_FALSE(Control<QLineEdit>(config, IDC_COM_TIMEOUT)->isEnabled());
  // The operation has to finish before the delay is removed and the controls are expected to
  // unlock.
  ASSERT_TRUE(WaitDone());
  sim.SetAnswerDelay(0);
  Idle();
  EXPECT_TRUE(Control<QLineEdit>(config, IDC_COM_ADDRESS)->isEnabled());

  // Disconnected again: the texts go.
  PressTool(root->ToolBar(), ID_RM740_DISCONNECT);
  // Both conditions are awaited: the link is marked as closed and the worker has ended. Refreshing
  // the controls earlier could still show them in the busy state.
  ASSERT_TRUE(WaitFor([&] { return dlg->m_connectedKind.load() == kConnectedNone && !dlg->WorkerAlive(); }, 10000));
  Idle();
  EXPECT_EQ(root->VersionStatic()->text(), "");
  EXPECT_EQ(root->StateStatic()->text(), "");
  for (int id : kRootCommands) EXPECT_FALSE(Button(root, id)->isEnabled()) << id;
}

// Every module type: connect, version and state, identifier read and written, the
// service commands and the restart reset, reaching the simulated module.
TEST_F(ModulePagesTest, EveryModuleTypeConnectsAndTakesItsCommands) {
  if (!TransportBuilt()) GTEST_SKIP() << "transport library not built";
  // Each type gets its own dialog, device and node base, so nothing recorded for one type can
  // satisfy a check for the next.
  for (uint16_t type : {24, 25, 27, 28, 34}) {
    SCOPED_TRACE(type);
    TearDown();
    InstallKadmTreeRoot();
    nodeAdded = false;
    // Without the old node base, the node that Connect adds is the first one again.
    std::filesystem::remove_all(folder.File("NodeBase"));
    Build(type);
    device->SetIdentifier("Котёл<1>&");
    // The bits combine to 0x0689. The value 2 from bit 6 is shown as the watch dog and the value 3
    // from bit 9 as the data abort.
    device->SetState(0x0009 | (2u << 6) | (3u << 9));  // watch dog, data abort
    Connect();
    const std::string version = root->Operation().version_text;
    // Finding the text at position 0 makes this a prefix check; what follows the last parenthesis
    // is left open.
    EXPECT_EQ(version.find("КАДМ-2 АВ 1.2 ПВ 3.4 (В/В) ("), 0u) << version;
    EXPECT_EQ(root->VersionStatic()->text().toStdString(), version);
    const std::string state = root->StateStatic()->text().toStdString();
    EXPECT_NE(state.find("Калибровка разрешена: да\n"), std::string::npos) << state;
    EXPECT_NE(state.find("Причина перезапуска процессора: watch dog (data abort)\n"), std::string::npos) << state;
    // The label text is divided by line feeds alone; the layout test below splits it on the same
    // character.
    EXPECT_EQ(state.find('\r'), std::string::npos);
    EXPECT_EQ(root->IdentifierEdit()->text(), QString::fromUtf8("Котёл<1>&"));
    // Among the types tested, 25 is the one whose first filter value is zero after connecting.
    EXPECT_EQ(root->Operation().filters[0] != 0, type != 25);
    boxes.Clear();

    // With the bits from 6 upwards clear, the state must name the restart cause as reset.
    device->SetState(0x0001);
    Run(root, IDC_KADM_REFRESH_STATE);
    EXPECT_NE(root->StateStatic()->text().toStdString().find("Причина перезапуска процессора: сброшена"),
              std::string::npos);
    Run(root, IDC_KADM_RESET_RESTART);
    Run(root, IDC_KADM_ALARM_ON);
    Run(root, IDC_KADM_ALARM_OFF);
    // The restart reset arrives as a startup command with the value 0. The alarm buttons arrive as
    // service commands, 0 for on and 1 for off, in the order they were pressed. The device is new
    // for each type, so the lists hold just this pass.
    EXPECT_EQ(device->StartupCommands(), std::vector<uint16_t>{0});
    EXPECT_EQ(device->ServiceCommands(), (std::vector<uint16_t>{0, 1}));

    // A new identifier typed and written; then one read from the module.
    root->IdentifierEdit()->setFocus();
    // Everything is selected so that the typed text replaces the identifier read during the
    // connect rather than being added to it.
    root->IdentifierEdit()->selectAll();
    connect_driver::TypeText(root->IdentifierEdit(), QString::fromUtf8("Узел-7"));
    Run(root, IDC_KADM_WRITE_IDENT);
    EXPECT_EQ(device->Identifier(), "Узел-7");
    device->SetIdentifier("ABC");
    Run(root, IDC_KADM_READ_IDENT);
    EXPECT_EQ(root->IdentifierEdit()->text(), "ABC");
    EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
  }
}

// Every line of the module's state stands whole in its label, beside the state buttons
// and inside its group, whatever the window's size.
TEST_F(ModulePagesTest, StateLinesStandWholeBesideTheStateButtons) {
  if (!TransportBuilt()) GTEST_SKIP() << "transport library not built";
  Build();
  // The longest answers: "нет", "Ошибка" and a watch dog of an unknown cause.
  device->SetState((1u << 4) | (1u << 5) | (2u << 6) | (15u << 9));
  Connect();
  QLabel* state = root->StateStatic();
  const QStringList lines = state->text().split('\n', Qt::SkipEmptyParts);
  // Eight lines are expected even with these values; the number is used again below for the height
  // the label needs.
  ASSERT_EQ(lines.size(), 8) << state->text().toStdString();
  EXPECT_TRUE(lines.contains(QString::fromUtf8("Текущая и сохраненная конфигурации джамперов совпадают: нет")));
  EXPECT_TRUE(lines.contains(QString::fromUtf8("Причина перезапуска процессора: watch dog (причина неизвестна) (код 15)")));
  // The label, buttons and groups can have different parents, so their rectangles are compared
  // only after mapping to the root page.
  auto rectIn = [&](QWidget* w) { return QRect(w->mapTo(root, QPoint(0, 0)), w->size()); };
  const QSize start = dlg->size();
  // The starting size, a larger one and a small fixed one, applied in turn to the same dialog.
  for (const QSize size : {start, start + QSize(400, 200), QSize(640, 480)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    dlg->resize(size);
    // A resize posts further layout events, so several rounds are run before anything is measured.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    Idle();
    const QRect label = rectIn(state);
    const QRect group = rectIn(Control<QWidget>(root, IDC_KADM_STATE_GROUP));
    const QFontMetrics fm = state->fontMetrics();
    // Each line is measured without wrapping; one wider than the contents would be cut or broken
    // into two.
    for (const QString& line : lines)
      EXPECT_LE(fm.horizontalAdvance(line), state->contentsRect().width()) << line.toStdString();
    // The height must hold all lines at once: with a line spacing of 16 pixels, for example, the
    // eight lines need 128.
    EXPECT_LE(lines.size() * fm.lineSpacing(), state->contentsRect().height());
    EXPECT_TRUE(group.contains(label));
    for (int id : {IDC_KADM_REFRESH_STATE, IDC_KADM_RESET_RESTART}) {
      const QRect button = rectIn(Button(root, id));
      EXPECT_FALSE(label.intersects(button)) << id;
      EXPECT_TRUE(group.contains(button)) << id;
    }
    // The groups below start under the state group.
    for (int id : {IDC_KADM_IDENT_GROUP, IDC_KADM_SERVICE_GROUP})
      EXPECT_FALSE(group.intersects(rectIn(Control<QWidget>(root, id)))) << id;
  }
}

TEST_F(ModulePagesTest, IdentifierKeepsFifteenCharactersOfItsCodePageAndZeroFillsTheField) {
  Build();
  QLineEdit* edit = root->IdentifierEdit();
  // Without a connection the page keeps this edit disabled, so the test enables it by hand to type
  // into it.
  edit->setEnabled(true);
  edit->setFocus();
  // Typed: the 16th character goes at once.
  connect_driver::TypeText(edit, QString::fromUtf8("Ёлка-0123456789Z"));
  // The typed text has 16 characters: four letters, a hyphen, ten digits and "Z". The "Z" is the
  // one that is dropped.
  EXPECT_EQ(edit->text(), QString::fromUtf8("Ёлка-0123456789"));
  // This points into the operation's own register copy, not at a snapshot. Later checks reuse it
  // to see each edit arrive in the field.
  const uint8_t* field = root->Operation().reg.at(kadm::kIdentifier);
  EXPECT_EQ(text1251::ReadField(field, 16), "Ёлка-0123456789");
  EXPECT_EQ(field[0], 0xA8);  // "Ё" in code page 1251
  // Fifteen characters take one byte each in this code page, which leaves byte 15 for the closing
  // zero.
  EXPECT_EQ(field[15], 0);
  // A shorter text leaves no tail of the longer one.
  edit->setText("AB");
  // "AB" fills bytes 0 and 1; bytes 2 to 15 must be cleared or the end of the longer text would be
  // sent along with it.
  for (int i = 2; i < 16; ++i) EXPECT_EQ(field[i], 0) << i;
  // A character the code page cannot hold is refused.
  edit->setText(QString::fromUtf8("A☃B"));
  EXPECT_EQ(edit->text(), "AB");
  // Pasted without the focus: cut to 15, the caret at the end.
  edit->clearFocus();
  config->setFocus();
  edit->setText("0123456789abcdefgh");
  EXPECT_EQ(edit->text(), "0123456789abcde");
  EXPECT_EQ(edit->cursorPosition(), 15);
  // 16 bytes read from the module: the first 15 shown.
  uint8_t sixteen[16];
  // All 16 bytes are filled, so there is no terminating zero and the page has to limit the length
  // by itself.
  std::memset(sixteen, 'Q', 16);
  root->ShowIdentifier(sixteen);
  EXPECT_EQ(edit->text(), QString(15, 'Q'));
}

TEST_F(ModulePagesTest, ProtocolChoiceIsKeptForTheLink) {
  Build();
  QComboBox* combo = root->ProtocolCombo();
  combo->setCurrentIndex(0);
  // Qt emits activated for a choice made by the user, not for setCurrentIndex, so the test sends
  // the signal itself. The choice must reach both the live link settings and the profile.
  emit combo->activated(0);
  EXPECT_EQ(dlg->m_link.ProtocolType, kModbusAscii);
  EXPECT_EQ(profile.GetInt(kModbusManagerSection, "ProtocolType", -1), kModbusAscii);
}

// ---- the serial settings page ----

TEST_F(ModulePagesTest, SerialSettingsAreReadEditedAndWrittenToTheModule) {
  if (!TransportBuilt()) GTEST_SKIP() << "transport library not built";
  Build();
  // The arguments are time-out, format bits, address, speed code and protocol code. In the format
  // bits, the low two give the data bits (3 for 8, 2 for 7) and bit 2 set means two stop bits. So
  // 0x03 is 8 data bits and 1 stop bit, while 0x06 below is 7 and 2.
  device->SetComSettings(10, 0x03, 1, 10, 2);
  Connect();
  auto* address = Control<QLineEdit>(config, IDC_COM_ADDRESS);
  auto* timeout = Control<QLineEdit>(config, IDC_COM_TIMEOUT);
  auto* baud = Control<QComboBox>(config, IDC_COM_BAUD);
  auto* protocol = Control<QComboBox>(config, IDC_COM_PROTOCOL);
  auto* data = Control<QComboBox>(config, IDC_COM_DATA_BITS);
  auto* stop = Control<QComboBox>(config, IDC_COM_STOP_BITS);
  // The connect read them.
  EXPECT_EQ(address->text(), "1");
  EXPECT_EQ(timeout->text(), "10");
  EXPECT_EQ(baud->currentText(), "115200");
  EXPECT_EQ(protocol->currentText(), "Modbus RTU");
  EXPECT_EQ(data->currentText(), "8");
  EXPECT_EQ(stop->currentText(), "1");

  // The module changed meanwhile: "Прочитать" shows its settings.
  device->SetComSettings(500, 0x02 | 0x04, 33, 4, 0);
  Run(config, IDC_COM_READ);
  EXPECT_EQ(address->text(), "33");
  EXPECT_EQ(timeout->text(), "500");
  EXPECT_EQ(baud->currentText(), "9600");
  EXPECT_EQ(protocol->currentText(), "Modbus FREE");
  EXPECT_EQ(data->currentText(), "7");
  EXPECT_EQ(stop->currentText(), "2");

  struct Case {
    const char* address;
    int baudIndex;
    int protocolIndex;
    const char* timeoutTyped;  // null: as the protocol sets it
    int dataIndex, stopIndex;
    // Time-out low byte first, format bits, address, speed code, protocol code. In the third case
    // 1234 is 0x04D2, so D2 comes before 04. "300" leaves the address 30, speed row 0 becomes code
    // 1, and 8 data bits with 2 stop bits give 0x07. The protocol code equals its row.
    std::vector<uint8_t> sent;  // 6 bytes in program order
  } cases[] = {
      {"17", 3, 2, "250", 1, 0, {250, 0, 0x03, 17, 4, 2}},
      {"247", 9, 1, nullptr, 0, 1, {0, 0, 0x06, 247, 10, 1}},
      {"300", 0, 3, "1234", 1, 1, {0xD2, 0x04, 0x07, 30, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    address->setFocus();
    address->selectAll();
    connect_driver::TypeText(address, c.address);
    baud->setCurrentIndex(c.baudIndex);
    emit baud->activated(c.baudIndex);
    protocol->setCurrentIndex(c.protocolIndex);
    emit protocol->activated(c.protocolIndex);
    // Modbus ASCII locks the time-out and sets it to 0, which is why the second case types none.
    EXPECT_EQ(timeout->isEnabled(), c.protocolIndex != kComProtocolAscii);
    if (c.timeoutTyped) {
      timeout->setFocus();
      timeout->selectAll();
      connect_driver::TypeText(timeout, c.timeoutTyped);
    } else {
      EXPECT_EQ(timeout->text(), "0");
    }
    data->setCurrentIndex(c.dataIndex);
    emit data->activated(c.dataIndex);
    stop->setCurrentIndex(c.stopIndex);
    emit stop->activated(c.stopIndex);
    // The answer is queued before the click because the confirmation appears while the write is
    // being started. SetUp switched confirmations on.
    boxes.Script({platform::Answer::Yes});
    Run(config, IDC_COM_WRITE);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "Вы действительно хотите выполнить эту операцию?");
    boxes.Clear();
    const std::vector<uint8_t> held = device->ComSettings();
    ASSERT_EQ(held.size(), 8u);
    // The module holds eight bytes; the comparison covers the six that carry settings.
    EXPECT_EQ(std::vector<uint8_t>(held.begin(), held.begin() + 6), c.sent);
    EXPECT_EQ(device->RejectedComWrites(), 0);
  }
  // "Modbus RTU" after "Modbus ASCII" gives the time-out 2 back.
  protocol->setCurrentIndex(1);
  emit protocol->activated(1);
  protocol->setCurrentIndex(2);
  emit protocol->activated(2);
  EXPECT_EQ(timeout->text(), "2");
  EXPECT_TRUE(timeout->isEnabled());
}

TEST_F(ModulePagesTest, AddressZeroOrEmptyIsRefusedAndDefaultsSendNothing) {
  if (!TransportBuilt()) GTEST_SKIP() << "transport library not built";
  Build();
  Connect();
  auto* address = Control<QLineEdit>(config, IDC_COM_ADDRESS);
  // A copy of what the module holds, compared at the end to show that neither the refused writes
  // nor the defaults changed it.
  const std::vector<uint8_t> before = device->ComSettings();
  for (const char* typed : {"", "0"}) {
    SCOPED_TRACE(typed);
    address->setFocus();
    address->selectAll();
    // The selection is deleted explicitly because typing an empty text would leave the old address
    // in place.
    address->del();
    connect_driver::TypeText(address, typed);
    const uint64_t requests = sim.RequestCount();
    // A success text is put in place first, so the failure text awaited below can come only from
    // the refused write and not from an earlier operation.
    dlg->SetResultText(main_dialog_rig::kOk);
    ASSERT_TRUE(WaitFor([&] { return Result() == QString::fromUtf8(main_dialog_rig::kOk); }, 5000));
    Idle();
    // Run is not used here: it waits for a started operation, and this click has to be refused
    // before one starts.
    Button(config, IDC_COM_WRITE)->click();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "Сетевой адрес должен быть в пределах от 1 до 247!");
    EXPECT_TRUE(WaitFor([&] { return Result() == QString::fromUtf8(kOperationFailedText); }, 5000))
        << Result().toStdString();
    boxes.Clear();
    // A short wait gives a wrongly started worker time to show itself before the worker and the
    // request count are checked.
    QTest::qWait(50);
    EXPECT_FALSE(dlg->WorkerAlive());
    EXPECT_EQ(sim.RequestCount(), requests);
  }
  const uint64_t requests = sim.RequestCount();
  // Defaults fill the controls and the local copy: address 1, speed code 10 for 115200, protocol
  // code 2 for Modbus RTU and time-out 2. Sending them would take a separate write.
  Button(config, IDC_COM_DEFAULTS)->click();
  EXPECT_EQ(address->text(), "1");
  EXPECT_EQ(Control<QLineEdit>(config, IDC_COM_TIMEOUT)->text(), "2");
  EXPECT_EQ(Control<QComboBox>(config, IDC_COM_BAUD)->currentText(), "115200");
  EXPECT_EQ(Control<QComboBox>(config, IDC_COM_PROTOCOL)->currentText(), "Modbus RTU");
  EXPECT_EQ(Control<QComboBox>(config, IDC_COM_DATA_BITS)->currentText(), "8");
  EXPECT_EQ(Control<QComboBox>(config, IDC_COM_STOP_BITS)->currentText(), "2");
  const uint8_t* copy = root->Operation().com_settings;
  EXPECT_EQ(copy[3], 1);
  EXPECT_EQ(copy[4], 10);
  EXPECT_EQ(copy[5], 2);
  EXPECT_EQ(copy[0] | (copy[1] << 8), 2);
  QTest::qWait(50);
  EXPECT_EQ(sim.RequestCount(), requests);
  EXPECT_EQ(device->ComSettings(), before);
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ModulePagesTest, OddSettingsFromTheModuleAreShownAsTheRulesSay) {
  Build();
  uint8_t* copy = root->Operation().com_settings;
  // In the same byte order as above: time-out 5, format bits 0x01, address 9, speed code 11 and
  // protocol code 7. Speed, data bits and protocol are outside what the lists offer.
  const uint8_t odd[8] = {5, 0, 0x01, 9, 11, 7, 0, 0};
  std::memcpy(copy, odd, 8);
  // The message makes the page fill its controls from the copy, so no connection is needed.
  config->SendMessage(UM_KADM_COM_SETTINGS_READ, 0, 0);
  // Speed code 10 is the last one used above, in row 9. Code 11 has no row, and the list shows no
  // choice instead of a wrong speed.
  EXPECT_EQ(Control<QComboBox>(config, IDC_COM_BAUD)->currentIndex(), -1);
  EXPECT_EQ(Control<QComboBox>(config, IDC_COM_PROTOCOL)->currentText(), "Modbus ASCII");
  // An unknown protocol code is replaced by 1 in the copy itself, and the page then follows the
  // Modbus ASCII rules, with the time-out locked.
  EXPECT_EQ(copy[5], 1);
  // The low two bits are 1, which is neither 2 for seven data bits nor 3 for eight. Bit 2 is
  // clear, so the stop bits still read as 1.
  EXPECT_EQ(Control<QComboBox>(config, IDC_COM_DATA_BITS)->currentIndex(), -1);
  EXPECT_EQ(Control<QComboBox>(config, IDC_COM_STOP_BITS)->currentText(), "1");
  EXPECT_FALSE(Control<QLineEdit>(config, IDC_COM_TIMEOUT)->isEnabled());
  // Typing 300 leaves 30.
  auto* address = Control<QLineEdit>(config, IDC_COM_ADDRESS);
  address->setFocus();
  address->selectAll();
  connect_driver::TypeText(address, "300");
  EXPECT_EQ(address->text(), "30");
  // Each accepted digit goes straight into the copy, and the refused third digit leaves it at 30.
  EXPECT_EQ(copy[3], 30);
  // Filling wrote nothing but the protocol repair.
  EXPECT_EQ(copy[4], 11);
  // The unknown speed and format stay as they were read, so showing the page does not alter
  // settings the user has not touched.
  EXPECT_EQ(copy[2], 0x01);
}

}  // namespace
