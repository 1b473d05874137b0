/*
 * Gives the element record modules their message box, simple text formatting and name field
 * access, mostly as thin wrappers over the platform and text1251 helpers.
 */
#include "device/element_common.h"

#include <charconv>

#include "device/analog_param_records.h"
#include "platform/message_box.h"
#include "platform/text1251.h"

namespace element {

void ShowInfo(platform::Window* owner, const std::string& text) {
  platform::MessageBox(owner, text, "Информация", platform::Icon::Information);
}

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A placeholder without an argument left, and any other '%', is copied as it stands. Inserted
    // text is not scanned again, so a '%' inside a name is harmless.
    if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 's' || pattern[i + 1] == 'd') &&
        arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string Decimal(long long v) {
  // The longest long long takes 20 characters with its sign, so to_chars cannot run out of room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof(buf), v);
  return std::string(buf, r.ptr);
}

int UsedAnalogParams(const uint8_t* image) { return CountUsedAnalogParams(image); }

std::string ReadName(const char* field, size_t width) { return text1251::ReadField(field, width); }

void WriteName(char* field, size_t width, std::string_view utf8) {
  text1251::WriteField(field, width, utf8, true);
}

}  // namespace element
