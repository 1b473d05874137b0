/*
 * Formats the texts of element records, converts their name fields and shows validation messages.
 * Inform does nothing without a parent window, so the same checks can run silently.
 */
#include "device/image_text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/message_box.h"
#include "platform/text1251.h"

namespace imagetext {

std::string Format(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  va_list copy;
  // The measuring pass consumes its argument list, so it works on a copy and leaves args for the
  // pass that writes.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, pattern, copy);
  va_end(copy);
  std::string out;
  // An encoding error (negative n) and an empty result both give an empty string.
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), pattern, args);
    out.assign(buf.data(), static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

std::string ReadName(const char* field, size_t width) { return text1251::ReadField(field, width); }

void WriteName(char* field, size_t width, std::string_view utf8) {
  text1251::WriteField(field, width, utf8, true);
}

void Inform(platform::Window* parent, const std::string& text) {
  if (parent == nullptr) return;
  platform::MessageBox(parent, text, "Информация", platform::Icon::Information, platform::Buttons::Ok);
}

}  // namespace imagetext
