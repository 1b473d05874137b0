/*
 * Checks how device data is interpreted: the checksum, the offsets of register blocks, version and
 * state texts, and the layout of the port settings. Inputs are built by hand from bytes and bit
 * fields, and the results are compared with exact numbers or Russian texts. The tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "device/register_map.h"
#include "platform/text1251.h"

namespace {

TEST(NegatedByteSum, Examples) {
  const uint8_t b[] = {1, 2, 3};
  // The sum is 6, and its 16-bit negation is 65536 - 6 = 65530.
  EXPECT_EQ(NegatedByteSum(b, 3), 65530);
  EXPECT_EQ(NegatedByteSum(b, 0), 0);
  std::vector<uint8_t> big(7008, 0xFF);  // the sum wraps at 16 bits
  // 7008 * 255 is 1787040, which leaves 17568 modulo 65536, so the expected result is 47968.
  EXPECT_EQ(NegatedByteSum(big.data(), big.size()), static_cast<uint16_t>(-(7008 * 255)));
}

TEST(RegisterMap, BlockRegisters) {
  // The constants are byte offsets; halving them gives the numbers of 16-bit registers.
  EXPECT_EQ(rm740::kWorkRecord / 2, 11628u);
  EXPECT_EQ(rm740::kChecksums / 2, 4846u);
  EXPECT_EQ(rm740::kConfigArea / 2, 8032u);
  EXPECT_EQ(kadm::kFilters / 2, 800u);
  // In the image the constant flash area starts right where the configuration area ends, so
  // changing one size moves the other.
  EXPECT_EQ(rm740::kImageConstFlash - rm740::kImageConfigArea, rm740::kConfigAreaSize);
  EXPECT_EQ(rm740::kImageConstFlash + rm740::kConstFlashSize, 15076u);
}

VersionBlock Version(uint16_t hw, uint16_t sw, uint8_t bo, uint8_t wo, const char* t1, const char* t2) {
  VersionBlock v{};
  v.device_type = 32;
  v.hardware_version = hw;
  v.software_version = sw;
  v.byte_order = bo;
  v.word_order = wo;
  // Passing false lets a text use all 16 bytes of its field with no terminating zero, which the
  // over-long strings below rely on.
  text1251::WriteField(v.text1, sizeof v.text1, t1, false);
  text1251::WriteField(v.text2, sizeof v.text2, t2, false);
  return v;
}

TEST(VersionText, ControllerAndModule) {
  auto v = Version(0x0102, 0x0305, 1, 1, "РМ-740", "ГЛВ");
  // The high byte is the major number and the low byte the minor, both printed in decimal: 0x0102
  // gives 1.2 and 0x0A00 gives 10.0.
  EXPECT_EQ(ControllerVersionText(v), "РМ-740 АВ 1.2 ПВ 3.5 (ГЛВ) (little endian (little endian word order))");
  auto b = Version(0x0A00, 0x0001, 0, 0, "КАДМ", "");
  EXPECT_EQ(ModuleVersionText(b), "КАДМ АВ 10.0 ПВ 0.1 () (big endian (big endian word order)) ()");
  // Texts filling their whole 16-byte fields are read within them.
  auto full = Version(0, 0, 1, 0, "ABCDEFGHIJKLMNOPQRS", "0123456789abcdefXYZ");
  EXPECT_EQ(ControllerVersionText(full),
            "ABCDEFGHIJKLMNOP АВ 0.0 ПВ 0.0 (0123456789abcdef) (little endian (big endian word order))");
}

TEST(KadmState, WatchDogUnknownAndFlashError) {
  // The restart cause starts at bit 6 and the watch dog code at bit 9. Cause 2 with code 3 reads
  // as a data abort.
  auto wd = DescribeKadmState((2u << 6) | (3u << 9));
  EXPECT_NE(wd.text.find("Причина перезапуска процессора: watch dog (data abort)\r\n"), std::string::npos);
  ASSERT_EQ(wd.warnings.size(), 1u);
  EXPECT_EQ(wd.warnings[0], "Устройство было перезагружено по причине срабатывания watch dog (data abort)!");
  // Bit 8 belongs to the cause too: with it set the cause is 7, not 3, and is reported as unknown
  // instead of reset.
  auto unknown = DescribeKadmState((1u << 8) | (3u << 6));
  EXPECT_NE(unknown.text.find("Причина перезапуска процессора: неизвестная\r\n"), std::string::npos);
  EXPECT_TRUE(unknown.warnings.empty());
  auto odd = DescribeKadmState((2u << 6) | (12u << 9));
  EXPECT_NE(odd.text.find("watch dog (причина неизвестна) (код 12)\r\n"), std::string::npos);
  auto flash = DescribeKadmState((1u << 4) | 1u | (3u << 6) | (1u << 13));
  EXPECT_EQ(flash.text,
            "Калибровка разрешена: да\r\n"
            "Сохранение положения джамперов разрешено: нет\r\n"
            "Изменение прочих настроек разрешено: нет\r\n"
            "Текущая и сохраненная конфигурации джамперов совпадают: нет\r\n"
            "Состояние записи во флэш-память: Ошибка\r\n"
            "Целостность сегмента данных: OK\r\n"
            "Причина перезапуска процессора: reset\r\n"
            "Доступ к изм. настроек сист. модуля: да\r\n");
  ASSERT_EQ(flash.warnings.size(), 2u);
  EXPECT_EQ(flash.warnings[1], "Обнаружена ошибка записи во флэш-память!");
}

TEST(KadmComSettingsLayout, Example) {
  const uint8_t raw[8] = {0x0A, 0x00, 0x03, 0x01, 0x0A, 0x02, 0, 0};
  KadmComSettings s;
  // Copying the raw bytes checks the struct's field offsets. The timeout 0A 00 reads as 10 only on
  // a little-endian host.
  std::memcpy(&s, raw, 8);
  EXPECT_EQ(s.timeout_ms, 10);
  EXPECT_EQ(s.format & 3, 3);        // 8 data bits
  EXPECT_EQ(s.format & 4, 0);        // 1 stop bit
  EXPECT_EQ(s.address, 1);
  EXPECT_EQ(s.baud_code, 10);        // 115200
  EXPECT_EQ(s.protocol, 2);          // RTU
}

}  // namespace
