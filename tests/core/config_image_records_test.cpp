/*
 * Pins down the stored layout of the analog parameter, alarm, delta and channel records, then the
 * names, counters and channel decoding built on them, and last the validators. The tests write
 * through typed accessors and compare with raw byte offsets, or set fields and check the text or
 * result. Validation runs in two modes: with an owner window a problem gives a message box and a
 * failed result, while with a null parent no box appears and most problems still pass. Repairs are
 * written into the image itself, so the tests look at the image after the call as well as at the
 * result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "config_image_test_util.h"
#include "device/alarm_records.h"
#include "device/analog_param_records.h"
#include "device/delta_records.h"
#include "platform/text1251.h"
#include "support/message_recorder.h"

using namespace image_test;
using testing_support::MessageRecorder;

namespace {

// Starts from the cleared word, so the fields not passed here keep the values of a free slot. For
// example, ParamFlags(0, 6, 0, 4) gives a used parameter of kind 0 with designation 6 and ordinal
// 0.
uint32_t ParamFlags(uint32_t kind, uint32_t designation, uint32_t ordinal, uint32_t number) {
  uint32_t f = kAnalogParamClearedFlags;
  f = WithAnField(f, anflags::Kind, kind);
  f = WithAnField(f, anflags::Designation, designation);
  f = WithAnField(f, anflags::Ordinal, ordinal);
  return WithAnField(f, anflags::Number, number);
}

// Unlike the flags, the word starts from zero. Link 2 defaults to 255, the code for no channel, so
// a case that needs a second channel must pass it.
uint32_t Measure(uint32_t method, uint32_t moduleKind, uint32_t link1, uint32_t link2 = 255) {
  uint32_t m = 0;
  m = WithAnField(m, anmeasure::Method, method);
  m = WithAnField(m, anmeasure::ModuleKind, moduleKind);
  m = WithAnField(m, anmeasure::Link1, link1);
  return WithAnField(m, anmeasure::Link2, link2);
}

// --- Records byte for byte -------------------------------------------------------------

TEST(AnalogParamRecord, FieldsLieAtTheirBytes) {
  auto image = DefaultImage();
  uint8_t* img = Bytes(*image);
  AnalogParamRecord& r = AnalogParamAt(img, 5);
  text1251::WriteField(r.name, 8, "Тпсв1");
  r.delta = 1.5f;
  r.filterTime = 0x1234;
  r.flags = 0xA1B2C3D4;
  r.measure = 0x11223344;
  r.value32 = 2.0f;
  r.kt = 3.0f;
  r.gLow = 4.0f;
  r.gHigh = 5.0f;
  // Records are 48 bytes apart, so parameter 5 starts at 8756 + 240 = 8996. A slot other than 0
  // makes a wrong stride visible as well as a wrong field offset.
  const size_t at = 8756 + 48 * 5;
  EXPECT_EQ(static_cast<uint8_t>(img[at]), 0xD2);  // "Т" in code page 1251
  EXPECT_EQ(U16(img, at + 20), 0x1234);
  EXPECT_EQ(U32(img, at + 24), 0xA1B2C3D4u);
  EXPECT_EQ(U32(img, at + 28), 0x11223344u);
  // The five values differ from one another, so two swapped float fields cannot pass unnoticed.
  const float floats[] = {1.5f, 2.0f, 3.0f, 4.0f, 5.0f};
  const size_t floatAt[] = {16, 32, 36, 40, 44};
  for (int i = 0; i < 5; ++i) {
    float v;
    std::memcpy(&v, img + at + floatAt[i], 4);
    EXPECT_EQ(v, floats[i]) << floatAt[i];
  }
  AnalogParamAlarmLimits& l = AnalogParamLimitsAt(img, 5);
  l.pressurePp = 0.25f;
  l.lowConfirmTime = 7;
  l.highConfirmTime = 9;
  float pp;
  std::memcpy(&pp, img + 2312 + 24 * 5 + 16, 4);
  // The limits form a separate table with a stride of 24: those of parameter 5 start at 2312 + 120
  // = 2432, and this float lies at 2448.
  EXPECT_EQ(pp, 0.25f);
  EXPECT_EQ(U16(img, 2312 + 24 * 5 + 20), 7);
  EXPECT_EQ(U16(img, 2312 + 24 * 5 + 22), 9);
}

TEST(AnalogParamRecord, FlagFieldsRoundTripWithoutTouchingTheirNeighbours) {
  const anflags::Field fields[] = {anflags::Kind, anflags::Designation, anflags::InputGroup, anflags::Ordinal,
                                   anflags::Number, anflags::OffInSummer, anflags::OffInWinter,
                                   anflags::AlarmReaction, anmeasure::Method, anmeasure::ModuleKind,
                                   anmeasure::Link1, anmeasure::Link2};
  for (const anflags::Field f : fields) {
    SCOPED_TRACE(f.lo);
    const uint32_t max = (1u << f.width) - 1;
    const uint32_t w = WithAnField(0, f, max);
    // Writing the largest value into an empty word must set the bits of the field and no others.
    // The write of zero into a full word below is the mirror image: it must clear those bits and
    // keep the rest.
    EXPECT_EQ(w, max << f.lo);
    EXPECT_EQ(GetAnField(w, f), max);
    EXPECT_EQ(WithAnField(0xFFFFFFFFu, f, 0), ~(max << f.lo));
  }
  // These three values mark a free parameter. Designation 79 is one past the last table entry, 78,
  // so a cleared slot has no designation text.
  EXPECT_EQ(GetAnField(kAnalogParamClearedFlags, anflags::Kind), 4u);
  EXPECT_EQ(GetAnField(kAnalogParamClearedFlags, anflags::Designation), 79u);
  EXPECT_EQ(GetAnField(kAnalogParamClearedFlags, anflags::Ordinal), 127u);
}

TEST(AlarmRecord, WordFieldsAndNameLieAtTheirBits) {
  auto image = DefaultImage();
  uint8_t* img = Bytes(*image);
  uint32_t w = 0;
  w = alarmword::With(w, alarmword::Designation, 1);
  w = alarmword::With(w, alarmword::Output, 35);
  w = alarmword::With(w, alarmword::Module, 9);
  w = alarmword::With(w, alarmword::Number, 4);
  // Designation starts at bit 0, output at bit 5, module at bit 11 and number at bit 15, so the
  // word is 1 + 1120 + 18432 + 131072 = 150625.
  EXPECT_EQ(w, 1u | 35u << 5 | 9u << 11 | 4u << 15);
  AlarmAt(img, 1).word = w;
  text1251::WriteField(AlarmAt(img, 1).name, 8, "ПС12");
  // Alarm records are 12 bytes long, so alarm 1 lies at 14060 + 12 = 14072, with the name right
  // behind its four-byte word.
  EXPECT_EQ(U32(img, 14072), w);
  EXPECT_EQ(static_cast<uint8_t>(img[14076]), 0xCF);  // "П"
  EXPECT_EQ(alarmword::Get(kAlarmClearedWord, alarmword::Output), 36u);
  EXPECT_EQ(alarmword::Get(kAlarmClearedWord, alarmword::Module), 15u);
}

TEST(DeltaRecord, FieldsLieAtTheirBytes) {
  auto image = DefaultImage();
  uint8_t* img = Bytes(*image);
  DeltaRecord& d = DeltaAt(img, 2);
  text1251::WriteField(d.name, 8, "Дельта1");
  text1251::WriteField(d.units, 8, "°C");
  // One 16-bit word holds both links and the used bit: parameter 1 in bits 0 to 6, parameter 2
  // from bit 7 and the used bit at 14. Here 0x4000 + 63 + 640 gives 0x42BF.
  d.params = static_cast<uint16_t>(kDeltaUsedBit | 63 | 5 << 7);
  const size_t at = 11828 + 40;
  EXPECT_EQ(static_cast<uint8_t>(img[at]), 0xC4);      // "Д"
  EXPECT_EQ(static_cast<uint8_t>(img[at + 8]), 0xB0);  // "°"
  EXPECT_EQ(U16(img, at + 16), 0x4000 | 63 | 5 << 7);
  EXPECT_EQ(DeltaParam1(d), 63);
  EXPECT_EQ(DeltaParam2(d), 5);
  EXPECT_TRUE(IsDeltaUsed(img, 2));
  EXPECT_EQ(CountFreeDeltas(img), 2);
  // A name of 8 characters without a NUL is read as its 8 characters.
  std::memcpy(d.name, "ABCDEFGH", 8);
  EXPECT_EQ(GetDeltaName(img, 2), "ABCDEFGH (N3)");
  ClearDelta(img, 2);
  // A cleared delta has bit 14 off and both seven-bit links at 127, the value that validation
  // reports as a parameter not set.
  EXPECT_EQ(U16(img, at + 16), 0x3FFF);
  EXPECT_FALSE(IsDeltaUsed(img, 2));
}

TEST(ChannelTables, EntriesLieAtTheirBytes) {
  auto image = DefaultImage();
  uint8_t* img = Bytes(*image);
  ConfigArea& area = Image(img).config;
  // The last entries are used on purpose, since they also fix the table lengths: 48 scales of 8
  // bytes from 6448 end at 6832, where the 16 pulse channels begin, and those end at 6960, where
  // the sensor bytes begin.
  area.currentScale[47] = {-1.0f, 2.0f};
  area.pulseChannels[15].method = 3;
  area.pulseChannels[15].pulseWeight = 0.5f;
  area.channelSensor[47] = 0xC9;
  float v;
  std::memcpy(&v, img + 6448 + 8 * 47, 4);
  EXPECT_EQ(v, -1.0f);
  std::memcpy(&v, img + 6448 + 8 * 47 + 4, 4);
  EXPECT_EQ(v, 2.0f);
  EXPECT_EQ(img[6832 + 8 * 15], 3);
  std::memcpy(&v, img + 6832 + 8 * 15 + 4, 4);
  EXPECT_EQ(v, 0.5f);
  EXPECT_EQ(img[6960 + 47], 0xC9);
  // Bit 7 tells resistance from current and bits 3 to 6 hold the type. 0xC9 is 1100 1001 in
  // binary, so bit 7 is set, the type is 1001 = 9 and the low three bits are 1.
  EXPECT_TRUE(SensorIsResistance(0xC9));
  EXPECT_EQ(SensorType(0xC9), 9);
  PhysChannelDiscreteRecord& rec = Image(img).physChannels.discrete[9];
  rec.outputCount = 0x0102;
  rec.inputCount = 0x0304;
  rec.outputTerminal[35] = 0x55;
  rec.inputTerminal[0] = 0x66;
  // Module 9 starts at 228 + 320 + 1080 = 1628. The last output terminal sits at offset 79 and the
  // first input terminal at 80, so a change in the number of outputs would shift the inputs.
  const size_t at = 228 + 320 + 120 * 9;
  EXPECT_EQ(U16(img, at + 36), 0x0102);
  EXPECT_EQ(U16(img, at + 38), 0x0304);
  EXPECT_EQ(img[at + 44 + 35], 0x55);
  EXPECT_EQ(img[at + 80], 0x66);
}

// --- Tables ----------------------------------------------------------------------------

TEST(AnParamDesignations, TextsKindsAndNumbers) {
  struct Row {
    uint32_t index;
    const char* text;
    int kind;
    bool number;
  };
  // The samples cover the first and last designations, the kinds 0, 1, 3 and 4, and both answers
  // for the number. The text, kind and number tables share one index, so an entry inserted in just
  // one of them breaks the rows behind it.
  const Row rows[] = {
      {0, "Тпсв", 0, true},    {6, "Твк", 0, false},    {9, "Тдэ", 0, true},      {14, "Тбак", 0, true},
      {15, "Pпсо", 1, true},   {17, "Pптc", 1, true},   {27, "Pп дэ", 1, true},    {30, "Ндэ", 1, true},
      {31, "Hврб", 1, true},   {33, "Pсн4", 1, false},  {35, "Fптс", 3, true},     {40, "Fг", 3, false},
      {42, "Тпом", 0, false},  {43, "Par#1", 4, false}, {47, "дА1", 4, false},     {78, "дА32", 4, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    EXPECT_EQ(AnParamDesignations[r.index], r.text);
    EXPECT_EQ(AnParamKinds[r.index], r.kind);
    EXPECT_EQ(AnParamDesignationHasNumber(r.index), r.number);
  }
  // Latin letters where the controller's tables have them.
  EXPECT_EQ(AnParamDesignations[17].back(), 'c');
  EXPECT_EQ(AnParamDesignations[18].back(), 'c');
  EXPECT_EQ(AnParamDesignations[15][0], 'P');
  EXPECT_EQ(AnParamDesignations[31][0], 'H');
  EXPECT_NE(AnParamDesignations[30][0], 'H');
  // The literal is split because C is also a hexadecimal digit: written in one piece, the escape
  // would swallow it and no longer mean the byte B0 followed by a letter.
  EXPECT_EQ(text1251::FromUtf8(UnitsByKind[0]), "\xB0" "C");
  // 79 is the first index behind the table and 255 lies far outside it; both must give an empty
  // text and not read beyond the array.
  EXPECT_EQ(AnParamDesignationText(79), "");
  EXPECT_EQ(AnParamDesignationText(255), "");
}

TEST(MeasureMethodNames, EachKindHasItsList) {
  // The lists differ in length, so the same method number can be valid for one kind and empty for
  // another: method 4 has a text for kind 1 but none for kind 0.
  EXPECT_EQ(MeasureMethodText(0, 2), "Измеряется");
  EXPECT_EQ(MeasureMethodText(0, 4), "");
  EXPECT_EQ(MeasureMethodText(1, 4), "Разность давлений");
  EXPECT_EQ(MeasureMethodText(2, 3), "Измеряется изб.");
  EXPECT_EQ(MeasureMethodText(3, 5), "СУ2");
  EXPECT_EQ(MeasureMethodText(3, 6), "Использ. существ.");
  EXPECT_EQ(MeasureMethodText(3, 7), "");
  EXPECT_EQ(MeasureMethodText(4, 0), "");
}

// --- Names -----------------------------------------------------------------------------

TEST(AnalogParamName, ByDesignationNameAndKindFlag) {
  struct Case {
    uint32_t kind;
    uint32_t designation;
    const char* name;
    bool withKind;
    const char* expected;
  };
  const Case cases[] = {
      {4, 79, "", false, "Параметр 5"},
      {4, 79, "Старый", true, "Старый"},
      {0, 0, "", true, "Тпсв"},
      {0, 0, "", false, "Тпсв"},
      {0, 0, "Т1", true, "Т1 (Тпсв)"},
      {0, 0, "Т1", false, "Т1"},
      {1, 200, "", true, "Параметр 5"},  // a designation beyond the table
  };
  // Slot 4 is used throughout, and the fallback name counts from one, which gives 5. The stored
  // name wins over the designation, and the designation is added in brackets only when asked for
  // and when a stored name stands in front of it.
  for (const Case& c : cases) {
    auto image = DefaultImage();
    uint8_t* img = Bytes(*image);
    AnalogParamAt(img, 4).flags = ParamFlags(c.kind, c.designation, 127, 4);
    text1251::WriteField(AnalogParamAt(img, 4).name, 8, c.name);
    EXPECT_EQ(GetAnalogParamName(img, 4, c.withKind), c.expected) << c.name;
  }
  auto image = DefaultImage();
  EXPECT_EQ(GetAnalogParamName(Bytes(*image), 64, true), "");
}

TEST(AnalogParamName, AFieldWithoutNulIsReadToItsWidth) {
  auto image = DefaultImage();
  uint8_t* img = Bytes(*image);
  // The name bytes below are all filled and no terminator follows, so a reader that searched for
  // one would run on into the next bytes of the record.
  AnalogParamAt(img, 0).flags = ParamFlags(0, 1, 0, 4);
  std::memset(AnalogParamAt(img, 0).name, 'X', 8);
  EXPECT_EQ(GetAnalogParamName(img, 0, false), "XXXXXXXX");
}

TEST(AlarmName, FreeAndUsedSlots) {
  // Designation 0 or 1 gives a used alarm and 2 a free one. A free slot without a name shows its
  // number counted from one, while a used slot with a name adds its designation in brackets.
  struct Case {
    int slot;
    uint32_t designation;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {1, 2, "", "Сигн. № 2"}, {0, 2, "Аб", "Аб"}, {0, 1, "", "ПС"}, {1, 1, "Котел", "Котел (ПС)"}, {0, 0, "", "АС"},
  };
  for (const Case& c : cases) {
    auto image = DefaultImage();
    uint8_t* img = Bytes(*image);
    AlarmAt(img, c.slot).word = alarmword::With(kAlarmClearedWord, alarmword::Designation, c.designation);
    text1251::WriteField(AlarmAt(img, c.slot).name, 8, c.name);
    EXPECT_EQ(GetAlarmName(c.slot, img), c.expected);
  }
}

TEST(DeltaName, NameAndNumber) {
  auto image = DefaultImage();
  uint8_t* img = Bytes(*image);
  text1251::WriteField(DeltaAt(img, 1).name, 8, "Тпод");
  EXPECT_EQ(GetDeltaName(img, 1), "Тпод (N2)");
  // With an empty name the number stands alone, without a leading space. The number counts from
  // one, so index 2 gives N3, and index 3 is already past the three deltas.
  EXPECT_EQ(GetDeltaName(img, 2), "(N3)");
  EXPECT_EQ(GetDeltaName(img, 3), "");
}

// --- Counters and combos ---------------------------------------------------------------

TEST(AnalogParamCounters, UsedFreeFirstFreeAndRows) {
  auto image = DefaultImage();
  uint8_t* img = Bytes(*image);
  AnalogParamAt(img, 0).flags = ParamFlags(0, 0, 0, 0);
  AnalogParamAt(img, 1).flags = ParamFlags(3, 35, 1, 0);
  AnalogParamAt(img, 3).flags = ParamFlags(0, 0, 2, 1);
  AnalogParamAt(img, 4).flags = ParamFlags(5, 79, 127, 4);  // neither used nor of kind 4
  EXPECT_EQ(CountUsedAnalogParams(img), 3);
  // Of 64 slots, 0, 1 and 3 are used and slot 4 has kind 5, so 64 - 3 - 1 = 60 still have kind 4.
  // The used and free counts therefore need not add up to 64. Slot 2 is the first free one.
  EXPECT_EQ(CountAnalogParamsOfUse4(img), 60);
  EXPECT_EQ(FirstAnalogParamOfUse4(img), 2);
  EXPECT_EQ(CountAnalogParamsOfKind(img, 0), 2);
  // The number passed is compared with the designation, not with the kind: 35 finds slot 1, whose
  // kind is 3.
  EXPECT_EQ(CountAnalogParamsOfKind(img, 35), 1);
  const ComboRows rows = FillAnalogParamNumberCombo(img);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].text, "1");
  EXPECT_EQ(rows[2].text, "3");
  // The value counts from zero while the text counts from one. It is not a slot index either,
  // since the last used slot is 3 and the last row carries 2.
  EXPECT_EQ(rows[2].value, 2);
  EXPECT_FALSE(IsAnalogParamUsed(img, -1));
  EXPECT_FALSE(IsAnalogParamUsed(img, 64));
}

TEST(AlarmCounters, FreeSlotsAndDesignations) {
  auto image = DefaultImage();
  uint8_t* img = Bytes(*image);
  AlarmAt(img, 0).word = alarmword::With(kAlarmClearedWord, alarmword::Designation, 0);
  EXPECT_EQ(CountFreeAlarms(img), 1);
  EXPECT_EQ(FirstFreeAlarm(img), 1);
  // As with the analog parameters, the argument is the designation field of the alarm word; 0 is a
  // real designation here and not a sign of a free slot.
  EXPECT_EQ(CountAlarmsOfKind(img, 0), 1);
  EXPECT_EQ(CountAlarmsOfKind(img, 1), 0);
  AlarmAt(img, 1).word = alarmword::With(kAlarmClearedWord, alarmword::Designation, 1);
  EXPECT_EQ(FirstFreeAlarm(img), -1);
  ClearAlarm(img, 0);
  EXPECT_EQ(AlarmAt(img, 0).word, kAlarmClearedWord);
  EXPECT_EQ(FirstFreeAlarm(img), 0);
}

TEST(ParamChannel, LinksDecodeToModuleAndChannel) {
  struct Case {
    uint32_t measure;
    int link;
    bool freq;
    int module;
    int channel;
  };
  // For module kind 1 a link is a flat code with 24 channels per module, modules counting from 1:
  // 30 = 24 + 6 gives module 2, channel 6, and codes from 48 on give 255 for both. For kinds 2 and
  // 3 link 1 is the module and link 2 the channel. Frequency inputs have eight codes per module,
  // placed from channel 24: 15 = 8 + 7 gives module 2, channel 31.
  const Case cases[] = {
      {Measure(2, 1, 30), 0, false, 2, 6},       {Measure(5, 1, 3, 47), 1, false, 2, 23},
      {Measure(2, 1, 255), 0, false, 255, 255},  {Measure(2, 1, 60), 0, false, 255, 255},
      {Measure(2, 2, 5, 7), 0, false, 5, 7},     {Measure(2, 3, 4, 1), 1, false, 4, 1},
      {Measure(2, 1, 3), 2, false, 255, 255},    {Measure(2, 1, 15), 0, true, 2, 31},
      {Measure(2, 1, 255), 0, true, 255, 255},   {Measure(3, 4, 6, 2), 0, true, 6, 2},
  };
  for (const Case& c : cases) {
    // Both start at zero, so an expected 255 must have been written by the call and cannot be a
    // leftover.
    int module = 0, channel = 0;
    if (c.freq) GetParamFreqChannel(c.measure, module, channel);
    else GetParamChannel(c.measure, module, channel, c.link);
    EXPECT_EQ(module, c.module) << c.measure;
    EXPECT_EQ(channel, c.channel) << c.measure;
  }
}

// --- Validation ------------------------------------------------------------------------

// A used temperature parameter in slot n measured on channel code link1 with a current scale.
void MakeTemperature(uint8_t* img, int n, uint32_t ordinal, uint32_t link1) {
  // Designation 6 carries no number, and 4 is the value the validator itself stores in that case,
  // so the helper's parameter needs no repair there.
  AnalogParamAt(img, n).flags = ParamFlags(0, 6, ordinal, 4);
  AnalogParamAt(img, n).measure = Measure(2, 1, link1);
  // There are 48 channel entries, so a larger code, used to stand for a missing channel, must not
  // index the tables.
  if (link1 < 48) {
    Image(img).config.channelSensor[link1] = 0;
    Image(img).config.currentScale[link1] = {0.0f, 100.0f};
  }
}

struct ValidationCase {
  const char* what;
  void (*setup)(uint8_t* img);
  bool ok;
  const char* message;  // empty: no box
};

// Each setup works on a fresh default image and spoils as little as possible, so that the named
// problem is the first one found. The messages show the designation as the name because validation
// fills an empty name before it reports. Two tests run this table, one with an owner and one
// without.
const ValidationCase kAnalogCases[] = {
    {"valid temperature", [](uint8_t* img) { MakeTemperature(img, 0, 0, 3); }, true, ""},
    {"ordinal none fails even alone",
     [](uint8_t* img) { MakeTemperature(img, 0, 127, 3); }, false,
     "Недопустимое значение порядкового номера для \"Аналоговый параметр Твк (Твк)\"!"},
    {"two with one ordinal: the lower slot names the other",
     [](uint8_t* img) {
       // Different channels, 3 and 4, leave the equal ordinal as the only clash. The box names
       // slot 2 by its own stored name.
       MakeTemperature(img, 0, 0, 3);
       MakeTemperature(img, 2, 0, 4);
       text1251::WriteField(AnalogParamAt(img, 2).name, 8, "Т2");
     },
     false, "Порядковый номера для \"Аналоговый параметр Твк (Твк)\" совпадает с порядковым номером для Т2 (Твк)!"},
    {"temperature not measured",
     [](uint8_t* img) {
       MakeTemperature(img, 0, 0, 3);
       AnalogParamAt(img, 0).measure = Measure(0, 1, 3);
     },
     false, "Недопустимый тип использования температуры для \"Аналоговый параметр Твк (Твк)\"!"},
    {"temperature method above 3",
     [](uint8_t* img) {
       MakeTemperature(img, 0, 0, 3);
       AnalogParamAt(img, 0).measure = Measure(5, 1, 3);
     },
     false, "Недопустимый тип использования температуры (измерения) для \"Аналоговый параметр Твк (Твк)\"!"},
    {"temperature without channel",
     [](uint8_t* img) { MakeTemperature(img, 0, 0, 200); }, false,
     "Не задан номер измерительного канала для Аналоговый параметр Твк (Твк)!"},
    {"min equals max",
     [](uint8_t* img) {
       MakeTemperature(img, 0, 0, 3);
       Image(img).config.currentScale[3] = {5.0f, 5.0f};
     },
     false, "\"Min\" и \"Max\" должны иметь разные значения (\"Аналоговый параметр Твк (Твк)\")!"},
    {"max below min",
     [](uint8_t* img) {
       MakeTemperature(img, 0, 0, 3);
       Image(img).config.currentScale[3] = {5.0f, 1.0f};
     },
     false, "\"Min\" должен быть меньше \"Max\" (\"Аналоговый параметр Твк (Твк)\")!"},
    {"resistance input has no min/max test",
     [](uint8_t* img) {
       MakeTemperature(img, 0, 0, 3);
       Image(img).config.channelSensor[3] = 0x80 | (3 << 3);
       // The same reversed range fails in the case above for a current sensor; here bit 7 makes
       // the input a resistance one, whose range is not tested.
       Image(img).config.currentScale[3] = {5.0f, 1.0f};
     },
     true, ""},
    {"resistance type 12",
     [](uint8_t* img) {
       MakeTemperature(img, 0, 0, 3);
       Image(img).config.channelSensor[3] = 0x80 | (12 << 3);
     },
     false, "Недопустимый тип датчика сопротивления измерительного канала для Аналоговый параметр Твк (Твк)!"},
    {"differential pressure passes with any method",
     [](uint8_t* img) {
       AnalogParamAt(img, 0).flags = ParamFlags(2, 50, 0, 4);
       AnalogParamAt(img, 0).measure = Measure(9, 0, 0);
     },
     true, ""},
    {"designation with a number and none chosen",
     [](uint8_t* img) {
       MakeTemperature(img, 0, 0, 3);
       // Designation 0 is one that carries a number and 15 stands for none chosen. The flags are
       // replaced after the helper has run, so the channel stays valid.
       AnalogParamAt(img, 0).flags = ParamFlags(0, 0, 0, 15);
     },
     false, "Не выбран номер горелки для \"Аналоговый параметр Тпсв (Тпсв)\"!"},
    {"flow СУ1 fails after its channel tests",
     [](uint8_t* img) {
       AnalogParamAt(img, 0).flags = ParamFlags(3, 35, 0, 0);
       AnalogParamAt(img, 0).measure = Measure(4, 1, 5);
       AnalogParamAt(img, 0).kt = 2.0f;
     },
     false, "Недопустимый способ измерения величины (4) (\"Аналоговый параметр Fптс (Fптс)\")!"},
    {"flow Gост above Gн",
     [](uint8_t* img) {
       AnalogParamAt(img, 0).flags = ParamFlags(3, 35, 0, 0);
       AnalogParamAt(img, 0).measure = Measure(1, 1, 5);
       // The value 10 in value32 against 5 in gLow breaks the order the message asks for.
       AnalogParamAt(img, 0).value32 = 10.0f;
       AnalogParamAt(img, 0).gLow = 5.0f;
     },
     false, "Параметр \"Gост\" должен быть меньше \"Gн\" (\"Аналоговый параметр Fптс (Fптс)\")!"},
    {"flow pulse weight out of range",
     [](uint8_t* img) {
       AnalogParamAt(img, 0).flags = ParamFlags(3, 35, 0, 0);
       AnalogParamAt(img, 0).measure = Measure(2, 1, 3);
       // Method 2 takes its weight from the pulse channel that link 1 selects. The value lies half
       // a unit above the upper limit, and a float holds it exactly.
       Image(img).config.pulseChannels[3].pulseWeight = 100000.5f;
     },
     false, "Параметр \"Вес имп.\" должен быть задан в пределах 0 ... 100000.0 л/имп. (\"Аналоговый параметр Fптс (Fптс)\")!"},
    {"flow frequency channel none",
     [](uint8_t* img) {
       AnalogParamAt(img, 0).flags = ParamFlags(3, 35, 0, 0);
       // Frequency codes run from 0 to 15, so 16 is the first one without a channel.
       AnalogParamAt(img, 0).measure = Measure(3, 1, 16);
     },
     false, "Не настроен источник измерительного сигнала для \"Аналоговый параметр Fптс (Fптс)\"!"},
    {"flow СУ2 second link none",
     [](uint8_t* img) {
       AnalogParamAt(img, 0).flags = ParamFlags(3, 35, 0, 0);
       // Method 5 is refused in any case, but the links are tested first, so a missing second link
       // is what gets reported.
       AnalogParamAt(img, 0).measure = Measure(5, 1, 5, 255);
     },
     false, "Не задан номер измерительного канала для Аналоговый параметр Fптс (Fптс) (link 2)!"},
    {"flow Gmax out of range",
     [](uint8_t* img) {
       AnalogParamAt(img, 0).flags = ParamFlags(3, 35, 0, 0);
       AnalogParamAt(img, 0).measure = Measure(1, 1, 5);
       Image(img).config.currentScale[5] = {0.0f, 1e7f};
     },
     false, "Параметр \"Gmax\" должен быть задан в пределах 0 ... 999999.0 м3/ч (\"Аналоговый параметр Fптс (Fптс)\")!"},
};

TEST(ValidateAnalogParams, ReportsTheFirstProblemInABox) {
  image_test::OwnerWindow owner;
  for (const ValidationCase& c : kAnalogCases) {
    SCOPED_TRACE(c.what);
    // A new recorder for each case keeps the boxes of earlier cases out of the count.
    MessageRecorder recorder;
    auto image = DefaultImage();
    uint8_t* img = Bytes(*image);
    c.setup(img);
    EXPECT_EQ(ValidateAnalogParams(img, &owner), c.ok);
    const auto boxes = recorder.Boxes();
    if (c.message[0] == '\0') {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    // Exactly one box is expected, because validation stops at the first problem.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(boxes[0].title, "Информация");
    EXPECT_EQ(boxes[0].icon, platform::Icon::Information);
    EXPECT_EQ(boxes[0].parent, &owner);
  }
}

TEST(ValidateAnalogParams, TheSilentRunShowsNothingAndStillRepairs) {
  for (const ValidationCase& c : kAnalogCases) {
    SCOPED_TRACE(c.what);
    MessageRecorder recorder;
    auto image = DefaultImage();
    uint8_t* img = Bytes(*image);
    c.setup(img);
    // A missing channel makes this one case fail even in the silent run. It is recognised by its
    // description, so rewording that text in the table breaks this test.
    const bool channelMissing = std::string(c.what) == "temperature without channel";
    EXPECT_EQ(ValidateAnalogParams(img, nullptr), !channelMissing);
    EXPECT_EQ(recorder.Count(), 0u);
  }
}

TEST(ValidateAnalogParam, RepairsStayInTheImage) {
  MessageRecorder recorder;
  image_test::OwnerWindow owner;
  auto image = DefaultImage();
  uint8_t* img = Bytes(*image);
  MakeTemperature(img, 0, 0, 3);
  AnalogParamAt(img, 0).flags = ParamFlags(0, 6, 0, 2);  // "Твк" carries no number
  // Values whose magnitude is below 0.0001 are set to zero. The four limits sit on both sides of
  // that border: 0.00005 is cleared and -0.0002 stays, while the float written as 0.0001 is
  // cleared and the next larger float stays. The small negative delta shows that the sign plays no
  // part.
  AnalogParamLimitsAt(img, 0).alarmHigh = 0.00005f;
  AnalogParamLimitsAt(img, 0).alarmLow = -0.0002f;
  AnalogParamLimitsAt(img, 0).warningHigh = 0.0001f;  // the float lies just below 0.0001
  AnalogParamLimitsAt(img, 0).warningLow = std::nextafter(0.0001f, 1.0f);
  AnalogParamAt(img, 0).delta = -0.00001f;
  ASSERT_TRUE(ValidateAnalogParam(img, 0, &owner));
  EXPECT_EQ(text1251::ReadField(AnalogParamAt(img, 0).name, 8), "Твк");
  EXPECT_EQ(GetAnField(AnalogParamAt(img, 0).flags, anflags::Number), 4u);
  EXPECT_EQ(AnalogParamLimitsAt(img, 0).alarmHigh, 0.0f);
  EXPECT_EQ(AnalogParamLimitsAt(img, 0).alarmLow, -0.0002f);
  EXPECT_EQ(AnalogParamLimitsAt(img, 0).warningHigh, 0.0f);
  EXPECT_EQ(AnalogParamLimitsAt(img, 0).warningLow, std::nextafter(0.0001f, 1.0f));
  EXPECT_EQ(AnalogParamAt(img, 0).delta, 0.0f);
  EXPECT_EQ(GetAnField(AnalogParamAt(img, 0).flags, anflags::InputGroup), 0u);
  // An "i" input (16..23 of its module) sets the input group.
  AnalogParamAt(img, 0).measure = Measure(2, 1, 24 + 17);
  Image(img).config.currentScale[41] = {0.0f, 1.0f};
  ASSERT_TRUE(ValidateAnalogParam(img, 0, &owner));
  EXPECT_EQ(GetAnField(AnalogParamAt(img, 0).flags, anflags::InputGroup), 1u);
}

TEST(ValidateAnalogParam, ChannelRepairsOfTemperaturePressureAndFlow) {
  MessageRecorder recorder;
  image_test::OwnerWindow owner;
  auto image = DefaultImage();
  uint8_t* img = Bytes(*image);
  // Temperature on a resistance channel of type 12: reported, left with type 8.
  MakeTemperature(img, 0, 0, 3);
  // The byte goes from 0xE1 to 0xC1: type 12 becomes 8, while bit 7 and the low three bits stay.
  // The repair is stored although the call fails.
  Image(img).config.channelSensor[3] = 0x80 | (12 << 3) | 1;
  EXPECT_FALSE(ValidateAnalogParam(img, 0, &owner));
  EXPECT_EQ(Image(img).config.channelSensor[3], 0x80 | (8 << 3) | 1);
  // The same channel on a pressure parameter loses bit 7 and is tested as a current sensor.
  AnalogParamAt(img, 0).flags = ParamFlags(1, 16, 0, 0);
  // The bad byte is written again because the call before has repaired it. The parameter keeps the
  // name that the first validation filled in, which is why the message pairs the old name with the
  // new designation.
  Image(img).config.channelSensor[3] = 0x80 | (12 << 3) | 1;
  EXPECT_FALSE(ValidateAnalogParam(img, 0, &owner));
  EXPECT_EQ(Image(img).config.channelSensor[3], 1);
  EXPECT_EQ(recorder.Texts().back(),
            "Недопустимый тип токового датчика измерительного канала для Аналоговый параметр Твк (Pосо)!");
  // Flow with a current input: Kt becomes 0 and a bad range is reset (bits 7 and 0-2 kept).
  AnalogParamAt(img, 1).flags = ParamFlags(3, 35, 1, 0);
  AnalogParamAt(img, 1).measure = Measure(1, 1, 7);
  AnalogParamAt(img, 1).kt = 3.0f;
  // The byte 0xAB holds type 5. Afterwards it is 0x83: the type bits are zero and the others are
  // unchanged.
  Image(img).config.channelSensor[7] = 0x80 | (5 << 3) | 3;
  EXPECT_TRUE(ValidateAnalogParam(img, 1, nullptr));  // silent: repairs only
  EXPECT_EQ(AnalogParamAt(img, 1).kt, 0.0f);
  EXPECT_EQ(Image(img).config.channelSensor[7], 0x80 | 3);
}

TEST(ValidateFlowParam, MeasuringMethodsSu1AndSu2FailAfterKtBecameZero) {
  for (uint32_t method : {4u, 5u}) {
    MessageRecorder recorder;
    image_test::OwnerWindow owner;
    auto image = DefaultImage();
    uint8_t* img = Bytes(*image);
    AnalogParamAt(img, 0).flags = ParamFlags(3, 35, 0, 0);
    // Both links name existing channels, so the channel tests pass and the method itself is what
    // gets refused. Kt has been zeroed by then, so a failed call still leaves a changed record.
    AnalogParamAt(img, 0).measure = Measure(method, 1, 5, 6);
    AnalogParamAt(img, 0).kt = 2.0f;
    EXPECT_FALSE(ValidateAnalogParam(img, 0, &owner));
    EXPECT_EQ(AnalogParamAt(img, 0).kt, 0.0f);
    ASSERT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(recorder.Texts()[0], "Недопустимый способ измерения величины (" + std::to_string(method) +
                                       ") (\"Аналоговый параметр Fптс (Fптс)\")!");
  }
  // Methods 0 and 6 keep Kt.
  for (uint32_t method : {0u, 6u}) {
    auto image = DefaultImage();
    uint8_t* img = Bytes(*image);
    AnalogParamAt(img, 0).flags = ParamFlags(3, 35, 0, 0);
    AnalogParamAt(img, 0).measure = Measure(method, 1, 5);
    AnalogParamAt(img, 0).kt = 2.0f;
    EXPECT_TRUE(ValidateAnalogParam(img, 0, nullptr));
    // The silent run returns true for most problems, so the unchanged Kt is the telling check
    // here.
    EXPECT_EQ(AnalogParamAt(img, 0).kt, 2.0f);
  }
}

TEST(ValidateAlarms, ModuleThenOutputAndTheirRepairs) {
  struct Case {
    uint32_t module;
    uint32_t output;
    const char* message;
  };
  // Valid modules are 0 to 9 and valid outputs 0 to 35; 15 and 36 stand for not chosen. The module
  // is tested first, so the first case, wrong in both, reports the module. The last case takes the
  // highest valid value of each.
  const Case cases[] = {
      {15, 36, "Не выбран или имеет недопустимое значение \"модуль\" для сигнализации \"ПС (ПС)\"!"},
      {10, 3, "Не выбран или имеет недопустимое значение \"модуль\" для сигнализации \"ПС (ПС)\"!"},
      {2, 36, "Не выбран или имеет недопустимое значение \"выход\" для сигнализации \"ПС (ПС)\"!"},
      {2, 40, "Не выбран или имеет недопустимое значение \"выход\" для сигнализации \"ПС (ПС)\"!"},
      {9, 35, ""},
  };
  image_test::OwnerWindow owner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    for (platform::Window* parent : {static_cast<platform::Window*>(&owner), static_cast<platform::Window*>(nullptr)}) {
      MessageRecorder recorder;
      auto image = DefaultImage();
      uint8_t* img = Bytes(*image);
      uint32_t w = alarmword::With(kAlarmClearedWord, alarmword::Designation, 1);
      w = alarmword::With(alarmword::With(w, alarmword::Module, c.module), alarmword::Output, c.output);
      AlarmAt(img, 1).word = w;
      const bool fails = c.message[0] != '\0';
      // The silent run succeeds whatever the input, so its effect shows only in the repaired word.
      EXPECT_EQ(ValidateAlarms(img, parent), parent == nullptr || !fails);
      EXPECT_EQ(text1251::ReadField(AlarmAt(img, 1).name, 8), "ПС");
      const uint32_t word = AlarmAt(img, 1).word;
      // Module 10 is reset to 15 in both modes, before or without a box. The reset of an output
      // such as 40 to 36 is expected below for the silent run only.
      if (c.module > 9) { EXPECT_EQ(alarmword::Get(word, alarmword::Module), 15u); }
      if (parent == nullptr && c.output >= 36) { EXPECT_EQ(alarmword::Get(word, alarmword::Output), 36u); }
      if (parent != nullptr && fails) {
        ASSERT_EQ(recorder.Count(), 1u);
        EXPECT_EQ(recorder.Texts()[0], c.message);
      } else {
        EXPECT_EQ(recorder.Count(), 0u);
      }
    }
  }
}

TEST(ValidateDeltas, ParametersMustBeSetDifferentAndOfOneKind) {
  struct Case {
    int p1;
    int p2;
    const char* message;
  };
  // The value 127 means not set. The tests run in the order parameter 1, parameter 2, equality,
  // kind, so the first case reports parameter 1 although both are missing.
  const Case cases[] = {
      {127, 127, "Не задан параметр 1 для макс. расхождения \"Д (N1)\"!"},
      {0, 127, "Не задан параметр 2 для макс. расхождения \"Д (N1)\"!"},
      {127, 0, "Не задан параметр 1 для макс. расхождения \"Д (N1)\"!"},
      {1, 1, "Параметры 1 и 2 в макс. расхождении \"Д (N1)\" должны быть заданы разными!"},
      {0, 2, "Параметры 1 и 2 в макс. расхождении \"Д (N1)\" должны быть одного типа!"},
      {0, 1, ""},
  };
  image_test::OwnerWindow owner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    MessageRecorder recorder;
    auto image = DefaultImage();
    uint8_t* img = Bytes(*image);
    MakeTemperature(img, 0, 0, 3);
    MakeTemperature(img, 1, 1, 4);
    // Slots 0 and 1 are temperatures and slot 2 is a flow, so the pair 0 and 2 differs in kind and
    // the pair 0 and 1 is valid.
    AnalogParamAt(img, 2).flags = ParamFlags(3, 35, 2, 0);
    text1251::WriteField(DeltaAt(img, 0).name, 8, "Д");
    DeltaAt(img, 0).params = static_cast<uint16_t>(kDeltaUsedBit | c.p1 | c.p2 << 7);
    const bool ok = c.message[0] == '\0';
    EXPECT_EQ(ValidateDeltas(img, &owner), ok ? 1 : 0);
    EXPECT_EQ(recorder.Count(), ok ? 0u : 1u);
    if (!ok) { EXPECT_EQ(recorder.Texts()[0], c.message); }
    // The same delta passes without a parent. This call comes after the box checks, so it cannot
    // disturb their count.
    EXPECT_EQ(ValidateDeltas(img, nullptr), 1);
  }
}

TEST(ValidateDeltas, FreeEntriesAreCleared) {
  auto image = DefaultImage();
  uint8_t* img = Bytes(*image);
  std::memset(&DeltaAt(img, 2), 'x', sizeof(DeltaRecord));
  // The fill leaves 0x7878 in this word, which has the used bit 14 set. It must be overwritten, or
  // the entry would count as used and not be cleared.
  DeltaAt(img, 2).params = 0x0005;  // not used
  EXPECT_EQ(ValidateDeltas(img, nullptr), 1);
  auto fresh = DefaultImage();
  // Comparing the whole image shows both that the entry is back to its cleared pattern and that
  // nothing else was touched.
  EXPECT_EQ(std::memcmp(img, Bytes(*fresh), kConfigImageSize), 0);
}

}  // namespace
