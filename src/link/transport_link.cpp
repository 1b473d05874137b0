/*
 * Drives a transport interface, obtained from a library at run time or handed in, and reports its
 * work to the operator. Settings become a parameter block for connecting; a request is copied into
 * the send buffer, and SendQueryTo repeats Query on it until one try succeeds, the tries run out
 * or the owner is aborted. During these calls the transport calls back into the same object, which
 * logs frames, sets the lamp timers, counts repeats and follows the modem state. The owner and its
 * dialog may both be absent, so each use checks for them.
 */
#include "link/transport_link.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "link/modbus_manager.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {

constexpr const char* kErrorTitle = "Ошибка";
constexpr const char* kInfoTitle = "Информация";

void CopyText(char* buffer, size_t size, const std::string& text) {
  // Longer text is cut to leave room for the terminator, so size must be at least 1. The rest is
  // zeroed, and nothing of an earlier, longer text remains.
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n);
  std::memset(buffer + n, 0, size - n);
}

bool Contains(const char* text, const char* what) {
  return text && std::strstr(text, what) != nullptr;
}

}  // namespace

CTransportLink::CTransportLink(CModbusManager* owner) : m_owner(owner) {}

// Release may run again after an explicit call, since it clears what it has freed.
CTransportLink::~CTransportLink() { Release(); }

void CTransportLink::Show(const std::string& text, const char* title, int icon) {
  platform::MessageBox(m_owner ? m_owner->OwnerWindow() : nullptr, text, title,
                       static_cast<platform::Icon>(icon));
}

void CTransportLink::ShowErrorBox(const std::string& text) {
  Show(text, "Error", static_cast<int>(platform::Icon::Information));
}

// ---- Library --------------------------------------------------------------------------

void CTransportLink::LoadDefault() {
  LoadLibrary(platform::ProgramFolder() + platform::kPathSeparator + kTransportLibraryFile);
}

bool CTransportLink::LoadLibrary(const std::string& path) {
  // The old transport goes first, so a failed load leaves the link with none rather than with the
  // previous one.
  Release();
  const int err = static_cast<int>(platform::Icon::Error);
  if (!m_library.Open(path)) {
    Show("Не удалось загрузить библиотеку транспорта!", kErrorTitle, err);
    return false;
  }
  m_factory = reinterpret_cast<CreateTransportFunc>(m_library.Symbol(kCreateTransportName));
  if (!m_factory) {
    Show("Не была загружена библиотека транспорта!", kErrorTitle, err);
    m_library.Close();
    return false;
  }
  m_transport = m_factory();
  if (!m_transport) {
    Show("Ошибка при создании транспорта!", kErrorTitle, err);
    // The factory's address lies inside the library, so it must not outlive the Close that
    // follows.
    m_factory = nullptr;
    m_library.Close();
    return false;
  }
  return true;
}

void CTransportLink::UseTransport(ITransport* transport) {
  // Also closes a loaded library, so the interface in use never mixes with a factory from
  // elsewhere. The link now owns the new one to the extent that it will call its Release.
  Release();
  m_transport = transport;
}

void CTransportLink::Release() {
  // The order matters: the interface's code lives in the library, so its Release must run before
  // the library is closed.
  if (m_transport) {
    m_transport->Release();
    m_transport = nullptr;
  }
  m_factory = nullptr;
  m_library.Close();
}

// ---- Connection -----------------------------------------------------------------------

TransportConnectParams CTransportLink::BuildConnectParams() {
  const bool ip = PortKind == kPortUdp || PortKind == kPortTcp;
  // The same field carries the host for UDP and TCP and the initialization string, ended by CR LF,
  // for the other kinds.
  CopyText(m_addressText, sizeof m_addressText, ip ? IpAddress : InitString + "\r\n");
  CopyText(m_phoneText, sizeof m_phoneText, Phone);
  // A separate copy keeps the pointer in the block valid when DeviceText is edited later. It holds
  // until the next call of this method, which rewrites all three texts.
  m_deviceText = DeviceText;
  TransportConnectParams p{};
  p.portKind = PortKind;
  // The port field holds the network port or the COM number depending on the kind, while ipPort
  // below gets the network port in either case.
  p.port = ip ? IpPort : CommNum;
  p.baudRate = BaudRate;
  p.address = m_addressText;
  p.phone = m_phoneText;
  p.dialMode = DialMode;
  // Zero replaces HardwareTout while UseCalcHwTout is set, so the manual value then has no effect.
  p.hardwareTimeout = UseCalcHwTout ? 0 : HardwareTout;
  p.modemConnectTimeout = PortKind == kPortModem ? ModemConnectTimeout : 25;
  p.reserved32 = 0;
  p.nodeProtocol = static_cast<uint8_t>(NodeProtocol);
  p.reserved34 = 120;
  p.deviceText = m_deviceText.c_str();
  p.ipPort = static_cast<uint16_t>(IpPort);
  p.reserved42 = 1;
  p.reserved43 = 0;
  p.reserved44 = 0;
  p.callback = this;
  p.byteSize = static_cast<uint8_t>(ByteSize);
  p.parity = TransportParityCode(Parity);
  p.stopBits = TransportStopBitsCode(StopBits);
  return p;
}

bool CTransportLink::Connect() {
  // A failed close, or no transport at all, ends the attempt before the settings are read.
  if (!CloseHardware()) return false;
  return ConnectHardware(BuildConnectParams());
}

bool CTransportLink::ConnectHardware(const TransportConnectParams& params) {
  // Kept before the attempt, so LastConnectParams also shows a block that failed. Its text
  // pointers refer to this object's buffers when the block came from BuildConnectParams.
  m_lastConnect = params;
  IMainDialog* dialog = m_owner ? m_owner->MainDialog() : nullptr;
  if (dialog) {
    dialog->LogToMonitor("Установка соединения (аппаратное)...\r\n");
    dialog->SetOperationText("Установка соед.(аппаратн.)");
  }
  if (!m_transport) {
    Show("Не была загружена библиотека транспорта!", kErrorTitle,
         static_cast<int>(platform::Icon::Error));
    return false;
  }
  // While this is set, OnLinkState shows no box of its own, and the failure is reported once,
  // below.
  m_connecting = true;
  const int result = m_transport->Connect(params);
  m_connecting = false;
  if (result == kTransportOk) {
    ConnectedFlag = 1;
    return true;
  }
  // After a stop by the operator the failure is expected and gets no message.
  if (m_owner && m_owner->IsAborted()) return false;
  const char* text = m_transport->GetLastErrorText();
  // A time-out is replaced by a general message; any other text from the library is shown as it
  // is.
  Show(Contains(text, "тайм-аут") ? "Не удалось установить соединение!" : (text ? text : ""),
       kInfoTitle, static_cast<int>(platform::Icon::Information));
  return false;
}

bool CTransportLink::CloseHardware() {
  IMainDialog* dialog = m_owner ? m_owner->MainDialog() : nullptr;
  // Errors of closing are shown only while the dialog is visible; the result is false either way.
  const bool shown = dialog && dialog->IsWindowShown();
  if (!m_transport) {
    if (shown)
      Show("Недопустимое значение указателя на интерфейс передачи (NULL)!", kErrorTitle,
           static_cast<int>(platform::Icon::Error));
    return false;
  }
  const int r = m_transport->CloseHardware();
  // Cleared before the result is examined, so the link counts as disconnected even when closing
  // failed.
  ConnectedFlag = 0;
  if (r != kTransportOk) {
    if (shown) {
      const char* text = m_transport->GetLastErrorText();
      Show(text ? text : "", kErrorTitle, static_cast<int>(platform::Icon::Error));
    }
    return false;
  }
  return true;
}

// ---- Queries --------------------------------------------------------------------------

bool CTransportLink::SendQueryTo(int tries, int timeoutSec, const uint8_t* request,
                                 uint16_t requestLen, uint8_t* answer, uint16_t answerCapacity,
                                 uint16_t* answerLen) {
  // Set first, so every failing return leaves the caller with length 0.
  if (answerLen) *answerLen = 0;
  m_repeat = 0;
  // The request is kept in m_send because each try reads it from there. It includes the address
  // and the CRC, and anything beyond the buffer is cut.
  m_sendLen = requestLen < kModbusBufferSize ? requestLen : static_cast<uint16_t>(kModbusBufferSize);
  if (m_sendLen) std::memcpy(m_send, request, m_sendLen);
  for (int attempt = 1; attempt <= tries; ++attempt) {
    // A stop fails the request before it goes out.
    if (m_owner && m_owner->IsAborted()) return false;
    if (Query(timeoutSec, attempt == tries) == 0) {
      // An answer too big for the caller fails at once, without another try, and nothing is
      // copied.
      if (m_answerLen > answerCapacity) {
        ShowErrorBox("Слишком много байт данных принято (SendQueryTo)!");
        return false;
      }
      if (m_answerLen) std::memcpy(answer, m_answer, m_answerLen);
      if (answerLen) *answerLen = m_answerLen;
      return true;
    }
    // An abort during the try must not end in the message that the device is silent.
    if (m_owner && m_owner->IsAborted()) return false;
  }
  ShowErrorBox("Устройство не отвечает на запросы!");
  return false;
}

int CTransportLink::Query(int timeoutSec, bool lastTry) {
  if (!m_transport) {
    Show("Недопустимое значение указателя на интерфейс передачи (NULL)!", kInfoTitle,
         static_cast<int>(platform::Icon::Information));
    return kTransportFailure;
  }
  // An unknown protocol is changed to RTU in the setting itself, so later queries and the fields
  // below agree on it.
  if (ProtocolType != kModbusRtu && ProtocolType != kModbusAscii) ProtocolType = kModbusRtu;
  const uint8_t* bytes = m_send;
  uint32_t count = m_sendLen;
  if (ProtocolType == kModbusAscii) {
    // Without the address byte and the CRC; the library frames it.
    bytes = m_send + 1;
    // An 8-byte read request (address, 5-byte PDU, CRC) passes 5 bytes. Anything under 3 bytes
    // gives 0 instead of wrapping round.
    count = m_sendLen >= 3 ? m_sendLen - 3u : 0u;
  }
  uint32_t received = 0;
  TransportQueryParams q{};
  q.request = bytes;
  q.requestLength = count;
  q.answer = m_answer;
  q.answerCapacity = kTransportAnswerCapacity;
  q.answerLength = &received;
  q.reserved20 = 1;
  // Seconds to milliseconds, 3 to 3000; a negative value becomes 0 before the unsigned conversion
  // could make it huge.
  q.answerTimeoutMs = static_cast<uint32_t>(timeoutSec < 0 ? 0 : timeoutSec) * 1000u;
  q.protocolType = static_cast<uint32_t>(ProtocolType);
  // ASCII requests go without their address byte, so the address is handed over separately here.
  q.netAddress = m_sendLen ? m_send[0] : 0;
  q.callback = this;
  const uint32_t format =
      MakeSerialFormat(static_cast<uint8_t>(ByteSize), TransportParityCode(Parity),
                       TransportStopBitsCode(StopBits));
  const int r = m_transport->Query(q, format, 0, static_cast<uint32_t>(ProtocolType));
  if (r == kTransportOk) {
    // Stored only on success; after a failed try m_answerLen still holds the previous answer's
    // length, so it must be read only when the result is 0.
    m_answerLen = static_cast<uint16_t>(received & 0xFFFF);
    return 0;
  }
  // An abort and a silent failure return their code without a message.
  if ((m_owner && m_owner->IsAborted()) || r == kTransportSilentFailure) return r;
  const char* text = m_transport->GetLastErrorText();
  // The library's checksum error is held back until the last try, since a repeat may cure it;
  // other errors are shown on each try.
  if (lastTry || !Contains(text, "Ошибка контрольной суммы недопустимое число раз"))
    Show(text ? text : "", kInfoTitle, static_cast<int>(platform::Icon::Information));
  return r;
}

// ---- Callbacks ------------------------------------------------------------------------

std::string CTransportLink::FrameHeader(uint32_t length, bool out) const {
  // "In " is padded to the width of "Out", so the columns of the monitor line up.
  return FrameHeader(length, out ? "Out" : "In ");
}

std::string CTransportLink::FrameHeader(uint32_t length, const char* dir) const {
  char buf[128];
  // The precision pads with zeros: 8 bytes sent on COM1 give "(0008) COM1 Out", and a network port
  // 502 appears as 00502.
  const int len = static_cast<int>(length);
  if (PortKind == kPortUdp || PortKind == kPortTcp)
    std::snprintf(buf, sizeof buf, "(%.4d) %s %s:%.5d %s", len, PortKind == kPortUdp ? "UDP" : "TCP",
                  IpAddress.c_str(), IpPort, dir);
  else
    std::snprintf(buf, sizeof buf, "(%.4d) COM%d %s", len, CommNum, dir);
  return buf;
}

int CTransportLink::OnSend(const uint8_t* data, uint32_t length) {
  IMainDialog* dialog = m_owner ? m_owner->MainDialog() : nullptr;
  if (dialog && dialog->MainWindow()) dialog->MainWindow()->SetTimer(TIMER_TX_LAMP, 1);
  // m_previous has exactly this many bytes, so the cut must come before the comparison and the
  // copy.
  if (length > kModbusBufferSize) length = kModbusBufferSize;
  if (m_owner) m_owner->LogFrame(data, length, FrameHeader(length, true), true);
  // Compared before m_previous is overwritten below. m_previous outlives a query, so a request
  // equal to the last one already matches on its first send; the status text therefore starts at
  // the second match. A new frame sent three times shows "Повтор 2" on the third.
  if (length == m_previousLen && std::memcmp(data, m_previous, length) == 0) {
    const int n = ++m_repeat;
    if (n > 1 && dialog) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "Повтор %d", n);
      dialog->SetStatusText(buf);
    }
  }
  if (length) std::memcpy(m_previous, data, length);
  m_previousLen = static_cast<uint16_t>(length);
  return 0;
}

int CTransportLink::OnReceive(const uint8_t* data, uint32_t length) {
  IMainDialog* dialog = m_owner ? m_owner->MainDialog() : nullptr;
  if (dialog && dialog->MainWindow()) dialog->MainWindow()->SetTimer(TIMER_RX_LAMP, 1);
  if (length > kModbusBufferSize) length = kModbusBufferSize;
  if (m_owner) m_owner->LogFrame(data, length, FrameHeader(length, false), false);
  // Any received data ends the run of repeats, and the status text that showed it is cleared.
  m_repeat = 0;
  if (dialog) dialog->SetStatusText("");
  return 0;
}

void CTransportLink::LogDiscarded(const char* hex) {
  if (!m_owner || !hex) return;
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::vector<uint8_t> bytes;
  // Pairs are read until the text or the buffer's worth of bytes ends; a single last digit is
  // dropped.
  for (const char* p = hex; p[0] && p[1] && bytes.size() < kModbusBufferSize;) {
    const int hi = digit(p[0]), lo = digit(p[1]);
    // Moves one character, not two, to get back in step after a separator: "01 03" yields 01,
    // fails on " 0", then yields 03.
    if (hi < 0 || lo < 0) {
      ++p;
      continue;
    }
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    p += 2;
  }
  if (bytes.empty()) return;
  const auto n = static_cast<uint32_t>(bytes.size());
  m_owner->LogFrame(bytes.data(), bytes.size(), FrameHeader(n, "Отброшено"), false);
}

int CTransportLink::OnLinkState(const char* text, int code, int connected) {
  // Dropped bytes are a monitor line, not a change of the link's state.
  if (code == kLinkStateDiscarded) {
    LogDiscarded(text);
    return 0;
  }
  IMainDialog* dialog = m_owner ? m_owner->MainDialog() : nullptr;
  // Without a visible dialog the report ends here, before ModemLine and the owner's connection
  // kind are touched.
  if (!dialog || !dialog->IsWindowShown()) return 0;
  const std::string t = text ? text : "";
  const bool aborted = m_owner && m_owner->IsAborted();
  dialog->SetLinkStateText(t);
  if (code == 0) {
    if (!aborted) {
      dialog->SetStatusText(t);
      // Keeps the text readable for half a second. The wait is on the calling thread, so the
      // library does not go on until it is over.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      dialog->SetLinkStateText("");
    }
  } else if (code >= 1 && code <= 5) {
    // A break during normal work gets a box and a result text, one during Connect only the text,
    // and one after an abort neither.
    if (!aborted) {
      if (!m_connecting) Show(t, kInfoTitle, static_cast<int>(platform::Icon::Information));
      dialog->SetResultText("Произошел разрыв соединения...");
      dialog->SetLinkStateText("");
    }
  } else if (code == 7) {
    dialog->SetStatusText(t);
    dialog->SetLinkStateText("");
  }
  ModemLine = connected;
  // A lost modem line also voids the owner's record of what it is connected to; other port kinds
  // leave that record alone.
  if (connected == 0 && PortKind == kPortModem && m_owner) m_owner->m_connectedKind = kConnectedNone;
  char tail[160];
  std::snprintf(tail, sizeof tail, " (код ошибки %d), модемное соединение %s.\r\n", code,
                connected ? "установлено" : "отсутствует");
  // Reached for every code that gets this far, including those with no branch above, so the
  // monitor keeps a full trace.
  dialog->LogToMonitor(t + tail);
  return 0;
}
