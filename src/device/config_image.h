#pragma once
// The configuration image of one controller: 15,076 packed little-endian bytes that mirror
// the configuration area and the const-flash area of the controller, preceded by a free
// head and the copies of the external-device list and the physical-channel table.
//
// How element kinds attach: every operation takes the image as a pointer to its first
// byte (uint8_t*, const uint8_t* for reads). A record kind's header defines its record
// type (packed, with static_asserts on size and field offsets) and reaches its slots
// through Image(img) and the section arrays below; sections whose records are defined in
// another header are plain byte rows here (one row per record), so a kind's header casts
// a row to its own record type. Owners hold a ConfigImage object and pass Bytes(image).
#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the image is little-endian in memory");

constexpr size_t kConfigImageSize = 15076;
constexpr size_t kConfigAreaOffset = 1748;
constexpr size_t kConfigAreaSize = 7008;
constexpr size_t kConstFlashOffset = 8756;
constexpr size_t kConstFlashSize = 6320;
constexpr size_t kExtDeviceListOffset = 100;
constexpr size_t kPhysChannelTableOffset = 228;
constexpr size_t kSystemUseBitmapOffset = 2260;
constexpr size_t kElementCountsOffset = 8016;
constexpr size_t kElementCountsSize = 16;

constexpr int kAnalogParamSlots = 64;
constexpr int kAlarmSlots = 2;
constexpr int kRegulatorSlots = 24;
constexpr int kDeltaSlots = 3;
constexpr int kSensDpSlots = 40;
constexpr int kPumpGroupSlots = 12;
constexpr int kPumpSlots = 12;
constexpr int kImSlots = 27;  // fan, ГТК/ТКЖ, valve, 12 valves before and 12 after pumps
constexpr int kMeasuringChannels = 48;
constexpr int kFrequencyChannels = 16;
constexpr int kModuleRecords = 10;
constexpr int kExtDeviceWords = 64;

#pragma pack(push, 1)

// --- Element records defined with the image -------------------------------------------

struct AnalogParamRecord {
  char name[8];
  char units[8];
  float delta;
  uint16_t filterTime;  // tenths of a second
  uint16_t reserved;
  uint32_t flags;       // AnalogParamFlags
  uint32_t measure;     // AnalogParamMeasure
  float value32;        // flow: Gост; temperature, pressure: contract value
  float kt;             // flow: Kt
  float gLow;           // flow: Gн
  float gHigh;          // flow: Gв
};

struct AnalogParamAlarmLimits {
  float alarmHigh;
  float alarmLow;
  float warningHigh;
  float warningLow;
  float pressurePp;
  uint16_t lowConfirmTime;   // tн, tenths of a second
  uint16_t highConfirmTime;  // tв, tenths of a second
};

struct AlarmRecord {
  uint32_t word;
  char name[8];
};

struct DeltaRecord {
  char name[8];
  char units[8];
  uint16_t params;  // bits 0-6 parameter 1, 7-13 parameter 2, 14 used
  uint8_t unused[2];
};

// --- Tables and small sections ---------------------------------------------------------

struct PhysChannelAnalogRecord {
  uint8_t type[32];  // byte j < 24: channel j + 8; bytes 24..31: channels 0..7
};

struct PhysChannelDiscreteRecord {
  uint8_t perChannel[36];
  uint16_t outputCount;
  uint16_t inputCount;
  uint16_t pwmCount;
  uint16_t reserved;
  uint8_t outputTerminal[36];
  uint8_t inputTerminal[36];
  uint8_t reserved2[4];
};

struct PhysChannelTable {
  PhysChannelAnalogRecord analog[kModuleRecords];      // record r: module at address r + 1
  PhysChannelDiscreteRecord discrete[kModuleRecords];  // record r: module number r
};

// One bit per element slot; a set bit means "не используется".
struct SystemUseBitmap {
  uint8_t analogParams[8];
  uint8_t regulators[3];
  uint8_t fan[1];
  uint8_t gtkTkzh[1];
  uint8_t valve[1];
  uint8_t sensDp[5];
  uint8_t valvesBefore[2];
  uint8_t valvesAfter[2];
  uint8_t pumpGroups[2];
  uint8_t pumps[2];
  uint8_t alarms[1];
  uint8_t unused[4];
};

struct DeviceRequisites {
  char name[16];  // at most 15 characters and a NUL
  uint8_t networkAddress;
};

struct DailyRanges {
  uint8_t fromHour1;
  uint8_t toHour1;
  uint8_t fromHour2;
  uint8_t toHour2;
  float delta1;
  float delta2;
};

struct CurrentScale {
  float low;
  float high;
};

struct PulseChannel {
  uint8_t method;  // 2 "Имп. датчик", 3 "Ирвис", 0 free
  uint8_t reserved[3];
  float pulseWeight;
};

// Written only by PackImage.
struct ElementCounts {
  uint8_t analogParams;       // 8016
  uint8_t regulators;         // 8017
  uint8_t reserved8018;
  uint8_t sensDp;             // 8019
  uint8_t reserved8020;
  uint8_t alarms;             // 8021
  uint8_t pumps;              // 8022
  uint8_t reserved8023[2];
  uint8_t pumpGroups;         // 8025
  uint8_t pumpsValveBefore;   // 8026
  uint8_t pumpsValveAfter;    // 8027
  uint8_t reserved8028[4];
};

// --- Areas -----------------------------------------------------------------------------

struct ConfigArea {
  uint8_t notEdited1748[512];
  SystemUseBitmap useBitmap;
  DeviceRequisites requisites;
  uint8_t notEdited2309[3];
  AnalogParamAlarmLimits anParamLimits[kAnalogParamSlots];
  DailyRanges dailyRanges;
  uint8_t notEdited3860[12];
  uint8_t regulatorSettings[kRegulatorSlots][76];
  uint8_t imSettings[kImSlots][20];
  uint32_t systemFlags;
  uint8_t ratioTables[6][32];
  uint16_t baseConstants[2];  // tenths
  uint8_t notEdited6436[4];
  float outdoorCorrection;    // "Тнв коррект."
  float outdoorContract;      // "Тнв догов."
  CurrentScale currentScale[kMeasuringChannels];
  PulseChannel pulseChannels[kFrequencyChannels];
  uint8_t channelSensor[kMeasuringChannels];
  uint8_t pumpGroupSettings[kPumpGroupSlots][84];
  ElementCounts counts;
  uint8_t weekSchedule[7][24][4];  // 7 days x 24 schedule entries
  float setpoints[4];         // "Уставка комф.", "Уставка экон.", "Уставка деж.", "Откл от уст.нижн."
  uint8_t notEdited8720[16];
  uint16_t moduleAntiBounce[kModuleRecords];  // milliseconds
};

struct ConstFlashArea {
  AnalogParamRecord anParams[kAnalogParamSlots];
  DeltaRecord deltas[kDeltaSlots];
  uint8_t regulatorConfig[kRegulatorSlots][36];
  uint8_t imConfig[kImSlots][36];
  uint8_t pumps[kPumpSlots][28];
  AlarmRecord alarms[kAlarmSlots];
  uint8_t sensDp[kSensDpSlots][20];
  uint8_t pumpGroupDescriptors[kPumpGroupSlots][16];
};

struct ConfigImage {
  uint8_t head[100];  // not a device area; byte 48 holds the device-list check sum
  uint16_t extDeviceList[kExtDeviceWords];
  PhysChannelTable physChannels;
  ConfigArea config;
  ConstFlashArea constFlash;
};

#pragma pack(pop)

// --- Layout checks ---------------------------------------------------------------------

static_assert(sizeof(AnalogParamRecord) == 48);
static_assert(offsetof(AnalogParamRecord, units) == 8);
static_assert(offsetof(AnalogParamRecord, delta) == 16);
static_assert(offsetof(AnalogParamRecord, filterTime) == 20);
static_assert(offsetof(AnalogParamRecord, reserved) == 22);
static_assert(offsetof(AnalogParamRecord, flags) == 24);
static_assert(offsetof(AnalogParamRecord, measure) == 28);
static_assert(offsetof(AnalogParamRecord, value32) == 32);
static_assert(offsetof(AnalogParamRecord, kt) == 36);
static_assert(offsetof(AnalogParamRecord, gLow) == 40);
static_assert(offsetof(AnalogParamRecord, gHigh) == 44);
static_assert(sizeof(AnalogParamAlarmLimits) == 24);
static_assert(offsetof(AnalogParamAlarmLimits, alarmLow) == 4);
static_assert(offsetof(AnalogParamAlarmLimits, warningHigh) == 8);
static_assert(offsetof(AnalogParamAlarmLimits, warningLow) == 12);
static_assert(offsetof(AnalogParamAlarmLimits, pressurePp) == 16);
static_assert(offsetof(AnalogParamAlarmLimits, lowConfirmTime) == 20);
static_assert(offsetof(AnalogParamAlarmLimits, highConfirmTime) == 22);
static_assert(sizeof(AlarmRecord) == 12);
static_assert(offsetof(AlarmRecord, name) == 4);
static_assert(sizeof(DeltaRecord) == 20);
static_assert(offsetof(DeltaRecord, units) == 8);
static_assert(offsetof(DeltaRecord, params) == 16);
static_assert(sizeof(PhysChannelAnalogRecord) == 32);
static_assert(sizeof(PhysChannelDiscreteRecord) == 120);
static_assert(offsetof(PhysChannelDiscreteRecord, outputCount) == 36);
static_assert(offsetof(PhysChannelDiscreteRecord, inputCount) == 38);
static_assert(offsetof(PhysChannelDiscreteRecord, pwmCount) == 40);
static_assert(offsetof(PhysChannelDiscreteRecord, outputTerminal) == 44);
static_assert(offsetof(PhysChannelDiscreteRecord, inputTerminal) == 80);
static_assert(offsetof(PhysChannelDiscreteRecord, reserved2) == 116);
static_assert(sizeof(PhysChannelTable) == 1520);
static_assert(offsetof(PhysChannelTable, discrete) == 320);
static_assert(sizeof(SystemUseBitmap) == 32);
static_assert(sizeof(DeviceRequisites) == 17);
static_assert(sizeof(DailyRanges) == 12);
static_assert(offsetof(DailyRanges, delta1) == 4);
static_assert(offsetof(DailyRanges, delta2) == 8);
static_assert(sizeof(CurrentScale) == 8);
static_assert(sizeof(PulseChannel) == 8);
static_assert(offsetof(PulseChannel, pulseWeight) == 4);
static_assert(sizeof(ElementCounts) == kElementCountsSize);
static_assert(sizeof(ConfigArea) == kConfigAreaSize);
static_assert(sizeof(ConstFlashArea) == kConstFlashSize);
static_assert(sizeof(ConfigImage) == kConfigImageSize);

// Absolute offsets of every area and section.
#define RM740_IMAGE_AT(member, at) static_assert(offsetof(ConfigImage, member) == (at), #member)
RM740_IMAGE_AT(extDeviceList, 100);
RM740_IMAGE_AT(physChannels, 228);
RM740_IMAGE_AT(config, 1748);
RM740_IMAGE_AT(config.useBitmap, 2260);
RM740_IMAGE_AT(config.useBitmap.analogParams, 2260);
RM740_IMAGE_AT(config.useBitmap.regulators, 2268);
RM740_IMAGE_AT(config.useBitmap.fan, 2271);
RM740_IMAGE_AT(config.useBitmap.gtkTkzh, 2272);
RM740_IMAGE_AT(config.useBitmap.valve, 2273);
RM740_IMAGE_AT(config.useBitmap.sensDp, 2274);
RM740_IMAGE_AT(config.useBitmap.valvesBefore, 2279);
RM740_IMAGE_AT(config.useBitmap.valvesAfter, 2281);
RM740_IMAGE_AT(config.useBitmap.pumpGroups, 2283);
RM740_IMAGE_AT(config.useBitmap.pumps, 2285);
RM740_IMAGE_AT(config.useBitmap.alarms, 2287);
RM740_IMAGE_AT(config.useBitmap.unused, 2288);
RM740_IMAGE_AT(config.requisites, 2292);
RM740_IMAGE_AT(config.requisites.networkAddress, 2308);
RM740_IMAGE_AT(config.notEdited2309, 2309);
RM740_IMAGE_AT(config.anParamLimits, 2312);
RM740_IMAGE_AT(config.dailyRanges, 3848);
RM740_IMAGE_AT(config.dailyRanges.delta1, 3852);
RM740_IMAGE_AT(config.dailyRanges.delta2, 3856);
RM740_IMAGE_AT(config.notEdited3860, 3860);
RM740_IMAGE_AT(config.regulatorSettings, 3872);
RM740_IMAGE_AT(config.imSettings, 5696);
RM740_IMAGE_AT(config.systemFlags, 6236);
RM740_IMAGE_AT(config.ratioTables, 6240);
RM740_IMAGE_AT(config.baseConstants, 6432);
RM740_IMAGE_AT(config.notEdited6436, 6436);
RM740_IMAGE_AT(config.outdoorCorrection, 6440);
RM740_IMAGE_AT(config.outdoorContract, 6444);
RM740_IMAGE_AT(config.currentScale, 6448);
RM740_IMAGE_AT(config.pulseChannels, 6832);
RM740_IMAGE_AT(config.channelSensor, 6960);
RM740_IMAGE_AT(config.pumpGroupSettings, 7008);
RM740_IMAGE_AT(config.counts, 8016);
RM740_IMAGE_AT(config.counts.regulators, 8017);
RM740_IMAGE_AT(config.counts.sensDp, 8019);
RM740_IMAGE_AT(config.counts.alarms, 8021);
RM740_IMAGE_AT(config.counts.pumps, 8022);
RM740_IMAGE_AT(config.counts.pumpGroups, 8025);
RM740_IMAGE_AT(config.counts.pumpsValveBefore, 8026);
RM740_IMAGE_AT(config.counts.pumpsValveAfter, 8027);
RM740_IMAGE_AT(config.weekSchedule, 8032);
RM740_IMAGE_AT(config.setpoints, 8704);
RM740_IMAGE_AT(config.notEdited8720, 8720);
RM740_IMAGE_AT(config.moduleAntiBounce, 8736);
RM740_IMAGE_AT(constFlash, 8756);
RM740_IMAGE_AT(constFlash.anParams, 8756);
RM740_IMAGE_AT(constFlash.deltas, 11828);
RM740_IMAGE_AT(constFlash.regulatorConfig, 11888);
RM740_IMAGE_AT(constFlash.imConfig, 12752);
RM740_IMAGE_AT(constFlash.pumps, 13724);
RM740_IMAGE_AT(constFlash.alarms, 14060);
RM740_IMAGE_AT(constFlash.sensDp, 14084);
RM740_IMAGE_AT(constFlash.pumpGroupDescriptors, 14884);
#undef RM740_IMAGE_AT

// --- Access ----------------------------------------------------------------------------

inline ConfigImage& Image(uint8_t* img) { return *reinterpret_cast<ConfigImage*>(img); }
inline const ConfigImage& Image(const uint8_t* img) { return *reinterpret_cast<const ConfigImage*>(img); }
inline uint8_t* Bytes(ConfigImage& image) { return reinterpret_cast<uint8_t*>(&image); }
inline const uint8_t* Bytes(const ConfigImage& image) { return reinterpret_cast<const uint8_t*>(&image); }

inline uint8_t* ConfigAreaBytes(uint8_t* img) { return img + kConfigAreaOffset; }
inline uint8_t* ConstFlashBytes(uint8_t* img) { return img + kConstFlashOffset; }

// --- System-use bitmap -----------------------------------------------------------------

enum class UseKind {
  AnalogParam, Regulator, Fan, GtkTkzh, Valve, SensDp, ValveBefore, ValveAfter, PumpGroup, Pump, Alarm
};

// First byte (image offset) and number of slots of a kind's part of the bitmap.
size_t UseBitmapOffset(UseKind kind);
int UseBitmapSlots(UseKind kind);
// True when the slot's bit is set ("не используется"). A slot outside the kind reads false.
bool IsSlotMarkedUnused(const uint8_t* img, UseKind kind, int slot);
// Sets (notUsed) or clears the slot's bit; nothing for a slot outside the kind.
void MarkSlotUnused(uint8_t* img, UseKind kind, int slot, bool notUsed);

// --- The whole image -------------------------------------------------------------------

// Default state: all zero, then every element slot cleared by its kind.
void InitImage(uint8_t* img);
// Moves the used analog parameters, alarms, regulators and two-position sensors to the
// front of their arrays (use bits move with them) and stores the element counts.
void PackImage(uint8_t* img);
