/*
 * Checks how channel numbers, names, combo rows and device words are converted both ways, and how
 * the measuring links of a parameter are checked. Tests that need an image take a fresh default
 * one and write a few record bytes by hand, so no change reaches another test. They then compare
 * the results with a table of cases. Formatters and parsers are run against each other: a text
 * built from an index has to parse back to that index. The link checks also write to their input,
 * so those tests look at the image and the measure word after the call as well as at the returned
 * text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_image_test_util.h"
#include "device/analog_param_records.h"
#include "device/ext_devices.h"
#include "device/measuring_channels.h"
#include "support/message_recorder.h"

using namespace image_test;
using testing_support::MessageRecorder;

namespace {

// A channel index is (module - 1) * 24 + channel, so index 47 is module 2, channel 23. Frequency
// channels carry numbers 24 to 31 on modules 1 and 2 and have an index of their own, (module - 1)
// * 8 + number - 24: (2,31) gives 8 + 7 = 15. An argument out of range gives 255.
TEST(ChannelNumbering, IndicesModulesAndChannels) {
  struct Case {
    const char* what;
    int got;
    int expected;
  };
  // ModuleChannelToIndex accepts modules 1 to 10, and (10,23) gives 9 * 24 + 23 = 239, but
  // ChannelModule already answers 255 for 48. The two are inverse only for indices 0 to 47, which
  // is where the round trip below stops.
  const Case cases[] = {
      {"ChannelModule(47)", ChannelModule(47), 2},       {"ChannelInModule(47)", ChannelInModule(47), 23},
      {"ChannelModule(48)", ChannelModule(48), 255},     {"ChannelModule(255)", ChannelModule(255), 255},
      {"ChannelModule(0)", ChannelModule(0), 1},         {"ChannelInModule(48)", ChannelInModule(48), 255},
      {"ChannelModule(-1)", ChannelModule(-1), 255},     {"ModuleChannelToIndex(2,0)", ModuleChannelToIndex(2, 0), 24},
      {"ModuleChannelToIndex(10,23)", ModuleChannelToIndex(10, 23), 239},
      {"ModuleChannelToIndex(0,0)", ModuleChannelToIndex(0, 0), 255},
      {"ModuleChannelToIndex(11,0)", ModuleChannelToIndex(11, 0), 255},
      {"ModuleChannelToIndex(1,24)", ModuleChannelToIndex(1, 24), 255},
      {"FreqChannelToIndex(2,31)", FreqChannelToIndex(2, 31), 15},
      {"FreqChannelToIndex(1,24)", FreqChannelToIndex(1, 24), 0},
      {"FreqChannelToIndex(3,24)", FreqChannelToIndex(3, 24), 255},
      {"FreqChannelToIndex(1,23)", FreqChannelToIndex(1, 23), 255},
      {"FreqChannelNumber(15)", FreqChannelNumber(15), 31},
      {"FreqChannelModule(15)", FreqChannelModule(15), 2},
      {"FreqChannelModule(80)", FreqChannelModule(80), 255},
      {"FreqChannelNumber(80)", FreqChannelNumber(80), 255},
      {"FreqChannelModule(255)", FreqChannelModule(255), 255},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  // Every valid index goes to a module and channel and back.
  for (int i = 0; i < 48; ++i) EXPECT_EQ(ModuleChannelToIndex(ChannelModule(i), ChannelInModule(i)), i);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(FreqChannelToIndex(FreqChannelModule(i), FreqChannelNumber(i)), i);
}

// Sets the type byte of channel a of analog record r (bytes 0-23: channels 8-31; 24-31: 0-7).
void SetType(uint8_t* img, int r, int a, uint8_t type) {
  PhysChannelAnalogRecord& rec = Image(img).physChannels.analog[r];
  // The table is rotated: channel 8 is byte 0, channel 31 is byte 23 and channel 0 is byte 24.
  // Nothing is checked here, so the caller must keep a within 0 to 31 and r within the table.
  if (a >= 8) rec.type[a - 8] = type;
  else rec.type[24 + a] = type;
}

TEST(ChannelNames, TextsClassesAndParseRoundTrips) {
  struct Case {
    int a;
    uint8_t type;
    const char* text;
    int cls;
  };
  // Channels 0-15 are "I 1" to "I 16", 16-23 "i 1" to "i 8" and 24-31 "F 1" to "F 8". A resistance
  // takes two current inputs and is named by the first: channel 6 is pair 6 / 2 + 1 = 4 on inputs
  // 7 and 8. Its second channel has no name. The class is written even when the text is empty, as
  // for channel 16 set to resistance.
  const Case cases[] = {
      {0, kPhysCurrent, "I 1", 0},          {15, kPhysCurrent, "I 16", 0},   {16, kPhysCurrent, "i 1", 0},
      {23, kPhysCurrent, "i 8", 0},         {24, kPhysCurrent, "", 0},       {0, kPhysResistance, "R 1 (I 1,2)", 1},
      {6, kPhysResistance, "R 4 (I 7,8)", 1}, {16, kPhysResistance, "", 1}, {1, kPhysResistanceSecond, "", 1},
      {24, kPhysFrequency, "F 1", 2},       {31, kPhysFrequency, "F 8", 2},  {3, kPhysFrequency, "", 2},
      {5, kPhysNone, "", 0},                {5, 9, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    auto image = DefaultImage();
    uint8_t* img = Bytes(*image);
    SetType(img, 3, c.a, c.type);
    // -5 is no class, so a call that fails to write the class is noticed.
    int cls = -5;
    EXPECT_EQ(FormatChannelName(img, 3, c.a, &cls, -1, kDeviceMeasuringModule), c.text);
    EXPECT_EQ(cls, c.cls);
    // Several channels share the empty text, so it cannot be parsed back to one of them.
    if (c.text[0] != '\0') {
      int parsedClass = -5;
      EXPECT_EQ(ParseChannelName(c.text, &parsedClass, kDeviceMeasuringModule), c.a);
      EXPECT_EQ(parsedClass, c.cls);
    }
  }
  // Records outside the table offer nothing.
  auto image = DefaultImage();
  EXPECT_EQ(FormatChannelName(Bytes(*image), 10, 0, nullptr, -1, kDeviceMeasuringModule), "");
  EXPECT_EQ(FormatChannelName(Bytes(*image), -1, 0, nullptr, -1, kDeviceMeasuringModule), "");
}

TEST(ChannelNames, ParseEdgeCasesAndOtherDevices) {
  struct Case {
    const char* text;
    int kind;
    int expected;
  };
  // The letter selects the base: "i 8" is 15 + 8 = 23, "F 1" is 23 + 1 = 24, and "R 1" is the
  // first channel of pair 1, so 0. An unknown letter counts like "I", so "X 3" gives 2. A missing
  // or unreadable number gives -1. Kind 2 answers 0 even for "anything", so there a 0 does not
  // prove a match.
  const Case cases[] = {
      {"i 8", 1, 23}, {"F 1", 1, 24}, {"", 1, -1}, {"R 1 (I 1,2)", 1, 0}, {"X 3", 1, 2}, {"I", 1, -1},
      {"I ab", 1, -1}, {"T", 3, 0}, {"P", 3, -1}, {"T", 4, 0}, {"P", 4, 1}, {"G", 4, 2}, {"Q", 4, -1},
      {"anything", 2, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseChannelName(c.text, nullptr, c.kind), c.expected) << c.text;
  auto image = DefaultImage();
  const uint8_t* img = Bytes(*image);
  EXPECT_EQ(FormatChannelName(img, 0, 0, nullptr, -1, kDeviceFlowmeter1), "T");
  EXPECT_EQ(FormatChannelName(img, 0, 1, nullptr, -1, kDeviceFlowmeter1), "");
  EXPECT_EQ(FormatChannelName(img, 0, 2, nullptr, -1, kDeviceFlowmeter2), "G");
  EXPECT_EQ(FormatChannelName(img, 0, 3, nullptr, -1, kDeviceFlowmeter2), "");
  EXPECT_EQ(FormatChannelName(img, 0, 0, nullptr, -1, kDeviceIoModule), "");
}

// Keeps the row order and drops the values, so comparisons with the result check order as well as
// content.
std::vector<std::string> Texts(const ComboRows& rows) {
  std::vector<std::string> out;
  for (const ComboRow& r : rows) out.push_back(r.text);
  return out;
}

TEST(ChannelCombo, FiltersKeepTheirClasses) {
  auto image = DefaultImage();
  uint8_t* img = Bytes(*image);
  // Channels 0 and 1 together form one resistance pair and so give a single row. Channels left at
  // their default type have no name and give none.
  SetType(img, 0, 0, kPhysResistance);
  SetType(img, 0, 1, kPhysResistanceSecond);
  SetType(img, 0, 2, kPhysCurrent);
  SetType(img, 0, 17, kPhysCurrent);
  SetType(img, 0, 25, kPhysFrequency);
  struct Case {
    int filter;
    std::vector<std::string> texts;
  };
  // Filter -1 keeps all three classes, 4 only frequency, 0 resistance and current, and 1 and 2
  // only current.
  const Case cases[] = {
      {-1, {"R 1 (I 1,2)", "I 3", "i 2", "F 2"}},
      {4, {"F 2"}},
      {0, {"R 1 (I 1,2)", "I 3", "i 2"}},
      {1, {"I 3", "i 2"}},
      {2, {"I 3", "i 2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Texts(FillChannelCombo(img, 0, c.filter, kDeviceMeasuringModule)), c.texts) << c.filter;
  const ComboRows all = FillChannelCombo(img, 0, -1, kDeviceMeasuringModule);
  // A row's value is the channel number, not its position: "F 2" is row 3 but channel 25.
  EXPECT_EQ(all[3].value, 25);
  EXPECT_EQ(SelectChannelInCombo(img, 0, 25, all, kDeviceMeasuringModule), 3);
  // Channel 1 has no row of its own, being the second half of the pair, and row 0 is selected.
  EXPECT_EQ(SelectChannelInCombo(img, 0, 1, all, kDeviceMeasuringModule), 0);
  EXPECT_EQ(Texts(FillChannelCombo(img, 0, -1, kDeviceFlowmeter1)), std::vector<std::string>{"T"});
  EXPECT_EQ(Texts(FillChannelCombo(img, 0, -1, kDeviceFlowmeter2)), (std::vector<std::string>{"T", "P", "G"}));
  EXPECT_TRUE(FillChannelCombo(img, 0, -1, kDeviceIoModule).empty());
}

TEST(ModuleIo, TextsCombosAndParseRoundTrips) {
  auto image = DefaultImage();
  uint8_t* img = Bytes(*image);
  PhysChannelDiscreteRecord& rec = Image(img).physChannels.discrete[4];
  rec.inputCount = 3;
  rec.outputCount = 5;
  // Terminals are stored from 0 and shown from 1 with two digits: input 0 holds 10 and reads №11,
  // output 4 holds 8 and reads №09. Inputs and outputs get different numbers so that reading the
  // wrong array shows.
  for (int j = 0; j < 36; ++j) {
    rec.inputTerminal[j] = static_cast<uint8_t>(10 + j);
    rec.outputTerminal[j] = static_cast<uint8_t>(j * 2);
  }
  EXPECT_EQ(FormatModuleIoName(img, 4, 0, kIoInput, kDeviceIoModule), "Вход 01 (№11)");
  EXPECT_EQ(FormatModuleIoName(img, 4, 4, kIoOutput, kDeviceMeasuringModule), "Выход 05 (№09)");
  EXPECT_EQ(FormatModuleIoName(img, 4, 0, kIoInput, kDeviceFlowmeter1), "");
  EXPECT_EQ(FormatModuleIoName(img, 4, 36, kIoInput, kDeviceIoModule), "");
  EXPECT_EQ(FormatModuleIoName(img, 10, 0, kIoInput, kDeviceIoModule), "");

  const ComboRows outputs = FillModuleIoCombo(img, 4, kIoOutput, kDeviceIoModule);
  // Five outputs and the leading "Нет" row make six. The assertion stops the test here because the
  // rows are indexed below.
  ASSERT_EQ(outputs.size(), 6u);
  EXPECT_EQ(outputs[0].text, "Нет");
  EXPECT_EQ(outputs[0].value, 36);
  // Row 0 is left out because parsing "Нет" does not set the io kind.
  for (size_t row = 1; row < outputs.size(); ++row) {
    int io = 0;
    EXPECT_EQ(ParseModuleIoName(outputs[row].text, &io, kDeviceIoModule), outputs[row].value);
    EXPECT_EQ(io, kIoOutput);
  }
  // Output 2 is row 3, as "Нет" takes row 0. Output 20 lies beyond the count of 5, has no row and
  // falls back to "Нет".
  EXPECT_EQ(SelectModuleIoInCombo(img, 4, 2, outputs, kDeviceIoModule, kIoOutput), 3);
  EXPECT_EQ(SelectModuleIoInCombo(img, 4, 20, outputs, kDeviceIoModule, kIoOutput), 0);
  EXPECT_EQ(FillModuleIoCombo(img, 4, kIoInput, kDeviceIoModule).size(), 4u);
  EXPECT_EQ(FillModuleIoCombo(img, 4, kIoInput, kDeviceFlowmeter2).size(), 1u);

  // A count from the device above 36 lists only the 36 that have terminals.
  rec.inputCount = 200;
  EXPECT_EQ(FillModuleIoCombo(img, 4, kIoInput, kDeviceIoModule).size(), 37u);
}

TEST(ModuleIo, ParseOfKnownAndUnknownTexts) {
  struct Case {
    const char* text;
    int expected;
    int io;  // io kind afterwards (starts at 7)
  };
  // Only the number after the word counts, from 01 to 36, and the result is one less; the terminal
  // in brackets has no effect. Any other text gives 36, the value of "Нет", and leaves the io kind
  // as the caller had it, hence the 7.
  const Case cases[] = {
      {"Нет", 36, 7},           {"Выход 05 (№12)", 4, 2}, {"Вход 01 (№01)", 0, 1}, {"Вход 36 (№01)", 35, 1},
      {"Вход 37 (№01)", 36, 7}, {"Вход 00 (№01)", 36, 7}, {"Вход ab", 36, 7},      {"", 36, 7},
      {"что-то", 36, 7},        {"Выход", 36, 7},
  };
  for (const Case& c : cases) {
    int io = 7;
    EXPECT_EQ(ParseModuleIoName(c.text, &io, kDeviceIoModule), c.expected) << c.text;
    EXPECT_EQ(io, c.io) << c.text;
  }
}

TEST(ExtDeviceCombo, KindFiltersInAddressOrder) {
  auto image = DefaultImage();
  uint8_t* img = Bytes(*image);
  // The position in the list is the device address, so the entry at 5 appears as №5.
  uint16_t* list = Image(img).extDeviceList;
  list[0] = 0x0001;  // the controller itself: never listed
  list[1] = MakeExtDeviceWord(1, 2, 10, 0);
  list[2] = MakeExtDeviceWord(3, 2, 10, 0);
  list[5] = MakeExtDeviceWord(2, 2, 10, 0);
  list[7] = MakeExtDeviceWord(4, 2, 10, 0);
  list[9] = MakeExtDeviceWord(7, 2, 10, 0);  // kinds above 4 are none
  list[63] = MakeExtDeviceWord(1, 0, 0, 1);
  struct Case {
    int filter;
    std::vector<std::string> texts;
  };
  // Filter 0 lists kind 1, filter 1 kind 2, filter 2 kinds 3 and 4, and filter 3 all four. Rows
  // follow the address and not the kind, so №2 of kind 3 comes before №5 of kind 2.
  const Case cases[] = {
      {0, {"Модуль №1", "Модуль №63"}},
      {1, {"Ввод/вывод №5"}},
      {2, {"ЛУНД-7-1 №2", "ЛУНД-7-2 №7"}},
      {3, {"Модуль №1", "ЛУНД-7-1 №2", "Ввод/вывод №5", "ЛУНД-7-2 №7", "Модуль №63"}},
      {4, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Texts(FillExtDeviceCombo(img, c.filter)), c.texts) << c.filter;
  EXPECT_EQ(FillExtDeviceCombo(img, 2)[1].value, 7);
  // A module field names addresses 1..10 only.
  EXPECT_EQ(Texts(FillModuleFieldCombo(img, 3)),
            (std::vector<std::string>{"Модуль №1", "ЛУНД-7-1 №2", "Ввод/вывод №5", "ЛУНД-7-2 №7"}));
}

TEST(ModuleRowText, ParsesTheFieldValueOfEveryKind) {
  struct Case {
    const char* text;
    int module;
    int kind;
  };
  // The result is the address less one, so №10 gives module 9. Addresses 1 to 10 are accepted, and
  // the digits must end the text: "№1x" fails. On failure both the module and the kind are -1.
  const Case cases[] = {
      {"Модуль №1", 0, 1},         {"Ввод/вывод №10", 9, 2}, {"ЛУНД-7-1 №3", 2, 3},
      {"ЛУНД-7-2 №7", 6, 4},       {"Модуль №11", -1, -1},   {"Модуль №0", -1, -1},
      {"Модуль №", -1, -1},        {"Модуль №1x", -1, -1},   {"Устройство отсутствует№1", -1, -1},
      {"Нет", -1, -1},             {"", -1, -1},             {"Модуль №123", -1, -1},
  };
  for (const Case& c : cases) {
    int kind = -1;
    EXPECT_EQ(ParseModuleRowText(c.text, &kind), c.module) << c.text;
    EXPECT_EQ(kind, c.kind) << c.text;
  }
}

TEST(NetDeviceTable, DecodesTypeAndExecution) {
  struct Case {
    uint16_t word;
    const char* type;
    const char* execution;
  };
  // Kind 0 gives an empty execution whatever the other fields hold, as 0x5A20 shows. For a nonzero
  // kind with an unknown kind or variant the type reads "нет" and the execution text carries the
  // variant number in brackets.
  const Case cases[] = {
      {0x0000, "нет", ""},
      {0x5A20, "нет", ""},
      {MakeExtDeviceWord(1, 2, 10, 0), "КАДМ-1", "Вальдо"},
      {MakeExtDeviceWord(1, 2, 10, 1), "КАДМ-2", "Вальдо Light"},
      {MakeExtDeviceWord(1, 0, 0, 2), "КАДМ-3", "Тримо"},
      {MakeExtDeviceWord(1, 2, 10, 5), "нет", "неизвестный тип АМ (5)"},
      {MakeExtDeviceWord(2, 2, 10, 0), "Ввод/вывод", "Ввод/вывод"},
      {MakeExtDeviceWord(2, 2, 10, 15), "нет", "неизвестный тип ВВ (15)"},
      {MakeExtDeviceWord(3, 2, 10, 2), "нет", "неизвестный тип (2)"},
      {0x0017, "нет", "неизвестный тип (0)"},
  };
  for (const Case& c : cases) {
    const NetDeviceTexts t = DecodeNetDevice(c.word);
    EXPECT_EQ(t.type, c.type) << c.word;
    EXPECT_EQ(t.execution, c.execution) << c.word;
  }
  // Read as hex digits from the right, the word holds kind, protocol, speed and variant: 0x2A21 is
  // kind 1, protocol 2, speed 10, variant 2. A kind above 4, such as the 7 in 0x0017, reads as 0.
  EXPECT_EQ(MakeExtDeviceWord(0, 2, 10, 0), 0x0A20);
  EXPECT_EQ(ExtDeviceKind(0x0017), 0);
  EXPECT_EQ(ExtDeviceProtocol(0x0A21), 2);
  EXPECT_EQ(ExtDeviceSpeed(0x0A21), 10);
  EXPECT_EQ(ExtDeviceVariant(0x2A21), 2);
}

// A used analog parameter of kind k and method m on link codes.
void UseParam(uint8_t* img, int n, uint32_t kind, uint32_t method, uint32_t link1, uint32_t link2 = 255) {
  uint32_t f = WithAnField(kAnalogParamClearedFlags, anflags::Kind, kind);
  AnalogParamAt(img, n).flags = WithAnField(f, anflags::Designation, 43);
  // The measure word starts from 0, so both links have to be written: a link left at 0 would name
  // channel 0, while 255 means none.
  uint32_t m = WithAnField(0, anmeasure::Method, method);
  m = WithAnField(m, anmeasure::ModuleKind, 1);
  m = WithAnField(m, anmeasure::Link1, link1);
  AnalogParamAt(img, n).measure = WithAnField(m, anmeasure::Link2, link2);
}

TEST(CheckChannelInUse, FindsTheParameterThatMeasuresThere) {
  struct Case {
    uint32_t kind;
    uint32_t method;
    uint32_t link1;
    uint32_t link2;
    int module;
    int channel;
    const char* suffix;  // null: free
  };
  // Whether a link counts depends on kind and method. Module 2, channel 1 is index 24 + 1 = 25,
  // which kind 0 occupies with method 2 but not with method 1. Kind 3 with method 5 is found
  // through its second link, and with method 2 it uses the frequency index: module 2, number 25 is
  // 8 + 1 = 9.
  const Case cases[] = {
      {0, 2, 25, 255, 2, 1, " (канал температуры)"},
      {0, 1, 25, 255, 2, 1, nullptr},
      {1, 3, 3, 255, 1, 3, " (канал давления)"},
      {2, 4, 3, 255, 1, 3, " (канал давления)"},
      {2, 5, 3, 255, 1, 3, nullptr},
      {3, 1, 3, 255, 1, 3, " (канал расхода)"},
      {3, 5, 40, 3, 1, 3, " (канал расхода)"},
      {3, 2, 9, 255, 2, 25, " (канал расхода)"},
      {3, 0, 3, 255, 1, 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind * 10 + c.method);
    // A new recorder for each case keeps the message count to this one call.
    MessageRecorder recorder;
    image_test::OwnerWindow owner;
    auto image = DefaultImage();
    uint8_t* img = Bytes(*image);
    UseParam(img, 6, c.kind, c.method, c.link1, c.link2);
    const int free = CheckChannelInUse(img, c.module, c.channel, &owner);
    if (c.suffix == nullptr) {
      EXPECT_EQ(free, 1);
      EXPECT_EQ(recorder.Count(), 0u);
      continue;
    }
    EXPECT_EQ(free, 0);
    ASSERT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(recorder.Texts()[0], std::string("Данный измерительный канал уже используется \"Par#1") + c.suffix + "\"!\r\n");
    EXPECT_EQ(recorder.Boxes()[0].title, "Информация");
  }
}

TEST(ValidateMeasurementChannel, MethodsChannelsAndSensorRepairs) {
  struct Case {
    int pressure;
    uint32_t method;
    uint32_t link1;
    uint8_t sensor;
    int ok;
    uint8_t sensorAfter;
    uint32_t link1After;
    const char* text;
  };
  // Bit 7 of the sensor byte marks a resistance sensor, the type sits in bits 3 to 6 and the low
  // three bits survive a repair. A bad type fails the check and is also replaced: resistance type
  // 12 becomes 8 (0xE2 to 0xC2), current type 3 becomes 0 (0x19 to 0x01). For pressure the
  // resistance bit is dropped without a message, 0x90 to 0x10. A link above 47 is reset to 255,
  // but method 1 does not look at the link, so 200 stays.
  const Case cases[] = {
      {0, 4, 3, 0, 0, 0, 3, "Недопустимый тип измерения для P!"},
      {1, 5, 3, 0, 1, 0, 3, ""},
      {1, 6, 3, 0, 0, 0, 3, "Недопустимый тип измерения для P!"},
      {0, 1, 200, 0, 1, 0, 200, ""},
      {0, 2, 48, 0, 0, 0, 255, "Не задан номер измерительного канала для P!"},
      {1, 3, 60, 0, 0, 0, 255, "Не задан номер измерительного канала для P!"},
      {0, 2, 3, 0x80 | (12 << 3) | 2, 0, 0x80 | (8 << 3) | 2, 3,
       "Недопустимый тип датчика сопротивления измерительного канала для P!"},
      {0, 2, 3, 0x80 | (9 << 3), 1, 0x80 | (9 << 3), 3, ""},
      {0, 2, 3, (3 << 3) | 1, 0, 1, 3, "Недопустимый тип токового датчика измерительного канала для P!"},
      {1, 2, 3, 0x80 | (2 << 3), 1, (2 << 3), 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto image = DefaultImage();
    uint8_t* img = Bytes(*image);
    Image(img).config.channelSensor[3] = c.sensor;
    // Has to be a variable, since the call writes the repaired link back into it.
    uint32_t m = WithAnField(WithAnField(0, anmeasure::Method, c.method), anmeasure::Link1, c.link1);
    std::string text;
    EXPECT_EQ(ValidateMeasurementChannel(img, m, c.pressure, text, "P"), c.ok);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(Image(img).config.channelSensor[3], c.sensorAfter);
    EXPECT_EQ(GetAnField(m, anmeasure::Link1), c.link1After);
  }
}

TEST(ValidateParamChannels, LinksThatTheMethodUses) {
  struct Case {
    uint32_t method;
    uint32_t link1;
    uint32_t link2;
    int ok;
    const char* text;
  };
  // Methods 0 and 2 need no link here, 1 and 4 need the first, and 5 needs both. The message names
  // the link that failed.
  const Case cases[] = {
      {0, 255, 255, 1, ""},
      {2, 255, 255, 1, ""},
      {1, 255, 255, 0, "Не задан номер измерительного канала для F (link 1)!"},
      {4, 3, 255, 1, ""},
      {5, 3, 255, 0, "Не задан номер измерительного канала для F (link 2)!"},
      {5, 3, 4, 0, "Недопустимый тип токового датчика измерительного канала для F (link 2)!"},
      {6, 3, 3, 0, "Недопустимый тип измерения для F!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto image = DefaultImage();
    uint8_t* img = Bytes(*image);
    // Channel 4 gets a bad current type in every case, but only the case whose second link is 4
    // may touch it.
    Image(img).config.channelSensor[4] = 0x80 | (7 << 3) | 3;
    uint32_t m = WithAnField(0, anmeasure::Method, c.method);
    m = WithAnField(WithAnField(m, anmeasure::Link1, c.link1), anmeasure::Link2, c.link2);
    std::string text;
    EXPECT_EQ(ValidateParamChannels(img, m, text, "F"), c.ok);
    EXPECT_EQ(text, c.text);
    // The type is reset to 0 while bit 7 and the low bits stay: 0xBB becomes 0x83.
    if (c.link2 == 4 && c.method == 5) { EXPECT_EQ(Image(img).config.channelSensor[4], 0x80 | 3); }
  }
}

}  // namespace
