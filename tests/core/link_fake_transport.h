/*
 * Replaces the transport library beneath the link code, so that a test can choose each result and
 * inspect the exact bytes sent. Query stores the request and its parameters, tells the callback,
 * then blocks, runs the on_query hook or lets Slave decode the frame; a successful answer is
 * copied to the caller's buffer and reported to the callback. Disconnect, called from another
 * thread, sets a flag shared under the mutex and wakes a blocked query. Tests set the result
 * fields and the hook before starting an exchange and read the records after it.
 */
#pragma once
// A transport for link tests: answers like a Modbus slave over a register space of its
// own, records what it is handed, and can hang a query until Disconnect.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "link/crc16.h"
#include "link/transport_api.h"

namespace link_test {

using Bytes = std::vector<uint8_t>;

inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Modbus RTU sends the CRC low byte first, the reverse of the register order read by Be16.
inline Bytes WithCrc(Bytes b) {
  const uint16_t crc = Crc16Modbus(b.data(), b.size());
  b.push_back(static_cast<uint8_t>(crc & 0xFF));
  b.push_back(static_cast<uint8_t>(crc >> 8));
  return b;
}

// One request as the slave saw it.
struct SeenRequest {
  uint8_t function = 0;
  uint16_t first = 0, count = 0;            // read part (3, 0x41, 0x43, 0x44) or write part
  uint16_t writeFirst = 0, writeCount = 0;  // 16, 0x42, 0x43, 0x44
  // The byte count the request states, not the number of data bytes found in the frame.
  uint16_t dataBytes = 0;
};

class FakeTransport : public ITransport {
 public:
  // Two bytes for each of the 65536 registers, high byte first: register r is at bytes 2r and 2r +
  // 1.
  FakeTransport() : space(65536 * 2, 0) {}

  // What a query does. The default answers as the slave. Return the query's result;
  // `answer` is what goes into the answer buffer on success.
  std::function<int(const Bytes& request, Bytes& answer)> on_query;

  void Release() override { ++releases; }
  int CloseHardware() override {
    ++closes;
    return close_result;
  }
  int Disconnect() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++disconnects;
      broken_ = true;
    }
    cv_.notify_all();
    return disconnect_result;
  }
  const char* GetLastErrorText() override { return error_text.c_str(); }
  int Connect(TransportConnectParams p) override {
    std::lock_guard<std::mutex> lock(mutex_);
    connects.push_back(p);
    // Texts are copied because the pointers in the stored parameters may not outlive the call.
    address_texts.push_back(p.address ? p.address : "");
    phone_texts.push_back(p.phone ? p.phone : "");
    device_texts.push_back(p.deviceText ? p.deviceText : "");
    return connect_result;
  }
  int Query(TransportQueryParams p, uint32_t format, uint32_t reserved, uint32_t protocol) override {
    Bytes request(p.request, p.request + p.requestLength);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      handed.push_back(request);
      formats.push_back(format);
      reserveds.push_back(reserved);
      protocols.push_back(protocol);
      params.push_back(p);
      // Cleared at each start, so only a Disconnect that arrives after this point can end a hang.
      // A test must therefore wait for InQuery before it disconnects.
      broken_ = false;
    }
    ++queries;
    if (p.callback) p.callback->OnSend(p.request, p.requestLength);
    if (hang.load()) {
      std::unique_lock<std::mutex> lock(mutex_);
      // Set with the mutex held until the wait releases it, so once InQuery returns true the query
      // is really waiting.
      in_query = true;
      cv_.notify_all();
      cv_.wait_for(lock, std::chrono::milliseconds(p.answerTimeoutMs), [&] { return broken_; });
      in_query = false;
      return kTransportSilentFailure;
    }
    Bytes answer;
    const int r = on_query ? on_query(request, answer) : Slave(request, p, answer);
    if (r != kTransportOk) return r;
    // Copies no more than fits but reports the full size below, which lets the caller notice an
    // oversized answer: 3000 bytes into 2058 copies 2058 and reports 3000.
    const size_t n = answer.size() < p.answerCapacity ? answer.size() : p.answerCapacity;
    for (size_t i = 0; i < n; ++i) p.answer[i] = answer[i];
    *p.answerLength = static_cast<uint32_t>(answer.size());
    if (p.callback) p.callback->OnReceive(answer.data(), static_cast<uint32_t>(n));
    return kTransportOk;
  }

  // True while a query hangs.
  bool InQuery() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return in_query;
  }

  std::vector<SeenRequest> Seen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen;
  }

  // The slave: answers an RTU frame (protocol 1) or a PDU (protocol 0) from `space`.
  int Slave(const Bytes& req, const TransportQueryParams& p, Bytes& answer) {
    // Both protocols are brought to the same form, address then function and data, so the offsets
    // below hold for either. An RTU request loses its two CRC bytes, a PDU gains the address from
    // the parameters.
    Bytes frame;
    if (p.protocolType == 0) {
      frame.push_back(p.netAddress);
      frame.insert(frame.end(), req.begin(), req.end());
    } else {
      if (req.size() < 4) return kTransportSilentFailure;
      frame.assign(req.begin(), req.end() - 2);
    }
    if (frame.size() < 6) return kTransportSilentFailure;
    const uint8_t fn = frame[1];
    SeenRequest s;
    s.function = fn;
    Bytes out = {frame[0], fn};
    auto readRegs = [&](uint16_t first, uint16_t count) {
      for (size_t i = 0; i < 2u * count; ++i) out.push_back(space[2u * first + i]);
    };
    switch (fn) {
      case 0x03:
      case 0x41: {
        s.first = Be16(&frame[2]);
        s.count = Be16(&frame[4]);
        // Function 3 has a one-byte count, 0x41 a two-byte one: 509 registers are 1018 bytes, sent
        // as 03 FA.
        if (fn == 0x03) {
          out.push_back(static_cast<uint8_t>(2 * s.count));
        } else {
          out.push_back(static_cast<uint8_t>((2 * s.count) >> 8));
          out.push_back(static_cast<uint8_t>(2 * s.count));
        }
        readRegs(s.first, s.count);
        break;
      }
      case 0x10:
      case 0x42: {
        s.writeFirst = Be16(&frame[2]);
        s.writeCount = Be16(&frame[4]);
        // The data starts one byte later for 0x42, whose byte count takes two bytes.
        const size_t at = fn == 0x10 ? 7 : 8;
        s.dataBytes = fn == 0x10 ? frame[6] : Be16(&frame[6]);
        for (size_t i = 0; i < s.dataBytes && at + i < frame.size(); ++i)
          space[2u * s.writeFirst + i] = frame[at + i];
        out.insert(out.end(), frame.begin() + 2, frame.begin() + 6);
        break;
      }
      case 0x43:
      case 0x44: {
        s.first = Be16(&frame[2]);
        s.count = Be16(&frame[4]);
        s.writeFirst = Be16(&frame[6]);
        s.writeCount = Be16(&frame[8]);
        s.dataBytes = Be16(&frame[10]);
        // The write is done before the read, so overlapping registers come back with their new
        // values. A zero byte count skips it.
        for (size_t i = 0; i < s.dataBytes && 12 + i < frame.size(); ++i)
          space[2u * s.writeFirst + i] = frame[12 + i];
        out.push_back(static_cast<uint8_t>((2 * s.count) >> 8));
        out.push_back(static_cast<uint8_t>(2 * s.count));
        readRegs(s.first, s.count);
        break;
      }
      default:
        // A Modbus exception: the function with its top bit set, then code 1, illegal function.
        out = {frame[0], static_cast<uint8_t>(fn | 0x80), 1};
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      seen.push_back(s);
    }
    if (p.protocolType == 0) {
      // The LRC is the negated sum of the bytes, modulo 256. The answer stays binary, as a library
      // that has already decoded the ASCII text would return it.
      uint8_t lrc = 0;
      for (uint8_t b : out) lrc = static_cast<uint8_t>(lrc + b);
      out.push_back(static_cast<uint8_t>(-lrc));
      answer = out;
    } else {
      answer = WithCrc(out);
    }
    return kTransportOk;
  }

  Bytes space;
  std::atomic<bool> hang{false};
  std::atomic<int> queries{0}, disconnects{0}, closes{0}, releases{0};
  int connect_result = 0, close_result = 0, disconnect_result = 0;
  std::string error_text;
  // Records (guarded by mutex_ while queries run; read them after).
  std::vector<Bytes> handed;
  std::vector<uint32_t> formats, reserveds, protocols;
  std::vector<TransportQueryParams> params;
  std::vector<TransportConnectParams> connects;
  std::vector<std::string> address_texts, phone_texts, device_texts;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool broken_ = false;
  bool in_query = false;
  std::vector<SeenRequest> seen;
};

}  // namespace link_test
