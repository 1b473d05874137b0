#pragma once
// The channel settings: COM port, serial format, modem and time-outs, kept in the
// profile's section "Settings\CommPort".
#include <cstdint>
#include <string>

namespace platform {
class Profile;
}

inline constexpr const char* kCommPortSection = "Settings\\CommPort";
inline constexpr const char* kDefaultInitString = "AT&FL1E0V1&D2X4S7=120S10=90";

struct ChannelSettings {
  int commNum = 1;
  int baudRate = 115200;
  std::string initString = kDefaultInitString;
  int dialMode = 0;  // 1 tone, 0 pulse
  int modemConnectTimeout = 120;
  int numOfTry = 5;
  int errTimeout = 3;
  uint8_t useCalcHwTout = 1;
  int hardwareTout = 250;
  int mapCommPort = 0;
  int byteSize = 8;
  int parity = 0;
  int stopBits = 0;
  int portType = 0;
};

// Ranges of the values the dialog takes. A stored value outside its range (a damaged
// settings file) reads as the default.
struct ChannelRange {
  const char* field;  // the dialog's label
  int low, high;
};
inline constexpr ChannelRange kTriesRange{"Число попыток запросов", 1, 255};
inline constexpr ChannelRange kAnswerTimeoutRange{"Длит-ть между повторами запросов (сек)", 1, 255};
inline constexpr ChannelRange kModemTimeoutRange{"Тайм-аут соединения модема (сек)", 1, 3600};
inline constexpr ChannelRange kHardwareTimeoutRange{"Аппаратный тайм-аут на чтение (мс)", 1, 10000};
inline constexpr ChannelRange kCommNumRange{"Порт", 1, 8};
inline constexpr ChannelRange kBaudRange{"Скорость", 50, 4000000};

// The refusal of a value outside its range ("" when it is inside).
std::string ChannelRangeMessage(const ChannelRange& range, const std::string& text);

// Reads the thirteen stored values with their defaults; portType becomes 0.
ChannelSettings LoadChannelSettings(platform::Profile& profile);
// Writes the fourteen values (portType as 0) in their fixed order.
void SaveChannelSettings(platform::Profile& profile, const ChannelSettings& s);

// Text of a number edit: the first character that is not a digit goes with everything
// after it.
std::string KeepLeadingDigits(const std::string& text);
