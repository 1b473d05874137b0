/*
 * Checks the in-place converters that turn blocks exchanged with the device between the device's
 * byte order and the host's. A test fills a buffer, keeps a copy, runs a converter and compares
 * the two, either byte range by byte range with small predicates or as a whole against a result
 * built from a list of units. The offsets are written as plain numbers, so together they describe
 * the layout of each block. The expected values assume a little-endian host.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <tuple>
#include <vector>

#include "device/byte_order.h"

namespace {

// Since 7 is odd, the values repeat only after 256 bytes (1, 8, 15, 22, ...), so the bytes inside
// one unit always differ and a swap that did not happen is noticed.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
  return v;
}

// The range is half-open and uses the same offsets in both buffers: from 22 to 24 checks bytes 22
// and 23. The end must not pass the size of either buffer.
bool Unchanged(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t from, size_t to) {
  return std::equal(a.begin() + from, a.begin() + to, b.begin() + from);
}
// The test data must have two different bytes at this offset: equal bytes would count as swapped
// and as unchanged at once.
bool U16Swapped(const std::vector<uint8_t>& orig, const std::vector<uint8_t>& now, size_t o) {
  return now[o] == orig[o + 1] && now[o + 1] == orig[o];
}
bool U32Reversed(const std::vector<uint8_t>& orig, const std::vector<uint8_t>& now, size_t o) {
  return now[o] == orig[o + 3] && now[o + 1] == orig[o + 2] && now[o + 2] == orig[o + 1] &&
         now[o + 3] == orig[o];
}

TEST(ReverseHelpers, OddMiddleStays) {
  uint8_t b[5] = {1, 2, 3, 4, 5};
  ReverseBytes(b, 5);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 5), (std::vector<uint8_t>{5, 4, 3, 2, 1}));
  uint8_t w[6] = {1, 2, 3, 4, 5, 6};
  // The count is in 16-bit words, not bytes: 3 covers all six bytes. The words change places while
  // the two bytes inside each keep their order, and the middle word 3, 4 stays.
  ReverseWords(w, 3);
  EXPECT_EQ(std::vector<uint8_t>(w, w + 6), (std::vector<uint8_t>{5, 6, 3, 4, 1, 2}));
  uint8_t one[2] = {9, 8};
  ReverseWords(one, 1);
  EXPECT_EQ(one[0], 9);
  // A length of zero must leave the buffer alone, just as a single word has nothing to change
  // places with.
  ReverseBytes(one, 0);
  EXPECT_EQ(one[0], 9);
}

TEST(ByteOrder, BigEndianChecksumWordZero) {
  // As received from a big-endian device: high byte first.
  std::vector<uint8_t> c = {0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0xCD};
  // Bytes 12 34 become 34 12, which a little-endian host reads as 0x1234. The last word, at offset
  // 10, shows that all six words of the 12-byte block are reached.
  SwapChecksums(c.data());
  uint16_t w0, w5;
  std::memcpy(&w0, c.data(), 2);
  std::memcpy(&w5, c.data() + 10, 2);
  EXPECT_EQ(w0, 0x1234);
  EXPECT_EQ(w5, 0xABCD);
}

TEST(ByteOrder, WordOrderFloatArrivesInProgramOrder) {
  std::vector<uint8_t> rec(byte_order::kWorkRecordSize, 0);
  // Stored as C D A B with word-order flag 1 and little-endian bytes.
  const uint8_t stored[4] = {0xC, 0xD, 0xA, 0xB};
  std::memcpy(rec.data() + 8, stored, 4);
  // Only the two 16-bit words of the value trade places; the bytes within each word are already in
  // host order. Reversing all four bytes would give B A D C instead.
  SwapWorkRecordWords(rec.data());
  EXPECT_EQ(rec[8], 0xA);
  EXPECT_EQ(rec[9], 0xB);
  EXPECT_EQ(rec[10], 0xC);
  EXPECT_EQ(rec[11], 0xD);
  // 64-bit values at 724: four words in reverse order.
  std::vector<uint8_t> r2(byte_order::kWorkRecordSize, 0);
  const uint8_t w64[8] = {7, 8, 5, 6, 3, 4, 1, 2};
  // Offset 724 needs a different rule from the values at 8: the four words are reversed as one
  // group. Treating the eight bytes as two 32-bit values would give 5 6 7 8 1 2 3 4.
  std::memcpy(r2.data() + 724, w64, 8);
  SwapWorkRecordWords(r2.data());
  EXPECT_EQ(std::vector<uint8_t>(r2.begin() + 724, r2.begin() + 732),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(ByteOrder, PhysicalChannelsTouchOnlyDiscreteWords) {
  auto orig = Pattern(byte_order::kPhysChannelsSize);
  auto b = orig;
  SwapPhysicalChannels(b.data());
  EXPECT_TRUE(Unchanged(orig, b, 0, 320 + 36));  // analog part and first channel bytes
  // Ten records of 120 bytes follow the first 320 bytes and end at 1520, the block size. In each,
  // only the four words at offsets 36 to 43 are converted.
  for (size_t r = 0; r < 10; ++r) {
    const size_t o = 320 + r * 120;
    EXPECT_TRUE(Unchanged(orig, b, o, o + 36)) << r;
    for (size_t k = 0; k < 4; ++k) EXPECT_TRUE(U16Swapped(orig, b, o + 36 + 2 * k)) << r;
    EXPECT_TRUE(Unchanged(orig, b, o + 44, o + 120)) << r;
  }
}

TEST(ByteOrder, ConstFlashAnalogKinds) {
  // converted_to is the offset just past the last converted byte of the record. The kind decides
  // it: 36 means two 32-bit values after the flags word, 48 means five, and 28 means none.
  struct Case { uint32_t kind; size_t converted_to; } cases[] = {
      {0, 36}, {2, 36}, {3, 48}, {5, 28}, {7, 28}};
  for (auto c : cases) {
    std::vector<uint8_t> area(byte_order::kConstFlashSize, 0);
    for (size_t i = 0; i < 48; ++i) area[i] = static_cast<uint8_t>(0x40 + i);
    // The flags word as a big-endian device sends it.
    area[24] = 0; area[25] = 0; area[26] = 0; area[27] = static_cast<uint8_t>(0x10 | c.kind);
    const auto orig = area;
    // With 1 the kind is taken after the flags word is converted. Taken earlier, it would come
    // from byte 24, which is 0 here, and kinds 3, 5 and 7 would be handled like kind 0.
    SwapConstFlash(area.data(), 1);
    EXPECT_TRUE(Unchanged(orig, area, 0, 16)) << c.kind;
    EXPECT_TRUE(U32Reversed(orig, area, 16)) << c.kind;
    EXPECT_TRUE(U16Swapped(orig, area, 20)) << c.kind;
    EXPECT_TRUE(Unchanged(orig, area, 22, 24)) << c.kind;
    EXPECT_TRUE(U32Reversed(orig, area, 24)) << c.kind;
    for (size_t o = 28; o < c.converted_to; o += 4) EXPECT_TRUE(U32Reversed(orig, area, o)) << c.kind << " " << o;
    EXPECT_TRUE(Unchanged(orig, area, c.converted_to, 48)) << c.kind;
    // Before writing the kind is read first: the round trip restores the device's bytes.
    SwapConstFlash(area.data(), 0);
    EXPECT_EQ(area, orig) << c.kind;
  }
}

// Spot checks at the edges of each table, where a wrong record count or size shows first. For
// example, 64 records of 24 bytes from 564 end at 2100, so the last word is at 564 + 63 * 24 + 22
// = 2098.
TEST(ByteOrder, ConfigurationAreaMap) {
  auto orig = Pattern(byte_order::kConfigAreaSize);
  auto a = orig;
  SwapConfiguration(a.data());
  EXPECT_TRUE(Unchanged(orig, a, 0, 564));        // first bytes, bitmap, requisites
  EXPECT_TRUE(U32Reversed(orig, a, 564));         // first alarm limit
  EXPECT_TRUE(U16Swapped(orig, a, 564 + 22));
  EXPECT_TRUE(U16Swapped(orig, a, 564 + 63 * 24 + 22));
  EXPECT_TRUE(Unchanged(orig, a, 2100, 2104));    // hour bytes
  EXPECT_TRUE(U32Reversed(orig, a, 2108));
  EXPECT_TRUE(Unchanged(orig, a, 2112, 2124));
  EXPECT_TRUE(U16Swapped(orig, a, 2124 + 18));
  EXPECT_TRUE(U32Reversed(orig, a, 2124 + 64));
  EXPECT_TRUE(U16Swapped(orig, a, 2124 + 23 * 76 + 74));
  EXPECT_TRUE(U16Swapped(orig, a, 3948 + 26 * 20 + 18));
  EXPECT_TRUE(U32Reversed(orig, a, 4680));
  EXPECT_TRUE(U16Swapped(orig, a, 4690));
  EXPECT_TRUE(U32Reversed(orig, a, 5080));
  EXPECT_TRUE(Unchanged(orig, a, 5084, 5088));    // pulse entry: only the word at 4
  EXPECT_TRUE(U32Reversed(orig, a, 5088));
  EXPECT_TRUE(Unchanged(orig, a, 5212, 5260));    // channel sensor table
  EXPECT_TRUE(U16Swapped(orig, a, 5260));
  EXPECT_TRUE(Unchanged(orig, a, 5262, 5268));
  // The last word of the last of twelve 84-byte records, at 6266; the unchanged bytes checked next
  // begin right behind it at 6268.
  EXPECT_TRUE(U16Swapped(orig, a, 5260 + 11 * 84 + 82));
  EXPECT_TRUE(Unchanged(orig, a, 6268, 6956));    // counts and week schedule
  EXPECT_TRUE(U32Reversed(orig, a, 6980));
  EXPECT_TRUE(Unchanged(orig, a, 6984, 6988));
  EXPECT_TRUE(U16Swapped(orig, a, 7006));
}

// Every byte converter is its own inverse and stays inside its block.
TEST(ByteOrder, ConvertersAreInvolutionsWithinTheirBlocks) {
  // SwapConstFlash is not in this table because it takes a direction argument, and it is undone by
  // a call with the other direction rather than by the same call.
  struct Case { const char* name; size_t size; std::function<void(uint8_t*)> fn; } cases[] = {
      {"version", byte_order::kVersionSize, SwapVersion},
      {"devices", byte_order::kDeviceListSize, SwapDeviceList},
      {"channels", byte_order::kPhysChannelsSize, SwapPhysicalChannels},
      {"checksums", byte_order::kChecksumsSize, SwapChecksums},
      {"config", byte_order::kConfigAreaSize, SwapConfiguration},
      {"archive", byte_order::kArchiveInfoSize, SwapArchiveInfo},
      {"valuetype", 8, SwapValueType},
      {"work", byte_order::kWorkRecordSize, SwapWorkRecord},
      {"work words", byte_order::kWorkRecordSize, SwapWorkRecordWords},
      {"first", byte_order::kFirstValuesHalf, SwapFirstValuesBytes},
      {"first words", byte_order::kFirstValuesHalf, SwapFirstValuesWords},
      {"command", 12, SwapCommand},
      {"com", 8, SwapComSettings},
      {"state", 4, SwapKadmStateWord},
      {"filters", 12, SwapKadmFilters},
  };
  for (auto& c : cases) {
    // Eight extra bytes on each side act as guards, so a converter that writes just before or
    // after its block changes one of them.
    auto buf = Pattern(c.size + 16);
    const auto orig = buf;
    c.fn(buf.data() + 8);
    EXPECT_TRUE(Unchanged(orig, buf, 0, 8)) << c.name;
    EXPECT_TRUE(Unchanged(orig, buf, c.size + 8, c.size + 16)) << c.name;
    // A converter that does nothing would also restore its input after two calls, so the first
    // call has to change something.
    EXPECT_NE(buf, orig) << c.name;
    c.fn(buf.data() + 8);
    EXPECT_EQ(buf, orig) << c.name;
  }
}

TEST(ByteOrder, ArchiveInfoAndWorkRecordUnits) {
  auto orig = Pattern(byte_order::kArchiveInfoSize);
  auto b = orig;
  SwapArchiveInfo(b.data());
  EXPECT_TRUE(U16Swapped(orig, b, 36));
  EXPECT_TRUE(Unchanged(orig, b, 38, 42));
  EXPECT_TRUE(U16Swapped(orig, b, 44));
  EXPECT_TRUE(Unchanged(orig, b, 46, 56));
  EXPECT_TRUE(U16Swapped(orig, b, 56 + 12 * 9));
  EXPECT_TRUE(Unchanged(orig, b, 58, 68));
  auto wo = Pattern(byte_order::kWorkRecordSize);
  auto w = wo;
  SwapWorkRecord(w.data());
  EXPECT_TRUE(Unchanged(wo, w, 0, 8));
  // The last of 64 values, at 260; the next four bytes already belong to the stretch from 264 that
  // stays as it is.
  EXPECT_TRUE(U32Reversed(wo, w, 8 + 4 * 63));
  EXPECT_TRUE(Unchanged(wo, w, 264, 636));
  EXPECT_TRUE(U16Swapped(wo, w, 638));
  EXPECT_TRUE(U32Reversed(wo, w, 724 + 4 * 23));
  EXPECT_TRUE(Unchanged(wo, w, 820, 832));
  EXPECT_TRUE(U16Swapped(wo, w, 820 + 9 * 84 + 12 + 70));
  EXPECT_TRUE(Unchanged(wo, w, 1660, 5120));
}


// Every converter against the unit map of its block, written out independently: each
// listed unit is reversed, every other byte of the block stays.
struct Unit {
  // U16 and U32 reverse the bytes of a 2-byte or 4-byte value. W32 and W64 reverse the order of
  // the 16-bit words in a 4-byte or 8-byte value and keep the bytes inside each word.
  enum Kind { U16, U32, W32, W64 } kind;
  size_t at;
};
using Units = std::vector<Unit>;

// The step is the distance between the starts of two units, so a step wider than the unit leaves
// bytes untouched between them: U16 with first 0, count 2, step 4 gives offsets 0 and 4.
void AddRun(Units& u, Unit::Kind k, size_t first, size_t count, size_t step) {
  for (size_t i = 0; i < count; ++i) u.push_back({k, first + i * step});
}

// The buffer is taken by value, so the caller's data stays available for comparison. Units must
// not overlap or repeat: each swap undoes itself, so a unit listed twice would cancel out.
std::vector<uint8_t> Expected(std::vector<uint8_t> b, const Units& units) {
  for (const Unit& u : units) {
    uint8_t* p = b.data() + u.at;
    switch (u.kind) {
      case Unit::U16: std::swap(p[0], p[1]); break;
      case Unit::U32: std::swap(p[0], p[3]); std::swap(p[1], p[2]); break;
      case Unit::W32: for (int i = 0; i < 2; ++i) std::swap(p[i], p[2 + i]); break;
      // Words 0 and 3 trade places, then words 1 and 2, one byte of each word per pass: 7 8 5 6 3
      // 4 1 2 becomes 1 2 3 4 5 6 7 8.
      case Unit::W64:
        for (int i = 0; i < 2; ++i) {
          std::swap(p[i], p[6 + i]);
          std::swap(p[2 + i], p[4 + i]);
        }
        break;
    }
  }
  return b;
}

// Gaps between the runs are part of the map: bytes that no run covers, such as 0 to 563 or 2100 to
// 2103, are expected to stay.
Units ConfigurationUnits() {
  Units u;
  for (size_t r = 0; r < 64; ++r) {
    AddRun(u, Unit::U32, 564 + 24 * r, 5, 4);
    AddRun(u, Unit::U16, 564 + 24 * r + 20, 2, 2);
  }
  AddRun(u, Unit::U32, 2104, 2, 4);
  // The three runs fill the 76-byte record without a gap: 20 bytes of words, 48 of 32-bit values
  // and 8 of words. The 24 records end at 3948, where the next table starts.
  for (size_t r = 0; r < 24; ++r) {
    const size_t o = 2124 + 76 * r;
    AddRun(u, Unit::U16, o, 10, 2);
    AddRun(u, Unit::U32, o + 20, 12, 4);
    AddRun(u, Unit::U16, o + 68, 4, 2);
  }
  for (size_t r = 0; r < 27; ++r) {
    AddRun(u, Unit::U32, 3948 + 20 * r, 4, 4);
    AddRun(u, Unit::U16, 3948 + 20 * r + 16, 2, 2);
  }
  AddRun(u, Unit::U32, 4488, 49, 4);
  AddRun(u, Unit::U16, 4684, 4, 2);
  AddRun(u, Unit::U32, 4692, 98, 4);
  // Sixteen entries of 8 bytes, of which only the second half is converted: offsets 5088, 5096 and
  // so on up to 5208.
  AddRun(u, Unit::U32, 5084 + 4, 16, 8);
  for (size_t r = 0; r < 12; ++r) {
    const size_t o = 5260 + 84 * r;
    AddRun(u, Unit::U16, o, 1, 2);
    AddRun(u, Unit::U32, o + 8, 4, 4);
    AddRun(u, Unit::U16, o + 24, 8, 2);
    AddRun(u, Unit::U32, o + 40, 10, 4);
    AddRun(u, Unit::U16, o + 80, 2, 2);
  }
  AddRun(u, Unit::U32, 6956, 7, 4);
  AddRun(u, Unit::U16, 6988, 10, 2);
  return u;
}

// The analog record r has the measurement kind r % 8 in its flags word.
Units ConstFlashUnits() {
  Units u;
  for (size_t r = 0; r < 64; ++r) {
    const size_t o = 48 * r;
    AddRun(u, Unit::U32, o + 16, 1, 4);
    AddRun(u, Unit::U16, o + 20, 1, 2);
    AddRun(u, Unit::U32, o + 24, 1, 4);
    const size_t kind = r % 8;
    // Kinds 4 to 7 add no run, so the bytes of their records after the flags word must stay as
    // they are.
    if (kind <= 2) AddRun(u, Unit::U32, o + 28, 2, 4);
    if (kind == 3) AddRun(u, Unit::U32, o + 28, 5, 4);
  }
  // One word in each of three 20-byte records: offsets 3088, 3108 and 3128.
  AddRun(u, Unit::U16, 3072 + 16, 3, 20);
  // Seven values cover 28 of the 36 bytes in a record; the last 8 stay.
  for (size_t r = 0; r < 24; ++r) AddRun(u, Unit::U32, 3132 + 36 * r, 7, 4);
  for (size_t r = 0; r < 27; ++r) AddRun(u, Unit::U32, 3996 + 36 * r, 7, 4);
  for (size_t r = 0; r < 12; ++r) AddRun(u, Unit::U32, 4968 + 28 * r, 7, 4);
  AddRun(u, Unit::U32, 5304, 2, 12);
  for (size_t r = 0; r < 40; ++r) {
    AddRun(u, Unit::U32, 5328 + 20 * r, 2, 4);
    AddRun(u, Unit::U16, 5328 + 20 * r + 16, 2, 2);
  }
  for (size_t r = 0; r < 12; ++r) AddRun(u, Unit::U32, 6128 + 16 * r + 8, 2, 4);
  return u;
}

TEST(ByteOrder, EveryConverterFollowsItsUnitMap) {
  auto units = [](std::initializer_list<std::tuple<Unit::Kind, size_t, size_t, size_t>> runs) {
    Units u;
    for (auto [k, first, count, step] : runs) AddRun(u, k, first, count, step);
    return u;
  };
  Units archive = units({{Unit::U16, 42, 2, 2}, {Unit::U16, 56, 10, 12}});
  // Each of the five 8-byte groups converts three words and leaves its last two bytes.
  for (size_t t = 0; t < 5; ++t) AddRun(archive, Unit::U16, 8 * t, 3, 2);
  Units work = units({{Unit::U32, 8, 64, 4}, {Unit::U16, 636, 2, 2}, {Unit::U32, 724, 24, 4}});
  for (size_t r = 0; r < 10; ++r) AddRun(work, Unit::U16, 820 + 84 * r + 12, 36, 2);
  Units channels;
  for (size_t r = 0; r < 10; ++r) AddRun(channels, Unit::U16, 320 + 120 * r + 36, 4, 2);

  // The sizes are literal numbers, so this table does not follow the constants in the header if
  // one of them changes.
  struct Case {
    const char* name;
    size_t size;
    std::function<void(uint8_t*)> fn;
    Units units;
  } cases[] = {
      {"version", 56, SwapVersion, units({{Unit::U16, 0, 3, 2}})},
      {"device list", 128, SwapDeviceList, units({{Unit::U16, 0, 64, 2}})},
      {"physical channels", 1520, SwapPhysicalChannels, channels},
      {"checksums", 12, SwapChecksums, units({{Unit::U16, 0, 6, 2}})},
      {"configuration", 7008, SwapConfiguration, ConfigurationUnits()},
      {"archive info", 172, SwapArchiveInfo, archive},
      {"value type", 8, SwapValueType, units({{Unit::U16, 0, 2, 4}})},
      {"work record", 5120, SwapWorkRecord, work},
      {"work record words", 5120, SwapWorkRecordWords, units({{Unit::W32, 8, 64, 4}, {Unit::W64, 724, 12, 8}})},
      {"first values", 224, SwapFirstValuesBytes, units({{Unit::U32, 0, 56, 4}})},
      {"first values words", 224, SwapFirstValuesWords, units({{Unit::W32, 0, 56, 4}})},
      {"master command", 12, SwapCommand, units({{Unit::U16, 0, 2, 2}, {Unit::U16, 8, 2, 2}})},
      {"module serial settings", 8, SwapComSettings, units({{Unit::U16, 0, 1, 2}, {Unit::U16, 6, 1, 2}})},
      {"module state word", 4, SwapKadmStateWord, units({{Unit::U16, 0, 2, 2}})},
      {"module filters", 12, SwapKadmFilters, units({{Unit::U16, 0, 6, 2}})},
  };
  for (const auto& c : cases) {
    const auto orig = Pattern(c.size);
    auto b = orig;
    c.fn(b.data());
    EXPECT_EQ(b, Expected(orig, c.units)) << c.name;
  }

  // The const-flash area, before writing (the kind read first) and after reading (the
  // kind read after its word is converted).
  auto host = Pattern(6320);
  for (size_t r = 0; r < 64; ++r) {
    // 0x28 has its low three bits clear, so the kind is exactly r % 8 and all eight kinds occur,
    // each in eight records.
    host[48 * r + 24] = static_cast<uint8_t>(0x28 | (r % 8));
    host[48 * r + 27] = 0x05;  // a high byte whose low bits would give kind 5
  }
  const auto device = Expected(host, ConstFlashUnits());
  auto b = host;
  // With 0 the kind must be read before the flags word is turned round. Read afterwards, byte 24
  // would hold 0x05, and records of kinds 0 to 3 would lose their converted values.
  SwapConstFlash(b.data(), 0);
  EXPECT_EQ(b, device);
  SwapConstFlash(b.data(), 1);
  EXPECT_EQ(b, host);
}

}  // namespace
