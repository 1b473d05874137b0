/*
 * Gives the element lists one set of operations for the seven element kinds, whose records lie in
 * different places of a raw configuration image. Each function switches on the kind and passes the
 * work to that kind's record functions; actuators also need their actuator kind. Nothing is kept
 * between calls, as all state is in the image. AddElement finds a slot, fills its record and marks
 * it used, while DeleteElement and ReleaseAll free slots and deal with what depends on them: links
 * from other elements and the pumps of a group.
 */
#include "config/list_model.h"

#include "device/actuator_records.h"
#include "device/alarm_records.h"
#include "device/analog_param_records.h"
#include "device/delta_records.h"
#include "device/element_common.h"
#include "device/element_links.h"
#include "device/pump_records.h"
#include "device/record_bits.h"
#include "device/regulator_records.h"
#include "device/sensdp_records.h"
#include "common/helpers.h"

namespace listmodel {
namespace {

// Offsets of the first byte of each use bitmap. AddElement sets the slot's bit to 0 to mark it
// used, so a set bit stands for a free slot. Actuators get their bitmap from GetImUseBitmapByte,
// and deltas keep a used bit in the record.
constexpr size_t kAnalogUseByte = 2260;
constexpr size_t kRegulatorUseByte = 2268;
constexpr size_t kPumpGroupUseByte = 2283;
constexpr size_t kAlarmUseByte = 2287;
constexpr size_t kSensDpUseByte = 2274;
constexpr int kDeltaSlots = 3;

// The cast does not check the range. Callers test ValidActuatorKind or InSlots first.
ActuatorKind Ak(ListKind k) { return static_cast<ActuatorKind>(k.actuatorKind); }
bool ValidActuatorKind(ListKind k) { return k.actuatorKind >= 0 && k.actuatorKind <= 2; }
// For an invalid actuator kind SlotCount is 0, so no slot passes. Functions that begin with this
// test need no check of the actuator kind.
bool InSlots(const uint8_t* img, ListKind k, int slot) { return slot >= 0 && slot < SlotCount(img, k); }

// The designation of a used slot, or -1.
int DesignationOf(const uint8_t* img, ListKind k, int i) {
  switch (k.kind) {
    case ElementKind::AnalogParam: return int(GetAnField(AnalogParamAt(img, i).flags, anflags::Designation));
    case ElementKind::Regulator: return int(GetField(*RegulatorConfigAt(img, i), regul::Designation));
    case ElementKind::PumpGroup: return int(GetField(*PumpGroupAt(img, i), pgroup::Designation));
    case ElementKind::Alarm: return int(alarmword::Get(AlarmAt(img, i).word, alarmword::Designation));
    case ElementKind::SensDp: return int(GetField(*SensDpAt(img, i), sensdp::Designation));
    case ElementKind::Actuator: {
      ImConfigRecord* rec = nullptr;
      // The const_cast is there because GetImRecords takes a writable image; the record is just
      // read here.
      if (!GetImRecords(const_cast<uint8_t*>(img), Ak(k), i, &rec, nullptr) || !rec) return -1;
      return int(GetField(*rec, im::Designation));
    }
    case ElementKind::Delta: return -1;
  }
  return -1;
}

// Counts the elements that already carry designation d, for comparison with the limit in UsedUp.
// Deltas have no designation and give 0.
int CountOfDesignation(const uint8_t* img, ListKind k, int d) {
  switch (k.kind) {
    case ElementKind::AnalogParam: return CountAnalogParamsOfKind(img, d);
    case ElementKind::Regulator: return CountRegulatorsOfKind(img, d);
    case ElementKind::PumpGroup: return CountPumpGroupsOfKind(img, d);
    case ElementKind::Alarm: return CountAlarmsOfKind(img, d);
    case ElementKind::SensDp: return CountSensDpOfKind(img, d);
    case ElementKind::Actuator: return CountImOfType(img, Ak(k), d);
    case ElementKind::Delta: return 0;
  }
  return 0;
}

// The analog designations that up to four parameters may share. The gaps, 6 to 8, 12, 13, 23 to
// 26, 33 and 34, and the numbers from 40 on may be used once.
bool AnalogAllowsFour(int d) {
  return (d >= 0 && d <= 5) || (d >= 9 && d <= 11) || (d >= 14 && d <= 22) || (d >= 27 && d <= 32) ||
         (d >= 35 && d <= 39);
}

// Tells whether n elements already fill the limit of designation d. Four analog parameters use up
// designation 3, but a single one uses up designation 6. Sensor designations 4 to 7 allow eight
// each, the others one.
bool UsedUp(ListKind k, int d, int n) {
  switch (k.kind) {
    case ElementKind::AnalogParam: return AnalogAllowsFour(d) ? n >= 4 : n >= 1;
    case ElementKind::Regulator:
    case ElementKind::PumpGroup:
    case ElementKind::Actuator: return n >= 4;
    case ElementKind::Alarm: return n >= 1;
    case ElementKind::SensDp: return (d >= 4 && d <= 7) ? n >= 8 : n >= 1;
    case ElementKind::Delta: return false;
  }
  return false;
}

void Name(char* field, size_t width, const std::string& text) { element::WriteName(field, width, text); }

// The links of other elements that name elements of kind k; false for the kinds that no
// link names.
bool LinkTargetOf(ListKind k, LinkTarget* target) {
  // When the result is false, target is left unset and must not be read.
  switch (k.kind) {
    case ElementKind::AnalogParam: *target = LinkTarget::AnalogParam; return true;
    case ElementKind::Regulator: *target = LinkTarget::Regulator; return true;
    case ElementKind::PumpGroup: *target = LinkTarget::PumpGroup; return true;
    default: return false;
  }
}

// Clears the pump together with the valves before and after it and their settings, so that the
// next pump in the slot does not take them over.
void ReleasePumpSlot(uint8_t* img, int p) {
  ClearPump(PumpRecordAt(img, p));
  ClearPumpValves(PumpValveBefore(img, p), PumpValveBeforeSettings(img, p));
  ClearPumpValves(PumpValveAfter(img, p), PumpValveAfterSettings(img, p));
}

}  // namespace

// The number of actuator slots is read with the image and the actuator kind; an invalid kind has
// none.
int SlotCount(const uint8_t* img, ListKind k) {
  switch (k.kind) {
    case ElementKind::AnalogParam: return kAnalogParamSlots;
    case ElementKind::Regulator: return kRegulatorSlots;
    case ElementKind::PumpGroup: return kPumpGroupSlots;
    case ElementKind::Alarm: return kAlarmSlots;
    case ElementKind::SensDp: return kSensDpSlots;
    case ElementKind::Delta: return kDeltaSlots;
    case ElementKind::Actuator: return ValidActuatorKind(k) ? ImSlotCount(img, Ak(k)) : 0;
  }
  return 0;
}

bool IsUsed(const uint8_t* img, ListKind k, int i) {
  // Slots out of range count as unused, so callers may pass any index.
  if (!InSlots(img, k, i)) return false;
  switch (k.kind) {
    case ElementKind::AnalogParam: return IsAnalogParamUsed(img, i);
    case ElementKind::Regulator: return IsRegulatorUsed(img, i);
    case ElementKind::PumpGroup: return IsPumpGroupUsed(img, i);
    case ElementKind::Alarm: return IsAlarmUsed(img, i);
    case ElementKind::SensDp: return IsSensDpUsed(img, i);
    case ElementKind::Delta: return IsDeltaUsed(img, i);
    case ElementKind::Actuator: return IsImUsed(img, i, Ak(k));
  }
  return false;
}

std::string DisplayName(const uint8_t* img, ListKind k, int i) {
  if (!InSlots(img, k, i)) return std::string();
  switch (k.kind) {
    case ElementKind::AnalogParam: return GetAnalogParamName(img, i, true);
    case ElementKind::Regulator: return GetRegulatorName(img, i, true);
    case ElementKind::PumpGroup: return GetPumpGroupName(img, i, true);
    case ElementKind::Alarm: return GetAlarmName(i, img);
    case ElementKind::SensDp: return GetSensDpName(img, i);
    case ElementKind::Delta: return GetDeltaName(img, i);
    case ElementKind::Actuator: return GetImName(img, i, Ak(k));
  }
  return std::string();
}

// Calls just the kind's own clear function. Links from other elements and the pumps of a group are
// left to ReleaseAll and DeleteElement.
void Release(uint8_t* img, ListKind k, int i) {
  if (!InSlots(img, k, i)) return;
  switch (k.kind) {
    case ElementKind::AnalogParam: ClearAnalogParam(img, i); break;
    case ElementKind::Regulator: ClearRegulator(img, i); break;
    case ElementKind::PumpGroup: ClearPumpGroup(img, i); break;
    case ElementKind::Alarm: ClearAlarm(img, i); break;
    case ElementKind::SensDp: ClearSensDp(img, i); break;
    case ElementKind::Delta: ClearDelta(img, i); break;
    case ElementKind::Actuator: ClearIm(img, i, Ak(k)); break;
  }
}

void ReleaseAll(uint8_t* img, ListKind k) {
  const int n = SlotCount(img, k);
  for (int i = 0; i < n; ++i) Release(img, k, i);
  // Pumps have an array of their own. With all groups gone no pump has an owner, so every pump
  // slot is cleared whatever its record says.
  if (k.kind == ElementKind::PumpGroup)
    for (int p = 0; p < kPumpSlots; ++p) ReleasePumpSlot(img, p);
  // No link may name a released slot: the next element added there would inherit it.
  LinkTarget target;
  if (LinkTargetOf(k, &target)) ClearAllLinksTo(img, target);
}

// AddElement relies on this and FirstFree agreeing on what is free. For analog parameters both go
// by use 4, so a change to one needs the same change in the other.
int CountFree(const uint8_t* img, ListKind k) {
  switch (k.kind) {
    case ElementKind::AnalogParam: return CountAnalogParamsOfUse4(img);
    case ElementKind::Regulator: return CountFreeRegulators(img);
    case ElementKind::PumpGroup: return CountFreePumpGroups(img);
    case ElementKind::Alarm: return CountFreeAlarms(img);
    case ElementKind::SensDp: return CountFreeSensDp(img);
    case ElementKind::Delta: return CountFreeDeltas(img);
    case ElementKind::Actuator: return ValidActuatorKind(k) ? CountFreeIm(img, Ak(k)) : 0;
  }
  return 0;
}

// Gives -1 when nothing is free, which InSlots then rejects in AddElement.
int FirstFree(const uint8_t* img, ListKind k) {
  switch (k.kind) {
    case ElementKind::AnalogParam: return FirstAnalogParamOfUse4(img);
    case ElementKind::Regulator: return FirstFreeRegulator(img);
    case ElementKind::PumpGroup: return FirstFreePumpGroup(img);
    case ElementKind::Alarm: return FirstFreeAlarm(img);
    case ElementKind::SensDp: return FirstFreeSensDp(img);
    case ElementKind::Delta:
      for (int i = 0; i < kDeltaSlots; ++i)
        if (!IsDeltaUsed(img, i)) return i;
      return -1;
    case ElementKind::Actuator: return ValidActuatorKind(k) ? FirstFreeIm(img, Ak(k)) : -1;
  }
  return -1;
}

// Deltas have no designation table. With a count of 0, DesignationText gives an empty string for
// them and OfferedDesignations an empty vector.
int DesignationCount(ListKind k) {
  switch (k.kind) {
    case ElementKind::AnalogParam: return int(AnParamDesignations.size());
    case ElementKind::Regulator: return int(RegulDesignations.size());
    case ElementKind::PumpGroup: return int(NasosGroupDesignations.size());
    case ElementKind::Alarm: return int(AlarmDesignations.size());
    case ElementKind::SensDp: return int(SensDpDesignations.size());
    case ElementKind::Actuator: return ValidActuatorKind(k) ? int(ImDesignations(Ak(k)).size()) : 0;
    case ElementKind::Delta: return 0;
  }
  return 0;
}

std::string DesignationText(ListKind k, int d) {
  // Stored designations can exceed the table, so the range is tested here and the lookups below
  // can index directly.
  if (d < 0 || d >= DesignationCount(k)) return std::string();
  switch (k.kind) {
    case ElementKind::AnalogParam: return std::string(AnParamDesignations[d]);
    case ElementKind::Regulator: return std::string(RegulDesignations[d]);
    case ElementKind::PumpGroup: return std::string(NasosGroupDesignations[d]);
    case ElementKind::Alarm: return std::string(AlarmDesignations[d]);
    case ElementKind::SensDp: return std::string(SensDpDesignations[d]);
    case ElementKind::Actuator: return std::string(ImDesignations(Ak(k))[d]);
    case ElementKind::Delta: return std::string();
  }
  return std::string();
}

// Starts with everything offered and strikes out what is used up. Walking the used slots is
// enough, because a designation that no element carries cannot have reached its limit. Four
// regulators with designation 2 make offered[2] false; with three it stays true.
std::vector<bool> OfferedDesignations(const uint8_t* img, ListKind k) {
  const int count = DesignationCount(k);
  std::vector<bool> offered(count, true);
  const int slots = SlotCount(img, k);
  for (int i = 0; i < slots; ++i) {
    if (!IsUsed(img, k, i)) continue;
    const int d = DesignationOf(img, k, i);
    // The value comes from the image and may lie outside the table. Skipping it keeps the index
    // into offered within bounds.
    if (d < 0 || d >= count) continue;
    if (UsedUp(k, d, CountOfDesignation(img, k, d))) offered[d] = false;
  }
  return offered;
}

const char* NoFreeSlotText(ListKind k) {
  switch (k.kind) {
    case ElementKind::AnalogParam: return "В системе отсутствуют свободные аналоговые параметры!";
    case ElementKind::Regulator: return "В системе отсутствуют свободные регуляторы!";
    case ElementKind::PumpGroup: return "В системе отсутствуют свободные насосные группы!";
    case ElementKind::Alarm: return "В системе отсутствуют свободные сигнализации!";
    case ElementKind::SensDp: return "В системе отсутствуют свободные двухпоз. датчики!";
    case ElementKind::Delta: return "В системе отсутствуют свободные дельты!";
    case ElementKind::Actuator: return "В системе отсутствуют свободные исп. механизмы!";
  }
  return "";
}

const char* AddFailedText(ListKind k) {
  switch (k.kind) {
    case ElementKind::AnalogParam: return "Ошибка выполнения AddNewAnalogParam";
    case ElementKind::Regulator: return "Ошибка выполнения AddNewRegul";
    case ElementKind::PumpGroup: return "Ошибка выполнения AddNewNasosGroup";
    case ElementKind::Alarm: return "Ошибка выполнения AddNewAlarm";
    case ElementKind::SensDp: return "Ошибка выполнения AddNewSensDp";
    case ElementKind::Delta: return "Ошибка выполнения AddNewDelta";
    case ElementKind::Actuator: return "Ошибка выполнения AddNewIm";
  }
  return "";
}

const char* DeleteAllQuestion(ListKind k) {
  switch (k.kind) {
    case ElementKind::AnalogParam: return "Удалить все аналоговые параметры?";
    case ElementKind::Regulator: return "Удалить все регуляторы?";
    case ElementKind::PumpGroup: return "Удалить все насосные группы?";
    case ElementKind::Alarm: return "Удалить все сигнализации?";
    case ElementKind::SensDp: return "Удалить все двухпоз. датчики?";
    case ElementKind::Delta: return "Удалить все дельты?";
    case ElementKind::Actuator: return "Удалить все ИМ?";
  }
  return "";
}

// Gives null for analog parameters, so the caller has to test the result before using it as text.
const char* DeleteQuestion(ListKind k) {
  switch (k.kind) {
    case ElementKind::AnalogParam: return nullptr;
    case ElementKind::Regulator: return "Удалить регулятор?";
    case ElementKind::PumpGroup: return "Удалить насосную группу?";
    case ElementKind::Alarm: return "Удалить сигнализацию?";
    case ElementKind::SensDp: return "Удалить двухпоз. датчик?";
    case ElementKind::Delta: return "Удалить дельту?";
    case ElementKind::Actuator: return "Удалить исп. механизм?";
  }
  return nullptr;
}

// Returns the new element's slot, or -1 when nothing was added. d is a designation index, except
// for deltas, where it is the slot itself. calcKind matters just for analog parameters. Without an
// image it fails silently; the checks that follow tell the user why.
int AddElement(uint8_t* img, ListKind k, int d, int calcKind, platform::Window* parent) {
  if (!img) return -1;
  if (CountFree(img, k) == 0) {
    element::ShowInfo(parent, NoFreeSlotText(k));
    return -1;
  }
  // A delta is chosen by its place and not by the first gap: d = 1 asks for the second slot and
  // fails if that is already used.
  const int i = k.kind == ElementKind::Delta ? d : FirstFree(img, k);
  if (!InSlots(img, k, i) || (k.kind == ElementKind::Delta && IsDeltaUsed(img, i))) {
    element::ShowInfo(parent, AddFailedText(k));
    return -1;
  }
  if (k.kind != ElementKind::Delta && (d < 0 || d >= DesignationCount(k))) {
    element::ShowInfo(parent, AddFailedText(k));
    return -1;
  }
  switch (k.kind) {
    case ElementKind::AnalogParam: {
      // The value indexes UnitsByKind below, so one outside 0 to 3 falls back to 0.
      if (calcKind < 0 || calcKind > 3) calcKind = 0;
      ClearAnalogParam(img, i);
      AnalogParamRecord& r = AnalogParamAt(img, i);
      uint32_t flags = r.flags;
      // The count is taken before the new slot is marked used, so ordinals start from 0: with
      // three parameters in use the new one gets 3.
      flags = WithAnField(flags, anflags::Ordinal, uint32_t(CountUsedAnalogParams(img)));
      flags = WithAnField(flags, anflags::Kind, uint32_t(calcKind));
      flags = WithAnField(flags, anflags::Designation, uint32_t(d));
      r.flags = flags;
      Name(r.name, sizeof r.name, DesignationText(k, d));
      Name(r.units, sizeof r.units, std::string(UnitsByKind[calcKind]));
      // For kind 2 the measure word stays as ClearAnalogParam left it.
      if (calcKind != 2) {
        uint32_t m = r.measure;
        m = WithAnField(m, anmeasure::Method, 2);
        m &= ~(1u << 4);
        m = WithAnField(m, anmeasure::ModuleKind, 0);
        m = WithAnField(m, anmeasure::Link1, 255);
        m = WithAnField(m, anmeasure::Link2, 255);
        m = WithAnField(m, anmeasure::AddedMarks, 0x1F);
        r.measure = m;
      }
      // The slot is marked used last, when its record is complete.
      SetBit(img + kAnalogUseByte, unsigned(i), 0);
      return i;
    }
    case ElementKind::Regulator: {
      ClearRegulator(img, i);
      uint8_t allowed[16] = {};
      GetAllowedProcedureTypes(allowed, sizeof allowed, d, img);
      int p = -1;
      // Takes the lowest procedure type allowed for the designation: if just types 2 and 5 are
      // allowed, p becomes 2.
      for (int t = 0; t < 16 && p < 0; ++t)
        if (allowed[t]) p = t;
      // With no allowed type the regulator cannot exist. The slot has been cleared by now but not
      // marked used.
      if (p < 0) {
        element::ShowInfo(parent, "Невозможно добавить регулятор. Ошибка выполнения AddNewRegul!");
        return -1;
      }
      RegulatorConfigRecord& r = *RegulatorConfigAt(img, i);
      SetField(r, regul::Ordinal, uint32_t(CountUsedRegulators(img)));
      SetField(r, regul::ProcedureType, uint32_t(p));
      SetField(r, regul::Designation, uint32_t(d));
      Name(r.name, sizeof r.name, DesignationText(k, d));
      SetField(r, regul::Number, 0);
      SetBit(img + kRegulatorUseByte, unsigned(i), 0);
      return i;
    }
    case ElementKind::PumpGroup: {
      // A group needs at least one pump, so this is tested before its descriptor is touched.
      if (CountFreePumps(img) < 1) {
        element::ShowInfo(parent, "Нет свободных насосов!");
        return -1;
      }
      // The slot the group has once the groups are packed: packing keeps the order.
      int groupTo[kPumpGroupSlots];
      PackedGroupSlots(img, groupTo);
      int packedSlot = 0;
      // Counts the groups before slot i that survive packing. If i is 2 and group 1 is dropped by
      // packing, groupTo holds 0 and -1 for the first two, and the new group is reported as slot
      // 1.
      for (int g = 0; g < i; ++g) packedSlot += groupTo[g] >= 0;
      PumpGroupDescriptor& desc = *PumpGroupAt(img, i);
      uint32_t first = 0;
      // The new group's pumps start after those counted in the descriptors: groups of 2 and 1
      // pumps give a first pump of 3.
      for (int g = 0; g < kPumpGroupSlots; ++g) first += GetField(*PumpGroupAt(img, g), pgroup::PumpCount);
      SetField(desc, pgroup::Designation, uint32_t(d));
      SetField(desc, pgroup::FirstPump, first);
      SetField(desc, pgroup::GroupIndex, uint32_t(i));
      Name(desc.name, sizeof desc.name, DesignationText(k, d));
      // The group is filled in and marked used before AddNasos, which is given its slot to add the
      // first pump to.
      SetBit(img + kPumpGroupUseByte, unsigned(i), 0);
      if (!AddNasos(img, i, parent)) {
        // Without its first pump the group is not created.
        ClearPumpGroup(img, i);
        return -1;
      }
      // The packed slot is returned and not i, so the caller finds the group at the place it has
      // after packing.
      return packedSlot;
    }
    case ElementKind::Alarm: {
      ClearAlarm(img, i);
      AlarmRecord& r = AlarmAt(img, i);
      r.word = alarmword::With(r.word, alarmword::Designation, uint32_t(d));
      Name(r.name, sizeof r.name, DesignationText(k, d));
      SetBit(img + kAlarmUseByte, unsigned(i), 0);
      return i;
    }
    case ElementKind::SensDp: {
      ClearSensDp(img, i);
      SensDpRecord& r = *SensDpAt(img, i);
      SetField(r, sensdp::Ordinal, uint32_t(CountUsedSensDp(img)));
      SetField(r, sensdp::Designation, uint32_t(d));
      // The first two designations start with reaction 2; the others keep what ClearSensDp left.
      if (d == 0 || d == 1) SetField(r, sensdp::Reaction, 2);
      Name(r.name, sizeof r.name, DesignationText(k, d));
      SetBit(img + kSensDpUseByte, unsigned(i), 0);
      return i;
    }
    case ElementKind::Delta: {
      ClearDelta(img, i);
      DeltaRecord& r = DeltaAt(img, i);
      // Deltas have no bitmap, so this bit in the record is what marks the slot used. The cast is
      // needed because the OR is done in int.
      r.params = static_cast<uint16_t>(r.params | kDeltaUsedBit);
      // Names count from 1 while slots count from 0: slot 0 becomes "N1".
      Name(r.name, sizeof r.name, "N" + std::to_string(i + 1));
      return i;
    }
    case ElementKind::Actuator: {
      ClearIm(img, i, Ak(k));
      ImConfigRecord* r = nullptr;
      if (!GetImRecords(img, Ak(k), i, &r, nullptr) || !r) {
        element::ShowInfo(parent, AddFailedText(k));
        return -1;
      }
      SetField(*r, im::Ordinal, uint32_t(CountUsedIm(img, Ak(k))));
      SetField(*r, im::Designation, uint32_t(d));
      SetField(*r, im::Number, 0);
      if (uint8_t* bits = GetImUseBitmapByte(img, Ak(k))) SetBit(bits, unsigned(i), 0);
      // The name is asked for last, when the designation, the number and the use bit that it may
      // depend on are stored.
      Name(r->name, sizeof r->name, GetImName(img, i, Ak(k)));
      return i;
    }
  }
  return -1;
}

// An invalid slot or a missing image is ignored without a message. Asking the user beforehand is
// up to the caller.
void DeleteElement(uint8_t* img, ListKind k, int slot) {
  if (!img || !InSlots(img, k, slot)) return;
  switch (k.kind) {
    case ElementKind::AnalogParam:
      // Links are removed along with the parameter; otherwise the next one added in this slot
      // would inherit them.
      ClearLinksTo(img, LinkTarget::AnalogParam, slot);
      ClearAnalogParam(img, slot);
      break;
    case ElementKind::Regulator:
      ClearLinksTo(img, LinkTarget::Regulator, slot);
      InitRegulatorRecords(RegulatorSettingsAt(img, slot), RegulatorConfigAt(img, slot));
      break;
    case ElementKind::PumpGroup:
      // The pumps are found by their owner: the descriptor's first slot and count may
      // name slots past the arrays.
      for (int p = 0; p < kPumpSlots; ++p)
        if (GetField(*PumpRecordAt(img, p), pump::OwnerGroup) == uint32_t(slot)) ReleasePumpSlot(img, p);
      ClearPumpGroup(img, slot);
      // Packing closes the gap, so slot numbers above the deleted one change: after group 1 is
      // deleted, group 2 becomes group 1. Slots that a caller noted earlier are no longer valid.
      // It has to follow the two clearing steps, which use the old numbers.
      PackPumpGroups(img);  // the sensors' links to groups follow
      break;
    default:
      // Alarms, sensors, deltas and actuators need nothing beyond their own clear function, since
      // LinkTargetOf names no links to them.
      Release(img, k, slot);
      break;
  }
}

}  // namespace listmodel
