/*
 * Manages the pump groups, pumps and pump valves stored in fixed slots of the configuration image:
 * access, allocation, packing, naming and validation. A group is in use while its pump count is
 * not 0, and a pump while its owner field names a group. AddNasos fills a free pump slot and then
 * packs, which places used groups first and each group's pumps in consecutive slots. Names and
 * validation rely on that order, because they find a group's pumps through its first slot and
 * count. Packing can move groups and pumps, so slot numbers held from before it may no longer be
 * valid.
 */
#include "device/pump_records.h"

#include <cstring>

#include "device/element_common.h"
#include "device/element_links.h"
#include "platform/window.h"

namespace {

bool IsGroupIndex(int g) { return g >= 0 && g < kPumpGroupSlots; }
bool IsPumpIndex(int p) { return p >= 0 && p < kPumpSlots; }

// Use-bit arrays of the pump kinds, 2 bytes each.
constexpr size_t kUseBitArrays[] = {kPumpUseBitsOffset, kValveBeforeUseBitsOffset,
                                    kValveAfterUseBitsOffset};

}  // namespace

// Returns a pointer into the image, so writes through it change the configuration directly.
// Neither this function nor the accessors below check the index; callers must do so first.
PumpGroupDescriptor* PumpGroupAt(uint8_t* image, int g) {
  return reinterpret_cast<PumpGroupDescriptor*>(image + kPumpGroupDescriptorOffset +
                                                sizeof(PumpGroupDescriptor) * g);
}
const PumpGroupDescriptor* PumpGroupAt(const uint8_t* image, int g) {
  return reinterpret_cast<const PumpGroupDescriptor*>(image + kPumpGroupDescriptorOffset +
                                                      sizeof(PumpGroupDescriptor) * g);
}
PumpGroupSettings* PumpGroupSettingsAt(uint8_t* image, int g) {
  return reinterpret_cast<PumpGroupSettings*>(image + kPumpGroupSettingsOffset +
                                              sizeof(PumpGroupSettings) * g);
}
PumpRecord* PumpRecordAt(uint8_t* image, int p) {
  return reinterpret_cast<PumpRecord*>(image + kPumpRecordOffset + sizeof(PumpRecord) * p);
}
const PumpRecord* PumpRecordAt(const uint8_t* image, int p) {
  return reinterpret_cast<const PumpRecord*>(image + kPumpRecordOffset + sizeof(PumpRecord) * p);
}
// Each pump slot has one valve entry before and one after the pump, stored in two runs of a shared
// table and addressed by the pump's slot number. Moving a pump therefore means moving its valve
// entries too.
ImConfigRecord* PumpValveBefore(uint8_t* image, int p) { return ImConfigAt(image, kImEntryValveBefore + p); }
ImSettingsRecord* PumpValveBeforeSettings(uint8_t* image, int p) {
  return ImSettingsAt(image, kImEntryValveBefore + p);
}
ImConfigRecord* PumpValveAfter(uint8_t* image, int p) { return ImConfigAt(image, kImEntryValveAfter + p); }
ImSettingsRecord* PumpValveAfterSettings(uint8_t* image, int p) {
  return ImSettingsAt(image, kImEntryValveAfter + p);
}

// Groups.

bool IsPumpGroupUsed(const uint8_t* image, int g) {
  if (!IsGroupIndex(g)) return false;
  // The count is the only mark of a used group, so setting it to 0 frees the slot whatever the
  // other fields hold.
  return GetField(*PumpGroupAt(image, g), pgroup::PumpCount) != 0;
}

int CountUsedPumpGroups(const uint8_t* image) {
  int n = 0;
  for (int g = 0; g < kPumpGroupSlots; ++g) n += IsPumpGroupUsed(image, g);
  return n;
}

int CountFreePumpGroups(const uint8_t* image) { return kPumpGroupSlots - CountUsedPumpGroups(image); }

int FirstFreePumpGroup(const uint8_t* image) {
  // The lowest free slot is taken; -1 means that all slots are used.
  for (int g = 0; g < kPumpGroupSlots; ++g)
    if (!IsPumpGroupUsed(image, g)) return g;
  return -1;
}

// Compares the designation alone, without asking whether the group is used. Cleared groups hold
// kPumpGroupDesignationNone, so they are counted only when that value is asked for.
int CountPumpGroupsOfKind(const uint8_t* image, int designation) {
  int n = 0;
  for (int g = 0; g < kPumpGroupSlots; ++g)
    if (int(GetField(*PumpGroupAt(image, g), pgroup::Designation)) == designation) ++n;
  return n;
}

// Sets only the fields listed here; the name and the remaining bytes keep their content, so the
// caller must zero the descriptor first if it needs them empty.
void InitPumpGroupDescriptor(PumpGroupDescriptor* d) {
  SetField(*d, pgroup::Designation, kPumpGroupDesignationNone);
  SetField(*d, pgroup::GroupIndex, 31);
  SetField(*d, pgroup::FirstPump, 31);
  // Law 10 and aggregate type 1 belong together: ValidatePumpGroup accepts law 10 for nonzero
  // types and only 7 or 8 for type 0.
  SetField(*d, pgroup::Law, 10);
  SetField(*d, pgroup::AggregateType, 1);
  SetField(*d, pgroup::PumpCount, 0);
  SetField(*d, pgroup::InverseLogic, 0);
  SetField(*d, pgroup::RegParam, 127);
  SetField(*d, pgroup::AddParam, 127);
  SetField(*d, pgroup::Number, 0);
}

void ClearPumpGroup(uint8_t* image, int g) {
  if (!IsGroupIndex(g)) return;
  std::memset(static_cast<void*>(PumpGroupAt(image, g)), 0, sizeof(PumpGroupDescriptor));
  std::memset(static_cast<void*>(PumpGroupSettingsAt(image, g)), 0, sizeof(PumpGroupSettings));
  // Must follow the zeroing, because 0 is a valid group index and first pump slot and would not
  // read as unset. The pumps that name this group are not touched.
  InitPumpGroupDescriptor(PumpGroupAt(image, g));
}

std::string GetPumpGroupName(const uint8_t* image, int g, bool withKind) {
  if (!IsGroupIndex(g)) return std::string();
  const PumpGroupDescriptor& d = *PumpGroupAt(image, g);
  const std::string name = element::ReadName(d.name, sizeof(d.name));
  const uint32_t kind = GetField(d, pgroup::Designation);
  // Without a known designation the result is the stored name or, if that is empty, a number
  // counted from 1: slot 2 gives "Гр.нас. 3".
  if (kind >= NasosGroupDesignations.size())
    return name.empty() ? element::Format("Гр.нас. %d", {element::Decimal(g + 1)}) : name;
  if (name.empty()) return std::string(NasosGroupDesignations[kind]);
  if (withKind) return element::Format("%s (%s)", {name, NasosGroupDesignations[kind]});
  return name;
}

// Pumps.

bool IsPumpUsed(const uint8_t* image, int p) {
  if (!IsPumpIndex(p)) return false;
  // The owner field alone decides this; the owning group's count is not consulted.
  return GetField(*PumpRecordAt(image, p), pump::OwnerGroup) < kPumpOwnerNone;
}

int CountUsedPumps(const uint8_t* image) {
  int n = 0;
  for (int p = 0; p < kPumpSlots; ++p) n += IsPumpUsed(image, p);
  return n;
}

int CountFreePumps(const uint8_t* image) { return kPumpSlots - CountUsedPumps(image); }

int FirstFreePump(const uint8_t* image) {
  for (int p = 0; p < kPumpSlots; ++p)
    if (!IsPumpUsed(image, p)) return p;
  return -1;
}

// Takes an untyped pointer because ClearPumpValves also uses it for a valve record. It writes
// sizeof(PumpRecord) bytes, so the target must be at least that large.
void InitPumpRecordDefaults(void* record) {
  PumpRecord r;
  // Clears the bits that no field below sets, so the copied record has no undefined content.
  std::memset(&r, 0, sizeof(r));
  // Discrete inputs and outputs are numbered 0..35, so 36 stands for none; ValidatePump rejects it
  // where an output is required.
  for (BitField f : {pump::Channel0_0, pump::Channel0_6, pump::OutputMore, pump::OutputLess, pump::Role,
                     pump::AlarmInput, pump::RunningInput, pump::OnOffOutput, pump::AlarmResetOutput,
                     pump::RemoteInput, pump::StopInput, pump::Channel4_10, pump::Channel6_0,
                     pump::Channel6_6})
    SetField(r, f, 36);
  for (BitField f : {pump::DdP, pump::Param1_17, pump::Unused1_24, pump::DpAnalog, pump::Param4_0})
    SetField(r, f, 127);
  SetField(r, pump::Law, 6);
  SetField(r, pump::Designation, 31);
  // Module values 0..9 name a module; 15 lies above them and means none.
  SetField(r, pump::Module, 15);
  SetField(r, pump::Unused2_4, 15);
  SetField(r, pump::Unused3_12, 6);
  SetField(r, pump::Unused3_23, 1);
  SetField(r, pump::ValveBefore, kPumpValveLinkNone);
  SetField(r, pump::ValveAfter, kPumpValveLinkNone);
  SetField(r, pump::OwnerGroup, kPumpOwnerNone);
  std::memcpy(record, &r, sizeof(r));
}

void ClearPump(PumpRecord* record) {
  InitPumpRecordDefaults(record);
  // The owner value of none is what makes the slot free for FirstFreePump.
  SetField(*record, pump::OwnerGroup, kPumpOwnerNone);
  SetField(*record, pump::Module, 15);
}

void ClearPumpValves(ImConfigRecord* valve, ImSettingsRecord* settings) {
  std::memset(static_cast<void*>(valve), 0, sizeof(*valve));
  std::memset(static_cast<void*>(settings), 0, sizeof(*settings));
  // The valve record gets the pump defaults rather than staying zero, since 0 would name a real
  // module and a real output. The settings do stay zero.
  InitPumpRecordDefaults(valve);
}

std::string GetPumpName(const uint8_t* image, int p) {
  if (!IsPumpIndex(p)) return "Error";
  const uint32_t g = GetField(*PumpRecordAt(image, p), pump::OwnerGroup);
  // A free pump names no group.
  if (g >= uint32_t(kPumpGroupSlots)) return "Error";
  // Pumps are numbered within their group, from 1: slot 5 in a group whose first slot is 4 is
  // "насос 2". This is correct only while the group's pumps lie consecutively from FirstPump.
  const int first = int(GetField(*PumpGroupAt(image, int(g)), pgroup::FirstPump));
  return element::Format("%s, насос %d",
                         {GetPumpGroupName(image, int(g), true), element::Decimal(p - first + 1)});
}

// Treats the used analog parameters as slots 0..n-1: with 5 in use, a link of 5 or more is
// replaced by none. With no parameters in use, every link is reset.
void ClampAnalogParamLinks(const uint8_t* image, PumpRecord* record) {
  const uint32_t n = uint32_t(element::UsedAnalogParams(image));
  for (const BitField& f : kAnalogLinkFields)
    if (GetField(*record, f) >= n) SetField(*record, f, kAnalogLinkNone);
}

// Allocation and packing.

int AddNasos(uint8_t* image, int g) { return AddNasos(image, g, platform::MainWindow()); }

// Adds one pump to group g and packs the image. All checks come before the first write, so a
// result of 0 leaves the image unchanged. After success, neither g nor the chosen slot is certain
// to be the same, as packing may have moved both.
int AddNasos(uint8_t* image, int g, platform::Window* parent) {
  if (CountFreePumps(image) < 1) {
    element::ShowInfo(parent, "Нет свободных насосов!");
    return 0;
  }
  const int p = FirstFreePump(image);
  if (p < 0 || !IsGroupIndex(g)) {
    element::ShowInfo(parent, "Ошибка выполнения AddNasos");
    return 0;
  }
  PumpGroupDescriptor& d = *PumpGroupAt(image, g);
  const uint32_t count = GetField(d, pgroup::PumpCount);
  if (count >= uint32_t(kMaxPumpsPerGroup)) {
    // The 3-bit count would wrap to 0 and free the group.
    element::ShowInfo(parent, element::Format("В насосной группе \"%s\" уже %d насосов, больше добавить нельзя!",
                                              {GetPumpGroupName(image, g, true),
                                               element::Decimal(kMaxPumpsPerGroup)}));
    return 0;
  }
  ClearPump(PumpRecordAt(image, p));
  ClearPumpValves(PumpValveBefore(image, p), PumpValveBeforeSettings(image, p));
  ClearPumpValves(PumpValveAfter(image, p), PumpValveAfterSettings(image, p));
  // Packing rewrites the use bits only of the slots it fills, so a free slot may still carry the
  // bit of an earlier pump; the new pump starts with all three off.
  for (size_t off : kUseBitArrays) SetBit(image + off, unsigned(p), 0);
  // Owner and count must both be set before packing, which keeps a group only if its count is not
  // 0 and some pump names it.
  SetField(*PumpRecordAt(image, p), pump::OwnerGroup, uint32_t(g));
  SetField(d, pgroup::PumpCount, count + 1);
  // If group 0 owns slots 0..1 and group 1 owns 2..3, a pump added to group 0 first lands in slot
  // 4; packing moves it to slot 2 and group 1 to slots 3..4.
  return PackPumpGroups(image);
}

// Fills groupTo, which must have kPumpGroupSlots entries, without changing the image. With groups
// 0, 2 and 3 in use and no pump naming group 2, slots 0..3 give 0, -1, -1, 1.
void PackedGroupSlots(const uint8_t* image, int* groupTo) {
  int n = 0;
  for (int g = 0; g < kPumpGroupSlots; ++g) {
    groupTo[g] = -1;
    if (!IsPumpGroupUsed(image, g)) continue;
    // A group that no pump names would be left with a count of 0, a free slot among the
    // used ones; it is dropped like a free group so that the used groups stay together.
    bool has_pump = false;
    for (int i = 0; i < kPumpSlots && !has_pump; ++i)
      has_pump = GetField(*PumpRecordAt(image, i), pump::OwnerGroup) == uint32_t(g);
    if (has_pump) groupTo[g] = n++;
  }
}

bool PumpGroupsHaveGap(const uint8_t* image) {
  int groupTo[kPumpGroupSlots];
  PackedGroupSlots(image, groupTo);
  // A used group that would be dropped has -1 here, so it counts as a gap as well.
  for (int g = 0; g < kPumpGroupSlots; ++g)
    if (IsPumpGroupUsed(image, g) && groupTo[g] != g) return true;
  return false;
}

// Builds the packed tables in local arrays while reading the old ones from the image, then writes
// them back at the end. Writing in place could overwrite a pump that has not been copied yet.
int PackPumpGroups(uint8_t* image) {
  PumpGroupDescriptor desc[kPumpGroupSlots];
  PumpGroupSettings settings[kPumpGroupSlots];
  PumpRecord pumps[kPumpSlots];
  ImConfigRecord before[kPumpSlots], after[kPumpSlots];
  ImSettingsRecord before_set[kPumpSlots], after_set[kPumpSlots];
  std::memset(desc, 0, sizeof(desc));
  std::memset(settings, 0, sizeof(settings));
  // Slots that receive nothing below keep these defaults, so the final copy also clears the slots
  // that become free.
  for (int i = 0; i < kPumpGroupSlots; ++i) InitPumpGroupDescriptor(&desc[i]);
  for (int i = 0; i < kPumpSlots; ++i) {
    ClearPump(&pumps[i]);
    ClearPumpValves(&before[i], &before_set[i]);
    ClearPumpValves(&after[i], &after_set[i]);
  }

  // Use bits as they were before packing.
  uint8_t group_bits[2], pump_bits[3][2];
  // Unlike the tables, the use bits are written straight into the image during the loop, so the
  // old values must be read from this copy.
  std::memcpy(group_bits, image + kPumpGroupUseBitsOffset, 2);
  for (int k = 0; k < 3; ++k) std::memcpy(pump_bits[k], image + kUseBitArrays[k], 2);

  // New slot of each old pump slot, -1 for a pump that is dropped.
  int moved_to[kPumpSlots];
  for (int& m : moved_to) m = -1;

  // New slot of each old group, -1 for a group that is dropped.
  int group_to[kPumpGroupSlots];
  PackedGroupSlots(image, group_to);
  // n is the next group slot and e the next pump slot. A pump names a single owner, so it is
  // copied at most once and e cannot pass kPumpSlots.
  int n = 0, e = 0;
  for (int g = 0; g < kPumpGroupSlots; ++g) {
    if (group_to[g] < 0) continue;
    desc[n] = *PumpGroupAt(image, g);
    SetField(desc[n], pgroup::GroupIndex, uint32_t(n));
    // The group's pumps are appended from here on, so e is its first slot before any of them is
    // copied.
    SetField(desc[n], pgroup::FirstPump, uint32_t(e));
    // The stored count is discarded and built up again from the pumps actually copied, which
    // corrects a count that disagreed with the owner fields.
    SetField(desc[n], pgroup::PumpCount, 0);
    settings[n] = *PumpGroupSettingsAt(image, g);
    SetBit(image + kPumpGroupUseBitsOffset, unsigned(n), TestBit(group_bits, unsigned(g)));
    uint32_t count = 0;
    // Scanning in slot order keeps the pumps of a group in their old sequence, and with it their
    // numbers in GetPumpName.
    for (int i = 0; i < kPumpSlots; ++i) {
      if (GetField(*PumpRecordAt(image, i), pump::OwnerGroup) != uint32_t(g)) continue;
      // A group holds at most 7 pumps; further pumps claiming it cannot be counted and
      // are left out rather than wrapping the count to 0.
      if (count >= uint32_t(kMaxPumpsPerGroup)) break;
      // Valve records and settings are addressed by pump slot, so they move to slot e together
      // with the pump.
      before[e] = *PumpValveBefore(image, i);
      before_set[e] = *PumpValveBeforeSettings(image, i);
      after[e] = *PumpValveAfter(image, i);
      after_set[e] = *PumpValveAfterSettings(image, i);
      pumps[e] = *PumpRecordAt(image, i);
      // The pump must name the group's new slot, since the old number may now belong to another
      // group.
      SetField(pumps[e], pump::OwnerGroup, uint32_t(n));
      moved_to[i] = e;
      for (int k = 0; k < 3; ++k)
        SetBit(image + kUseBitArrays[k], unsigned(e), TestBit(pump_bits[k], unsigned(i)));
      SetField(desc[n], pgroup::PumpCount, ++count);
      ++e;
    }
    ++n;
  }

  // A valve link names a pump slot: it follows its valve to the new slot, and a link to a
  // slot that was dropped (or to no slot) becomes none.
  for (int k = 0; k < e; ++k) {
    for (BitField f : {pump::ValveBefore, pump::ValveAfter}) {
      // Done only after all pumps are placed, because a link may name a pump that is copied later.
      // For a pump moved from slot 4 to 2, a link of 4 becomes 2.
      const uint32_t link = GetField(pumps[k], f);
      const int to = link < uint32_t(kPumpSlots) ? moved_to[link] : -1;
      SetField(pumps[k], f, to >= 0 ? uint32_t(to) : kPumpValveLinkNone);
    }
  }

  std::memcpy(image + kPumpGroupDescriptorOffset, desc, sizeof(desc));
  std::memcpy(image + kPumpRecordOffset, pumps, sizeof(pumps));
  for (int i = 0; i < kPumpSlots; ++i) {
    *PumpValveBefore(image, i) = before[i];
    *PumpValveAfter(image, i) = after[i];
    *PumpValveBeforeSettings(image, i) = before_set[i];
    *PumpValveAfterSettings(image, i) = after_set[i];
  }
  // With the settings written, group_to still maps old slots to new ones, which the links below
  // need; it has to be applied once only, as the links then hold new numbers.
  std::memcpy(image + kPumpGroupSettingsOffset, settings, sizeof(settings));
  // The sensors that name a group follow it.
  RemapLinks(image, LinkTarget::PumpGroup, group_to);
  return 1;
}

// Validation.

int ValidatePumpGroups(uint8_t* image, platform::Window* parent) {
  // Used groups are validated and free slots are reset to defaults. The first group that fails
  // ends the pass with 0, so later slots are not yet examined or cleared.
  for (int g = 0; g < kPumpGroupSlots; ++g) {
    if (IsPumpGroupUsed(image, g)) {
      if (!ValidatePumpGroup(image, g, parent)) return 0;
    } else {
      ClearPumpGroup(image, g);
    }
  }
  // Without any group no pump can have a valid owner, so all pumps and their valves are reset as
  // well.
  if (CountUsedPumpGroups(image) == 0) {
    for (int p = 0; p < kPumpSlots; ++p) {
      ClearPump(PumpRecordAt(image, p));
      ClearPumpValves(PumpValveBefore(image, p), PumpValveBeforeSettings(image, p));
      ClearPumpValves(PumpValveAfter(image, p), PumpValveAfterSettings(image, p));
    }
    for (int g = 0; g < kPumpGroupSlots; ++g) ClearPumpGroup(image, g);
  }
  return 1;
}

// Checks the group first and its pumps afterwards. A null parent selects silent mode, in which no
// message is shown and the result is 1 for every valid index.
int ValidatePumpGroup(uint8_t* image, int g, platform::Window* parent) {
  if (!IsGroupIndex(g)) return 0;
  PumpGroupDescriptor& d = *PumpGroupAt(image, g);
  const bool silent = parent == nullptr;

  // 1. Default name.
  const uint32_t kind = GetField(d, pgroup::Designation);
  // An empty name is replaced by the designation's text in the image itself, before any check, so
  // it remains even if validation fails.
  if (kind < NasosGroupDesignations.size() && d.name[0] == '\0')
    element::WriteName(d.name, sizeof(d.name), NasosGroupDesignations[kind]);
  const std::string name = GetPumpGroupName(image, g, true);
  // A failing check of steps 2-5 ends the group's validation: with 0 and a message, or
  // silently with 1.
  auto fail = [&](std::string_view pattern) {
    // In silent mode the early 1 also skips step 6, so the pumps of such a group are not repaired.
    if (silent) return 1;
    element::ShowInfo(parent, element::Format(pattern, {name}));
    return 0;
  };

  // 2-5. Law, index, first pump slot, pump range.
  const uint32_t type = GetField(d, pgroup::AggregateType);
  const uint32_t law = GetField(d, pgroup::Law);
  // Aggregate type 0 requires law 7 or 8, and other types require law 10.
  if (type == 0 ? (law != 7 && law != 8) : law != 10)
    return fail("Недопустимый тип регулирования для насосной группы \"%s\"!");
  if (GetField(d, pgroup::GroupIndex) >= uint32_t(kPumpGroupSlots))
    return fail("Недопустимый номер группы (внутренний) для насосной группы \"%s\"!");
  if (GetField(d, pgroup::FirstPump) >= uint32_t(kPumpSlots))
    return fail("Недопустимое смещение насосов для насосной группы \"%s\"!");
  if (GetField(d, pgroup::FirstPump) + GetField(d, pgroup::PumpCount) > uint32_t(kPumpSlots))
    return fail("Недопустимое смещение/количество насосов для насосной группы \"%s\"!");

  // 6. The group's pumps.
  for (uint32_t k = GetField(d, pgroup::FirstPump);
       k < GetField(d, pgroup::FirstPump) + GetField(d, pgroup::PumpCount) && k < uint32_t(kPumpSlots); ++k) {
    // Pumps are taken by slot range and not by their owner field, so the image must be packed for
    // these to be the group's own pumps.
    PumpRecord& pr = *PumpRecordAt(image, int(k));
    if (GetField(d, pgroup::AggregateType) == 0) {
      SetField(pr, pump::OwnRegulation, 1);
      // For type 0 the group's law and logic overwrite the pump's own values on every validation,
      // so a different setting made in the pump does not last.
      SetField(pr, pump::Law, GetField(d, pgroup::Law));
      SetField(pr, pump::InverseLogic, GetField(d, pgroup::InverseLogic));
    } else {
      // Only the flag is cleared; the pump's law and logic stay as they were.
      SetField(pr, pump::OwnRegulation, 0);
    }
    if (!ValidatePump(image, int(k), parent)) return 0;
  }
  return 1;
}

// Repairs the pump's fields in the image. With a parent window it stops with 0 at the first bad
// field; in silent mode it repairs them all and returns 1.
int ValidatePump(uint8_t* image, int p, platform::Window* parent) {
  if (!IsPumpIndex(p)) return 0;
  PumpRecord& pr = *PumpRecordAt(image, p);
  const bool silent = parent == nullptr;

  // 1. Analog links.
  ClampAnalogParamLinks(image, &pr);
  const std::string name = GetPumpName(image, p);

  // Stores the repair; true when validation goes on.
  auto repair = [&](auto& rec, BitField f, bool bad, uint32_t value, std::string_view what,
                    std::string_view valve) {
    // The value stored for a bad field is itself outside the valid range, such as 15 for a module.
    // Validation with messages therefore fails again until a real value is chosen, while silent
    // validation goes on.
    if (!bad) return true;
    SetField(rec, f, value);
    if (silent) return true;
    if (valve.empty())
      element::ShowInfo(parent, element::Format("Не выбран или имеет недопустимое значение \"%s\" для \"%s\"!",
                                                {what, name}));
    else
      element::ShowInfo(parent, element::Format("Не выбран или имеет недопустимое значение \"%s\" для \"%s %s\"!",
                                                {what, name, valve}));
    return false;
  };

  // 2-4. Module and outputs.
  if (!repair(pr, pump::Module, GetField(pr, pump::Module) > 9, 15, "модуль", {})) return 0;
  if (!repair(pr, pump::OnOffOutput, GetField(pr, pump::OnOffOutput) >= 36, 36, "выход вкл./выкл.", {}))
    return 0;
  const uint32_t g = GetField(pr, pump::OwnerGroup);
  // The two regulating outputs are required only in a group of aggregate type 0. The owner is
  // tested first because a free pump's owner value is not a group slot.
  if (g < uint32_t(kPumpGroupSlots) && GetField(*PumpGroupAt(image, int(g)), pgroup::AggregateType) == 0) {
    if (!repair(pr, pump::OutputMore, GetField(pr, pump::OutputMore) >= 36, 36, "выход больше", {})) return 0;
    if (!repair(pr, pump::OutputLess, GetField(pr, pump::OutputLess) >= 36, 36, "выход меньше", {})) return 0;
  }

  // 5. The pump's own valves.
  struct Valve {
    BitField link;
    ImConfigRecord* rec;
    std::string_view text;
  };
  const Valve valves[] = {{pump::ValveBefore, PumpValveBefore(image, p), "задв."},
                          {pump::ValveAfter, PumpValveAfter(image, p), "задв.после насоса"}};
  for (const Valve& v : valves) {
    // A valve is the pump's own when the link equals the pump's slot. A link to another slot, or
    // to none, is not checked here.
    if (GetField(pr, v.link) != uint32_t(p)) continue;
    ImConfigRecord& vr = *v.rec;
    if (!repair(vr, im::Module, GetField(vr, im::Module) > 9, 15, "модуль", v.text)) return 0;
    const uint32_t type = GetField(vr, im::Law);
    // Only types 6 and 14 are accepted. There is no repair for another type, so silent mode leaves
    // it in place and continues with the outputs.
    if (type != 6 && type != 14 && !silent) {
      element::ShowInfo(parent, element::Format("Недопустимый тип задвижки для \"%s %s\"!", {name, v.text}));
      return 0;
    }
    if (!repair(vr, im::OpenOutput, GetField(vr, im::OpenOutput) >= 36, 36, "выход открытия", v.text))
      return 0;
    // Type 6 needs a closing output in addition to the opening one; for type 14 the opening output
    // is enough.
    if (type == 6 &&
        !repair(vr, im::CloseOutput, GetField(vr, im::CloseOutput) >= 36, 36, "выход закрытия", v.text))
      return 0;
  }
  return 1;
}
