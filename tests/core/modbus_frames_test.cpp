/*
 * Exercises the Modbus frame layer from both ends: the bytes and lengths of built requests, and
 * the verdict, message box and exception code that come from checking an answer against its
 * request. Most tests are tables of cases run in a loop, with a new Frames object per case so that
 * no buffer content carries over. For answers the order matters: a request is built first, the
 * answer bytes are put in the buffer next, and CheckResponse then judges them by that request. A
 * MessageRecorder is alive during the check to capture the box, and the owner window serves only
 * to be recognised as its parent.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/crc16.h"
#include "link/modbus_frames.h"
#include "platform/window.h"
#include "support/message_recorder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Derives from the frame class so that tests can copy the request out of its buffer members and
// load an answer without any link or device.
class Frames : public CModbusFrames {
 public:
  Bytes RequestBytes() const { return Bytes(m_request, m_request + m_requestLen); }
  // Stores the bytes exactly as given, so the caller supplies the checksum. Callers pass
  // temporaries that are gone after the statement, so the tests depend on SetAnswer keeping its
  // own copy.
  void Put(const Bytes& b) { SetAnswer(b.data(), b.size()); }
};

// Only the address of this window matters: the tests compare it with the parent recorded for each
// box.
class OwnerWindow : public platform::Window {
 public:
  intptr_t OnMessage(uint32_t, uintptr_t, intptr_t) override { return 0; }
};

// Appends the CRC, low byte first.
Bytes WithCrc(Bytes b) {
  // Computed before the first push_back, otherwise the CRC would cover part of itself. A CRC of
  // 0x322A is appended as 0x2A, 0x32.
  const uint16_t crc = Crc16Modbus(b.data(), b.size());
  b.push_back(static_cast<uint8_t>(crc & 0xFF));
  b.push_back(static_cast<uint8_t>(crc >> 8));
  return b;
}

// Gives n consecutive byte values, wrapping after 255. Neighbouring bytes differ, so a shifted or
// lost byte shows up in a comparison.
Bytes Seq(size_t n, uint8_t start = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(start + i);
  return b;
}

// Joins the parts in order, which lets a case write a literal header before a generated payload:
// {1, 3, 56} with Seq(56) gives 59 bytes.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---- Request frames ---------------------------------------------------------------

struct FrameCase {
  const char* name;
  // Returns the builder's own result, so a refused request fails the case before any bytes are
  // compared.
  std::function<bool(Frames&)> build;
  Bytes expected;  // without CRC unless with_crc_given
  // True when expected already ends in its checksum. The first case uses this to pin the literal
  // bytes 0x44, 0x03 without calling Crc16Modbus for the expectation.
  bool crc_given = false;
};

TEST(ModbusFrames, RequestsAreByteExact) {
  // The lambdas below capture this by reference, so it has to outlive the loop that runs them.
  const Bytes data6 = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  // Three bytes for two registers give the odd-length case: the byte count field stays 3, while a
  // zero after the data fills the fourth byte.
  const Bytes data3 = {0xA1, 0xB2, 0xC3};
  const std::vector<FrameCase> cases = {
      {"read 28 registers from 0 at address 1",
       [](Frames& f) { return f.BuildReadRequest(1, 0, 28); },
       {0x01, 0x03, 0x00, 0x00, 0x00, 0x1C, 0x44, 0x03}, true},
      {"read 125 registers from 8032 at address 0x2A",
       [](Frames& f) { return f.BuildReadRequest(0x2A, 8032, 125); },
       {0x2A, 0x03, 0x1F, 0x60, 0x00, 0x7D}},
      {"extended read of 509 registers from 8541",
       [](Frames& f) { return f.BuildReadRequestExt(1, 8541, 509); },
       {0x01, 0x41, 0x21, 0x5D, 0x01, 0xFD}},
      {"write 3 registers at 4872",
       [&](Frames& f) { return f.BuildWriteRequest(1, 4872, 3, 6, data6.data()); },
       Cat({{0x01, 0x10, 0x13, 0x08, 0x00, 0x03, 0x06}, data6})},
      {"extended write with a 16-bit byte count",
       [&](Frames& f) { return f.BuildWriteRequestExt(7, 0x0102, 3, 6, data6.data()); },
       Cat({{0x07, 0x42, 0x01, 0x02, 0x00, 0x03, 0x00, 0x06}, data6})},
      {"odd write byte count is padded by one zero byte",
       [&](Frames& f) { return f.BuildWriteRequest(1, 10, 2, 3, data3.data()); },
       Cat({{0x01, 0x10, 0x00, 0x0A, 0x00, 0x02, 0x03}, data3, {0x00}})},
      {"combined write and read",
       [&](Frames& f) { return f.BuildReadWriteRequest(1, 14528, 125, 15060, 3, 6, data6.data(), false); },
       Cat({{0x01, 0x43, 0x38, 0xC0, 0x00, 0x7D, 0x3A, 0xD4, 0x00, 0x03, 0x00, 0x06}, data6})},
      {"combined extended with an empty write part",
       [](Frames& f) { return f.BuildReadWriteRequest(3, 100, 509, 200, 0, 0, nullptr, true); },
       {0x03, 0x44, 0x00, 0x64, 0x01, 0xFD, 0x00, 0xC8, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Frames f;
    // ASSERT leaves the whole test, so cases after a refused build do not run.
    ASSERT_TRUE(c.build(f));
    const Bytes expected = c.crc_given ? c.expected : WithCrc(c.expected);
    EXPECT_EQ(f.RequestBytes(), expected);
  }
}

// WithCrc relies on Crc16Modbus itself, so a frame with literal checksum bytes is needed to tie
// that function to fixed values.
TEST(ModbusFrames, CrcOfAnAnswerReproducesItsLastTwoBytes) {
  // A device answer of 2 registers with its CRC as sent (0x322A, low byte first).
  const Bytes answer = {0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02, 0x2A, 0x32};
  // Leaves out the two checksum bytes, so the sum runs over the first 7 of the 9 bytes.
  const uint16_t crc = Crc16Modbus(answer.data(), answer.size() - 2);
  EXPECT_EQ(crc & 0xFF, answer[answer.size() - 2]);
  EXPECT_EQ(crc >> 8, answer[answer.size() - 1]);
  // The CRC computed over the whole frame, its CRC included, is 0.
  EXPECT_EQ(Crc16Modbus(answer.data(), answer.size()), 0);
}

TEST(ModbusFrames, OversizedFramesAreRefused) {
  Frames f;
  // 2100 bytes match the 1050 registers requested below, so the size is the only thing out of
  // bounds, not a mismatch between count and data.
  const Bytes big(2100, 0x55);
  EXPECT_FALSE(f.BuildWriteRequestExt(1, 0, 1050, 2100, big.data()));
  // A refused build must report an empty request, not the length of a partial frame.
  EXPECT_EQ(f.RequestLength(), 0);
  EXPECT_FALSE(f.BuildReadWriteRequest(1, 0, 1, 0, 1050, 2100, big.data(), true));
  // The largest frames the register limits allow fit.
  EXPECT_TRUE(f.BuildWriteRequestExt(1, 0, 507, 1014, big.data()));
  // The 10 extra bytes are address, function, register, register count and byte count (8 in all)
  // plus the CRC, which makes 1024 in total.
  EXPECT_EQ(f.RequestLength(), 10 + 1014);
  EXPECT_TRUE(f.BuildReadWriteRequest(1, 0, 509, 0, 505, 1010, big.data(), true));
  // The combined frame has a second register and count, so 14 extra bytes. With 4 fewer data bytes
  // than above the total is again 1024.
  EXPECT_EQ(f.RequestLength(), 14 + 1010);
}

// ---- Expected answer lengths ------------------------------------------------------

TEST(ModbusFrames, ExpectedAnswerLengths) {
  struct Case {
    const char* name;
    std::function<void(Frames&)> build;
    // The ASCII length is one less in each case, because one LRC byte takes the place of the two
    // CRC bytes.
    size_t rtu, ascii;
  };
  const Bytes d(10, 0);
  // A plain read answer has 3 header bytes, the data and the checksum: 28 registers give 3 + 56 +
  // 2 = 61. The extended and combined reads have a 16-bit byte count and so 4 header bytes: 509
  // registers give 4 + 1018 + 2 = 1024. Write answers carry no data and stay at 8 whatever the
  // register count.
  const std::vector<Case> cases = {
      {"read 125", [](Frames& f) { f.BuildReadRequest(1, 0, 125); }, 255, 254},
      {"read 28", [](Frames& f) { f.BuildReadRequest(1, 0, 28); }, 61, 60},
      {"write", [&](Frames& f) { f.BuildWriteRequest(1, 0, 5, 10, d.data()); }, 8, 7},
      {"read ext 509", [](Frames& f) { f.BuildReadRequestExt(1, 0, 509); }, 1024, 1023},
      {"write ext", [&](Frames& f) { f.BuildWriteRequestExt(1, 0, 5, 10, d.data()); }, 8, 7},
      {"read/write 125", [&](Frames& f) { f.BuildReadWriteRequest(1, 0, 125, 0, 5, 10, d.data(), false); }, 256, 255},
      {"read/write ext 3", [&](Frames& f) { f.BuildReadWriteRequest(1, 0, 3, 0, 0, 0, nullptr, true); }, 12, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Frames f;
    c.build(f);
    // The expected length is worked out from the request bytes alone; no answer has been stored
    // here.
    EXPECT_EQ(ExpectedAnswerLength(f.Request(), f.RequestLength(), kModbusRtu), c.rtu);
    EXPECT_EQ(ExpectedAnswerLength(f.Request(), f.RequestLength(), kModbusAscii), c.ascii);
  }
}

// ---- Exception texts --------------------------------------------------------------

TEST(ModbusFrames, ExceptionTexts) {
  // Covers both edges of the two ranges with their own texts, 1 to 16 and 0x80 to 0x86. Codes
  // beyond them get a general text with the code in decimal, so 0x87 appears as 135. Code 0 has an
  // empty text.
  const std::vector<std::pair<int, std::string>> table = {
      {0, ""},
      {1, "Недопустимая функция ModBus!"},
      {2, "Недопустимый адрес в запросе!"},
      {3, "Недопустимые значения в поле данных запроса!"},
      {4, "Устройство не может выполнить операцию!"},
      {5, "Устройство уведомило о том, что запрос обработан, но выполнение займет длительное время!"},
      {6, "Запрос не может быть обработан сейчас, повторите запрос позднее!"},
      {7, "Устройство не может выполнить операцию (2)!"},
      {8, "Обнаружена ошибка четности при чтении памяти!"},
      {9, "Устройство не готово!"},
      {10, "При чтении запрошено больше регистров чем допустимо!"},
      {11, "Сделана попытка записи большего количества регистров, чем допустимо!"},
      {12, "Недопустимый начальный адрес!"},
      {13, "Недопустимый конечный адрес!"},
      {14, "Адрес доступен только для чтения!"},
      {15, "Доступ запрещен!"},
      {16, "ошибка при обработке запроса!"},
      {17, "Устройство вернуло необрабатываемый код ошибки (код 17)!"},
      {0x7F, "Устройство вернуло необрабатываемый код ошибки (код 127)!"},
      {0x80, "Список внешних устройств не сконфигурирован!"},
      {0x81, "Операция не выполнена из-за истечения тайм-аута!"},
      {0x82, "Ошибка выполнения!"},
      {0x83, "Настройки физических каналов ИМ не являются актуальными!"},
      {0x84, "Указанная дата вне диапазона архива прибора!"},
      {0x85, "Нет данных за указанную дату!"},
      {0x86, "Ошибка чтения из флэши!"},
      {0x87, "Устройство вернуло необрабатываемый код ошибки (код 135)!"},
      {255, "Устройство вернуло необрабатываемый код ошибки (код 255)!"},
  };
  for (const auto& [code, text] : table) EXPECT_EQ(ModbusExceptionText(code), text) << code;
}

// ---- CheckResponse ----------------------------------------------------------------

struct CheckCase {
  const char* name;
  // Builds the request the answer is judged against; its function, registers and counts decide
  // which answer is acceptable.
  std::function<void(Frames&)> request;
  Bytes answer;  // as stored in the answer buffer
  int protocol;
  std::string message;  // empty: passes with no message
  // The default -1 means the answer is no exception. It differs from 0, which is an exception code
  // that can arrive in an answer.
  int exception = -1;   // code left readable in the answer buffer
};

TEST(ModbusFrames, CheckResponseMessages) {
  const auto read28 = [](Frames& f) { f.BuildReadRequest(1, 0, 28); };
  const auto read2 = [](Frames& f) { f.BuildReadRequest(1, 0, 2); };
  const auto readExt2 = [](Frames& f) { f.BuildReadRequestExt(1, 0, 2); };
  // Copied into each lambda that uses it, so the pointer passed to the builder stays valid as long
  // as the stored function does.
  const Bytes d4 = {1, 2, 3, 4};
  // Register 0x1308 has two different bytes, so an echo check that swapped or skipped one of them
  // would be noticed.
  const auto write2 = [d4](Frames& f) { f.BuildWriteRequest(1, 0x1308, 2, 4, d4.data()); };
  const auto writeExt2 = [d4](Frames& f) { f.BuildWriteRequestExt(1, 0x1308, 2, 4, d4.data()); };
  const auto rw2 = [d4](Frames& f) { f.BuildReadWriteRequest(1, 0, 2, 100, 2, 4, d4.data(), false); };
  const auto rwExt2 = [d4](Frames& f) { f.BuildReadWriteRequest(1, 0, 2, 100, 2, 4, d4.data(), true); };

  // Both numbers count the whole stored frame with header and checksum, although the text speaks
  // of data bytes. A 28-register answer lacking one data byte is 3 + 55 + 2 = 60 against 61.
  auto countText = [](int got, int want) {
    return "Принято неверное количество байт данных (принято " + std::to_string(got) +
           ", ожидалось " + std::to_string(want) + ")!";
  };

  // Several cases fix the order of the checks by breaking two rules at once. The extended read
  // with byte count 6 is also 12 bytes long instead of 10, yet the register mismatch is reported,
  // so the length comes later. For exceptions to 0x43 and 0x44 the code is taken from byte 3 when
  // byte 2 is zero, otherwise from byte 2: 0x00, 0x86 gives 0x86, but 0x04, 0x86 gives 4.
  const std::vector<CheckCase> cases = {
      // Good answers.
      {"read of 28 registers, RTU", read28, WithCrc(Cat({{1, 3, 56}, Seq(56)})), kModbusRtu, ""},
      {"read of 28 registers, ASCII (one LRC byte)", read28, Cat({{1, 3, 56}, Seq(56), {0x77}}), kModbusAscii, ""},
      {"write echo", write2, WithCrc({1, 0x10, 0x13, 0x08, 0x00, 0x02}), kModbusRtu, ""},
      {"extended read", readExt2, WithCrc({1, 0x41, 0, 4, 9, 8, 7, 6}), kModbusRtu, ""},
      {"extended write echo", writeExt2, WithCrc({1, 0x42, 0x13, 0x08, 0x00, 0x02}), kModbusRtu, ""},
      {"combined", rw2, WithCrc({1, 0x43, 0, 4, 9, 8, 7, 6}), kModbusRtu, ""},
      {"combined extended, ASCII", rwExt2, {1, 0x44, 0, 4, 9, 8, 7, 6, 0x55}, kModbusAscii, ""},
      // Exceptions.
      {"exception 2", read2, WithCrc({1, 0x83, 0x02}), kModbusRtu, "Недопустимый адрес в запросе!", 2},
      {"exception 0x80", read2, WithCrc({1, 0x83, 0x80}), kModbusRtu,
       "Список внешних устройств не сконфигурирован!", 0x80},
      {"exception 0x11 unhandled", read2, WithCrc({1, 0x83, 0x11}), kModbusRtu,
       "Устройство вернуло необрабатываемый код ошибки (код 17)!", 17},
      {"exception 0x83 to a write", write2, WithCrc({1, 0x90, 0x83}), kModbusRtu,
       "Настройки физических каналов ИМ не являются актуальными!", 0x83},
      {"exception to 0x43 with a 16-bit code 0x86", rw2, WithCrc({1, 0xC3, 0x00, 0x86}), kModbusRtu,
       "Ошибка чтения из флэши!", 0x86},
      {"exception to 0x43 with a 16-bit code 0x20", rw2, WithCrc({1, 0xC3, 0x00, 0x20}), kModbusRtu,
       "Устройство вернуло необрабатываемый код ошибки (код 32)!", 32},
      {"exception to 0x44 with byte 2 non-zero", rwExt2, WithCrc({1, 0xC4, 0x04, 0x86}), kModbusRtu,
       "Устройство не может выполнить операцию!", 4},
      {"exception code 0: empty text", read2, WithCrc({1, 0x83, 0x00}), kModbusRtu, "", 0},
      // Echo and function faults.
      {"write echo with another count", write2, WithCrc({1, 0x10, 0x13, 0x08, 0x00, 0x03}), kModbusRtu,
       "Неправильный формат ответа для функции 0x10!"},
      {"write echo with another register", write2, WithCrc({1, 0x10, 0x13, 0x09, 0x00, 0x02}), kModbusRtu,
       "Неправильный формат ответа для функции 0x10!"},
      {"extended write echo wrong", writeExt2, WithCrc({1, 0x42, 0x13, 0x08, 0x01, 0x02}), kModbusRtu,
       "Неправильный формат ответа для функции 0x42!"},
      {"extended read byte count wrong", readExt2, WithCrc({1, 0x41, 0, 6, 9, 8, 7, 6, 5, 4}), kModbusRtu,
       "Несоответствие ожидаемого и полученного количества регистров данных!"},
      {"function byte 4", read2, WithCrc({1, 4, 4, 0, 0, 0, 0}), kModbusRtu,
       "Необрабатываемый код функции при анализе ответа!"},
      {"answer function differs from request", read2, WithCrc({1, 0x43, 0, 4, 1, 2, 3, 4}), kModbusRtu,
       "Неправильный код функции в ответе!"},
      {"echo check comes before the function comparison", read2, WithCrc({1, 0x10, 0, 0, 0, 9}), kModbusRtu,
       "Неправильный формат ответа для функции 0x10!"},
      // Lengths.
      {"read answer one byte short", read28, WithCrc(Cat({{1, 3, 56}, Seq(55)})), kModbusRtu, countText(60, 61)},
      {"read answer one byte long", read2, WithCrc({1, 3, 4, 1, 2, 3, 4, 5}), kModbusRtu, countText(10, 9)},
      {"RTU-length answer under ASCII", read2, WithCrc({1, 3, 4, 1, 2, 3, 4}), kModbusAscii, countText(9, 8)},
      {"write answer long", write2, WithCrc({1, 0x10, 0x13, 0x08, 0x00, 0x02, 0}), kModbusRtu, countText(9, 8)},
      {"combined answer short", rw2, WithCrc({1, 0x43, 0, 4, 9, 8, 7}), kModbusRtu, countText(9, 10)},
      {"ASCII answer of 4 bytes is judged here", read2, {1, 3, 4, 0x10}, kModbusAscii, countText(4, 8)},
  };

  OwnerWindow owner;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Created anew for each case, so the boxes counted below belong to this case alone.
    testing_support::MessageRecorder rec;
    Frames f;
    c.request(f);
    f.Put(c.answer);
    // An empty message is not enough to pass: exception code 0 has an empty text but must still
    // fail and show a box.
    const bool passes = c.message.empty() && c.exception < 0;
    EXPECT_EQ(f.CheckResponse(c.protocol, &owner), passes);
    EXPECT_EQ(f.AnswerExceptionCode(), c.exception);
    const auto boxes = rec.Boxes();
    if (passes) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    // Guards the boxes[0] accesses below, which would be out of range if no box had been shown.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(boxes[0].title, "Информация");
    EXPECT_EQ(boxes[0].icon, platform::Icon::Warning);
    EXPECT_EQ(boxes[0].parent, &owner);
    // The answer stays in the buffer for the caller.
    EXPECT_EQ(Bytes(f.Answer(), f.Answer() + f.AnswerLength()), c.answer);
  }
}

// Runs through every value a code byte can hold. The expected text comes from ModbusExceptionText,
// so this proves that the box and that function agree; the wording itself is pinned by the
// ExceptionTexts table.
TEST(ModbusFrames, EveryExceptionCodeIsShownWithItsText) {
  OwnerWindow owner;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int code = 0; code < 256; ++code) {
    testing_support::MessageRecorder rec;
    Frames f;
    f.BuildReadRequest(1, 0, 2);
    f.Put(WithCrc({1, 0x83, static_cast<uint8_t>(code)}));
    EXPECT_FALSE(f.CheckResponse(kModbusRtu, &owner));
    // Holds for code 0 as well: its box appears with an empty text.
    ASSERT_EQ(rec.Count(), 1u);
    EXPECT_EQ(rec.Boxes()[0].text, ModbusExceptionText(code)) << code;
  }
}

TEST(ModbusFrames, TruncatedAnswersNeverReadStaleBytes) {
  OwnerWindow owner;
  testing_support::MessageRecorder rec;
  Frames f;
  f.BuildReadRequest(1, 0, 2);
  // A long exception answer first, then a one-byte answer: the old code byte must not
  // be taken for the new answer's.
  f.Put(WithCrc({1, 0x83, 0x02}));
  // If the old bytes were still read, byte 1 would be 0x83 and byte 2 would be 2, and the check
  // would report exception 2.
  f.Put({0x01});
  EXPECT_FALSE(f.CheckResponse(kModbusRtu, &owner));
  EXPECT_EQ(f.AnswerExceptionCode(), -1);
  ASSERT_EQ(rec.Count(), 1u);
  // With no function byte present the answer is reported as an unknown function, not as a wrong
  // length.
  EXPECT_EQ(rec.Boxes()[0].text, "Необрабатываемый код функции при анализе ответа!");
}

}  // namespace
