#pragma once
// Filters for numbers typed into edits: each call parses the text into the value and
// removes the first character that does not belong there (or the excess). The removal
// changes the text again, and the next call mends the next fault, so the text converges
// while it is typed or pasted. Never depends on the locale.
#include <string>

namespace ui {

// Characters [from, to) of the text, counted in characters; to == -1: up to the end.
struct CharRange {
  int from = -1;
  int to = -1;
  bool Empty() const { return from < 0; }
};

// The value as the number parser reads the text: leading blanks and a sign, then the
// longest number; 0 when nothing fits.
double ParseDecimal(const std::string& text);
int ParseInteger(const std::string& text);  // saturates at the int limits

// Text versions of the filters: value from the text as found, then at most one removal
// applied to text and reported in removed. Return 1, as the edit filters do.
int FilterFloatText(std::string& text, float* value, int allowedCount, const char* allowed,
                    int maxDecimals, CharRange* removed = nullptr);
int FilterIntText(std::string& text, int* value, int allowedCount, const char* allowed,
                  int maxLength, CharRange* removed = nullptr);

// The value printed into exactly n characters (alignment 0 left, 1 centred, 2 right).
std::string FormatNumberToWidth(double value, int n, int alignment);

// The value with a fixed number of decimals as "%.Nf" prints it (the exact binary value
// rounded, halves to even): -3.25 gives "-3.2". Every page and report shows fixed
// decimals through it; never depends on the locale.
std::string FormatFixed(double value, int decimals);

// Characters the pages pass.
inline constexpr const char kDigits[] = "0123456789";
inline constexpr const char kDigitsPointMinus[] = "0123456789.-";

}  // namespace ui
