/*
 * Replaces the program's message box handler so that tests run without a user. Show notes each
 * box, then takes the next scripted answer or falls back to one chosen by the button set. A mutex
 * covers both lists, so boxes may come from any thread.
 */
#include "support/message_recorder.h"

namespace testing_support {

MessageRecorder::MessageRecorder() { previous_ = platform::SetMessageBoxHandler(this); }

// Puts back the handler found at construction, so nested recorders must end in reverse order.
MessageRecorder::~MessageRecorder() { platform::SetMessageBoxHandler(previous_); }

platform::Answer MessageRecorder::Show(platform::Window* parent, const std::string& text,
                                       const std::string& title, platform::Icon icon,
                                       platform::Buttons buttons) {
  std::lock_guard<std::mutex> lock(mutex_);
  boxes_.push_back(RecordedBox{title, text, icon, buttons, parent});
  // A scripted answer is not checked against the buttons of the box.
  if (!script_.empty()) {
    auto a = script_.front();
    script_.pop_front();
    return a;
  }
  switch (buttons) {
    case platform::Buttons::YesNo:
    case platform::Buttons::YesNoCancel: return platform::Answer::Yes;
    case platform::Buttons::RetryCancel: return platform::Answer::Retry;
    case platform::Buttons::AbortRetryIgnore: return platform::Answer::Abort;
    default: return platform::Answer::Ok;
  }
}

void MessageRecorder::Script(std::vector<platform::Answer> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces answers still unused from an earlier script.
  script_.assign(answers.begin(), answers.end());
}

std::vector<RecordedBox> MessageRecorder::Boxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

size_t MessageRecorder::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_.size();
}

void MessageRecorder::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Unused scripted answers stay in force.
  boxes_.clear();
}

std::vector<std::string> MessageRecorder::Texts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> t;
  for (auto& b : boxes_) t.push_back(b.text);
  return t;
}

}  // namespace testing_support
