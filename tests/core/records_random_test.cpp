// The element records of the image defaults, and seeded random images through packing,
// names and each kind's validation.
#include <gtest/gtest.h>

#include <random>

#include "records_fixture.h"
#include "support/message_recorder.h"

using namespace records_test;

namespace {

// The expected words are literals read at byte offsets, so the check doesn't lean on the record
// accessors. The ranges adjoin: 24 regulators of 36 bytes from 11888 end at 12752, where the first
// of three single records starts, and those end at 12860, where the first pump range begins.
TEST(RecordsInImage, DefaultsHoldTheClearedPatternInEverySlot) {
  TestImage img = DefaultImage();
  // Word 0 packs five six-bit fields that each hold 36, the cleared value of the regulator's input
  // and output fields. In word 1, the low five bits of 0x7FFFFE40 are 0, the procedure type of a
  // free slot, and the next five give designation 18.
  const uint32_t regulator[7] = {0x24924924, 0x7FFFFE40, 0x924924FF, 0xFE806924, 0x0000907F, 0, 0x924};
  const uint32_t pump[7] = {0x24924924, 0x7FFFFFE6, 0x924924FF, 0xFE806924, 0x0000907F, 0x0000618C, 0x924};
  for (int r = 0; r < 24; ++r)
    for (int w = 0; w < 7; ++w) EXPECT_EQ(WordAt(img, 11888 + 36 * r + 4 * w), regulator[w]) << r;
  for (int n = 0; n < 40; ++n) EXPECT_EQ(WordAt(img, 14084 + 20 * n), 0x0B81FE4Fu) << n;
  for (int g = 0; g < 12; ++g) {
    EXPECT_EQ(WordAt(img, 14884 + 16 * g + 8), 0x01057FE6u) << g;
    EXPECT_EQ(WordAt(img, 14884 + 16 * g + 12), 0x00007FFEu) << g;
  }
  for (int p = 0; p < 12; ++p)
    for (int w = 0; w < 7; ++w) {
      // Three ranges share the pump pattern, one with a 28-byte stride and two with 36. Seven
      // words are compared, so the last eight bytes of the 36-byte records are not covered here.
      EXPECT_EQ(WordAt(img, 13724 + 28 * p + 4 * w), pump[w]) << p;
      EXPECT_EQ(WordAt(img, 12860 + 36 * p + 4 * w), pump[w]) << p;
      EXPECT_EQ(WordAt(img, 13292 + 36 * p + 4 * w), pump[w]) << p;
    }
  const struct { size_t at; uint32_t word4; } ims[] = {
      {12752, 0x7FFFFC86}, {12788, 0x7FFFFC46}, {12824, 0x7FFFFCC6}};
  for (const auto& i : ims) {
    // The three records differ only in bits 6 and 7 of word 1: low bytes 0x86, 0x46 and 0xC6 hold
    // 2, 1 and 3 there.
    const uint32_t words[7] = {0x24924924, i.word4, 0x9249244F, 0xFE806924, 0x0024907F, 0, 0};
    for (int w = 0; w < 7; ++w) EXPECT_EQ(WordAt(img, i.at + 4 * w), words[w]) << i.at;
  }
  EXPECT_EQ(CountUsedRegulators(img), 0);
  EXPECT_EQ(CountUsedSensDp(img), 0);
  EXPECT_EQ(CountUsedPumpGroups(img), 0);
  EXPECT_EQ(CountUsedPumps(img), 0);
  for (auto k : {ActuatorKind::Valve, ActuatorKind::Fan, ActuatorKind::GtkTkzh}) EXPECT_EQ(CountUsedIm(img, k), 0);
}

// Regulators in slots 1 and 4 and a sensor in the last slot must slide to the front in their old
// order. Their settings and the parallel bit arrays at 2268 and 2274 have to move by the same
// steps, or a record would end up with another slot's data.
TEST(RecordsInImage, PackImageMovesRegulatorsAndSensorsWithTheirUseBits) {
  TestImage img = DefaultImage();
  for (int r : {1, 4}) {
    RegulatorConfigRecord& rec = *RegulatorConfigAt(img.data(), r);
    SetField(rec, regul::ProcedureType, 8);
    SetField(rec, regul::Designation, uint32_t(r));
    RegulatorSettingsAt(img.data(), r)->start_time = uint16_t(100 + r);
  }
  // Of the two regulators only number 4 gets its bit. It lands in slot 1, so bit 1 set and bit 0
  // clear prove that the bits follow their records.
  SetBit(img.data() + 2268, 4, 1);
  SetField(*SensDpAt(img.data(), 39), sensdp::Designation, 13);
  SetBit(img.data() + 2274, 39, 1);
  PackImage(img);
  EXPECT_EQ(img.bytes[8017], 2);
  EXPECT_EQ(img.bytes[8019], 1);
  EXPECT_EQ(GetField(*RegulatorConfigAt(img.data(), 0), regul::Designation), 1u);
  EXPECT_EQ(GetField(*RegulatorConfigAt(img.data(), 1), regul::Designation), 4u);
  EXPECT_EQ(RegulatorSettingsAt(img.data(), 1)->start_time, 104);
  EXPECT_FALSE(TestBit(img.data() + 2268, 0));
  EXPECT_TRUE(TestBit(img.data() + 2268, 1));
  EXPECT_EQ(GetField(*SensDpAt(img.data(), 0), sensdp::Designation), 13u);
  EXPECT_TRUE(TestBit(img.data() + 2274, 0));
  // The vacated slot must return to the cleared pattern; a leftover copy would count as a second
  // regulator.
  EXPECT_FALSE(IsRegulatorUsed(img, 4));
  EXPECT_EQ(WordAt(img, 11888 + 36 * 4 + 4), 0x7FFFFE40u);
}

// Random bytes with the used tests of the kinds made likely enough to matter.
TestImage RandomImage(uint32_t seed) {
  // The C++ standard fixes the mt19937 sequence, so the seed in a failure trace rebuilds the same
  // image. Adding or reordering draws changes what follows them for that seed.
  std::mt19937 rng(seed);
  TestImage img;
  for (auto& b : img.bytes) b = uint8_t(rng());
  if (seed % 3 == 0) {
    // Plausible records: small indices in the fields that index arrays.
    for (int p = 0; p < 12; ++p) {
      PumpRecord& pr = *PumpRecordAt(img, p);
      // The ranges run slightly past the arrays: owner 0 to 13 with twelve groups here, first pump
      // 0 to 12 with twelve pumps below. Dangling links therefore occur beside valid ones.
      SetField(pr, pump::OwnerGroup, rng() % 14);
      SetField(pr, pump::ValveBefore, rng() % 13);
      SetField(pr, pump::ValveAfter, rng() % 13);
    }
    for (int g = 0; g < 12; ++g) {
      PumpGroupDescriptor& d = *PumpGroupAt(img, g);
      SetField(d, pgroup::FirstPump, rng() % 13);
      SetField(d, pgroup::AggregateType, rng() % 2);
      SetField(d, pgroup::Law, 7 + rng() % 4);
    }
    for (int n = 0; n < 40; ++n) SetField(*SensDpAt(img.data(), n), sensdp::Designation, rng() % 30);
  }
  return img;
}

// Offset of the first byte that differs, or -1.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return long(i);
  // When the common part is equal but the lengths differ, the shorter length is returned: sizes 3
  // and 5 give 3.
  return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()));
}

// Checks the packed form: used groups form a prefix, each stores its own slot number, and their
// pumps lie back to back in group order. With counts 2 and 3, the first pumps are 0 and 2, pumps 0
// and 1 belong to group 0, pumps 2 to 4 to group 1, and pumps 5 to 11 must be free.
void ExpectPumpArraysPacked(const uint8_t* img) {
  int groups = 0, next_pump = 0;
  for (int g = 0; g < 12; ++g) {
    const PumpGroupDescriptor& d = *PumpGroupAt(img, g);
    if (!IsPumpGroupUsed(img, g)) {
      for (int h = g; h < 12; ++h) EXPECT_FALSE(IsPumpGroupUsed(img, h)) << "used group behind a free one";
      break;
    }
    ++groups;
    EXPECT_EQ(GetField(d, pgroup::GroupIndex), uint32_t(g));
    EXPECT_EQ(GetField(d, pgroup::FirstPump), uint32_t(next_pump));
    const int count = int(GetField(d, pgroup::PumpCount));
    for (int p = next_pump; p < next_pump + count; ++p) {
      // Guards the array access below against a count that runs past the twelve pumps. ASSERT
      // returns from this helper alone, so the calling test goes on.
      ASSERT_LT(p, 12);
      EXPECT_EQ(GetField(*PumpRecordAt(img, p), pump::OwnerGroup), uint32_t(g));
    }
    next_pump += count;
  }
  EXPECT_EQ(CountUsedPumps(img), next_pump);
  for (int p = next_pump; p < 12; ++p) EXPECT_FALSE(IsPumpUsed(img, p));
  EXPECT_EQ(CountUsedPumpGroups(img), groups);
}

// Calls the name functions on free and used slots alike, so that random indices inside the records
// reach their table lookups. The sum merely uses the results; a bad lookup has to show up as a
// crash or a sanitizer report.
void TouchEveryName(const uint8_t* img) {
  size_t total = 0;
  for (int r = 0; r < 24; ++r) total += GetRegulatorName(img, r, true).size() + GetRegulatorName(img, r, false).size();
  for (int n = 0; n < 40; ++n) total += GetSensDpName(img, n).size();
  for (int g = 0; g < 12; ++g) total += GetPumpGroupName(img, g, true).size();
  for (int p = 0; p < 12; ++p) total += GetPumpName(img, p).size();
  // Five values are cast, more than the three kinds used above, so the call also has to cope with
  // kinds outside those.
  for (int k = -1; k < 4; ++k) total += GetImName(img, 0, ActuatorKind(k)).size();
  EXPECT_GT(total, 0u);
}

TEST(RecordsRandomImages, PackingNamesAndValidation) {
  OwnerWindow owner;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TestImage img = RandomImage(seed);
    EXPECT_EQ(PackPumpGroups(img), 1);
    PackImage(img);
    ExpectPumpArraysPacked(img);
    // Packing must be idempotent: this snapshot of the packed bytes is compared with the result of
    // a second run.
    const auto packed = img.bytes;
    EXPECT_EQ(PackPumpGroups(img), 1);
    PackImage(img);
    EXPECT_EQ(FirstDifference(img.bytes, packed), -1) << "packing twice changes nothing";
    EXPECT_EQ(img.bytes[8017], CountUsedRegulators(img));
    EXPECT_EQ(img.bytes[8019], CountUsedSensDp(img));
    EXPECT_EQ(img.bytes[8022], CountUsedPumps(img));
    EXPECT_EQ(img.bytes[8025], CountUsedPumpGroups(img));
    TouchEveryName(img);

    // With an owner: each validation either passes or fails with exactly one box.
    {
      // Validation repairs records as it goes, even with an owner. Working on a copy keeps those
      // repairs out of the silent run on img below.
      TestImage shown = img;
      testing_support::MessageRecorder recorder;
      for (auto validate : {ValidateRegulators, ValidateSensDps, ValidatePumpGroups}) {
        recorder.Clear();
        const int result = validate(shown, &owner);
        EXPECT_TRUE(result == 0 || result == 1);
        EXPECT_EQ(recorder.Count(), result ? 0u : 1u);
        for (const auto& box : recorder.Boxes()) EXPECT_EQ(box.title, "Информация");
      }
    }

    // Silent: nothing shown, always 1, and a second run changes nothing.
    testing_support::MessageRecorder recorder;
    EXPECT_EQ(ValidateRegulators(img, nullptr), 1);
    EXPECT_EQ(ValidateSensDps(img, nullptr), 1);
    EXPECT_EQ(ValidatePumpGroups(img, nullptr), 1);
    EXPECT_EQ(recorder.Count(), 0u);
    // The first silent run may repair a lot; from here on a second one must find nothing left to
    // change.
    const auto validated = img.bytes;
    EXPECT_EQ(ValidateRegulators(img, nullptr), 1);
    EXPECT_EQ(ValidateSensDps(img, nullptr), 1);
    EXPECT_EQ(ValidatePumpGroups(img, nullptr), 1);
    EXPECT_EQ(FirstDifference(img.bytes, validated), -1) << "silent validation is stable";

    const int analog = CountUsedAnalogParams(img);
    for (int r = 0; r < 24; ++r) {
      const RegulatorConfigRecord& rec = *RegulatorConfigAt(img.data(), r);
      if (!IsRegulatorUsed(img, r)) {
        EXPECT_EQ(rec.w[1], 0x7FFFFE40u);
        continue;
      }
      // The field is five bits wide and can hold up to 31. Validation clears a regulator with type
      // 16 or more, so a slot that is still used has a smaller one.
      EXPECT_LT(GetField(rec, regul::ProcedureType), 16u);
      const uint32_t module = GetField(rec, regul::Module);
      EXPECT_TRUE(module < 10 || module == 0xF);
      EXPECT_EQ(GetField(rec, regul::Stepped), 0u);
      for (const BitField& f : kAnalogLinkFields) {
        const uint32_t link = GetField(rec, f);
        EXPECT_TRUE(link < uint32_t(analog) || link == 0x7F);
      }
    }
    for (int n = 0; n < 40; ++n) {
      if (!IsSensDpUsed(img, n)) continue;
      const SensDpRecord& rec = *SensDpAt(img.data(), n);
      EXPECT_LE(GetField(rec, sensdp::Input), 36u);
      EXPECT_NE(GetField(rec, sensdp::Reaction), 3u);
      EXPECT_NE(rec.name[0], 0);
    }
    TouchEveryName(img);
  }
}

// Adds pumps in random places to a packed image and checks after each step that the arrays are
// still packed and that no group vanished.
TEST(RecordsRandomImages, AddNasosNeverLosesAGroup) {
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    TestImage img = RandomImage(seed);
    // The expected positions below hold only for a packed image, which RandomImage doesn't give.
    PackPumpGroups(img);
    testing_support::MessageRecorder recorder;
    for (int step = 0; step < 20; ++step) {
      // g can be 12, one past the last group, which is why the count below is read only for g
      // under 12.
      const int g = int(rng() % 13);
      const int groups = CountUsedPumpGroups(img);
      const bool had = IsPumpGroupUsed(img, g);
      const uint32_t count = g < 12 ? GetField(*PumpGroupAt(img, g), pgroup::PumpCount) : 0;
      const auto before = img.bytes;
      if (AddNasos(img, g, nullptr)) {
        // A free group that gets its first pump closes up behind the used ones.
        const int at = had ? g : groups;
        // With groups 0 to 2 used, adding to free group 7 must give a group at index 3 with one
        // pump, while adding to group 1 raises its own count by one.
        EXPECT_EQ(GetField(*PumpGroupAt(img, at), pgroup::PumpCount), had ? count + 1 : 1u);
        EXPECT_EQ(CountUsedPumpGroups(img), groups + (had ? 0 : 1));
      } else {
        // A refused add must leave the image untouched, byte for byte.
        EXPECT_EQ(img.bytes, before);
      }
      ExpectPumpArraysPacked(img);
    }
  }
}

}  // namespace
