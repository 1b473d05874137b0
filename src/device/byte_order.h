#pragma once
// Byte-order and word-order conversion of the device blocks. The program keeps every
// image little-endian with 32-bit values low word first; a big-endian device gets its
// multi-byte fields reversed after reading and before writing, and a device with the
// word-order flag 1 gets the 32/64-bit measured values of some blocks word-swapped.
#include <cstddef>
#include <cstdint>

// Reverses n bytes in place (n <= 65535).
void ReverseBytes(void* p, size_t n);
// Reverses the order of n 16-bit words in place (n <= 255).
void ReverseWords(void* p, size_t n);

// Byte-order converters of the controller's blocks; each takes the block's first byte.
void SwapVersion(uint8_t* block);            // 56 bytes
void SwapDeviceList(uint8_t* block);         // 128 bytes
void SwapPhysicalChannels(uint8_t* block);   // 1,520 bytes
void SwapChecksums(uint8_t* block);          // 12 bytes
void SwapConfiguration(uint8_t* area);       // 7,008 bytes
// to_host 1 after reading, 0 before writing: the measurement kind is always taken from
// the flags word in the program's order.
void SwapConstFlash(uint8_t* area, int to_host);  // 6,320 bytes
void SwapArchiveInfo(uint8_t* block);        // 172 bytes
void SwapValueType(uint8_t* block);          // 8 bytes
void SwapWorkRecord(uint8_t* block);         // 5,120 bytes
void SwapFirstValuesBytes(uint8_t* half);    // 224 bytes
void SwapCommand(uint8_t* block);            // 12 bytes

// Word-order converters.
void SwapWorkRecordWords(uint8_t* block);
void SwapFirstValuesWords(uint8_t* half);

// Module blocks.
void SwapComSettings(uint8_t* block);
void SwapKadmStateWord(uint8_t* block);
void SwapKadmFilters(uint8_t* block);  // 12 bytes

inline void SwapU16At(uint8_t* p, size_t off) { ReverseBytes(p + off, 2); }
inline void SwapU32At(uint8_t* p, size_t off) { ReverseBytes(p + off, 4); }
inline void SwapW32At(uint8_t* p, size_t off) { ReverseWords(p + off, 2); }
inline void SwapW64At(uint8_t* p, size_t off) { ReverseWords(p + off, 4); }

namespace byte_order {
constexpr size_t kVersionSize = 56;
constexpr size_t kDeviceListSize = 128;
constexpr size_t kPhysChannelsSize = 1520;
constexpr size_t kChecksumsSize = 12;
constexpr size_t kConfigAreaSize = 7008;
constexpr size_t kConstFlashSize = 6320;
constexpr size_t kArchiveInfoSize = 172;
constexpr size_t kWorkRecordSize = 5120;
constexpr size_t kFirstValuesHalf = 224;
}  // namespace byte_order
