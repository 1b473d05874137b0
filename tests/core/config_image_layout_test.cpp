/*
 * Pins the byte layout of the configuration image. One test marks the last slot of each kind in
 * the use bitmap and checks that exactly one bit in the expected byte changes; the other compares
 * the addresses of areas and members with fixed offsets.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "device/config_image.h"

namespace {

struct UseCase {
  UseKind kind;
  size_t firstByte;
  int slots;
};

// Every kind's part of the bitmap: its first byte and slot count, and the byte and mask
// that its last slot uses.
TEST(ConfigImageLayout, UseBitmapPartsAddressTheirBytes) {
  const UseCase cases[] = {
      {UseKind::AnalogParam, 2260, 64}, {UseKind::Regulator, 2268, 24}, {UseKind::Fan, 2271, 1},
      {UseKind::GtkTkzh, 2272, 1},      {UseKind::Valve, 2273, 1},      {UseKind::SensDp, 2274, 40},
      {UseKind::ValveBefore, 2279, 12}, {UseKind::ValveAfter, 2281, 12}, {UseKind::PumpGroup, 2283, 12},
      {UseKind::Pump, 2285, 12},        {UseKind::Alarm, 2287, 2},
  };
  for (const UseCase& c : cases) {
    SCOPED_TRACE(c.firstByte);
    EXPECT_EQ(UseBitmapOffset(c.kind), c.firstByte);
    EXPECT_EQ(UseBitmapSlots(c.kind), c.slots);
    auto image = std::make_unique<ConfigImage>();
    std::memset(image.get(), 0, sizeof(ConfigImage));
    uint8_t* img = Bytes(*image);
    const int last = c.slots - 1;
    MarkSlotUnused(img, c.kind, last, true);
    EXPECT_TRUE(IsSlotMarkedUnused(img, c.kind, last));
    // Slot 0 is the highest bit. With 12 slots the last is 11, so the second byte holds 0x80 >> 3
    // = 0x10.
    EXPECT_EQ(img[c.firstByte + last / 8], 0x80 >> (last % 8));
    // Slots outside the kind neither read nor write.
    MarkSlotUnused(img, c.kind, c.slots, true);
    MarkSlotUnused(img, c.kind, -1, true);
    EXPECT_FALSE(IsSlotMarkedUnused(img, c.kind, c.slots));
    int setBytes = 0;
    for (size_t i = 0; i < kConfigImageSize; ++i) setBytes += img[i] != 0;
    // The image was zeroed, so a write by the two calls outside the range would show as a second
    // byte.
    EXPECT_EQ(setBytes, 1);
    MarkSlotUnused(img, c.kind, last, false);
    EXPECT_EQ(img[c.firstByte + last / 8], 0);
  }
}

TEST(ConfigImageLayout, AreasLieWhereTheDeviceExpectsThem) {
  auto image = std::make_unique<ConfigImage>();
  uint8_t* img = Bytes(*image);
  EXPECT_EQ(ConfigAreaBytes(img) - img, 1748);
  EXPECT_EQ(ConstFlashBytes(img) - img, 8756);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&image->constFlash.pumpGroupDescriptors[11][15]) - img, 15075);
  // The last anti-bounce entry ends at 8756, exactly where the constant flash area begins.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&image->config.moduleAntiBounce[9]) - img + 2, 8756);
}

}  // namespace
