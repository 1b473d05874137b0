#pragma once
// Actuator records of the configuration image: the 36-byte record and the 20-byte
// settings record shared by the stand-alone actuators (valve, fan, ГТК/ТКЖ) and the
// valves before and after the pumps; the kinds, their designations, clearing and names.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "device/config_image.h"
#include "device/record_bits.h"
#include "common/helpers.h"

constexpr size_t kImConfigOffset = 12752;
constexpr size_t kImSettingsOffset = 5696;
// Entries of the two arrays.
constexpr int kImEntryFan = 0;
constexpr int kImEntryGtk = 1;
constexpr int kImEntryValve = 2;
constexpr int kImEntryValveBefore = 3;   // + pump slot
constexpr int kImEntryValveAfter = 15;   // + pump slot

// Kind of a stand-alone actuator. Other values have no slots.
enum class ActuatorKind : int { Valve = 0, Fan = 1, GtkTkzh = 2 };

#pragma pack(push, 1)
struct ImConfigRecord {
  uint32_t w[7];
  char name[8];
};

struct ImSettingsRecord {
  struct Season {
    float setpoint;
    float dead_zone;
  };
  Season season[2];           // 0 winter, 1 summer
  uint16_t full_travel_time;  // tenths of a second
  uint16_t squeeze_time;      // tenths of a second
};
#pragma pack(pop)

static_assert(sizeof(ImConfigRecord) == 36);
static_assert(offsetof(ImConfigRecord, name) == 28);
static_assert(sizeof(ImSettingsRecord) == 20);
static_assert(offsetof(ImSettingsRecord, season) == 0);
static_assert(offsetof(ImSettingsRecord, full_travel_time) == 16);
static_assert(offsetof(ImSettingsRecord, squeeze_time) == 18);
static_assert(offsetof(ConfigImage, constFlash.imConfig) == kImConfigOffset);
static_assert(offsetof(ConfigImage, config.imSettings) == kImSettingsOffset);
static_assert(sizeof(ConstFlashArea::imConfig[0]) == sizeof(ImConfigRecord));
static_assert(sizeof(ConfigArea::imSettings[0]) == sizeof(ImSettingsRecord));
static_assert(kImConfigOffset + kImSlots * sizeof(ImConfigRecord) == 13724);
static_assert(kImSettingsOffset + kImSlots * sizeof(ImSettingsRecord) == 6236);
static_assert(kImConfigOffset + kImEntryValveBefore * sizeof(ImConfigRecord) == 12860);
static_assert(kImConfigOffset + kImEntryValveAfter * sizeof(ImConfigRecord) == 13292);
static_assert(kImSettingsOffset + kImEntryValveBefore * sizeof(ImSettingsRecord) == 5756);
static_assert(kImSettingsOffset + kImEntryValveAfter * sizeof(ImSettingsRecord) == 5996);

// Fields of ImConfigRecord.
namespace im {
constexpr BitField OpenInput{0, 0, 6};
constexpr BitField CloseInput{0, 6, 6};
constexpr BitField OpenOutput{0, 12, 6};
constexpr BitField CloseOutput{0, 18, 6};
constexpr BitField Channel0_24{0, 24, 6};
constexpr BitField InputContactType{0, 30, 1};
constexpr BitField Law{1, 0, 5};
constexpr BitField Designation{1, 5, 5};
constexpr BitField RegParam{1, 10, 7};
constexpr BitField Param1_17{1, 17, 7};
constexpr BitField Ordinal{1, 24, 7};
constexpr BitField Module{2, 0, 4};
constexpr BitField Number{2, 4, 4};
constexpr BitField AlarmInput{2, 8, 6};
constexpr BitField RunningInput{2, 14, 6};
constexpr BitField StartOutput{2, 20, 6};
constexpr BitField AlarmResetOutput{2, 26, 6};
constexpr BitField ManualInput{3, 0, 6};
constexpr BitField StopInput{3, 6, 6};
constexpr BitField Unused3_12{3, 12, 5};
constexpr BitField PositionAtAo{3, 17, 3};
constexpr BitField FirstPosition{3, 20, 3};
constexpr BitField StartSignal{3, 23, 1};
constexpr BitField PositionParam{3, 25, 7};
constexpr BitField Param4_0{4, 0, 7};
constexpr BitField Channel4_10{4, 10, 6};
constexpr BitField DpInput{4, 16, 6};
constexpr BitField StartOnPowerUp{4, 29, 1};
constexpr BitField ManualAllowed{5, 10, 1};
constexpr BitField OffInSummer{5, 26, 1};
constexpr BitField OffInWinter{5, 27, 1};
}  // namespace im

// Designations of each stand-alone kind; their count is the kind's limit (none).
inline constexpr std::array<std::string_view, 6> ImValveDesignations = {"ЗPптc", "ЗPотc", "Здэ1",
                                                                        "Здэ2",  "Здэ3",  "Здэ4"};
inline constexpr std::array<std::string_view, 4> ImFanDesignations = {"ВВД1", "ВВД2", "ВД1", "ВД2"};
inline constexpr std::array<std::string_view, 2> ImGtkDesignations = {"ГТК", "ТКЖ"};

// The designation list of a kind; empty for a kind without slots.
std::span<const std::string_view> ImDesignations(ActuatorKind kind);

// Records of entry 0-26 of the two arrays.
ImConfigRecord* ImConfigAt(uint8_t* image, int entry);
const ImConfigRecord* ImConfigAt(const uint8_t* image, int entry);
ImSettingsRecord* ImSettingsAt(uint8_t* image, int entry);
const ImSettingsRecord* ImSettingsAt(const uint8_t* image, int entry);

int ImSlotCount(const uint8_t* image, ActuatorKind kind);
int ImTypeLimit(ActuatorKind kind);
// False only for an existing free slot.
bool IsImUsed(const uint8_t* image, int i, ActuatorKind kind);
int CountFreeIm(const uint8_t* image, ActuatorKind kind);
int FirstFreeIm(const uint8_t* image, ActuatorKind kind);
int CountUsedIm(const uint8_t* image, ActuatorKind kind);
int CountImOfType(const uint8_t* image, ActuatorKind kind, int designation);
// Rows "1" .. "<used slots of the kind>", value = row index.
ComboRows FillImNumberCombo(const uint8_t* image, ActuatorKind kind);
// 1 and both records of an existing slot; 0 and null pointers otherwise.
int GetImRecords(uint8_t* image, ActuatorKind kind, int i, ImConfigRecord** record,
                 ImSettingsRecord** settings);
void ClearIm(uint8_t* image, int i, ActuatorKind kind);
uint8_t* GetImUseBitmapByte(uint8_t* image, ActuatorKind kind);
std::string GetImName(const uint8_t* image, int i, ActuatorKind kind);
