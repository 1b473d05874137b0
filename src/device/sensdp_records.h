#pragma once
// Two-position sensor records of the configuration image: the 20-byte record, its names,
// clearing, counting and validation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/config_image.h"
#include "device/record_bits.h"
#include "common/helpers.h"

namespace platform {
class Window;
}

constexpr size_t kSensDpOffset = 14084;
constexpr size_t kSensDpUseBitsOffset = 2274;
constexpr size_t kSensDpCountByte = 8019;
constexpr uint32_t kSensDpDesignationNone = 23;

#pragma pack(push, 1)
struct SensDpRecord {
  uint32_t w[2];
  char name[8];
  uint16_t filter_time;      // tenths of a second
  uint16_t antibounce_time;  // milliseconds
};
#pragma pack(pop)

static_assert(sizeof(SensDpRecord) == 20);
static_assert(offsetof(SensDpRecord, name) == 8);
static_assert(offsetof(SensDpRecord, filter_time) == 16);
static_assert(offsetof(SensDpRecord, antibounce_time) == 18);
static_assert(offsetof(ConfigImage, constFlash.sensDp) == kSensDpOffset);
static_assert(offsetof(ConfigImage, config.useBitmap.sensDp) == kSensDpUseBitsOffset);
static_assert(offsetof(ConfigImage, config.counts.sensDp) == kSensDpCountByte);
static_assert(sizeof(ConstFlashArea::sensDp[0]) == sizeof(SensDpRecord));
static_assert(kSensDpOffset + kSensDpSlots * sizeof(SensDpRecord) == 14884);

namespace sensdp {
constexpr BitField Module{0, 0, 4};
constexpr BitField Input{0, 4, 6};
constexpr BitField Ordinal{0, 10, 7};
constexpr BitField Link{0, 17, 6};
constexpr BitField Designation{0, 23, 7};
constexpr BitField Reaction{0, 30, 2};
constexpr BitField ContactType{1, 0, 1};
constexpr BitField OffInSummer{1, 1, 1};
constexpr BitField OffInWinter{1, 2, 1};
constexpr BitField Use{1, 3, 2};
}  // namespace sensdp

// "Использ." of a sensor whose link names a regulator or a pump group.
enum : uint32_t { kSensDpUseRegulator = 0, kSensDpUsePumpGroup = 1, kSensDpUseNone = 2 };

inline constexpr std::array<std::string_view, 23> SensDpDesignations = {
    "Пуск",  "Стоп",  "Нгз",     "Рдеав", "Нав",  "Нан",  "Нпв",  "Нпн",
    "CH4п",  "CH4а",  "CO2п",    "CO2а",  "Пожар", "Дверь", "Зим/Лет", "ДП#1",
    "ДП#2",  "ДП#3",  "ДП#4",    "ДП#5",  "ДП#6", "ДП#7", "ДП#8"};

SensDpRecord* SensDpAt(uint8_t* image, int n);
const SensDpRecord* SensDpAt(const uint8_t* image, int n);

bool IsSensDpUsed(const uint8_t* image, int n);
int CountFreeSensDp(const uint8_t* image);
int FirstFreeSensDp(const uint8_t* image);
int CountUsedSensDp(const uint8_t* image);
int CountSensDpOfKind(const uint8_t* image, int designation);
// Rows "1" .. "<used sensors>", value = row index.
ComboRows FillSensDpNumberCombo(const uint8_t* image);

void ClearSensDp(uint8_t* image, int n);
std::string GetSensDpName(const uint8_t* image, int n);

// With owner: the first problem is shown and the result is 0. Without: nothing is shown,
// the ordinal tests are passed over, repairs are made, the result is 1.
int ValidateSensDps(uint8_t* image, platform::Window* owner);
int ValidateSensDp(uint8_t* image, int n, platform::Window* owner);
