// The Hayes modem the simulator plays on its pty.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "sim_client.h"
#include "simulator.h"

using simtest::Bytes;
using simtest::Clock;
using simtest::WithCrc;

namespace {

using ms = std::chrono::milliseconds;

// Plays a terminal program talking to the simulator's modem over a pty. Say sends a command line
// and returns the reply; Connect resets, dials and waits until the modem is on line; ModbusWorks
// then tells whether frames pass, and Escape asks for command mode again. The tests walk the modem
// between command mode and the on-line state, so each step relies on the state the one before has
// left. Delay and guard time are set before the pty starts.
class SimModem : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.SetConnectDelay(80);
    sim_.SetGuardTime(300);
    sim_.device().SetReg(0, 0x4242);
    path_ = sim_.StartPty(true);
    client_ = std::make_unique<simtest::PtyClient>(path_);
    ASSERT_TRUE(client_->ok());
  }
  std::string Say(const std::string& line, const std::string& until = "\r\n", int timeoutMs = 1000) {
    EXPECT_TRUE(client_->Send(line + "\r"));
    std::string got = client_->ReadUntil("\r\n", timeoutMs);  // leading CR LF
    // A reply starts with CR LF, which is dropped, so "\r\nOK\r\n" comes back as "OK\r\n".
    // Anything else, such as an echoed line or a cut-off reply, is returned as it came and fails
    // the comparison.
    if (got != "\r\n") return got;
    return client_->ReadUntil(until, timeoutMs);
  }
  // Waits, bounded, until the modem's line state is `online`.
  bool LineIs(bool online, int timeoutMs = 2000) {
    const auto end = Clock::now() + ms(timeoutMs);
    while (sim_.ModemOnline() != online) {
      if (Clock::now() >= end) return false;
      std::this_thread::sleep_for(ms(5));
    }
    return true;
  }
  void Connect() {
    ASSERT_EQ(Say("ATZ"), "OK\r\n");
    ASSERT_EQ(Say("ATDT12345"), "CONNECT\r\n");
    ASSERT_TRUE(LineIs(true));
  }
  bool ModbusWorks() {
    client_->Send(WithCrc({1, 3, 0, 0, 0, 1}));
    return client_->ReadN(7, 1000) == WithCrc({1, 3, 2, 0x42, 0x42});
  }
  void Escape() {
    // 400 ms of silence outlasts the guard time of 300 ms set in SetUp. The guard after the pluses
    // is the caller's part: it must send nothing until the OK.
    std::this_thread::sleep_for(ms(400));
    client_->Send(std::string("+++"));
  }
  sim::Simulator sim_;
  std::string path_;
  std::unique_ptr<simtest::PtyClient> client_;
};

TEST_F(SimModem, InitDialModbusEscapeHangUp) {
  EXPECT_EQ(Say("AT"), "OK\r\n");
  EXPECT_EQ(Say("AT&FE0V1&D2S0=0X4"), "OK\r\n");
  EXPECT_EQ(Say("at+cgdcont=1,\"IP\""), "OK\r\n");
  EXPECT_FALSE(ModbusWorks());  // command mode: frames are not Modbus
  EXPECT_EQ(sim_.RequestCount(), 0u);
  // Drains whatever the modem said to the frame bytes, so that it cannot be taken for the reply to
  // the dial.
  client_->ReadIdle(100);
  auto t0 = Clock::now();
  EXPECT_EQ(Say("ATDP 8 495 1234567"), "CONNECT\r\n");
  EXPECT_GE(Clock::now() - t0, ms(80));
  EXPECT_TRUE(ModbusWorks());
  EXPECT_TRUE(ModbusWorks());
  Escape();
  EXPECT_EQ(client_->ReadUntil("OK\r\n"), "\r\nOK\r\n");
  EXPECT_TRUE(LineIs(false));
  EXPECT_EQ(Say("ATO"), "CONNECT\r\n");  // back on line
  EXPECT_TRUE(ModbusWorks());
  Escape();
  EXPECT_EQ(client_->ReadUntil("OK\r\n"), "\r\nOK\r\n");
  EXPECT_EQ(Say("ATH"), "OK\r\n");
  // ATO resumed the call after the first escape; ATH has ended it, so nothing is left to resume.
  EXPECT_EQ(Say("ATO"), "NO CARRIER\r\n");
  auto log = sim_.ModemLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "> ATDP 8 495 1234567"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "< CONNECT"), log.end());
}

TEST_F(SimModem, DialOutcomes) {
  struct Case {
    sim::DialResult result;
    const char* text;
  } cases[] = {{sim::DialResult::Busy, "BUSY\r\n"},
               {sim::DialResult::NoAnswer, "NO ANSWER\r\n"},
               {sim::DialResult::NoCarrier, "NO CARRIER\r\n"},
               {sim::DialResult::Error, "ERROR\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    sim_.SetDialResult(c.result);
    EXPECT_EQ(Say("ATDT1"), c.text);
    EXPECT_TRUE(LineIs(false));
  }
  sim_.SetDialResult(sim::DialResult::Silent);
  client_->Send(std::string("ATDT1\r"));
  EXPECT_TRUE(client_->ReadIdle(300).empty());
  // Any key aborts a dial under way.
  sim_.SetDialResult(sim::DialResult::Connect);
  // With 2 s to connect, the key sent after 50 ms falls inside the dial.
  sim_.SetConnectDelay(2000);
  client_->Send(std::string("ATDT1\r"));
  std::this_thread::sleep_for(ms(50));
  client_->Send(std::string("A"));
  EXPECT_EQ(client_->ReadUntil("NO CARRIER\r\n"), "\r\nNO CARRIER\r\n");
}

TEST_F(SimModem, CarrierDropsOnRequestAndAsAFault) {
  Connect();
  sim_.DropCarrier();
  EXPECT_EQ(client_->ReadUntil("NO CARRIER\r\n"), "\r\nNO CARRIER\r\n");
  EXPECT_TRUE(LineIs(false));
  EXPECT_FALSE(ModbusWorks());
  client_->ReadIdle(100);
  Connect();
  // Requests are numbered from 0, so the current count is the number of the next one, and the
  // fault hits that.
  sim_.FaultAt(sim_.RequestCount(), {sim::Fault::Drop});
  client_->Send(WithCrc({1, 3, 0, 0, 0, 1}));
  EXPECT_EQ(client_->ReadUntil("NO CARRIER\r\n"), "\r\nNO CARRIER\r\n");
  EXPECT_TRUE(LineIs(false));
}

TEST_F(SimModem, PlusesWithoutGuardAreData) {
  Connect();
  EXPECT_TRUE(ModbusWorks());
  client_->Send(std::string("+++"));  // right after data: no guard before
  EXPECT_TRUE(client_->ReadIdle(500).empty());
  EXPECT_TRUE(sim_.ModemOnline());
  Escape();
  client_->Send(std::string("A"));  // data inside the guard after: no escape
  EXPECT_TRUE(client_->ReadIdle(500).empty());
  EXPECT_TRUE(sim_.ModemOnline());
  std::this_thread::sleep_for(ms(50));
  EXPECT_TRUE(ModbusWorks());
}

TEST_F(SimModem, ClosingThePortHangsUpAndEchoFollowsAte) {
  Connect();
  client_.reset();
  EXPECT_TRUE(LineIs(false));
  client_ = std::make_unique<simtest::PtyClient>(path_);
  ASSERT_TRUE(client_->ok());
  EXPECT_EQ(Say("AT"), "OK\r\n");
  // Echo starts after ATE1 and ends after ATE0, each echoed by the mode it was typed in.
  EXPECT_EQ(Say("ATE1"), "OK\r\n");
  // Say expects CR LF first, but with echo on the typed line comes back before it, so this reads
  // the raw text.
  client_->Send(std::string("AT\r"));
  EXPECT_EQ(client_->ReadUntil("OK\r\n"), "AT\r\r\nOK\r\n");
  client_->Send(std::string("ATE0\r"));
  EXPECT_EQ(client_->ReadUntil("OK\r\n"), "ATE0\r\r\nOK\r\n");
  EXPECT_EQ(Say("AT"), "OK\r\n");
}

}  // namespace
