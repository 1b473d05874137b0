#pragma once
// The running main dialog with the controller's pages as the program registers them,
// connected to the simulator over loopback TCP through the real transport library.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/main_dialog.h"
#include "config/dlg_rm740_common.h"
#include "config/page_commands.h"
#include "config/rm740_tree_root.h"
#include "connect_driver.h"
#include "device/config_image.h"
#include "platform/profile.h"
#include "rm740_device.h"
#include "simulator.h"
#include "sites/channel_settings.h"
#include "sites/service_folder.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "ui/messages.h"
#include "ui/qt/page_toolbar.h"

namespace service_rig {

inline const char* kOk = "Операция успешно завершена!";
inline const char* kAborted = "Операция завершена по желанию пользователя!";

inline bool TransportBuilt() {
  return !std::string(RM740_TRANSPORT_PATH).empty() && std::filesystem::exists(RM740_TRANSPORT_PATH);
}

struct ServiceRig : ::testing::Test {
  testing_support::MessageRecorder boxes;
  testing_support::TempDir folder;
  platform::Profile& profile = platform::GetProfile();
  sim::Simulator sim;
  std::unique_ptr<sim::Rm740Device> device;
  std::unique_ptr<CMainDialog> dlg;
  CDlgRM740Common* root = nullptr;
  uint16_t port = 0;
  sim::DeviceIdentity identity;
  // Changes the configuration image the simulated controller holds before the connect.
  std::function<void(ConfigImage&)> prepareImage;
  // A configuration file the simulated controller loads instead of that image.
  std::string configFile;

  void SetUp() override {
    if (!TransportBuilt()) GTEST_SKIP() << "the transport library is not built";
    profile.WriteInt(kServiceSection, "UseWorkFolder", 0);
    profile.WriteString(kServiceSection, "WorkFolderPath", folder.path());
    profile.WriteInt("Settings\\View\\IoMonitor", "Show", 0);
    profile.WriteInt(kModbusManagerSection, "ReadFunction", 0);
    profile.WriteInt(kModbusManagerSection, "ProtocolType", kModbusRtu);
    profile.WriteInt(kCommPortSection, "NumOfTry", 1);
    InstallRm740TreeRoot();
  }

  // Builds the main dialog and connects to the simulator playing `identity`.
  void Connect() {
    device = std::make_unique<sim::Rm740Device>(sim.device(), identity);
    ConfigImage image{};
    InitImage(Bytes(image));
    image.config.requisites.networkAddress = 1;
    if (prepareImage) prepareImage(image);
    if (configFile.empty()) device->LoadConfigImage(std::vector<uint8_t>(Bytes(image), Bytes(image) + sizeof image));
    else ASSERT_TRUE(device->LoadFile(configFile)) << configFile;
    port = sim.StartTcp();
    dlg = std::make_unique<CMainDialog>();
    dlg->SetRegistryName("MainDialog");
    dlg->SetTitle(kMainTitle);
    PageProperty property{};
    property.owner = dlg.get();
    dlg->RegisterTreeRoots(property);
    ASSERT_TRUE(dlg->Create());
    ASSERT_TRUE(dlg->m_link.LoadLibrary(RM740_TRANSPORT_PATH));
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    root = dynamic_cast<CDlgRM740Common*>(dlg->ControllerTreeRoot()->RootPage());
    ASSERT_NE(root, nullptr);
    connect_driver::AddTcpNodeAndChoose(QString::fromUtf8("Котельная"), QString::fromUtf8("РМ-1"), port,
                                        sim.Address());
    auto* button = qobject_cast<QToolButton*>(
        root->ToolBar()->widgetForAction(root->ToolBar()->CommandAction(ID_RM740_CONNECT)));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(WaitDone(60000)) << Result().toStdString();
    boxes.Clear();
  }

  void TearDown() override {
    if (dlg) dlg->Shutdown();
    dlg.reset();
    device.reset();
    SetTreeRootFactories({}, {});
  }

  // The root page's child page of the class, shown.
  template <class P>
  P* Page() {
    for (CMyProperty* c : root->childPages)
      if (auto* p = dynamic_cast<P*>(c)) {
        dlg->RequestSelectPage(p);
        return p;
      }
    return nullptr;
  }

  QString Result() const { return connect_driver::LabelText(*dlg, 1007); }
  bool WaitFor(const std::function<bool()>& done, int ms = 30000) { return connect_driver::WaitFor(done, ms); }
  // The operation ended (no worker) with the given result text.
  bool WaitDone(int ms = 30000, const char* result = kOk) {
    return WaitFor([&] { return !dlg->WorkerAlive() && Result() == QString::fromUtf8(result); }, ms);
  }
  bool WaitIdle(int ms = 30000) {
    return WaitFor([&] { return !dlg->WorkerAlive(); }, ms);
  }
  void Idle() { dlg->OnKickIdle(); }

  template <class W>
  static W* Control(QWidget* page, int id) {
    return page->findChild<W*>(QString::number(id));
  }
  static void Type(QLineEdit* e, const QString& text) {
    e->clear();
    connect_driver::TypeText(e, text);
  }
  static void Choose(QComboBox* c, int index) {
    c->setCurrentIndex(index);
    emit c->activated(index);
  }
  static void PressTool(CPageToolBar* bar, int id) {
    if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(bar->CommandAction(id)))) b->click();
  }
};

}  // namespace service_rig
