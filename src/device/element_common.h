#pragma once
// Small helpers shared by the element record modules.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {
class Window;
}

namespace element {

// A validation message: a box titled "Информация" with the information icon, owned by owner.
void ShowInfo(platform::Window* owner, const std::string& text);

// pattern with each "%s" or "%d" replaced by the next of args, in order.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args);
std::string Decimal(long long v);

// Number of used analog parameters of the image.
int UsedAnalogParams(const uint8_t* image);

// Name fields: read up to the first NUL or the width; written encoded, NUL-terminated.
std::string ReadName(const char* field, size_t width);
void WriteName(char* field, size_t width, std::string_view utf8);

// Text of entry index of a table, or empty when index lies outside it.
template <class Table>
std::string_view TableText(const Table& table, uint32_t index) {
  return index < table.size() ? table[index] : std::string_view();
}

}  // namespace element
