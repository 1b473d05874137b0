/*
 * Turns each decoded request into an action for the link that received it, with scripted or random
 * faults mixed in. Link threads call HandleFrame, which picks a fault by request index, runs the
 * request on the slave unless the fault forbids it, spoils the answer and logs the exchange. The
 * Simulator methods set up and read the same State from other threads, so its settings, counters
 * and log are guarded by one mutex. Links hold a raw pointer to that State and must be stopped
 * before it goes away.
 */
#include <stdexcept>

#include "sim_internal.h"

namespace sim {

namespace {

// Indexed by the numeric value of Fault::Kind, so the order must follow the enum. Both name
// lookups take Foreign as the last entry.
const char* const kFaultNames[] = {"none",     "noanswer",  "badcheck", "length", "echo",
                                   "function", "exception", "delay",    "drop",   "address", "foreign"};

void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v & 0xFF);
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Spoils a correct answer PDU as the fault says.
void Corrupt(const Fault& f, uint8_t address, Bytes& decoded) {
  // Points into the buffer of decoded, which the insert below may reallocate, so the length case
  // must not use it after resizing.
  uint8_t* pdu = decoded.data() + 1;
  size_t pduSize = decoded.size() - 1;
  const bool exception = pdu[0] & 0x80;
  switch (f.kind) {
    case Fault::WrongLength: {
      // Positive values append 0xAA bytes, negative ones cut the tail, and 0 means cut two.
      // Address and function survive: an 8-byte answer with value -20 loses only 6 bytes.
      int delta = f.value ? f.value : -2;
      if (delta > 0) {
        decoded.insert(decoded.end(), static_cast<size_t>(std::min(delta, 4096)), 0xAA);
      } else {
        size_t cut = std::min<size_t>(static_cast<size_t>(-delta), decoded.size() - 2);
        decoded.resize(decoded.size() - cut);
      }
      break;
    }
    case Fault::WrongEcho:
      if (exception) break;
      // Write answers get their second word raised by one, so 10 00 64 00 02 becomes 10 00 64 00
      // 03. Function 3 has no address echo, so its byte count is changed instead.
      if ((pdu[0] == 0x10 || pdu[0] == 0x42) && pduSize >= 5)
        PutBe16(pdu + 3, static_cast<uint16_t>(Be16(pdu + 3) + 1));
      else if (pdu[0] == 0x03 && pduSize >= 2)
        pdu[1] = static_cast<uint8_t>(pdu[1] + 2);
      else if (pduSize >= 3)
        PutBe16(pdu + 1, static_cast<uint16_t>(Be16(pdu + 1) + 2));
      break;
    case Fault::WrongFunction:
      pdu[0] = static_cast<uint8_t>(f.value ? f.value : pdu[0] + 1);
      break;
    case Fault::WrongAddress:
      decoded[0] = static_cast<uint8_t>(f.value ? f.value : address + 1);
      break;
    default:
      break;
  }
}

}  // namespace

const char* Fault::Name(Kind k) {
  int i = static_cast<int>(k);
  return i >= 0 && i <= static_cast<int>(Foreign) ? kFaultNames[i] : "?";
}

std::optional<Fault::Kind> Fault::FromName(const std::string& name) {
  for (int i = 0; i <= static_cast<int>(Foreign); ++i)
    if (name == kFaultNames[i]) return static_cast<Kind>(i);
  return std::nullopt;
}

Simulator::Simulator(Options o) : state_(std::make_shared<State>(o.imageBytes)) {
  state_->address = o.address;
  state_->framing = o.framing;
  state_->baud = o.baud;
}

// Joins the link threads while state_ is still alive.
Simulator::~Simulator() { Stop(); }

Slave& Simulator::device() { return state_->slave; }

uint16_t Simulator::StartTcp(uint16_t port) {
  uint16_t bound = 0;
  auto link = MakeTcpLink(state_.get(), port, &bound);
  link->Start();
  std::lock_guard lock(state_->mu);
  state_->links.push_back(std::move(link));
  return bound;
}

uint16_t Simulator::StartUdp(uint16_t port) {
  uint16_t bound = 0;
  auto link = MakeUdpLink(state_.get(), port, &bound);
  link->Start();
  std::lock_guard lock(state_->mu);
  state_->links.push_back(std::move(link));
  return bound;
}

std::string Simulator::StartPty(bool modem) {
  std::string path;
  auto link = MakePtyLink(state_.get(), modem, &path);
  link->Start();
  std::lock_guard lock(state_->mu);
  state_->links.push_back(std::move(link));
  return path;
}

// The list is taken under the lock but joined outside it: a link thread may be waiting for the
// same mutex in HandleFrame, and joining with it held would deadlock. A second call finds an empty
// list.
void Simulator::Stop() {
  std::vector<std::unique_ptr<Link>> links;
  {
    std::lock_guard lock(state_->mu);
    links.swap(state_->links);
  }
  for (auto& l : links) l->Stop();
}

void Simulator::SetAddress(uint8_t a) {
  std::lock_guard lock(state_->mu);
  state_->address = a;
}
uint8_t Simulator::Address() const {
  std::lock_guard lock(state_->mu);
  return state_->address;
}
void Simulator::SetFraming(Framing f) {
  std::lock_guard lock(state_->mu);
  state_->framing = f;
}
Framing Simulator::GetFraming() const {
  std::lock_guard lock(state_->mu);
  return state_->framing;
}
void Simulator::SetBaud(uint32_t b) {
  std::lock_guard lock(state_->mu);
  state_->baud = b;
}
uint32_t Simulator::Baud() const {
  std::lock_guard lock(state_->mu);
  return state_->baud;
}
void Simulator::SetAnswerDelay(int ms) {
  std::lock_guard lock(state_->mu);
  state_->answerDelay = ms < 0 ? 0 : ms;
}

void Simulator::FaultAt(uint64_t index, Fault f) {
  std::lock_guard lock(state_->mu);
  state_->faultAt[index] = f;
}
// Rules may overlap and the latest added wins: with A from 5 and then B from 10, request 7 gets A
// and request 12 gets B.
void Simulator::FaultFrom(uint64_t index, Fault f) {
  std::lock_guard lock(state_->mu);
  state_->faultFrom.emplace_back(index, f);
}
void Simulator::RandomFaults(uint32_t seed, double probability, std::vector<Fault> choices) {
  std::lock_guard lock(state_->mu);
  // An empty choice list switches random faults off, because the pick in HandleFrame computes
  // size() - 1.
  state_->randomOn = !choices.empty() && probability > 0;
  state_->rng.seed(seed);
  state_->probability = probability;
  state_->choices = std::move(choices);
}
void Simulator::ClearFaults() {
  std::lock_guard lock(state_->mu);
  state_->faultAt.clear();
  state_->faultFrom.clear();
  state_->randomOn = false;
  state_->choices.clear();
}

std::vector<LogEntry> Simulator::Log() const {
  std::lock_guard lock(state_->mu);
  return state_->log;
}
uint64_t Simulator::RequestCount() const {
  std::lock_guard lock(state_->mu);
  return state_->next;
}
uint64_t Simulator::BadFrames() const {
  std::lock_guard lock(state_->mu);
  return state_->bad;
}
void Simulator::ClearLog() {
  std::lock_guard lock(state_->mu);
  state_->log.clear();
  // Indexes restart at 0 while the fault rules stay, so a rule for an index already passed can
  // fire again.
  state_->next = 0;
  state_->bad = 0;
}
bool Simulator::WaitForRequests(uint64_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mu);
  // Counts log entries, not received requests, so by the time it returns true those requests have
  // been executed.
  return state_->cv.wait_for(lock, timeout, [&] { return state_->log.size() >= n; });
}

void Simulator::SetDialResult(DialResult r) {
  std::lock_guard lock(state_->mu);
  state_->dial = r;
}
void Simulator::SetConnectDelay(int ms) {
  std::lock_guard lock(state_->mu);
  state_->connectDelay = ms < 0 ? 0 : ms;
}
void Simulator::SetGuardTime(int ms) {
  std::lock_guard lock(state_->mu);
  state_->guard = ms < 0 ? 0 : ms;
}
void Simulator::DropCarrier() {
  std::lock_guard lock(state_->mu);
  // Runs with the mutex held, so an OnDropCarrier override must not lock it again.
  for (auto& l : state_->links) l->OnDropCarrier();
}
bool Simulator::ModemOnline() const {
  std::lock_guard lock(state_->mu);
  return state_->online;
}
std::vector<std::string> Simulator::ModemLog() const {
  std::lock_guard lock(state_->mu);
  return state_->modemLog;
}

Simulator::Action Simulator::Handle(const std::string& link, const uint8_t* frame, size_t size) {
  return HandleFrame(*state_, link, frame, size);
}

Simulator::Action HandleFrame(Simulator::State& s, const std::string& link, const uint8_t* frame, size_t size) {
  Simulator::Action act;
  if (size < 2) {
    s.CountBad();
    return act;
  }
  Fault fault;
  uint64_t index;
  {
    std::lock_guard lock(s.mu);
    // Leaves before the index advances, so requests to other addresses use up no fault and are not
    // logged.
    if (frame[0] != s.address) return act;  // another slave's request
    index = s.next++;
    // An exact index beats the ranges, and ranges beat random faults. The generator advances only
    // when neither matched, so added rules shift the later random sequence.
    auto at = s.faultAt.find(index);
    if (at != s.faultAt.end()) {
      fault = at->second;
    } else {
      bool found = false;
      for (auto it = s.faultFrom.rbegin(); it != s.faultFrom.rend(); ++it)
        if (index >= it->first) {
          fault = it->second;
          found = true;
          break;
        }
      if (!found && s.randomOn) {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        if (u(s.rng) < s.probability) {
          std::uniform_int_distribution<size_t> pick(0, s.choices.size() - 1);
          fault = s.choices[pick(s.rng)];
        }
      }
    }
    act.delayMs = s.answerDelay;
  }

  Request req;
  uint8_t code = 0;
  Bytes pdu;
  const bool parsed = Slave::Parse(frame[0], frame + 1, size - 1, &req, &code);
  // Fills in what the exception answer and the log entry need from the raw frame.
  if (!parsed) {
    req.function = frame[1];
    req.address = frame[0];
    req.pdu.assign(frame + 1, frame + size);
  }
  // These three kinds never reach the slave, so a write leaves it unchanged. With the other kinds
  // the write takes effect and only the answer suffers.
  const bool executes = fault.kind != Fault::NoAnswer && fault.kind != Fault::Drop && fault.kind != Fault::Exception;
  if (fault.kind == Fault::Exception) {
    const auto code = static_cast<uint8_t>(fault.value & 0xFF);
    // Bit 0x100 forces a plain two-byte exception: value 0x104 on function 3 gives 83 04.
    if (fault.value & 0x100)
      pdu = {static_cast<uint8_t>(req.function | 0x80), code};
    else
      pdu = ExceptionPdu(req.function, code);
  }
  else if (executes)
    pdu = parsed ? s.slave.Execute(req) : ExceptionPdu(req.function, code);

  LogEntry e;
  e.index = index;
  e.link = link;
  e.function = req.function;
  if (req.function == 0x10 || req.function == 0x42) {
    e.first = req.writeFirst;
    e.count = req.writeCount;
  } else {
    e.first = req.readFirst;
    e.count = req.readCount;
  }
  e.writeFirst = req.writeFirst;
  e.writeCount = req.writeCount;
  e.request.assign(frame, frame + size);
  e.fault = fault;

  if (!pdu.empty()) {
    act.decoded.push_back(frame[0]);
    act.decoded.insert(act.decoded.end(), pdu.begin(), pdu.end());
    Corrupt(fault, frame[0], act.decoded);
    act.answer = true;
    act.badCheck = fault.kind == Fault::BadCheck;
    // Added to the general answer delay: 50 ms plus a value of 200 gives 250.
    if (fault.kind == Fault::Delay) act.delayMs += fault.value;
    if (fault.kind == Fault::Foreign) {
      // A second frame beside the real answer, with another address and its data inverted from the
      // fourth byte: 01 03 02 12 34 gives 02 03 02 ED CB.
      act.foreign = act.decoded;
      act.foreign[0] = static_cast<uint8_t>(fault.value ? fault.value : frame[0] + 1);
      for (size_t i = 3; i < act.foreign.size(); ++i) act.foreign[i] = static_cast<uint8_t>(~act.foreign[i]);
    }
    e.answer = act.decoded;
  }
  act.drop = fault.kind == Fault::Drop;

  {
    std::lock_guard lock(s.mu);
    // Appended after execution, so with several links the entries may not be in index order.
    s.log.push_back(std::move(e));
  }
  s.cv.notify_all();
  return act;
}

}  // namespace sim
