// The configuration container "Конфигурирование" and its section pages in the running
// main dialog, against the simulator over loopback TCP through the real transport.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/main_dialog.h"
#include "config/dlg_basa_const.h"
#include "config/dlg_device_list.h"
#include "config/dlg_essential.h"
#include "config/dlg_main_config.h"
#include "config/dlg_rm740_common.h"
#include "config/dlg_system.h"
#include "config/list_pages.h"
#include "config/page_commands.h"
#include "config/rm740_tree_root.h"
#include "config/settings_report_hook.h"
#include "connect_driver.h"
#include "main_dialog_rig.h"
#include "device/config_file.h"
#include "device/config_image.h"
#include "device/ext_devices.h"
#include "device/validation.h"
#include "platform/profile.h"
#include "platform/text1251.h"
#include "rm740_device.h"
#include "simulator.h"
#include "sites/channel_settings.h"
#include "sites/service_folder.h"
#include "support/message_recorder.h"
#include "support/scripted_file_dialogs.h"
#include "support/temp_dir.h"
#include "common/messages.h"

namespace {

using main_dialog_rig::kOk;
using main_dialog_rig::TransportBuilt;
using testing_support::MessageRecorder;
using testing_support::ScriptedFileDialogs;

QString U(const char* s) { return QString::fromUtf8(s); }

// Indexed by section row, the same number that SectionPage and Section take, so the order here
// must match the container's list.
const char* const kSectionTitles[kConfigSectionCount] = {
    "Реквизиты",       "Система",      "Аналоговые параметры",    "Регуляторы",
    "Насосные группы", "Сигнализации", "Двухпозиционные датчики", "База констант и время антидреб."};

// Runs fn once on the modal dialog of type D as soon as one is open (within 20 s).
template <class D>
void ActOnModal(std::function<void(D*)> fn) {
  // Call this before the action that opens the dialog: the modal call blocks its caller, while
  // this timer is still served by the dialog's event loop. If no such dialog opens, fn is not run
  // and nothing is reported, so the caller has to check the effect itself.
  auto* timer = new QTimer;
  // 1000 ticks of 20 ms make the 20 seconds. The counter is shared through a pointer because the
  // lambda is not mutable and could not decrement a captured int.
  auto deadline = std::make_shared<int>(1000);
  QObject::connect(timer, &QTimer::timeout, [timer, fn, deadline] {
    if (--*deadline < 0) {
      timer->stop();
      timer->deleteLater();
      return;
    }
    D* d = qobject_cast<D*>(QApplication::activeModalWidget());
    // A modal window of another type, or one not shown yet, leaves the timer running for the next
    // tick.
    if (!d || !d->isVisible()) return;
    // Stopped before fn runs, because fn may process events and a further tick would then call it
    // again on the same dialog.
    timer->stop();
    timer->deleteLater();
    fn(d);
  });
  timer->start(20);
}

// A controller configuration with values no page would write back as they are: floats
// of many decimals, hours outside their ranges, a boiler count the combo has no row for.
ConfigImage UnusualImage() {
  ConfigImage image{};
  InitImage(Bytes(image));
  // Thirteen bytes are the twelve characters and their closing NUL.
  std::memcpy(image.config.requisites.name, "Kotelnaya N7", 13);
  image.config.requisites.networkAddress = 1;
  ConfigArea& c = image.config;
  // Bits 0-1 hold the mode, bits 2-5 the boiler count and bit 6 the closed flag, so the low byte
  // is 2 + 28 + 64 = 0x5E. The upper half is a marker that shows whether a page disturbs bits it
  // does not edit.
  c.systemFlags = 0xABCD0000u | (7u << 2) | 2u | (1u << 6);  // 7 boilers, "Дист.", closed
  c.outdoorContract = -26.123456f;
  c.outdoorCorrection = 0.1f + 1e-6f;
  c.setpoints[0] = 21.98765f;
  c.setpoints[1] = 1.0f / 3.0f;
  c.setpoints[2] = -0.00049f;
  c.setpoints[3] = 12345.6789f;
  c.dailyRanges.fromHour1 = 30;  // outside 0..23
  c.dailyRanges.toHour1 = 23;
  c.dailyRanges.fromHour2 = 99;
  c.dailyRanges.toHour2 = 0;
  c.dailyRanges.delta1 = 2.718281828f;
  c.dailyRanges.delta2 = -1e-5f;
  for (int d = 0; d < 7; ++d)
    for (int e = 0; e < 24; ++e) {
      // An entry is start hour, end hour, day mode and a fourth byte used here as a marker. Hours
      // run from 0 to 24, where 24 is the end of the day. Day 2, entry 5 becomes 7, 10, 3, 0xA5.
      uint8_t* entry = c.weekSchedule[d][e];
      entry[0] = static_cast<uint8_t>((e + d) % 25);
      entry[1] = static_cast<uint8_t>((e + 2 * d + 1) % 25);
      entry[2] = static_cast<uint8_t>((e + d) % 4);
      entry[3] = static_cast<uint8_t>(0xA0 + e);
    }
  c.baseConstants[0] = 7;      // 0.7
  c.baseConstants[1] = 65535;  // 6553.5
  // Every module gets a different time, from 0 up to 9999, the largest value with four digits, so
  // a value shown in the wrong row is noticed.
  for (int i = 0; i < 10; ++i) c.moduleAntiBounce[i] = static_cast<uint16_t>(i * 1111);
  return image;
}

// The main dialog with the controller's pages and a simulated controller.
struct ContainerRig : ::testing::Test, main_dialog_rig::Rm740DialogRig {
  // Created in SetUp on top of the rig's simulator and released in TearDown once the dialog is
  // closed, so the pages are gone before the controller behind them.
  std::unique_ptr<sim::Rm740Device> device;

  // SetUp asks this when it builds the controller's identity. ConfigContainerTest answers from its
  // test parameter; SectionPagesTest keeps the default.
  virtual bool BigEndian() const { return false; }

  void SetUp() override {
    device = std::make_unique<sim::Rm740Device>(sim.device(), main_dialog_rig::ControllerIdentity(BigEndian()));
    PrepareProfile();
    ConfigImage image{};
    InitImage(Bytes(image));
    std::memcpy(image.config.requisites.name, "Kotelnaya", 9);
    image.config.requisites.networkAddress = 1;
    // A single module at address 1. The device list tests expect this same word back when they
    // edit address 2.
    image.extDeviceList[1] = MakeExtDeviceWord(1, 2, 10, 0);
    device->LoadConfigImage(std::vector<uint8_t>(Bytes(image), Bytes(image) + sizeof image));
    // The port opens after the image is loaded, so a connection already finds the complete
    // configuration.
    port = sim.StartTcp();
    InstallRm740TreeRoot();
    // Passes a failed assertion inside the builder on to SetUp, and GoogleTest then leaves out the
    // test body.
    ASSERT_NO_FATAL_FAILURE(BuildRm740());
  }

  void TearDown() override {
    // The hook is global, and the tests install lambdas that refer to their own locals. Those are
    // gone by now, so the hook is emptied before the dialog closes.
    SetSettingsReportHook({});
    CloseDialog();
    device.reset();
  }

  // Looked up anew on each call. Tests fetch the container again after a connect instead of going
  // on with an earlier pointer.
  CDlgRM740MainConfig* Container() const {
    if (root->childPages.empty()) return nullptr;
    return dynamic_cast<CDlgRM740MainConfig*>(root->childPages[0]);
  }
  QTreeWidgetItem* ContainerItem() const { return dlg->Tree()->topLevelItem(0)->child(0); }
  // Gives null when the page in that row has another type. The container itself must exist, as its
  // pointer is not checked.
  template <class P>
  P* Section(int row) const {
    return dynamic_cast<P*>(Container()->SectionPage(row));
  }
  // The operation's live image, the same one the pages hold in pageProperty.image. A change
  // through this reference bypasses the edits and their filters, and an edit on a page is visible
  // here at once.
  ConfigImage& Image() const { return root->Operation().config; }
  // The enabled state of the buttons is refreshed by this idle pass, so the tests run it before
  // they read isEnabled or click a device command.
  void Idle() { dlg->OnKickIdle(); }

  void Connect() {
    dlg->m_link.PortKind = kPortTcp;
    dlg->m_link.IpAddress = "127.0.0.1";
    dlg->m_link.IpPort = port;
    dlg->m_netAddress = sim.Address();
    root->Operation().StartConnect();
    // Both conditions are needed: the end of the worker alone does not mean success, and the
    // result text alone could be seen while the worker is still running.
    ASSERT_TRUE(WaitFor([&] { return !dlg->WorkerAlive() && Result() == U(kOk); }, 30000)) << Result().toStdString();
    ASSERT_EQ(dlg->m_connectedKind.load(), kConnectedRm740);
  }
  // The device's four areas against the program's image.
  void ExpectDeviceHoldsImage() {
    const std::vector<uint8_t> held = device->ConfigImage();
    const uint8_t* mine = Bytes(Image());
    ASSERT_EQ(held.size(), sizeof(ConfigImage));
    size_t differ = 0, first = 0;
    // The comparison starts at byte 100, where the device list begins; the bytes before it are
    // left out. The counter is incremented on a mismatch alone, so first keeps the position of the
    // earliest one.
    for (size_t i = 100; i < held.size(); ++i)
      if (held[i] != mine[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first difference at " << first;
  }
  // Typed over the edit's whole text, selected, key by key.
  static void TypeOver(QLineEdit* e, const QString& text) {
    ASSERT_NE(e, nullptr);
    e->setFocus();
    // With the old text selected the first key replaces it. Typing key by key lets an edit's
    // filter judge each character as it would for a user, where setText would hand over the whole
    // string.
    e->selectAll();
    connect_driver::TypeText(e, text);
  }
};

struct ConfigContainerTest : ContainerRig, ::testing::WithParamInterface<bool> {
  // Every TEST_P below runs twice, once for each byte order of the simulated controller.
  bool BigEndian() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(ByteOrder, ConfigContainerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

// ---- the container ----

TEST_P(ConfigContainerTest, ListsTheEightSectionsAndTheTreeHoldsTheirPagesInOrder) {
  CDlgRM740MainConfig* container = Container();
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(dlg->Tree()->topLevelItem(0)->child(0)->text(0), U("Конфигурирование"));
  EXPECT_EQ(container->pageProperty.owner, dlg.get());
  EXPECT_EQ(container->pageProperty.image, &Image());
  EXPECT_EQ(container->pageProperty.device, static_cast<CDeviceOperation*>(&root->Operation()));
  EXPECT_EQ(container->pageProperty.treeType, TREE_TYPE_RM740);
  EXPECT_EQ(container->pageProperty.page, container);

  // Run before and after the connect, which rebuilds the sections, so the container is fetched
  // again inside. Its ASSERTs leave the lambda alone, not the test.
  auto check = [&] {
    CDlgRM740MainConfig* c = Container();
    ASSERT_NE(c, nullptr);
    QTableWidget* list = c->SectionList();
    ASSERT_EQ(list->rowCount(), kConfigSectionCount);
    QTreeWidgetItem* item = ContainerItem();
    int treeRow = 0;
    for (int i = 0; i < kConfigSectionCount; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(list->item(i, 0)->text(), QString::number(i + 1));
      EXPECT_EQ(list->item(i, 1)->text(), U(kSectionTitles[i]));
      CDlgParentWithMyProperty* page = c->SectionPage(i);
      // A missing page is passed over here but not accepted: treeRow then falls short, and the
      // check after the loop demands all sections.
      if (!page) continue;
      // Every section page has its tree item, in the order of the list.
      ASSERT_LT(treeRow, item->childCount());
      EXPECT_EQ(item->child(treeRow)->text(0), U(kSectionTitles[i]));
      EXPECT_EQ(dlg->GetParentPage(page), c);
      EXPECT_EQ(page->pageProperty.image, &Image());
      ++treeRow;
    }
    EXPECT_EQ(item->childCount(), treeRow);
    EXPECT_EQ(c->childPages.size(), static_cast<size_t>(treeRow));
    EXPECT_EQ(treeRow, kConfigSectionCount);
    EXPECT_NE(dynamic_cast<CDlgRM740EssentialElements*>(c->SectionPage(0)), nullptr);
    EXPECT_NE(dynamic_cast<CDlgRM740System*>(c->SectionPage(1)), nullptr);
    EXPECT_NE(dynamic_cast<CDlgRM740ConfigAnalogParams*>(c->SectionPage(2)), nullptr);
    EXPECT_NE(dynamic_cast<CDlgRM740ConfigRegulators*>(c->SectionPage(3)), nullptr);
    EXPECT_NE(dynamic_cast<CDlgRM740ConfigNasosGroups*>(c->SectionPage(4)), nullptr);
    EXPECT_NE(dynamic_cast<CDlgRM740ConfigAlarm*>(c->SectionPage(5)), nullptr);
    EXPECT_NE(dynamic_cast<CDlgRM740ConfigSensDp*>(c->SectionPage(6)), nullptr);
    EXPECT_NE(dynamic_cast<CDlgRM740BasaConst*>(c->SectionPage(7)), nullptr);
  };
  check();
  // Without the transport library the unconnected half is still checked, so the test ends here
  // instead of being skipped as a whole.
  if (!TransportBuilt()) return;
  Connect();
  check();
  // The connect rebuilt the sections and shows the container.
  EXPECT_EQ(dlg->CurrentPage(), Container());

  // A row shows its section; showing the container again re-selects the row.
  QTableWidget* list = Container()->SectionList();
  list->setCurrentCell(1, 1);
  EXPECT_EQ(dlg->CurrentPage(), Container()->SectionPage(1));
  dlg->SelectPage(Container());
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_TRUE(list->item(1, 1)->isSelected());
}

TEST_P(ConfigContainerTest, EditsOfTheSectionPagesReachTheDeviceByteForByte) {
  if (!TransportBuilt()) GTEST_SKIP() << "the transport library is not built";
  Connect();
  auto* requisites = Section<CDlgRM740EssentialElements>(0);
  auto* system = Section<CDlgRM740System>(1);
  ASSERT_NE(requisites, nullptr);
  ASSERT_NE(system, nullptr);

  dlg->SelectPage(requisites);
  TypeOver(requisites->NameEdit(), "Boiler-2");
  TypeOver(requisites->AddressEdit(), "17");
  EXPECT_EQ(std::string(Image().config.requisites.name), "Boiler-2");
  // The unary plus hands EXPECT_EQ a value instead of a reference to the field, and turns a byte
  // into an int, so a failure prints a number and not a character.
  EXPECT_EQ(+Image().config.requisites.networkAddress, 17);

  // Wednesday, entry 5: from 6 to the end of the day, economy.
  dlg->SelectPage(system);
  // Tabs count from Monday as 0 and rows from 0, so the following choices land in
  // weekSchedule[2][5].
  system->DayTabs()->setCurrentIndex(2);
  system->Schedule()->setCurrentCell(5, 1);
  // Combos 1189, 1190 and 1191 set the start hour, end hour and mode of the current entry. The row
  // index is the stored value, with row 24 standing for the end of the day.
  Choose(system->Combo(1189), 6);
  Choose(system->Combo(1190), 24);
  Choose(system->Combo(1191), 1);
  const uint8_t* entry = Image().config.weekSchedule[2][5];
  EXPECT_EQ(entry[0], 6);
  EXPECT_EQ(entry[1], 24);
  EXPECT_EQ(entry[2], 1);
  EXPECT_EQ(system->Schedule()->item(5, 2)->text(), U("кон."));
  TypeOver(system->Edit(1281), "22.5");
  EXPECT_EQ(+Image().config.setpoints[0], 22.5f);

  // The second constant: 2.5 is 25 tenths.
  auto* constants = Section<CDlgRM740BasaConst>(7);
  ASSERT_NE(constants, nullptr);
  dlg->SelectPage(constants);
  constants->ConstantList()->setCurrentCell(1, 0);
  TypeOver(constants->ConstantEdit(), "2.5");
  EXPECT_EQ(+Image().config.baseConstants[1], 25);
  EXPECT_EQ(constants->ConstantList()->item(1, 1)->text(), "2.5");

  dlg->SelectPage(Container());
  // The idle pass enables the write button after the connect; click() on a disabled button would
  // do nothing.
  Idle();
  ASSERT_TRUE(Container()->Button(IDC_WRITE_CONFIGURATION)->isEnabled());
  Container()->Button(IDC_WRITE_CONFIGURATION)->click();
  EXPECT_TRUE(WaitDone()) << Result().toStdString();
  EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
  // Compared after the write because the write changes the program's image too: "Boiler-2" fills
  // bytes 0-7, blanks fill 8-14 and byte 15 is the NUL. The device must hold the name in that
  // form.
  ExpectDeviceHoldsImage();
  // The write padded the name; the end of the day stays 24.
  EXPECT_EQ(std::string(Image().config.requisites.name, 16), std::string("Boiler-2") + std::string(7, ' ') + '\0');
  EXPECT_EQ(+Image().config.weekSchedule[2][5][1], 24);
}

TEST_P(ConfigContainerTest, AWriteRefusedByValidationPutsItsFailureOnTheResultLine) {
  if (!TransportBuilt()) GTEST_SKIP() << "the transport library is not built";
  Connect();
  ASSERT_EQ(Result(), U(kOk));  // of the connect
  // Set directly in the image, one below the lowest allowed address, so that the check before the
  // write has something to refuse.
  Image().config.requisites.networkAddress = 0;
  // Taken after the connect's own traffic, so any request made by the refused write would show as
  // a difference.
  const uint64_t requests = sim.RequestCount();
  boxes.Clear();
  Idle();
  Container()->Button(IDC_WRITE_CONFIGURATION)->click();
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "Сетевой адрес может быть задан в пределах 1-255!");
  EXPECT_TRUE(WaitFor([&] { return Result() == U(kOperationFailedText); }, 5000)) << Result().toStdString();
  EXPECT_FALSE(dlg->WorkerAlive());
  EXPECT_EQ(sim.RequestCount(), requests);  // nothing was written
  // Mended, the write goes through and says so.
  Image().config.requisites.networkAddress = 1;
  Idle();
  Container()->Button(IDC_WRITE_CONFIGURATION)->click();
  EXPECT_TRUE(WaitDone()) << Result().toStdString();
}

// ---- the device list ----

TEST_P(ConfigContainerTest, ReadingTheDeviceListOpensItsDialogAndTheEditIsWritten) {
  if (!TransportBuilt()) GTEST_SKIP() << "the transport library is not built";
  Connect();
  bool opened = false;
  // Armed before the click, since the dialog opens in the course of the read and waits for an
  // answer.
  ActOnModal<CDlgDeviceList>([&](CDlgDeviceList* d) {
    opened = true;
    d->List()->setCurrentCell(1, 0);  // address 2
    const int row = d->TypeCombo()->findText(U("КАДМ-2"));
    d->TypeCombo()->setCurrentIndex(row);
    // Qt emits activated for a user's choice and not for setCurrentIndex, so it is sent by hand to
    // make the dialog store the new type.
    emit d->TypeCombo()->activated(row);
    d->accept();
  });
  Idle();
  ASSERT_TRUE(Container()->Button(IDC_READ_EXT_DEVICES)->isEnabled());
  Container()->Button(IDC_READ_EXT_DEVICES)->click();
  EXPECT_TRUE(WaitDone()) << Result().toStdString();
  EXPECT_TRUE(opened);
  // Address 1 keeps the word loaded in SetUp, and address 2 gets the same word with kind 1 for
  // КАДМ-2. Address 3 has no module and comes back as 0 once the dialog is accepted.
  EXPECT_EQ(+Image().extDeviceList[1], MakeExtDeviceWord(1, 2, 10, 0));
  EXPECT_EQ(+Image().extDeviceList[2], MakeExtDeviceWord(1, 2, 10, 1));
  EXPECT_EQ(+Image().extDeviceList[3], 0);
  EXPECT_EQ(root->Operation().device_list_read, 1);

  Idle();
  ASSERT_TRUE(Container()->Button(IDC_WRITE_EXT_DEVICES)->isEnabled());
  Container()->Button(IDC_WRITE_EXT_DEVICES)->click();
  EXPECT_TRUE(WaitDone()) << Result().toStdString();
  const std::vector<uint8_t> held = device->ConfigImage();
  // The device list is 64 words of two bytes, starting at byte 100 of the image.
  EXPECT_EQ(std::memcmp(held.data() + 100, Image().extDeviceList, 128), 0);
  const std::vector<uint16_t> commands = device->ServiceCommands();
  ASSERT_FALSE(commands.empty());
  // Writing the device list ends with service command 2; the physical channel test finds 1 after
  // its read and 3 after its write.
  EXPECT_EQ(commands.back(), 2);

  // Cancel keeps the list as read.
  const ConfigImage before = Image();
  ActOnModal<CDlgDeviceList>([&](CDlgDeviceList* d) {
    d->OnClear();
    d->reject();
  });
  Idle();
  Container()->Button(IDC_READ_EXT_DEVICES)->click();
  EXPECT_TRUE(WaitDone()) << Result().toStdString();
  // The device still holds the list written above, so this read brings the same 128 bytes, and
  // cancelling the cleared dialog must leave them as they are.
  EXPECT_EQ(std::memcmp(Image().extDeviceList, before.extDeviceList, 128), 0);
}

TEST_P(ConfigContainerTest, PhysicalChannelCommandsSendTheirServiceCommandsAndTheReadReports) {
  if (!TransportBuilt()) GTEST_SKIP() << "the transport library is not built";
  Connect();
  int reports = 0, modules = 0;
  std::vector<uint8_t> table;
  // The reporter receives a pointer to the channel table, so the bytes are copied during the call
  // and compared later.
  CMainDialog::SetPhysChannelsReporter([&](CMainDialog&, int n, const uint16_t*, const uint8_t* t) {
    ++reports;
    modules = n;
    table.assign(t, t + 1520);
  });
  Idle();
  ASSERT_TRUE(Container()->Button(IDC_READ_PHYS_CHANNELS)->isEnabled());
  Container()->Button(IDC_READ_PHYS_CHANNELS)->click();
  EXPECT_TRUE(WaitDone()) << Result().toStdString();
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(modules, 10);
  // The table's 1520 bytes start at 228, directly behind the device list: 100 + 128.
  EXPECT_EQ(std::memcmp(table.data(), Bytes(Image()) + 228, 1520), 0);
  ASSERT_FALSE(device->ServiceCommands().empty());
  EXPECT_EQ(device->ServiceCommands().back(), 1);
  Idle();
  Container()->Button(IDC_WRITE_PHYS_CHANNELS)->click();
  EXPECT_TRUE(WaitDone()) << Result().toStdString();
  EXPECT_EQ(device->ServiceCommands().back(), 3);
  // Still one, from the read: the write does not call the reporter.
  EXPECT_EQ(reports, 1);
  // The reporter is static and its lambda refers to locals of this test, so it is removed before
  // they go out of scope.
  CMainDialog::SetPhysChannelsReporter({});
}

TEST_P(ConfigContainerTest, HiddenDeviceListCommandEditsTheImageWithItsCheckSum) {
  CDlgRM740MainConfig* container = Container();
  ASSERT_NE(container, nullptr);
  EXPECT_FALSE(container->Button(IDC_EDIT_DEVICE_LIST)->isVisible());
  EXPECT_FALSE(container->Button(IDC_READ_PHYS_CHANNELS_RAM)->isVisible());
  EXPECT_FALSE(container->Button(IDC_READ_PHYS_CHANNELS_FLASH)->isVisible());
  // The low digit 7 names no known module type. The dialog shows such a word as "нет" and stores 0
  // for it on acceptance, as checked below.
  Image().extDeviceList[4] = 0x0017;
  ActOnModal<CDlgDeviceList>([&](CDlgDeviceList* d) {
    d->List()->setCurrentCell(0, 0);
    const int row = d->TypeCombo()->findText(U("Ввод/вывод"));
    d->TypeCombo()->setCurrentIndex(row);
    emit d->TypeCombo()->activated(row);
    d->accept();
  });
  // The button is hidden, so the handler is called directly.
  container->OnEditDeviceList();
  EXPECT_EQ(+Image().extDeviceList[1], MakeExtDeviceWord(2, 2, 10, 0));
  EXPECT_EQ(+Image().extDeviceList[4], 0);
  uint16_t sum;
  // Bytes 48-49 hold the check sum of the 128 list bytes. Editing the list in the image has to
  // renew it, as no read or write follows that would. memcpy reads the two bytes whatever their
  // alignment.
  std::memcpy(&sum, Bytes(Image()) + 48, 2);
  EXPECT_EQ(sum, NegatedByteSum(Bytes(Image()) + 100, 128));
  EXPECT_EQ(root->Operation().device_list_read, 1);
}

// ---- button states, file, report ----

TEST_P(ConfigContainerTest, ButtonStatesFollowTheControllerAndTheOperation) {
  CDlgRM740MainConfig* c = Container();
  ASSERT_NE(c, nullptr);
  dlg->SelectPage(c);
  const int deviceCommands[] = {IDC_READ_EXT_DEVICES, IDC_WRITE_EXT_DEVICES, IDC_READ_PHYS_CHANNELS,
                                IDC_WRITE_PHYS_CHANNELS, IDC_WRITE_CONFIGURATION};
  const int fileCommands[] = {IDC_OPEN_FILE, IDC_SAVE_FILE, IDC_SETTINGS_REPORT};
  Idle();
  // Without a connection the commands that need a controller are off, while file and report, which
  // work on the image alone, are on.
  for (int id : deviceCommands) EXPECT_FALSE(c->Button(id)->isEnabled()) << id;
  for (int id : fileCommands) EXPECT_TRUE(c->Button(id)->isEnabled()) << id;
  if (!TransportBuilt()) return;

  Connect();
  c = Container();
  dlg->SelectPage(c);
  Idle();
  for (int id : deviceCommands) EXPECT_TRUE(c->Button(id)->isEnabled()) << id;
  for (int id : fileCommands) EXPECT_TRUE(c->Button(id)->isEnabled()) << id;

  // During an operation: the device commands, "Открыть..." and the report wait.
  sim.SetAnswerDelay(3000);
  c->Button(IDC_WRITE_EXT_DEVICES)->click();
  ASSERT_TRUE(WaitFor([&] { return dlg->WorkerAlive(); }, 5000));
  Idle();
  for (int id : deviceCommands) EXPECT_FALSE(c->Button(id)->isEnabled()) << id;
  EXPECT_FALSE(c->Button(IDC_OPEN_FILE)->isEnabled());
  EXPECT_FALSE(c->Button(IDC_SETTINGS_REPORT)->isEnabled());
  EXPECT_TRUE(c->Button(IDC_SAVE_FILE)->isEnabled());
  // A click that slips through while the state is stale does nothing either.
  ScriptedFileDialogs files;
  // An answer is queued, but the check is that no dialog is asked for at all: the handler has to
  // return before it reaches the file dialog.
  files.Choose(folder.File("never.rm740glvbin"));
  int reports = 0;
  SetSettingsReportHook([&](CDlgParentWithMyProperty*) { ++reports; });
  c->OnOpenFile();
  c->OnSettingsReport();
  EXPECT_TRUE(files.Requests().empty());
  EXPECT_EQ(reports, 0);
  // Ends the delayed write without waiting for its answer. The delay is removed once the worker is
  // gone.
  OnStopProcess(*c);
  ASSERT_TRUE(WaitFor([&] { return !dlg->WorkerAlive(); }, 10000));
  sim.SetAnswerDelay(0);
  Idle();
  EXPECT_TRUE(c->Button(IDC_OPEN_FILE)->isEnabled());
  EXPECT_TRUE(c->Button(IDC_SETTINGS_REPORT)->isEnabled());
}

TEST_P(ConfigContainerTest, OpeningAFileRebuildsTheSectionsAndShowsTheContainer) {
  ConfigImage file = UnusualImage();
  // The twelve bytes, nine characters and three NULs, cover the whole former name "Kotelnaya N7",
  // so no tail of it remains in the field.
  std::memcpy(file.config.requisites.name, "From file\0\0\0", 12);
  const std::string path = folder.File("site.rm740glvbin");
  ConfigFileHeader header = MakeConfigFileHeader(kRm740DeviceType);
  ASSERT_TRUE(WriteConfigFile(path, header, Bytes(file)));
  CDlgRM740MainConfig* c = Container();
  ASSERT_NE(c, nullptr);
  // Kept for its address alone. Opening the file replaces the section pages, so this pointer must
  // not be followed afterwards.
  CDlgParentWithMyProperty* oldRequisites = c->SectionPage(0);
  // The engineer went to "Система" through the list, then back to the container.
  dlg->SelectPage(c);
  c->SectionList()->setCurrentCell(1, 1);
  EXPECT_EQ(dlg->CurrentPage(), c->SectionPage(1));
  dlg->SelectPage(c);
  ScriptedFileDialogs files;
  files.Choose(path);
  c->Button(IDC_OPEN_FILE)->click();
  ASSERT_EQ(files.Requests().size(), 1u);
  // The container survives the opening; its section pages alone are replaced.
  EXPECT_EQ(Container(), c);
  EXPECT_EQ(dlg->CurrentPage(), c);
  ASSERT_EQ(c->SectionList()->rowCount(), kConfigSectionCount);
  EXPECT_NE(c->SectionPage(0), nullptr);
  EXPECT_NE(c->SectionPage(0), oldRequisites);
  EXPECT_EQ(ContainerItem()->child(0)->text(0), U("Реквизиты"));
  EXPECT_EQ(ContainerItem()->child(1)->text(0), U("Система"));
  // The row chosen before stays chosen in the list.
  EXPECT_EQ(c->CurrentRow(), 1);
  EXPECT_EQ(c->SectionList()->currentRow(), 1);
  EXPECT_EQ(std::string(Image().config.requisites.name), "From file");
  // The new requisites page shows the file's name.
  dlg->SelectPage(c->SectionPage(0));
  EXPECT_EQ(Section<CDlgRM740EssentialElements>(0)->NameEdit()->text(), U("From file"));

  // "Сохранить..." writes the image as it stands.
  const std::string saved = folder.File("copy.rm740glvbin");
  files.Choose(saved);
  c->Button(IDC_SAVE_FILE)->click();
  // The saved file is read back into a separate image and compared in full, so a field lost on the
  // way out would be found.
  ConfigFileHeader back{};
  ConfigImage read{};
  ASSERT_TRUE(ReadConfigFile(saved, back, Bytes(read)));
  EXPECT_EQ(std::memcmp(&read, &Image(), sizeof read), 0);
  EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
}

TEST_P(ConfigContainerTest, SettingsReportCallsItsHookWithTheContainer) {
  CDlgRM740MainConfig* c = Container();
  ASSERT_NE(c, nullptr);
  // Nothing installed: nothing happens. (Start-up installs the settings report.)
  SetSettingsReportHook({});
  c->Button(IDC_SETTINGS_REPORT)->click();
  EXPECT_EQ(boxes.Count(), 0u);
  std::vector<CDlgParentWithMyProperty*> calls;
  SetSettingsReportHook([&](CDlgParentWithMyProperty* page) { calls.push_back(page); });
  c->Button(IDC_SETTINGS_REPORT)->click();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], c);
  EXPECT_EQ(calls[0]->pageProperty.image, &Image());
  EXPECT_EQ(calls[0]->pageProperty.device, static_cast<CDeviceOperation*>(&root->Operation()));
}

}  // namespace

// ---- the section pages ----

namespace {

struct SectionPagesTest : ContainerRig {
  // Puts the image into the operation; the container rebuilds its sections.
  void Load(const ConfigImage& image) {
    // Pages fetched before this call belong to the former sections, so the tests take them from
    // the accessors below once Load has returned.
    Image() = image;
    root->Operation().ApplyImage(Bytes(Image()), true);
  }
  CDlgRM740System* System() const { return Section<CDlgRM740System>(1); }
  CDlgRM740EssentialElements* Requisites() const { return Section<CDlgRM740EssentialElements>(0); }
  CDlgRM740BasaConst* Constants() const { return Section<CDlgRM740BasaConst>(7); }
};

TEST_F(SectionPagesTest, ShowingEveryPageDayAndRowLeavesTheImageAsItWas) {
  ConfigImage image = UnusualImage();
  std::memcpy(image.config.requisites.name, "Kotelnaya N7   ", 16);  // padded, as a write leaves it
  // What the container's silent validation makes of it, and the one write-back of the
  // requisites page: the name without its blanks.
  ConfigImage expected = image;
  ValidateConfiguration(Bytes(expected), nullptr, nullptr);
  // Byte 12 is the first blank after the twelve characters. Ending the name there leaves the
  // blanks in bytes 13 and 14, which the comparison also covers.
  expected.config.requisites.name[12] = '\0';
  Load(image);
  ASSERT_NE(System(), nullptr);
  ASSERT_NE(Requisites(), nullptr);
  ASSERT_NE(Constants(), nullptr);

  // Repeated so that a value creeping a little at each showing is caught. For instance 21.98765 is
  // shown as 21.988, and storing that text would change the float.
  for (int pass = 0; pass < 5; ++pass) {
    dlg->SelectPage(Requisites());
    dlg->SelectPage(System());
    for (int d = 0; d < 7; ++d) {
      System()->DayTabs()->setCurrentIndex(d);
      for (int row : {0, 7, 23}) System()->Schedule()->setCurrentCell(row, 1);
    }
    dlg->SelectPage(Constants());
    // Going down to row 0 leaves it current, so the first call of the next pass changes the row
    // again and the page has to react.
    for (int row : {1, 0}) Constants()->ConstantList()->setCurrentCell(row, 1);
    for (int row : {9, 3, 0}) Constants()->ModuleList()->setCurrentCell(row, 1);
    Container()->SendMessage(UM_REFRESH_PAGE, 0, 0);
    for (CMyProperty* p : Container()->childPages) p->Refresh();
    dlg->SelectPage(Container());
  }
  const uint8_t* now = Bytes(Image());
  // All bytes are compared, including those before 100 that ExpectDeviceHoldsImage leaves out.
  size_t differ = 0, first = 0;
  for (size_t i = 0; i < sizeof(ConfigImage); ++i)
    if (now[i] != Bytes(expected)[i] && differ++ == 0) first = i;
  EXPECT_EQ(differ, 0u) << "first difference at " << first;
  EXPECT_EQ(std::string(Image().config.requisites.name), "Kotelnaya N7");

  // What the pages show of the unusual values.
  CDlgRM740System* s = System();
  EXPECT_EQ(s->Edit(1062)->text(), "30");  // an hour outside its range, as stored
  EXPECT_EQ(s->Edit(1065)->text(), "99");
  EXPECT_EQ(s->Combo(1074)->currentIndex(), -1);  // 7 boilers: no row
  EXPECT_EQ(s->Combo(1053)->currentText(), U("Дист."));
  EXPECT_EQ(s->Combo(1075)->currentText(), U("Да"));
  // The edits show rounded text, while the comparison above has proved that the stored floats keep
  // their full value.
  EXPECT_EQ(s->Edit(1093)->text(), "-26.12346");
  EXPECT_EQ(s->Edit(1281)->text(), "21.988");
  EXPECT_EQ(s->Edit(1276)->text(), "12345.679");
  EXPECT_EQ(s->Edit(1064)->text(), "2.71828");
  EXPECT_EQ(Constants()->ConstantList()->item(0, 1)->text(), "0.7");
  EXPECT_EQ(Constants()->ConstantList()->item(1, 1)->text(), "6553.5");
  EXPECT_EQ(Constants()->ModuleList()->item(9, 1)->text(), "9999");
  EXPECT_EQ(Constants()->ModuleList()->item(9, 0)->text(), U("Модуль №10"));
  EXPECT_EQ(Requisites()->AddressEdit()->text(), "1");
}

TEST_F(SectionPagesTest, SystemPageStoresWhatTheUserChooses) {
  Load(UnusualImage());
  CDlgRM740System* s = System();
  ASSERT_NE(s, nullptr);
  dlg->SelectPage(s);
  ConfigArea& c = Image().config;
  // Taken after Load, so the later comparisons start from the flags as the page received them.
  const uint32_t flags = c.systemFlags;

  // Combos store their field and keep the other bits.
  Choose(s->Combo(1074), 3);
  // The boiler count fills bits 2-5. From the low byte 0x5E the mask leaves 0x42, and 3 << 2 adds
  // 0x0C, giving 0x4E.
  EXPECT_EQ(+c.systemFlags, (flags & ~(0xFu << 2)) | (3u << 2));
  Choose(s->Combo(1053), 0);
  EXPECT_EQ(c.systemFlags & 3u, 0u);
  Choose(s->Combo(1075), 0);
  EXPECT_EQ(c.systemFlags & (1u << 6), 0u);
  // The three combos above change bits of the low byte alone, so everything from bit 8 up must be
  // as before.
  EXPECT_EQ(c.systemFlags & 0xFFFFFF00u, flags & 0xFFFFFF00u);
  // "Измеренная" disables both outdoor edits at once; "Договорная" enables them.
  EXPECT_TRUE(s->Edit(1093)->isEnabled());
  Choose(s->Combo(1070), 1);
  EXPECT_NE(c.systemFlags & (1u << 7), 0u);
  EXPECT_FALSE(s->Edit(1093)->isEnabled());
  EXPECT_FALSE(s->Edit(1094)->isEnabled());
  Choose(s->Combo(1070), 0);
  EXPECT_TRUE(s->Edit(1094)->isEnabled());

  // Typed values: the filters cut what does not belong.
  struct Typed {
    int id;
    const char* text;
    const char* shown;
    // A function and not a value, because the table is built before anything is typed and the
    // field has to be read afterwards.
    std::function<float()> stored;
    float expected;
  } floats[] = {
      {1093, "-12.3456789", "-12.34567", [&] { return c.outdoorContract; }, -12.34567f},
      {1094, "1a.5", "1.5", [&] { return c.outdoorCorrection; }, 1.5f},
      {1283, "-1.2345", "-1.234", [&] { return c.setpoints[1]; }, -1.234f},
      {1285, "3.1.4", "3.14", [&] { return c.setpoints[2]; }, 3.14f},
      {1067, "0.5-", "0.5", [&] { return c.dailyRanges.delta2; }, 0.5f},
  };
  // The filters refuse single keys, so a long number is cut and not rounded: -12.3456789 stays at
  // -12.34567. A second point is dropped, as is a minus sign that does not stand in front.
  for (const Typed& t : floats) {
    SCOPED_TRACE(t.id);
    TypeOver(s->Edit(t.id), t.text);
    EXPECT_EQ(s->Edit(t.id)->text(), t.shown);
    EXPECT_EQ(t.stored(), t.expected);
  }
  // A range hour of 25 leaves 2; 23 is the highest.
  TypeOver(s->Edit(1062), "25");
  EXPECT_EQ(s->Edit(1062)->text(), "2");
  EXPECT_EQ(+c.dailyRanges.fromHour1, 2);
  TypeOver(s->Edit(1066), "23");
  EXPECT_EQ(+c.dailyRanges.toHour2, 23);
  TypeOver(s->Edit(1063), "1x");
  EXPECT_EQ(s->Edit(1063)->text(), "1");
  EXPECT_EQ(+c.dailyRanges.toHour1, 1);

  // The schedule: a day tab keeps the row; "кон." stores 24 and shows "кон.".
  s->DayTabs()->setCurrentIndex(4);
  s->Schedule()->setCurrentCell(9, 0);
  s->DayTabs()->setCurrentIndex(6);
  EXPECT_EQ(s->CurrentDay(), 6);
  EXPECT_EQ(s->CurrentScheduleRow(), 9);
  // The row of the combo equals the hour: day 6, entry 9 was filled with (9 + 6) % 25 = 15.
  EXPECT_EQ(s->Combo(1189)->currentIndex(), c.weekSchedule[6][9][0]);
  Choose(s->Combo(1189), 24);
  EXPECT_EQ(+c.weekSchedule[6][9][0], 24);
  EXPECT_EQ(s->Schedule()->item(9, 1)->text(), U("кон."));
  Choose(s->Combo(1191), 3);
  EXPECT_EQ(+c.weekSchedule[6][9][2], 3);
  EXPECT_EQ(s->Schedule()->item(9, 3)->text(), U("Форс."));
  // Day 4 had the same row selected before the tab changed, and its start hour must still be (9 +
  // 4) % 25 = 13.
  EXPECT_EQ(+c.weekSchedule[4][9][0], UnusualImage().config.weekSchedule[4][9][0]);

  // An unknown day mode shows as duty and is kept as 2 once its day was shown; another
  // day keeps its value.
  c.weekSchedule[3][4][2] = 7;
  c.weekSchedule[5][4][2] = 7;
  // Both entries were changed behind the page while day 6 was showing. Switching to day 3 brings
  // just one of them on screen, so only that one is normalised.
  s->DayTabs()->setCurrentIndex(3);
  EXPECT_EQ(s->Schedule()->item(4, 3)->text(), U("Деж."));
  EXPECT_EQ(+c.weekSchedule[3][4][2], 2);
  EXPECT_EQ(+c.weekSchedule[5][4][2], 7);
  // Validation keeps the end of the day.
  ValidateConfiguration(Bytes(Image()), nullptr, nullptr);
  EXPECT_EQ(+c.weekSchedule[6][9][0], 24);
}

TEST_F(SectionPagesTest, RequisitesPageKeepsTheAddressAndNameWithinTheirFields) {
  CDlgRM740EssentialElements* r = Requisites();
  ASSERT_NE(r, nullptr);
  dlg->SelectPage(r);
  DeviceRequisites& q = Image().config.requisites;
  // The third key would make 300, more than a byte address can hold, so it is refused and 30
  // stays. In "2a5" the letter alone is dropped.
  TypeOver(r->AddressEdit(), "300");
  EXPECT_EQ(r->AddressEdit()->text(), "30");
  EXPECT_EQ(+q.networkAddress, 30);
  TypeOver(r->AddressEdit(), "2a5");
  EXPECT_EQ(r->AddressEdit()->text(), "25");
  EXPECT_EQ(+q.networkAddress, 25);
  r->AddressEdit()->clear();
  // An empty edit stores 0, a value that the check before a write refuses.
  EXPECT_EQ(+q.networkAddress, 0);
  // Sixteen letters are typed and fifteen kept, because the 16-byte field needs its last byte for
  // the NUL.
  TypeOver(r->NameEdit(), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(r->NameEdit()->text(), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(std::string(q.name), "ABCDEFGHIJKLMNO");
  TypeOver(r->NameEdit(), U("Котельная №3"));
  EXPECT_EQ(r->NameEdit()->text(), U("Котельная №3"));
  // In code page 1251 each of the twelve characters takes one byte, so the name fits, although its
  // UTF-8 form is longer than the field.
  EXPECT_EQ(text1251::ReadField(q.name, 16), "Котельная №3");
  r->NameEdit()->setFocus();
  r->NameEdit()->insert(U("€✓"));  // a character code page 1251 cannot hold goes
  // The euro sign has a place in code page 1251 and stays; the check mark has none and is removed
  // from the inserted text.
  EXPECT_EQ(r->NameEdit()->text(), U("Котельная №3€"));
  EXPECT_EQ(text1251::ReadField(q.name, 16), "Котельная №3€");
}

TEST_F(SectionPagesTest, ConstantsPageStoresRoundedTenthsAndFourDigitTimes) {
  ConfigImage image = UnusualImage();
  image.config.baseConstants[0] = 15;
  Load(image);
  CDlgRM740BasaConst* k = Constants();
  ASSERT_NE(k, nullptr);
  dlg->SelectPage(k);
  ConfigArea& c = Image().config;
  EXPECT_EQ(k->ConstantEdit()->text(), "1.5");
  struct Case {
    const char* typed;
    const char* shown;
    uint16_t stored;
  } cases[] = {{"2.5", "2.5", 25}, {"0.3", "0.3", 3}, {"0.75", "0.7", 7}, {"6553.5", "6553.5", 65535},
               {"6553.6", "6553.", 65530}, {"-1", "1", 10}, {"12a", "12", 120}};
  // Constants are stored in tenths with one decimal accepted, so "0.75" stops at 0.7 and stores 7.
  // In "6553.6" the last key would give 65536, too much for 16 bits; it is refused, and the
  // remaining "6553." stores 65530.
  for (const Case& t : cases) {
    SCOPED_TRACE(t.typed);
    TypeOver(k->ConstantEdit(), t.typed);
    EXPECT_EQ(k->ConstantEdit()->text(), t.shown);
    EXPECT_EQ(+c.baseConstants[0], t.stored);
    EXPECT_EQ(k->ConstantList()->item(0, 1)->text(), t.shown);
  }
  // The next constant still has its loaded value, so the edits reached the selected row alone.
  EXPECT_EQ(+c.baseConstants[1], 65535);

  k->ModuleList()->setCurrentCell(4, 0);
  EXPECT_EQ(k->AntiBounceEdit()->text(), "4444");
  TypeOver(k->AntiBounceEdit(), "12345");
  EXPECT_EQ(k->AntiBounceEdit()->text(), "1234");
  EXPECT_EQ(+c.moduleAntiBounce[4], 1234);
  TypeOver(k->AntiBounceEdit(), "9999");
  EXPECT_EQ(+c.moduleAntiBounce[4], 9999);
  EXPECT_EQ(k->ModuleList()->item(4, 1)->text(), "9999");
  // Another row replaces the text and changes nothing.
  const ConfigImage before = Image();
  k->ModuleList()->setCurrentCell(2, 0);
  EXPECT_EQ(k->AntiBounceEdit()->text(), "2222");
  EXPECT_EQ(std::memcmp(&before, &Image(), sizeof before), 0);
}

// ---- the device-list dialog ----

struct DeviceListRow {
  // Index into the words; the list has no row for index 0, so the row is address - 1.
  int address;
  uint16_t word;
  const char* type;
  const char* execution;
  // The word once the dialog has filled its list: the first and last hex digits stay and the
  // middle becomes A2, as in 0x5001 to 0x5A21. An unknown last digit such as 7 turns into 0.
  uint16_t afterRefill;
  // The word after acceptance, where one whose last digit is 0, meaning no module, is stored as
  // plain 0.
  uint16_t afterOk;
};

TEST(DeviceListDialog, ShowsKnownAndUnknownKindsAndNormalisesTheWords) {
  MessageRecorder boxes;
  const DeviceListRow rows[] = {
      {1, 0x5001, "нет", "неизвестный тип АМ (5)", 0x5A21, 0x5A21},
      {2, 0x1001, "КАДМ-2", "Вальдо Light", 0x1A21, 0x1A21},
      {3, 0x0017, "нет", "", 0x0A20, 0},
      {4, 0x3002, "нет", "неизвестный тип ВВ (3)", 0x3A22, 0x3A22},
      {5, 0x0002, "Ввод/вывод", "Ввод/вывод", 0x0A22, 0x0A22},
      {6, 0x0F03, "нет", "неизвестный тип (0)", 0x0A23, 0x0A23},
      {7, 0x2000, "нет", "", 0x2A20, 0},
      {10, 0x2001, "КАДМ-3", "Тримо", 0x2A21, 0x2A21},
  };
  uint16_t words[64] = {};
  for (const DeviceListRow& r : rows) words[r.address] = r.word;
  words[0] = 0x1234;
  words[11] = 0x0002;
  words[63] = 0xFFFF;
  // Ten addresses are listed, and analogue modules may use the first two, the range the refusal
  // names. Words 11 and 63 lie beyond the list and are zeroed on opening, while word 0 is left
  // alone.
  CDlgDeviceList dlg(10, 2);
  dlg.SetWords(words);
  ASSERT_TRUE(dlg.OnInitDialog());
  ASSERT_EQ(dlg.List()->rowCount(), 10);
  EXPECT_EQ(dlg.List()->item(9, 0)->text(), "10");
  EXPECT_EQ(dlg.List()->item(0, 0)->text(), "01");
  EXPECT_EQ(words[11], 0);
  EXPECT_EQ(words[63], 0);
  for (const DeviceListRow& r : rows) {
    SCOPED_TRACE(r.address);
    EXPECT_EQ(dlg.List()->item(r.address - 1, 1)->text(), U(r.type));
    EXPECT_EQ(dlg.List()->item(r.address - 1, 2)->text(), U(r.execution));
    EXPECT_EQ(words[r.address], r.afterRefill);
  }
  EXPECT_EQ(dlg.TypeCombo()->currentText(), U("нет"));
  // Address 2 is a measuring module within the rule; the module at 10 is not.
  dlg.accept();
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text,
            "Аналоговые модули могут использоваться только в диапазоне сетевых адресов 001 - 002.");
  EXPECT_EQ(boxes.Boxes()[0].title, "Информация");
  EXPECT_EQ(boxes.Boxes()[0].icon, platform::Icon::Information);
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  // The words before the refused one are normalised already.
  EXPECT_EQ(words[0], 0x1234);
  EXPECT_EQ(words[3], 0);
  // Address 10 becomes an input/output module: accepted.
  dlg.List()->setCurrentCell(9, 0);
  EXPECT_EQ(dlg.TypeCombo()->currentText(), U("КАДМ-3"));
  const int io = dlg.TypeCombo()->findText(U("Ввод/вывод"));
  dlg.TypeCombo()->setCurrentIndex(io);
  emit dlg.TypeCombo()->activated(io);
  // A new type starts with kind 0, so 0x2A21 changes its last digit and also loses the leading 2.
  EXPECT_EQ(words[10], 0x0A22);
  EXPECT_EQ(dlg.List()->item(9, 1)->text(), U("Ввод/вывод"));
  boxes.Clear();
  dlg.accept();
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  for (const DeviceListRow& r : rows)
    if (r.address != 10) EXPECT_EQ(words[r.address], r.afterOk) << r.address;
}

TEST(DeviceListDialog, TypeChoicesKeepCodesAndTheAddressRuleHolds) {
  MessageRecorder boxes;
  struct Choice {
    int address;
    const char* type;
    uint16_t word;
    bool accepted;
  } choices[] = {
      {1, "КАДМ-1", 0x0A21, true}, {2, "КАДМ-3", 0x2A21, true}, {3, "КАДМ-2", 0x1A21, false},
      {3, "Ввод/вывод", 0x0A22, true}, {9, "нет", 0x0A20, true},
  };
  // The three КАДМ types share the last digit 1 and differ in the first: 0, 1 and 2. КАДМ-2 at
  // address 3 is stored in the word but refused on acceptance, as analogue modules end at 2,
  // whereas an input/output module may stand there.
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.address);
    SCOPED_TRACE(c.type);
    uint16_t words[64] = {};
    words[c.address] = 0x0E02;  // an input/output module
    CDlgDeviceList dlg(10, 2);
    dlg.SetWords(words);
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.List()->setCurrentCell(c.address - 1, 0);
    const int row = dlg.TypeCombo()->findText(U(c.type));
    dlg.TypeCombo()->setCurrentIndex(row);
    emit dlg.TypeCombo()->activated(row);
    EXPECT_EQ(words[c.address], c.word);
    boxes.Clear();
    dlg.accept();
    EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(boxes.Count(), c.accepted ? 0u : 1u);
    if (!c.accepted) EXPECT_NE(boxes.Texts()[0].find("001 - 002"), std::string::npos);
  }
}

TEST(DeviceListDialog, ClearThenOkGivesZeroWordsAndCancelKeepsTheCaller) {
  MessageRecorder boxes;
  uint16_t words[64];
  // All words start non-zero, so one that the dialog forgets to clear is found by the loop below.
  for (int i = 0; i < 64; ++i) words[i] = static_cast<uint16_t>(0x1001 + i);
  CDlgDeviceList dlg(10, 2);
  dlg.SetWords(words);
  ASSERT_TRUE(dlg.OnInitDialog());
  dlg.OnClear();
  EXPECT_EQ(words[1], 0x0A20);
  EXPECT_EQ(words[10], 0x0A20);
  // Clearing resets word 0 as well, although accepting a list without clearing it leaves that word
  // untouched.
  EXPECT_EQ(words[0], 0);
  EXPECT_EQ(dlg.List()->item(4, 1)->text(), U("нет"));
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(words[i], 0) << i;

  // The editor used by both entries works on a copy: Cancel leaves the words alone.
  uint16_t mine[64];
  for (int i = 0; i < 64; ++i) mine[i] = static_cast<uint16_t>(0x3017 + i);
  uint16_t kept[64];
  std::memcpy(kept, mine, sizeof kept);
  ActOnModal<CDlgDeviceList>([](CDlgDeviceList* d) {
    d->OnClear();
    d->reject();
  });
  // False tells the caller that the dialog was cancelled.
  EXPECT_FALSE(EditDeviceListWords(mine, nullptr));
  EXPECT_EQ(std::memcmp(mine, kept, sizeof kept), 0);
  EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace

namespace {

TEST_F(SectionPagesTest, ListsFollowThePageEdgesAndTheButtonsKeepTheirPlaces) {
  struct Anchored {
    CDlgParentWithMyProperty* page;
    int list;
    bool followsRight;
    std::vector<int> fixed;  // controls that keep their place
  };
  CDlgRM740MainConfig* c = Container();
  ASSERT_NE(c, nullptr);
  const Anchored pages[] = {
      {c, IDC_SECTION_LIST, true, {IDC_READ_EXT_DEVICES, IDC_WRITE_CONFIGURATION, IDC_OPEN_FILE, IDC_SETTINGS_REPORT}},
      {Constants(), IDC_CONSTANT_LIST, false, {IDC_CONSTANT_VALUE, IDC_ANTI_BOUNCE}},
      {Constants(), IDC_MODULE_LIST, false, {IDC_CONSTANT_VALUE}},
  };
  for (const Anchored& a : pages) {
    SCOPED_TRACE(a.list);
    dlg->SelectPage(a.page);
    // The controls carry their numeric id as object name, which is how one lookup serves different
    // pages.
    QWidget* list = a.page->findChild<QWidget*>(QString::number(a.list));
    ASSERT_NE(list, nullptr);
    const QRect before = list->geometry();
    // QRect::right() is the last column inside the rectangle, so this gap is one more than the
    // visible margin. It is measured the same way after the resize, so the comparison holds.
    const int rightGap = a.page->width() - before.right();
    const int bottomGap = a.page->height() - before.bottom();
    std::vector<QRect> fixed;
    for (int id : a.fixed) fixed.push_back(a.page->findChild<QWidget*>(QString::number(id))->geometry());
    // The constants page passes through here twice and keeps its larger size, which is why the
    // geometry is measured anew for each row.
    a.page->resize(a.page->width() + 100, a.page->height() + 60);
    EXPECT_EQ(list->geometry().topLeft(), before.topLeft());
    EXPECT_EQ(a.page->height() - list->geometry().bottom(), bottomGap);
    if (a.followsRight) EXPECT_EQ(a.page->width() - list->geometry().right(), rightGap);
    else EXPECT_EQ(list->width(), before.width());
    for (size_t i = 0; i < a.fixed.size(); ++i) {
      QWidget* w = a.page->findChild<QWidget*>(QString::number(a.fixed[i]));
      EXPECT_EQ(w->geometry(), fixed[i]) << a.fixed[i];
      EXPECT_FALSE(w->geometry().intersects(list->geometry())) << a.fixed[i];
    }
  }
  EXPECT_EQ(c->SectionList()->columnWidth(0), 30);
  // The title column has followed the widened list: it takes the list's width less 30 for the
  // number column and 5 more.
  EXPECT_EQ(c->SectionList()->columnWidth(1), c->SectionList()->width() - 35);
}

}  // namespace
