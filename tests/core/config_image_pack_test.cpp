#include <gtest/gtest.h>

#include <vector>

#include "config_image_test_util.h"
#include "device/alarm_records.h"
#include "device/actuator_records.h"
#include "device/analog_param_records.h"
#include "device/pump_records.h"
#include "device/regulator_records.h"
#include "device/sensdp_records.h"
#include "device/record_bits.h"
#include "platform/text1251.h"

using namespace image_test;

namespace {

// A packed kind: how to make slot n used with a recognisable mark, where its records lie,
// its use-bit kind and count byte.
struct PackCase {
  const char* what;
  int slots;
  size_t offsets[2];
  size_t strides[2];
  UseKind use;
  size_t countByte;
  void (*makeUsed)(uint8_t* img, int n, uint8_t mark);
};

void UseAnalogParam(uint8_t* img, int n, uint8_t mark) {
  AnalogParamRecord& r = AnalogParamAt(img, n);
  r.flags = WithAnField(WithAnField(kAnalogParamClearedFlags, anflags::Kind, kParamFlow), anflags::Designation, 35);
  r.name[0] = static_cast<char>(mark);
  AnalogParamLimitsAt(img, n).lowConfirmTime = mark;  // the limits move with their parameter
}
void UseAlarm(uint8_t* img, int n, uint8_t mark) {
  AlarmAt(img, n).word = alarmword::With(kAlarmClearedWord, alarmword::Designation, 1);
  AlarmAt(img, n).name[0] = static_cast<char>(mark);
}
void UseRegulator(uint8_t* img, int n, uint8_t mark) {
  uint8_t* config = img + 11888 + 36 * n;
  PutU32(config, 4, (U32(config, 4) & ~0x1Fu) | 6u);  // procedure type 6
  config[28] = mark;
  img[3872 + 76 * n + 74] = mark;  // the settings record moves with it
}
void UseSensDp(uint8_t* img, int n, uint8_t mark) {
  uint8_t* rec = img + 14084 + 20 * n;
  PutU32(rec, 0, (U32(rec, 0) & ~(0x7Fu << 23)) | (3u << 23));  // designation 3
  rec[12] = mark;
}

const PackCase kCases[] = {
    {"analog parameters", 64, {8756, 2312}, {48, 24}, UseKind::AnalogParam, 8016, UseAnalogParam},
    {"alarms", 2, {14060, 0}, {12, 0}, UseKind::Alarm, 8021, UseAlarm},
    {"regulators", 24, {11888, 3872}, {36, 76}, UseKind::Regulator, 8017, UseRegulator},
    {"two-position sensors", 40, {14084, 0}, {20, 0}, UseKind::SensDp, 8019, UseSensDp},
};

// Slots 0 and 2 used (2 marked "не используется"), 1 free: after packing the second one is
// in slot 1 with its records and bit, and every slot behind holds the cleared pattern.
TEST(PackImage, UsedSlotsCloseUpWithTheirRecordsAndUseBits) {
  for (const PackCase& c : kCases) {
    SCOPED_TRACE(c.what);
    auto fresh = DefaultImage();
    auto image = DefaultImage();
    uint8_t* img = Bytes(*image);
    const int second = c.slots > 2 ? 2 : 1;
    c.makeUsed(img, 0, 'A');
    c.makeUsed(img, second, 'B');
    MarkSlotUnused(img, c.use, second, true);
    std::vector<uint8_t> secondRecords[2];
    for (int a = 0; a < 2; ++a) {
      if (c.strides[a] == 0) continue;
      const uint8_t* at = img + c.offsets[a] + c.strides[a] * second;
      secondRecords[a].assign(at, at + c.strides[a]);
    }

    PackImage(img);

    EXPECT_EQ(img[c.countByte], 2);
    EXPECT_FALSE(IsSlotMarkedUnused(img, c.use, 0));
    EXPECT_TRUE(IsSlotMarkedUnused(img, c.use, 1));
    for (int s = 2; s < c.slots; ++s) EXPECT_FALSE(IsSlotMarkedUnused(img, c.use, s)) << s;
    for (int a = 0; a < 2; ++a) {
      if (c.strides[a] == 0) continue;
      const size_t stride = c.strides[a];
      EXPECT_EQ(std::memcmp(img + c.offsets[a] + stride, secondRecords[a].data(), stride), 0);
      const size_t from = c.offsets[a] + stride * 2;
      const size_t size = stride * (c.slots - 2);
      EXPECT_EQ(std::memcmp(img + from, Bytes(*fresh) + from, size), 0) << "free slots not cleared";
    }

    std::vector<uint8_t> once(img, img + kConfigImageSize);
    PackImage(img);
    EXPECT_EQ(std::memcmp(once.data(), img, kConfigImageSize), 0) << "second packing changed bytes";
  }
}

TEST(PackImage, AnalogParameterTwoMovesToSlotOneWithItsLimits) {
  auto image = DefaultImage();
  uint8_t* img = Bytes(*image);
  UseAnalogParam(img, 0, 'A');
  UseAnalogParam(img, 2, 'B');
  AnalogParamLimitsAt(img, 2).alarmHigh = 12.5f;
  PackImage(img);
  EXPECT_EQ(img[8016], 2);
  EXPECT_EQ(AnalogParamAt(img, 1).name[0], 'B');
  EXPECT_EQ(AnalogParamLimitsAt(img, 1).alarmHigh, 12.5f);
  EXPECT_EQ(AnalogParamLimitsAt(img, 1).lowConfirmTime, 'B');
  for (int n = 2; n < 64; ++n) EXPECT_EQ(AnalogParamAt(img, n).flags, kAnalogParamClearedFlags) << n;
}

// Pumps are counted, not moved; a pump whose valve-before link is 12 is not counted in 8026.
TEST(PackImage, CountsPumpsAndTheirValvesWithoutMovingThemWhileTheGroupsAreInPlace) {
  struct PumpCase {
    int slot;
    uint32_t owner;
    uint32_t before;
    uint32_t after;
  };
  const PumpCase pumps[] = {{1, 0, 12, 1}, {3, 0, 3, 12}, {5, 2, 5, 5}, {7, 12, 7, 7}};
  auto image = DefaultImage();
  uint8_t* img = Bytes(*image);
  for (const PumpCase& p : pumps) {
    uint8_t* rec = img + 13724 + 28 * p.slot;
    uint32_t w = U32(rec, 20) & ~((0x1Fu) | (0x1Fu << 5) | (0x1Fu << 11));
    PutU32(rec, 20, w | p.before | p.after << 5 | p.owner << 11);
  }
  // Group 0 holds pumps (count 3): used and in its place, so no group moves.
  uint8_t* group = img + 14884;
  PutU32(group, 8, U32(group, 8) | (3u << 25));
  std::vector<uint8_t> before(img, img + kConfigImageSize);
  PackImage(img);
  EXPECT_EQ(img[8022], 3);
  EXPECT_EQ(img[8026], 2);
  EXPECT_EQ(img[8027], 2);
  EXPECT_EQ(img[8025], 1);
  EXPECT_EQ(std::memcmp(img + 13724, before.data() + 13724, 336), 0);
  EXPECT_EQ(std::memcmp(img + 14884, before.data() + 14884, 192), 0);
  // Only the count bytes changed.
  for (size_t i = 0; i < kConfigImageSize; ++i) {
    if (i >= 8016 && i < 8032) continue;
    ASSERT_EQ(img[i], before[i]) << i;
  }
}

// Group g with one pump in pump slot p, as a controller may hold it.
void UseGroup(uint8_t* img, int g, int p, uint32_t designation) {
  PumpGroupDescriptor& d = *PumpGroupAt(img, g);
  SetField(d, pgroup::Designation, designation);
  SetField(d, pgroup::GroupIndex, uint32_t(g));
  SetField(d, pgroup::FirstPump, uint32_t(p));
  SetField(d, pgroup::PumpCount, 1);
  PumpGroupSettingsAt(img, g)->delay_add_pump = uint8_t(40 + g);
  SetField(*PumpRecordAt(img, p), pump::OwnerGroup, uint32_t(g));
  SetField(*PumpRecordAt(img, p), pump::ValveBefore, uint32_t(p));
  SetField(*PumpValveBefore(img, p), im::OpenOutput, uint32_t(p));
}

TEST(PackImage, PumpGroupsBehindAFreeSlotCloseUpAndTheirLinksFollow) {
  auto image = DefaultImage();
  uint8_t* img = Bytes(*image);
  UseGroup(img, 1, 3, 2);
  img[2283] |= 0x40;  // group 1 "не используется": the bit moves with the group
  SensDpRecord& s = *SensDpAt(img, 0);
  SetField(s, sensdp::Designation, 5);
  SetField(s, sensdp::Use, 1);
  SetField(s, sensdp::Link, 1);
  PackImage(img);
  const PumpGroupDescriptor& d = *PumpGroupAt(img, 0);
  EXPECT_EQ(GetField(d, pgroup::Designation), 2u);
  EXPECT_EQ(GetField(d, pgroup::GroupIndex), 0u);
  EXPECT_EQ(GetField(d, pgroup::FirstPump), 0u);
  EXPECT_EQ(GetField(d, pgroup::PumpCount), 1u);
  EXPECT_EQ(PumpGroupSettingsAt(img, 0)->delay_add_pump, 41);
  EXPECT_FALSE(IsPumpGroupUsed(img, 1));
  EXPECT_EQ(GetField(*PumpRecordAt(img, 0), pump::OwnerGroup), 0u);
  EXPECT_EQ(GetField(*PumpRecordAt(img, 0), pump::ValveBefore), 0u);
  EXPECT_EQ(GetField(*PumpValveBefore(img, 0), im::OpenOutput), 3u);
  EXPECT_FALSE(IsPumpUsed(img, 3));
  EXPECT_EQ(img[2283] & 0x80, 0x80);
  EXPECT_EQ(GetField(s, sensdp::Link), 0u);
  EXPECT_EQ(img[8025], 1);
  EXPECT_EQ(img[8022], 1);
  // Packed again: nothing moves.
  std::vector<uint8_t> packed(img, img + kConfigImageSize);
  PackImage(img);
  EXPECT_EQ(std::vector<uint8_t>(img, img + kConfigImageSize), packed);
}

TEST(PackImage, PumpGroupsInPlaceKeepEveryByteWhereverTheirPumpsLie) {
  auto image = DefaultImage();
  uint8_t* img = Bytes(*image);
  // Groups 0 and 1 in place, their pumps in the wrong order and apart; a free group's
  // records hold what a controller left there.
  UseGroup(img, 0, 6, 0);
  UseGroup(img, 1, 2, 3);
  std::memset(PumpGroupSettingsAt(img, 5), 0x5A, sizeof(PumpGroupSettings));
  SensDpRecord& s = *SensDpAt(img, 0);
  SetField(s, sensdp::Designation, 5);
  SetField(s, sensdp::Use, 1);
  SetField(s, sensdp::Link, 1);
  std::vector<uint8_t> before(img, img + kConfigImageSize);
  PackImage(img);
  for (size_t i = 0; i < kConfigImageSize; ++i) {
    if (i >= 8016 && i < 8032) continue;
    ASSERT_EQ(img[i], before[i]) << i;
  }
  EXPECT_EQ(img[8025], 2);
  // A group that no pump names is dropped as packing drops it, the group behind it
  // closes up.
  SetField(*PumpRecordAt(img, 6), pump::OwnerGroup, 12);
  PackImage(img);
  EXPECT_EQ(GetField(*PumpGroupAt(img, 0), pgroup::Designation), 3u);
  EXPECT_FALSE(IsPumpGroupUsed(img, 1));
  EXPECT_EQ(GetField(s, sensdp::Link), 0u);
  EXPECT_EQ(img[8025], 1);
}

TEST(PackImage, DeltasKeepTheirSlots) {
  auto image = DefaultImage();
  uint8_t* img = Bytes(*image);
  // Parameters 0 to 3 are used and stay where they are, so the delta's links do too.
  for (int n = 0; n < 4; ++n) UseAnalogParam(img, n, uint8_t(n + 1));
  PutU16(img, 11828 + 20 * 2 + 16, 0x4000 | 1 | (3 << 7));
  std::vector<uint8_t> before(img, img + kConfigImageSize);
  PackImage(img);
  EXPECT_EQ(std::memcmp(img + 11828, before.data() + 11828, 60), 0);
}

}  // namespace
