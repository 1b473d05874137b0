#pragma once
// Modbus request frames, expected answer lengths and the answer check.
//
// Functions: 3 / 16 (standard read / write), 0x41 / 0x42 (the same with a 16-bit byte
// count and larger requests), 0x43 / 0x44 (one request that writes one register range
// and reads another). Fields are big-endian; the closing CRC-16 goes low byte first.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {
class Window;
}

// Size of the request and answer buffers.
constexpr size_t kModbusBufferSize = 2058;

// Register limits per request.
constexpr uint16_t kMaxReadRegs = 125;        // function 3
constexpr uint16_t kMaxReadRegsExt = 509;     // function 0x41
constexpr uint16_t kMaxWriteRegs = 123;       // function 16
constexpr uint16_t kMaxWriteRegsExt = 507;    // function 0x42
constexpr uint16_t kMaxRwReadRegs = 125;      // function 0x43, read part
constexpr uint16_t kMaxRwWriteRegs = 121;     // function 0x43, write part
constexpr uint16_t kMaxRwReadRegsExt = 509;   // function 0x44, read part
constexpr uint16_t kMaxRwWriteRegsExt = 505;  // function 0x44, write part

// Modbus function codes.
constexpr uint8_t kFnReadHolding = 0x03;
constexpr uint8_t kFnWriteMultiple = 0x10;
constexpr uint8_t kFnReadExt = 0x41;
constexpr uint8_t kFnWriteExt = 0x42;
constexpr uint8_t kFnReadWrite = 0x43;
constexpr uint8_t kFnReadWriteExt = 0x44;

// Framing used for requests (setting "ProtocolType").
constexpr int kModbusAscii = 0;
constexpr int kModbusRtu = 1;

// The text shown for an exception code of an answer.
std::string ModbusExceptionText(int code);

// Expected length of the answer to a request (RTU: with the two CRC bytes; ASCII: one
// less, the LRC byte). 0 for a function that is not one of ours or a request too short
// to tell.
size_t ExpectedAnswerLength(const uint8_t* request, size_t requestLen, int protocolType);

// The request and answer buffers with their builders and the answer check. The link
// manager derives from it.
class CModbusFrames {
 public:
  // Each builder rebuilds the whole request buffer and sets its length. A frame that
  // would not fit the buffer is refused (false, buffer left empty).
  bool BuildReadRequest(uint8_t netAddress, uint16_t firstReg, uint16_t count);
  bool BuildReadRequestExt(uint8_t netAddress, uint16_t firstReg, uint16_t count);
  bool BuildWriteRequest(uint8_t netAddress, uint16_t firstReg, uint16_t count, uint16_t byteCount,
                         const uint8_t* data);
  bool BuildWriteRequestExt(uint8_t netAddress, uint16_t firstReg, uint16_t count,
                            uint16_t byteCount, const uint8_t* data);
  bool BuildReadWriteRequest(uint8_t netAddress, uint16_t readFirst, uint16_t readCount,
                             uint16_t writeFirst, uint16_t writeCount, uint16_t writeByteCount,
                             const uint8_t* data, bool extended);

  // Checks the answer buffer against the request buffer. Every fault shows its message
  // (owned by owner, titled "Информация", warning icon) and returns false. The answer
  // buffer keeps the answer, so that a caller can read its exception code.
  bool CheckResponse(int protocolType, platform::Window* owner) const;

  // Exception code carried by the answer in the buffer, or -1 when it is no exception.
  int AnswerExceptionCode() const;

  // Stores an answer (cut to the buffer).
  void SetAnswer(const uint8_t* data, size_t len);

  const uint8_t* Request() const { return m_request; }
  uint16_t RequestLength() const { return m_requestLen; }
  const uint8_t* Answer() const { return m_answer; }
  uint16_t AnswerLength() const { return m_answerLen; }

 protected:
  uint8_t m_answer[kModbusBufferSize] = {};
  uint16_t m_answerLen = 0;
  uint8_t m_request[kModbusBufferSize] = {};
  uint16_t m_requestLen = 0;

 private:
  // Answer byte i, 0 past the answer's length.
  uint8_t AnswerByte(size_t i) const { return i < m_answerLen ? m_answer[i] : 0; }
  void Header(uint8_t netAddress, uint8_t function);
  // Appends n data bytes; an odd n gets one more byte (zero) to keep whole registers.
  void AppendData(size_t at, uint16_t byteCount, const uint8_t* data);
  void Close(size_t len);
};
