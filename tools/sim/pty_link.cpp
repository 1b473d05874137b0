/*
 * Opens a pseudo terminal, serves Modbus frames on its master side and, if asked, puts a Hayes
 * modem in front of them. Run is the loop: it polls the pty and a wake descriptor until the
 * nearest deadline, hands bytes to OnBytes and lets OnTime act on the timers. With a modem, mode_
 * decides whether a byte goes to the command interpreter or to the framer, whose frames
 * ServeFrames answers. Baud rate, guard time and dial outcome come from the shared
 * Simulator::State under its mutex.
 */
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "sim_internal.h"

namespace sim {

namespace {

// A pty whose slave side is the "serial port" of the device. With a modem, the bytes
// first meet a Hayes command interpreter; after CONNECT they are Modbus frames until
// "+++" (with guard times), a dropped carrier or the port being closed (DTR drop).
class PtyLink : public Link {
 public:
  // Throws when setup fails. The destructor does not run for an object whose constructor threw, so
  // the second error path closes master_ itself. *path is set last, after the setup has succeeded.
  PtyLink(Simulator::State* s, bool modem, std::string* path) : Link(s), modem_(modem) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(errno));
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
      close(master_);
      throw std::runtime_error("pty setup failed");
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Raw mode as a serial line has it, so nothing is echoed or translated until the
    // client sets its own mode.
    termios t{};
    if (tcgetattr(master_, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(master_, TCSANOW, &t);
    }
    *path = name;
  }
  ~PtyLink() override {
    // Comes first, while master_ is open and the members that Run uses still exist.
    Stop();
    close(master_);
  }
  // Leaves a flag and wakes the poll; the hang-up itself happens in OnTime, so the modem's fields
  // are changed from the loop alone.
  void OnDropCarrier() override {
    dropCarrier_ = true;
    Wake();
  }

 protected:
  enum class Mode { Command, Dialing, Online };

  void Run() override {
    uint8_t buf[4096];
    while (!Stopping()) {
      std::optional<Clock::time_point> deadline = framer_.Deadline();
      auto earliest = [&](std::optional<Clock::time_point> t) {
        if (t && (!deadline || *t < *deadline)) deadline = t;
      };
      // dialAt_ keeps its old value after a dial, so it counts in Dialing alone. escapeAt_ needs
      // no such test, being empty when no escape is pending.
      if (mode_ == Mode::Dialing) earliest(dialAt_);
      earliest(escapeAt_);
      int timeout = 1000;
      if (deadline) {
        // The cast drops the fraction, so 1 is added: with 2.7 ms left poll waits 3 ms, where 2
        // would wake it too early and make it spin. A deadline already past is clamped to 0.
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count() + 1;
        timeout = static_cast<int>(std::clamp<long long>(ms, 0, 1000));
      }
      pollfd fds[2] = {{wake_[0], POLLIN, 0}, {master_, POLLIN, 0}};
      poll(fds, 2, timeout);
      if (fds[0].revents & POLLIN) DrainWake();
      if (Stopping()) break;
      const auto now = Clock::now();
      // Tested before the hang-up, so bytes written just before the client closed the port are
      // still handled.
      if (fds[1].revents & POLLIN) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) OnBytes(buf, static_cast<size_t>(n), now);
      } else if (fds[1].revents & (POLLHUP | POLLERR)) {
        // No client has the port open: a modem sees DTR drop and hangs up.
        if (modem_ && carrier_) HangUp("* port closed", false);
        framer_.Reset();
        // With the slave side closed poll returns at once with POLLHUP, and this pause keeps the
        // loop from spinning. The continue skips OnTime, so no timer acts while the port is
        // closed.
        Sleep(Clock::now() + std::chrono::milliseconds(10));
        continue;
      }
      OnTime(Clock::now());
    }
    SetOnline(false);
  }

  void OnBytes(const uint8_t* data, size_t size, Clock::time_point now) {
    if (!modem_) {
      framer_.Feed(data, size, now, Framing_(), Baud_());
      if (ServeFrames(master_, framer_, "pty") == Served::Drop) framer_.Reset();
      return;
    }
    // Goes byte by byte because a byte can change the mode: after "ATO\r" with a carrier, the rest
    // of the same read is already line data.
    for (size_t i = 0; i < size; ++i) {
      uint8_t c = data[i];
      switch (mode_) {
        case Mode::Command:
          CommandByte(c, now);
          break;
        case Mode::Dialing:  // any key aborts the dial
          mode_ = Mode::Command;
          Reply("NO CARRIER");
          break;
        case Mode::Online:
          OnlineByte(c, now);
          break;
      }
    }
    if (mode_ == Mode::Online && ServeFrames(master_, framer_, "pty") == Served::Drop) HangUp("* carrier lost", true);
  }

  void OnTime(Clock::time_point now) {
    // The flag is cleared even without a carrier, so an old request cannot cut a later call.
    if (modem_ && dropCarrier_.exchange(false) && carrier_) HangUp("* carrier lost", true);
    if (mode_ == Mode::Dialing && now >= dialAt_) {
      // Every outcome but Connect ends in command mode. Silent sends no reply and leaves the
      // client to its own timeout.
      mode_ = Mode::Command;
      switch (dialResult_) {
        case DialResult::Connect: {
          uint32_t baud = Baud_();
          // On line before the client can read CONNECT.
          mode_ = Mode::Online;
          carrier_ = true;
          lastData_ = now;
          plus_ = 0;
          framer_.Reset();
          SetOnline(true);
          Reply(baud ? "CONNECT " + std::to_string(baud) : std::string("CONNECT"));
          break;
        }
        case DialResult::Busy:
          Reply("BUSY");
          break;
        case DialResult::NoAnswer:
          Reply("NO ANSWER");
          break;
        case DialResult::NoCarrier:
          Reply("NO CARRIER");
          break;
        case DialResult::Error:
          Reply("ERROR");
          break;
        case DialResult::Silent:
          break;
      }
    }
    if (escapeAt_ && now >= *escapeAt_) {
      // "+++" with silence on both sides: command mode, the line stays up.
      escapeAt_.reset();
      // carrier_ stays true, so ATO can return to the line. The three plus signs held back are
      // dropped and do not reach the framer.
      plus_ = 0;
      mode_ = Mode::Command;
      framer_.Reset();
      SetOnline(false);
      Reply("OK");
    }
    // Passing time can complete a frame as well as a new byte can, so frames are also served here,
    // without input.
    if (mode_ == Mode::Online || !modem_)
      if (ServeFrames(master_, framer_, "pty") == Served::Drop) {
        if (modem_) HangUp("* carrier lost", true);
        framer_.Reset();
      }
  }

  // Holds back plus signs that may be an escape. With a guard of 1000 ms, the first "+" counts
  // after 1000 ms of silence, and the third sets escapeAt_ 1000 ms ahead. Any other byte before
  // then, or a fourth "+", sends the held signs to the framer first, so the frame data stays
  // complete.
  void OnlineByte(uint8_t c, Clock::time_point now) {
    const auto guard = std::chrono::milliseconds(GuardMs());
    if (c == '+' && plus_ < 3 && (plus_ > 0 || now - lastData_ >= guard)) {
      ++plus_;
      if (plus_ == 3) escapeAt_ = now + guard;
    } else {
      if (plus_) {
        const uint8_t held[3] = {'+', '+', '+'};
        framer_.Feed(held, plus_, now, Framing_(), Baud_());
        plus_ = 0;
        escapeAt_.reset();
      }
      framer_.Feed(&c, 1, now, Framing_(), Baud_());
    }
    lastData_ = now;
  }

  void CommandByte(uint8_t c, Clock::time_point now) {
    if (echo_) Send(master_, &c, 1, 0, now);
    if (c == '\r') {
      std::string line;
      line.swap(line_);
      Command(line, now);
    } else if (c == '\n') {
    } else if (c == 8 || c == 127) {
      if (!line_.empty()) line_.pop_back();
    } else if (line_.size() < 256) {
      // Past 256 characters input is dropped until the carriage return, which bounds the line.
      line_.push_back(static_cast<char>(c));
    }
  }

  static size_t SkipDigits(const std::string& s, size_t i) {
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    return i;
  }

  // Runs the commands from left to right and sends one reply for the line: "ATE1H" turns echo on,
  // hangs up and answers a single OK. A line without "AT" gets no reply. An unknown character
  // gives ERROR, but the commands before it keep their effect.
  void Command(const std::string& line, Clock::time_point now) {
    // A command starts at "AT"; whatever came before it on the line is noise.
    std::string up = line;
    for (auto& ch : up) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    size_t b = up.find("AT");
    if (b == std::string::npos) return;
    up.erase(0, b);
    state_->ModemNote("> " + line.substr(b));
    std::string reply = "OK";
    size_t i = 2;
    while (i < up.size()) {
      char c = up[i];
      if (c == ' ') {
        ++i;
      } else if (c == 'D') {
        std::lock_guard lock(state_->mu);
        // Copied now, so a setting changed during the dial affects the next call and not this one.
        dialResult_ = state_->dial;
        dialAt_ = now + std::chrono::milliseconds(state_->connectDelay);
        mode_ = Mode::Dialing;
        return;  // the dial's own result is the reply
      } else if (c == 'H') {
        i = SkipDigits(up, i + 1);
        carrier_ = false;
        SetOnline(false);
      } else if (c == 'O') {
        i = SkipDigits(up, i + 1);
        if (carrier_) {
          mode_ = Mode::Online;
          lastData_ = now;
          framer_.Reset();
          SetOnline(true);
          uint32_t baud = Baud_();
          reply = baud ? "CONNECT " + std::to_string(baud) : std::string("CONNECT");
        } else {
          reply = "NO CARRIER";
        }
        break;
      } else if (c == 'E') {
        echo_ = i + 1 < up.size() && up[i + 1] == '1';
        i = SkipDigits(up, i + 1);
      } else if (c == 'Z') {
        i = SkipDigits(up, i + 1);
        echo_ = false;
        carrier_ = false;
        SetOnline(false);
      } else if (c == '&' || c == '\\' || c == '%') {
        // Skips the prefix, one letter and its digits, as in "&K3", without any effect.
        i = SkipDigits(up, i + 2);
      } else if (c == 'S') {
        i = SkipDigits(up, i + 1);
        if (i < up.size() && up[i] == '=') i = SkipDigits(up, i + 1);
        else if (i < up.size() && up[i] == '?') ++i;
      } else if (c == '+') {
        break;  // extended command: taken as given
      } else if (std::isalpha(static_cast<unsigned char>(c))) {
        i = SkipDigits(up, i + 1);
      } else {
        reply = "ERROR";
        break;
      }
    }
    Reply(reply);
  }

  // tell is false when the port is closed, as nobody is there to read the reply.
  void HangUp(const char* note, bool tell) {
    carrier_ = false;
    mode_ = Mode::Command;
    plus_ = 0;
    escapeAt_.reset();
    line_.clear();
    framer_.Reset();
    SetOnline(false);
    state_->ModemNote(note);
    if (tell) Reply("NO CARRIER");
  }

  void Reply(const std::string& text) {
    state_->ModemNote("< " + text);
    std::string wire = "\r\n" + text + "\r\n";
    Send(master_, reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), Baud_(), Clock::now());
  }

  void SetOnline(bool on) {
    std::lock_guard lock(state_->mu);
    state_->online = on;
  }
  Framing Framing_() {
    std::lock_guard lock(state_->mu);
    return state_->framing;
  }
  uint32_t Baud_() {
    std::lock_guard lock(state_->mu);
    return state_->baud;
  }
  int GuardMs() {
    std::lock_guard lock(state_->mu);
    return state_->guard;
  }

 private:
  const bool modem_;
  int master_ = -1;
  StreamFramer framer_;
  std::atomic<bool> dropCarrier_{false};
  Mode mode_ = Mode::Command;
  // True while the call is up, including command mode after "+++"; mode_ tells where the bytes go.
  bool carrier_ = false;
  bool echo_ = false;
  std::string line_;
  Clock::time_point dialAt_{};
  DialResult dialResult_ = DialResult::Connect;
  int plus_ = 0;
  Clock::time_point lastData_{};
  std::optional<Clock::time_point> escapeAt_;
};

}  // namespace

std::unique_ptr<Link> MakePtyLink(Simulator::State* state, bool modem, std::string* path) {
  return std::make_unique<PtyLink>(state, modem, path);
}

}  // namespace sim
