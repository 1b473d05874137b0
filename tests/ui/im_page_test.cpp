// The stand-alone actuator page in the page host: filling, the law's channels, the
// season's set-points, the module and the deletion question.
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "support/removing_box.h"
#include "element_fixture.h"
#include "number_field_check.h"
#include "elements/dlg_im_properties.h"
#include "platform/text1251.h"

using namespace element_test;

namespace {

// Byte offset in the image of the first settings record of a kind, found by skipping the entries
// before it. It matches slot 0, the slot used throughout this fixture, and lets a test say which
// bytes an edit may change.
constexpr size_t ImSettingsBytes(ActuatorKind kind) {
  return kImSettingsOffset +
         sizeof(ImSettingsRecord) * size_t(kind == ActuatorKind::Fan ? kImEntryFan
                                           : kind == ActuatorKind::GtkTkzh ? kImEntryGtk
                                                                           : kImEntryValve);
}

// Tests prepare records in `image`, open a page on it and then compare the image bytes or fields
// with what was there before. The page edits this image in place through a pointer. `page` does
// not own anything: it dangles once the host has destroyed the page, so tests that remove the page
// themselves clear it.
struct ImPageTest : ::testing::Test {
  testing_support::MessageRecorder boxes;
  ConfigImage image{};
  Host host;
  CDlgImProperties_RM740* page = nullptr;

  void SetUp() override {
    platform::UiDispatcher::Instance().SetUiThread();
    CraftImage(image);
    ASSERT_TRUE(host.Create());
  }
  void TearDown() override {
    // Removed pages may still be waiting for deferred deletion. They are destroyed here, while the
    // image they point to is still alive.
    host.RemoveAllPages();
    DeleteDeferred();
  }

  // The reference points into `image`, so it shows later edits by the page and can be written to
  // directly. GetImRecords accepts nullptr for the record that is not wanted.
  ImConfigRecord& Rec(ActuatorKind kind) {
    ImConfigRecord* r = nullptr;
    GetImRecords(Bytes(image), kind, 0, &r, nullptr);
    return *r;
  }
  ImSettingsRecord& Set(ActuatorKind kind) {
    ImSettingsRecord* s = nullptr;
    GetImRecords(Bytes(image), kind, 0, nullptr, &s);
    return *s;
  }
  // A used slot of the kind on module 0 with every channel of the law set.
  void Use(ActuatorKind kind, uint32_t law) {
    ImConfigRecord& r = Rec(kind);
    SetField(r, im::Designation, 0);
    SetField(r, im::Law, law);
    SetField(r, im::Module, 0);
    SetField(r, im::Ordinal, 0);
    // The channel set follows the law, not the kind. With law 6 the open and close channels are
    // set and start and running are not; with another law it is the reverse. 36 is the value the
    // page itself stores for a cleared channel.
    const bool valve = law == 6;
    SetField(r, im::OpenInput, valve ? 1 : 36);
    SetField(r, im::CloseInput, valve ? 2 : 36);
    SetField(r, im::OpenOutput, valve ? 1 : 36);
    SetField(r, im::CloseOutput, valve ? 2 : 36);
    SetField(r, im::StartOutput, valve ? 36 : 3);
    SetField(r, im::RunningInput, valve ? 36 : 3);
    SetField(r, im::AlarmInput, 4);
    SetField(r, im::AlarmResetOutput, 4);
    SetField(r, im::DpInput, 5);
    SetField(r, im::Channel0_24, 7);
    SetField(r, im::RegParam, 0);
    SetField(r, im::PositionParam, 127);
    // More decimals than the page displays, so that writing the shown text back during filling
    // would change the bytes: 12.34 is shown as "12.3".
    Set(kind).season[0] = {12.34f, 0.5f};
    Set(kind).season[1] = {-3.24f, 1.5f};
    // Stored in tenths, so the page shows 123.4.
    Set(kind).full_travel_time = 1234;
  }
  // Opens a page on slot 0 of the kind and makes it the current `page`. The records must be
  // prepared first, because opening already reads them and may correct them.
  void Open(ActuatorKind kind) {
    PageProperty p;
    p.owner = &host;
    p.index = 0;
    p.subKind = uint8_t(kind);
    p.image = &image;
    host.InsertNewPage(1, TVI_LAST, p, CDlgImProperties_RM740::RuntimeClass(), "ИМ", IDD_IM_PROPERTIES, nullptr);
    // The cast gives null if the host's current page is of another class, which the ASSERT below
    // catches before the page is used.
    page = dynamic_cast<CDlgImProperties_RM740*>(host.CurrentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->HasWindow());
  }
  QComboBox* Combo(int id) { return Find<QComboBox>(page, id); }
  QLineEdit* Edit(int id) { return Find<QLineEdit>(page, id); }
  void Season(int s) {
    auto* bar = Find<QTabBar>(page, 1238);
    // Qt reports a tab change only when the index differs, so choosing the season already shown
    // does not fill the fields again.
    bar->setCurrentIndex(s);
  }
};

TEST_F(ImPageTest, FillingEveryKindAndSeasonLeavesTheImageAsItWas) {
  // All the slots are prepared before the copy is taken, so any later difference comes from the
  // pages.
  for (ActuatorKind kind : {ActuatorKind::Valve, ActuatorKind::Fan, ActuatorKind::GtkTkzh})
    Use(kind, kind == ActuatorKind::Fan ? 14 : 6);
  const auto before = Copy(image);
  for (ActuatorKind kind : {ActuatorKind::Valve, ActuatorKind::Fan, ActuatorKind::GtkTkzh}) {
    Open(kind);
    // The move to season 1 and back makes both seasons fill the fields, each time replacing texts
    // that belong to the other one.
    Season(1);
    Season(0);
    page->Refresh();
  }
  EXPECT_EQ(Diff(before, image), std::vector<size_t>{});
  EXPECT_EQ(boxes.Count(), 0u);
  // What the valve page shows.
  Open(ActuatorKind::Valve);
  EXPECT_EQ(Rows(Combo(1015)), (QStringList{U("Поз.ЭЛДР"), U("Клапан")}));
  EXPECT_EQ(Combo(1015)->currentText(), U("Поз.ЭЛДР"));
  EXPECT_EQ(Combo(1006)->currentText(), U("Ввод/вывод №1"));
  // Channels are stored from zero and shown from one: the stored 1 appears as number 02.
  EXPECT_EQ(Combo(1007)->currentText(), U("Вход 02 (№12)"));
  EXPECT_EQ(Combo(1013)->currentText(), U("Выход 02 (№22)"));
  EXPECT_EQ(Combo(1027)->currentIndex(), 0);  // "Нет"
  EXPECT_EQ(Edit(1031)->text(), "12.3");
  EXPECT_EQ(Edit(1020)->text(), "123.4");
  // Row 0 "Нет", then the parameters that carry no user designation.
  EXPECT_EQ(Combo(1087)->count(), 2);
  // Parameter 0 is row 1, because row 0 is taken by "Нет".
  EXPECT_EQ(Combo(1087)->currentIndex(), 1);
  // The edit shows "12.3", yet the stored value has kept its second decimal.
  EXPECT_EQ(Set(ActuatorKind::Valve).season[0].setpoint, 12.34f);
}

TEST_F(ImPageTest, TheLawEnablesItsChannels) {
  struct Case {
    ActuatorKind kind;
    uint32_t law;
    std::vector<int> enabled, disabled;
  };
  // The combos that belong to opening and closing, such as 1013, and those that belong to
  // starting, such as 1027, exclude each other: laws 6 and 0 enable the former, law 14 the latter.
  // Law 0 leaves just the two outputs 1013 and 1014.
  const Case cases[] = {
      {ActuatorKind::Valve, 6, {1013, 1014, 1028, 1007, 1009, 1010, 1025, 1026, 1016}, {1027, 1012, 1030}},
      {ActuatorKind::Fan, 0, {1013, 1014}, {1007, 1009, 1010, 1012, 1025, 1026, 1016, 1027, 1028}},
      {ActuatorKind::GtkTkzh, 14, {1027, 1028, 1010, 1012, 1025, 1026, 1016, 1030}, {1013, 1014, 1007, 1009}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    Use(c.kind, c.law);
    Open(c.kind);
    for (int id : c.enabled) EXPECT_TRUE(Combo(id)->isEnabled()) << id;
    for (int id : c.disabled) EXPECT_FALSE(Combo(id)->isEnabled()) << id;
  }
  // Each law in the table is allowed for its kind, so opening raises no message.
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ImPageTest, ALawOutsideTheAllowedOnesIsReportedAndBecomesSix) {
  // Law 6 first, so that the channels fit the law the page will fall back to; then only the law is
  // overwritten with one that is not allowed.
  Use(ActuatorKind::Fan, 6);
  SetField(Rec(ActuatorKind::Fan), im::Law, 8);
  text1251::WriteField(Rec(ActuatorKind::Fan).name, 8, "Вент");
  Open(ActuatorKind::Fan);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0],
            "Для ИМ \"Вент (ВВД1)\" при данной настройке запрещен тип процедуры регулирования \"ПИД\". Тип "
            "процедуры регулирования будет заменен на допустимый!");
  EXPECT_EQ(boxes.Boxes()[0].title, "Информация");
  EXPECT_EQ(boxes.Boxes()[0].parent, static_cast<platform::Window*>(page));
  // The replacement is written to the image during opening, not merely shown, and the enabled
  // combos already follow the new law.
  EXPECT_EQ(GetField(Rec(ActuatorKind::Fan), im::Law), 6u);
  EXPECT_TRUE(Combo(1013)->isEnabled());
  EXPECT_FALSE(Combo(1027)->isEnabled());
  // With the law repaired, filling again finds nothing to report, so the count stays at 1.
  page->Refresh();
  EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(ImPageTest, ChoosingTheFlapClearsTheOpeningAndClosingChannels) {
  Use(ActuatorKind::Valve, 6);
  Open(ActuatorKind::Valve);
  ASSERT_TRUE(Choose(Combo(1015), U("Клапан")));
  const ImConfigRecord& r = Rec(ActuatorKind::Valve);
  EXPECT_EQ(GetField(r, im::Law), 14u);
  // The change from law 6 to law 14 resets the four channels that the new law does not use, while
  // the alarm input, common to both, keeps its 4.
  for (BitField f : {im::OpenOutput, im::CloseOutput, im::OpenInput, im::CloseInput}) EXPECT_EQ(GetField(r, f), 36u);
  EXPECT_EQ(GetField(r, im::AlarmInput), 4u);
  for (int id : {1027, 1012, 1030}) EXPECT_TRUE(Combo(id)->isEnabled()) << id;
  // An empty selection changes nothing.
  const auto before = Copy(image);
  Combo(1015)->setCurrentIndex(-1);
  // Changing the index from code does not emit activated(), which Qt sends for a user's choice, so
  // the signal is raised by hand.
  emit Combo(1015)->activated(-1);
  EXPECT_EQ(Diff(before, image), std::vector<size_t>{});
}

TEST_F(ImPageTest, TheSummerSetPointChangesOnlyItsBytes) {
  Use(ActuatorKind::Valve, 6);
  Open(ActuatorKind::Valve);
  Season(1);
  EXPECT_EQ(Edit(1031)->text(), "-3.2");  // shown with one decimal; stored as it was
  const auto before = Copy(image);
  // The first season is left alone: its set-point must still be 12.34 afterwards, even though the
  // same edit field serves both seasons.
  Retype(Edit(1031), "7.5");
  const size_t at = ImSettingsBytes(ActuatorKind::Valve);
  const std::vector<size_t> changed = Diff(before, image);
  ASSERT_FALSE(changed.empty());
  // A season is two 4-byte floats, so the set-point of season 1 takes bytes 8 to 11 of the record.
  // Not all four need differ, hence a range check instead of an exact list.
  for (size_t i : changed) EXPECT_TRUE(i >= at + 8 && i < at + 12) << i;
  EXPECT_EQ(Set(ActuatorKind::Valve).season[1].setpoint, 7.5f);
  EXPECT_EQ(Set(ActuatorKind::Valve).season[0].setpoint, 12.34f);
  // The travel time in tenths.
  Retype(Edit(1020), "12.3");
  // 12.3 typed is 123 tenths stored.
  EXPECT_EQ(Set(ActuatorKind::Valve).full_travel_time, 123);
}

// "Уставка" and "Зона неч." show "%.1f" of the float (an exact half rounds to even, as
// printf does); the two times show and store tenths with one decimal.
TEST_F(ImPageTest, NumbersShowWhatTheyStore) {
  Use(ActuatorKind::Valve, 6);
  // Quarters are exact in binary, so these are true halves at one decimal: 3.25 goes to the even
  // 3.2 and 0.25 to 0.2, while 2.75 goes up to 2.8.
  Set(ActuatorKind::Valve).season[0] = {-3.25f, 0.25f};
  Set(ActuatorKind::Valve).season[1] = {3.35f, 2.75f};
  Open(ActuatorKind::Valve);
  EXPECT_EQ(Edit(1031)->text(), "-3.2");
  EXPECT_EQ(Edit(1033)->text(), "0.2");
  Season(1);
  EXPECT_EQ(Edit(1031)->text(), "3.3");  // 3.35f lies just below the half
  EXPECT_EQ(Edit(1033)->text(), "2.8");
  // The reference stays valid while the page is edited, so the lambdas below read what each entry
  // has just stored.
  ImSettingsRecord& s = Set(ActuatorKind::Valve);
  number_field::Check(Edit(1020), ui::kTenthsU16, [&] { return int32_t(s.full_travel_time); }, number_field::kTenths,
                      "Время п.х.");
  number_field::Check(Edit(1021), ui::kTenthsU16, [&] { return int32_t(s.squeeze_time); }, number_field::kTenths,
                      "Время дожима");
  // A refill shows the stored times as they were typed.
  Retype(Edit(1020), "45.6");
  // 45.6 is stored as 456 and must come back as the same text when the fields are filled from the
  // image.
  page->Refresh();
  EXPECT_EQ(Edit(1020)->text(), "45.6");
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ImPageTest, AModuleChangeResetsEveryChannel) {
  Use(ActuatorKind::Valve, 6);
  Open(ActuatorKind::Valve);
  ASSERT_TRUE(Choose(Combo(1006), U("Модуль №2")));
  const ImConfigRecord& r = Rec(ActuatorKind::Valve);
  EXPECT_EQ(GetField(r, im::Module), 1u);
  // The old channel numbers refer to the previous module, so none may survive the change. The list
  // includes inputs that Use() does not set.
  for (BitField f : {im::OpenInput, im::CloseInput, im::OpenOutput, im::CloseOutput, im::Channel0_24, im::AlarmInput,
                     im::RunningInput, im::StartOutput, im::AlarmResetOutput, im::ManualInput, im::StopInput,
                     im::DpInput})
    EXPECT_EQ(GetField(r, f), 36u);
  EXPECT_EQ(Combo(1007)->count(), 9);
  // A channel chosen on the new module is stored.
  ASSERT_TRUE(Choose(Combo(1013), U("Выход 03 (№23)")));
  // Number 03 in the list is stored as 2, counted from zero.
  EXPECT_EQ(GetField(r, im::OpenOutput), 2u);
}

TEST_F(ImPageTest, AModuleThatIsNoIoDeviceIsStoredAsTen) {
  Use(ActuatorKind::Valve, 6);
  SetField(Rec(ActuatorKind::Valve), im::Module, 2);  // the flowmeter at address 3
  Open(ActuatorKind::Valve);
  // Opening alone rewrites the module in this case, without any edit by the user. With no module
  // selected there are no channels to offer, so the channel list is empty.
  EXPECT_EQ(GetField(Rec(ActuatorKind::Valve), im::Module), 10u);
  EXPECT_EQ(Combo(1006)->currentIndex(), -1);
  EXPECT_EQ(Combo(1007)->count(), 0);
}

TEST_F(ImPageTest, DeletionIsAskedAndSentOnlyOnOk) {
  Use(ActuatorKind::Valve, 6);
  Open(ActuatorKind::Valve);
  const auto before = Copy(image);
  // The answers are used up in order: the first click is cancelled and must send nothing, the
  // second is confirmed.
  boxes.Script({platform::Answer::Cancel, platform::Answer::Ok});
  Find<QPushButton>(page, 1108)->click();
  EXPECT_TRUE(host.sent.empty());
  Find<QPushButton>(page, 1108)->click();
  ASSERT_EQ(host.sent.size(), 1u);
  // The page only sends the request, naming itself and its kind, and leaves the record to the
  // receiver. That is why the image is still unchanged after the confirmation.
  EXPECT_EQ(host.sent[0].msg, UM_DELETE_IM);
  EXPECT_EQ(host.sent[0].property.page, page);
  EXPECT_EQ(host.sent[0].property.subKind, uint8_t(ActuatorKind::Valve));
  ASSERT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(boxes.Texts()[0], "Удалить исп. механизм?");
  EXPECT_EQ(boxes.Boxes()[0].title, "Подтверждение удаления");
  EXPECT_EQ(boxes.Boxes()[0].icon, platform::Icon::Question);
  EXPECT_EQ(Diff(before, image), std::vector<size_t>{});
}

TEST_F(ImPageTest, TheNameIsCutToSevenCharactersAndRenamesThePage) {
  Use(ActuatorKind::Valve, 6);
  Open(ActuatorKind::Valve);
  // Nine characters typed, seven kept. The edit field, the 8-byte name in the image and the page's
  // title must all agree on the shortened name.
  Retype(Edit(1101), "Задвижка1");
  EXPECT_EQ(Edit(1101)->text(), U("Задвижк"));
  EXPECT_EQ(text1251::ReadField(Rec(ActuatorKind::Valve).name, 8), "Задвижк");
  ASSERT_FALSE(host.renames.empty());
  EXPECT_EQ(host.renames.back(), "Задвижк (ЗPптc)");
}

}  // namespace

namespace {

// No two texts a user sees lie on top of each other; the hidden "Режим" shows no label.
TEST_F(ImPageTest, NoVisibleLabelCoversAnother) {
  Use(ActuatorKind::Valve, 6);
  Open(ActuatorKind::Valve);
  // isVisibleTo(page) tells whether the control would be seen if the page were shown, so the
  // result does not depend on the window being on screen.
  EXPECT_FALSE(Combo(1000)->isVisibleTo(page));
  std::vector<QLabel*> shown;
  for (QLabel* l : page->findChildren<QLabel*>())
    if (l->isVisibleTo(page) && !l->text().isEmpty()) shown.push_back(l);
  // With no labels found, the loops below would pass without comparing anything.
  ASSERT_FALSE(shown.empty());
  for (QLabel* l : shown) EXPECT_NE(l->text(), U("Режим:"));
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t k = i + 1; k < shown.size(); ++k)
      EXPECT_FALSE(shown[i]->geometry().intersects(shown[k]->geometry()))
          << shown[i]->text().toStdString() << " / " << shown[k]->text().toStdString();
}

}  // namespace

namespace {

// The message about a law that is not allowed runs an event loop, in which the host may
// remove the page (a replaced image): the filling stops there and repairs nothing.
TEST_F(ImPageTest, ThePageRemovedDuringTheLawMessageIsNotTouched) {
  testing_support::RemovingBox box;
  Use(ActuatorKind::Fan, 6);
  Open(ActuatorKind::Fan);
  // A QPointer becomes null when its object is destroyed, so it can be asked after the page is
  // gone, unlike the raw `page`.
  QPointer<CDlgImProperties_RM740> gone(page);
  box.during = [this] { host.RemoveAllPages(); };
  box.done = [&gone] { return gone.isNull(); };
  // The law is spoiled only after the page has opened, so that the message comes from Refresh()
  // and not from Open().
  SetField(Rec(ActuatorKind::Fan), im::Law, 8);
  platform::IMessageBoxHandler* previous = platform::SetMessageBoxHandler(&box);
  page->Refresh();
  platform::SetMessageBoxHandler(previous);
  // The pointer refers to a destroyed page by now and is cleared so that nothing uses it.
  page = nullptr;
  EXPECT_EQ(box.shown, 1);
  EXPECT_FALSE(gone);
  // Still 8: after the message the filling must not go on to write the replacement law 6.
  EXPECT_EQ(GetField(Rec(ActuatorKind::Fan), im::Law), 8u);
}

}  // namespace

namespace {

// The same message while the page is being opened: the page goes before its set-up ends,
// and the host hands no page to its requester.
TEST_F(ImPageTest, ThePageRemovedDuringTheLawMessageOfItsOpeningIsNotTouched) {
  testing_support::RemovingBox box;
  Use(ActuatorKind::Fan, 6);
  SetField(Rec(ActuatorKind::Fan), im::Law, 8);
  QPointer<CDlgParentWithMyProperty> gone;
  box.during = [&] {
    // InsertNewPage has not returned yet, so the new page can be reached only through the host, as
    // the last one in its list.
    gone = host.Pages().At(host.Pages().Size() - 1)->page;
    host.RemoveAllPages();
  };
  box.done = [&] { return gone.isNull(); };
  PageProperty p;
  p.owner = &host;
  p.index = 0;
  p.subKind = uint8_t(ActuatorKind::Fan);
  p.image = &image;
  platform::IMessageBoxHandler* previous = platform::SetMessageBoxHandler(&box);
  // Called directly instead of through Open(), which would fail because it requires a page to
  // exist afterwards.
  CDlgParentWithMyProperty* opened =
      host.InsertNewPage(1, TVI_LAST, p, CDlgImProperties_RM740::RuntimeClass(), "ИМ", IDD_IM_PROPERTIES, nullptr);
  platform::SetMessageBoxHandler(previous);
  EXPECT_EQ(box.shown, 1);
  EXPECT_EQ(opened, nullptr);
  EXPECT_TRUE(gone.isNull());
  EXPECT_EQ(host.Pages().Size(), 0u);
  EXPECT_EQ(GetField(Rec(ActuatorKind::Fan), im::Law), 8u);
}

}  // namespace

namespace {

// The same message while the page is being shown again: the page, removed in the box's
// event loop, is destroyed once Qt has shown it, and repairs nothing meanwhile.
TEST_F(ImPageTest, ThePageRemovedDuringTheLawMessageOfItsShowRepairsNothing) {
  testing_support::RemovingBox box;
  Use(ActuatorKind::Fan, 6);
  Open(ActuatorKind::Fan);
  QPointer<CDlgImProperties_RM740> gone(page);
  PageProperty other;
  other.owner = &host;
  // A second page becomes the current one and hides the first, so that selecting the first again
  // really shows it.
  ASSERT_NE(host.InsertNewPage(1, TVI_LAST, other, CDlgParentWithMyProperty::RuntimeClass(), "другая", 154, nullptr),
            nullptr);
  host.show();
  ASSERT_TRUE(page->isHidden());
  // Spoiled while the page is hidden, so the message is raised by the showing that SelectPage
  // causes.
  SetField(Rec(ActuatorKind::Fan), im::Law, 8);
  box.during = [this] { host.RemoveAllPages(); };
  box.done = [] { return true; };  // the page goes once Qt has shown it
  platform::IMessageBoxHandler* previous = platform::SetMessageBoxHandler(&box);
  host.SelectPage(page);
  platform::SetMessageBoxHandler(previous);
  page = nullptr;
  EXPECT_EQ(box.shown, 1);
  // The page leaves the host's list at once, but the object itself lives until the deferred
  // deletions are served below.
  EXPECT_EQ(host.Pages().Size(), 0u);
  EXPECT_EQ(GetField(Rec(ActuatorKind::Fan), im::Law), 8u);
  DeleteDeferred();
  EXPECT_FALSE(gone);
  host.hide();
}

}  // namespace
