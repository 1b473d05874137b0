#pragma once
// A main dialog for core tests: records every hand-off text, monitor line, private
// message and modal window, and (with TimerRecorder) every timer set on it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/main_dialog_iface.h"
#include "platform/timers.h"
#include "platform/window.h"

namespace testing_support {

class FakeMainDialog : public IMainDialog, public platform::Window {
 public:
  FakeMainDialog();
  ~FakeMainDialog() override;

  platform::Window* MainWindow() override { return this; }
  bool IsWindowShown() const override { return shown.load(); }
  void SetResultText(const std::string& text) override;
  void SetOperationText(const std::string& text) override;
  void SetStatusText(const std::string& text) override;
  void SetLinkStateText(const std::string& text) override;
  // Appends on the UI thread (waiting for it from another thread), as the real one does.
  void LogToMonitor(const std::string& text) override;
  bool EditDeviceList(uint16_t words[64]) override;
  void ShowPhysChannelsReport(int modules, const uint16_t words[64], const uint8_t table[1520]) override;

  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  void OnTimer(uint32_t id) override;

  struct Message {
    uint32_t msg;
    std::thread::id thread;
  };

  // Snapshots (thread-safe).
  std::vector<std::string> Results() const;
  std::vector<std::string> Operations() const;
  std::vector<std::string> Statuses() const;
  std::vector<std::string> LinkStates() const;
  std::vector<std::string> Monitor() const;
  std::vector<Message> Messages() const;
  std::vector<uint32_t> FiredTimers() const;
  std::string Result() const;
  std::string Status() const;
  std::string LinkState() const;

  std::atomic<bool> shown{true};
  // Answer of EditDeviceList and the edit it makes on OK.
  std::function<bool(uint16_t*)> device_list_editor;
  std::atomic<int> device_list_calls{0}, report_calls{0};
  // Called on the UI thread for each private message (after it is recorded).
  std::function<void(uint32_t)> on_message;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> results_, operations_, statuses_, link_states_, monitor_;
  std::vector<Message> messages_;
  std::vector<uint32_t> fired_;
  std::string result_, status_, link_state_;
};

// Records every timer set on any window instead of running it; installs itself for its
// lifetime.
class TimerRecorder : public platform::TimerService {
 public:
  TimerRecorder();
  ~TimerRecorder() override;
  void Start(platform::Window* w, uint32_t id, uint32_t ms) override;
  void Stop(platform::Window*, uint32_t) override {}
  void Forget(platform::Window*) override {}
  std::vector<uint32_t> Ids() const;
  int Count(uint32_t id) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<uint32_t> ids_;
};

}  // namespace testing_support
