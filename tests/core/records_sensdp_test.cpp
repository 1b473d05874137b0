/*
 * Checks a table of 40 sensor records, 20 bytes each, inside a configuration image: bit layout,
 * free slots, display names and validation. Tests fill slots through MakeValidSensor or SetField,
 * then compare both the record functions' answers and the raw words, so a setter and getter that
 * share a wrong bit position would still be caught. The designation decides whether a slot is
 * free, and the counters and names depend on it. Validation both repairs fields and reports
 * problems, so its tests look at the return value, the captured message boxes and the record
 * afterwards.
 */
#include <gtest/gtest.h>

#include "records_fixture.h"
#include "support/message_recorder.h"

using namespace records_test;

namespace {

// Byte offset of slot n in the image. At(1) is 14104, and the last slot, At(39), is 14864 and ends
// just before 14884.
constexpr size_t At(int n) { return 14084 + 20 * n; }

// A sensor that passes validation: designation 0 "Пуск", module 0, input 5, ordinal 0.
void MakeValidSensor(uint8_t* img, int n, uint32_t ordinal = 0, uint32_t designation = 0) {
  // Clearing comes first because SetField changes only the bits of its own field. It zeroes link,
  // reaction, name and times, so nothing from an earlier sensor in the slot survives.
  ClearSensDp(img, n);
  SensDpRecord& rec = *SensDpAt(img, n);
  SetField(rec, sensdp::Designation, designation);
  SetField(rec, sensdp::Module, 0);
  SetField(rec, sensdp::Input, 5);
  SetField(rec, sensdp::Ordinal, ordinal);
}

TEST(SensDpRecords, ClearWritesThePattern) {
  TestImage img;
  // The slot is filled with non-zero bytes beforehand, so the zeros expected in bytes 4 to 19
  // prove that clearing wrote them.
  std::memset(img.data() + At(39), 0xA5, 20);
  ClearSensDp(img, 39);
  // The pattern packs the "not chosen" values checked below. For example, 0x0B81FE4F shifted right
  // by 23 gives designation 23, and its bits 4 to 9 give input 36.
  EXPECT_EQ(WordAt(img, At(39)), 0x0B81FE4Fu);
  for (int b = 4; b < 20; ++b) EXPECT_EQ(img.bytes[At(39) + b], 0) << b;
  const SensDpRecord& rec = *SensDpAt(img.data(), 39);
  EXPECT_EQ(GetField(rec, sensdp::Module), 0xFu);
  EXPECT_EQ(GetField(rec, sensdp::Input), 36u);
  EXPECT_EQ(GetField(rec, sensdp::Ordinal), 0x7Fu);
  EXPECT_EQ(GetField(rec, sensdp::Link), 0u);
  EXPECT_EQ(GetField(rec, sensdp::Designation), 23u);
  EXPECT_EQ(GetField(rec, sensdp::Reaction), 0u);
  EXPECT_FALSE(IsSensDpUsed(img, 39));
  // Slot numbers run from 0 to 39. Clearing 40 or -1 must leave the whole image unchanged, not
  // just the neighbouring slots.
  const auto before = img.bytes;
  ClearSensDp(img, 40);
  ClearSensDp(img, -1);
  EXPECT_EQ(img.bytes, before);
}

TEST(SensDpRecords, FieldsSitAtTheirBits) {
  struct Case { BitField f; size_t byte; uint32_t mask; } cases[] = {
      {sensdp::Module, 0, 0x0000000F},      {sensdp::Input, 0, 0x000003F0},
      {sensdp::Ordinal, 0, 0x0001FC00},     {sensdp::Link, 0, 0x007E0000},
      {sensdp::Designation, 0, 0x3F800000}, {sensdp::Reaction, 0, 0xC0000000},
      {sensdp::ContactType, 4, 0x00000001}, {sensdp::OffInSummer, 4, 0x00000002},
      {sensdp::OffInWinter, 4, 0x00000004}, {sensdp::Use, 4, 0x00000018}};
  for (const Case& c : cases) {
    TestImage img;
    // Writing all ones shows that SetField cuts the value to the field's width; otherwise bits
    // would spill outside the mask.
    SetField(*SensDpAt(img.data(), 1), c.f, 0xFFFFFFFFu);
    EXPECT_EQ(WordAt(img, At(1) + c.byte), c.mask);
    // The offset 4 - c.byte selects the other of the record's first two words: 4 for fields in
    // word 0, and 0 for fields in word 4.
    EXPECT_EQ(WordAt(img, At(1) + 4 - c.byte), 0u);
  }
  TestImage img;
  SensDpRecord& rec = *SensDpAt(img.data(), 2);
  rec.filter_time = 0xBEEF;
  rec.antibounce_time = 0x1234;
  text1251::WriteField(rec.name, sizeof(rec.name), "Дверь1");
  EXPECT_EQ(LoadU16(img.data(), At(2) + 16), 0xBEEF);
  EXPECT_EQ(LoadU16(img.data(), At(2) + 18), 0x1234);
  EXPECT_EQ(img.bytes[At(2) + 8], 0xC4);  // "Д" in code page 1251
}

TEST(SensDpRecords, Counters) {
  TestImage img = DefaultImage();
  EXPECT_EQ(CountFreeSensDp(img), 40);
  EXPECT_EQ(FirstFreeSensDp(img), 0);
  EXPECT_EQ(CountUsedSensDp(img), 0);
  EXPECT_TRUE(FillSensDpNumberCombo(img).empty());
  // Slot 2 is skipped on purpose, so the first free slot (2) differs from the number of used slots
  // (3).
  MakeValidSensor(img, 0, 0, 14);
  MakeValidSensor(img, 1, 1, 14);
  MakeValidSensor(img, 3, 2, 22);
  EXPECT_EQ(FirstFreeSensDp(img), 2);
  EXPECT_EQ(CountUsedSensDp(img), 3);
  EXPECT_EQ(CountFreeSensDp(img), 37);
  EXPECT_EQ(CountSensDpOfKind(img, 14), 2);
  EXPECT_EQ(CountSensDpOfKind(img, 22), 1);
  // Free slots hold designation 23, so the 37 empty ones must not be counted as kind 0.
  EXPECT_EQ(CountSensDpOfKind(img, 0), 0);
  const ComboRows rows = FillSensDpNumberCombo(img);
  ASSERT_EQ(rows.size(), 3u);
  // The third row stands for slot 3, since rows list used slots only and show the zero-based slot
  // number.
  EXPECT_EQ(rows[2].text, "3");
  // All 40 sensors share ordinal 0 here. Counting and searching ignore duplicates; only validation
  // compares ordinals.
  for (int n = 0; n < 40; ++n) MakeValidSensor(img, n);
  EXPECT_EQ(FirstFreeSensDp(img), -1);
  // Designations 23..127 mean a free slot.
  SetField(*SensDpAt(img.data(), 5), sensdp::Designation, 100);
  EXPECT_FALSE(IsSensDpUsed(img, 5));
  EXPECT_EQ(FirstFreeSensDp(img), 5);
}

// Slot 3 is used throughout. A free slot without a name shows its one-based number, "ДП 4", while
// a used one shows its designation. A stored name comes first, with the designation in brackets
// only if the slot is used.
TEST(SensDpRecords, DisplayNames) {
  struct Case { uint32_t designation; const char* name; const char* expected; } cases[] = {
      {23, "", "ДП 4"},      {127, "", "ДП 4"},   {23, "Люк", "Люк"},
      {14, "", "Зим/Лет"},   {14, "Люк", "Люк (Зим/Лет)"}, {8, "", "CH4п"},
      {22, "", "ДП#8"}};
  for (const Case& c : cases) {
    TestImage img = DefaultImage();
    SensDpRecord& rec = *SensDpAt(img.data(), 3);
    SetField(rec, sensdp::Designation, c.designation);
    text1251::WriteField(rec.name, sizeof(rec.name), c.name);
    EXPECT_EQ(GetSensDpName(img, 3), c.expected) << c.designation;
  }
  ASSERT_EQ(SensDpDesignations.size(), 23u);
  EXPECT_EQ(SensDpDesignations[8].substr(0, 3), "CH4");  // Latin letters
  EXPECT_EQ(SensDpDesignations[10].substr(0, 3), "CO2");
  EXPECT_EQ(SensDpDesignations[15].substr(SensDpDesignations[15].size() - 2), "#1");
}

struct ValidationCase {
  const char* what;
  // Breaks one field of an otherwise valid sensor. The lambdas capture nothing, so they convert to
  // this plain function pointer.
  void (*spoil)(SensDpRecord&);
  const char* message;
  BitField field;
  // Value expected in the field after validation, with or without an owner. A bad value becomes
  // the cleared one, as input 63 becomes 36, so 36 and ordinal 0x7F stay as they are.
  uint32_t repaired;
};

const ValidationCase kCases[] = {
    {"no ordinal", [](SensDpRecord& r) { SetField(r, sensdp::Ordinal, 0x7F); },
     "Недопустимое значение порядкового номера для \"Пуск (Пуск)\"!", sensdp::Ordinal, 0x7F},
    {"module", [](SensDpRecord& r) { SetField(r, sensdp::Module, 12); },
     "Не выбран или имеет недопустимое значение \"модуль\" для двухпозиционного датчика \"Пуск (Пуск)\"!",
     sensdp::Module, 0xF},
    {"input", [](SensDpRecord& r) { SetField(r, sensdp::Input, 36); },
     "Не выбран или имеет недопустимое значение \"вход\" для двухпозиционного датчика \"Пуск (Пуск)\"!",
     sensdp::Input, 36},
    {"input beyond", [](SensDpRecord& r) { SetField(r, sensdp::Input, 63); },
     "Не выбран или имеет недопустимое значение \"вход\" для двухпозиционного датчика \"Пуск (Пуск)\"!",
     sensdp::Input, 36},
    {"reaction", [](SensDpRecord& r) { SetField(r, sensdp::Reaction, 3); },
     "Не выбран или имеет недопустимое значение \"тип реации\" для двухпозиционного датчика \"Пуск (Пуск)\"!",
     sensdp::Reaction, 0},
};

TEST(SensDpValidation, EachCheckWithAndWithoutOwner) {
  for (const ValidationCase& c : kCases) {
    for (bool silent : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (silent ? " (silent)" : ""));
      TestImage img = DefaultImage();
      MakeValidSensor(img, 0);
      SensDpRecord& rec = *SensDpAt(img.data(), 0);
      SetField(rec, sensdp::Link, 9);
      rec.filter_time = 0xFFFF;
      c.spoil(rec);
      OwnerWindow owner;
      testing_support::MessageRecorder recorder;
      const int result = ValidateSensDps(img, silent ? nullptr : &owner);
      // Without an owner the field is repaired quietly and the result is 1. With an owner the same
      // problem gives one box and 0.
      EXPECT_EQ(result, silent ? 1 : 0);
      if (silent) {
        EXPECT_EQ(recorder.Count(), 0u);
      } else {
        ASSERT_EQ(recorder.Count(), 1u);
        EXPECT_EQ(recorder.Texts()[0], c.message);
        EXPECT_EQ(recorder.Boxes()[0].title, "Информация");
        EXPECT_EQ(recorder.Boxes()[0].parent, &owner);
      }
      EXPECT_EQ(GetField(rec, c.field), c.repaired);
      // Not validated: link and times.
      EXPECT_EQ(GetField(rec, sensdp::Link), 9u);
      EXPECT_EQ(rec.filter_time, 0xFFFF);
      // The sensor started without a name, so validation filled in the designation. That is why
      // the messages read "Пуск (Пуск)".
      EXPECT_EQ(text1251::ReadField(rec.name, 8), "Пуск");
    }
  }
}

TEST(SensDpValidation, OrdinalsAndFreeSlots) {
  TestImage img = DefaultImage();
  MakeValidSensor(img, 0, 0);
  MakeValidSensor(img, 2, 1, 13);
  // Slots 2 and 5 share ordinal 1. The clash is found while slot 2 is checked, when slot 5 has no
  // name yet, so the message gives "Дверь (Дверь)" for one and plain "Пожар" for the other.
  MakeValidSensor(img, 5, 1, 12);
  SetWordAt(img, At(1) + 4, 0xFFFFFFFF);  // stray bits in a free slot stay
  OwnerWindow owner;
  testing_support::MessageRecorder recorder;
  EXPECT_EQ(ValidateSensDps(img, &owner), 0);
  ASSERT_EQ(recorder.Count(), 1u);
  EXPECT_EQ(recorder.Texts()[0],
            "Порядковый номера для \"Дверь (Дверь)\" совпадает с порядковым номером для Пожар!");
  EXPECT_EQ(WordAt(img, At(1) + 4), 0xFFFFFFFFu);
  // Sensor 5 was not reached: no default name yet.
  EXPECT_EQ(SensDpAt(img.data(), 5)->name[0], 0);
  // With the clash gone, validation gets as far as slot 5 and gives it its default name.
  SetField(*SensDpAt(img.data(), 5), sensdp::Ordinal, 2);
  recorder.Clear();
  EXPECT_EQ(ValidateSensDps(img, &owner), 1);
  EXPECT_EQ(recorder.Count(), 0u);
  EXPECT_EQ(text1251::ReadField(SensDpAt(img.data(), 5)->name, 8), "Пожар");
}

}  // namespace
