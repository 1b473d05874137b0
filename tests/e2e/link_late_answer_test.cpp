// Late answers and answers from another net address, through the real transport and the
// simulator: a multi-request read either gets the simulator's registers or fails, never
// succeeds with another request's data.
#include <algorithm>
#include <cstring>

#include "device/config_image.h"
#include "device/register_map.h"
#include "device/rm740_operation.h"
#include "link_e2e.h"
#include "rm740_device.h"

namespace {

using link_e2e::LinkE2E;
using link_e2e::Line;
using link_e2e::Pattern;

struct LateSetup {
  const char* name;
  Line line;
  sim::Framing framing;
  uint32_t baud;
};

void PrintTo(const LateSetup& s, std::ostream* os) { *os << s.name; }

std::string LateName(const ::testing::TestParamInfo<LateSetup>& info) { return info.param.name; }

const std::vector<LateSetup>& LateLines() {
  static const std::vector<LateSetup> all = {
      {"TcpRtu", Line::Tcp, sim::Framing::Rtu, 0},
      {"TcpAscii", Line::Tcp, sim::Framing::Ascii, 0},
      {"UdpRtu", Line::Udp, sim::Framing::Rtu, 0},
      {"UdpAscii", Line::Udp, sim::Framing::Ascii, 0},
      {"PacedPtyRtu", Line::Serial, sim::Framing::Rtu, 9600},
      {"PacedPtyAscii", Line::Serial, sim::Framing::Ascii, 9600},
  };
  return all;
}

// Three requests of 125 registers each, all answered with the same length, so that an
// answer taken for the next request would pass every check of its form.
constexpr size_t kAreaOffset = 2000;
constexpr size_t kAreaBytes = 3 * 250;
constexpr size_t kBlocks = 3;

class LinkLateAnswer : public ::testing::TestWithParam<LateSetup> {
 protected:
  void SetUp() override {
    if (!t.Start(GetParam().line, GetParam().framing, GetParam().baud)) GTEST_SKIP() << "no transport library";
    ASSERT_TRUE(t.Open());
    const auto space = Pattern(30140, 7);
    t.sim->device().Write(0, space.data(), space.size());
  }

  struct Outcome {
    bool ok = false;
    std::vector<uint8_t> image;
  };

  // Reads the area with the faults that arm sets on a fresh request log.
  Outcome Read(const std::function<void(sim::Simulator&)>& arm) {
    t.sim->ClearFaults();
    t.sim->ClearLog();
    t.rec.Clear();
    arm(*t.sim);
    Outcome out;
    out.image.assign(30140, 0x5A);
    out.ok = t.Run([&] {
      uint8_t* area = out.image.data() + kAreaOffset;
      return t.link->ReadBlock(out.image.data(), area, kAreaBytes, area, t.Tries(), t.Timeout()) ? 1 : 0;
    }) == 1;
    return out;
  }

  bool HoldsTheSimulatorsRegisters(const Outcome& o) const {
    const auto want = t.sim->device().Read(kAreaOffset, kAreaBytes);
    return std::equal(want.begin(), want.end(), o.image.begin() + kAreaOffset);
  }

  size_t DiscardedLines() const {
    const auto lines = t.dialog.Monitor();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("Отброшено") != std::string::npos;
    }));
  }

  LinkE2E t;
};

TEST_P(LinkLateAnswer, AnswerPastTheTimeOutIsNeverTakenForTheNextRequest) {
  struct Case {
    const char* name;
    std::function<void(sim::Simulator&)> arm;
  };
  const std::vector<Case> cases = {
      {"first answer 1.2 s late", [](sim::Simulator& s) { s.FaultAt(0, {sim::Fault::Delay, 1200}); }},
      // The retry's own answer comes after the late one has been taken for the retry.
      {"first answer 1.2 s late, the retry's 0.3 s",
       [](sim::Simulator& s) {
         s.FaultAt(0, {sim::Fault::Delay, 1200});
         s.FaultAt(1, {sim::Fault::Delay, 300});
       }},
      // The retry takes the first try's answer; the retry's own comes 1.5 s after that,
      // past a quiet wait of one time-out.
      {"the first try's and the retry's answers both 1.5 s late",
       [](sim::Simulator& s) {
         s.FaultAt(0, {sim::Fault::Delay, 1500});
         s.FaultAt(1, {sim::Fault::Delay, 1500});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = t.dialog.Monitor().size();
    const Outcome o = Read(c.arm);
    ASSERT_TRUE(o.ok);
    EXPECT_TRUE(HoldsTheSimulatorsRegisters(o));
    EXPECT_TRUE(t.rec.Boxes().empty());
    // One retry, then every block once.
    EXPECT_EQ(t.sim->RequestCount(), kBlocks + 1);
    const auto log = t.sim->Log();
    ASSERT_EQ(log.size(), kBlocks + 1);
    EXPECT_EQ(log[0].first, log[1].first);
    EXPECT_EQ(log[2].first, log[1].first + 125);
    EXPECT_EQ(log[3].first, log[2].first + 125);
    // The retry's answer is dropped, and the monitor says so.
    const auto lines = t.dialog.Monitor();
    EXPECT_TRUE(std::any_of(lines.begin() + static_cast<long>(before), lines.end(),
                            [](const std::string& l) { return l.find("Отброшено") != std::string::npos; }));
  }
}

TEST_P(LinkLateAnswer, AnswerFromAnotherAddressIsIgnored) {
  struct Case {
    const char* name;
    std::function<void(sim::Simulator&)> arm;
    bool ok;
    uint64_t requests;
    size_t discarded;  // monitor lines of dropped answers
  };
  const std::vector<Case> cases = {
      {"another address answers first, then the own answer", [](sim::Simulator& s) {
         s.FaultAt(0, {sim::Fault::Foreign, 0});
       }, true, kBlocks, 1},
      {"another address before every answer", [](sim::Simulator& s) {
         s.FaultAlways({sim::Fault::Foreign, 9});
       }, true, kBlocks, kBlocks},
      {"only another address answers", [](sim::Simulator& s) {
         s.FaultAlways({sim::Fault::WrongAddress, 0});
       }, false, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = DiscardedLines();
    const Outcome o = Read(c.arm);
    EXPECT_EQ(o.ok, c.ok);
    if (o.ok) {
      EXPECT_TRUE(HoldsTheSimulatorsRegisters(o));
      EXPECT_TRUE(t.rec.Boxes().empty());
    } else {
      const auto boxes = t.rec.Boxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "Устройство не отвечает на запросы!");
      // Nothing of the foreign answers reached the image.
      EXPECT_TRUE(std::all_of(o.image.begin() + kAreaOffset, o.image.begin() + kAreaOffset + kAreaBytes,
                              [](uint8_t b) { return b == 0x5A; }));
    }
    EXPECT_EQ(t.sim->RequestCount(), c.requests);
    EXPECT_EQ(DiscardedLines() - before, c.discarded);
  }
}

TEST_P(LinkLateAnswer, SpoiledAnswersAreRetried) {
  struct Case {
    const char* name;
    std::function<void(sim::Simulator&)> arm;
    bool ok;
    std::vector<std::string> boxes;
    uint64_t requests;
  };
  const std::string checkError = "Ошибка контрольной суммы недопустимое число раз";
  const std::string noAnswer = "Устройство не отвечает на запросы!";
  const std::vector<Case> cases = {
      {"one bad check among three requests", [](sim::Simulator& s) { s.FaultAt(1, {sim::Fault::BadCheck, 0}); },
       true, {}, kBlocks + 1},
      {"one answer three bytes too long", [](sim::Simulator& s) { s.FaultAt(2, {sim::Fault::WrongLength, 3}); },
       true, {}, kBlocks + 1},
      {"one answer two bytes short", [](sim::Simulator& s) { s.FaultAt(0, {sim::Fault::WrongLength, -2}); },
       true, {}, kBlocks + 1},
      // The text once, from the last try, then the request fails.
      {"bad check on every try", [](sim::Simulator& s) { s.FaultFrom(1, {sim::Fault::BadCheck, 0}); }, false,
       {checkError, noAnswer}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Read(c.arm);
    EXPECT_EQ(o.ok, c.ok);
    if (o.ok) {
      EXPECT_TRUE(HoldsTheSimulatorsRegisters(o));
    } else {
      // The first block is read before the failure; nothing of the spoiled answers lands.
      EXPECT_TRUE(std::all_of(o.image.begin() + kAreaOffset + 250, o.image.begin() + kAreaOffset + kAreaBytes,
                              [](uint8_t b) { return b == 0x5A; }));
    }
    EXPECT_EQ(t.rec.Texts(), c.boxes);
    EXPECT_EQ(t.sim->RequestCount(), c.requests);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, LinkLateAnswer, ::testing::ValuesIn(LateLines()), LateName);

// A controller connect of a plant-sized configuration whose const-flash and
// configuration reads each have a first request answered late at both tries.
class LinkLateConnect : public ::testing::TestWithParam<LateSetup> {
 protected:
  LinkE2E t;
};

// Requests of 125 registers an area takes.
constexpr uint64_t Requests(size_t bytes) { return (bytes + 249) / 250; }

TEST_P(LinkLateConnect, NeverHoldsAnotherRequestsData) {
  // A faster line than the read's: a connect carries some 16,000 bytes.
  if (!t.Start(GetParam().line, GetParam().framing, GetParam().baud ? 115200 : 0)) GTEST_SKIP() << "no transport library";
  sim::Rm740Device device(t.sim->device());
  const std::vector<uint8_t> plant = sim::Rm740Device::FilledConfigImage();
  device.LoadConfigImage(plant);
  CRm740Operation op;
  op.SetOwner(&t.dialog, t.link.get());
  op.operation_code = OP_CONNECT;
  // Version, checksums, device list, physical channels, then const flash, configuration.
  const uint64_t constFlash = 3 + Requests(rm740::kPhysChannelsSize);
  // One retry in the const-flash read comes before the configuration's first request.
  const uint64_t config = constFlash + Requests(rm740::kConstFlashSize) + 1;
  for (uint64_t at : {constFlash, config}) {
    t.sim->FaultAt(at, {sim::Fault::Delay, 1500});
    t.sim->FaultAt(at + 1, {sim::Fault::Delay, 1500});
  }
  ASSERT_TRUE(t.link->StartOperation(&op));
  ASSERT_TRUE(t.WaitUi([&] { return !t.link->WorkerAlive(); }, 120000));
  // Every faulted request is the first of its area, and its retry asks the same.
  const auto log = t.sim->Log();
  ASSERT_GT(log.size(), config + 1);
  EXPECT_EQ(log[constFlash].first, rm740::kConstFlash / 2);
  EXPECT_EQ(log[constFlash + 1].first, rm740::kConstFlash / 2);
  EXPECT_EQ(log[config].first, rm740::kConfigArea / 2);
  EXPECT_EQ(log[config + 1].first, rm740::kConfigArea / 2);

  ASSERT_EQ(t.dialog.Result(), "Операция успешно завершена!") << (t.rec.Texts().empty() ? "" : t.rec.Texts()[0]);
  EXPECT_TRUE(t.rec.Texts().empty());
  // What was read is what the controller holds, and the image is its configuration.
  for (auto [offset, size] : {std::pair{rm740::kExtDevices, rm740::kExtDevicesSize},
                              std::pair{rm740::kPhysChannels, rm740::kPhysChannelsSize},
                              std::pair{rm740::kConstFlash, rm740::kConstFlashSize},
                              std::pair{rm740::kConfigArea, rm740::kConfigAreaSize}}) {
    SCOPED_TRACE(offset);
    const auto held = t.sim->device().Read(offset, size);
    EXPECT_EQ(std::memcmp(held.data(), op.reg.at(offset), size), 0);
  }
  std::vector<uint8_t> expected = plant;
  PackImage(expected.data());
  EXPECT_EQ(std::memcmp(op.Image(), expected.data(), expected.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, LinkLateConnect, ::testing::ValuesIn(LateLines()), LateName);

}  // namespace
