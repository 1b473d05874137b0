// A failed modem dial, through the real transport and the simulator's modem, is shown
// in one message box.
#include <algorithm>

#include "link_e2e.h"

namespace {

using link_e2e::Line;
using link_e2e::LinkE2E;

TEST(LinkModemDial, EachFailedDialShowsOneBox) {
  struct Case {
    sim::DialResult result;
    const char* text;
  } cases[] = {
      {sim::DialResult::Busy, "Не удалось установить модемное соединение: номер занят (BUSY)"},
      {sim::DialResult::NoAnswer, "Не удалось установить модемное соединение: абонент не отвечает (NO ANSWER)"},
      {sim::DialResult::NoCarrier, "Не удалось установить модемное соединение: нет несущей (NO CARRIER)"},
      {sim::DialResult::Error, "Не удалось установить модемное соединение: ошибка набора номера (ERROR)"},
  };
  LinkE2E t;
  if (!t.Start(Line::Modem, sim::Framing::Rtu)) GTEST_SKIP() << "no transport library";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    t.rec.Clear();
    t.sim->SetDialResult(c.result);
    EXPECT_FALSE(t.Open());
    const auto boxes = t.rec.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].title, "Информация");
    // The monitor and the result line still tell of the failure.
    const auto results = t.dialog.Results();
    EXPECT_NE(std::find(results.begin(), results.end(), "Произошел разрыв соединения..."), results.end());
    EXPECT_EQ(t.link->m_link.ModemLine.load(), 0);
  }
  // A dial that gets through still connects.
  t.rec.Clear();
  t.sim->SetDialResult(sim::DialResult::Connect);
  EXPECT_TRUE(t.Open());
  EXPECT_EQ(t.rec.Count(), 0u);
}

}  // namespace
