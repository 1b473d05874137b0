#pragma once
// Bit fields of the 32-bit little-endian words of an element record, and unaligned
// access to the other values of a record.
#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "records are little-endian in memory");

// A field of a record word: index into the record's member w[], lowest bit, width.
struct BitField {
  uint8_t word;
  uint8_t lo;
  uint8_t width;
};

constexpr uint32_t FieldMask(BitField f) {
  return (f.width >= 32 ? 0xFFFFFFFFu : ((1u << f.width) - 1u)) << f.lo;
}

inline uint32_t GetBits(uint32_t w, unsigned lo, unsigned width) {
  const uint32_t m = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
  return (w >> lo) & m;
}

inline uint32_t SetBits(uint32_t w, unsigned lo, unsigned width, uint32_t v) {
  const uint32_t m = (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << lo;
  return (w & ~m) | ((v << lo) & m);
}

// On any record with a member `uint32_t w[]` (records are packed, so their words are
// reached through the member, never through a pointer to it).
template <class Record>
uint32_t GetField(const Record& r, BitField f) {
  return GetBits(r.w[f.word], f.lo, f.width);
}
template <class Record>
void SetField(Record& r, BitField f, uint32_t v) {
  r.w[f.word] = SetBits(r.w[f.word], f.lo, f.width, v);
}

// Unaligned little-endian access at a byte offset.
inline uint16_t LoadU16(const void* p, size_t off) {
  uint16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + off, 2);
  return v;
}
inline void StoreU16(void* p, size_t off, uint16_t v) {
  std::memcpy(static_cast<uint8_t*>(p) + off, &v, 2);
}
inline uint32_t LoadU32(const void* p, size_t off) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + off, 4);
  return v;
}
inline void StoreU32(void* p, size_t off, uint32_t v) {
  std::memcpy(static_cast<uint8_t*>(p) + off, &v, 4);
}
inline float LoadF32(const void* p, size_t off) {
  float v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + off, 4);
  return v;
}
inline void StoreF32(void* p, size_t off, float v) {
  std::memcpy(static_cast<uint8_t*>(p) + off, &v, 4);
}
