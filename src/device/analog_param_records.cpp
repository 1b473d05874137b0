/*
 * Reads, names, clears and checks the analog parameter slots held in a device configuration image.
 * A slot is spread over two tables at the same index, a record and its alarm limits, and most of
 * its state is packed into the record's flags and measure words, read and written through
 * GetAnField and WithAnField. Validation runs from ValidateAnalogParams over the used slots to
 * ValidateAnalogParam, which picks a checker by the kind field. The checkers also repair the image
 * as they go, so validating is not read-only. With a parent window the first failed test ends the
 * run, while a null parent lets most tests pass so that later repairs are still reached.
 */
#include "device/analog_param_records.h"

#include <cmath>
#include <cstring>

#include "device/image_text.h"
#include "device/measuring_channels.h"

using imagetext::Format;
using imagetext::Inform;
using imagetext::ReadName;

// The index of an entry is the value stored in the designation field of the flags, so inserting or
// moving an entry changes the meaning of stored images. AnParamKinds runs parallel to this table,
// and AnParamDesignationHasNumber and GetAnalogParamName hold literal indexes into it.
const std::array<std::string_view, 79> AnParamDesignations = {
    "Тпсв", "Тотс", "Тпсо", "Тосо", "Тпгв", "Тогв", "Твк", "Тнв",
    "Твп", "Тдэ", "Тдпэ", "Тдзэ", "Тп", "Тг", "Тбак", "Pпсо",
    "Pосо", "Pптc", "Pотc", "Pхв", "Pпгв", "Pогв", "Pпод", "Pжтп",
    "Pжто", "Pг", "Pп", "Pп дэ", "Pв дэ", "Pдэ", "Ндэ", "Hврб",
    "Hдр", "Pсн4", "Pсо", "Fптс", "Fотс", "Fпгв", "Fпсо", "Fосо",
    "Fг", "Fжт", "Тпом", "Par#1", "Par#2", "Par#3", "Par#4", "дА1",
    "дА2", "дА3", "дА4", "дА5", "дА6", "дА7", "дА8", "дА9",
    "дА10", "дА11", "дА12", "дА13", "дА14", "дА15", "дА16", "дА17",
    "дА18", "дА19", "дА20", "дА21", "дА22", "дА23", "дА24", "дА25",
    "дА26", "дА27", "дА28", "дА29", "дА30", "дА31", "дА32",
};

// Entries 43 to 78, from "Par#1" to "дА32", hold 4 because those designations fix no kind. Kind 2
// is implied by no entry.
const std::array<uint8_t, 79> AnParamKinds = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3,
    3, 3, 0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
};

// The literals are indexes into AnParamDesignations: 9 to 11, for example, are "Тдэ", "Тдпэ" and
// "Тдзэ", while 12 and 13 carry no number. The ranges must move with the table.
bool AnParamDesignationHasNumber(uint32_t d) {
  return d <= 5 || (d >= 9 && d <= 11) || (d >= 14 && d <= 22) || (d >= 27 && d <= 32) ||
         (d >= 35 && d <= 39);
}

std::string_view AnParamDesignationText(uint32_t d) {
  return d < AnParamDesignations.size() ? AnParamDesignations[d] : std::string_view();
}

// Kinds share one flat list of names: kind 3 starts at row 10, so its method 1 is row 11, "Проп.
// ток. датчик". Kind is tested first because it indexes the count table used by the second test.
std::string_view MeasureMethodText(uint32_t kind, uint32_t method) {
  if (kind >= MeasureMethodFirstRow.size()) return {};
  if (method >= static_cast<uint32_t>(MeasureMethodCount[kind])) return {};
  return MeasureMethodNames[MeasureMethodFirstRow[kind] + method];
}

namespace {

bool InRange(int n) { return n >= 0 && n < kAnalogParamSlots; }

uint32_t Flags(const uint8_t* img, int n) { return AnalogParamAt(img, n).flags; }

// The bound is the decimal 0.0001, not its float neighbour (which lies just below it).
void ZeroIfTiny(float& v) {
  // Widening to double lets the comparison use the decimal bound, so a float set to 0.0001f is
  // zeroed as well. A NaN fails the second comparison and stays as it is.
  const double m = std::fabs(static_cast<double>(v));
  if (m != 0.0 && m < 0.0001) v = 0.0f;
}

}  // namespace

// The index is not checked here; callers test InRange first or loop over kAnalogParamSlots.
AnalogParamRecord& AnalogParamAt(uint8_t* img, int n) { return Image(img).constFlash.anParams[n]; }
const AnalogParamRecord& AnalogParamAt(const uint8_t* img, int n) {
  return Image(img).constFlash.anParams[n];
}
AnalogParamAlarmLimits& AnalogParamLimitsAt(uint8_t* img, int n) {
  return Image(img).config.anParamLimits[n];
}
const AnalogParamAlarmLimits& AnalogParamLimitsAt(const uint8_t* img, int n) {
  return Image(img).config.anParamLimits[n];
}

uint32_t AnalogParamKindOf(const uint8_t* img, int n) {
  if (!InRange(n)) return kParamFree;
  return GetAnField(Flags(img, n), anflags::Kind);
}

// Bit 2 of the flags is the top bit of the kind field, so kinds 0 to 3 are used and 4 to 7 are
// not. The range test must come first because Flags indexes the table unchecked.
bool IsAnalogParamUsed(const uint8_t* img, int n) {
  return InRange(n) && (Flags(img, n) & 0x4u) == 0;
}

void ClearAnalogParam(uint8_t* img, int n) {
  if (!InRange(n)) return;
  AnalogParamAlarmLimits& limits = AnalogParamLimitsAt(img, n);
  AnalogParamRecord& rec = AnalogParamAt(img, n);
  std::memset(&limits, 0, sizeof limits);
  std::memset(&rec, 0, sizeof rec);
  // All-zero flags would read as a used temperature parameter with designation 0 and ordinal 0, so
  // the free pattern has to be written after the memset.
  rec.flags = kAnalogParamClearedFlags;
}

// Counts kind 4 exactly. A slot with kind 5, 6 or 7 is neither counted here nor by
// CountUsedAnalogParams, so the two results need not add up to the number of slots.
int CountAnalogParamsOfUse4(const uint8_t* img) {
  int count = 0;
  for (int n = 0; n < kAnalogParamSlots; ++n) count += AnalogParamKindOf(img, n) == kParamFree;
  return count;
}

int FirstAnalogParamOfUse4(const uint8_t* img) {
  for (int n = 0; n < kAnalogParamSlots; ++n) {
    if (AnalogParamKindOf(img, n) == kParamFree) return n;
  }
  return -1;
}

int CountUsedAnalogParams(const uint8_t* img) {
  int count = 0;
  for (int n = 0; n < kAnalogParamSlots; ++n) count += IsAnalogParamUsed(img, n);
  return count;
}

// Compares the designation field, not the kind field, and does not ask whether the slot is used:
// passing 79 counts cleared slots too.
int CountAnalogParamsOfKind(const uint8_t* img, int designation) {
  int count = 0;
  for (int n = 0; n < kAnalogParamSlots; ++n) {
    count += static_cast<int>(GetAnField(Flags(img, n), anflags::Designation)) == designation;
  }
  return count;
}

// The row value is the zero-based ordinal and the text is one higher: three used parameters give
// "1" to "3" with values 0 to 2, the range ValidateAnalogParam accepts.
ComboRows FillAnalogParamNumberCombo(const uint8_t* img) {
  ComboRows rows;
  const int used = CountUsedAnalogParams(img);
  for (int i = 0; i < used; ++i) rows.push_back({std::to_string(i + 1), i});
  return rows;
}

std::string GetAnalogParamName(const uint8_t* img, int n, bool withKind) {
  if (!InRange(n)) return {};
  const AnalogParamRecord& rec = AnalogParamAt(img, n);
  const uint32_t d = GetAnField(rec.flags, anflags::Designation);
  const std::string name = ReadName(rec.name, sizeof rec.name);
  // Without a valid designation the user's name stands alone, whatever withKind says. An unnamed
  // slot 4 becomes "Параметр 5".
  if (d > 78) return name.empty() ? Format("Параметр %d", n + 1) : name;
  const std::string designation(AnParamDesignationText(d));
  if (name.empty()) return designation;
  if (withKind) return Format("%s (%s)", name.c_str(), designation.c_str());
  return name;
}

// The meaning of the links depends on the module kind. For kind 1 each link is a complete channel
// code that is split into module and channel; for other kinds Link1 is the module and Link2 the
// channel, so both values of link give the same pair.
void GetParamChannel(uint32_t measure, int& module, int& channel, int link) {
  module = 255;
  channel = 255;
  if (link != 0 && link != 1) return;
  if (GetAnField(measure, anmeasure::ModuleKind) != 1) {
    module = static_cast<int>(GetAnField(measure, anmeasure::Link1));
    channel = static_cast<int>(GetAnField(measure, anmeasure::Link2));
    return;
  }
  const int code = static_cast<int>(GetAnField(measure, link == 0 ? anmeasure::Link1 : anmeasure::Link2));
  if (code == 255) return;
  module = ChannelModule(code);
  channel = ChannelInModule(code);
}

// Same layout as GetParamChannel, but for module kind 1 the code counts frequency channels and
// comes from Link1 alone.
void GetParamFreqChannel(uint32_t measure, int& module, int& channel) {
  module = 255;
  channel = 255;
  if (GetAnField(measure, anmeasure::ModuleKind) != 1) {
    module = static_cast<int>(GetAnField(measure, anmeasure::Link1));
    channel = static_cast<int>(GetAnField(measure, anmeasure::Link2));
    return;
  }
  const int code = static_cast<int>(GetAnField(measure, anmeasure::Link1));
  if (code == 255) return;
  module = FreqChannelModule(code);
  channel = FreqChannelNumber(code);
}

// --- Validation ------------------------------------------------------------------------

namespace {

// A failed test: with a parent the message is shown and the validation fails; the silent
// run passes over it.
bool Fail(platform::Window* parent, const std::string& text) {
  Inform(parent, text);
  return parent == nullptr;
}

// Min/Max test of a current input's scale.
bool CheckScale(uint8_t* img, uint32_t measure, const std::string& subject, platform::Window* parent) {
  if (GetAnField(measure, anmeasure::ModuleKind) != 1) return true;
  const uint32_t code = GetAnField(measure, anmeasure::Link1);
  if (code >= kMeasuringChannels) return true;
  ConfigArea& area = Image(img).config;
  if (SensorIsResistance(area.channelSensor[code])) return true;
  const CurrentScale scale = area.currentScale[code];
  if (scale.high == scale.low) {
    return Fail(parent, Format("\"Min\" и \"Max\" должны иметь разные значения (\"%s\")!", subject.c_str()));
  }
  if (scale.high < scale.low) {
    return Fail(parent, Format("\"Min\" должен быть меньше \"Max\" (\"%s\")!", subject.c_str()));
  }
  return true;
}

bool ValidateLevelParam(uint8_t* img, int n, const std::string& subject, platform::Window* parent,
                        int pressure) {
  AnalogParamRecord& rec = AnalogParamAt(img, n);
  uint32_t measure = rec.measure;
  const uint32_t method = GetAnField(measure, anmeasure::Method);
  const char* what = pressure ? "давления" : "температуры";
  if (method > (pressure ? 5u : 3u)) {
    if (!Fail(parent, Format("Недопустимый тип использования %s (измерения) для \"%s\"!", what,
                             subject.c_str()))) {
      return false;
    }
  }
  // Method 2, "Измеряется" in both lists, is the one value that passes. The bound above only
  // selects the wording for values outside the list: with a window, temperature method 7 gets the
  // first message and method 0 this one.
  if (method != 2) {
    if (!Fail(parent, Format("Недопустимый тип использования %s для \"%s\"!", what, subject.c_str()))) {
      return false;
    }
  }
  std::string text;
  const int ok = ValidateMeasurementChannel(img, measure, pressure, text, subject);
  // Written back before the result is looked at, so any change the channel check makes to the word
  // is kept even when validation fails.
  rec.measure = measure;
  if (!ok && !Fail(parent, text)) return false;
  return CheckScale(img, measure, subject, parent);
}

}  // namespace

bool ValidateTemperatureParam(uint8_t* img, int n, const std::string& subject, platform::Window* parent) {
  if (!InRange(n)) return false;
  return ValidateLevelParam(img, n, subject, parent, 0);
}

bool ValidatePressureParam(uint8_t* img, int n, const std::string& subject, platform::Window* parent) {
  if (!InRange(n)) return false;
  return ValidateLevelParam(img, n, subject, parent, 1);
}

// Derives the input group from the position of the channel within its block of 24: positions 0 to
// 15 give group 0 and 16 to 23 give group 1. Code 15 yields 0, code 16 yields 1 and code 24 yields
// 0 again.
bool SetParamInputGroup(uint8_t* img, int n, const std::string& subject, platform::Window* parent) {
  if (!InRange(n)) return false;
  AnalogParamRecord& rec = AnalogParamAt(img, n);
  const uint32_t code = GetAnField(rec.measure, anmeasure::Link1);
  if (code >= kMeasuringChannels) {
    rec.measure = WithAnField(rec.measure, anmeasure::Link1, kAnalogChannelNone);
    Inform(parent, Format("Не задан номер измерительного канала для %s!", subject.c_str()));
    return false;  // also in the silent run
  }
  rec.flags = WithAnField(rec.flags, anflags::InputGroup, code % 24 < 16 ? 0u : 1u);
  return true;
}

bool ValidateFlowParam(uint8_t* img, int n, const std::string& subject, platform::Window* parent) {
  if (!InRange(n)) return false;
  AnalogParamRecord& rec = AnalogParamAt(img, n);
  ConfigArea& area = Image(img).config;
  const char* s = subject.c_str();
  const uint32_t method = GetAnField(rec.measure, anmeasure::Method);
  if (method >= 7) {
    if (!Fail(parent, Format("Недопустимый тип использования расхода (измерения) для \"%s\"!", s))) return false;
    // The silent run passes over the test and still makes the repair that follows it.
    rec.kt = 0.0f;
    return true;
  }
  // Methods 0 and 6 need no source or limits, and they leave kt untouched. Methods 1 to 5 continue
  // below.
  if (method == 0 || method == 6) return true;

  uint32_t measure = rec.measure;
  std::string text;
  const int ok = ValidateParamChannels(img, measure, text, subject);
  rec.measure = measure;
  if (!ok && !Fail(parent, text)) return false;

  if (method <= 3) {
    const float gost = rec.value32;
    // The negated form also rejects NaN, for which both comparisons are false. The later range
    // tests are written the same way.
    if (!(gost >= 0.0f && gost <= 999999.0f)) {
      if (!Fail(parent, Format("Параметр \"Gост\" должен быть задан в пределах 0 ... 999999.0 м3/ч (\"%s\")!", s))) {
        return false;
      }
    }
    if (gost > rec.gLow) {
      if (!Fail(parent, Format("Параметр \"Gост\" должен быть меньше \"Gн\" (\"%s\")!", s))) return false;
    }
  }
  rec.kt = 0.0f;

  if (method == 1) {
    const uint32_t code = GetAnField(rec.measure, anmeasure::Link1);
    if (code >= kMeasuringChannels) {
      rec.measure = WithAnField(rec.measure, anmeasure::Link1, kAnalogChannelNone);
      if (!Fail(parent, Format("Не настроен источник измерительного сигнала для \"%s\"!", s))) return false;
    } else {
      uint8_t& sensor = area.channelSensor[code];
      if (SensorType(sensor) >= 3) {
        // Mask 0x87 clears bits 3 to 6, which sets the sensor type to 0 and keeps the resistance
        // bit and the parameter kind: 0x1B becomes 0x03. The byte belongs to the channel, so every
        // parameter linked to that channel sees the change, and it remains even if validation then
        // fails.
        sensor = static_cast<uint8_t>(sensor & 0x87);
        if (!Fail(parent, Format("Не настроен диапазон токового датчика для \"%s\"!", s))) return false;
      }
      const CurrentScale scale = area.currentScale[code];
      if (!(scale.low >= 0.0f && scale.low <= 999999.0f)) {
        if (!Fail(parent, Format("Параметр \"Gmin\" должен быть задан в пределах 0 ... 999999.0 м3/ч (\"%s\")!", s))) {
          return false;
        }
      }
      if (!(scale.high >= 0.0f && scale.high <= 999999.0f)) {
        if (!Fail(parent, Format("Параметр \"Gmax\" должен быть задан в пределах 0 ... 999999.0 м3/ч (\"%s\")!", s))) {
          return false;
        }
      }
    }
  } else if (method == 2 || method == 3) {
    // For methods 2 and 3 Link1 is a frequency channel code, so it has a different limit from
    // method 1. Only method 2 has its pulse weight checked.
    const uint32_t code = GetAnField(rec.measure, anmeasure::Link1);
    if (code >= kFrequencyChannels) {
      rec.measure = WithAnField(rec.measure, anmeasure::Link1, kAnalogChannelNone);
      if (!Fail(parent, Format("Не настроен источник измерительного сигнала для \"%s\"!", s))) return false;
    } else if (method == 2) {
      const float weight = area.pulseChannels[code].pulseWeight;
      if (!(weight >= 0.0f && weight <= 100000.0f)) {
        if (!Fail(parent, Format("Параметр \"Вес имп.\" должен быть задан в пределах 0 ... 100000.0 л/имп. (\"%s\")!", s))) {
          return false;
        }
      }
    }
  } else {
    // Reached by methods 4 and 5, since 0, 6 and values from 7 up have returned earlier.
    return Fail(parent, Format("Недопустимый способ измерения величины (%d) (\"%s\")!", static_cast<int>(method), s));
  }
  return true;
}

bool ValidateAnalogParam(uint8_t* img, int n, platform::Window* parent) {
  if (!InRange(n)) return false;
  AnalogParamRecord& rec = AnalogParamAt(img, n);
  const uint32_t d = GetAnField(rec.flags, anflags::Designation);
  // An empty name is filled from the designation before the subject is built, so the messages
  // below use the stored name. Designations from 79 up have no text and leave it empty.
  if (d < kAnParamDesignationNone && ReadName(rec.name, sizeof rec.name).empty()) {
    imagetext::WriteName(rec.name, sizeof rec.name, AnParamDesignationText(d));
  }
  const std::string subject = "Аналоговый параметр " + GetAnalogParamName(img, n, true);
  const char* s = subject.c_str();

  const uint32_t ordinal = GetAnField(rec.flags, anflags::Ordinal);
  // Ordinals are zero-based, so with five used parameters 0 to 4 pass, and the cleared value 127
  // fails. Combined with the duplicate test below, a complete run with a window accepts only
  // ordinals that number the used slots without gaps.
  if (static_cast<int>(ordinal) + 1 > CountUsedAnalogParams(img)) {
    if (!Fail(parent, Format("Недопустимое значение порядкового номера для \"%s\"!", s))) return false;
  }
  for (int i = 0; i < kAnalogParamSlots; ++i) {
    if (i == n || !IsAnalogParamUsed(img, i)) continue;
    if (GetAnField(Flags(img, i), anflags::Ordinal) != ordinal) continue;
    const std::string other = GetAnalogParamName(img, i, true);
    if (!Fail(parent, Format("Порядковый номера для \"%s\" совпадает с порядковым номером для %s!", s,
                             other.c_str()))) {
      return false;
    }
    // One duplicate is enough; the silent run stops searching here and goes on to the remaining
    // checks.
    break;
  }

  switch (GetAnField(rec.flags, anflags::Kind)) {
    case kParamTemperature:
      if (!ValidateTemperatureParam(img, n, subject, parent)) return false;
      if (!SetParamInputGroup(img, n, subject, parent)) return false;
      break;
    case kParamPressure:
      if (!ValidatePressureParam(img, n, subject, parent)) return false;
      if (!SetParamInputGroup(img, n, subject, parent)) return false;
      break;
    case kParamFlow:
      if (!ValidateFlowParam(img, n, subject, parent)) return false;
      break;
    // Kind 2, differential pressure, lands here and gets only the tests common to all kinds.
    default:
      break;
  }

  if (AnParamDesignationHasNumber(d)) {
    // Valid numbers are 0 to 3. The test catches both 4, not applicable, and 15, not chosen.
    if (GetAnField(rec.flags, anflags::Number) >= 4) {
      if (!Fail(parent, Format("Не выбран номер горелки для \"%s\"!", s))) return false;
    }
  } else {
    rec.flags = WithAnField(rec.flags, anflags::Number, kAnParamNumberNone);
  }

  AnalogParamAlarmLimits& limits = AnalogParamLimitsAt(img, n);
  // Reached only when no earlier test has returned, so a slot that fails keeps its tiny values.
  float v = limits.alarmHigh; ZeroIfTiny(v); limits.alarmHigh = v;
  v = limits.alarmLow; ZeroIfTiny(v); limits.alarmLow = v;
  v = limits.warningHigh; ZeroIfTiny(v); limits.warningHigh = v;
  v = limits.warningLow; ZeroIfTiny(v); limits.warningLow = v;
  v = rec.delta; ZeroIfTiny(v); rec.delta = v;
  return true;
}

// Stops at the first slot that fails, leaving later slots unchecked and unrepaired. This can
// happen in the silent run too, because SetParamInputGroup fails there for a missing channel.
bool ValidateAnalogParams(uint8_t* img, platform::Window* parent) {
  for (int n = 0; n < kAnalogParamSlots; ++n) {
    if (IsAnalogParamUsed(img, n) && !ValidateAnalogParam(img, n, parent)) return false;
  }
  return true;
}
