/*
 * Passes window messages to the UI dispatcher and timer requests to the timer service, and keeps
 * the main-window pointer in an atomic without owning it.
 */
#include "platform/window.h"

#include <atomic>

#include "platform/dispatcher.h"
#include "platform/timers.h"

namespace platform {

Window::Window() = default;

Window::~Window() { Timers().Forget(this); }

intptr_t Window::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  intptr_t result = 0;
  UiDispatcher::Instance().Invoke([&] { result = OnMessage(msg, wParam, lParam); });
  return result;
}

void Window::PostMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // The arguments are captured by value because the handler may run after this call has returned.
  UiDispatcher::Instance().Post([this, msg, wParam, lParam] { OnMessage(msg, wParam, lParam); });
}

void Window::SetTimer(uint32_t id, uint32_t ms) { Timers().Start(this, id, ms); }

void Window::KillTimer(uint32_t id) { Timers().Stop(this, id); }

}  // namespace platform

namespace platform {
namespace {
std::atomic<Window*> g_main{nullptr};
}
Window* MainWindow() { return g_main.load(); }
void SetMainWindow(Window* w) { g_main.store(w); }
}  // namespace platform
