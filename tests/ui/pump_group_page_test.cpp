// The pump group page with its settings tab and pump tabs, in the page host under the
// controller's page chain (root page, configuration container, pump group list).
#include <QTimer>

#include "device/pump_records.h"
#include "element_fixture.h"
#include "elements/dlg_nasos_gr_properties.h"
#include "platform/text1251.h"

using namespace element_test;

namespace {

// A page standing for a page of the chain the group pages are found through.
class ChainPage : public CDlgParentWithMyProperty {
 public:
  ChainPage() : CDlgParentWithMyProperty(154, QSize(200, 100)) {}
};

struct PumpGroupPageTest : ::testing::Test {
  testing_support::MessageRecorder boxes;
  ConfigImage image{};
  Host host;
  CDlgParentWithMyProperty *root = nullptr, *container = nullptr, *list = nullptr;
  std::vector<CDlgNasosGrProperties_RM740*> pages;

  void SetUp() override {
    platform::UiDispatcher::Instance().SetUiThread();
    CraftImage(image);
    ASSERT_TRUE(host.Create());
    root = Chain("CDlgRM740Common", nullptr);
    container = Chain("CDlgRM740MainConfig", root);
    list = Chain("CDlgRM740ConfigNasosGroups", container);
  }
  void TearDown() override {
    host.RemoveAllPages();
    DeleteDeferred();
  }
  uint8_t* Img() { return Bytes(image); }

  CDlgParentWithMyProperty* Chain(const char* className, CDlgParentWithMyProperty* parent) {
    static std::vector<std::unique_ptr<PageClass>> classes;
    classes.push_back(std::make_unique<PageClass>(PageClass{className, []() -> CDlgParentWithMyProperty* {
                                                              return new ChainPage();
                                                            }}));
    PageProperty p;
    p.owner = &host;
    p.image = &image;
    CDlgParentWithMyProperty* page = host.InsertNewPage(0, TVI_LAST, p, classes.back().get(), className, 154, parent);
    if (parent) parent->childPages.push_back(page);
    return page;
  }
  // One group page per used group, as the list page makes them; the first is shown.
  void OpenPages() {
    for (int g = 0; g < kPumpGroupSlots; ++g) {
      if (!IsPumpGroupUsed(Img(), g)) continue;
      PageProperty p;
      p.owner = &host;
      p.image = &image;
      p.index = uint8_t(g);
      p.treeType = TREE_TYPE_RM740;
      auto* page = dynamic_cast<CDlgNasosGrProperties_RM740*>(
          host.InsertNewPage(0, TVI_LAST, p, CDlgNasosGrProperties_RM740::RuntimeClass(), GetPumpGroupName(Img(), g, true),
                             IDD_NASOS_GR_PROPERTIES, list));
      ASSERT_NE(page, nullptr);
      list->childPages.push_back(page);
      pages.push_back(page);
    }
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) Show(*it);
  }
  void Show(CDlgNasosGrProperties_RM740* page) {
    host.SelectPage(page);
    ASSERT_TRUE(page->HasWindow());
  }
  QStringList TabTitles(CDlgNasosGrProperties_RM740* page) {
    QStringList l;
    for (int i = 0; i < page->Tabs()->count(); ++i) l << page->Tabs()->tabText(i);
    return l;
  }
  QString Info(QWidget* tab) { return Find<QLabel>(tab, 1123)->text(); }
  // Serves the event loop until done() holds, bounded.
  bool Serve(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      platform::UiDispatcher::Instance().Drain();
      DeleteDeferred();
    }
    return done();
  }
};

// ---- the page ----

TEST_F(PumpGroupPageTest, TabsAndInfoLinesFollowTheGroup) {
  AddPumpGroup(Img(), 0, 4);
  AddPumpGroup(Img(), 1, 3);
  OpenPages();
  CDlgNasosGrProperties_RM740* second = pages[1];
  EXPECT_EQ(TabTitles(second), (QStringList{U("Настройки группы"), U("Насос 1"), U("Насос 2"), U("Насос 3")}));
  EXPECT_EQ(second->TabCount(), 4);
  EXPECT_EQ(Info(second->SettingsTab()), U("Группа №1, смещ. 4, кол-во 3"));
  ASSERT_NE(second->PumpTab(2), nullptr);
  EXPECT_EQ(second->PumpTab(2)->PumpSlot(), 6);
  EXPECT_EQ(second->PumpTab(2)->GroupSlot(), 1);
  EXPECT_EQ(Info(second->PumpTab(2)), U("Группа 1(1), насос №6"));
  EXPECT_EQ(second->PumpTab(3), nullptr);
  // The settings tab shows; a click on a pump tab shows that one.
  Show(second);
  EXPECT_FALSE(second->SettingsTab()->isHidden());
  second->Tabs()->setCurrentIndex(3);
  EXPECT_EQ(second->CurrentTab(), 3);
  EXPECT_FALSE(second->PumpTab(2)->isHidden());
  EXPECT_TRUE(second->SettingsTab()->isHidden());
  EXPECT_EQ(second->PumpTab(2)->geometry(), second->DisplayRect());
}

// Ctrl+Tab and Ctrl+Shift+Tab from a combo box (which would take the key for its search)
// on every tab, the tabs of pumps added later included.
TEST_F(PumpGroupPageTest, CtrlTabFromAComboOnEveryTabSwitchesTheTabs) {
  AddPumpGroup(Img(), 0, 2, 0);
  OpenPages();
  CDlgNasosGrProperties_RM740* page = pages[0];
  Show(page);
  auto comboOn = [&](int t) -> QComboBox* {
    QWidget* tab = t == 0 ? static_cast<QWidget*>(page->SettingsTab()) : page->PumpTab(t - 1);
    if (!tab || tab->isHidden()) return nullptr;
    for (QComboBox* c : tab->findChildren<QComboBox*>())
      if (c->isVisibleTo(tab) && c->isEnabled()) return c;
    return nullptr;
  };
  auto walk = [&](int count) {
    ASSERT_EQ(page->TabCount(), count);
    page->ShowTab(0);
    for (int t = 0; t < count; ++t) {
      SCOPED_TRACE(t);
      ASSERT_EQ(page->CurrentTab(), t);
      QComboBox* combo = comboOn(t);
      ASSERT_NE(combo, nullptr);
      const int row = combo->currentIndex();
      QTest::keyClick(combo, Qt::Key_Tab, Qt::ControlModifier);
      const int next = (t + 1) % count;
      EXPECT_EQ(page->CurrentTab(), next);
      EXPECT_EQ(page->Tabs()->currentIndex(), next);
      EXPECT_EQ(combo->currentIndex(), row);  // the combo did not search
      QComboBox* there = comboOn(next);
      ASSERT_NE(there, nullptr);
      QTest::keyClick(there, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
      EXPECT_EQ(page->CurrentTab(), t);
      QTest::keyClick(combo, Qt::Key_Tab, Qt::ControlModifier);  // on to the next tab
      if (next == 0) break;
    }
    EXPECT_EQ(page->CurrentTab(), 0);  // wrapped
  };
  walk(3);
  // The pump tabs are made again when a pump is added: their controls switch too.
  ASSERT_EQ(page->OnAddPump(), 1);
  walk(4);
}

TEST_F(PumpGroupPageTest, FillingEveryTabAndSeasonLeavesTheImageAsItWas) {
  AddPumpGroup(Img(), 0, 2, 0);
  AddPumpGroup(Img(), 1, 3);
  // A shared valve after pump 4 (the second group's second pump uses its first's).
  SetField(*PumpRecordAt(Img(), 3), pump::ValveAfter, 2);
  SetField(*PumpRecordAt(Img(), 4), pump::ValveBefore, 12);
  const auto before = Copy(image);
  OpenPages();
  for (CDlgNasosGrProperties_RM740* page : pages) {
    Show(page);
    for (int t = 0; t < page->TabCount(); ++t) page->Tabs()->setCurrentIndex(t);
    Find<QTabBar>(page->SettingsTab(), 1238)->setCurrentIndex(1);
    page->ShowTab(0);
    Find<QTabBar>(page->SettingsTab(), 1238)->setCurrentIndex(0);
    page->RefreshAll();
  }
  EXPECT_EQ(Diff(before, image), std::vector<size_t>{});
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(PumpGroupPageTest, AddingAPumpToTheFirstGroupBindsTheSecondPageAgain) {
  AddPumpGroup(Img(), 0, 2);
  AddPumpGroup(Img(), 1, 3);
  OpenPages();
  CDlgNasosGrProperties_RM740 *first = pages[0], *second = pages[1];
  ASSERT_EQ(second->PumpTab(2)->PumpSlot(), 4);
  Find<QPushButton>(first->SettingsTab(), 1124)->click();
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(TabTitles(first).size(), 4);
  EXPECT_EQ(first->PumpTab(2)->PumpSlot(), 2);
  EXPECT_EQ(second->GroupSlot(), 1);
  EXPECT_EQ(second->PumpTab(0)->PumpSlot(), 3);
  EXPECT_EQ(second->PumpTab(2)->PumpSlot(), 5);
  EXPECT_EQ(Info(second->SettingsTab()), U("Группа №1, смещ. 3, кол-во 3"));
  // The moved pumps still resolve their own valves (their links moved with them).
  for (int k = 0; k < 3; ++k) {
    const int slot = second->PumpTab(k)->PumpSlot();
    EXPECT_EQ(second->PumpTab(k)->ValveBefore(), PumpValveBefore(Img(), slot)) << k;
    EXPECT_EQ(second->PumpTab(k)->ValveAfter(), PumpValveAfter(Img(), slot)) << k;
  }
  // The host holds the page's new identity.
  EXPECT_EQ(host.Pages().FindEntry(second)->property.index, 1);
}

TEST_F(PumpGroupPageTest, RemovingTheMiddleOfThreePumpsFromItsOwnTabKeepsEveryValve) {
  AddPumpGroup(Img(), 0, 3);
  OpenPages();
  CDlgNasosGrProperties_RM740* page = pages[0];
  page->Tabs()->setCurrentIndex(2);
  QPointer<CDlgNasosSettings> tab(page->PumpTab(1));
  boxes.Script({platform::Answer::Ok});
  Find<QPushButton>(tab, 1108)->click();
  // The request waits for the event loop; the tab is still there.
  ASSERT_FALSE(tab.isNull());
  EXPECT_EQ(boxes.Count(), 0u);
  ASSERT_TRUE(Serve([&] { return boxes.Count() == 1u && tab.isNull(); }));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "Удалить насос?");
  EXPECT_EQ(boxes.Boxes()[0].title, "Подтверждение удаления");
  EXPECT_EQ(boxes.Boxes()[0].icon, platform::Icon::Question);
  EXPECT_EQ(boxes.Boxes()[0].buttons, platform::Buttons::OkCancel);
  EXPECT_TRUE(tab.isNull());
  EXPECT_EQ(page->TabCount(), 3);
  EXPECT_EQ(GetField(*PumpGroupAt(Img(), 0), pgroup::PumpCount), 2u);
  for (int k = 0; k < 2; ++k) {
    CDlgNasosSettings* t = page->PumpTab(k);
    EXPECT_EQ(t->PumpSlot(), k);
    EXPECT_EQ(PumpValveLinkBefore(*PumpRecordAt(Img(), k)), uint32_t(k));
    EXPECT_EQ(PumpValveLinkAfter(*PumpRecordAt(Img(), k)), uint32_t(k));
    EXPECT_EQ(t->ValveBefore(), PumpValveBefore(Img(), k));
  }
  // The third pump's valve moved with it to slot 1.
  EXPECT_EQ(PumpValveBeforeSettings(Img(), 1)->full_travel_time, 102);
}

TEST_F(PumpGroupPageTest, TheOnlyPumpAsksTheLongerQuestionAndDeletesTheGroup) {
  AddPumpGroup(Img(), 0, 1);
  OpenPages();
  CDlgNasosGrProperties_RM740* page = pages[0];
  const auto before = Copy(image);
  boxes.Script({platform::Answer::Cancel, platform::Answer::Ok});
  EXPECT_EQ(page->DeletePump(0, 0), 0);
  EXPECT_EQ(Diff(before, image), std::vector<size_t>{});
  EXPECT_TRUE(host.sent.empty());
  EXPECT_EQ(page->DeletePump(0, 0), 1);
  ASSERT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(boxes.Texts()[0], "Удалить насос? Удаление насоса повлечет за собой удаление насосной группы!");
  ASSERT_EQ(host.sent.size(), 1u);
  EXPECT_EQ(host.sent[0].msg, UM_DELETE_NASOS_GROUP);
  EXPECT_EQ(host.sent[0].property.page, page);
  EXPECT_EQ(host.sent[0].property.index, 0);
  // Another group's or a foreign slot's request does nothing.
  EXPECT_EQ(page->DeletePump(1, 0), 0);
  EXPECT_EQ(page->DeletePump(0, 12), 0);
  EXPECT_EQ(page->DeletePump(0, 5), 0);
  EXPECT_EQ(boxes.Count(), 2u);
}

TEST_F(PumpGroupPageTest, WithEveryPumpInUseAddingChangesNothing) {
  AddPumpGroup(Img(), 0, 6);
  AddPumpGroup(Img(), 1, 6);
  OpenPages();
  const auto before = Copy(image);
  Find<QPushButton>(pages[0]->SettingsTab(), 1124)->click();
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "Нет свободных насосов!");
  EXPECT_EQ(boxes.Boxes()[0].title, "Информация");
  EXPECT_EQ(boxes.Boxes()[0].parent, static_cast<platform::Window*>(pages[0]));
  EXPECT_EQ(Diff(before, image), std::vector<size_t>{});
}

TEST_F(PumpGroupPageTest, AFirstSlotAndCountBeyondTheTwelveStayWithinThem) {
  AddPumpGroup(Img(), 0, 2);
  // A corrupt image: the group claims 7 pumps from slot 9.
  SetField(*PumpGroupAt(Img(), 0), pgroup::FirstPump, 9);
  SetField(*PumpGroupAt(Img(), 0), pgroup::PumpCount, 7);
  OpenPages();
  CDlgNasosGrProperties_RM740* page = pages[0];
  EXPECT_EQ(page->TabCount(), 4);  // slots 9, 10, 11
  for (int t = 0; t < page->TabCount(); ++t) page->Tabs()->setCurrentIndex(t);
  // Changing the law and the inverse logic touches the three existing slots only.
  page->ShowTab(0);
  ASSERT_TRUE(Choose(Find<QComboBox>(page->SettingsTab(), 1020), U("Да")));
  for (int p = 9; p < 12; ++p) EXPECT_EQ(GetField(*PumpRecordAt(Img(), p), pump::InverseLogic), 1u);
}

TEST_F(PumpGroupPageTest, ResizingSmallerKeepsTheTabControlAtItsFullSize) {
  AddPumpGroup(Img(), 0, 1);
  OpenPages();
  CDlgNasosGrProperties_RM740* page = pages[0];
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  const QSize full = page->TemplateSize() - QSize(8, 8);
  page->resize(page->TemplateSize() - QSize(300, 200));
  EXPECT_GE(page->Tabs()->width(), full.width());
  EXPECT_GE(page->Tabs()->height(), full.height());
  page->resize(page->TemplateSize() + QSize(100, 50));
  EXPECT_GT(page->Tabs()->width(), full.width());
  EXPECT_EQ(page->SettingsTab()->geometry(), page->DisplayRect());
}

}  // namespace
