/*
 * Pins down the byte and bit layout of the valve, fan and GtkTkzh records in the configuration
 * image, and the functions that clear, count, find and name their slots. Expected offsets and
 * words are written as numbers and read raw from the image, so a shifted struct or bit field shows
 * up even when the accessors still agree with each other. Use is decided by the designation: a
 * value below the kind's limit means used, and clearing writes the limit itself.
 */
#include <gtest/gtest.h>

#include "records_fixture.h"

using namespace records_test;

namespace {

// Expected place of slot 0 of one kind. The config records lie 36 bytes apart and the settings 20
// apart, in the order fan, GtkTkzh, valve.
struct KindCase {
  ActuatorKind kind;
  size_t config;
  size_t settings;
  size_t use_byte;
  int limit;
  // For the valve, 0x7FFFFCC6 has 6 in bits 5-9, one past the last designation, 5, and so reads as
  // free.
  uint32_t word4;  // cleared word +4 (the limit in bits 5-9)
};

const KindCase kKinds[] = {
    {ActuatorKind::Valve, 12824, 5736, 2273, 6, 0x7FFFFCC6},
    {ActuatorKind::Fan, 12752, 5696, 2271, 4, 0x7FFFFC86},
    {ActuatorKind::GtkTkzh, 12788, 5716, 2272, 2, 0x7FFFFC46},
};

TEST(ActuatorRecords, ClearWritesThePatternOfEachKind) {
  for (const KindCase& k : kKinds) {
    TestImage img;
    // Dirty bytes go in first, so any byte that ClearIm leaves out is seen.
    std::memset(img.data() + k.config, 0xA5, 36);
    std::memset(img.data() + k.settings, 0x5A, 20);
    ClearIm(img, 0, k.kind);
    // Seven words, then eight zero bytes, make up the 36-byte config record.
    const uint32_t words[7] = {0x24924924, k.word4, 0x9249244F, 0xFE806924, 0x0024907F, 0, 0};
    for (int w = 0; w < 7; ++w) EXPECT_EQ(WordAt(img, k.config + 4 * w), words[w]) << int(k.kind) << " " << w;
    for (int b = 28; b < 36; ++b) EXPECT_EQ(img.bytes[k.config + b], 0);
    for (int b = 0; b < 20; ++b) EXPECT_EQ(img.bytes[k.settings + b], 0);
    // A slot that does not exist is not touched.
    const auto before = img.bytes;
    // There is one slot per kind, so 1 and -1 are both out of range, as is kind 3; the image must
    // stay the same byte for byte.
    ClearIm(img, 1, k.kind);
    ClearIm(img, -1, k.kind);
    ClearIm(img, 0, ActuatorKind(3));
    EXPECT_EQ(img.bytes, before);
  }
}

TEST(ActuatorRecords, FieldsSitAtTheirBits) {
  // Each entry gives the byte offset of a 32-bit word and the bits the field takes in it. Names
  // with digits follow the same scheme: Param1_17 is in word 1, at byte 4, from bit 17 up.
  struct Case { BitField f; size_t byte; uint32_t mask; } cases[] = {
      {im::OpenInput, 0, 0x3F},           {im::CloseInput, 0, 0xFC0},       {im::OpenOutput, 0, 0x3F000},
      {im::CloseOutput, 0, 0xFC0000},     {im::Channel0_24, 0, 0x3F000000}, {im::InputContactType, 0, 0x40000000},
      {im::Law, 4, 0x1F},                 {im::Designation, 4, 0x3E0},      {im::RegParam, 4, 0x1FC00},
      {im::Param1_17, 4, 0xFE0000},       {im::Ordinal, 4, 0x7F000000},     {im::Module, 8, 0xF},
      {im::Number, 8, 0xF0},              {im::AlarmInput, 8, 0x3F00},      {im::RunningInput, 8, 0xFC000},
      {im::StartOutput, 8, 0x3F00000},    {im::AlarmResetOutput, 8, 0xFC000000}, {im::ManualInput, 12, 0x3F},
      {im::StopInput, 12, 0xFC0},         {im::PositionAtAo, 12, 0xE0000},  {im::FirstPosition, 12, 0x700000},
      {im::StartSignal, 12, 0x800000},    {im::PositionParam, 12, 0xFE000000}, {im::Param4_0, 16, 0x7F},
      {im::Channel4_10, 16, 0xFC00},      {im::DpInput, 16, 0x3F0000},      {im::StartOnPowerUp, 16, 0x20000000},
      {im::ManualAllowed, 20, 0x400},     {im::OffInSummer, 20, 0x4000000}, {im::OffInWinter, 20, 0x8000000}};
  for (const Case& c : cases) {
    TestImage img;
    // The value is wider than the field, so SetField has to cut it down; otherwise bits of a
    // neighbour would be set too.
    SetField(*ImConfigAt(img.data(), 2), c.f, 0xFFFFFFFFu);
    // Entry 2 is the valve record at 12824. The other eight words must stay zero.
    for (size_t b = 0; b < 36; b += 4) EXPECT_EQ(WordAt(img, 12824 + b), b == c.byte ? c.mask : 0u);
  }
  TestImage img;
  ImSettingsRecord& s = *ImSettingsAt(img.data(), 1);
  // A season takes 8 bytes, setpoint then dead zone, so season 1 starts at +8 and the two times
  // follow at +16 and +18.
  s.season[1].setpoint = 21.5f;
  s.season[1].dead_zone = 0.5f;
  s.full_travel_time = 1200;
  s.squeeze_time = 30;
  EXPECT_EQ(LoadF32(img.data(), 5716 + 8), 21.5f);
  EXPECT_EQ(LoadF32(img.data(), 5716 + 12), 0.5f);
  EXPECT_EQ(LoadU16(img.data(), 5716 + 16), 1200);
  EXPECT_EQ(LoadU16(img.data(), 5716 + 18), 30);
}

TEST(ActuatorRecords, DefaultsGiveOneFreeSlotPerKind) {
  TestImage img = DefaultImage();
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE(int(k.kind));
    EXPECT_EQ(ImSlotCount(img, k.kind), 1);
    EXPECT_EQ(ImTypeLimit(k.kind), k.limit);
    EXPECT_EQ(CountFreeIm(img, k.kind), 1);
    EXPECT_EQ(FirstFreeIm(img, k.kind), 0);
    EXPECT_EQ(CountUsedIm(img, k.kind), 0);
    EXPECT_FALSE(IsImUsed(img, 0, k.kind));
    EXPECT_EQ(GetImName(img, 0, k.kind), "Error");
    EXPECT_EQ(GetImUseBitmapByte(img, k.kind), img.data() + k.use_byte);
    EXPECT_TRUE(FillImNumberCombo(img, k.kind).empty());
    EXPECT_EQ(CountImOfType(img, k.kind, 0), 0);
    EXPECT_EQ(int(ImDesignations(k.kind).size()), k.limit);

    ImConfigRecord* rec = nullptr;
    ImSettingsRecord* set = nullptr;
    EXPECT_EQ(GetImRecords(img, k.kind, 0, &rec, &set), 1);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(rec), img.data() + k.config);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(set), img.data() + k.settings);

    // The highest valid designation is enough to make the slot used; the use bitmap is not touched
    // here.
    SetField(*rec, im::Designation, uint32_t(k.limit - 1));
    EXPECT_TRUE(IsImUsed(img, 0, k.kind));
    EXPECT_EQ(CountFreeIm(img, k.kind), 0);
    EXPECT_EQ(FirstFreeIm(img, k.kind), -1);
    EXPECT_EQ(CountUsedIm(img, k.kind), 1);
    EXPECT_EQ(CountImOfType(img, k.kind, k.limit - 1), 1);
    ASSERT_EQ(FillImNumberCombo(img, k.kind).size(), 1u);
    // The list shows numbers from 1, so slot 0 appears as "1".
    EXPECT_EQ(FillImNumberCombo(img, k.kind)[0].text, "1");
  }
}

TEST(ActuatorRecords, SlotsThatDoNotExist) {
  TestImage img = DefaultImage();
  // A slot that does not exist counts as used, so a search for a free slot cannot pick it.
  EXPECT_TRUE(IsImUsed(img, 1, ActuatorKind::Valve));
  EXPECT_TRUE(IsImUsed(img, -1, ActuatorKind::Fan));
  EXPECT_TRUE(IsImUsed(img, 0, ActuatorKind(3)));
  // The pointers start as non-null dummies, which are not dereferenced, to prove that a failed
  // lookup sets them to null.
  ImConfigRecord* rec = reinterpret_cast<ImConfigRecord*>(1);
  ImSettingsRecord* set = reinterpret_cast<ImSettingsRecord*>(1);
  EXPECT_EQ(GetImRecords(img, ActuatorKind(3), 0, &rec, &set), 0);
  EXPECT_EQ(rec, nullptr);
  EXPECT_EQ(set, nullptr);
  EXPECT_EQ(GetImRecords(img, ActuatorKind::Fan, 1, &rec, &set), 0);
  EXPECT_EQ(ImSlotCount(img, ActuatorKind(-1)), 0);
  EXPECT_EQ(ImTypeLimit(ActuatorKind(7)), -1);
  EXPECT_EQ(CountFreeIm(img, ActuatorKind(3)), 0);
  EXPECT_EQ(FirstFreeIm(img, ActuatorKind(3)), -1);
  EXPECT_EQ(GetImUseBitmapByte(img, ActuatorKind(3)), nullptr);
  EXPECT_EQ(GetImName(img, 0, ActuatorKind(3)), "Error");
  EXPECT_EQ(GetImName(img, 1, ActuatorKind::GtkTkzh), "Error");
  EXPECT_TRUE(ImDesignations(ActuatorKind(3)).empty());
}

TEST(ActuatorRecords, DisplayNames) {
  // With an empty name the designation stands alone, otherwise it follows the name in brackets. A
  // designation at or above the kind's limit gives "Error" even if a name is set.
  struct Case { ActuatorKind kind; uint32_t designation; const char* name; const char* expected; } cases[] = {
      {ActuatorKind::Fan, 2, "", "ВД1"},
      {ActuatorKind::Fan, 2, "Вент", "Вент (ВД1)"},
      {ActuatorKind::Fan, 4, "Вент", "Error"},
      {ActuatorKind::Fan, 31, "", "Error"},
      {ActuatorKind::Valve, 0, "", "ЗPптc"},
      {ActuatorKind::Valve, 5, "", "Здэ4"},
      {ActuatorKind::Valve, 6, "", "Error"},
      {ActuatorKind::GtkTkzh, 1, "", "ТКЖ"},
      {ActuatorKind::GtkTkzh, 2, "", "Error"},
  };
  for (const Case& c : cases) {
    TestImage img = DefaultImage();
    ImConfigRecord* rec = nullptr;
    // The settings pointer may be null when the caller needs only the config record.
    ASSERT_EQ(GetImRecords(img, c.kind, 0, &rec, nullptr), 1);
    SetField(*rec, im::Designation, c.designation);
    text1251::WriteField(rec->name, sizeof(rec->name), c.name);
    EXPECT_EQ(GetImName(img, 0, c.kind), c.expected) << int(c.kind) << " " << c.designation;
  }
  // In the valve designations the second letter and the last are Latin.
  EXPECT_EQ(ImValveDesignations[0].substr(2, 1), "P");
  // back() looks at one byte, so this holds only for a Latin letter; in UTF-8 a Cyrillic one takes
  // two bytes.
  EXPECT_EQ(ImValveDesignations[1].back(), 'c');
}

TEST(ActuatorRecords, UseBitOfSlotZeroIsTheHighBit) {
  TestImage img = DefaultImage();
  uint8_t* byte = GetImUseBitmapByte(img, ActuatorKind::Valve);
  // Bits count from the high end of the byte, so slot 0 is 0x80, and a set bit marks the slot as
  // unused.
  SetBit(byte, 0, 1);
  EXPECT_EQ(img.bytes[2273], 0x80);
  EXPECT_TRUE(IsSlotMarkedUnused(img, UseKind::Valve, 0));
}

}  // namespace
