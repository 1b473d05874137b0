#pragma once
// A controller or module operation wired to a simulated device: the real link manager,
// either the real transport library over loopback TCP or an in-process bridge to the
// simulator (for sweeps over many request indexes), and a recording main dialog.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/rm740_operation.h"
#include "kadm_device.h"
#include "link/crc16.h"
#include "link/modbus_manager.h"
#include "link/transport_api.h"
#include "platform/dispatcher.h"
#include "rm740_device.h"
#include "simulator.h"
#include "support/fake_main_dialog.h"
#include "support/message_recorder.h"
#include "common/messages.h"

namespace ops_test {

inline bool TransportBuilt() {
  struct stat st;
  return std::string(RM740_TRANSPORT_PATH).size() > 0 && stat(RM740_TRANSPORT_PATH, &st) == 0;
}

// Hands RTU frames straight to the simulator; an unanswered request fails at once.
class BridgeTransport : public ITransport {
 public:
  explicit BridgeTransport(sim::Simulator& s) : sim_(s) {}
  void Release() override {}
  int CloseHardware() override { return 0; }
  int Disconnect() override { return 0; }
  const char* GetLastErrorText() override { return "Устройство не отвечает: тайм-аут"; }
  int Connect(TransportConnectParams) override { return 0; }
  int Query(TransportQueryParams p, uint32_t, uint32_t, uint32_t) override {
    if (p.callback) p.callback->OnSend(p.request, p.requestLength);
    if (p.requestLength < 4) return kTransportSilentFailure;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queries_.push_back({p.request[1], static_cast<uint16_t>((p.request[2] << 8) | p.request[3]), p.answerTimeoutMs});
    }
    auto act = sim_.Handle("bridge", p.request, p.requestLength - 2);
    if (!act.answer || act.drop) return kTransportFailure;
    std::vector<uint8_t> a = act.decoded;
    uint16_t crc = Crc16Modbus(a.data(), a.size());
    if (act.badCheck) crc ^= 0x5555;
    a.push_back(static_cast<uint8_t>(crc));
    a.push_back(static_cast<uint8_t>(crc >> 8));
    if (a.size() > p.answerCapacity) return kTransportFailure;
    std::copy(a.begin(), a.end(), p.answer);
    *p.answerLength = static_cast<uint32_t>(a.size());
    if (p.callback) p.callback->OnReceive(a.data(), static_cast<uint32_t>(a.size()));
    return kTransportOk;
  }

  // Function, first register and answer time-out of every request.
  struct Sent {
    uint8_t function;
    uint16_t first;
    uint32_t timeout_ms;
  };
  std::vector<Sent> Queries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queries_;
  }

 private:
  sim::Simulator& sim_;
  std::mutex mutex_;
  std::vector<Sent> queries_;
};

// The children of the root page, as fakes that record what reaches them.
class FakePages : public IOperationPages {
 public:
  class Page : public platform::Window {
   public:
    intptr_t OnMessage(uint32_t msg, uintptr_t, intptr_t) override {
      std::lock_guard<std::mutex> lock(mutex);
      messages.push_back(msg);
      return 0;
    }
    std::vector<uint32_t> Messages() {
      std::lock_guard<std::mutex> lock(mutex);
      return messages;
    }
    std::mutex mutex;
    std::vector<uint32_t> messages;
  };

  std::vector<ChildPage> ChildPages() override {
    return {{ChildPageKind::ConfigContainer, &container}, {ChildPageKind::Access, &access},
            {ChildPageKind::FirstValues, &first_values}, {ChildPageKind::Terminal, &terminal},
            {ChildPageKind::Archive, &archive},         {ChildPageKind::MeasModuleConfig, &module_config}};
  }
  platform::Window* RootWindow() override { return &root; }
  void RemoveChildPages(const ChildPage& c) override {
    if (c.window == &container) ++removals;
  }
  void OnParolWritten() override { ++parol_written; }
  void ShowWorkRecord(const Rm740RegisterImage&, const uint8_t*) override { ++work_records; }
  void ShowAdminRecord(const Rm740RegisterImage&) override { ++admin_records; }
  void ShowBdChangeRecord(const Rm740RegisterImage&) override { ++bd_records; }
  void SetFirstValuesSource(platform::Window*, const Rm740RegisterImage*, int sequence) override {
    std::lock_guard<std::mutex> lock(mutex);
    sequences.push_back(sequence);
  }
  void ShowIdentifier(const uint8_t* id) override {
    std::lock_guard<std::mutex> lock(mutex);
    identifier.assign(id, id + 16);
  }

  Page root, container, access, first_values, terminal, archive, module_config;
  std::atomic<int> removals{0}, parol_written{0}, work_records{0}, admin_records{0}, bd_records{0};
  std::mutex mutex;
  std::vector<int> sequences;
  std::vector<uint8_t> identifier;
};

enum class Wire { Tcp, Bridge };

// The rig: simulator + link + operation. The test's thread is the UI thread.
class Rig {
 public:
  explicit Rig(Wire wire = Wire::Tcp) : link(&dialog) {
    platform::UiDispatcher::Instance().SetUiThread();
    if (wire == Wire::Tcp && TransportBuilt()) {
      const uint16_t port = simulator.StartTcp();
      link.m_link.LoadLibrary(RM740_TRANSPORT_PATH);
      link.m_link.PortKind = kPortTcp;
      link.m_link.IpAddress = "127.0.0.1";
      link.m_link.IpPort = port;
      link.m_link.ModemConnectTimeout = 2;
    } else {
      bridge = std::make_unique<BridgeTransport>(simulator);
      link.m_link.UseTransport(bridge.get());
      link.m_link.PortKind = kPortTcp;
    }
    link.m_link.ProtocolType = kModbusRtu;
    link.m_link.ErrTimeout = 1;
    link.m_link.NumOfTry = 1;
  }
  ~Rig() { link.Shutdown(); }

  // Runs the operation's current code to its end; returns the result line.
  std::string Run(CDeviceOperation& op) {
    EXPECT_TRUE(link.StartOperation(&op));
    EXPECT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return !link.WorkerAlive(); }, 60000));
    return dialog.Result();
  }
  std::string Run(CRm740Operation& op, int code) {
    op.operation_code = code;
    return Run(op);
  }

  testing_support::MessageRecorder boxes;
  testing_support::FakeMainDialog dialog;
  sim::Simulator simulator;
  std::unique_ptr<BridgeTransport> bridge;  // outlives the link, which releases it
  CModbusManager link;
};

inline const char* kOk = "Операция успешно завершена!";
inline const char* kFailed = "Операция завершена НЕ успешно!";
inline const char* kAborted = "Операция завершена по желанию пользователя!";

}  // namespace ops_test
