// Hostile requests for the simulator: its stream assembler and its slave engine must
// never crash or read out of bounds, whatever the bytes.
#include <cstddef>
#include <cstdint>

#include "sim_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sim::Simulator* s = [] {
    auto* p = new sim::Simulator();
    p->device().Resize(4000);
    return p;
  }();
  if (size == 0) return 0;
  // Engine: the input as a decoded frame for our address.
  sim::Bytes frame(data, data + size);
  frame[0] = 1;
  auto act = s->Handle("fuzz", frame.data(), frame.size());
  if (act.answer && act.decoded.size() < 2) __builtin_trap();
  // Assembler: the input as a byte stream in chunks, RTU or ASCII by the first byte.
  sim::StreamFramer f;
  const sim::Framing framing = (data[0] & 1) ? sim::Framing::Ascii : sim::Framing::Rtu;
  auto t = sim::Clock::time_point{} + std::chrono::seconds(1);
  size_t i = 1;
  while (i < size) {
    size_t n = std::min<size_t>(size - i, 1 + data[i] % 64);
    f.Feed(data + i, n, t, framing, 9600);
    sim::StreamFramer::Frame out;
    while (f.Next(t, &out))
      if (out.ok) s->Handle("fuzz", out.decoded.data(), out.decoded.size());
    t += std::chrono::milliseconds(data[i] % 3 == 0 ? 2000 : 1);
    i += n;
  }
  sim::StreamFramer::Frame out;
  while (f.Next(t + std::chrono::seconds(5), &out)) {
  }
  s->ClearLog();
  return 0;
}
