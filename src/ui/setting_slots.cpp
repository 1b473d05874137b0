/*
 * Maps a procedure type and season to a list of slots, each a typed byte offset into a settings
 * record, and moves values between that record and edit texts. BuildSettingSlots chooses the
 * offsets; SlotValue and SlotValueText read through them, and StoreSlotText writes back only a
 * text in which the filter found no fault. SlotField gives reading and writing the same divisor
 * and range for 16-bit slots.
 */
#include "ui/setting_slots.h"

#include <cmath>
#include <cstring>

#include "ui/scaled_value.h"

namespace ui {
namespace {

// The divisor 10 means tenths: a stored 125 is shown as 12.5.
SettingSlot U16Slot(size_t offset, int decimals, const char* label) {
  return SettingSlot{SlotKind::U16, true, offset, 10.0f, decimals, label};
}

SettingSlot FloatSlot(size_t offset, int decimals, const char* label) {
  return SettingSlot{SlotKind::Float, true, offset, 10.0f, decimals, label};
}

}  // namespace

void ClearSettingSlots(SettingSlot* slots, int count) {
  for (int i = 0; i < count; ++i) slots[i] = SettingSlot{};
}

SettingSlots BuildSettingSlots(const SettingsRecordScheme& scheme, int p, int season) {
  const size_t s = season == 1 ? 1 : 0;
  SettingSlots slots;
  ClearSettingSlots(slots.data(), kSettingSlotCount);
  // These two slots are set for every type, unknown ones included; only type 15 replaces them. For
  // the regulator scheme in summer the offsets are 20 + 8 = 28 and 24 + 8 = 32.
  slots[0] = FloatSlot(scheme.setpoint + 8 * s, 3, "Уставка:");
  slots[1] = FloatSlot(scheme.zone + 8 * s, 3, "Зона неч.:");
  const size_t tuning = scheme.tuning + 12 * s;
  switch (p) {
    case 7:
    case 12: {
      static const char* const kLabels[4] = {"t1:", "t2:", "t3:", "t4:"};
      for (int k = 0; k < 4; ++k) slots[2 + k] = U16Slot(scheme.times + 2 * k, 1, kLabels[k]);
      break;
    }
    case 8:
    case 13:
      slots[2] = U16Slot(scheme.times + 8 * s, 1, "t возд.:");
      slots[3] = U16Slot(scheme.times + 2 + 8 * s, 1, "Макс.длит.возд.:");
      slots[4] = FloatSlot(tuning, 3, "Коэф. усил.:");
      slots[5] = FloatSlot(tuning + 4, 3, "Дифф.:");
      slots[6] = FloatSlot(tuning + 8, 3, "Порог:");
      break;
    case 10:
    case 14:
      // Without the extended types the record has no such fields, so only the two common slots
      // remain.
      if (!scheme.extendedTypes) break;
      slots[2] = FloatSlot(tuning, 4, "Откл.от уст.вверх:");
      slots[3] = FloatSlot(tuning + 4, 4, "Откл.от уст.вниз:");
      break;
    case 15:
      if (!scheme.extendedTypes) break;
      // The regulator in winter gets offsets 40, 42 and 44, in summer 52, 54 and 56. Three
      // decimals are asked for, but SlotValueText cuts them to the one that tenths can hold.
      slots[0] = U16Slot(tuning + 4, 3, "tст:");
      slots[1] = U16Slot(tuning + 6, 3, "tм:");
      slots[2] = U16Slot(tuning + 8, 3, "tб:");
      break;
    default:
      break;
  }
  return slots;
}

double SlotValue(const SettingSlot& slot, const uint8_t* record, size_t recordSize) {
  if (!record) return 0;
  switch (slot.kind) {
    case SlotKind::U16: {
      if (slot.offset + 2 > recordSize) return 0;
      int16_t v;
      // Copied, since the offset need not be aligned. Read as signed: the pattern 0xFFF6 is -10,
      // shown as -1.0.
      std::memcpy(&v, record + slot.offset, 2);
      return slot.divisor != 0 ? v / static_cast<double>(slot.divisor) : v;
    }
    case SlotKind::Float: {
      if (slot.offset + 4 > recordSize) return 0;
      float v;
      std::memcpy(&v, record + slot.offset, 4);
      return v;
    }
    case SlotKind::None:
      break;
  }
  return 0;
}

std::string SlotValueText(const SettingSlot& slot, const uint8_t* record, size_t recordSize) {
  if (slot.kind == SlotKind::None) return {};
  int decimals = slot.decimals;
  // A U16 slot shows no more decimals than its whole units hold.
  const int stored = ScaledDecimals(SlotField(slot));
  if (slot.kind == SlotKind::U16 && stored >= 0 && stored < decimals) decimals = stored;
  return FormatFixed(SlotValue(slot, record, recordSize), decimals);
}

CharRange StoreSlotText(const SettingSlot& slot, std::string& text, uint8_t* record, size_t recordSize) {
  CharRange removed;
  if (slot.kind == SlotKind::None) return removed;
  if (slot.kind == SlotKind::Float) {
    float value = 0;
    FilterFloatText(text, &value, static_cast<int>(sizeof kDigitsPointMinus) - 1, kDigitsPointMinus, slot.decimals,
                    &removed);
    // While a fault is being removed the record keeps its earlier value.
    if (removed.Empty() && record && slot.offset + 4 <= recordSize) std::memcpy(record + slot.offset, &value, 4);
    return removed;
  }
  // Whole units: the decimals the field stores, the rule of every such edit.
  int32_t units = 0;
  // "12.34" first loses its last digit and stores nothing; the next call finds "12.3" and stores
  // 123.
  FilterScaledText(text, SlotField(slot), &units, &removed);
  if (removed.Empty() && record && slot.offset + 2 <= recordSize) {
    const uint16_t pattern = ScaledToPattern16(units);
    std::memcpy(record + slot.offset, &pattern, 2);
  }
  return removed;
}

ScaledField SlotField(const SettingSlot& slot) {
  // A divisor below 1 counts as 1, so the field never divides by zero. With 10 the range is
  // -3276.8 to 3276.7.
  const int divisor = slot.divisor >= 1 ? static_cast<int>(std::lround(slot.divisor)) : 1;
  return ScaledField{divisor, -32768, 32767};
}

}  // namespace ui
