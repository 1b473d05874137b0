/*
 * Turns raw controller records into display text by reading fields at fixed byte offsets.
 * FormatSituationName maps a situation code to a name by range, taking many suffixes from the
 * sparse display-text table that PanelText searches. WorkRecordText walks the situation bitmap
 * through it, and ArchiveInfoRows decodes the information block into list rows. The functions keep
 * no state between calls and receive no buffer lengths, so the caller must pass blocks of the full
 * size.
 */
#include "ui/archive_texts.h"

#include <cstdio>
#include <cstring>

#include "device/analog_param_records.h"
#include "platform/text1251.h"
#include "ui/numeric_filters.h"

namespace archive {

const char* const kArchiveTypeNames[6] = {"Текущие данные", "Архив",          "Регистратор",
                                          "Изменение БД",   "Админ. события", "Архив НС"};

namespace {

// The access levels of a registered user.
const char* const kLevelNames[12] = {"Оператор 1", "Оператор 2", "Оператор 3", "Оператор 4",
                                     "Оператор 5", "Оператор 6", "Наладчик 1", "Наладчик 2",
                                     "Наладчик 3", "Руководитель 1", "Руководитель 2", "Руководитель 3"};

struct PanelBlock {
  int first;
  std::vector<const char*> texts;
};

// Slices of a larger table, keyed by the index of their first text, so that the code ranges below
// can compute an index. The number of texts sets where a slice ends: the one at 192 holds 16, one
// for each remainder of a division by 16, so dropping a blank one would shift the texts after it.
const PanelBlock kPanelBlocks[] = {
    {53, {"Ав.верх", "Ав.нижн", "Пр.верх", "Пр.нижн"}},
    {192, {"о", "з", "с", "п", "дР", "д", "ст", "а", "уа", "РУ", "АПд", "м", " ", " ", " ", "н/вкл"}},
    {335, {"AП1", "AП2", "обрыв", "АП3"}},  // the first two with a Latin A
    {366,
     {"Сбой настр", "Откл пит-я", "Откл пит-я п", "Сбой часов", "Нет св.файлов", "Сбой Fram", "Сбой FlashE",
      "Сбой FlashI"}},
    {523, {"вкл/мг", "бг", "рз", "ав", "здк", "зпк", "прг", ""}},
};

// The space is added even before an empty suffix: code 559 leads to entry 530, which is empty, and
// gives "Котел1 " rather than an empty name.
std::string Unit(const char* name, int unit, const std::string& suffix) {
  return std::string(name) + std::to_string(unit) + " " + suffix;
}

std::string Fixed3(float value) { return ui::FormatFixed(static_cast<double>(value), 3); }

// The precision pads with zeros but never cuts, so a year such as 2024 passes through whole.
std::string Two(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.2d", v);
  return buf;
}

// Bytes 5, 3, 24, 14, 7, 9 give 05.03.2024 14:07:09; the year byte counts from 2000.
std::string Stamp(const uint8_t* t) {
  return Two(t[0]) + "." + Two(t[1]) + "." + Two(t[2] + 2000) + " " + Two(t[3]) + ":" + Two(t[4]) + ":" + Two(t[5]);
}

// Low byte first and built byte by byte, so neither alignment nor the host's byte order matters.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

std::string PanelText(int k) {
  for (const PanelBlock& b : kPanelBlocks)
    if (k >= b.first && k < b.first + static_cast<int>(b.texts.size())) return b.texts[static_cast<size_t>(k - b.first)];
  return std::string();
}

std::string FormatSituationName(int code) {
  auto unit = [](const char* name, int n, int panel) { return Unit(name, n, PanelText(panel)); };
  // Four codes per parameter: code 5 gives number 5 / 4 + 1 = 2 and entry 335 + 1, so "Ан.п.2
  // AП2".
  if (code >= 0 && code <= 255) return unit("Ан.п.", code / 4 + 1, 335 + code % 4);
  if (code >= 256 && code <= 263) return PanelText(code + 110);
  if (code >= 264 && code <= 295) return "Дп N" + std::to_string(code - 263);
  if (code >= 296 && code <= 551) return unit("Ан.п.", (code - 296) / 4 + 1, 53 + (code - 296) % 4);
  if (code >= 552 && code <= 599) return unit("Котел", (code - 552) / 8 + 1, 523 + (code - 552) % 8);
  // Sixteen codes per unit: 1000 is unit 2 with entry 192. Codes between the ranges, such as 1368
  // to 1375, fall through to the empty string at the end.
  if (code >= 984 && code <= 1367) return unit("нс Задв.п/насоса N", (code - 984) / 16 + 1, 192 + (code - 984) % 16);
  if (code >= 1376 && code <= 1759) return unit("нс Регулятор N", (code - 1376) / 16 + 1, 192 + (code - 1376) % 16);
  if (code >= 1760 && code <= 1775) return unit("нс Исп.механизм N", 1, 192 + (code - 1760) % 16);
  if (code >= 1776 && code <= 1791) return unit("нс Исп.механизм N", 2, 192 + (code - 1776) % 16);
  if (code >= 1792 && code <= 1807) return unit("нс Задвижка N", 1, 192 + (code - 1792) % 16);
  if (code >= 1808 && code <= 1815) return "нс насос.гр N" + std::to_string(code - 1807);
  if (code >= 1816 && code <= 2007) return unit("нс Насос N", (code - 1816) / 16 + 1, 192 + (code - 1816) % 16);
  if (code >= 2008 && code <= 2199) return unit("нс Задв.д/насоса N", (code - 2008) / 16 + 1, 192 + (code - 2008) % 16);
  if (code == 2392) return "НСИП";
  if (code == 2393) return "ВСИП";
  auto module = [](const char* text, int n) { return std::string(text) + "(Модуль" + std::to_string(n) + ")"; };
  if (code >= 2400 && code <= 2409) return module("Нет связи!", code - 2399);
  if (code >= 2416 && code <= 2425) return module("НКАМ", code - 2415);
  if (code >= 2432 && code <= 2441) return module("НКДМ", code - 2431);
  if (code >= 2448 && code <= 2457) return module("Reset", code - 2447);
  return std::string();
}

std::string WorkRecordText(const uint8_t* r, const uint8_t* config_image) {
  std::string out = Stamp(r) + "\r\n";
  out += "АНАЛОГОВЫЕ ПАРАМЕТРЫ:\r\n";
  for (int n = 0; n < 64; ++n) {
    // Without a configuration image the parameter lines are skipped, and the rest of the record is
    // still written.
    if (!config_image || !IsAnalogParamUsed(config_image, n)) continue;
    float v;
    std::memcpy(&v, r + 8 + 4 * n, 4);
    out += GetAnalogParamName(config_image, n, true) + " = " + Fixed3(v) + "\r\n";
  }
  out += "АВАРИЙНЫЕ И ПРЕДУПРЕДИТЕЛЬНЫЕ СИТУАЦИИ:\r\n";
  std::string block;
  const uint8_t* bits = r + 328;
  for (int n = 0; n < kSituationCount; ++n) {
    // The highest bit of a byte stands for its lowest code: code 10 is mask 0x20 of byte 1. The
    // 2464 codes take 308 bytes, so the bitmap ends at 636, where the next field starts.
    if (!(bits[n / 8] & (0x80 >> (n % 8)))) continue;
    const std::string name = FormatSituationName(n);
    if (!name.empty()) block += name + "\r\n";
  }
  // Set bits whose code has no name add nothing, so "Нет" also appears when only such bits are
  // set.
  out += block.empty() ? std::string("Нет\r\n") : block;
  auto single = [&](const char* heading, uint16_t code) {
    out += heading;
    // A code past the range means no situation; one within it but without a name leaves the
    // heading alone.
    if (code >= kSituationCount) {
      out += "Нет\r\n";
      return;
    }
    const std::string name = FormatSituationName(code);
    if (!name.empty()) out += name + "\r\n";
  };
  single("СИТУАЦИЯ, ВЫЗВАВШАЯ АО:\r\n", U16(r + 636));
  single("ЗАБЛОКИРОВАННАЯ ЗАЩИТА:\r\n", U16(r + 638));
  out += "ТЕКУЩЕЕ СОСТОЯНИЕ (СТРОКА):\r\n";
  out += text1251::ReadField(r + 296, 32) + "\r\n";
  out += "ТЕКУЩЕЕ СОСТОЯНИЕ (ЧИСЛО):\r\n";
  out += "Состояние №" + std::to_string(r[640]) + "\r\n";
  out += "ЗАРЕГИСТРИРОВАННЫЙ ПОЛЬЗОВАТЕЛЬ:\r\n";
  // The bound keeps the byte inside the twelve level names.
  out += r[641] < 12 ? std::string(kLevelNames[r[641]]) + "\r\n" : std::string("Нет зарегистрированного пользователя\r\n");
  return out;
}

std::string TextRecordText(const uint8_t* record92) { return text1251::ReadField(record92, 92) + "\r\n"; }

size_t EmergencyFileCount(const uint8_t* info) {
  const size_t n = info[41];
  // Ten entries of 12 bytes from offset 48 end at 168, inside the 172-byte block; a larger count
  // byte would lead the row loop past it.
  return n < kArchiveInfoFiles ? n : kArchiveInfoFiles;
}

std::vector<InfoRow> ArchiveInfoRows(const uint8_t* info) {
  std::vector<InfoRow> rows;
  for (int t = 0; t < 5; ++t) {
    const uint8_t* e = info + 8 * t;
    rows.push_back({kArchiveTypeNames[t], std::to_string(U16(e)), std::to_string(U16(e + 2)),
                    std::to_string(U16(e + 4)), e[6] ? "да" : "нет", ""});
  }
  const size_t files = EmergencyFileCount(info);
  for (size_t j = 0; j < files; ++j) {
    const uint8_t* f = info + 48 + 12 * j;
    // Signed bytes, unlike in Stamp: 0xFF prints as -01, or as 1999 in the year.
    int8_t t[6];
    std::memcpy(t, f, 6);
    const std::string date = Two(t[0]) + "." + Two(t[1]) + "." + Two(t[2] + 2000) + " " + Two(t[3]) + ":" +
                             Two(t[4]) + ":" + Two(t[5]);
    // Only the record index and the date belong to the file; the values at 42 and 44 are shared by
    // all files, and file numbers start at 0.
    rows.push_back({"Архив НС (файл №" + std::to_string(j) + ")", std::to_string(U16(info + 42)),
                    std::to_string(U16(f + 8)), std::to_string(U16(info + 44)), "нет", date});
  }
  return rows;
}

}  // namespace archive
