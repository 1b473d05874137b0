#pragma once
// Texts of the element records: printf-style formatting of integers and strings (no
// floating point, so no locale enters), name fields in code page 1251, validation boxes.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {
class Window;
}

namespace imagetext {

// printf formatting for %d, %.2d, %.3d and %s arguments only.
std::string Format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// A name field: read up to the first NUL or the width; written NUL-terminated and cut.
std::string ReadName(const char* field, size_t width);
void WriteName(char* field, size_t width, std::string_view utf8);

// A validation message: a box titled "Информация" with the information icon owned by
// parent; nothing when parent is null (the silent run).
void Inform(platform::Window* parent, const std::string& text);

}  // namespace imagetext
