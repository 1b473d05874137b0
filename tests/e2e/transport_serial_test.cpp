// The transport library on a direct serial line: a pty named through RM740_COM<n>.
#include <gtest/gtest.h>

#include <thread>

#include "transport_harness.h"

namespace transport_test {
namespace {

// Runs RTU and ASCII queries through the transport library over a pty that stands in for serial
// port 7, and checks answers, line settings and failures. PtyPeer plays the device and records the
// requests it got, while the callback records traffic and state events on the library's side. Each
// test binds a pty to the port number before Connect, since that is when the device is opened. The
// last tests end a pending query from a second thread.
constexpr int kPort = 7;

class SerialTransport : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(t_) << "transport library not loaded: " << RM740_TRANSPORT_PATH; }
  void TearDown() override { unsetenv("RM740_COM7"); }
  // The default format word repeats the 8, 0, 2 that most tests pass to Connect, so a query leaves
  // the line as it was opened.
  QueryOutcome Rtu(const Bytes& req, uint32_t timeoutMs = 2000, uint32_t format = MakeSerialFormat(8, 0, 2)) {
    return RunQuery(t_.get(), &cb_, req, kProtocolRtu, req[0], timeoutMs, kTransportAnswerCapacity, format);
  }
  LoadedTransport t_;
  RecordingCallback cb_;
};

TEST_F(SerialTransport, RtuAndAsciiQueriesOverThePort) {
  PtyPeer peer(false, PlainSlave(false));
  peer.pty().BindAsPort(kPort);
  ASSERT_EQ(t_->Connect(SerialParams(kPortSerial, kPort, 115200, 8, 0, 2, &cb_)), 0) << t_->GetLastErrorText();
  const Bytes req = ReadRequest(1, 3, 8032, 125);
  QueryOutcome q = Rtu(req);
  ASSERT_EQ(q.rc, 0) << q.error;
  EXPECT_EQ(q.answer, SlaveAnswer(req));
  ASSERT_EQ(peer.requests().size(), 1u);
  EXPECT_EQ(peer.requests()[0], req);
  EXPECT_EQ(cb_.sent().back(), req);
  EXPECT_EQ(cb_.received().back(), SlaveAnswer(req));
  EXPECT_EQ(t_->CloseHardware(), 0);

  PtyPeer asciiPeer(true, PlainSlave(true));
  // Takes over the same port number, which works because the port was closed just before and
  // Connect opens the device anew.
  asciiPeer.pty().BindAsPort(kPort);
  ASSERT_EQ(t_->Connect(SerialParams(kPortSerial, kPort, 9600, 7, 2, 2, &cb_)), 0) << t_->GetLastErrorText();
  const Bytes rtu = ReadRequest(1, 3, 0, 28);
  q = RunQuery(t_.get(), &cb_, AsHandedOver(rtu, kProtocolAscii), kProtocolAscii, 1, 2000, kTransportAnswerCapacity,
               MakeSerialFormat(7, 2, 2));
  ASSERT_EQ(q.rc, 0) << q.error;
  // 3 header bytes, 28 * 2 = 56 data bytes and 1 LRC byte make 60.
  EXPECT_EQ(q.answer.size(), 60u);
  // The LRC is the two's complement of the byte sum: 01 + 03 + 1C = 20 hex, which gives E0.
  EXPECT_EQ(ToText(asciiPeer.requests().at(0)), ":01030000001CE0\r\n");
}

TEST_F(SerialTransport, AnswerPacedLikeASlowLine) {
  // Pauses between pieces are longer than 3.5 characters but the length tells the end.
  PtyPeer peer(false, [](const Bytes& r) { return InPieces(SlaveAnswer(r), 3, 30); });
  peer.pty().BindAsPort(kPort);
  ASSERT_EQ(t_->Connect(SerialParams(kPortSerial, kPort, 115200, 8, 0, 2, &cb_)), 0);
  const Bytes req = ReadRequest(1, 3, 0, 10);
  const QueryOutcome q = Rtu(req);
  ASSERT_EQ(q.rc, 0) << q.error;
  EXPECT_EQ(q.answer, SlaveAnswer(req));
}

TEST_F(SerialTransport, LineFormatsReachThePort) {
  // A pty keeps the speed, stop bits and the parity kind; data bits and parity enable
  // are a pty's own (their mapping is tested without a port).
  struct Case {
    int baud;
    uint8_t byteSize, parityCode, stopCode;
    speed_t speed;
    // Flags that must all be on, and flags that must all be off. Mark parity is CMSPAR with
    // PARODD, space parity is CMSPAR without it.
    tcflag_t set, clear;
  };
  const Case cases[] = {
      {9600, 8, 0, TransportStopBitsCode(0), B9600, 0, CSTOPB | PARODD | CMSPAR},
      {19200, 7, 1, TransportStopBitsCode(0), B19200, PARODD, CSTOPB | CMSPAR},
      {1200, 8, 3, TransportStopBitsCode(1), B1200, CSTOPB | CMSPAR | PARODD, 0},  // mark, 1.5 -> 2
      {57600, 8, 4, TransportStopBitsCode(2), B57600, CSTOPB | CMSPAR, PARODD},      // space, 2
      {115200, 8, 2, TransportStopBitsCode(2), B115200, CSTOPB, PARODD | CMSPAR},    // even
  };
  PtyPair pty;
  pty.BindAsPort(kPort);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.baud << " parity " << int(c.parityCode) << " stop " << int(c.stopCode));
    ASSERT_EQ(t_->Connect(SerialParams(kPortSerial, kPort, c.baud, c.byteSize, c.parityCode, c.stopCode, &cb_)), 0)
        << t_->GetLastErrorText();
    termios t{};
    // Settings belong to the terminal, not to a descriptor, so the test's own slave descriptor
    // shows what the library set.
    ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & c.set, c.set);
    EXPECT_EQ(t.c_cflag & c.clear, 0u);
    // Binary frames need raw mode: ICANON would hold bytes back until a line end, ECHO would
    // return the answers to the device and ISIG would turn some bytes into signals.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t_->CloseHardware(), 0);
  }
}

TEST_F(SerialTransport, SpeedsWithoutATermiosConstantAreSetExactly) {
  // Neither rate has a B constant, so the cfsetospeed route is closed. The test asks that Connect
  // accepts them and a query gets through.
  for (int baud : {14400, 28800}) {
    PtyPeer peer(false, PlainSlave(false));
    peer.pty().BindAsPort(kPort);
    ASSERT_EQ(t_->Connect(SerialParams(kPortSerial, kPort, baud, 8, 0, 2, &cb_)), 0) << t_->GetLastErrorText();
    const auto req = ReadRequest(1, 3, 0, 2);
    const QueryOutcome q = Rtu(req);
    ASSERT_EQ(q.rc, 0) << q.error;
    EXPECT_EQ(q.answer, SlaveAnswer(req));
    EXPECT_EQ(t_->CloseHardware(), 0);
  }
}

TEST_F(SerialTransport, FormatWordOfAQuerySetsTheLine) {
  PtyPeer peer(false, PlainSlave(false));
  peer.pty().BindAsPort(kPort);
  ASSERT_EQ(t_->Connect(SerialParams(kPortSerial, kPort, 9600, 8, 0, 2, &cb_)), 0);
  termios t{};
  tcgetattr(peer.pty().slave(), &t);
  // The raw stop code 2 used here leaves CSTOPB clear, whereas TransportStopBitsCode(2) below sets
  // it; the two numbers are not interchangeable.
  EXPECT_EQ(t.c_cflag & (PARODD | CSTOPB), 0u);
  // Odd parity and two stop bits differ from what Connect was given, so the flags can only come
  // from the query's format word.
  const QueryOutcome q = Rtu(ReadRequest(1, 3, 0, 2), 2000, MakeSerialFormat(8, 1, TransportStopBitsCode(2)));
  ASSERT_EQ(q.rc, 0) << q.error;
  tcgetattr(peer.pty().slave(), &t);
  EXPECT_EQ(t.c_cflag & (PARODD | CSTOPB), tcflag_t(PARODD | CSTOPB));
}

TEST_F(SerialTransport, PortsThatCannotBeOpened) {
  PtyPair pty;
  setenv("RM740_COM5", "/nonexistent/ttyX", 1);
  setenv("RM740_COM6", "/dev/null", 1);
  // A working pty, so that the speed of 7 is the only thing wrong in the last case.
  pty.BindAsPort(kPort);
  // With no variable set, port n falls back to /dev/ttyS(n-1): 42 gives ttyS41.
  unsetenv("RM740_COM42");
  struct Case {
    const char* name;
    int commNum, baud;
    std::string inText;
  };
  const Case cases[] = {
      {"missing device", 5, 9600, "/nonexistent/ttyX"},
      {"not a serial port", 6, 9600, "/dev/null"},
      {"default device name", 42, 9600, "/dev/ttyS41"},
      {"no port number", 0, 9600, "COM0"},
      {"impossible speed", kPort, 7, "7 бод"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t_->Connect(SerialParams(kPortSerial, c.commNum, c.baud, 8, 0, 2, &cb_)), kTransportFailure);
    const std::string text = t_->GetLastErrorText();
    EXPECT_NE(text.find(c.inText), std::string::npos) << text;
  }
  // TearDown clears only the variable of port 7.
  unsetenv("RM740_COM5");
  unsetenv("RM740_COM6");
}

TEST_F(SerialTransport, PortReopensAfterClose) {
  PtyPeer peer(false, PlainSlave(false));
  peer.pty().BindAsPort(kPort);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(t_->Connect(SerialParams(kPortSerial, kPort, 115200, 8, 0, 2, &cb_)), 0) << t_->GetLastErrorText();
    // The round number is the first register, so each round sends a different request.
    ASSERT_EQ(Rtu(ReadRequest(1, 3, uint16_t(i), 1)).rc, 0);
    ASSERT_EQ(t_->CloseHardware(), 0);
  }
}

TEST_F(SerialTransport, LineGoneDuringAQuery) {
  // Held by pointer so that the other thread can destroy it in mid-query. It never answers, which
  // keeps the query waiting.
  auto peer = std::make_unique<PtyPeer>(false, [](const Bytes&) { return PeerReply{}; });
  peer->pty().BindAsPort(kPort);
  ASSERT_EQ(t_->Connect(SerialParams(kPortSerial, kPort, 115200, 8, 0, 2, &cb_)), 0);
  std::thread gone([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    peer.reset();  // the device side of the line disappears
  });
  const auto start = Clock::now();
  const QueryOutcome q = Rtu(ReadRequest(1, 3, 0, 2), 5000);
  gone.join();
  EXPECT_EQ(q.rc, kTransportSilentFailure);
  // Well under the 5 s query limit, so the lost line ended the wait and not the time-out.
  EXPECT_LT(MsSince(start), 4000);
  const std::vector<int> codes = cb_.codes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), kLinkStateLineLost);
  // Later tries fail at once and silently.
  const size_t sent = cb_.sent().size();
  EXPECT_EQ(Rtu(ReadRequest(1, 3, 0, 2), 5000).rc, kTransportSilentFailure);
  EXPECT_EQ(cb_.sent().size(), sent);
}

TEST_F(SerialTransport, DisconnectEndsAHangingQuery) {
  PtyPeer peer(false, [](const Bytes&) { return PeerReply{}; });
  peer.pty().BindAsPort(kPort);
  ASSERT_EQ(t_->Connect(SerialParams(kPortSerial, kPort, 115200, 8, 0, 2, &cb_)), 0);
  const auto start = Clock::now();
  std::atomic<int64_t> at{0};
  std::thread ui([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    at = MsSince(start);
    t_->Disconnect();
  });
  const QueryOutcome q = Rtu(ReadRequest(1, 3, 0, 2), 10000);
  const int64_t returned = MsSince(start);
  // The join comes before the comparison, so the time stored by the other thread is final.
  ui.join();
  EXPECT_EQ(q.rc, kTransportSilentFailure);
  EXPECT_LT(returned - at, 1000);
}

}  // namespace
}  // namespace transport_test
