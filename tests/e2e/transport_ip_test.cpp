// The transport library over TCP and UDP on 127.0.0.1 against small in-test devices.
#include <gtest/gtest.h>

#include <thread>

#include "transport_harness.h"

namespace transport_test {
namespace {

// UnknownFunctionEndsByTheCharacterTimeout compares this text whole with the transport's message,
// the fault tables search for it inside the message. It has to match the library's wording byte
// for byte, in the encoding of this source file.
const char kChecksumText[] = "Ошибка контрольной суммы недопустимое число раз";

// GoogleTest builds a new fixture for each test, so a test starts with its own transport object
// and an empty record. The peers are locals of the test bodies and are therefore gone before the
// transport is released.
class IpTransport : public testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes through a null t_.
  void SetUp() override { ASSERT_TRUE(t_) << "transport library not loaded: " << RM740_TRANSPORT_PATH; }
  // hardwareTimeout is the longest pause allowed inside an answer whose length the transport
  // cannot tell; UnknownFunctionEndsByTheCharacterTimeout sets it to 150 ms.
  int ConnectTcp(int port, int hardwareTimeout = 0) {
    TransportConnectParams p = IpParams(kPortTcp, port, &cb_);
    p.hardwareTimeout = hardwareTimeout;
    return t_->Connect(p);
  }
  // The address for the query is taken from the first byte of the request, so req must not be
  // empty.
  QueryOutcome Rtu(const Bytes& req, uint32_t timeoutMs = 2000, uint32_t capacity = kTransportAnswerCapacity) {
    return RunQuery(t_.get(), &cb_, req, kProtocolRtu, req[0], timeoutMs, capacity);
  }
  // Takes the same whole RTU request as Rtu(). AsHandedOver cuts off address and CRC, and the
  // address travels separately as the net address, from which the transport builds the frame.
  QueryOutcome Ascii(const Bytes& rtu, uint32_t timeoutMs = 2000, uint32_t capacity = kTransportAnswerCapacity) {
    return RunQuery(t_.get(), &cb_, AsHandedOver(rtu, kProtocolAscii), kProtocolAscii, rtu[0], timeoutMs, capacity);
  }
  LoadedTransport t_;
  RecordingCallback cb_;
};

// Builds a request with a 12-byte head whose last two bytes are the byte count, high byte first,
// then the data and the CRC. RtuRequestLength relies on this layout: 4 registers give the byte
// count 00 08 and 14 + 8 = 22 bytes in all. With writeCount 0 just the head and the CRC remain.
Bytes ReadWriteRequest(uint8_t fn, uint16_t readFirst, uint16_t readCount, uint16_t writeFirst, uint16_t writeCount) {
  Bytes r = {1, fn, uint8_t(readFirst >> 8), uint8_t(readFirst), uint8_t(readCount >> 8), uint8_t(readCount),
             uint8_t(writeFirst >> 8), uint8_t(writeFirst), uint8_t(writeCount >> 8), uint8_t(writeCount),
             uint8_t((2 * writeCount) >> 8), uint8_t(2 * writeCount)};
  for (int i = 0; i < 2 * writeCount; ++i) r.push_back(uint8_t(i));
  return WithCrc(r);
}

Bytes WriteRequest(uint8_t fn, uint16_t first, uint16_t count) {
  Bytes r = {1, fn, uint8_t(first >> 8), uint8_t(first), uint8_t(count >> 8), uint8_t(count)};
  // Function 0x42 has a two-byte byte count, 0x10 a single byte. 507 registers are 1014 bytes,
  // sent as 03 F6; 123 registers are 246 bytes and fit into F6 alone. With 0x10 a count above 127
  // would overflow that byte.
  if (fn == 0x42) r.push_back(uint8_t((2 * count) >> 8));
  r.push_back(uint8_t(2 * count));
  for (int i = 0; i < 2 * count; ++i) r.push_back(uint8_t(i * 5));
  return WithCrc(r);
}

struct AnswerCase {
  const char* name;
  Bytes request;
  Bytes answer;  // what the device sends
};

// Covers each way the end of an answer is found: a one-byte count (125 registers: 3 + 250 + 2 =
// 255 bytes), a two-byte count (509 registers: 4 + 1018 + 2 = 1024 bytes), the fixed 8 bytes of a
// write answer, and exceptions with a one-byte or two-byte code (5 or 6 bytes with CRC).
std::vector<AnswerCase> AnswerCases() {
  return {
      {"read 28", ReadRequest(1, 3, 0, 28), SlaveAnswer(ReadRequest(1, 3, 0, 28))},
      {"read 125", ReadRequest(1, 3, 8032, 125), SlaveAnswer(ReadRequest(1, 3, 8032, 125))},
      {"read ext 509", ReadRequest(1, 0x41, 8032, 509), SlaveAnswer(ReadRequest(1, 0x41, 8032, 509))},
      {"write 123", WriteRequest(0x10, 4872, 123), SlaveAnswer(WriteRequest(0x10, 4872, 123))},
      {"write ext 507", WriteRequest(0x42, 4872, 507), SlaveAnswer(WriteRequest(0x42, 4872, 507))},
      {"read/write", ReadWriteRequest(0x43, 100, 10, 200, 4), SlaveAnswer(ReadWriteRequest(0x43, 100, 10, 200, 4))},
      {"read/write ext", ReadWriteRequest(0x44, 100, 300, 200, 0), SlaveAnswer(ReadWriteRequest(0x44, 100, 300, 200, 0))},
      {"exception", ReadRequest(1, 3, 0, 28), WithCrc({1, 0x83, 0x02})},
      {"exception with a two-byte code", ReadWriteRequest(0x43, 1, 1, 2, 1), WithCrc({1, 0xC3, 0x00, 0x86})},
  };
}

TEST_F(IpTransport, TcpRtuAnswersAssembledFromTheirLength) {
  // Every answer reaches the transport in small pieces; trailing noise after a complete
  // answer is not part of it.
  const std::vector<AnswerCase> cases = AnswerCases();
  std::atomic<size_t> index{0};  // read by the peer's thread
  // With 61 bytes a piece, the 1024-byte answer comes in 17 pieces and the 61-byte answer of "read
  // 28" in one. The gap also applies before the noise, so it follows the answer's last byte by
  // about 2 ms.
  TcpPeer peer(false, [&](const Bytes&) {
    Bytes a = cases[index].answer;
    PeerReply r = InPieces(a, 61, 2);
    r.pieces.push_back({0xEE, 0xEE});
    return r;
  });
  ASSERT_EQ(ConnectTcp(peer.port()), 0) << t_->GetLastErrorText();
  for (index = 0; index < cases.size(); ++index) {
    SCOPED_TRACE(cases[index].name);
    cb_.Clear();
    const QueryOutcome q = Rtu(cases[index].request);
    ASSERT_EQ(q.rc, 0) << q.error;
    EXPECT_EQ(q.answer, cases[index].answer);
    EXPECT_TRUE(q.guardIntact);
    // However many pieces arrive, the callback must see one frame sent and one received per query.
    ASSERT_EQ(cb_.sent().size(), 1u);
    EXPECT_EQ(cb_.sent()[0], cases[index].request);
    ASSERT_EQ(cb_.received().size(), 1u);
    EXPECT_EQ(cb_.received()[0], cases[index].answer);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the noise arrive
  }
  // One request per case: the transport does not repeat a request on its own.
  EXPECT_EQ(peer.requests().size(), cases.size());
}

TEST_F(IpTransport, UnknownFunctionEndsByTheCharacterTimeout) {
  // Nine bytes with a valid CRC. As the transport knows no length rule for function 4, only a
  // pause can tell it that the answer is complete.
  const Bytes answer = WithCrc({1, 0x04, 4, 1, 2, 3, 4});
  std::atomic<int> gap{5};
  // The pieces are 4, 4 and 1 bytes long. The gap is read anew for each request, so the test can
  // change it while the peer is running.
  TcpPeer peer(false, [&](const Bytes&) { return InPieces(answer, 4, gap); });
  ASSERT_EQ(ConnectTcp(peer.port(), 150), 0);
  QueryOutcome q = Rtu(ReadRequest(1, 4, 0, 2));
  ASSERT_EQ(q.rc, 0) << q.error;
  EXPECT_EQ(q.answer, answer);
  // A pause longer than the character time-out ends the answer: what came before it
  // fails its check.
  gap = 600;
  cb_.Clear();
  q = Rtu(ReadRequest(1, 4, 0, 2));
  EXPECT_EQ(q.rc, kTransportFailure);
  EXPECT_EQ(q.error, kChecksumText);
  ASSERT_EQ(cb_.received().size(), 1u);
  EXPECT_EQ(cb_.received()[0], Bytes(answer.begin(), answer.begin() + 4));
}

TEST_F(IpTransport, SpoiledAnswersFailTheirCheckAndOthersAreNotTaken) {
  // A frame of the request's address that fails its check, ends short or runs long is a
  // spoiled answer (the check-error text); silence, and frames that are not the
  // request's, end by the time-out without a message.
  const Bytes request = ReadRequest(1, 3, 0, 28);
  const Bytes full = SlaveAnswer(request);
  Bytes badCrc = full;
  badCrc.back() ^= 0x5A;
  // The byte count still says 56 while 59 data bytes follow, and the CRC is right for the longer
  // frame. Only a check of the length against the byte count can reject it.
  Bytes longer(full.begin(), full.end() - 2);
  longer.insert(longer.end(), {7, 7, 7});
  longer = WithCrc(longer);
  // A valid frame in itself, told from the own answer by its byte count: 27 registers give 54, the
  // request needs 56.
  const Bytes otherRequests = SlaveAnswer(ReadRequest(1, 3, 0, 27));
  // Both frames go out in a single write, 59 + 61 bytes, so after dropping the first one the
  // transport has to go on with the bytes already read.
  Bytes otherThenOwn = otherRequests;
  otherThenOwn.insert(otherThenOwn.end(), full.begin(), full.end());
  struct Case {
    const char* name;
    PeerReply reply;
    int rc;
    std::string text;  // in the error text
    size_t received;   // frames shown as received
  };
  // What decides between spoiled and foreign is whether the frame is sound in itself. The short
  // 0x10 frame has a good CRC and another function than the request, yet counts as spoiled because
  // its length is wrong; the complete 0x41 answer is dropped and the wait goes on.
  const std::vector<Case> cases = {
      {"nothing", {}, kTransportSilentFailure, "тайм-аут", 0},
      {"bad CRC", Whole(badCrc), kTransportFailure, kChecksumText, 1},
      {"bad CRC in pieces", InPieces(badCrc, 7, 3), kTransportFailure, kChecksumText, 1},
      {"three bytes too many with a good CRC", Whole(longer), kTransportFailure, kChecksumText, 1},
      {"half an answer", Whole(Bytes(full.begin(), full.begin() + 20)), kTransportFailure, kChecksumText, 1},
      {"address only", Whole({1}), kTransportFailure, kChecksumText, 1},
      {"byte count larger than sent", Whole(WithCrc({1, 3, 200, 1, 2, 3})), kTransportFailure, kChecksumText, 1},
      {"a write answer two bytes short", Whole(WithCrc({1, 0x10, 0, 0})), kTransportFailure, kChecksumText, 1},
      {"another request's answer", Whole(otherRequests), kTransportSilentFailure, "тайм-аут", 0},
      {"another function's answer", Whole(SlaveAnswer(ReadRequest(1, 0x41, 0, 28))), kTransportSilentFailure,
       "тайм-аут", 0},
      {"another request's answer, then the own", Whole(otherThenOwn), kTransportOk, "", 1},
  };
  std::atomic<size_t> index{0};  // read by the peer's thread
  TcpPeer peer(false, [&](const Bytes&) { return cases[index].reply; });
  ASSERT_EQ(ConnectTcp(peer.port()), 0);
  for (index = 0; index < cases.size(); ++index) {
    SCOPED_TRACE(cases[index].name);
    cb_.Clear();
    const auto start = Clock::now();
    const QueryOutcome q = Rtu(request, 300);
    EXPECT_EQ(q.rc, cases[index].rc) << q.error;
    EXPECT_TRUE(q.guardIntact);
    if (q.rc == kTransportOk) {
      EXPECT_EQ(q.answer, full);
    } else {
      EXPECT_NE(q.error.find(cases[index].text), std::string::npos) << q.error;
      // Silence has to last for the whole time-out of 300 ms; 10 ms are allowed for rounding and
      // timer differences.
      if (q.rc == kTransportSilentFailure) EXPECT_GE(MsSince(start), 290);
    }
    EXPECT_EQ(cb_.received().size(), cases[index].received);
    // Dropped frames are shown as such.
    const auto states = cb_.states();
    const bool droppedShown = std::any_of(states.begin(), states.end(),
                                          [](const LinkEvent& e) { return e.code == kLinkStateDiscarded; });
    // The case name is part of the test: names that begin with "another" are the ones where a
    // frame must be reported as discarded. Renaming a case can change what is expected of it.
    EXPECT_EQ(droppedShown, std::string(cases[index].name).find("another") == 0);
  }
}

TEST_F(IpTransport, AnswersLargerThanTheCapacityAreErrors) {
  struct Case {
    const char* name;
    Bytes answer;
    uint32_t capacity;
  };
  // Address 1 and function 4, for which the transport has no length, so nothing but the capacity
  // can stop the reading.
  Bytes flood(5000, 0x04);
  flood[0] = 1;
  const std::vector<Case> cases = {
      {"declared byte count beyond the buffer", WithCrc({1, 0x41, 0x10, 0x00, 1, 2, 3}), kTransportAnswerCapacity},
      {"read answer of 28 registers into 16 bytes", SlaveAnswer(ReadRequest(1, 3, 0, 28)), 16},
      {"endless unknown answer", flood, kTransportAnswerCapacity},
  };
  // 2,048 registers asked for: the byte count 0x1000 fits the request, not the buffer.
  const Bytes requests[] = {ReadRequest(1, 0x41, 0, 0x800), ReadRequest(1, 3, 0, 28), ReadRequest(1, 3, 0, 28)};
  std::atomic<size_t> index{0};  // read by the peer's thread
  TcpPeer peer(false, [&](const Bytes&) { return Whole(cases[index].answer); });
  ASSERT_EQ(ConnectTcp(peer.port()), 0);
  for (index = 0; index < cases.size(); ++index) {
    SCOPED_TRACE(cases[index].name);
    const QueryOutcome q = Rtu(requests[index], 1000, cases[index].capacity);
    EXPECT_EQ(q.rc, kTransportFailure);
    EXPECT_NE(q.error.find("слишком длинный"), std::string::npos) << q.error;
    // RunQuery puts 64 guard bytes behind the capacity. The flag also turns false when a failed
    // query leaves a length other than 0.
    EXPECT_TRUE(q.guardIntact);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The link still works afterwards: the rest of the flood is not taken for an answer.
  peer.SetHandler(PlainSlave(false));
  const QueryOutcome q = Rtu(ReadRequest(1, 3, 5, 2));
  ASSERT_EQ(q.rc, 0) << q.error;
  EXPECT_EQ(q.answer, SlaveAnswer(ReadRequest(1, 3, 5, 2)));
}

TEST_F(IpTransport, LateAnswerOfAnEarlierTryIsNotTakenForTheNext) {
  std::atomic<int> calls{0};
  // Only the first answer is late. It is sent at 300 ms, after the 150 ms time-out, and is waiting
  // in the socket when the second query starts at about 550 ms.
  TcpPeer peer(false, [&](const Bytes& req) {
    PeerReply r = Whole(SlaveAnswer(req));
    if (calls++ == 0) r.delayMs = 300;
    return r;
  });
  ASSERT_EQ(ConnectTcp(peer.port()), 0);
  EXPECT_EQ(Rtu(ReadRequest(1, 3, 100, 2), 150).rc, kTransportSilentFailure);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the late answer has arrived
  const QueryOutcome q = Rtu(ReadRequest(1, 3, 200, 3));
  ASSERT_EQ(q.rc, 0) << q.error;
  EXPECT_EQ(q.answer, SlaveAnswer(ReadRequest(1, 3, 200, 3)));
}

TEST_F(IpTransport, AnswersOfATryAndItsRetryBothLateAreNotTakenForTheNext) {
  // The peer answers in turn, the first two requests 1.5 s late each (time-out 1 s):
  // the retry takes the first try's answer, and its own comes 1.5 s after that.
  struct Case {
    const char* name;
    size_t piece;  // the retry's own answer in pieces of this many bytes (0: whole)
  };
  // Paused for 300 ms after its head, the rest of it must still not come before the next
  // request's answer.
  const Case cases[] = {{"whole", 0}, {"pausing inside", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> calls{0};
    TcpPeer peer(false, [&](const Bytes& req) {
      const int call = calls++;
      // Calls count from 0, so call 1 is the retry. Its answer of 3 + 16 + 2 = 21 bytes goes out
      // as 6, 6, 6 and 3 bytes, which stretches it over another 900 ms.
      PeerReply r = call == 1 && c.piece ? InPieces(SlaveAnswer(req), c.piece, 300) : Whole(SlaveAnswer(req));
      if (call < 2) r.delayMs = 1500;
      return r;
    });
    ASSERT_EQ(ConnectTcp(peer.port()), 0);
    // Both requests ask for 8 registers, so their answers agree in address, function and length
    // and differ only in data: the first register is 301 in one and 601 in the other. The form of
    // a frame cannot show which request it belongs to.
    const Bytes first = ReadRequest(1, 3, 100, 8), next = ReadRequest(1, 3, 200, 8);
    EXPECT_EQ(Rtu(first, 1000).rc, kTransportSilentFailure);
    QueryOutcome q = Rtu(first, 1000);
    ASSERT_EQ(q.rc, 0) << q.error;
    EXPECT_EQ(q.answer, SlaveAnswer(first));
    cb_.Clear();
    // Starts about 1.5 s into the case, while the peer sends the retry's answer at about 3 s and
    // this one after it. The query therefore has to last longer than its 1 s answer time-out
    // without failing.
    q = Rtu(next, 1000);
    ASSERT_EQ(q.rc, 0) << q.error;
    EXPECT_EQ(q.answer, SlaveAnswer(next));
    // The retry's own answer was dropped before the request went out.
    const auto states = cb_.states();
    // A single event, also when the dropped answer came in four pieces.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].code, kLinkStateDiscarded);
    EXPECT_EQ(peer.requests().size(), 3u);
    t_->CloseHardware();
  }
}

TEST_F(IpTransport, ConnectionDroppedByThePeerIsOpenedAgain) {
  std::atomic<int> calls{0};
  TcpPeer peer(false, [&](const Bytes& req) {
    // No pieces and close set: the peer reads the first request and hangs up without a byte.
    if (calls++ == 0) return PeerReply{{}, 0, 0, true};
    return Whole(SlaveAnswer(req));
  });
  ASSERT_EQ(ConnectTcp(peer.port()), 0);
  EXPECT_EQ(Rtu(ReadRequest(1, 3, 0, 4), 1000).rc, kTransportSilentFailure);
  const QueryOutcome q = Rtu(ReadRequest(1, 3, 0, 4));
  ASSERT_EQ(q.rc, 0) << q.error;
  EXPECT_EQ(q.answer, SlaveAnswer(ReadRequest(1, 3, 0, 4)));
  // The second connection was made by the query itself, as the test calls Connect only once.
  EXPECT_EQ(peer.accepted(), 2);
}

TEST_F(IpTransport, ConnectFailuresHaveTexts) {
  int freePort = 0;
  // Binding lets the system choose a port that is free; once the socket is closed, a connection to
  // it is refused.
  const int fd = BindLoopback(SOCK_STREAM, &freePort);
  close(fd);  // nobody listens there now
  struct Case {
    const char* name;
    TransportConnectParams params;
    std::string inText;
  };
  const std::vector<Case> cases = {
      {"refused", IpParams(kPortTcp, freePort, &cb_), std::to_string(freePort)},
      {"bad address", IpParams(kPortTcp, 502, &cb_, "999.1.2.3"), "999.1.2.3"},
      {"no address", IpParams(kPortUdp, 502, &cb_, ""), "IP-адрес"},
      {"bad port", IpParams(kPortTcp, 70000, &cb_), "70000"},
      {"unknown port kind", IpParams(3, 502, &cb_), "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransportConnectParams p = c.params;
    // IpParams narrows the port to 16 bits, which turns 70000 into 4464, a usable port. Setting
    // the field to 0 leaves the bad number in p.port alone, and the message has to name it.
    if (std::string(c.name) == "bad port") p.ipPort = 0;
    EXPECT_NE(t_->Connect(p), 0);
    const std::string text = t_->GetLastErrorText();
    EXPECT_NE(text.find(c.inText), std::string::npos) << text;
  }
}

TEST_F(IpTransport, QueryWithoutConnectionFails) {
  QueryOutcome q = Rtu(ReadRequest(1, 3, 0, 4));
  EXPECT_EQ(q.rc, kTransportFailure);
  EXPECT_EQ(q.error, "Соединение не установлено!");
  TcpPeer peer(false, PlainSlave(false));
  ASSERT_EQ(ConnectTcp(peer.port()), 0);
  // Shows that the link worked, so the failure after CloseHardware can only come from closing.
  ASSERT_EQ(Rtu(ReadRequest(1, 3, 0, 4)).rc, 0);
  EXPECT_EQ(t_->CloseHardware(), 0);
  q = Rtu(ReadRequest(1, 3, 0, 4));
  EXPECT_EQ(q.rc, kTransportFailure);
  EXPECT_EQ(q.error, "Соединение не установлено!");
}

TEST_F(IpTransport, DisconnectFromAnotherThreadEndsAHangingQuery) {
  TcpPeer peer(false, [](const Bytes&) { return PeerReply{}; });  // never answers
  ASSERT_EQ(ConnectTcp(peer.port()), 0);
  std::atomic<int64_t> disconnectedAt{0};
  const auto start = Clock::now();
  std::thread ui([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Taken before the call, so the difference checked below includes the time Disconnect itself
    // needs.
    disconnectedAt = MsSince(start);
    EXPECT_EQ(t_->Disconnect(), 0);
  });
  const QueryOutcome q = Rtu(ReadRequest(1, 3, 0, 4), 10000);
  const int64_t returnedAt = MsSince(start);
  // Joined before the checks, and no ASSERT stands between the thread's start and this line: an
  // early return would destroy a joinable thread and end the whole test program.
  ui.join();
  EXPECT_EQ(q.rc, kTransportSilentFailure);
  EXPECT_LT(returnedAt - disconnectedAt, 1000);

  // The break is spent: a query started later works.
  peer.SetHandler(PlainSlave(false));
  // A Disconnect can still stop a query that starts right after it, as the next test shows. The
  // pause keeps the new query clear of that.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const QueryOutcome again = Rtu(ReadRequest(1, 3, 0, 4));
  EXPECT_EQ(again.rc, 0) << again.error;
}

TEST_F(IpTransport, DisconnectJustBeforeAQueryStillApplies) {
  TcpPeer peer(false, PlainSlave(false));
  ASSERT_EQ(ConnectTcp(peer.port()), 0);
  cb_.Clear();
  EXPECT_EQ(t_->Disconnect(), 0);
  EXPECT_EQ(Rtu(ReadRequest(1, 3, 0, 4), 5000).rc, kTransportSilentFailure);
  // The query was stopped before anything went out, not while it waited for the answer.
  EXPECT_TRUE(cb_.sent().empty());
  // An old break does not: the next stop is a new one.
  EXPECT_EQ(t_->Disconnect(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(Rtu(ReadRequest(1, 3, 0, 4)).rc, 0);
}

TEST_F(IpTransport, CloseFromAnotherThreadDuringAQuery) {
  TcpPeer peer(false, [](const Bytes&) { return PeerReply{}; });
  ASSERT_EQ(ConnectTcp(peer.port()), 0);
  const auto start = Clock::now();
  // Starts at a value that is not expected from CloseHardware, so a result that was never stored
  // cannot pass for success.
  std::atomic<int> closeResult{-5};
  std::thread ui([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    closeResult = t_->CloseHardware();
  });
  const QueryOutcome q = Rtu(ReadRequest(1, 3, 0, 4), 10000);
  ui.join();
  EXPECT_EQ(q.rc, kTransportSilentFailure);
  EXPECT_EQ(closeResult, 0);
  EXPECT_LT(MsSince(start), 8000);  // well before the query's own time-out
}

TEST_F(IpTransport, AsciiFramesOnTheWire) {
  TcpPeer peer(true, PlainSlave(true));
  ASSERT_EQ(ConnectTcp(peer.port()), 0);
  const Bytes rtu = ReadRequest(1, 3, 0, 28);
  // The program hands over the PDU: 8 bytes less address and CRC.
  ASSERT_EQ(AsHandedOver(rtu, kProtocolAscii).size(), 5u);
  const QueryOutcome q = Ascii(rtu);
  ASSERT_EQ(q.rc, 0) << q.error;
  ASSERT_EQ(peer.requests().size(), 1u);
  // The LRC is the two's complement of the byte sum: 01 + 03 + 1C = 20, which gives E0.
  EXPECT_EQ(ToText(peer.requests()[0]), ":01030000001CE0\r\n");
  // Decoded: address, function, byte count, data, LRC; 2 * 28 + 4 bytes.
  Bytes expected = SlaveAnswer(rtu);
  // Over ASCII the caller gets decoded bytes with the one-byte LRC in place of the two CRC bytes.
  expected.resize(expected.size() - 2);
  const uint8_t lrc = uint8_t(-[&] { uint8_t s = 0; for (uint8_t b : expected) s = uint8_t(s + b); return s; }());
  expected.push_back(lrc);
  EXPECT_EQ(q.answer, expected);
  EXPECT_EQ(q.answer.size(), 60u);
  ASSERT_EQ(cb_.sent().size(), 1u);
  EXPECT_EQ(ToText(cb_.sent()[0]), ":01030000001CE0\r\n");
  ASSERT_EQ(cb_.received().size(), 1u);
  // The callback is shown the text as it was on the wire, from colon to line feed, while the query
  // returns the decoded bytes.
  EXPECT_EQ(cb_.received()[0].front(), ':');
  EXPECT_EQ(cb_.received()[0].back(), '\n');
}

TEST_F(IpTransport, AsciiAnswerFaults) {
  const Bytes rtu = ReadRequest(7, 3, 10, 2);
  Bytes good = SlaveAnswer(rtu);
  good.resize(good.size() - 2);
  std::string longText = ":";
  for (int i = 0; i < 3000; ++i) longText += "0A";
  // AsciiFrameOf computes the LRC over whatever it is given, so this frame and the shorter one
  // pass the LRC check and are wrong only against their byte count of 4.
  Bytes longer = good;
  longer.insert(longer.end(), {7, 7, 7});
  const Bytes shorter(good.begin(), good.end() - 2);
  Bytes other = SlaveAnswer(ReadRequest(7, 3, 10, 3));
  other.resize(other.size() - 2);
  struct Case {
    const char* name;
    PeerReply reply;
    int rc;
    std::string inText;
  };
  // A colon separates noise from a spoiled frame. Without one the bytes count as silence, unless
  // they outgrow the buffer; after one, a bad character, a missing end or a wrong LRC is a check
  // error. The frame without an end is cut to ":07030400", in the middle of its first register.
  const std::vector<Case> cases = {
      {"noise, then a frame in pieces", InPieces(FromText("\x07\xff junk" + AsciiFrameOf(good)), 3, 1), 0, ""},
      {"bad LRC", Whole(FromText(AsciiFrameOf(good, 1))), kTransportFailure, kChecksumText},
      {"bad character", Whole(FromText(":07030ZZZ\r\n")), kTransportFailure, kChecksumText},
      {"no end", Whole(FromText(AsciiFrameOf(good).substr(0, 9))), kTransportFailure, kChecksumText},
      {"noise without a frame", Whole(FromText("\x07\xff junk")), kTransportSilentFailure, "тайм-аут"},
      {"three bytes too many with a good LRC", Whole(FromText(AsciiFrameOf(longer))), kTransportFailure, kChecksumText},
      {"two bytes short with a good LRC", Whole(FromText(AsciiFrameOf(shorter))), kTransportFailure, kChecksumText},
      {"another request's answer", Whole(FromText(AsciiFrameOf(other))), kTransportSilentFailure, "тайм-аут"},
      {"another request's answer, then the own", Whole(FromText(AsciiFrameOf(other) + AsciiFrameOf(good))), 0, ""},
      {"too long", Whole(FromText(longText + "\r\n")), kTransportFailure, "слишком длинный"},
      {"endless noise", Whole(Bytes(9000, 'x')), kTransportFailure, "слишком длинный"},
  };
  std::atomic<size_t> index{0};  // read by the peer's thread
  TcpPeer peer(true, [&](const Bytes&) { return cases[index].reply; });
  ASSERT_EQ(ConnectTcp(peer.port()), 0);
  for (index = 0; index < cases.size(); ++index) {
    SCOPED_TRACE(cases[index].name);
    const QueryOutcome q = Ascii(rtu, 400);
    EXPECT_EQ(q.rc, cases[index].rc) << q.error;
    EXPECT_TRUE(q.guardIntact);
    if (q.rc == 0) {
      Bytes expected = good;
      expected.push_back(uint8_t(-[&] { uint8_t s = 0; for (uint8_t b : good) s = uint8_t(s + b); return s; }()));
      EXPECT_EQ(q.answer, expected);
    } else {
      EXPECT_NE(q.error.find(cases[index].inText), std::string::npos) << q.error;
    }
    // Lets the rest of an overlong reply arrive before the next request goes out, so that it is
    // not mixed with the next case's answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

class UdpTransport : public IpTransport {
 protected:
  // Connecting over UDP exchanges no packets, so it succeeds even when nobody listens on the port;
  // SilenceAndClosedPort depends on this.
  int ConnectUdp(int port) { return t_->Connect(IpParams(kPortUdp, port, &cb_)); }
};

TEST_F(UdpTransport, RtuAndAsciiDatagrams) {
  UdpPeer peer(PlainSlave(false));
  ASSERT_EQ(ConnectUdp(peer.port()), 0) << t_->GetLastErrorText();
  const Bytes req = ReadRequest(1, 3, 8032, 125);
  QueryOutcome q = Rtu(req);
  ASSERT_EQ(q.rc, 0) << q.error;
  EXPECT_EQ(q.answer, SlaveAnswer(req));
  ASSERT_EQ(peer.requests().size(), 1u);
  EXPECT_EQ(peer.requests()[0], req);

  // UdpPeer takes each datagram as one request and does not look for a frame end, so changing the
  // handler is enough to turn it into an ASCII device on the same connection.
  peer.SetHandler(PlainSlave(true));
  q = Ascii(ReadRequest(1, 3, 0, 28));
  ASSERT_EQ(q.rc, 0) << q.error;
  EXPECT_EQ(q.answer.size(), 60u);
  EXPECT_EQ(ToText(peer.requests()[1]), ":01030000001CE0\r\n");
}

TEST_F(UdpTransport, AnswerInSeveralDatagramsAndStrangersIgnored) {
  const Bytes req = ReadRequest(1, 0x41, 0, 300);
  // The handler needs the peer it is passed to, which does not exist yet when the lambda is made.
  // The pointer is set before ConnectUdp, and so before a request can reach the handler.
  std::atomic<UdpPeer*> self{nullptr};
  UdpPeer peer([&](const Bytes& r) {
    // A stranger's datagram reaches the transport's port first.
    UdpPeer::SendFromStranger(self.load()->clientPort(), WithCrc({1, 0x41, 0, 2, 9, 9}));
    // The answer of 4 + 600 + 2 = 606 bytes takes seven datagrams, the last with 6 bytes. The
    // delay set below holds them back, so the stranger's frame, with matching address and function
    // and a good CRC, comes first.
    PeerReply reply = InPieces(SlaveAnswer(r), 100, 5);
    reply.delayMs = 50;
    return reply;
  });
  self = &peer;
  ASSERT_EQ(ConnectUdp(peer.port()), 0);
  const QueryOutcome q = Rtu(req);
  ASSERT_EQ(q.rc, 0) << q.error;
  EXPECT_EQ(q.answer, SlaveAnswer(req));
}

TEST_F(UdpTransport, SilenceAndClosedPort) {
  UdpPeer peer([](const Bytes&) { return PeerReply{}; });
  ASSERT_EQ(ConnectUdp(peer.port()), 0);
  EXPECT_EQ(Rtu(ReadRequest(1, 3, 0, 4), 300).rc, kTransportSilentFailure);

  int freePort = 0;
  const int fd = BindLoopback(SOCK_DGRAM, &freePort);
  close(fd);
  ASSERT_EQ(ConnectUdp(freePort), 0);
  const auto start = Clock::now();
  const QueryOutcome q = Rtu(ReadRequest(1, 3, 0, 4), 5000);
  EXPECT_EQ(q.rc, kTransportSilentFailure);
  // On the loopback interface a closed UDP port is reported back to a connected socket, so the
  // query can end well before its 5 s time-out. It still counts as a silent failure.
  EXPECT_LT(MsSince(start), 4000);  // the refusal ends the wait
}

}  // namespace
}  // namespace transport_test
