/*
 * Fills one configuration image with known values for the report to print. The constructor starts
 * from the defaults, sets the channel types, then adds analog parameters with their sensors and
 * scales, and last the regulators that refer to them. Param and Regulator return references into
 * the image, so a caller can go on to change the record in place.
 */
#pragma once
// A configuration image for the report tests: analog parameters of every kind and
// measuring method the settings report resolves (names and units with markup
// characters) and regulators of every procedure-type group.
#include <cstring>
#include <string>

#include "device/analog_param_records.h"
#include "device/config_image.h"
#include "device/measuring_channels.h"
#include "device/regulator_records.h"
#include "platform/text1251.h"
#include "reports/phys_channels_report.h"

namespace testing_support {

inline void SetName(char* field, size_t width, const std::string& utf8) { text1251::WriteField(field, width, utf8, false); }

// An image with analog parameters of every kind and measuring method the report resolves
// and regulators of every procedure-type group.
struct ReportImage {
  ConfigImage image{};
  uint8_t* b() { return Bytes(image); }

  // Rebuilds the flags and the measuring word from scratch but leaves the name, units and other
  // fields as they were. Inputs are linked by one running number, 24 to a module: input 6 of
  // module 2 is 24 + 6 = 30. Frequency inputs are numbered separately.
  AnalogParamRecord& Param(int n, uint32_t kind, uint32_t method, uint32_t link1, uint32_t link2 = 255,
                           uint32_t moduleKind = 1) {
    AnalogParamRecord& rec = AnalogParamAt(b(), n);
    rec.flags = WithAnField(WithAnField(kAnalogParamClearedFlags, anflags::Kind, kind), anflags::Designation, 79);
    uint32_t m = 0;
    m = WithAnField(m, anmeasure::Method, method);
    m = WithAnField(m, anmeasure::ModuleKind, moduleKind);
    m = WithAnField(m, anmeasure::Link1, link1);
    m = WithAnField(m, anmeasure::Link2, link2);
    rec.measure = m;
    return rec;
  }
  RegulatorConfigRecord& Regulator(int r, uint32_t type) {
    RegulatorConfigRecord& c = *RegulatorConfigAt(b(), r);
    // Clears the whole record, the name included, so anything else must be set after this call.
    std::memset(&c, 0, sizeof c);
    SetField(c, regul::ProcedureType, type);
    SetField(c, regul::Designation, 0);
    // Zero would not do as a neutral value for links: the constructor uses RegParam 0 to name
    // analog parameter 0. The links therefore get explicit numbers after the clearing.
    for (BitField f : {regul::OpenInput, regul::CloseInput, regul::Input40, regul::AlarmInput, regul::RunningInput,
                       regul::ManualInput, regul::StopInput, regul::OpenOutput, regul::CloseOutput, regul::StartOutput,
                       regul::AlarmResetOutput, regul::FourthOutput})
      SetField(c, f, 36);
    for (BitField f : kAnalogLinkFields) SetField(c, f, 127);
    return c;
  }
  // The settings are a block apart from the configuration record. Regulator() does not touch them,
  // so bytes not stored below keep their defaults.
  uint8_t* Settings(int r) { return reinterpret_cast<uint8_t*>(RegulatorSettingsAt(b(), r)); }

  ReportImage() {
    // Must come first, as it writes the defaults over the image.
    InitImage(b());
    // The type table takes 32 bytes a module with modules counted from 1, so module 2 starts at
    // byte 32. MapChannelIndex gives the place within a module, which need not equal the channel
    // number.
    uint8_t* phys = b() + kPhysChannelTableOffset;
    // Module 1: a resistance pair at 2/3, current inputs at 5; module 2: current at 6,
    // frequency at 25.
    auto type = [phys](int module, int channel) -> uint8_t& { return phys[32 * (module - 1) + MapChannelIndex(channel)]; };
    type(1, 2) = kPhysResistance;
    type(1, 3) = kPhysResistanceSecond;
    type(1, 5) = kPhysCurrent;
    type(1, 7) = kPhysCurrent;
    type(2, 5) = kPhysCurrent;
    type(2, 6) = kPhysCurrent;
    type(2, 7) = kPhysCurrent;
    type(2, 25) = kPhysFrequency;

    AnalogParamRecord& t = Param(0, kParamTemperature, 2, 2);
    SetName(t.name, 8, "T<1&");
    SetName(t.units, 8, "°C<b>");
    t.delta = 0.25f;
    t.filterTime = 15;
    // Bit 7 plus the value 2 placed from bit 3: 0x80 | 0x10 = 0x90.
    image.config.channelSensor[2] = 0x80 | (2 << 3);
    AnalogParamAlarmLimits& lim = AnalogParamLimitsAt(b(), 0);
    // The limits and times all differ, so two values swapped in the report would show.
    lim.alarmHigh = 95.5f;
    lim.warningHigh = 90;
    lim.warningLow = 10;
    lim.alarmLow = 5.125f;
    lim.highConfirmTime = 25;
    lim.lowConfirmTime = 7;

    // Same kind and method as parameter 0, but input 5 is a current input, so this one also gets a
    // scale, from -50 to 150.
    Param(1, kParamTemperature, 2, 5);
    image.config.channelSensor[5] = 1 << 3;
    image.config.currentScale[5] = {-50, 150};

    Param(2, kParamPressure, 3, 24 + 6);
    // Sensor and scale tables use the same running number as the link, here 30.
    image.config.channelSensor[30] = 2 << 3;
    image.config.currentScale[30] = {0, 1.6f};

    Param(3, kParamFlow, 5, 7, 24 + 7);  // "СУ2": the second input
    // Only the first link, 7, gets a sensor and scale here; entry 31 of the second keeps its
    // defaults.
    image.config.channelSensor[7] = 1 << 3;
    image.config.currentScale[7] = {0, 250};

    AnalogParamRecord& pulse = Param(4, kParamFlow, 2, 9);  // frequency input 9: module 2, F2
    pulse.value32 = 1.5f;
    pulse.gHigh = 99.25f;

    Param(5, kParamTemperature, 1, 2);   // "Договорное значение"
    Param(6, kParamPressure, 2, 60);     // a code without table entries
    // Slots 7 and 8 are skipped and keep their defaults; regulator 0 below relies on 7 being free.
    Param(9, kParamDiffPressure, 4, 24 + 5);  // bit 7 is not consulted for pressure
    image.config.channelSensor[29] = 0x80 | (1 << 3);
    image.config.currentScale[29] = {-1, 1};

    RegulatorConfigRecord& r0 = Regulator(0, 7);
    SetName(r0.name, 8, "R&<>");
    SetField(r0, regul::Module, 1);
    SetField(r0, regul::Number, 4);
    SetField(r0, regul::CloseInput, 5);
    SetField(r0, regul::FourthOutput, 35);
    SetField(r0, regul::RegParam, 0);
    SetField(r0, regul::AddParam, 7);  // a free slot
    SetField(r0, regul::InitialPosition, 1);
    SetField(r0, regul::PositionAtAo, 5);
    SetField(r0, regul::Additional, 1);
    uint8_t* s0 = Settings(0);
    StoreU16(s0, 0, 600);
    StoreU16(s0, 74, 240);
    StoreU16(s0, 2, 30);
    StoreU16(s0, 72, 45);
    // Stores 11, 22, 33 and 44 at offsets 4, 6, 8 and 10.
    for (int k = 0; k < 4; ++k) StoreU16(s0, 4 + 2 * k, static_cast<uint16_t>(11 * (k + 1)));
    const float w[] = {20.5f, 1.25f, 18.25f, 0.5f};
    // Floats are copied as bytes, so the offsets need no alignment.
    std::memcpy(s0 + 20, &w[0], 4);
    std::memcpy(s0 + 24, &w[1], 4);
    std::memcpy(s0 + 28, &w[2], 4);
    std::memcpy(s0 + 32, &w[3], 4);
    const float bounds[] = {-3.5f, 77};
    std::memcpy(s0 + 60, &bounds[0], 4);
    std::memcpy(s0 + 64, &bounds[1], 4);

    Regulator(1, 8);
    uint8_t* s1 = Settings(1);
    StoreU16(s1, 4, 123);
    const float tuning[] = {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f};  // winter gain, diff, threshold; summer
    // Six floats take 24 bytes, offsets 36 to 59, and end just before the pair that regulator 0
    // holds at 60.
    std::memcpy(s1 + 36, tuning, sizeof tuning);
    // Regulator 2 is left out and keeps its defaults.
    Regulator(3, 3);
    StoreU16(Settings(3), 4, 10);
    StoreU16(Settings(3), 6, 20);
    StoreU16(Settings(3), 8, 30);
    // These last two differ only in type; their settings stay at the defaults.
    Regulator(4, 11);
    Regulator(5, 15);
  }
};

}  // namespace testing_support
