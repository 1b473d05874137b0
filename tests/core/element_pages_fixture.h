#pragma once
// A configuration image for the element page tests: three measuring modules at addresses
// 1..3 (current inputs, a resistance pair at inputs 3-4, frequency inputs), an I/O module
// at 4, a flowmeter at 5 and a measuring module at 12; a temperature, a pressure, a
// differential-pressure, a flow and a second temperature parameter; one alarm and one
// delta.
#include <cstdint>
#include <cstring>
#include <vector>

#include "device/alarm_records.h"
#include "device/analog_param_records.h"
#include "device/config_image.h"
#include "device/delta_records.h"
#include "device/measuring_channels.h"
#include "platform/window.h"

namespace element_pages_test {

// An owner window for the messages of validation and of the in-use checks.
struct Owner : platform::Window {
  intptr_t OnMessage(uint32_t, uintptr_t, intptr_t) override { return 0; }
};

inline void SetChannelType(ConfigImage& img, int record, int channel, uint8_t type) {
  uint8_t* t = img.physChannels.analog[record].type;
  if (channel >= 8) t[channel - 8] = type;
  else t[24 + channel] = type;
}

inline uint32_t Flags(uint32_t kind, uint32_t designation, uint32_t ordinal, uint32_t number = 4) {
  uint32_t f = 0;
  f = WithAnField(f, anflags::Kind, kind);
  f = WithAnField(f, anflags::Designation, designation);
  f = WithAnField(f, anflags::Ordinal, ordinal);
  f = WithAnField(f, anflags::Number, number);
  return f;
}

inline uint32_t Measure(uint32_t method, uint32_t moduleKind, uint32_t link1, uint32_t link2 = 255) {
  uint32_t m = 0;
  m = WithAnField(m, anmeasure::Method, method);
  m = WithAnField(m, anmeasure::ModuleKind, moduleKind);
  m = WithAnField(m, anmeasure::Link1, link1);
  m = WithAnField(m, anmeasure::Link2, link2);
  return m;
}

enum Slots { kTemp = 0, kPress = 1, kDiff = 2, kFlow = 3, kTemp2 = 4 };

inline ConfigImage MakeImage() {
  ConfigImage img{};
  InitImage(Bytes(img));
  std::memcpy(img.config.requisites.name, "Kotelnaya", 9);
  img.config.requisites.networkAddress = 1;
  for (int a : {1, 2, 3, 12}) img.extDeviceList[a] = 0x0001;
  img.extDeviceList[4] = 0x0002;
  img.extDeviceList[5] = 0x0003;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 24; ++c) SetChannelType(img, r, c, kPhysCurrent);
    SetChannelType(img, r, 2, kPhysResistance);
    SetChannelType(img, r, 3, kPhysResistanceSecond);
    for (int c = 24; c < 32; ++c) SetChannelType(img, r, c, kPhysFrequency);
  }
  for (int r = 0; r < 4; ++r) {
    img.physChannels.discrete[r].outputCount = 8;
    img.physChannels.discrete[r].inputCount = 8;
    for (int j = 0; j < 8; ++j) {
      img.physChannels.discrete[r].outputTerminal[j] = static_cast<uint8_t>(j + 10);
      img.physChannels.discrete[r].inputTerminal[j] = static_cast<uint8_t>(j);
    }
  }
  uint8_t* b = Bytes(img);
  auto param = [&](int n, uint32_t flags, uint32_t measure, const char* name) {
    AnalogParamRecord& rec = AnalogParamAt(b, n);
    rec.flags = flags;
    rec.measure = measure;
    std::memset(rec.name, 0, sizeof rec.name);
    std::memcpy(rec.name, name, std::strlen(name));
    std::memcpy(rec.units, "u", 1);
  };
  // Temperature on current input I 1 of module 1 (range 4-20 mA), scale 0..150.
  param(kTemp, Flags(kParamTemperature, 0, 0, 1), Measure(2, 1, 0), "T1");
  img.config.channelSensor[0] = static_cast<uint8_t>(2 << 3);
  img.config.currentScale[0] = {0.0f, 150.0f};
  // Pressure on I 5 of module 1 (range 0-20 mA), scale 0..1.6.
  param(kPress, Flags(kParamPressure, 15, 1, 0), Measure(2, 1, 4), "P1");
  img.config.channelSensor[4] = static_cast<uint8_t>((1 << 3) | 1);
  img.config.currentScale[4] = {0.0f, 1.6f};
  // Differential pressure on I 6 of module 2.
  param(kDiff, Flags(kParamDiffPressure, 43, 2), Measure(4, 1, 29), "dP");
  img.config.channelSensor[29] = static_cast<uint8_t>(2);
  img.config.currentScale[29] = {0.0f, 0.25f};
  // Flow on F 1 of module 1 (pulse entry 0), weight 10.
  param(kFlow, Flags(kParamFlow, 35, 3, 0), Measure(2, 1, 0), "G1");
  img.config.pulseChannels[0].method = 2;
  img.config.pulseChannels[0].pulseWeight = 10.0f;
  AnalogParamAt(b, kFlow).value32 = 0.5f;
  AnalogParamAt(b, kFlow).gLow = 1.0f;
  AnalogParamAt(b, kFlow).gHigh = 50.0f;
  // A second temperature on I 2 of module 1 (range 0-5 mA).
  param(kTemp2, Flags(kParamTemperature, 1, 4, 1), Measure(2, 1, 1), "T2");
  img.config.channelSensor[1] = 0;
  img.config.currentScale[1] = {-50.0f, 50.0f};
  for (int n = 0; n < 5; ++n) {
    AnalogParamLimitsAt(b, n).lowConfirmTime = 50;
    AnalogParamLimitsAt(b, n).highConfirmTime = 70;
    AnalogParamAt(b, n).filterTime = 30;
  }
  // Alarm 0 "АС" on output 2 of module 1.
  AlarmRecord& alarm = AlarmAt(b, 0);
  alarm.word = alarmword::With(alarmword::With(alarmword::With(alarmword::With(0, alarmword::Designation, 0),
                                                                alarmword::Output, 2),
                                               alarmword::Module, 0),
                               alarmword::Number, 4);
  std::memcpy(alarm.name, "Av", 2);
  // Delta 0 between the two temperatures.
  DeltaRecord& delta = DeltaAt(b, 0);
  std::memcpy(delta.name, "dT", 2);
  delta.params = static_cast<uint16_t>(kDeltaUsedBit | (kTemp2 << 7) | kTemp);
  PackImage(b);
  return img;
}

inline std::vector<uint8_t> Copy(const ConfigImage& img) {
  return std::vector<uint8_t>(Bytes(img), Bytes(img) + sizeof img);
}

}  // namespace element_pages_test
