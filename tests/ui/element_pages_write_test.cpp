// Editing on the analog parameter and alarm pages reaches the controller: the running
// main dialog connects to the simulator over loopback TCP through the real transport
// library, the pages edit the connected controller's image, and the whole configuration
// is written.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "config/dlg_main_config.h"
#include "config/list_pages.h"
#include "core/element_pages_fixture.h"
#include "elements/dlg_alarm_delta_properties.h"
#include "elements/dlg_ext_param_properties.h"
#include "main_dialog_rig.h"
#include "rm740_device.h"
#include "common/messages.h"

namespace {

using namespace element_pages_test;
using main_dialog_rig::TransportBuilt;

class ElementPagesWrite : public ::testing::TestWithParam<bool>, public main_dialog_rig::Rm740DialogRig {
 protected:
  sim::Rm740Device device{sim.device(), main_dialog_rig::ControllerIdentity(GetParam())};

  void SetUp() override {
    PrepareProfile();
    device.LoadConfigImage(Copy(MakeImage()));
    port = sim.StartTcp();
    InstallRm740TreeRoot();
    ASSERT_NO_FATAL_FAILURE(BuildRm740());
  }
  void TearDown() override { CloseDialog(); }

  template <class P>
  P* Open(int index, int templateId) {
    auto* page = OpenElementPage<P>(index, templateId);
    EXPECT_NE(page, nullptr);
    return page;
  }
};

TEST_P(ElementPagesWrite, EditsOnThePagesReachTheController) {
  if (!TransportBuilt()) GTEST_SKIP() << "transport library not built";
  ASSERT_NO_FATAL_FAILURE(ConnectFromToolbar(30000));
  ConfigImage& img = root->Operation().config;

  // Temperature: module 2, its resistance input R 2, sensor type "Cu50 W=1.426", limits.
  auto* temp = Open<CDlgExtParamPropertiesRm740>(kTemp, IDD_EXT_PARAM_PROPERTIES);
  ASSERT_NE(temp, nullptr);
  QWidget* t = temp->SubPage();
  Choose(Control<QComboBox>(t, 1023), "Модуль №2");
  Choose(Control<QComboBox>(t, 1024), "R 2 (I 3,4)");
  Choose(Control<QComboBox>(t, 1026), "Cu50 W=1.426");
  Type(Control<QLineEdit>(t, 1112), "95.5");
  Type(Control<QLineEdit>(t, 1113), "-10");
  Type(Control<QLineEdit>(t, 1104), "1.5");
  // Flow: input F 2 of module 1 and its pulse weight.
  auto* flow = Open<CDlgExtParamPropertiesRm740>(kFlow, IDD_EXT_PARAM_PROPERTIES);
  ASSERT_NE(flow, nullptr);
  QWidget* g = flow->SubPage();
  Choose(Control<QComboBox>(g, 1024), "F 2");
  Type(Control<QLineEdit>(g, 1029), "3.75");
  // Alarm: the I/O module at 4, its output 5.
  auto* alarm = Open<CDlgAlarmProperties_RM740>(0, IDD_ALARM_PROPERTIES);
  ASSERT_NE(alarm, nullptr);
  Choose(Control<QComboBox>(alarm, 1006), "Ввод/вывод №4");
  Choose(Control<QComboBox>(alarm, 1023), "Выход 05 (№15)");
  ASSERT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];

  // What the pages wrote.
  EXPECT_EQ(GetAnField(img.constFlash.anParams[kTemp].measure, anmeasure::Link1), 26u);
  EXPECT_EQ(img.config.channelSensor[26], 0x80 | (5 << 3));
  EXPECT_EQ(img.config.channelSensor[0], kChannelSensorFree);
  EXPECT_FLOAT_EQ(img.config.anParamLimits[kTemp].alarmHigh, 95.5f);
  EXPECT_FLOAT_EQ(img.config.anParamLimits[kTemp].alarmLow, -10.0f);
  EXPECT_EQ(img.config.anParamLimits[kTemp].lowConfirmTime, 15);
  EXPECT_EQ(GetAnField(img.constFlash.anParams[kFlow].measure, anmeasure::Link1), 1u);
  EXPECT_EQ(img.config.pulseChannels[0].method, 0);
  EXPECT_EQ(img.config.pulseChannels[1].method, 2);
  EXPECT_FLOAT_EQ(img.config.pulseChannels[1].pulseWeight, 3.75f);
  EXPECT_EQ(alarmword::Get(img.constFlash.alarms[0].word, alarmword::Module), 3u);
  EXPECT_EQ(alarmword::Get(img.constFlash.alarms[0].word, alarmword::Output), 4u);

  // The whole configuration is written.
  boxes.Clear();
  ASSERT_EQ(root->Operation().StartWriteConfiguration(), 1) << FirstBox();
  // The result text follows the worker's end by a timer: wait for it.
  ASSERT_TRUE(WaitDone(60000)) << Result().toStdString() << FirstBox();
  const std::vector<uint8_t> held = device.ConfigImage();
  const uint8_t* mine = Bytes(img);
  EXPECT_EQ(std::memcmp(held.data() + kConfigAreaOffset, mine + kConfigAreaOffset, kConfigAreaSize), 0);
  EXPECT_EQ(std::memcmp(held.data() + kConstFlashOffset, mine + kConstFlashOffset, kConstFlashSize), 0);
  // The controller holds the edits themselves.
  const ConfigImage& h = *reinterpret_cast<const ConfigImage*>(held.data());
  EXPECT_EQ(h.config.channelSensor[26], 0x80 | (5 << 3));
  EXPECT_FLOAT_EQ(h.config.pulseChannels[1].pulseWeight, 3.75f);
  EXPECT_EQ(alarmword::Get(h.constFlash.alarms[0].word, alarmword::Output), 4u);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ElementPagesWrite, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "BigEndian" : "LittleEndian"; });

}  // namespace

namespace {

// Deletion from each page through the controller's tree root.
class ElementPagesDelete : public ElementPagesWrite {
 protected:
  // Serves the event loop, deferred deletions included, until the page is gone.
  static bool WaitGone(const QPointer<QWidget>& page) {
    return WaitFor([&] { return page.isNull(); }, 5000,
                   [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); });
  }
};

TEST_P(ElementPagesDelete, AnalogParameterAskedByTheTreeRoot) {
  ConfigImage& img = root->Operation().config;
  img = MakeImage();
  auto* page = Open<CDlgExtParamPropertiesRm740>(kPress, IDD_EXT_PARAM_PROPERTIES);
  ASSERT_NE(page, nullptr);
  QPointer<QWidget> guard(page);
  QPushButton* del = Control<QPushButton>(page->SubPage(), 1108);
  ASSERT_NE(del, nullptr);
  const std::vector<uint8_t> before = Copy(img);
  boxes.Script({platform::Answer::Cancel});
  del->click();
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Удалить параметр?");
  EXPECT_EQ(boxes.Boxes()[0].title, "Подтверждение удаления");
  EXPECT_EQ(Copy(img), before);
  EXPECT_FALSE(guard.isNull());
  boxes.Clear();
  boxes.Script({platform::Answer::Ok});
  del->click();
  EXPECT_TRUE(WaitGone(guard));
  const uint8_t* b = Bytes(img);
  EXPECT_EQ(CountUsedAnalogParams(b), 4);
  EXPECT_EQ(GetAnalogParamName(b, 1, false), "dP");  // packed into the freed slot
  // The delta's link to the second temperature follows it from slot 4 to slot 3.
  EXPECT_EQ(DeltaParam1(DeltaAt(b, 0)), 0);
  EXPECT_EQ(DeltaParam2(DeltaAt(b, 0)), 3);
}

TEST_P(ElementPagesDelete, AlarmAndDeltaAskThemselves) {
  ConfigImage& img = root->Operation().config;
  img = MakeImage();
  struct Case {
    bool alarm;
    const char* question;
  };
  for (const Case c : {Case{true, "Удалить сигнализацию?"}, Case{false, "Удалить дельту?"}}) {
    CDlgParentWithMyProperty* page =
        c.alarm ? static_cast<CDlgParentWithMyProperty*>(Open<CDlgAlarmProperties_RM740>(0, IDD_ALARM_PROPERTIES))
                : Open<CDlgDeltaProperties_RM740>(0, IDD_DELTA_PROPERTIES);
    ASSERT_NE(page, nullptr);
    QPointer<QWidget> guard(page);
    boxes.Clear();
    boxes.Script({platform::Answer::Ok});
    Control<QPushButton>(page, 1108)->click();
    ASSERT_EQ(boxes.Count(), 1u) << c.question;
    EXPECT_EQ(boxes.Boxes()[0].text, c.question);
    EXPECT_TRUE(WaitGone(guard)) << c.question;
    if (c.alarm) {
      EXPECT_FALSE(IsAlarmUsed(Bytes(img), 0));
    } else {
      EXPECT_FALSE(IsDeltaUsed(Bytes(img), 0));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Host, ElementPagesDelete, ::testing::Values(false));

}  // namespace

namespace {

TEST_P(ElementPagesDelete, TheListLosesTheRowOfTheDeletedParameter) {
  ConfigImage& img = root->Operation().config;
  img = MakeImage();
  root->Operation().ApplyImage(Bytes(img), true);  // the element pages are built again
  // The analog parameter list, shown (its window, and with it its element pages).
  auto shownList = [&]() -> CDlgRM740ConfigList* {
    auto* container = root->childPages.empty() ? nullptr : dynamic_cast<CDlgRM740MainConfig*>(root->childPages[0]);
    if (!container) return nullptr;
    for (int row = 0; row < kConfigSectionCount; ++row) {
      auto* l = dynamic_cast<CDlgRM740ConfigList*>(container->SectionPage(row));
      if (l && l->Kind() == ElementKind::AnalogParam) {
        dlg->SelectPage(l);
        return l;
      }
    }
    return nullptr;
  };
  QPointer<CDlgRM740ConfigList> list = shownList();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(WaitFor([&] { return list && list->List()->rowCount() == 5; }, 5000));
  auto* page = dynamic_cast<CDlgExtParamPropertiesRm740*>(list->PageOfRow(kPress));
  ASSERT_NE(page, nullptr);  // the list opens this page class for every used slot
  dlg->SelectPage(page);
  QPointer<QWidget> guard(page);
  boxes.Script({platform::Answer::Ok});
  Control<QPushButton>(page->SubPage(), 1108)->click();
  EXPECT_TRUE(WaitGone(guard));
  // The pages are built again from the packed image: four rows, four pages.
  list = shownList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(WaitFor([&] { return list && list->List()->rowCount() == 4; }, 5000));
  ASSERT_TRUE(list);
  for (int row = 0; row < 4; ++row) EXPECT_NE(dynamic_cast<CDlgExtParamPropertiesRm740*>(list->PageOfRow(row)), nullptr);
  EXPECT_EQ(CountUsedAnalogParams(Bytes(img)), 4);
  EXPECT_EQ(DeltaParam2(DeltaAt(Bytes(img), 0)), 3);
}

}  // namespace
