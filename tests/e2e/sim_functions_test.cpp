// The simulator as a Modbus slave over TCP with RTU framing: functions, limits,
// exceptions, framing edge cases, log and extension points, byte-exact.
#include <dirent.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "sim_client.h"
#include "simulator.h"

using simtest::Be16;
using simtest::Bytes;
using simtest::WithCrc;

namespace {

// Drives one simulator through a real TCP socket and compares its answers byte by byte. SetUp
// starts the link and connects, the request builders lay out a body without CRC, and Ask adds the
// CRC, sends it and reads as many bytes as the test expects. Tests prepare and check the register
// image directly through sim_.device(), where offsets count bytes, so register n lies at byte 2n.
// The lifecycle tests at the end make their own simulators and count the process's threads to see
// what starting and stopping leaves behind.
class SimTcp : public ::testing::Test {
 protected:
  // The client needs the port that StartTcp returns, so the simulator comes first. A fatal failure
  // here makes the framework skip the test body.
  void SetUp() override {
    port_ = sim_.StartTcp();
    client_ = std::make_unique<simtest::TcpClient>(port_);
    ASSERT_TRUE(client_->ok());
  }
  // Sends a request (CRC added) and reads `answerSize` bytes.
  Bytes Ask(const Bytes& body, size_t answerSize) {
    // EXPECT rather than ASSERT: a fatal assertion returns no value, so it compiles in void
    // functions only.
    EXPECT_TRUE(client_->Send(WithCrc(body)));
    return client_->ReadN(answerSize);
  }
  static Bytes ReadReq(uint8_t fn, uint16_t first, uint16_t count) {
    Bytes b{1, fn};
    Be16(b, first);
    Be16(b, count);
    return b;
  }
  static Bytes WriteReq(uint8_t fn, uint16_t first, uint16_t count, const Bytes& data) {
    Bytes b{1, fn};
    Be16(b, first);
    Be16(b, count);
    // Function 0x10 has a one-byte byte count, 0x42 a two-byte one. The value comes from `data`
    // and not from `count`, so a test can make the two disagree.
    if (fn == 0x10)
      b.push_back(static_cast<uint8_t>(data.size()));
    else
      Be16(b, static_cast<uint16_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
  }
  static Bytes ReadWriteReq(uint8_t fn, uint16_t rf, uint16_t rc, uint16_t wf, uint16_t wc, const Bytes& data) {
    Bytes b{1, fn};
    Be16(b, rf);
    Be16(b, rc);
    Be16(b, wf);
    Be16(b, wc);
    Be16(b, static_cast<uint16_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
  }
  // Byte i is seed + 7i modulo 256: Pattern(4, 1) gives 1, 8, 15, 22. As 7 is odd, values repeat
  // only after 256 bytes, so data shifted by a few bytes does not match.
  static Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
  }

  sim::Simulator sim_;
  uint16_t port_ = 0;
  std::unique_ptr<simtest::TcpClient> client_;
};

TEST_F(SimTcp, FixedFramesByteExact) {
  sim_.device().SetReg(10, 0x1234);
  EXPECT_EQ(Ask({1, 3, 0, 10, 0, 1}, 7), (Bytes{0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33}));
  EXPECT_EQ(Ask({1, 0x10, 0, 5, 0, 2, 4, 0xAA, 0xBB, 0xCC, 0xDD}, 8),
            (Bytes{0x01, 0x10, 0x00, 0x05, 0x00, 0x02, 0x51, 0xC9}));
  EXPECT_EQ(sim_.device().Read(10, 4), (Bytes{0xAA, 0xBB, 0xCC, 0xDD}));
  // Reads and writes register 0x15 in one request. The answer carries 0xBEEF, so the write came
  // before the read.
  EXPECT_EQ(Ask({1, 0x43, 0, 0x15, 0, 1, 0, 0x15, 0, 1, 0, 2, 0xBE, 0xEF}, 8),
            (Bytes{0x01, 0x43, 0x00, 0x02, 0xBE, 0xEF, 0xD5, 0xE9}));
  // 0xFFFF + 2 passes the end of the 16-bit register space. A sum kept in 16 bits would wrap to 1
  // and look valid, so this pins exception 2.
  EXPECT_EQ(Ask({1, 3, 0xFF, 0xFF, 0, 2}, 5), (Bytes{0x01, 0x83, 0x02, 0xC0, 0xF1}));
  EXPECT_EQ(Ask({1, 4, 0, 0, 0, 1}, 5), (Bytes{0x01, 0x84, 0x01, 0x82, 0xC0}));
}

// Reads at the limits of each read function return the image's bytes in a frame whose
// length follows from the count.
TEST_F(SimTcp, ReadsAtTheirLimits) {
  Bytes image = Pattern(4000, 3);
  // Byte 2000 is register 1000, where the reads below start; the longest takes 2 * 509 = 1018
  // bytes.
  sim_.device().Write(2000, image.data(), image.size());
  struct Case {
    uint8_t fn;
    uint16_t count;
  } cases[] = {{3, 1}, {3, 125}, {0x41, 1}, {0x41, 509}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "fn " << int(c.fn) << " count " << c.count);
    // Address, function and byte count: function 3 gives the count in one byte, 0x41 in two. With
    // the CRC, 509 registers make 4 + 1018 + 2 = 1024 bytes.
    const size_t header = c.fn == 3 ? 3 : 4;
    Bytes a = Ask(ReadReq(c.fn, 1000, c.count), header + 2 * c.count + 2);
    ASSERT_EQ(a.size(), header + 2 * c.count + 2);
    EXPECT_TRUE(simtest::CrcOk(a));
    EXPECT_EQ(a[1], c.fn);
    if (c.fn == 3)
      EXPECT_EQ(a[2], 2 * c.count);
    else
      EXPECT_EQ((a[2] << 8) | a[3], 2 * c.count);
    EXPECT_TRUE(std::equal(a.begin() + header, a.end() - 2, image.begin()));
  }
  // Function 3 for 125 registers: 255 bytes with RTU.
  ASSERT_TRUE(client_->Send(WithCrc(ReadReq(3, 0, 125))));
  EXPECT_EQ(client_->ReadIdle(100).size(), 255u);
}

TEST_F(SimTcp, WritesAtTheirLimitsStoreTheData) {
  struct Case {
    uint8_t fn;
    uint16_t count;
  } cases[] = {{0x10, 1}, {0x10, 123}, {0x42, 1}, {0x42, 507}};
  uint16_t first = 100;
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "fn " << int(c.fn) << " count " << c.count);
    Bytes data = Pattern(2 * c.count, static_cast<uint8_t>(c.count));
    Bytes expect{1, c.fn};
    Be16(expect, first);
    Be16(expect, c.count);
    EXPECT_EQ(Ask(WriteReq(c.fn, first, c.count, data), 8), WithCrc(expect));
    EXPECT_EQ(sim_.device().Read(size_t{first} * 2, data.size()), data);
    // The next case starts where this one ended: 100, 101, 224, 225. No case can pass on data left
    // by an earlier one.
    first = static_cast<uint16_t>(first + c.count);
  }
}

TEST_F(SimTcp, ReadWriteFunctionsWriteFirstThenRead) {
  struct Case {
    uint8_t fn;
    uint16_t readCount, writeCount;
  } cases[] = {{0x43, 125, 121}, {0x43, 1, 0}, {0x44, 509, 505}, {0x44, 3, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "fn " << int(c.fn) << " read " << c.readCount << " write " << c.writeCount);
    Bytes before = Pattern(2 * c.readCount, 0x11);
    sim_.device().Write(6000, before.data(), before.size());
    Bytes data = Pattern(2 * c.writeCount, 0x5A);
    // Write range overlaps the start of the read range: the answer shows the new data.
    Bytes a = Ask(ReadWriteReq(c.fn, 3000, c.readCount, 3000, c.writeCount, data), 4 + 2 * c.readCount + 2);
    ASSERT_EQ(a.size(), 4 + 2 * c.readCount + 2u);
    EXPECT_TRUE(simtest::CrcOk(a));
    EXPECT_EQ(a[1], c.fn);
    EXPECT_EQ((a[2] << 8) | a[3], 2 * c.readCount);
    Bytes expect = before;
    // The first 2 * writeCount bytes are new and the rest is old: 125 read and 121 written give
    // 242 new and 8 old bytes.
    std::copy(data.begin(), data.begin() + std::min(data.size(), expect.size()), expect.begin());
    EXPECT_EQ(Bytes(a.begin() + 4, a.end() - 2), expect);
  }
}

TEST_F(SimTcp, BadCountsAndAddressesGetExceptions) {
  // Register 999 is now the last one: reading 11 from 990 would touch 1000 and gets code 2. Too
  // large a count from register 0 gets code 3, though the image could hold it.
  sim_.device().Resize(2000);  // 1000 registers
  struct Case {
    const char* what;
    Bytes request;
    uint8_t code;
  } cases[] = {
      {"3 count 0", ReadReq(3, 0, 0), 3},
      {"3 count 126", ReadReq(3, 0, 126), 3},
      {"3 past end", ReadReq(3, 990, 11), 2},
      {"3 first past end", ReadReq(3, 1000, 1), 2},
      {"0x41 count 510", ReadReq(0x41, 0, 510), 3},
      {"0x41 past end", ReadReq(0x41, 600, 401), 2},
      {"16 count 124", WriteReq(0x10, 0, 124, Pattern(248, 0)), 3},
      {"16 byte count mismatch", WriteReq(0x10, 0, 2, Pattern(2, 0)), 3},
      {"16 past end", WriteReq(0x10, 999, 2, Pattern(4, 0)), 2},
      {"0x42 count 508", WriteReq(0x42, 0, 508, Pattern(1016, 0)), 3},
      {"0x43 read 126", ReadWriteReq(0x43, 0, 126, 0, 0, {}), 3},
      {"0x43 write 122", ReadWriteReq(0x43, 0, 1, 0, 122, Pattern(244, 0)), 3},
      {"0x44 read 510", ReadWriteReq(0x44, 0, 510, 0, 0, {}), 3},
      {"0x44 write 506", ReadWriteReq(0x44, 0, 1, 0, 506, Pattern(1012, 0)), 3},
      {"0x44 write past end", ReadWriteReq(0x44, 0, 1, 999, 2, Pattern(4, 0)), 2},
      {"function 6", ReadReq(6, 0, 1), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint8_t fn = c.request[1];
    Bytes expect{1, static_cast<uint8_t>(fn | 0x80)};
    // Functions 0x43 and 0x44 answer with a two-byte code, high byte first, so their exception
    // frame has 6 bytes and not 5.
    if (fn == 0x43 || fn == 0x44) expect.push_back(0);
    expect.push_back(c.code);
    expect = WithCrc(expect);
    EXPECT_EQ(Ask(c.request, expect.size()), expect);
  }
  // A refused write leaves the image alone.
  EXPECT_EQ(sim_.device().Read(1998, 2), (Bytes{0, 0}));
}

TEST_F(SimTcp, FamilyLimitCodes) {
  sim_.device().Resize(2000);
  // The default codes are 3 for a bad count and 2 for a bad range. This set tells four cases
  // apart: too many to read (10), too many to write (11), a first register past the end (12), a
  // range that starts inside and runs out (13).
  sim_.device().SetLimitCodes(sim::LimitCodes::Family);
  EXPECT_EQ(Ask(ReadReq(3, 0, 126), 5), WithCrc({1, 0x83, 10}));
  EXPECT_EQ(Ask(WriteReq(0x10, 0, 124, Pattern(248, 0)), 5), WithCrc({1, 0x90, 11}));
  EXPECT_EQ(Ask(ReadReq(3, 1000, 1), 5), WithCrc({1, 0x83, 12}));
  EXPECT_EQ(Ask(ReadReq(3, 999, 2), 5), WithCrc({1, 0x83, 13}));
}

TEST_F(SimTcp, SilentOnForeignAddressAndBadCrcThenAnswersAgain) {
  Bytes foreign = WithCrc({2, 3, 0, 0, 0, 1});
  ASSERT_TRUE(client_->Send(foreign));
  EXPECT_TRUE(client_->ReadIdle(200).empty());
  Bytes bad = WithCrc({1, 3, 0, 0, 0, 1});
  bad.back() ^= 0x01;
  ASSERT_TRUE(client_->Send(bad));
  EXPECT_TRUE(client_->ReadIdle(200).empty());
  // The flipped CRC bit accounts for the one bad frame. The frame for address 2 had a right CRC,
  // so it is neither bad nor counted as a request.
  EXPECT_EQ(sim_.BadFrames(), 1u);
  EXPECT_EQ(sim_.RequestCount(), 0u);
  // Garbage of an unknown shape is dropped after the silence, then a good request works.
  ASSERT_TRUE(client_->Send(Bytes{0x01, 0x99, 0x42}));
  EXPECT_TRUE(client_->ReadIdle(200).empty());
  EXPECT_EQ(Ask({1, 3, 0, 0, 0, 1}, 7).size(), 7u);
}

TEST_F(SimTcp, SplitAndJoinedRequests) {
  sim_.device().SetReg(0, 0xABCD);
  Bytes req = WithCrc({1, 3, 0, 0, 0, 1});
  ASSERT_TRUE(client_->Send(Bytes(req.begin(), req.begin() + 3)));
  usleep(5000);
  ASSERT_TRUE(client_->Send(Bytes(req.begin() + 3, req.end())));
  EXPECT_EQ(client_->ReadN(7), WithCrc({1, 3, 2, 0xAB, 0xCD}));
  Bytes two = req;
  two.insert(two.end(), req.begin(), req.end());
  // Sixteen bytes in one send hold two whole requests. Each must get its own 7-byte answer, in
  // order.
  ASSERT_TRUE(client_->Send(two));
  Bytes one = WithCrc({1, 3, 2, 0xAB, 0xCD});
  Bytes both = one;
  both.insert(both.end(), one.begin(), one.end());
  EXPECT_EQ(client_->ReadN(14), both);
}

TEST_F(SimTcp, OddByteCountCarriesOneMoreByte) {
  // Count 1 with byte count 3: the frame carries 4 data bytes; shape refused with 3.
  Bytes req{1, 0x10, 0, 0, 0, 1, 3, 1, 2, 3, 0};
  // If the simulator took three data bytes, the zero would be read as part of the CRC and the
  // frame would be dropped in silence instead of refused.
  EXPECT_EQ(Ask(req, 5), WithCrc({1, 0x90, 3}));
}

TEST_F(SimTcp, LogRecordsFunctionRangeAndBytes) {
  Ask(ReadReq(3, 7, 2), 9);
  Ask(WriteReq(0x42, 300, 2, Pattern(4, 1)), 8);
  Ask(ReadWriteReq(0x44, 10, 1, 20, 1, Pattern(2, 9)), 8);
  ASSERT_TRUE(sim_.WaitForRequests(3, std::chrono::seconds(1)));
  auto log = sim_.Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].index, 0u);
  EXPECT_EQ(log[0].function, 3);
  EXPECT_EQ(log[0].first, 7);
  EXPECT_EQ(log[0].count, 2);
  // Logged without the CRC: six request bytes, and seven of the nine answer bytes.
  EXPECT_EQ(log[0].request, (Bytes{1, 3, 0, 7, 0, 2}));
  EXPECT_EQ(log[0].answer.size(), 7u);
  EXPECT_EQ(log[0].link, "tcp");
  EXPECT_EQ(log[1].function, 0x42);
  EXPECT_EQ(log[1].first, 300);
  EXPECT_EQ(log[1].count, 2);
  EXPECT_EQ(log[2].index, 2u);
  EXPECT_EQ(log[2].first, 10);
  EXPECT_EQ(log[2].writeFirst, 20);
  EXPECT_EQ(log[2].writeCount, 1);
  sim_.ClearLog();
  EXPECT_TRUE(sim_.Log().empty());
  EXPECT_EQ(sim_.RequestCount(), 0u);
}

TEST_F(SimTcp, HooksAndHandlersExtendTheDevice) {
  // A read hook that counts reads into register 50; a write hook that guards 60..61.
  sim_.device().AddReadHook(50, 1, [](const sim::Access&, sim::Image& img) {
    img[101] = static_cast<uint8_t>(img[101] + 1);
    return uint8_t{0};
  });
  sim_.device().AddWriteHook(60, 2, [](const sim::Access& a, sim::Image&) {
    // A hook's non-zero result refuses the access and becomes the exception code, here 14; zero
    // lets it go on.
    return uint8_t(a.data[0] == 0xFF ? 14 : 0);
  });
  int after = 0;
  sim_.device().AddAfterWriteHook(60, 2, [&](const sim::Access& a, sim::Image&) {
    // a.count belongs to the whole write and not to its overlap with 60..61: the write of 59..61
    // below adds 3.
    after += a.count;
    return uint8_t{0};
  });
  // Register 50 already reads 1, so the hook runs before the data is taken. One overlapping
  // register is enough to call it.
  EXPECT_EQ(Ask(ReadReq(3, 49, 2), 9), WithCrc({1, 3, 4, 0, 0, 0, 1}));
  EXPECT_EQ(Ask(ReadReq(3, 50, 1), 7), WithCrc({1, 3, 2, 0, 2}));
  EXPECT_EQ(Ask(ReadReq(3, 51, 1), 7), WithCrc({1, 3, 2, 0, 0}));  // no overlap, no hook
  EXPECT_EQ(Ask(WriteReq(0x10, 61, 1, {0xFF, 0}), 5), WithCrc({1, 0x90, 14}));
  EXPECT_EQ(sim_.device().Reg(61), 0);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(Ask(WriteReq(0x10, 59, 3, {1, 2, 3, 4, 5, 6}), 8).size(), 8u);
  EXPECT_EQ(after, 3);
  // A per-function handler replaces the built-in one.
  sim_.device().SetFunctionHandler(0x03, [](const sim::Request& r, sim::Image&) {
    // A handler returns the answer from the function code on; the address and CRC are added around
    // it.
    return Bytes{0x03, 2, static_cast<uint8_t>(r.readFirst), static_cast<uint8_t>(r.readCount)};
  });
  EXPECT_EQ(Ask(ReadReq(3, 9, 8), 7), WithCrc({1, 3, 2, 9, 8}));
  sim_.device().SetFunctionHandler(0x03, nullptr);
  EXPECT_EQ(Ask(ReadReq(3, 60, 1), 7), WithCrc({1, 3, 2, 3, 4}));
}

TEST(SimLifecycle, StartStopManyTimesAndTwoLinksShareTheDevice) {
  for (int i = 0; i < 20; ++i) {
    sim::Simulator s;
    uint16_t a = s.StartTcp();
    uint16_t b = s.StartTcp();
    ASSERT_NE(a, b);
    s.device().SetReg(0, static_cast<uint16_t>(i));
    simtest::TcpClient c(b);
    ASSERT_TRUE(c.Send(WithCrc({1, 3, 0, 0, 0, 1})));
    EXPECT_EQ(c.ReadN(7), WithCrc({1, 3, 2, 0, static_cast<uint8_t>(i)}));
    s.Stop();
    // A second stop must be accepted, with the destructor still to come.
    s.Stop();
  }
}

// The ids of the process's threads as listed now.
std::set<std::string> ThreadIds() {
  std::set<std::string> ids;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ids.insert(e->d_name);
    closedir(d);
  }
  return ids;
}

// Threads listed now that were not listed in before.
size_t NewThreads(const std::set<std::string>& before) {
  size_t n = 0;
  // Adds 1 for each id missing from `before`. With 10, 11 before and 10, 12, 13 now the result is
  // 2; the ended 11 does not lower it.
  for (const std::string& id : ThreadIds()) n += before.count(id) == 0;
  return n;
}

// A thread that ended can stay listed for a moment, and threads of other parts (a
// sanitizer's helper) come and go: wait (bounded) for the count of new threads.
bool NewThreadsBecome(const std::set<std::string>& before, size_t want) {
  const auto end = simtest::Clock::now() + std::chrono::seconds(10);
  // The count must match exactly, so a passing helper thread only delays success. After ten
  // seconds the answer is false.
  while (NewThreads(before) != want) {
    if (simtest::Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(SimLifecycle, StopLeavesNoThreadAndBusyPortThrows) {
  // A sanitizer's own helper thread starts with the first thread: let it start first.
  std::thread([] {}).join();
  // Lets the joined thread leave the listing and the helper settle before the baseline is taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::set<std::string> before = ThreadIds();
  {
    sim::Simulator s;
    uint16_t port = s.StartTcp();
    s.StartUdp();
    s.StartPty(true);
    s.StartPty(false);
    EXPECT_TRUE(NewThreadsBecome(before, 4)) << NewThreads(before) << " new threads";
    sim::Simulator other;
    EXPECT_THROW(other.StartTcp(port), std::runtime_error);
    // A stop during a long delayed answer does not wait for the answer.
    s.FaultAlways({sim::Fault::Delay, 60000});
    simtest::TcpClient c(port);
    c.Send(WithCrc({1, 3, 0, 0, 0, 1}));
    // Stop must come while the answer is being delayed, so the request has to be in first.
    ASSERT_TRUE(s.WaitForRequests(1, std::chrono::seconds(2)));
    auto t0 = simtest::Clock::now();
    s.Stop();
    EXPECT_LT(simtest::Clock::now() - t0, std::chrono::seconds(20));
    EXPECT_TRUE(NewThreadsBecome(before, 0)) << NewThreads(before) << " new threads";
  }
  EXPECT_TRUE(NewThreadsBecome(before, 0)) << NewThreads(before) << " new threads";
}

TEST(SimLifecycle, OtherAddress) {
  sim::Options o;
  o.address = 17;
  sim::Simulator s(o);
  simtest::TcpClient c(s.StartTcp());
  ASSERT_TRUE(c.Send(WithCrc({1, 3, 0, 0, 0, 1})));
  EXPECT_TRUE(c.ReadIdle(150).empty());
  ASSERT_TRUE(c.Send(WithCrc({17, 3, 0, 0, 0, 1})));
  EXPECT_EQ(c.ReadN(7), WithCrc({17, 3, 2, 0, 0}));
}

}  // namespace
