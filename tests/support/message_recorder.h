#pragma once
// Records every message box and answers from a script; installs itself for its lifetime.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace testing_support {

struct RecordedBox {
  std::string title;
  std::string text;
  platform::Icon icon = platform::Icon::None;
  platform::Buttons buttons = platform::Buttons::Ok;
  platform::Window* parent = nullptr;
};

class MessageRecorder : public platform::IMessageBoxHandler {
 public:
  MessageRecorder();
  ~MessageRecorder() override;

  platform::Answer Show(platform::Window* parent, const std::string& text, const std::string& title,
                        platform::Icon icon, platform::Buttons buttons) override;

  // Answers given in order; when the script is empty the first button is the answer.
  void Script(std::vector<platform::Answer> answers);
  std::vector<RecordedBox> Boxes() const;
  size_t Count() const;
  void Clear();
  // Texts only, in order.
  std::vector<std::string> Texts() const;

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedBox> boxes_;
  std::deque<platform::Answer> script_;
  platform::IMessageBoxHandler* previous_ = nullptr;
};

}  // namespace testing_support
