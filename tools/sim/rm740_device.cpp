/*
 * Plays the controller's memory on a Modbus slave: it fills the slave's image at construction and
 * then reacts through hooks on register ranges. Read hooks prepare the image or return an
 * exception code, a write hook can refuse a write, and after-write hooks log commands and update
 * other areas. Configuration images and logged commands are in the program's byte order and are
 * converted on the way to or from a big-endian device. mutex_ guards the object's own fields; it
 * is released before any call that reaches the image through slave_ or takes mutex_ again.
 */
#include "rm740_device.h"

#include "device_words.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "device/byte_order.h"
#include "device/config_image.h"
#include "device/register_map.h"
#include "platform/text1251.h"

namespace sim {
namespace {

// Turns a byte offset into a register number, two bytes to a register: offset 200 is register 100.
constexpr uint16_t Reg(size_t offset) { return static_cast<uint16_t>(offset / 2); }

// Image offsets of the device's areas in a configuration image.
struct AreaPlace {
  // The same area lies at different offsets in a configuration image and in the device's memory;
  // its size is the same in both.
  size_t image, device, size;
};
constexpr AreaPlace kDeviceList{rm740::kImageDeviceList, rm740::kExtDevices, rm740::kExtDevicesSize};
constexpr AreaPlace kPhys{rm740::kImagePhysChannels, rm740::kPhysChannels, rm740::kPhysChannelsSize};
constexpr AreaPlace kConfig{rm740::kImageConfigArea, rm740::kConfigArea, rm740::kConfigAreaSize};
constexpr AreaPlace kConst{rm740::kImageConstFlash, rm740::kConstFlash, rm740::kConstFlashSize};

}  // namespace

// Enlarges a slave that is too small and leaves a larger one alone. Contents come before the
// checksums, and the hooks last, so that no request meets a half-built object through them. Every
// password level starts as the characters "0123".
Rm740Device::Rm740Device(Slave& slave, DeviceIdentity identity) : slave_(slave), identity_(std::move(identity)) {
  if (slave_.Size() < rm740::kImageSize) slave_.Resize(rm740::kImageSize);
  for (int l = 0; l < 12; ++l)
    for (int i = 0; i < 4; ++i) passwords_[l][i] = static_cast<uint8_t>('0' + i);
  slave_.WithImage([&](Image& img) {
    WriteVersionBlock(img, identity_);
    FillArchive(img);
  });
  RecomputeChecksums();
  InstallHooks();
}

// The hooks point at this object: none may outlive it.
Rm740Device::~Rm740Device() { slave_.ClearExtensions(); }

// Converts one block in place from the program's order to the device's, choosing the swap by the
// area's device offset. ConfigImage uses the same swaps for the way back, except that
// SwapConstFlash gets 0 here and 1 there.
void Rm740Device::ToDevice(uint8_t* block, size_t offset, size_t size, bool) const {
  if (!identity_.big_endian) return;
  switch (offset) {
    case rm740::kExtDevices: SwapDeviceList(block); break;
    case rm740::kPhysChannels: SwapPhysicalChannels(block); break;
    case rm740::kConfigArea: SwapConfiguration(block); break;
    case rm740::kConstFlash: SwapConstFlash(block, 0); break;
    default: break;
  }
  (void)size;
}

void Rm740Device::LoadConfigImage(const std::vector<uint8_t>& image) {
  // A short image is ignored without an error, so a caller that needs to know checks the size
  // first, as LoadFile does.
  if (image.size() < kConfigImageSize) return;
  slave_.WithImage([&](Image& img) {
    for (auto place : {kDeviceList, kPhys, kConfig, kConst}) {
      // Works on a copy, so the caller's image keeps the program's order.
      std::vector<uint8_t> block(image.begin() + place.image, image.begin() + place.image + place.size);
      ToDevice(block.data(), place.device, place.size, false);
      std::memcpy(img.data() + place.device, block.data(), place.size);
    }
  });
  RecomputeChecksums();
}

std::vector<uint8_t> Rm740Device::ConfigImage() const {
  std::vector<uint8_t> out(kConfigImageSize, 0);
  // All four areas come from one snapshot, so a write arriving meanwhile cannot mix old and new
  // contents in the result.
  Image img = slave_.Snapshot();
  for (auto place : {kDeviceList, kPhys, kConfig, kConst}) {
    uint8_t* b = out.data() + place.image;
    std::memcpy(b, img.data() + place.device, place.size);
    if (!identity_.big_endian) continue;
    switch (place.device) {
      case rm740::kExtDevices: SwapDeviceList(b); break;
      case rm740::kPhysChannels: SwapPhysicalChannels(b); break;
      case rm740::kConfigArea: SwapConfiguration(b); break;
      default: SwapConstFlash(b, 1); break;
    }
  }
  return out;
}

// Gives the same bytes on every call, because the generator starts from a fixed value. InitImage
// prepares the whole image first, and the loop then overwrites the four areas. The start value
// must not be 0: shifts and XORs would keep it at 0 and fill every area with zeros.
std::vector<uint8_t> Rm740Device::FilledConfigImage() {
  std::vector<uint8_t> image(kConfigImageSize);
  InitImage(image.data());
  uint32_t x = 0x2545F491u;
  for (auto place : {kDeviceList, kPhys, kConfig, kConst}) {
    for (size_t i = 0; i < place.size; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      image[place.image + i] = static_cast<uint8_t>(x >> 11);
    }
  }
  return image;
}

// Expects a header of 1024 bytes, whose first four hold the device type, followed by the
// configuration image. Bytes after the image are ignored. On any failure the device keeps its
// present configuration.
bool Rm740Device::LoadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (data.size() < 1024 + kConfigImageSize) return false;
  uint32_t type = 0;
  std::memcpy(&type, data.data(), 4);
  if (type != rm740::kDeviceType) return false;
  LoadConfigImage(std::vector<uint8_t>(data.begin() + 1024, data.begin() + 1024 + kConfigImageSize));
  return true;
}

// Writes the layout LoadFile reads: the type at offset 0, a version at 20, zeros in the rest of
// the 1024 bytes, then the image in the program's order. LoadFile does not look at the version.
bool Rm740Device::SaveFile(const std::string& path) const {
  std::vector<uint8_t> header(1024, 0);
  const uint32_t type = rm740::kDeviceType, version = 0x10000;
  std::memcpy(header.data(), &type, 4);
  std::memcpy(header.data() + 20, &version, 4);
  auto image = ConfigImage();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  // Closed before the test, so an error while the last buffered bytes are written out also gives
  // false.
  f.close();
  return static_cast<bool>(f);
}

void Rm740Device::StoreChecksum(int word, uint16_t value) {
  slave_.WithImage([&](Image& img) {
    // The Area value is the index of the checksum word, two bytes each, so the order of the
    // enumerators fixes the layout in memory.
    PutDeviceU16(img, rm740::kChecksums + 2 * static_cast<size_t>(word), value, identity_.big_endian);
  });
}

// Brings the checksum of each area up to date, except for those marked stale, whose stored word
// stays as it is. Has to run after a change to an area that the device is supposed to have
// noticed.
void Rm740Device::RecomputeChecksums() {
  struct W { Area area; AreaPlace place; } words[] = {
      {DeviceList, kDeviceList}, {PhysChannels, kPhys}, {Config, kConfig}, {ConstFlash, kConst}};
  for (auto w : words) {
    bool stale;
    {
      // Held for the flag alone. The hooks take mutex_ during an image access, so holding it
      // across WithImage would take the two in the opposite order.
      std::lock_guard<std::mutex> lock(mutex_);
      stale = stale_[w.area];
    }
    if (stale) continue;
    uint16_t sum = 0;
    slave_.WithImage([&](Image& img) { sum = NegatedByteSum(img.data() + w.place.device, w.place.size); });
    StoreChecksum(w.area, sum);
  }
}

// Marking an area stale changes nothing at once: its stored checksum merely stops following the
// contents. Clearing the mark recomputes straight away, outside the lock because
// RecomputeChecksums takes mutex_ too.
void Rm740Device::SetStaleChecksum(Area area, bool stale) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stale_[area] = stale;
  }
  if (!stale) RecomputeChecksums();
}

// The read hook on the device list returns this code for every read that reaches it; 0 lets the
// reads through again.
void Rm740Device::SetDeviceListException(uint8_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  device_list_exception_ = code;
}

void Rm740Device::SetPhysChannelsException(uint8_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  phys_exception_ = code;
}

// Takes effect at service command 5, and there for Config and ConstFlash; for the other areas the
// flag is stored without effect.
void Rm740Device::SetCorruptWrite(Area area, bool corrupt) {
  std::lock_guard<std::mutex> lock(mutex_);
  corrupt_[area] = corrupt;
}

std::vector<uint16_t> Rm740Device::ServiceCommands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return service_commands_;
}

// Fills a short password with zero bytes and ignores characters after the fourth. A level outside
// 0..11 changes nothing.
void Rm740Device::SetPassword(int level, const std::string& four) {
  if (level < 0 || level >= 12) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < 4; ++i) passwords_[level][i] = i < four.size() ? static_cast<uint8_t>(four[i]) : 0;
}

// Each byte is XORed with a key that depends on level and position, then its position is added.
// For level 0 and "0123", byte 0 is 0x30 ^ 0x5A = 0x6A, and byte 1 is (0x31 ^ 0x61) + 1 = 0x51. A
// sum over 255 wraps. A level outside 0..11 gives four zeros.
std::array<uint8_t, 4> Rm740Device::CodedPassword(int level) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::array<uint8_t, 4> c{};
  if (level < 0 || level >= 12) return c;
  for (int i = 0; i < 4; ++i)
    c[i] = static_cast<uint8_t>((passwords_[level][i] ^ (0x5A + 13 * level + 7 * i)) + i);
  return c;
}

// This getter and those below return copies made under the lock, so the caller can go through them
// while hooks add new entries.
std::vector<std::vector<uint8_t>> Rm740Device::MasterCommands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return master_;
}
std::vector<std::vector<uint8_t>> Rm740Device::MechanismCommands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mechanism_;
}
std::vector<std::vector<uint8_t>> Rm740Device::AbstractCommands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return abstract_;
}
std::vector<std::vector<uint8_t>> Rm740Device::ArchiveSelections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return selections_;
}
std::vector<uint16_t> Rm740Device::TerminalKeys() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keys_;
}
int Rm740Device::MenuItem() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return menu_item_;
}
uint64_t Rm740Device::FirstValuesReads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return first_values_reads_;
}

// Being a pure function of the read number and the index, it lets a caller work out what the
// device must have sent: read 2, value 4 gives 4 * 1.5 + 2 = 8.
float Rm740Device::FirstValue(uint64_t read, int i) {
  return static_cast<float>(i) * 1.5f + static_cast<float>(read);
}

void Rm740Device::SetEmergencyFileCount(uint8_t count) {
  slave_.WithImage([&](Image& img) { img[rm740::kArchiveInfo + 41] = count; });
}

void Rm740Device::SetWorkRecord(const std::vector<uint8_t>& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  work_record_ = record;
  // The selection hook copies kWorkRecordSize bytes, so the record is padded or cut to that
  // length. Even an empty record becomes a block of zeros and replaces the text that the hook
  // would otherwise write.
  work_record_.resize(rm740::kWorkRecordSize, 0);
}

void Rm740Device::SetTextRecords(const std::string& bd_change, const std::string& admin) {
  slave_.WithImage([&](Image& img) {
    text1251::WriteField(img.data() + rm740::kBdChangeRecord, rm740::kTextRecordSize, bd_change, false);
    text1251::WriteField(img.data() + rm740::kAdminRecord, rm740::kTextRecordSize, admin, false);
  });
}

void Rm740Device::FillArchive(Image& img) {
  // Archive information: per type a count and two positions; ten emergency files.
  uint8_t info[rm740::kArchiveInfoSize] = {0};
  // Eight bytes per type, of which six are used: type 3 gets the values 103, 3 and 6 at offset 24.
  for (int t = 0; t < 5; ++t) {
    const uint16_t v[3] = {static_cast<uint16_t>(100 + t), static_cast<uint16_t>(t), static_cast<uint16_t>(2 * t)};
    std::memcpy(info + 8 * t, v, 6);
  }
  // Entries of 12 bytes starting at offset 48: entry 2 is at 72, has day 3 and carries the count
  // 20 in its bytes 8 and 9.
  for (int j = 0; j < 10; ++j) {
    uint8_t* e = info + 48 + 12 * j;
    e[0] = static_cast<uint8_t>(1 + j);  // day
    e[1] = 12;                           // month
    e[2] = 26;                           // year - 2000
    e[3] = 10;
    e[4] = static_cast<uint8_t>(j);
    e[5] = 0;
    const uint16_t count = static_cast<uint16_t>(10 * j);
    std::memcpy(e + 8, &count, 2);
  }
  // The block is built in the program's order and swapped once as a whole, so the code above needs
  // no cases for byte order.
  if (identity_.big_endian) SwapArchiveInfo(info);
  std::memcpy(img.data() + rm740::kArchiveInfo, info, sizeof info);
  text1251::WriteField(img.data() + rm740::kBdChangeRecord, rm740::kTextRecordSize, "Изменение БД: уставка 1");
  text1251::WriteField(img.data() + rm740::kAdminRecord, rm740::kTextRecordSize, "Вход администратора");
}

void Rm740Device::DrawScreen(Image& img) {
  uint8_t* s = img.data() + rm740::kTerminalScreen;
  std::memset(s, 0, rm740::kTerminalScreenSize);
  int item;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    item = menu_item_;
  }
  // A frame on the top row and a bar on the selected menu line.
  for (int c = 0; c < 133; ++c) s[c] = 0x80;
  // A row is 133 bytes and the bar grows with the item: item 3 fills 40 bytes from offset 399. The
  // bits are ORed in so that on row 0 the frame survives, giving 0xBC.
  for (int c = 0; c < 10 + 10 * item && c < 133; ++c) s[(item % 8) * 133 + c] |= 0x3C;
}

void Rm740Device::InstallHooks() {
  // Copied into the hooks, so the byte and word order are those the identity had at construction.
  const bool big = identity_.big_endian, words = identity_.word_order_flag;

  slave_.AddReadHook(Reg(rm740::kExtDevices), rm740::kExtDevicesSize / 2, [this](const Access&, Image&) {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_list_exception_;
  });
  slave_.AddReadHook(Reg(rm740::kPhysChannels), rm740::kPhysChannelsSize / 2, [this](const Access&, Image&) {
    std::lock_guard<std::mutex> lock(mutex_);
    return phys_exception_;
  });

  // Service command register.
  slave_.AddAfterWriteHook(Reg(rm740::kServiceCommand), 1, [this, big](const Access&, Image& img) {
    const uint16_t cmd = GetDeviceU16(img, rm740::kServiceCommand, big);
    std::array<bool, 6> corrupt;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      service_commands_.push_back(cmd);
      corrupt = corrupt_;
    }
    // The byte is spoiled before the checksums are recomputed, so the stored checksum matches the
    // spoiled contents unless the area is marked stale. The fault shows when the area is read back
    // and compared.
    if (cmd == 5) {
      if (corrupt[Config]) img[rm740::kConfigArea + 100] ^= 0x5A;
      if (corrupt[ConstFlash]) img[rm740::kConstFlash + 200] ^= 0x5A;
    }
    if (cmd == 1 || cmd == 2 || cmd == 5) RecomputeChecksums();
    return uint8_t{0};
  });

  // Passwords: reads give the coded form; a write must name the current password.
  const uint16_t parol_first = Reg(rm740::kParolTable), parol_count = rm740::kParolLevels * 4;
  // An entry is 8 bytes: the coded password and four zeros. The table is rebuilt on every read, so
  // a changed password shows at once.
  slave_.AddReadHook(parol_first, parol_count, [this](const Access&, Image& img) {
    for (int l = 0; l < 12; ++l) {
      auto c = CodedPassword(l);
      std::memcpy(img.data() + rm740::kParolTable + 8 * l, c.data(), 4);
      std::memset(img.data() + rm740::kParolTable + 8 * l + 4, 0, 4);
    }
    return uint8_t{0};
  });
  // An entry written is the current password followed by the new one, four bytes each. A level is
  // checked when the write covers all four of its registers, and a mismatch answers code 15. The
  // change itself is left to the after-write hook, so with several levels in one write all are
  // compared before any is changed.
  slave_.AddWriteHook(parol_first, parol_count, [this, parol_first](const Access& a, Image&) {
    for (int l = 0; l < 12; ++l) {
      const size_t first = parol_first + 4u * l;
      if (a.first > first || a.first + a.count < first + 4) continue;
      const uint8_t* entry = a.data + 2 * (first - a.first);
      std::lock_guard<std::mutex> lock(mutex_);
      if (std::memcmp(entry, passwords_[l].data(), 4) != 0) return uint8_t{15};
    }
    return uint8_t{0};
  });
  slave_.AddAfterWriteHook(parol_first, parol_count, [this, parol_first](const Access& a, Image& img) {
    for (int l = 0; l < 12; ++l) {
      const size_t first = parol_first + 4u * l;
      if (a.first > first || a.first + a.count < first + 4) continue;
      const uint8_t* entry = a.data + 2 * (first - a.first);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        std::memcpy(passwords_[l].data(), entry + 4, 4);
      }
      std::memset(img.data() + rm740::kParolTable + 8 * l, 0, 8);  // never kept in clear
    }
    return uint8_t{0};
  });

  // Archive selection: the work record shows what was selected.
  slave_.AddAfterWriteHook(Reg(rm740::kArchiveSelection), rm740::kArchiveSelectionSize / 2,
                           [this, big, words](const Access&, Image& img) {
    std::vector<uint8_t> sel(img.begin() + rm740::kArchiveSelection,
                             img.begin() + rm740::kArchiveSelection + rm740::kArchiveSelectionSize);
    // Swaps the copy, so the image keeps the bytes the client wrote while the log holds the
    // program's order.
    if (big) SwapValueType(sel.data());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      selections_.push_back(sel);
    }
    uint16_t type = 0, record = 0;
    std::memcpy(&type, sel.data(), 2);
    std::memcpy(&record, sel.data() + 4, 2);
    std::vector<uint8_t> chosen;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      chosen = work_record_;
    }
    if (!chosen.empty()) {
      // Program order to the device's: bytes first, then words.
      if (big) SwapWorkRecord(chosen.data());
      if (words) SwapWorkRecordWords(chosen.data());
      std::memcpy(img.data() + rm740::kWorkRecord, chosen.data(), rm740::kWorkRecordSize);
      return uint8_t{0};
    }
    std::memset(img.data() + rm740::kWorkRecord, 0, rm740::kWorkRecordSize);
    // With no record set, the text names the selection: type 2 and record 7 give "Архив 2 запись
    // 7", so a client can tell whether the right record came back.
    text1251::WriteField(img.data() + rm740::kWorkRecord + 296, 32,
                         "Архив " + std::to_string(type) + " запись " + std::to_string(record));
    return uint8_t{0};
  });

  // Primary values change with every read.
  slave_.AddReadHook(Reg(rm740::kFirstValues), rm740::kFirstValuesSize / 2, [this, big, words](const Access& a, Image& img) {
    // A read starting further in gets the values made by the last read at the block's start, so a
    // block fetched in pieces stays consistent.
    if (a.first != Reg(rm740::kFirstValues)) return uint8_t{0};  // count a whole-block read once
    uint64_t n;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      n = first_values_reads_++;
    }
    uint8_t* b = img.data() + rm740::kFirstValues;
    for (int i = 0; i < 112; ++i) {
      float f = FirstValue(n, i);
      std::memcpy(b + 4 * i, &f, 4);
    }
    // The 112 floats take 448 bytes, and the swap helpers work on halves of 224.
    for (int h = 0; h < 2; ++h) {
      uint8_t* half = b + 224 * h;
      if (big) SwapFirstValuesBytes(half);
      if (words) SwapFirstValuesWords(half);
    }
    return uint8_t{0};
  });

  // Commands are logged in the program's order.
  slave_.AddAfterWriteHook(Reg(rm740::kMasterCommand), rm740::kMasterCommandSize / 2, [this, big](const Access&, Image& img) {
    std::vector<uint8_t> c(img.begin() + rm740::kMasterCommand, img.begin() + rm740::kMasterCommand + rm740::kMasterCommandSize);
    if (big) SwapCommand(c.data());
    std::lock_guard<std::mutex> lock(mutex_);
    master_.push_back(c);
    return uint8_t{0};
  });
  slave_.AddAfterWriteHook(Reg(rm740::kMechanismCommand), rm740::kMechanismCommandSize / 2,
                           [this, big, words](const Access&, Image& img) {
    std::vector<uint8_t> c(img.begin() + rm740::kMechanismCommand,
                           img.begin() + rm740::kMechanismCommand + rm740::kMechanismCommandSize);
    // The 32-bit value at offset 4 is turned back to the program's order, the words first and then
    // the bytes, which reverses the steps used for the work record.
    if (words) SwapW32At(c.data(), 4);
    if (big) SwapU32At(c.data(), 4);
    std::lock_guard<std::mutex> lock(mutex_);
    mechanism_.push_back(c);
    return uint8_t{0};
  });
  slave_.AddAfterWriteHook(Reg(rm740::kAbstractParam), rm740::kAbstractParamSize / 2,
                           [this, big, words](const Access&, Image& img) {
    std::vector<uint8_t> c(img.begin() + rm740::kAbstractParam, img.begin() + rm740::kAbstractParam + rm740::kAbstractParamSize);
    if (words) {
      SwapW32At(c.data(), 4);
      SwapW32At(c.data(), 8);
    }
    if (big) {
      // Two 16-bit fields and then two 32-bit ones. The word order concerns the 32-bit fields
      // alone, so the first two are swapped by bytes only.
      SwapU16At(c.data(), 0);
      SwapU16At(c.data(), 2);
      SwapU32At(c.data(), 4);
      SwapU32At(c.data(), 8);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    abstract_.push_back(c);
    return uint8_t{0};
  });

  // Terminal: keys move through a small menu; the screen is drawn on every read.
  slave_.AddAfterWriteHook(Reg(rm740::kTerminalKey), 1, [this, big](const Access&, Image& img) {
    const uint16_t key = GetDeviceU16(img, rm740::kTerminalKey, big);
    std::lock_guard<std::mutex> lock(mutex_);
    keys_.push_back(key);
    // This key is logged but does not move the menu.
    if (key == 0xFFFF) return uint8_t{0};
    // Even keys go forward and odd keys back through items 0 to 7. Adding 7 instead of subtracting
    // 1 keeps the result from going negative: from item 0 an odd key leads to 7.
    if (key % 2 == 0) menu_item_ = (menu_item_ + 1) % 8;
    else menu_item_ = (menu_item_ + 7) % 8;
    return uint8_t{0};
  });
  slave_.AddReadHook(Reg(rm740::kTerminalScreen), rm740::kTerminalScreenSize / 2, [this](const Access&, Image& img) {
    // Called without holding mutex_, because DrawScreen locks it to read the menu item.
    DrawScreen(img);
    return uint8_t{0};
  });
}

}  // namespace sim
