#pragma once
// Deltas (maximum discrepancies between two analog parameters of one kind): three 20-byte
// records that keep their slot, and the operations that test, count, clear, name and
// validate them.
#include <cstdint>
#include <string>

#include "device/config_image.h"

namespace platform {
class Window;
}

constexpr uint16_t kDeltaClearedParams = 0x3FFF;  // both parameters 0x7F, not used
constexpr uint16_t kDeltaUsedBit = 0x4000;

DeltaRecord& DeltaAt(uint8_t* img, int i);
const DeltaRecord& DeltaAt(const uint8_t* img, int i);
// Parameter fields (bits 0-6 and 7-13 of the u16 at 16).
int DeltaParam1(const DeltaRecord& rec);
int DeltaParam2(const DeltaRecord& rec);

bool IsDeltaUsed(const uint8_t* img, int i);
int CountFreeDeltas(const uint8_t* img);
void ClearDelta(uint8_t* img, int i);
// "%s (N%d)" with the name and i + 1; an entry without a name is shown as "(N%d)".
std::string GetDeltaName(const uint8_t* img, int i);

int ValidateDeltas(uint8_t* img, platform::Window* owner);
int ValidateDelta(uint8_t* img, int i, platform::Window* owner);
