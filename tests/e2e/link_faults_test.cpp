// Injected faults of the simulator and what the link shows for each.
#include <algorithm>

#include "link_e2e.h"

namespace {

using link_e2e::LinkE2E;
using link_e2e::LinkSetup;
using link_e2e::Pattern;

constexpr const char* kChecksumText = "Ошибка контрольной суммы недопустимое число раз";
constexpr const char* kNoAnswer = "Устройство не отвечает на запросы!";

struct Box {
  std::string text, title;
  platform::Icon icon;
};

Box Warning(const std::string& text) { return {text, "Информация", platform::Icon::Warning}; }
Box NoAnswerBox() { return {kNoAnswer, "Error", platform::Icon::Information}; }

enum class Step { Read, ReadExt, Write, Combined };

class LinkFaults : public ::testing::TestWithParam<LinkSetup> {
 protected:
  void SetUp() override {
    if (!t.Start(GetParam().line, GetParam().framing)) GTEST_SKIP() << "no transport library";
    ASSERT_TRUE(t.Open());
    const auto space = Pattern(30140);
    t.sim->device().Write(0, space.data(), space.size());
  }
  bool Ascii() const { return GetParam().framing == sim::Framing::Ascii; }

  // One step of 4 registers at register 50, with the fault(s) set by arm.
  bool RunStep(Step step) {
    t.sim->ClearLog();
    t.rec.Clear();
    image.assign(30140, 0x5A);
    return t.Run([&] {
      auto* l = t.link.get();
      uint8_t* area = image.data() + 100;
      switch (step) {
        case Step::Read: return l->ReadBlock(image.data(), area, 8, area, t.Tries(), t.Timeout()) ? 1 : 0;
        case Step::ReadExt: return l->ReadBlockExt(image.data(), area, 8, area, t.Tries(), t.Timeout()) ? 1 : 0;
        case Step::Write: return l->WriteBlock(image.data(), area, 8, t.Tries(), t.Timeout()) ? 1 : 0;
        case Step::Combined:
          return l->ReadWriteBlock(image.data(), area, 2, image.data(), area, 8, area, t.Tries(), t.Timeout(), false)
                     ? 1 : 0;
      }
      return 0;
    }) == 1;
  }

  void ExpectBoxes(const std::vector<Box>& expected) {
    const auto boxes = t.rec.Boxes();
    ASSERT_EQ(boxes.size(), expected.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(boxes[i].text, expected[i].text) << i;
      EXPECT_EQ(boxes[i].title, expected[i].title) << i;
      EXPECT_EQ(boxes[i].icon, expected[i].icon) << i;
      EXPECT_EQ(boxes[i].parent, &t.dialog) << i;
    }
  }

  LinkE2E t;
  std::vector<uint8_t> image;
};

TEST_P(LinkFaults, ExceptionCodesShowTheirTextsOnce) {
  std::vector<int> codes;
  for (int c = 1; c <= 17; ++c) codes.push_back(c);
  for (int c = 0x80; c <= 0x87; ++c) codes.push_back(c);
  for (int code : codes) {
    SCOPED_TRACE(code);
    t.sim->ClearFaults();
    t.sim->FaultAlways({sim::Fault::Exception, code});
    EXPECT_FALSE(RunStep(Step::Read));
    ExpectBoxes({Warning(ModbusExceptionText(code))});
    EXPECT_EQ(t.sim->RequestCount(), 1u);  // an exception is not repeated
    // The code stays readable for the caller.
    EXPECT_EQ(t.link->AnswerExceptionCode(), code);
  }
  // The combined function carries a 16-bit code.
  t.sim->ClearFaults();
  t.sim->FaultAlways({sim::Fault::Exception, 0x86});
  EXPECT_FALSE(RunStep(Step::Combined));
  ExpectBoxes({Warning("Ошибка чтения из флэши!")});
  t.sim->ClearFaults();
  t.sim->FaultAlways({sim::Fault::Exception, 0x20});
  EXPECT_FALSE(RunStep(Step::Combined));
  ExpectBoxes({Warning("Устройство вернуло необрабатываемый код ошибки (код 32)!")});
  EXPECT_EQ(t.dialog.Result(), "Операция завершена НЕ успешно!");
}

TEST_P(LinkFaults, AnswerFaults) {
  // Both framings alike.
  struct Case {
    const char* name;
    sim::Fault fault;
    bool always;
    Step step;
    bool ok;
    std::vector<Box> boxes;
    uint64_t requests;
  };
  // A spoiled answer (bad check, too long, too short) is a lost try: retried, and the
  // check-error text on the last one. An answer that does not fit the request is never
  // taken for it.
  const Box checkError{kChecksumText, "Информация", platform::Icon::Information};
  const std::vector<Case> cases = {
      {"bad check on every answer", {sim::Fault::BadCheck, 0}, true, Step::Read, false,
       {checkError, NoAnswerBox()}, 2},
      {"bad check once", {sim::Fault::BadCheck, 0}, false, Step::Read, true, {}, 2},
      {"three bytes too many", {sim::Fault::WrongLength, 3}, true, Step::Read, false,
       {checkError, NoAnswerBox()}, 2},
      {"three bytes too many once", {sim::Fault::WrongLength, 3}, false, Step::Read, true, {}, 2},
      {"two bytes short", {sim::Fault::WrongLength, -2}, true, Step::Read, false,
       {checkError, NoAnswerBox()}, 2},
      {"two bytes short once", {sim::Fault::WrongLength, -2}, false, Step::Read, true, {}, 2},
      {"bad check of an extended read once", {sim::Fault::BadCheck, 0}, false, Step::ReadExt, true, {}, 2},
      {"bad check of a write once", {sim::Fault::BadCheck, 0}, false, Step::Write, true, {}, 2},
      {"write echo with another count", {sim::Fault::WrongEcho, 0}, true, Step::Write, false,
       {NoAnswerBox()}, 2},
      // The byte count says two more than the answer carries.
      {"extended read with a wrong byte count", {sim::Fault::WrongEcho, 0}, true, Step::ReadExt, false,
       {checkError, NoAnswerBox()}, 2},
      {"function byte 4", {sim::Fault::WrongFunction, 4}, true, Step::Read, false,
       {NoAnswerBox()}, 2},
      {"no answer to the first try", {sim::Fault::NoAnswer, 0}, false, Step::Read, true, {}, 2},
      {"no answer at all", {sim::Fault::NoAnswer, 0}, true, Step::Read, false, {NoAnswerBox()}, 2},
      {"answer within the time-out", {sim::Fault::Delay, 300}, true, Step::Read, true, {}, 1},
      {"answer only from another address", {sim::Fault::WrongAddress, 0}, true, Step::Read, false,
       {NoAnswerBox()}, 2},
      {"answer from another address, then the own", {sim::Fault::Foreign, 0}, true, Step::Read, true, {}, 1},
      {"connection dropped once: the next try gets through", {sim::Fault::Drop, 0}, false, Step::Read, true, {}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // On a modem the drop is a lost carrier (LinkModem.CarrierLossIsReported).
    if (GetParam().line == link_e2e::Line::Modem && c.fault.kind == sim::Fault::Drop) continue;
    t.sim->ClearFaults();
    if (c.always)
      t.sim->FaultAlways(c.fault);
    else
      t.sim->FaultAt(0, c.fault);
    const bool ok = c.ok;
    const size_t before = t.dialog.Monitor().size();
    EXPECT_EQ(RunStep(c.step), ok);
    ExpectBoxes(c.boxes);
    EXPECT_EQ(t.sim->RequestCount(), c.requests);
    // Every answer that arrived is in the monitor, as received or as dropped.
    const auto lines = t.dialog.Monitor();
    const auto shown = std::count_if(lines.begin() + static_cast<long>(before), lines.end(), [](const std::string& l) {
      return l.find(" In  ->: ") != std::string::npos || l.find("Отброшено") != std::string::npos;
    });
    const auto log = t.sim->Log();
    const auto answered = std::count_if(log.begin(), log.end(), [](const sim::LogEntry& e) { return !e.answer.empty(); });
    EXPECT_GE(shown, answered);
    if (ok && (c.step == Step::Read || c.step == Step::ReadExt)) {
      const auto want = t.sim->device().Read(100, 8);
      EXPECT_TRUE(std::equal(want.begin(), want.end(), image.begin() + 100));
    }
  }
}

TEST_P(LinkFaults, TriesCountThenOneMessage) {
  t.link->m_link.NumOfTry = 5;
  t.sim->FaultAlways({sim::Fault::NoAnswer, 0});
  EXPECT_FALSE(RunStep(Step::Read));
  EXPECT_EQ(t.sim->RequestCount(), 5u);
  ExpectBoxes({NoAnswerBox()});
  EXPECT_EQ(t.dialog.Result(), "Операция завершена НЕ успешно!");
}

TEST_P(LinkFaults, RepeatedRequestShowsTheRepeatCount) {
  // A different request first, then one that is answered at its third try.
  t.link->m_link.NumOfTry = 3;
  ASSERT_TRUE(RunStep(Step::Write));
  const size_t before = t.dialog.Statuses().size();
  t.sim->FaultAt(0, {sim::Fault::NoAnswer, 0});
  t.sim->FaultAt(1, {sim::Fault::NoAnswer, 0});
  ASSERT_TRUE(RunStep(Step::Read));
  EXPECT_EQ(t.sim->RequestCount(), 3u);
  auto statuses = t.dialog.Statuses();
  statuses.erase(statuses.begin(), statuses.begin() + static_cast<long>(before));
  // The repeat text at the third send, cleared by the answer.
  const auto at = std::find(statuses.begin(), statuses.end(), "Повтор 2");
  ASSERT_NE(at, statuses.end());
  ASSERT_NE(at + 1, statuses.end());
  EXPECT_EQ(*(at + 1), "");
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Повтор 1"), 0);
  EXPECT_EQ(t.rec.Count(), 0u);
}

TEST_P(LinkFaults, MonitorShowsEveryFrame) {
  ASSERT_TRUE(RunStep(Step::Read));
  const auto lines = t.dialog.Monitor();
  ASSERT_GE(lines.size(), 2u);
  const std::string out = lines[lines.size() - 2], in = lines.back();
  const auto& l = t.link->m_link;
  std::string where;
  switch (GetParam().line) {
    case link_e2e::Line::Tcp: where = "TCP 127.0.0.1:" ; break;
    case link_e2e::Line::Udp: where = "UDP 127.0.0.1:"; break;
    default: where = "COM" + std::to_string(l.CommNum); break;
  }
  EXPECT_NE(out.find(where), std::string::npos) << out;
  EXPECT_NE(out.find(" Out ->: "), std::string::npos) << out;
  EXPECT_NE(in.find(" In  ->: "), std::string::npos) << in;
  // RTU frames show as they are; ASCII frames as their text.
  const std::string head = Ascii() ? "==>>  3A 30 31 30 33 " : "==>>  01 03 00 32 00 04 ";
  EXPECT_NE(out.find(head), std::string::npos) << out;
}

TEST_P(LinkFaults, MaskedBytesNeverShowInTheMonitor) {
  // A write of 4 bytes (frame bytes 7..10) and the read of the same (answer bytes 3..6).
  t.link->SetExchangeMask(7, 4, 3, 4);
  const std::vector<uint8_t> secret = {0xAB, 0xCD, 0xEF, 0x12};
  std::vector<uint8_t> img(200, 0);
  std::copy(secret.begin(), secret.end(), img.begin() + 100);
  ASSERT_EQ(t.Run([&] {
    auto* l = t.link.get();
    return l->WriteBlock(img.data(), img.data() + 100, 4, t.Tries(), t.Timeout()) &&
           l->ReadBlock(img.data(), img.data() + 100, 4, img.data() + 100, t.Tries(), t.Timeout()) ? 1 : 0;
  }), 1);
  t.link->ClearExchangeMask();
  const auto lines = t.dialog.Monitor();
  ASSERT_GE(lines.size(), 4u);
  auto count = [](const std::string& l) {
    size_t n = 0;
    for (size_t at = l.find("** "); at != std::string::npos; at = l.find("** ", at + 3)) ++n;
    return n;
  };
  const size_t per = Ascii() ? 8 : 4;  // ASCII: two hex characters a byte
  const std::vector<std::string> frames(lines.end() - 4, lines.end());
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(frames[i]);
    // The write request and the read answer carry the bytes; the range masks the same
    // offsets of the other two frames, which is harmless.
    EXPECT_LE(count(frames[i]), per);
    if (i == 0 || i == 3) { EXPECT_EQ(count(frames[i]), per); }
    EXPECT_EQ(frames[i].find(Ascii() ? "41 42 43 44 45 46" : "AB CD EF 12"), std::string::npos);
  }
  EXPECT_EQ(img[100], 0xAB);
}

INSTANTIATE_TEST_SUITE_P(Lines, LinkFaults, ::testing::ValuesIn(link_e2e::AllLinks()), link_e2e::SetupName);

}  // namespace
