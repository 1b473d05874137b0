#pragma once
// Setting slots: the law-dependent numeric settings a settings tab shows, one edit with a
// label per slot. The layout of a regulator's or a pump group's settings record is built
// from its procedure type (law) and the season; the pages only show and store slots.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/numeric_filters.h"
#include "ui/scaled_value.h"

namespace ui {

enum class SlotKind : int {
  None = 0,   // no setting: edit disabled, label empty
  U16 = 1,    // 16-bit value shown divided by the divisor; its edit admits the minus
              // sign, so it holds the two's complement pattern of a signed value
  Float = 2,  // float shown unscaled
};

struct SettingSlot {
  SlotKind kind = SlotKind::None;
  bool enabled = false;   // true for every slot with a kind
  size_t offset = 0;      // byte offset of the value inside the settings record
  float divisor = 10.0f;  // used by U16 slots
  int decimals = 0;       // decimals shown and accepted
  std::string label;      // UTF-8
};

inline constexpr int kSettingSlotCount = 11;
using SettingSlots = std::array<SettingSlot, kSettingSlotCount>;

// Where a settings record keeps the values the slots point at (byte offsets; s is the
// season, 0 winter and 1 summer):
//   set-point float at setpoint + 8s, dead zone float at zone + 8s;
//   t1..t4 u16 at times + 2k (types 7, 12), the same for both seasons;
//   air time u16 at times + 8s, maximum air time at times + 2 + 8s (types 8, 13);
//   gain, differential, threshold floats at tuning + 12s + 0/4/8 (types 8, 13);
//   with `extendedTypes` also: deviations up and down floats at tuning + 12s + 0/4
//   (types 10, 14) and the stage times u16 at tuning + 4 + 12s + 2k replacing slots 0-2
//   (type 15).
struct SettingsRecordScheme {
  size_t setpoint;
  size_t zone;
  size_t times;
  size_t tuning;
  bool extendedTypes;
};

// The regulator's settings record and the pump group's settings record.
inline constexpr SettingsRecordScheme kRegulatorSettingsScheme{20, 24, 4, 36, true};
inline constexpr SettingsRecordScheme kPumpGroupSettingsScheme{64, 68, 24, 40, false};

// All slots cleared to kind None.
void ClearSettingSlots(SettingSlot* slots, int count);

// The layout for procedure type p and season s (any s other than 1 counts as winter).
SettingSlots BuildSettingSlots(const SettingsRecordScheme& scheme, int procedureType, int season);
inline SettingSlots BuildRegulatorSettingSlots(int procedureType, int season) {
  return BuildSettingSlots(kRegulatorSettingsScheme, procedureType, season);
}
inline SettingSlots BuildPumpGroupSettingSlots(int law, int season) {
  return BuildSettingSlots(kPumpGroupSettingsScheme, law, season);
}

// Reads the slot's value from the record of recordSize bytes (host byte order, as the
// image holds it): U16 read as signed and divided by the divisor, Float as stored; 0 for a slot without a
// kind or one that does not fit the record.
double SlotValue(const SettingSlot& slot, const uint8_t* record, size_t recordSize);
// The text an edit shows for the slot: the value with the slot's decimals, for U16 at most
// those its divisor stores ("" for none).
std::string SlotValueText(const SettingSlot& slot, const uint8_t* record, size_t recordSize);

// A user's edit of the slot's text: at most one fault is removed from text (a character
// that is not a digit, the point or the minus sign, a decimal beyond the slot's decimals
// (U16: beyond those its divisor stores, FilterScaledText), or for U16 the last character
// while the value lies outside the signed 16-bit tenths);
// the removal is returned. A clean text is stored: Float as typed, U16 as whole units of
// 1/divisor, rounded, in the two's complement pattern. A slot without a kind or beyond the
// record stores nothing.
CharRange StoreSlotText(const SettingSlot& slot, std::string& text, uint8_t* record, size_t recordSize);

// The stored field of a U16 slot: whole units of 1/divisor in the signed 16-bit range.
ScaledField SlotField(const SettingSlot& slot);

}  // namespace ui
