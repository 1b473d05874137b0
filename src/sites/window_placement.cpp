/*
 * Converts a window placement to and from its stored byte record; the record carries no field
 * tags, so both directions must keep the same field order.
 */
#include "sites/window_placement.h"

namespace {

// Shifting the unsigned value puts the low byte first on every machine: 44 becomes 2C 00 00 00.
void Put(std::vector<uint8_t>& out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// The caller makes sure that four bytes exist from this offset on.
int32_t Get(const std::vector<uint8_t>& in, size_t at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(in[at + i]) << (8 * i);
  return static_cast<int32_t>(u);
}

}  // namespace

std::vector<uint8_t> EncodePlacement(const WindowPlacement& p) {
  std::vector<uint8_t> out;
  out.reserve(kPlacementBytes);
  Put(out, static_cast<int32_t>(kPlacementBytes));
  for (int32_t v : {p.flags, p.showCmd, p.minX, p.minY, p.maxX, p.maxY, p.left, p.top, p.right, p.bottom})
    Put(out, v);
  return out;
}

bool DecodePlacement(const std::vector<uint8_t>& bytes, WindowPlacement& p) {
  if (bytes.size() < kPlacementBytes) return false;
  // Reading starts at offset 4; the length stored at 0 is not compared.
  p.flags = Get(bytes, 4);
  p.showCmd = Get(bytes, 8);
  p.minX = Get(bytes, 12);
  p.minY = Get(bytes, 16);
  p.maxX = Get(bytes, 20);
  p.maxY = Get(bytes, 24);
  p.left = Get(bytes, 28);
  p.top = Get(bytes, 32);
  p.right = Get(bytes, 36);
  p.bottom = Get(bytes, 40);
  return true;
}
