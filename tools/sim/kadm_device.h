#pragma once
// A KADM measuring or input/output module on a simulator slave: version, serial settings
// with their checksum, state word, identifier, startup and service commands, filters.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "rm740_device.h"

namespace sim {

class KadmDevice {
 public:
  // identity.type: 24, 25, 27, 28 or 34 (anything else plays a wrong device).
  KadmDevice(Slave& slave, DeviceIdentity identity);
  ~KadmDevice();
  KadmDevice(const KadmDevice&) = delete;
  KadmDevice& operator=(const KadmDevice&) = delete;

  // Serial settings in program order; the checksum is computed.
  void SetComSettings(uint16_t timeout_ms, uint8_t format, uint8_t address, uint8_t baud_code, uint8_t protocol);
  std::vector<uint8_t> ComSettings() const;  // 8 bytes, program order
  void SetState(uint32_t state);
  uint32_t State() const;
  void SetIdentifier(const std::string& text);
  std::string Identifier() const;
  void SetFilters(const uint16_t (&filters)[6]);
  // A corrupted checksum in the stored serial settings (what a read will show).
  void CorruptComChecksum();
  std::vector<uint16_t> StartupCommands() const;
  std::vector<uint16_t> ServiceCommands() const;
  // Serial-settings writes refused for a wrong checksum.
  int RejectedComWrites() const;

 private:
  void Put16(Image& img, size_t offset, uint16_t v) const;
  uint16_t Get16(const Image& img, size_t offset) const;

  Slave& slave_;
  DeviceIdentity identity_;
  mutable std::mutex mutex_;
  std::vector<uint16_t> startup_, service_;
  int rejected_ = 0;
};

}  // namespace sim
