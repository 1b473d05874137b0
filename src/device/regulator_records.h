#pragma once
// Regulator records of the configuration image: the 36-byte configuration record, the
// 76-byte settings record and the 32-byte ratio table; their names, clearing, counting,
// ratio-table allocation and validation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/config_image.h"
#include "device/record_bits.h"
#include "common/helpers.h"

namespace platform {
class Window;
}

constexpr size_t kRegulatorSettingsOffset = 3872;
constexpr size_t kRatioTableOffset = 6240;
constexpr size_t kRegulatorConfigOffset = 11888;
constexpr size_t kRegulatorUseBitsOffset = 2268;
constexpr size_t kRegulatorCountByte = 8017;
constexpr int kRatioTableCount = 6;

// None values of regulator fields.
constexpr uint32_t kChannelNone = 36;
constexpr uint32_t kAnalogLinkNone = 0x7F;
constexpr uint32_t kRegulatorDesignationNone = 18;
constexpr uint32_t kRatioTableNone = 6;
constexpr uint32_t kRegulatorLinkNone = 0x3F;

#pragma pack(push, 1)
struct RegulatorConfigRecord {
  uint32_t w[7];
  char name[8];
};

struct RegulatorSettingsRecord {
  struct Season {
    float setpoint;
    float dead_zone;
  };
  uint16_t full_travel_time;  // tenths of a second
  uint16_t squeeze_time;
  uint16_t times[8];          // bytes 4-19, read by the procedure type
  Season season[2];           // 0 winter, 1 summer
  uint8_t tuning[24];         // bytes 36-59: floats or u16 by the procedure type
  float lower_bound;
  float upper_bound;
  uint16_t unused[2];
  uint16_t start_time;
  uint16_t travel_40_time;
};

struct RatioTable {
  struct Point {
    float argument;
    float value;
  };
  Point point[4];
};
#pragma pack(pop)

static_assert(sizeof(RegulatorConfigRecord) == 36);
static_assert(offsetof(RegulatorConfigRecord, name) == 28);
static_assert(sizeof(RegulatorSettingsRecord) == 76);
static_assert(offsetof(RegulatorSettingsRecord, squeeze_time) == 2);
static_assert(offsetof(RegulatorSettingsRecord, times) == 4);
static_assert(offsetof(RegulatorSettingsRecord, season) == 20);
static_assert(offsetof(RegulatorSettingsRecord, tuning) == 36);
static_assert(offsetof(RegulatorSettingsRecord, lower_bound) == 60);
static_assert(offsetof(RegulatorSettingsRecord, upper_bound) == 64);
static_assert(offsetof(RegulatorSettingsRecord, unused) == 68);
static_assert(offsetof(RegulatorSettingsRecord, start_time) == 72);
static_assert(offsetof(RegulatorSettingsRecord, travel_40_time) == 74);
static_assert(sizeof(RatioTable) == 32);
static_assert(offsetof(ConfigImage, config.regulatorSettings) == kRegulatorSettingsOffset);
static_assert(offsetof(ConfigImage, config.ratioTables) == kRatioTableOffset);
static_assert(offsetof(ConfigImage, constFlash.regulatorConfig) == kRegulatorConfigOffset);
static_assert(offsetof(ConfigImage, config.useBitmap.regulators) == kRegulatorUseBitsOffset);
static_assert(offsetof(ConfigImage, config.counts.regulators) == kRegulatorCountByte);
static_assert(sizeof(ConfigArea::regulatorSettings[0]) == sizeof(RegulatorSettingsRecord));
static_assert(sizeof(ConstFlashArea::regulatorConfig[0]) == sizeof(RegulatorConfigRecord));
static_assert(sizeof(ConfigArea::ratioTables[0]) == sizeof(RatioTable));
static_assert(kRegulatorSettingsOffset + kRegulatorSlots * sizeof(RegulatorSettingsRecord) == 5696);
static_assert(kRatioTableOffset + kRatioTableCount * sizeof(RatioTable) == 6432);
static_assert(kRegulatorConfigOffset + kRegulatorSlots * sizeof(RegulatorConfigRecord) == 12752);

// Byte offsets inside the settings record of the values read by procedure type; s is the
// season (0 winter, 1 summer).
constexpr size_t RegSettingsTime(int k) { return 4 + 2 * k; }              // types 7, 12: t1..t4
constexpr size_t RegSettingsAirTime(int s) { return 4 + 8 * s; }           // types 8, 13
constexpr size_t RegSettingsMaxAirTime(int s) { return 6 + 8 * s; }        // types 8, 13
constexpr size_t RegSettingsGain(int s) { return 36 + 12 * s; }            // types 8, 13
constexpr size_t RegSettingsDifferential(int s) { return 40 + 12 * s; }    // types 8, 13
constexpr size_t RegSettingsThreshold(int s) { return 44 + 12 * s; }       // types 8, 13
constexpr size_t RegSettingsDeviationUp(int s) { return 36 + 12 * s; }     // types 10, 14
constexpr size_t RegSettingsDeviationDown(int s) { return 40 + 12 * s; }   // types 10, 14
constexpr size_t RegSettingsStageTime(int s, int k) { return 40 + 12 * s + 2 * k; }  // type 15

// Fields of RegulatorConfigRecord.
namespace regul {
constexpr BitField OpenInput{0, 0, 6};
constexpr BitField CloseInput{0, 6, 6};
constexpr BitField OpenOutput{0, 12, 6};
constexpr BitField CloseOutput{0, 18, 6};
constexpr BitField Input40{0, 24, 6};
constexpr BitField InputContactType{0, 30, 1};
constexpr BitField InverseLogic{0, 31, 1};
constexpr BitField ProcedureType{1, 0, 5};
constexpr BitField Designation{1, 5, 5};
constexpr BitField RegParam{1, 10, 7};
constexpr BitField AddParam{1, 17, 7};
constexpr BitField Ordinal{1, 24, 7};
constexpr BitField AddParamAsSetpoint{1, 31, 1};
constexpr BitField Module{2, 0, 4};
constexpr BitField Number{2, 4, 4};
constexpr BitField AlarmInput{2, 8, 6};
constexpr BitField RunningInput{2, 14, 6};
constexpr BitField StartOutput{2, 20, 6};
constexpr BitField AlarmResetOutput{2, 26, 6};
constexpr BitField ManualInput{3, 0, 6};
constexpr BitField StopInput{3, 6, 6};
constexpr BitField RatioTableIndex{3, 12, 5};
constexpr BitField PositionAtAo{3, 17, 3};
constexpr BitField InitialPosition{3, 20, 3};
constexpr BitField SwitchOnSignal{3, 23, 1};
constexpr BitField FrequencyRegulation{3, 24, 1};
constexpr BitField PositionParam{3, 25, 7};
constexpr BitField RegParam2{4, 0, 7};
constexpr BitField FourthOutput{4, 10, 6};
constexpr BitField Additional{4, 22, 1};
constexpr BitField MainRegulator{4, 23, 6};
constexpr BitField StartOnPowerUp{4, 29, 1};
constexpr BitField RegulationSide{4, 30, 1};
constexpr BitField Combination{4, 31, 1};
constexpr BitField ManualAllowed{5, 10, 1};
constexpr BitField StagesWarmUp{5, 16, 2};
constexpr BitField StagesWorking{5, 18, 2};
constexpr BitField Stepped{5, 20, 1};
constexpr BitField WorkingVariant{5, 24, 2};
constexpr BitField OffInSummer{5, 26, 1};
constexpr BitField OffInWinter{5, 27, 1};
constexpr BitField ManualOpenInput{6, 0, 6};
constexpr BitField ManualCloseInput{6, 6, 6};
constexpr BitField UseDailySchedule{6, 12, 1};
}  // namespace regul

// The four analog-parameter links of a record that begins with the regulator layout
// (a regulator's configuration record or a pump record).
inline constexpr std::array<BitField, 4> kAnalogLinkFields = {regul::RegParam, regul::AddParam,
                                                              regul::PositionParam, regul::RegParam2};

// Designations of regulators (the first letter is the Latin "P").
inline constexpr std::array<std::string_view, 18> RegulDesignations = {
    "PТпсв", "PТотс", "PТпсо", "PТосо", "PТпгв", "PТогв", "PТдпэ", "PТпом", "PPпсо",
    "PPосо", "PPптc", "PPотc", "PPпгв", "PPогв", "PPдэ",  "PНдр",  "PНб",   "PНдэ"};

// Names of the regulation procedure types (also the laws of pump groups and actuators).
inline constexpr std::array<std::string_view, 16> ProcedureTypeNames = {
    "Нет",      "Поз.п.нас", "Поз.МЭО(т)", "Реле(т)", "Поз.КБГ",   "Поз.КБГ,КМГ",
    "Поз.ЭЛДР", "Имп.",      "ПИД",        "Поз.Кол", "Поз.Кл",    "Планка",
    "Двухп.Имп", "ПИДТ",     "Клапан",     "Поз.ст"};

inline constexpr std::array<std::string_view, 2> ContactTypeNames = {"нр", "нз"};

// Records of regulator r (0-23) and ratio table t (0-5) inside the image.
RegulatorConfigRecord* RegulatorConfigAt(uint8_t* image, int r);
const RegulatorConfigRecord* RegulatorConfigAt(const uint8_t* image, int r);
RegulatorSettingsRecord* RegulatorSettingsAt(uint8_t* image, int r);
const RegulatorSettingsRecord* RegulatorSettingsAt(const uint8_t* image, int r);
RatioTable* RatioTableAt(uint8_t* image, int t);

bool IsRegulatorUsed(const uint8_t* image, int r);
int CountFreeRegulators(const uint8_t* image);
int FirstFreeRegulator(const uint8_t* image);
int CountUsedRegulators(const uint8_t* image);
// Used regulators whose designation equals designation.
int CountRegulatorsOfKind(const uint8_t* image, int designation);
// Rows "1" .. "<used regulators>", value = row index.
ComboRows FillRegulatorNumberCombo(const uint8_t* image);

void InitRegulatorRecords(RegulatorSettingsRecord* settings, RegulatorConfigRecord* config);
void ClearRegulator(uint8_t* image, int r);
std::string GetRegulatorName(const uint8_t* image, int r, bool withKind);

// With size of at least 16: flags[0..15] cleared, those of types 6, 7, 8, 10, 12, 14 set.
void GetAllowedProcedureTypes(uint8_t* flags, size_t size, int designation, const uint8_t* image);

// marks[0..7] cleared, mark t set for every used regulator holding ratio table t < 6.
int MarkUsedRatioTables(const uint8_t* image, uint8_t* marks);
int CountFreeRatioTables(const uint8_t* image);
int FirstFreeRatioTable(const uint8_t* image);

// Analog-parameter links that name no used parameter become 0x7F.
void ClampAnalogParamLinks(const uint8_t* image, RegulatorConfigRecord* record);

// With owner: the first problem is shown (owned by owner) and the result is 0.
// Without owner: nothing is shown, failing tests are passed over, repairs are made.
int ValidateRegulators(uint8_t* image, platform::Window* owner);
int ValidateRegulator(uint8_t* image, int r, platform::Window* owner);
