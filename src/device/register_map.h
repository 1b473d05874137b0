#pragma once
// The register spaces of the controller and of a KADM module: register n is bytes 2n and
// 2n + 1 of the image; each operation moves one fixed block.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Two's complement of the 16-bit sum of the bytes.
uint16_t NegatedByteSum(const uint8_t* data, size_t size);

#pragma pack(push, 1)
struct VersionBlock {
  uint16_t device_type;       // 32 controller; 24, 25, 27, 28, 34 modules
  uint16_t software_version;  // high byte major, low byte minor
  uint16_t hardware_version;
  uint8_t byte_order;         // non-zero little-endian
  uint8_t word_order;         // 1 low word first
  char text2[16];             // shown in parentheses after the versions
  char text1[16];             // shown first
  char unused[16];
};
static_assert(sizeof(VersionBlock) == 56);

struct AreaChecksums {
  uint16_t word[6];  // 0 device list, 1 physical channels, 2 configuration, 5 const flash
};
static_assert(sizeof(AreaChecksums) == 12);

struct KadmComSettings {
  uint16_t timeout_ms;
  uint8_t format;     // bits 0-1 data bits code (2 = 7, 3 = 8); bit 2 two stop bits
  uint8_t address;    // 1..247
  uint8_t baud_code;  // 1..10
  uint8_t protocol;   // 0 FREE, 1 ASCII, 2 RTU, 3 PPP
  uint16_t checksum;  // NegatedByteSum of bytes 0..5
};
static_assert(sizeof(KadmComSettings) == 8);
#pragma pack(pop)

namespace rm740 {
// Offsets of the controller's blocks in its register image.
constexpr size_t kImageSize = 30140;
constexpr size_t kVersion = 0, kVersionSize = 56;
constexpr size_t kExtDevices = 64, kExtDevicesSize = 128;
constexpr size_t kPhysChannels = 192, kPhysChannelsSize = 1520;
constexpr size_t kParolTable = 9596, kParolSize = 8, kParolLevels = 12;
constexpr size_t kChecksums = 9692, kChecksumsSize = 12;
constexpr size_t kConstFlash = 9744, kConstFlashSize = 6320;
constexpr size_t kConfigArea = 16064, kConfigAreaSize = 7008;
constexpr size_t kServiceCommand = 23072;
constexpr size_t kArchiveInfo = 23076, kArchiveInfoSize = 172;
constexpr size_t kArchiveSelection = 23248, kArchiveSelectionSize = 8;
constexpr size_t kWorkRecord = 23256, kWorkRecordSize = 5120;
constexpr size_t kBdChangeRecord = 28376, kAdminRecord = 28468, kTextRecordSize = 92;
constexpr size_t kFirstValues = 28588, kFirstValuesSize = 448;
constexpr size_t kMasterCommand = 29036, kMasterCommandSize = 12;
constexpr size_t kMechanismCommand = 29048, kMechanismCommandSize = 8;
constexpr size_t kTerminalScreen = 29056, kTerminalScreenSize = 1064;
constexpr size_t kTerminalKey = 30120;
constexpr size_t kAbstractParam = 30124, kAbstractParamSize = 16;
static_assert(kAbstractParam + kAbstractParamSize == kImageSize);

// Where the register blocks sit in the configuration image.
constexpr size_t kImageDeviceList = 100;
constexpr size_t kImagePhysChannels = 228;
constexpr size_t kImageConfigArea = 1748;
constexpr size_t kImageConstFlash = 8756;

constexpr uint16_t kDeviceType = 32;
}  // namespace rm740

namespace kadm {
constexpr size_t kImageSize = 6076;
constexpr size_t kVersion = 0;
constexpr size_t kComSettings = 56;
constexpr size_t kStartupCommand = 68;
constexpr size_t kState = 72, kStateSize = 4;
constexpr size_t kIdentifier = 764, kIdentifierSize = 16;
constexpr size_t kServiceCommand = 780;
constexpr size_t kFilters = 1600, kFiltersSize = 12;

bool IsModuleType(uint16_t type);     // 24, 25, 27, 28, 34
bool HasFilters(uint16_t type);       // 24, 27, 28, 34
}  // namespace kadm

// A register image: bytes with bounded block access.
template <size_t N>
struct RegisterImage {
  std::array<uint8_t, N> bytes{};
  uint8_t* at(size_t offset) { return bytes.data() + offset; }
  const uint8_t* at(size_t offset) const { return bytes.data() + offset; }
  static constexpr size_t size() { return N; }
};
using Rm740RegisterImage = RegisterImage<rm740::kImageSize>;
using KadmRegisterImage = RegisterImage<kadm::kImageSize>;
static_assert(sizeof(Rm740RegisterImage) == 30140);
static_assert(sizeof(KadmRegisterImage) == 6076);

// "little endian" / "big endian" followed by the word order.
std::string ByteOrderText(const VersionBlock& v);
// The version line of a controller: "%s АВ %d.%d ПВ %d.%d (%s) (%s)"; of a module the
// same followed by " ()". Texts are read within their 16-byte fields.
std::string ControllerVersionText(const VersionBlock& v);
std::string ModuleVersionText(const VersionBlock& v);

// The state word of a module described line by line; warnings lists the boxes to show
// (each a warning titled "Информация").
struct KadmStateReport {
  std::string text;
  std::vector<std::string> warnings;
};
KadmStateReport DescribeKadmState(uint32_t state);
