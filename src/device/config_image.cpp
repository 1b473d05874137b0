/*
 * Keeps the element slots of a configuration image in order: it finds and changes their use bits,
 * builds the default image and closes gaps between used records. Packing works through a scratch
 * copy, kind by kind, then redirects links to the new slot numbers and finally counts what is
 * left. That order matters, because links are remapped from the slot positions before the move,
 * while the counts describe the image after it.
 */
#include "device/config_image.h"

#include <cstring>
#include <memory>

#include "device/actuator_records.h"
#include "device/alarm_records.h"
#include "device/analog_param_records.h"
#include "device/delta_records.h"
#include "device/element_links.h"
#include "device/pump_records.h"
#include "device/regulator_records.h"
#include "device/sensdp_records.h"
#include "common/helpers.h"

namespace {

struct UsePart {
  size_t offset;
  int slots;
};

// Offsets count from the start of the image and must agree with SystemUseBitmap, whose parts lie
// back to back.
UsePart PartOf(UseKind kind) {
  switch (kind) {
    case UseKind::AnalogParam: return {2260, 64};
    case UseKind::Regulator: return {2268, 24};
    case UseKind::Fan: return {2271, 1};
    case UseKind::GtkTkzh: return {2272, 1};
    case UseKind::Valve: return {2273, 1};
    case UseKind::SensDp: return {2274, 40};
    case UseKind::ValveBefore: return {2279, 12};
    case UseKind::ValveAfter: return {2281, 12};
    case UseKind::PumpGroup: return {2283, 12};
    case UseKind::Pump: return {2285, 12};
    case UseKind::Alarm: return {2287, 2};
  }
  // Reached only by a value outside the enum; zero slots makes the range checks below refuse every
  // slot.
  return {2288, 0};
}

}  // namespace

size_t UseBitmapOffset(UseKind kind) { return PartOf(kind).offset; }
int UseBitmapSlots(UseKind kind) { return PartOf(kind).slots; }

bool IsSlotMarkedUnused(const uint8_t* img, UseKind kind, int slot) {
  const UsePart part = PartOf(kind);
  // Without this check a bad slot would reach a neighbour's bits: the 40 sensor bits fill bytes
  // 2274 to 2278, and the next byte belongs to the valves before pumps.
  if (slot < 0 || slot >= part.slots) return false;
  return TestBit(img + part.offset, static_cast<unsigned>(slot));
}

void MarkSlotUnused(uint8_t* img, UseKind kind, int slot, bool notUsed) {
  const UsePart part = PartOf(kind);
  if (slot < 0 || slot >= part.slots) return;
  SetBit(img + part.offset, static_cast<unsigned>(slot), notUsed ? 1 : 0);
}

void InitImage(uint8_t* img) {
  std::memset(img, 0, kConfigImageSize);
  for (int n = 0; n < kAnalogParamSlots; ++n) ClearAnalogParam(img, n);
  for (int i = 0; i < kAlarmSlots; ++i) ClearAlarm(img, i);
  for (int r = 0; r < kRegulatorSlots; ++r) ClearRegulator(img, r);
  for (int i = 0; i < kDeltaSlots; ++i) ClearDelta(img, i);
  // Fan, ГТК/ТКЖ and valve have one slot each, hence index 0. With the 12 valves before and 12
  // after the pumps cleared below, this covers all 27 actuator slots.
  ClearIm(img, 0, ActuatorKind::Fan);
  ClearIm(img, 0, ActuatorKind::GtkTkzh);
  ClearIm(img, 0, ActuatorKind::Valve);
  for (int n = 0; n < kSensDpSlots; ++n) ClearSensDp(img, n);
  for (int g = 0; g < kPumpGroupSlots; ++g) ClearPumpGroup(img, g);
  for (int p = 0; p < kPumpSlots; ++p) {
    ClearPump(PumpRecordAt(img, p));
    ClearPumpValves(PumpValveBefore(img, p), PumpValveBeforeSettings(img, p));
    ClearPumpValves(PumpValveAfter(img, p), PumpValveAfterSettings(img, p));
  }
}

namespace {

// One array of records of a kind: image offset of slot 0 and the record size.
struct RecordArray {
  size_t offset;
  size_t stride;
};

// A kind that PackImage compacts: its record arrays (moved together), slots, tests,
// use bits and count byte.
struct PackedKind {
  // Arrays listed together share slot numbers, so a record and its settings row move as a pair. A
  // kind with one array leaves the second entry empty.
  RecordArray arrays[2];
  int arrayCount;
  int slots;
  bool (*used)(const uint8_t*, int);
  void (*clear)(uint8_t*, int);
  UseKind use;
  size_t countByte;
};

// Gathers the used records in slot order in scratch, then copies the whole arrays back. With slots
// 0, 2 and 5 used, they land in 0, 1 and 2 and the count byte becomes 3.
void PackKind(uint8_t* img, uint8_t* scratch, const PackedKind& kind) {
  // Clearing every scratch slot first means those behind the last used record come back in the
  // cleared state instead of holding old copies.
  for (int i = 0; i < kind.slots; ++i) kind.clear(scratch, i);
  // Sized for the largest kind, the 64 analog parameters; a kind with more slots needs a larger
  // array.
  bool notUsed[64] = {};
  int next = 0;
  for (int j = 0; j < kind.slots; ++j) {
    if (!kind.used(img, j)) continue;
    for (int k = 0; k < kind.arrayCount; ++k) {
      const RecordArray& a = kind.arrays[k];
      std::memcpy(scratch + a.offset + a.stride * next, img + a.offset + a.stride * j, a.stride);
    }
    notUsed[next] = IsSlotMarkedUnused(img, kind.use, j);
    ++next;
  }
  for (int k = 0; k < kind.arrayCount; ++k) {
    const RecordArray& a = kind.arrays[k];
    std::memcpy(img + a.offset, scratch + a.offset, a.stride * kind.slots);
  }
  // Bits are written only after all old ones were read. Slots past the used ones get false, so no
  // mark stays behind on a vacated slot.
  for (int i = 0; i < kind.slots; ++i) MarkSlotUnused(img, kind.use, i, notUsed[i]);
  img[kind.countByte] = static_cast<uint8_t>(next);
}

}  // namespace

void PackImage(uint8_t* img) {
  // The offsets repeat the section positions checked in the header, and the last number is the
  // kind's byte in ElementCounts. Changing the layout means changing both.
  static const PackedKind kinds[] = {
      {{{8756, 48}, {2312, 24}}, 2, kAnalogParamSlots, IsAnalogParamUsed, ClearAnalogParam, UseKind::AnalogParam, 8016},
      {{{14060, 12}, {}}, 1, kAlarmSlots, IsAlarmUsed, ClearAlarm, UseKind::Alarm, 8021},
      {{{3872, 76}, {11888, 36}}, 2, kRegulatorSlots, IsRegulatorUsed, ClearRegulator, UseKind::Regulator, 8017},
      {{{14084, 20}, {}}, 1, kSensDpSlots, IsSensDpUsed, ClearSensDp, UseKind::SensDp, 8019},
  };
  // Where each used analog parameter and regulator goes: the links to them follow.
  int paramTo[kAnalogParamSlots], regulatorTo[kRegulatorSlots];
  // Must be computed before packing, which changes which slots are used. With 0, 2 and 5 used, the
  // map starts 0, -1, 1, -1, -1, 2, where -1 marks a free slot.
  for (int i = 0, next = 0; i < kAnalogParamSlots; ++i) paramTo[i] = IsAnalogParamUsed(img, i) ? next++ : -1;
  for (int i = 0, next = 0; i < kRegulatorSlots; ++i) regulatorTo[i] = IsRegulatorUsed(img, i) ? next++ : -1;
  auto scratch = std::make_unique<ConfigImage>();
  uint8_t* s = Bytes(*scratch);
  std::memcpy(s, img, kConfigImageSize);
  for (const PackedKind& kind : kinds) PackKind(img, s, kind);
  RemapLinks(img, LinkTarget::AnalogParam, paramTo);
  RemapLinks(img, LinkTarget::Regulator, regulatorTo);
  // Pump groups behind a free slot close up like the kinds above (their links follow);
  // groups in place are left byte for byte.
  if (PumpGroupsHaveGap(img)) PackPumpGroups(img);
  // Runs after all the moves, when the slots that are free have their final positions.
  ClearLinksToFreeSlots(img);

  // PackKind has already stored the analog parameter, regulator, sensor and alarm counts; the pump
  // counts are filled in here.
  ElementCounts& counts = Image(img).config.counts;
  int pumps = 0, before = 0, after = 0;
  for (int p = 0; p < kPumpSlots; ++p) {
    if (!IsPumpUsed(img, p)) continue;
    ++pumps;
    const PumpRecord* rec = PumpRecordAt(img, p);
    // A link below 12 names a valve slot and adds one; any other value counts as no valve. Links
    // of 0, 3 and 12 on three used pumps add 2.
    before += PumpValveLinkBefore(*rec) < 12;
    after += PumpValveLinkAfter(*rec) < 12;
  }
  counts.pumps = static_cast<uint8_t>(pumps);
  counts.pumpsValveBefore = static_cast<uint8_t>(before);
  counts.pumpsValveAfter = static_cast<uint8_t>(after);
  int groups = 0;
  for (int g = 0; g < kPumpGroupSlots; ++g) groups += IsPumpGroupUsed(img, g);
  counts.pumpGroups = static_cast<uint8_t>(groups);
}
