// The transport library with a Hayes modem: a fake modem on a pty answers the AT
// commands, connects and then plays an RTU device.
#include <gtest/gtest.h>

#include <thread>

#include "transport_harness.h"

namespace transport_test {
namespace {

// Dials through the transport library's modem port and checks the return codes, error texts, state
// events and the commands the modem received. FakeModem serves the master side of a pty on its own
// thread and moves between command and data mode, while the fixture binds that pty as port 3 and
// wraps Connect and RunQuery. The test thread and the modem thread share the script, the command
// log and the request counter under one mutex. A script has to be set before the dial it is meant
// for.
constexpr int kPort = 3;

// Command mode until the dial succeeds, then data mode until "+++".
class FakeModem {
 public:
  struct Script {
    std::string initReply = "OK";          // "" = silence
    // A reply starting with CONNECT switches to data mode; an empty one leaves the dial
    // unanswered.
    std::string dialReply = "CONNECT 9600";
    int dialDelayMs = 20;
    bool echo = false;
    bool dropCarrier = false;              // answer the next request with NO CARRIER
  };

  // The thread starts in the constructor body, after both pipes exist and the members declared
  // below thread_ are constructed, because Run uses them at once.
  FakeModem() {
    if (pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
    if (pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { Run(); });
  }
  // The stop byte is never read, so it ends both the main poll and a running Sleep. The join comes
  // before the closes because the thread still polls these descriptors.
  ~FakeModem() {
    char c = 1;
    [[maybe_unused]] ssize_t r = write(stop_[1], &c, 1);
    thread_.join();
    close(stop_[0]);
    close(stop_[1]);
    close(wake_[0]);
    close(wake_[1]);
  }
  PtyPair& pty() { return pty_; }
  // Replaces the whole script, so a pending dropCarrier is overwritten too.
  void Set(const Script& s) {
    std::lock_guard<std::mutex> l(mutex_);
    script_ = s;
  }
  void DropCarrierAtNextRequest() {
    std::lock_guard<std::mutex> l(mutex_);
    script_.dropCarrier = true;
  }
  // The carrier goes while the line is idle.
  void DropCarrierNow() {
    std::lock_guard<std::mutex> l(mutex_);
    // The flag carries the order and the byte only wakes the poll. Run acts on it in data mode
    // alone.
    dropNow_ = true;
    char c = 2;
    [[maybe_unused]] ssize_t r = write(wake_[1], &c, 1);
  }
  std::vector<std::string> commands() {
    std::lock_guard<std::mutex> l(mutex_);
    return commands_;
  }
  // Counts complete RTU requests, including one answered with NO CARRIER.
  int requests() {
    std::lock_guard<std::mutex> l(mutex_);
    return requests_;
  }

 private:
  // Returns true when the full time has passed and false when the destructor asked for a stop, so
  // callers can leave early.
  bool Sleep(int ms) {
    pollfd p = {stop_[0], POLLIN, 0};
    return poll(&p, 1, ms) == 0;
  }
  void Send(const std::string& s) {
    [[maybe_unused]] ssize_t r = write(pty_.master(), s.data(), s.size());
  }
  // The mode, the partial command and the partial frame are locals of this thread; only what the
  // tests touch needs the mutex.
  void Run() {
    const int fd = pty_.master();
    bool data = false;
    std::string line;
    Bytes frame;
    for (;;) {
      pollfd p[3] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (poll(p, 3, -1) <= 0 || (p[1].revents & POLLIN)) return;
      if (p[2].revents & POLLIN) {
        char c;
        [[maybe_unused]] ssize_t r = read(wake_[0], &c, 1);
        std::lock_guard<std::mutex> l(mutex_);
        if (dropNow_ && data) {
          dropNow_ = false;
          data = false;
          Send("\r\nNO CARRIER\r\n");
        }
        // Pty input that arrived together with the wake byte stays unread until the next round.
        continue;
      }
      uint8_t buf[4096];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) {
        // The pause keeps a failing read from turning the loop into a busy spin.
        if (!Sleep(10)) return;
        continue;
      }
      std::lock_guard<std::mutex> l(mutex_);
      for (ssize_t i = 0; i < n; ++i) {
        const uint8_t c = buf[i];
        if (data) {
          frame.push_back(c);
          // The escape counts only as the first three bytes of a frame; the same bytes later in a
          // request stay data. No guard time is checked.
          if (frame.size() == 3 && ToText(frame) == "+++") {
            commands_.push_back("+++");
            frame.clear();
            data = false;
            Send("\r\nOK\r\n");
            continue;
          }
          const size_t len = RtuRequestLength(frame);
          // A length of 0 is taken as not known yet, so bytes keep collecting.
          if (len && frame.size() >= len) {
            ++requests_;
            if (script_.dropCarrier) {
              script_.dropCarrier = false;
              data = false;
              Send("\r\nNO CARRIER\r\n");
            } else {
              const Bytes a = SlaveAnswer(frame);
              [[maybe_unused]] ssize_t r = write(fd, a.data(), a.size());
            }
            frame.clear();
          }
          continue;
        }
        // Echo covers CR and LF as well, but not data mode, which has already continued above.
        if (script_.echo) Send(std::string(1, char(c)));
        // CR alone ends a command, so the LF of a CR LF pair must not get into the next one.
        if (c == '\n') continue;
        if (c != '\r') {
          line += char(c);
          continue;
        }
        const std::string cmd = line;
        line.clear();
        if (cmd.empty()) continue;
        commands_.push_back(cmd);
        if (cmd.rfind("ATD", 0) == 0) {
          const std::string reply = script_.dialReply;
          const int delay = script_.dialDelayMs;
          // The lock is released during the delay so that tests can read the log or drop the
          // carrier meanwhile. The reply and the delay were copied first, and the lock is retaken
          // before the return because the guard will unlock it.
          mutex_.unlock();
          const bool go = Sleep(delay);
          mutex_.lock();
          if (!go) return;
          if (reply.empty()) continue;
          Send("\r\n" + reply + "\r\n");
          if (reply.rfind("CONNECT", 0) == 0) data = true;
        } else if (cmd == "ATH") {
          Send("\r\nOK\r\n");
        } else if (!script_.initReply.empty()) {
          Send("\r\n" + script_.initReply + "\r\n");
        }
      }
    }
  }

  PtyPair pty_;
  std::thread thread_;
  int stop_[2] = {-1, -1};
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  bool dropNow_ = false;
  Script script_;
  std::vector<std::string> commands_;
  int requests_ = 0;
};

class ModemTransport : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t_) << "transport library not loaded: " << RM740_TRANSPORT_PATH;
    modem_.pty().BindAsPort(kPort);
  }
  // The variable name has to match kPort; left set, it would point later tests at a pty that is
  // gone.
  void TearDown() override { unsetenv("RM740_COM3"); }
  // The program passes the init string followed by CR LF.
  int Dial(const char* init = "AT&FE0V1&D2\r\n", const char* phone = "1234", int dialMode = 1, int timeoutS = 5) {
    TransportConnectParams p = SerialParams(kPortModem, kPort, 115200, 8, 0, 2, &cb_);
    p.address = init;
    p.phone = phone;
    // Mode 1 dials with ATDT and mode 0 with ATDP.
    p.dialMode = dialMode;
    p.modemConnectTimeout = timeoutS;
    return t_->Connect(p);
  }
  QueryOutcome Rtu(const Bytes& req, uint32_t timeoutMs = 2000) {
    return RunQuery(t_.get(), &cb_, req, kProtocolRtu, req[0], timeoutMs);
  }
  // Declared first and so destroyed last: the modem still serves the pty while the library object
  // is torn down.
  FakeModem modem_;
  LoadedTransport t_;
  RecordingCallback cb_;
};

TEST_F(ModemTransport, DialsKeepsTheLineAndHangsUp) {
  ASSERT_EQ(Dial(), 0) << t_->GetLastErrorText();
  EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"AT&FE0V1&D2", "ATDT1234"}));
  std::vector<LinkEvent> states = cb_.states();
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0].code, kLinkStateStatus);
  EXPECT_EQ(states[0].text, "Инициализация модема...");
  EXPECT_EQ(states[1].code, kLinkStateStatus);
  EXPECT_EQ(states[1].text, "Набор номера 1234...");
  EXPECT_EQ(states[2].code, kLinkStateStatusKeep);
  EXPECT_EQ(states[2].connected, 1);
  EXPECT_NE(states[2].text.find("CONNECT 9600"), std::string::npos);

  // Several queries over one call; no new dialling between them.
  for (uint16_t first : {0, 125, 250}) {
    const Bytes req = ReadRequest(1, 3, first, 125);
    const QueryOutcome q = Rtu(req);
    ASSERT_EQ(q.rc, 0) << q.error;
    EXPECT_EQ(q.answer, SlaveAnswer(req));
  }
  EXPECT_EQ(modem_.requests(), 3);
  // Still only the init string and the dial, so the queries ran over the one call.
  EXPECT_EQ(modem_.commands().size(), 2u);

  EXPECT_EQ(t_->CloseHardware(), 0);
  EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"AT&FE0V1&D2", "ATDT1234", "+++", "ATH"}));
  states = cb_.states();
  EXPECT_EQ(states.back().code, kLinkStateStatusKeep);
  EXPECT_EQ(states.back().connected, 0);
}

// An init string of just CR LF goes out as a plain AT. With echo on, the library has to find the
// OK behind its own command, and the comma and space of the number must arrive unchanged.
TEST_F(ModemTransport, PulseDialEmptyInitAndEcho) {
  FakeModem::Script s;
  s.echo = true;
  modem_.Set(s);
  ASSERT_EQ(Dial("\r\n", "8,812 555", 0), 0) << t_->GetLastErrorText();
  EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"AT", "ATDP8,812 555"}));
}

TEST_F(ModemTransport, DialFailuresReportTheirCodes) {
  struct Case {
    const char* name;
    std::string initReply, dialReply;
    int code;
    std::string inText;
  };
  // The refused init string is paired with a CONNECT that would succeed, so the failure can only
  // come from the first step. In the numeric case the modem answers with digits, 0 for OK and 7
  // for BUSY, and the library must still report the word.
  const Case cases[] = {
      {"busy", "OK", "BUSY", kLinkStateBusy, "BUSY"},
      {"no answer", "OK", "NO ANSWER", kLinkStateNoAnswer, "NO ANSWER"},
      {"no carrier", "OK", "NO CARRIER", kLinkStateNoCarrier, "NO CARRIER"},
      {"no dial tone", "OK", "NO DIALTONE", kLinkStateNoCarrier, "NO DIALTONE"},
      {"dial error", "OK", "ERROR", kLinkStateModemError, "ERROR"},
      {"init string refused", "ERROR", "CONNECT", kLinkStateModemError, "ERROR"},
      {"numeric busy", "0", "7", kLinkStateBusy, "BUSY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the last event could be left over from the previous case.
    cb_.Clear();
    FakeModem::Script s;
    s.initReply = c.initReply;
    s.dialReply = c.dialReply;
    modem_.Set(s);
    EXPECT_EQ(Dial(), kTransportFailure);
    const std::string text = t_->GetLastErrorText();
    EXPECT_NE(text.find(c.inText), std::string::npos) << text;
    const std::vector<LinkEvent> states = cb_.states();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().code, c.code);
    EXPECT_EQ(states.back().connected, 0);
    EXPECT_NE(states.back().text.find(c.inText), std::string::npos) << states.back().text;
  }
}

TEST_F(ModemTransport, ConnectTimeOut) {
  FakeModem::Script s;
  s.dialReply = "";
  modem_.Set(s);
  const auto start = Clock::now();
  EXPECT_EQ(Dial("AT\r\n", "1", 1, 1), kTransportFailure);
  EXPECT_GE(MsSince(start), 1000);
  const std::string text = t_->GetLastErrorText();
  EXPECT_NE(text.find("тайм-аут"), std::string::npos) << text;
  // A time-out shows in the return code and the text only; no event with a code from 1 to 5 may
  // appear.
  for (const LinkEvent& e : cb_.states()) EXPECT_FALSE(e.code >= 1 && e.code <= 5) << e.text;
}

TEST_F(ModemTransport, InitStringWithoutAnswer) {
  FakeModem::Script s;
  s.initReply = "";
  modem_.Set(s);
  EXPECT_EQ(Dial(), kTransportFailure);
  EXPECT_EQ(cb_.states().back().code, kLinkStateModemError);
  EXPECT_EQ(modem_.commands().size(), 1u);  // no dialling after a silent modem
}

TEST_F(ModemTransport, CarrierLostDuringAQuery) {
  ASSERT_EQ(Dial(), 0);
  ASSERT_EQ(Rtu(ReadRequest(1, 3, 0, 4)).rc, 0);
  // The first query proved the line works; this flag clears itself after one use.
  modem_.DropCarrierAtNextRequest();
  EXPECT_EQ(Rtu(ReadRequest(1, 3, 0, 4)).rc, kTransportSilentFailure);
  const LinkEvent last = cb_.states().back();
  EXPECT_EQ(last.code, kLinkStateNoCarrier);
  EXPECT_EQ(last.connected, 0);
  // The line is down: further tries send nothing.
  const size_t sent = cb_.sent().size();
  EXPECT_EQ(Rtu(ReadRequest(1, 3, 0, 4)).rc, kTransportSilentFailure);
  EXPECT_EQ(cb_.sent().size(), sent);
  // Closing a dropped line does not escape or hang up again.
  EXPECT_EQ(t_->CloseHardware(), 0);
  for (const std::string& c : modem_.commands()) EXPECT_NE(c, "+++");
}

TEST_F(ModemTransport, CarrierLostWhileIdleIsReportedAtTheNextQuery) {
  ASSERT_EQ(Dial(), 0);
  ASSERT_EQ(Rtu(ReadRequest(1, 3, 0, 4)).rc, 0);
  modem_.DropCarrierNow();
  // Gives NO CARRIER time to reach the port before the query starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const size_t sent = cb_.sent().size();
  EXPECT_EQ(Rtu(ReadRequest(1, 3, 0, 4), 3000).rc, kTransportSilentFailure);
  EXPECT_EQ(cb_.sent().size(), sent);  // nothing sent into a dead line
  const LinkEvent last = cb_.states().back();
  EXPECT_EQ(last.code, kLinkStateNoCarrier);
  EXPECT_EQ(last.connected, 0);
  EXPECT_EQ(modem_.requests(), 1);
}

TEST_F(ModemTransport, DisconnectBreaksOffTheDialling) {
  FakeModem::Script s;
  s.dialReply = "";
  modem_.Set(s);
  std::atomic<int64_t> at{0};
  const auto start = Clock::now();
  std::thread ui([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    at = MsSince(start);
    t_->Disconnect();
  });
  // The 60 s dial limit is far beyond the test, so only Disconnect can end the wait in time. The
  // delay is measured from the moment just before that call.
  EXPECT_EQ(Dial("AT\r\n", "1", 1, 60), kTransportFailure);
  const int64_t returned = MsSince(start);
  ui.join();
  EXPECT_LT(returned - at, 1000);
  for (const LinkEvent& e : cb_.states()) EXPECT_FALSE(e.code >= 1 && e.code <= 5) << e.text;
}

TEST_F(ModemTransport, PhoneNumberCannotCarryCommands) {
  // A semicolon returns a Hayes modem to command mode and a CR would start a second command, so
  // both are refused, as is an empty number.
  for (const char* phone : {"123;H", "123\rATZ", ""}) {
    SCOPED_TRACE(phone);
    EXPECT_EQ(Dial("AT\r\n", phone), kTransportFailure);
    EXPECT_NE(std::string(t_->GetLastErrorText()).find("номер"), std::string::npos) << t_->GetLastErrorText();
  }
  EXPECT_EQ(Dial("ATZ\rATDT666\r\n", "1"), kTransportFailure);
  // Every refusal came before the first byte: not even the init string was sent.
  EXPECT_TRUE(modem_.commands().empty());
}

}  // namespace
}  // namespace transport_test
