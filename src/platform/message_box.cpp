/*
 * Routes a message box request through the dispatcher to whichever handler is installed, starting
 * with one that prints to stderr and waits for nobody.
 */
#include "platform/message_box.h"

#include <atomic>
#include <cstdio>

#include "platform/dispatcher.h"

namespace platform {
namespace {

class StderrHandler : public IMessageBoxHandler {
 public:
  Answer Show(Window*, const std::string& text, const std::string& title, Icon,
              Buttons buttons) override {
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
    switch (buttons) {
      case Buttons::YesNo:
      case Buttons::YesNoCancel: return Answer::Yes;
      case Buttons::RetryCancel: return Answer::Retry;
      case Buttons::AbortRetryIgnore: return Answer::Abort;
      default: return Answer::Ok;
    }
  }
};

StderrHandler g_default;
// Never null: it starts at the default, and SetMessageBoxHandler swaps null for it, so MessageBox
// can call it unchecked.
std::atomic<IMessageBoxHandler*> g_handler{&g_default};

}  // namespace

IMessageBoxHandler* SetMessageBoxHandler(IMessageBoxHandler* handler) {
  return g_handler.exchange(handler ? handler : &g_default);
}

Answer MessageBox(Window* parent, const std::string& text, const std::string& title, Icon icon,
                  Buttons buttons) {
  Answer answer = Answer::Ok;
  // Invoke waits for the lambda, so it may capture the locals by reference.
  UiDispatcher::Instance().Invoke(
      [&] { answer = g_handler.load()->Show(parent, text, title, icon, buttons); });
  return answer;
}

}  // namespace platform
