// The main road of the configuration tree as a user walks it: a configuration file with
// elements of every kind is loaded into the simulated controller, the root page's connect
// button reads it, the container and its list pages show it, elements are added on the
// list pages and completed on their own pages, the requisites, the system page and a
// constant are edited, and "Записать всю конфигурацию" writes what passes validation.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "config/add_element_dialogs.h"
#include "config/dlg_basa_const.h"
#include "config/dlg_essential.h"
#include "config/dlg_main_config.h"
#include "config/dlg_system.h"
#include "config/element_page_classes.h"
#include "config/list_model.h"
#include "config/list_pages.h"
#include "core/element_pages_fixture.h"
#include "device/alarm_records.h"
#include "device/analog_param_records.h"
#include "device/config_file.h"
#include "device/validation.h"
#include "device/pump_records.h"
#include "device/record_bits.h"
#include "device/regulator_records.h"
#include "device/sensdp_records.h"
#include "elements/dlg_alarm_delta_properties.h"
#include "elements/dlg_ext_param_properties.h"
#include "elements/dlg_nasos_gr_properties.h"
#include "elements/dlg_nasos_settings.h"
#include "elements/dlg_regul_properties.h"
#include "elements/dlg_sensdp_properties.h"
#include "service_rig.h"

namespace {

using listmodel::ListKind;
using service_rig::ServiceRig;

QString U(const char* s) { return QString::fromUtf8(s); }

// The order matters: entry i is compared with row i of the container's section list, with tree
// child i and with SectionPage(i), and the visible number is i + 1. Entries 2 to 6 are the five
// list pages that List() searches.
const char* const kSectionTitles[kConfigSectionCount] = {
    "Реквизиты",       "Система",      "Аналоговые параметры",    "Регуляторы",
    "Насосные группы", "Сигнализации", "Двухпозиционные датчики", "База констант и время антидреб."};

// The list kinds of sections 3 to 7.
const ElementKind kListSections[] = {ElementKind::AnalogParam, ElementKind::Regulator, ElementKind::PumpGroup,
                                     ElementKind::Alarm, ElementKind::SensDp};


// The element page fixture's modules and parameters, an alarm and a delta, with two
// regulators, a pump group and two sensors on the measuring modules at 2 and 3, all
// complete; the elements added later take the I/O module at 4.
ConfigImage FileImage() {
  // Starts from the shared fixture image and appends to it, so each new record is found as the
  // last used one, at count - 1, right after its AddElement.
  ConfigImage image = element_pages_test::MakeImage();
  uint8_t* img = Bytes(image);
  for (int d : {3, 4}) {
    const int r = listmodel::AddElement(img, {ElementKind::Regulator}, d, 0, nullptr);
    EXPECT_GE(r, 0);
    RegulatorConfigRecord& rec = *RegulatorConfigAt(img, CountUsedRegulators(img) - 1);
    // k counts the regulators from zero and gives each its own pair of outputs: the first takes 0
    // and 1, the second 2 and 3, so the two never share an output.
    const uint32_t k = uint32_t(CountUsedRegulators(img)) - 1;
    // The stored module is one less than the number shown to the user: 1 means the module at 2,
    // and the pump group's 2 below means the module at 3.
    SetField(rec, regul::Module, 1);
    SetField(rec, regul::OpenOutput, 2 * k);
    SetField(rec, regul::CloseOutput, 2 * k + 1);
  }
  EXPECT_GE(listmodel::AddElement(img, {ElementKind::PumpGroup}, 0, 0, nullptr), 0);
  PumpRecord& pump = *PumpRecordAt(img, 0);
  SetField(pump, pump::Module, 2);
  SetField(pump, pump::OnOffOutput, 0);
  SetField(pump, pump::OutputMore, 1);
  SetField(pump, pump::OutputLess, 2);
  // d is used twice, as the argument of AddElement and as the sensor's input, so the two sensors
  // sit on inputs 4 and 5 of the same module.
  for (int d : {4, 5}) {
    EXPECT_GE(listmodel::AddElement(img, {ElementKind::SensDp}, d, 0, nullptr), 0);
    SensDpRecord& s = *SensDpAt(img, CountUsedSensDp(img) - 1);
    SetField(s, sensdp::Module, 1);
    SetField(s, sensdp::Input, uint32_t(d));
    SetField(s, sensdp::Reaction, 0);
  }
  // Packing comes after the last field is set, so the returned image is packed with all the
  // additions in it.
  PackImage(img);
  return image;
}

int UsedCount(const uint8_t* img, ElementKind k) {
  int used = 0;
  // Walks every slot rather than stopping at the first free one, so gaps between used slots do not
  // shorten the count; IsUsed adds 0 or 1.
  for (int i = 0; i < listmodel::SlotCount(img, {k}); ++i) used += listmodel::IsUsed(img, {k}, i);
  return used;
}

// The element page class registered for the kind.
bool OfItsClass(CDlgParentWithMyProperty* page, ElementKind k) {
  // A dynamic_cast of a null page gives null, so a missing page counts as the wrong class. Kinds
  // without a list page fall to the default and fail too.
  switch (k) {
    case ElementKind::AnalogParam: return dynamic_cast<CDlgExtParamPropertiesRm740*>(page) != nullptr;
    case ElementKind::Regulator: return dynamic_cast<CDlgRegulProperties_RM740*>(page) != nullptr;
    case ElementKind::PumpGroup: return dynamic_cast<CDlgNasosGrProperties_RM740*>(page) != nullptr;
    case ElementKind::Alarm: return dynamic_cast<CDlgAlarmProperties_RM740*>(page) != nullptr;
    case ElementKind::SensDp: return dynamic_cast<CDlgSensDpProperties_RM740*>(page) != nullptr;
    default: return false;
  }
}

// Picks the row whose text is `text`, as a user does.
void Pick(QWidget* page, int id, const char* text) {
  // A failed ASSERT leaves only this helper, not the calling test; the test goes on with the
  // failure recorded.
  ASSERT_NE(page, nullptr);
  // The combo is looked up by its object name, which is the control id written as a decimal
  // number, anywhere below the given widget.
  QComboBox* c = page->findChild<QComboBox*>(QString::number(id));
  ASSERT_NE(c, nullptr) << id;
  const int row = c->findText(U(text));
  // The rows are gathered only for the failure message, so a text that is not offered is reported
  // next to what the combo did offer.
  QStringList rows;
  for (int i = 0; i < c->count(); ++i) rows << c->itemText(i);
  ASSERT_GE(row, 0) << id << " " << text << ": " << rows.join('|').toStdString();
  c->setCurrentIndex(row);
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
  // emitted by hand; otherwise handlers connected to it would not run.
  emit c->activated(row);
}

// Runs the whole walk once per byte order of the simulated controller. The helpers look pages up
// anew on each call instead of keeping pointers, and give null when there is nothing to find.
struct ConfigMainRoad : ServiceRig, ::testing::WithParamInterface<bool> {
  CDlgRM740MainConfig* Container() const {
    for (CMyProperty* p : root->childPages)
      if (auto* c = dynamic_cast<CDlgRM740MainConfig*>(p)) return c;
    return nullptr;
  }
  CDlgRM740ConfigList* List(ElementKind k) const {
    if (!Container()) return nullptr;
    // Indexes 2 to 6 are sections 3 to 7; the kind is asked of the page itself, so the order of
    // the lists among these sections does not matter here.
    for (int i = 2; i < 7; ++i)
      if (auto* l = dynamic_cast<CDlgRM740ConfigList*>(Container()->SectionPage(i)); l && l->Kind() == k) return l;
    return nullptr;
  }
  // Points into the program's live image, not a copy, so an edit made on a page can be seen
  // through it at once.
  uint8_t* Img() const { return Bytes(root->Operation().config); }
  QTreeWidgetItem* ItemOf(CDlgParentWithMyProperty* page) const { return dlg->ItemWidget(dlg->FindTreeItem(page)); }

  // Adds the designation through the list's add dialog; the new page is shown.
  CDlgParentWithMyProperty* Add(ElementKind k, const std::string& designation) {
    CDlgRM740ConfigList* list = List(k);
    EXPECT_NE(list, nullptr);
    if (!list) return nullptr;
    const int rows = list->List()->rowCount();
    bool offered = false;
    // The answer to the dialog is set up before the button is clicked, because a modal dialog
    // holds the click until it is closed. If the designation is not in the combo, the row is -1
    // and offered stays false, as it does when no dialog opens.
    connect_driver::OnNextModal<CDlgAddElement>([&](CDlgAddElement* d) {
      const int row = d->DesignationCombo()->findText(QString::fromStdString(designation));
      offered = row >= 0;
      d->DesignationCombo()->setCurrentIndex(row);
      d->OkButton()->click();
    });
    dlg->SelectPage(list);
    list->AddButton()->click();
    EXPECT_TRUE(offered) << designation;
    // The list page is looked up again after the addition, so the checks below do not rest on the
    // pointer taken before it.
    list = List(k);
    EXPECT_EQ(list->List()->rowCount(), rows + 1) << designation;
    // The new element is expected as the last row: with 2 rows before, it is row 2 of 3. Any other
    // count returns null, which the callers assert on; ASSERT cannot be used here because the
    // function returns a value.
    if (list->List()->rowCount() != rows + 1) return nullptr;
    CDlgParentWithMyProperty* page = list->PageOfRow(rows);
    EXPECT_EQ(dlg->CurrentPage(), page) << designation;
    return page;
  }
};

INSTANTIATE_TEST_SUITE_P(ByteOrder, ConfigMainRoad, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

TEST_P(ConfigMainRoad, FileElementsListedAddedEditedAndWrittenByteForByte) {
  // 1. The file, loaded into the controller; the connect button reads it.
  ConfigImage file = FileImage();
  // Validation runs on the image before it is written to the file, since it may change the image:
  // it pads the name with blanks, and the file must carry that form.
  ASSERT_EQ(ValidateConfiguration(Bytes(file), nullptr, nullptr), 1);
  const std::string path = folder.path() + "/boiler.rm740glvbin";
  ConfigFileHeader header = MakeConfigFileHeader(kRm740DeviceType);
  ASSERT_TRUE(WriteConfigFile(path, header, Bytes(file)));
  configFile = path;
  // The byte order and the file path are set before Connect, which is the step that makes use of
  // them.
  identity.big_endian = GetParam();
  RegisterElementPages();
  Connect();
  // A fatal failure or a skip inside Connect ends only Connect, so the test has to look for it and
  // stop by itself.
  if (HasFatalFailure() || IsSkipped()) return;

  // 2. The container, its sections in the tree, every element with its row and item.
  CDlgRM740MainConfig* c = Container();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->SectionList()->rowCount(), kConfigSectionCount);
  QTreeWidgetItem* containerItem = ItemOf(c);
  ASSERT_NE(containerItem, nullptr);
  ASSERT_EQ(containerItem->childCount(), kConfigSectionCount);
  for (int i = 0; i < kConfigSectionCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c->SectionList()->item(i, 0)->text(), QString::number(i + 1));
    EXPECT_EQ(c->SectionList()->item(i, 1)->text(), U(kSectionTitles[i]));
    ASSERT_NE(c->SectionPage(i), nullptr);
    EXPECT_EQ(ItemOf(c->SectionPage(i)), containerItem->child(i));
    EXPECT_EQ(containerItem->child(i)->text(0), U(kSectionTitles[i]));
  }
  for (ElementKind k : kListSections) {
    SCOPED_TRACE(int(k));
    CDlgRM740ConfigList* list = List(k);
    ASSERT_NE(list, nullptr);
    const int used = UsedCount(Img(), k);
    // The minimum keeps the loop below from passing on an empty list: one pump group and one
    // alarm, two of each other kind.
    EXPECT_GE(used, k == ElementKind::PumpGroup || k == ElementKind::Alarm ? 1 : 2);
    ASSERT_EQ(list->List()->rowCount(), used);
    QTreeWidgetItem* listItem = ItemOf(list);
    ASSERT_NE(listItem, nullptr);
    ASSERT_EQ(listItem->childCount(), used);
    // Ties three views together for each row: the list row, its page and the tree item at the same
    // position. The name is looked up by the page's slot index, not by the row.
    for (int row = 0; row < used; ++row) {
      CDlgParentWithMyProperty* page = list->PageOfRow(row);
      ASSERT_NE(page, nullptr);
      EXPECT_TRUE(OfItsClass(page, k)) << row;
      EXPECT_EQ(ItemOf(page), listItem->child(row));
      const std::string name = listmodel::DisplayName(Img(), {k}, page->pageProperty.index);
      EXPECT_EQ(list->List()->item(row, 1)->text().toStdString(), name);
    }
  }
  {
    // What was read is the controller's, except the name: validation padded it with
    // blanks, and the requisites page trims them.
    const size_t nameAt = offsetof(ConfigImage, config) + offsetof(ConfigArea, requisites);
    const std::vector<uint8_t> held = device->ConfigImage();
    for (size_t i = 0; i < held.size(); ++i)
      if (held[i] != Img()[i] && (i < nameAt || i >= nameAt + 16)) {
        ADD_FAILURE() << "read differs at " << i << ": " << int(held[i]) << " " << int(Img()[i]);
        break;
      }
  }

  // 3. Added on the list pages and completed on their pages.
  const int parameters = CountUsedAnalogParams(Img());
  auto* tvk = dynamic_cast<CDlgExtParamPropertiesRm740*>(Add(ElementKind::AnalogParam, "Твк"));
  ASSERT_NE(tvk, nullptr);
  const int n = tvk->pageProperty.index;
  EXPECT_EQ(n, parameters);
  // The record is checked before any Pick, so these are the values an added parameter starts with.
  // Its kind must be the table's entry for designation 6.
  const AnalogParamRecord& r = AnalogParamAt(Img(), n);
  EXPECT_EQ(GetAnField(r.flags, anflags::Designation), 6u);
  EXPECT_EQ(GetAnField(r.flags, anflags::Kind), uint32_t(AnParamKinds[6]));
  EXPECT_EQ(GetAnField(r.flags, anflags::Ordinal), uint32_t(parameters));
  EXPECT_EQ(GetAnalogParamName(Img(), n, false), "Твк");
  EXPECT_EQ(GetAnField(r.measure, anmeasure::Method), 2u);
  EXPECT_EQ(GetAnField(r.measure, anmeasure::Link1), 255u);
  EXPECT_EQ(GetAnField(r.measure, anmeasure::Link2), 255u);
  // The combos are searched in the sub page. Each Pick sees only the rows offered at that moment,
  // so the module is picked first and its input after it.
  Pick(tvk->SubPage(), 1023, "Модуль №2");
  Pick(tvk->SubPage(), 1024, "R 2 (I 3,4)");
  Pick(tvk->SubPage(), 1026, "Cu50 W=1.426");

  auto* alarm = Add(ElementKind::Alarm, "ПС");
  ASSERT_NE(alarm, nullptr);
  // The elements added from here on share module 4 but not its channels: the alarm takes output
  // 06, the regulator 01 and 02, the pump 07 and the sensor input 08.
  Pick(alarm, 1006, "Ввод/вывод №4");
  Pick(alarm, 1023, "Выход 06 (№16)");

  auto* regulator = Add(ElementKind::Regulator, std::string(RegulDesignations[0]));
  ASSERT_NE(regulator, nullptr);
  Pick(regulator, 1006, "Ввод/вывод №4");
  Pick(regulator, 1013, "Выход 01 (№11)");
  Pick(regulator, 1014, "Выход 02 (№12)");

  auto* group = dynamic_cast<CDlgNasosGrProperties_RM740*>(Add(ElementKind::PumpGroup, std::string(NasosGroupDesignations[1])));
  ASSERT_NE(group, nullptr);
  QWidget* pumpTab = nullptr;
  // Takes the first slot that has a tab, as not every slot need have one; the assertion after the
  // loop covers a group with none.
  for (int k = 0; k < kPumpSlots && !pumpTab; ++k) pumpTab = group->PumpTab(k);
  ASSERT_NE(pumpTab, nullptr);
  Pick(pumpTab, 1006, "Ввод/вывод №4");
  Pick(pumpTab, 1017, "Выход 07 (№17)");

  auto* sensor = Add(ElementKind::SensDp, std::string(SensDpDesignations[13]));
  ASSERT_NE(sensor, nullptr);
  Pick(sensor, 1006, "Ввод/вывод №4");
  Pick(sensor, 1023, "Вход 08 (№08)");

  // 4. The requisites, a schedule entry and a constant.
  auto* requisites = dynamic_cast<CDlgRM740EssentialElements*>(c->SectionPage(0));
  ASSERT_NE(requisites, nullptr);
  dlg->SelectPage(requisites);
  Type(requisites->NameEdit(), "Boiler-7");
  Type(requisites->AddressEdit(), "23");
  auto* system = dynamic_cast<CDlgRM740System*>(c->SectionPage(1));
  ASSERT_NE(system, nullptr);
  dlg->SelectPage(system);
  // The day tab and the row are chosen before the combos, since they decide which entry is edited:
  // tab 4 and row 3 lead to weekSchedule[4][3], whose three values are checked below.
  system->DayTabs()->setCurrentIndex(4);
  system->Schedule()->setCurrentCell(3, 1);
  Choose(system->Combo(1189), 7);
  Choose(system->Combo(1190), 18);
  Choose(system->Combo(1191), 2);
  auto* constants = dynamic_cast<CDlgRM740BasaConst*>(c->SectionPage(7));
  ASSERT_NE(constants, nullptr);
  dlg->SelectPage(constants);
  constants->ConstantList()->setCurrentCell(0, 0);
  Type(constants->ConstantEdit(), "4.7");
  EXPECT_EQ(std::string(root->Operation().config.config.requisites.name), "Boiler-7");
  // The unary plus makes a promoted copy, so gtest compares and prints a plain number instead of
  // binding to the field itself.
  EXPECT_EQ(+root->Operation().config.config.requisites.networkAddress, 23);
  EXPECT_EQ(root->Operation().config.config.weekSchedule[4][3][0], 7);
  EXPECT_EQ(root->Operation().config.config.weekSchedule[4][3][1], 18);
  EXPECT_EQ(root->Operation().config.config.weekSchedule[4][3][2], 2);
  // Constants are held in tenths: the typed 4.7 is stored as 47.
  EXPECT_EQ(+root->Operation().config.config.baseConstants[0], 47);
  // Covers every edit so far: none of the additions or typed values may have raised a message box.
  EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");

  // 5. The container's write passes validation and ends well.
  dlg->SelectPage(c);
  Idle();
  QPushButton* write = c->Button(IDC_WRITE_CONFIGURATION);
  ASSERT_TRUE(write->isEnabled());
  boxes.Clear();
  write->click();
  // Looked at right after the click, before the wait, so a message raised by the click is reported
  // by its own text and not as a wait that ran out.
  EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts().back() : "");
  ASSERT_TRUE(WaitDone(60000)) << Result().toStdString() << " " << (boxes.Count() ? boxes.Texts().back() : "");

  // 6. The controller holds the program's image.
  const std::vector<uint8_t> written = device->ConfigImage();
  // Only the configuration area and the constants area are compared byte for byte, each at the
  // same offset in both images.
  EXPECT_EQ(std::memcmp(written.data() + kConfigAreaOffset, Img() + kConfigAreaOffset, kConfigAreaSize), 0);
  EXPECT_EQ(std::memcmp(written.data() + kConstFlashOffset, Img() + kConstFlashOffset, kConstFlashSize), 0);
  EXPECT_EQ(CountUsedAnalogParams(written.data()), parameters + 1);
  EXPECT_EQ(GetAnalogParamName(written.data(), n, false), "Твк");
  // The counts are the file's plus one added: 2 + 1 regulators, 1 + 1 pump groups, 2 + 1 sensors.
  // The added alarm is looked for in slot 1, after the file's own.
  EXPECT_EQ(CountUsedRegulators(written.data()), 3);
  EXPECT_EQ(CountUsedPumpGroups(written.data()), 2);
  EXPECT_EQ(CountUsedSensDp(written.data()), 3);
  EXPECT_TRUE(IsAlarmUsed(written.data(), 1));
}

}  // namespace
