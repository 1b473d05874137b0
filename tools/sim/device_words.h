#pragma once
// Shared by the simulated devices: 16-bit words in the device's byte order and the
// version block every device family answers at register 0.
#include <cstddef>
#include <cstdint>

#include "simulator.h"

namespace sim {

struct DeviceIdentity;

uint16_t GetDeviceU16(const Image& img, size_t offset, bool big_endian);
void PutDeviceU16(Image& img, size_t offset, uint16_t value, bool big_endian);
// Writes the 56-byte version block of the identity at offset 0.
void WriteVersionBlock(Image& img, const DeviceIdentity& identity);

}  // namespace sim
