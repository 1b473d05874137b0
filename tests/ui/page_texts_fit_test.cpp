// Every text on the program's pages and dialogs fits its control: no label, check box,
// button or group title is cut off and no label lies under a control, every combo box
// shows its current row whole and its popup its longest row, on every page and tab of the
// tree with a controller connected whose configuration has an element of every kind, all
// named as long as the records allow in the widest letters, on the module's pages, and
// on every dialog as it opens; the page tree shows its items whole.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <string>
#include <vector>

#include "app/dlg_about.h"
#include "config/add_element_dialogs.h"
#include "config/dlg_device_list.h"
#include "config/dlg_system.h"
#include "config/list_model.h"
#include "core/element_pages_fixture.h"
#include "device/actuator_records.h"
#include "device/element_common.h"
#include "device/pump_records.h"
#include "device/regulator_records.h"
#include "device/sensdp_records.h"
#include "elements/dlg_regul_properties.h"
#include "kadm_device.h"
#include "main_dialog_rig.h"
#include "module/dlg_kadm_common.h"
#include "module/kadm_tree_root.h"
#include "reports/qt/dlg_phys_channels_report.h"
#include "rm740_device.h"
#include "sites/node_base.h"
#include "sites/qt/dlg_channel_settings.h"
#include "sites/qt/dlg_io_monitor.h"
#include "sites/qt/dlg_node_edit.h"
#include "sites/qt/dlg_object_tree.h"
#include "sites/qt/dlg_work_folder.h"
#include "support/message_recorder.h"
#include "ui/qt/tab_ctrl_with_disable.h"

namespace {

using main_dialog_rig::TransportBuilt;

int WidestLine(const QFontMetrics& fm, const QString& text) {
  int widest = 0;
  for (const QString& line : text.split('\n')) widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

// Names as long as their records hold, in the widest letters.
constexpr const char* kLongName = "ШШШШШШШ";
constexpr const char* kLongAlarmName = "ШШШШШ";

// Gives every element record of the image the longest name of its kind.
void NameEveryElement(uint8_t* img) {
  using element::WriteName;
  for (int n = 0; n < kAnalogParamSlots; ++n) WriteName(AnalogParamAt(img, n).name, 8, kLongName);
  for (int n = 0; n < kAlarmSlots; ++n) WriteName(AlarmAt(img, n).name, 6, kLongAlarmName);
  for (int n = 0; n < kDeltaSlots; ++n) WriteName(DeltaAt(img, n).name, 8, kLongName);
  for (int n = 0; n < kRegulatorSlots; ++n) WriteName(RegulatorConfigAt(img, n)->name, 8, kLongName);
  for (int n = 0; n < kSensDpSlots; ++n) WriteName(SensDpAt(img, n)->name, 8, kLongName);
  for (int n = 0; n < kPumpGroupSlots; ++n) WriteName(PumpGroupAt(img, n)->name, 8, kLongName);
  for (int n = 0; n < kImSlots; ++n) WriteName(ImConfigAt(img, n)->name, 8, kLongName);
}

std::string Where(const QString& where, const QString& text) { return (where + ": " + text.simplified()).toStdString(); }

std::string Short(const QString& where, const QString& text, int have, int need) {
  return Where(where, text) + " (" + std::to_string(have) + " of " + std::to_string(need) + ")";
}

// What a popup row takes beside its text.
int PopupRowExtra(const QFont& font) {
  QComboBox probe;
  probe.setFont(font);
  const QString text(40, QChar(0x0428));
  probe.addItem(text);
  return static_cast<QAbstractItemView*>(probe.view())->sizeHintForColumn(0) - probe.fontMetrics().horizontalAdvance(text);
}

// The width of the field where a combo box shows its current row.
int ComboField(QComboBox* c) {
  QStyleOptionComboBox opt;
  opt.initFrom(c);
  opt.editable = c->isEditable();
  opt.rect = c->rect();
  return c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).width();
}

// Cut rows of a combo box: its longest row, which the user may choose, in the box, and
// in its opened popup.
void CheckCombo(QComboBox* c, const QString& where, std::vector<std::string>& cut) {
  if (c->count() == 0) return;
  QString longest;
  for (int i = 0; i < c->count(); ++i)
    if (c->fontMetrics().horizontalAdvance(c->itemText(i)) > c->fontMetrics().horizontalAdvance(longest))
      longest = c->itemText(i);
  const int text = c->fontMetrics().horizontalAdvance(longest);
  if (!c->isEditable() && ComboField(c) < text) cut.push_back(Short(where, longest + " (box)", ComboField(c), text));
  if (!c->isEnabled()) return;
  c->showPopup();
  const int need = text + PopupRowExtra(c->font());
  const int have = c->view()->viewport()->width();
  if (have < need) cut.push_back(Short(where, longest + " (popup)", have, need));
  c->hidePopup();
}

// The page's labels whose rectangle runs under a control of the page.
void CheckOverlaps(QWidget* page, const QString& where, std::vector<std::string>& cut) {
  std::vector<QWidget*> controls;
  for (QWidget* w : page->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(page)) continue;
    if (qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w)) {
      if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget())) continue;
      controls.push_back(w);
    }
  }
  for (QLabel* l : page->findChildren<QLabel*>()) {
    if (!l->isVisibleTo(page) || l->text().isEmpty()) continue;
    // Where the text is drawn: the label's rectangle, or as much of it as the text takes.
    QRect r(l->mapTo(page, QPoint(0, 0)), l->size());
    if (!l->wordWrap()) r.setWidth(std::min(r.width(), l->sizeHint().width()));
    for (QWidget* c : controls) {
      if (c->isAncestorOf(l)) continue;
      const QRect cr(c->mapTo(page, QPoint(0, 0)), c->size());
      if (r.intersects(cr))
        cut.push_back(Where(where, l->text() + " under " + c->objectName()));
    }
  }
}

// The shown texts of the page that are wider than their control, as "page: text".
std::vector<std::string> CutTexts(QWidget* page, const QString& where) {
  std::vector<std::string> cut;
  CheckOverlaps(page, where, cut);
  for (QWidget* w : page->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(page)) continue;
    QString text;
    int need = 0;
    if (auto* c = qobject_cast<QComboBox*>(w)) {
      CheckCombo(c, where, cut);
      continue;
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      if (l->wordWrap() || l->textFormat() == Qt::RichText) continue;
      text = l->text();
      need = l->sizeHint().width();
    } else if (qobject_cast<QToolButton*>(w)) {
      continue;  // the toolbar sizes its buttons itself
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      text = b->text();
      // A push button's frame, or a check box's or radio button's indicator.
      need = WidestLine(b->fontMetrics(), text) + (qobject_cast<QPushButton*>(w) ? 8 : 20);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      text = g->title();
      need = g->fontMetrics().horizontalAdvance(text) + 8;
    }
    if (!text.isEmpty() && w->width() < need) cut.push_back(Short(where, text, w->width(), need));
  }
  return cut;
}

void Settle() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

std::string Lines(std::vector<std::string> cut) {
  std::sort(cut.begin(), cut.end());
  cut.erase(std::unique(cut.begin(), cut.end()), cut.end());
  std::string all;
  for (const std::string& c : cut) all += c + "\n";
  return all;
}

// The tree's column and its visible part hold its widest item (every item expanded).
void ExpectTreeShowsItems(QTreeWidget* tree) {
  tree->expandAll();
  Settle();
  const int need = static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(0);
  QString widest;
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if (tree->fontMetrics().horizontalAdvance((*it)->text(0)) > tree->fontMetrics().horizontalAdvance(widest))
      widest = (*it)->text(0);
  EXPECT_GE(tree->columnWidth(0), need) << widest.toStdString();
  EXPECT_GE(tree->viewport()->width(), need) << widest.toStdString();
}

struct PageTextsFit : ::testing::Test, main_dialog_rig::Rm740DialogRig {
  std::unique_ptr<sim::Rm740Device> device;
  QSize windowSize{1280, 800};  // empty: the size the window opens with

  void SetUp() override {
    if (!TransportBuilt()) GTEST_SKIP() << "the transport library is not built";
    PrepareProfile();
    ConfigImage image = element_pages_test::MakeImage();
    image.config.requisites.networkAddress = 1;
    uint8_t* img = Bytes(image);
    listmodel::AddElement(img, {ElementKind::Regulator}, 0, 0, nullptr);
    listmodel::AddElement(img, {ElementKind::PumpGroup}, 0, 0, nullptr);
    // A level regulator and a drainage group: the sensor's link combos list them.
    ASSERT_GE(listmodel::AddElement(img, {ElementKind::Regulator}, 17, 0, nullptr), 0);
    ASSERT_GE(listmodel::AddElement(img, {ElementKind::PumpGroup}, 5, 0, nullptr), 0);
    AddNasos(img, 0, nullptr);
    listmodel::AddElement(img, {ElementKind::SensDp}, 4, 0, nullptr);
    for (int a = 0; a < 3; ++a) ASSERT_GE(listmodel::AddElement(img, {ElementKind::Actuator, a}, 0, 0, nullptr), 0);
    NameEveryElement(img);
    device = std::make_unique<sim::Rm740Device>(sim.device(), main_dialog_rig::ControllerIdentity(false));
    device->LoadConfigImage(std::vector<uint8_t>(img, img + sizeof image));
    port = sim.StartTcp();
    // Both tree roots, as the program installs them.
    InstallRm740TreeRoot();
    InstallKadmTreeRoot();
    ASSERT_NO_FATAL_FAILURE(BuildRm740());
    if (!windowSize.isEmpty()) dlg->resize(windowSize);
    ASSERT_NO_FATAL_FAILURE(ConnectFromToolbar());
  }
  void TearDown() override {
    CloseDialog();
    device.reset();
  }

  // Chooses tree items until the page shown is a P.
  template <class P>
  P* ShowPage() {
    for (QTreeWidgetItemIterator it(dlg->Tree()); *it; ++it) {
      dlg->Tree()->setCurrentItem(*it);
      Settle();
      if (auto* page = dynamic_cast<P*>(dlg->CurrentPage())) return page;
    }
    return nullptr;
  }
};

// The window as it opens on a fresh profile.
struct TextsFitAtDefaultSize : PageTextsFit {
  TextsFitAtDefaultSize() { windowSize = QSize(); }
};

TEST_F(PageTextsFit, OnEveryPageAndTab) {
  QTreeWidget* tree = dlg->Tree();
  tree->expandAll();
  std::vector<QTreeWidgetItem*> items;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) items.push_back(*it);
  // The controller's pages with their elements, and the module's two pages.
  ASSERT_GE(items.size(), 20u);
  int named = 0;
  for (QTreeWidgetItem* item : items) named += item->text(0).startsWith(QString::fromUtf8(kLongName));
  EXPECT_GE(named, 10);  // the elements arrived with their long names
  std::vector<std::string> cut;
  int pages = 0;
  for (QTreeWidgetItem* item : items) {
    tree->setCurrentItem(item);
    Settle();
    QWidget* page = dlg->CurrentPage();
    if (!page) continue;
    ++pages;
    for (const std::string& c : CutTexts(page, item->text(0))) cut.push_back(c);
    for (QTabBar* bar : page->findChildren<QTabBar*>()) {
      // The program's own tab control switches its page only when a tab is chosen.
      auto* own = qobject_cast<CTabCtrlWithDisable*>(bar);
      for (int t = 0; t < bar->count(); ++t) {
        if (!bar->isTabEnabled(t) || (own && !own->IsTabEnabled(t))) continue;
        if (own) own->SetActiveTab(t);
        else bar->setCurrentIndex(t);
        Settle();
        for (const std::string& c : CutTexts(page, item->text(0) + " / " + bar->tabText(t))) cut.push_back(c);
      }
    }
  }
  EXPECT_EQ(pages, int(items.size()));
  EXPECT_TRUE(cut.empty()) << Lines(cut);
}

TEST_F(TextsFitAtDefaultSize, TreeShowsItsItemsAfterTheConnect) {
  ExpectTreeShowsItems(dlg->Tree());
}

// The part of the page its window shows, in the page's coordinates.
QRect ShownPart(const CDlgParentWithMyProperty* page) { return QRect(0, 0, page->ClientWidth(), page->ClientHeight()); }
QRect RectIn(const QWidget* page, const QWidget* w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); }

TEST_F(TextsFitAtDefaultSize, SystemPageShowsItsTabsAndRanges) {
  CDlgRM740System* page = ShowPage<CDlgRM740System>();
  ASSERT_NE(page, nullptr);
  QTabBar* tabs = page->DayTabs();
  ASSERT_EQ(tabs->count(), 7);
  for (int t = 0; t < tabs->count(); ++t)
    EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(t))) << tabs->tabText(t).toStdString();
  for (QToolButton* arrow : tabs->findChildren<QToolButton*>()) EXPECT_FALSE(arrow->isVisible());
  // The daily ranges lie inside what the window shows of the page, each on one line.
  auto* ranges = page->findChild<QGroupBox*>();
  ASSERT_NE(ranges, nullptr);
  EXPECT_EQ(ranges->title(), QString::fromUtf8("Суточный график:"));
  EXPECT_TRUE(ShownPart(page).contains(RectIn(page, ranges)))
      << "page " << page->ClientWidth() << "x" << page->ClientHeight() << ", group at " << RectIn(page, ranges).x()
      << "," << RectIn(page, ranges).y() << " " << ranges->width() << "x" << ranges->height();
  for (const char* id : {"1063", "1066"}) {
    QWidget* to = page->findChild<QLineEdit*>(id);
    QWidget* delta = page->findChild<QLineEdit*>(id == std::string("1063") ? "1064" : "1067");
    ASSERT_TRUE(to && delta);
    const QRect t = RectIn(page, to), d = RectIn(page, delta);
    EXPECT_EQ(t.center().y(), d.center().y()) << id;
    EXPECT_LT(t.right(), d.left()) << id;
    for (QLabel* l : ranges->findChildren<QLabel*>()) {
      if (l->text() != QString::fromUtf8("ч.     Дельта:")) continue;
      const QRect r = RectIn(page, l);
      if (r.center().y() != t.center().y()) continue;
      EXPECT_GT(r.left(), t.right());
      EXPECT_LT(r.right(), d.left());
      EXPECT_GE(r.width(), l->sizeHint().width());
    }
  }
  std::vector<std::string> cut = CutTexts(page, "system");
  EXPECT_TRUE(cut.empty()) << Lines(cut);
}

TEST_F(TextsFitAtDefaultSize, RegulatorGeneralTabHasNoLabelUnderItsCombos) {
  auto* page = ShowPage<CDlgRegulProperties_RM740>();
  ASSERT_NE(page, nullptr);
  CRegulTab* general = page->TabAt(0);
  ASSERT_NE(general, nullptr);
  ASSERT_TRUE(general->isVisible());
  std::vector<std::string> cut;
  CheckOverlaps(general, "general", cut);
  for (const char* text : {"Модуль ввода/вывода:", "Открытие (Клапан 1):", "Закрытие (Клапан 2):",
                           "Част. регулирование:", "Исп. доп. пар. как уставку:"}) {
    QLabel* label = nullptr;
    for (QLabel* l : general->findChildren<QLabel*>())
      if (l->text() == QString::fromUtf8(text)) label = l;
    ASSERT_NE(label, nullptr) << text;
    EXPECT_GE(label->width(), label->sizeHint().width()) << text;
  }
  EXPECT_TRUE(cut.empty()) << Lines(cut);
}

// The module's root page with the texts a module sends (its version, identifier and the
// longest lines of its state).
TEST(ModuleTextsFit, RootPageWithTheModulesTexts) {
  if (!TransportBuilt()) GTEST_SKIP() << "the transport library is not built";
  struct Rig : main_dialog_rig::MainDialogRig {
  } rig;
  rig.PrepareProfile();
  rig.port = rig.sim.StartTcp();
  InstallKadmTreeRoot();
  sim::DeviceIdentity id;
  id.type = 24;
  id.text1 = "КАДМ-2";
  id.text2 = "В/В";
  sim::KadmDevice device(rig.sim.device(), id);
  device.SetIdentifier("ШШШШШШШШШШШШШШШ");
  device.SetState(0x0009 | (2u << 6) | (3u << 9));
  ASSERT_NO_FATAL_FAILURE(rig.BuildDialog());
  auto* root = dynamic_cast<CDlgKadmCommon*>(rig.dlg->ModuleTreeRoot()->RootPage());
  ASSERT_NE(root, nullptr);
  rig.dlg->RequestSelectPage(root);
  connect_driver::AddTcpNodeAndChoose("N", "M", rig.port, rig.sim.Address());
  ASSERT_NO_FATAL_FAILURE(rig.PressTool(root->ToolBar(), ID_RM740_CONNECT));
  ASSERT_TRUE(rig.WaitDone()) << rig.Result().toStdString();
  root->UpdateCommandStates();
  Settle();
  ASSERT_FALSE(root->VersionStatic()->text().isEmpty());
  ASSERT_FALSE(root->StateStatic()->text().isEmpty());
  std::vector<std::string> cut = CutTexts(root, "module");
  EXPECT_TRUE(cut.empty()) << Lines(cut);
  rig.CloseDialog();
}

TEST(DialogTextsFit, OnEveryDialogAsItOpens) {
  testing_support::MessageRecorder boxes;
  std::vector<std::string> cut;
  int shown = 0;
  auto check = [&](QDialog& d, const char* name) {
    d.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&d)) << name;
    Settle();
    ++shown;
    for (const std::string& c : CutTexts(&d, QString::fromUtf8(name))) cut.push_back(c);
    d.hide();
  };
  { CDlgAbout d; check(d, "about"); }
  {
    CNodeList list;
    CDlgObjectTree d(list);
    check(d, "node database");
  }
  { CDlgWorkFolder d(1, "/tmp"); check(d, "work folder"); }
  {
    NodeData data{};
    CDlgNodeEdit d(true, data, nullptr);
    check(d, "node");
  }
  for (int kind = 0; kind < 3; ++kind) {
    NodeDeviceData data{};
    CDlgDeviceEdit d(data, kind);
    check(d, kind == 0 ? "device, serial" : kind == 1 ? "device, IP" : "device, GPRS");
  }
  { CDlgChannelSettings d(ChannelSettings{}); check(d, "channel settings"); }
  { CDlgIoMonitor d; check(d, "exchange monitor"); }
  { CDlgDeviceList d(10, 2); check(d, "device list"); }
  {
    const uint16_t words[64]{};
    CDlgPhysChannelsReport d(2, words);
    check(d, "physical channels");
  }
  auto add = [&](CDlgAddElement& d, const char* name) {
    d.OnInitDialog();
    check(d, name);
  };
  { CDlgAddAnalogParam d; add(d, "add analog parameter"); }
  { CDlgAddRegul d; add(d, "add regulator"); }
  { CDlgAddNasosGroup d; add(d, "add pump group"); }
  { CDlgAddAlarm d; add(d, "add alarm"); }
  { CDlgAddSensDp d; add(d, "add sensor"); }
  for (int a = 0; a < 3; ++a) {
    CDlgAddIm d(nullptr, a, listmodel::DesignationCount({ElementKind::Actuator, a}));
    add(d, "add actuator");
  }
  EXPECT_EQ(shown, 19);
  EXPECT_TRUE(cut.empty()) << Lines(cut);
}

}  // namespace
