#pragma once
// Code page 1251 <-> UTF-8. The core keeps text as UTF-8; device and file fields hold
// 1251 bytes. Every character of 1251 is one byte, so lengths of the 1251 form are
// counts of code points.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text1251 {

// Decodes 1251 bytes. Never fails (every byte has a character; 0x98 maps to U+0098).
std::string ToUtf8(std::string_view cp1251);
// Encodes UTF-8 text. Returns false when a character has no 1251 form or the UTF-8 is
// malformed; such characters become '?' in out.
bool FromUtf8(std::string_view utf8, std::string& out);
// Convenience: the 1251 form with '?' for what it cannot hold.
std::string FromUtf8(std::string_view utf8);
bool IsEncodable(std::string_view utf8);
// Whether code page 1251 has the character.
bool CanHold(uint32_t code_point);
// Characters of the 1251 form (code points of valid UTF-8; malformed bytes count one each).
size_t Length(std::string_view utf8);
// The first max_chars characters.
std::string Truncate(std::string_view utf8, size_t max_chars);

// Reads a text field of a record: up to the first NUL or the field's width, decoded.
std::string ReadField(const void* field, size_t width);
// Writes text into a field of width bytes: encoded, cut to width (or width - 1 when
// nul_terminated), the rest filled with NUL.
void WriteField(void* field, size_t width, std::string_view utf8, bool nul_terminated = true);

}  // namespace text1251
