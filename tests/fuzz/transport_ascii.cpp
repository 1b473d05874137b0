// Answer assembly of the transport library on arbitrary bytes: the ASCII decoder fed in
// pieces, the RTU answer length and judgement, the late-answer count and the modem reply
// reader.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "link/hayes_modem.h"
#include "link/transport_framing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // First byte: capacity; second: piece length.
  const size_t capacity = 1 + data[0] % 64 * 32;
  const size_t piece = 1 + data[1] % 17;
  const bool textLike = data[1] & 0x80;
  data += 2;
  size -= 2;
  // Random bytes seldom form a frame: half the inputs are mapped onto the ASCII frame's
  // own characters first.
  std::vector<uint8_t> mapped;
  if (textLike) {
    static const char kAlphabet[] = "0123456789ABCDEF0123456789abcdef::\r\n\r\nXG";
    mapped.resize(size);
    for (size_t i = 0; i < size; ++i) mapped[i] = static_cast<uint8_t>(kAlphabet[data[i] % (sizeof kAlphabet - 1)]);
    data = mapped.data();
  }

  AsciiAnswerDecoder decoder(capacity);
  size_t used = 0;
  while (used < size && !decoder.Finished()) {
    const size_t n = piece < size - used ? piece : size - used;
    const size_t took = decoder.Feed(data + used, n);
    if (took > n || took == 0) std::abort();
    used += took;
  }
  if (decoder.frame().size() > capacity) std::abort();
  if (decoder.state() == AsciiAnswerDecoder::State::kComplete) {
    const auto& f = decoder.frame();
    if (f.size() < 3 || ModbusLrc(f.data(), f.size()) != 0) std::abort();
    // The decoded frame built again decodes to itself.
    const std::string again = BuildAsciiFrame(f[0], f.data() + 1, f.size() - 2);
    AsciiAnswerDecoder check(capacity + 1);
    check.Feed(reinterpret_cast<const uint8_t*>(again.data()), again.size());
    if (check.state() != AsciiAnswerDecoder::State::kComplete) std::abort();
    std::vector<uint8_t> expect(f.begin(), f.end() - 1);
    expect.push_back(ModbusLrc(f.data(), f.size() - 1));
    if (check.frame() != expect) std::abort();
  }

  for (size_t n = 0; n <= size && n < 8; ++n) {
    const int len = RtuAnswerLength(data, n);
    if (len < -1 || len > 6 + 65535) std::abort();
    if (len > 0 && n >= 2 && len < 5) std::abort();
  }

  // The RTU judgement of a request read from the first bytes: a frame it names lies
  // within the bytes, an answer has a good CRC.
  if (size >= 5) {
    const uint8_t* pdu = data;
    for (bool gap : {false, true}) {
      const RtuVerdict v = JudgeRtuAnswer(pdu, 5, data[0], data + 5, size - 5, capacity, gap);
      if (v.size > size - 5) std::abort();
      const bool sized = v.kind == RtuVerdict::kAnswer || v.kind == RtuVerdict::kForeign || v.kind == RtuVerdict::kOther;
      if (sized != (v.size > 0)) std::abort();
      if (v.kind == RtuVerdict::kAnswer && AnswerFitsRequest(pdu, 5, data + 5, v.size) != 1) std::abort();
      if (gap && (v.kind == RtuVerdict::kMoreUntilGap)) std::abort();
    }
    LateAnswerCounter late(textLike, data[0], pdu, 5);
    for (size_t i = 5; i < size; i += piece) late.Feed(data + i, piece < size - i ? piece : size - i);
    if (late.count() > size) std::abort();
  }

  ModemReplyReader reader;
  ModemReply reply;
  for (size_t i = 0; i < size; i += piece) {
    const size_t n = piece < size - i ? piece : size - i;
    if (reader.Feed(data + i, n, &reply) && reply.line.size() > ModemReplyReader::kMaxLine) std::abort();
  }
  ContainsNoCarrier(data, size);
  return 0;
}
