#pragma once
// The running main dialog with the program's tree roots, built as the program builds it,
// for tests that drive its pages against the simulator over loopback TCP through the real
// transport library. The rig is mixed into a test fixture beside ::testing::Test (or
// TestWithParam); the fixture installs the tree roots it wants before BuildDialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/main_dialog.h"
#include "config/dlg_rm740_common.h"
#include "config/page_commands.h"
#include "config/rm740_tree_root.h"
#include "connect_driver.h"
#include "platform/profile.h"
#include "rm740_device.h"
#include "simulator.h"
#include "sites/channel_settings.h"
#include "sites/service_folder.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "ui/qt/page_toolbar.h"

namespace main_dialog_rig {

inline const char* kOk = "Операция успешно завершена!";
inline const char* kAborted = "Операция завершена по желанию пользователя!";

inline bool TransportBuilt() {
  return !std::string(RM740_TRANSPORT_PATH).empty() && std::filesystem::exists(RM740_TRANSPORT_PATH);
}

inline sim::DeviceIdentity ControllerIdentity(bool bigEndian) {
  sim::DeviceIdentity id;
  id.big_endian = bigEndian;
  return id;
}

struct MainDialogRig {
  testing_support::MessageRecorder boxes;
  testing_support::TempDir folder;
  platform::Profile& profile = platform::GetProfile();
  sim::Simulator sim;
  std::unique_ptr<CMainDialog> dlg;
  uint16_t port = 0;

  // The work folder in the test's own folder, no exchange monitor, RTU, one try.
  void PrepareProfile() {
    profile.WriteInt(kServiceSection, "UseWorkFolder", 0);
    profile.WriteString(kServiceSection, "WorkFolderPath", folder.path());
    profile.WriteInt("Settings\\View\\IoMonitor", "Show", 0);
    profile.WriteInt(kModbusManagerSection, "ReadFunction", 0);
    profile.WriteInt(kModbusManagerSection, "ProtocolType", kModbusRtu);
    profile.WriteInt(kCommPortSection, "NumOfTry", 1);
  }

  // Makes the main dialog with its tree roots and its window; `beforeRoots` may change the
  // tree roots before they register their pages, `afterCreate` sees the window before it
  // is shown. The transport library is loaded where it is built.
  void BuildDialog(const std::function<void(CMainDialog&)>& beforeRoots = {},
                   const std::function<void(CMainDialog&)>& afterCreate = {}) {
    dlg = std::make_unique<CMainDialog>();
    dlg->SetRegistryName("MainDialog");
    dlg->SetTitle(kMainTitle);
    if (beforeRoots) beforeRoots(*dlg);
    PageProperty property{};
    property.owner = dlg.get();
    dlg->RegisterTreeRoots(property);
    ASSERT_TRUE(dlg->Create());
    if (afterCreate) afterCreate(*dlg);
    if (TransportBuilt()) {
      ASSERT_TRUE(dlg->m_link.LoadLibrary(RM740_TRANSPORT_PATH));
    }
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  }

  void CloseDialog() {
    if (dlg) dlg->Shutdown();
    dlg.reset();
    SetTreeRootFactories({}, {});
  }

  // The main dialog's result line.
  QString Result() const { return connect_driver::LabelText(*dlg, 1007); }
  std::string FirstBox() const { return boxes.Count() ? boxes.Texts()[0] : ""; }
  static bool WaitFor(const std::function<bool()>& done, int ms = 30000, const std::function<void()>& watch = {}) {
    return connect_driver::WaitFor(done, ms, watch);
  }
  // The operation ended (no worker) with the given result text.
  bool WaitDone(int ms = 30000, const char* result = kOk) {
    return WaitFor([&] { return !dlg->WorkerAlive() && Result() == QString::fromUtf8(result); }, ms);
  }
  bool WaitIdle(int ms = 30000) {
    return WaitFor([&] { return !dlg->WorkerAlive(); }, ms);
  }

  template <class W>
  static W* Control(QWidget* page, int id) {
    return page ? page->findChild<W*>(QString::number(id)) : nullptr;
  }
  // Empties the edit and types the text key by key.
  static void Type(QLineEdit* e, const QString& text) {
    ASSERT_NE(e, nullptr);
    e->clear();
    connect_driver::TypeText(e, text);
  }
  static void Type(QLineEdit* e, const char* text) { Type(e, QString::fromUtf8(text)); }
  static void Choose(QComboBox* c, int index) {
    ASSERT_NE(c, nullptr);
    c->setCurrentIndex(index);
    emit c->activated(index);
  }
  // Chooses the row with the text, as a user would.
  static void Choose(QComboBox* c, const QString& text) {
    ASSERT_NE(c, nullptr);
    const int i = c->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    Choose(c, i);
  }
  static void Choose(QComboBox* c, const char* text) { Choose(c, QString::fromUtf8(text)); }
  static QAction* Tool(CPageToolBar* bar, int id) { return bar->CommandAction(id); }
  static void PressTool(CPageToolBar* bar, int id) {
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(Tool(bar, id)));
    ASSERT_NE(button, nullptr) << id;
    button->click();
  }
};

// The main dialog with the controller's tree root.
struct Rm740DialogRig : MainDialogRig {
  CDlgRM740Common* root = nullptr;

  void BuildRm740(const std::function<void(CMainDialog&)>& beforeRoots = {},
                  const std::function<void(CMainDialog&)>& afterCreate = {}) {
    ASSERT_NO_FATAL_FAILURE(BuildDialog(beforeRoots, afterCreate));
    root = dynamic_cast<CDlgRM740Common*>(dlg->ControllerTreeRoot()->RootPage());
    ASSERT_NE(root, nullptr);
    boxes.Clear();
  }

  // Adds a TCP node with the simulator at 127.0.0.1, chooses it in the node database
  // dialog that the root page's connect command opens, and waits for the connect.
  void ConnectFromToolbar(int ms = 60000) {
    connect_driver::AddTcpNodeAndChoose(QString::fromUtf8("Котельная"), QString::fromUtf8("РМ-1"), port,
                                        sim.Address());
    ASSERT_NO_FATAL_FAILURE(PressTool(root->ToolBar(), ID_RM740_CONNECT));
    ASSERT_TRUE(WaitDone(ms)) << Result().toStdString() << " " << FirstBox();
  }

  // Opens the page of class P for element `index` of the connected controller's image
  // under the root page, as the list pages open theirs.
  template <class P>
  P* OpenElementPage(int index, int templateId, const char* title = "Элемент") {
    PageProperty p = NewPageIdentity();
    p.owner = dlg.get();
    p.index = static_cast<uint8_t>(index);
    p.image = &root->Operation().config;
    p.device = &root->Operation();
    p.treeType = TREE_TYPE_RM740;
    return dynamic_cast<P*>(dlg->InsertNewPage(1, TVI_LAST, p, P::RuntimeClass(), title, templateId, root));
  }
};

}  // namespace main_dialog_rig
