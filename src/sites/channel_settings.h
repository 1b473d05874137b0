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

// Reads the thirteen stored values with their defaults; portType becomes 0.
ChannelSettings LoadChannelSettings(platform::Profile& profile);
// Writes the fourteen values (portType as 0) in their fixed order.
void SaveChannelSettings(platform::Profile& profile, const ChannelSettings& s);

// Text of a number edit: the first character that is not a digit goes with everything
// after it.
std::string KeepLeadingDigits(const std::string& text);
