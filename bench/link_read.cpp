// Reading the 7,008-byte configuration area (29 requests of function 3) from the
// simulator through the real link and transport library: over loopback TCP and over a
// pty paced as a 115,200-baud line. Beside the measured time per read it prints the
// wire time of the frames at 115,200 baud (bytes x 10 / baud) and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "link/modbus_manager.h"
#include "platform/message_box.h"
#include "simulator.h"

namespace {

constexpr uint32_t kBaud = 115200;
constexpr size_t kOffset = 16064, kBytes = 7008;

enum class Line { Tcp, Serial };

// Wire bytes of the logged exchanges (RTU: decoded bytes plus the two CRC bytes).
size_t WireBytes(const std::vector<sim::LogEntry>& log) {
  size_t n = 0;
  for (const auto& e : log) n += e.request.size() + 2 + (e.answer.empty() ? 0 : e.answer.size() + 2);
  return n;
}

void ReadArea(benchmark::State& state, Line line) {
  if (std::string(RM740_TRANSPORT_PATH).empty()) {
    state.SkipWithError("no transport library");
    return;
  }
  sim::Options o;
  o.baud = line == Line::Serial ? kBaud : 0;
  sim::Simulator s(o);
  std::vector<uint8_t> space(30140);
  for (size_t i = 0; i < space.size(); ++i) space[i] = static_cast<uint8_t>(i * 31 + 7);
  s.device().Write(0, space.data(), space.size());

  auto link = std::make_unique<CModbusManager>(nullptr);
  auto& l = link->m_link;
  if (!l.LoadLibrary(RM740_TRANSPORT_PATH)) {
    state.SkipWithError("transport library does not load");
    return;
  }
  l.ProtocolType = kModbusRtu;
  l.BaudRate = static_cast<int>(kBaud);
  if (line == Line::Tcp) {
    l.PortKind = kPortTcp;
    l.IpAddress = "127.0.0.1";
    l.IpPort = s.StartTcp();
  } else {
    l.PortKind = kPortSerial;
    l.CommNum = 43;
    setenv("RM740_COM43", s.StartPty(false).c_str(), 1);
  }
  if (!l.Connect()) {
    state.SkipWithError("connect failed");
    return;
  }
  std::vector<uint8_t> image(30140, 0);
  s.ClearLog();
  using Clock = std::chrono::steady_clock;
  Clock::duration spent{};
  int64_t reads = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const bool ok = link->ReadBlock(image.data(), image.data() + kOffset, kBytes, image.data() + kOffset, 3, 3);
    spent += Clock::now() - t0;
    ++reads;
    if (!ok) {
      state.SkipWithError("read failed");
      break;
    }
  }
  const auto log = s.Log();
  if (reads == 0 || log.empty()) return;
  const double measuredMs = std::chrono::duration<double, std::milli>(spent).count() / reads;
  const double requests = static_cast<double>(log.size()) / reads;
  const double wireMs = static_cast<double>(WireBytes(log)) / reads * 10.0 * 1000.0 / kBaud;
  state.counters["requests"] = requests;
  state.counters["measured_ms"] = measuredMs;
  state.counters["wire_ms_115200"] = wireMs;
  state.counters["ratio"] = measuredMs / wireMs;
  state.counters["ms_per_request"] = measuredMs / requests;
  link.reset();
  s.Stop();
}

void BM_ReadConfigArea_Tcp(benchmark::State& state) { ReadArea(state, Line::Tcp); }
void BM_ReadConfigArea_Pty115200(benchmark::State& state) { ReadArea(state, Line::Serial); }

BENCHMARK(BM_ReadConfigArea_Tcp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadConfigArea_Pty115200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
