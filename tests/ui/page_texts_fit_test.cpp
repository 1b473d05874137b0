// Every text on the program's pages fits its control: no label, check box, button or
// group title is cut off, on every page and tab of the tree with a controller connected
// whose configuration has an element of most kinds, and on the module's pages.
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

#include "config/list_model.h"
#include "core/element_pages_fixture.h"
#include "device/pump_records.h"
#include "main_dialog_rig.h"
#include "module/kadm_tree_root.h"
#include "rm740_device.h"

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
  static void Settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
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
  std::sort(cut.begin(), cut.end());
  cut.erase(std::unique(cut.begin(), cut.end()), cut.end());
  std::string all;
  for (const std::string& c : cut) all += c + "\n";
  EXPECT_TRUE(cut.empty()) << all;
}

}  // namespace
