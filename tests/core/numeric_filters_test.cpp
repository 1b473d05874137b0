// The numeric edit filters: one fault mended per call, the value parsed before the
// removal, the text converging over repeated calls; the fixed-width number format.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "ui/numeric_filters.h"

namespace {

using ui::CharRange;

constexpr int kFloatCount = 12;  // digits, "." and "-"
constexpr int kIntCount = 10;

struct FloatCase {
  std::string text;
  int decimals;
  std::string after;  // after one call
  float value;        // parsed before the removal
  CharRange removed;
};

TEST(FloatFilter, OneRemovalPerCall) {
  const std::vector<FloatCase> table = {
      {"12.3456", 3, "12.345", 12.3456f, {6, -1}},
      {"1.2.3", -1, "1.23", 1.2f, {3, 4}},
      {"-5-", -1, "-5", -5.0f, {2, -1}},
      {"5-", -1, "5", 5.0f, {1, -1}},
      {"a5", -1, "5", 0.0f, {0, 1}},
      {"", 2, "", 0.0f, {}},
      {"-", 2, "-", 0.0f, {}},
      {".5", 2, ".5", 0.5f, {}},
      {"-0.25", 1, "-0.2", -0.25f, {4, -1}},
      {"12,5", -1, "125", 12.0f, {2, 3}},   // a comma is never a decimal point
      {"1ж2", -1, "12", 1.0f, {1, 2}},      // one character, however many bytes
      {"7.", 0, "7.", 7.0f, {}},
      {"7.1", 0, "7.", 7.1f, {2, -1}},
      {"--1", -1, "-1", 0.0f, {1, 2}},
      {"1e5", -1, "15", 100000.0f, {1, 2}},  // parsed as found, then the letter goes
  };
  for (const auto& c : table) {
    std::string t = c.text;
    float v = -99.0f;
    CharRange r;
    EXPECT_EQ(ui::FilterFloatText(t, &v, kFloatCount, ui::kDigitsPointMinus, c.decimals, &r), 1);
    EXPECT_EQ(t, c.after) << c.text;
    EXPECT_FLOAT_EQ(v, c.value) << c.text;
    EXPECT_EQ(r.from, c.removed.from) << c.text;
    EXPECT_EQ(r.to, c.removed.to) << c.text;
  }
}

struct IntCase {
  std::string text;
  int maxLength;
  int allowedCount;
  const char* allowed;
  std::string after;
  int value;
};

TEST(IntFilter, OneRemovalPerCall) {
  const std::vector<IntCase> table = {
      {"1234", 3, kIntCount, ui::kDigits, "123", 1234},
      {"-12", 3, kFloatCount, ui::kDigitsPointMinus, "-12", -12},  // the sign counts
      {"-12", 3, kIntCount, ui::kDigits, "12", -12},                // no sign allowed
      {"1-2", -1, kFloatCount, ui::kDigitsPointMinus, "12", 1},
      {"12a34", -1, kIntCount, ui::kDigits, "1234", 12},
      {"", 3, kIntCount, ui::kDigits, "", 0},
      {"99999999999", -1, kIntCount, ui::kDigits, "99999999999", 2147483647},  // never overflows
      {"5", 0, kIntCount, ui::kDigits, "", 5},
  };
  for (const auto& c : table) {
    std::string t = c.text;
    int v = -99;
    ui::FilterIntText(t, &v, c.allowedCount, c.allowed, c.maxLength);
    EXPECT_EQ(t, c.after) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

// The notification raised by each removal calls the filter again until nothing is removed;
// the last call stores the corrected value.
template <class F>
std::string Converge(std::string text, F filter, int* calls) {
  *calls = 0;
  for (;;) {
    ++*calls;
    CharRange r;
    filter(text, &r);
    if (r.Empty()) return text;
  }
}

TEST(Filters, TypedAndPastedTextConverges) {
  struct Case {
    std::string typed;
    int decimals;
    std::string result;
    float value;
    int calls;
  };
  const std::vector<Case> table = {
      {"1.2.3", -1, "1.23", 1.23f, 2},
      {"x-1-2.3.4y5", 2, "-12.34", -12.34f, 6},
      {"12.3456", 3, "12.345", 12.345f, 2},
      {"abc", -1, "", 0.0f, 4},
  };
  for (const auto& c : table) {
    float v = 0;
    int calls = 0;
    const std::string out = Converge(
        c.typed,
        [&](std::string& t, CharRange* r) {
          ui::FilterFloatText(t, &v, kFloatCount, ui::kDigitsPointMinus, c.decimals, r);
        },
        &calls);
    EXPECT_EQ(out, c.result) << c.typed;
    EXPECT_FLOAT_EQ(v, c.value) << c.typed;
    EXPECT_EQ(calls, c.calls) << c.typed;
  }
}

TEST(Filters, NeverDependOnTheLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  // A locale with a decimal comma, when the system has one.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "ru_RU.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma";
  std::string t = "3.5";
  float v = 0;
  ui::FilterFloatText(t, &v, kFloatCount, ui::kDigitsPointMinus, -1);
  EXPECT_FLOAT_EQ(v, 3.5f);
  EXPECT_EQ(ui::FormatNumberToWidth(3.14159, 5, 0), "3.142");
  EXPECT_EQ(ui::FormatFixed(-3.25, 1), "-3.2");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// Fixed decimals as "%.Nf" prints them in the "C" locale: the exact binary value rounded,
// an exact half to even.
TEST(FormatFixed, PrintsAsPrintfDoes) {
  struct Case {
    double value;
    int decimals;
    std::string out;
  };
  const std::vector<Case> table = {
      {-3.25, 1, "-3.2"},   {3.25, 1, "3.2"},       {3.35, 1, "3.4"},  // 3.35 lies above the half
      {0.0625, 3, "0.062"}, {0.015625, 5, "0.01562"}, {2.5, 0, "2"},   {1.005, 2, "1.00"},
      {12.3, 1, "12.3"},    {-0.04, 1, "-0.0"},      {6553.5, 1, "6553.5"}, {100.0, 3, "100.000"},
      {1e20, 1, "100000000000000000000.0"}, {7.0, -1, "7"},
  };
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "C");
  for (const Case& c : table) {
    EXPECT_EQ(ui::FormatFixed(c.value, c.decimals), c.out) << c.value << " " << c.decimals;
    if (c.decimals < 0) continue;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*f", c.decimals, c.value);
    EXPECT_EQ(ui::FormatFixed(c.value, c.decimals), buf) << c.value << " " << c.decimals;
  }
  // Floats of every magnitude the records hold, against the C library.
  uint32_t x = 12345;
  for (int i = 0; i < 2000; ++i) {
    x = x * 1103515245u + 12345u;
    const float f = static_cast<float>(int32_t(x)) / float(1u << (x % 24));
    for (int d : {1, 3, 5}) {
      char buf[128];
      std::snprintf(buf, sizeof buf, "%.*f", d, static_cast<double>(f));
      ASSERT_EQ(ui::FormatFixed(f, d), buf) << f << " " << d;
    }
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(ui::FormatFixed(std::numeric_limits<double>::quiet_NaN(), 1), "nan");
  EXPECT_EQ(ui::FormatFixed(-std::numeric_limits<double>::infinity(), 1), "-inf");
}

TEST(FormatNumberToWidth, RoundsToWhatFitsAndPads) {
  struct Case {
    double value;
    int n, alignment;
    std::string out;
  };
  const std::vector<Case> table = {
      {3.14159, 5, 0, "3.142"},
      {4567.0, 2, 2, "46"},  // rounded to hundreds (4600), cut to two characters
      {7.0, 4, 1, "7.00"},
      {7.0, 1, 1, "7"},
      {7.0, 2, 0, "7."},
      {-2.5, 6, 0, "-2.500"},
      {12.0, 3, 1, "12."},
      {1234567.0, 9, 2, "1234567.0"},
      {0.5, 0, 0, ""},
      {2.0, 3, 0, "2.0"},
      // Wider than the six printed decimals: blanks, alternating for centred text.
      {7.0, 10, 0, "7.000000  "},
      {7.0, 10, 2, "  7.000000"},
      {7.0, 10, 1, " 7.000000 "},
      {7.0, 11, 1, " 7.000000  "},
  };
  for (const auto& c : table)
    EXPECT_EQ(ui::FormatNumberToWidth(c.value, c.n, c.alignment), c.out)
        << c.value << " " << c.n << " " << c.alignment;
}

TEST(ParseNumbers, PrefixesAndLimits) {
  const std::vector<std::pair<std::string, double>> decimals = {
      {"", 0}, {"  2.5x", 2.5}, {"-.5", -0.5}, {"+3", 3}, {"5.", 5}, {"abc", 0}, {"1e-2", 0.01}};
  for (const auto& [t, v] : decimals) EXPECT_DOUBLE_EQ(ui::ParseDecimal(t), v) << t;
  const std::vector<std::pair<std::string, int>> ints = {
      {"", 0}, {" 42z", 42}, {"-7", -7}, {"-99999999999", -2147483647 - 1}, {"x1", 0}};
  for (const auto& [t, v] : ints) EXPECT_EQ(ui::ParseInteger(t), v) << t;
}

}  // namespace
