// Arbitrary answer bytes against a few request shapes: the check must never read out of
// bounds or crash, whatever the answer holds.
#include <cstddef>
#include <cstdint>

#include "link/modbus_frames.h"
#include "platform/message_box.h"

namespace {

// Builds one of eight Modbus requests, sets the fuzzer's bytes as its answer and runs the RTU
// check, the ASCII check, the exception code and the expected length over it. A message box
// handler that answers Ok at once is installed a single time, so no dialog can stop the run.
class Silent : public platform::IMessageBoxHandler {
 public:
  platform::Answer Show(platform::Window*, const std::string&, const std::string&, platform::Icon,
                        platform::Buttons) override {
    return platform::Answer::Ok;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Silent silent;
  static bool installed = (platform::SetMessageBoxHandler(&silent), true);
  (void)installed;
  if (size < 1) return 0;
  // First byte picks the request; the rest is the answer.
  const uint8_t pick = data[0];
  const uint8_t* answer = data + 1;
  const size_t len = size - 1;
  static const uint8_t payload[1100] = {};
  CModbusFrames f;
  // The low three bits choose the shape and the upper five the count, 1 to 528. For example, 26
  // gives shape 2 and 1 + 3 * 17 = 52 registers.
  const uint16_t count = static_cast<uint16_t>(1 + (pick >> 3) * 17);
  switch (pick & 7) {
    case 0: f.BuildReadRequest(1, 0, count % 126); break;
    case 1: f.BuildReadRequestExt(1, 0, count % 510); break;
    case 2: f.BuildWriteRequest(1, 10, count % 124, static_cast<uint16_t>(2 * (count % 124)), payload); break;
    case 3: f.BuildWriteRequestExt(1, 10, count % 508, static_cast<uint16_t>(2 * (count % 508)), payload); break;
    case 4: f.BuildReadWriteRequest(1, 0, count % 126, 5, 3, 6, payload, false); break;
    case 5: f.BuildReadWriteRequest(1, 0, count % 510, 5, 3, 6, payload, true); break;
    // Three bytes for two registers: the sizes disagree on purpose.
    case 6: f.BuildWriteRequest(1, 10, 2, 3, payload); break;
    default: f.BuildReadWriteRequest(1, 0, 2, 5, 0, 0, nullptr, true); break;
  }
  f.SetAnswer(answer, len);
  f.CheckResponse(kModbusRtu, nullptr);
  f.CheckResponse(kModbusAscii, nullptr);
  f.AnswerExceptionCode();
  ExpectedAnswerLength(f.Request(), f.RequestLength(), pick & 1);
  return 0;
}
