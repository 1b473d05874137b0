#pragma once
// Alarm outputs of the configuration image: two 12-byte records, their designations and
// the operations that clear, test, count, name and validate them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/config_image.h"

namespace platform {
class Window;
}

constexpr uint32_t kAlarmClearedWord = 0x7C82;  // designation 2, output 36, module 15, number 0
constexpr uint32_t kAlarmDesignationNone = 2;
constexpr uint32_t kAlarmOutputNone = 36;
constexpr uint32_t kAlarmModuleNone = 15;

// Fields of the alarm word: lowest bit and width.
namespace alarmword {
struct Field {
  unsigned lo;
  unsigned width;
};
constexpr Field Designation{0, 5};
constexpr Field Output{5, 6};
constexpr Field Module{11, 4};
constexpr Field Number{15, 4};
constexpr uint32_t Get(uint32_t w, Field f) { return (w >> f.lo) & ((1u << f.width) - 1u); }
constexpr uint32_t With(uint32_t w, Field f, uint32_t v) {
  const uint32_t mask = ((1u << f.width) - 1u) << f.lo;
  return (w & ~mask) | ((v << f.lo) & mask);
}
}  // namespace alarmword

inline constexpr std::array<std::string_view, 2> AlarmDesignations = {"АС", "ПС"};

// Slot i's record; i must be 0 or 1.
AlarmRecord& AlarmAt(uint8_t* img, int i);
const AlarmRecord& AlarmAt(const uint8_t* img, int i);

void ClearAlarm(uint8_t* img, int i);
bool IsAlarmUsed(const uint8_t* img, int i);
int CountFreeAlarms(const uint8_t* img);
int FirstFreeAlarm(const uint8_t* img);
// Slots whose designation field equals designation.
int CountAlarmsOfKind(const uint8_t* img, int designation);
std::string GetAlarmName(int i, const uint8_t* img);

bool ValidateAlarms(uint8_t* img, platform::Window* parent);
bool ValidateAlarm(uint8_t* img, int i, platform::Window* parent);
