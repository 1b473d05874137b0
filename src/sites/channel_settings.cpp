#include "sites/channel_settings.h"

#include "platform/profile.h"

ChannelSettings LoadChannelSettings(platform::Profile& p) {
  ChannelSettings s;
  const char* sec = kCommPortSection;
  s.commNum = p.GetInt(sec, "CommNum", 1);
  s.baudRate = p.GetInt(sec, "BaudRate", 115200);
  s.initString = p.GetString(sec, "InitString", kDefaultInitString);
  s.dialMode = p.GetInt(sec, "DialMode", 0);
  s.modemConnectTimeout = p.GetInt(sec, "ModemConnectTimeout", 120);
  s.numOfTry = p.GetInt(sec, "NumOfTry", 5);
  s.errTimeout = p.GetInt(sec, "ErrTimeout", 3);
  s.useCalcHwTout = static_cast<uint8_t>(p.GetInt(sec, "UseCalcHwTout", 1));
  s.hardwareTout = p.GetInt(sec, "HardwareTout", 250);
  s.mapCommPort = p.GetInt(sec, "MapCommPort", 0);
  s.byteSize = p.GetInt(sec, "ByteSize", 8);
  s.parity = p.GetInt(sec, "Parity", 0);
  s.stopBits = p.GetInt(sec, "StopBits", 0);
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

std::string KeepLeadingDigits(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return text.substr(0, i);
}
