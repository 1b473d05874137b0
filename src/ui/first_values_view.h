#pragma once
// The primary values of the controller's first two measuring modules as the view (HTML)
// and the log (TAB-separated lines) show them. No Qt.
#include <cstdint>
#include <string>

#include "platform/system.h"

namespace first_values {

inline constexpr size_t kModuleBlockSize = 224;
inline constexpr int kChannels = 32;

// Display index k (I1..I16, i1..i8, F1..F8) to module channel number.
int MapChannelIndex(int k);

// A value left-aligned to width characters; a value with more integer digits than the
// width is shown whole, the width growing to hold it.
std::string FormatValue(double value, int width);

// The log entry of display index k (without its trailing TAB; a frequency input gives
// four fields joined by TABs). Every '.' is a ','.
std::string LogEntry(const uint8_t* module, const uint8_t* types, int k);
// The two header lines of a new log file and one reading's line (UTF-8, CR LF).
std::string LogHeader();
std::string LogLine(const platform::LocalTime& time, const uint8_t* module1, const uint8_t* types1,
                    const uint8_t* module2, const uint8_t* types2);

// The three tables of one module.
std::string BuildModuleTable(const uint8_t* module, const uint8_t* types);
// Both modules of a register image (30,140 bytes): the view's body.
std::string ViewBody(const uint8_t* registerImage);

}  // namespace first_values
