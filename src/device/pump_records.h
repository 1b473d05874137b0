#pragma once
// Pump group and pump records of the configuration image: the group descriptor and
// settings, the pump record and the pump valve pairs; names, allocation of pumps to
// groups, packing and validation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/actuator_records.h"
#include "device/record_bits.h"
#include "device/regulator_records.h"
#include "common/helpers.h"

namespace platform {
class Window;
}

constexpr int kMaxPumpsPerGroup = 7;  // the pump count is 3 bits wide
constexpr size_t kPumpGroupSettingsOffset = 7008;
constexpr size_t kPumpRecordOffset = 13724;
constexpr size_t kPumpGroupDescriptorOffset = 14884;
constexpr size_t kValveBeforeUseBitsOffset = 2279;
constexpr size_t kValveAfterUseBitsOffset = 2281;
constexpr size_t kPumpGroupUseBitsOffset = 2283;
constexpr size_t kPumpUseBitsOffset = 2285;
constexpr uint32_t kPumpGroupDesignationNone = 6;
constexpr uint32_t kPumpOwnerNone = 12;      // owning group of a free pump slot
constexpr uint32_t kPumpValveLinkNone = 12;  // no valve

#pragma pack(push, 1)
struct PumpGroupDescriptor {
  char name[8];
  uint32_t w[2];  // word A, word B
};

struct PumpGroupSettings {
  struct Deltas {
    float low;
    float high;
  };
  struct Season {
    float setpoint;
    float dead_zone;
  };
  uint16_t resource_hours;
  uint8_t delay_main_pump;      // seconds
  uint8_t delay_add_pump;       // seconds
  uint8_t delay_add_group;      // seconds
  uint8_t alarm_reset_hours;
  uint8_t delay_pressure;       // seconds
  uint8_t avr_time;             // seconds
  Deltas deltas[2];             // 0 winter, 1 summer
  uint16_t times[8];            // tenths of a second, read by the law
  float tuning[2][3];           // laws 8 and 13: gain, differential, threshold per season
  Season season[2];
  uint16_t full_travel_time;    // tenths of a second
  uint16_t filter_time;         // tenths of a second
};

struct PumpRecord {
  uint32_t w[7];
};
#pragma pack(pop)

static_assert(sizeof(PumpGroupDescriptor) == 16);
static_assert(offsetof(PumpGroupDescriptor, w) == 8);
static_assert(sizeof(PumpGroupSettings) == 84);
static_assert(offsetof(PumpGroupSettings, delay_main_pump) == 2);
static_assert(offsetof(PumpGroupSettings, avr_time) == 7);
static_assert(offsetof(PumpGroupSettings, deltas) == 8);
static_assert(offsetof(PumpGroupSettings, times) == 24);
static_assert(offsetof(PumpGroupSettings, tuning) == 40);
static_assert(offsetof(PumpGroupSettings, season) == 64);
static_assert(offsetof(PumpGroupSettings, full_travel_time) == 80);
static_assert(offsetof(PumpGroupSettings, filter_time) == 82);
static_assert(sizeof(PumpRecord) == 28);
static_assert(offsetof(ConfigImage, config.pumpGroupSettings) == kPumpGroupSettingsOffset);
static_assert(offsetof(ConfigImage, constFlash.pumps) == kPumpRecordOffset);
static_assert(offsetof(ConfigImage, constFlash.pumpGroupDescriptors) == kPumpGroupDescriptorOffset);
static_assert(offsetof(ConfigImage, config.useBitmap.valvesBefore) == kValveBeforeUseBitsOffset);
static_assert(offsetof(ConfigImage, config.useBitmap.valvesAfter) == kValveAfterUseBitsOffset);
static_assert(offsetof(ConfigImage, config.useBitmap.pumpGroups) == kPumpGroupUseBitsOffset);
static_assert(offsetof(ConfigImage, config.useBitmap.pumps) == kPumpUseBitsOffset);
static_assert(sizeof(ConfigArea::pumpGroupSettings[0]) == sizeof(PumpGroupSettings));
static_assert(sizeof(ConstFlashArea::pumps[0]) == sizeof(PumpRecord));
static_assert(sizeof(ConstFlashArea::pumpGroupDescriptors[0]) == sizeof(PumpGroupDescriptor));
static_assert(kPumpGroupSettingsOffset + kPumpGroupSlots * sizeof(PumpGroupSettings) == 8016);
static_assert(kPumpRecordOffset + kPumpSlots * sizeof(PumpRecord) == 14060);
static_assert(kPumpGroupDescriptorOffset + kPumpGroupSlots * sizeof(PumpGroupDescriptor) == 15076);

// Fields of PumpGroupDescriptor: w[0] is word A, w[1] word B.
namespace pgroup {
constexpr BitField Designation{0, 0, 5};
constexpr BitField GroupIndex{0, 5, 5};
constexpr BitField FirstPump{0, 10, 5};
constexpr BitField Law{0, 15, 5};
constexpr BitField EmergencyStop{0, 20, 1};
constexpr BitField AlwaysRunning{0, 21, 1};
constexpr BitField OnOffSource{0, 22, 2};
constexpr BitField AggregateType{0, 24, 1};
constexpr BitField PumpCount{0, 25, 3};
constexpr BitField PositionAtAo{0, 28, 2};
constexpr BitField InitialState{0, 30, 2};
constexpr BitField InverseLogic{1, 0, 1};
constexpr BitField RegParam{1, 1, 7};
constexpr BitField AddParam{1, 8, 7};
constexpr BitField Number{1, 15, 3};
constexpr BitField OffInSummer{1, 18, 1};
constexpr BitField OffInWinter{1, 19, 1};
constexpr BitField MainPumpOff{1, 20, 1};
constexpr BitField Column{1, 21, 3};
}  // namespace pgroup

// Fields of PumpRecord (the first 28 bytes of a pump valve's record share them).
namespace pump {
constexpr BitField Channel0_0{0, 0, 6};
constexpr BitField Channel0_6{0, 6, 6};
constexpr BitField OutputMore{0, 12, 6};
constexpr BitField OutputLess{0, 18, 6};
constexpr BitField Role{0, 24, 6};
constexpr BitField InputContactType{0, 30, 1};
constexpr BitField InverseLogic{0, 31, 1};
constexpr BitField Law{1, 0, 5};
constexpr BitField Designation{1, 5, 5};
constexpr BitField DdP{1, 10, 7};
constexpr BitField Param1_17{1, 17, 7};
constexpr BitField Unused1_24{1, 24, 7};
constexpr BitField Module{2, 0, 4};
constexpr BitField Unused2_4{2, 4, 4};
constexpr BitField AlarmInput{2, 8, 6};
constexpr BitField RunningInput{2, 14, 6};
constexpr BitField OnOffOutput{2, 20, 6};
constexpr BitField AlarmResetOutput{2, 26, 6};
constexpr BitField RemoteInput{3, 0, 6};
constexpr BitField StopInput{3, 6, 6};
constexpr BitField Unused3_12{3, 12, 5};
constexpr BitField Unused3_23{3, 23, 1};
constexpr BitField OwnRegulation{3, 24, 1};
constexpr BitField DpAnalog{3, 25, 7};
constexpr BitField Param4_0{4, 0, 7};
constexpr BitField Channel4_10{4, 10, 6};
constexpr BitField ValveBefore{5, 0, 5};
constexpr BitField ValveAfter{5, 5, 5};
constexpr BitField ManualAllowed{5, 10, 1};
constexpr BitField OwnerGroup{5, 11, 5};
constexpr BitField OffInSummer{5, 26, 1};
constexpr BitField OffInWinter{5, 27, 1};
constexpr BitField Channel6_0{6, 0, 6};
constexpr BitField Channel6_6{6, 6, 6};
}  // namespace pump

inline constexpr std::array<std::string_view, 6> NasosGroupDesignations = {"Мхв", "Мсо", "Мпод",
                                                                           "Мтс", "Мгв", "Мдр"};

PumpGroupDescriptor* PumpGroupAt(uint8_t* image, int g);
const PumpGroupDescriptor* PumpGroupAt(const uint8_t* image, int g);
PumpGroupSettings* PumpGroupSettingsAt(uint8_t* image, int g);
PumpRecord* PumpRecordAt(uint8_t* image, int p);
const PumpRecord* PumpRecordAt(const uint8_t* image, int p);
// The valve pair before / after pump slot p.
ImConfigRecord* PumpValveBefore(uint8_t* image, int p);
ImSettingsRecord* PumpValveBeforeSettings(uint8_t* image, int p);
ImConfigRecord* PumpValveAfter(uint8_t* image, int p);
ImSettingsRecord* PumpValveAfterSettings(uint8_t* image, int p);

// Valve links of a pump: a pump slot 0-11, or 12 (none).
inline uint32_t PumpValveLinkBefore(const PumpRecord& r) { return GetField(r, pump::ValveBefore); }
inline uint32_t PumpValveLinkAfter(const PumpRecord& r) { return GetField(r, pump::ValveAfter); }

bool IsPumpGroupUsed(const uint8_t* image, int g);
int CountFreePumpGroups(const uint8_t* image);
int FirstFreePumpGroup(const uint8_t* image);
int CountUsedPumpGroups(const uint8_t* image);
int CountPumpGroupsOfKind(const uint8_t* image, int designation);
void InitPumpGroupDescriptor(PumpGroupDescriptor* descriptor);
void ClearPumpGroup(uint8_t* image, int g);
std::string GetPumpGroupName(const uint8_t* image, int g, bool withKind);

bool IsPumpUsed(const uint8_t* image, int p);
int CountFreePumps(const uint8_t* image);
int FirstFreePump(const uint8_t* image);
int CountUsedPumps(const uint8_t* image);
// Writes the pump defaults into the first 28 bytes of record.
void InitPumpRecordDefaults(void* record);
void ClearPump(PumpRecord* record);
void ClearPumpValves(ImConfigRecord* valve, ImSettingsRecord* settings);
// Name of a used pump: "<group name with kind>, насос <position in the group>".
std::string GetPumpName(const uint8_t* image, int p);

void ClampAnalogParamLinks(const uint8_t* image, PumpRecord* record);

// Adds a pump to group g and packs the pump arrays; 1 on success. Refusals are shown
// (owned by parent, the main window when none is given) and leave the image unchanged.
int AddNasos(uint8_t* image, int g, platform::Window* parent);
int AddNasos(uint8_t* image, int g);
// Closes up the used groups and their pumps at the front of the arrays; 1.
int PackPumpGroups(uint8_t* image);
// The slot packing gives each group: used groups that a pump names close up in their
// order, the others (free, or used with no pump naming them) get -1. groupTo has 12
// entries.
void PackedGroupSlots(const uint8_t* image, int* groupTo);
// True when packing would move or drop a used group (a free slot before a used one).
bool PumpGroupsHaveGap(const uint8_t* image);

// With parent: the first problem is shown and the result is 0. Without: repairs are made
// silently and the result is 1.
int ValidatePumpGroups(uint8_t* image, platform::Window* parent);
int ValidatePumpGroup(uint8_t* image, int g, platform::Window* parent);
int ValidatePump(uint8_t* image, int p, platform::Window* parent);
