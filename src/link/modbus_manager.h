#pragma once
// The link manager: runs one device operation at a time on a worker thread of its own,
// splits register-image areas into Modbus requests, sends them through the transport
// wrapper and checks every answer.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "link/auto_event.h"
#include "link/link_operation.h"
#include "link/main_dialog_iface.h"
#include "link/modbus_frames.h"
#include "link/transport_link.h"

// Connected kinds.
constexpr int kConnectedNone = 0;
constexpr int kConnectedKadm = 1;
constexpr int kConnectedRm740 = 5;
// The result line of an operation that failed or was refused.
inline constexpr char kOperationFailedText[] = "Операция завершена НЕ успешно!";

class CModbusManager : public CModbusFrames {
 public:
  explicit CModbusManager(IMainDialog* dialog = nullptr);
  // Stops a running operation and waits for its worker.
  virtual ~CModbusManager();
  CModbusManager(const CModbusManager&) = delete;
  CModbusManager& operator=(const CModbusManager&) = delete;

  void SetMainDialog(IMainDialog* dialog) { m_dialog = dialog; }
  IMainDialog* MainDialog() const { return m_dialog; }
  // Owner of the link's message boxes (the main window, or none).
  platform::Window* OwnerWindow() const;

  // Reads "Settings\ModbusManager" ("GnrxNetNum", "ReadFunction", "ProtocolType").
  void LoadSettings();

  // --- Operations (UI thread) ---
  // Stops and waits for any previous worker, then runs op->Run() on a new worker.
  // False when the previous worker could not be ended (no second worker is started).
  bool StartOperation(ILinkOperation* op);
  // Sets the abort flag and event; with wait, waits for the worker to end (serving its
  // UI calls meanwhile). Returns 1.
  int StopOperation(bool wait);
  // Sets the abort flag and breaks the exchange under way (transport Disconnect).
  bool AbortExchange();
  // Hangs up: result line, connected kind 0, transport Disconnect and CloseHardware.
  bool BreakConnection();
  // Stops a running operation and waits, without limit, until its worker has ended
  // (closing the main dialog).
  void Shutdown();
  // True while a worker thread exists (it may outlive the running flag after a stop).
  bool WorkerAlive() const { return m_workerAlive.load(); }

  // --- Steps (worker thread) ---
  // First step of the connect operations.
  bool OpenLink();
  // Reads byteCount bytes of a register image starting at area (a pointer into image)
  // into destination + (offset within the area). Functions 3 / 0x41.
  bool ReadBlock(const uint8_t* image, const uint8_t* area, size_t byteCount,
                 uint8_t* destination, int tries, int timeout);
  bool ReadBlockExt(const uint8_t* image, const uint8_t* area, size_t byteCount,
                    uint8_t* destination, int tries, int timeout);
  // Writes byteCount bytes of a register image starting at area. Functions 16 / 0x42.
  bool WriteBlock(const uint8_t* image, const uint8_t* area, size_t byteCount, int tries,
                  int timeout);
  bool WriteBlockExt(const uint8_t* image, const uint8_t* area, size_t byteCount, int tries,
                     int timeout);
  // Combined write and read, functions 0x43 (extended false) / 0x44 (true). A write
  // part of 0 bytes is allowed.
  bool ReadWriteBlock(const uint8_t* writeImage, const uint8_t* writeArea, size_t writeByteCount,
                      const uint8_t* readImage, const uint8_t* readArea, size_t readByteCount,
                      uint8_t* readDestination, int tries, int timeout, bool extended);
  // Sends the request buffer and tests the answer's framing (RTU: length and CRC;
  // ASCII: length). No message for a framing fault.
  bool Transact(int tries, int timeout);
  // The answer check with this link's protocol, owned by the main window.
  bool CheckResponse();

  // Appends one exchange line to the monitor. Bytes [maskFrom, maskFrom + maskCount) are
  // shown as "** ". Returns 1.
  int LogExchange(const uint8_t* data, size_t length, const std::string& header,
                  size_t maskFrom = 0, size_t maskCount = 0);
  // A byte range of the frames that the exchange callbacks show masked (password
  // writes and reads), for sent and for received frames, until cleared. Offsets count
  // from the address byte; on an ASCII link they mask the hex text of those bytes.
  void SetExchangeMask(size_t sendFrom, size_t sendCount, size_t receiveFrom, size_t receiveCount);
  void ClearExchangeMask() { SetExchangeMask(0, 0, 0, 0); }
  // Used by the exchange callbacks.
  int LogFrame(const uint8_t* data, size_t length, const std::string& header, bool out);

  bool IsAborted() const { return m_abort.load() != 0; }

  // --- Fields read by pages and operations ---
  std::atomic<int> m_running{0};        // 1 while a worker runs an operation
  std::atomic<int> m_abort{0};          // set by every stop path
  CAutoResetEvent m_abortEvent;         // signalled by a stop
  uint8_t m_netAddress = 1;             // "GnrxNetNum"
  int m_readFunction = 0;               // "ReadFunction": 0 = 3/16, 1 = 0x41/0x42
  std::atomic<int> m_connectedKind{kConnectedNone};
  uint8_t m_requestTimeout = 3;         // seconds per try, from "ErrTimeout"
  uint8_t m_requestTries = 3;           // from "NumOfTry"
  CTransportLink m_link;

 protected:
  // Worker entry and the operation's frame.
  void ThreadProc();
  int RunOperation();

 private:
  bool ReadArea(bool ext, const uint8_t* image, const uint8_t* area, size_t byteCount,
                uint8_t* destination, int tries, int timeout);
  bool WriteArea(bool ext, const uint8_t* image, const uint8_t* area, size_t byteCount,
                 int tries, int timeout);
  // Copies the data of an answer that covers image bytes [from, from + bytes) into the
  // destination of an area [areaOffset, areaOffset + areaBytes).
  void CopyAnswerData(size_t answerAt, size_t from, size_t bytes, size_t areaOffset,
                      size_t areaBytes, uint8_t* destination) const;
  // Waits for the worker: 20 checks of 10 ms, then a transport Disconnect and up to
  // 5,000 ms more. True when it has ended (and is joined).
  bool WaitForWorker();
  // The transport's Disconnect, remembering when it was called.
  int BreakExchange();
  bool JoinIfEnded();
  void Pause(int ms);
  void Result(const std::string& text);
  void Status(const std::string& text);
  void Operation(const std::string& text);

  IMainDialog* m_dialog = nullptr;
  ILinkOperation* m_operation = nullptr;
  std::thread m_worker;
  std::atomic<bool> m_workerAlive{false};
  // A break of the transport still applies to an exchange that starts within this time.
  static constexpr uint64_t kBreakSettleMs = 300;
  std::atomic<uint64_t> m_lastBreakMs{0};
  std::mutex m_maskMutex;
  size_t m_maskSendFrom = 0, m_maskSendCount = 0, m_maskRecvFrom = 0, m_maskRecvCount = 0;
};
