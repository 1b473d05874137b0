#pragma once
// Analog parameters of the configuration image: the 48-byte record, the 24-byte alarm
// limits, their flag and measure words, the tables that name their values, and the
// operations that clear, test, count, name and validate slots.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/config_image.h"
#include "common/helpers.h"

namespace platform {
class Window;
}

// AnalogParamKind (flags bits 0-2).
enum AnalogParamKind : uint32_t {
  kParamTemperature = 0,
  kParamPressure = 1,
  kParamDiffPressure = 2,
  kParamFlow = 3,
  kParamFree = 4,
};

constexpr uint32_t kAnalogParamClearedFlags = 0xFE27C;  // kind 4, designation 79, ordinal 127
constexpr uint32_t kAnParamDesignationNone = 79;
constexpr uint32_t kAnParamOrdinalNone = 127;
constexpr uint32_t kAnParamNumberNone = 4;        // not applicable to the designation
constexpr uint32_t kAnParamNumberNotChosen = 15;
constexpr uint32_t kAnalogChannelNone = 255;
constexpr uint32_t kAnalogParamLinkNone = 0x7F;
constexpr uint32_t kMeasureMethodNone = 15;
constexpr uint8_t kChannelSensorFree = 4;         // current input, range 0, free

// Fields of AnalogParamFlags: lowest bit and width.
namespace anflags {
struct Field {
  unsigned lo;
  unsigned width;
};
constexpr Field Kind{0, 3};
constexpr Field Designation{3, 8};
constexpr Field InputGroup{11, 2};
constexpr Field Ordinal{13, 7};
constexpr Field Number{20, 4};
constexpr Field OffInSummer{25, 1};
constexpr Field OffInWinter{26, 1};
constexpr Field AlarmReaction{27, 2};
}  // namespace anflags

// Fields of AnalogParamMeasure.
namespace anmeasure {
constexpr anflags::Field Method{0, 4};
constexpr anflags::Field ModuleKind{5, 4};
constexpr anflags::Field Link1{9, 8};
constexpr anflags::Field Link2{17, 8};
constexpr anflags::Field AddedMarks{25, 5};
}  // namespace anmeasure

constexpr uint32_t GetAnField(uint32_t word, anflags::Field f) {
  return (word >> f.lo) & ((1u << f.width) - 1u);
}
constexpr uint32_t WithAnField(uint32_t word, anflags::Field f, uint32_t v) {
  const uint32_t mask = ((1u << f.width) - 1u) << f.lo;
  return (word & ~mask) | ((v << f.lo) & mask);
}

// ChannelSensorTable byte: bit 7 resistance, bits 3-6 sensor type, bits 0-2 parameter kind.
constexpr bool SensorIsResistance(uint8_t b) { return (b & 0x80) != 0; }
constexpr uint8_t SensorType(uint8_t b) { return (b >> 3) & 0x0F; }

// --- Fixed tables ----------------------------------------------------------------------

inline constexpr std::array<std::string_view, 4> UnitsByKind = {"°C", "МПа", "КПа", "м3/ч"};

inline constexpr std::array<std::string_view, 17> MeasureMethodNames = {
    "Не измеряется", "Договорное значение", "Измеряется", "Использ. существ.",
    "Не измеряется", "Договорное значение", "Измеряется", "Измеряется изб.", "Разность давлений",
    "Использ. существ.",
    "Не измеряется", "Проп. ток. датчик", "Имп. датчик", "Ирвис", "СУ1", "СУ2", "Использ. существ."};

// First row of a kind's list in MeasureMethodNames and the list's length (kinds 0..3).
inline constexpr std::array<int, 4> MeasureMethodFirstRow = {0, 4, 4, 10};
inline constexpr std::array<int, 4> MeasureMethodCount = {4, 6, 6, 7};

inline constexpr std::array<std::string_view, 3> CurrentRanges = {"0-5 mA", "0-20 mA", "4-20 mA"};

inline constexpr std::array<std::string_view, 10> RtdSensorTypes = {
    "50П a=0.00391 (W=1.391)", "Pt50 a=0.00385 (W=1.385)", "100П a=0.00391 (W=1.391)",
    "Pt100 a=0.00385 (W=1.385)", "50М a=0.00428 (W=1.428)", "Cu50 W=1.426",
    "100М a=0.00428 (W=1.428)", "Cu100 W=1.426", "500П a=0.00391 (W=1.391)",
    "Pt500 a=0.00385 (W=1.385)"};

inline constexpr std::array<std::string_view, 2> SystemUseNames = {"используется", "не используется"};

// Designation texts (index = designation field) and the kind each implies (4: the user chooses).
extern const std::array<std::string_view, 79> AnParamDesignations;
extern const std::array<uint8_t, 79> AnParamKinds;
// True for the designations that carry a number ("Номер:").
bool AnParamDesignationHasNumber(uint32_t designation);
// Text of a designation, empty beyond the table.
std::string_view AnParamDesignationText(uint32_t designation);
// Method text of a kind's method, empty when either lies outside the tables.
std::string_view MeasureMethodText(uint32_t kind, uint32_t method);

// --- Records ---------------------------------------------------------------------------

// Slot n's records; n must be 0..63.
AnalogParamRecord& AnalogParamAt(uint8_t* img, int n);
const AnalogParamRecord& AnalogParamAt(const uint8_t* img, int n);
AnalogParamAlarmLimits& AnalogParamLimitsAt(uint8_t* img, int n);
const AnalogParamAlarmLimits& AnalogParamLimitsAt(const uint8_t* img, int n);

// Kind field of slot n (4 for an index outside 0..63).
uint32_t AnalogParamKindOf(const uint8_t* img, int n);

bool IsAnalogParamUsed(const uint8_t* img, int n);
void ClearAnalogParam(uint8_t* img, int n);
int CountAnalogParamsOfUse4(const uint8_t* img);
int FirstAnalogParamOfUse4(const uint8_t* img);
int CountUsedAnalogParams(const uint8_t* img);
// Slots whose designation field equals designation.
int CountAnalogParamsOfKind(const uint8_t* img, int designation);
// Rows "1" .. "count of used parameters"; value = row index.
ComboRows FillAnalogParamNumberCombo(const uint8_t* img);
std::string GetAnalogParamName(const uint8_t* img, int n, bool withKind);

// Module and channel of a link of the measure word (link 0 or 1); 255, 255 for none.
void GetParamChannel(uint32_t measure, int& module, int& channel, int link);
void GetParamFreqChannel(uint32_t measure, int& module, int& channel);

// --- Validation (a null parent is the silent run) -------------------------------------

bool ValidateAnalogParams(uint8_t* img, platform::Window* parent);
bool ValidateAnalogParam(uint8_t* img, int n, platform::Window* parent);
bool ValidateTemperatureParam(uint8_t* img, int n, const std::string& subject, platform::Window* parent);
bool ValidatePressureParam(uint8_t* img, int n, const std::string& subject, platform::Window* parent);
bool ValidateFlowParam(uint8_t* img, int n, const std::string& subject, platform::Window* parent);
bool SetParamInputGroup(uint8_t* img, int n, const std::string& subject, platform::Window* parent);
