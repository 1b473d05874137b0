/*
 * Converts between channel numbers, combo box texts and the bytes of the configuration image, for
 * measuring modules, input/output modules and flowmeters. The Format functions read a channel type
 * or terminal from the image and return an empty text for what cannot be offered. The channel and
 * input/output combos are filled from these texts, and the Select functions format a stored number
 * again to find its row. The Parse functions turn a chosen text back into a number, so they depend
 * on the exact text layout. The two Validate functions check a measure word and may write
 * corrections into the image, while CheckChannelInUse only reads it.
 */
#include "device/measuring_channels.h"

#include <algorithm>
#include <charconv>

#include "device/analog_param_records.h"
#include "device/config_image.h"
#include "device/image_text.h"
#include "platform/message_box.h"

using imagetext::Format;

// Splits a flat index into blocks of 24 channels, with modules counted from 1: index 30 gives
// module 2, and ChannelInModule gives channel 6 for it.
int ChannelModule(int index) {
  if (index < 0 || index >= 48) return 255;
  return index / 24 + 1;
}

int ChannelInModule(int index) {
  if (index < 0 || index >= 48) return 255;
  return index % 24;
}

// Inverse of the two functions above: module 2, channel 6 gives 24 + 6 = 30. It accepts modules up
// to 10, so results reach 239, while the functions above decode only 0..47 and answer 255 beyond
// that.
int ModuleChannelToIndex(int module, int channel) {
  if (module < 1 || module > 10 || channel < 0 || channel >= 24) return 255;
  return 24 * (module - 1) + channel;
}

// Frequency channels have their own index with 8 per module, so 80 indices cover modules 1..10.
// Index 13 lies in module 2.
int FreqChannelModule(int index) {
  if (index < 0 || index >= 80) return 255;
  return index / 8 + 1;
}

// The frequency channels of a module are numbered 24..31, after its 24 other channels: index 13
// gives 13 % 8 + 24 = 29.
int FreqChannelNumber(int index) {
  if (index < 0 || index >= 80) return 255;
  return index % 8 + 24;
}

// Module 2, channel 29 gives 8 + 29 - 24 = 13. Only modules 1 and 2 are accepted here, so the
// result stays within 0..15.
int FreqChannelToIndex(int module, int channel) {
  if (module < 1 || module > 2 || channel < 24 || channel > 31) return 255;
  return 8 * (module - 1) + channel - 24;
}

uint8_t PhysChannelTypeOf(const uint8_t* img, int r, int a) {
  if (r < 0 || r >= kModuleRecords || a < 0 || a >= 32) return kPhysNone;
  // The type bytes are stored rotated by 8: channels 8..31 occupy bytes 0..23 and channels 0..7
  // occupy bytes 24..31. Channel 0 is therefore byte 24 and channel 31 is byte 23.
  const PhysChannelAnalogRecord& rec = Image(img).physChannels.analog[r];
  return a >= 8 ? rec.type[a - 8] : rec.type[24 + a];
}

// The type byte selects the text and the class, and the filter is applied afterwards. A type that
// does not fit the channel's position, such as a frequency type below channel 24, leaves the text
// empty. ParseChannelName reads these texts back, so the letter, the blank and the number must
// keep their places.
std::string FormatChannelName(const uint8_t* img, int r, int a, int* channelClass, int filter,
                              int deviceKind) {
  int cls = kClassCurrent;
  std::string text;
  if (deviceKind == kDeviceMeasuringModule) {
    switch (PhysChannelTypeOf(img, r, a)) {
      case kPhysCurrent:
        // Channels 0..15 become "I 1".."I 16" and channels 16..23 become "i 1".."i 8"; only the
        // case of the letter tells the two ranges apart.
        if (a >= 0 && a <= 15) text = Format("I %d", a + 1);
        else if (a >= 16 && a <= 23) text = Format("i %d", a - 15);
        break;
      case kPhysResistance:
        cls = kClassResistance;
        // A resistance occupies two neighbouring current inputs and is named after the first:
        // channel 4 gives "R 3 (I 5,6)".
        if (a >= 0 && a <= 15) text = Format("R %d (I %d,%d)", a / 2 + 1, a + 1, a + 2);
        break;
      case kPhysResistanceSecond:
        // The second input of a resistance pair gets no text, so the pair appears once in a combo,
        // but its class is still reported.
        cls = kClassResistance;
        break;
      case kPhysFrequency:
        cls = kClassFrequency;
        if (a >= 24 && a <= 31) text = Format("F %d", a - 23);
        break;
      default:
        break;
    }
    if (filter != -1) {
      const bool keep = filter == 4   ? cls == kClassFrequency
                        : filter == 0 ? (cls == kClassCurrent || cls == kClassResistance)
                                      : cls == kClassCurrent;
      // Only the text is dropped; the class of a filtered channel is still returned through
      // channelClass.
      if (!keep) text.clear();
    }
  } else if (deviceKind == kDeviceFlowmeter1) {
    if (a == 0) text = std::string(FlowmeterQuantities[0]);
  } else if (deviceKind == kDeviceFlowmeter2) {
    if (a >= 0 && a <= 2) text = std::string(FlowmeterQuantities[static_cast<size_t>(a)]);
  }
  if (channelClass != nullptr) *channelClass = cls;
  return text;
}

namespace {

// Decimal number of the text with blanks removed; false when it holds no number.
bool ParseNumber(std::string_view text, int& value) {
  std::string digits;
  for (char c : text) {
    if (c != ' ') digits.push_back(c);
  }
  if (digits.empty()) return false;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  // The whole string must be consumed, so "1x" is refused, as is a number too large for int.
  return ec == std::errc() && ptr == end;
}

}  // namespace

// Reads the letter at position 0 and a number of at most two characters from position 2. In "R 3
// (I 5,6)" these are 'R' and "3 ", which gives channel 2 * 3 - 2 = 4.
int ParseChannelName(std::string_view text, int* channelClass, int deviceKind) {
  if (deviceKind == kDeviceMeasuringModule) {
    if (text.empty()) return -1;
    const char letter = text[0];
    int n = 0;
    // The start is limited to the text's length because substr throws when it lies beyond the end;
    // a one-letter text then yields no number and -1.
    if (!ParseNumber(text.substr(std::min<size_t>(2, text.size()), 2), n)) return -1;
    int cls = kClassCurrent;
    int channel;
    switch (letter) {
      // Each case undoes the offset of FormatChannelName: "i 3" gives 18 and "F 1" gives 24. A
      // letter without its own case is treated like 'I'.
      case 'i': channel = n + 15; break;
      case 'R': channel = 2 * n - 2; cls = kClassResistance; break;
      case 'F': channel = n + 23; cls = kClassFrequency; break;
      default: channel = n - 1; break;
    }
    // Reached only after a number was read; on the -1 returns above the caller's class keeps its
    // old value.
    if (channelClass != nullptr) *channelClass = cls;
    return channel;
  }
  // For the other device kinds the class is set before the text is checked, so it is written even
  // when the result is -1.
  if (channelClass != nullptr) *channelClass = kClassCurrent;
  if (deviceKind == kDeviceFlowmeter1) return text == FlowmeterQuantities[0] ? 0 : -1;
  if (deviceKind == kDeviceFlowmeter2) {
    for (size_t q = 0; q < FlowmeterQuantities.size(); ++q) {
      if (text == FlowmeterQuantities[q]) return static_cast<int>(q);
    }
    return -1;
  }
  return 0;
}

// The row value is the channel and not the row position. Channels without a text are skipped, so
// the two usually differ.
ComboRows FillChannelCombo(const uint8_t* img, int r, int filter, int deviceKind) {
  ComboRows rows;
  if (deviceKind == kDeviceMeasuringModule) {
    for (int a = 0; a < 32; ++a) {
      std::string text = FormatChannelName(img, r, a, nullptr, filter, deviceKind);
      if (!text.empty()) rows.push_back({std::move(text), a});
    }
  } else if (deviceKind == kDeviceFlowmeter1) {
    rows.push_back({std::string(FlowmeterQuantities[0]), 0});
  } else if (deviceKind == kDeviceFlowmeter2) {
    for (size_t q = 0; q < FlowmeterQuantities.size(); ++q) {
      rows.push_back({std::string(FlowmeterQuantities[q]), static_cast<int>(q)});
    }
  }
  return rows;
}

int SelectChannelInCombo(const uint8_t* img, int r, int a, const ComboRows& rows, int deviceKind) {
  // Formatted without a filter, so a channel that the combo's own filter left out has a text but
  // no matching row, and row 0 is selected.
  const std::string text = FormatChannelName(img, r, a, nullptr, -1, deviceKind);
  if (text.empty()) return 0;
  const int row = FindComboString(rows, text);
  return row < 0 ? 0 : row;
}

int ModuleIoCount(const uint8_t* img, int r, int ioKind) {
  if (r < 0 || r >= kModuleRecords) return 0;
  const PhysChannelDiscreteRecord& rec = Image(img).physChannels.discrete[r];
  // A kind that is neither input nor output counts as having none.
  const int count = ioKind == kIoInput ? rec.inputCount : ioKind == kIoOutput ? rec.outputCount : 0;
  return std::min(count, 36);  // the terminal tables hold 36 entries
}

// Formats the number and the terminal, both counted from 1, with at least two digits: input 4 on
// stored terminal 11 gives "Вход 05 (№12)". The number is checked against the 36 table entries,
// not against the module's own count.
std::string FormatModuleIoName(const uint8_t* img, int r, int j, int ioKind, int deviceKind) {
  if (deviceKind != kDeviceMeasuringModule && deviceKind != kDeviceIoModule) return {};
  if (r < 0 || r >= kModuleRecords || j < 0 || j >= 36) return {};
  const PhysChannelDiscreteRecord& rec = Image(img).physChannels.discrete[r];
  if (ioKind == kIoInput) return Format("Вход %.2d (№%.2d)", j + 1, rec.inputTerminal[j] + 1);
  if (ioKind == kIoOutput) return Format("Выход %.2d (№%.2d)", j + 1, rec.outputTerminal[j] + 1);
  return {};
}

int ParseModuleIoName(std::string_view text, int* ioKind, int deviceKind) {
  if (text == "Нет") return kDiscreteNone;
  if (deviceKind != kDeviceMeasuringModule && deviceKind != kDeviceIoModule) return kDiscreteNone;
  constexpr std::string_view kIn = "Вход ";
  constexpr std::string_view kOut = "Выход ";
  int kind = 0;
  size_t at = text.find(kIn);
  size_t len = kIn.size();
  if (at != std::string_view::npos) {
    kind = kIoInput;
  } else if ((at = text.find(kOut)) != std::string_view::npos) {
    kind = kIoOutput;
    len = kOut.size();
  } else {
    return kDiscreteNone;
  }
  // The word is cut out and the number is expected in the first two characters of the rest: "Вход
  // 05 (№12)" leaves "05 (№12)" and gives 4.
  std::string rest(text.substr(0, at));
  rest.append(text.substr(at + len));
  int n = 0;
  const std::string_view two = std::string_view(rest).substr(0, 2);
  const auto [ptr, ec] = std::from_chars(two.data(), two.data() + two.size(), n);
  // Both characters must be digits, so the leading zero written by FormatModuleIoName matters: "5
  // (" would be refused. The terminal in brackets is not looked at.
  if (ec != std::errc() || ptr != two.data() + two.size() || n < 1 || n > 36) return kDiscreteNone;
  if (ioKind != nullptr) *ioKind = kind;
  return n - 1;
}

ComboRows FillModuleIoCombo(const uint8_t* img, int r, int ioKind, int deviceKind) {
  ComboRows rows;
  // "Нет" must stay the first row, because SelectModuleIoInCombo falls back to row 0 for a number
  // that has no text, such as 36.
  rows.push_back({"Нет", kDiscreteNone});
  if (deviceKind != kDeviceMeasuringModule && deviceKind != kDeviceIoModule) return rows;
  const int count = ModuleIoCount(img, r, ioKind);
  for (int j = 0; j < count; ++j) rows.push_back({FormatModuleIoName(img, r, j, ioKind, deviceKind), j});
  return rows;
}

int SelectModuleIoInCombo(const uint8_t* img, int r, int j, const ComboRows& rows, int deviceKind,
                          int ioKind) {
  const std::string text = FormatModuleIoName(img, r, j, ioKind, deviceKind);
  if (text.empty()) return 0;
  const int row = FindComboString(rows, text);
  return row < 0 ? 0 : row;
}

ComboRows FillExtDeviceCombo(const uint8_t* img, int kindFilter) {
  ComboRows rows;
  const ConfigImage& image = Image(img);
  for (int address = 1; address < kExtDeviceWords; ++address) {
    // The low four bits hold the device kind; values above 4 are treated as no device and are not
    // listed.
    int kind = image.extDeviceList[address] & 0x0F;
    if (kind > 4) kind = 0;
    bool listed = false;
    // Filter 0 lists measuring modules, 1 input/output modules, 2 both flowmeter kinds and 3 all
    // of these.
    if (kind == 1) listed = kindFilter == 0 || kindFilter == 3;
    else if (kind == 2) listed = kindFilter == 1 || kindFilter == 3;
    else if (kind == 3 || kind == 4) listed = kindFilter == 2 || kindFilter == 3;
    if (!listed) continue;
    rows.push_back({Format("%s№%d", std::string(ModuleKindPrefixes[static_cast<size_t>(kind)]).c_str(), address),
                    address});
  }
  return rows;
}

ComboRows FillModuleFieldCombo(const uint8_t* img, int kindFilter) {
  ComboRows rows = FillExtDeviceCombo(img, kindFilter);
  // Rows are removed by address, not by position, since unlisted addresses leave gaps in the list.
  std::erase_if(rows, [](const ComboRow& row) { return row.value > kModuleFieldAddresses; });
  return rows;
}

int ParseModuleRowText(std::string_view text, int* deviceKind) {
  // Starts at 1 so that the prefix for an absent device can never match.
  for (size_t kind = 1; kind < ModuleKindPrefixes.size(); ++kind) {
    const std::string prefix = std::string(ModuleKindPrefixes[kind]) + "№";
    if (text.substr(0, prefix.size()) != prefix) continue;
    const std::string_view digits = text.substr(prefix.size());
    // The limit of two digits also keeps n from overflowing; "Модуль №10" gives 9 with kind 1.
    if (digits.empty() || digits.size() > 2) return -1;
    int n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return -1;
      n = n * 10 + (c - '0');
    }
    if (n < 1 || n > kModuleFieldAddresses) return -1;
    if (deviceKind) *deviceKind = static_cast<int>(kind);
    return n - 1;
  }
  return -1;
}

// Stops at the first problem found. Corrections are written to measure and to the image even
// though the result is 0, so the caller must expect both to have changed after a failure.
int ValidateMeasurementChannel(uint8_t* img, uint32_t& measure, int pressure, std::string& text,
                               const std::string& name) {
  const uint32_t method = GetAnField(measure, anmeasure::Method);
  if (method >= (pressure ? 6u : 4u)) {
    text = Format("Недопустимый тип измерения для %s!", name.c_str());
    return 0;
  }
  // The other permitted methods take no value from a measuring channel, so their link is not
  // examined.
  const bool usesChannel = method == 2 || (pressure && method == 3);
  if (!usesChannel) return 1;
  const uint32_t code = GetAnField(measure, anmeasure::Link1);
  if (code >= kMeasuringChannels) {
    measure = WithAnField(measure, anmeasure::Link1, kAnalogChannelNone);
    text = Format("Не задан номер измерительного канала для %s!", name.c_str());
    return 0;
  }
  // The sensor byte belongs to the channel, so a change here also applies to other parameters
  // linked to the same channel.
  uint8_t& sensor = Image(img).config.channelSensor[code];
  // Bit 7 is cleared before the sensor is classified, and the change stays in the image even when
  // the check succeeds.
  if (pressure) sensor = static_cast<uint8_t>(sensor & 0x7F);
  if (SensorIsResistance(sensor)) {
    if (SensorType(sensor) >= 10) {
      // Only bits 3..6 are replaced; the other bits of the sensor byte are kept.
      sensor = static_cast<uint8_t>((sensor & ~0x78) | 0x40);
      text = Format("Недопустимый тип датчика сопротивления измерительного канала для %s!", name.c_str());
      return 0;
    }
  } else if (SensorType(sensor) >= 3) {
    sensor = static_cast<uint8_t>(sensor & ~0x78);
    text = Format("Недопустимый тип токового датчика измерительного канала для %s!", name.c_str());
    return 0;
  }
  return 1;
}

int ValidateParamChannels(uint8_t* img, uint32_t& measure, std::string& text, const std::string& name) {
  const uint32_t method = GetAnField(measure, anmeasure::Method);
  int links = 0;
  // These methods have no link to check here; methods 1 and 4 use one link and method 5 uses two.
  if (method == 0 || method == 2 || method == 3) return 1;
  if (method == 1 || method == 4) links = 1;
  else if (method == 5) links = 2;
  else {
    text = Format("Недопустимый тип измерения для %s!", name.c_str());
    return 0;
  }
  for (int link = 0; link < links; ++link) {
    const char* suffix = link == 0 ? " (link 1)" : " (link 2)";
    const uint32_t code = GetAnField(measure, link == 0 ? anmeasure::Link1 : anmeasure::Link2);
    if (code >= kMeasuringChannels) {
      // Unlike ValidateMeasurementChannel, this leaves the link in measure unchanged and only
      // reports it.
      text = Format("Не задан номер измерительного канала для %s%s!", name.c_str(), suffix);
      return 0;
    }
    uint8_t& sensor = Image(img).config.channelSensor[code];
    if (SensorType(sensor) >= 3) {
      sensor = static_cast<uint8_t>(sensor & ~0x78);
      text = Format("Недопустимый тип токового датчика измерительного канала для %s%s!", name.c_str(), suffix);
      return 0;
    }
  }
  return 1;
}

// Goes through the used parameters and stops at the first one that reads the given channel.
// Whether its link counts depends on both kind and method, because a link field can hold a
// leftover value when the method does not use it.
int CheckChannelInUse(const uint8_t* img, int module, int channel, platform::Window* parent) {
  for (int n = 0; n < kAnalogParamSlots; ++n) {
    if (!IsAnalogParamUsed(img, n)) continue;
    const AnalogParamRecord& rec = AnalogParamAt(img, n);
    const uint32_t measure = rec.measure;
    const uint32_t method = GetAnField(measure, anmeasure::Method);
    const char* suffix = nullptr;
    bool hit = false;
    auto linkHits = [&](int link) {
      int m = 0, c = 0;
      GetParamChannel(measure, m, c, link);
      return m == module && c == channel;
    };
    switch (GetAnField(rec.flags, anflags::Kind)) {
      case kParamTemperature:
        suffix = " (канал температуры)";
        hit = method == 2 && linkHits(0);
        break;
      case kParamPressure:
      case kParamDiffPressure:
        suffix = " (канал давления)";
        hit = (method == 2 || method == 3 || method == 4) && linkHits(0);
        break;
      case kParamFlow:
        suffix = " (канал расхода)";
        if (method == 1 || method == 4) {
          hit = linkHits(0);
        } else if (method == 5) {
          // Method 5 measures with two channels, so a match on either link is enough.
          hit = linkHits(0) || linkHits(1);
        } else if (method == 2 || method == 3) {
          int m = 0, c = 0;
          // These flow methods read a frequency channel, which is decoded by its own function
          // instead of through the links.
          GetParamFreqChannel(measure, m, c);
          hit = m == module && c == channel;
        }
        break;
      default:
        break;
    }
    if (hit) {
      const std::string name = GetAnalogParamName(img, n, true);
      platform::MessageBox(parent, Format("Данный измерительный канал уже используется \"%s%s\"!\r\n", name.c_str(), suffix),
                           "Информация", platform::Icon::Information, platform::Buttons::Ok);
      return 0;
    }
  }
  return 1;
}
