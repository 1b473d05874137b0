// Every text on the program's pages and dialogs fits its control: no label, check box,
// button or group title is cut off, on every page and tab of the tree with a controller
// connected whose configuration has an element of most kinds, on the module's pages, and
// on every dialog as it opens.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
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
#include "config/list_model.h"
#include "core/element_pages_fixture.h"
#include "device/pump_records.h"
#include "main_dialog_rig.h"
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

namespace {

using main_dialog_rig::TransportBuilt;

int WidestLine(const QFontMetrics& fm, const QString& text) {
  int widest = 0;
  for (const QString& line : text.split('\n')) widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

// The shown texts of the page that are wider than their control, as "page: text".
std::vector<std::string> CutTexts(QWidget* page, const QString& where) {
  std::vector<std::string> cut;
  for (QWidget* w : page->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(page)) continue;
    QString text;
    int need = 0;
    if (auto* l = qobject_cast<QLabel*>(w)) {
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
    if (!text.isEmpty() && w->width() < need)
      cut.push_back((where + ": " + text.simplified()).toStdString() + " (" + std::to_string(w->width()) + " of " +
                    std::to_string(need) + ")");
  }
  return cut;
}

std::string Lines(std::vector<std::string> cut) {
  std::sort(cut.begin(), cut.end());
  cut.erase(std::unique(cut.begin(), cut.end()), cut.end());
  std::string all;
  for (const std::string& c : cut) all += c + "\n";
  return all;
}

void Settle() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

struct PageTextsFit : ::testing::Test, main_dialog_rig::Rm740DialogRig {
  std::unique_ptr<sim::Rm740Device> device;

  void SetUp() override {
    if (!TransportBuilt()) GTEST_SKIP() << "the transport library is not built";
    PrepareProfile();
    ConfigImage image = element_pages_test::MakeImage();
    image.config.requisites.networkAddress = 1;
    uint8_t* img = Bytes(image);
    listmodel::AddElement(img, {ElementKind::Regulator}, 0, 0, nullptr);
    listmodel::AddElement(img, {ElementKind::PumpGroup}, 0, 0, nullptr);
    AddNasos(img, 0, nullptr);
    listmodel::AddElement(img, {ElementKind::SensDp}, 4, 0, nullptr);
    device = std::make_unique<sim::Rm740Device>(sim.device(), main_dialog_rig::ControllerIdentity(false));
    device->LoadConfigImage(std::vector<uint8_t>(img, img + sizeof image));
    port = sim.StartTcp();
    // Both tree roots, as the program installs them.
    InstallRm740TreeRoot();
    InstallKadmTreeRoot();
    ASSERT_NO_FATAL_FAILURE(BuildRm740());
    dlg->resize(1280, 800);
    ASSERT_NO_FATAL_FAILURE(ConnectFromToolbar());
  }
  void TearDown() override {
    CloseDialog();
    device.reset();
  }
};

TEST_F(PageTextsFit, OnEveryPageAndTab) {
  QTreeWidget* tree = dlg->Tree();
  tree->expandAll();
  std::vector<QTreeWidgetItem*> items;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) items.push_back(*it);
  // The controller's pages with their elements, and the module's two pages.
  ASSERT_GE(items.size(), 20u);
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
      for (int t = 0; t < bar->count(); ++t) {
        if (!bar->isTabEnabled(t)) continue;
        bar->setCurrentIndex(t);
        Settle();
        for (const std::string& c : CutTexts(page, item->text(0) + " / " + bar->tabText(t))) cut.push_back(c);
      }
    }
  }
  EXPECT_EQ(pages, int(items.size()));
  EXPECT_TRUE(cut.empty()) << Lines(cut);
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
