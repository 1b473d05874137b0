#pragma once
// Bit, combo and message helpers shared by the configuration model and the pages.
#include <cstdint>
#include <string>
#include <vector>

// Bit n is bit (0x80 >> (n % 8)) of byte n / 8; set when value's low byte is non-zero.
void SetBit(uint8_t* bytes, unsigned n, unsigned value);
bool TestBit(const uint8_t* bytes, unsigned n);

// One row of a combo box: its text and the value it stands for.
struct ComboRow {
  std::string text;
  int value = 0;
};
using ComboRows = std::vector<ComboRow>;

// Position of the first row whose text equals text exactly, or -1.
int FindComboString(const ComboRows& rows, const std::string& text);
int FindComboString(const std::vector<std::string>& items, const std::string& text);

// The system's text for an error code; unless quiet, shown in a box titled
// "Информация" with the information icon, parented to the main window.
std::string ShowSystemError(int code, bool quiet);
