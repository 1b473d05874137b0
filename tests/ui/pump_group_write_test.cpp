// A pump group edited on its pages reaches the controller: the running main dialog
// connects to the simulator over loopback TCP through the real transport library, a group
// gets its pumps and valves on the group page, the whole configuration is written, and a
// new connection reads back what was written; in both byte orders.
#include <QToolButton>

#include <filesystem>
#include <memory>

#include "device/pump_records.h"
#include "element_fixture.h"
#include "elements/dlg_nasos_gr_properties.h"
#include "main_dialog_rig.h"
#include "platform/text1251.h"
#include "rm740_device.h"

namespace {

using namespace element_test;
using main_dialog_rig::TransportBuilt;

// The controller's image: two I/O modules with 16 outputs each, no analog parameter.
ConfigImage ControllerImage() {
  ConfigImage image{};
  CraftImage(image);
  for (int n = 0; n < 64; ++n) ClearAnalogParam(Bytes(image), n);
  for (int m = 0; m < 2; ++m) image.physChannels.discrete[m].outputCount = 16;
  image.config.requisites.networkAddress = 1;
  return image;
}

class PumpGroupWrite : public ::testing::TestWithParam<bool>, public main_dialog_rig::Rm740DialogRig {
 protected:
  sim::Rm740Device device{sim.device(), main_dialog_rig::ControllerIdentity(GetParam())};

  void SetUp() override {
    if (!TransportBuilt()) GTEST_SKIP() << "the transport library is not built";
    PrepareProfile();
    device.LoadConfigImage(Copy(ControllerImage()));
    port = sim.StartTcp();
    InstallRm740TreeRoot();
    ASSERT_NO_FATAL_FAILURE(BuildRm740());
  }
  void TearDown() override { CloseDialog(); }
  void Connect() {
    ASSERT_NO_FATAL_FAILURE(PressTool(root->ToolBar(), ID_RM740_CONNECT));
    ASSERT_TRUE(WaitDone(60000)) << Result().toStdString() << FirstBox();
  }
  CDlgNasosGrProperties_RM740* OpenGroup(int g) {
    return OpenElementPage<CDlgNasosGrProperties_RM740>(g, IDD_NASOS_GR_PROPERTIES, "Группа");
  }
  // The output text of output j (0-based) of module m as the combos show it.
  static QString Output(int j) { return QString::fromUtf8("Выход %1 (№%2)").arg(j + 1, 2, 10, QChar('0')).arg(j + 21); }
};

TEST_P(PumpGroupWrite, AGroupEditedOnItsPagesIsWrittenAndReadBack) {
  ASSERT_NO_FATAL_FAILURE(ConnectFromToolbar());
  uint8_t* img = root->Operation().Image();

  // A new group with its first pump, as the list page adds it.
  const int g = FirstFreePumpGroup(img);
  ASSERT_EQ(g, 0);
  ClearPumpGroup(img, g);
  SetField(*PumpGroupAt(img, g), pgroup::Designation, 2);
  ASSERT_EQ(AddNasos(img, g, nullptr), 1);
  CDlgNasosGrProperties_RM740* page = OpenGroup(g);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->HasWindow());

  // Three more pumps from the settings tab; the group's settings.
  QWidget* settings = page->SettingsTab();
  for (int i = 0; i < 3; ++i) Control<QPushButton>(settings, 1124)->click();
  ASSERT_EQ(page->TabCount(), 5) << FirstBox();
  Type(Control<QLineEdit>(settings, 1101), U("Подпит"));
  Type(Control<QLineEdit>(settings, 1127), "45");
  Type(Control<QLineEdit>(settings, 1125), "1200");
  Choose(Control<QComboBox>(settings, 1016), U("Да"));

  // Each pump: its module and on/off output, its own valves, the valve before an
  // electric one with both outputs, the valve after a flap with its opening output.
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    page->ShowTab(k + 1);
    QWidget* tab = page->PumpTab(k);
    Choose(Control<QComboBox>(tab, 1006), U("Ввод/вывод №1"));
    Choose(Control<QComboBox>(tab, 1017), Output(k));
    Choose(Control<QComboBox>(tab, 1022), U("Использовать"));
    Choose(Control<QComboBox>(tab, 1009), U("Модуль №2"));
    Choose(Control<QComboBox>(tab, 1018), Output(3 * k));
    Choose(Control<QComboBox>(tab, 1023), Output(3 * k + 1));
    Type(Control<QLineEdit>(tab, 1035), "12.5");
    Choose(Control<QComboBox>(tab, 1033), U("Использовать"));
    Choose(Control<QComboBox>(tab, 1026), U("Клапан"));
    Choose(Control<QComboBox>(tab, 1024), U("Модуль №2"));
    Choose(Control<QComboBox>(tab, 1029), Output(3 * k + 2));
    ASSERT_EQ(boxes.Count(), 0u) << FirstBox();
  }

  // The second pump goes, from its own tab.
  page->ShowTab(2);
  boxes.Script({platform::Answer::Ok});
  Control<QPushButton>(page->PumpTab(1), 1108)->click();
  ASSERT_TRUE(WaitFor([&] { return page->TabCount() == 4; }, 5000)) << FirstBox();
  boxes.Clear();
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(PumpValveLinkBefore(*PumpRecordAt(img, p)), uint32_t(p));
    EXPECT_EQ(PumpValveLinkAfter(*PumpRecordAt(img, p)), uint32_t(p));
  }
  // The third pump (now the second) kept its valve's outputs.
  EXPECT_EQ(GetField(*PumpValveBefore(img, 1), im::OpenOutput), 6u);
  EXPECT_EQ(GetField(*PumpValveAfter(img, 1), im::OpenOutput), 8u);
  EXPECT_EQ(GetField(*PumpValveAfter(img, 1), im::Law), 14u);

  // The whole configuration is written.
  ASSERT_EQ(root->Operation().StartWriteConfiguration(), 1) << FirstBox();
  // The result line reaches the window after the worker ended.
  ASSERT_TRUE(WaitDone(60000)) << Result().toStdString() << FirstBox();
  const std::vector<uint8_t> written(img, img + sizeof(ConfigImage));
  const std::vector<uint8_t> held = device.ConfigImage();
  EXPECT_EQ(std::memcmp(held.data() + kConfigAreaOffset, img + kConfigAreaOffset, kConfigAreaSize), 0);
  EXPECT_EQ(std::memcmp(held.data() + kConstFlashOffset, img + kConstFlashOffset, kConstFlashSize), 0);
  // The controller's links equal the slots.
  for (int p = 0; p < 3; ++p) {
    const PumpRecord& r = *PumpRecordAt(held.data(), p);
    EXPECT_EQ(PumpValveLinkBefore(r), uint32_t(p));
    EXPECT_EQ(PumpValveLinkAfter(r), uint32_t(p));
  }
  EXPECT_EQ(text1251::ReadField(PumpGroupAt(held.data(), 0)->name, 8), "Подпит");
  EXPECT_EQ(PumpGroupSettingsAt(const_cast<uint8_t*>(held.data()), 0)->delay_add_pump, 45);
  EXPECT_EQ(PumpGroupSettingsAt(const_cast<uint8_t*>(held.data()), 0)->resource_hours, 1200);
  EXPECT_EQ(PumpValveBeforeSettings(const_cast<uint8_t*>(held.data()), 2)->full_travel_time, 125);

  // A new connection reads back what was written.
  connect_driver::ChooseDevice(0, 0);
  ASSERT_NO_FATAL_FAILURE(Connect());
  const uint8_t* again = root->Operation().Image();
  EXPECT_EQ(std::memcmp(again + kConfigAreaOffset, written.data() + kConfigAreaOffset, kConfigAreaSize), 0);
  EXPECT_EQ(std::memcmp(again + kConstFlashOffset, written.data() + kConstFlashOffset, kConstFlashSize), 0);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, PumpGroupWrite, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "BigEndian" : "LittleEndian"; });

}  // namespace
