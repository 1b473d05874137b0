#pragma once
// A window that receives private messages and one-shot timers. SendMessage on the UI
// thread calls the handler directly; from another thread it runs it on the UI thread and
// waits for the result.
#include <cstdint>

namespace platform {

class Window {
 public:
  Window();
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
  void PostMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
  // One-shot timer: OnTimer(id) runs on the UI thread after about ms milliseconds.
  // Setting a timer again before it fired does not make it fire twice.
  void SetTimer(uint32_t id, uint32_t ms);
  void KillTimer(uint32_t id);

  virtual intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;
  virtual void OnTimer(uint32_t id) {}
};

// WM_USER of the Windows numbering; private messages count from WM_USER + 1.
constexpr uint32_t WM_USER = 0x0400;

}  // namespace platform

namespace platform {
// The main dialog, the default owner of message boxes. nullptr until it exists.
Window* MainWindow();
void SetMainWindow(Window* w);
}  // namespace platform
