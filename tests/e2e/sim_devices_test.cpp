// The simulated controller and module, driven through their slave's request handler.
#include <gtest/gtest.h>

#include <cstring>

#include "device/byte_order.h"
#include "device/register_map.h"
#include "kadm_device.h"
#include "rm740_device.h"

namespace {

using sim::Bytes;

// Returns only the register data of a good answer, with function code and byte count cut off. Any
// other answer comes back whole, so an exception is two bytes: 0x83 and the code. Tests tell the
// two apart by size, which works because they ask for more than one register wherever an exception
// is possible.
Bytes Read(sim::Slave& s, uint16_t first, uint16_t count) {
  sim::Request r;
  r.address = 1;
  r.function = 3;
  r.readFirst = first;
  r.readCount = count;
  r.pdu = {3, uint8_t(first >> 8), uint8_t(first), uint8_t(count >> 8), uint8_t(count)};
  Bytes a = s.Execute(r);
  if (a.empty() || a[0] != 3) return a;
  return Bytes(a.begin() + 2, a.end());
}

// Data must have an even length and fit the one-byte length field of the PDU. The answer is
// returned whole: its first byte is 16 on success and 0x90 (16 + 0x80) on an exception.
Bytes Write(sim::Slave& s, uint16_t first, const Bytes& data) {
  sim::Request r;
  r.address = 1;
  r.function = 16;
  r.writeFirst = first;
  r.writeCount = static_cast<uint16_t>(data.size() / 2);
  r.writeData = data;
  r.pdu = {16, uint8_t(first >> 8), uint8_t(first), 0, uint8_t(data.size() / 2), uint8_t(data.size())};
  r.pdu.insert(r.pdu.end(), data.begin(), data.end());
  return s.Execute(r);
}

uint16_t Le16(const Bytes& b, size_t o) { return static_cast<uint16_t>(b[o] | (b[o + 1] << 8)); }
uint16_t Be16(const Bytes& b, size_t o) { return static_cast<uint16_t>((b[o] << 8) | b[o + 1]); }

std::vector<uint8_t> SampleImage() {
  std::vector<uint8_t> img(sim::Rm740Device::kConfigImageSize);
  // Because 31 is odd, neighbouring bytes always differ, so exchanged bytes show up. For example,
  // byte 100 is 3107 mod 256 = 35 and byte 101 is 66.
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i * 31 + 7);
  return img;
}

TEST(SimController, AreasAndChecksumsInBothByteOrders) {
  for (bool big : {false, true}) {
    sim::Slave slave;
    sim::DeviceIdentity id;
    id.big_endian = big;
    sim::Rm740Device dev(slave, id);
    const auto image = SampleImage();
    dev.LoadConfigImage(image);
    // The areas come back in program order.
    auto back = dev.ConfigImage();
    // The first 100 bytes are left out of the comparison; from there on the image must come back
    // unchanged in both byte orders.
    EXPECT_TRUE(std::equal(image.begin() + 100, image.end(), back.begin() + 100)) << big;
    Bytes sums = Read(slave, rm740::kChecksums / 2, 6);
    ASSERT_EQ(sums.size(), 12u);
    Bytes cfg = slave.Read(rm740::kConfigArea, rm740::kConfigAreaSize);
    // Bytes 4 and 5, the third checksum word, cover the configuration area. The sum is computed
    // here from the raw area and compared with what the device reports in its own byte order.
    EXPECT_EQ(big ? Be16(sums, 4) : Le16(sums, 4), NegatedByteSum(cfg.data(), cfg.size())) << big;
    Bytes version = Read(slave, 0, 28);
    EXPECT_EQ(big ? Be16(version, 0) : Le16(version, 0), 32);
    EXPECT_EQ(version[6], big ? 0 : 1);
    if (big) {
      // A big-endian device holds the first device-list word high byte first.
      Bytes list = Read(slave, rm740::kExtDevices / 2, 64);
      // With the sample image the first two bytes arrive as 66, 35, the reverse of their order in
      // the image.
      EXPECT_EQ(list[0], image[101]);
      EXPECT_EQ(list[1], image[100]);
    }
  }
}

TEST(SimController, ServiceCommandsCommitAndCanCorrupt) {
  sim::Slave slave;
  sim::Rm740Device dev(slave);
  dev.LoadConfigImage(SampleImage());
  dev.SetCorruptWrite(sim::Rm740Device::Config, true);
  const Bytes before = slave.Read(rm740::kConfigArea, rm740::kConfigAreaSize);
  // Command words go low byte first here, so {4, 0} is command 4, as the command log below
  // confirms.
  Write(slave, rm740::kServiceCommand / 2, {4, 0});
  Write(slave, rm740::kServiceCommand / 2, {5, 0});
  EXPECT_EQ(dev.ServiceCommands(), (std::vector<uint16_t>{4, 5}));
  const Bytes after = slave.Read(rm740::kConfigArea, rm740::kConfigAreaSize);
  size_t diffs = 0;
  // Each comparison adds 0 or 1, so the sum is the number of changed bytes; the corruption must
  // touch exactly one.
  for (size_t i = 0; i < after.size(); ++i) diffs += before[i] != after[i];
  EXPECT_EQ(diffs, 1u);
  // The checksum follows the corrupted content, so only a comparison finds it.
  Bytes sums = Read(slave, rm740::kChecksums / 2, 6);
  EXPECT_EQ(Le16(sums, 4), NegatedByteSum(after.data(), after.size()));
  // A stale checksum keeps its value.
  dev.SetStaleChecksum(sim::Rm740Device::ConstFlash, true);
  // Byte 10 starts the sixth checksum word, the one for ConstFlash. It is read before the area is
  // rewritten and committed, to have the old value to compare with.
  const uint16_t stale = Le16(Read(slave, rm740::kChecksums / 2, 6), 10);
  Write(slave, rm740::kConstFlash / 2, {1, 2, 3, 4});
  Write(slave, rm740::kServiceCommand / 2, {5, 0});
  EXPECT_EQ(Le16(Read(slave, rm740::kChecksums / 2, 6), 10), stale);
}

TEST(SimController, PasswordsAreCodedAndGuarded) {
  sim::Slave slave;
  sim::Rm740Device dev(slave);
  dev.SetPassword(6, "abcd");
  // Each password slot takes four registers, or 8 bytes, so slot 6 starts 24 registers into the
  // table. The raw read further down reaches the same slot with 8 * 6 bytes.
  const uint16_t reg = static_cast<uint16_t>(rm740::kParolTable / 2 + 4 * 6);
  Bytes coded = Read(slave, reg, 2);
  auto expect = dev.CodedPassword(6);
  EXPECT_EQ(coded, Bytes(expect.begin(), expect.end()));
  EXPECT_NE(coded, (Bytes{'a', 'b', 'c', 'd'}));
  // Wrong current password: exception 15, nothing changes.
  Bytes refused = Write(slave, reg, {'x', 'x', 'x', 'x', 'n', 'e', 'w', '1'});
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0], 0x90);
  EXPECT_EQ(refused[1], 15);
  EXPECT_EQ(Read(slave, reg, 2), coded);
  Bytes ok = Write(slave, reg, {'a', 'b', 'c', 'd', 'n', 'e', 'w', '1'});
  EXPECT_EQ(ok[0], 16);
  Bytes coded_new = Read(slave, reg, 2);
  EXPECT_NE(coded_new, coded);  // the coded form follows the new password
  // The password itself is never left in the register space.
  Bytes raw = slave.Read(rm740::kParolTable + 8 * 6, 8);
  EXPECT_EQ(std::string(raw.begin() + 4, raw.end()).find("new1"), std::string::npos);
  dev.SetPassword(6, "new1");
  // Setting the same password directly gives the same coded bytes, so the coding is repeatable and
  // the write really stored "new1".
  EXPECT_EQ(Read(slave, reg, 2), coded_new);
}

TEST(SimController, ExceptionsOfTheListsAndChangingPrimaryValues) {
  sim::Slave slave;
  sim::DeviceIdentity id;
  id.word_order_flag = true;
  sim::Rm740Device dev(slave, id);
  // A non-zero value makes reads of the device list fail with that code; zero brings the list
  // back, 64 registers or 128 bytes.
  dev.SetDeviceListException(0x80);
  Bytes a = Read(slave, rm740::kExtDevices / 2, 64);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[1], 0x80);
  dev.SetDeviceListException(0);
  EXPECT_EQ(Read(slave, rm740::kExtDevices / 2, 64).size(), 128u);

  // 112 registers are 224 bytes, or 56 floats. Each read yields new values, so the two answers
  // must differ.
  Bytes v0 = Read(slave, rm740::kFirstValues / 2, 112);
  Bytes v1 = Read(slave, rm740::kFirstValues / 2, 112);
  EXPECT_NE(v0, v1);
  EXPECT_EQ(dev.FirstValuesReads(), 2u);
  // Word order flag 1: each float comes with its halves exchanged.
  Bytes half(v1.begin(), v1.begin() + 224);
  SwapFirstValuesWords(half.data());
  float f;
  // Float 3 sits at bytes 12 to 15. The second read has index 1, hence FirstValue(1, 3).
  std::memcpy(&f, half.data() + 4 * 3, 4);
  EXPECT_FLOAT_EQ(f, sim::Rm740Device::FirstValue(1, 3));
}

TEST(SimModule, SerialSettingsChecksumIsEnforcedAndStartupClearsRestart) {
  sim::Slave slave;
  sim::DeviceIdentity id;
  id.type = 24;
  id.big_endian = true;
  sim::KadmDevice dev(slave, id);
  auto s = dev.ComSettings();
  EXPECT_EQ(s[3], 1);
  EXPECT_EQ(s[4], 10);
  Bytes wire = slave.Read(kadm::kComSettings, 8);
  EXPECT_EQ(wire[0], 0x00);  // time-out 10, high byte first
  EXPECT_EQ(wire[1], 0x0A);
  Bytes bad = wire;
  bad[3] = 7;  // new address, old checksum
  EXPECT_EQ(Write(slave, kadm::kComSettings / 2, bad)[0], 0x90);
  EXPECT_EQ(dev.RejectedComWrites(), 1);
  EXPECT_EQ(dev.ComSettings()[3], 1);
  // The checksum covers the first six bytes and is stored in the last two, high byte first. With
  // it corrected, the same address change that was just refused is accepted.
  const uint16_t sum = NegatedByteSum(bad.data(), 6);
  bad[6] = static_cast<uint8_t>(sum >> 8);
  bad[7] = static_cast<uint8_t>(sum);
  EXPECT_EQ(Write(slave, kadm::kComSettings / 2, bad)[0], 16);
  EXPECT_EQ(dev.ComSettings()[3], 7);

  // Bits 6 and 7 of the state hold 1 after a start and must be 0 once startup command 1 has been
  // received.
  EXPECT_EQ((dev.State() >> 6) & 3u, 1u);
  Write(slave, kadm::kStartupCommand / 2, {0x00, 0x01});
  EXPECT_EQ(dev.StartupCommands(), (std::vector<uint16_t>{1}));
  EXPECT_EQ((dev.State() >> 6) & 3u, 0u);
}

}  // namespace

namespace {

TEST(SimDevices, HooksGoWithTheDevice) {
  sim::Slave slave;
  {
    // The device lives in an inner scope so that it is destroyed while the slave lives on; the
    // same read then shows whether its hook is still installed.
    sim::Rm740Device dev(slave);
    dev.SetDeviceListException(0x80);
    ASSERT_EQ(Read(slave, rm740::kExtDevices / 2, 64).size(), 2u);  // the hook answers
  }
  // With the device gone its hooks are gone: a plain read of the registers.
  EXPECT_EQ(Read(slave, rm740::kExtDevices / 2, 64).size(), 128u);
  {
    sim::DeviceIdentity id;
    id.type = 24;
    sim::KadmDevice dev(slave, id);
  }
  Bytes any(8, 0);
  EXPECT_EQ(Write(slave, kadm::kComSettings / 2, any)[0], 16);  // no checksum test left
}

}  // namespace
