// The exchange monitor's cost in the running program: the real main dialog with the
// controller's tree root, offscreen, connects again and again to the simulated controller
// holding a plant-sized configuration. Over a pty paced as a 115,200-baud line it runs
// 15 connects with the monitor hidden and 15 with it shown and prints, for connects 11 to
// 15 (the monitor's 1,500 lines are full by then), each connect's time as a ratio to its
// wire time (request + answer bytes x 10 / baud) and the program's own share of it: the
// connect's time less the time the worker spends inside the transport library's calls
// outside its callbacks (the monitor hand-over, the callbacks, the gaps between requests
// and the page work after the read are the program's). Over loopback TCP it then runs 30
// connects with the monitor shown and prints the resident memory after connects 10 and
// 30.
//
//   bench_monitor_connect [connects=15] [memory-connects=30]
//
// Exits 1 when a connect fails, the own share passes 2 % of the wire time or the memory
// grows by 1 MB or more from connect 10 to the last.
#include <QApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main_dialog.h"
#include "bench_support.h"
#include "config/dlg_rm740_common.h"
#include "config/list_model.h"
#include "config/rm740_tree_root.h"
#include "core/element_pages_fixture.h"
#include "device/config_image.h"
#include "device/validation.h"
#include "link/transport_api.h"
#include "platform/library.h"
#include "platform/profile.h"
#include "platform/qt/qt_platform.h"
#include "platform/system.h"
#include "rm740_device.h"
#include "simulator.h"
#include "sites/channel_settings.h"
#include "sites/qt/dlg_io_monitor.h"
#include "sites/service_folder.h"

namespace {

constexpr uint32_t kBaud = 115200;
constexpr int kComPort = 45;
constexpr const char* kSuccess = "Операция успешно завершена!";
using Clock = std::chrono::steady_clock;

int64_t Ns(Clock::duration d) { return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(); }

// The library's interface with the time it spends waiting measured: the time inside its
// Connect and Query less the time inside the program's callbacks they call.
class TimingTransport : public ITransport, public ITransportCallback {
 public:
  explicit TimingTransport(ITransport* inner) : inner_(inner) {}
  void Release() override {
    if (inner_) inner_->Release();
    inner_ = nullptr;
  }
  int CloseHardware() override { return inner_->CloseHardware(); }
  int Disconnect() override { return inner_->Disconnect(); }
  const char* GetLastErrorText() override { return inner_->GetLastErrorText(); }
  int Connect(TransportConnectParams p) override {
    outer_ = p.callback;
    p.callback = this;
    return Timed([&] { return inner_->Connect(p); });
  }
  int Query(TransportQueryParams q, uint32_t format, uint32_t reserved, uint32_t protocol) override {
    outer_ = q.callback;
    q.callback = this;
    return Timed([&] { return inner_->Query(q, format, reserved, protocol); });
  }
  int OnSend(const uint8_t* data, uint32_t length) override {
    return Callback([&] { return outer_->OnSend(data, length); });
  }
  int OnReceive(const uint8_t* data, uint32_t length) override {
    return Callback([&] { return outer_->OnReceive(data, length); });
  }
  int OnLinkState(const char* text, int code, int connected) override {
    return Callback([&] { return outer_->OnLinkState(text, code, connected); });
  }

  int64_t WaitNs() const { return wait_.load(); }
  int64_t CallbackNs() const { return callbacks_.load(); }
  // When the first call of the library began and the last one ended.
  Clock::time_point FirstCall() const { return first_; }
  Clock::time_point LastReturn() const { return last_; }
  void Restart() { first_ = {}; }

 private:
  template <class F>
  int Timed(F f) {
    const int64_t before = callbacks_.load();
    const auto t0 = Clock::now();
    if (first_ == Clock::time_point{}) first_ = t0;
    const int r = f();
    last_ = Clock::now();
    wait_ += Ns(last_ - t0) - (callbacks_.load() - before);
    return r;
  }
  template <class F>
  int Callback(F f) {
    const auto t0 = Clock::now();
    const int r = outer_ ? f() : 0;
    callbacks_ += Ns(Clock::now() - t0);
    return r;
  }

  ITransport* inner_;
  ITransportCallback* outer_ = nullptr;
  std::atomic<int64_t> wait_{0}, callbacks_{0};
  Clock::time_point first_{}, last_{};  // the worker's, read once it has ended
};

// A plant: the element page tests' modules and parameters, then as many analog
// parameters, regulators, pump groups, alarms and two-position sensors as the
// controller's lists take, silently validated.
std::vector<uint8_t> PlantConfiguration() {
  ConfigImage image = element_pages_test::MakeImage();
  uint8_t* img = Bytes(image);
  using listmodel::ListKind;
  for (ElementKind kind : {ElementKind::AnalogParam, ElementKind::Regulator, ElementKind::PumpGroup,
                           ElementKind::Alarm, ElementKind::SensDp}) {
    const ListKind k{kind};
    for (int round = 0; round < 64 && listmodel::FirstFree(img, k) >= 0; ++round) {
      const std::vector<bool> offered = listmodel::OfferedDesignations(img, k);
      bool added = false;
      for (size_t d = 0; d < offered.size() && listmodel::FirstFree(img, k) >= 0; ++d)
        if (offered[d]) added |= listmodel::AddElement(img, k, static_cast<int>(d), 0, nullptr) >= 0;
      if (!added) break;
    }
  }
  ValidateConfiguration(img, nullptr);
  PackImage(img);
  return std::vector<uint8_t>(img, img + sizeof image);
}

size_t WireBytes(const std::vector<sim::LogEntry>& log) {
  size_t n = 0;
  for (const auto& e : log) n += e.request.size() + 2 + (e.answer.empty() ? 0 : e.answer.size() + 2);
  return n;
}

long ResidentKb() {
  std::ifstream f("/proc/self/status");
  std::string key;
  while (f >> key) {
    if (key == "VmRSS:") {
      long kb = 0;
      f >> kb;
      return kb;
    }
    std::getline(f, key);
  }
  return -1;
}

struct ConnectRow {
  double ms = 0, wireMs = 0, ownMs = 0;
  // Parts of the own time: before the first library call, in the callbacks, after the
  // last library call (the rest lies between the requests).
  double beforeMs = 0, callbackMs = 0, afterMs = 0;
  size_t requests = 0;
};

struct Rig {
  bench::BoxCatcher boxes;
  sim::Simulator simulator;
  sim::Rm740Device device{simulator.device()};
  platform::Library library;
  std::unique_ptr<TimingTransport> transport;
  std::unique_ptr<CMainDialog> dlg;
  CDlgRM740Common* root = nullptr;
  std::string error;

  explicit Rig(uint32_t baud) : simulator(Options(baud)) { device.LoadConfigImage(PlantConfiguration()); }
  ~Rig() {
    if (dlg) dlg->Shutdown();
    dlg.reset();
    transport.reset();
    simulator.Stop();
  }
  static sim::Options Options(uint32_t baud) {
    sim::Options o;
    o.baud = baud;
    return o;
  }

  bool Build(bool monitorShown) {
    dlg = std::make_unique<CMainDialog>();
    dlg->SetRegistryName("MainDialog");
    dlg->SetTitle(kMainTitle);
    PageProperty property{};
    property.owner = dlg.get();
    dlg->RegisterTreeRoots(property);
    if (!dlg->Create()) return Fail("the main dialog was not created");
    if (!library.Open(RM740_TRANSPORT_PATH)) return Fail("the transport library does not load");
    auto factory = reinterpret_cast<CreateTransportFunc>(library.Symbol(kCreateTransportName));
    ITransport* inner = factory ? factory() : nullptr;
    if (!inner) return Fail("the transport library has no transport");
    transport = std::make_unique<TimingTransport>(inner);
    dlg->m_link.UseTransport(transport.get());
    dlg->show();
    if (monitorShown) dlg->OnViewExchangeMonitor();
    root = dlg->ControllerTreeRoot() ? dynamic_cast<CDlgRM740Common*>(dlg->ControllerTreeRoot()->RootPage()) : nullptr;
    if (!root) return Fail("no root page");
    Settle(200);
    return true;
  }

  void UseSerial(const std::string& pty) {
    setenv(("RM740_COM" + std::to_string(kComPort)).c_str(), pty.c_str(), 1);
    auto& l = dlg->m_link;
    l.PortKind = kPortSerial;
    l.CommNum = kComPort;
    l.BaudRate = static_cast<int>(kBaud);
  }
  void UseTcp(uint16_t port) {
    auto& l = dlg->m_link;
    l.PortKind = kPortTcp;
    l.IpAddress = "127.0.0.1";
    l.IpPort = port;
  }

  // One connect as the root page's command starts it once the node is chosen.
  bool RunConnect(ConnectRow& c) {
    simulator.ClearLog();
    const int64_t wait0 = transport->WaitNs(), callbacks0 = transport->CallbackNs();
    transport->Restart();
    const auto t0 = Clock::now();
    // The worker's end, seen by a thread of its own while the UI thread is busy.
    std::atomic<bool> started{false};
    Clock::time_point ended{};
    std::thread watch([&] {
      while (!started.load()) std::this_thread::yield();
      while (dlg->WorkerAlive()) std::this_thread::sleep_for(std::chrono::microseconds(50));
      ended = Clock::now();
    });
    root->Operation().StartConnect();
    started = true;
    Serve([&] { return !dlg->WorkerAlive(); }, 120000);
    watch.join();
    const auto spent = ended - t0;
    if (dlg->WorkerAlive()) return Fail("a connect did not end");
    Settle(0);
    const auto log = simulator.Log();
    c.requests = log.size();
    c.ms = Ns(spent) / 1e6;
    c.wireMs = WireBytes(log) * 10.0 * 1000.0 / kBaud;
    c.ownMs = c.ms - (transport->WaitNs() - wait0) / 1e6;
    c.callbackMs = (transport->CallbackNs() - callbacks0) / 1e6;
    c.beforeMs = Ns(transport->FirstCall() - t0) / 1e6;
    c.afterMs = Ns(t0 + spent - transport->LastReturn()) / 1e6;
    if (!boxes.First().empty()) return Fail("message: " + boxes.First());
    if (dlg->m_connectedKind.load() != kConnectedRm740) return Fail("not connected");
    return true;
  }

  // Runs an event loop of its own, as the program's loop runs (deferred deletions
  // included), until done() holds or ms milliseconds have passed.
  static void Serve(const std::function<bool()>& done, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (done() || Clock::now() >= end) loop.quit();
    });
    poll.start(1);
    loop.exec();
  }
  // Serves the UI for ms milliseconds and until the monitor's queue is taken.
  static void Settle(int ms) { Serve([] { return false; }, ms + CMainDialog::kMonitorFlushMs + 10); }

  bool Fail(const std::string& what) {
    error = what;
    return false;
  }
};

void PrepareProfile(const QString& folder) {
  platform::Profile& profile = platform::GetProfile();
  profile.WriteInt(kServiceSection, "UseWorkFolder", 0);
  profile.WriteString(kServiceSection, "WorkFolderPath", folder.toStdString());
  profile.WriteInt("Settings\\View\\IoMonitor", "Show", 0);
  profile.WriteInt(kModbusManagerSection, "ReadFunction", 0);
  profile.WriteInt(kModbusManagerSection, "ProtocolType", kModbusRtu);
  profile.WriteInt(kCommPortSection, "NumOfTry", 1);
  profile.WriteInt(kCommPortSection, "ErrTimeout", 2);
}

// The paced line: connects 1..n, the rows from 11 on printed. False on a failure or when
// a row's own share passes 2 % of its wire time.
bool PacedLine(int connects, bool shown, bool& ok) {
  Rig rig(kBaud);
  if (!rig.Build(shown)) {
    std::fprintf(stderr, "pty: %s\n", rig.error.c_str());
    return false;
  }
  rig.UseSerial(rig.simulator.StartPty(false));
  std::printf("pty 115200, monitor %s\n", shown ? "shown" : "hidden");
  std::printf("%7s %8s %9s %9s %6s %7s %6s | %7s %7s %7s %7s %6s\n", "connect", "requests", "wire_ms", "measured",
              "ratio", "own_ms", "own_%", "before", "calls", "between", "after", "lines");
  for (int i = 1; i <= connects; ++i) {
    ConnectRow c;
    if (!rig.RunConnect(c)) {
      std::fprintf(stderr, "pty connect %d: %s\n", i, rig.error.c_str());
      return false;
    }
    if (i < 11) continue;
    const double own = 100.0 * c.ownMs / c.wireMs;
    std::printf("%7d %8zu %9.1f %9.1f %6.3f %7.1f %6.2f | %7.1f %7.1f %7.1f %7.1f %6d\n", i, c.requests, c.wireMs,
                c.ms, c.ms / c.wireMs, c.ownMs, own, c.beforeMs, c.callbackMs,
                c.ownMs - c.beforeMs - c.callbackMs - c.afterMs, c.afterMs,
                rig.dlg->Monitor()->Edit()->document()->blockCount());
    if (own > 2.0) ok = false;
  }
  return true;
}

bool Memory(int connects, bool& ok) {
  Rig rig(0);
  if (!rig.Build(true)) {
    std::fprintf(stderr, "tcp: %s\n", rig.error.c_str());
    return false;
  }
  rig.UseTcp(rig.simulator.StartTcp());
  long at10 = 0, last = 0, heap10 = 0, heap = 0;
  for (int i = 1; i <= connects; ++i) {
    ConnectRow c;
    if (!rig.RunConnect(c)) {
      std::fprintf(stderr, "tcp connect %d: %s\n", i, rig.error.c_str());
      return false;
    }
    rig.Settle(20);
    last = ResidentKb();
    heap = static_cast<long>(mallinfo2().uordblks / 1024);
    if (i == 10) {
      at10 = last;
      heap10 = heap;
    }
  }
  std::printf("tcp, monitor shown: resident memory after connect 10: %ld KB, after connect %d: %ld KB, growth %ld KB"
              " (heap in use %ld KB -> %ld KB)\n",
              at10, connects, last, last - at10, heap10, heap);
  if (last - at10 >= 1024) ok = false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::string(RM740_TRANSPORT_PATH).empty()) {
    std::fprintf(stderr, "no transport library\n");
    return 1;
  }
  const int connects = argc > 1 ? std::atoi(argv[1]) : 15;
  const int memoryConnects = argc > 2 ? std::atoi(argv[2]) : 30;
  platform::KeepLargeBlocksMapped();  // as the program starts
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  platform::qt::InstallQtPlatform(app, dir.filePath("profile.ini"));
  PrepareProfile(dir.path());
  InstallRm740TreeRoot();
  bool ok = true;
  for (bool shown : {false, true})
    if (!PacedLine(connects, shown, ok)) return 1;
  if (memoryConnects >= 10 && !Memory(memoryConnects, ok)) return 1;
  std::printf("%s\n", ok ? "within the goals (own share <= 2 %, growth < 1 MB)" : "goal missed");
  return ok ? 0 : 1;
}
