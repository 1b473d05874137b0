// Fault injection and line-speed pacing of the simulator.
#include <gtest/gtest.h>

#include "sim_client.h"
#include "simulator.h"

using simtest::Be16;
using simtest::Bytes;
using simtest::Clock;
using simtest::WithCrc;

namespace {

using ms = std::chrono::milliseconds;

// The high bytes of address and count are fixed at 0, so both arguments must stay below 256.
Bytes Read3(uint16_t first, uint16_t count) { return WithCrc({1, 3, 0, static_cast<uint8_t>(first), 0, static_cast<uint8_t>(count)}); }
// The register count comes from the data length, so the data must hold whole registers, two bytes
// each.
Bytes Write16(uint16_t first, const Bytes& data) {
  Bytes b{1, 0x10};
  Be16(b, first);
  Be16(b, static_cast<uint16_t>(data.size() / 2));
  b.push_back(static_cast<uint8_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return WithCrc(b);
}

class SimFault : public ::testing::Test {
 protected:
  void SetUp() override {
    // Four different data bytes, 11 22 33 44, make a lost, added or exchanged byte visible in the
    // answers.
    sim_.device().SetReg(0, 0x1122);
    sim_.device().SetReg(1, 0x3344);
    client_ = std::make_unique<simtest::TcpClient>(sim_.StartTcp());
    ASSERT_TRUE(client_->ok());
  }
  // Waits for silence, so it suits answers of unknown length and missing ones, at the cost of at
  // least idleMs when the connection stays open.
  Bytes Ask(const Bytes& frame, int idleMs = 150) {
    EXPECT_TRUE(client_->Send(frame));
    return client_->ReadIdle(idleMs);
  }
  // Returns as soon as n bytes are there, which is quicker when the length is known.
  Bytes AskN(const Bytes& frame, size_t n) {
    EXPECT_TRUE(client_->Send(frame));
    return client_->ReadN(n);
  }
  sim::Simulator sim_;
  // Declared after the simulator, so the client is closed first when the fixture is destroyed.
  std::unique_ptr<simtest::TcpClient> client_;
};

TEST_F(SimFault, EachKindSpoilsTheAnswerAsNamed) {
  const Bytes read = Read3(0, 2);
  const Bytes write = Write16(8, {0xAB, 0xCD});
  // Apart from the bad-check case, each spoiled answer carries a CRC that matches its altered
  // bytes, so the CRC alone does not give the fault away. "shorter" loses two data bytes but keeps
  // byte count 4; "read echo" claims 6 bytes and sends 4. A fault without a parameter uses a
  // default, such as function 3 + 1 = 4.
  struct Case {
    const char* what;
    sim::Fault fault;
    Bytes request;
    Bytes answer;  // exact bytes expected; for bad-check cases the body before the CRC
    bool badCrc = false;
  } cases[] = {
      {"no answer", {sim::Fault::NoAnswer}, read, {}},
      {"bad crc", {sim::Fault::BadCheck}, read, {1, 3, 4, 0x11, 0x22, 0x33, 0x44}, true},
      {"shorter", {sim::Fault::WrongLength}, read, WithCrc({1, 3, 4, 0x11, 0x22})},
      {"longer", {sim::Fault::WrongLength, 2}, read, WithCrc({1, 3, 4, 0x11, 0x22, 0x33, 0x44, 0xAA, 0xAA})},
      {"read echo", {sim::Fault::WrongEcho}, read, WithCrc({1, 3, 6, 0x11, 0x22, 0x33, 0x44})},
      {"write echo", {sim::Fault::WrongEcho}, write, WithCrc({1, 0x10, 0, 8, 0, 2})},
      {"function + 1", {sim::Fault::WrongFunction}, read, WithCrc({1, 4, 4, 0x11, 0x22, 0x33, 0x44})},
      {"function 0x41", {sim::Fault::WrongFunction, 0x41}, read, WithCrc({1, 0x41, 4, 0x11, 0x22, 0x33, 0x44})},
      {"address", {sim::Fault::WrongAddress}, read, WithCrc({2, 3, 4, 0x11, 0x22, 0x33, 0x44})},
      {"address 9", {sim::Fault::WrongAddress, 9}, read, WithCrc({9, 3, 4, 0x11, 0x22, 0x33, 0x44})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim_.ClearFaults();
    // Requests are numbered from 0, so the count so far is the number of the next request. A fixed
    // index would not do, as each case sends two requests.
    sim_.FaultAt(sim_.RequestCount(), c.fault);
    Bytes got = Ask(c.request);
    if (c.badCrc) {
      ASSERT_EQ(got.size(), c.answer.size() + 2);
      EXPECT_EQ(Bytes(got.begin(), got.end() - 2), c.answer);
      EXPECT_FALSE(simtest::CrcOk(got));
    } else {
      EXPECT_EQ(got, c.answer);
    }
    // The next request is answered normally.
    EXPECT_EQ(Ask(read), WithCrc({1, 3, 4, 0x11, 0x22, 0x33, 0x44}));
    // The clean read is the last log entry, so the spoiled request is the one before it.
    EXPECT_EQ(sim_.Log()[sim_.Log().size() - 2].fault.kind, c.fault.kind);
  }
  // A write whose answer is spoiled was still done.
  EXPECT_EQ(sim_.device().Reg(8), 0xABCD);
}

TEST_F(SimFault, UnansweredAndExceptionWritesAreNotDone) {
  for (sim::Fault f : {sim::Fault{sim::Fault::NoAnswer}, sim::Fault{sim::Fault::Exception, 4},
                       sim::Fault{sim::Fault::Drop}}) {
    sim_.FaultAt(sim_.RequestCount(), f);
    Ask(Write16(5, {0xAB, 0xCD}));
    EXPECT_EQ(sim_.device().Reg(5), 0) << sim::Fault::Name(f.kind);
    // Drop has closed the connection, and a client on port 0 is not connected, so Drop must stay
    // last in the list.
    if (f.kind == sim::Fault::Drop) client_ = std::make_unique<simtest::TcpClient>(0);
  }
}

TEST_F(SimFault, EveryExceptionCodeInBothShapes) {
  std::vector<int> codes;
  for (int c = 1; c <= 16; ++c) codes.push_back(c);
  for (int c = 0x80; c <= 0x86; ++c) codes.push_back(c);
  const Bytes rw = WithCrc({1, 0x43, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0});
  for (int code : codes) {
    SCOPED_TRACE(code);
    // Function 3 answers with a one-byte code. Function 0x43 answers 0xC3 with a two-byte code,
    // high byte 0, unless 0x100 is added to the parameter, which selects the one-byte form. Code 4
    // thus gives 83 04, C3 00 04 and C3 04.
    sim_.FaultAt(sim_.RequestCount(), {sim::Fault::Exception, code});
    // The exact lengths are known, so the 23 codes with three requests each need no idle wait; at
    // 150 ms apiece that would add over ten seconds.
    EXPECT_EQ(AskN(Read3(0, 1), 5), WithCrc({1, 0x83, static_cast<uint8_t>(code)}));
    sim_.FaultAt(sim_.RequestCount(), {sim::Fault::Exception, code});
    EXPECT_EQ(AskN(rw, 6), WithCrc({1, 0xC3, 0, static_cast<uint8_t>(code)}));
    sim_.FaultAt(sim_.RequestCount(), {sim::Fault::Exception, 0x100 | code});
    EXPECT_EQ(AskN(rw, 5), WithCrc({1, 0xC3, static_cast<uint8_t>(code)}));
  }
}

TEST_F(SimFault, DelayedAnswerComesNoSoonerThanTheDelay) {
  sim_.FaultAt(0, {sim::Fault::Delay, 300});
  // The clock starts before sending, so the measured time includes the whole delay. Only a lower
  // limit is checked, as a busy machine may always take longer.
  auto t0 = Clock::now();
  ASSERT_TRUE(client_->Send(Read3(0, 1)));
  EXPECT_EQ(client_->ReadN(7), WithCrc({1, 3, 2, 0x11, 0x22}));
  EXPECT_GE(Clock::now() - t0, ms(300));
  // This delay applies to answers in general, so the second request needs no fault rule.
  sim_.SetAnswerDelay(200);
  t0 = Clock::now();
  ASSERT_TRUE(client_->Send(Read3(0, 1)));
  EXPECT_EQ(client_->ReadN(7), WithCrc({1, 3, 2, 0x11, 0x22}));
  EXPECT_GE(Clock::now() - t0, ms(200));
}

TEST_F(SimFault, DropClosesTheConnectionAndTheNextOneWorks) {
  sim_.FaultAt(1, {sim::Fault::Drop});
  EXPECT_EQ(Ask(Read3(0, 1)).size(), 7u);
  EXPECT_TRUE(Ask(Read3(0, 1), 500).empty());
  // An empty answer alone could also mean silence; eof() shows that the connection was closed.
  EXPECT_TRUE(client_->eof());
  simtest::TcpClient again(static_cast<uint16_t>(0));
  EXPECT_FALSE(again.ok());  // port 0 never connects: guards the helper itself
}

TEST_F(SimFault, RulesByIndexAndFrom) {
  sim_.FaultAt(1, {sim::Fault::NoAnswer});
  sim_.FaultFrom(3, {sim::Fault::Exception, 6});
  std::vector<size_t> sizes;
  for (int i = 0; i < 5; ++i) sizes.push_back(Ask(Read3(0, 1)).size());
  // Request 1 gets no answer, and from request 3 on each one gets a 5-byte exception. Requests 0
  // and 2 get the normal 7 bytes: address, function, byte count, one register and CRC.
  EXPECT_EQ(sizes, (std::vector<size_t>{7, 0, 7, 5, 5}));
  sim_.ClearFaults();
  EXPECT_EQ(Ask(Read3(0, 1)).size(), 7u);
}

// A client that goes away in the middle of a paced answer costs the host process
// nothing (no SIGPIPE) and the next client is served.
TEST(SimPeerGone, ClosedMidAnswer) {
  sim::Options o;
  // The answer requested below is 1024 bytes long. At 10 bits a byte it takes about 89 ms at this
  // speed, so a client that leaves after 10 bytes does so while the rest is still being sent.
  o.baud = 115200;
  sim::Simulator s(o);
  uint16_t port = s.StartTcp();
  for (int i = 0; i < 3; ++i) {
    simtest::TcpClient c(port);
    c.Send(WithCrc({1, 0x41, 0, 0, 0x01, 0xFD}));
    shutdown(c.fd(), SHUT_WR);  // the simulator's end goes to CLOSE_WAIT: a reset then means EPIPE
    EXPECT_EQ(c.ReadN(10).size(), 10u);
  }
  simtest::TcpClient c(port);
  c.Send(WithCrc({1, 3, 0, 0, 0, 1}));
  EXPECT_EQ(c.ReadN(7), WithCrc({1, 3, 2, 0, 0}));
}

TEST(SimRandomFaults, SameSeedSamePattern) {
  auto pattern = [](uint32_t seed) {
    sim::Simulator s;
    s.RandomFaults(seed, 0.5, {{sim::Fault::NoAnswer}, {sim::Fault::Exception, 2}});
    simtest::TcpClient c(s.StartTcp());
    std::string out;
    for (int i = 0; i < 24; ++i) {
      c.Send(Read3(0, 1));
      // An exception is complete after 5 bytes. A normal answer has 7, so its last two are read as
      // well, or they would be taken for the start of the next answer. That leaves size 0 for '-',
      // 5 for 'x' and 2 for 'o'.
      Bytes a = c.ReadN(5, 250);
      if (a.size() == 5 && !(a[1] & 0x80)) a = c.ReadN(2, 1000);
      out.push_back(a.empty() ? '-' : a.size() == 5 ? 'x' : 'o');
    }
    return out;
  };
  std::string a = pattern(7), b = pattern(7);
  EXPECT_EQ(a, b);
  // All three outcomes must occur; otherwise two equal strings would prove little.
  EXPECT_NE(a.find('o'), std::string::npos);
  EXPECT_NE(a.find('-'), std::string::npos);
  EXPECT_NE(a.find('x'), std::string::npos);
}

TEST(SimAsciiFault, BadLrc) {
  sim::Options o;
  o.framing = sim::Framing::Ascii;
  sim::Simulator s(o);
  s.device().SetReg(10, 0x1234);
  s.FaultAt(0, {sim::Fault::BadCheck});
  simtest::TcpClient c(s.StartTcp());
  c.Send(std::string(":0103000A0001F1\r\n"));
  Bytes a = c.ReadN(15);
  // The bytes 01 03 02 12 34 add up to 4C, so the right LRC is B4; the fault sends B5.
  EXPECT_EQ(std::string(a.begin(), a.end()), ":0103021234B5\r\n");
}

// A paced answer can never arrive sooner than the line would carry the request and
// the answer: (8 + 255) bytes of 10 bits at 9600 baud.
TEST(SimPacing, AnswerNotFasterThanItsWireTime) {
  sim::Options o;
  o.baud = 9600;
  sim::Simulator s(o);
  // Ten bits a byte, in microseconds: 263 bytes at 9600 baud give 273958, about 274 ms.
  const auto wire = [](size_t bytes, int baud) {
    return std::chrono::microseconds(static_cast<long long>(bytes) * 10'000'000 / baud);
  };
  {
    simtest::TcpClient c(s.StartTcp());
    auto t0 = Clock::now();
    c.Send(WithCrc({1, 3, 0, 0, 0, 125}));
    // The first byte is timed apart from the rest: it may come no sooner than the 8 request bytes
    // and one answer byte take, 9.375 ms.
    Bytes first = c.ReadN(1);
    auto tFirst = Clock::now();
    Bytes rest = c.ReadN(254);
    auto t1 = Clock::now();
    ASSERT_EQ(first.size() + rest.size(), 255u);
    EXPECT_GE(t1 - t0, wire(8 + 255, 9600));
    EXPECT_GE(tFirst - t0, wire(8 + 1, 9600));
  }
  {
    std::string path = s.StartPty();
    simtest::PtyClient c(path);
    s.SetBaud(19200);
    s.SetFraming(sim::Framing::Ascii);
    auto t0 = Clock::now();
    c.Send(std::string(":010300000040BC\r\n"));
    // 64 registers are 128 data bytes. With three header bytes and the LRC that makes 132 bytes,
    // sent as two characters each, plus the colon and CR LF: 267.
    Bytes a = c.ReadN(2 * (3 + 128 + 1) + 3);
    auto t1 = Clock::now();
    ASSERT_EQ(a.size(), 267u);
    EXPECT_GE(t1 - t0, wire(17 + 267, 19200));
  }
  {
    s.SetFraming(sim::Framing::Rtu);
    simtest::UdpClient c(s.StartUdp());
    auto t0 = Clock::now();
    c.Send(WithCrc({1, 0x41, 0, 0, 0x01, 0xFD}));
    // A datagram arrives in one piece, so only the total can be timed: 1032 bytes at the 19200
    // baud set above take 537.5 ms.
    Bytes a = c.Datagram();
    auto t1 = Clock::now();
    ASSERT_EQ(a.size(), 6u + 1018);
    EXPECT_GE(t1 - t0, wire(8 + 1024, 19200));
  }
}

}  // namespace
