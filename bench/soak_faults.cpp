// Soak run: connect + configuration write cycles through the real controller operation,
// link and transport library against the simulated controller, with random faults of
// every kind the simulator has on 2 to 5 % of the requests ("checks": bad checks on 3 %
// and wrong lengths on 3 % of the answers). Counts cycles, successes and failures by
// message, and checks that every reported success holds what the simulator holds (a
// connect read the simulator's four areas; a write left the written areas in the
// simulator). Exits 1 when a success held anything else.
//
//   bench_soak_faults [cycles=60] [seed=1] [tcp|udp|pty] [rtu|ascii] [every|checks|fault-free]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "device/rm740_operation.h"
#include "link/modbus_manager.h"
#include "rm740_device.h"
#include "simulator.h"

namespace {

constexpr const char* kSuccess = "Операция успешно завершена!";

// Register areas (byte offsets in the controller's register image) a connect reads and
// a configuration write writes.
struct Area {
  size_t offset, size;
};
constexpr Area kReadAreas[] = {{rm740::kExtDevices, rm740::kExtDevicesSize},
                               {rm740::kPhysChannels, rm740::kPhysChannelsSize},
                               {rm740::kConfigArea, rm740::kConfigAreaSize},
                               {rm740::kConstFlash, rm740::kConstFlashSize}};
constexpr Area kWrittenAreas[] = {{rm740::kConfigArea, rm740::kConfigAreaSize},
                                  {rm740::kConstFlash, rm740::kConstFlashSize}};

// Every fault kind, the delay both within and past the answer time-out (1 s).
std::vector<sim::Fault> EveryFault() {
  using F = sim::Fault;
  return {{F::NoAnswer, 0},      {F::BadCheck, 0},      {F::WrongLength, 3}, {F::WrongLength, -2},
          {F::WrongEcho, 0},     {F::WrongFunction, 0}, {F::Exception, 4},   {F::Delay, 300},
          {F::Delay, 1200},      {F::Drop, 0},          {F::WrongAddress, 0}, {F::Foreign, 0}};
}

// Spoiled answers only: a bad check on 3 %, a wrong length (3 bytes more or 2 less,
// check valid) on 3 % of the answers.
constexpr double kCheckFaultRate = 0.06;
std::vector<sim::Fault> CheckFaults() {
  using F = sim::Fault;
  return {{F::BadCheck, 0}, {F::BadCheck, 0}, {F::WrongLength, 3}, {F::WrongLength, -2}};
}

// True when the register bytes equal what the simulator holds in every area.
template <size_t N>
bool SimulatorHolds(sim::Simulator& simulator, const uint8_t* registers, const Area (&areas)[N]) {
  for (const Area& a : areas) {
    const auto held = simulator.device().Read(a.offset, a.size);
    if (held.size() != a.size || std::memcmp(held.data(), registers + a.offset, a.size) != 0) return false;
  }
  return true;
}

struct Soak {
  Soak(const std::string& line, sim::Framing framing) : simulator(Options(framing)), device(simulator.device()) {
    platform::UiDispatcher::Instance().SetUiThread();
    device.LoadConfigImage(sim::Rm740Device::FilledConfigImage());
    auto& l = link.m_link;
    if (!l.LoadLibrary(RM740_TRANSPORT_PATH)) {
      error = "transport library does not load";
      return;
    }
    l.ProtocolType = framing == sim::Framing::Rtu ? kModbusRtu : kModbusAscii;
    l.BaudRate = 115200;
    l.ErrTimeout = 1;
    l.NumOfTry = 3;
    if (line == "udp") {
      l.PortKind = kPortUdp;
      l.IpAddress = "127.0.0.1";
      l.IpPort = simulator.StartUdp();
    } else if (line == "pty") {
      l.PortKind = kPortSerial;
      l.CommNum = 45;
      setenv("RM740_COM45", simulator.StartPty(false).c_str(), 1);
    } else {
      l.PortKind = kPortTcp;
      l.IpAddress = "127.0.0.1";
      l.IpPort = simulator.StartTcp();
    }
    op.SetOwner(&dialog, &link);
  }
  ~Soak() {
    link.Shutdown();
    simulator.Stop();
  }
  static sim::Options Options(sim::Framing framing) {
    sim::Options o;
    o.framing = framing;
    return o;
  }

  // Runs one operation; "" on success, else the failure's first message (or result).
  std::string Run(int code) {
    boxes.Clear();
    op.operation_code = code;
    if (!link.StartOperation(&op)) return "operation did not start";
    if (!platform::UiDispatcher::Instance().WaitUntil([&] { return !link.WorkerAlive(); }, 600000))
      return "operation did not end";
    if (dialog.Result() == kSuccess) return {};
    const std::string box = boxes.First();
    return box.empty() ? "no message, result line \"" + dialog.Result() + "\"" : box;
  }

  bench::BoxCatcher boxes;
  bench::BenchDialog dialog;
  sim::Simulator simulator;
  sim::Rm740Device device;
  CModbusManager link{&dialog};
  CRm740Operation op;
  std::string error;
};

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 60;
  const uint32_t seed = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1;
  const std::string line = argc > 3 ? argv[3] : "tcp";
  const sim::Framing framing = argc > 4 && std::string(argv[4]) == "ascii" ? sim::Framing::Ascii : sim::Framing::Rtu;
  if (std::string(RM740_TRANSPORT_PATH).empty()) {
    std::fprintf(stderr, "no transport library\n");
    return 2;
  }
  Soak s(line, framing);
  if (!s.error.empty()) {
    std::fprintf(stderr, "%s\n", s.error.c_str());
    return 2;
  }
  std::mt19937 rng(seed);
  // "fault-free" checks the rig itself.
  const std::string mode = argc > 5 ? argv[5] : "every";
  const bool faults = mode != "fault-free";
  const bool checks = mode == "checks";
  std::uniform_real_distribution<double> rate(0.02, 0.05);
  std::map<std::string, int> failures[2];  // by message: connect, write
  int successes[2] = {0, 0}, wrong[2] = {0, 0}, cycleOk = 0;
  uint64_t requests = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int c = 0; c < cycles; ++c) {
    s.simulator.ClearLog();
    const double drawn = rate(rng);
    s.simulator.RandomFaults(seed * 7919u + static_cast<uint32_t>(c), !faults ? 0.0 : checks ? kCheckFaultRate : drawn,
                             checks ? CheckFaults() : EveryFault());
    // Connect: the image must then hold the simulator's four areas.
    std::string why = s.Run(OP_CONNECT);
    bool ok = why.empty();
    if (ok) {
      ++successes[0];
      // What was read is what the simulator holds.
      if (!SimulatorHolds(s.simulator, s.op.reg.at(0), kReadAreas)) {
        ++wrong[0];
        std::printf("cycle %d: connect succeeded with data the simulator does not hold\n", c);
      }
    } else {
      ++failures[0][why];
    }
    if (ok) {
      // A write of changed areas (as the write's starter puts them into the register
      // image): the simulator must then hold them.
      uint8_t* image = s.op.Image();
      for (int i = 0; i < 16; ++i) {
        const size_t at = rng() % 2 ? rm740::kImageConfigArea + rng() % rm740::kConfigAreaSize
                                    : rm740::kImageConstFlash + rng() % rm740::kConstFlashSize;
        image[at] = static_cast<uint8_t>(rng());
      }
      std::memcpy(s.op.reg.at(rm740::kConfigArea), image + rm740::kImageConfigArea, rm740::kConfigAreaSize);
      std::memcpy(s.op.reg.at(rm740::kConstFlash), image + rm740::kImageConstFlash, rm740::kConstFlashSize);
      std::vector<uint8_t> written(s.op.reg.bytes.begin(), s.op.reg.bytes.end());
      why = s.Run(OP_WRITE_CONFIGURATION);
      if (why.empty()) {
        ++successes[1];
        if (!SimulatorHolds(s.simulator, written.data(), kWrittenAreas)) {
          ++wrong[1];
          std::printf("cycle %d: write succeeded but the simulator holds other data\n", c);
        } else {
          ++cycleOk;
        }
      } else {
        ++failures[1][why];
      }
    }
    requests += s.simulator.RequestCount();
  }
  s.simulator.ClearFaults();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const char* faultText = !faults ? "no faults" : checks ? "bad checks on 3 % and wrong lengths on 3 %"
                                                         : "faults of every kind on 2-5 %";
  std::printf("soak: %d cycles over %s %s, seed %u, %s of %llu requests, %.0f s\n", cycles, line.c_str(),
              framing == sim::Framing::Rtu ? "RTU" : "ASCII", seed, faultText,
              static_cast<unsigned long long>(requests), seconds);
  std::printf("connects successful: %d of %d (%.1f %%)\n", successes[0], cycles,
              cycles > 0 ? 100.0 * successes[0] / cycles : 0.0);
  std::printf("cycles with connect and write both successful: %d\n", cycleOk);
  const char* names[2] = {"connect", "write"};
  for (int k = 0; k < 2; ++k) {
    int failed = 0;
    for (const auto& [text, n] : failures[k]) failed += n;
    std::printf("%s: %d successes (%d with data the simulator does not hold), %d failures\n", names[k], successes[k],
                wrong[k], failed);
    for (const auto& [text, n] : failures[k]) std::printf("  %4d  %s\n", n, text.c_str());
  }
  return wrong[0] + wrong[1] == 0 ? 0 : 1;
}
