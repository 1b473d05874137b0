#pragma once
// The external-device list: 64 words, word n describes network address n (word 0 is the
// controller), and its decoding into the texts "Тип" and "Исполнение".
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Fields of a list word.
constexpr int ExtDeviceKind(uint16_t w) { return (w & 0x0F) > 4 ? 0 : (w & 0x0F); }  // above 4 is none
constexpr int ExtDeviceProtocol(uint16_t w) { return (w >> 4) & 0x0F; }
constexpr int ExtDeviceSpeed(uint16_t w) { return (w >> 8) & 0x0F; }
constexpr int ExtDeviceVariant(uint16_t w) { return (w >> 12) & 0x0F; }
constexpr uint16_t MakeExtDeviceWord(int kind, int protocol, int speed, int variant) {
  return static_cast<uint16_t>((kind & 0x0F) | (protocol & 0x0F) << 4 | (speed & 0x0F) << 8 |
                               (variant & 0x0F) << 12);
}

inline constexpr std::array<std::string_view, 4> ExtDeviceProtocolNames = {"Modbus FREE", "Modbus ASCII",
                                                                           "Modbus RTU", "Modbus PPP"};
// Speed codes 1..10 (index = code - 1).
inline constexpr std::array<int, 10> ExtDeviceSpeeds = {1200,  2400,  4800,  9600,  14400,
                                                        19200, 28800, 38400, 57600, 115200};

// One row of the decoding: a kind and variant with their texts; variant -1 matches any.
struct NetDeviceEntry {
  int kind;
  int variant;
  std::string_view type;
  std::string_view execution;
};
inline constexpr std::array<NetDeviceEntry, 5> NetDeviceTable = {{
    {0, -1, "нет", ""},
    {1, 0, "КАДМ-1", "Вальдо"},
    {1, 1, "КАДМ-2", "Вальдо Light"},
    {1, 2, "КАДМ-3", "Тримо"},
    {2, 0, "Ввод/вывод", "Ввод/вывод"},
}};

struct NetDeviceTexts {
  std::string type;       // "Тип"
  std::string execution;  // "Исполнение"
};
// The texts of a word: a row of NetDeviceTable, or "нет" with the unknown-type text.
NetDeviceTexts DecodeNetDevice(uint16_t word);
