// Smoke program for a real display: the main window connects to an in-process
// simulator as a person would ("Установить связь", a new TCP node and device, OK), then
// the screen is saved as a PNG file.
// Usage: smoke_connected_window <screenshot.png>
#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/main_dialog.h"
#include "config/dlg_rm740_common.h"
#include "config/page_commands.h"
#include "config/rm740_tree_root.h"
#include "device/config_image.h"
#include "platform/profile.h"
#include "platform/qt/qt_platform.h"
#include "rm740_device.h"
#include "simulator.h"
#include "sites/qt/dlg_io_monitor.h"
#include "sites/service_folder.h"
#include "ui/qt/page_toolbar.h"
#include "../ui/connect_driver.h"

namespace {

// Gives back 1, so a caller can leave at once with `return Fail(...)` or keep going with `status =
// Fail(...)`.
int Fail(const char* what) {
  std::fprintf(stderr, "smoke: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("no screenshot path given");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  // The profile file lies in the temporary folder, and the settings below must be written before
  // the dialog is created for it to start with them.
  platform::qt::InstallQtPlatform(app, dir.filePath("profile.ini"));
  platform::Profile& profile = platform::GetProfile();
  profile.WriteInt(kServiceSection, "UseWorkFolder", 0);
  profile.WriteString(kServiceSection, "WorkFolderPath", dir.path().toStdString());
  profile.WriteInt("Settings\\View\\IoMonitor", "Show", 0);
  profile.WriteInt(kModbusManagerSection, "ReadFunction", 0);
  profile.WriteInt(kModbusManagerSection, "ProtocolType", 1);

  sim::Simulator sim;
  sim::Rm740Device device(sim.device());
  ConfigImage image{};
  InitImage(Bytes(image));
  // Copies the nine letters without a terminator; the rest of the field stays as InitImage left
  // it.
  std::memcpy(image.config.requisites.name, "Kotelnaya", 9);
  image.config.requisites.networkAddress = 1;
  device.LoadConfigImage(std::vector<uint8_t>(Bytes(image), Bytes(image) + sizeof image));
  const uint16_t port = sim.StartTcp();

  InstallRm740TreeRoot();
  int status = 0;
  {
    // The inner scope destroys the dialog while the simulator, the device and the application
    // still exist.
    CMainDialog dlg;
    dlg.SetRegistryName("MainDialog");
    dlg.SetTitle(kMainTitle);
    PageProperty property{};
    property.owner = &dlg;
    dlg.RegisterTreeRoots(property);
    if (!dlg.Create()) return Fail("the main dialog was not created");
    if (!dlg.m_link.LoadLibrary(RM740_TRANSPORT_PATH)) return Fail("the transport library was not loaded");
    dlg.show();
    // The result is ignored on purpose: a window that never maximises is handled by the geometry
    // check that follows.
    connect_driver::WaitFor([&] { return dlg.isVisible() && dlg.isMaximized(); }, 2000);
    // Without a window manager nothing maximises the window: it gets the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen())
      if (dlg.frameGeometry().width() < screen->availableGeometry().width() - 20)
        dlg.setGeometry(screen->availableGeometry());
    // The condition never holds, so this is a plain pause for the whole timeout.
    connect_driver::WaitFor([] { return false; }, 300);
    auto* root = dynamic_cast<CDlgRM740Common*>(dlg.ControllerTreeRoot()->RootPage());
    if (!root) return Fail("no root page");
    dlg.OnKickIdle();
    connect_driver::AddTcpNodeAndChoose(QString::fromUtf8("Котельная №1"), QString::fromUtf8("РМ-740 ввод 1"), port,
                                        sim.Address());
    // A missing action is not reported here; it shows up as a failed wait below.
    if (QAction* a = root->ToolBar()->CommandAction(ID_RM740_CONNECT)) a->trigger();
    // All three must hold together: the worker has ended, the connected kind is set, and the label
    // shows the user the same result.
    const bool connected = connect_driver::WaitFor(
        [&] {
          return !dlg.WorkerAlive() && dlg.m_connectedKind.load() == kConnectedRm740 &&
                 connect_driver::LabelText(dlg, 1017) == QString::fromUtf8("Связь установлена");
        },
        30000);
    // No return here: the screenshot of the failed state is still taken and Shutdown still runs.
    // Nothing later sets status back to 0.
    if (!connected) status = Fail("the controller was not connected");
    // Let the idle update show the version and the window settle.
    connect_driver::WaitFor([] { return false; }, 700);
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window id 0 stands for the whole screen, so other windows of the program are in the picture
    // too.
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG"))
      status = Fail("the screenshot was not saved");
    // The exchange monitor with its frames, beside it.
    if (dlg.Monitor()) {
      dlg.OnViewExchangeMonitor();
      connect_driver::WaitFor([] { return false; }, 500);
      QString monitorShot = QString::fromLocal8Bit(argv[1]);
      // For example, "shot.png" gives "shot_monitor.png".
      monitorShot.replace(".png", "_monitor.png");
      if (!dlg.Monitor()->grab().save(monitorShot, "PNG")) status = Fail("the monitor was not saved");
    }
    dlg.Shutdown();
  }
  return status;
}
