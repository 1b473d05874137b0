#pragma once
// An RM740 controller on a simulator slave: its register map in the device's own byte
// and word order, area checksums kept equal to the negated byte sums of what it holds,
// service commands, passwords, archives, primary values, commands and the terminal.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "simulator.h"

namespace sim {

struct DeviceIdentity {
  uint16_t type = 32;
  uint16_t software = 0x0304;  // high byte major
  uint16_t hardware = 0x0102;
  bool big_endian = false;
  bool word_order_flag = false;  // version byte 7 == 1
  std::string text1 = "РМ-740";  // UTF-8
  std::string text2 = "ГЛВ";
};

class Rm740Device {
 public:
  // The configuration image of a file: 15,076 bytes in the program's byte order.
  static constexpr size_t kConfigImageSize = 15076;
  enum Area { DeviceList = 0, PhysChannels = 1, Config = 2, ConstFlash = 5 };

  Rm740Device(Slave& slave, DeviceIdentity identity = {});
  ~Rm740Device();

  // Puts the device list, physical channels, configuration and const-flash areas of a
  // configuration image into the device (converted to its order); checksums follow.
  void LoadConfigImage(const std::vector<uint8_t>& image);
  // The four areas as a configuration image (program order); other bytes zero.
  std::vector<uint8_t> ConfigImage() const;
  // A configuration image of a plant's size: every byte of the device list, the
  // physical channels, the configuration and the const-flash areas set (a fixed
  // pseudo-random sequence), the rest as a fresh image.
  static std::vector<uint8_t> FilledConfigImage();
  // A configuration file: 1,024-byte header (type 32) + image. False on a bad file.
  bool LoadFile(const std::string& path);
  bool SaveFile(const std::string& path) const;

  // A stale checksum stays at the value it had when the switch was set.
  void SetStaleChecksum(Area area, bool stale);
  // Exception answered for reads of the device list (0x80) or physical channels (0x83).
  void SetDeviceListException(uint8_t code);
  void SetPhysChannelsException(uint8_t code);
  // Service command 5 changes one byte of the area after storing it (checksum follows).
  void SetCorruptWrite(Area area, bool corrupt);

  std::vector<uint16_t> ServiceCommands() const;  // in arrival order
  void SetPassword(int level, const std::string& four_chars_1251);
  std::array<uint8_t, 4> CodedPassword(int level) const;
  std::vector<std::vector<uint8_t>> MasterCommands() const;     // 12 bytes, program order
  std::vector<std::vector<uint8_t>> MechanismCommands() const;  // 8 bytes, program order
  std::vector<std::vector<uint8_t>> AbstractCommands() const;   // 16 bytes, program order
  std::vector<std::vector<uint8_t>> ArchiveSelections() const;  // 8 bytes, program order
  std::vector<uint16_t> TerminalKeys() const;                   // keys received
  // Archives: the emergency-archive file count of the information block (it holds ten
  // file entries whatever the count says), the 5,120-byte work record (program order)
  // served after every selection, and the two text records.
  void SetEmergencyFileCount(uint8_t count);
  void SetWorkRecord(const std::vector<uint8_t>& record);
  void SetTextRecords(const std::string& bd_change_utf8, const std::string& admin_utf8);
  int MenuItem() const;                                         // terminal menu position
  uint64_t FirstValuesReads() const;
  // Value i of the primary values block as the device serves it on read n (0-based).
  static float FirstValue(uint64_t read, int i);

  const DeviceIdentity& Identity() const { return identity_; }

 private:
  void ToDevice(uint8_t* block, size_t offset, size_t size, bool word_units) const;
  void InstallHooks();
  void RecomputeChecksums();
  void StoreChecksum(int word, uint16_t value);
  void DrawScreen(Image& img);
  void FillArchive(Image& img);

  Slave& slave_;
  DeviceIdentity identity_;
  mutable std::mutex mutex_;
  std::array<bool, 6> stale_{};
  std::array<bool, 6> corrupt_{};
  uint8_t device_list_exception_ = 0, phys_exception_ = 0;
  std::vector<uint16_t> service_commands_;
  std::array<std::array<uint8_t, 4>, 12> passwords_{};
  std::vector<std::vector<uint8_t>> master_, mechanism_, abstract_, selections_;
  std::vector<uint16_t> keys_;
  std::vector<uint8_t> work_record_;  // empty: the default record
  int menu_item_ = 0;
  uint64_t first_values_reads_ = 0;
};

}  // namespace sim
