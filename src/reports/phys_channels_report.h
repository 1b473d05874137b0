#pragma once
// The physical-channel report: for every measuring module on the controller's module bus
// the types of its 32 channels, and for measuring and input/output modules the counts of
// their discrete inputs, outputs and PWM outputs.
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t kPhysChannelTableSize = 1520;
inline constexpr int kPhysTableModules = 10;  // entries of the table
inline constexpr int kPhysChannelColumns = 32;

// The module channel that display column k (0..31: I1..I16, i1..i8, F1..F8) reads; 0 for
// any other k.
int MapChannelIndex(int k);

// The report body (UTF-8) for the first `modules` addresses of the device list (clamped
// to the table's entries); words: the 64 device-list words, table: the 1520-byte
// physical channel table.
std::string BuildPhysChannelsHtml(int modules, const uint16_t words[64], const uint8_t table[kPhysChannelTableSize]);
// The body wrapped in the spreadsheet form (portrait, scale "100").
std::string BuildPhysChannelsReport(int modules, const uint16_t words[64],
                                    const uint8_t table[kPhysChannelTableSize]);
