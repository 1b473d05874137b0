#pragma once
// The 44-byte window placement record stored as "Position": length, flags, show
// command, minimised and maximised positions and the restored rectangle, each field a
// little-endian int32.
#include <cstddef>
#include <cstdint>
#include <vector>

struct WindowPlacement {
  int32_t flags = 0;
  int32_t showCmd = 1;  // 1 normal, 2 minimised, 3 maximised
  int32_t minX = -1, minY = -1, maxX = -1, maxY = -1;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // restored rectangle
};

constexpr size_t kPlacementBytes = 44;

std::vector<uint8_t> EncodePlacement(const WindowPlacement& p);
// Uses at most the first 44 bytes; false when fewer are given.
bool DecodePlacement(const std::vector<uint8_t>& bytes, WindowPlacement& p);
