// Decimals stored as whole units: no more decimals than the field stores (none in a
// whole-number field), at most its width, characters removed as typed when they do not
// belong or take the value outside the field, the minus only where the field admits it,
// rounding where the divisor is no power of ten, the 16-bit pattern of signed fields, and
// refills that change nothing.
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
  const ScaledField byte{1, 0, 255, 5};
  const ScaledField word{1, 0, 65535, 5};
  const ScaledField whole{1, -100, 100};
  const std::vector<Case> table = {
      {"u16", ui::kTenthsU16, "0.7", "0.7", 7},
      {"u16", ui::kTenthsU16, "6553.5", "6553.5", 65535},
      {"u16", ui::kTenthsU16, "6553.6", "6553.", 65530},   // the 6 would leave the field
      {"u16", ui::kTenthsU16, "99999", "999", 9990},
      {"u16", ui::kTenthsU16, "-", "", 0},                  // no minus in an unsigned field
      {"u16", ui::kTenthsU16, "-5", "5", 50},
      {"u16", ui::kTenthsU16, "0.75", "0.7", 7},            // tenths take one decimal
      {"u16", ui::kTenthsU16, "0.74", "0.7", 7},
      {"u16", ui::kTenthsU16, "1.15", "1.1", 11},
      {"u16", ui::kTenthsU16, "12.34", "12.3", 123},
      {"u16", ui::kTenthsU16, "12.35", "12.3", 123},
      {"u16", ui::kTenthsU16, "12.", "12.", 120},
      {"u16", ui::kTenthsU16, ".5", ".5", 5},
      {"u16", ui::kTenthsU16, "12,5", "125", 1250},
      {"u16", ui::kTenthsU16, "1.2.3", "1.2", 12},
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
      {"s16", ui::kTenthsS16, "-0.05", "-0.0", 0},
      {"s16", ui::kTenthsS16, "-3.25", "-3.2", -32},
      {"hundredths", hundredths, "655.35", "655.35", 65535},
      {"hundredths", hundredths, "655.36", "655.3", 65530},
      {"hundredths", hundredths, "1.005", "1.00", 100},
      {"halves", halves, "2.25", "2.25", 5},                 // rounded, halves away from zero
      {"halves", halves, "-0.25", "-0.25", -1},
      {"byte", byte, "12.5", "125", 125},                    // a whole number takes no point
      {"byte", byte, "0.5", "05", 5},
      {"byte", byte, ".", "", 0},
      {"byte", byte, "300", "30", 30},
      {"byte", byte, "255", "255", 255},
      {"byte", byte, "000001", "00000", 0},                  // at most five characters
      {"byte", byte, "-1", "1", 1},
      {"word", word, "65535", "65535", 65535},
      {"word", word, "65536", "6553", 6553},
      {"word", word, "123456", "12345", 12345},
      {"word", word, "1.5", "15", 15},
      {"whole", whole, "-12.5", "-12", -12},                 // 125 would leave the field
      {"whole", whole, "-1.", "-1", -1},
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

TEST(ScaledValue, DecimalsOfTheField) {
  EXPECT_EQ(ui::ScaledDecimals(ui::kTenthsU16), 1);
  EXPECT_EQ(ui::ScaledDecimals(ui::kTenthsS16), 1);
  EXPECT_EQ(ui::ScaledDecimals({1, 0, 255, 5}), 0);
  EXPECT_EQ(ui::ScaledDecimals({1000, 0, 65535}), 3);
  EXPECT_EQ(ui::ScaledDecimals({2, 0, 100}), -1);
  EXPECT_EQ(ui::ScaledDecimals({0, 0, 100}), 0);  // no divisor counts as whole numbers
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
  t = "1.234";  // the excess decimals go in one removal; the value is read before it
  ui::FilterScaledText(t, ui::kTenthsU16, &u, &r);
  EXPECT_EQ(t, "1.2");
  EXPECT_EQ(r.from, 3);
  EXPECT_EQ(r.to, -1);
  EXPECT_EQ(u, 12);
  t = "ж12345";  // a character that does not belong goes before the excess width
  ui::FilterScaledText(t, {1, 0, 65535, 5}, &u, &r);
  EXPECT_EQ(t, "12345");
  EXPECT_EQ(r.from, 0);
  t = "123456";
  ui::FilterScaledText(t, {1, 0, 65535, 5}, &u, &r);
  EXPECT_EQ(t, "12345");
  EXPECT_EQ(r.from, 5);
  EXPECT_EQ(r.to, -1);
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
