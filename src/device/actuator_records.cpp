/*
 * Reads, clears and names the valve, fan and ГТК/ТКЖ records of a configuration image. KindEntry
 * maps a kind to one entry number that is valid in both the record array and the settings array,
 * and SlotExists limits each kind to slot 0. Whether a slot is free depends on its designation
 * alone: a value at or above the length of the kind's list means free. ClearIm writes exactly that
 * length, and the counting, searching and naming functions test against it.
 */
#include "device/actuator_records.h"

#include <cstring>

#include "device/element_common.h"

namespace {

constexpr size_t kUseBitsValve = offsetof(ConfigImage, config.useBitmap.valve);
constexpr size_t kUseBitsFan = offsetof(ConfigImage, config.useBitmap.fan);
constexpr size_t kUseBitsGtk = offsetof(ConfigImage, config.useBitmap.gtkTkzh);

// Entry of the arrays of a kind's slot 0, or -1.
int KindEntry(ActuatorKind kind) {
  switch (kind) {
    case ActuatorKind::Valve: return kImEntryValve;
    case ActuatorKind::Fan: return kImEntryFan;
    case ActuatorKind::GtkTkzh: return kImEntryGtk;
  }
  // Reached when an integer outside the enum was cast to the kind, for example ActuatorKind(3).
  return -1;
}

bool SlotExists(ActuatorKind kind, int i) { return KindEntry(kind) >= 0 && i == 0; }

}  // namespace

std::span<const std::string_view> ImDesignations(ActuatorKind kind) {
  switch (kind) {
    case ActuatorKind::Valve: return ImValveDesignations;
    case ActuatorKind::Fan: return ImFanDesignations;
    case ActuatorKind::GtkTkzh: return ImGtkDesignations;
  }
  return {};
}

// The entry is not checked. Entry 2, the valve, lies at 12752 + 36 * 2 = 12824.
ImConfigRecord* ImConfigAt(uint8_t* image, int entry) {
  return reinterpret_cast<ImConfigRecord*>(image + kImConfigOffset + sizeof(ImConfigRecord) * entry);
}
const ImConfigRecord* ImConfigAt(const uint8_t* image, int entry) {
  return reinterpret_cast<const ImConfigRecord*>(image + kImConfigOffset +
                                                 sizeof(ImConfigRecord) * entry);
}
// Uses the same entry numbers as ImConfigAt: the valve's settings lie at 5696 + 20 * 2 = 5736.
ImSettingsRecord* ImSettingsAt(uint8_t* image, int entry) {
  return reinterpret_cast<ImSettingsRecord*>(image + kImSettingsOffset +
                                             sizeof(ImSettingsRecord) * entry);
}
const ImSettingsRecord* ImSettingsAt(const uint8_t* image, int entry) {
  return reinterpret_cast<const ImSettingsRecord*>(image + kImSettingsOffset +
                                                   sizeof(ImSettingsRecord) * entry);
}

int ImSlotCount(const uint8_t* image, ActuatorKind kind) { return KindEntry(kind) >= 0 ? 1 : 0; }

// Gives 6 for valves, 4 for fans, 2 for ГТК/ТКЖ and -1 for a kind without slots. Adding a
// designation to a list moves the limit, so a record cleared under the old limit would then read
// as used.
int ImTypeLimit(ActuatorKind kind) {
  return KindEntry(kind) >= 0 ? int(ImDesignations(kind).size()) : -1;
}

bool IsImUsed(const uint8_t* image, int i, ActuatorKind kind) {
  // A slot that does not exist is reported as used, so that no caller takes it for a free one.
  if (!SlotExists(kind, i)) return true;
  const ImConfigRecord& rec = *ImConfigAt(image, KindEntry(kind) + i);
  // For a fan, designations 0 to 3 mean used and 4 or more means free. The cast needs a limit that
  // is not negative, which the test above ensures.
  return GetField(rec, im::Designation) < uint32_t(ImTypeLimit(kind));
}

int CountFreeIm(const uint8_t* image, ActuatorKind kind) {
  int n = 0;
  for (int i = 0; i < ImSlotCount(image, kind); ++i) n += !IsImUsed(image, i, kind);
  return n;
}

int FirstFreeIm(const uint8_t* image, ActuatorKind kind) {
  for (int i = 0; i < ImSlotCount(image, kind); ++i)
    if (!IsImUsed(image, i, kind)) return i;
  // Returned both when the slot is taken and when the kind has no slots.
  return -1;
}

int CountUsedIm(const uint8_t* image, ActuatorKind kind) {
  int n = 0;
  for (int i = 0; i < ImSlotCount(image, kind); ++i) n += IsImUsed(image, i, kind);
  return n;
}

// Compares the stored value without testing for use, so asking for the limit itself, such as 4 for
// fans, counts a cleared slot.
int CountImOfType(const uint8_t* image, ActuatorKind kind, int designation) {
  int n = 0;
  for (int i = 0; i < ImSlotCount(image, kind); ++i)
    if (int(GetField(*ImConfigAt(image, KindEntry(kind) + i), im::Designation)) == designation) ++n;
  return n;
}

ComboRows FillImNumberCombo(const uint8_t* image, ActuatorKind kind) {
  ComboRows rows;
  const int n = CountUsedIm(image, kind);
  for (int i = 0; i < n; ++i) rows.push_back({element::Decimal(i + 1), i});
  return rows;
}

// Either output pointer may be null when the caller wants only one of the records.
int GetImRecords(uint8_t* image, ActuatorKind kind, int i, ImConfigRecord** record,
                 ImSettingsRecord** settings) {
  const bool exists = SlotExists(kind, i);
  if (record) *record = exists ? ImConfigAt(image, KindEntry(kind) + i) : nullptr;
  if (settings) *settings = exists ? ImSettingsAt(image, KindEntry(kind) + i) : nullptr;
  return exists ? 1 : 0;
}

// Resets both records of the slot but leaves the use bitmap alone. The zero fill must come before
// the SetField calls, or it would wipe the values they store.
void ClearIm(uint8_t* image, int i, ActuatorKind kind) {
  if (!SlotExists(kind, i)) return;
  ImConfigRecord& rec = *ImConfigAt(image, KindEntry(kind) + i);
  std::memset(static_cast<void*>(ImSettingsAt(image, KindEntry(kind) + i)), 0, sizeof(ImSettingsRecord));
  std::memset(static_cast<void*>(&rec), 0, sizeof(rec));
  for (BitField f : {im::OpenInput, im::CloseInput, im::OpenOutput, im::CloseOutput, im::Channel0_24,
                     im::AlarmInput, im::RunningInput, im::StartOutput, im::AlarmResetOutput,
                     im::ManualInput, im::StopInput, im::Channel4_10, im::DpInput})
    SetField(rec, f, 36);
  // These fields are seven bits wide, so 127 sets all their bits.
  for (BitField f : {im::RegParam, im::Param1_17, im::Ordinal, im::PositionParam, im::Param4_0})
    SetField(rec, f, 127);
  SetField(rec, im::Law, 6);
  // This is what marks the slot free for IsImUsed; the zero left by the fill would read as the
  // first designation.
  SetField(rec, im::Designation, uint32_t(ImTypeLimit(kind)));
  SetField(rec, im::Module, 15);
  SetField(rec, im::Number, 4);
  SetField(rec, im::Unused3_12, 6);
  SetField(rec, im::StartSignal, 1);
}

uint8_t* GetImUseBitmapByte(uint8_t* image, ActuatorKind kind) {
  switch (kind) {
    case ActuatorKind::Valve: return image + kUseBitsValve;
    case ActuatorKind::Fan: return image + kUseBitsFan;
    case ActuatorKind::GtkTkzh: return image + kUseBitsGtk;
  }
  return nullptr;
}

// A slot that is free or does not exist gives "Error". A valve with designation 2 and the name
// "K1" gives "K1 (Здэ1)"; without a name it gives "Здэ1".
std::string GetImName(const uint8_t* image, int i, ActuatorKind kind) {
  if (!SlotExists(kind, i)) return "Error";
  const ImConfigRecord& rec = *ImConfigAt(image, KindEntry(kind) + i);
  const uint32_t d = GetField(rec, im::Designation);
  const auto list = ImDesignations(kind);
  if (d >= list.size()) return "Error";
  const std::string name = element::ReadName(rec.name, sizeof(rec.name));
  if (name.empty()) return std::string(list[d]);
  return element::Format("%s (%s)", {name, list[d]});
}
