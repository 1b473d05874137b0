#pragma once
// The real link manager and transport library against the simulator, over one of its
// links. The test thread plays the UI thread; operations run on the link's worker.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/modbus_manager.h"
#include "platform/dispatcher.h"
#include "simulator.h"
#include "support/fake_main_dialog.h"
#include "support/message_recorder.h"

namespace link_e2e {

enum class Line { Tcp, Udp, Serial, Modem };

struct LinkSetup {
  const char* name;
  Line line;
  sim::Framing framing;
};

inline std::string SetupName(const ::testing::TestParamInfo<LinkSetup>& info) { return info.param.name; }

inline const std::vector<LinkSetup>& AllLinks() {
  static const std::vector<LinkSetup> all = {
      {"TcpRtu", Line::Tcp, sim::Framing::Rtu},       {"TcpAscii", Line::Tcp, sim::Framing::Ascii},
      {"UdpRtu", Line::Udp, sim::Framing::Rtu},       {"UdpAscii", Line::Udp, sim::Framing::Ascii},
      {"SerialRtu", Line::Serial, sim::Framing::Rtu}, {"SerialAscii", Line::Serial, sim::Framing::Ascii},
      {"ModemRtu", Line::Modem, sim::Framing::Rtu},   {"ModemAscii", Line::Modem, sim::Framing::Ascii},
  };
  return all;
}

class FnOperation : public ILinkOperation {
 public:
  explicit FnOperation(std::function<int()> fn) : fn_(std::move(fn)) {}
  int Run() override { return fn_(); }

 private:
  std::function<int()> fn_;
};

// Serial port numbers the tests hand to the transport through RM740_COM<n>.
constexpr int kSerialCom = 41;
constexpr int kModemCom = 42;

class LinkE2E {
 public:
  // Starts the simulator on the line and points the link at it. Returns false (and
  // the test should skip) when the transport library was not built.
  bool Start(Line line, sim::Framing framing, uint32_t baud = 0) {
    line_ = line;
    if (std::string(RM740_TRANSPORT_PATH).empty()) return false;
    platform::UiDispatcher::Instance().SetUiThread();
    sim::Options o;
    o.framing = framing;
    o.baud = baud;
    sim = std::make_unique<sim::Simulator>(o);
    link = std::make_unique<CModbusManager>(&dialog);
    EXPECT_TRUE(link->m_link.LoadLibrary(RM740_TRANSPORT_PATH));
    auto& l = link->m_link;
    l.ProtocolType = framing == sim::Framing::Rtu ? kModbusRtu : kModbusAscii;
    l.ErrTimeout = 1;
    l.NumOfTry = 2;
    l.BaudRate = baud ? static_cast<int>(baud) : 115200;
    switch (line) {
      case Line::Tcp:
        l.PortKind = kPortTcp;
        l.IpAddress = "127.0.0.1";
        l.IpPort = sim->StartTcp();
        break;
      case Line::Udp:
        l.PortKind = kPortUdp;
        l.IpAddress = "127.0.0.1";
        l.IpPort = sim->StartUdp();
        break;
      case Line::Serial:
        l.PortKind = kPortSerial;
        l.CommNum = kSerialCom;
        setenv(("RM740_COM" + std::to_string(kSerialCom)).c_str(), sim->StartPty(false).c_str(), 1);
        break;
      case Line::Modem:
        sim->SetConnectDelay(20);
        sim->SetGuardTime(100);
        l.PortKind = kPortModem;
        l.CommNum = kModemCom;
        l.InitString = "ATZ";
        l.Phone = "5551234";
        l.ModemConnectTimeout = 10;
        setenv(("RM740_COM" + std::to_string(kModemCom)).c_str(), sim->StartPty(true).c_str(), 1);
        break;
    }
    return true;
  }

  ~LinkE2E() {
    if (link) link->Shutdown();
    link.reset();
    if (sim) sim->Stop();
  }

  // Runs fn as an operation on the worker and waits (serving the worker's UI calls).
  int Run(const std::function<int()>& fn, int timeoutMs = 60000) {
    int result = -1;
    FnOperation op([&] { return result = fn(); });
    EXPECT_TRUE(link->StartOperation(&op));
    EXPECT_TRUE(WaitUi([&] { return !link->WorkerAlive(); }, timeoutMs));
    return result;
  }

  // Connects (the first step of a connect operation).
  bool Open() {
    return Run([&] { return link->OpenLink() ? 1 : 0; }) == 1;
  }

  bool WaitUi(const std::function<bool()>& done, int ms) {
    return platform::UiDispatcher::Instance().WaitUntil(done, ms);
  }

  int Tries() const { return link->m_requestTries; }
  int Timeout() const { return link->m_requestTimeout; }

  Line line_ = Line::Tcp;
  testing_support::MessageRecorder rec;
  testing_support::FakeMainDialog dialog;
  std::unique_ptr<sim::Simulator> sim;
  std::unique_ptr<CModbusManager> link;
};

inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 0) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + 5 + seed + (i >> 8));
  return b;
}

}  // namespace link_e2e
