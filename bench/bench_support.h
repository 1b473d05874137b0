#pragma once
// What the benchmark programs share: a main dialog as far as an operation needs it and a
// catcher of message boxes.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/register_map.h"
#include "link/main_dialog_iface.h"
#include "platform/dispatcher.h"
#include "platform/message_box.h"
#include "platform/window.h"

namespace bench {

// Monitor lines are handed to the UI thread without waiting for it, as the real dialog
// does, so their cost is part of a measurement.
class BenchDialog : public IMainDialog, public platform::Window {
 public:
  platform::Window* MainWindow() override { return this; }
  bool IsWindowShown() const override { return true; }
  void SetResultText(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    result_ = text;
  }
  void SetOperationText(const std::string&) override {}
  void SetStatusText(const std::string&) override {}
  void SetLinkStateText(const std::string&) override {}
  void LogToMonitor(const std::string& text) override {
    platform::UiDispatcher::Instance().Post([bytes = monitor_bytes_, n = text.size()] { *bytes += n; });
  }
  bool EditDeviceList(uint16_t*) override { return false; }
  void ShowPhysChannelsReport(int, const uint16_t*, const uint8_t*) override {}
  intptr_t OnMessage(uint32_t, uintptr_t, intptr_t) override { return 0; }

  std::string Result() {
    std::lock_guard<std::mutex> lock(mutex_);
    return result_;
  }

 private:
  std::mutex mutex_;
  std::string result_;
  // Shared with the queued calls, which may run after the dialog has gone.
  std::shared_ptr<size_t> monitor_bytes_ = std::make_shared<size_t>(0);
};

// Keeps the texts of every message box, answering each with OK.
class BoxCatcher : public platform::IMessageBoxHandler {
 public:
  BoxCatcher() { previous_ = platform::SetMessageBoxHandler(this); }
  ~BoxCatcher() override { platform::SetMessageBoxHandler(previous_); }
  platform::Answer Show(platform::Window*, const std::string& text, const std::string&, platform::Icon,
                        platform::Buttons) override {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.push_back(text);
    return platform::Answer::Ok;
  }
  std::string First() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_.empty() ? std::string() : texts_.front();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.clear();
  }

 private:
  platform::IMessageBoxHandler* previous_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> texts_;
};

}  // namespace bench
