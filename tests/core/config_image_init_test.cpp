/*
 * Checks what a newly initialised configuration image contains, from three sides. Raw reads at
 * fixed offsets compare single record words, the counting functions of the record modules must
 * report nothing in use, and a text dump of all non-zero bytes must equal a stored file. The
 * offsets are written out as numbers, so a record that changes size or moves fails here even if
 * the code using it still agrees with itself.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config_image_test_util.h"
#include "device/alarm_records.h"
#include "device/analog_param_records.h"
#include "device/actuator_records.h"
#include "device/delta_records.h"
#include "device/pump_records.h"
#include "device/regulator_records.h"
#include "device/sensdp_records.h"

using namespace image_test;

namespace {

// A record word that InitImage leaves in every slot of a kind: slot 0 at offset, stride,
// slot count, the word's offset inside the record and its cleared value (as the record
// definitions give them).
struct ClearedWord {
  const char* what;
  size_t offset;
  size_t stride;
  int slots;
  size_t at;
  uint32_t value;
  int width;  // 2 or 4 bytes
};

// The tables follow one another without gaps, which helps when checking an offset: 64 parameters
// of 48 bytes from 8756 end at 11828, where the deltas start, and 3 deltas of 20 bytes end at
// 11888, where the regulators start.
const ClearedWord kClearedWords[] = {
    {"analog parameter flags", 8756, 48, 64, 24, 0xFE27C, 4},
    {"analog parameter measure", 8756, 48, 64, 28, 0, 4},
    {"alarm word", 14060, 12, 2, 0, 0x7C82, 4},
    {"delta parameters", 11828, 20, 3, 16, 0x3FFF, 2},
    {"regulator word 0", 11888, 36, 24, 0, 0x24924924, 4},
    {"regulator word 1", 11888, 36, 24, 4, 0x7FFFFE40, 4},
    {"regulator word 2", 11888, 36, 24, 8, 0x924924FF, 4},
    {"regulator word 3", 11888, 36, 24, 12, 0xFE806924, 4},
    {"regulator word 4", 11888, 36, 24, 16, 0x0000907F, 4},
    {"regulator word 5", 11888, 36, 24, 20, 0, 4},
    {"regulator word 6", 11888, 36, 24, 24, 0x00000924, 4},
    {"two-position sensor word 0", 14084, 20, 40, 0, 0x0B81FE4F, 4},
};

TEST(InitImage, EverySlotHoldsItsKindsClearedPattern) {
  auto image = DefaultImage();
  const uint8_t* img = Bytes(*image);
  for (const ClearedWord& c : kClearedWords) {
    for (int slot = 0; slot < c.slots; ++slot) {
      SCOPED_TRACE(std::string(c.what) + " slot " + std::to_string(slot));
      // For regulator word 1 in slot 2 this is 11888 + 36 * 2 + 4 = 11964.
      const size_t at = c.offset + c.stride * slot + c.at;
      // The delta word is two bytes wide; a four-byte read would take in the bytes that follow it.
      EXPECT_EQ(c.width == 4 ? U32(img, at) : U16(img, at), c.value);
    }
  }
}

TEST(InitImage, PumpSlotsAreFreeAndTheirValvesCleared) {
  auto image = DefaultImage();
  const uint8_t* img = Bytes(*image);
  for (int p = 0; p < 12; ++p) {
    SCOPED_TRACE(p);
    // Pumps, groups and valves are numbered 0 to 11, so 12 is the first number that names none of
    // them.
    const uint32_t w20 = U32(img, 13724 + 28 * p + 20);
    EXPECT_EQ((w20 >> 11) & 0x1F, 12u);  // owning group none
    EXPECT_EQ(w20 & 0x1F, 12u);          // no valve before
    EXPECT_EQ((w20 >> 5) & 0x1F, 12u);   // no valve after
    EXPECT_EQ(U32(img, 13724 + 28 * p + 8) & 0xF, 0xFu);
    // The valve records take the pump-record defaults in their first 28 bytes.
    EXPECT_EQ(std::memcmp(img + 12860 + 36 * p, img + 13724 + 28 * p, 28), 0);
    // The second valve table starts where the first ends, 12860 + 36 * 12 = 13292. The last 8
    // bytes of each 36-byte record are not compared.
    EXPECT_EQ(std::memcmp(img + 13292 + 36 * p, img + 13724 + 28 * p, 28), 0);
  }
}

TEST(InitImage, StandAloneActuatorsAreFree) {
  auto image = DefaultImage();
  const uint8_t* img = Bytes(*image);
  // The value that marks a free record differs between the three: 6, 4 and 2.
  struct Case { size_t offset; uint32_t limit; } cases[] = {{12824, 6}, {12752, 4}, {12788, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ((U32(img, c.offset + 4) >> 5) & 0x1F, c.limit);
    EXPECT_EQ(U32(img, c.offset + 8) & 0xF, 15u);
  }
}

TEST(InitImage, NothingIsUsedAndNoCountIsSet) {
  auto image = DefaultImage();
  const uint8_t* img = Bytes(*image);
  EXPECT_EQ(CountUsedAnalogParams(img), 0);
  // Free parameters are the ones with use 4, so all 64 are counted and the first is slot 0.
  EXPECT_EQ(CountAnalogParamsOfUse4(img), 64);
  EXPECT_EQ(FirstAnalogParamOfUse4(img), 0);
  EXPECT_EQ(CountFreeAlarms(img), 2);
  EXPECT_EQ(FirstFreeAlarm(img), 0);
  EXPECT_EQ(CountFreeDeltas(img), 3);
  EXPECT_TRUE(FillAnalogParamNumberCombo(img).empty());
  EXPECT_EQ(CountUsedRegulators(img), 0);
  EXPECT_EQ(CountUsedSensDp(img), 0);
  for (ActuatorKind k : {ActuatorKind::Valve, ActuatorKind::Fan, ActuatorKind::GtkTkzh}) EXPECT_EQ(CountUsedIm(img, k), 0);
  for (int p = 0; p < 12; ++p) EXPECT_FALSE(IsPumpUsed(img, p)) << p;
  for (int g = 0; g < 12; ++g) EXPECT_FALSE(IsPumpGroupUsed(img, g)) << g;
  for (int d = 0; d < 79; ++d) EXPECT_EQ(CountAnalogParamsOfKind(img, d), 0) << d;
  // A cleared parameter counts as kind 79, one past the kinds 0 to 78 tried above.
  EXPECT_EQ(CountAnalogParamsOfKind(img, 79), 64);
  EXPECT_EQ(CountAlarmsOfKind(img, 0) + CountAlarmsOfKind(img, 1), 0);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(img[8016 + i], 0) << i;
  // These bytes hold the use bitmap, where a set bit means unused. A new image has no bit set.
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(img[2260 + i], 0) << i;
  // The sum is 1748, the offset at which the configuration area begins.
  for (size_t i = 0; i < 100 + 128 + 1520; ++i) ASSERT_EQ(img[i], 0) << i;
  // Packing a default image changes nothing.
  std::vector<uint8_t> before(img, img + kConfigImageSize);
  // Packing works in place on the bytes img points to, so the copy has to be taken first.
  PackImage(Bytes(*image));
  EXPECT_EQ(std::memcmp(before.data(), img, kConfigImageSize), 0);
}

// The default image as runs of non-zero bytes: "offset: hex bytes" per line.
std::string NonZeroRuns(const uint8_t* img) {
  std::ostringstream out;
  size_t i = 0;
  static const char* hex = "0123456789abcdef";
  while (i < kConfigImageSize) {
    if (img[i] == 0) {
      ++i;
      continue;
    }
    out << i << ":";
    // A run ends at the first zero byte: 00 0A FF 00 starting at offset 5 gives the line "6: 0a
    // ff".
    while (i < kConfigImageSize && img[i] != 0) {
      out << ' ' << hex[img[i] >> 4] << hex[img[i] & 0xF];
      ++i;
    }
    out << '\n';
  }
  return out.str();
}

TEST(InitImage, MatchesTheReviewedDefaultDump) {
  auto image = DefaultImage();
  std::ifstream in(std::string(RM740_SOURCE_DIR) + "/tests/data/default_config_image.txt");
  ASSERT_TRUE(in.good());
  std::stringstream golden;
  std::string line;
  while (std::getline(in, line)) {
    // Comments and blank lines are left out, and the newline that getline removed is put back,
    // because the two texts are compared exactly.
    if (!line.empty() && line[0] != '#') golden << line << '\n';
  }
  EXPECT_EQ(NonZeroRuns(Bytes(*image)), golden.str());
}

}  // namespace
