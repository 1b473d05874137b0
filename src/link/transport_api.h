#pragma once
// Contract between the program and the transport library (libTransport.so), which is
// loaded at run time. Plain C++, no Qt. The virtual functions keep their slot order:
// never reorder, insert or remove one.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__GNUC__)
#define RM740_TRANSPORT_EXPORT __attribute__((visibility("default")))
#else
#define RM740_TRANSPORT_EXPORT
#endif

// Port kinds (TransportConnectParams::portKind).
inline constexpr int32_t kPortSerial = 0;  // direct serial line
inline constexpr int32_t kPortModem = 1;   // Hayes modem on a serial line
inline constexpr int32_t kPortUdp = 2;     // IP network over UDP
inline constexpr int32_t kPortTcp = 5;     // IP network over TCP

// Framing (TransportQueryParams::protocolType and the protocol argument of Query).
inline constexpr uint32_t kProtocolAscii = 0;
inline constexpr uint32_t kProtocolRtu = 1;

// Results of ITransport::Query (and of the other operations: 0 = success).
inline constexpr int kTransportOk = 0;
inline constexpr int kTransportSilentFailure = -1;  // failure without a message
inline constexpr int kTransportFailure = 1;         // failure, text from GetLastErrorText

// Answer buffer size the program hands over.
inline constexpr uint32_t kTransportAnswerCapacity = 2058;

// Size of the text buffers behind the address and phone pointers.
inline constexpr size_t kTransportTextBufferSize = 260;

// Link-state codes passed to ITransportCallback::OnLinkState.
inline constexpr int kLinkStateStatus = 0;       // status text, shown for a moment
// Codes 1 to 5 are failures the program shows in a message box.
inline constexpr int kLinkStateNoCarrier = 1;    // modem: NO CARRIER (dial failed or carrier lost)
inline constexpr int kLinkStateBusy = 2;         // modem: BUSY
inline constexpr int kLinkStateNoAnswer = 3;     // modem: NO ANSWER
inline constexpr int kLinkStateModemError = 4;   // modem: ERROR, or no answer to a command
inline constexpr int kLinkStateLineLost = 5;     // serial port or line gone
inline constexpr int kLinkStateInfo = 6;         // for the exchange monitor only
inline constexpr int kLinkStateStatusKeep = 7;   // status text, no pause
// Bytes read and thrown away (a late or foreign answer), as upper-case hex pairs
// separated by spaces; for the exchange monitor only.
inline constexpr int kLinkStateDiscarded = 8;

// Reports from the library to the program; every function returns 0.
class ITransportCallback {
 public:
  virtual int OnSend(const uint8_t* data, uint32_t length) = 0;     // slot 0: bytes sent
  virtual int OnReceive(const uint8_t* data, uint32_t length) = 0;  // slot 1: bytes received
  virtual int OnLinkState(const char* text, int code, int connected) = 0;  // slot 2: UTF-8 text
  virtual ~ITransportCallback() = default;
};

// Connection block, passed by value to ITransport::Connect. Fields in their fixed order;
// pointers have the machine's width (64 bytes exactly on a 32-bit build).
struct TransportConnectParams {
  int32_t portKind = 0;             // kPortSerial, kPortModem, kPortUdp or kPortTcp
  int32_t port = 0;                 // IP port for UDP/TCP, else the serial port number ("CommNum")
  int32_t baudRate = 0;             // serial line speed, bit/s
  const char* address = nullptr;    // IP address text (UDP/TCP), else modem init string + CR LF
  const char* phone = nullptr;      // number the modem dials
  int32_t dialMode = 0;             // 1 tone (ATDT), 0 pulse (ATDP)
  int32_t hardwareTimeout = 0;      // character time-out, ms; 0 = computed by the library
  int32_t modemConnectTimeout = 0;  // seconds: modem connect (modem), connect time-out (others)
  uint8_t reserved32 = 0;           // 0
  uint8_t nodeProtocol = 0;         // 0 binary, 1 text (the node's device protocol)
  uint16_t reserved34 = 120;        // 120
  const char* deviceText = nullptr; // the selected device's comment (GPRS client identifier)
  uint16_t ipPort = 0;              // IP port (UDP/TCP)
  uint8_t reserved42 = 1;           // 1
  uint8_t reserved43 = 0;           // 0
  int32_t reserved44 = 0;           // 0
  ITransportCallback* callback = nullptr;  // receives OnSend/OnReceive/OnLinkState
  uint8_t byteSize = 8;             // data bits: 7 or 8
  uint8_t parity = 0;               // parity code, see TransportParityCode
  uint8_t stopBits = 2;             // stop-bits code, see TransportStopBitsCode
  uint8_t reserved55[9] = {};       // 0
};

// Query block, passed by value to ITransport::Query.
struct TransportQueryParams {
  const uint8_t* request = nullptr;     // bytes to send (RTU: whole frame; ASCII: PDU only)
  uint32_t requestLength = 0;           // their number
  uint8_t* answer = nullptr;            // answer buffer
  uint32_t answerCapacity = 0;          // its size (kTransportAnswerCapacity)
  uint32_t* answerLength = nullptr;     // receives the answer length
  uint32_t reserved20 = 1;              // 1
  uint32_t answerTimeoutMs = 0;         // answer time-out of this try, ms
  uint32_t protocolType = kProtocolRtu; // kProtocolRtu or kProtocolAscii
  uint8_t reserved32[12] = {};          // 0
  uint8_t netAddress = 0;               // slave address (used by ASCII framing)
  uint8_t reserved45[3] = {};           // 0
  uint8_t reserved48[12] = {};          // 0
  ITransportCallback* callback = nullptr;  // receives OnSend/OnReceive/OnLinkState
};

static_assert(std::is_standard_layout_v<TransportConnectParams>);
static_assert(std::is_standard_layout_v<TransportQueryParams>);
static_assert(std::is_trivially_copyable_v<TransportConnectParams>);
static_assert(std::is_trivially_copyable_v<TransportQueryParams>);
static_assert(offsetof(TransportConnectParams, portKind) == 0);
static_assert(offsetof(TransportConnectParams, port) == 4);
static_assert(offsetof(TransportConnectParams, baudRate) == 8);
static_assert(offsetof(TransportQueryParams, requestLength) == sizeof(void*));
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(TransportConnectParams) == 64);
static_assert(offsetof(TransportConnectParams, deviceText) == 36);
static_assert(offsetof(TransportConnectParams, callback) == 48);
static_assert(offsetof(TransportConnectParams, byteSize) == 52);
static_assert(sizeof(TransportQueryParams) == 64);
static_assert(offsetof(TransportQueryParams, netAddress) == 44);
static_assert(offsetof(TransportQueryParams, callback) == 60);
#endif

// Parity code: 0 none, 1 odd, 2 even, 3 mark, 4 space; any other setting gives 0.
constexpr uint8_t TransportParityCode(int parity) {
  return (parity >= 0 && parity <= 4) ? static_cast<uint8_t>(parity) : 0;
}

// Stop-bits code from the "StopBits" setting (0 one, 1 one and a half, 2 two):
// setting 0 -> code 2, 1 -> 1, 2 -> 0, anything else -> 2.
constexpr uint8_t TransportStopBitsCode(int stopBits) {
  return stopBits == 1 ? 1 : stopBits == 2 ? 0 : 2;
}

// Stop-bits code back to the number of stop bits times two (2, 3 or 4).
constexpr int TransportStopBitsHalves(uint8_t code) {
  return code == 0 ? 4 : code == 1 ? 3 : 2;
}

// Serial format word passed beside the query block: byte 0 data bits, byte 1 parity code,
// byte 2 stop-bits code, byte 3 zero.
constexpr uint32_t MakeSerialFormat(uint8_t byteSize, uint8_t parityCode, uint8_t stopBitsCode) {
  return uint32_t(byteSize) | (uint32_t(parityCode) << 8) | (uint32_t(stopBitsCode) << 16);
}
constexpr uint8_t SerialFormatByteSize(uint32_t format) { return uint8_t(format & 0xFF); }
constexpr uint8_t SerialFormatParity(uint32_t format) { return uint8_t((format >> 8) & 0xFF); }
constexpr uint8_t SerialFormatStopBits(uint32_t format) { return uint8_t((format >> 16) & 0xFF); }

// The library's interface. Slots 0, 1, 3 and 7 exist to keep the order and are never
// called. The object is destroyed by Release, never by delete.
class ITransport {
 public:
  virtual int Unused0() { return kTransportSilentFailure; }  // slot 0
  virtual int Unused1() { return kTransportSilentFailure; }  // slot 1
  virtual void Release() = 0;                                // slot 2: destroys the object
  virtual int Unused3() { return kTransportSilentFailure; }  // slot 3
  virtual int CloseHardware() = 0;  // slot 4: close port/line (modem: hang up); 0 = closed
  // Slot 5: break off the exchange or connect under way; callable from any thread while
  // another thread is inside Query or Connect, which then return at once. 0 = done.
  virtual int Disconnect() = 0;
  virtual const char* GetLastErrorText() = 0;  // slot 6: UTF-8 text of the last failure
  virtual int Unused7() { return kTransportSilentFailure; }  // slot 7
  virtual int Connect(TransportConnectParams params) = 0;  // slot 8: 0 = connected
  // Slot 9: one try: send the request, wait for the answer. 0 = answer in params.answer,
  // its length in *params.answerLength; kTransportSilentFailure = failure without a
  // message (no answer, broken off); other = failure with a text.
  virtual int Query(TransportQueryParams params, uint32_t serialFormat, uint32_t reserved,
                    uint32_t protocol) = 0;

 protected:
  ~ITransport() = default;
};

// Factory exported by the library under this name; takes no arguments.
using CreateTransportFunc = ITransport* (*)();
inline constexpr char kCreateTransportName[] = "CreateTransport2";
extern "C" RM740_TRANSPORT_EXPORT ITransport* CreateTransport2();
