/*
 * Pins the code page 1251 conversions, the bit, combo and system error helpers, the fixed string
 * tables and the Modbus CRC to known results. The text tests go from whole strings to fixed-width
 * fields and single characters, because a field holds one byte per character and a NUL ends it.
 * The error test works on shared state: it puts a stub in as main window, reads the shown boxes
 * from a recorder and then restores the old window.
 */
#include <gtest/gtest.h>

#include "platform/text1251.h"
#include "platform/window.h"
#include "support/message_recorder.h"
#include "common/helpers.h"
#include "ui/string_tables.h"

namespace {

TEST(Text1251, RoundTripsEveryByte) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  std::string back;
  EXPECT_TRUE(text1251::FromUtf8(text1251::ToUtf8(all), back));
  EXPECT_EQ(back, all);
}

TEST(Text1251, KnownCharacters) {
  struct Case { const char* utf8; std::string cp; } cases[] = {
      {"А", "\xC0"}, {"я", "\xFF"}, {"Ё", "\xA8"}, {"ё", "\xB8"}, {"№", "\xB9"},
      {"€", "\x88"}, {"–", "\x96"}, {"A1", "A1"}, {"Насос", "\xCD\xE0\xF1\xEE\xF1"}};
  for (auto& c : cases) {
    std::string out;
    EXPECT_TRUE(text1251::FromUtf8(c.utf8, out)) << c.utf8;
    EXPECT_EQ(out, c.cp) << c.utf8;
    EXPECT_EQ(text1251::ToUtf8(c.cp), c.utf8);
  }
}

TEST(Text1251, RefusesWhatItCannotHold) {
  std::string out;
  // A character outside the page becomes a single question mark, and the output is filled even
  // though the result is false.
  EXPECT_FALSE(text1251::FromUtf8("a中b", out));
  EXPECT_EQ(out, "a?b");
  EXPECT_FALSE(text1251::IsEncodable("\xE2\x82"));  // cut UTF-8 sequence
  EXPECT_TRUE(text1251::IsEncodable("Привет"));
}

TEST(Text1251, LengthsAndFields) {
  EXPECT_EQ(text1251::Length("Насос1"), 6u);
  EXPECT_EQ(text1251::Truncate("Температура", 7), "Темпера");
  char field[8];
  // Twelve letters go into 8 bytes: seven are kept and the last byte stays NUL.
  text1251::WriteField(field, sizeof field, "ТемператураX");
  EXPECT_EQ(field[7], '\0');
  EXPECT_EQ(text1251::ReadField(field, sizeof field), "Темпера");
  // A field without NUL is read only within its width.
  const char full[4] = {'\xC0', '\xC1', '\xC2', '\xC3'};
  EXPECT_EQ(text1251::ReadField(full, sizeof full), "АБВГ");
  // With false as the last argument no byte is kept for a NUL, so four letters fill the field.
  text1251::WriteField(field, 4, "АБВГД", false);
  EXPECT_EQ(std::string(field, 4), "\xC0\xC1\xC2\xC3");
}

TEST(Bits, MostSignificantBitFirst) {
  uint8_t b[4] = {0, 0, 0, 0};
  // Bit n is in byte n / 8 under the mask 0x80 >> (n % 8): bit 9 is 0x40 of byte 1.
  SetBit(b, 9, 1);
  EXPECT_EQ(b[1], 0x40);
  SetBit(b, 0, 1);
  EXPECT_EQ(b[0], 0x80);
  EXPECT_TRUE(TestBit(b, 0));
  EXPECT_FALSE(TestBit(b, 1));
  SetBit(b, 9, 0x100);  // only the low byte of the value counts
  EXPECT_EQ(b[1], 0x00);
  SetBit(b, 31, 0xFF);
  EXPECT_EQ(b[3], 0x01);
  EXPECT_TRUE(TestBit(b, 31));
}

TEST(Combo, ExactCaseSensitiveLookup) {
  ComboRows rows{{"нет", 0}, {"да", 1}, {"Да", 2}};
  EXPECT_EQ(FindComboString(rows, "Да"), 2);
  EXPECT_EQ(FindComboString(rows, "да"), 1);
  EXPECT_EQ(FindComboString(rows, "Д"), -1);
  EXPECT_EQ(FindComboString(ComboRows{}, "Да"), -1);
  EXPECT_EQ(FindComboString(std::vector<std::string>{"да"}, "Да"), -1);
}

class MainWindowStub : public platform::Window {
 public:
  intptr_t OnMessage(uint32_t, uintptr_t, intptr_t) override { return 0; }
};

TEST(SystemError, ShownUnlessQuiet) {
  testing_support::MessageRecorder rec;
  MainWindowStub main;
  platform::Window* previous = platform::MainWindow();
  platform::SetMainWindow(&main);
  // The quiet call returns the text without a box; that text is then what the shown box must hold,
  // so the test does not depend on its wording.
  std::string quiet = ShowSystemError(2, true);
  EXPECT_FALSE(quiet.empty());
  EXPECT_EQ(rec.Count(), 0u);
  EXPECT_EQ(ShowSystemError(2, false), quiet);
  ASSERT_EQ(rec.Count(), 1u);
  EXPECT_EQ(rec.Boxes()[0].title, "Информация");
  EXPECT_EQ(rec.Boxes()[0].icon, platform::Icon::Information);
  EXPECT_EQ(rec.Boxes()[0].text, quiet);
  EXPECT_EQ(rec.Boxes()[0].parent, &main);
  // main is a local object, so the global pointer must not outlive it.
  platform::SetMainWindow(previous);
}

TEST(StringTables, Entries) {
  EXPECT_EQ(tables::EquipTypeNames[15], "Горелки");
  EXPECT_EQ(tables::EquipTypeNames[4], "ИМ");
  ASSERT_EQ(tables::ControllerCommandNames.size(), 4u);
  EXPECT_TRUE(tables::ControllerCommandNames[2].empty());
  EXPECT_TRUE(tables::ControllerCommandNames[3].empty());
  EXPECT_EQ(tables::ReportExt, "htm");
  // Every text fits code page 1251.
  for (auto t : tables::EquipTypeNames) EXPECT_TRUE(text1251::IsEncodable(t)) << t;
}

}  // namespace

#include "link/crc16.h"
TEST(Crc16, KnownFrames) {
  // Read 1 holding register at 0 from slave 1: 01 03 00 00 00 01 -> CRC 84 0A.
  const uint8_t req[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
  // The CRC goes out low byte first, so 84 0A on the wire is the value 0x0A84.
  EXPECT_EQ(Crc16Modbus(req, sizeof req), 0x0A84);
  EXPECT_EQ(Crc16Modbus(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x4B37);
  EXPECT_EQ(Crc16Modbus(nullptr, 0), 0xFFFF);
}

TEST(Text1251, CanHoldSingleCharacters) {
  EXPECT_TRUE(text1251::CanHold(U'Ж'));
  EXPECT_TRUE(text1251::CanHold(U'№'));
  EXPECT_TRUE(text1251::CanHold('A'));
  EXPECT_FALSE(text1251::CanHold(U'中'));
  EXPECT_FALSE(text1251::CanHold(U'ā'));
  EXPECT_FALSE(text1251::CanHold(0x1F600));
  EXPECT_FALSE(text1251::CanHold(0));  // a NUL would end the field
}
