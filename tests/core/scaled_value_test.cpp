// Decimals stored as whole units: rounding to the nearest, characters removed as typed
// when they do not belong or take the value outside the field, the minus only where the
// field admits it, the 16-bit pattern of signed fields, and refills that change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/scaled_value.h"

namespace {

using ui::ScaledField;

struct Case {
  const char* field;
  ScaledField f;
  std::string typed;
  std::string clean;  // after the filter converged
  int32_t units;      // of the clean text
};

TEST(ScaledValue, TypedTextConvergesToTheField) {
  const ScaledField hundredths{100, 0, 65535};
  const ScaledField halves{2, -100, 100};
  const std::vector<Case> table = {
      {"u16", ui::kTenthsU16, "0.7", "0.7", 7},
      {"u16", ui::kTenthsU16, "6553.5", "6553.5", 65535},
      {"u16", ui::kTenthsU16, "6553.6", "6553.", 65530},   // the 6 would leave the field
      {"u16", ui::kTenthsU16, "99999", "999", 9990},
      {"u16", ui::kTenthsU16, "-", "", 0},                  // no minus in an unsigned field
      {"u16", ui::kTenthsU16, "-5", "5", 50},
      {"u16", ui::kTenthsU16, "0.75", "0.75", 8},           // rounded, not truncated
      {"u16", ui::kTenthsU16, "0.74", "0.74", 7},
      {"u16", ui::kTenthsU16, "1.15", "1.15", 12},          // exact in decimal
      {"u16", ui::kTenthsU16, "12,5", "125", 1250},
      {"u16", ui::kTenthsU16, "1.2.3", "1.23", 12},
      {"u16", ui::kTenthsU16, "", "", 0},
      {"u8", ui::kTenthsU8, "25.5", "25.5", 255},
      {"u8", ui::kTenthsU8, "25.6", "25.", 250},
      {"u8", ui::kTenthsU8, "30", "3", 30},
      {"s16", ui::kTenthsS16, "-1", "-1", -10},
      {"s16", ui::kTenthsS16, "-3276.8", "-3276.8", -32768},
      {"s16", ui::kTenthsS16, "-3276.9", "-3276.", -32760},
      {"s16", ui::kTenthsS16, "3276.8", "3276.", 32760},
      {"s16", ui::kTenthsS16, "5-", "5", 50},
      {"s16", ui::kTenthsS16, "-", "-", 0},
      {"s16", ui::kTenthsS16, "-0.05", "-0.05", -1},        // halves away from zero
      {"hundredths", hundredths, "655.35", "655.35", 65535},
      {"hundredths", hundredths, "655.36", "655.3", 65530},
      {"hundredths", hundredths, "1.005", "1.005", 101},
      {"halves", halves, "2.25", "2.25", 5},
      {"halves", halves, "50.5", "50.", 100},
      {"halves", halves, "-50.5", "-50.", -100},
      {"u16", ui::kTenthsU16, "123456789012345678901234567890", "1234", 12340},
  };
  for (const Case& c : table) {
    std::string text = c.typed;
    // One removal per call, each call returns 1, the text converges.
    int32_t units = -777;
    for (int i = 0; i < 64; ++i) {
      ui::CharRange r;
      std::string before = text;
      EXPECT_EQ(ui::FilterScaledText(text, c.f, &units, &r), 1);
      if (r.Empty()) {
        EXPECT_EQ(text, before);
        break;
      }
      EXPECT_LT(text.size(), before.size()) << c.typed;
    }
    EXPECT_EQ(text, c.clean) << c.field << " " << c.typed;
    EXPECT_EQ(units, c.units) << c.field << " " << c.typed;
    std::string again = c.typed;
    EXPECT_EQ(ui::CleanScaledText(again, c.f), c.units) << c.typed;
    EXPECT_EQ(again, c.clean);
  }
}

TEST(ScaledValue, OneRemovalReportsItsCharacters) {
  std::string t = "6553.6";
  ui::CharRange r;
  int32_t u = 0;
  ui::FilterScaledText(t, ui::kTenthsU16, &u, &r);
  EXPECT_EQ(t, "6553.");
  EXPECT_EQ(r.from, 5);
  EXPECT_EQ(r.to, -1);
  EXPECT_EQ(u, 65535);  // clamped while the text is still outside
  t = "1ж2";
  ui::FilterScaledText(t, ui::kTenthsU16, &u, &r);
  EXPECT_EQ(t, "12");
  EXPECT_EQ(r.from, 1);
  EXPECT_EQ(r.to, 2);
}

struct FormatCase {
  ScaledField f;
  int32_t units;
  std::string text;
};

TEST(ScaledValue, FormatAndPatternsSurviveRefills) {
  const std::vector<FormatCase> table = {
      {ui::kTenthsU16, 7, "0.7"},          {ui::kTenthsU16, 65535, "6553.5"},
      {ui::kTenthsU16, 0, "0.0"},          {ui::kTenthsS16, -10, "-1.0"},
      {ui::kTenthsS16, -32768, "-3276.8"}, {ui::kTenthsS16, -5, "-0.5"},
      {ui::kTenthsU8, 255, "25.5"},        {{100, 0, 65535}, 5, "0.05"},
      {{1, -5, 5}, -3, "-3"},              {{4, 0, 1000}, 3, "0.75"},
      {{3, 0, 1000}, 1, "0.3333333333333333"},
  };
  for (const FormatCase& c : table) {
    EXPECT_EQ(ui::FormatScaled(c.units, c.f), c.text);
    // Five refills: the shown text reads back as the same units every time.
    int32_t units = c.units;
    for (int i = 0; i < 5; ++i) {
      std::string text = ui::FormatScaled(units, c.f);
      units = ui::CleanScaledText(text, c.f);
      EXPECT_EQ(text, ui::FormatScaled(c.units, c.f));
    }
    EXPECT_EQ(units, c.units) << c.text;
  }
  EXPECT_EQ(ui::ScaledToPattern16(-10), 0xFFF6);
  EXPECT_EQ(ui::ScaledToPattern16(65535), 0xFFFF);
  EXPECT_EQ(ui::ScaledFromPattern16(0xFFF6, ui::kTenthsS16), -10);
  EXPECT_EQ(ui::ScaledFromPattern16(0xFFF6, ui::kTenthsU16), 65526);
  EXPECT_EQ(ui::ScaledFromPattern16(0x8000, ui::kTenthsS16), -32768);
}

}  // namespace
