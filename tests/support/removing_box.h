#pragma once
// A message box that runs a nested event loop as a modal box does: `during` runs in it,
// and the loop ends when `done` holds (at the latest after 5 s). Every box answers OK.
// Install it with platform::SetMessageBoxHandler.
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <string>

#include "platform/message_box.h"

namespace testing_support {

struct RemovingBox : platform::IMessageBoxHandler {
  std::function<void()> during;
  std::function<bool()> done;
  int shown = 0;
  platform::Answer Show(platform::Window*, const std::string&, const std::string&, platform::Icon,
                        platform::Buttons) override {
    ++shown;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [this] { during(); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (done()) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    return platform::Answer::Ok;
  }
};

}  // namespace testing_support
