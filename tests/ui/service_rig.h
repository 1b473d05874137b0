#pragma once
// The running main dialog with the controller's pages as the program registers them,
// connected to the simulator over loopback TCP through the real transport library.
#include <gtest/gtest.h>

#include <QPushButton>
#include <functional>
#include <memory>
#include <string>

#include "device/config_image.h"
#include "main_dialog_rig.h"
#include "rm740_device.h"
#include "common/messages.h"

namespace service_rig {

using main_dialog_rig::kAborted;
using main_dialog_rig::kOk;
using main_dialog_rig::TransportBuilt;

struct ServiceRig : ::testing::Test, main_dialog_rig::Rm740DialogRig {
  std::unique_ptr<sim::Rm740Device> device;
  sim::DeviceIdentity identity;
  // Changes the configuration image the simulated controller holds before the connect.
  std::function<void(ConfigImage&)> prepareImage;
  // A configuration file the simulated controller loads instead of that image.
  std::string configFile;

  void SetUp() override {
    if (!TransportBuilt()) GTEST_SKIP() << "the transport library is not built";
    PrepareProfile();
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
    ASSERT_NO_FATAL_FAILURE(BuildRm740());
    ASSERT_NO_FATAL_FAILURE(ConnectFromToolbar());
    boxes.Clear();
  }

  void TearDown() override {
    CloseDialog();
    device.reset();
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

  void Idle() { dlg->OnKickIdle(); }
};

}  // namespace service_rig
