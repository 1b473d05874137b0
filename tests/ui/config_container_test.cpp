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
#include "config/dlg_device_list.h"
#include "config/dlg_essential.h"
#include "config/dlg_main_config.h"
#include "config/dlg_rm740_common.h"
#include "config/dlg_system.h"
#include "config/page_commands.h"
#include "config/rm740_tree_root.h"
#include "config/settings_report_hook.h"
#include "connect_driver.h"
#include "device/config_file.h"
#include "device/config_image.h"
#include "device/ext_devices.h"
#include "platform/profile.h"
#include "rm740_device.h"
#include "simulator.h"
#include "sites/channel_settings.h"
#include "sites/service_folder.h"
#include "support/message_recorder.h"
#include "support/scripted_file_dialogs.h"
#include "support/temp_dir.h"
#include "ui/messages.h"

namespace {

using connect_driver::LabelText;
using connect_driver::WaitFor;
using testing_support::MessageRecorder;
using testing_support::ScriptedFileDialogs;
using testing_support::TempDir;

const char* kOk = "Операция успешно завершена!";

QString U(const char* s) { return QString::fromUtf8(s); }

bool TransportBuilt() {
  return !std::string(RM740_TRANSPORT_PATH).empty() && std::filesystem::exists(RM740_TRANSPORT_PATH);
}

const char* const kSectionTitles[kConfigSectionCount] = {
    "Реквизиты",       "Система",      "Аналоговые параметры",    "Регуляторы",
    "Насосные группы", "Сигнализации", "Двухпозиционные датчики", "База констант и время антидреб."};

// Runs fn once on the modal dialog of type D as soon as one is open (within 20 s).
template <class D>
void ActOnModal(std::function<void(D*)> fn) {
  auto* timer = new QTimer;
  auto deadline = std::make_shared<int>(1000);
  QObject::connect(timer, &QTimer::timeout, [timer, fn, deadline] {
    if (--*deadline < 0) {
      timer->stop();
      timer->deleteLater();
      return;
    }
    D* d = qobject_cast<D*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) return;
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
  std::memcpy(image.config.requisites.name, "Kotelnaya N7", 13);
  image.config.requisites.networkAddress = 1;
  ConfigArea& c = image.config;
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
      uint8_t* entry = c.weekSchedule[d][e];
      entry[0] = static_cast<uint8_t>((e + d) % 25);
      entry[1] = static_cast<uint8_t>((e + 2 * d + 1) % 25);
      entry[2] = static_cast<uint8_t>((e + d) % 4);
      entry[3] = static_cast<uint8_t>(0xA0 + e);
    }
  c.baseConstants[0] = 7;      // 0.7
  c.baseConstants[1] = 65535;  // 6553.5
  for (int i = 0; i < 10; ++i) c.moduleAntiBounce[i] = static_cast<uint16_t>(i * 1111);
  return image;
}

struct ConfigContainerTest : ::testing::TestWithParam<bool> {
  MessageRecorder boxes;
  TempDir folder;
  platform::Profile& profile = platform::GetProfile();
  sim::Simulator sim;
  sim::Rm740Device device{sim.device(), Identity()};
  std::unique_ptr<CMainDialog> dlg;
  CDlgRM740Common* root = nullptr;
  uint16_t port = 0;

  static sim::DeviceIdentity Identity() {
    sim::DeviceIdentity id;
    id.big_endian = GetParam();
    return id;
  }

  void SetUp() override {
    profile.WriteInt(kServiceSection, "UseWorkFolder", 0);
    profile.WriteString(kServiceSection, "WorkFolderPath", folder.path());
    profile.WriteInt("Settings\\View\\IoMonitor", "Show", 0);
    profile.WriteInt(kModbusManagerSection, "ReadFunction", 0);
    profile.WriteInt(kModbusManagerSection, "ProtocolType", kModbusRtu);
    profile.WriteInt(kCommPortSection, "NumOfTry", 1);
    ConfigImage image{};
    InitImage(Bytes(image));
    std::memcpy(image.config.requisites.name, "Kotelnaya", 9);
    image.config.requisites.networkAddress = 1;
    image.extDeviceList[1] = MakeExtDeviceWord(1, 2, 10, 0);
    device.LoadConfigImage(std::vector<uint8_t>(Bytes(image), Bytes(image) + sizeof image));
    port = sim.StartTcp();
    InstallRm740TreeRoot();
    Build();
  }

  void Build() {
    dlg = std::make_unique<CMainDialog>();
    dlg->SetRegistryName("MainDialog");
    dlg->SetTitle(kMainTitle);
    PageProperty property{};
    property.owner = dlg.get();
    dlg->RegisterTreeRoots(property);
    ASSERT_TRUE(dlg->Create());
    if (TransportBuilt()) ASSERT_TRUE(dlg->m_link.LoadLibrary(RM740_TRANSPORT_PATH));
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    root = dynamic_cast<CDlgRM740Common*>(dlg->ControllerTreeRoot()->RootPage());
    ASSERT_NE(root, nullptr);
    boxes.Clear();
  }

  void TearDown() override {
    SetSettingsReportHook({});
    if (dlg) dlg->Shutdown();
    dlg.reset();
    SetTreeRootFactories({}, {});
  }

  CDlgRM740MainConfig* Container() const {
    if (root->childPages.empty()) return nullptr;
    return dynamic_cast<CDlgRM740MainConfig*>(root->childPages[0]);
  }
  QTreeWidgetItem* ContainerItem() const { return dlg->Tree()->topLevelItem(0)->child(0); }
  template <class P>
  P* Section(int row) const {
    return dynamic_cast<P*>(Container()->SectionPage(row));
  }
  ConfigImage& Image() const { return root->Operation().config; }
  void Idle() { dlg->OnKickIdle(); }
  QString Result() const { return LabelText(*dlg, 1007); }

  void Connect() {
    dlg->m_link.PortKind = kPortTcp;
    dlg->m_link.IpAddress = "127.0.0.1";
    dlg->m_link.IpPort = port;
    dlg->m_netAddress = sim.Address();
    root->Operation().StartConnect();
    ASSERT_TRUE(WaitFor([&] { return !dlg->WorkerAlive() && Result() == U(kOk); }, 30000)) << Result().toStdString();
    ASSERT_EQ(dlg->m_connectedKind.load(), kConnectedRm740);
  }
  // The operation has ended and its result line arrived.
  void WaitDone() {
    EXPECT_TRUE(WaitFor([&] { return !dlg->WorkerAlive() && Result() == U(kOk); }, 30000)) << Result().toStdString();
  }
  // The device's four areas against the program's image.
  void ExpectDeviceHoldsImage() {
    const std::vector<uint8_t> held = device.ConfigImage();
    const uint8_t* mine = Bytes(Image());
    ASSERT_EQ(held.size(), sizeof(ConfigImage));
    size_t differ = 0, first = 0;
    for (size_t i = 100; i < held.size(); ++i)
      if (held[i] != mine[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first difference at " << first;
  }
  void Type(QLineEdit* e, const QString& text) {
    ASSERT_NE(e, nullptr);
    e->setFocus();
    QTest::keyClicks(e, text);
  }
  void Choose(QComboBox* c, int index) {
    ASSERT_NE(c, nullptr);
    c->setCurrentIndex(index);
    emit c->activated(index);
  }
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
    EXPECT_NE(c->SectionPage(0), nullptr);
    EXPECT_NE(c->SectionPage(1), nullptr);
  };
  check();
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
  requisites->NameEdit()->clear();
  Type(requisites->NameEdit(), "Boiler-2");
  requisites->AddressEdit()->clear();
  Type(requisites->AddressEdit(), "17");
  EXPECT_EQ(std::string(Image().config.requisites.name), "Boiler-2");
  EXPECT_EQ(Image().config.requisites.networkAddress, 17);

  // Wednesday, entry 5: from 6 to the end of the day, economy.
  dlg->SelectPage(system);
  system->DayTabs()->setCurrentIndex(2);
  system->Schedule()->setCurrentCell(5, 1);
  Choose(system->Combo(1189), 6);
  Choose(system->Combo(1190), 24);
  Choose(system->Combo(1191), 1);
  const uint8_t* entry = Image().config.weekSchedule[2][5];
  EXPECT_EQ(entry[0], 6);
  EXPECT_EQ(entry[1], 24);
  EXPECT_EQ(entry[2], 1);
  EXPECT_EQ(system->Schedule()->item(5, 2)->text(), U("кон."));
  system->Edit(1281)->clear();
  Type(system->Edit(1281), "22.5");
  EXPECT_EQ(Image().config.setpoints[0], 22.5f);

  dlg->SelectPage(Container());
  Idle();
  ASSERT_TRUE(Container()->Button(IDC_WRITE_CONFIGURATION)->isEnabled());
  Container()->Button(IDC_WRITE_CONFIGURATION)->click();
  WaitDone();
  EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
  ExpectDeviceHoldsImage();
  // The write padded the name; the end of the day stays 24.
  EXPECT_EQ(std::string(Image().config.requisites.name, 16), std::string("Boiler-2") + std::string(7, ' ') + '\0');
  EXPECT_EQ(Image().config.weekSchedule[2][5][1], 24);
}

// ---- the device list ----

TEST_P(ConfigContainerTest, ReadingTheDeviceListOpensItsDialogAndTheEditIsWritten) {
  if (!TransportBuilt()) GTEST_SKIP() << "the transport library is not built";
  Connect();
  bool opened = false;
  ActOnModal<CDlgDeviceList>([&](CDlgDeviceList* d) {
    opened = true;
    d->List()->setCurrentCell(1, 0);  // address 2
    const int row = d->TypeCombo()->findText(U("КАДМ-2"));
    d->TypeCombo()->setCurrentIndex(row);
    emit d->TypeCombo()->activated(row);
    d->accept();
  });
  Idle();
  ASSERT_TRUE(Container()->Button(IDC_READ_EXT_DEVICES)->isEnabled());
  Container()->Button(IDC_READ_EXT_DEVICES)->click();
  WaitDone();
  EXPECT_TRUE(opened);
  EXPECT_EQ(Image().extDeviceList[1], MakeExtDeviceWord(1, 2, 10, 0));
  EXPECT_EQ(Image().extDeviceList[2], MakeExtDeviceWord(1, 2, 10, 1));
  EXPECT_EQ(Image().extDeviceList[3], 0);
  EXPECT_EQ(root->Operation().device_list_read, 1);

  Idle();
  ASSERT_TRUE(Container()->Button(IDC_WRITE_EXT_DEVICES)->isEnabled());
  Container()->Button(IDC_WRITE_EXT_DEVICES)->click();
  WaitDone();
  const std::vector<uint8_t> held = device.ConfigImage();
  EXPECT_EQ(std::memcmp(held.data() + 100, Image().extDeviceList, 128), 0);
  const std::vector<uint16_t> commands = device.ServiceCommands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), 2);

  // Cancel keeps the list as read.
  const ConfigImage before = Image();
  ActOnModal<CDlgDeviceList>([&](CDlgDeviceList* d) {
    d->OnClear();
    d->reject();
  });
  Idle();
  Container()->Button(IDC_READ_EXT_DEVICES)->click();
  WaitDone();
  EXPECT_EQ(std::memcmp(Image().extDeviceList, before.extDeviceList, 128), 0);
}

TEST_P(ConfigContainerTest, HiddenDeviceListCommandEditsTheImageWithItsCheckSum) {
  CDlgRM740MainConfig* container = Container();
  ASSERT_NE(container, nullptr);
  EXPECT_FALSE(container->Button(IDC_EDIT_DEVICE_LIST)->isVisible());
  EXPECT_FALSE(container->Button(IDC_READ_PHYS_CHANNELS_RAM)->isVisible());
  EXPECT_FALSE(container->Button(IDC_READ_PHYS_CHANNELS_FLASH)->isVisible());
  Image().extDeviceList[4] = 0x0017;
  ActOnModal<CDlgDeviceList>([&](CDlgDeviceList* d) {
    d->List()->setCurrentCell(0, 0);
    const int row = d->TypeCombo()->findText(U("Ввод/вывод"));
    d->TypeCombo()->setCurrentIndex(row);
    emit d->TypeCombo()->activated(row);
    d->accept();
  });
  container->OnEditDeviceList();
  EXPECT_EQ(Image().extDeviceList[1], MakeExtDeviceWord(2, 2, 10, 0));
  EXPECT_EQ(Image().extDeviceList[4], 0);
  uint16_t sum;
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
  files.Choose(folder.File("never.rm740glvbin"));
  int reports = 0;
  SetSettingsReportHook([&](CDlgParentWithMyProperty*) { ++reports; });
  c->OnOpenFile();
  c->OnSettingsReport();
  EXPECT_TRUE(files.Requests().empty());
  EXPECT_EQ(reports, 0);
  OnStopProcess(*c);
  ASSERT_TRUE(WaitFor([&] { return !dlg->WorkerAlive(); }, 10000));
  sim.SetAnswerDelay(0);
  Idle();
  EXPECT_TRUE(c->Button(IDC_OPEN_FILE)->isEnabled());
  EXPECT_TRUE(c->Button(IDC_SETTINGS_REPORT)->isEnabled());
}

TEST_P(ConfigContainerTest, OpeningAFileRebuildsTheSectionsAndShowsTheContainer) {
  ConfigImage file = UnusualImage();
  std::memcpy(file.config.requisites.name, "From file\0\0\0", 12);
  const std::string path = folder.File("site.rm740glvbin");
  ConfigFileHeader header = MakeConfigFileHeader(kRm740DeviceType);
  ASSERT_TRUE(WriteConfigFile(path, header, Bytes(file)));
  CDlgRM740MainConfig* c = Container();
  ASSERT_NE(c, nullptr);
  CDlgParentWithMyProperty* oldRequisites = c->SectionPage(0);
  dlg->SelectPage(oldRequisites);
  ScriptedFileDialogs files;
  files.Choose(path);
  c->Button(IDC_OPEN_FILE)->click();
  ASSERT_EQ(files.Requests().size(), 1u);
  EXPECT_EQ(Container(), c);
  EXPECT_EQ(dlg->CurrentPage(), c);
  ASSERT_EQ(c->SectionList()->rowCount(), kConfigSectionCount);
  EXPECT_NE(c->SectionPage(0), nullptr);
  EXPECT_NE(c->SectionPage(0), oldRequisites);
  EXPECT_EQ(ContainerItem()->child(0)->text(0), U("Реквизиты"));
  EXPECT_EQ(ContainerItem()->child(1)->text(0), U("Система"));
  EXPECT_EQ(std::string(Image().config.requisites.name), "From file");
  // The new requisites page shows the file's name.
  dlg->SelectPage(c->SectionPage(0));
  EXPECT_EQ(Section<CDlgRM740EssentialElements>(0)->NameEdit()->text(), U("From file"));
}

TEST_P(ConfigContainerTest, SettingsReportCallsItsHookWithTheContainer) {
  CDlgRM740MainConfig* c = Container();
  ASSERT_NE(c, nullptr);
  // Nothing installed: nothing happens.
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
