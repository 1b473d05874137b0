/*
 * Stores and loads 16-bit words of a register image in the device's byte order, and lays the
 * version block at the image's start.
 */
#include "device_words.h"

#include <cstring>

#include "device/byte_order.h"
#include "device/register_map.h"
#include "platform/text1251.h"
#include "rm740_device.h"

namespace sim {

uint16_t GetDeviceU16(const Image& img, size_t o, bool big) {
  return big ? static_cast<uint16_t>((img[o] << 8) | img[o + 1]) : static_cast<uint16_t>(img[o] | (img[o + 1] << 8));
}

// 0x1234 lands as 12 34 when big is set and as 34 12 otherwise; o + 1 must lie inside the image.
void PutDeviceU16(Image& img, size_t o, uint16_t v, bool big) {
  img[o + (big ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
  img[o + (big ? 1 : 0)] = static_cast<uint8_t>(v);
}

void WriteVersionBlock(Image& img, const DeviceIdentity& id) {
  VersionBlock v{};
  v.device_type = id.type;
  v.software_version = id.software;
  v.hardware_version = id.hardware;
  v.byte_order = id.big_endian ? 0 : 1;
  v.word_order = id.word_order_flag ? 1 : 0;
  text1251::WriteField(v.text1, sizeof v.text1, id.text1);
  text1251::WriteField(v.text2, sizeof v.text2, id.text2);
  uint8_t raw[sizeof v];
  std::memcpy(raw, &v, sizeof v);
  // Filled in program order above, so only a big-endian device needs the swap.
  if (id.big_endian) SwapVersion(raw);
  std::memcpy(img.data(), raw, sizeof raw);
}

}  // namespace sim
