// Stopping a hanging exchange, the worker's life, and the modem's own rules.
#include <algorithm>
#include <atomic>
#include <chrono>

#include "link_e2e.h"
#include "platform/profile.h"
#include "platform/system.h"

namespace {

using link_e2e::FnOperation;
using link_e2e::Line;
using link_e2e::LinkE2E;
using link_e2e::LinkSetup;
using Clock = std::chrono::steady_clock;

// The user's stop command as the main dialog runs it.
void UserStop(CModbusManager& link) {
  link.AbortExchange();
  platform::UiDispatcher::Instance().WaitUntil([] { return false; }, 500);
  link.StopOperation(false);
  if (link.m_link.PortKind == kPortModem && link.m_connectedKind.load() == kConnectedNone &&
      link.m_link.ModemLine.load())
    link.BreakConnection();
}

class LinkStop : public ::testing::TestWithParam<LinkSetup> {
 protected:
  void SetUp() override {
    if (!t.Start(GetParam().line, GetParam().framing)) GTEST_SKIP() << "no transport library";
    ASSERT_TRUE(t.Open());
  }
  LinkE2E t;
};

TEST_P(LinkStop, StopDuringAHangingQuery) {
  t.link->m_link.ErrTimeout = 30;
  t.link->m_link.NumOfTry = 5;
  // A device is connected: the stop breaks the exchange and keeps a modem line.
  t.link->m_connectedKind = kConnectedRm740;
  t.sim->FaultAlways({sim::Fault::NoAnswer, 0});
  t.sim->ClearLog();
  t.rec.Clear();
  std::vector<uint8_t> image(1000, 0);
  FnOperation op([&] {
    // A device operation: every step tests the abort flag; this one hangs in its read.
    return t.link->ReadBlock(image.data(), image.data(), 200, image.data(), t.Tries(), t.Timeout()) ? 1 : 0;
  });
  ASSERT_TRUE(t.link->StartOperation(&op));
  ASSERT_TRUE(t.WaitUi([&] { return t.sim->RequestCount() >= 1; }, 5000));
  const auto start = Clock::now();
  UserStop(*t.link);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(t.link->m_running.load(), 0);
  // The worker ends by itself, soon.
  EXPECT_TRUE(t.WaitUi([&] { return !t.link->WorkerAlive(); }, 1000));
  EXPECT_EQ(t.dialog.Result(), "Операция завершена по желанию пользователя!");
  EXPECT_EQ(t.sim->RequestCount(), 1u);  // no further try after the abort
  EXPECT_EQ(t.rec.Count(), 0u);          // nothing is shown while aborting

  // The link still works for the next operation.
  t.sim->ClearFaults();
  t.link->m_link.ErrTimeout = 1;
  EXPECT_EQ(t.Run([&] {
    return t.link->ReadBlock(image.data(), image.data(), 20, image.data(), t.Tries(), t.Timeout()) ? 1 : 0;
  }), 1);
  EXPECT_EQ(t.dialog.Result(), "Операция успешно завершена!");
}

TEST_P(LinkStop, StartWhileAWorkerHangsWaitsForIt) {
  t.link->m_link.ErrTimeout = 30;
  t.sim->FaultAlways({sim::Fault::NoAnswer, 0});
  std::atomic<int> inside{0}, most{0}, succeeded{0};
  std::vector<uint8_t> image(100, 0);
  FnOperation op([&] {
    most = std::max(most.load(), ++inside);
    const int r = t.link->ReadBlock(image.data(), image.data(), 10, image.data(), t.Tries(), t.Timeout()) ? 1 : 0;
    succeeded += r;
    --inside;
    return r;
  });
  ASSERT_TRUE(t.link->StartOperation(&op));
  ASSERT_TRUE(t.WaitUi([&] { return t.sim->RequestCount() >= 1; }, 5000));
  // A new start stops the hanging one and waits for its thread before starting.
  t.sim->ClearFaults();
  t.link->m_link.ErrTimeout = 1;
  const auto start = Clock::now();
  ASSERT_TRUE(t.link->StartOperation(&op));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
  ASSERT_TRUE(t.WaitUi([&] { return !t.link->WorkerAlive(); }, 10000));
  EXPECT_EQ(most.load(), 1);
  // The stop's break does not carry over into the new operation's exchange.
  EXPECT_EQ(succeeded.load(), 1);
  EXPECT_EQ(t.dialog.Result(), "Операция успешно завершена!");
  EXPECT_EQ(t.rec.Count(), 0u);
}

TEST_P(LinkStop, OperationRightAfterAStopWorks) {
  // A polling loop: it waits on the abort event between its readings, so the stop's
  // break finds no exchange under way.
  std::vector<uint8_t> image(100, 0);
  std::atomic<int> readings{0};
  FnOperation loop([&] {
    while (!t.link->IsAborted()) {
      if (!t.link->ReadBlock(image.data(), image.data(), 10, image.data(), t.Tries(), t.Timeout())) return 0;
      ++readings;
      if (t.link->m_abortEvent.Wait(1000)) break;
    }
    return 1;
  });
  ASSERT_TRUE(t.link->StartOperation(&loop));
  ASSERT_TRUE(t.WaitUi([&] { return readings.load() >= 1; }, 5000));
  // The exchange is broken off and the loop ends at once; the next operation follows,
  // with a single try.
  t.link->m_link.NumOfTry = 1;
  t.link->AbortExchange();
  t.link->m_abortEvent.Set();
  ASSERT_TRUE(t.WaitUi([&] { return !t.link->WorkerAlive(); }, 2000));
  EXPECT_EQ(t.Run([&] {
    return t.link->ReadBlock(image.data(), image.data(), 10, image.data(), t.Tries(), t.Timeout()) ? 1 : 0;
  }), 1);
  EXPECT_EQ(t.rec.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lines, LinkStop,
                         ::testing::Values(LinkSetup{"TcpRtu", Line::Tcp, sim::Framing::Rtu},
                                           LinkSetup{"UdpAscii", Line::Udp, sim::Framing::Ascii},
                                           LinkSetup{"SerialRtu", Line::Serial, sim::Framing::Rtu},
                                           LinkSetup{"ModemAscii", Line::Modem, sim::Framing::Ascii}),
                         link_e2e::SetupName);

// ---- Time-out rule ------------------------------------------------------------------

TEST(LinkTimeouts, ModemRaisesTheAnswerTimeOut) {
  struct Case {
    Line line;
    int errTimeout, expected;
  };
  for (const Case c : {Case{Line::Modem, 3, 7}, Case{Line::Modem, 10, 10}, Case{Line::Serial, 3, 3}}) {
    SCOPED_TRACE(c.errTimeout + (c.line == Line::Modem ? 100 : 0));
    LinkE2E t;
    if (!t.Start(c.line, sim::Framing::Rtu)) GTEST_SKIP() << "no transport library";
    t.link->m_link.ErrTimeout = c.errTimeout;
    ASSERT_TRUE(t.Open());
    EXPECT_EQ(t.link->m_requestTimeout, c.expected);
    EXPECT_EQ(t.link->m_link.ErrTimeout, c.expected);
  }
}

TEST(LinkTimeouts, RaisedTimeOutLetsASlowModemAnswer) {
  LinkE2E t;
  if (!t.Start(Line::Modem, sim::Framing::Rtu)) GTEST_SKIP() << "no transport library";
  t.link->m_link.ErrTimeout = 3;
  t.link->m_link.NumOfTry = 1;
  ASSERT_TRUE(t.Open());
  t.sim->FaultAt(t.sim->RequestCount(), {sim::Fault::Delay, 4000});
  std::vector<uint8_t> image(100, 0);
  EXPECT_EQ(t.Run([&] { return t.link->ReadBlock(image.data(), image.data(), 8, image.data(), t.Tries(), t.Timeout()) ? 1 : 0; }), 1);
  EXPECT_EQ(t.rec.Count(), 0u);
}

// ---- Modem line -----------------------------------------------------------------------

TEST(LinkModem, LineIsHeldBetweenOperationsAndHungUpByTheBreak) {
  LinkE2E t;
  if (!t.Start(Line::Modem, sim::Framing::Rtu)) GTEST_SKIP() << "no transport library";
  ASSERT_TRUE(t.Open());
  EXPECT_TRUE(t.sim->ModemOnline());
  EXPECT_EQ(t.link->m_link.ModemLine.load(), 1);
  auto dials = [&] {
    const auto log = t.sim->ModemLog();
    return std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("> ATD", 0) == 0; });
  };
  EXPECT_EQ(dials(), 1);
  // No device connected, the line is up: the next connect keeps it.
  ASSERT_TRUE(t.Open());
  EXPECT_EQ(dials(), 1);
  // "Разорвать связь".
  t.link->m_connectedKind = kConnectedRm740;
  EXPECT_TRUE(t.link->BreakConnection());
  EXPECT_EQ(t.link->m_connectedKind.load(), kConnectedNone);
  EXPECT_EQ(t.link->m_link.ModemLine.load(), 0);
  EXPECT_EQ(t.dialog.Result(), "Соединение разорвано пользователем...");
  EXPECT_TRUE(t.WaitUi([&] { return !t.sim->ModemOnline(); }, 5000));
  // A new connect dials again.
  ASSERT_TRUE(t.Open());
  EXPECT_EQ(dials(), 2);
}

TEST(LinkModem, CarrierLossIsReported) {
  LinkE2E t;
  if (!t.Start(Line::Modem, sim::Framing::Rtu)) GTEST_SKIP() << "no transport library";
  ASSERT_TRUE(t.Open());
  t.link->m_connectedKind = kConnectedRm740;
  t.rec.Clear();
  t.sim->FaultAt(t.sim->RequestCount(), {sim::Fault::Drop, 0});
  std::vector<uint8_t> image(100, 0);
  EXPECT_EQ(t.Run([&] { return t.link->ReadBlock(image.data(), image.data(), 8, image.data(), t.Tries(), t.Timeout()) ? 1 : 0; }), 0);
  EXPECT_EQ(t.link->m_link.ModemLine.load(), 0);
  EXPECT_EQ(t.link->m_connectedKind.load(), kConnectedNone);
  const auto results = t.dialog.Results();
  EXPECT_NE(std::find(results.begin(), results.end(), "Произошел разрыв соединения..."), results.end());
  const auto texts = t.rec.Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "Устройство не отвечает на запросы!");
  const auto lines = t.dialog.Monitor();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("модемное соединение отсутствует.") != std::string::npos;
  }));
}

TEST(LinkModem, UserStopWithoutDeviceHangsUp) {
  LinkE2E t;
  if (!t.Start(Line::Modem, sim::Framing::Rtu)) GTEST_SKIP() << "no transport library";
  t.link->m_link.ErrTimeout = 30;
  ASSERT_TRUE(t.Open());
  ASSERT_TRUE(t.sim->ModemOnline());
  t.sim->FaultAlways({sim::Fault::NoAnswer, 0});
  const uint64_t before = t.sim->RequestCount();
  std::vector<uint8_t> image(100, 0);
  FnOperation op([&] {
    return t.link->ReadBlock(image.data(), image.data(), 8, image.data(), t.Tries(), t.Timeout()) ? 1 : 0;
  });
  ASSERT_TRUE(t.link->StartOperation(&op));
  ASSERT_TRUE(t.WaitUi([&] { return t.sim->RequestCount() > before; }, 5000));
  UserStop(*t.link);
  EXPECT_TRUE(t.WaitUi([&] { return !t.link->WorkerAlive(); }, 2000));
  EXPECT_EQ(t.dialog.Result(), "Соединение разорвано пользователем...");
  EXPECT_EQ(t.link->m_link.ModemLine.load(), 0);
  EXPECT_TRUE(t.WaitUi([&] { return !t.sim->ModemOnline(); }, 5000));
  EXPECT_EQ(t.rec.Count(), 0u);
}

TEST(LinkLibrary, LoadsFromTheProgramFolder) {
  const std::string path = RM740_TRANSPORT_PATH;
  if (path.empty()) GTEST_SKIP() << "no transport library";
  if (path != platform::ProgramFolder() + "/" + kTransportLibraryFile) GTEST_SKIP() << "library elsewhere";
  testing_support::MessageRecorder rec;
  CModbusManager link(nullptr);
  link.m_link.LoadDefault();
  EXPECT_NE(link.m_link.Transport(), nullptr);
  EXPECT_EQ(rec.Count(), 0u);
  link.m_link.Release();
  EXPECT_EQ(link.m_link.Transport(), nullptr);
}

// ---- Settings -------------------------------------------------------------------------

TEST(LinkSettings, ReadFunctionAndProtocolFromTheProfile) {
  platform::MemoryProfile profile;
  platform::Profile* previous = platform::SetProfile(&profile);
  profile.WriteInt("Settings\\ModbusManager", "ReadFunction", 2);
  profile.WriteInt("Settings\\ModbusManager", "ProtocolType", 0);
  profile.WriteInt("Settings\\ModbusManager", "GnrxNetNum", 7);
  {
    LinkE2E t;
    if (!t.Start(Line::Tcp, sim::Framing::Ascii)) {
      platform::SetProfile(previous);
      GTEST_SKIP() << "no transport library";
    }
    t.sim->SetAddress(7);
    t.link->LoadSettings();
    EXPECT_EQ(t.link->m_readFunction, 2);
    EXPECT_EQ(t.link->m_link.ProtocolType, kModbusAscii);
    EXPECT_EQ(t.link->m_netAddress, 7);
    ASSERT_TRUE(t.Open());
    std::vector<uint8_t> image(100, 0);
    EXPECT_EQ(t.Run([&] { return t.link->ReadBlock(image.data(), image.data(), 8, image.data(), t.Tries(), t.Timeout()) ? 1 : 0; }), 1);
    const auto log = t.sim->Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].request[0], 7);
  }
  platform::SetProfile(previous);
}

}  // namespace
