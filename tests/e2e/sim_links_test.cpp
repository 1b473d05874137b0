// The simulator over UDP, a pty and with ASCII framing, byte-exact.
#include <gtest/gtest.h>

#include "sim_client.h"
#include "simulator.h"

using simtest::Bytes;
using simtest::WithCrc;

namespace {

// Checks the simulator's other transports and its ASCII framing against frames written out in
// full. Each test starts its own simulator and link, sends frames through the matching client, and
// turns ASCII answers into strings with this helper so that a mismatch prints as readable text.
// Two tests change the framing while a link is open, so what they send must follow the framing set
// last.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(SimUdp, OneDatagramPerFrameRtuAndAscii) {
  sim::Simulator s;
  s.device().SetReg(10, 0x1234);
  simtest::UdpClient c(s.StartUdp());
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.Send(Bytes{0x01, 0x03, 0x00, 0x0A, 0x00, 0x01, 0xA4, 0x08}));
  EXPECT_EQ(c.Datagram(), (Bytes{0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33}));
  // A datagram with a bad CRC is dropped.
  ASSERT_TRUE(c.Send(Bytes{0x01, 0x03, 0x00, 0x0A, 0x00, 0x01, 0xA4, 0x09}));
  EXPECT_TRUE(c.Datagram(200).empty());
  EXPECT_EQ(s.BadFrames(), 1u);
  s.SetFraming(sim::Framing::Ascii);
  // The last two digits are the LRC, the negated sum of the bytes before it: 01 + 03 + 0A + 01 =
  // 0F, so F1. For the answer the sum is 4C, so B4.
  ASSERT_TRUE(c.Send(std::string(":0103000A0001F1\r\n")));
  EXPECT_EQ(Text(c.Datagram()), ":0103021234B4\r\n");
  EXPECT_EQ(s.Log().back().link, "udp");
}

TEST(SimAscii, FramesOverTcp) {
  sim::Options o;
  o.framing = sim::Framing::Ascii;
  sim::Simulator s(o);
  s.device().SetReg(10, 0x1234);
  simtest::TcpClient c(s.StartTcp());
  ASSERT_TRUE(c.ok());
  struct Case {
    const char* what;
    std::string request;
    std::string answer;  // empty: no answer
  } cases[] = {
      {"plain", ":0103000A0001F1\r\n", ":0103021234B4\r\n"},
      {"lower-case hex", ":0103000a0001f1\r\n", ":0103021234B4\r\n"},
      {"noise before the colon", "xx\r\n:0103000A0001F1\r\n", ":0103021234B4\r\n"},
      {"restarted frame", ":0103:0103000A0001F1\r\n", ":0103021234B4\r\n"},
      {"bad LRC", ":0103000A0001F2\r\n", ""},
      {"odd digits", ":0103000A0001F\r\n", ""},
      {"not hex", ":0103000A00G1F1\r\n", ""},
      {"other address", ":0203000A0001F0\r\n", ""},
      {"exception", ":0103FFFF0002FC\r\n", ":018302" + std::string("7A") + "\r\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(c.Send(k.request));
    if (k.answer.empty())
      EXPECT_TRUE(c.ReadIdle(150).empty());
    else
      EXPECT_EQ(Text(c.ReadN(k.answer.size())), k.answer);
  }
  // Bad LRC, odd digits and a non-hex digit count. The frame for address 2 has a right LRC and
  // does not, nor do the noise and the restarted frame.
  EXPECT_EQ(s.BadFrames(), 3u);
}

TEST(SimAscii, WriteFrameStoresData) {
  sim::Options o;
  o.framing = sim::Framing::Ascii;
  sim::Simulator s(o);
  simtest::TcpClient c(s.StartTcp());
  Bytes pdu{0x01, 0x10, 0x00, 0x05, 0x00, 0x02, 0x04, 0xAA, 0xBB, 0xCC, 0xDD};
  ASSERT_TRUE(c.Send(sim::AsciiFrame(pdu)));
  // One colon, six bytes as twelve digits, two LRC digits and CR LF make 17 characters.
  EXPECT_EQ(Text(c.ReadN(17)), ":011000050002E8\r\n");
  EXPECT_EQ(s.device().Read(10, 4), (Bytes{0xAA, 0xBB, 0xCC, 0xDD}));
}

TEST(SimPty, RtuAndAsciiOnThePtyAndReopen) {
  sim::Simulator s;
  s.device().SetReg(10, 0x1234);
  std::string path = s.StartPty();
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  {
    simtest::PtyClient c(path);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.Send(WithCrc({1, 3, 0, 10, 0, 1})));
    EXPECT_EQ(c.ReadN(7), (Bytes{0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33}));
  }
  s.SetFraming(sim::Framing::Ascii);
  // The first client is gone, so this opens the same path again: the simulator must keep its pty.
  simtest::PtyClient c(path);
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.Send(std::string(":0103000A0001F1\r\n")));
  EXPECT_EQ(Text(c.ReadN(15)), ":0103021234B4\r\n");
  // Bytes that would be mangled by a cooked line pass as they are: CR, LF, XON, 0xFF.
  s.SetFraming(sim::Framing::Rtu);
  s.device().SetReg(20, 0x0D0A);
  s.device().SetReg(21, 0x11FF);
  ASSERT_TRUE(c.Send(WithCrc({1, 3, 0, 20, 0, 2})));
  EXPECT_EQ(c.ReadN(9), WithCrc({1, 3, 4, 0x0D, 0x0A, 0x11, 0xFF}));
  EXPECT_EQ(s.Log().back().link, "pty");
}

}  // namespace
