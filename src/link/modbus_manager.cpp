/*
 * Runs one device operation at a time on a worker thread and exchanges register data with a Modbus
 * device for it. StartOperation ends the previous worker, clears the stop signals and starts a
 * thread that reaches the operation's Run through ThreadProc and RunOperation. The block functions
 * cut a byte range of a register image into requests, which share m_request and m_answer, so an
 * answer is checked and copied out before the next request is built. Stopping is cooperative:
 * m_abort and m_abortEvent ask the worker to end, a transport Disconnect breaks its exchange, and
 * m_workerAlive, not m_running, tells when it has ended.
 */
#include "link/modbus_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "link/crc16.h"
#include "platform/dispatcher.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {

constexpr const char* kSection = "Settings\\ModbusManager";

size_t Min(size_t a, size_t b) { return a < b ? a : b; }

}  // namespace

CModbusManager::CModbusManager(IMainDialog* dialog) : m_link(this), m_dialog(dialog) {}

CModbusManager::~CModbusManager() {
  // The worker uses m_link, so it has to end before the link is released.
  Shutdown();
  m_link.Release();
}

platform::Window* CModbusManager::OwnerWindow() const {
  return m_dialog ? m_dialog->MainWindow() : nullptr;
}

void CModbusManager::LoadSettings() {
  auto& p = platform::GetProfile();
  // Keeps the low byte only: a stored 257 becomes address 1.
  m_netAddress = static_cast<uint8_t>(p.GetInt(kSection, "GnrxNetNum", 1) & 0xFF);
  m_readFunction = p.GetInt(kSection, "ReadFunction", 0);
  m_link.ProtocolType = p.GetInt(kSection, "ProtocolType", kModbusRtu);
}

// ---- Hand-off texts -----------------------------------------------------------------

void CModbusManager::Result(const std::string& text) {
  if (m_dialog) m_dialog->SetResultText(text);
}

void CModbusManager::Status(const std::string& text) {
  if (m_dialog) m_dialog->SetStatusText(text);
}

void CModbusManager::Operation(const std::string& text) {
  if (m_dialog) m_dialog->SetOperationText(text);
}

// ---- Worker life ----------------------------------------------------------------------

void CModbusManager::Pause(int ms) {
  // On the UI thread the pause keeps serving the worker's calls.
  platform::UiDispatcher::Instance().WaitUntil([] { return false; }, ms);
}

// ThreadProc clears m_workerAlive as its last step, so the join here waits only for the thread's
// return. A thread that was never started also counts as ended.
bool CModbusManager::JoinIfEnded() {
  if (m_workerAlive.load()) return false;
  if (m_worker.joinable()) m_worker.join();
  return true;
}

bool CModbusManager::WaitForWorker() {
  if (!m_worker.joinable()) return true;
  // A thread cannot join itself, so a call from the worker is refused.
  if (m_worker.get_id() == std::this_thread::get_id()) return false;
  // The waits go through the dispatcher because the worker may be inside a call that the UI thread
  // must serve; a bare join could leave the two waiting for each other.
  auto& d = platform::UiDispatcher::Instance();
  for (int i = 0; i < 20; ++i) {
    if (d.WaitUntil([&] { return !m_workerAlive.load(); }, 10)) return JoinIfEnded();
  }
  // The worker is never killed: break its exchange and give it time to end by itself.
  BreakExchange();
  m_abortEvent.Set();
  d.WaitUntil([&] { return !m_workerAlive.load(); }, 5000);
  return JoinIfEnded();
}

int CModbusManager::BreakExchange() {
  ITransport* t = m_link.Transport();
  if (!t) return kTransportOk;
  // Recorded only when there is a transport to break, so 0 means that no break has happened yet;
  // StartOperation relies on that.
  m_lastBreakMs = platform::TickCountMs();
  return t->Disconnect();
}

bool CModbusManager::StartOperation(ILinkOperation* op) {
  if (m_worker.joinable() && m_worker.get_id() == std::this_thread::get_id()) return false;
  // Returns at once when m_running is already 0, even if the worker is still alive, hence the
  // separate test of m_workerAlive below.
  StopOperation(true);
  // The user's stop clears the running flag before its worker has ended: wait for the
  // thread itself.
  if (m_workerAlive.load()) {
    m_abort = 1;
    m_abortEvent.Set();
  }
  // Past this point m_worker is not joinable. Assigning a new thread to a joinable std::thread
  // would terminate the program.
  if (!WaitForWorker()) return false;
  // The transport applies a break to an exchange that begins just after it; let the
  // stop's break pass before the new operation's first exchange.
  const uint64_t last = m_lastBreakMs.load();
  const uint64_t since = platform::TickCountMs() - last;
  // Waits only for the rest of the settle time: a break 120 ms ago leaves a pause of 180 ms.
  if (last && since < kBreakSettleMs) Pause(static_cast<int>(kBreakSettleMs - since));
  // The event and m_abort are cleared only after the old worker has ended; clearing them earlier
  // could hide the stop from it.
  if (!m_abortEvent.Reset()) {
    platform::MessageBox(OwnerWindow(), "ResetEventError!", "Ошибка", platform::Icon::Error);
    return false;
  }
  // Written before the thread is created, which guarantees that the worker sees the pointer
  // without a lock.
  m_operation = op;
  m_abort = 0;
  // Set here as well, so that a stop right after the start sees the operation.
  m_running = 1;
  // Set before the thread exists: if the thread set it itself, a stop in between would take the
  // worker for ended and block in join.
  m_workerAlive = true;
  m_worker = std::thread([this] { ThreadProc(); });
  return true;
}

void CModbusManager::ThreadProc() {
  m_running = 1;
  platform::Window* w = OwnerWindow();
  if (w) {
    w->SendMessage(UM_OPERATION_STATE, 0, 0);
    w->SetTimer(TIMER_BUSY_ICON, 1);
  }
  RunOperation();
  m_running = 0;
  // Sent again after m_running is cleared, so that a handler reading the flag finds the operation
  // ended.
  if (w) {
    w->SendMessage(UM_OPERATION_STATE, 0, 0);
    w->SetTimer(TIMER_BUSY_ICON, 1);
  }
  // Must stay the last statement: once this is false, a waiter may join the thread and go on to
  // destroy the manager.
  m_workerAlive = false;
}

int CModbusManager::RunOperation() {
  Status("");
  // A modem link gets at least 7 seconds per try: 3 becomes 7, 10 stays. The raised value is
  // stored in m_link itself, not just in this run's copy.
  if (m_link.PortKind == kPortModem && m_link.ErrTimeout < 7) m_link.ErrTimeout = 7;
  m_requestTimeout = static_cast<uint8_t>(m_link.ErrTimeout);
  m_requestTries = static_cast<uint8_t>(m_link.NumOfTry);
  // Run returns 0 for failure, and a missing operation is reported the same way.
  const int result = m_operation ? m_operation->Run() : 0;
  Operation("");
  Status(m_connectedKind.load() != kConnectedNone ? "Связь установлена" : "");
  // A stop takes precedence over the result: an operation that succeeded after m_abort was set is
  // still reported as ended by the user.
  if (m_abort.load())
    Result("Операция завершена по желанию пользователя!");
  else
    Result(result ? "Операция успешно завершена!" : kOperationFailedText);
  return result;
}

// The result is 1 on every path, so it does not tell whether the worker has ended. When nothing is
// running, the abort flag and event are left as they are.
int CModbusManager::StopOperation(bool wait) {
  if (m_running.load() == 0) return 1;
  m_abort = 1;
  if (!m_abortEvent.Set())
    platform::MessageBox(OwnerWindow(), "SetEventError! (QuitProcess)", "Ошибка",
                         platform::Icon::Error);
  Pause(150);
  if (wait) WaitForWorker();
  Pause(50);
  // Cleared even if the worker outlived the wait; StartOperation and Shutdown therefore look at
  // the thread itself.
  m_running = 0;
  return 1;
}

void CModbusManager::Shutdown() {
  if (m_worker.joinable() && m_worker.get_id() == std::this_thread::get_id()) return;
  StopOperation(true);
  if (!m_worker.joinable()) return;
  // Repeated because StopOperation does nothing when an earlier stop has already cleared
  // m_running.
  m_abort = 1;
  m_abortEvent.Set();
  auto& d = platform::UiDispatcher::Instance();
  while (!d.WaitUntil([&] { return !m_workerAlive.load(); }, 1000)) {
    // Repeated after each second without an end, since the operation may have begun another
    // exchange after the previous break.
    BreakExchange();
  }
  JoinIfEnded();
}

// Does not wait for the worker, which ends by itself once its exchange is broken. Without a
// transport there is nothing to break and the call succeeds.
bool CModbusManager::AbortExchange() {
  m_abort = 1;
  ITransport* t = m_link.Transport();
  if (!t) return true;
  if (BreakExchange() != kTransportOk) {
    const char* text = t->GetLastErrorText();
    platform::MessageBox(OwnerWindow(), text ? text : "", "Информация",
                         platform::Icon::Information);
    return false;
  }
  return true;
}

bool CModbusManager::BreakConnection() {
  Result("Соединение разорвано пользователем...");
  // Cleared before the exchange is broken, so that a worker ending because of it writes an empty
  // status in RunOperation instead of the connected text.
  m_connectedKind = kConnectedNone;
  m_abort = 1;
  // A non-zero ModemLine would let OpenLink skip Connect on a line that is being hung up.
  m_link.ModemLine = 0;
  bool result = false;
  if (m_link.Transport()) {
    // The hardware is closed only after a successful break. The result is true only if both steps
    // succeed, and false without a transport.
    if (BreakExchange() == kTransportOk) result = m_link.CloseHardware();
  }
  if (m_dialog && m_dialog->IsWindowShown()) Status("");
  return result;
}

bool CModbusManager::OpenLink() {
  // The modem line is up but no device is connected on it: the existing call is used instead of
  // dialling again.
  if (m_link.PortKind == kPortModem && m_connectedKind.load() == kConnectedNone &&
      m_link.ModemLine.load() != 0)
    return true;
  return m_link.Connect();
}

// ---- Requests -------------------------------------------------------------------------

bool CModbusManager::Transact(int tries, int timeout) {
  uint16_t len = 0;
  // The tries are made inside SendQueryTo. The tests below run once on the answer it delivers, so
  // a bad CRC fails the call without another try here.
  if (!m_link.SendQueryTo(tries, timeout, m_request, m_requestLen, m_answer, kModbusBufferSize,
                          &len))
    return false;
  m_answerLen = len;
  // Another slave's answer is not this request's answer.
  if (m_answerLen == 0 || m_answer[0] != m_request[0]) return false;
  if (m_link.ProtocolType == kModbusRtu) {
    // The shortest RTU answer is an exception: address, function, code and two CRC bytes.
    if (m_answerLen < 5) return false;
    // RTU sends the CRC low byte first, so final bytes 34 12 give 0x1234. It covers everything
    // before these two bytes.
    const uint16_t crc = static_cast<uint16_t>(m_answer[m_answerLen - 2] |
                                               (m_answer[m_answerLen - 1] << 8));
    return crc == Crc16Modbus(m_answer, m_answerLen - 2u);
  }
  if (m_link.ProtocolType == kModbusAscii) return m_answerLen >= 4;
  return true;
}

bool CModbusManager::CheckResponse() {
  return CModbusFrames::CheckResponse(m_link.ProtocolType, OwnerWindow());
}

void CModbusManager::CopyAnswerData(size_t answerAt, size_t from, size_t bytes,
                                    size_t areaOffset, size_t areaBytes,
                                    uint8_t* destination) const {
  // Keeps the overlap of the answer and the area. With an area of 4 bytes at offset 5 and an
  // answer covering bytes 4 to 9, begin is 5 and end is 9: one leading byte is skipped and 4 bytes
  // go to the start of destination.
  const size_t begin = std::max(from, areaOffset);
  const size_t end = std::min(from + bytes, areaOffset + areaBytes);
  if (begin >= end) return;
  // CheckResponse has confirmed the answer's length; never copy past it all the same.
  const size_t srcAt = answerAt + (begin - from);
  if (srcAt >= m_answerLen) return;
  const size_t n = Min(end - begin, m_answerLen - srcAt);
  std::memcpy(destination + (begin - areaOffset), m_answer + srcAt, n);
}

bool CModbusManager::ReadArea(bool ext, const uint8_t* image, const uint8_t* area,
                              size_t byteCount, uint8_t* destination, int tries, int timeout) {
  if (byteCount == 0) return true;
  const size_t offset = static_cast<size_t>(area - image);
  // Registers are two bytes wide, so an area at an odd offset is read from the register that
  // contains its first byte. Offset 5 with 4 bytes gives firstReg 2 and regCount 3, that is image
  // bytes 4 to 9; CopyAnswerData drops the extra bytes at both ends.
  const size_t odd = offset % 2;
  const size_t firstReg = (offset - odd) / 2;
  const size_t regCount = (byteCount + odd + 1) / 2;
  const size_t maxRegs = ext ? kMaxReadRegsExt : kMaxReadRegs;
  // In a standard answer the data follows the address, the function and a one-byte count; in an
  // extended one it starts one byte later.
  const size_t dataAt = ext ? 4 : 3;
  size_t done = 0;
  while (done < regCount) {
    const size_t chunk = Min(regCount - done, maxRegs);
    const auto reg = static_cast<uint16_t>(firstReg + done);
    if (ext)
      BuildReadRequestExt(m_netAddress, reg, static_cast<uint16_t>(chunk));
    else
      BuildReadRequest(m_netAddress, reg, static_cast<uint16_t>(chunk));
    // A failure ends the whole read, but pieces copied by earlier rounds stay in destination, so
    // after false its content may be partly new.
    if (!Transact(tries, timeout)) return false;
    if (!CheckResponse()) return false;
    CopyAnswerData(dataAt, 2 * (firstReg + done), 2 * chunk, offset, byteCount, destination);
    done += chunk;
  }
  return true;
}

bool CModbusManager::WriteArea(bool ext, const uint8_t* image, const uint8_t* area,
                               size_t byteCount, int tries, int timeout) {
  if (byteCount == 0) return true;
  const size_t offset = static_cast<size_t>(area - image);
  const size_t regCount = (byteCount + 1) / 2;
  // The area has to start on a register boundary, because the first data byte sent is the first
  // byte of this register.
  const size_t firstReg = offset / 2;
  const size_t maxRegs = ext ? kMaxWriteRegsExt : kMaxWriteRegs;
  size_t remaining = byteCount;
  size_t done = 0;
  while (done < regCount) {
    const size_t chunk = Min(regCount - done, maxRegs);
    // Only the last piece can be shorter than its registers: 5 bytes need 3 registers, but bytes
    // is 5, so nothing past the area is handed to the builder.
    const size_t bytes = Min(2 * chunk, remaining);
    const auto reg = static_cast<uint16_t>(firstReg + done);
    const bool built =
        ext ? BuildWriteRequestExt(m_netAddress, reg, static_cast<uint16_t>(chunk),
                                   static_cast<uint16_t>(bytes), area + 2 * done)
            : BuildWriteRequest(m_netAddress, reg, static_cast<uint16_t>(chunk),
                                static_cast<uint16_t>(bytes), area + 2 * done);
    if (!built) return false;
    // Pieces already accepted by the device are not undone when a later one fails.
    if (!Transact(tries, timeout)) return false;
    if (!CheckResponse()) return false;
    remaining -= bytes;
    done += chunk;
  }
  return true;
}

bool CModbusManager::ReadBlock(const uint8_t* image, const uint8_t* area, size_t byteCount,
                               uint8_t* destination, int tries, int timeout) {
  return ReadArea(false, image, area, byteCount, destination, tries, timeout);
}

bool CModbusManager::ReadBlockExt(const uint8_t* image, const uint8_t* area, size_t byteCount,
                                  uint8_t* destination, int tries, int timeout) {
  return ReadArea(true, image, area, byteCount, destination, tries, timeout);
}

bool CModbusManager::WriteBlock(const uint8_t* image, const uint8_t* area, size_t byteCount,
                                int tries, int timeout) {
  return WriteArea(false, image, area, byteCount, tries, timeout);
}

bool CModbusManager::WriteBlockExt(const uint8_t* image, const uint8_t* area, size_t byteCount,
                                   int tries, int timeout) {
  return WriteArea(true, image, area, byteCount, tries, timeout);
}

bool CModbusManager::ReadWriteBlock(const uint8_t* writeImage, const uint8_t* writeArea,
                                    size_t writeByteCount, const uint8_t* readImage,
                                    const uint8_t* readArea, size_t readByteCount,
                                    uint8_t* readDestination, int tries, int timeout,
                                    bool extended) {
  // The write part names its area even when it carries no bytes: a controller may check
  // the write address of every request.
  const size_t wOffset = writeArea && writeImage ? static_cast<size_t>(writeArea - writeImage) : 0;
  const size_t wRegs = (writeByteCount + 1) / 2;
  const size_t wFirst = wOffset / 2;
  // The read pointers are not used for an empty read, so they may be null then.
  const size_t rOffset = readByteCount ? static_cast<size_t>(readArea - readImage) : 0;
  const size_t odd = rOffset % 2;
  const size_t rFirst = (rOffset - odd) / 2;
  const size_t rRegs = readByteCount ? (readByteCount + odd + 1) / 2 : 0;
  const size_t wMax = extended ? kMaxRwWriteRegsExt : kMaxRwWriteRegs;
  const size_t rMax = extended ? kMaxRwReadRegsExt : kMaxRwReadRegs;
  size_t wDone = 0, rDone = 0, wRemaining = writeByteCount;
  // Each request carries the next piece of both parts until both are finished; the part that ends
  // first goes on with a count of 0. A write of three pieces and a read of one take three
  // requests, the last two reading nothing. If both parts are empty, the result is true without an
  // exchange.
  while (wDone < wRegs || rDone < rRegs) {
    const size_t wChunk = Min(wRegs - wDone, wMax);
    const size_t wBytes = Min(2 * wChunk, wRemaining);
    const size_t rChunk = Min(rRegs - rDone, rMax);
    if (!BuildReadWriteRequest(m_netAddress, static_cast<uint16_t>(rFirst + rDone),
                               static_cast<uint16_t>(rChunk), static_cast<uint16_t>(wFirst + wDone),
                               static_cast<uint16_t>(wChunk), static_cast<uint16_t>(wBytes),
                               wBytes ? writeArea + 2 * wDone : nullptr, extended))
      return false;
    if (!Transact(tries, timeout)) return false;
    if (!CheckResponse()) return false;
    if (rChunk)
      CopyAnswerData(4, 2 * (rFirst + rDone), 2 * rChunk, rOffset, readByteCount,
                     readDestination);
    wRemaining -= wBytes;
    wDone += wChunk;
    rDone += rChunk;
  }
  return true;
}

// ---- Exchange monitor -----------------------------------------------------------------

int CModbusManager::LogExchange(const uint8_t* data, size_t length, const std::string& header,
                                size_t maskFrom, size_t maskCount) {
  std::string hex;
  // Masked or not, a byte takes three characters.
  hex.reserve(length * 3);
  static const char digits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < length; ++i) {
    // Subtracting after the first test avoids the overflow that maskFrom + maskCount could have.
    // With maskFrom 2 and maskCount 2, bytes 01 10 AB CD appear as "01 10 ** ** ".
    if (i >= maskFrom && i - maskFrom < maskCount) {
      hex += "** ";
    } else {
      hex += digits[data[i] >> 4];
      hex += digits[data[i] & 0xF];
      hex += ' ';
    }
  }
  const platform::LocalTime t = platform::Now();
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, " ->: %.2d мин. :%.2d с. :%.3d мс==>>  ", t.minute, t.second,
                t.millisecond);
  const std::string line = header + stamp + hex + " \r\n";
  if (m_dialog) m_dialog->LogToMonitor(line);
  return 1;
}

void CModbusManager::SetExchangeMask(size_t sendFrom, size_t sendCount, size_t receiveFrom,
                                     size_t receiveCount) {
  // All four values change under one lock, so that LogFrame on another thread cannot pair an old
  // offset with a new count.
  std::lock_guard<std::mutex> lock(m_maskMutex);
  m_maskSendFrom = sendFrom;
  m_maskSendCount = sendCount;
  m_maskRecvFrom = receiveFrom;
  m_maskRecvCount = receiveCount;
}

int CModbusManager::LogFrame(const uint8_t* data, size_t length, const std::string& header,
                             bool out) {
  size_t from, count;
  {
    // The range is copied out and the lock released before logging, so the mutex is not held
    // during the dialog's call.
    std::lock_guard<std::mutex> lock(m_maskMutex);
    from = out ? m_maskSendFrom : m_maskRecvFrom;
    count = out ? m_maskSendCount : m_maskRecvCount;
  }
  // An ASCII frame carries each byte as two hex characters after its ':'. Bytes before
  // the last ':' are line noise that the decoder skipped.
  if (count && m_link.ProtocolType == kModbusAscii) {
    // Ends as the index just after the last ':', or 0 when there is none.
    size_t colon = length;
    while (colon > 0 && data[colon - 1] != ':') --colon;
    if (colon > 0) {
      // For ":0110AB" with from 1 and count 1, colon is 1, from becomes 3 and count 2, which masks
      // the characters "10".
      from = colon + 2 * from;
      count *= 2;
    }
  }
  return LogExchange(data, length, header, from, count);
}
