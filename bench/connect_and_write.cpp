// A full connect of a controller holding a full configuration, and a configuration write
// with its read-back, through the real controller operation, link and transport library
// against the simulated controller: over loopback TCP and over a pty paced as a
// 115,200-baud line. Beside the measured time of one operation it prints the wire time of
// its frames (request + answer bytes x 10 / 115,200, from the simulator's log) and the
// ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench_support.h"
#include "device/config_image.h"
#include "device/rm740_operation.h"
#include "link/main_dialog_iface.h"
#include "link/modbus_manager.h"
#include "platform/dispatcher.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "rm740_device.h"
#include "simulator.h"

namespace {

constexpr uint32_t kBaud = 115200;
constexpr const char* kSuccess = "Операция успешно завершена!";

enum class Line { Tcp, Serial };

using bench::BenchDialog;
using bench::BoxCatcher;

// Wire bytes of the logged exchanges (RTU: decoded bytes plus the two CRC bytes).
size_t WireBytes(const std::vector<sim::LogEntry>& log) {
  size_t n = 0;
  for (const auto& e : log) n += e.request.size() + 2 + (e.answer.empty() ? 0 : e.answer.size() + 2);
  return n;
}

// Simulated controller, link and operation on one line.
struct Bench {
  explicit Bench(Line line) : simulator(Options(line)), device(simulator.device()), link(&dialog) {
    platform::UiDispatcher::Instance().SetUiThread();
    device.LoadConfigImage(sim::Rm740Device::FilledConfigImage());
    auto& l = link.m_link;
    if (!l.LoadLibrary(RM740_TRANSPORT_PATH)) {
      error = "transport library does not load";
      return;
    }
    l.ProtocolType = kModbusRtu;
    l.BaudRate = static_cast<int>(kBaud);
    l.ErrTimeout = 2;
    l.NumOfTry = 1;
    if (line == Line::Tcp) {
      l.PortKind = kPortTcp;
      l.IpAddress = "127.0.0.1";
      l.IpPort = simulator.StartTcp();
    } else {
      l.PortKind = kPortSerial;
      l.CommNum = 44;
      setenv("RM740_COM44", simulator.StartPty(false).c_str(), 1);
    }
    op.SetOwner(&dialog, &link);
  }
  ~Bench() {
    link.Shutdown();
    simulator.Stop();
  }
  static sim::Options Options(Line line) {
    sim::Options o;
    o.baud = line == Line::Serial ? kBaud : 0;
    return o;
  }

  // Runs one operation to its end; false (with error set) unless it succeeded.
  bool Run(int code) {
    op.operation_code = code;
    if (!link.StartOperation(&op)) {
      error = "operation did not start";
      return false;
    }
    if (!platform::UiDispatcher::Instance().WaitUntil([&] { return !link.WorkerAlive(); }, 120000)) {
      error = "operation did not end";
      return false;
    }
    if (!boxes.First().empty()) {
      error = "message: " + boxes.First();
      return false;
    }
    if (dialog.Result() != kSuccess) {
      error = "result: " + dialog.Result();
      return false;
    }
    return true;
  }

  // What the configuration write's starter puts into the register image.
  void PrepareWrite() {
    std::memcpy(op.reg.at(rm740::kConfigArea), op.Image() + rm740::kImageConfigArea, rm740::kConfigAreaSize);
    std::memcpy(op.reg.at(rm740::kConstFlash), op.Image() + rm740::kImageConstFlash, rm740::kConstFlashSize);
  }

  BoxCatcher boxes;
  BenchDialog dialog;
  sim::Simulator simulator;
  sim::Rm740Device device;
  CModbusManager link;
  CRm740Operation op;
  std::string error;
};

void Measure(benchmark::State& state, Line line, int code) {
  if (std::string(RM740_TRANSPORT_PATH).empty()) {
    state.SkipWithError("no transport library");
    return;
  }
  Bench b(line);
  if (!b.error.empty()) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  if (code == OP_WRITE_CONFIGURATION && !b.Run(OP_CONNECT)) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration spent{};
  int64_t runs = 0;
  b.simulator.ClearLog();
  for (auto _ : state) {
    if (code == OP_WRITE_CONFIGURATION) b.PrepareWrite();
    const auto t0 = Clock::now();
    const bool ok = b.Run(code);
    spent += Clock::now() - t0;
    ++runs;
    if (!ok) {
      state.SkipWithError(b.error.c_str());
      return;
    }
  }
  if (code == OP_CONNECT && b.op.Image()[rm740::kImageConfigArea + 1] !=
                                 sim::Rm740Device::FilledConfigImage()[rm740::kImageConfigArea + 1]) {
    state.SkipWithError("connect read another configuration");
    return;
  }
  const auto log = b.simulator.Log();
  if (runs == 0 || log.empty()) return;
  const double measuredMs = std::chrono::duration<double, std::milli>(spent).count() / runs;
  const double bytes = static_cast<double>(WireBytes(log)) / runs;
  const double wireMs = bytes * 10.0 * 1000.0 / kBaud;
  state.counters["requests"] = static_cast<double>(log.size()) / runs;
  state.counters["wire_bytes"] = bytes;
  state.counters["measured_ms"] = measuredMs;
  state.counters["wire_ms_115200"] = wireMs;
  state.counters["ratio"] = measuredMs / wireMs;
}

void BM_Connect_Tcp(benchmark::State& s) { Measure(s, Line::Tcp, OP_CONNECT); }
void BM_Connect_Pty115200(benchmark::State& s) { Measure(s, Line::Serial, OP_CONNECT); }
void BM_WriteConfiguration_Tcp(benchmark::State& s) { Measure(s, Line::Tcp, OP_WRITE_CONFIGURATION); }
void BM_WriteConfiguration_Pty115200(benchmark::State& s) { Measure(s, Line::Serial, OP_WRITE_CONFIGURATION); }

BENCHMARK(BM_Connect_Tcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_Connect_Pty115200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WriteConfiguration_Tcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_WriteConfiguration_Pty115200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
