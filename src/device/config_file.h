#pragma once
// The configuration file: a 1,024-byte header followed by the configuration image byte
// for byte, 16,100 bytes in all, little-endian. Also the open and save commands with
// their remembered folders and the backup copy in the service folder.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "device/config_image.h"
#include "platform/system.h"

namespace platform {
class Window;
}
class IConfigImageHost;

constexpr size_t kConfigFileImageSize = 15076;
constexpr size_t kConfigFileHeaderSize = 1024;
constexpr size_t kConfigFileSize = kConfigFileHeaderSize + kConfigFileImageSize;  // 16,100
constexpr uint32_t kRm740DeviceType = 32;
constexpr uint32_t kConfigFileVersion = 0x00010000;  // bytes 00 00 01 00

inline constexpr char kConfigFileExtension[] = "rm740glvbin";
inline constexpr char kRm740DeviceName[] = "РМ-740(ГЛВ)";
inline constexpr char kBackupFileName[] = "RM740.bak";
inline constexpr char kFileSettingsSection[] = "Settings\\File";
inline constexpr char kOpenPathValue[] = "OpenPath";
inline constexpr char kSavePathValue[] = "SavePath";

static_assert(std::endian::native == std::endian::little, "the file is little-endian");

#pragma pack(push, 1)
struct ConfigFileHeader {
  uint32_t device_type = 0;
  // Local time of saving as a Windows SYSTEMTIME: year, month, day of week (0 = Sunday),
  // day, hour, minute, second, millisecond.
  uint16_t saved_at[8] = {};
  uint32_t version = 0;
  uint8_t reserved[1000] = {};
};
#pragma pack(pop)
static_assert(sizeof(ConfigFileHeader) == kConfigFileHeaderSize);

// A header of zeros naming the device type.
ConfigFileHeader MakeConfigFileHeader(uint32_t device_type);
// Keeps the device type; sets the time, the format version and zeroes the rest.
void StampConfigFileHeader(ConfigFileHeader& header, const platform::LocalTime& now);

// Writes the stamped header and the image. The file is written under a temporary name in
// the same folder and renamed over the old one only when every byte reached it, so a
// failure never destroys an existing file. Failures are shown ("Ошибка") and give false.
bool WriteConfigFile(const std::string& path, ConfigFileHeader& header, const uint8_t* image);

// Reads header and image. A missing file or folder gives false silently; any other
// failure, a file shorter than 16,100 bytes or one of another device type is shown
// ("Ошибка") and gives false. On false header and image are untouched.
bool ReadConfigFile(const std::string& path, ConfigFileHeader& header, uint8_t* image);

// The path with every occurrence of the extension (with its point) removed from the
// file-name part and the extension appended; a path without a folder part is returned
// unchanged.
std::string ReplaceConfigFileExtension(const std::string& path, const std::string& extension);

// Save dialog, then WriteConfigFile; remembers the folder as "SavePath".
bool SaveConfigFile(const uint8_t* image);
// Open dialog, then ReadConfigFile into a scratch image; on success the packed scratch
// image replaces the image between the host's page notifications. Remembers the folder
// as "OpenPath".
bool OpenConfigFile(uint8_t* image, IConfigImageHost& host);
// Writes service_folder/RM740.bak; false without an owner window.
bool SaveBackup(const uint8_t* image, platform::Window* owner, const std::string& service_folder);
