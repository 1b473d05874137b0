// The texts of archive records: situation names, the work record and the archive
// information rows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/analog_param_records.h"
#include "device/config_image.h"
#include "platform/text1251.h"
#include "ui/archive_texts.h"

namespace {

// The rows take the edges of the code ranges and the gaps between them, where the text must be
// empty. Analog parameters have four codes each, so 255 is parameter 255 / 4 + 1 = 64 with the
// fourth suffix; boilers have eight, so 599 is (599 - 552) / 8 + 1 = 6.
TEST(SituationNames, EveryRangeGivesItsText) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {0, "Ан.п.1 AП1"},           {1, "Ан.п.1 AП2"},
      {2, "Ан.п.1 обрыв"},         {3, "Ан.п.1 АП3"},
      {255, "Ан.п.64 АП3"},        {256, "Сбой настр"},
      {263, "Сбой FlashI"},        {264, "Дп N1"},
      {295, "Дп N32"},             {296, "Ан.п.1 Ав.верх"},
      {299, "Ан.п.1 Пр.нижн"},     {551, "Ан.п.64 Пр.нижн"},
      {552, "Котел1 вкл/мг"},      {559, "Котел1 "},
      {599, "Котел6 "},            {600, ""},
      {983, ""},                   {984, "нс Задв.п/насоса N1 о"},
      {1367, "нс Задв.п/насоса N24 н/вкл"}, {1368, ""},
      {1376, "нс Регулятор N1 о"}, {1377, "нс Регулятор N1 з"},
      {1760, "нс Исп.механизм N1 о"}, {1776, "нс Исп.механизм N2 о"},
      {1792, "нс Задвижка N1 о"},  {1807, "нс Задвижка N1 н/вкл"},
      {1808, "нс насос.гр N1"},    {1815, "нс насос.гр N8"},
      {1816, "нс Насос N1 о"},     {1828, "нс Насос N1  "},
      {2008, "нс Задв.д/насоса N1 о"}, {2199, "нс Задв.д/насоса N12 н/вкл"},
      {2200, ""},                  {2392, "НСИП"},
      {2393, "ВСИП"},              {2400, "Нет связи!(Модуль1)"},
      {2409, "Нет связи!(Модуль10)"}, {2410, ""},
      {2416, "НКАМ(Модуль1)"},     {2441, "НКДМ(Модуль10)"},
      {2448, "Reset(Модуль1)"},    {2457, "Reset(Модуль10)"},
      {2458, ""},                  {2463, ""},
      {2464, ""},                  {-1, ""},
  };
  // The code is streamed so that a failing row can be told from the others.
  for (const auto& c : cases) EXPECT_EQ(archive::FormatSituationName(c.code), c.text) << c.code;
  // The two Latin A of the first suffixes and the Cyrillic one of the fourth.
  EXPECT_EQ(archive::PanelText(335).substr(0, 1), "A");
  // The two letters look alike on screen, but the Cyrillic one takes two bytes in UTF-8 and
  // neither equals the Latin "A", so the first byte is enough to tell them apart.
  EXPECT_NE(archive::PanelText(338).substr(0, 1), "A");
  EXPECT_EQ(archive::PanelText(400), "");
}

// Builds a work record byte by byte at the offsets the formatter reads. The situation bits fill
// bytes 328 to 635, which is 308 * 8 = 2464 bits for codes 0 to 2463; the two single codes follow
// at 636 and 638.
struct WorkRecordTest : ::testing::Test {
  std::vector<uint8_t> record = std::vector<uint8_t>(5120, 0);
  ConfigImage image{};
  void SetUp() override {
    InitImage(Bytes(image));
    // Day, month, two-digit year, hour, minute, second: shown as 05.03.2014 09:07:02.
    const uint8_t stamp[6] = {5, 3, 14, 9, 7, 2};
    std::memcpy(record.data(), stamp, 6);
    // 2464 is the first number past the situation bits and stands for no situation, which prints
    // "Нет".
    SetCode(636, 2464);
    SetCode(638, 2464);
    // 12 gives the text for no registered user.
    record[641] = 12;
  }
  // Low byte first: 1808 is 0x0710 and is stored as 0x10, 0x07.
  void SetCode(size_t at, uint16_t code) {
    record[at] = static_cast<uint8_t>(code);
    record[at + 1] = static_cast<uint8_t>(code >> 8);
  }
  // The highest bit of a byte is the lowest code: 1377 sets 0x40 in byte 328 + 172 = 500.
  void SetSituation(int n) { record[328 + n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8)); }
  void SetValue(int n, float v) { std::memcpy(record.data() + 8 + 4 * n, &v, 4); }
  std::string Text() { return archive::WorkRecordText(record.data(), Bytes(image)); }
};

// The analog heading stands alone when no parameter is in use, while the three situation headings
// each get "Нет".
TEST_F(WorkRecordTest, AnEmptyRecordSaysNoneWhereNothingIsActive) {
  text1251::WriteField(record.data() + 296, 32, "Работа");
  record[640] = 7;
  EXPECT_EQ(Text(),
            "05.03.2014 09:07:02\r\n"
            "АНАЛОГОВЫЕ ПАРАМЕТРЫ:\r\n"
            "АВАРИЙНЫЕ И ПРЕДУПРЕДИТЕЛЬНЫЕ СИТУАЦИИ:\r\nНет\r\n"
            "СИТУАЦИЯ, ВЫЗВАВШАЯ АО:\r\nНет\r\n"
            "ЗАБЛОКИРОВАННАЯ ЗАЩИТА:\r\nНет\r\n"
            "ТЕКУЩЕЕ СОСТОЯНИЕ (СТРОКА):\r\nРабота\r\n"
            "ТЕКУЩЕЕ СОСТОЯНИЕ (ЧИСЛО):\r\nСостояние №7\r\n"
            "ЗАРЕГИСТРИРОВАННЫЙ ПОЛЬЗОВАТЕЛЬ:\r\nНет зарегистрированного пользователя\r\n");
}

TEST_F(WorkRecordTest, ValuesSituationsAndTheUserAreNamed) {
  AnalogParamRecord& rec = AnalogParamAt(Bytes(image), 3);
  // A cleared bit 0x4 marks the parameter as used; parameter 4 keeps its initial flags, so its
  // 99.0 must not appear.
  rec.flags &= ~0x4u;  // used
  text1251::WriteField(rec.name, sizeof rec.name, "Т под.");
  SetValue(3, 12.5f);
  SetValue(4, 99.0f);  // a slot not in use is not shown
  // Five bits are set but three lines are expected, because 600 and 2463 have no text and are
  // skipped.
  for (int n : {0, 600, 1377, 2400, 2463}) SetSituation(n);
  SetCode(636, 1808);
  // Differs from 2464: a real code without a text prints neither a name nor "Нет".
  SetCode(638, 600);  // a code without text: the heading alone
  // The next byte, 328, already holds the bit of situation 0, so reading past the field would add
  // a character to the expected 32.
  std::memset(record.data() + 296, 'x', 32);  // 32 characters without an end
  record[641] = 6;
  // Taken from the function itself, so this test does not depend on how a parameter name is put
  // together.
  const std::string name = GetAnalogParamName(Bytes(image), 3, true);
  EXPECT_EQ(Text(),
            "05.03.2014 09:07:02\r\n"
            "АНАЛОГОВЫЕ ПАРАМЕТРЫ:\r\n" +
                name + " = 12.500\r\n"
                       "АВАРИЙНЫЕ И ПРЕДУПРЕДИТЕЛЬНЫЕ СИТУАЦИИ:\r\n"
                       "Ан.п.1 AП1\r\nнс Регулятор N1 з\r\nНет связи!(Модуль1)\r\n"
                       "СИТУАЦИЯ, ВЫЗВАВШАЯ АО:\r\nнс насос.гр N1\r\n"
                       "ЗАБЛОКИРОВАННАЯ ЗАЩИТА:\r\n"
                       "ТЕКУЩЕЕ СОСТОЯНИЕ (СТРОКА):\r\n" +
                std::string(32, 'x') +
                "\r\n"
                "ТЕКУЩЕЕ СОСТОЯНИЕ (ЧИСЛО):\r\nСостояние №0\r\n"
                "ЗАРЕГИСТРИРОВАННЫЙ ПОЛЬЗОВАТЕЛЬ:\r\nНаладчик 1\r\n");
}

TEST(ArchiveInfo, RowsOfTheTypesAndTheFilesNeverPastTheBlock) {
  // No files, some, exactly the ten entries that are stored, and two counts above that which must
  // be cut to ten.
  for (uint8_t count : {0, 2, 10, 12, 255}) {
    SCOPED_TRACE(int(count));
    // Exactly the block: a read past it would be caught by the address sanitizer.
    std::vector<uint8_t> info(172, 0);
    info[8 * 1 + 0] = 100;  // type 1: 100 records, index 10, length 64, ring
    info[8 * 1 + 2] = 10;
    info[8 * 1 + 4] = 64;
    info[8 * 1 + 6] = 1;
    // The five types take 8 bytes each, 40 in all; the data common to the emergency files follows,
    // and their 12-byte entries start at 48.
    info[41] = count;
    info[42] = 0x2C;  // 300
    info[43] = 0x01;
    info[44] = 80;
    for (int j = 0; j < 10; ++j) {
      uint8_t* e = info.data() + 48 + 12 * j;
      const uint8_t t[6] = {uint8_t(1 + j), 12, 26, 23, 59, 58};
      std::memcpy(e, t, 6);
      // Each entry has its own record index, so a row built from the wrong entry shows a wrong
      // number.
      e[8] = static_cast<uint8_t>(5 * j);
    }
    const auto rows = archive::ArchiveInfoRows(info.data());
    const size_t files = count < 10 ? count : 10;
    // Must stop the test on a mismatch, since the rows are indexed below.
    ASSERT_EQ(rows.size(), 5 + files);
    EXPECT_EQ(archive::EmergencyFileCount(info.data()), files);
    EXPECT_EQ(rows[0].type, "Текущие данные");
    EXPECT_EQ(rows[1].maxRecords, "100");
    EXPECT_EQ(rows[1].recordIndex, "10");
    EXPECT_EQ(rows[1].maxLength, "64");
    EXPECT_EQ(rows[1].ring, "да");
    EXPECT_EQ(rows[2].ring, "нет");
    EXPECT_EQ(rows[4].type, "Админ. события");
    if (files >= 2) {
      // Row 6 is the second entry: the file numbers start at 0. Its index is 5 * 1, while 300 and
      // 80 come from the common data.
      EXPECT_EQ(rows[6].type, "Архив НС (файл №1)");
      EXPECT_EQ(rows[6].maxRecords, "300");
      EXPECT_EQ(rows[6].recordIndex, "5");
      EXPECT_EQ(rows[6].maxLength, "80");
      EXPECT_EQ(rows[6].ring, "нет");
      EXPECT_EQ(rows[6].date, "02.12.2026 23:59:58");
    }
  }
}

// The buffer is exactly 92 bytes long, so the second case, filled without a terminating zero, also
// shows that reading stops at the field's width.
TEST(ArchiveTextRecord, TextUpToItsEndOrNinetyTwoCharacters) {
  std::vector<uint8_t> r(92, 0);
  text1251::WriteField(r.data(), 92, "Изменение уставки");
  EXPECT_EQ(archive::TextRecordText(r.data()), "Изменение уставки\r\n");
  std::memset(r.data(), 'a', 92);
  EXPECT_EQ(archive::TextRecordText(r.data()), std::string(92, 'a') + "\r\n");
}

}  // namespace
