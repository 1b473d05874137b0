// Framing of the transport library without a port: ASCII frames, RTU answer lengths,
// character time-out, the serial format word, termios settings, modem result lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/crc16.h"
#include "link/hayes_modem.h"
#include "link/serial_termios.h"
#include "link/transport_api.h"
#include "link/transport_framing.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(static_cast<uint8_t>(b));
  return out;
}

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(AsciiFrame, BuildsColonHexLrcCrLf) {
  struct Case {
    uint8_t address;
    std::vector<uint8_t> pdu;
    std::string frame;
  };
  // The LRC is the two's complement of the byte sum, in upper case hex. For the second row
  // F7+03+13+89+00+0A is 0x1A0, whose low byte A0 gives 60; FF+01 wraps to 0 and gives 00. An
  // empty PDU still yields a whole frame with address and LRC.
  const Case cases[] = {
      // 28 registers from 0 at address 1: 01+03+00+00+00+1C = 0x20, LRC 0xE0.
      {1, Bytes({0x03, 0x00, 0x00, 0x00, 0x1C}), ":01030000001CE0\r\n"},
      {0xF7, Bytes({0x03, 0x13, 0x89, 0x00, 0x0A}), ":F7031389000A60\r\n"},
      {0, {}, ":0000\r\n"},
      {0xFF, Bytes({0x01}), ":FF0100\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildAsciiFrame(c.address, c.pdu.data(), c.pdu.size()), c.frame);
  }
}

TEST(AsciiFrame, LrcMakesTheSumZero) {
  const std::vector<uint8_t> data = Bytes({0x11, 0x03, 0x00, 0x6B, 0x00, 0x03});
  EXPECT_EQ(ModbusLrc(data.data(), data.size()), 0x7E);
  EXPECT_EQ(ModbusLrc(nullptr, 0), 0);
}

struct DecodeCase {
  const char* name;
  std::string input;
  AsciiAnswerDecoder::State state;
  std::vector<uint8_t> frame;  // when complete
};

TEST(AsciiDecoder, Table) {
  using S = AsciiAnswerDecoder::State;
  // kWaiting means no colon has come yet, kIncomplete that one has but the end has not. A new
  // colon drops what was gathered before it, so 0103 is lost in the restart row. LF may stand
  // alone, but a CR must be followed by LF. The two bytes of the too short row are refused as a
  // bad frame although their LRC fails as well, so the length is judged first. The noise row
  // passes its length, 21, because its leading NUL would otherwise end the string.
  const DecodeCase cases[] = {
      {"read answer", ":0103020001F9\r\n", S::kComplete, Bytes({0x01, 0x03, 0x02, 0x00, 0x01, 0xF9})},
      {"lower case hex", ":0103020001f9\r\n", S::kComplete, Bytes({0x01, 0x03, 0x02, 0x00, 0x01, 0xF9})},
      {"noise before the colon", std::string("\0\xFFzz\r\n:0103020001F9\r\n", 21), S::kComplete,
       Bytes({0x01, 0x03, 0x02, 0x00, 0x01, 0xF9})},
      {"second colon restarts", ":0103:0183027A\r\n", S::kComplete, Bytes({0x01, 0x83, 0x02, 0x7A})},
      {"LF alone ends", ":0183027A\n", S::kComplete, Bytes({0x01, 0x83, 0x02, 0x7A})},
      {"bad LRC", ":0103020001F8\r\n", S::kBadLrc, {}},
      {"odd digit count", ":0103020001F\r\n", S::kBadFrame, {}},
      {"not hex", ":01G3020001F9\r\n", S::kBadFrame, {}},
      {"CR without LF", ":0183027A\rX", S::kBadFrame, {}},
      {"too short", ":0101\r\n", S::kBadFrame, {}},
      {"empty", ":\r\n", S::kBadFrame, {}},
      {"nothing yet", "garbage", S::kWaiting, {}},
      {"half a frame", ":010302", S::kIncomplete, {}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    AsciiAnswerDecoder d(64);
    const std::vector<uint8_t> in = Text(c.input);
    d.Feed(in.data(), in.size());
    EXPECT_EQ(d.state(), c.state);
    if (c.state == S::kComplete) {
      EXPECT_EQ(d.frame(), c.frame);
    }
  }
}

// Feed returns the number of bytes it took: 11 here, a colon, eight digits, CR and LF. A caller
// can thus tell where the next frame starts.
TEST(AsciiDecoder, FedByteByByteStopsAtTheEndOfTheFrame) {
  const std::vector<uint8_t> in = Text(":0183027A\r\n:0103020001F9\r\n");
  AsciiAnswerDecoder d(64);
  size_t used = 0;
  for (size_t i = 0; i < in.size() && !d.Finished(); ++i) used += d.Feed(&in[i], 1);
  EXPECT_EQ(used, 11u);
  EXPECT_EQ(d.state(), AsciiAnswerDecoder::State::kComplete);
  EXPECT_EQ(d.frame(), Bytes({0x01, 0x83, 0x02, 0x7A}));
  // Nothing more is taken after the end.
  EXPECT_EQ(d.Feed(in.data() + used, in.size() - used), 0u);
}

// Forty bytes are offered to a decoder of 16. It must report the overflow without waiting for a
// line end, since the input has none.
TEST(AsciiDecoder, NeverHoldsMoreThanItsCapacity) {
  std::string in = ":";
  for (int i = 0; i < 40; ++i) in += "AB";
  AsciiAnswerDecoder d(16);
  const std::vector<uint8_t> bytes = Text(in);
  d.Feed(bytes.data(), bytes.size());
  EXPECT_EQ(d.state(), AsciiAnswerDecoder::State::kTooLong);
  EXPECT_LE(d.frame().size(), 16u);
}

TEST(AsciiDecoder, RoundTripOfBuiltFrames) {
  // A frame built by the library decodes to address, PDU and LRC.
  for (size_t n = 1; n < 300; n += 37) {
    std::vector<uint8_t> pdu(n);
    // The bytes change with position and length, so a shifted copy would not compare equal. n runs
    // from 1 to 297, and the decoded frame holds two bytes more, the address and the LRC.
    for (size_t i = 0; i < n; ++i) pdu[i] = static_cast<uint8_t>(i * 7 + n);
    const std::string frame = BuildAsciiFrame(0x11, pdu.data(), pdu.size());
    AsciiAnswerDecoder d(kTransportAnswerCapacity);
    d.Feed(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
    ASSERT_EQ(d.state(), AsciiAnswerDecoder::State::kComplete);
    ASSERT_EQ(d.frame().size(), n + 2);
    EXPECT_EQ(d.frame()[0], 0x11);
    EXPECT_TRUE(std::equal(pdu.begin(), pdu.end(), d.frame().begin() + 1));
    EXPECT_EQ(ModbusLrc(d.frame().data(), d.frame().size()), 0);
  }
}

TEST(RtuAnswerLength, FromTheFirstBytes) {
  struct Case {
    std::vector<uint8_t> prefix;
    int length;
  };
  // A positive result is the whole frame with address and CRC, 0 means more bytes are needed and
  // -1 that the function has no known length. Function 0x03 has a one-byte count, so 0x38 gives 5
  // + 56; 0x41, 0x43 and 0x44 have a two-byte count, high byte first, so 03 FA gives 6 + 1018.
  // Exceptions 0x83 and 0x90 are 5 bytes at once, while 0xC3 and 0xC4 depend on the third byte: 2
  // gives 5 and 0 gives 6.
  const Case cases[] = {
      {{}, 0},
      {Bytes({0x01}), 0},
      {Bytes({0x01, 0x03}), 0},
      {Bytes({0x01, 0x03, 0x38}), 5 + 56},
      {Bytes({0x01, 0x03, 0xFA}), 255},
      {Bytes({0x01, 0x10}), 8},
      {Bytes({0x01, 0x42}), 8},
      {Bytes({0x01, 0x41, 0x03}), 0},
      {Bytes({0x01, 0x41, 0x03, 0xFA}), 6 + 1018},
      {Bytes({0x01, 0x43, 0x00, 0x10}), 22},
      {Bytes({0x01, 0x44, 0x01, 0x00}), 262},
      {Bytes({0x01, 0x83}), 5},
      {Bytes({0x01, 0x90}), 5},
      {Bytes({0x01, 0xC3}), 0},
      {Bytes({0x01, 0xC3, 0x02}), 5},
      {Bytes({0x01, 0xC4, 0x00}), 6},
      {Bytes({0x01, 0x04}), -1},
      {Bytes({0x01, 0x00}), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.prefix));
    EXPECT_EQ(RtuAnswerLength(c.prefix.data(), c.prefix.size()), c.length);
  }
}

// Appends the CRC low byte first, as RTU sends it. The argument is a copy, so the caller's frame
// stays without a CRC and can be reused.
std::vector<uint8_t> WithCrc(std::vector<uint8_t> f) {
  const uint16_t crc = Crc16Modbus(f.data(), f.size());
  f.push_back(static_cast<uint8_t>(crc));
  f.push_back(static_cast<uint8_t>(crc >> 8));
  return f;
}

// Request PDUs (function byte first) as the transport judges answers against them.
const std::vector<uint8_t> kRead28 = Bytes({0x03, 0x00, 0x32, 0x00, 0x1C});       // 28 registers from 50
const std::vector<uint8_t> kReadExt300 = Bytes({0x41, 0x00, 0x00, 0x01, 0x2C});   // 300 registers
const std::vector<uint8_t> kWrite4 = Bytes({0x10, 0x12, 0x34, 0x00, 0x04, 0x08});  // 4 registers at 0x1234
const std::vector<uint8_t> kCombined = Bytes({0x43, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x02, 0x00, 0x01, 0x00, 0x02});

TEST(AnswerFit, FunctionByteCountAndEcho) {
  struct Case {
    const char* name;
    std::vector<uint8_t> pdu, answer;
    // 1 when the bytes fit the request, 0 when they cannot, -1 while too few have come to say.
    int fit;
  };
  // An exception fits by its function byte alone, the request's with the top bit set: 0x83 answers
  // 0x03, 0x90 does not. A write echo that matches so far stays undecided until its sixth byte,
  // the end of the register count.
  const Case cases[] = {
      {"read: byte count of the registers asked for", kRead28, Bytes({1, 0x03, 56}), 1},
      {"read: another count", kRead28, Bytes({1, 0x03, 54}), 0},
      {"read: byte count not yet in", kRead28, Bytes({1, 0x03}), -1},
      {"read: another function", kRead28, Bytes({1, 0x41, 0x00, 56}), 0},
      {"read: its exception", kRead28, Bytes({1, 0x83, 0x02}), 1},
      {"read: another function's exception", kRead28, Bytes({1, 0x90, 0x02}), 0},
      {"extended read: 16-bit byte count", kReadExt300, Bytes({1, 0x41, 0x02, 0x58}), 1},
      {"extended read: another count", kReadExt300, Bytes({1, 0x41, 0x02, 0x56}), 0},
      {"extended read: half the count", kReadExt300, Bytes({1, 0x41, 0x02}), -1},
      {"write: echo of first and count", kWrite4, Bytes({1, 0x10, 0x12, 0x34, 0x00, 0x04}), 1},
      {"write: another count", kWrite4, Bytes({1, 0x10, 0x12, 0x34, 0x00, 0x05}), 0},
      {"write: another first", kWrite4, Bytes({1, 0x10, 0x12, 0x35, 0x00, 0x04}), 0},
      {"write: echo not complete", kWrite4, Bytes({1, 0x10, 0x12, 0x34, 0x00}), -1},
      {"combined: byte count of the read part", kCombined, Bytes({1, 0x43, 0x00, 20}), 1},
      {"combined: another count", kCombined, Bytes({1, 0x43, 0x00, 4}), 0},
      {"nothing yet", kRead28, Bytes({1}), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnswerFitsRequest(c.pdu.data(), c.pdu.size(), c.answer.data(), c.answer.size()), c.fit);
  }
}

// JudgeRtuAnswer sees the bytes gathered so far and a gap flag that says whether the line then
// fell silent. The size it returns is the length of the frame recognised at the front, so that
// much can be dropped and the rest judged again; it is 0 for the kinds that recognise no whole
// frame.
TEST(RtuVerdict, JudgedFromTheBytesSoFar) {
  using V = RtuVerdict;
  std::vector<uint8_t> data = {1, 3, 56};
  for (int i = 0; i < 56; ++i) data.push_back(static_cast<uint8_t>(i));
  const auto answer = WithCrc(data);
  auto badCrc = answer;
  badCrc.back() ^= 1;
  auto longer = data;
  // Three extra bytes under a CRC that covers them: the byte count still says 56, so the frame is
  // cut at 61 bytes and the CRC there fails.
  longer.insert(longer.end(), {9, 9, 9});
  longer = WithCrc(longer);
  const auto other = WithCrc(Bytes({1, 3, 2, 0xAB, 0xCD}));
  const auto foreign = WithCrc(Bytes({2, 3, 2, 0xAB, 0xCD}));
  auto otherThenOwn = other;
  otherThenOwn.insert(otherThenOwn.end(), answer.begin(), answer.end());
  auto answerAndMore = answer;
  answerAndMore.insert(answerAndMore.end(), {0xEE, 0xEE});
  const std::vector<uint8_t> half(answer.begin(), answer.begin() + 20);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool gap;
    V::Kind kind;
    size_t size;
  };
  // A head with a known, fitting length gives kMore, since the end can be reckoned. When the byte
  // count does not fit, as 200 does not, its length cannot be relied on and the bytes are read to
  // the silence. The silence then decides: function 4 with a good CRC over its 7 bytes is another
  // request's answer, but a count of 6 with four data bytes is spoiled even though its CRC is
  // good, because the head promises 11 bytes and 9 came.
  const Case cases[] = {
      {"the answer", answer, false, V::kAnswer, answer.size()},
      {"the answer with bytes after it", answerAndMore, false, V::kAnswer, answer.size()},
      {"the answer in part", half, false, V::kMore, 0},
      {"the answer in part, then silence: ended short", half, true, V::kSpoiled, 0},
      {"bad CRC", badCrc, false, V::kSpoiled, 0},
      {"three bytes too many with a good CRC", longer, false, V::kSpoiled, 0},
      {"another request's answer", other, false, V::kOther, other.size()},
      {"another request's answer, then the own", otherThenOwn, false, V::kOther, other.size()},
      {"another address", foreign, false, V::kForeign, foreign.size()},
      {"another address in part", Bytes({2, 3, 56, 1}), false, V::kMore, 0},
      {"a spoiled byte count: read to the silence", Bytes({1, 3, 200, 1, 2, 3, 4}), false, V::kMoreUntilGap, 0},
      {"a spoiled byte count, then silence", Bytes({1, 3, 200, 1, 2, 3, 4}), true, V::kSpoiled, 0},
      {"another function with a good CRC, then silence", WithCrc(Bytes({1, 4, 2, 1, 2})), true, V::kOther, 7},
      {"its exception", WithCrc(Bytes({1, 0x83, 2})), false, V::kAnswer, 5},
      {"address alone, then silence", Bytes({1}), true, V::kSpoiled, 0},
      {"a byte count two more than carried, good CRC, then silence", WithCrc(Bytes({1, 3, 6, 1, 2, 3, 4})), true,
       V::kSpoiled, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RtuVerdict v = JudgeRtuAnswer(kRead28.data(), kRead28.size(), 1, c.bytes.data(), c.bytes.size(), 2058, c.gap);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.size, c.size);
  }
  // A byte count that fits the request but not the buffer.
  const auto big = Bytes({1, 0x41, 0x10, 0x00, 1, 2});
  // 2048 registers make 4096 bytes, 0x1000, so the count is right, but the frame of 4102 bytes
  // exceeds the 2058 allowed. That is known from the head, with six bytes in.
  const auto bigPdu = Bytes({0x41, 0x00, 0x00, 0x08, 0x00});
  EXPECT_EQ(JudgeRtuAnswer(bigPdu.data(), bigPdu.size(), 1, big.data(), big.size(), 2058, false).kind, V::kTooLong);
  // A write answer two bytes short, its CRC good: not a whole frame of any request.
  const auto write = Bytes({0x10, 0x13, 0x83, 0x00, 0x7B, 0xF6});
  // The frame has 6 bytes where this function's answer has 8, and its CRC bytes stand where the
  // count should be echoed.
  const auto shortEcho = WithCrc(Bytes({1, 0x10, 0x13, 0x83}));
  EXPECT_EQ(JudgeRtuAnswer(write.data(), write.size(), 1, shortEcho.data(), shortEcho.size(), 2058, false).kind,
            V::kMoreUntilGap);
  EXPECT_EQ(JudgeRtuAnswer(write.data(), write.size(), 1, shortEcho.data(), shortEcho.size(), 2058, true).kind,
            V::kSpoiled);
  // A request of a function without a known answer length: the silence ends its answer.
  const auto fn4 = Bytes({0x04, 0x00, 0x00, 0x00, 0x02});
  const auto fn4Answer = WithCrc(Bytes({1, 4, 4, 1, 2, 3, 4}));
  EXPECT_EQ(JudgeRtuAnswer(fn4.data(), fn4.size(), 1, fn4Answer.data(), fn4Answer.size(), 2058, false).kind,
            V::kMoreUntilGap);
  EXPECT_EQ(JudgeRtuAnswer(fn4.data(), fn4.size(), 1, fn4Answer.data(), fn4Answer.size(), 2058, true).kind,
            V::kAnswer);
  EXPECT_EQ(JudgeRtuAnswer(fn4.data(), fn4.size(), 1, fn4Answer.data(), 4, 2058, true).kind, V::kSpoiled);
}

TEST(LateAnswerCounter, CountsTheRequestsAnswersInWhatWasDropped) {
  std::vector<uint8_t> data = {1, 3, 56};
  for (int i = 0; i < 56; ++i) data.push_back(static_cast<uint8_t>(i));
  const auto answer = WithCrc(data);
  auto spoiled = answer;
  // Changes a data byte behind the head; the frame still counts, because a failing CRC does not
  // matter once the head fits the request.
  spoiled[10] ^= 0xFF;
  auto foreignData = data;
  foreignData[0] = 2;
  const auto foreign = WithCrc(foreignData);
  const auto other = WithCrc(Bytes({1, 3, 2, 0xAB, 0xCD}));
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> frames;
    size_t count;
  };
  // The last row has a function without a known length. The start of the next frame cannot be
  // found after it, so the good answer behind it is not counted.
  const Case cases[] = {
      {"nothing", {}, 0},
      {"one answer", {answer}, 1},
      {"two answers", {answer, answer}, 2},
      {"a spoiled one counts too", {spoiled, answer}, 2},
      {"another address and another request are not its answers", {foreign, other, answer}, 1},
      {"an exception", {WithCrc(Bytes({1, 0x83, 4})), answer}, 2},
      {"a frame of unknown length ends the count", {WithCrc(Bytes({1, 4, 1, 2})), answer}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> stream;
    for (const auto& f : c.frames) stream.insert(stream.end(), f.begin(), f.end());
    // Fed whole and in pieces of three.
    LateAnswerCounter whole(false, 1, kRead28.data(), kRead28.size());
    whole.Feed(stream.data(), stream.size());
    EXPECT_EQ(whole.count(), c.count);
    LateAnswerCounter pieces(false, 1, kRead28.data(), kRead28.size());
    for (size_t i = 0; i < stream.size(); i += 3) pieces.Feed(stream.data() + i, std::min<size_t>(3, stream.size() - i));
    EXPECT_EQ(pieces.count(), c.count);
  }
  // A frame counted by its head is known to go on until its own length.
  {
    LateAnswerCounter late(false, 1, kRead28.data(), kRead28.size());
    // The first number is the total fed so far, the second what Left must say. The answer has 61
    // bytes: after 6 it still wants 55, after 60 just one. While the head is too short to tell,
    // after 1 byte or 3 bytes into the second frame, Left is 1, and the second frame is not
    // counted yet.
    const std::pair<size_t, size_t> fedLeft[] = {{1, 1}, {6, answer.size() - 6}, {answer.size() - 1, 1},
                                                 {answer.size(), 0}, {answer.size() + 3, 1}};
    size_t fed = 0;
    std::vector<uint8_t> stream = answer;
    stream.insert(stream.end(), answer.begin(), answer.end());
    for (const auto& [upTo, left] : fedLeft) {
      late.Feed(stream.data() + fed, upTo - fed);
      fed = upTo;
      EXPECT_EQ(late.Left(), left) << "after " << upTo << " bytes";
    }
    EXPECT_EQ(late.count(), 1u);
    LateAnswerCounter unknown(false, 1, kRead28.data(), kRead28.size());
    const auto odd = WithCrc(Bytes({1, 4, 1, 2}));
    unknown.Feed(odd.data(), 3);
    EXPECT_EQ(unknown.Left(), 0u);
  }
  // ASCII: frames of the address that fit, good LRC or not.
  std::vector<uint8_t> decoded(data);
  const std::string good = BuildAsciiFrame(1, decoded.data() + 1, decoded.size() - 1);
  std::string bad = good;
  bad[9] = bad[9] == '0' ? '1' : '0';  // a data digit: the LRC fails
  const std::string text = "noise" + good + bad + BuildAsciiFrame(2, decoded.data() + 1, decoded.size() - 1) + good;
  LateAnswerCounter ascii(true, 1, kRead28.data(), kRead28.size());
  ascii.Feed(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  EXPECT_EQ(ascii.count(), 3u);
}

TEST(CharTimeout, ComputedOrGiven) {
  struct Case {
    int hardware, baud, dataBits;
    bool parity;
    int stopHalves, ms;
  };
  // A given hardware time wins over the computed one. Otherwise a character is a start bit, the
  // data bits, the parity bit if there is one, and half of stopHalves: 1 + 7 + 1 + 1.5 is 10.5
  // bits.
  const Case cases[] = {
      {250, 9600, 8, false, 2, 250},   // given as it stands
      {0, 1200, 8, false, 2, 30},      // 3.5 * 10 bits / 1200 = 29.2 ms, rounded up
      {0, 1200, 8, true, 4, 35},       // 3.5 * 12 bits / 1200 = 35 ms
      {0, 300, 7, true, 3, 123},       // 3.5 * 10.5 bits / 300 = 122.5 ms, rounded up
      {0, 115200, 8, false, 2, kMinCharTimeoutMs},  // 0.33 ms, raised to the floor
      {0, 0, 8, false, 2, 50},         // network link
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.baud << " " << c.hardware);
    const int ms = CharTimeoutMs(c.hardware, c.baud, c.dataBits, c.parity, c.stopHalves);
    EXPECT_EQ(ms, c.ms);
  }
}

TEST(CharTimeout, WireTime) {
  EXPECT_EQ(WireTimeMs(1152, 115200, 8, false, 2), 100);  // 11,520 bits
  EXPECT_EQ(WireTimeMs(1, 9600, 8, false, 2), 2);         // 1.04 ms rounded up
  EXPECT_EQ(WireTimeMs(100, 0, 8, false, 2), 0);
}

TEST(SerialFormatWord, CodesAndPacking) {
  struct Case {
    int setting;
    uint8_t code;
  };
  // The code runs against the setting: 0, 1 and 2 become 2, 1 and 0. Settings outside that range
  // get 2, which is one stop bit.
  for (const Case& c : {Case{0, 2}, Case{1, 1}, Case{2, 0}, Case{3, 2}, Case{-1, 2}})
    EXPECT_EQ(TransportStopBitsCode(c.setting), c.code) << c.setting;
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{4, 4}, Case{5, 0}, Case{7, 0}, Case{-2, 0}})
    EXPECT_EQ(TransportParityCode(c.setting), c.code) << c.setting;
  // Stop-bits code back to stop bits: one, one and a half, two.
  EXPECT_EQ(TransportStopBitsHalves(TransportStopBitsCode(0)), 2);
  EXPECT_EQ(TransportStopBitsHalves(TransportStopBitsCode(1)), 3);
  EXPECT_EQ(TransportStopBitsHalves(TransportStopBitsCode(2)), 4);

  const uint32_t w = MakeSerialFormat(7, TransportParityCode(2), TransportStopBitsCode(1));
  // Bits 0 to 7 hold the data bits, 8 to 15 the parity and 16 to 23 the stop code: 7 + 0x200 +
  // 0x10000.
  EXPECT_EQ(w, 0x00010207u);
  EXPECT_EQ(SerialFormatByteSize(w), 7);
  EXPECT_EQ(SerialFormatParity(w), 2);
  EXPECT_EQ(SerialFormatStopBits(w), 1);
}

TEST(SerialTermios, FormatsMapToFlags) {
  struct Case {
    int dataBits, parity, stopHalves;
    tcflag_t size, set, clear;
  };
  const tcflag_t kParityFlags = PARENB | PARODD | CMSPAR;
  // With CMSPAR set, PARODD no longer means odd parity but chooses between mark, where it is set,
  // and space, where it is clear.
  const Case cases[] = {
      {8, 0, 2, CS8, 0, kParityFlags | CSTOPB},
      {7, 1, 2, CS7, PARENB | PARODD, CMSPAR | CSTOPB},
      {7, 2, 4, CS7, PARENB | CSTOPB, PARODD | CMSPAR},
      {8, 3, 3, CS8, PARENB | CMSPAR | PARODD | CSTOPB, 0},  // mark, 1.5 stop bits sent as 2
      {8, 4, 2, CS8, PARENB | CMSPAR, PARODD | CSTOPB},     // space
      {9, 9, 2, CS8, 0, kParityFlags},                      // out of range: 8 bits, no parity
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dataBits << c.parity << c.stopHalves);
    termios t{};
    // Starts with the flags already set, so that the test fails if MakeSerialTermios only adds
    // flags and does not clear the ones the format excludes.
    t.c_cflag = CRTSCTS | PARENB | PARODD | CMSPAR | CSTOPB | CS5;
    std::string error;
    SerialLineFormat f;
    f.baudRate = 9600;
    f.dataBits = c.dataBits;
    f.parity = c.parity;
    f.stopBitsHalves = c.stopHalves;
    ASSERT_TRUE(MakeSerialTermios(f, &t, &error));
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ(t.c_cflag & c.set, c.set);
    EXPECT_EQ(t.c_cflag & c.clear, 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity >= 1 && c.parity <= 4);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  }
}

TEST(SerialTermios, Speeds) {
  for (int baud : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) {
    speed_t s;
    EXPECT_TRUE(BaudRateToSpeed(baud, &s)) << baud;
  }
  termios t{};
  std::string error;
  SerialLineFormat f;
  f.baudRate = 14400;  // a rate without a termios constant: set exactly once the port is open
  bool custom = false;
  EXPECT_TRUE(MakeSerialTermios(f, &t, &error, &custom));
  EXPECT_TRUE(custom);
  EXPECT_FALSE(MakeSerialTermios(f, &t, &error));  // a caller that cannot set it refuses it
  EXPECT_NE(error.find("14400"), std::string::npos);
  f.baudRate = 9600;
  // custom is still true from the first call, so this shows that it is written back to false for a
  // rate with a constant.
  EXPECT_TRUE(MakeSerialTermios(f, &t, &error, &custom));
  EXPECT_FALSE(custom);
  f.baudRate = 0;
  EXPECT_FALSE(MakeSerialTermios(f, &t, &error, &custom));
}

TEST(ModemReplies, ResultLines) {
  struct Case {
    std::string input;
    bool found;
    ModemResult result;
    std::string line;
  };
  // Feed returns true at the first final result. RING, or 2 in its numeric form, is passed over,
  // which is why NO CARRIER is found behind it. Numeric replies end with a CR alone. Where found
  // is false, result and line are fillers that are not compared.
  const Case cases[] = {
      {"\r\nOK\r\n", true, ModemResult::kOk, "OK"},
      {"AT&FE0\r\r\nOK\r\n", true, ModemResult::kOk, "OK"},  // echo skipped
      {"\r\nCONNECT 9600/REL\r\n", true, ModemResult::kConnect, "CONNECT 9600/REL"},
      {"\r\nRING\r\n\r\nNO CARRIER\r\n", true, ModemResult::kNoCarrier, "NO CARRIER"},
      {"\r\nBUSY\r\n", true, ModemResult::kBusy, "BUSY"},
      {"\r\nNO ANSWER\r\n", true, ModemResult::kNoAnswer, "NO ANSWER"},
      {"\r\nNO DIALTONE\r\n", true, ModemResult::kNoDialTone, "NO DIALTONE"},
      {"\r\nERROR\r\n", true, ModemResult::kError, "ERROR"},
      {"0\r", true, ModemResult::kOk, "0"},
      {"7\r", true, ModemResult::kBusy, "7"},
      {"10\r", true, ModemResult::kConnect, "10"},
      {"2\r", false, ModemResult::kOk, ""},
      {"\r\nOK", false, ModemResult::kOk, ""},  // line not ended yet
      {"\r\nHELLO\r\n", false, ModemResult::kOk, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    ModemReplyReader reader;
    ModemReply reply;
    const std::vector<uint8_t> in = Text(c.input);
    EXPECT_EQ(reader.Feed(in.data(), in.size(), &reply), c.found);
    if (c.found) {
      EXPECT_EQ(reply.result, c.result);
      EXPECT_EQ(reply.line, c.line);
    }
  }
}

TEST(ModemReplies, OverlongLinesAreCut) {
  ModemReplyReader reader;
  ModemReply reply;
  // An unended line of 100,000 characters gives no result. The CR LF before OK closes it, and the
  // reader must still recognise what follows.
  const std::vector<uint8_t> junk(100000, 'x');
  EXPECT_FALSE(reader.Feed(junk.data(), junk.size(), &reply));
  const std::vector<uint8_t> ok = Text("\r\nOK\r\n");
  EXPECT_TRUE(reader.Feed(ok.data(), ok.size(), &reply));
}

TEST(ModemReplies, CommandAndDialChecks) {
  EXPECT_TRUE(IsValidModemCommand("AT&FL1E0V1&D2X4S7=120S10=90"));
  // A CR would end the command and let the modem run the rest as a second one.
  EXPECT_FALSE(IsValidModemCommand("ATZ\rATD123"));
  EXPECT_TRUE(IsValidDialString("8 (812) 555-12-34"));
  EXPECT_TRUE(IsValidDialString("9W,*12#"));
  EXPECT_FALSE(IsValidDialString(""));
  EXPECT_FALSE(IsValidDialString("123;ATH"));
  EXPECT_FALSE(IsValidDialString("123\rATZ"));
  // The literal is split so that the 3 is not read as part of the octal escape, and the length 4
  // keeps the NUL inside the string.
  EXPECT_FALSE(IsValidDialString(std::string("12\0" "3", 4)));
  const std::vector<uint8_t> data = Text("\x01\x03\r\nNO CARRIER\r\n");
  EXPECT_TRUE(ContainsNoCarrier(data.data(), data.size()));
  // The first 8 bytes end at NO C, so a part of the line is not enough.
  EXPECT_FALSE(ContainsNoCarrier(data.data(), 8));
}

}  // namespace
