#pragma once
// Message boxes from any thread. The running program installs a handler that shows
// a real box on the UI thread; tests install a recorder.
#include <string>

namespace platform {

class Window;

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

class IMessageBoxHandler {
 public:
  virtual ~IMessageBoxHandler() = default;
  // Called on the UI thread (MessageBox marshals it there).
  virtual Answer Show(Window* parent, const std::string& text, const std::string& title, Icon icon,
                      Buttons buttons) = 0;
};

// Installs the handler; returns the previous one. nullptr restores the default
// (prints to stderr and answers the first button).
IMessageBoxHandler* SetMessageBoxHandler(IMessageBoxHandler* handler);

// Shows a box and returns the answer. From a non-UI thread it blocks until answered.
Answer MessageBox(Window* parent, const std::string& text, const std::string& title,
                  Icon icon = Icon::Information, Buttons buttons = Buttons::Ok);

}  // namespace platform
