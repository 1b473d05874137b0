// The exchange monitor's hand-over: lines from other threads are queued and appended by
// the UI thread in one go, in order, with the monitor's line limit, and a worker never
// waits for the monitor.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main_dialog.h"
#include "device/register_map.h"
#include "link/link_operation.h"
#include "platform/dispatcher.h"
#include "platform/profile.h"
#include "simulator.h"
#include "sites/qt/dlg_io_monitor.h"
#include "sites/service_folder.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace {

using testing_support::MessageRecorder;
using testing_support::TempDir;

std::string Line(int i) { return "line " + std::to_string(i) + "\r\n"; }

// The monitor's lines (its blocks), the last, unfinished one left out when empty.
std::vector<std::string> MonitorLines(CMainDialog& dlg) {
  std::vector<std::string> lines;
  for (QTextBlock b = dlg.Monitor()->Edit()->document()->firstBlock(); b.isValid(); b = b.next())
    lines.push_back(b.text().toStdString());
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
  return QTest::qWaitFor(done, ms);
}

// Lines first to last as the monitor must show them: "line first" ... "line last".
std::vector<std::string> Expected(int first, int last) {
  std::vector<std::string> v;
  for (int i = first; i <= last; ++i) v.push_back("line " + std::to_string(i));
  return v;
}

// Logs lines [from, to) from a thread of its own and waits for it.
void LogFromThread(CMainDialog& dlg, int from, int to) {
  std::thread worker([&] {
    for (int i = from; i < to; ++i) dlg.LogToMonitor(Line(i));
  });
  worker.join();
}

struct MonitorQueueTest : ::testing::Test {
  MessageRecorder boxes;
  TempDir folder;
  platform::Profile& profile = platform::GetProfile();
  std::unique_ptr<CMainDialog> dlg;

  void SetUp() override {
    profile.WriteInt(kServiceSection, "UseWorkFolder", 0);
    profile.WriteString(kServiceSection, "WorkFolderPath", folder.path());
    profile.WriteInt("Settings\\View\\IoMonitor", "Show", 0);
    dlg = std::make_unique<CMainDialog>();
    dlg->SetRegistryName("MainDialog");
    dlg->SetTitle(kMainTitle);
    ASSERT_TRUE(dlg->Create());
    ASSERT_NE(dlg->Monitor(), nullptr);
    boxes.Clear();  // the transport library may be missing in a test build
  }
  void TearDown() override { dlg.reset(); }
};

TEST_F(MonitorQueueTest, ABurstFromAWorkerArrivesInOrderWithinTheLineLimit) {
  struct Case {
    bool shown;
    int lines;  // logged in one burst
  } cases[] = {{false, 700}, {true, 700}, {false, 4000}, {true, 4000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + (c.shown ? " shown" : " hidden"));
    dlg->Monitor()->OnClear();
    dlg->Monitor()->setVisible(c.shown);
    std::thread worker([&] {
      for (int i = 0; i < c.lines; ++i) dlg->LogToMonitor(Line(i));
    });
    const std::string last = "line " + std::to_string(c.lines - 1);
    EXPECT_TRUE(WaitFor([&] {
      const auto lines = MonitorLines(*dlg);
      return !lines.empty() && lines.back() == last;
    }));
    worker.join();
    const int first = c.lines > CDlgIoMonitor::kMaxLines ? c.lines - CDlgIoMonitor::kMaxLines : 0;
    EXPECT_EQ(MonitorLines(*dlg), Expected(first, c.lines - 1));
    EXPECT_LE(dlg->Monitor()->Edit()->document()->blockCount(), CDlgIoMonitor::kMaxLines + 1);
  }
}

TEST_F(MonitorQueueTest, UiThreadLinesComeAtOnceAfterThoseQueuedBefore) {
  LogFromThread(*dlg, 0, 3);
  dlg->LogToMonitor(Line(3));  // the UI thread's own line: the queue goes first
  EXPECT_EQ(MonitorLines(*dlg), Expected(0, 3));
}

TEST_F(MonitorQueueTest, ClosingTheMonitorOrTheProgramLosesNothingQueued) {
  dlg->OnViewExchangeMonitor();
  ASSERT_TRUE(dlg->Monitor()->isVisible());
  // Queued while the UI thread does not run its loop, then the monitor is closed.
  LogFromThread(*dlg, 0, 200);
  dlg->Monitor()->close();
  EXPECT_FALSE(dlg->Monitor()->isVisible());
  EXPECT_TRUE(WaitFor([&] { return MonitorLines(*dlg).size() == 200; }));
  EXPECT_EQ(MonitorLines(*dlg), Expected(0, 199));

  // Queued, then the program closes: the close appends them.
  LogFromThread(*dlg, 200, 2000);
  dlg->OnCancel();
  EXPECT_EQ(MonitorLines(*dlg), Expected(2000 - CDlgIoMonitor::kMaxLines, 1999));
  // Lines queued after that go down with the window.
  LogFromThread(*dlg, 2000, 2100);
  dlg.reset();
}

// A block read of the configuration area (29 requests of function 3) over TCP.
struct BlockRead : ILinkOperation {
  CModbusManager* link = nullptr;
  std::vector<uint8_t> image = std::vector<uint8_t>(rm740::kConfigArea + rm740::kConfigAreaSize);
  int Run() override {
    if (!link->OpenLink()) return 0;
    uint8_t* area = image.data() + rm740::kConfigArea;
    return link->ReadBlock(image.data(), area, rm740::kConfigAreaSize, area, 1, 2) ? 1 : 0;
  }
};

// The hex bytes of a frame line ("... ==>>  01 03 ... \r\n").
std::vector<int> FrameBytes(const std::string& line) {
  std::vector<int> bytes;
  const size_t at = line.find("==>>");
  if (at == std::string::npos) return bytes;
  for (size_t i = at + 4; i + 1 < line.size(); ++i) {
    if (std::isxdigit(static_cast<unsigned char>(line[i])) && std::isxdigit(static_cast<unsigned char>(line[i + 1]))) {
      bytes.push_back(std::stoi(line.substr(i, 2), nullptr, 16));
      i += 2;
    }
  }
  return bytes;
}

TEST_F(MonitorQueueTest, ASlowMonitorDoesNotHoldUpTheRequestsOfABlockRead) {
  const std::string transport = RM740_TRANSPORT_PATH;
  if (transport.empty() || !std::filesystem::exists(transport)) GTEST_SKIP() << "no transport library";
  sim::Simulator simulator;
  const uint16_t port = simulator.StartTcp();
  ASSERT_TRUE(dlg->m_link.LoadLibrary(transport));
  dlg->m_link.PortKind = kPortTcp;
  dlg->m_link.IpAddress = "127.0.0.1";
  dlg->m_link.IpPort = port;
  dlg->m_link.ProtocolType = kModbusRtu;
  dlg->m_link.ErrTimeout = 2;
  dlg->m_link.NumOfTry = 1;
  dlg->m_netAddress = simulator.Address();
  dlg->OnViewExchangeMonitor();
  ASSERT_TRUE(dlg->Monitor()->isVisible());

  constexpr uint64_t kRequests = 29;
  // Every append takes long, and the first one lasts until the simulator has seen every
  // request of the read: a worker that waited for the monitor would never send them.
  int appends = 0;
  bool allSentDuringTheFirst = false;
  QObject::connect(dlg->Monitor()->Edit()->document(), &QTextDocument::contentsChange, dlg.get(),
                   [&](int, int, int added) {
                     if (added == 0) return;
                     if (appends++ == 0)
                       allSentDuringTheFirst =
                           simulator.WaitForRequests(kRequests, std::chrono::milliseconds(20000));
                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                   });
  BlockRead read;
  read.link = dlg.get();
  ASSERT_TRUE(dlg->StartOperation(&read));
  ASSERT_TRUE(WaitFor([&] { return !dlg->WorkerAlive(); }, 60000));
  EXPECT_TRUE(allSentDuringTheFirst);
  ASSERT_EQ(simulator.Log().size(), kRequests);

  // Every frame line arrives, in the order of the requests.
  const auto isFrame = [](const std::string& l) { return l.find(" Out ->:") != std::string::npos || l.find(" In  ->:") != std::string::npos; };
  ASSERT_TRUE(WaitFor([&] {
    size_t frames = 0;
    for (const std::string& l : MonitorLines(*dlg)) frames += isFrame(l);
    return frames == 2 * kRequests;
  }));
  std::vector<std::string> frames;
  for (const std::string& l : MonitorLines(*dlg))
    if (isFrame(l)) frames.push_back(l);
  EXPECT_NE(MonitorLines(*dlg).front().find("Установка соединения"), std::string::npos);
  size_t registers = rm740::kConfigAreaSize / 2;
  for (size_t i = 0; i < kRequests; ++i) {
    SCOPED_TRACE(i);
    const std::vector<int> out = FrameBytes(frames[2 * i]);
    const std::vector<int> in = FrameBytes(frames[2 * i + 1]);
    ASSERT_NE(frames[2 * i].find(" Out ->:"), std::string::npos);
    ASSERT_NE(frames[2 * i + 1].find(" In  ->:"), std::string::npos);
    ASSERT_EQ(out.size(), 8u);
    const int first = out[2] * 256 + out[3];
    const int count = out[4] * 256 + out[5];
    EXPECT_EQ(first, static_cast<int>(rm740::kConfigArea / 2 + 125 * i));
    EXPECT_EQ(count, static_cast<int>(std::min<size_t>(125, registers)));
    EXPECT_EQ(in.size(), 5u + 2u * count);
    registers -= count;
  }
  EXPECT_EQ(registers, 0u);
}

}  // namespace
