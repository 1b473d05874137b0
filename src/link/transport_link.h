#pragma once
// The transport wrapper: loads the transport library at run time, holds every
// connection setting, connects, sends each request with its tries and receives the
// library's reports (exchange monitor lines, lamps, repeat count, modem events).
#include <atomic>
#include <cstdint>
#include <string>

#include "link/modbus_frames.h"
#include "link/transport_api.h"
#include "platform/library.h"

class CModbusManager;

// File name of the transport library in the program folder.
constexpr const char* kTransportLibraryFile = "libTransport.so";

class CTransportLink : public ITransportCallback {
 public:
  explicit CTransportLink(CModbusManager* owner);
  ~CTransportLink() override;
  CTransportLink(const CTransportLink&) = delete;
  CTransportLink& operator=(const CTransportLink&) = delete;

  // Callbacks of the library; safe on any thread. Each returns 0.
  int OnSend(const uint8_t* data, uint32_t length) override;
  int OnReceive(const uint8_t* data, uint32_t length) override;
  int OnLinkState(const char* text, int code, int connected) override;

  // Loads kTransportLibraryFile from the program folder.
  void LoadDefault();
  // Loads the library, finds its factory and keeps the interface it returns. Each
  // failure shows its message ("Ошибка", error icon); the link then has no transport.
  bool LoadLibrary(const std::string& path);
  // Releases the interface and frees the library.
  void Release();
  // Uses an interface that is not loaded from a library (tests). Release() calls its
  // Release as for a loaded one.
  void UseTransport(ITransport* transport);
  ITransport* Transport() const { return m_transport; }

  // Closes, then connects with the block built from the settings.
  bool Connect();
  bool ConnectHardware(const TransportConnectParams& params);
  bool CloseHardware();
  // The block Connect passes (its text pointers point into this object).
  TransportConnectParams BuildConnectParams();
  const TransportConnectParams& LastConnectParams() const { return m_lastConnect; }

  // Sends the request with up to `tries` tries of `timeoutSec` seconds each.
  bool SendQueryTo(int tries, int timeoutSec, const uint8_t* request, uint16_t requestLen,
                   uint8_t* answer, uint16_t answerCapacity, uint16_t* answerLen);
  // One try of the request in the send buffer. 0 on success.
  int Query(int timeoutSec, bool lastTry);

  // Exchange monitor header of a frame of `length` bytes ("Out" or "In ").
  std::string FrameHeader(uint32_t length, bool out) const;
  std::string FrameHeader(uint32_t length, const char* what) const;
  // Shows bytes the library read and dropped (hex text from kLinkStateDiscarded).
  void LogDiscarded(const char* hex);

  // Connection settings. Written on the UI thread while no operation runs.
  int PortKind = kPortSerial;  // 0 serial, 1 modem, 2 UDP, 5 TCP
  std::string IpAddress;
  std::string InitString;
  std::string Phone;
  std::string DeviceText;
  int IpPort = 0;
  int CommNum = 1;
  int BaudRate = 115200;
  int DialMode = 1;
  int UseCalcHwTout = 1;
  int HardwareTout = 50;
  int ModemConnectTimeout = 0;
  int ErrTimeout = 3;  // seconds per try
  int NumOfTry = 5;
  std::atomic<int> ConnectedFlag{0};
  int NodeProtocol = 0;  // 0 "Двоичный", 1 "Текстовый"
  int ProtocolType = kModbusRtu;
  int ByteSize = 8;
  int Parity = 0;
  int StopBits = 0;
  std::atomic<int> ModemLine{0};  // last connected value of the link-state callback

 private:
  void ShowErrorBox(const std::string& text);
  void Show(const std::string& text, const char* title, int icon);

  CModbusManager* m_owner;
  platform::Library m_library;
  ITransport* m_transport = nullptr;
  CreateTransportFunc m_factory = nullptr;
  TransportConnectParams m_lastConnect{};
  char m_addressText[kTransportTextBufferSize] = {};
  char m_phoneText[kTransportTextBufferSize] = {};
  std::string m_deviceText;

  uint8_t m_answer[kModbusBufferSize] = {};
  uint16_t m_answerLen = 0;
  uint8_t m_send[kModbusBufferSize] = {};
  uint16_t m_sendLen = 0;
  // Send callback state: touched only by the library's callbacks, which run one at a
  // time within a query.
  uint8_t m_previous[kModbusBufferSize] = {};
  uint16_t m_previousLen = 0;
  std::atomic<int> m_repeat{0};
  // True while the library's Connect runs: its failure is shown once, from its error
  // text, not also from the link state it reports on the way.
  std::atomic<bool> m_connecting{false};
};
