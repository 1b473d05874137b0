// Loads arbitrary bytes as a configuration file and validates what loaded: loudly, silently
// and through the in-use checks. The first byte picks how the input is read:
//   0      the rest is the file as it stands (mostly short or of another device type);
//   1, 2   the rest is a list of (offset u16, value u8) patches on a well-formed file whose
//          image holds the defaults (1) or zeros (2), so that the validators see records.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "device/config_file.h"
#include "device/config_image.h"
#include "device/image_host.h"
#include "device/validation.h"
#include "platform/window.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace {

class FuzzWindow : public platform::Window {
 public:
  intptr_t OnMessage(uint32_t, uintptr_t, intptr_t) override { return 0; }
};

std::vector<uint8_t> BuildFile(const uint8_t* data, size_t size) {
  if (size == 0) return {};
  const uint8_t mode = data[0] % 3;
  ++data, --size;
  if (mode == 0) return std::vector<uint8_t>(data, data + size);
  std::vector<uint8_t> file(kConfigFileSize, 0);
  file[0] = static_cast<uint8_t>(kRm740DeviceType);
  if (mode == 1) InitImage(file.data() + kConfigFileHeaderSize);
  for (size_t i = 0; i + 3 <= size; i += 3) {
    const size_t at = (size_t(data[i]) | size_t(data[i + 1]) << 8) % kConfigImageSize;
    file[kConfigFileHeaderSize + at] = data[i + 2];
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testing_support::TempDir dir;
  static testing_support::MessageRecorder boxes;
  static FuzzWindow window;
  static const std::string path = dir.File("input.rm740glvbin");
  boxes.Clear();

  const std::vector<uint8_t> file = BuildFile(data, size);
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }

  std::vector<uint8_t> image(kConfigImageSize);
  InitImage(image.data());
  const std::vector<uint8_t> before = image;
  ConfigFileHeader header;
  if (!ReadConfigFile(path, header, image.data())) {
    if (image != before) __builtin_trap();  // a refused file must change nothing
    return 0;
  }
  if (std::memcmp(image.data(), file.data() + kConfigFileHeaderSize, kConfigImageSize) != 0)
    __builtin_trap();

  PackImage(image.data());
  std::vector<uint8_t> silent = image;
  ValidateConfiguration(silent.data(), nullptr);
  if (size > 1 && data[1] & 1) ValidateConfiguration(image.data(), &window);
  // The in-use checks on modules and channels taken from the input, inside and outside
  // their ranges, with and without a role filter.
  const int filter = size > 1 ? int(data[1] % 5) - 1 : -1;
  for (size_t i = 2; i + 1 < size && i < 40; i += 2) {
    const int module = data[i] % 12 - 1, channel = data[i + 1] % 40 - 1;
    const int io = data[i] & 0x80 ? kIoOutput : kIoInput;
    CheckIoInUse(silent.data(), module, channel, &window, io, filter);
    CheckChannelInUse(silent.data(), module % 4, channel, &window);
  }

  // What loaded saves and loads back unchanged (now and then: saving syncs the disk).
  if (size < 2 || data[1] % 8 != 0) return 0;
  ConfigFileHeader out = MakeConfigFileHeader(kRm740DeviceType);
  if (!WriteConfigFile(path, out, silent.data())) __builtin_trap();
  std::vector<uint8_t> again(kConfigImageSize);
  if (!ReadConfigFile(path, header, again.data()) || again != silent) __builtin_trap();
  return 0;
}
