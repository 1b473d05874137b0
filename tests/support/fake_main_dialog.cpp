/*
 * Stands in for the main window in core tests and keeps what the core hands over. The text setters
 * append to histories and, except for the link state, set a timer as a sign that new text is
 * waiting. One mutex guards all the recorded data, because calls may come from a worker while a
 * test reads; the readers return copies. Timers and callbacks run outside that mutex, so they may
 * call back into the object.
 */
#include "support/fake_main_dialog.h"

#include <algorithm>

#include "platform/dispatcher.h"

namespace testing_support {

FakeMainDialog::FakeMainDialog() = default;
FakeMainDialog::~FakeMainDialog() = default;

// Records only a change: "A", "A", "B" leaves two results and sets the timer twice.
void FakeMainDialog::SetResultText(const std::string& text) {
  bool changed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    changed = text != result_;
    if (changed) {
      result_ = text;
      results_.push_back(text);
    }
  }
  // Set after the lock is released, since OnTimer takes the same mutex.
  if (changed) SetTimer(TIMER_RESULT_TEXT, 1);
}

// Repeats are kept here, unlike results, and each call sets the timer.
void FakeMainDialog::SetOperationText(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    operations_.push_back(text);
  }
  SetTimer(TIMER_OPERATION_TEXT, 1);
}

void FakeMainDialog::SetStatusText(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = text;
    statuses_.push_back(text);
  }
  SetTimer(TIMER_STATUS_TEXT, 1);
}

void FakeMainDialog::SetLinkStateText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  link_state_ = text;
  link_states_.push_back(text);
}

void FakeMainDialog::LogToMonitor(const std::string& text) {
  // The lock is taken inside the invoked function. A caller that held it while waiting for the UI
  // thread could deadlock with a handler there that needs it.
  platform::UiDispatcher::Instance().Invoke([&] {
    std::lock_guard<std::mutex> lock(mutex_);
    monitor_.push_back(text);
  });
}

bool FakeMainDialog::EditDeviceList(uint16_t words[64]) {
  ++device_list_calls;
  bool ok = false;
  // The lambda writes to locals by reference, so it relies on Invoke returning only after it has
  // run. With no editor set the answer is false, though the call is still counted.
  platform::UiDispatcher::Instance().Invoke([&] { ok = device_list_editor && device_list_editor(words); });
  return ok;
}

void FakeMainDialog::ShowPhysChannelsReport(int, const uint16_t*, const uint8_t*) { ++report_calls; }

intptr_t FakeMainDialog::OnMessage(uint32_t msg, uintptr_t, intptr_t) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(Message{msg, std::this_thread::get_id()});
  }
  // Called after the lock is released, so the callback may read Messages() and find this message
  // already there.
  if (on_message) on_message(msg);
  return 0;
}

void FakeMainDialog::OnTimer(uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  fired_.push_back(id);
}

#define SNAPSHOT(name, member)                          \
  std::vector<std::string> FakeMainDialog::name() const { \
    std::lock_guard<std::mutex> lock(mutex_);           \
    return member;                                      \
  }
SNAPSHOT(Results, results_)
SNAPSHOT(Operations, operations_)
SNAPSHOT(Statuses, statuses_)
SNAPSHOT(LinkStates, link_states_)
SNAPSHOT(Monitor, monitor_)
#undef SNAPSHOT

std::vector<FakeMainDialog::Message> FakeMainDialog::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

std::vector<uint32_t> FakeMainDialog::FiredTimers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fired_;
}

std::string FakeMainDialog::Result() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return result_;
}

std::string FakeMainDialog::Status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

std::string FakeMainDialog::LinkState() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return link_state_;
}

TimerRecorder::TimerRecorder() { platform::SetTimerService(this); }
// Sets null rather than an earlier service, so recorders must not be nested.
TimerRecorder::~TimerRecorder() { platform::SetTimerService(nullptr); }

void TimerRecorder::Start(platform::Window*, uint32_t id, uint32_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Window and interval are dropped: Count(id) adds up repeated starts of that id on all windows.
  ids_.push_back(id);
}

std::vector<uint32_t> TimerRecorder::Ids() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ids_;
}

int TimerRecorder::Count(uint32_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count(ids_.begin(), ids_.end(), id));
}

void TimerRecorder::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  ids_.clear();
}

}  // namespace testing_support
