/*
 * Keeps the slot numbers stored in element records in step when the elements they name move or go.
 * The public clearing and renumbering functions only build a map from old slot to new slot, with
 * -1 for a link to drop, and RemapLinks applies it. RemapLinks chooses the records that can hold
 * links to the target kind, and Remap rewrites one field at a time. Only links change here: moving
 * or clearing the elements themselves is up to the caller.
 */
#include "device/element_links.h"

#include <vector>

#include "device/actuator_records.h"
#include "device/analog_param_records.h"
#include "device/delta_records.h"
#include "device/pump_records.h"
#include "device/record_bits.h"
#include "device/regulator_records.h"
#include "device/sensdp_records.h"

namespace {

constexpr uint32_t kSensDpLinkNone = 0x3F;
constexpr uint32_t kMainRegulatorNone = 0x3F;
// Word 0, first bit, width: the same layout that DeltaParam1 and DeltaParam2 unpack by hand.
constexpr BitField kDeltaParam1{0, 0, 7};
constexpr BitField kDeltaParam2{0, 7, 7};

// A sensor of designation 4-7 names a regulator (use 0) or a pump group (use 1).
bool SensorNames(const SensDpRecord& s, LinkTarget target) {
  const uint32_t d = GetField(s, sensdp::Designation);
  if (d < 4 || d > 7) return false;
  const uint32_t use = GetField(s, sensdp::Use);
  // The same Link field serves both kinds, so the use decides which map may touch it; otherwise a
  // regulator's move would renumber a pump group link.
  return (target == LinkTarget::Regulator && use == 0) || (target == LinkTarget::PumpGroup && use == 1);
}

// Applies the map to one field holding a slot of the target.
template <class Record>
void Remap(Record& r, BitField f, int slots, uint32_t none, const int* movedTo) {
  const uint32_t v = GetField(r, f);
  // Values outside the slots, including none, are left alone; the test also keeps the lookup
  // inside movedTo.
  if (v >= uint32_t(slots)) return;
  // The old value is looked up once, so a link moved from 3 to 2 is not moved again by the entry
  // for 2.
  const int to = movedTo[v];
  SetField(r, f, to >= 0 ? uint32_t(to) : none);
}

void RemapAnalogLinks(uint8_t* img, int slots, const int* movedTo) {
  // Only the records of used elements: a free record keeps its cleared bytes.
  for (int r = 0; r < kRegulatorSlots; ++r)
    if (IsRegulatorUsed(img, r))
      for (BitField f : kAnalogLinkFields) Remap(*RegulatorConfigAt(img, r), f, slots, kAnalogLinkNone, movedTo);
  for (int p = 0; p < kPumpSlots; ++p) {
    if (!IsPumpUsed(img, p)) continue;
    // A pump carries the same set of analog links three times: in its own record and in those of
    // the valves before and after it.
    for (BitField f : kAnalogLinkFields) {
      Remap(*PumpRecordAt(img, p), f, slots, kAnalogLinkNone, movedTo);
      Remap(*PumpValveBefore(img, p), f, slots, kAnalogLinkNone, movedTo);
      Remap(*PumpValveAfter(img, p), f, slots, kAnalogLinkNone, movedTo);
    }
  }
  for (ActuatorKind kind : {ActuatorKind::Valve, ActuatorKind::Fan, ActuatorKind::GtkTkzh}) {
    for (int i = 0; i < ImSlotCount(img, kind); ++i) {
      // Reset on each pass, so a lookup that sets nothing cannot leave the previous actuator's
      // record to be remapped again.
      ImConfigRecord* rec = nullptr;
      if (!IsImUsed(img, i, kind) || !GetImRecords(img, kind, i, &rec, nullptr) || !rec) continue;
      for (BitField f : kAnalogLinkFields) Remap(*rec, f, slots, kAnalogLinkNone, movedTo);
    }
  }
  for (int g = 0; g < kPumpGroupSlots; ++g)
    if (IsPumpGroupUsed(img, g))
      for (BitField f : {pgroup::RegParam, pgroup::AddParam})
        Remap(*PumpGroupAt(img, g), f, slots, kAnalogLinkNone, movedTo);
  for (int d = 0; d < 3; ++d) {
    if (!IsDeltaUsed(img, d)) continue;
    DeltaRecord& rec = DeltaAt(img, d);
    // Remap works on records made of 32-bit words, while a delta keeps its links in a 16-bit one.
    // The value is widened into a one-word record, remapped and written back; the used bit lies
    // outside both fields and travels along.
    struct {
      uint32_t w[1];
    } word{{rec.params}};
    Remap(word, kDeltaParam1, slots, kAnalogLinkNone, movedTo);
    Remap(word, kDeltaParam2, slots, kAnalogLinkNone, movedTo);
    rec.params = static_cast<uint16_t>(word.w[0]);
  }
}

}  // namespace

int LinkTargetSlots(LinkTarget target) {
  switch (target) {
    case LinkTarget::AnalogParam: return kAnalogParamSlots;
    case LinkTarget::Regulator: return kRegulatorSlots;
    case LinkTarget::PumpGroup: return kPumpGroupSlots;
  }
  // Reached only by a value outside the enumeration; with 0 slots, Remap would change nothing.
  return 0;
}

void RemapLinks(uint8_t* img, LinkTarget target, const int* movedTo) {
  if (!img || !movedTo) return;
  const int slots = LinkTargetSlots(target);
  if (target == LinkTarget::AnalogParam) {
    RemapAnalogLinks(img, slots, movedTo);
    return;
  }
  // Regulators can be named by additional regulators and by sensors, pump groups only by sensors,
  // so both kinds go on to the sensor loop below.
  if (target == LinkTarget::Regulator) {
    for (int r = 0; r < kRegulatorSlots; ++r) {
      if (!IsRegulatorUsed(img, r)) continue;
      RegulatorConfigRecord& rec = *RegulatorConfigAt(img, r);
      // The field holds 24 while the regulator is not additional.
      if (GetField(rec, regul::Additional)) Remap(rec, regul::MainRegulator, slots, kMainRegulatorNone, movedTo);
    }
  }
  for (int s = 0; s < kSensDpSlots; ++s) {
    if (!IsSensDpUsed(img, s)) continue;
    SensDpRecord& rec = *SensDpAt(img, s);
    if (SensorNames(rec, target)) Remap(rec, sensdp::Link, slots, kSensDpLinkNone, movedTo);
  }
}

// Checks the slot against the kind's own count before asking the record modules, so callers may
// pass any number.
bool IsLinkTargetUsed(const uint8_t* img, LinkTarget target, int slot) {
  if (!img || slot < 0 || slot >= LinkTargetSlots(target)) return false;
  switch (target) {
    case LinkTarget::AnalogParam: return IsAnalogParamUsed(img, slot);
    case LinkTarget::Regulator: return IsRegulatorUsed(img, slot);
    case LinkTarget::PumpGroup: return IsPumpGroupUsed(img, slot);
  }
  return false;
}

void ClearLinksToFreeSlots(uint8_t* img) {
  if (!img) return;
  for (LinkTarget target : {LinkTarget::AnalogParam, LinkTarget::Regulator, LinkTarget::PumpGroup}) {
    const int slots = LinkTargetSlots(target);
    std::vector<int> map(slots);
    // Example: with slots 0 and 2 used, the map starts 0, -1, 2, so a link to 1 is dropped and one
    // to 2 stays.
    for (int i = 0; i < slots; ++i) map[i] = IsLinkTargetUsed(img, target, i) ? i : -1;
    RemapLinks(img, target, map.data());
  }
}

void ClearAllLinksTo(uint8_t* img, LinkTarget target) {
  const std::vector<int> map(LinkTargetSlots(target), -1);
  RemapLinks(img, target, map.data());
}

void ClearLinksTo(uint8_t* img, LinkTarget target, int deleted) {
  const int slots = LinkTargetSlots(target);
  // An out-of-range slot names no element, so no link is touched.
  if (deleted < 0 || deleted >= slots) return;
  std::vector<int> map(slots);
  for (int i = 0; i < slots; ++i) map[i] = i == deleted ? -1 : i;
  RemapLinks(img, target, map.data());
}

void RenumberLinksAfterDeletion(uint8_t* img, LinkTarget target, int deleted) {
  const int slots = LinkTargetSlots(target);
  if (deleted < 0 || deleted >= slots) return;
  std::vector<int> map(slots);
  // Example: with slot 2 deleted, links 0 and 1 stay, 2 becomes none, 3 becomes 2 and 4 becomes 3.
  // Use this only when the records move down in the same way; for a slot that just becomes empty,
  // ClearLinksTo fits.
  for (int i = 0; i < slots; ++i) map[i] = i < deleted ? i : (i == deleted ? -1 : i - 1);
  RemapLinks(img, target, map.data());
}

int FirstRegulatorUsingParam(const uint8_t* img, int a) {
  // Limiting a to real slots also means a field holding a value outside the slots can never match.
  if (!img || a < 0 || a >= kAnalogParamSlots) return -1;
  for (int r = 0; r < kRegulatorSlots; ++r) {
    if (!IsRegulatorUsed(img, r)) continue;
    for (BitField f : kAnalogLinkFields)
      if (GetField(*RegulatorConfigAt(img, r), f) == uint32_t(a)) return r;
  }
  return -1;
}
