/*
 * Checks the regulator records at three levels: raw words and bits in the image, the helpers that
 * count, name and link records, and validation as a whole. Offsets and masks are written out here,
 * so a changed layout fails even if the accessors agree with each other. Most higher-level tests
 * start from a default image, put in a passing regulator and then change single fields. Validation
 * runs in two modes: with an owner it stops at the first fault and shows one message, and with a
 * null owner it shows nothing, goes on and returns 1. Because it also writes repairs into the
 * image, the tests look at the record afterwards as well as at the result.
 */
#include <gtest/gtest.h>

#include "records_fixture.h"
#include "support/message_recorder.h"

using namespace records_test;

namespace {

// Byte offsets of a regulator's two parts, which live in separate arrays: 36 bytes of
// configuration and 76 bytes of settings. For regulator 5 they are 12068 and 4252. No range check,
// so r must be 0 to 23.
constexpr size_t Cfg(int r) { return 11888 + 36 * r; }
constexpr size_t Set(int r) { return 3872 + 76 * r; }

// A regulator that passes validation: type 8 "ПИД", designation 2, module 1 (0),
// number 1 (0), ordinal 1 (0), open output 1, close output 2.
void MakeValidRegulator(uint8_t* img, int r, uint32_t ordinal = 0) {
  // Clearing first gives the fields not set below their cleared values and leaves the name empty,
  // so validation later fills in a default name. With the default ordinal several regulators share
  // ordinal 0, which validation with an owner rejects; tests that validate more than one pass
  // distinct ordinals.
  ClearRegulator(img, r);
  RegulatorConfigRecord& rec = *RegulatorConfigAt(img, r);
  SetField(rec, regul::ProcedureType, 8);
  SetField(rec, regul::Designation, 2);
  SetField(rec, regul::Module, 0);
  SetField(rec, regul::Number, 0);
  SetField(rec, regul::Ordinal, ordinal);
  SetField(rec, regul::OpenOutput, 1);
  SetField(rec, regul::CloseOutput, 2);
}

// The slot is filled with nonzero bytes first, so a byte that the clear skips stands out against
// the expected words and zeros.
TEST(RegulatorRecords, ClearWritesThePatternWords) {
  TestImage img;
  std::memset(img.data() + Cfg(5), 0xA5, 36);
  std::memset(img.data() + Set(5), 0x5A, 76);
  ClearRegulator(img, 5);
  const uint32_t words[7] = {0x24924924, 0x7FFFFE40, 0x924924FF, 0xFE806924, 0x0000907F, 0, 0x00000924};
  for (int w = 0; w < 7; ++w) EXPECT_EQ(WordAt(img, Cfg(5) + 4 * w), words[w]) << "word " << w;
  // Bytes 28 to 35 hold the eight-character name, which is cleared to zeros and not to a pattern.
  for (int b = 28; b < 36; ++b) EXPECT_EQ(img.bytes[Cfg(5) + b], 0) << b;
  for (int b = 0; b < 76; ++b) EXPECT_EQ(img.bytes[Set(5) + b], 0) << b;
  // Neighbours untouched.
  EXPECT_EQ(img.bytes[Cfg(5) - 1], 0);
  // The image starts zeroed, so a nonzero byte just before or after the slot would mean that the
  // clear wrote outside its bounds.
  EXPECT_EQ(img.bytes[Cfg(6)], 0);
  EXPECT_EQ(img.bytes[Set(6)], 0);
  // Out-of-range indices are ignored.
  const auto before = img.bytes;
  // -1 and 24 are the nearest indices outside 0 to 23; writing there would hit memory of other
  // records.
  ClearRegulator(img, -1);
  ClearRegulator(img, 24);
  EXPECT_EQ(img.bytes, before);
}

// Ties the pattern words to field values. Word 1, 0x7FFFFE40, splits from the low end into type 0,
// designation 18, three seven-bit fields of 0x7F and a top bit of 0. The cleared value often lies
// just past the valid range: 18 with designations 0 to 17, 6 with ratio tables 0 to 5.
TEST(RegulatorRecords, ClearedPatternDecodesToNoneValues) {
  TestImage img;
  ClearRegulator(img, 0);
  const RegulatorConfigRecord& rec = *RegulatorConfigAt(img.data(), 0);
  struct Case { BitField f; uint32_t value; const char* what; } cases[] = {
      {regul::OpenInput, 36, "open input"},        {regul::CloseInput, 36, "close input"},
      {regul::OpenOutput, 36, "open output"},      {regul::CloseOutput, 36, "close output"},
      {regul::Input40, 36, "40% input"},           {regul::ProcedureType, 0, "type"},
      {regul::Designation, 18, "designation"},     {regul::RegParam, 0x7F, "reg param"},
      {regul::AddParam, 0x7F, "add param"},        {regul::Ordinal, 0x7F, "ordinal"},
      {regul::Module, 0xF, "module"},              {regul::Number, 0xF, "number"},
      {regul::AlarmInput, 36, "alarm input"},      {regul::RunningInput, 36, "running input"},
      {regul::StartOutput, 36, "start output"},    {regul::AlarmResetOutput, 36, "reset output"},
      {regul::ManualInput, 36, "manual input"},    {regul::StopInput, 36, "stop input"},
      {regul::RatioTableIndex, 6, "ratio table"},  {regul::PositionAtAo, 0, "position AO"},
      {regul::InitialPosition, 0, "initial"},      {regul::SwitchOnSignal, 1, "switch-on"},
      {regul::PositionParam, 0x7F, "pos param"},   {regul::RegParam2, 0x7F, "reg param 2"},
      {regul::FourthOutput, 36, "fourth output"},  {regul::Additional, 0, "additional"},
      {regul::MainRegulator, 0, "main regulator"}, {regul::ManualOpenInput, 36, "manual open"},
      {regul::ManualCloseInput, 36, "manual close"}};
  for (const Case& c : cases) EXPECT_EQ(GetField(rec, c.f), c.value) << c.what;
  // Type 0 alone makes the slot free; the other cleared values play no part in the used test here.
  EXPECT_FALSE(IsRegulatorUsed(img, 0));
}

// Each field at the byte offset and under the mask the record layout gives.
TEST(RegulatorRecords, FieldsSitAtTheirBits) {
  // Each row gives the byte offset of the 32-bit word that holds the field and the field's mask in
  // it. A changed mask or offset means that images already stored would be read differently.
  struct Case { BitField f; size_t byte; uint32_t mask; } cases[] = {
      {regul::OpenInput, 0, 0x0000003F},        {regul::CloseInput, 0, 0x00000FC0},
      {regul::OpenOutput, 0, 0x0003F000},       {regul::CloseOutput, 0, 0x00FC0000},
      {regul::Input40, 0, 0x3F000000},          {regul::InputContactType, 0, 0x40000000},
      {regul::InverseLogic, 0, 0x80000000},     {regul::ProcedureType, 4, 0x0000001F},
      {regul::Designation, 4, 0x000003E0},      {regul::RegParam, 4, 0x0001FC00},
      {regul::AddParam, 4, 0x00FE0000},         {regul::Ordinal, 4, 0x7F000000},
      {regul::AddParamAsSetpoint, 4, 0x80000000}, {regul::Module, 8, 0x0000000F},
      {regul::Number, 8, 0x000000F0},           {regul::AlarmInput, 8, 0x00003F00},
      {regul::RunningInput, 8, 0x000FC000},     {regul::StartOutput, 8, 0x03F00000},
      {regul::AlarmResetOutput, 8, 0xFC000000}, {regul::ManualInput, 12, 0x0000003F},
      {regul::StopInput, 12, 0x00000FC0},       {regul::RatioTableIndex, 12, 0x0001F000},
      {regul::PositionAtAo, 12, 0x000E0000},    {regul::InitialPosition, 12, 0x00700000},
      {regul::SwitchOnSignal, 12, 0x00800000},  {regul::FrequencyRegulation, 12, 0x01000000},
      {regul::PositionParam, 12, 0xFE000000},   {regul::RegParam2, 16, 0x0000007F},
      {regul::FourthOutput, 16, 0x0000FC00},    {regul::Additional, 16, 0x00400000},
      {regul::MainRegulator, 16, 0x1F800000},   {regul::StartOnPowerUp, 16, 0x20000000},
      {regul::RegulationSide, 16, 0x40000000},  {regul::Combination, 16, 0x80000000},
      {regul::ManualAllowed, 20, 0x00000400},   {regul::StagesWarmUp, 20, 0x00030000},
      {regul::StagesWorking, 20, 0x000C0000},   {regul::Stepped, 20, 0x00100000},
      {regul::WorkingVariant, 20, 0x03000000},  {regul::OffInSummer, 20, 0x04000000},
      {regul::OffInWinter, 20, 0x08000000},     {regul::ManualOpenInput, 24, 0x0000003F},
      {regul::ManualCloseInput, 24, 0x00000FC0}, {regul::UseDailySchedule, 24, 0x00001000}};
  for (const Case& c : cases) {
    TestImage img;
    RegulatorConfigRecord& rec = *RegulatorConfigAt(img.data(), 3);
    // The value is wider than the fields, so this also shows that SetField cuts it to the field's
    // width and doesn't spill into its neighbours.
    SetField(rec, c.f, 0xFFFFFFFFu);
    for (size_t b = 0; b < 36; b += 4)
      EXPECT_EQ(WordAt(img, Cfg(3) + b), b == c.byte ? c.mask : 0u) << "field at " << c.byte << " word " << b;
    // A value round-trips and the other bits keep theirs.
    std::memset(img.data() + Cfg(3), 0xFF, 36);
    // Now the record is all ones and the field gets 1, so its upper bits must be cleared while the
    // bits around it stay set.
    SetField(rec, c.f, 1);
    EXPECT_EQ(GetField(rec, c.f), 1u);
    // mask & (0 - mask) isolates the lowest bit of the mask, which is where a field value of 1
    // lands. For designation, mask 0x3E0 gives 0x20, and the expected word is 0xFFFFFC1F | 0x20 =
    // 0xFFFFFC3F.
    EXPECT_EQ(WordAt(img, Cfg(3) + c.byte), ~c.mask | (c.mask & (0u - c.mask)));
  }
}

// Writes through the struct and the offset helpers and reads back at plain byte offsets. The
// values are all different, so two swapped fields can't pass.
TEST(RegulatorRecords, SettingsFieldsRoundTripAtTheirOffsets) {
  TestImage img;
  RegulatorSettingsRecord& s = *RegulatorSettingsAt(img.data(), 2);
  s.full_travel_time = 0x1234;
  s.squeeze_time = 0x2345;
  for (int k = 0; k < 8; ++k) s.times[k] = uint16_t(0x100 + k);
  s.season[0].setpoint = 1.5f;
  s.season[0].dead_zone = 2.5f;
  s.season[1].setpoint = 3.5f;
  s.season[1].dead_zone = 4.5f;
  StoreF32(&s, RegSettingsGain(1), 6.25f);
  StoreU16(&s, RegSettingsStageTime(1, 2), 0x4321);
  s.lower_bound = -10.0f;
  s.upper_bound = 90.0f;
  s.start_time = 0x5566;
  s.travel_40_time = 0x7788;
  const uint8_t* b = img.data() + Set(2);
  EXPECT_EQ(LoadU16(b, 0), 0x1234);
  EXPECT_EQ(LoadU16(b, 2), 0x2345);
  // The eight 16-bit times fill bytes 4 to 19, right before the first season's setpoint at 20.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(LoadU16(b, 4 + 2 * k), 0x100 + k);
  EXPECT_EQ(LoadF32(b, 20), 1.5f);
  EXPECT_EQ(LoadF32(b, 24), 2.5f);
  EXPECT_EQ(LoadF32(b, 28), 3.5f);
  EXPECT_EQ(LoadF32(b, 32), 4.5f);
  EXPECT_EQ(LoadF32(b, 48), 6.25f);           // gain, summer: 36 + 12
  EXPECT_EQ(LoadU16(b, 40 + 12 + 4), 0x4321);  // "tб:", summer
  EXPECT_EQ(LoadF32(b, 60), -10.0f);
  EXPECT_EQ(LoadF32(b, 64), 90.0f);
  EXPECT_EQ(LoadU16(b, 72), 0x5566);
  EXPECT_EQ(LoadU16(b, 74), 0x7788);
  // Several helpers name bytes that are also reached another way. Offsets 12 and 14 are times[4]
  // and times[5], and the threshold at 56 is the stage time checked above at 40 + 12 + 4. Writing
  // through one view changes the other.
  EXPECT_EQ(RegSettingsAirTime(1), 12u);
  EXPECT_EQ(RegSettingsMaxAirTime(1), 14u);
  EXPECT_EQ(RegSettingsDeviationDown(0), 40u);
  EXPECT_EQ(RegSettingsThreshold(1), 56u);

  RatioTable& t = *RatioTableAt(img.data(), 5);
  t.point[3].argument = 7.0f;
  t.point[3].value = 8.0f;
  // A table is four points of eight bytes, argument before value. Point 3 of table 5 therefore
  // starts at 6240 + 160 + 24 = 6424.
  EXPECT_EQ(LoadF32(img.data(), 6240 + 32 * 5 + 24), 7.0f);
  EXPECT_EQ(LoadF32(img.data(), 6240 + 32 * 5 + 28), 8.0f);
}

// Follows the counters from an empty image to a full one and then to one with a single gap, since
// the first-free search has to report -1 when nothing is free and the gap's index otherwise.
TEST(RegulatorRecords, CountersOnClearedAndFullImages) {
  TestImage img = DefaultImage();
  EXPECT_EQ(CountFreeRegulators(img), 24);
  EXPECT_EQ(CountUsedRegulators(img), 0);
  EXPECT_EQ(FirstFreeRegulator(img), 0);
  EXPECT_EQ(CountFreeRatioTables(img), 6);
  EXPECT_EQ(FirstFreeRatioTable(img), 0);
  EXPECT_TRUE(FillRegulatorNumberCombo(img).empty());
  EXPECT_EQ(CountRegulatorsOfKind(img, 0), 0) << "free slots never match";

  // The regulators all get ordinal 0. That is no problem here because the counters don't compare
  // ordinals.
  for (int r = 0; r < 24; ++r) MakeValidRegulator(img, r);
  EXPECT_EQ(FirstFreeRegulator(img), -1);
  EXPECT_EQ(CountFreeRegulators(img), 0);
  EXPECT_EQ(CountRegulatorsOfKind(img, 2), 24);
  const ComboRows rows = FillRegulatorNumberCombo(img);
  ASSERT_EQ(rows.size(), 24u);
  EXPECT_EQ(rows.front().text, "1");
  EXPECT_EQ(rows.back().text, "24");
  // The row text counts from 1 and the row value is the slot index, so the last of 24 rows shows
  // "24" and carries 23.
  EXPECT_EQ(rows.back().value, 23);

  ClearRegulator(img, 9);
  EXPECT_EQ(FirstFreeRegulator(img), 9);
  EXPECT_FALSE(IsRegulatorUsed(img, 9));
  // The used test accepts indices outside 0 to 23 and answers false.
  EXPECT_FALSE(IsRegulatorUsed(img, 24));
  EXPECT_FALSE(IsRegulatorUsed(img, -1));
}

// Which ratio tables are taken isn't stored anywhere these calls show; it follows from the indices
// that the used regulators hold.
TEST(RegulatorRecords, RatioTableMarks) {
  TestImage img = DefaultImage();
  for (int r = 0; r < 6; ++r) {
    MakeValidRegulator(img, r);
    // Regulators 0 to 5 take tables 5 down to 0, so all six are in use and the reversed order
    // would expose a mark made by regulator number.
    SetField(*RegulatorConfigAt(img.data(), r), regul::RatioTableIndex, uint32_t(5 - r));
  }
  EXPECT_EQ(CountFreeRatioTables(img), 0);
  EXPECT_EQ(FirstFreeRatioTable(img), -1);

  // Regulator 2 releases table 3; a used regulator with index 6 or more marks nothing
  // (regulator 1 held table 4); a free slot
  // holding an index marks nothing either.
  SetField(*RegulatorConfigAt(img.data(), 2), regul::RatioTableIndex, 6);
  // 31 is the largest value of the five-bit field; using it unchecked as an index would write far
  // outside the marks.
  SetField(*RegulatorConfigAt(img.data(), 1), regul::RatioTableIndex, 31);
  SetField(*RegulatorConfigAt(img.data(), 10), regul::RatioTableIndex, 4);
  uint8_t marks[8];
  // The nonzero fill shows that the call writes all eight entries itself, including 6 and 7, which
  // no table uses. The buffer must therefore have at least eight bytes.
  std::memset(marks, 0xEE, sizeof(marks));
  EXPECT_EQ(MarkUsedRatioTables(img, marks), 1);
  // Regulators 5, 4, 3 and 0 still hold tables 0, 1, 2 and 5. Tables 3 and 4 are free, so the
  // count is 2 and the first free one is 3.
  const uint8_t expected[8] = {1, 1, 1, 0, 0, 1, 0, 0};
  EXPECT_EQ(std::memcmp(marks, expected, 8), 0);
  EXPECT_EQ(CountFreeRatioTables(img), 2);
  EXPECT_EQ(FirstFreeRatioTable(img), 3);
}

// The name has three sources. With a designation of 18 or more, the stored name is used alone, or
// "Регулятор" with the slot number plus one if it is empty. With a valid designation, an empty
// name gives the designation text by itself, and a stored name gets it in brackets only when
// withKind is set.
TEST(RegulatorRecords, DisplayNames) {
  struct Case { uint32_t designation; const char* name; bool withKind; const char* expected; } cases[] = {
      {18, "", true, "Регулятор 5"},       {18, "", false, "Регулятор 5"},
      {31, "", true, "Регулятор 5"},       {18, "Котел", true, "Котел"},
      {2, "", true, "PТпсо"},              {2, "", false, "PТпсо"},
      {2, "Котел", true, "Котел (PТпсо)"}, {2, "Котел", false, "Котел"},
      {17, "A", true, "A (PНдэ)"},         {0, "", false, "PТпсв"},
  };
  for (const Case& c : cases) {
    TestImage img = DefaultImage();
    RegulatorConfigRecord& rec = *RegulatorConfigAt(img.data(), 4);
    // The type stays 0, so the slot is free; the name is built without asking whether it is used.
    SetField(rec, regul::Designation, c.designation);
    text1251::WriteField(rec.name, sizeof(rec.name), c.name);
    EXPECT_EQ(GetRegulatorName(img, 4, c.withKind), c.expected) << c.designation << " " << c.name;
  }
  // A name field without a NUL is read as its 8 characters.
  TestImage img = DefaultImage();
  // Copied as raw bytes because the name must fill its field to the last byte, leaving no room for
  // a terminator.
  std::memcpy(RegulatorConfigAt(img.data(), 0)->name, "ABCDEFGH", 8);
  SetWordAt(img, Cfg(1), 0x12345678);  // the next record does not leak into the name
  EXPECT_EQ(GetRegulatorName(img, 0, false), "ABCDEFGH");
}

// These tables are indexed by stored field values, so their order is part of the data format.
// Their odd spellings, with Latin letters among the Cyrillic ones, are fixed here too.
TEST(RegulatorRecords, DesignationAndTypeTables) {
  ASSERT_EQ(RegulDesignations.size(), 18u);
  // Compares the first byte, so a Cyrillic letter that looks the same on screen would fail.
  for (auto d : RegulDesignations) EXPECT_EQ(d.substr(0, 1), "P") << d;  // Latin P
  EXPECT_EQ(RegulDesignations[7], "PТпом");
  EXPECT_EQ(RegulDesignations[10], "PPптc");
  EXPECT_EQ(RegulDesignations[10].back(), 'c');  // Latin c
  ASSERT_EQ(ProcedureTypeNames.size(), 16u);
  EXPECT_EQ(ProcedureTypeNames[8], "ПИД");
  EXPECT_EQ(ProcedureTypeNames[15], "Поз.ст");

  uint8_t flags[17];
  // One byte more than the 16 types: flags[16] must keep its fill even though the stated size of
  // 17 would allow a write there.
  std::memset(flags, 0xEE, sizeof(flags));
  GetAllowedProcedureTypes(flags, 17, 3, nullptr);
  for (int t = 0; t < 16; ++t) {
    const bool allowed = t == 6 || t == 7 || t == 8 || t == 10 || t == 12 || t == 14;
    EXPECT_EQ(flags[t], allowed ? 1 : 0) << t;
  }
  EXPECT_EQ(flags[16], 0xEE);
  std::memset(flags, 0xEE, sizeof(flags));
  // A stated size of 15 can't hold the 16 flags, and flags[0] shows that the call doesn't begin a
  // partial list.
  GetAllowedProcedureTypes(flags, 15, 3, nullptr);
  EXPECT_EQ(flags[0], 0xEE);
}

TEST(RegulatorRecords, AnalogLinksNamingNoUsedParameterBecomeNone) {
  TestImage img = DefaultImage();
  // Three used parameters make 0 to 2 the valid links. The 3 set below is the first invalid value
  // and must become 0x7F, while 2 and 0 must stay.
  SetUsedAnalogParams(img, 3);
  RegulatorConfigRecord& rec = *RegulatorConfigAt(img.data(), 0);
  SetField(rec, regul::RegParam, 5);
  SetField(rec, regul::AddParam, 2);
  SetField(rec, regul::PositionParam, 3);
  SetField(rec, regul::RegParam2, 0);
  SetField(rec, regul::Ordinal, 9);  // not a link
  ClampAnalogParamLinks(img, &rec);
  EXPECT_EQ(GetField(rec, regul::RegParam), 0x7Fu);
  EXPECT_EQ(GetField(rec, regul::AddParam), 2u);
  EXPECT_EQ(GetField(rec, regul::PositionParam), 0x7Fu);
  EXPECT_EQ(GetField(rec, regul::RegParam2), 0u);
  EXPECT_EQ(GetField(rec, regul::Ordinal), 9u);
}

// One failing regulator per case: what is wrong, the message shown with an owner, the
// repair that stays, and what the silent run leaves.
struct ValidationCase {
  const char* what;
  // Applied to a regulator fresh from MakeValidRegulator, so a case sets just the fields that
  // matter to it. Lambdas used here can't capture, because these are plain function pointers.
  void (*spoil)(RegulatorConfigRecord&);
  const char* message;  // nullptr: passes
  // Looks at the record after validation and is told the mode, since some repairs differ between
  // the two. May be null when the message says enough.
  void (*check)(const RegulatorConfigRecord&, bool silent);
};

// Repairs fall into groups. A bad number or position becomes 0 in the silent run but stays when an
// owner was told. A bad module or open output is set to its cleared value in both modes. A missing
// ordinal is left as it is in both. The doubled name in most messages is the default name, copied
// from the designation, followed by the designation in brackets.
const ValidationCase kValidationCases[] = {
    {"valid", [](RegulatorConfigRecord&) {}, nullptr,
     [](const RegulatorConfigRecord& r, bool) {
       // MakeValidRegulator leaves both stage counts at 0, so the 1 comes from validation. A
       // passing record is thus still modified.
       EXPECT_EQ(GetField(r, regul::StagesWarmUp), 1u);
       EXPECT_EQ(GetField(r, regul::StagesWorking), 1u);
     }},
    {"type out of range", [](RegulatorConfigRecord& r) { SetField(r, regul::ProcedureType, 16); },
     "Недопустимый тип регулятора для \"PТпсо\". Регулятор будет удален!",
     [](const RegulatorConfigRecord& r, bool) {
       // A type without an entry among the 16 names can't be repaired, so the whole regulator is
       // cleared in both modes.
       EXPECT_EQ(r.w[1], 0x7FFFFE40u);  // cleared
     }},
    {"no number", [](RegulatorConfigRecord& r) { SetField(r, regul::Number, 4); },
     "Не выбран номер для \"PТпсо (PТпсо)\"!",
     [](const RegulatorConfigRecord& r, bool silent) {
       EXPECT_EQ(GetField(r, regul::Number), silent ? 0u : 4u);
     }},
    {"designation 7 ignores the number",
     [](RegulatorConfigRecord& r) {
       // For this designation even the cleared number 0xF passes and is kept, where designation 2
       // already fails with 4.
       SetField(r, regul::Designation, 7);
       SetField(r, regul::Number, 0xF);
     },
     nullptr, [](const RegulatorConfigRecord& r, bool) { EXPECT_EQ(GetField(r, regul::Number), 0xFu); }},
    {"initial position", [](RegulatorConfigRecord& r) { SetField(r, regul::InitialPosition, 3); },
     "Не задано первоначальное положение для \"PТпсо (PТпсо)\"!",
     [](const RegulatorConfigRecord& r, bool silent) {
       EXPECT_EQ(GetField(r, regul::InitialPosition), silent ? 0u : 3u);
     }},
    {"position at AO", [](RegulatorConfigRecord& r) { SetField(r, regul::PositionAtAo, 7); },
     "Не задано положение при АО для \"PТпсо (PТпсо)\"!",
     [](const RegulatorConfigRecord& r, bool silent) {
       EXPECT_EQ(GetField(r, regul::PositionAtAo), silent ? 0u : 7u);
     }},
    {"no ordinal", [](RegulatorConfigRecord& r) { SetField(r, regul::Ordinal, 0x7F); },
     "Недопустимое значение порядкового номера для \"PТпсо (PТпсо)\"!",
     [](const RegulatorConfigRecord& r, bool) { EXPECT_EQ(GetField(r, regul::Ordinal), 0x7Fu); }},
    {"module", [](RegulatorConfigRecord& r) { SetField(r, regul::Module, 10); },
     "Не выбран или имеет недопустимое значение \"модуль\" для регулятора \"PТпсо (PТпсо)\"!",
     [](const RegulatorConfigRecord& r, bool) { EXPECT_EQ(GetField(r, regul::Module), 0xFu); }},
    {"open output", [](RegulatorConfigRecord& r) { SetField(r, regul::OpenOutput, 50); },
     "Не выбран или имеет недопустимое значение \"выход открытия\" для регулятора \"PТпсо (PТпсо)\"!",
     [](const RegulatorConfigRecord& r, bool) { EXPECT_EQ(GetField(r, regul::OpenOutput), 36u); }},
    {"close output", [](RegulatorConfigRecord& r) { SetField(r, regul::CloseOutput, 36); },
     "Не выбран или имеет недопустимое значение \"выход закрытия\" для регулятора \"PТпсо (PТпсо)\"!",
     nullptr},
    {"type 10 needs no close output",
     [](RegulatorConfigRecord& r) {
       // An output of 40 would be refused for type 8. Type 10 skips the check altogether, so the
       // value also stays unrepaired.
       SetField(r, regul::ProcedureType, 10);
       SetField(r, regul::CloseOutput, 40);
     },
     nullptr, [](const RegulatorConfigRecord& r, bool) { EXPECT_EQ(GetField(r, regul::CloseOutput), 40u); }},
    {"type 15 fourth output",
     [](RegulatorConfigRecord& r) {
       // Both outputs are bad, which shows the order of the checks. With an owner the run ends at
       // the fourth output and the start output keeps 63; the silent run goes on and sets both to
       // 36.
       SetField(r, regul::ProcedureType, 15);
       SetField(r, regul::FourthOutput, 63);
       SetField(r, regul::StartOutput, 63);
     },
     "Не выбран или имеет недопустимое значение \"выход Клапан 4\" для регулятора \"PТпсо (PТпсо)\"!",
     [](const RegulatorConfigRecord& r, bool silent) {
       EXPECT_EQ(GetField(r, regul::FourthOutput), 36u);
       EXPECT_EQ(GetField(r, regul::StartOutput), silent ? 36u : 63u);
     }},
    {"type 15 start output",
     [](RegulatorConfigRecord& r) {
       // The fourth output has to be valid, or its check would fail first and hide the one meant
       // here.
       SetField(r, regul::ProcedureType, 15);
       SetField(r, regul::FourthOutput, 3);
       SetField(r, regul::StartOutput, 36);
     },
     "Не выбран или имеет недопустимое значение \"выход Клапан 3\" для регулятора \"PТпсо (PТпсо)\"!",
     nullptr},
    {"type 13 middle output",
     [](RegulatorConfigRecord& r) {
       // Type 13 uses the same start output field as type 15, but the message calls it by another
       // name.
       SetField(r, regul::ProcedureType, 13);
       SetField(r, regul::StartOutput, 36);
     },
     "Не выбран или имеет недопустимое значение \"выход средний\" для регулятора \"PТпсо (PТпсо)\"!",
     nullptr},
    {"additional without main regulator",
     [](RegulatorConfigRecord& r) {
       // Regulator indices end at 23, so 24 names none. The message has to be about the main
       // regulator although the open output is also unset.
       SetField(r, regul::Additional, 1);
       SetField(r, regul::MainRegulator, 24);
       SetField(r, regul::OpenOutput, 36);  // outputs are not checked for an additional one
     },
     "Не выбран или имеет недопустимое значение \"№ осн. рег-ра\" для регулятора \"PТпсо (PТпсо)\"!",
     [](const RegulatorConfigRecord& r, bool) { EXPECT_EQ(GetField(r, regul::OpenOutput), 36u); }},
    {"type 15 keeps its stages",
     [](RegulatorConfigRecord& r) {
       // Type 15 needs valid fourth and start outputs to get through; after that its stage counts
       // of 2 survive, while Stepped is still reset to 0.
       SetField(r, regul::ProcedureType, 15);
       SetField(r, regul::FourthOutput, 3);
       SetField(r, regul::StartOutput, 4);
       SetField(r, regul::StagesWarmUp, 2);
       SetField(r, regul::StagesWorking, 2);
       SetField(r, regul::Stepped, 1);
     },
     nullptr,
     [](const RegulatorConfigRecord& r, bool) {
       EXPECT_EQ(GetField(r, regul::StagesWarmUp), 2u);
       EXPECT_EQ(GetField(r, regul::StagesWorking), 2u);
       EXPECT_EQ(GetField(r, regul::Stepped), 0u);
     }},
};

// Runs each case in both modes on a new image, since repairs from one run would otherwise change
// what the next one sees.
TEST(RegulatorValidation, EachCheckWithAndWithoutOwner) {
  for (const ValidationCase& c : kValidationCases) {
    for (bool silent : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (silent ? " (silent)" : ""));
      TestImage img = DefaultImage();
      MakeValidRegulator(img, 0);
      c.spoil(*RegulatorConfigAt(img.data(), 0));
      testing_support::MessageRecorder recorder;
      OwnerWindow owner;
      const int result = ValidateRegulators(img, silent ? nullptr : &owner);
      // In the silent mode even a faulty record must give 1 and no message; its effect shows only
      // in the check at the end.
      if (silent || !c.message) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(recorder.Count(), 0u);
      } else {
        EXPECT_EQ(result, 0);
        ASSERT_EQ(recorder.Count(), 1u);
        const auto box = recorder.Boxes()[0];
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.title, "Информация");
        EXPECT_EQ(box.icon, platform::Icon::Information);
        // The box must belong to the owner passed in, or it wouldn't be tied to the calling
        // window.
        EXPECT_EQ(box.parent, &owner);
      }
      if (c.check) c.check(*RegulatorConfigAt(img.data(), 0), silent);
    }
  }
}

// Validation also tidies up: an empty name gets the designation text, and a free slot with
// leftover data is put back to the cleared pattern, in its settings as well as in its
// configuration.
TEST(RegulatorValidation, DefaultNameAndStrayFreeSlots) {
  TestImage img = DefaultImage();
  MakeValidRegulator(img, 0);
  std::memset(img.data() + Cfg(7), 0, 4);       // free slot (type 0) with stray words
  SetWordAt(img, Cfg(7) + 8, 0xDEADBEE0);
  // The settings are in another array, so a reset of the configuration alone would leave this word
  // behind.
  SetWordAt(img, Set(7), 0x11111111);
  EXPECT_EQ(ValidateRegulators(img, nullptr), 1);
  EXPECT_EQ(text1251::ReadField(RegulatorConfigAt(img.data(), 0)->name, 8), "PТпсо");
  EXPECT_EQ(WordAt(img, Cfg(7)), 0x24924924u);
  EXPECT_EQ(WordAt(img, Cfg(7) + 8), 0x924924FFu);
  EXPECT_EQ(WordAt(img, Set(7)), 0u);
}

// Regulators 1 and 2 share ordinal 1. The fault is reported when the run is at 1, which means that
// a record is compared with later ones too, and the message names both.
TEST(RegulatorValidation, DuplicateOrdinalFailsAtTheLowerIndexNamingTheOther) {
  TestImage img = DefaultImage();
  MakeValidRegulator(img, 0, 0);
  MakeValidRegulator(img, 1, 1);
  MakeValidRegulator(img, 2, 1);
  text1251::WriteField(RegulatorConfigAt(img.data(), 2)->name, 8, "Второй");
  OwnerWindow owner;
  testing_support::MessageRecorder recorder;
  EXPECT_EQ(ValidateRegulators(img, &owner), 0);
  ASSERT_EQ(recorder.Count(), 1u);
  EXPECT_EQ(recorder.Texts()[0],
            "Порядковый номера для \"PТпсо (PТпсо)\" совпадает с порядковым номером для Второй (PТпсо)!");
  // Regulator 2 was not reached: its stage counts are untouched.
  EXPECT_EQ(GetField(*RegulatorConfigAt(img.data(), 2), regul::StagesWarmUp), 0u);
  // The silent run passes over it.
  recorder.Clear();
  EXPECT_EQ(ValidateRegulators(img, nullptr), 1);
  EXPECT_EQ(recorder.Count(), 0u);
}

// Stored ordinals count from 0 and must stay below the number of used regulators. Two regulators
// with 0 and 1 pass; changing the 1 to 2 fails although it duplicates nothing.
TEST(RegulatorValidation, OrdinalAboveTheUsedCount) {
  TestImage img = DefaultImage();
  MakeValidRegulator(img, 0, 0);
  MakeValidRegulator(img, 1, 1);
  OwnerWindow owner;
  testing_support::MessageRecorder recorder;
  EXPECT_EQ(ValidateRegulators(img, &owner), 1);
  SetField(*RegulatorConfigAt(img.data(), 1), regul::Ordinal, 2);  // number 3 of 2
  EXPECT_EQ(ValidateRegulators(img, &owner), 0);
  // The recorder isn't cleared between the runs, so a total of one also proves that the first run
  // showed nothing.
  EXPECT_EQ(recorder.Count(), 1u);
}

}  // namespace
