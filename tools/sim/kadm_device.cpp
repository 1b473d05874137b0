/*
 * Plays a module by keeping its registers in the slave's image and reacting to writes through
 * hooks. The constructor fills the image first, then adds three hooks: one checks the serial
 * settings and can refuse them, two record commands once they are written. Numeric setters and
 * getters convert between program order and the device's byte order. The command lists and the
 * refusal count live outside the image, under mutex_.
 */
#include "kadm_device.h"

#include "device_words.h"

#include <cstring>

#include "device/byte_order.h"
#include "device/register_map.h"
#include "platform/text1251.h"

namespace sim {

KadmDevice::KadmDevice(Slave& slave, DeviceIdentity identity) : slave_(slave), identity_(std::move(identity)) {
  // Only grows the image; a larger one keeps its size.
  if (slave_.Size() < kadm::kImageSize) slave_.Resize(kadm::kImageSize);
  slave_.WithImage([&](Image& img) {
    WriteVersionBlock(img, identity_);
  });
  SetComSettings(10, 3, 1, 10, 2);
  SetState(1u << 6);  // restarted by power
  SetIdentifier("KADM-SIM");
  const uint16_t f[6] = {1, 2, 3, 4, 5, 6};
  SetFilters(f);

  // Serial settings: a write whose checksum does not match its bytes is refused.
  slave_.AddWriteHook(kadm::kComSettings / 2, 4, [this](const Access& a, Image&) {
    // Writes that start elsewhere or cover fewer than four registers pass unchecked, since they do
    // not carry the whole block from its start.
    if (a.first != kadm::kComSettings / 2 || a.count < 4) return uint8_t{0};
    uint8_t block[8];
    std::memcpy(block, a.data, 8);
    // Taken over the bytes as they arrived, just as SetComSettings takes it over the image; of the
    // eight bytes only the sent sum has to be read in the device's order.
    const uint16_t sum = NegatedByteSum(block, 6);
    uint16_t sent;
    if (identity_.big_endian) sent = static_cast<uint16_t>((block[6] << 8) | block[7]);
    else sent = static_cast<uint16_t>(block[6] | (block[7] << 8));
    if (sum != sent) {
      std::lock_guard<std::mutex> lock(mutex_);
      ++rejected_;
      return uint8_t{3};
    }
    return uint8_t{0};
  });
  slave_.AddAfterWriteHook(kadm::kStartupCommand / 2, 1, [this](const Access&, Image& img) {
    // The write is already in the image, so the command is read from there; a repeated command is
    // recorded each time.
    const uint16_t c = Get16(img, kadm::kStartupCommand);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      startup_.push_back(c);
    }
    // The startup command clears the restart reason.
    uint8_t st[4];
    // The state is brought to program order, loses bits 6 and 7, and goes back in device order:
    // the initial 0x40 becomes 0, and the other bits stay.
    std::memcpy(st, img.data() + kadm::kState, 4);
    if (identity_.big_endian) SwapKadmStateWord(st);
    uint32_t s;
    std::memcpy(&s, st, 4);
    s &= ~(3u << 6);
    std::memcpy(st, &s, 4);
    if (identity_.big_endian) SwapKadmStateWord(st);
    std::memcpy(img.data() + kadm::kState, st, 4);
    return uint8_t{0};
  });
  slave_.AddAfterWriteHook(kadm::kServiceCommand / 2, 1, [this](const Access&, Image& img) {
    const uint16_t c = Get16(img, kadm::kServiceCommand);
    std::lock_guard<std::mutex> lock(mutex_);
    service_.push_back(c);
    return uint8_t{0};
  });
}

// The hooks point at this object: none may outlive it.
KadmDevice::~KadmDevice() { slave_.ClearExtensions(); }

void KadmDevice::Put16(Image& img, size_t o, uint16_t v) const { PutDeviceU16(img, o, v, identity_.big_endian); }

uint16_t KadmDevice::Get16(const Image& img, size_t o) const { return GetDeviceU16(img, o, identity_.big_endian); }

void KadmDevice::SetComSettings(uint16_t timeout_ms, uint8_t format, uint8_t address, uint8_t baud_code,
                                uint8_t protocol) {
  slave_.WithImage([&](Image& img) {
    const size_t o = kadm::kComSettings;
    Put16(img, o, timeout_ms);
    img[o + 2] = format;
    img[o + 3] = address;
    img[o + 4] = baud_code;
    img[o + 5] = protocol;
    // Comes last because it covers the six bytes above as already stored in device order.
    Put16(img, o + 6, NegatedByteSum(img.data() + o, 6));
  });
}

std::vector<uint8_t> KadmDevice::ComSettings() const {
  auto b = slave_.Read(kadm::kComSettings, 8);
  // The swap works on a local copy; the image keeps the device's order.
  if (identity_.big_endian) SwapComSettings(b.data());
  return b;
}

void KadmDevice::CorruptComChecksum() {
  // Flips one byte of the stored sum and leaves the settings alone; a second call restores it.
  slave_.WithImage([&](Image& img) { img[kadm::kComSettings + 6] ^= 0xFF; });
}

void KadmDevice::SetState(uint32_t state) {
  slave_.WithImage([&](Image& img) {
    uint8_t st[4];
    std::memcpy(st, &state, 4);
    if (identity_.big_endian) SwapKadmStateWord(st);
    std::memcpy(img.data() + kadm::kState, st, 4);
  });
}

uint32_t KadmDevice::State() const {
  auto b = slave_.Read(kadm::kState, 4);
  if (identity_.big_endian) SwapKadmStateWord(b.data());
  uint32_t s;
  std::memcpy(&s, b.data(), 4);
  return s;
}

void KadmDevice::SetIdentifier(const std::string& text) {
  slave_.WithImage([&](Image& img) { text1251::WriteField(img.data() + kadm::kIdentifier, kadm::kIdentifierSize, text); });
}

std::string KadmDevice::Identifier() const {
  auto b = slave_.Read(kadm::kIdentifier, kadm::kIdentifierSize);
  return text1251::ReadField(b.data(), b.size());
}

void KadmDevice::SetFilters(const uint16_t (&filters)[6]) {
  slave_.WithImage([&](Image& img) {
    for (int i = 0; i < 6; ++i) Put16(img, kadm::kFilters + 2 * i, filters[i]);
  });
}

std::vector<uint16_t> KadmDevice::StartupCommands() const {
  // The caller gets a copy made under the lock, so a hook may append while that copy is being
  // read.
  std::lock_guard<std::mutex> lock(mutex_);
  return startup_;
}

std::vector<uint16_t> KadmDevice::ServiceCommands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return service_;
}

int KadmDevice::RejectedComWrites() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rejected_;
}

}  // namespace sim
