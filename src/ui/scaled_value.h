#pragma once
// Decimals stored as a whole number of units of 1/divisor (tenths for most fields). The
// filter works like the others of numeric_filters.h: it reads the value, then removes at
// most one fault (a character that is not admitted, a second point, a misplaced or
// unadmitted minus, the decimals beyond those the field stores, the characters beyond its
// width, or the last character while the value lies outside the field); the next call
// mends the next fault. So an edit shows exactly what is stored: a tenths field takes one
// decimal, a whole-number field no point. A divisor that is not a power of ten takes any
// decimals, rounded to the nearest unit. Never depends on the locale.
#include <cstdint>
#include <string>

#include "ui/numeric_filters.h"

namespace ui {

// The field: units per 1 (10 for tenths, 1 for whole numbers), the range of the stored
// whole number and the most characters its text takes (-1: no limit). A negative min
// admits the minus sign.
struct ScaledField {
  int divisor;
  int32_t min;
  int32_t max;
  int maxChars = -1;
};

inline constexpr ScaledField kTenthsU16{10, 0, 65535};
inline constexpr ScaledField kTenthsS16{10, -32768, 32767};
inline constexpr ScaledField kTenthsU8{10, 0, 255};

// Units of the text as typed, rounded to the nearest (0 for an empty text); outside the
// field's range the value is clamped to it.
int32_t ParseScaled(const std::string& text, const ScaledField& f);

// The decimals the field stores: the places of a power-of-ten divisor (0 for whole
// numbers), -1 (any) for another divisor.
int ScaledDecimals(const ScaledField& f);

// The filter: *units from the text as found (clamped), then at most one removal applied
// to text and reported in removed. Returns 1, as the other filters do.
int FilterScaledText(std::string& text, const ScaledField& f, int32_t* units,
                     CharRange* removed = nullptr);

// Applies the filter until the text is clean; returns the units of the clean text.
int32_t CleanScaledText(std::string& text, const ScaledField& f);

// The text a page shows for the units: as many decimals as the divisor has places
// (divisor 10: "0.7", "-1.0", "6553.5"); a divisor that is not a power of ten gives the
// shortest text that reads back as the same units.
std::string FormatScaled(int32_t units, const ScaledField& f);

// Signed fields hold the 16-bit two's complement pattern of their units.
uint16_t ScaledToPattern16(int32_t units);
int32_t ScaledFromPattern16(uint16_t pattern, const ScaledField& f);

}  // namespace ui
