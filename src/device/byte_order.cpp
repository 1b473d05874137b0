#include "device/byte_order.h"

#include <algorithm>
#include <cstring>

void ReverseBytes(void* p, size_t n) {
  auto* b = static_cast<uint8_t*>(p);
  std::reverse(b, b + n);
}

void ReverseWords(void* p, size_t n) {
  auto* b = static_cast<uint8_t*>(p);
  for (size_t i = 0, j = n ? n - 1 : 0; i < j; ++i, --j) {
    uint8_t t[2];
    std::memcpy(t, b + 2 * i, 2);
    std::memcpy(b + 2 * i, b + 2 * j, 2);
    std::memcpy(b + 2 * j, t, 2);
  }
}

namespace {

// count units of size bytes from first, step apart.
void U16Run(uint8_t* p, size_t first, size_t count, size_t step = 2) {
  for (size_t i = 0; i < count; ++i) SwapU16At(p, first + i * step);
}
void U32Run(uint8_t* p, size_t first, size_t count, size_t step = 4) {
  for (size_t i = 0; i < count; ++i) SwapU32At(p, first + i * step);
}

}  // namespace

void SwapVersion(uint8_t* b) { U16Run(b, 0, 3); }

void SwapDeviceList(uint8_t* b) { U16Run(b, 0, 64); }

void SwapPhysicalChannels(uint8_t* b) {
  // The analog part (10 x 32 from 0) stays; each discrete record (10 x 120 from 320)
  // has four 16-bit fields after its 36 channel bytes.
  for (size_t r = 0; r < 10; ++r) U16Run(b, 320 + r * 120 + 36, 4);
}

void SwapChecksums(uint8_t* b) { U16Run(b, 0, 6); }

void SwapConfiguration(uint8_t* a) {
  for (size_t r = 0; r < 64; ++r) {  // analog parameter alarm limits
    const size_t o = 564 + r * 24;
    U32Run(a, o, 5);
    U16Run(a, o + 20, 2);
  }
  SwapU32At(a, 2104);  // the two daily range floats
  SwapU32At(a, 2108);
  for (size_t r = 0; r < 24; ++r) {  // regulator settings
    const size_t o = 2124 + r * 76;
    U16Run(a, o, 10);
    U32Run(a, o + 20, 12);
    U16Run(a, o + 68, 4);
  }
  for (size_t r = 0; r < 27; ++r) {  // actuator settings
    const size_t o = 3948 + r * 20;
    U32Run(a, o, 4);
    U16Run(a, o + 16, 2);
  }
  U32Run(a, 4488, 49);  // system flags and ratio tables
  U16Run(a, 4684, 4);   // base constants and the word after them
  U32Run(a, 4692, 98);  // two floats and the current scale table
  for (size_t r = 0; r < 16; ++r) SwapU32At(a, 5084 + r * 8 + 4);  // pulse channels
  for (size_t r = 0; r < 12; ++r) {  // pump group settings
    const size_t o = 5260 + r * 84;
    SwapU16At(a, o);
    U32Run(a, o + 8, 4);
    U16Run(a, o + 24, 8);
    U32Run(a, o + 40, 10);
    U16Run(a, o + 80, 2);
  }
  U32Run(a, 6956, 7);   // set-point floats and what follows
  U16Run(a, 6988, 10);  // module anti-bounce times
}

void SwapConstFlash(uint8_t* a, int to_host) {
  for (size_t r = 0; r < 64; ++r) {  // analog parameters
    const size_t o = r * 48;
    SwapU32At(a, o + 16);
    SwapU16At(a, o + 20);
    uint32_t flags = 0;
    if (to_host) {
      SwapU32At(a, o + 24);
      std::memcpy(&flags, a + o + 24, 4);
    } else {
      std::memcpy(&flags, a + o + 24, 4);
      SwapU32At(a, o + 24);
    }
    const unsigned kind = flags & 7u;
    if (kind <= 2) U32Run(a, o + 28, 2);
    else if (kind == 3) U32Run(a, o + 28, 5);
  }
  for (size_t r = 0; r < 3; ++r) SwapU16At(a, 3072 + r * 20 + 16);  // deltas
  for (size_t r = 0; r < 24; ++r) U32Run(a, 3132 + r * 36, 7);      // regulator configuration
  for (size_t r = 0; r < 27; ++r) U32Run(a, 3996 + r * 36, 7);      // actuator configuration
  for (size_t r = 0; r < 12; ++r) U32Run(a, 4968 + r * 28, 7);      // pumps
  for (size_t r = 0; r < 2; ++r) SwapU32At(a, 5304 + r * 12);       // alarms
  for (size_t r = 0; r < 40; ++r) {                                 // two-position sensors
    const size_t o = 5328 + r * 20;
    U32Run(a, o, 2);
    U16Run(a, o + 16, 2);
  }
  for (size_t r = 0; r < 12; ++r) U32Run(a, 6128 + r * 16 + 8, 2);  // pump group descriptors
}

void SwapArchiveInfo(uint8_t* b) {
  for (size_t t = 0; t < 5; ++t) U16Run(b, 8 * t, 3);
  SwapU16At(b, 42);
  SwapU16At(b, 44);
  U16Run(b, 56, 10, 12);
}

void SwapValueType(uint8_t* b) {
  SwapU16At(b, 0);
  SwapU16At(b, 4);
}

void SwapWorkRecord(uint8_t* b) {
  U32Run(b, 8, 64);
  SwapU16At(b, 636);
  SwapU16At(b, 638);
  U32Run(b, 724, 24);
  for (size_t r = 0; r < 10; ++r) U16Run(b, 820 + r * 84 + 12, 36);
}

void SwapFirstValuesBytes(uint8_t* half) { U32Run(half, 0, 56); }

void SwapCommand(uint8_t* b) {
  SwapU16At(b, 0);
  SwapU16At(b, 2);
  SwapU16At(b, 8);
  SwapU16At(b, 10);
}

void SwapWorkRecordWords(uint8_t* b) {
  for (size_t i = 0; i < 64; ++i) SwapW32At(b, 8 + 4 * i);
  for (size_t i = 0; i < 12; ++i) SwapW64At(b, 724 + 8 * i);
}

void SwapFirstValuesWords(uint8_t* half) {
  for (size_t i = 0; i < 56; ++i) SwapW32At(half, 4 * i);
}

void SwapComSettings(uint8_t* b) {
  SwapU16At(b, 0);
  SwapU16At(b, 6);
}

void SwapKadmStateWord(uint8_t* b) {
  SwapU16At(b, 0);
  SwapU16At(b, 2);
}

void SwapKadmFilters(uint8_t* b) { U16Run(b, 0, 6); }
