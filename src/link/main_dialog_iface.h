#pragma once
// What the core needs of the main dialog. The Qt main dialog implements it; tests use a
// fake. Every method may be called from any thread (the worker's included) unless noted.
#include <cstdint>
#include <string>

#include "common/messages.h"  // UM_OPERATION_STATE: an operation started or ended

namespace platform {
class Window;
}

// One-shot timers of the main window (set with 1 ms by the link and its callbacks).
constexpr uint32_t TIMER_BUSY_ICON = 1074;       // busy icon from the running flag
constexpr uint32_t TIMER_RESULT_TEXT = 1075;     // result line
constexpr uint32_t TIMER_NODE_CAPTION = 1076;    // node caption
constexpr uint32_t TIMER_DEVICE_CAPTION = 1077;  // device caption
constexpr uint32_t TIMER_STATUS_TEXT = 1078;     // link status line
constexpr uint32_t TIMER_OPERATION_TEXT = 1079;  // operation line
constexpr uint32_t TIMER_RX_LAMP = 1082;         // receive lamp lit
constexpr uint32_t TIMER_TX_LAMP = 1083;         // send lamp lit
constexpr uint32_t TIMER_RX_LAMP_OFF = 1084;
constexpr uint32_t TIMER_TX_LAMP_OFF = 1085;

class IMainDialog {
 public:
  virtual ~IMainDialog() = default;

  // The main window: owner of message boxes, target of UM_* messages (SendMessage) and of
  // the timers above (SetTimer). Never null while the dialog exists.
  virtual platform::Window* MainWindow() = 0;
  // True once the window has been initialised and shown; before that the link shows no
  // closing errors and the link-state callback does nothing.
  virtual bool IsWindowShown() const = 0;

  // The hand-off texts. Each stores the text under the dialog's lock and sets its timer
  // (1 ms); the timer handler copies it into the control on the UI thread.
  // Result line (TIMER_RESULT_TEXT; the timer is set only when the text changed).
  virtual void SetResultText(const std::string& text) = 0;
  // Operation line (TIMER_OPERATION_TEXT).
  virtual void SetOperationText(const std::string& text) = 0;
  // Link status line (TIMER_STATUS_TEXT).
  virtual void SetStatusText(const std::string& text) = 0;
  // The transport's link-state scratch text; stored only, no timer.
  virtual void SetLinkStateText(const std::string& text) = 0;

  // Appends text to the exchange monitor (its own line limit applies); nothing when the
  // monitor does not exist. The text is queued in order and the call returns at once: it
  // never waits for the UI thread.
  virtual void LogToMonitor(const std::string& text) = 0;

  // Modal windows an operation opens on the worker thread; the call returns when the
  // engineer has closed the window.
  // External-device list dialog (10 addresses, highest measuring-module address 2) on
  // the 64 words of a device list; true on OK (the words hold the edited list), false
  // on Cancel (the words are unchanged).
  virtual bool EditDeviceList(uint16_t words[64]) = 0;
  // Physical-channel report of `modules` modules: the 64 device-list words and the
  // 1,520-byte channel table as read from the controller.
  virtual void ShowPhysChannelsReport(int modules, const uint16_t words[64],
                                      const uint8_t table[1520]) = 0;
};
