// The pump group settings tab and the pump tabs: what the user's choices store.
#include "device/pump_records.h"
#include "element_fixture.h"
#include "number_field_check.h"
#include "elements/dlg_nasos_gr_properties.h"
#include "platform/text1251.h"
#include "ui/setting_slots.h"

using namespace element_test;

namespace {

// The page under test works on the fixture's own image through a plain pointer, so the tests check
// what a choice stored by reading the records in that image directly. The usual order is: add
// groups to the image, set the fields of interest, Open(), then act on the controls; what a test
// sets before Open() is what the page loads into its controls.
struct PumpTabsTest : ::testing::Test {
  testing_support::MessageRecorder boxes;
  ConfigImage image{};
  Host host;
  CDlgNasosGrProperties_RM740* page = nullptr;

  void SetUp() override {
    platform::UiDispatcher::Instance().SetUiThread();
    CraftImage(image);
    ASSERT_TRUE(host.Create());
  }
  // Pages go first and their deferred deletions are run here, while the host and the image they
  // point to still exist.
  void TearDown() override {
    host.RemoveAllPages();
    DeleteDeferred();
  }
  uint8_t* Img() { return Bytes(image); }
  // g is the group's zero-based slot. The dynamic_cast gives null if the host made a page of
  // another class. The ASSERTs here leave only this helper, not the calling test.
  void Open(int g) {
    PageProperty p;
    p.owner = &host;
    p.image = &image;
    p.index = uint8_t(g);
    page = dynamic_cast<CDlgNasosGrProperties_RM740*>(host.InsertNewPage(
        1, TVI_LAST, p, CDlgNasosGrProperties_RM740::RuntimeClass(), "Группа", IDD_NASOS_GR_PROPERTIES, nullptr));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->HasWindow());
  }
  QWidget* Settings() { return page->SettingsTab(); }
  // Tab 0 is the settings tab, so pump k (zero-based within the group) is on tab k + 1. The tab is
  // brought to the front before its widget is returned, as a user would reach it.
  QWidget* Tab(int k) {
    page->ShowTab(k + 1);
    return page->PumpTab(k);
  }
  PumpGroupDescriptor& Desc(int g) { return *PumpGroupAt(Img(), g); }
  PumpGroupSettings& Set(int g) { return *PumpGroupSettingsAt(Img(), g); }
  // The captions of the eleven law-dependent slots in slot order, with "-" for a disabled one, so
  // one comparison checks both wording and availability. The control ids are not consecutive: slot
  // 2 is 1032.
  QStringList SlotLabels() {
    QStringList l;
    for (int id : {1145, 1146, 1032, 1147, 1148, 1149, 1150, 1151, 1152, 1153, 1154})
      l << (Find<QLabel>(Settings(), id)->isEnabled() ? Find<QLabel>(Settings(), id)->text() : QString("-"));
    return l;
  }
  // i is a slot number from 0 to 10 in the same order as SlotLabels(); it is not range-checked.
  QString SlotText(int i) {
    static const int ids[] = {1134, 1135, 1136, 1137, 1138, 1139, 1140, 1141, 1142, 1143, 1144};
    return Find<QLineEdit>(Settings(), ids[i])->text();
  }
};

// ---- the settings tab ----

TEST_F(PumpTabsTest, TheAggregateTypeChoosesTheLawsAndTheTravelTime) {
  // Group 0 takes pump slots 0 and 1, so group 1 starts at slot 2. Code that mistook a pump's
  // position in its group for its slot would change group 0's pumps and be caught below.
  AddPumpGroup(Img(), 0, 2, 1);
  AddPumpGroup(Img(), 1, 3, 0);
  Open(1);
  QComboBox* law = Find<QComboBox>(Settings(), 1015);
  EXPECT_EQ(Rows(law), (QStringList{U("Имп."), U("ПИД")}));
  EXPECT_EQ(law->currentText(), U("ПИД"));
  EXPECT_TRUE(Find<QLineEdit>(Settings(), 1021)->isEnabled());

  // "Имп." is written into the group and its three pumps (slots 2-4) only.
  const auto before = Copy(image);
  ASSERT_TRUE(Choose(law, U("Имп.")));
  EXPECT_EQ(GetField(Desc(1), pgroup::Law), 7u);
  for (int p = 2; p < 5; ++p) EXPECT_EQ(GetField(*PumpRecordAt(Img(), p), pump::Law), 7u) << p;
  // Each changed byte must lie in group 1's 16-byte descriptor (offsets 14900 to 14915) or in the
  // 28-byte records of pumps 2 to 4 (offsets 13780 to 13863).
  for (size_t at : Diff(before, image)) {
    const bool inDesc = at >= 14884 + 16 && at < 14884 + 32;
    const bool inPumps = at >= 13724 + 28 * 2 && at < 13724 + 28 * 5;
    EXPECT_TRUE(inDesc || inPumps) << at;
  }
  // The pumps' law bits changed and no others.
  for (int p = 2; p < 5; ++p)
    for (int w = 0; w < 7; ++w) {
      // A pump record is seven 32-bit words, and the law is the low five bits of word 1. Those
      // bits are masked out on both sides, so a difference in the rest of the record fails.
      const uint32_t was = LoadU32(before.data(), 13724 + 28 * p + 4 * w);
      const uint32_t now = PumpRecordAt(Img(), p)->w[w];
      EXPECT_EQ(was & ~(w == 1 ? 0x1Fu : 0u), now & ~(w == 1 ? 0x1Fu : 0u)) << p << " " << w;
    }

  // "насос": law 10, the one law listed, the travel time disabled; the pumps keep theirs.
  ASSERT_TRUE(Choose(Find<QComboBox>(Settings(), 1019), U("насос")));
  EXPECT_EQ(GetField(Desc(1), pgroup::AggregateType), 1u);
  EXPECT_EQ(GetField(Desc(1), pgroup::Law), 10u);
  EXPECT_EQ(Rows(law), (QStringList{U("Поз.Кл")}));
  EXPECT_EQ(law->currentText(), U("Поз.Кл"));
  EXPECT_FALSE(Find<QLineEdit>(Settings(), 1021)->isEnabled());
  // Still the 7 from the earlier choice: changing the aggregate type rewrites the group's law but
  // not the one held by each pump.
  EXPECT_EQ(GetField(*PumpRecordAt(Img(), 2), pump::Law), 7u);
  // An empty law selection changes nothing.
  const auto now = Copy(image);
  law->setCurrentIndex(-1);
  // Qt emits activated() only for user interaction, not for setCurrentIndex(), so the signal is
  // sent by hand to reach the page's handler with no row selected.
  emit law->activated(-1);
  EXPECT_EQ(Diff(now, image), std::vector<size_t>{});
}

TEST_F(PumpTabsTest, TheLawDependentSlotsFollowTheSeason) {
  AddPumpGroup(Img(), 0, 1, 0);
  PumpGroupSettings& s = Set(0);
  s.season[0] = {20.5f, 1.25f};
  s.season[1] = {18.0f, 0.5f};
  // Gives 11, 21, ... 81, all different, so the shown text tells which element a slot reads:
  // times[0] appears as "1.1" and times[4] as "5.1".
  for (int i = 0; i < 8; ++i) s.times[i] = uint16_t(10 * (i + 1) + 1);
  s.tuning[0][0] = 1.5f;
  s.tuning[1][0] = 2.5f;
  // Law 7 is the "Имп." row. It is set before Open() so that the page starts with that law's
  // captions.
  SetField(Desc(0), pgroup::Law, 7);
  Open(0);
  const QString none("-");
  EXPECT_EQ(SlotLabels(), (QStringList{U("Уставка:"), U("Зона неч.:"), "t1:", "t2:", "t3:", "t4:", none, none, none,
                                       none, none}));
  EXPECT_EQ(SlotText(0), "20.500");
  EXPECT_EQ(SlotText(2), "1.1");
  // Tab 1 selects season[1]. The set point in slot 0 follows it, while under this law the times in
  // slots 2 to 5 do not depend on the season.
  Find<QTabBar>(Settings(), 1238)->setCurrentIndex(1);
  EXPECT_EQ(SlotText(0), "18.000");
  EXPECT_EQ(SlotText(2), "1.1");  // the same for both seasons

  // The season tab is still at 1, so the new law must at once read the second season's values:
  // times[4] in slot 2 and tuning[1][0] in slot 4.
  ASSERT_TRUE(Choose(Find<QComboBox>(Settings(), 1015), U("ПИД")));
  EXPECT_EQ(SlotLabels(), (QStringList{U("Уставка:"), U("Зона неч.:"), U("t возд.:"), U("Макс.длит.возд.:"),
                                       U("Коэф. усил.:"), U("Дифф.:"), U("Порог:"), none, none, none, none}));
  EXPECT_EQ(SlotText(2), "5.1");  // summer: times[4]
  EXPECT_EQ(SlotText(4), "2.500");
  Find<QTabBar>(Settings(), 1238)->setCurrentIndex(0);
  EXPECT_EQ(SlotText(2), "1.1");
  EXPECT_EQ(SlotText(4), "1.500");
  // Typing into a slot stores its value: a 16-bit tenths slot and a float slot.
  struct Typed {
    const char* typed;
    const char* shown;
    int16_t stored;
  } tenths[] = {{"-2.5", "-2.5", -25}, {"1.25", "1.2", 12}, {"0.07", "0.0", 0}};  // one decimal
  // Back on season tab 0, slot 2 (edit 1136) writes times[0]. The field is unsigned, so a negative
  // value is held as its 16-bit two's complement: "-2.5" becomes -25, stored as 65511. Extra
  // decimals are dropped rather than rounded, so "1.25" stores 12.
  for (const Typed& t : tenths) {
    SCOPED_TRACE(t.typed);
    QLineEdit* e = Find<QLineEdit>(Settings(), 1136);
    Retype(e, t.typed);
    EXPECT_EQ(e->text(), t.shown);
    EXPECT_EQ(s.times[0], uint16_t(t.stored));
  }
  // Edit 1138 is slot 4. 3.125 is exact in binary, so the float can be compared without a
  // tolerance.
  Retype(Find<QLineEdit>(Settings(), 1138), "3.125");
  EXPECT_EQ(s.tuning[0][0], 3.125f);
}

TEST_F(PumpTabsTest, TimeOutsAreBytesAndTheResourceIsCapped) {
  AddPumpGroup(Img(), 0, 1, 0);
  Open(0);
  // offset and size locate the field inside the group's settings record, so the test also pins the
  // record's layout. A character that would take the value past the field's limit is refused:
  // "300" stops at "30", and "65536" at "6553".
  struct Case {
    int id;
    const char* typed;
    const char* shown;
    size_t offset;
    int size;
    uint32_t stored;
  } cases[] = {
      {1126, "300", "30", 5, 1, 30},  {1127, "255", "255", 3, 1, 255}, {1128, "256", "25", 4, 1, 25},
      {1129, "12a", "12", 6, 1, 12},  {1130, "0", "0", 7, 1, 0},        {1132, "999", "99", 2, 1, 99},
      {1125, "65536", "6553", 0, 2, 6553}, {1125, "65535", "65535", 0, 2, 65535},
      {1021, "12.3", "12.3", 80, 2, 123},  {1022, "0.75", "0.7", 82, 2, 7},  // one decimal, as typed
      {1126, "0.5", "05", 5, 1, 5},        {1125, "12.5", "125", 0, 2, 125},  // whole numbers: no point
  };
  // The cases run in turn on one open page, and some edit the same control again, so each must
  // fully replace the text left by the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    QLineEdit* e = Find<QLineEdit>(Settings(), c.id);
    Retype(e, c.typed);
    EXPECT_EQ(e->text(), c.shown);
    const uint8_t* rec = reinterpret_cast<const uint8_t*>(&Set(0));
    EXPECT_EQ(c.size == 1 ? rec[c.offset] : LoadU16(rec, c.offset), c.stored);
  }
  // "300" never stores the low 8 bits (44).
  EXPECT_NE(Set(0).alarm_reset_hours, 44);
}

// Every number edit of the settings tab: typed, shown and stored agree; the whole numbers
// take no point and at most five characters.
TEST_F(PumpTabsTest, SettingsEditsShowWhatTheyStore) {
  AddPumpGroup(Img(), 0, 1, 0);
  PumpGroupSettings& s = Set(0);
  s.deltas[0].low = 0.0625f;  // exact halves of the last decimal: to even, as "%.3f"
  s.deltas[0].high = -2.0625f;
  Open(0);
  EXPECT_EQ(Find<QLineEdit>(Settings(), 1131)->text(), "0.062");
  EXPECT_EQ(Find<QLineEdit>(Settings(), 1133)->text(), "-2.062");
  // Pairs each edit with the byte it must change. The ids do not follow the order of the fields in
  // the record, so a swapped pair would show up here.
  const std::pair<int, uint8_t*> timeouts[] = {{1126, &s.alarm_reset_hours}, {1127, &s.delay_add_pump},
                                               {1128, &s.delay_add_group},   {1129, &s.delay_pressure},
                                               {1130, &s.avr_time},          {1132, &s.delay_main_pump}};
  // The lambda reads the byte through the pointer at each call, so the check compares the edit
  // with what the image holds at that moment.
  for (const auto& [id, field] : timeouts)
    number_field::Check(Find<QLineEdit>(Settings(), id), {1, 0, 255, 5}, [field] { return int32_t(*field); },
                        number_field::kWholeByte, "time-out " + std::to_string(id));
  number_field::Check(Find<QLineEdit>(Settings(), 1125), {1, 0, 65535, 5},
                      [&] { return int32_t(s.resource_hours); }, number_field::kWholeWord, "resource");
  number_field::Check(Find<QLineEdit>(Settings(), 1021), ui::kTenthsU16,
                      [&] { return int32_t(s.full_travel_time); }, number_field::kTenths, "travel");
  number_field::Check(Find<QLineEdit>(Settings(), 1022), ui::kTenthsU16, [&] { return int32_t(s.filter_time); },
                      number_field::kTenths, "filter");
  // Out-of-range or malformed typing is handled in the edits themselves, without a message box.
  EXPECT_EQ(boxes.Count(), 0u);
}

// The valves' travel and squeeze times on a pump tab.
TEST_F(PumpTabsTest, ValveTimesShowWhatTheyStore) {
  AddPumpGroup(Img(), 0, 1, 0);
  Open(0);
  QWidget* tab = Tab(0);
  ASSERT_NE(tab, nullptr);
  // Valve settings are indexed by the pump's slot in the whole image, not by its place in the
  // group, so the slot is taken from the group's first pump.
  const int p = int(GetField(Desc(0), pgroup::FirstPump));
  ImSettingsRecord* before = PumpValveBeforeSettings(Img(), p);
  ImSettingsRecord* after = PumpValveAfterSettings(Img(), p);
  const std::pair<int, uint16_t*> times[] = {{1035, &before->full_travel_time}, {1036, &before->squeeze_time},
                                             {1037, &after->full_travel_time},  {1038, &after->squeeze_time}};
  for (const auto& [id, field] : times)
    number_field::Check(Find<QLineEdit>(tab, id), ui::kTenthsU16, [field] { return int32_t(*field); },
                        number_field::kTenths, "valve time " + std::to_string(id));
}

TEST_F(PumpTabsTest, ADeletedRegulatedParameterShowsNone) {
  AddPumpGroup(Img(), 0, 1, 1);
  // Opening the page is enough to repair the reference: 9 is replaced in the image by 127, the
  // value for none, and the list shows "Нет". Parameter 0 does exist, so AddParam must survive;
  // its row is 1, one past its number.
  SetField(Desc(0), pgroup::RegParam, 9);  // no such parameter
  SetField(Desc(0), pgroup::AddParam, 0);
  Open(0);
  EXPECT_EQ(Find<QComboBox>(Settings(), 1087)->currentText(), U("Нет"));
  EXPECT_EQ(GetField(Desc(0), pgroup::RegParam), 127u);
  EXPECT_EQ(Find<QComboBox>(Settings(), 1088)->currentIndex(), 1);
  EXPECT_EQ(GetField(Desc(0), pgroup::AddParam), 0u);
}

TEST_F(PumpTabsTest, TheNameIsCutAndTheDeletionIsAsked) {
  AddPumpGroup(Img(), 0, 1, 1);
  Open(0);
  // Eight characters are typed for an 8-byte name field, and only seven are kept. The host is
  // given the cut name, so the tree caption agrees with what is stored.
  Retype(Find<QLineEdit>(Settings(), 1101), "Насосы12");
  EXPECT_EQ(text1251::ReadField(Desc(0).name, 8), "Насосы1");
  ASSERT_FALSE(host.renames.empty());
  EXPECT_EQ(host.renames.back(), "Насосы1 (Мхв)");
  // The answers are used in order, one for each click: the first click is cancelled and must send
  // nothing, the second is confirmed.
  boxes.Script({platform::Answer::Cancel, platform::Answer::Ok});
  Find<QPushButton>(Settings(), 1108)->click();
  EXPECT_TRUE(host.sent.empty());
  Find<QPushButton>(Settings(), 1108)->click();
  ASSERT_EQ(host.sent.size(), 1u);
  EXPECT_EQ(host.sent[0].msg, UM_DELETE_NASOS_GROUP);
  // The message carries the page itself, which tells the host which group is to go.
  EXPECT_EQ(host.sent[0].property.page, page);
  EXPECT_EQ(boxes.Texts()[0], "Удалить насосную группу?");
}

// ---- the pump tab ----

TEST_F(PumpTabsTest, FrequencyGroupsOfferTheRegulatingOutputs) {
  for (uint32_t type : {0u, 1u}) {
    SCOPED_TRACE(type);
    // Each pass needs a fresh image so that the group can again be added at slot 0 with the other
    // aggregate type.
    CraftImage(image);
    AddPumpGroup(Img(), 0, 1, type);
    Open(0);
    QWidget* tab = Tab(0);
    EXPECT_EQ(Find<QComboBox>(tab, 1015)->isEnabled(), type == 0);
    EXPECT_EQ(Find<QComboBox>(tab, 1011)->isEnabled(), type == 0);
    EXPECT_TRUE(Find<QComboBox>(tab, 1017)->isEnabled());
    EXPECT_EQ(Find<QComboBox>(tab, 1017)->currentText(), U("Выход 01 (№21)"));
    // The page points into the image, so it is removed and its deferred deletion run before the
    // next pass rebuilds that image.
    host.RemovePage(page);
    DeleteDeferred();
  }
}

TEST_F(PumpTabsTest, APumpSharesAnotherPumpsValveAndGetsItsOwnBack) {
  AddPumpGroup(Img(), 0, 3, 1);
  Open(0);
  QWidget* tab = Tab(1);
  QComboBox* use = Find<QComboBox>(tab, 1022);
  // The list names the valves of the group's other pumps and leaves out the pump's own, which is
  // the "Использовать" row. The captions count from 1, the links from 0.
  EXPECT_EQ(Rows(use), (QStringList{U("Не использовать"), U("Использовать"), U("Задв.насоса 1"), U("Задв.насоса 3")}));
  ASSERT_TRUE(Choose(use, U("Задв.насоса 1")));
  // A link holds the slot of the pump whose valve is used. Slot 1 now points to 0, so the tab
  // works on pump 0's valve record and shows that valve's module.
  EXPECT_EQ(PumpValveLinkBefore(*PumpRecordAt(Img(), 1)), 0u);
  EXPECT_EQ(page->PumpTab(1)->ValveBefore(), PumpValveBefore(Img(), 0));
  for (int id : {1009, 1013, 1035, 1058, 1061}) EXPECT_FALSE(Find<QWidget>(tab, id)->isEnabled()) << id;
  EXPECT_EQ(Find<QComboBox>(tab, 1009)->currentText(), U("Модуль №2"));
  // The shared valve's season boxes stay offered and edit that valve's record.
  struct Box {
    int id;
    BitField field;
  } boxesOfValve[] = {{1244, im::OffInWinter}, {1243, im::OffInSummer}};
  for (const Box& b : boxesOfValve) {
    SCOPED_TRACE(b.id);
    QCheckBox* box = Find<QCheckBox>(tab, b.id);
    EXPECT_TRUE(box->isEnabled());
    box->click();
    // The click must reach the record the link leads to, and pump 1's own idle record must stay as
    // it was.
    EXPECT_EQ(GetField(*PumpValveBefore(Img(), 0), b.field), 1u);
    EXPECT_EQ(GetField(*PumpValveBefore(Img(), 1), b.field), 0u);
  }
  // The first pump's tab no longer lists the second pump's valve.
  EXPECT_EQ(Rows(Find<QComboBox>(Tab(0), 1022)).size(), 3);
  tab = Tab(1);
  use = Find<QComboBox>(tab, 1022);
  ASSERT_TRUE(Choose(use, U("Использовать")));
  // A link equal to the pump's own slot means that it uses its own valve, so taking it back
  // restores 1 and the controls that sharing had disabled.
  EXPECT_EQ(PumpValveLinkBefore(*PumpRecordAt(Img(), 1)), 1u);
  EXPECT_EQ(page->PumpTab(1)->ValveBefore(), PumpValveBefore(Img(), 1));
  EXPECT_TRUE(Find<QWidget>(tab, 1009)->isEnabled());
}

TEST_F(PumpTabsTest, ALinkToAValveNoLongerUsedIsNone) {
  AddPumpGroup(Img(), 0, 2, 1);
  SetField(*PumpRecordAt(Img(), 1), pump::ValveAfter, 0);   // shares pump 0's valve after
  // 12 is the link value for no valve. Pump 1 is left pointing to a valve its owner has given up;
  // opening the page must turn that link into 12 as well.
  SetField(*PumpRecordAt(Img(), 0), pump::ValveAfter, 12);  // which pump 0 no longer uses
  Open(0);
  QWidget* tab = Tab(1);
  EXPECT_EQ(PumpValveLinkAfter(*PumpRecordAt(Img(), 1)), 12u);
  EXPECT_EQ(Find<QComboBox>(tab, 1033)->currentText(), U("Не использовать"));
  EXPECT_EQ(page->PumpTab(1)->ValveAfter(), nullptr);
  EXPECT_EQ(Find<QComboBox>(tab, 1024)->currentIndex(), -1);
  // Its check boxes change nothing.
  const auto before = Copy(image);
  Find<QCheckBox>(tab, 1246)->click();
  EXPECT_EQ(Diff(before, image), std::vector<size_t>{});
}

TEST_F(PumpTabsTest, TheValveTypeSwitchesItsChannels) {
  AddPumpGroup(Img(), 0, 1, 1);
  Open(0);
  QWidget* tab = Tab(0);
  auto enabled = [&](int id) { return Find<QComboBox>(tab, id)->isEnabled(); };
  EXPECT_TRUE(enabled(1018) && enabled(1023) && enabled(1019) && enabled(1020));
  EXPECT_FALSE(enabled(1039) || enabled(1040));
  // Choosing a type stores its law in the valve's own record and switches which channel lists can
  // be used: law 14 opens 1039, 1040 and 1021 and closes 1023, 1019 and 1020.
  ASSERT_TRUE(Choose(Find<QComboBox>(tab, 1013), U("Клапан")));
  EXPECT_EQ(GetField(*PumpValveBefore(Img(), 0), im::Law), 14u);
  EXPECT_TRUE(enabled(1039) && enabled(1040) && enabled(1021));
  EXPECT_FALSE(enabled(1023) || enabled(1019) || enabled(1020));
  // The opening output stays offered: validation asks one of every own valve.
  EXPECT_TRUE(enabled(1018));
  ASSERT_TRUE(Choose(Find<QComboBox>(tab, 1013), U("ЭЛДР")));
  EXPECT_EQ(GetField(*PumpValveBefore(Img(), 0), im::Law), 6u);
  EXPECT_TRUE(enabled(1019));
}

TEST_F(PumpTabsTest, AModuleChangeSetsTheSevenValveChannelsToNone) {
  AddPumpGroup(Img(), 0, 1, 1);
  // v refers to the record inside the image, so later reads see what the page has written. These
  // three channels are given real numbers first; otherwise finding them at none would prove
  // nothing.
  ImConfigRecord& v = *PumpValveAfter(Img(), 0);
  SetField(v, im::StartOutput, 3);
  SetField(v, im::RunningInput, 4);
  SetField(v, im::ManualInput, 5);
  Open(0);
  QWidget* tab = Tab(0);
  ASSERT_TRUE(Choose(Find<QComboBox>(tab, 1024), U("Ввод/вывод №1")));
  EXPECT_EQ(GetField(v, im::Module), 0u);
  // 36 is the channel value for none. Channel numbers belong to one module, so keeping them after
  // a module change would point to unrelated terminals of the new one.
  for (BitField f : {im::OpenInput, im::CloseInput, im::RunningInput, im::ManualInput, im::OpenOutput, im::CloseOutput,
                     im::StartOutput})
    EXPECT_EQ(GetField(v, f), 36u);
  EXPECT_EQ(Find<QComboBox>(tab, 1029)->currentText(), U("Нет"));
  // The pump's own module: its eight channels.
  ASSERT_TRUE(Choose(Find<QComboBox>(tab, 1006), U("Модуль №2")));
  const PumpRecord& pr = *PumpRecordAt(Img(), 0);
  EXPECT_EQ(GetField(pr, pump::Module), 1u);
  EXPECT_EQ(GetField(pr, pump::OnOffOutput), 36u);
  EXPECT_EQ(GetField(*PumpValveBefore(Img(), 0), im::Module), 1u);  // the valves keep theirs
}

TEST_F(PumpTabsTest, AnInputInUseIsRefused) {
  AddPumpGroup(Img(), 0, 2, 1);
  SetField(*PumpRecordAt(Img(), 0), pump::RunningInput, 3);  // another role: the check passes over the same role
  Open(0);
  QWidget* tab = Tab(1);
  QComboBox* alarm = Find<QComboBox>(tab, 1010);
  // The row "Вход 04 (№14)" is input index 3, which pump 0 already uses as its running input.
  // Choose() still succeeds, since the row can be picked; the refusal shows in the message box, in
  // the stored 36 and in the cleared selection.
  ASSERT_TRUE(Choose(alarm, U("Вход 04 (№14)")));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].parent, static_cast<platform::Window*>(page->PumpTab(1)));
  EXPECT_EQ(GetField(*PumpRecordAt(Img(), 1), pump::AlarmInput), 36u);
  EXPECT_EQ(alarm->currentIndex(), -1);
  // A free input is stored.
  ASSERT_TRUE(Choose(alarm, U("Вход 05 (№15)")));
  EXPECT_EQ(GetField(*PumpRecordAt(Img(), 1), pump::AlarmInput), 4u);
  // Still the one box from the refusal: storing index 4 raised no new one.
  EXPECT_EQ(boxes.Count(), 1u);
}

}  // namespace
