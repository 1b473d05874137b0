/*
 * Holds a device's registers as one byte image under one recursive lock and answers requests
 * against it. Parse turns raw PDU bytes into a Request, checking lengths only; Execute then gives
 * the request to an installed handler or, without one, to the built-in functions. Those check
 * counts first and address ranges next, so a request refused there has reached neither a hook nor
 * the image. Past that point hooks may still refuse, and for a combined write and read this can
 * happen after the write is done.
 */
#include <algorithm>
#include <cstring>

#include "simulator.h"

namespace sim {

namespace {

// Bytes 0x12, 0x34 give 0x1234. The caller must have checked that two bytes are there.
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void PutBe16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v & 0xFF));
}

}  // namespace

Bytes ExceptionPdu(uint8_t function, uint8_t code) {
  uint8_t f = static_cast<uint8_t>(function | 0x80);
  // Bit 7 is masked off so that 0x43 and an already marked 0xC3 both give {0xC3, 0, code}.
  if ((function & 0x7F) == 0x43 || (function & 0x7F) == 0x44) return {f, 0, code};
  return {f, code};
}

Slave::Slave(size_t imageBytes) : image_(imageBytes, 0) {}

size_t Slave::Size() const {
  std::lock_guard lock(mutex_);
  return image_.size();
}

void Slave::Resize(size_t imageBytes) {
  std::lock_guard lock(mutex_);
  // 131072 bytes are 65,536 registers, as many as a 16-bit register number can reach. Added bytes
  // are zero.
  image_.resize(std::min<size_t>(imageBytes, 131072), 0);
}

void Slave::Write(size_t offset, const void* data, size_t size) {
  std::lock_guard lock(mutex_);
  if (offset >= image_.size()) return;
  // The return above keeps this subtraction from wrapping. In a 10-byte image, 4 bytes at offset 8
  // are cut to 2.
  size_t n = std::min(size, image_.size() - offset);
  if (n) std::memcpy(image_.data() + offset, data, n);
}

Bytes Slave::Read(size_t offset, size_t size) const {
  std::lock_guard lock(mutex_);
  // The result has the requested size even past the end of the image, so Reg can use two bytes
  // unchecked.
  Bytes out(size, 0);
  if (offset < image_.size()) {
    size_t n = std::min(size, image_.size() - offset);
    if (n) std::memcpy(out.data(), image_.data() + offset, n);
  }
  return out;
}

void Slave::SetReg(uint16_t reg, uint16_t value) {
  uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
  // One Write stores both bytes under one lock, so no other thread reads half of a new value.
  Write(size_t{reg} * 2, b, 2);
}

uint16_t Slave::Reg(uint16_t reg) const {
  Bytes b = Read(size_t{reg} * 2, 2);
  return Be16(b.data());
}

Image Slave::Snapshot() const {
  std::lock_guard lock(mutex_);
  return image_;
}

void Slave::WithImage(const std::function<void(Image&)>& f) {
  std::lock_guard lock(mutex_);
  // Since this size is put back afterwards, a Resize made inside f does not last.
  size_t size = image_.size();
  f(image_);
  image_.resize(size, 0);  // the size is the slave's, not the callback's
}

void Slave::AddReadHook(uint16_t first, uint16_t count, Hook hook) {
  std::lock_guard lock(mutex_);
  readHooks_.push_back({first, count, std::move(hook)});
}

void Slave::AddWriteHook(uint16_t first, uint16_t count, Hook hook) {
  std::lock_guard lock(mutex_);
  writeHooks_.push_back({first, count, std::move(hook)});
}

void Slave::AddAfterWriteHook(uint16_t first, uint16_t count, Hook hook) {
  std::lock_guard lock(mutex_);
  afterWriteHooks_.push_back({first, count, std::move(hook)});
}

void Slave::SetFunctionHandler(uint8_t function, FunctionHandler handler) {
  std::lock_guard lock(mutex_);
  // Calling an empty std::function would throw, so it is not stored; erasing the entry brings the
  // built-in function back.
  if (handler)
    handlers_[function] = std::move(handler);
  else
    handlers_.erase(function);
}

void Slave::ClearExtensions() {
  std::lock_guard lock(mutex_);
  readHooks_.clear();
  writeHooks_.clear();
  afterWriteHooks_.clear();
  handlers_.clear();
}

void Slave::SetLimitCodes(LimitCodes codes) {
  std::lock_guard lock(mutex_);
  limitCodes_ = codes;
}

bool Slave::Parse(uint8_t address, const uint8_t* pdu, size_t size, Request* out, uint8_t* exception) {
  *out = Request{};
  *exception = 0;
  if (size < 1) {
    *exception = 1;
    return false;
  }
  out->address = address;
  out->function = pdu[0];
  // Filled in before the length checks, so that after a failed parse the function byte is still
  // there to build the exception from.
  out->pdu.assign(pdu, pdu + size);
  auto tooShort = [&] {
    *exception = 3;
    return false;
  };
  switch (pdu[0]) {
    case 0x03:
    case 0x41:
      // One function byte and two 16-bit fields make 5. The size checks are lower bounds: surplus
      // bytes stay in pdu but do not reach writeData.
      if (size < 5) return tooShort();
      out->readFirst = Be16(pdu + 1);
      out->readCount = Be16(pdu + 3);
      return true;
    case 0x10: {
      if (size < 6) return tooShort();
      size_t n = pdu[5];
      // Writing two registers has n = 4 and so needs 10 bytes.
      if (size < 6 + n) return tooShort();
      out->writeFirst = Be16(pdu + 1);
      out->writeCount = Be16(pdu + 3);
      out->writeData.assign(pdu + 6, pdu + 6 + n);
      return true;
    }
    case 0x42: {
      if (size < 7) return tooShort();
      // The byte count is 16 bits wide here, since the 507 registers allowed for this function
      // take 1014 bytes.
      size_t n = Be16(pdu + 5);
      if (size < 7 + n) return tooShort();
      out->writeFirst = Be16(pdu + 1);
      out->writeCount = Be16(pdu + 3);
      out->writeData.assign(pdu + 7, pdu + 7 + n);
      return true;
    }
    case 0x43:
    case 0x44: {
      // The function byte, two first/count pairs and the 16-bit byte count: 1 + 8 + 2 = 11.
      if (size < 11) return tooShort();
      size_t n = Be16(pdu + 9);
      if (size < 11 + n) return tooShort();
      out->readFirst = Be16(pdu + 1);
      out->readCount = Be16(pdu + 3);
      out->writeFirst = Be16(pdu + 5);
      out->writeCount = Be16(pdu + 7);
      out->writeData.assign(pdu + 11, pdu + 11 + n);
      return true;
    }
    default:
      return true;  // unknown functions are answered by Execute
  }
}

// Runs the overlapping hooks in the order they were added; the first non-zero code ends the run
// and becomes the result.
uint8_t Slave::RunHooks(const std::vector<RangeHook>& hooks, const Access& a) {
  // The ends are exclusive and 32 bits wide: register 65535 with count 1 ends at 65536, which
  // would wrap to 0 in 16 bits.
  uint32_t aEnd = uint32_t{a.first} + a.count;
  for (const auto& h : hooks) {
    uint32_t hEnd = uint32_t{h.first} + h.count;
    if (a.first < hEnd && h.first < aEnd) {
      uint8_t code = h.hook(a, image_);
      if (code) return code;
    }
  }
  return 0;
}

Bytes Slave::Execute(const Request& r) {
  std::lock_guard lock(mutex_);
  auto it = handlers_.find(r.function);
  if (it != handlers_.end()) {
    Bytes answer = it->second(r, image_);
    // An answer needs at least a function byte, so an empty one from a handler turns into
    // exception 4.
    return answer.empty() ? ExceptionPdu(r.function, 4) : answer;
  }
  return ExecuteBuiltin(r);
}

Bytes Slave::ExecuteBuiltin(const Request& r) {
  const bool family = limitCodes_ == LimitCodes::Family;
  // A full image has 65,536 registers, one more than uint16_t can hold. An odd last byte belongs
  // to no register.
  const uint32_t regs = static_cast<uint32_t>(image_.size() / 2);
  const uint8_t fn = r.function;
  auto fail = [&](uint8_t code) { return ExceptionPdu(fn, code); };
  // Range check: 0 = fine, else the exception code.
  auto rangeCode = [&](uint16_t first, uint16_t count) -> uint8_t {
    // With 100 registers, first 98 and count 3 end at 101 and fail: code 2, or 13 in the family
    // set. First 100 gives 12 there, as the start itself is outside.
    if (uint32_t{first} + count <= regs) return 0;
    if (!family) return 2;
    return first >= regs ? 12 : 13;
  };
  // Copies without checks of its own: the caller must have checked the range and that data holds 2
  // * count bytes.
  auto doWrite = [&](uint16_t first, uint16_t count, const Bytes& data) -> uint8_t {
    // Only 0x43 and 0x44 get here with a zero count; no write hook runs then.
    if (count == 0) return 0;
    Access a{fn, true, first, count, data.data()};
    if (uint8_t c = RunHooks(writeHooks_, a)) return c;
    std::memcpy(image_.data() + size_t{first} * 2, data.data(), size_t{count} * 2);
    // The data are already stored, so a code from these hooks changes the answer but does not undo
    // the write.
    return RunHooks(afterWriteHooks_, a);
  };
  auto doRead = [&](uint16_t first, uint16_t count, Bytes& out) -> uint8_t {
    Access a{fn, false, first, count, nullptr};
    if (uint8_t c = RunHooks(readHooks_, a)) return c;
    const uint8_t* p = image_.data() + size_t{first} * 2;
    out.insert(out.end(), p, p + size_t{count} * 2);
    return 0;
  };

  switch (fn) {
    case 0x03:
    case 0x41: {
      // The answer to 0x03 has a one-byte byte count, and 125 registers make 250. For 0x41, 509
      // registers make 1018, hence the two-byte count below.
      const uint16_t max = fn == 0x03 ? 125 : 509;
      if (r.readCount == 0 || r.readCount > max) return fail(family ? 10 : 3);
      if (uint8_t c = rangeCode(r.readFirst, r.readCount)) return fail(c);
      Bytes out{fn};
      if (fn == 0x03)
        out.push_back(static_cast<uint8_t>(r.readCount * 2));
      else
        PutBe16(out, static_cast<uint16_t>(r.readCount * 2));
      if (uint8_t c = doRead(r.readFirst, r.readCount, out)) return fail(c);
      return out;
    }
    case 0x10:
    case 0x42: {
      const uint16_t max = fn == 0x10 ? 123 : 507;
      if (r.writeCount == 0 || r.writeCount > max) return fail(family ? 11 : 3);
      // Parse does not compare the register count with the byte count; this check keeps the copy
      // in doWrite inside writeData.
      if (r.writeData.size() != size_t{r.writeCount} * 2) return fail(3);
      if (uint8_t c = rangeCode(r.writeFirst, r.writeCount)) return fail(c);
      if (uint8_t c = doWrite(r.writeFirst, r.writeCount, r.writeData)) return fail(c);
      Bytes out{fn};
      PutBe16(out, r.writeFirst);
      PutBe16(out, r.writeCount);
      return out;
    }
    case 0x43:
    case 0x44: {
      const uint16_t maxRead = fn == 0x43 ? 125 : 509;
      const uint16_t maxWrite = fn == 0x43 ? 121 : 505;
      if (r.readCount == 0 || r.readCount > maxRead) return fail(family ? 10 : 3);
      if (r.writeCount > maxWrite) return fail(family ? 11 : 3);
      if (r.writeData.size() != size_t{r.writeCount} * 2) return fail(3);
      if (uint8_t c = rangeCode(r.readFirst, r.readCount)) return fail(c);
      // With nothing to write, the write address is ignored, even one past the end.
      if (r.writeCount)
        if (uint8_t c = rangeCode(r.writeFirst, r.writeCount)) return fail(c);
      // The write comes before the read, so where the ranges overlap the answer carries the new
      // values. If a read hook then refuses, the write stays.
      if (uint8_t c = doWrite(r.writeFirst, r.writeCount, r.writeData)) return fail(c);
      Bytes out{fn};
      PutBe16(out, static_cast<uint16_t>(r.readCount * 2));
      if (uint8_t c = doRead(r.readFirst, r.readCount, out)) return fail(c);
      return out;
    }
    default:
      return fail(1);
  }
}

}  // namespace sim
