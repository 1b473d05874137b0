/*
 * Packs flags into byte arrays with the highest bit first, finds combo texts by linear search, and
 * turns an error number into text that can also be shown to the user.
 */
#include "common/helpers.h"

#include <cstring>

#include "platform/message_box.h"
#include "platform/window.h"

void SetBit(uint8_t* bytes, unsigned n, unsigned value) {
  // Bit 10 lies in byte 1, and its mask is 0x80 >> 2 = 0x20.
  const uint8_t mask = static_cast<uint8_t>(0x80u >> (n % 8));
  // Higher bits of value are ignored, so 0x100 clears the bit.
  if (value & 0xFFu) bytes[n / 8] |= mask;
  else bytes[n / 8] &= static_cast<uint8_t>(~mask);
}

bool TestBit(const uint8_t* bytes, unsigned n) { return (bytes[n / 8] & (0x80u >> (n % 8))) != 0; }

int FindComboString(const ComboRows& rows, const std::string& text) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].text == text) return static_cast<int>(i);
  return -1;
}

int FindComboString(const std::vector<std::string>& items, const std::string& text) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return static_cast<int>(i);
  return -1;
}

std::string ShowSystemError(int code, bool quiet) {
  char buf[256] = {0};
  // GNU strerror_r returns the text (possibly a static string, not buf).
  const char* msg = strerror_r(code, buf, sizeof(buf));
  std::string text = msg ? msg : "";
  if (!quiet)
    platform::MessageBox(platform::MainWindow(), text, "Информация", platform::Icon::Information);
  return text;
}
