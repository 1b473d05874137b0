// End to end: edits on the regulator and sensor pages reach the simulated controller
// when the whole configuration is written (little- and big-endian controllers).
#include <QTabBar>

#include "e2e/ops_rig.h"
#include "regul_sensdp_fixture.h"

namespace {

using namespace regul_test;

// Builds the image the controller starts with: one regulator and one sensor, both set up on the
// I/O module and then moved to module 0xF. The move makes the later check of module 1 meaningful,
// since that value can then come only from the choice made on the page.
std::vector<uint8_t> Configuration() {
  ConfigImage img{};
  uint8_t* b = Bytes(img);
  InitImage(b);
  img.config.requisites.networkAddress = 1;
  AddIoModule(b);
  MakeRegulator(b, 0, 0, 6, 0);
  SetField(*RegulatorConfigAt(b, 0), regul::Module, 0xF);
  MakeSensDp(b, 0, 2, 0);
  SetField(*SensDpAt(b, 0), sensdp::Module, 0xF);
  std::vector<uint8_t> out(kConfigImageSize);
  std::memcpy(out.data(), &img, kConfigImageSize);
  return out;
}

// The parameter is the controller's byte order: true makes the simulated device big-endian.
struct PagesToDevice : ::testing::TestWithParam<bool> {};

TEST_P(PagesToDevice, EditsOnThePagesAreWhatTheControllerHolds) {
  // The skip returns from the test before the rig and the device exist, so a build without the
  // transport reports a skip and not a failed connection.
  if (!ops_test::TransportBuilt()) GTEST_SKIP() << "no transport library";
  sim::DeviceIdentity id;
  id.big_endian = GetParam();
  ops_test::Rig rig;
  sim::Rm740Device device(rig.simulator.device(), id);
  ops_test::FakePages pages;
  CRm740Operation op;
  op.SetOwner(&rig.dialog, &rig.link);
  op.SetPages(&pages);
  device.LoadConfigImage(Configuration());
  ASSERT_EQ(rig.Run(op, OP_CONNECT), ops_test::kOk);

  RecordingHost host;
  ASSERT_TRUE(host.Create());
  host.show();
  PageProperty p{};
  p.owner = &host;
  // The pages work directly on the operation's own image, which is why the checks below read
  // op.Image() and why the write at the end sends these edits.
  p.image = reinterpret_cast<ConfigImage*>(op.Image());
  p.device = &op;
  p.treeType = TREE_TYPE_RM740;
  auto* page = dynamic_cast<CDlgRegulProperties_RM740*>(host.InsertNewPage(
      1, TVI_LAST, p, CDlgRegulProperties_RM740::RuntimeClass(), "PТпсв", CDlgRegulProperties_RM740::kTemplate, nullptr));
  ASSERT_NE(page, nullptr);
  CDlgRegulGeneral* general = page->General();
  ChooseText(Find<QComboBox>(general, 1006), "Ввод/вывод №2");
  // The input and output lists hold one row before the first channel, so the stored number is the
  // row less one: row 2 stores input 1, and row 1 of an output list stores output 0.
  Choose(Find<QComboBox>(general, 1007), 2);   // input 1
  Choose(Find<QComboBox>(general, 1009), 3);   // input 2
  Choose(Find<QComboBox>(general, 1013), 1);   // output 0
  Choose(Find<QComboBox>(general, 1014), 2);   // output 1
  // The time is stored in tenths: 12.3 typed here is expected as 123 in full_travel_time, and the
  // sensor's 1.5 below as 15 in filter_time.
  Type(Find<QLineEdit>(general, 1020), "12.3");
  Type(Find<QLineEdit>(general, 1101), "Kotel");
  Choose(Find<QComboBox>(general, 1017), 1);   // a ratio table
  // The regulator began with kRatioTableNone. Row 1 stores table index 0, and the tab has to be
  // enabled before SelectTab goes to it.
  ASSERT_TRUE(page->IsTabEnabled(CDlgRegulProperties_RM740::kRatioTable));
  page->SelectTab(CDlgRegulProperties_RM740::kSettings);
  // The inner tab selects the season, so the 21.5 typed next belongs to season[1] and not to
  // season[0].
  page->Settings()->findChild<QTabBar*>("1238")->setCurrentIndex(1);
  Type(Find<QLineEdit>(page->Settings(), 1027), "21.5");
  page->SelectTab(CDlgRegulProperties_RM740::kRatioTable);
  Type(Find<QLineEdit>(page->RatioTableTab(), 1071), "-2.125");
  Type(Find<QLineEdit>(page->RatioTableTab(), 1086), "0.75");

  p.index = 0;
  auto* sensor = dynamic_cast<CDlgSensDpProperties_RM740*>(host.InsertNewPage(
      1, TVI_LAST, p, CDlgSensDpProperties_RM740::RuntimeClass(), "Нгз", CDlgSensDpProperties_RM740::kTemplate, nullptr));
  ASSERT_NE(sensor, nullptr);
  ChooseText(Find<QComboBox>(sensor, 1006), "Ввод/вывод №2");
  Choose(Find<QComboBox>(sensor, 1023), 6);    // input 5
  Choose(Find<QComboBox>(sensor, 1067), 1);
  Choose(Find<QComboBox>(sensor, 1028), 3);
  Type(Find<QLineEdit>(sensor, 1068), "1.5");
  Type(Find<QLineEdit>(sensor, 1069), "250");
  Find<QCheckBox>(sensor, 1242)->click();
  // The streamed text is evaluated only when the check fails, that is when at least one box
  // exists, so taking element 0 is valid here.
  EXPECT_EQ(rig.boxes.Count(), 0u) << rig.boxes.Texts()[0];

  // What the edits stored.
  const uint8_t* img = op.Image();
  const RegulatorConfigRecord& r = *RegulatorConfigAt(img, 0);
  EXPECT_EQ(GetField(r, regul::Module), 1u);
  EXPECT_EQ(GetField(r, regul::OpenInput), 1u);
  EXPECT_EQ(GetField(r, regul::CloseInput), 2u);
  EXPECT_EQ(GetField(r, regul::OpenOutput), 0u);
  EXPECT_EQ(GetField(r, regul::CloseOutput), 1u);
  EXPECT_EQ(GetField(r, regul::RatioTableIndex), 0u);
  EXPECT_EQ(RegulatorSettingsAt(img, 0)->full_travel_time, 123);
  EXPECT_FLOAT_EQ(RegulatorSettingsAt(img, 0)->season[1].setpoint, 21.5f);
  EXPECT_FLOAT_EQ(RatioTableAt(op.Image(), 0)->point[1].argument, -2.125f);
  EXPECT_FLOAT_EQ(RatioTableAt(op.Image(), 0)->point[1].value, 0.75f);
  const SensDpRecord& s = *SensDpAt(img, 0);
  EXPECT_EQ(GetField(s, sensdp::Module), 1u);
  EXPECT_EQ(GetField(s, sensdp::Input), 5u);
  EXPECT_EQ(GetField(s, sensdp::Link), 3u);
  EXPECT_EQ(GetField(s, sensdp::OffInWinter), 1u);
  EXPECT_EQ(s.filter_time, 15);
  EXPECT_EQ(s.antibounce_time, 250);

  rig.boxes.Clear();
  // Unlike the check above, a failure here may come without any message box, hence the count test
  // before element 0 is read.
  ASSERT_EQ(op.StartWriteConfiguration(), 1) << (rig.boxes.Count() ? rig.boxes.Texts()[0] : "");
  // The writing runs in a worker, so the result and the device's image mean something only once
  // the worker has ended.
  ASSERT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 60000));
  EXPECT_EQ(rig.dialog.Result(), ops_test::kOk) << (rig.boxes.Count() ? rig.boxes.Texts()[0] : "");
  const auto held = device.ConfigImage();
  ASSERT_EQ(held.size(), kConfigImageSize);
  // The same byte comparison holds for both byte orders: the image taken from the device must
  // equal the operation's image whichever order the device uses.
  EXPECT_EQ(std::memcmp(held.data() + kConfigAreaOffset, op.Image() + kConfigAreaOffset, kConfigAreaSize), 0);
  EXPECT_EQ(std::memcmp(held.data() + kConstFlashOffset, op.Image() + kConstFlashOffset, kConstFlashSize), 0);
  // The edits are in the controller's areas.
  EXPECT_EQ(std::memcmp(held.data() + kRegulatorConfigOffset, op.Image() + kRegulatorConfigOffset, 36), 0);
  EXPECT_EQ(element::ReadName(reinterpret_cast<const RegulatorConfigRecord*>(held.data() + kRegulatorConfigOffset)->name, 8),
            "Kotel");

  // Deletions still posted are carried out here, while the operation and the rig that the pages
  // point to are alive.
  host.RemoveAllPages();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, PagesToDevice, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("BigEndian") : std::string("LittleEndian"); });

}  // namespace
