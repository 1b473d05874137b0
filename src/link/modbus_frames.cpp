/*
 * Builds Modbus requests in one buffer and checks the answer held in another. A builder writes the
 * header, the big-endian fields and any data, then Close appends the CRC and records the length.
 * SetAnswer stores the received bytes, and CheckResponse compares them with the request still in
 * the buffer, so no other request may be built before that check. Faults are reported in a message
 * box as well as by the return value.
 */
#include "link/modbus_frames.h"

#include <cstdio>
#include <cstring>

#include "link/crc16.h"
#include "platform/message_box.h"

namespace {

constexpr const char* kInfoTitle = "Информация";

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v & 0xFF);
}

void ShowWarning(platform::Window* owner, const std::string& text) {
  platform::MessageBox(owner, text, kInfoTitle, platform::Icon::Warning, platform::Buttons::Ok);
}

}  // namespace

std::string ModbusExceptionText(int code) {
  switch (code) {
    case 0: return "";
    case 1: return "Недопустимая функция ModBus!";
    case 2: return "Недопустимый адрес в запросе!";
    case 3: return "Недопустимые значения в поле данных запроса!";
    case 4: return "Устройство не может выполнить операцию!";
    case 5:
      return "Устройство уведомило о том, что запрос обработан, но выполнение займет длительное "
             "время!";
    case 6: return "Запрос не может быть обработан сейчас, повторите запрос позднее!";
    case 7: return "Устройство не может выполнить операцию (2)!";
    case 8: return "Обнаружена ошибка четности при чтении памяти!";
    case 9: return "Устройство не готово!";
    case 10: return "При чтении запрошено больше регистров чем допустимо!";
    case 11: return "Сделана попытка записи большего количества регистров, чем допустимо!";
    case 12: return "Недопустимый начальный адрес!";
    case 13: return "Недопустимый конечный адрес!";
    case 14: return "Адрес доступен только для чтения!";
    case 15: return "Доступ запрещен!";
    case 16: return "ошибка при обработке запроса!";
    case 0x80: return "Список внешних устройств не сконфигурирован!";
    case 0x81: return "Операция не выполнена из-за истечения тайм-аута!";
    case 0x82: return "Ошибка выполнения!";
    case 0x83: return "Настройки физических каналов ИМ не являются актуальными!";
    case 0x84: return "Указанная дата вне диапазона архива прибора!";
    case 0x85: return "Нет данных за указанную дату!";
    case 0x86: return "Ошибка чтения из флэши!";
    // Codes without a text above are shown in decimal: 0x87 appears as 135.
    default: {
      char buf[128];
      std::snprintf(buf, sizeof buf, "Устройство вернуло необрабатываемый код ошибки (код %d)!",
                    code);
      return buf;
    }
  }
}

size_t ExpectedAnswerLength(const uint8_t* request, size_t requestLen, int protocolType) {
  // The register count ends at byte 5, so six bytes are the least that can be judged.
  if (requestLen < 6) return 0;
  size_t len = 0;
  switch (request[1]) {
    // Address, function, a one-byte count and two CRC bytes make the 5: 10 registers give 25.
    case kFnReadHolding: len = 2u * Be16(request + 4) + 5; break;
    // The byte count takes two bytes here, so 10 registers give 26.
    case kFnReadExt: len = 2u * Be16(request + 4) + 6; break;
    // A write answer carries address, function, first register, count and CRC, so its length does
    // not depend on the data written.
    case kFnWriteMultiple:
    case kFnWriteExt: len = 8; break;
    // Bytes 4 and 5 hold the read count in these requests; the write part adds nothing to the
    // answer length.
    case kFnReadWrite:
    case kFnReadWriteExt: len = 2u * Be16(request + 4) + 6; break;
    default: return 0;
  }
  return protocolType == kModbusAscii ? len - 1 : len;
}

void CModbusFrames::Header(uint8_t netAddress, uint8_t function) {
  m_request[0] = netAddress;
  m_request[1] = function;
}

void CModbusFrames::AppendData(size_t at, uint16_t byteCount, const uint8_t* data) {
  // Rounds up to an even number: 5 bytes occupy 6.
  const size_t n = byteCount + (byteCount & 1u);
  // A null data pointer writes zeros in place of the data.
  if (data)
    std::memcpy(m_request + at, data, byteCount);
  else
    std::memset(m_request + at, 0, byteCount);
  // The padding byte of an odd count is never read from the caller's data.
  if (n != byteCount) m_request[at + byteCount] = 0;
}

// Must be the last step of a builder, since the CRC covers the len bytes before it and any later
// change would make it wrong.
void CModbusFrames::Close(size_t len) {
  const uint16_t crc = Crc16Modbus(m_request, len);
  m_request[len] = static_cast<uint8_t>(crc & 0xFF);
  m_request[len + 1] = static_cast<uint8_t>(crc >> 8);
  m_requestLen = static_cast<uint16_t>(len + 2);
}

bool CModbusFrames::BuildReadRequest(uint8_t netAddress, uint16_t firstReg, uint16_t count) {
  Header(netAddress, kFnReadHolding);
  PutBe16(m_request + 2, firstReg);
  PutBe16(m_request + 4, count);
  Close(6);
  return true;
}

bool CModbusFrames::BuildReadRequestExt(uint8_t netAddress, uint16_t firstReg, uint16_t count) {
  Header(netAddress, kFnReadExt);
  PutBe16(m_request + 2, firstReg);
  PutBe16(m_request + 4, count);
  Close(6);
  return true;
}

bool CModbusFrames::BuildWriteRequest(uint8_t netAddress, uint16_t firstReg, uint16_t count,
                                      uint16_t byteCount, const uint8_t* data) {
  const size_t n = byteCount + (byteCount & 1u);
  // Seven leading bytes, the padded data and two CRC bytes must fit: 2048 data bytes make 2057,
  // while 2049 are padded to 2050 and make 2059, which is refused.
  if (7 + n + 2 > kModbusBufferSize) {
    // The earlier frame's bytes stay in m_request; only the zero length marks it as empty.
    m_requestLen = 0;
    return false;
  }
  Header(netAddress, kFnWriteMultiple);
  PutBe16(m_request + 2, firstReg);
  PutBe16(m_request + 4, count);
  m_request[6] = static_cast<uint8_t>(byteCount & 0xFF);
  AppendData(7, byteCount, data);
  Close(7 + n);
  return true;
}

bool CModbusFrames::BuildWriteRequestExt(uint8_t netAddress, uint16_t firstReg, uint16_t count,
                                         uint16_t byteCount, const uint8_t* data) {
  const size_t n = byteCount + (byteCount & 1u);
  // The two-byte count makes the leading part 8 bytes; 2048 data bytes fill the buffer exactly.
  if (8 + n + 2 > kModbusBufferSize) {
    m_requestLen = 0;
    return false;
  }
  Header(netAddress, kFnWriteExt);
  PutBe16(m_request + 2, firstReg);
  PutBe16(m_request + 4, count);
  PutBe16(m_request + 6, byteCount);
  AppendData(8, byteCount, data);
  Close(8 + n);
  return true;
}

bool CModbusFrames::BuildReadWriteRequest(uint8_t netAddress, uint16_t readFirst,
                                          uint16_t readCount, uint16_t writeFirst,
                                          uint16_t writeCount, uint16_t writeByteCount,
                                          const uint8_t* data, bool extended) {
  const size_t n = writeByteCount + (writeByteCount & 1u);
  // Two register ranges and the byte count bring the leading part to 12 bytes, leaving room for
  // 2044 data bytes.
  if (12 + n + 2 > kModbusBufferSize) {
    m_requestLen = 0;
    return false;
  }
  Header(netAddress, extended ? kFnReadWriteExt : kFnReadWrite);
  PutBe16(m_request + 2, readFirst);
  PutBe16(m_request + 4, readCount);
  PutBe16(m_request + 6, writeFirst);
  PutBe16(m_request + 8, writeCount);
  PutBe16(m_request + 10, writeByteCount);
  AppendData(12, writeByteCount, data);
  Close(12 + n);
  return true;
}

void CModbusFrames::SetAnswer(const uint8_t* data, size_t len) {
  if (len > kModbusBufferSize) len = kModbusBufferSize;
  // An empty answer skips memcpy, so data may then be null.
  if (len) std::memcpy(m_answer, data, len);
  // Bytes of a longer earlier answer remain past this length; AnswerByte hides them by returning 0
  // there.
  m_answerLen = static_cast<uint16_t>(len);
}

int CModbusFrames::AnswerExceptionCode() const {
  const uint8_t fn = AnswerByte(1);
  // An exception is marked by the high bit of the function byte. An empty answer reads as 0 here
  // and gives -1.
  if (!(fn & 0x80)) return -1;
  const uint8_t base = fn & 0x7F;
  // For these two functions a zero in byte 2 means that the code stands in byte 3: C3 00 02 gives
  // 2, and C3 02 also gives 2.
  if ((base == kFnReadWrite || base == kFnReadWriteExt) && AnswerByte(2) == 0) return AnswerByte(3);
  return AnswerByte(2);
}

bool CModbusFrames::CheckResponse(int protocolType, platform::Window* owner) const {
  // Exceptions go first because their function byte, such as 0x83, would match no case below and
  // be reported as an unknown function.
  const int code = AnswerExceptionCode();
  if (code >= 0) {
    ShowWarning(owner, ModbusExceptionText(code));
    return false;
  }
  // Request fields (the builders always leave at least 8 bytes).
  const uint8_t reqFn = m_request[1];
  const uint16_t reqCount = Be16(m_request + 4);
  size_t expected = 0;
  // The case follows the answer's function, not the request's; the two are compared only after the
  // switch. An empty answer reads as function 0 and ends in the default case.
  switch (AnswerByte(1)) {
    case kFnReadHolding:
      expected = 2u * reqCount + 5;
      break;
    case kFnWriteMultiple:
    case kFnWriteExt: {
      bool same = true;
      // Bytes 2 to 5 of a write answer must repeat the first register and count of the request.
      for (size_t i = 2; i <= 5; ++i) same = same && AnswerByte(i) == m_request[i];
      if (!same) {
        ShowWarning(owner, AnswerByte(1) == kFnWriteMultiple
                               ? "Неправильный формат ответа для функции 0x10!"
                               : "Неправильный формат ответа для функции 0x42!");
        return false;
      }
      expected = 8;
      break;
    }
    case kFnReadExt: {
      const uint16_t byteCount = static_cast<uint16_t>((AnswerByte(2) << 8) | AnswerByte(3));
      // A wrong count gets its own message before the length is looked at. For 5 registers the
      // field must be 10, and 16 bytes are expected.
      if (byteCount != 2u * reqCount) {
        ShowWarning(owner, "Несоответствие ожидаемого и полученного количества регистров данных!");
        return false;
      }
      expected = byteCount + 6u;
      break;
    }
    case kFnReadWrite:
    case kFnReadWriteExt:
      expected = 2u * reqCount + 6;
      break;
    default:
      ShowWarning(owner, "Необрабатываемый код функции при анализе ответа!");
      return false;
  }
  if (AnswerByte(1) != reqFn) {
    ShowWarning(owner, "Неправильный код функции в ответе!");
    return false;
  }
  // For 10 registers read with function 3, RTU expects 25 bytes and ASCII 24.
  if (protocolType == kModbusAscii) --expected;
  if (m_answerLen != expected) {
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "Принято неверное количество байт данных (принято %d, ожидалось %d)!",
                  static_cast<int>(m_answerLen), static_cast<int>(expected));
    ShowWarning(owner, buf);
    return false;
  }
  return true;
}
