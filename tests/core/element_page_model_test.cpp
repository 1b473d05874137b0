// What the analog parameter, alarm and delta pages write into the image, without windows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/element_pages_fixture.h"
#include "device/validation.h"
#include "support/message_recorder.h"
#include "ui/alarm_delta_model.h"
#include "ui/analog_param_model.h"
#include "ui/scaled_value.h"

namespace {

using namespace element_pages_test;
using anpage::AnalogParamModel;
using testing_support::MessageRecorder;

// These four readers take the packed measure word straight from the image, so an expectation sees
// what the model stored and not what its view reports.
uint32_t MeasureOf(const ConfigImage& img, int n) { return img.constFlash.anParams[n].measure; }
uint32_t Link1(const ConfigImage& img, int n) { return GetAnField(MeasureOf(img, n), anmeasure::Link1); }
uint32_t Link2(const ConfigImage& img, int n) { return GetAnField(MeasureOf(img, n), anmeasure::Link2); }
uint32_t MethodOf(const ConfigImage& img, int n) { return GetAnField(MeasureOf(img, n), anmeasure::Method); }

// gtest builds a new fixture object for each test, so changes to img do not carry over. b points
// into img, so img must stay declared before it.
struct ModelTest : ::testing::Test {
  MessageRecorder boxes;
  ConfigImage img = MakeImage();
  uint8_t* b = Bytes(img);

  // Load has to run before Fill, and both may rewrite stored values that the page cannot show. The
  // returned model works on img through b, so its handlers change the fixture's image directly.
  AnalogParamModel Open(int slot) {
    AnalogParamModel m(b, slot);
    m.Load();
    m.Fill();
    return m;
  }
};

// ---- filling ----

TEST_F(ModelTest, LoadingAndFillingAConsistentImageChangesNoByte) {
  // The snapshot covers all bytes of the image, so a stray write outside the parameter's own
  // record fails the test too.
  const std::vector<uint8_t> before = Copy(img);
  for (int slot : {kTemp, kPress, kDiff, kFlow, kTemp2}) {
    AnalogParamModel m(b, slot);
    EXPECT_EQ(m.Load(), 0) << slot;  // the stored method is shown
    // Fill runs again and again on an open page, so repeating it must not alter a consistent
    // image.
    for (int i = 0; i < 3; ++i) m.Fill();
    EXPECT_EQ(Copy(img), before) << slot;
  }
  // These two fills can also replace stored links, for example a module without outputs or a delta
  // link to an unused parameter. MakeImage's alarm and delta are valid, so nothing may change
  // here.
  alarmpage::Fill(b, 0);
  deltapage::Fill(b, 0);
  EXPECT_EQ(Copy(img), before);
}

TEST_F(ModelTest, FillShowsModuleChannelSensorAndSetpoints) {
  struct Case {
    int slot;
    const char* module;
    const char* channel;
    int range, sensor;
    const char* low;
    const char* high;
  };
  // Ranges come from the sensor bytes shifted right by 3: 2 << 3 gives 2, (1 << 3) | 1 gives 1,
  // and the plain 2 gives 0. Links count 24 inputs per module, so dP's link 29 = 24 + 5 is I 6 of
  // module 2. Sensor row -1 means no selection, as these are current inputs.
  const Case table[] = {
      {kTemp, "Модуль №1", "I 1", 2, -1, "0.000", "150.000"},
      {kPress, "Модуль №1", "I 5", 1, -1, "0.000", "1.600"},
      {kDiff, "Модуль №2", "I 6", 0, -1, "0.000", "0.250"},
  };
  for (const Case& c : table) {
    AnalogParamModel m(b, c.slot);
    m.Load();
    const anpage::View v = m.Fill();
    // A row of -1 means no selection. Cast to size_t it would index far past the end, so the
    // assertion has to stop the test first.
    ASSERT_GE(v.module.row, 0) << c.slot;
    EXPECT_EQ(m.ModuleRows()[static_cast<size_t>(v.module.row)].text, c.module);
    ASSERT_TRUE(v.channel.rows);
    ASSERT_GE(v.channel.row, 0);
    EXPECT_EQ((*v.channel.rows)[static_cast<size_t>(v.channel.row)], c.channel);
    EXPECT_EQ(v.range.row, c.range);
    EXPECT_TRUE(v.range.enabled);
    EXPECT_EQ(v.sensorType.row, c.sensor);
    EXPECT_EQ(v.scaleLow.text.value_or("?"), c.low);
    EXPECT_EQ(v.scaleHigh.text.value_or("?"), c.high);
    // Times are stored in tenths: MakeImage writes 50, 70 and 30 into all five parameters, shown
    // as 5.0, 7.0 and 3.0.
    EXPECT_EQ(v.tLow.text.value_or("?"), "5.0");
    EXPECT_EQ(v.tHigh.text.value_or("?"), "7.0");
    EXPECT_EQ(v.filterTime.text.value_or("?"), "3.0");
    EXPECT_TRUE(v.alarmHigh.enabled);
  }
  // For a flow parameter Link1 indexes the pulse entries and not the current inputs. Link 0 is
  // therefore F 1, and the weight 10 comes from pulse entry 0.
  AnalogParamModel flow(b, kFlow);
  flow.Load();
  const anpage::View v = flow.Fill();
  ASSERT_GE(v.channel.row, 0);
  EXPECT_EQ((*v.channel.rows)[static_cast<size_t>(v.channel.row)], "F 1");
  EXPECT_EQ(v.pulseWeight.text.value_or("?"), "10.000");
  EXPECT_TRUE(v.pulseWeight.enabled);
  EXPECT_EQ(v.gost.text.value_or("?"), "0.500");
  EXPECT_FALSE(v.kt.visible);
}

TEST_F(ModelTest, ModuleChoosersOfferOnlyWhatTheFieldCanName) {
  AnalogParamModel m(b, kTemp);
  m.Load();
  std::vector<std::string> texts;
  for (const ComboRow& r : m.ModuleRows()) texts.push_back(r.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Модуль №1", "Модуль №2", "Модуль №3"}));  // not №12, not I/O
  // The alarm chooser also takes the I/O module at 4 and the flowmeter at 5. Address 12 is left
  // out here as well, although its device code equals that of modules 1 to 3.
  const alarmpage::View a = alarmpage::Fill(b, 0);
  texts.clear();
  for (const ComboRow& r : a.modules) texts.push_back(r.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Модуль №1", "Модуль №2", "Модуль №3", "Ввод/вывод №4", "ЛУНД-7-1 №5"}));
}

TEST_F(ModelTest, NumberComboByDesignation) {
  struct Case {
    uint32_t designation, number;
    bool rows;
    int row;
    uint32_t stored;
  };
  // Without number rows, any stored number is replaced by 4. With rows, 0 to 3 are selectable: 2
  // stays as it is, while 4 and 9 have no row and become 15.
  const Case table[] = {
      {6, 2, false, -1, 4},   // "Твк" carries no number
      {6, 15, false, -1, 4},
      {0, 2, true, 2, 2},     // "Тпсв" does
      {0, 4, true, -1, 15},
      {0, 9, true, -1, 15},
  };
  for (const Case& c : table) {
    // rec refers into the image, so the check after Fill reads the number as the model rewrote it.
    AnalogParamRecord& rec = AnalogParamAt(b, kTemp);
    rec.flags = WithAnField(WithAnField(rec.flags, anflags::Designation, c.designation), anflags::Number, c.number);
    AnalogParamModel m(b, kTemp);
    m.Load();
    const anpage::View v = m.Fill();
    EXPECT_EQ(v.number.enabled, c.rows) << c.designation << "/" << c.number;
    // The row list is dereferenced in both cases, so a combo without numbers must supply an empty
    // list and not a null one.
    EXPECT_EQ(v.number.rows->size(), c.rows ? 4u : 0u);
    EXPECT_EQ(v.number.row, c.row);
    EXPECT_EQ(GetAnField(rec.flags, anflags::Number), c.stored);
  }
}

TEST_F(ModelTest, StoredMethodsTheComboCannotShow) {
  struct Case {
    int slot;
    uint32_t method;
    bool hiddenMakes15;
  };
  // Flow "Проп. ток. датчик" (1), pressure "Измеряется изб." (3), temperature
  // "Договорное значение" (1): no row, the method becomes 0.
  const Case table[] = {{kFlow, 1, false}, {kPress, 3, true}, {kTemp, 1, true}};
  for (const Case& c : table) {
    // Each case gets its own image because Load replaces the method, which would spoil the next
    // case.
    ConfigImage fresh = MakeImage();
    AnalogParamRecord& rec = AnalogParamAt(Bytes(fresh), c.slot);
    rec.measure = WithAnField(rec.measure, anmeasure::Method, c.method);
    AnalogParamModel m(Bytes(fresh), c.slot);
    EXPECT_EQ(m.Load(), -1) << c.slot;
    EXPECT_EQ(MethodOf(fresh, c.slot), 0u);
    const anpage::View v = m.Fill();
    EXPECT_FALSE(v.module.enabled);
    EXPECT_FALSE(v.tLow.enabled);
    // Leaving the page with no method chosen turns the 0 written by Load into 15. Validation tells
    // the two values apart, as the end of this test shows.
    m.OnHiddenWithoutMethod();
    EXPECT_EQ(MethodOf(fresh, c.slot), 15u);
  }
  // Validation then names the fault.
  ConfigImage fresh = MakeImage();
  // The same parameter is validated twice: first with method 0 as Load left it, then with 15 after
  // the page was hidden. Each state has its own message text.
  AnalogParamRecord& rec = AnalogParamAt(Bytes(fresh), kTemp);
  rec.measure = WithAnField(rec.measure, anmeasure::Method, 1);
  AnalogParamModel m(Bytes(fresh), kTemp);
  m.Load();
  Owner owner;
  EXPECT_FALSE(ValidateAnalogParam(Bytes(fresh), kTemp, &owner));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "Недопустимый тип использования температуры для \"Аналоговый параметр T1 (Тпсв)\"!");
  // Without clearing, the second validation would bring the count to 2 and Texts()[0] would still
  // be the first message.
  boxes.Clear();
  m.OnHiddenWithoutMethod();
  EXPECT_FALSE(ValidateAnalogParam(Bytes(fresh), kTemp, &owner));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0],
            "Недопустимый тип использования температуры (измерения) для \"Аналоговый параметр T1 (Тпсв)\"!");
}

// ---- flow ----

TEST_F(ModelTest, FlowChannelsMarkAndReleaseTheirPulseEntries) {
  // Pulse entries count 8 per module, so F 3 of module 2 is 8 + 2 = 10 and F 5 is 8 + 4 = 12. An
  // entry holds method 2 while the parameter uses it and 0 once released; each move must do both,
  // or an abandoned entry would stay marked.
  AnalogParamModel m = Open(kFlow);
  ASSERT_TRUE(m.OnModule("Модуль №2"));
  EXPECT_EQ(img.config.pulseChannels[0].method, 0);  // the old entry released
  EXPECT_EQ(Link1(img, kFlow), 255u);
  m.Fill();
  // The arguments after the channel text are the selected range row, the selected sensor row and
  // the owner window. -1 stands for no selection; a frequency input uses neither row.
  ASSERT_TRUE(m.OnChannel("F 3", -1, -1, nullptr));
  EXPECT_EQ(Link1(img, kFlow), 10u);
  EXPECT_EQ(img.config.pulseChannels[10].method, 2);
  ASSERT_TRUE(m.OnChannel("F 5", -1, -1, nullptr));
  EXPECT_EQ(img.config.pulseChannels[10].method, 0);
  EXPECT_EQ(Link1(img, kFlow), 12u);
  EXPECT_EQ(img.config.pulseChannels[12].method, 2);
  // The weight belongs to the pulse entry and not to the parameter, so it lands in entry 12, the
  // one linked last.
  m.SetPulseWeight(2.5f);
  EXPECT_FLOAT_EQ(img.config.pulseChannels[12].pulseWeight, 2.5f);
  EXPECT_EQ(boxes.Count(), 0u);
}

// The table has 16 pulse entries, 8 for each of modules 1 and 2. F 2 of module 3 would be 16 + 1 =
// 17, past the end, so the link must stay 255 and no entry may be marked.
TEST_F(ModelTest, FlowModuleThreeHasNoFrequencyCode) {
  AnalogParamModel m = Open(kFlow);
  // The 128 bytes are the whole table, 16 entries of 8 bytes, so a mark on any wrong entry would
  // show up in the comparison.
  const std::vector<uint8_t> pulseBefore(reinterpret_cast<uint8_t*>(img.config.pulseChannels),
                                         reinterpret_cast<uint8_t*>(img.config.pulseChannels) + 128);
  ASSERT_TRUE(m.OnModule("Модуль №3"));
  m.Fill();
  m.OnChannel("F 2", -1, -1, nullptr);
  EXPECT_EQ(Link1(img, kFlow), 255u);
  std::vector<uint8_t> pulseAfter(reinterpret_cast<uint8_t*>(img.config.pulseChannels),
                                  reinterpret_cast<uint8_t*>(img.config.pulseChannels) + 128);
  pulseAfter[0] = pulseBefore[0];  // entry 0 was released by the module change
  EXPECT_EQ(pulseAfter, pulseBefore);
}

TEST_F(ModelTest, FlowMethodChoiceClearsBothLinks) {
  AnalogParamRecord& rec = AnalogParamAt(b, kFlow);
  // Both links start with real values, 5 and 7, so that finding 255 in each proves the method
  // choice cleared them.
  rec.measure = Measure(0, 1, 5, 7);
  AnalogParamModel m(b, kFlow);
  m.Load();
  m.Fill();
  ASSERT_TRUE(m.OnMethod("Имп. датчик"));
  EXPECT_EQ(MethodOf(img, kFlow), 2u);
  EXPECT_EQ(Link1(img, kFlow), 255u);
  EXPECT_EQ(Link2(img, kFlow), 255u);
  const anpage::View v = m.Fill();
  EXPECT_EQ(v.module.row, -1);
  EXPECT_TRUE(v.channel.rows && v.channel.rows->empty());
  // The module combo must stay usable: with both links cleared, choosing a module is the next step
  // towards an input.
  EXPECT_TRUE(v.module.enabled);
}

TEST_F(ModelTest, LinksOutsideTheTablesMeanNoInput) {
  struct Case {
    int slot;
    uint32_t link1;
  };
  // 200 names no pulse entry (16) and no sensor entry (48); 20 no pulse entry; 60 no
  // sensor entry. Nothing is read or written out of bounds (the sanitizer build runs this).
  const Case table[] = {{kFlow, 200}, {kFlow, 20}, {kTemp, 200}, {kTemp, 60}, {kPress, 60}, {kPress, 254}};
  for (const Case& c : table) {
    ConfigImage fresh = MakeImage();
    uint8_t* fb = Bytes(fresh);
    // Only Link1 is replaced; method and module kind stay valid, so the link alone decides the
    // outcome.
    AnalogParamAt(fb, c.slot).measure = WithAnField(AnalogParamAt(fb, c.slot).measure, anmeasure::Link1, c.link1);
    const std::vector<uint8_t> tablesBefore(fb + 6448, fb + 7008);
    AnalogParamModel m(fb, c.slot);
    m.Load();
    const anpage::View v = m.Fill();
    EXPECT_EQ(v.channel.row, -1) << c.slot << "/" << c.link1;
    EXPECT_FALSE(v.pulseWeight.enabled);
    EXPECT_FALSE(v.range.enabled);
    // The view has disabled these controls, yet the handlers are called anyway: each must check
    // the link itself and write nothing when it names no entry.
    m.OnRange(1);
    m.OnSensorType(1);
    m.SetScale(false, 3.0f);
    m.SetPulseWeight(3.0f);
    EXPECT_EQ(std::vector<uint8_t>(fb + 6448, fb + 7008), tablesBefore) << c.slot << "/" << c.link1;
  }
}

TEST_F(ModelTest, FlowDefaultsWriteEvenWithoutAMethod) {
  AnalogParamRecord& rec = AnalogParamAt(b, kFlow);
  // Method 0, module kind 0 and link 255 describe a parameter with no input. The defaults go into
  // the parameter's own record and limits, so they need no link, unlike the pulse weight.
  rec.measure = Measure(0, 0, 255);
  AnalogParamModel m = Open(kFlow);
  m.SetFlowDefaults();
  EXPECT_FLOAT_EQ(rec.value32, 0.001f);
  EXPECT_FLOAT_EQ(rec.gLow, 0.002f);
  EXPECT_FLOAT_EQ(rec.gHigh, 100.0f);
  EXPECT_FLOAT_EQ(rec.kt, 0.003f);
  EXPECT_EQ(AnalogParamLimitsAt(b, kFlow).lowConfirmTime, 0);
  EXPECT_EQ(rec.filterTime, 0);
}

// ---- pressure and temperature ----

TEST_F(ModelTest, PressureInputsMarkTheirSensorBytes) {
  {  // Module 1 for a parameter on input 5 of module 2 (29): released to 4, link none.
    // The link 29 is 24 + 5. Changing the module gives up that input at once, before a new channel
    // is picked, so its sensor byte becomes 4, the value of a free input.
    AnalogParamModel m = Open(kDiff);
    ASSERT_TRUE(m.OnModule("Модуль №1"));
    EXPECT_EQ(img.config.channelSensor[29], 4);
    EXPECT_EQ(Link1(img, kDiff), 255u);
    m.Fill();
    ASSERT_TRUE(m.OnChannel("I 8", 1, -1, nullptr));  // differential pressure: bits 0-2 = 2
    EXPECT_EQ(Link1(img, kDiff), 7u);
    EXPECT_EQ(img.config.channelSensor[7], (1 << 3) | 2);
    // Only the range above bit 2 may change: the byte goes from (1 << 3) | 2 = 10 to (2 << 3) | 2
    // = 18, and the low bits still mark differential pressure.
    m.OnRange(2);
    EXPECT_EQ(img.config.channelSensor[7], (2 << 3) | 2);
  }
  AnalogParamModel p = Open(kPress);
  // I 9 is index 8. Range 0 with the pressure mark 1 in the low bits gives the byte 1.
  ASSERT_TRUE(p.OnChannel("I 9", 0, -1, nullptr));
  EXPECT_EQ(img.config.channelSensor[4], 4);  // the old input released
  EXPECT_EQ(img.config.channelSensor[8], 1);
  // The scale is stored per input, so it must follow the parameter to index 8; pressurePp below
  // sits in the parameter's limits and does not depend on the input.
  p.SetScale(true, 2.5f);
  EXPECT_FLOAT_EQ(img.config.currentScale[8].high, 2.5f);
  p.SetPressurePp(0.3f);
  EXPECT_FLOAT_EQ(AnalogParamLimitsAt(b, kPress).pressurePp, 0.3f);
}

TEST_F(ModelTest, TemperatureResistanceThenCurrentInput) {
  AnalogParamModel m = Open(kTemp);
  // A resistance input covers two current inputs and is linked by the first: R 2 uses I 3 and I 4,
  // indexes 2 and 3, so the link is 2.
  ASSERT_TRUE(m.OnChannel("R 2 (I 3,4)", -1, -1, nullptr));
  EXPECT_EQ(img.config.channelSensor[0], 4);  // I 1 released
  EXPECT_EQ(Link1(img, kTemp), 2u);
  const anpage::View v = m.Fill();
  EXPECT_TRUE(v.sensorType.enabled);
  EXPECT_FALSE(v.range.enabled);
  m.OnSensorType(3);
  // Bit 7 marks a resistance input, and the sensor type takes the place of the range from bit 3
  // up: 0x80 | 24 = 0x98.
  EXPECT_EQ(img.config.channelSensor[2], 0x80 | (3 << 3));
  // Both rows are passed, but a current input takes only the range: the byte becomes 2 << 3 = 16,
  // with no trace of sensor row 3 and with bit 7 clear.
  ASSERT_TRUE(m.OnChannel("I 6", 2, 3, nullptr));
  EXPECT_EQ(img.config.channelSensor[2], 4);  // the resistance input released first
  EXPECT_EQ(img.config.channelSensor[5], 2 << 3);
  const anpage::View w = m.Fill();
  EXPECT_TRUE(w.range.enabled);
  EXPECT_FALSE(w.sensorType.enabled);
  EXPECT_EQ(w.range.row, 2);
}

TEST_F(ModelTest, AnInputChosenWithoutARangeKeepsItsValidRange) {
  struct Case {
    uint8_t before;
    int rangeRow, sensorRow;
    const char* channel;
    uint8_t after;
  };
  // With no row selected, the value already in the sensor byte is kept if valid, else it becomes
  // 0: range 1 and sensor type 6 survive, range 7 and sensor type 12 do not. The reset keeps bit 7
  // for a resistance input, hence 0x80 and not 0.
  const Case table[] = {
      {static_cast<uint8_t>(1 << 3), -1, -1, "I 12", static_cast<uint8_t>(1 << 3)},  // kept
      {static_cast<uint8_t>(7 << 3), -1, -1, "I 12", 0},                             // invalid: 0
      {static_cast<uint8_t>(0x80 | (6 << 3)), -1, -1, "R 6 (I 11,12)", static_cast<uint8_t>(0x80 | (6 << 3))},
      {static_cast<uint8_t>(0x80 | (12 << 3)), -1, -1, "R 6 (I 11,12)", 0x80},
      {static_cast<uint8_t>(1 << 3), 2, -1, "I 12", static_cast<uint8_t>(2 << 3)},   // the selection wins
  };
  for (const Case& c : table) {
    ConfigImage fresh = MakeImage();
    uint8_t* fb = Bytes(fresh);
    const bool resistance = c.channel[0] == 'R';
    // MakeImage sets up only inputs 3 and 4 as a resistance pair. For R 6 the inputs at indexes 10
    // and 11 must be retyped as first and second half before the model loads.
    SetChannelType(fresh, 0, 10, resistance ? kPhysResistance : kPhysCurrent);
    SetChannelType(fresh, 0, 11, resistance ? kPhysResistanceSecond : kPhysCurrent);
    const int target = resistance ? 10 : 11;
    fresh.config.channelSensor[target] = c.before;
    AnalogParamModel m(fb, kTemp);
    m.Load();
    m.Fill();
    ASSERT_TRUE(m.OnChannel(c.channel, c.rangeRow, c.sensorRow, nullptr)) << c.channel;
    EXPECT_EQ(fresh.config.channelSensor[target], c.after) << c.channel << " " << int(c.before);
    EXPECT_EQ(Link1(fresh, kTemp), static_cast<uint32_t>(target));
  }
}

TEST_F(ModelTest, AChannelInUseIsRefusedWithItsMessage) {
  Owner owner;
  AnalogParamModel m = Open(kTemp);
  // Taken after Open, so only the refused call can cause a difference. A refusal must come before
  // the old input is released: I 1 stays marked and linked.
  const std::vector<uint8_t> before = Copy(img);
  EXPECT_FALSE(m.OnChannel("I 5", 1, -1, &owner));  // the pressure parameter's input: nothing to fill
  EXPECT_EQ(Copy(img), before);
  ASSERT_EQ(boxes.Count(), 1u);
  // Only this part of the message is compared; the text may hold more around it.
  EXPECT_NE(boxes.Texts()[0].find("Данный измерительный канал уже используется \"P1 (Pпсо) (канал давления)\""),
            std::string::npos);
}

TEST_F(ModelTest, ConfirmationTimesAreTenthsOfTheSignedPattern) {
  AnalogParamModel m = Open(kTemp);
  // -1 becomes -10 tenths, stored in the unsigned field as 65526. Fill must read it back as signed
  // to show -1.0.
  m.SetTimePattern(0, ui::ScaledToPattern16(ui::ParseScaled("-1", ui::kTenthsS16)));
  EXPECT_EQ(AnalogParamLimitsAt(b, kTemp).lowConfirmTime, static_cast<uint16_t>(-10));
  const anpage::View v = m.Fill();
  EXPECT_EQ(v.tLow.text.value_or("?"), "-1.0");
  // 2.46 is 24.6 tenths and rounds to 25; cutting off the fraction would give 24.
  m.SetTimePattern(2, ui::ScaledToPattern16(ui::ParseScaled("2.46", ui::kTenthsS16)));
  EXPECT_EQ(AnalogParamAt(b, kTemp).filterTime, 25);  // rounded to the nearest tenth
}

TEST_F(ModelTest, CommonHandlersWriteTheirFields) {
  AnalogParamModel m = Open(kPress);
  AnalogParamRecord& rec = AnalogParamAt(b, kPress);
  // The ordinal is stored from zero, so "4" becomes 3, and an empty text stores 127 for no
  // ordinal.
  m.OnOrdinal("4");
  EXPECT_EQ(GetAnField(rec.flags, anflags::Ordinal), 3u);
  m.OnOrdinal("");
  EXPECT_EQ(GetAnField(rec.flags, anflags::Ordinal), 127u);
  m.OnReaction(1);
  EXPECT_EQ(GetAnField(rec.flags, anflags::AlarmReaction), 1u);
  m.OnNumber(3);
  EXPECT_EQ(GetAnField(rec.flags, anflags::Number), 3u);
  // The argument is a combo row with inverted sense: row 1 marks the slot unused and row 0 puts it
  // back in use.
  m.OnUse(1);
  EXPECT_TRUE(IsSlotMarkedUnused(b, UseKind::AnalogParam, kPress));
  m.OnUse(0);
  EXPECT_FALSE(IsSlotMarkedUnused(b, UseKind::AnalogParam, kPress));
  m.OnOffInSummer(true);
  m.OnOffInWinter(true);
  EXPECT_EQ(GetAnField(rec.flags, anflags::OffInSummer), 1u);
  EXPECT_EQ(GetAnField(rec.flags, anflags::OffInWinter), 1u);
  EXPECT_EQ(m.OrdinalRows().size(), 5u);
}

// ---- alarm and delta ----

TEST_F(ModelTest, AlarmModuleAndOutput) {
  AlarmRecord& rec = AlarmAt(b, 0);
  const alarmpage::View v = alarmpage::Fill(b, 0);
  EXPECT_EQ(v.modules[static_cast<size_t>(v.moduleRow)].text, "Модуль №1");
  // Output 2 is shown as 03, counting from one. Its terminal is stored as 2 + 10 = 12 and shown as
  // 13.
  EXPECT_EQ(v.outputs[static_cast<size_t>(v.outputRow)].text, "Выход 03 (№13)");
  alarmpage::View w;
  // Modules are stored from zero, so №4 becomes 3. The old output has no meaning on another module
  // and is reset to 36, none. The 9 rows are "Нет" and the 8 outputs.
  ASSERT_TRUE(alarmpage::OnModule(b, 0, "Ввод/вывод №4", &w));
  EXPECT_EQ(alarmword::Get(rec.word, alarmword::Module), 3u);
  EXPECT_EQ(alarmword::Get(rec.word, alarmword::Output), 36u);
  EXPECT_EQ(w.outputs.size(), 9u);
  EXPECT_TRUE(alarmpage::OnOutput(b, 0, "Нет", nullptr));  // already 36: nothing asked
  EXPECT_TRUE(alarmpage::OnOutput(b, 0, "Выход 05 (№15)", nullptr));
  EXPECT_EQ(alarmword::Get(rec.word, alarmword::Output), 4u);
  EXPECT_EQ(boxes.Count(), 0u);
  // A flowmeter has no outputs; the next fill sets the module to none.
  ASSERT_TRUE(alarmpage::OnModule(b, 0, "ЛУНД-7-1 №5", &w));
  EXPECT_EQ(w.outputs.size(), 1u);
  EXPECT_EQ(alarmword::Get(rec.word, alarmword::Module), 4u);
  // OnModule stores the flowmeter as 4, and only this fill replaces it with 10, the value for no
  // module.
  alarmpage::Fill(b, 0);
  EXPECT_EQ(alarmword::Get(rec.word, alarmword::Module), 10u);
  EXPECT_TRUE(alarmpage::OnOutput(b, 0, "Выход 01 (№11)", nullptr));  // no module: nothing
  EXPECT_EQ(alarmword::Get(rec.word, alarmword::Output), 36u);
}

TEST_F(ModelTest, AlarmOutputInUseIsRefused) {
  Owner owner;
  AlarmRecord& other = AlarmAt(b, 1);
  // Alarm 1 starts from the cleared word and gets just a designation, module 0 and output 5. That
  // makes it the holder of the output which alarm 0, on the same module, asks for next.
  other.word = alarmword::With(alarmword::With(alarmword::With(kAlarmClearedWord, alarmword::Designation, 1),
                                               alarmword::Module, 0),
                               alarmword::Output, 5);
  EXPECT_FALSE(alarmpage::OnOutput(b, 0, "Выход 06 (№16)", &owner));
  // Unlike the analog channel refusal, this one does not keep the old choice: alarm 0 had output 2
  // and ends with 36, none.
  EXPECT_EQ(alarmword::Get(AlarmAt(b, 0).word, alarmword::Output), 36u);
  ASSERT_EQ(boxes.Count(), 1u);
}

TEST_F(ModelTest, DeltaParametersKeepTheUsedBit) {
  DeltaRecord& rec = DeltaAt(b, 0);
  // The view is kept because its params list translates combo rows into parameter slots; OnParam
  // needs it beside the row number.
  deltapage::View v = deltapage::Fill(b, 0);
  EXPECT_EQ(v.paramRows,
            (std::vector<std::string>{"Нет", "T1 (Тпсв)", "P1 (Pпсо)", "dP (Par#1)", "G1 (Fптс)", "T2 (Тотс)"}));
  EXPECT_EQ(v.param1Row, 1);
  EXPECT_EQ(v.param2Row, 5);
  // The third argument picks the parameter, 0 for the low seven bits and 1 for the seven above.
  // Row 4 is G1 in slot 3, since row 0 is "Нет", so 3 << 7 replaces 4 << 7.
  deltapage::OnParam(b, 0, 1, 4, v.params);
  EXPECT_EQ(rec.params, kDeltaUsedBit | (kFlow << 7) | kTemp);
  deltapage::OnParam(b, 0, 0, 0, v.params);
  EXPECT_EQ(rec.params, kDeltaUsedBit | (kFlow << 7) | 0x7F);
  // A link to a parameter that is not used becomes 0x7F when the page fills.
  rec.params = static_cast<uint16_t>(kDeltaUsedBit | (40 << 7) | kPress);
  v = deltapage::Fill(b, 0);
  EXPECT_EQ(v.param2Row, 0);
  EXPECT_EQ(rec.params, kDeltaUsedBit | (0x7F << 7) | kPress);
}

// ---- silent validation ----

TEST_F(ModelTest, SilentFlowValidationClearsKtWhereverItPassesOverAFailure) {
  struct Case {
    uint32_t method;
    float kt;
  };
  // Methods 0 and 6 succeed before the repair; 7 and above fail first, and the silent run
  // passes over that failure to the repair as it does for every other.
  const Case table[] = {{0, 1.5f}, {6, 1.5f}, {2, 0.0f}, {4, 0.0f}, {7, 0.0f}, {15, 0.0f}};
  for (const Case& c : table) {
    ConfigImage fresh = MakeImage();
    AnalogParamRecord& rec = AnalogParamAt(Bytes(fresh), kFlow);
    rec.measure = WithAnField(rec.measure, anmeasure::Method, c.method);
    rec.kt = 1.5f;
    // A null window makes the run silent. The result is not compared, since this test is about the
    // change that validation makes to Kt.
    ValidateFlowParam(Bytes(fresh), kFlow, "s", nullptr);
    EXPECT_EQ(rec.kt, c.kt) << c.method;
  }
  // With a window, method 7 fails at once and keeps Kt.
  Owner owner;
  AnalogParamRecord& rec = AnalogParamAt(b, kFlow);
  rec.measure = WithAnField(rec.measure, anmeasure::Method, 7);
  rec.kt = 1.5f;
  // The early return comes before the step that clears Kt, so 1.5 survives here although the
  // silent run with method 7 sets it to 0.
  EXPECT_FALSE(ValidateFlowParam(b, kFlow, "s", &owner));
  EXPECT_EQ(rec.kt, 1.5f);
}

}  // namespace
