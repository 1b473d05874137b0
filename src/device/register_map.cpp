/*
 * Computes the 16-bit byte checksum and turns two raw structures, the version block and a module's
 * state word, into text for display. Controller and module version lines share one builder, so
 * they differ only in the module's suffix. The state decoder works from the word alone and returns
 * its text together with the warnings to show. Nothing is kept between calls.
 */
#include "device/register_map.h"

#include "platform/text1251.h"

// The sum wraps at 65536, so adding the result to the same byte sum gives 0 in 16 bits. Bytes 0x01
// and 0xFF sum to 0x0100 and return 0xFF00; an empty block returns 0.
uint16_t NegatedByteSum(const uint8_t* data, size_t size) {
  uint16_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum = static_cast<uint16_t>(sum + data[i]);
  return static_cast<uint16_t>(-sum);
}

namespace kadm {
bool IsModuleType(uint16_t t) { return t == 24 || t == 25 || t == 27 || t == 28 || t == 34; }
bool HasFilters(uint16_t t) { return t == 24 || t == 27 || t == 28 || t == 34; }
}  // namespace kadm

std::string ByteOrderText(const VersionBlock& v) {
  std::string s = v.byte_order ? "little endian" : "big endian";
  s += v.word_order == 1 ? " (little endian word order)" : " (big endian word order)";
  return s;
}

namespace {
std::string Versions(const VersionBlock& v) {
  // The minor part is printed without padding: 0x0205 becomes "2.5" and 0x020A becomes "2.10".
  auto part = [](uint16_t x) { return std::to_string(x >> 8) + "." + std::to_string(x & 0xFF); };
  return text1251::ReadField(v.text1, sizeof v.text1) + " АВ " + part(v.hardware_version) + " ПВ " +
         part(v.software_version) + " (" + text1251::ReadField(v.text2, sizeof v.text2) + ") (" +
         ByteOrderText(v) + ")";
}
}  // namespace

std::string ControllerVersionText(const VersionBlock& v) { return Versions(v); }

std::string ModuleVersionText(const VersionBlock& v) { return Versions(v) + " ()"; }

KadmStateReport DescribeKadmState(uint32_t s) {
  KadmStateReport r;
  auto bit = [s](int n) { return ((s >> n) & 1u) != 0; };
  auto yes_no = [&](const char* label, int n) {
    r.text += label;
    r.text += bit(n) ? "да\r\n" : "нет\r\n";
  };
  yes_no("Калибровка разрешена: ", 0);
  yes_no("Сохранение положения джамперов разрешено: ", 1);
  yes_no("Изменение прочих настроек разрешено: ", 2);
  yes_no("Текущая и сохраненная конфигурации джамперов совпадают: ", 3);
  r.text += "Состояние записи во флэш-память: ";
  r.text += bit(4) ? "Ошибка\r\n" : "OK\r\n";
  r.text += "Целостность сегмента данных: ";
  r.text += bit(5) ? "Ошибка\r\n" : "OK\r\n";
  r.text += "Причина перезапуска процессора: ";
  // Bit 8 outranks the code in bits 6-7: when it is set, that code is not read and no restart
  // warning is added.
  if (bit(8)) {
    r.text += "неизвестная\r\n";
  } else {
    switch ((s >> 6) & 3u) {
      case 0: r.text += "сброшена\r\n"; break;
      case 1: r.text += "power\r\n"; break;
      case 2: {
        static const char* const kCauses[] = {" (сброшено)",       " (null interrupt)", " (undef instruct)",
                                              " (data abort)",     " (prefetch abort)", " (non vect isr)",
                                              " (swi)",            " (no query modbus)", " (other hardware error)"};
        // Read only for restart code 2. State 0x0E80 has code 2 and cause 7, " (no query modbus)";
        // causes 9 to 15 have no table entry and are printed by number.
        const unsigned cause = (s >> 9) & 0xFu;
        std::string c = cause < 9 ? kCauses[cause]
                                  : " (причина неизвестна) (код " + std::to_string(cause) + ")";
        r.text += "watch dog" + c + "\r\n";
        r.warnings.push_back("Устройство было перезагружено по причине срабатывания watch dog" + c + "!");
        break;
      }
      default:
        r.text += "reset\r\n";
        r.warnings.push_back("Устройство было перезагружено по причине срабатывания reset!");
        break;
    }
  }
  yes_no("Доступ к изм. настроек сист. модуля: ", 13);
  if (bit(4)) r.warnings.push_back("Обнаружена ошибка записи во флэш-память!");
  return r;
}
