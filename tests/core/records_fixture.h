#pragma once
// Helpers of the element record tests: an image in its default state, an owner
// window for validation messages and raw word access by byte offset.
#include <cstdint>
#include <cstring>
#include <vector>

#include "device/actuator_records.h"
#include "device/analog_param_records.h"
#include "device/config_image.h"
#include "device/pump_records.h"
#include "device/regulator_records.h"
#include "device/sensdp_records.h"
#include "platform/text1251.h"
#include "platform/window.h"

namespace records_test {

class OwnerWindow : public platform::Window {
 public:
  intptr_t OnMessage(uint32_t, uintptr_t, intptr_t) override { return 0; }
};

struct TestImage {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kConfigImageSize, 0);
  uint8_t* data() { return bytes.data(); }
  const uint8_t* data() const { return bytes.data(); }
  operator uint8_t*() { return bytes.data(); }
};

inline uint32_t WordAt(const uint8_t* image, size_t offset) { return LoadU32(image, offset); }
inline void SetWordAt(uint8_t* image, size_t offset, uint32_t v) { StoreU32(image, offset, v); }

// Marks the first n analog parameter slots used and the rest free (flags at record +24:
// used while bits 0-2 are below 4; 0xFE27C is the cleared value).
inline void SetUsedAnalogParams(uint8_t* image, int n) {
  for (int i = 0; i < 64; ++i) SetWordAt(image, 8756 + 48 * i + 24, i < n ? 0xFE278u : 0xFE27Cu);
}

inline TestImage DefaultImage() {
  TestImage img;
  InitImage(img);
  return img;
}

}  // namespace records_test
