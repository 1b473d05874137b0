/*
 * Feeds randomly damaged configuration images to the readers, the packer and the validators and
 * checks that what they leave behind is consistent. Each round builds an image, reads it through
 * the accessors, packs it twice, validates it and reads it again, with one image buffer and one
 * message recorder shared by the rounds. Even rounds validate silently with a null parent and odd
 * rounds pass an owner window.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "config_image_test_util.h"
#include "device/alarm_records.h"
#include "device/analog_param_records.h"
#include "device/delta_records.h"
#include "device/ext_devices.h"
#include "device/measuring_channels.h"
#include "device/pump_records.h"
#include "device/regulator_records.h"
#include "device/sensdp_records.h"
#include "support/message_recorder.h"

using namespace image_test;

namespace {

// Random images: either every byte random, or a default image with random words written
// over random record fields (so that slots look used with wild values).
void RandomImage(std::mt19937& rng, uint8_t* img) {
  std::uniform_int_distribution<int> byte(0, 255);
  // About one image in four is pure noise. The others start from the default image, so most of
  // their structure stays plausible while single fields hold wild values.
  if (rng() % 4 == 0) {
    for (size_t i = 0; i < kConfigImageSize; ++i) img[i] = static_cast<uint8_t>(byte(rng));
    return;
  }
  InitImage(img);
  const int writes = 50 + static_cast<int>(rng() % 400);
  for (int k = 0; k < writes; ++k) {
    // The offset stops short of the last four bytes, so a four-byte write cannot run past the
    // image.
    const size_t at = rng() % (kConfigImageSize - 4);
    uint32_t v = static_cast<uint32_t>(rng());
    // Small values are mixed in because a full random word seldom lands inside the valid range of
    // an index or count.
    if (rng() % 3 == 0) v &= 0xFF;
    std::memcpy(img + at, &v, rng() % 2 ? 4 : 1);
  }
}

void ExerciseReaders(const uint8_t* img) {
  size_t total = 0;
  // The loops start at -1 and end past the last slot, so the readers' handling of indices on both
  // sides is exercised too.
  for (int n = -1; n <= 64; ++n) total += GetAnalogParamName(img, n, (n & 1) != 0).size();
  for (int i = -1; i <= 2; ++i) total += GetAlarmName(i, img).size();
  for (int i = -1; i <= 3; ++i) total += GetDeltaName(img, i).size();
  for (int r = -1; r <= 10; ++r) {
    for (int kind = 0; kind <= 5; ++kind) {
      for (int filter : {-1, 0, 1, 4}) total += FillChannelCombo(img, r, filter, kind).size();
      total += FillModuleIoCombo(img, r, kIoInput, kind).size() + FillModuleIoCombo(img, r, kIoOutput, kind).size();
    }
  }
  for (int f = 0; f <= 3; ++f) total += FillExtDeviceCombo(img, f).size();
  for (int n = 0; n < 64; ++n) {
    int m = 0, c = 0;
    // n % 3 also passes link 2, for which no channel exists.
    GetParamChannel(AnalogParamAt(img, n).measure, m, c, n % 3);
    GetParamFreqChannel(AnalogParamAt(img, n).measure, m, c);
    total += static_cast<size_t>(m + c);
  }
  for (int w = 0; w < 64; ++w) total += DecodeNetDevice(Image(img).extDeviceList[w]).execution.size();
  EXPECT_GT(total, 0u);
}

void CheckPacked(const uint8_t* img) {
  struct Kind {
    int slots;
    bool (*used)(const uint8_t*, int);
    size_t countByte;
  };
  const Kind kinds[] = {{64, IsAnalogParamUsed, 8016}, {2, IsAlarmUsed, 8021}, {24, IsRegulatorUsed, 8017},
                        {40, IsSensDpUsed, 8019}};
  for (const Kind& k : kinds) {
    int used = 0;
    // Once a free slot is seen, no used slot may follow, which is what closed-up slots mean.
    bool seenFree = false;
    for (int s = 0; s < k.slots; ++s) {
      if (k.used(img, s)) {
        ++used;
        EXPECT_FALSE(seenFree) << "used slot " << s << " behind a free one";
      } else {
        seenFree = true;
      }
    }
    EXPECT_EQ(img[k.countByte], used);
  }
}

TEST(RandomImages, PackAndValidateWithoutFault) {
  // The fixed seed repeats the same sequence, so a round number printed by the trace can be
  // reached again.
  std::mt19937 rng(0x5EED740);
  image_test::OwnerWindow owner;
  testing_support::MessageRecorder recorder;
  auto image = std::make_unique<ConfigImage>();
  uint8_t* img = Bytes(*image);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    RandomImage(rng, img);
    ExerciseReaders(img);
    PackImage(img);
    CheckPacked(img);
    std::vector<uint8_t> packed(img, img + kConfigImageSize);
    PackImage(img);
    ASSERT_EQ(std::memcmp(packed.data(), img, kConfigImageSize), 0);

    platform::Window* parent = round % 2 ? static_cast<platform::Window*>(&owner) : nullptr;
    ValidateAnalogParams(img, parent);
    ValidateRegulators(img, parent);
    ValidateSensDps(img, parent);
    ValidateAlarms(img, parent);
    ValidatePumpGroups(img, parent);
    ValidateDeltas(img, parent);
    if (parent == nullptr) {
      EXPECT_EQ(recorder.Count(), 0u);
      // The silent run's repairs leave alarms valid.
      for (int i = 0; i < 2; ++i) {
        if (!IsAlarmUsed(img, i)) continue;
        const uint32_t module = alarmword::Get(AlarmAt(img, i).word, alarmword::Module);
        EXPECT_TRUE(module <= 9 || module == 15) << module;
        EXPECT_LE(alarmword::Get(AlarmAt(img, i).word, alarmword::Output), 36u);
      }
    }
    for (int n = 0; n < 64; ++n) {
      int channel = 0;
      CheckChannelInUse(img, 1 + n % 2, n % 32, &owner);
      ParseChannelName(FormatChannelName(img, n % 10, n % 32, &channel, -1, 1), &channel, 1);
    }
    ExerciseReaders(img);
    // Rounds with an owner may record boxes; without clearing them the next silent round would
    // fail its zero count.
    recorder.Clear();
  }
}

}  // namespace
