// Register areas split into requests, over every line and framing.
#include <algorithm>

#include "link_e2e.h"

namespace {

using link_e2e::LinkE2E;
using link_e2e::LinkSetup;
using link_e2e::Pattern;

class LinkSplit : public ::testing::TestWithParam<LinkSetup> {
 protected:
  void SetUp() override {
    if (!t.Start(GetParam().line, GetParam().framing)) GTEST_SKIP() << "no transport library";
    ASSERT_TRUE(t.Open());
    t.sim->ClearLog();
    t.rec.Clear();
  }
  LinkE2E t;
};

struct ReadCase {
  const char* name;
  bool ext;
  size_t offset, bytes;
  std::vector<uint16_t> firsts;
  size_t requests;
  uint16_t lastCount;
};

TEST_P(LinkSplit, Reads) {
  const std::vector<ReadCase> cases = {
      {"56 bytes at 0", false, 0, 56, {0}, 1, 28},
      {"7008 bytes at 16064", false, 16064, 7008, {8032, 8157, 8282}, 29, 4},
      {"7008 bytes at 16064 with 0x41", true, 16064, 7008, {8032, 8541, 9050}, 7, 450},
      {"odd start", false, 16065, 5, {8032}, 1, 3},
  };
  const auto space = Pattern(30140);
  t.sim->device().Write(0, space.data(), space.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t.sim->ClearLog();
    std::vector<uint8_t> image(30140, 0);
    std::vector<uint8_t> dest(c.bytes + 2, 0xEE);
    ASSERT_EQ(t.Run([&] {
      auto* l = t.link.get();
      const uint8_t* area = image.data() + c.offset;
      return (c.ext ? l->ReadBlockExt(image.data(), area, c.bytes, dest.data() + 1, t.Tries(), t.Timeout())
                    : l->ReadBlock(image.data(), area, c.bytes, dest.data() + 1, t.Tries(), t.Timeout()))
                 ? 1 : 0;
    }), 1);
    const auto log = t.sim->Log();
    ASSERT_EQ(log.size(), c.requests);
    for (size_t i = 0; i < c.firsts.size(); ++i) EXPECT_EQ(log[i].first, c.firsts[i]) << i;
    for (size_t i = 0; i + 1 < log.size(); ++i) EXPECT_EQ(log[i].count, c.ext ? 509 : 125) << i;
    EXPECT_EQ(log.back().count, c.lastCount);
    for (const auto& e : log) EXPECT_EQ(e.function, c.ext ? 0x41 : 0x03);
    EXPECT_EQ(dest.front(), 0xEE);
    EXPECT_EQ(dest.back(), 0xEE);
    EXPECT_TRUE(std::equal(dest.begin() + 1, dest.end() - 1, space.begin() + c.offset));
  }
  EXPECT_EQ(t.rec.Count(), 0u);
}

TEST_P(LinkSplit, Writes) {
  struct Case {
    bool ext;
    size_t requests;
    uint16_t count, lastCount;
  };
  for (const Case c : {Case{false, 26, 123, 85}, Case{true, 7, 507, 118}}) {
    SCOPED_TRACE(c.ext ? "0x42" : "16");
    t.sim->ClearLog();
    const auto image = Pattern(30140, c.ext ? 1 : 2);
    const size_t offset = 9744, bytes = 6320;  // register 4872
    ASSERT_EQ(t.Run([&] {
      auto* l = t.link.get();
      return (c.ext ? l->WriteBlockExt(image.data(), image.data() + offset, bytes, t.Tries(), t.Timeout())
                    : l->WriteBlock(image.data(), image.data() + offset, bytes, t.Tries(), t.Timeout()))
                 ? 1 : 0;
    }), 1);
    const auto log = t.sim->Log();
    ASSERT_EQ(log.size(), c.requests);
    for (size_t i = 0; i < log.size(); ++i) {
      EXPECT_EQ(log[i].function, c.ext ? 0x42 : 0x10);
      EXPECT_EQ(log[i].first, 4872 + i * c.count) << i;
      EXPECT_EQ(log[i].count, i + 1 < log.size() ? c.count : c.lastCount) << i;
    }
    const auto written = t.sim->device().Read(offset, bytes);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), image.begin() + offset));
  }
  EXPECT_EQ(t.rec.Count(), 0u);
}

TEST_P(LinkSplit, CombinedWriteAndRead) {
  const auto space = Pattern(30140, 9);
  t.sim->device().Write(0, space.data(), space.size());
  std::vector<uint8_t> image(30140, 0);
  image[30120] = 0x00;
  image[30121] = 0x05;
  std::vector<uint8_t> screen(1064, 0);
  for (bool ext : {false, true}) {
    SCOPED_TRACE(ext ? "0x44" : "0x43");
    t.sim->ClearLog();
    ASSERT_EQ(t.Run([&] {
      return t.link->ReadWriteBlock(image.data(), image.data() + 30120, 2, image.data(), image.data() + 29056,
                                    1064, screen.data(), t.Tries(), t.Timeout(), ext) ? 1 : 0;
    }), 1);
    const auto log = t.sim->Log();
    ASSERT_EQ(log.size(), ext ? 2u : 5u);
    EXPECT_EQ(log[0].function, ext ? 0x44 : 0x43);
    EXPECT_EQ(log[0].writeFirst, 15060);
    EXPECT_EQ(log[0].writeCount, 1);
    EXPECT_EQ(log[1].writeCount, 0);
    EXPECT_EQ(log[0].first, 14528);
    EXPECT_EQ(log[0].count, ext ? 509 : 125);
    EXPECT_EQ(t.sim->device().Reg(15060), 0x0005);
    EXPECT_TRUE(std::equal(screen.begin(), screen.end(), space.begin() + 29056));
  }
  EXPECT_EQ(t.rec.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lines, LinkSplit, ::testing::ValuesIn(link_e2e::AllLinks()), link_e2e::SetupName);

}  // namespace
