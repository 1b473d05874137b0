/*
 * Loads, checks and stores the channel settings. Loading replaces most out-of-range numbers with
 * the defaults of a fresh ChannelSettings, while ChannelRangeMessage applies the same kind of
 * range to typed text and returns a refusal to show. Saving writes values as they are, so the
 * caller checks them first.
 */
#include "sites/channel_settings.h"

#include "platform/profile.h"
#include "sites/node_base.h"

namespace {

// Both ends belong to the range. With 1 to 255 and fallback 5, 255 stays 255, while 0 and 256
// become 5.
int InRange(int value, int low, int high, int fallback) { return value >= low && value <= high ? value : fallback; }
int InRange(int value, const ChannelRange& r, int fallback) { return InRange(value, r.low, r.high, fallback); }

}  // namespace

std::string ChannelRangeMessage(const ChannelRange& range, const std::string& text) {
  // Text that is no number parses as 0, which lies below the low end of the ranges declared in the
  // header and so is refused. With kTriesRange, "12" returns an empty string and "300" returns the
  // message.
  const int value = ParseNodeNumber(text);
  if (!text.empty() && value >= range.low && value <= range.high) return {};
  return std::string("Недопустимое значение в поле \"") + range.field + "\": введите число от " +
         std::to_string(range.low) + " до " + std::to_string(range.high) + "!";
}

ChannelSettings LoadChannelSettings(platform::Profile& p) {
  const ChannelSettings d;
  ChannelSettings s;
  const char* sec = kCommPortSection;
  s.commNum = InRange(p.GetInt(sec, "CommNum", d.commNum), kCommNumRange, d.commNum);
  s.baudRate = InRange(p.GetInt(sec, "BaudRate", d.baudRate), kBaudRange, d.baudRate);
  s.initString = p.GetString(sec, "InitString", kDefaultInitString);
  s.dialMode = InRange(p.GetInt(sec, "DialMode", d.dialMode), 0, 1, d.dialMode);
  s.modemConnectTimeout =
      InRange(p.GetInt(sec, "ModemConnectTimeout", d.modemConnectTimeout), kModemTimeoutRange, d.modemConnectTimeout);
  s.numOfTry = InRange(p.GetInt(sec, "NumOfTry", d.numOfTry), kTriesRange, d.numOfTry);
  s.errTimeout = InRange(p.GetInt(sec, "ErrTimeout", d.errTimeout), kAnswerTimeoutRange, d.errTimeout);
  s.useCalcHwTout = static_cast<uint8_t>(p.GetInt(sec, "UseCalcHwTout", 1));
  s.hardwareTout = InRange(p.GetInt(sec, "HardwareTout", d.hardwareTout), kHardwareTimeoutRange, d.hardwareTout);
  // Taken without a range check here; the settings dialog resets a value outside 0 to 2 when it is
  // accepted.
  s.mapCommPort = p.GetInt(sec, "MapCommPort", 0);
  s.byteSize = InRange(p.GetInt(sec, "ByteSize", d.byteSize), 7, 8, d.byteSize);
  s.parity = InRange(p.GetInt(sec, "Parity", d.parity), 0, 4, d.parity);
  s.stopBits = InRange(p.GetInt(sec, "StopBits", d.stopBits), 0, 2, d.stopBits);
  s.portType = 0;
  return s;
}

void SaveChannelSettings(platform::Profile& p, const ChannelSettings& s) {
  const char* sec = kCommPortSection;
  p.WriteInt(sec, "CommNum", s.commNum);
  p.WriteInt(sec, "BaudRate", s.baudRate);
  p.WriteString(sec, "InitString", s.initString);
  p.WriteInt(sec, "DialMode", s.dialMode);
  p.WriteInt(sec, "ModemConnectTimeout", s.modemConnectTimeout);
  p.WriteInt(sec, "NumOfTry", s.numOfTry);
  p.WriteInt(sec, "ErrTimeout", s.errTimeout);
  p.WriteInt(sec, "UseCalcHwTout", s.useCalcHwTout);
  p.WriteInt(sec, "HardwareTout", s.hardwareTout);
  p.WriteInt(sec, "PortType", 0);
  p.WriteInt(sec, "MapCommPort", s.mapCommPort);
  p.WriteInt(sec, "ByteSize", s.byteSize);
  p.WriteInt(sec, "Parity", s.parity);
  p.WriteInt(sec, "StopBits", s.stopBits);
}

// "12a3" becomes "12"; "-5" becomes an empty string, because the sign is not a digit.
std::string KeepLeadingDigits(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return text.substr(0, i);
}
