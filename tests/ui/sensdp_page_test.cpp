// The two-position sensor page on the offscreen platform, over a crafted image.
#include "number_field_check.h"
#include "regul_sensdp_fixture.h"

namespace {

using namespace regul_test;

// The tests share one scheme: descriptors are written straight into the fixture's image, the page
// is opened on a sensor index, its controls are driven by numeric id, and the stored fields are
// read back from that same image.
struct SensDpPage : PagesFixture {};

// A used pump group of designation d with number k.
void MakePumpGroup(uint8_t* img, int g, uint32_t designation, uint32_t number) {
  // pg refers into img itself, so the fields set below change the image the page will read.
  PumpGroupDescriptor& pg = *PumpGroupAt(img, g);
  SetField(pg, pgroup::Designation, designation);
  SetField(pg, pgroup::Number, number);
  SetField(pg, pgroup::Law, 8);
  SetField(pg, pgroup::PumpCount, 1);
}

// Opening and refreshing the page must be read-only for a sensor whose settings are valid. The
// whole image is compared, so a stray write to another descriptor fails too.
TEST_F(SensDpPage, FillingLeavesTheImageAsItWas) {
  for (uint32_t d : {0u, 1u, 2u, 3u, 4u, 7u, 9u, 14u}) {
    SCOPED_TRACE(testing::Message() << "designation " << d);
    InitImage(Img());
    AddIoModule(Img());
    MakeSensDp(Img(), 0, d, 0);
    MakeSensDp(Img(), 1, 2, 1);
    // Five bytes are the four letters and the ending zero.
    std::memcpy(Sens(0).name, "Dver", 5);
    // Taken before the page opens, so a write made by opening it is caught as well as one made by
    // Refresh.
    const auto before = Snapshot();
    auto* page = OpenSensDp(0);
    ASSERT_NE(page, nullptr);
    page->Refresh();
    EXPECT_TRUE(Snapshot() == before);
    EXPECT_EQ(Find<QComboBox>(page, 1023)->currentIndex(), 3);
    EXPECT_EQ(Find<QLineEdit>(page, 1068)->text().toStdString(), "2.5");
    EXPECT_EQ(Find<QLineEdit>(page, 1069)->text().toStdString(), "40");
    // Designations 0 and 1 cannot change the filter time or the reaction.
    EXPECT_EQ(Find<QLineEdit>(page, 1068)->isEnabled(), d > 1);
    EXPECT_EQ(Find<QComboBox>(page, 1058)->isEnabled(), d > 1);
    host->RemoveAllPages();
    // Deferred deletions wait for an event loop, which the test does not run. Sending them here
    // destroys widgets queued that way before the next pass rebuilds the image.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Opening the page repairs a link that does not suit the designation. Link 5 on designation 2
// becomes 0x3F, the value for no link, and link 7 on designation 9 becomes 4.
TEST_F(SensDpPage, LinkRepairsByDesignation) {
  MakeSensDp(Img(), 0, 2, 0);
  SetField(Sens(0), sensdp::Link, 5);
  MakeSensDp(Img(), 1, 9, 1);
  SetField(Sens(1), sensdp::Link, 7);
  auto* page = OpenSensDp(0);
  EXPECT_EQ(Find<QComboBox>(page, 1028)->currentIndex(), -1);
  EXPECT_EQ(GetField(Sens(0), sensdp::Link), 0x3Fu);
  EXPECT_TRUE(Find<QComboBox>(page, 1180)->isHidden());
  Choose(Find<QComboBox>(page, 1028), 2);
  EXPECT_EQ(GetField(Sens(0), sensdp::Link), 2u);
  OpenSensDp(1);
  EXPECT_EQ(GetField(Sens(1), sensdp::Link), 4u);
}

TEST_F(SensDpPage, LinksToRegulatorsAndPumpGroups) {
  MakeRegulator(Img(), 0, 0, 6, 0);    // not offered
  MakeRegulator(Img(), 1, 15, 6, 1);   // "PНдр"
  SetField(Reg(1), regul::Number, 2);
  MakePumpGroup(Img(), 0, 5, 1);       // "Мдр"
  MakePumpGroup(Img(), 1, 1, 0);       // not offered
  MakeSensDp(Img(), 0, 4, 0);
  SetField(Sens(0), sensdp::Use, kSensDpUseRegulator);
  SetField(Sens(0), sensdp::Link, 1);
  auto* page = OpenSensDp(0);
  QComboBox* reg = Find<QComboBox>(page, 1180);
  QComboBox* group = Find<QComboBox>(page, 1184);
  QComboBox* use = Find<QComboBox>(page, 1020);
  EXPECT_FALSE(reg->isHidden());
  EXPECT_FALSE(Find<QComboBox>(page, 1028)->isEnabled());
  ASSERT_EQ(reg->count(), 2);
  // The label shows the stored number plus one: Number 2 reads as (3), and the pump group's Number
  // 1 below as (2).
  EXPECT_EQ(reg->itemText(1).toStdString(), GetRegulatorName(Img(), 1, true) + " (3)");
  EXPECT_EQ(reg->currentIndex(), 1);
  EXPECT_TRUE(reg->isEnabled());
  EXPECT_FALSE(group->isEnabled());
  ASSERT_EQ(group->count(), 2);
  EXPECT_EQ(group->itemText(1).toStdString(), GetPumpGroupName(Img(), 0, true) + " (2)");
  // "Насос гр.": the page refills, the link names no offered group.
  SetField(Sens(0), sensdp::Link, 1);
  // Link 1 is set just before, and group 1 is not in the list, so the refill must drop it to 0x3F.
  ChooseText(use, "Насос гр.");
  EXPECT_EQ(GetField(Sens(0), sensdp::Use), kSensDpUsePumpGroup);
  EXPECT_FALSE(reg->isEnabled());
  EXPECT_TRUE(group->isEnabled());
  EXPECT_EQ(group->currentText().toStdString(), "Нет");
  EXPECT_EQ(GetField(Sens(0), sensdp::Link), 0x3Fu);
  Choose(group, 1);
  // The link holds the group's index in the image, not the row: row 1 is group 0. Row 0, "Нет",
  // writes 0x3F.
  EXPECT_EQ(GetField(Sens(0), sensdp::Link), 0u);
  Choose(group, 0);
  EXPECT_EQ(GetField(Sens(0), sensdp::Link), 0x3Fu);
}

TEST_F(SensDpPage, AntiBounceLimits) {
  MakeSensDp(Img(), 0, 2, 0);
  auto* page = OpenSensDp(0);
  QLineEdit* e = Find<QLineEdit>(page, 1069);
  Type(e, "65535");
  EXPECT_EQ(Sens(0).antibounce_time, 65535);
  Keys(e, "1");
  EXPECT_EQ(e->text().toStdString(), "65535");  // a sixth digit is refused
  // The last zero would make 70000, above the 16-bit limit of 65535, so it is refused and 7000
  // stays.
  Type(e, "70000");
  EXPECT_EQ(e->text().toStdString(), "7000");
  EXPECT_EQ(Sens(0).antibounce_time, 7000);
  Type(e, "1a2");
  EXPECT_EQ(e->text().toStdString(), "12");
  EXPECT_EQ(Sens(0).antibounce_time, 12);
}

TEST_F(SensDpPage, FilterTimeKeepsOneDecimal) {
  MakeSensDp(Img(), 0, 2, 0);
  auto* page = OpenSensDp(0);
  QLineEdit* e = Find<QLineEdit>(page, 1068);
  // Extra decimals are cut, not rounded: 1.25 is stored as 12 tenths, and 0.06 as 0 rather than 1.
  Type(e, "1.25");
  EXPECT_EQ(e->text().toStdString(), "1.2");  // tenths: one decimal
  EXPECT_EQ(Sens(0).filter_time, 12);
  Type(e, "0.06");
  EXPECT_EQ(e->text().toStdString(), "0.0");
  EXPECT_EQ(Sens(0).filter_time, 0);
  number_field::Check(e, ui::kTenthsU16, [&] { return int32_t(Sens(0).filter_time); }, number_field::kTenths, "tф");
}

TEST_F(SensDpPage, ModuleAndInputWithTheInUseCheck) {
  auto& image = *reinterpret_cast<ConfigImage*>(Img());
  image.extDeviceList[3] = 0x0A11;  // measuring module at address 3: field 2
  // Six inputs and one leading entry give the 7 rows expected at the end.
  image.physChannels.discrete[2].inputCount = 6;
  MakeSensDp(Img(), 0, 2, 0);
  MakeSensDp(Img(), 1, 3, 1);
  SetField(Sens(1), sensdp::Input, 5);
  auto* page = OpenSensDp(0);
  QComboBox* input = Find<QComboBox>(page, 1023);
  // A refused choice leaves the field at 36 with no row current; it does not take the other
  // sensor's input.
  Choose(input, 6);  // input 5: sensor 1's
  EXPECT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(GetField(Sens(0), sensdp::Input), 36u);
  EXPECT_EQ(input->currentIndex(), -1);
  // Row n stores input n - 1, so row 5 writes 4.
  Choose(input, 5);
  EXPECT_EQ(GetField(Sens(0), sensdp::Input), 4u);
  // An input belongs to its module, so changing the module drops the chosen input back to 36.
  ChooseText(Find<QComboBox>(page, 1006), "Модуль №3");
  EXPECT_EQ(GetField(Sens(0), sensdp::Module), 2u);
  EXPECT_EQ(GetField(Sens(0), sensdp::Input), 36u);
  EXPECT_EQ(input->count(), 7);
  EXPECT_EQ(input->currentIndex(), -1);
}

TEST_F(SensDpPage, NameAndTreeItem) {
  MakeSensDp(Img(), 0, 2, 0);
  auto* page = OpenSensDp(0);
  Type(Find<QLineEdit>(page, 1101), "Дверь12");
  // Seven letters fill the name, so the eighth character is refused.
  Keys(Find<QLineEdit>(page, 1101), "3");
  EXPECT_EQ(element::ReadName(Sens(0).name, 8), "Дверь12");
  EXPECT_EQ(TreeText(page), "Дверь12 (Нгз)");
}

TEST_F(SensDpPage, CancelAndOkOnDelete) {
  MakeSensDp(Img(), 3, 2, 0);
  auto* page = OpenSensDp(3);
  // Taken after opening, because opening may itself repair fields, as LinkRepairsByDesignation
  // shows.
  const auto before = Snapshot();
  boxes.Script({platform::Answer::Cancel});
  Find<QPushButton>(page, 1108)->click();
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "Удалить двухпоз. датчик?");
  EXPECT_EQ(boxes.Boxes()[0].title, "Подтверждение удаления");
  EXPECT_TRUE(host->requests.empty());
  EXPECT_TRUE(Snapshot() == before);
  boxes.Script({platform::Answer::Ok});
  Find<QPushButton>(page, 1108)->click();
  // The page does not erase the sensor itself. After Ok it hands the host a request with the
  // sensor's index.
  ASSERT_EQ(host->requests.size(), 1u);
  EXPECT_EQ(host->requests[0].msg, UM_DELETE_SENSDP);
  EXPECT_EQ(host->requests[0].index, 3);
  EXPECT_EQ(host->requests[0].page, page);
}

}  // namespace
