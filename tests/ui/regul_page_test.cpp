// The regulator page and its four tabs on the offscreen platform, over a crafted image.
#include <QGroupBox>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QEventLoop>
#include <QPointer>

#include "support/removing_box.h"
#include "config/list_model.h"
#include "number_field_check.h"
#include "regul_sensdp_fixture.h"

namespace {

using namespace regul_test;

// The tests here edit regulator records in a crafted device image, open the regulator's property
// page on it, then work its widgets and compare the image with what they show. Each test starts
// with regulator 0 of type 6 and designation 0, with its travel times set. Records are references
// into the image, so a change made before the page opens meets the repairs done while filling, and
// one made later appears only after a refresh. Tests that open pages in a loop remove the page and
// run its deferred deletion before the next case.
struct RegulPage : PagesFixture {
  void SetUp() override {
    PagesFixture::SetUp();
    MakeRegulator(Img(), 0, 0, 6, 0);
    SetTimes(Img(), 0);
  }
};

// The search starts at the general tab because control numbers repeat between tabs: 1027 is an
// output combo here and the setpoint edit on the settings tab.
QComboBox* GeneralCombo(CDlgRegulProperties_RM740* page, int id) { return Find<QComboBox>(page->General(), id); }

TEST_F(RegulPage, TabTitlesAndTheRatioTabDisabledWithoutATable) {
  auto* page = OpenRegulator(0);
  ASSERT_NE(page, nullptr);
  CTabCtrlWithDisableFlags* tabs = page->TabCtrl();
  ASSERT_EQ(tabs->count(), 4);
  EXPECT_EQ(tabs->tabText(0).toStdString(), "Общие");
  EXPECT_EQ(tabs->tabText(1).toStdString(), "Настройки");
  EXPECT_EQ(tabs->tabText(2).toStdString(), "Доп.настройки");
  EXPECT_EQ(tabs->tabText(3).toStdString(), "Таблица соотношения");
  EXPECT_TRUE(page->IsTabEnabled(0));
  EXPECT_TRUE(page->IsTabEnabled(1));
  EXPECT_TRUE(page->IsTabEnabled(2));
  // Regulator 0 has no ratio table, so its tab is present but closed. The disabled tab still
  // counts in the four and keeps index 3.
  EXPECT_FALSE(page->IsTabEnabled(3));
  EXPECT_EQ(page->CurrentTab(), 0);
  EXPECT_TRUE(boxes.Texts().empty());
}

// The keys go to the child controls, not to the page, so the page has to pick up Ctrl+Tab although
// a combo or an edit receives it. The order is 0, 1, 2 and back to 0, since 3 is disabled.
TEST_F(RegulPage, CtrlTabFromInsideAComboWrapsAndSkipsTheDisabledTab) {
  auto* page = OpenRegulator(0);
  ASSERT_NE(page, nullptr);
  QComboBox* law = GeneralCombo(page, 1015);
  QTest::keyClick(law, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(page->CurrentTab(), 1);
  QLineEdit* slot = Find<QLineEdit>(page->Settings(), 1027);
  QTest::keyClick(slot, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(page->CurrentTab(), 2);
  QTest::keyClick(Find<QLineEdit>(page->AddSettings(), 1115), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(page->CurrentTab(), 0);  // past the disabled ratio tab, wrapping
  // Backwards from 0 the wrap lands on 3 first, which is disabled, so the step goes on to 2.
  QTest::keyClick(law, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(page->CurrentTab(), 2);
  auto* area = page->findChild<QStackedWidget*>("tabArea");
  ASSERT_NE(area, nullptr);
  // The bar and the stacked area are separate widgets; the current index and the visible tab must
  // agree after keyboard switching.
  EXPECT_EQ(area->currentWidget(), page->AddSettings());
  // Indexes just outside 0..3 are ignored on both sides, and the current tab stays at 2.
  page->SelectTab(4);
  page->SelectTab(-1);
  EXPECT_EQ(page->CurrentTab(), 2);
}

TEST_F(RegulPage, TheTabAreaLiesBelowTheTabBar) {
  auto* page = OpenRegulator(0);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  // Geometry means nothing until the layout has run, so the test waits for the bar to get a
  // height, and prints visibility and sizes if that doesn't happen within five seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->TabCtrl()->height() > 0; }, 5000))
      << page->isVisible() << " " << page->TabCtrl()->isVisible() << " " << page->width() << "x" << page->height();
  auto* area = page->findChild<QStackedWidget*>("tabArea");
  const QRect bar = page->TabCtrl()->geometry();
  // QRect::bottom() is top + height - 1: a bar at 0 with height 30 has bottom 29, and an area
  // right under it starts at 30.
  EXPECT_GE(area->geometry().top(), bar.bottom());
  EXPECT_GT(bar.height(), 0);
}

TEST_F(RegulPage, BelowItsFullSizeThePageKeepsTheTabsAtFullSize) {
  auto* page = OpenRegulator(0);
  ASSERT_NE(page, nullptr);
  auto* body = page->findChild<QWidget*>("tabBody");
  ASSERT_NE(body, nullptr);
  // 300 by 200 is meant to be less than the page's full size, so the body keeps at least that size
  // and the page scrolls over it instead of squeezing the tabs.
  page->resize(300, 200);
  EXPECT_GE(body->width(), page->FullRect().width());
  EXPECT_GE(body->height(), page->FullRect().height());
  EXPECT_GT(page->VerticalBar()->maximum(), 0);  // the page scrolls
  page->resize(1200, 900);
  // Above the full size the body follows the page again, here to exactly the page's width.
  EXPECT_EQ(body->width(), 1200);
}

TEST_F(RegulPage, ShowingThePageAgainRefreshesTheCurrentTab) {
  auto* page = OpenRegulator(0);
  page->SelectTab(2);
  page->hide();
  // The image changes while the page is hidden, with no message sent to it. Only the refresh made
  // on showing can bring 7.5 into the edit, and it must not switch back to the first tab.
  RegulatorSettingsAt(Img(), 0)->lower_bound = 7.5f;
  page->show();
  EXPECT_EQ(Find<QLineEdit>(page->AddSettings(), 1115)->text().toStdString(), "7.500");
  EXPECT_EQ(page->CurrentTab(), 2);
}

TEST_F(RegulPage, WithoutADeviceOperationTheTabBarIsEmpty) {
  // With false the page is opened without a device operation; it exists but has no tabs, so
  // General() is null.
  auto* page = OpenRegulator(0, false);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->TabCtrl()->count(), 0);
  EXPECT_EQ(page->General(), nullptr);
  // These three calls have no expectation after them: the check is that refreshing, selecting and
  // messaging get through with no tab created.
  page->Refresh();
  page->SelectTab(0);
  page->OnMessage(UM_REFRESH_PAGE, 0, 0);
}

// Repairs the general tab makes when it is shown.
struct RepairCase {
  // Label for the trace, so that a failure names its row.
  const char* what;
  // Changes the image before the page opens; the repair happens during opening.
  std::function<void(uint8_t*)> craft;
  // Looks at the image and at regulator 0's record after the page has opened.
  std::function<void(uint8_t*, const RegulatorConfigRecord&)> check;
  // Number of message boxes expected while the page opens; 0 means the repair is silent.
  int boxes;
};

// Each row starts from a fresh image, breaks one rule, opens the page and reads the record back.
// The 'none' value depends on the field: 0x7F for parameter links, 0x3F for the main regulator of
// an additional one, and 24 for the main regulator of one that is not additional.
TEST_F(RegulPage, RepairsOnFill) {
  const std::vector<RepairCase> table = {
      {"designation 7 has number 4",
       [](uint8_t* img) { SetField(*RegulatorConfigAt(img, 0), regul::Designation, 7); SetField(*RegulatorConfigAt(img, 0), regul::Number, 1); },
       [](uint8_t*, const RegulatorConfigRecord& c) { EXPECT_EQ(GetField(c, regul::Number), 4u); },
       0},
      {"a number of 4 or more becomes 0xF",
       [](uint8_t* img) { SetField(*RegulatorConfigAt(img, 0), regul::Number, 5); },
       [](uint8_t*, const RegulatorConfigRecord& c) { EXPECT_EQ(GetField(c, regul::Number), 0xFu); },
       0},
      {"a link to an unused parameter becomes none",
       [](uint8_t* img) { SetField(*RegulatorConfigAt(img, 0), regul::RegParam, 5); },
       [](uint8_t*, const RegulatorConfigRecord& c) { EXPECT_EQ(GetField(c, regul::RegParam), 0x7Fu); },
       0},
      {"a link to a parameter of designation 47..78 becomes none",
       [](uint8_t* img) { MakeParam(img, 3, 50); SetField(*RegulatorConfigAt(img, 0), regul::AddParam, 3); },
       [](uint8_t*, const RegulatorConfigRecord& c) { EXPECT_EQ(GetField(c, regul::AddParam), 0x7Fu); },
       0},
      {"a link to an offered parameter stays",
       [](uint8_t* img) { MakeParam(img, 3, 2); SetField(*RegulatorConfigAt(img, 0), regul::RegParam2, 3); },
       [](uint8_t*, const RegulatorConfigRecord& c) { EXPECT_EQ(GetField(c, regul::RegParam2), 3u); },
       0},
      {"a procedure type not allowed becomes 6 with the message",
       [](uint8_t* img) { SetField(*RegulatorConfigAt(img, 0), regul::ProcedureType, 3); },
       [](uint8_t*, const RegulatorConfigRecord& c) { EXPECT_EQ(GetField(c, regul::ProcedureType), 6u); },
       1},
      {"a module that is no I/O module becomes 10",
       [](uint8_t* img) { SetField(*RegulatorConfigAt(img, 0), regul::Module, 4); },
       [](uint8_t*, const RegulatorConfigRecord& c) { EXPECT_EQ(GetField(c, regul::Module), 10u); },
       0},
      {"not additional keeps main regulator 24",
       [](uint8_t*) {},
       [](uint8_t*, const RegulatorConfigRecord& c) { EXPECT_EQ(GetField(c, regul::MainRegulator), 24u); },
       0},
      {"not additional: any main regulator becomes 24",
       [](uint8_t* img) { SetField(*RegulatorConfigAt(img, 0), regul::MainRegulator, 3); },
       [](uint8_t*, const RegulatorConfigRecord& c) { EXPECT_EQ(GetField(c, regul::MainRegulator), 24u); },
       0},
      {"additional with an unused main regulator gets none",
       [](uint8_t* img) {
         SetField(*RegulatorConfigAt(img, 0), regul::Additional, 1);
         // The row makes regulator 0 alone, so 5 names an unused slot. The link turns into 0x3F,
         // not 24, because the regulator stays additional.
         SetField(*RegulatorConfigAt(img, 0), regul::MainRegulator, 5);
       },
       [](uint8_t*, const RegulatorConfigRecord& c) { EXPECT_EQ(GetField(c, regul::MainRegulator), 0x3Fu); },
       0},
      {"additional with main regulator 24 gets none",
       [](uint8_t* img) { SetField(*RegulatorConfigAt(img, 0), regul::Additional, 1); },
       [](uint8_t*, const RegulatorConfigRecord& c) { EXPECT_EQ(GetField(c, regul::MainRegulator), 0x3Fu); },
       0},
      {"stage counts become 1 unless type 15",
       [](uint8_t* img) { SetField(*RegulatorConfigAt(img, 0), regul::StagesWarmUp, 2); SetField(*RegulatorConfigAt(img, 0), regul::Stepped, 1); },
       [](uint8_t*, const RegulatorConfigRecord& c) {
         // One fill repairs both fields: the count goes from 2 to 1 and the stepped flag from 1 to
         // 0.
         EXPECT_EQ(GetField(c, regul::StagesWarmUp), 1u);
         EXPECT_EQ(GetField(c, regul::Stepped), 0u);
       },
       0},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.what);
    // The image is rebuilt for each row, so neither a crafted value nor a repair of the previous
    // row can influence this one.
    InitImage(Img());
    AddIoModule(Img());
    MakeRegulator(Img(), 0, 0, 6, 0);
    c.craft(Img());
    // Boxes are cleared before opening, so that the count below belongs to this row alone.
    boxes.Clear();
    auto* page = OpenRegulator(0);
    ASSERT_NE(page, nullptr);
    c.check(Img(), Reg(0));
    EXPECT_EQ(static_cast<int>(boxes.Count()), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(boxes.Boxes()[0].title, "Информация");
      EXPECT_EQ(boxes.Texts()[0],
                "Для регулятора \"PТпсв\" при данной настройке запрещен тип процедуры регулирования \"Реле(т)\". "
                "Тип процедуры регулирования будет заменен на допустимый!");
    }
    host->RemoveAllPages();
    // Runs the deferred deletion of the removed page now. No event loop runs between rows, so
    // without this the old page could outlive its row while the next one rebuilds the image.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The message of a procedure type that is not allowed runs an event loop, in which the
// host may remove the page (a replaced image): the refresh stops there.
TEST_F(RegulPage, ThePageRemovedDuringTheTypeMessageIsNotTouched) {
  testing_support::RemovingBox box;
  // QPointer turns null when the page is destroyed, which is how both the box and the test notice
  // that it is gone.
  QPointer<CDlgRegulProperties_RM740> page(OpenRegulator(0));
  ASSERT_TRUE(page);
  box.during = [this] { host->RemoveAllPages(); };
  // Tells the box when it may end: once the page has been destroyed, so the refresh returns from
  // the message into a page that no longer exists.
  box.done = [&page] { return page.isNull(); };
  // The forbidden type is written after opening. Set earlier, it would raise the message and be
  // replaced by 6 during opening, and the refresh below would find nothing to repair.
  SetField(Reg(0), regul::ProcedureType, 3);
  platform::IMessageBoxHandler* previous = platform::SetMessageBoxHandler(&box);
  page->OnMessage(UM_REFRESH_PAGE, 0, 0);
  // The handler is put back before the box, a local object, goes out of scope, and before any
  // expectation is checked.
  platform::SetMessageBoxHandler(previous);
  EXPECT_EQ(box.shown, 1);
  EXPECT_FALSE(page);
  EXPECT_EQ(GetField(Reg(0), regul::ProcedureType), 3u);  // the gone page repaired nothing
}

TEST_F(RegulPage, NotAdditionalShowsNoMainRegulator) {
  // Regulator 1 exists so that the link stored in regulator 0 has a valid target; a link to an
  // unused slot would be repaired to none on opening.
  MakeRegulator(Img(), 1, 2, 6, 1);
  SetField(Reg(0), regul::Additional, 1);
  SetField(Reg(0), regul::MainRegulator, 1);
  auto* page = OpenRegulator(0);
  QComboBox* main = GeneralCombo(page, 1063);
  EXPECT_EQ(main->currentIndex(), 1);
  EXPECT_TRUE(main->isEnabled());
  // Row 0 of this combo clears the additional flag. The same choice must also reset the link to
  // 24, show 'Нет' and close the main regulator combo.
  Choose(GeneralCombo(page, 1062), 0);
  EXPECT_EQ(GetField(Reg(0), regul::Additional), 0u);
  EXPECT_EQ(GetField(Reg(0), regul::MainRegulator), 24u);
  EXPECT_EQ(main->currentText().toStdString(), "Нет");
  EXPECT_FALSE(main->isEnabled());
  // A second fill of the tab must find nothing more to change: 24 stays 24 and the combo stays on
  // its first row.
  page->Refresh();
  EXPECT_EQ(GetField(Reg(0), regul::MainRegulator), 24u);
  EXPECT_EQ(main->currentIndex(), 0);
}

// Every tab shown in both seasons: the image is byte-identical afterwards.
TEST_F(RegulPage, FillingEveryTabAndSeasonLeavesTheImageAsItWas) {
  // Six types times four designations give 24 images, each built from scratch. The values are set
  // so that no repair is due; any difference at the end comes from a fill writing back what it
  // only had to show.
  for (uint32_t type : {6u, 7u, 8u, 10u, 12u, 14u}) {
    for (uint32_t designation : {0u, 2u, 7u, 9u}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " designation " << designation);
      InitImage(Img());
      AddIoModule(Img());
      MakeParam(Img(), 2, 1);
      MakeRegulator(Img(), 0, designation, type, 0);
      MakeRegulator(Img(), 1, 0, 6, 1);
      SetTimes(Img(), 0);
      RegulatorConfigRecord& c = Reg(0);
      SetField(c, regul::OpenInput, 3);
      SetField(c, regul::StartOutput, 2);
      SetField(c, regul::RegParam, 2);
      SetField(c, regul::Additional, 1);
      SetField(c, regul::MainRegulator, 1);
      // Only designations 0 and 7 are given a ratio table here. Where the ratio tab ends up
      // disabled, the loop over the tabs skips it.
      if (designation == 0 || designation == 7) SetField(c, regul::RatioTableIndex, 2);
      std::memcpy(c.name, "Kotel", 6);
      RegulatorSettingsRecord& s = *RegulatorSettingsAt(Img(), 0);
      s.season[1].setpoint = 3.25f;
      s.lower_bound = -4.5f;
      // Taken before the page opens, so that the fill done during opening is covered as well as
      // the later tab and season changes.
      const auto before = Snapshot();
      auto* page = OpenRegulator(0);
      ASSERT_NE(page, nullptr);
      for (int tab = 0; tab < 4; ++tab) {
        if (!page->IsTabEnabled(tab)) continue;
        page->SelectTab(tab);
        if (tab == 1) {
          // The season bar is found by its object name. Going to summer and back refills the
          // season's edits twice, and that must not store anything.
          page->Settings()->findChild<QTabBar*>("1238")->setCurrentIndex(1);
          EXPECT_EQ(page->Settings()->Season(), 1);
          page->Settings()->findChild<QTabBar*>("1238")->setCurrentIndex(0);
        }
      }
      page->OnMessage(UM_REFRESH_PAGE, 0, 0);
      EXPECT_TRUE(Snapshot() == before);
      EXPECT_EQ(boxes.Count(), 0u);
      host->RemoveAllPages();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
}

TEST_F(RegulPage, InputsAndOutputsWithTheInUseCheck) {
  MakeRegulator(Img(), 1, 2, 6, 1);
  // Regulator 1 occupies input 4 and output 5. The check covers any use of a channel by another
  // regulator: its alarm input blocks regulator 0's opening input too.
  SetField(Reg(1), regul::AlarmInput, 4);
  SetField(Reg(1), regul::OpenOutput, 5);
  auto* page = OpenRegulator(0);
  QComboBox* open = GeneralCombo(page, 1007);
  ASSERT_EQ(open->count(), 13);  // "Нет" and 12 inputs
  EXPECT_EQ(open->currentIndex(), 0);
  // Row 0 is 'Нет', so a channel sits at its number plus one: row 4 stores 3. The stored value for
  // no channel is 36.
  Choose(open, 4);  // input 3 (from 0), free
  EXPECT_EQ(GetField(Reg(0), regul::OpenInput), 3u);
  EXPECT_EQ(boxes.Count(), 0u);
  Choose(open, 5);  // input 4: regulator 1's alarm input
  EXPECT_EQ(boxes.Count(), 1u);
  // A refused channel is not put back to the earlier choice: the 3 stored before is lost, the
  // field becomes 36 and the combo shows no row at all.
  EXPECT_EQ(GetField(Reg(0), regul::OpenInput), 36u);
  EXPECT_EQ(open->currentIndex(), -1);
  QComboBox* out = GeneralCombo(page, 1026);
  // Eight outputs and 'Нет'. The same rule holds: row 6 is output 5, row 2 is output 1, row 0
  // stores 36.
  ASSERT_EQ(out->count(), 9);
  Choose(out, 6);  // output 5: regulator 1's opening output
  EXPECT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(GetField(Reg(0), regul::StartOutput), 36u);
  Choose(out, 2);
  EXPECT_EQ(GetField(Reg(0), regul::StartOutput), 1u);
  // Choosing 'Нет' frees the output without a message, as nothing has to be checked.
  Choose(out, 0);
  EXPECT_EQ(GetField(Reg(0), regul::StartOutput), 36u);
}

// The row a stored input or output chooses when the tab is shown; the record keeps it.
TEST_F(RegulPage, StoredChannelsChooseTheirRows) {
  struct Case {
    int id;
    // The record field behind the combo; it is written before opening and read again afterwards.
    BitField field;
    uint32_t stored;
    // Expected row: the stored number plus one while the module has that channel (3 gives 4). Row
    // 0 stands for 36 and for channel numbers the module is too small for, and -1 for a value
    // beyond every channel.
    int row;
  };
  const std::vector<Case> table = {
      {1007, regul::OpenInput, 36, 0},
      {1007, regul::OpenInput, 3, 4},
      {1032, regul::ManualOpenInput, 11, 12},   // the module's last input
      {1010, regul::AlarmInput, 12, 0},         // the module has 12 inputs: "Нет"
      {1025, regul::StopInput, 35, 0},
      {1013, regul::OpenOutput, 7, 8},
      {1027, regul::AlarmResetOutput, 8, 0},    // 8 outputs: "Нет"
      {1023, regul::FourthOutput, 40, -1},      // beyond every channel: none
  };
  for (const Case& c : table) {
    SCOPED_TRACE(testing::Message() << c.id << " stored " << c.stored);
    InitImage(Img());
    AddIoModule(Img());
    MakeRegulator(Img(), 0, 0, 6, 0);
    SetField(Reg(0), c.field, c.stored);
    auto* page = OpenRegulator(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(GeneralCombo(page, c.id)->currentIndex(), c.row);
    // What the combo shows can differ from what is stored. An input 12 on a module with 12 inputs
    // shows 'Нет', yet the record keeps 12: showing the tab does not repair channels.
    EXPECT_EQ(GetField(Reg(0), c.field), c.stored);
    host->RemoveAllPages();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(RegulPage, AModuleChangeEmptiesEveryChannelCombo) {
  auto& image = *reinterpret_cast<ConfigImage*>(Img());
  // The module field holds the address minus one, which is why the channel counts below go to
  // entry 3 and the combo's 'Модуль №4' stores 3.
  image.extDeviceList[4] = 0x0A11;  // a measuring module at address 4: field 3
  image.physChannels.discrete[3].inputCount = 4;
  image.physChannels.discrete[3].outputCount = 2;
  image.extDeviceList[12] = 0x0A12;  // address 12: beyond the field
  // One input and one output are in use before the change, so the test can see that they are
  // dropped and not carried over to the new module.
  SetField(Reg(0), regul::OpenInput, 3);
  SetField(Reg(0), regul::CloseOutput, 1);
  auto* page = OpenRegulator(0);
  QComboBox* module = GeneralCombo(page, 1006);
  EXPECT_EQ(module->findText("Ввод/вывод №12"), -1);  // a module field cannot name it
  ChooseText(module, "Модуль №4");
  EXPECT_EQ(GetField(Reg(0), regul::Module), 3u);
  // The new module has 4 inputs, so each input combo has 5 rows with 'Нет'. Index -1, not 0, shows
  // that no row is chosen after the change.
  for (int id : {1007, 1009, 1011, 1032, 1010, 1012, 1024, 1025, 1033}) {
    EXPECT_EQ(GeneralCombo(page, id)->count(), 5) << id;
    EXPECT_EQ(GeneralCombo(page, id)->currentIndex(), -1) << id;
  }
  // Two outputs and 'Нет' make 3 rows.
  for (int id : {1013, 1014, 1026, 1023, 1027}) {
    EXPECT_EQ(GeneralCombo(page, id)->count(), 3) << id;
    EXPECT_EQ(GeneralCombo(page, id)->currentIndex(), -1) << id;
  }
  // Stored channels are reset to 36 although 3 and 1 would also exist on the new module: a channel
  // number has meaning only together with its module.
  EXPECT_EQ(GetField(Reg(0), regul::OpenInput), 36u);
  EXPECT_EQ(GetField(Reg(0), regul::CloseOutput), 36u);
  EXPECT_EQ(GetField(Reg(0), regul::FourthOutput), 36u);
}

// A regulator of procedure type 0 counts as unused, so a row that matches no type must not reach
// the record. The stored 6 has to survive both attempts below.
TEST_F(RegulPage, TheProcedureTypeComboNeverFreesTheSlot) {
  auto* page = OpenRegulator(0);
  QComboBox* law = GeneralCombo(page, 1015);
  std::vector<std::string> names;
  for (int i = 0; i < law->count(); ++i) names.push_back(law->itemText(i).toStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"Поз.ЭЛДР", "Имп.", "ПИД", "Поз.Кл", "Двухп.Имп", "Клапан"}));
  law->setCurrentIndex(-1);
  // The signal is emitted by hand with no current row, a state that a user's click on the list
  // would not produce.
  emit law->activated(-1);
  EXPECT_EQ(GetField(Reg(0), regul::ProcedureType), 6u);
  // A row whose text names no procedure type; choosing it must leave the type as it was.
  law->addItem("Чужой");
  Choose(law, law->count() - 1);
  EXPECT_EQ(GetField(Reg(0), regul::ProcedureType), 6u);
  ChooseText(GeneralCombo(page, 1015), "ПИД");
  EXPECT_EQ(GetField(Reg(0), regul::ProcedureType), 8u);
}

TEST_F(RegulPage, ProcedureType10GivesAFixedState) {
  SetField(Reg(0), regul::ProcedureType, 11);
  auto* page = OpenRegulator(0);  // 11 is not allowed: replaced by 6
  // Drops the message raised by replacing 11, since it belongs to the opening and not to the
  // choice below.
  boxes.Clear();
  ChooseText(GeneralCombo(page, 1015), "Поз.Кл");
  EXPECT_EQ(GetField(Reg(0), regul::ProcedureType), 10u);
  // Type 10 closes channel combos such as 1007 and 1014, while the three time edits and the
  // settings tab stay open.
  for (int id : {1020, 1021, 1022}) EXPECT_TRUE(Find<QLineEdit>(page->General(), id)->isEnabled()) << id;
  EXPECT_TRUE(page->IsTabEnabled(1));
  EXPECT_FALSE(GeneralCombo(page, 1007)->isEnabled());
  EXPECT_FALSE(GeneralCombo(page, 1014)->isEnabled());
}

TEST_F(RegulPage, RatioTableWithNoneFreeAndWithOneFree) {
  for (int i = 1; i <= 6; ++i) {
    MakeRegulator(Img(), i, 0, 6, static_cast<uint32_t>(i));
    // Regulators 1 to 6 take tables 0 to 5, which is all of them; regulator 0 is left with 6, the
    // value for no table.
    SetField(Reg(i), regul::RatioTableIndex, static_cast<uint32_t>(i - 1));
  }
  auto* page = OpenRegulator(0);
  QComboBox* ratio = GeneralCombo(page, 1017);
  EXPECT_TRUE(ratio->isEnabled());
  // Row 1 asks for a table without naming one: the page looks for a free one itself. With none
  // free it gives the message, returns to 'нет' and keeps the ratio tab closed.
  Choose(ratio, 1);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "Нет свободных таблиц регулирования!");
  EXPECT_EQ(boxes.Boxes()[0].title, "Информация");
  EXPECT_EQ(GetField(Reg(0), regul::RatioTableIndex), 6u);
  EXPECT_EQ(ratio->currentText().toStdString(), "нет");
  EXPECT_FALSE(page->IsTabEnabled(3));

  // Regulator 4 held table 4 - 1 = 3. Type 0 makes it unused, and its table is free although its
  // index still says 3.
  SetField(Reg(4), regul::ProcedureType, 0);  // frees table 3
  // A mark in table 3, so that the tab can be seen to show this table and not another: the third
  // point's value appears in edit 1087 as 1.50000.
  RatioTableAt(Img(), 3)->point[2].value = 1.5f;
  Choose(ratio, 1);
  EXPECT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(GetField(Reg(0), regul::RatioTableIndex), 3u);
  EXPECT_TRUE(page->IsTabEnabled(3));
  page->SelectTab(3);
  EXPECT_EQ(page->RatioTableTab()->CurrentTable(), RatioTableAt(Img(), 3));
  EXPECT_EQ(Find<QLineEdit>(page->RatioTableTab(), 1087)->text().toStdString(), "1.50000");
  // Giving the table back stores 6 and closes the ratio tab again, even though that tab is the one
  // selected at this moment.
  Choose(ratio, 0);
  EXPECT_EQ(GetField(Reg(0), regul::RatioTableIndex), 6u);
  EXPECT_FALSE(page->IsTabEnabled(3));
}

TEST_F(RegulPage, TheNameIsCutAtSevenAndTheTreeItemFollows) {
  auto* page = OpenRegulator(0);
  QLineEdit* name = Find<QLineEdit>(page->General(), 1101);
  // The record gives the name 8 bytes, of which the edit uses at most 7. Both the record and the
  // tree item are updated as the user types, with no separate confirmation.
  Type(name, "Котел1");
  EXPECT_EQ(element::ReadName(Reg(0).name, 8), "Котел1");
  EXPECT_EQ(TreeText(page), "Котел1 (PТпсв)");
  // 'Котел1' has 6 characters, so '2' still fits as the seventh and '3' is refused.
  Keys(name, "23");
  EXPECT_EQ(name->text().toStdString(), "Котел12");
  EXPECT_EQ(element::ReadName(Reg(0).name, 8), "Котел12");
  EXPECT_EQ(TreeText(page), "Котел12 (PТпсв)");
  // Only the character that cannot be encoded is dropped; the letters around it are kept.
  Type(name, QString::fromUtf8("К\u2603т"));  // a character code page 1251 cannot hold
  EXPECT_EQ(name->text().toStdString(), "Кт");
  EXPECT_EQ(element::ReadName(Reg(0).name, 8), "Кт");
}

TEST_F(RegulPage, TimesAreTenthsWithOneDecimal) {
  auto* page = OpenRegulator(0);
  QLineEdit* full = Find<QLineEdit>(page->General(), 1020);
  // Times are stored as whole tenths: 12.3 on the screen is 123 in the record.
  EXPECT_EQ(full->text().toStdString(), "12.3");
  EXPECT_EQ(Find<QLineEdit>(page->General(), 1022)->text().toStdString(), "60.0");
  Type(full, "4.56");
  EXPECT_EQ(full->text().toStdString(), "4.5");  // the second decimal goes as typed
  EXPECT_EQ(RegulatorSettingsAt(Img(), 0)->full_travel_time, 45);
  // 7000 would be 70000 tenths, more than the 65535 a 16-bit field holds, so the last zero is
  // refused and 700, stored as 7000, remains.
  Type(full, "7000");
  EXPECT_EQ(full->text().toStdString(), "700");
  EXPECT_EQ(RegulatorSettingsAt(Img(), 0)->full_travel_time, 7000);
  Type(Find<QLineEdit>(page->General(), 1021), "-1");
  // The field is unsigned, so no negative time can get in; the 10 stored is 1.0.
  EXPECT_EQ(RegulatorSettingsAt(Img(), 0)->squeeze_time, 10);
}

// Every time edit of the general tab: typed, shown and stored agree.
TEST_F(RegulPage, TimeEditsShowWhatTheyStore) {
  // Type 7 with frequency regulation also opens "Время пуска (сек.):".
  MakeRegulator(Img(), 1, 0, 7, 1);
  SetField(Reg(1), regul::FrequencyRegulation, 1);
  // Two regulators are needed because edit 1031 is closed for type 6 and can be checked only on
  // regulator 1.
  for (int r : {0, 1}) {
    auto* page = OpenRegulator(r);
    ASSERT_NE(page, nullptr);
    RegulatorSettingsRecord& s = *RegulatorSettingsAt(Img(), r);
    // Pairs each edit with the field it has to write. The pointers lead into the image, so the
    // check reads what is stored at that moment.
    const std::pair<int, uint16_t*> times[] = {
        {1020, &s.full_travel_time}, {1021, &s.squeeze_time}, {1022, &s.travel_40_time}, {1031, &s.start_time}};
    for (const auto& [id, field] : times) {
      QLineEdit* e = Find<QLineEdit>(page->General(), id);
      if (r == 0 && id == 1031) continue;  // closed for type 6
      number_field::Check(e, ui::kTenthsU16, [field] { return int32_t(*field); }, number_field::kTenths,
                          "regulator " + std::to_string(r) + " edit " + std::to_string(id));
    }
  }
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(RegulPage, DeletionRenumbersTheMainRegulatorLinks) {
  // Regulators 2 and 3 name regulator 1, which is to be deleted, and regulator 4 names 3, so both
  // cases occur: links to the deleted one and a link to one that only moves.
  for (int i = 1; i <= 4; ++i) MakeRegulator(Img(), i, 2, 6, static_cast<uint32_t>(i));
  for (int i : {2, 3}) {
    SetField(Reg(i), regul::Additional, 1);
    SetField(Reg(i), regul::MainRegulator, 1);
  }
  SetField(Reg(4), regul::Additional, 1);
  SetField(Reg(4), regul::MainRegulator, 3);
  auto* page = OpenRegulator(1);
  auto* del = Find<QPushButton>(page->General(), 1108);
  const auto before = Snapshot();
  // The answer has to be scripted before the click, because the message is answered inside it.
  boxes.Script({platform::Answer::No});
  del->click();
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "Данный регулятор используется в качестве основного для PТпсо. Продолжить удаление?");
  EXPECT_EQ(boxes.Boxes()[0].buttons, platform::Buttons::YesNo);
  // With 'No' neither the image nor the host hears of the deletion.
  EXPECT_TRUE(Snapshot() == before);
  EXPECT_TRUE(host->requests.empty());
  boxes.Script({platform::Answer::Yes});
  del->click();
  // The regulators that named the deleted one stop being additional, and their link becomes 0x3F,
  // not the 24 stored when the user chooses 'not additional' on the tab.
  for (int i : {2, 3}) {
    EXPECT_EQ(GetField(Reg(i), regul::Additional), 0u) << i;
    EXPECT_EQ(GetField(Reg(i), regul::MainRegulator), 0x3Fu) << i;
  }
  EXPECT_EQ(GetField(Reg(4), regul::MainRegulator), 3u);  // packing moves it
  // The page does not delete the element itself: it cleans up the links and then sends the host
  // one request with the regulator's index.
  ASSERT_EQ(host->requests.size(), 1u);
  EXPECT_EQ(host->requests[0].msg, UM_DELETE_REGULATOR);
  EXPECT_EQ(host->requests[0].index, 1);
  EXPECT_EQ(host->requests[0].page, page);
}

// The page's deletion followed by what the tree root does (the element cleared, the image
// packed): every link names the regulator it named before, at its new place.
TEST_F(RegulPage, AfterDeletionAndPackingTheLinksFollowTheirRegulators) {
  for (int i = 1; i <= 4; ++i) MakeRegulator(Img(), i, 15, 6, static_cast<uint32_t>(i));
  SetField(Reg(3), regul::Additional, 1);
  SetField(Reg(3), regul::MainRegulator, 4);
  SetField(Reg(2), regul::Additional, 1);
  SetField(Reg(2), regul::MainRegulator, 1);
  MakeSensDp(Img(), 0, 4, 0);
  // Sensor 0 names regulator 4, which will move, and sensor 1 names regulator 1, which will go, so
  // both results are checked outside the regulator list too.
  SetField(Sens(0), sensdp::Use, kSensDpUseRegulator);
  SetField(Sens(0), sensdp::Link, 4);
  MakeSensDp(Img(), 1, 5, 1);
  SetField(Sens(1), sensdp::Use, kSensDpUseRegulator);
  SetField(Sens(1), sensdp::Link, 1);
  // The name travels with the record and shows where old regulator 4 ends up.
  std::memcpy(Reg(4).name, "Four", 5);
  auto* page = OpenRegulator(1);
  boxes.Script({platform::Answer::Yes});
  Find<QPushButton>(page->General(), 1108)->click();
  ASSERT_EQ(host->requests.size(), 1u);
  // The order matters: the page has already cut the links to regulator 1, then the element is
  // cleared, and only then does packing close the gap and renumber. Old 2, 3 and 4 become 1, 2 and
  // 3.
  listmodel::DeleteElement(Img(), listmodel::ListKind{ElementKind::Regulator}, 1);
  PackImage(Img());
  EXPECT_EQ(element::ReadName(Reg(3).name, 8), "Four");     // regulator 4 is now 3
  EXPECT_EQ(GetField(Reg(2), regul::MainRegulator), 3u);     // old 3 named old 4
  EXPECT_EQ(GetField(Reg(1), regul::Additional), 0u);        // old 2 named the deleted one
  EXPECT_EQ(GetField(Reg(1), regul::MainRegulator), 0x3Fu);
  // The link to 4 follows to 3, while the link to the deleted regulator becomes 0x3F and doesn't
  // fall on whatever now stands at index 1.
  EXPECT_EQ(GetField(Sens(0), sensdp::Link), 3u);
  EXPECT_EQ(GetField(Sens(1), sensdp::Link), 0x3Fu);
}

TEST_F(RegulPage, CancellingTheDeletionChangesNothing) {
  auto* page = OpenRegulator(0);
  const auto before = Snapshot();
  boxes.Script({platform::Answer::Cancel});
  Find<QPushButton>(page->General(), 1108)->click();
  ASSERT_EQ(boxes.Count(), 1u);
  // No other regulator names this one as its main regulator, so the plain question with OK and
  // Cancel appears instead of the Yes/No warning.
  EXPECT_EQ(boxes.Texts()[0], "Удалить регулятор?");
  EXPECT_EQ(boxes.Boxes()[0].buttons, platform::Buttons::OkCancel);
  EXPECT_TRUE(Snapshot() == before);
  EXPECT_TRUE(host->requests.empty());
}

// The settings tab's slots as the user sees them, per type and season.
TEST_F(RegulPage, SettingsSlotsPerTypeAndSeason) {
  RegulatorSettingsRecord& s = *RegulatorSettingsAt(Img(), 0);
  s.season[0].setpoint = 20.5f;
  s.season[1].setpoint = 18.25f;
  // Tenths at byte offsets 4 and 12 of the record. For type 8 the third slot reads 30 in winter
  // and 90 in summer, shown as 3.0 and 9.0; for type 7 the same slot shows 3.0 in summer as well,
  // so there it does not depend on the season.
  StoreU16(&s, 4, 30);
  StoreU16(&s, 12, 90);
  struct Case {
    uint32_t type;
    int season;
    std::vector<std::string> labels;  // slots 0.. with a label; the rest are disabled
    // The texts expected in the edits, slot by slot, parallel to the labels.
    std::vector<std::string> texts;
  };
  const std::vector<Case> table = {
      {6, 0, {"Уставка:", "Зона неч.:"}, {"20.500", "0.000"}},
      {6, 1, {"Уставка:", "Зона неч.:"}, {"18.250", "0.000"}},
      {8, 0, {"Уставка:", "Зона неч.:", "t возд.:", "Макс.длит.возд.:", "Коэф. усил.:", "Дифф.:", "Порог:"},
       {"20.500", "0.000", "3.0", "0.0", "0.000", "0.000", "0.000"}},
      {8, 1, {"Уставка:", "Зона неч.:", "t возд.:", "Макс.длит.возд.:", "Коэф. усил.:", "Дифф.:", "Порог:"},
       {"18.250", "0.000", "9.0", "0.0", "0.000", "0.000", "0.000"}},
      {7, 1, {"Уставка:", "Зона неч.:", "t1:", "t2:", "t3:", "t4:"}, {"18.250", "0.000", "3.0", "0.0", "0.0", "0.0"}},
      {14, 0, {"Уставка:", "Зона неч.:", "Откл.от уст.вверх:", "Откл.от уст.вниз:"}, {"20.500", "0.000", "0.0000", "0.0000"}},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " season " << c.season);
    // Only the type changes between cases; the image is not rebuilt, so the setpoints and times
    // stored above serve all of them.
    SetField(Reg(0), regul::ProcedureType, c.type);
    auto* page = OpenRegulator(0);
    ASSERT_NE(page, nullptr);
    page->SelectTab(1);
    auto* seasons = page->Settings()->findChild<QTabBar*>("1238");
    ASSERT_EQ(seasons->count(), 2);
    EXPECT_EQ(seasons->tabText(0).toStdString(), "Зимняя конф.");
    EXPECT_EQ(seasons->tabText(1).toStdString(), "Летняя конф.");
    seasons->setCurrentIndex(c.season);
    // Position k in both arrays is the same slot. The numbers of the last slots are out of
    // sequence, so an id cannot be calculated from the slot.
    constexpr std::array<int, 11> edits = {1027, 1028, 1030, 1032, 1034, 1036, 1038, 1040, 1088, 1042, 1090};
    constexpr std::array<int, 11> labels = {1026, 1029, 1031, 1033, 1035, 1037, 1039, 1041, 1089, 1043, 1091};
    for (size_t k = 0; k < 11; ++k) {
      auto* e = Find<QLineEdit>(page->Settings(), edits[k]);
      auto* l = Find<QLabel>(page->Settings(), labels[k]);
      if (k < c.labels.size()) {
        EXPECT_TRUE(e->isEnabled()) << k;
        EXPECT_EQ(l->text().toStdString(), c.labels[k]);
        EXPECT_EQ(e->text().toStdString(), c.texts[k]) << k;
      } else {
        // A slot the type does not use has a disabled edit and an empty label, so no label of
        // another type is left standing.
        EXPECT_FALSE(e->isEnabled()) << k;
        EXPECT_TRUE(l->text().isEmpty()) << k;
      }
    }
    host->RemoveAllPages();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(RegulPage, SettingsEditsStoreTheirSlots) {
  SetField(Reg(0), regul::ProcedureType, 8);
  auto* page = OpenRegulator(0);
  page->SelectTab(1);
  auto* seasons = page->Settings()->findChild<QTabBar*>("1238");
  // Summer is selected first, so each value typed has to land in the summer half of the record.
  seasons->setCurrentIndex(1);
  RegulatorSettingsRecord& s = *RegulatorSettingsAt(Img(), 0);
  auto* air = Find<QLineEdit>(page->Settings(), 1030);  // slot 2, u16 at 12 in summer
  Type(air, "12.34");
  EXPECT_EQ(air->text().toStdString(), "12.3");
  EXPECT_EQ(LoadU16(&s, 12), 123);
  // The winter value of the same slot must stay untouched.
  EXPECT_EQ(LoadU16(&s, 4), 0);
  Type(air, "-2.5");
  // This time is signed: -2.5 is stored as -25, which LoadU16 returns as 65511, hence the cast.
  // The sign also lowers the upper limit to 32767 tenths.
  EXPECT_EQ(static_cast<int16_t>(LoadU16(&s, 12)), -25);
  Type(air, "4000");  // 40000 tenths do not fit: the last digit goes
  EXPECT_EQ(air->text().toStdString(), "400");
  EXPECT_EQ(LoadU16(&s, 12), 4000);
  auto* gain = Find<QLineEdit>(page->Settings(), 1034);  // slot 4, float at 48 in summer
  Type(gain, "-1.2345");
  // The extra digit is cut, not rounded: -1.2345 stays at -1.234.
  EXPECT_EQ(gain->text().toStdString(), "-1.234");
  EXPECT_FLOAT_EQ(LoadF32(&s, 48), -1.234f);
  auto* setpoint = Find<QLineEdit>(page->Settings(), 1027);
  Type(setpoint, "19.5");
  EXPECT_FLOAT_EQ(s.season[1].setpoint, 19.5f);
  EXPECT_FLOAT_EQ(s.season[0].setpoint, 0.0f);
  // Back in winter the same edits must show the winter values, zero here, and not what was just
  // typed for summer.
  seasons->setCurrentIndex(0);
  EXPECT_EQ(setpoint->text().toStdString(), "0.000");
  EXPECT_EQ(air->text().toStdString(), "0.0");
}

TEST_F(RegulPage, BoundsAreWrittenAsTyped) {
  auto* page = OpenRegulator(0);
  page->SelectTab(2);
  auto* lower = Find<QLineEdit>(page->AddSettings(), 1115);
  auto* upper = Find<QLineEdit>(page->AddSettings(), 1116);
  EXPECT_EQ(lower->text().toStdString(), "0.000");
  Type(lower, "50.25");
  Type(upper, "-3.1257");
  // Cut after three decimals; rounding would have given -3.126.
  EXPECT_EQ(upper->text().toStdString(), "-3.125");
  const RegulatorSettingsRecord& s = *RegulatorSettingsAt(Img(), 0);
  EXPECT_FLOAT_EQ(s.lower_bound, 50.25f);
  EXPECT_FLOAT_EQ(s.upper_bound, -3.125f);  // nothing compares the bounds
  // For type 6 none of these edits on the tab is in use; only the two bounds can be typed.
  for (int id : {1027, 1028, 1030, 1032, 1034}) EXPECT_FALSE(Find<QLineEdit>(page->AddSettings(), id)->isEnabled());
}

TEST_F(RegulPage, RatioTableFiveDecimalsAndParameterNames) {
  MakeParam(Img(), 4, 1);
  std::memcpy(AnalogParamAt(Img(), 4).name, "Tnv", 4);
  // A table index other than 6 opens the ratio tab, and the tab then edits that table, here number
  // 1.
  SetField(Reg(0), regul::RatioTableIndex, 1);
  SetField(Reg(0), regul::RegParam, 4);
  RatioTableAt(Img(), 1)->point[0].argument = -10.0f;
  auto* page = OpenRegulator(0);
  ASSERT_TRUE(page->IsTabEnabled(3));
  page->SelectTab(3);
  CDlgRegulRatioTable* tab = page->RatioTableTab();
  // Label 1031 follows the parameter link set above; 1030 belongs to a link that is not set and
  // says so.
  EXPECT_EQ(Find<QLabel>(tab, 1030)->text().toStdString(), "Не выбран");
  EXPECT_EQ(Find<QLabel>(tab, 1031)->text().toStdString(), GetAnalogParamName(Img(), 4, true));
  auto* arg = Find<QLineEdit>(tab, 1070);
  EXPECT_EQ(arg->text().toStdString(), "-10.00000");
  // Five decimals are kept here, against three on the settings tabs, and the rest is cut:
  // 1.1234567 becomes 1.12345.
  Type(arg, "1.1234567");
  EXPECT_EQ(arg->text().toStdString(), "1.12345");
  EXPECT_FLOAT_EQ(RatioTableAt(Img(), 1)->point[0].argument, 1.12345f);
  // Edit 1088 is the value of the fourth point, and 1070 above is the argument of the first.
  Type(Find<QLineEdit>(tab, 1088), "-7.5");
  EXPECT_FLOAT_EQ(RatioTableAt(Img(), 1)->point[3].value, -7.5f);
}

TEST_F(RegulPage, RefreshMessageRefreshesEveryTab) {
  SetField(Reg(0), regul::RatioTableIndex, 0);
  auto* page = OpenRegulator(0);
  // The four changes each concern a different tab, while only the general one is current. The
  // message has to refresh the hidden tabs too, without their being selected.
  RegulatorSettingsAt(Img(), 0)->full_travel_time = 55;
  RegulatorSettingsAt(Img(), 0)->season[0].setpoint = 4.0f;
  RegulatorSettingsAt(Img(), 0)->upper_bound = 9.0f;
  RatioTableAt(Img(), 0)->point[1].argument = 2.0f;
  EXPECT_EQ(page->OnMessage(UM_REFRESH_PAGE, 0, 0), 0);
  EXPECT_EQ(Find<QLineEdit>(page->General(), 1020)->text().toStdString(), "5.5");
  EXPECT_EQ(Find<QLineEdit>(page->Settings(), 1027)->text().toStdString(), "4.000");
  EXPECT_EQ(Find<QLineEdit>(page->AddSettings(), 1116)->text().toStdString(), "9.000");
  EXPECT_EQ(Find<QLineEdit>(page->RatioTableTab(), 1071)->text().toStdString(), "2.00000");
}

TEST_F(RegulPage, RegisteredAsTheRegulatorPageClass) {
  // The class lookup by element kind relies on this registration, so it comes before the two
  // comparisons.
  RegisterElementPages();
  EXPECT_EQ(ElementPageClass(ElementKind::Regulator), CDlgRegulProperties_RM740::RuntimeClass());
  EXPECT_EQ(ElementPageClass(ElementKind::SensDp), CDlgSensDpProperties_RM740::RuntimeClass());
}

}  // namespace

namespace {

// The same message while the page is being opened: the page goes before its other tabs are
// set up, and the host hands no page to its requester.
TEST_F(RegulPage, ThePageRemovedDuringTheTypeMessageOfItsOpeningIsNotTouched) {
  testing_support::RemovingBox box;
  QPointer<CDlgParentWithMyProperty> gone;
  box.during = [&] {
    // OpenRegulator has not returned yet, so the page can be reached only through the host's list,
    // where it is the last entry. The pointer must be taken before the list is emptied.
    gone = host->Pages().At(host->Pages().Size() - 1)->page;
    host->RemoveAllPages();
  };
  box.done = [&] { return gone.isNull(); };
  // Set before opening, so that the message comes up during the first fill of the page.
  SetField(Reg(0), regul::ProcedureType, 3);
  platform::IMessageBoxHandler* previous = platform::SetMessageBoxHandler(&box);
  CDlgRegulProperties_RM740* page = OpenRegulator(0);
  platform::SetMessageBoxHandler(previous);
  EXPECT_EQ(box.shown, 1);
  // The requester gets null and no pointer to a destroyed page, and the list of pages is left
  // empty.
  EXPECT_EQ(page, nullptr);
  EXPECT_TRUE(gone.isNull());
  EXPECT_EQ(host->Pages().Size(), 0u);
  EXPECT_EQ(GetField(Reg(0), regul::ProcedureType), 3u);
}

}  // namespace

namespace {

// The same message while the page is shown again: the page, removed in the box's event
// loop, is destroyed once Qt has shown it, and repairs nothing meanwhile.
TEST_F(RegulPage, ThePageRemovedDuringTheTypeMessageOfItsShowRepairsNothing) {
  testing_support::RemovingBox box;
  QPointer<CDlgRegulProperties_RM740> page(OpenRegulator(0));
  ASSERT_TRUE(page);
  PageProperty other;
  other.owner = host.get();
  // Inserting a second page takes the regulator page off the screen, so that selecting it later is
  // a real show.
  ASSERT_NE(host->InsertNewPage(1, TVI_LAST, other, CDlgParentWithMyProperty::RuntimeClass(), "другая", 154, nullptr),
            nullptr);
  host->show();
  ASSERT_TRUE(page->isHidden());
  SetField(Reg(0), regul::ProcedureType, 3);
  box.during = [this] { host->RemoveAllPages(); };
  // Waiting for the page's destruction, as the other two removal tests do, would not work here:
  // the page is still being shown by Qt and goes only afterwards.
  box.done = [] { return true; };  // the page goes once Qt has shown it
  platform::IMessageBoxHandler* previous = platform::SetMessageBoxHandler(&box);
  // Selecting shows the page, showing refreshes it, the refresh raises the message, and the
  // message's loop removes the page.
  host->SelectPage(page);
  platform::SetMessageBoxHandler(previous);
  EXPECT_EQ(box.shown, 1);
  EXPECT_EQ(host->Pages().Size(), 0u);
  // The type is still 3: after the message the refresh stops, although the page object still
  // exists at this point.
  EXPECT_EQ(GetField(Reg(0), regul::ProcedureType), 3u);
  // Carries out the deletion that was put off, after which the QPointer must be null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(page);
  host->hide();
}

}  // namespace
