#pragma once
// Measuring channels and module inputs and outputs: channel numbering, the texts of
// channels and discrete inputs/outputs with their parsing, the combo rows, and the checks
// of an analog parameter's channels.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/helpers.h"

namespace platform {
class Window;
}

constexpr int kMeasureChannelNone = 255;
constexpr int kDiscreteNone = 36;  // discrete input or output "Нет"

// Device kinds of the external-device list as used by element records.
enum DeviceKind : int {
  kDeviceNone = 0,
  kDeviceMeasuringModule = 1,
  kDeviceIoModule = 2,
  kDeviceFlowmeter1 = 3,
  kDeviceFlowmeter2 = 4,
};

// Channel classes.
enum ChannelClass : int { kClassCurrent = 0, kClassResistance = 1, kClassFrequency = 2 };

// Types of the analog record bytes.
enum PhysChannelType : uint8_t {
  kPhysNone = 0,
  kPhysCurrent = 1,
  kPhysResistance = 2,
  kPhysResistanceSecond = 3,
  kPhysFrequency = 4,
};

inline constexpr std::array<std::string_view, 5> ModuleKindPrefixes = {
    "Устройство отсутствует", "Модуль ", "Ввод/вывод ", "ЛУНД-7-1 ", "ЛУНД-7-2 "};
// Quantity letters of the flowmeter links: kind 3 offers the first, kind 4 all three.
inline constexpr std::array<std::string_view, 3> FlowmeterQuantities = {"T", "P", "G"};

enum ModuleIoKind : int { kIoInput = 1, kIoOutput = 2 };

// Channel numbering; every function gives 255 for none or out of range.
int ChannelModule(int index);
int ChannelInModule(int index);
int ModuleChannelToIndex(int module, int channel);
int FreqChannelModule(int index);
int FreqChannelNumber(int index);
int FreqChannelToIndex(int module, int channel);

// Type byte of channel a (0..31) in analog record r (0..9); kPhysNone outside.
uint8_t PhysChannelTypeOf(const uint8_t* img, int r, int a);

// Text of channel a of module record r, empty when it cannot be offered; channelClass
// (may be null) receives its class. filter: -1 none, 4 frequency only, 0 current and
// resistance, any other current only.
std::string FormatChannelName(const uint8_t* img, int r, int a, int* channelClass, int filter,
                              int deviceKind);
// Channel of a text, -1 when it names none.
int ParseChannelName(std::string_view text, int* channelClass, int deviceKind);
// Rows of the channel texts; value = channel.
ComboRows FillChannelCombo(const uint8_t* img, int r, int filter, int deviceKind);
// Row of the channel's text in rows, or 0.
int SelectChannelInCombo(const uint8_t* img, int r, int a, const ComboRows& rows, int deviceKind);

// Discrete inputs and outputs of module record r (device kind 1 or 2).
int ModuleIoCount(const uint8_t* img, int r, int ioKind);
std::string FormatModuleIoName(const uint8_t* img, int r, int j, int ioKind, int deviceKind);
// Number of the input or output a text names; 36 for "Нет" and for every text it does
// not recognise. ioKind (may be null) receives 1 or 2 for an input or output text.
int ParseModuleIoName(std::string_view text, int* ioKind, int deviceKind);
// "Нет" (value 36), then the inputs or outputs (value = number).
ComboRows FillModuleIoCombo(const uint8_t* img, int r, int ioKind, int deviceKind);
int SelectModuleIoInCombo(const uint8_t* img, int r, int j, const ComboRows& rows, int deviceKind,
                          int ioKind);
// Devices of the external-device list (addresses 1..63) by kind filter 0..3; value = address.
ComboRows FillExtDeviceCombo(const uint8_t* img, int kindFilter);

// A record's four-bit module field holds the device address minus 1 for addresses 1..10;
// above 9 it means none.
inline constexpr int kModuleFieldAddresses = 10;
// The rows of FillExtDeviceCombo that a module field can name (addresses 1..10).
ComboRows FillModuleFieldCombo(const uint8_t* img, int kindFilter);
// The module field value (address minus 1, 0..9) that a module row text "<prefix>№<n>"
// names; deviceKind (may be null) receives the kind of its prefix (1..4). -1 for the
// "Устройство отсутствует" row, a text without a known prefix and number, and an address
// the field cannot hold.
int ParseModuleRowText(std::string_view text, int* deviceKind = nullptr);

// Checks of an analog parameter's measure word; 1 valid, 0 invalid with the message in text.
int ValidateMeasurementChannel(uint8_t* img, uint32_t& measure, int pressure, std::string& text,
                               const std::string& name);
int ValidateParamChannels(uint8_t* img, uint32_t& measure, std::string& text, const std::string& name);
// 0 with a message box when a used analog parameter already measures on module/channel.
int CheckChannelInUse(const uint8_t* img, int module, int channel, platform::Window* parent);
