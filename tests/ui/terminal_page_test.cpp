// The terminal page against the simulator: the display, the keys and the stop.
#include <QPushButton>
#include <chrono>

#include "device/rm740_operation.h"
#include "service/dlg_rm740_terminal.h"
#include "service_rig.h"

namespace {

using service_rig::ServiceRig;

struct TerminalPageTest : ServiceRig {
  CDlgRm740Terminal* page = nullptr;

  void Open() {
    Connect();
    if (HasFatalFailure()) return;
    page = Page<CDlgRm740Terminal>();
    ASSERT_NE(page, nullptr);
  }
  QPushButton* Button(int id) { return Control<QPushButton>(page, id); }
  bool KeysEnabled() {
    Idle();
    for (const TerminalKeyButton& k : kTerminalKeys)
      if (!Button(k.control)->isEnabled()) return false;
    return true;
  }
  bool KeysDisabled() {
    Idle();
    for (const TerminalKeyButton& k : kTerminalKeys)
      if (Button(k.control)->isEnabled()) return false;
    return true;
  }
  // Exchanges of the terminal: reads of the screen with or without a key.
  std::vector<sim::LogEntry> Exchanges() {
    std::vector<sim::LogEntry> out;
    for (const sim::LogEntry& e : sim.Log())
      if (e.function == 0x43 && e.first == rm740::kTerminalScreen / 2) out.push_back(e);
    return out;
  }
  void Stop() {
    PressTool(page->ToolBar(), ID_STOP_PROCESS);
    ASSERT_TRUE(WaitFor([&] { return !dlg->WorkerAlive(); }, 20000)) << "the loop did not end";
    ASSERT_TRUE(WaitDone(5000, service_rig::kAborted)) << Result().toStdString();
  }
};

TEST_F(TerminalPageTest, KeysAreSentOneAnExchangeAndTheScreenIsDrawn) {
  Open();
  EXPECT_TRUE(KeysDisabled());
  EXPECT_TRUE(Button(IDC_START_TERMINAL)->isEnabled());
  Button(IDC_START_TERMINAL)->click();
  ASSERT_TRUE(WaitFor([&] { return page->ScreenChanges() >= 1; }));
  EXPECT_TRUE(KeysEnabled());
  EXPECT_FALSE(Button(IDC_START_TERMINAL)->isEnabled());
  // The simulator's screen: the top row lit, a bar over rows 2-5 of the first menu line.
  EXPECT_NE(page->Pixel(0, 0), 0u);
  EXPECT_NE(page->Pixel(0, 132), 0u);
  EXPECT_EQ(page->Pixel(1, 0), 0u);
  EXPECT_NE(page->Pixel(2, 9), 0u);
  EXPECT_EQ(page->Pixel(2, 10), 0u);
  EXPECT_EQ(page->DisplayRect().size(), QSize(266, 128));

  // Three keys pressed at once go one per exchange, in the order pressed.
  const int changes = page->ScreenChanges();
  Button(1252)->click();  // Вниз, 5
  Button(1249)->click();  // Вверх, 1
  Button(1250)->click();  // Вправо, 0
  ASSERT_TRUE(WaitFor([&] { return device->TerminalKeys().size() >= 3; }));
  EXPECT_EQ(device->TerminalKeys(), (std::vector<uint16_t>{5, 1, 0}));
  ASSERT_TRUE(WaitFor([&] { return page->ScreenChanges() > changes; }));
  Stop();
  EXPECT_TRUE(KeysDisabled());

  const auto exchanges = Exchanges();
  ASSERT_GE(exchanges.size(), 4u);
  int keyed = 0;
  for (const sim::LogEntry& e : exchanges) {
    // With or without a key, the write part names the key register.
    EXPECT_EQ(e.writeFirst, rm740::kTerminalKey / 2);
    EXPECT_LE(e.writeCount, 1);
    keyed += e.writeCount;
  }
  EXPECT_EQ(keyed, 3);
  EXPECT_EQ(exchanges[0].writeCount, 0);
}

TEST_F(TerminalPageTest, KeysQueuedAfterTheStopAreDroppedAtTheNextStart) {
  Open();
  Button(IDC_START_TERMINAL)->click();
  ASSERT_TRUE(WaitFor([&] { return page->ScreenChanges() >= 1; }));
  Stop();
  page->QueueKey(3);
  page->QueueKey(4);
  const size_t before = Exchanges().size();
  Button(IDC_START_TERMINAL)->click();
  ASSERT_TRUE(WaitFor([&] { return Exchanges().size() > before; }));
  Stop();
  EXPECT_TRUE(device->TerminalKeys().empty());
  for (const sim::LogEntry& e : Exchanges()) EXPECT_EQ(e.writeCount, 0);
}

TEST_F(TerminalPageTest, ScreenBytesMapToPixelsAndTheDisplayFollowsTheHardware) {
  Open();
  CRm740Operation& op = root->Operation();
  // A page of its own that has drawn nothing yet.
  CDlgRm740Terminal fresh;
  fresh.pageProperty = page->pageProperty;
  ASSERT_TRUE(fresh.CreatePageWindow(dlg.get()));
  op.screen_copy.fill(0xFF);  // all lit, as the page's last screen starts
  fresh.SendMessage(UM_TERMINAL_SCREEN);
  EXPECT_EQ(fresh.ScreenChanges(), 1);
  EXPECT_NE(fresh.Pixel(63, 132), 0u);

  struct Case {
    size_t byte;
    uint8_t value;
    int row, column;
    uint16_t hardware;
    QSize rect;
  } cases[] = {
      {0, 0x80, 0, 0, 1, QSize(266, 128)},
      {7 * 133 + 132, 0x01, 63, 132, 2, QSize(256, 128)},
      {3 * 133 + 5, 0x10, 27, 5, 0, QSize(266, 128)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    op.reg.bytes[4] = static_cast<uint8_t>(c.hardware);
    op.reg.bytes[5] = 0;
    op.screen_copy.fill(0);
    op.screen_copy[c.byte] = c.value;
    const int changes = fresh.ScreenChanges();
    fresh.SendMessage(UM_TERMINAL_SCREEN);
    fresh.SendMessage(UM_TERMINAL_SCREEN);  // the same screen again
    EXPECT_EQ(fresh.ScreenChanges(), changes + 1);
    int lit = 0;
    for (int r = 0; r < CDlgRm740Terminal::kRows; ++r)
      for (int col = 0; col < CDlgRm740Terminal::kColumns; ++col) lit += fresh.Pixel(r, col) != 0;
    EXPECT_EQ(lit, 1);
    EXPECT_EQ(fresh.Pixel(c.row, c.column), 0xFFFFFFFFu);
    EXPECT_EQ(fresh.DisplayRect().size(), c.rect);
    EXPECT_EQ(fresh.DisplayWidth(), c.hardware == 2 ? 128 : 133);
  }
  // The display is a child of the page and moves with it.
  EXPECT_EQ(fresh.Display()->parentWidget(), &fresh);
}

}  // namespace
