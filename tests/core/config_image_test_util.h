/*
 * Builds a default configuration image on the heap and moves 16-bit, 32-bit and float values
 * between it and the tests by byte offset, next to a window that answers 0 to each message.
 */
#pragma once
// Shared pieces of the configuration image tests.
#include <cstdint>
#include <cstring>
#include <memory>

#include "device/config_image.h"
#include "platform/window.h"

namespace image_test {

class OwnerWindow : public platform::Window {
 public:
  intptr_t OnMessage(uint32_t, uintptr_t, intptr_t) override { return 0; }
};

// A heap image in the default state.
inline std::unique_ptr<ConfigImage> DefaultImage() {
  auto image = std::make_unique<ConfigImage>();
  InitImage(Bytes(*image));
  return image;
}

// memcpy allows an unaligned offset; the caller must keep offset + 4 within the image.
inline uint32_t U32(const uint8_t* img, size_t offset) {
  uint32_t v;
  std::memcpy(&v, img + offset, 4);
  return v;
}
inline uint16_t U16(const uint8_t* img, size_t offset) {
  uint16_t v;
  std::memcpy(&v, img + offset, 2);
  return v;
}
inline void PutU32(uint8_t* img, size_t offset, uint32_t v) { std::memcpy(img + offset, &v, 4); }
inline void PutU16(uint8_t* img, size_t offset, uint16_t v) { std::memcpy(img + offset, &v, 2); }
inline void PutF32(uint8_t* img, size_t offset, float v) { std::memcpy(img + offset, &v, 4); }

}  // namespace image_test
