/*
 * Pins down the layout of the pump group, pump and pump valve records, and tests the packing and
 * validation that work across them. A pump names its group by OwnerGroup, a group finds its pumps
 * by FirstPump and PumpCount, and a pump names its valves by slot number, so moving a slot means
 * rewriting these numbers. AddGroup builds valid groups, Tag and Link mark their records, and
 * ExpectTag or raw reads show where things ended up. With an owner window validation reports a
 * finding and returns 0; without one it stays silent.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "records_fixture.h"
#include "support/message_recorder.h"

using namespace records_test;

namespace {

// Byte offsets of the slot arrays, each stride being the record size. With 12 slots the arrays
// join up: the valves before the pumps end at 12860 + 12 * 36 = 13292, where the valves after them
// begin, and those end at 13724, where the pump records begin.
constexpr size_t Desc(int g) { return 14884 + 16 * g; }
constexpr size_t GroupSet(int g) { return 7008 + 84 * g; }
constexpr size_t Pump(int p) { return 13724 + 28 * p; }
constexpr size_t VBefore(int p) { return 12860 + 36 * p; }
constexpr size_t VAfter(int p) { return 13292 + 36 * p; }
constexpr size_t VBeforeSet(int p) { return 5756 + 20 * p; }
constexpr size_t VAfterSet(int p) { return 5996 + 20 * p; }

// Words of a cleared pump, shared by the cleared pump valves. In 0x618C both valve links and the
// owner group hold 12, one past the last slot, which means none. The input and output fields in
// the first word hold 36, also a "not set" value.
const uint32_t kPumpDefaults[7] = {0x24924924, 0x7FFFFFE6, 0x924924FF, 0xFE806924,
                                   0x0000907F, 0x0000618C, 0x00000924};

// Adds group g (the next free slot of a packed image) with n pumps that pass validation.
void AddGroup(uint8_t* img, int g, int n, uint32_t type = 1, uint32_t law = 10, uint32_t designation = 0) {
  // Clearing leaves designation 6, which reads as a free group, so the designation is set before
  // the pumps are added.
  ClearPumpGroup(img, g);
  PumpGroupDescriptor& d = *PumpGroupAt(img, g);
  SetField(d, pgroup::Designation, designation);
  SetField(d, pgroup::AggregateType, type);
  SetField(d, pgroup::Law, law);
  // A failed ASSERT here leaves only this helper; the calling test goes on.
  for (int i = 0; i < n; ++i) ASSERT_EQ(AddNasos(img, g, nullptr), 1);
  // Read after the adds, because a cleared group holds 31 here and AddNasos enters the real first
  // slot.
  const int first = int(GetField(d, pgroup::FirstPump));
  for (int p = first; p < first + n; ++p) {
    PumpRecord& pr = *PumpRecordAt(img, p);
    // Module 15 and output 36 of a cleared pump would be refused, so legal values replace them.
    SetField(pr, pump::Module, 0);
    SetField(pr, pump::OnOffOutput, 1);
    SetField(pr, pump::OutputMore, 2);
    SetField(pr, pump::OutputLess, 3);
  }
}

TEST(PumpRecords, DefaultPatterns) {
  TestImage img;
  std::memset(img.data() + Desc(4), 0xA5, 16);
  std::memset(img.data() + GroupSet(4), 0xA5, 84);
  ClearPumpGroup(img, 4);
  // Holds designation 6, group index 31, first pump 31, law 10 and aggregate type 1; the field
  // reads below take the same word apart.
  EXPECT_EQ(WordAt(img, Desc(4) + 8), 0x01057FE6u);
  EXPECT_EQ(WordAt(img, Desc(4) + 12), 0x00007FFEu);
  for (int b = 0; b < 8; ++b) EXPECT_EQ(img.bytes[Desc(4) + b], 0);
  for (int b = 0; b < 84; ++b) EXPECT_EQ(img.bytes[GroupSet(4) + b], 0);
  const PumpGroupDescriptor& d = *PumpGroupAt(img.data(), 4);
  EXPECT_EQ(GetField(d, pgroup::Designation), 6u);
  EXPECT_EQ(GetField(d, pgroup::GroupIndex), 31u);
  EXPECT_EQ(GetField(d, pgroup::FirstPump), 31u);
  EXPECT_EQ(GetField(d, pgroup::Law), 10u);
  EXPECT_EQ(GetField(d, pgroup::AggregateType), 1u);
  EXPECT_EQ(GetField(d, pgroup::PumpCount), 0u);
  EXPECT_EQ(GetField(d, pgroup::RegParam), 127u);
  EXPECT_EQ(GetField(d, pgroup::AddParam), 127u);

  std::memset(img.data() + Pump(3), 0xA5, 28);
  ClearPump(PumpRecordAt(img, 3));
  for (int w = 0; w < 7; ++w) EXPECT_EQ(WordAt(img, Pump(3) + 4 * w), kPumpDefaults[w]) << w;

  std::memset(img.data() + VAfter(3), 0xA5, 36);
  std::memset(img.data() + VAfterSet(3), 0xA5, 20);
  ClearPumpValves(PumpValveAfter(img, 3), PumpValveAfterSettings(img, 3));
  for (int w = 0; w < 7; ++w) EXPECT_EQ(WordAt(img, VAfter(3) + 4 * w), kPumpDefaults[w]) << w;
  for (int b = 28; b < 36; ++b) EXPECT_EQ(img.bytes[VAfter(3) + b], 0);
  for (int b = 0; b < 20; ++b) EXPECT_EQ(img.bytes[VAfterSet(3) + b], 0);
  // The image was zero around the cleared slot, so these two bytes reveal a write past the end of
  // the valve record or before the start of its settings.
  EXPECT_EQ(img.bytes[VAfter(4)], 0);
  EXPECT_EQ(img.bytes[VAfterSet(3) - 1], 0);

  // 28 bytes of record between two guard bytes. Starting at raw + 1 also means that the function
  // cannot rely on an aligned address.
  uint8_t raw[30];
  std::memset(raw, 0xEE, sizeof(raw));
  InitPumpRecordDefaults(raw + 1);
  EXPECT_EQ(raw[0], 0xEE);
  EXPECT_EQ(raw[29], 0xEE);
  for (int w = 0; w < 7; ++w) EXPECT_EQ(LoadU32(raw + 1, 4 * w), kPumpDefaults[w]);
}

TEST(PumpRecords, FieldsSitAtTheirBits) {
  struct Case { BitField f; size_t byte; uint32_t mask; } group_cases[] = {
      {pgroup::Designation, 8, 0x1F},         {pgroup::GroupIndex, 8, 0x3E0},
      {pgroup::FirstPump, 8, 0x7C00},         {pgroup::Law, 8, 0xF8000},
      {pgroup::EmergencyStop, 8, 0x100000},   {pgroup::AlwaysRunning, 8, 0x200000},
      {pgroup::OnOffSource, 8, 0xC00000},     {pgroup::AggregateType, 8, 0x1000000},
      {pgroup::PumpCount, 8, 0xE000000},      {pgroup::PositionAtAo, 8, 0x30000000},
      {pgroup::InitialState, 8, 0xC0000000},  {pgroup::InverseLogic, 12, 0x1},
      {pgroup::RegParam, 12, 0xFE},           {pgroup::AddParam, 12, 0x7F00},
      {pgroup::Number, 12, 0x38000},          {pgroup::OffInSummer, 12, 0x40000},
      {pgroup::OffInWinter, 12, 0x80000},     {pgroup::MainPumpOff, 12, 0x100000},
      {pgroup::Column, 12, 0xE00000}};
  for (const Case& c : group_cases) {
    TestImage img;
    // All ones must fill exactly the field's mask and leave the other three words of the
    // descriptor at zero.
    SetField(*PumpGroupAt(img.data(), 2), c.f, 0xFFFFFFFFu);
    for (size_t b = 0; b < 16; b += 4) EXPECT_EQ(WordAt(img, Desc(2) + b), b == c.byte ? c.mask : 0u);
  }
  // Names with digits give word and bit: Channel6_6 is in word 6, at byte 24, from bit 6 up.
  const Case pump_cases[] = {
      {pump::Channel0_0, 0, 0x3F},         {pump::Channel0_6, 0, 0xFC0},
      {pump::Designation, 4, 0x3E0},       {pump::Param1_17, 4, 0xFE0000},
      {pump::Unused1_24, 4, 0x7F000000},   {pump::Unused2_4, 8, 0xF0},
      {pump::Unused3_12, 12, 0x1F000},     {pump::Unused3_23, 12, 0x800000},
      {pump::Param4_0, 16, 0x7F},          {pump::Channel4_10, 16, 0xFC00},
      {pump::Channel6_0, 24, 0x3F},        {pump::Channel6_6, 24, 0xFC0},
      {pump::OutputMore, 0, 0x3F000},      {pump::OutputLess, 0, 0xFC0000},
      {pump::Role, 0, 0x3F000000},         {pump::InputContactType, 0, 0x40000000},
      {pump::InverseLogic, 0, 0x80000000}, {pump::Law, 4, 0x1F},
      {pump::DdP, 4, 0x1FC00},             {pump::Module, 8, 0xF},
      {pump::AlarmInput, 8, 0x3F00},       {pump::RunningInput, 8, 0xFC000},
      {pump::OnOffOutput, 8, 0x3F00000},   {pump::AlarmResetOutput, 8, 0xFC000000},
      {pump::RemoteInput, 12, 0x3F},       {pump::StopInput, 12, 0xFC0},
      {pump::OwnRegulation, 12, 0x1000000}, {pump::DpAnalog, 12, 0xFE000000},
      {pump::ValveBefore, 20, 0x1F},       {pump::ValveAfter, 20, 0x3E0},
      {pump::ManualAllowed, 20, 0x400},    {pump::OwnerGroup, 20, 0xF800},
      {pump::OffInSummer, 20, 0x4000000},  {pump::OffInWinter, 20, 0x8000000}};
  for (const Case& c : pump_cases) {
    TestImage img;
    SetField(*PumpRecordAt(img.data(), 7), c.f, 0xFFFFFFFFu);
    for (size_t b = 0; b < 28; b += 4) EXPECT_EQ(WordAt(img, Pump(7) + b), b == c.byte ? c.mask : 0u);
  }

  TestImage img;
  // Distinct values in different members make a swapped or shifted one visible in the raw reads
  // below.
  PumpGroupSettings& s = *PumpGroupSettingsAt(img, 1);
  s.resource_hours = 0xABCD;
  s.delay_main_pump = 1;
  s.avr_time = 7;
  s.deltas[1].high = 2.5f;
  s.times[7] = 0x3344;
  s.tuning[1][2] = 9.5f;
  s.season[1].dead_zone = 0.25f;
  s.full_travel_time = 0x1111;
  s.filter_time = 0x2222;
  EXPECT_EQ(LoadU16(img.data(), GroupSet(1)), 0xABCD);
  EXPECT_EQ(img.bytes[GroupSet(1) + 2], 1);
  EXPECT_EQ(img.bytes[GroupSet(1) + 7], 7);
  EXPECT_EQ(LoadF32(img.data(), GroupSet(1) + 20), 2.5f);   // 12 + 8s
  // The times are 16-bit values from +24, so index 7 is at 24 + 14 = 38, and the tuning floats
  // start right behind it at +40.
  EXPECT_EQ(LoadU16(img.data(), GroupSet(1) + 38), 0x3344);
  EXPECT_EQ(LoadF32(img.data(), GroupSet(1) + 60), 9.5f);   // 40 + 12s + 8
  EXPECT_EQ(LoadF32(img.data(), GroupSet(1) + 76), 0.25f);  // 68 + 8s
  EXPECT_EQ(LoadU16(img.data(), GroupSet(1) + 80), 0x1111);
  EXPECT_EQ(LoadU16(img.data(), GroupSet(1) + 82), 0x2222);
}

TEST(PumpRecords, CountersAndNames) {
  TestImage img = DefaultImage();
  EXPECT_EQ(CountFreePumpGroups(img), 12);
  EXPECT_EQ(FirstFreePumpGroup(img), 0);
  EXPECT_EQ(CountFreePumps(img), 12);
  EXPECT_EQ(FirstFreePump(img), 0);
  EXPECT_EQ(CountPumpGroupsOfKind(img, 0), 0);
  EXPECT_EQ(GetPumpGroupName(img, 0, true), "Гр.нас. 1");
  EXPECT_EQ(GetPumpGroupName(img, 11, false), "Гр.нас. 12");
  // Out-of-range indices read as not used, unlike the actuator slots, where they read as used.
  EXPECT_FALSE(IsPumpGroupUsed(img, 12));
  EXPECT_FALSE(IsPumpUsed(img, -1));

  // Designations 0 to 5 have a text; 6 and 31 have none. An empty name falls back to the
  // designation whatever the flag says, and without either the group is called by its slot number
  // counted from 1, so slot 2 becomes 3.
  struct Case { uint32_t designation; const char* name; bool withKind; const char* expected; } cases[] = {
      {0, "Котлы", true, "Котлы (Мхв)"}, {0, "Котлы", false, "Котлы"}, {2, "", true, "Мпод"},
      {5, "", false, "Мдр"},             {6, "Котлы", true, "Котлы"},  {31, "", true, "Гр.нас. 3"}};
  for (const Case& c : cases) {
    PumpGroupDescriptor& d = *PumpGroupAt(img, 2);
    SetField(d, pgroup::Designation, c.designation);
    text1251::WriteField(d.name, sizeof(d.name), c.name);
    EXPECT_EQ(GetPumpGroupName(img, 2, c.withKind), c.expected);
  }

  // Pump slot 5 of a group whose first slot is 3 is its third pump.
  SetField(*PumpGroupAt(img, 2), pgroup::Designation, 2);
  text1251::WriteField(PumpGroupAt(img, 2)->name, 8, "");
  // The pump's number within the group is its slot less the first slot, plus one: 5 - 3 + 1 = 3.
  SetField(*PumpGroupAt(img, 2), pgroup::FirstPump, 3);
  SetField(*PumpGroupAt(img, 2), pgroup::PumpCount, 3);
  // A valid owner group is what makes a pump slot used, so one of the 12 slots is no longer free.
  SetField(*PumpRecordAt(img, 5), pump::OwnerGroup, 2);
  EXPECT_EQ(GetPumpName(img, 5), "Мпод, насос 3");
  EXPECT_TRUE(IsPumpUsed(img, 5));
  EXPECT_EQ(CountFreePumps(img), 11);
  EXPECT_EQ(CountPumpGroupsOfKind(img, 2), 1);
  EXPECT_EQ(FirstFreePumpGroup(img), 0);
  // A free pump names no group.
  EXPECT_EQ(GetPumpName(img, 6), "Error");
  // Not just the cleared value 12 but also 31 means no owner.
  SetField(*PumpRecordAt(img, 6), pump::OwnerGroup, 31);
  EXPECT_FALSE(IsPumpUsed(img, 6));
  EXPECT_EQ(GetPumpName(img, 6), "Error");
  EXPECT_EQ(PumpValveLinkBefore(*PumpRecordAt(img, 6)), 12u);
  EXPECT_EQ(PumpValveLinkAfter(*PumpRecordAt(img, 6)), 12u);
  ASSERT_EQ(NasosGroupDesignations.size(), 6u);
}

// Marks pump slot p's records and use bits so that their moves can be followed.
void Tag(uint8_t* img, int p, uint16_t tag) {
  // AlarmInput carries the whole tag and serves as the pump's identity; the tags used here are
  // small enough for its six bits.
  SetField(*PumpRecordAt(img, p), pump::Role, tag % 5);
  SetField(*PumpRecordAt(img, p), pump::AlarmInput, tag);
  PumpValveBefore(img, p)->name[0] = char('a' + tag);
  PumpValveAfterSettings(img, p)->full_travel_time = uint16_t(100 + tag);
  PumpValveBeforeSettings(img, p)->squeeze_time = uint16_t(200 + tag);
  // The low three bits of the tag go to three separate bitmaps, so each must move along with its
  // pump. Tag 6 is binary 110: clear at 2285, set at 2279 and 2281.
  SetBit(img + 2285, unsigned(p), tag & 1);
  SetBit(img + 2279, unsigned(p), (tag >> 1) & 1);
  SetBit(img + 2281, unsigned(p), (tag >> 2) & 1);
}
// Valve records are read here as entries of the common actuator arrays, while Tag wrote them
// through the pump valve accessors, so a match also shows that both ways reach the same bytes.
void ExpectTag(const uint8_t* img, int p, uint16_t tag) {
  SCOPED_TRACE("slot " + std::to_string(p) + " tag " + std::to_string(tag));
  EXPECT_EQ(GetField(*PumpRecordAt(img, p), pump::AlarmInput), tag);
  EXPECT_EQ(ImConfigAt(img, kImEntryValveBefore + p)->name[0], char('a' + tag));
  EXPECT_EQ(ImSettingsAt(img, kImEntryValveAfter + p)->full_travel_time, 100 + tag);
  EXPECT_EQ(ImSettingsAt(img, kImEntryValveBefore + p)->squeeze_time, 200 + tag);
  EXPECT_EQ(TestBit(img + 2285, unsigned(p)), bool(tag & 1));
  EXPECT_EQ(TestBit(img + 2279, unsigned(p)), bool((tag >> 1) & 1));
  EXPECT_EQ(TestBit(img + 2281, unsigned(p)), bool((tag >> 2) & 1));
}

// Group 0 owns slots 0-1 and group 1 slots 2-3. The new pump has to go to slot 2, behind its own
// group, so the pumps of group 1 move up to 3-4 with their valves, settings and bits, and the
// group's first slot becomes 3.
TEST(PumpPacking, AddNasosToTheFirstOfTwoGroups) {
  TestImage img = DefaultImage();
  AddGroup(img, 0, 2);
  AddGroup(img, 1, 2);
  ASSERT_EQ(GetField(*PumpGroupAt(img, 1), pgroup::FirstPump), 2u);
  Tag(img, 0, 1);
  Tag(img, 1, 2);
  Tag(img, 2, 3);
  Tag(img, 3, 4);
  Tag(img, 4, 5);  // the free slot that the new pump takes: cleared, bits "используется"
  testing_support::MessageRecorder recorder;
  EXPECT_EQ(AddNasos(img, 0, nullptr), 1);
  EXPECT_EQ(recorder.Count(), 0u);
  const PumpGroupDescriptor& g0 = *PumpGroupAt(img, 0);
  const PumpGroupDescriptor& g1 = *PumpGroupAt(img, 1);
  EXPECT_EQ(GetField(g0, pgroup::PumpCount), 3u);
  EXPECT_EQ(GetField(g0, pgroup::FirstPump), 0u);
  EXPECT_EQ(GetField(g1, pgroup::PumpCount), 2u);
  EXPECT_EQ(GetField(g1, pgroup::FirstPump), 3u);
  EXPECT_EQ(GetField(g1, pgroup::GroupIndex), 1u);
  ExpectTag(img, 0, 1);
  ExpectTag(img, 1, 2);
  ExpectTag(img, 3, 3);
  ExpectTag(img, 4, 4);
  // The new pump: defaults, owned by group 0, bits clear.
  EXPECT_EQ(GetField(*PumpRecordAt(img, 2), pump::OwnerGroup), 0u);
  // 36 is the cleared value; 5 would be the tag left in slot 4, and 3 that of the pump which used
  // to be here.
  EXPECT_EQ(GetField(*PumpRecordAt(img, 2), pump::AlarmInput), 36u);
  EXPECT_EQ(PumpValveAfterSettings(img, 2)->full_travel_time, 0);
  EXPECT_FALSE(TestBit(img.data() + 2285, 2));
  EXPECT_FALSE(TestBit(img.data() + 2279, 2));
  EXPECT_FALSE(TestBit(img.data() + 2281, 2));
  EXPECT_EQ(GetField(*PumpRecordAt(img, 3), pump::OwnerGroup), 1u);
  // Slot 4 is the second pump of a group that now starts at slot 3.
  EXPECT_EQ(GetPumpName(img, 4), "Мхв, насос 2");
  EXPECT_EQ(CountFreePumps(img), 7);
}

TEST(PumpPacking, AddNasosRefusals) {
  // The counts are chosen so that one limit applies at a time: 6 + 6 uses up the 12 slots while
  // neither group has reached seven, and 7 + 1 fills group 0 while four slots are still free.
  struct Case { const char* what; int groups[12]; int group; const char* message; } cases[] = {
      {"pool exhausted", {6, 6}, 0, "Нет свободных насосов!"},
      {"group index", {2}, 12, "Ошибка выполнения AddNasos"},
      {"negative group index", {2}, -1, "Ошибка выполнения AddNasos"},
      {"group full", {7, 1}, 0,
       "В насосной группе \"Мхв\" уже 7 насосов, больше добавить нельзя!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestImage img = DefaultImage();
    // A zero count ends the list; the array fills its unnamed entries with zeros.
    for (int g = 0; g < 12 && c.groups[g]; ++g) AddGroup(img, g, c.groups[g]);
    const auto before = img.bytes;
    testing_support::MessageRecorder recorder;
    OwnerWindow parent;
    EXPECT_EQ(AddNasos(img, c.group, &parent), 0);
    ASSERT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(recorder.Texts()[0], c.message);
    EXPECT_EQ(recorder.Boxes()[0].title, "Информация");
    EXPECT_EQ(recorder.Boxes()[0].icon, platform::Icon::Information);
    EXPECT_EQ(recorder.Boxes()[0].parent, &parent);
    // A refusal must come before any change, so the image is compared byte for byte.
    EXPECT_EQ(img.bytes, before);
  }
}

// Group 1 with pump slots 1-2 has to become group 0 with slots 0-1. The pump of the freed group is
// dropped, although its record still names an owner.
TEST(PumpPacking, FreeGroupSlotsCloseUp) {
  TestImage img = DefaultImage();
  AddGroup(img, 0, 1);
  AddGroup(img, 1, 2);
  // Free group 0 (its pump stays, owned by a group that no longer exists).
  ClearPumpGroup(img, 0);
  PumpGroupSettingsAt(img, 1)->resource_hours = 777;
  text1251::WriteField(PumpGroupAt(img, 1)->name, 8, "Втор");
  // The bitmap at 2283 holds one bit per group; the set bit of group 1 must follow it to position
  // 0.
  SetBit(img.data() + 2283, 1, 1);
  SetBit(img.data() + 2283, 0, 0);
  Tag(img, 1, 6);
  Tag(img, 2, 3);
  EXPECT_EQ(PackPumpGroups(img), 1);
  const PumpGroupDescriptor& g0 = *PumpGroupAt(img, 0);
  EXPECT_EQ(text1251::ReadField(g0.name, 8), "Втор");
  EXPECT_EQ(GetField(g0, pgroup::GroupIndex), 0u);
  EXPECT_EQ(GetField(g0, pgroup::FirstPump), 0u);
  EXPECT_EQ(GetField(g0, pgroup::PumpCount), 2u);
  EXPECT_EQ(PumpGroupSettingsAt(img, 0)->resource_hours, 777);
  EXPECT_TRUE(TestBit(img.data() + 2283, 0));
  ExpectTag(img, 0, 6);
  ExpectTag(img, 1, 3);
  // The moved pumps named group 1, so their owner has to be renumbered along with the group.
  EXPECT_EQ(GetField(*PumpRecordAt(img, 0), pump::OwnerGroup), 0u);
  // Everything behind holds the defaults.
  EXPECT_FALSE(IsPumpGroupUsed(img, 1));
  EXPECT_EQ(WordAt(img, Desc(1) + 8), 0x01057FE6u);
  EXPECT_EQ(PumpGroupSettingsAt(img, 1)->resource_hours, 0);
  for (int p = 2; p < 12; ++p) {
    for (int w = 0; w < 7; ++w) EXPECT_EQ(WordAt(img, Pump(p) + 4 * w), kPumpDefaults[w]);
    EXPECT_EQ(WordAt(img, VBefore(p) + 4), kPumpDefaults[1]);
    // Slot 2 was tagged before the move, so its squeeze time, at +18, would still be 203 if the
    // vacated slot were not cleared.
    EXPECT_EQ(LoadU16(img.data(), VBeforeSet(p) + 18), 0);
  }
  // 12 slots less the two pumps that survived.
  EXPECT_EQ(CountFreePumps(img), 10);

  // Packing again changes nothing.
  const auto packed = img.bytes;
  EXPECT_EQ(PackPumpGroups(img), 1);
  EXPECT_EQ(img.bytes, packed);
}

TEST(PumpPacking, AGroupClaimedByMoreThanSevenPumpsKeepsSeven) {
  TestImage img = DefaultImage();
  AddGroup(img, 0, 7);
  // A corrupt image: two more pumps name group 0.
  SetField(*PumpRecordAt(img, 7), pump::OwnerGroup, 0);
  // Nine pumps now name group 0, while its own count still says seven.
  SetField(*PumpRecordAt(img, 8), pump::OwnerGroup, 0);
  EXPECT_EQ(PackPumpGroups(img), 1);
  EXPECT_TRUE(IsPumpGroupUsed(img, 0));
  EXPECT_EQ(GetField(*PumpGroupAt(img, 0), pgroup::PumpCount), 7u);
  // The two surplus pumps are freed, not left behind as used slots without a place in the group.
  EXPECT_EQ(CountUsedPumps(img), 7);
}

TEST(PumpPacking, AGroupThatNoPumpNamesLeavesNoHole) {
  TestImage img = DefaultImage();
  AddGroup(img, 0, 1);
  AddGroup(img, 1, 1);
  AddGroup(img, 2, 1);
  // Group 1 keeps its count but its pump is gone.
  ClearPump(PumpRecordAt(img, 1));
  // A group survives by the pumps that name it, not by its count. Group 1 has none, so group 2
  // takes its place, and that group's pump moves from slot 2 to slot 1.
  EXPECT_EQ(PackPumpGroups(img), 1);
  EXPECT_EQ(CountUsedPumpGroups(img), 2);
  EXPECT_TRUE(IsPumpGroupUsed(img, 1));
  EXPECT_FALSE(IsPumpGroupUsed(img, 2));
  EXPECT_EQ(GetField(*PumpGroupAt(img, 1), pgroup::GroupIndex), 1u);
  EXPECT_EQ(GetField(*PumpGroupAt(img, 1), pgroup::FirstPump), 1u);
  EXPECT_EQ(GetField(*PumpRecordAt(img, 1), pump::OwnerGroup), 1u);
  EXPECT_EQ(WordAt(img, Desc(2) + 8), 0x01057FE6u);
  // Packing a packed image must change nothing, or calling it repeatedly would shift data.
  const auto packed = img.bytes;
  PackPumpGroups(img);
  EXPECT_EQ(img.bytes, packed);
}

// Sets pump p's two valve links.
void Link(uint8_t* img, int p, uint32_t before, uint32_t after) {
  SetField(*PumpRecordAt(img, p), pump::ValveBefore, before);
  SetField(*PumpRecordAt(img, p), pump::ValveAfter, after);
}

TEST(PumpPacking, ValveLinksFollowTheirValves) {
  // A link is a slot number in the valve array of its side; 12 means no valve.
  struct Links {
    uint32_t before, after;
  };
  struct Case {
    const char* what;
    std::function<void(uint8_t*)> change;  // on groups of 2 (slots 0-1) and 3 (slots 2-4)
    std::vector<Links> expected;           // slots 0.. after packing
  };
  const Case cases[] = {
      {"a pump added to the first group",
       [](uint8_t* img) { ASSERT_EQ(AddNasos(img, 0, nullptr), 1); },
       {{0, 12}, {1, 0}, {12, 12}, {3, 3}, {4, 12}, {5, 4}}},
      {"the middle pump of the second group removed",
       [](uint8_t* img) {
         // Removing a pump takes three steps: clear its record, lower the group's count, then
         // pack. The old slot 4 becomes 3, and its link to the removed pump's valve turns into 12.
         ClearPump(PumpRecordAt(img, 3));
         PumpGroupDescriptor& d = *PumpGroupAt(img, 1);
         SetField(d, pgroup::PumpCount, GetField(d, pgroup::PumpCount) - 1);
         PackPumpGroups(img);
       },
       {{0, 12}, {1, 0}, {2, 2}, {3, 12}}},
      {"the first group deleted",
       [](uint8_t* img) {
         // Both pumps and then their group are cleared, so packing moves slots 2-4 to 0-2. The
         // link of the last pump to valve 3 becomes 1, because that valve moved by two as well.
         ClearPump(PumpRecordAt(img, 0));
         ClearPump(PumpRecordAt(img, 1));
         ClearPumpGroup(img, 0);
         PackPumpGroups(img);
       },
       {{0, 0}, {1, 12}, {2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestImage img = DefaultImage();
    AddGroup(img, 0, 2);
    AddGroup(img, 1, 3);
    // Own valves, valves shared with another pump of the group, a link that names no slot.
    Link(img, 0, 0, 12);
    // Pump 1 uses the valve behind pump 0, so this link must go on naming pump 0's valve wherever
    // it ends up.
    Link(img, 1, 1, 0);
    Link(img, 2, 2, 2);
    Link(img, 3, 3, 20);
    Link(img, 4, 4, 3);
    // The tags leave the link fields alone, so the links set above reach the change intact.
    for (int p = 0; p < 5; ++p) Tag(img, p, uint16_t(p + 1));
    c.change(img);
    for (size_t p = 0; p < c.expected.size(); ++p) {
      SCOPED_TRACE("slot " + std::to_string(p));
      EXPECT_EQ(PumpValveLinkBefore(*PumpRecordAt(img, int(p))), c.expected[p].before);
      EXPECT_EQ(PumpValveLinkAfter(*PumpRecordAt(img, int(p))), c.expected[p].after);
    }
  }
}

// After the middle pump goes, slot 2 moves to slot 1. Its links must change from 2 to 1, and the
// tag check shows that the valve records found there are the ones it had before.
TEST(PumpPacking, EveryPumpStillResolvesItsOwnValveAfterARemoval) {
  TestImage img = DefaultImage();
  AddGroup(img, 0, 3);
  for (int p = 0; p < 3; ++p) {
    Link(img, p, uint32_t(p), uint32_t(p));
    Tag(img, p, uint16_t(p + 1));
  }
  ClearPump(PumpRecordAt(img, 1));
  SetField(*PumpGroupAt(img, 0), pgroup::PumpCount, 2);
  PackPumpGroups(img);
  ExpectTag(img, 0, 1);
  ExpectTag(img, 1, 3);
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(PumpValveLinkBefore(*PumpRecordAt(img, p)), uint32_t(p));
    EXPECT_EQ(PumpValveLinkAfter(*PumpRecordAt(img, p)), uint32_t(p));
  }
}

TEST(PumpValidation, NoUsedGroupClearsEveryPumpRecord) {
  TestImage img = DefaultImage();
  for (int p = 0; p < 12; ++p) {
    std::memset(img.data() + Pump(p), 0x11, 28);
    // Owner 3 is a valid group number, so the pumps look used although no group is.
    SetField(*PumpRecordAt(img, p), pump::OwnerGroup, 3);
    std::memset(img.data() + VBefore(p), 0x22, 36);
    std::memset(img.data() + VAfterSet(p), 0x33, 20);
  }
  // Settings of a free group are reset as well; without this the comparison with a default image
  // would fail.
  std::memset(img.data() + GroupSet(5), 0x44, 84);
  EXPECT_EQ(ValidatePumpGroups(img, nullptr), 1);
  EXPECT_EQ(img.bytes, DefaultImage().bytes);
}

TEST(PumpValidation, FrequencyGroupLaws) {
  for (bool silent : {false, true}) {
    TestImage img = DefaultImage();
    // Type 0 with law 10 is refused, while the same law passes for type 1.
    AddGroup(img, 0, 2, 0, 10);
    OwnerWindow owner;
    testing_support::MessageRecorder recorder;
    EXPECT_EQ(ValidatePumpGroups(img, silent ? nullptr : &owner), silent ? 1 : 0);
    if (!silent) {
      ASSERT_EQ(recorder.Count(), 1u);
      EXPECT_EQ(recorder.Texts()[0], "Недопустимый тип регулирования для насосной группы \"Мхв (Мхв)\"!");
    }
    // The pumps were not visited.
    EXPECT_EQ(GetField(*PumpRecordAt(img, 0), pump::OwnRegulation), 0u);
    // AddGroup sets no name, so validation has filled the empty one with the designation. That is
    // why the messages read "Мхв (Мхв)".
    EXPECT_EQ(text1251::ReadField(PumpGroupAt(img, 0)->name, 8), "Мхв");
  }
  TestImage img = DefaultImage();
  // Law 8 passes for a frequency group. Validation then copies the group's law and inverse logic
  // into its pumps and sets their OwnRegulation flag.
  AddGroup(img, 0, 2, 0, 8);
  SetField(*PumpGroupAt(img, 0), pgroup::InverseLogic, 1);
  OwnerWindow owner;
  testing_support::MessageRecorder recorder;
  EXPECT_EQ(ValidatePumpGroups(img, &owner), 1);
  EXPECT_EQ(recorder.Count(), 0u);
  for (int p = 0; p < 2; ++p) {
    const PumpRecord& pr = *PumpRecordAt(img, p);
    EXPECT_EQ(GetField(pr, pump::OwnRegulation), 1u);
    EXPECT_EQ(GetField(pr, pump::Law), 8u);
    EXPECT_EQ(GetField(pr, pump::InverseLogic), 1u);
  }
  // An on/off group clears the flag.
  SetField(*PumpGroupAt(img, 0), pgroup::AggregateType, 1);
  // The law has to change together with the type, since law 8 is refused for an on/off group.
  SetField(*PumpGroupAt(img, 0), pgroup::Law, 10);
  EXPECT_EQ(ValidatePumpGroups(img, &owner), 1);
  EXPECT_EQ(GetField(*PumpRecordAt(img, 1), pump::OwnRegulation), 0u);
}

// One way of spoiling a single field of an otherwise valid group, with the message expected when
// an owner window is given.
struct GroupCase {
  const char* what;
  void (*spoil)(PumpGroupDescriptor&);
  const char* message;
};

// The range case has a valid first slot, 11, but with two pumps the group would reach slot 12,
// past the last one. The first-slot case, 31, names no slot at all.
const GroupCase kGroupCases[] = {
    {"on/off law", [](PumpGroupDescriptor& d) { SetField(d, pgroup::Law, 8); },
     "Недопустимый тип регулирования для насосной группы \"Мхв (Мхв)\"!"},
    {"group index", [](PumpGroupDescriptor& d) { SetField(d, pgroup::GroupIndex, 12); },
     "Недопустимый номер группы (внутренний) для насосной группы \"Мхв (Мхв)\"!"},
    {"first slot", [](PumpGroupDescriptor& d) { SetField(d, pgroup::FirstPump, 31); },
     "Недопустимое смещение насосов для насосной группы \"Мхв (Мхв)\"!"},
    {"range", [](PumpGroupDescriptor& d) { SetField(d, pgroup::FirstPump, 11); },
     "Недопустимое смещение/количество насосов для насосной группы \"Мхв (Мхв)\"!"},
};

TEST(PumpValidation, GroupChecks) {
  for (const GroupCase& c : kGroupCases) {
    for (bool silent : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (silent ? " (silent)" : ""));
      TestImage img = DefaultImage();
      AddGroup(img, 0, 2);
      SetField(*PumpRecordAt(img, 0), pump::Module, 12);  // would be repaired if visited
      c.spoil(*PumpGroupAt(img, 0));
      const auto spoilt = *PumpGroupAt(img, 0);
      OwnerWindow owner;
      testing_support::MessageRecorder recorder;
      EXPECT_EQ(ValidatePumpGroups(img, silent ? nullptr : &owner), silent ? 1 : 0);
      if (silent) {
        EXPECT_EQ(recorder.Count(), 0u);
      } else {
        ASSERT_EQ(recorder.Count(), 1u);
        EXPECT_EQ(recorder.Texts()[0], c.message);
      }
      // Compares just the two packed words. The name is left out because validation may fill it
      // in.
      EXPECT_EQ(std::memcmp(PumpGroupAt(img, 0)->w, spoilt.w, 8), 0);
      // The illegal module is still there, so a group that fails its own checks does not have its
      // pumps looked at, even in silent mode.
      EXPECT_EQ(GetField(*PumpRecordAt(img, 0), pump::Module), 12u);
    }
  }
}

// A null message means the change is accepted in both modes, and a null check means there is
// nothing more to look at. The check learns the mode because what gets repaired can depend on it.
struct PumpCase {
  const char* what;
  uint32_t type;
  void (*spoil)(uint8_t* img);
  const char* message;
  void (*check)(const uint8_t* img, bool silent);
};

// An illegal module becomes 15 and an illegal output 36, the "not set" values. In the entries that
// check a single such field this happens with and without an owner window.
const PumpCase kPumpCases[] = {
    {"module", 1, [](uint8_t* img) { SetField(*PumpRecordAt(img, 1), pump::Module, 10); },
     "Не выбран или имеет недопустимое значение \"модуль\" для \"Мхв (Мхв), насос 2\"!",
     [](const uint8_t* img, bool) { EXPECT_EQ(GetField(*PumpRecordAt(img, 1), pump::Module), 15u); }},
    {"module, then on/off output", 1,
     [](uint8_t* img) {
       // Two faults in one pump: with an owner window validation stops at the first, so the output
       // keeps 40; in silent mode it goes on and sets it to 36.
       SetField(*PumpRecordAt(img, 1), pump::Module, 10);
       SetField(*PumpRecordAt(img, 1), pump::OnOffOutput, 40);
     },
     "Не выбран или имеет недопустимое значение \"модуль\" для \"Мхв (Мхв), насос 2\"!",
     [](const uint8_t* img, bool silent) {
       EXPECT_EQ(GetField(*PumpRecordAt(img, 1), pump::OnOffOutput), silent ? 36u : 40u);
     }},
    {"on/off output", 1, [](uint8_t* img) { SetField(*PumpRecordAt(img, 0), pump::OnOffOutput, 36); },
     "Не выбран или имеет недопустимое значение \"выход вкл./выкл.\" для \"Мхв (Мхв), насос 1\"!", nullptr},
    {"output more of a frequency group", 0,
     [](uint8_t* img) { SetField(*PumpRecordAt(img, 0), pump::OutputMore, 36); },
     "Не выбран или имеет недопустимое значение \"выход больше\" для \"Мхв (Мхв), насос 1\"!", nullptr},
    {"output less of a frequency group", 0,
     [](uint8_t* img) { SetField(*PumpRecordAt(img, 0), pump::OutputLess, 63); },
     "Не выбран или имеет недопустимое значение \"выход меньше\" для \"Мхв (Мхв), насос 1\"!",
     [](const uint8_t* img, bool) { EXPECT_EQ(GetField(*PumpRecordAt(img, 0), pump::OutputLess), 36u); }},
    {"outputs of an on/off group are not checked", 1,
     [](uint8_t* img) { SetField(*PumpRecordAt(img, 0), pump::OutputLess, 63); }, nullptr,
     [](const uint8_t* img, bool) { EXPECT_EQ(GetField(*PumpRecordAt(img, 0), pump::OutputLess), 63u); }},
    {"own valve before: module", 1,
     [](uint8_t* img) {
       // A valve counts as the pump's own when the link equals the pump's slot, here 1, and only
       // then is it validated with the pump.
       SetField(*PumpRecordAt(img, 1), pump::ValveBefore, 1);
       SetField(*PumpValveBefore(img, 1), im::Module, 11);
     },
     "Не выбран или имеет недопустимое значение \"модуль\" для \"Мхв (Мхв), насос 2 задв.\"!",
     [](const uint8_t* img, bool) {
       EXPECT_EQ(GetField(*ImConfigAt(img, kImEntryValveBefore + 1), im::Module), 15u);
     }},
    {"own valve after: type", 1,
     [](uint8_t* img) {
       SetField(*PumpRecordAt(img, 1), pump::ValveAfter, 1);
       // Module and open output get legal values so that the type is what is refused. Unlike the
       // outputs, the illegal type 8 is left as it is.
       SetField(*PumpValveAfter(img, 1), im::Module, 0);
       SetField(*PumpValveAfter(img, 1), im::Law, 8);
       SetField(*PumpValveAfter(img, 1), im::OpenOutput, 1);
     },
     "Недопустимый тип задвижки для \"Мхв (Мхв), насос 2 задв.после насоса\"!",
     [](const uint8_t* img, bool) { EXPECT_EQ(GetField(*ImConfigAt(img, kImEntryValveAfter + 1), im::Law), 8u); }},
    {"own valve: open output", 1,
     [](uint8_t* img) {
       SetField(*PumpRecordAt(img, 0), pump::ValveBefore, 0);
       SetField(*PumpValveBefore(img, 0), im::Module, 0);
       SetField(*PumpValveBefore(img, 0), im::Law, 14);
     },
     "Не выбран или имеет недопустимое значение \"выход открытия\" для \"Мхв (Мхв), насос 1 задв.\"!", nullptr},
    {"own valve of type 6: close output", 1,
     [](uint8_t* img) {
       SetField(*PumpRecordAt(img, 0), pump::ValveBefore, 0);
       // The type is not set here, because a cleared valve already has 6 in its law field; the
       // close output is still at the cleared 36 and is refused.
       SetField(*PumpValveBefore(img, 0), im::Module, 0);
       SetField(*PumpValveBefore(img, 0), im::OpenOutput, 4);
     },
     "Не выбран или имеет недопустимое значение \"выход закрытия\" для \"Мхв (Мхв), насос 1 задв.\"!",
     [](const uint8_t* img, bool) {
       EXPECT_EQ(GetField(*ImConfigAt(img, kImEntryValveBefore + 0), im::CloseOutput), 36u);
     }},
    {"a shared valve is not validated", 1,
     [](uint8_t* img) { SetField(*PumpRecordAt(img, 1), pump::ValveBefore, 0); }, nullptr,
     [](const uint8_t* img, bool) {
       EXPECT_EQ(GetField(*ImConfigAt(img, kImEntryValveBefore + 0), im::Module), 15u);
     }},
    {"analog links", 1,
     [](uint8_t* img) {
       // Slots 0 and 1 are used, so link 1 stays, while link 2 names a free slot and becomes 127,
       // the "none" value. This happens without a message.
       SetUsedAnalogParams(img, 2);
       SetField(*PumpRecordAt(img, 0), pump::DdP, 1);
       SetField(*PumpRecordAt(img, 0), pump::DpAnalog, 2);
     },
     nullptr,
     [](const uint8_t* img, bool) {
       EXPECT_EQ(GetField(*PumpRecordAt(img, 0), pump::DdP), 1u);
       EXPECT_EQ(GetField(*PumpRecordAt(img, 0), pump::DpAnalog), 127u);
     }},
};

TEST(PumpValidation, PumpChecks) {
  for (const PumpCase& c : kPumpCases) {
    for (bool silent : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (silent ? " (silent)" : ""));
      TestImage img = DefaultImage();
      // Law 7 goes with type 0 and law 10 with type 1, so the group checks pass and the pumps are
      // reached.
      AddGroup(img, 0, 2, c.type, c.type == 0 ? 7 : 10);
      c.spoil(img);
      OwnerWindow owner;
      testing_support::MessageRecorder recorder;
      const int result = ValidatePumpGroups(img, silent ? nullptr : &owner);
      // Without an owner window the result is 1 even if values had to be changed.
      if (silent || !c.message) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(recorder.Count(), 0u);
      } else {
        EXPECT_EQ(result, 0);
        ASSERT_EQ(recorder.Count(), 1u);
        EXPECT_EQ(recorder.Texts()[0], c.message);
        EXPECT_EQ(recorder.Boxes()[0].parent, &owner);
      }
      if (c.check) c.check(img, silent);
    }
  }
}

TEST(PumpValidation, OutOfRangeIndicesAreRefused) {
  TestImage img = DefaultImage();
  const auto before = img.bytes;
  // A bad index gives 0 even without an owner window, unlike bad field values, which still give 1
  // in that mode.
  EXPECT_EQ(ValidatePump(img, 12, nullptr), 0);
  EXPECT_EQ(ValidatePumpGroup(img, -1, nullptr), 0);
  ClearPumpGroup(img, 12);
  EXPECT_EQ(img.bytes, before);
  // A pump whose owner names no group is validated without its group's type.
  SetField(*PumpRecordAt(img, 0), pump::OwnerGroup, 20);
  // 50 would become 36 in a frequency group. Owner 20 names no group, so the type is unknown and
  // the output is left alone.
  SetField(*PumpRecordAt(img, 0), pump::OutputMore, 50);
  EXPECT_EQ(ValidatePump(img, 0, nullptr), 1);
  EXPECT_EQ(GetField(*PumpRecordAt(img, 0), pump::OutputMore), 50u);
}

}  // namespace
