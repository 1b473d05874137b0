// The manual control page against the simulator: mechanism commands, the controller's
// command with a password and parameter writes.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>

#include "service/dlg_rm740_manual_control.h"
#include "service_rig.h"

namespace {

using service_rig::ServiceRig;

// Gives each test a connected service dialog and its manual control page. Open makes the
// connection and looks the page up, so page stays null until then and the control helpers below
// need Open first. A test fills controls by their resource id, clicks a button, waits with
// WaitDone and then reads the bytes the simulated device recorded, so a whole path from widget to
// command is checked.
struct ManualControlPageTest : ServiceRig {
  CDlgRm740ManualControl* page = nullptr;

  // A failed ASSERT inside Connect returns from Connect alone, so HasFatalFailure is asked before
  // the page is looked up in a dialog that may not be connected.
  void Open() {
    Connect();
    if (HasFatalFailure()) return;
    page = Page<CDlgRm740ManualControl>();
    ASSERT_NE(page, nullptr);
  }
  QLineEdit* Edit(int id) { return Control<QLineEdit>(page, id); }
  QComboBox* Combo(int id) { return Control<QComboBox>(page, id); }
  void Click(int id) { Control<QPushButton>(page, id)->click(); }
  // Low byte first: 0x58, 0x1B gives 0x1B58, which is 7000. The indexing is unchecked, so at + 1
  // must lie inside the buffer.
  static uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
  static float F32(const std::vector<uint8_t>& b, size_t at) {
    float f;
    std::memcpy(&f, b.data() + at, 4);
    return f;
  }
};

TEST_F(ManualControlPageTest, ParameterListHasFiftyNumberedRows) {
  const auto& names = ControllerParamNames();
  ASSERT_EQ(names.size(), 50u);
  const struct {
    size_t n;
    const char* name;
  } rows[] = {{1, "Параметр 1(уст.Р1з)"},  {2, "Параметр 2(уст.Р1л)"},   {3, "Параметр 3(уст.Р2з)"},
              {48, "Параметр 48(уст.Р24л)"}, {49, "Параметр 49(уст.Рн з)"}, {50, "Параметр 50(уст.Рн л)"}};
  // The names are held from zero while the numbers in their text run from one, hence n - 1.
  for (const auto& r : rows) EXPECT_EQ(names[r.n - 1], r.name);
  Open();
  QComboBox* list = Combo(IDC_PARAMETER);
  ASSERT_EQ(list->count(), 50);
  EXPECT_EQ(list->itemText(0), QString::fromUtf8("0001 Параметр 1(уст.Р1з)"));
  EXPECT_EQ(list->itemText(49), QString::fromUtf8("0050 Параметр 50(уст.Рн л)"));
  EXPECT_EQ(list->currentIndex(), 0);
}

TEST_F(ManualControlPageTest, ParameterWritesReachTheControllerWithTheirPassword) {
  Open();
  QComboBox* list = Combo(IDC_PARAMETER);
  struct Case {
    int row;              // chosen row, or -1 for typed text
    const char* typed;    // typed into the parameter box
    const char* kept;     // what the box then holds
    const char* value;
    const char* extra;
    const char* parol;
    // Zero-based index as sent. Typed "123" gives 122, while an empty box or "0" gives 0 - 1,
    // which is 65535 in 16 bits. A chosen row goes out as its own row number.
    uint16_t index;
    float sent;
    // Typed "70000" loses its last digit and arrives as 7000; a 16-bit wrap would have given 4464.
    // "65535" fits and passes whole.
    uint16_t extraSent;
    // The password's characters, zero-filled to four bytes. "12/4" uses all four, so no
    // terminating zero follows it.
    std::array<uint8_t, 4> parolSent;
  } cases[] = {
      {2, "", "", "12.5", "7", "12/4", 2, 12.5f, 7, {'1', '2', '/', '4'}},
      {-1, "123", "123", "0.125", "65535", "123", 122, 0.125f, 65535, {'1', '2', '3', 0}},
      {-1, "70000", "7000", "3", "70000", "", 6999, 3.0f, 7000, {0, 0, 0, 0}},
      {-1, "", "", "", "", "9", 65535, 0.0f, 0, {'9', 0, 0, 0}},
      // Typed numbers that begin like a row's number stay as typed (no row is completed).
      {-1, "002", "002", "1", "", "", 1, 1.0f, 0, {0, 0, 0, 0}},
      {-1, "0", "0", "1", "", "", 65535, 1.0f, 0, {0, 0, 0, 0}},
  };
  // An active window, as the engineer has it: an editable box may complete what is typed.
  dlg->show();
  dlg->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    if (c.row >= 0) {
      Choose(list, c.row);
    } else {
      // The previous case leaves its text in the box, and the typed text must replace it, also
      // when nothing is typed.
      list->lineEdit()->clear();
      connect_driver::TypeText(list->lineEdit(), QString::fromUtf8(c.typed));
      EXPECT_EQ(list->currentText(), QString::fromUtf8(c.kept));
    }
    Type(Edit(IDC_PARAMETER_VALUE), QString::fromUtf8(c.value));
    Type(Edit(IDC_PARAMETER_EXTRA), QString::fromUtf8(c.extra));
    Type(Edit(IDC_PARAMETER_PAROL), QString::fromUtf8(c.parol));
    Click(IDC_WRITE_PARAMETER);
    ASSERT_TRUE(WaitDone()) << Result().toStdString();
    const auto sent = device->AbstractCommands();
    // One click must add exactly one command; the check also guarantees that back() below has an
    // element.
    ASSERT_EQ(sent.size(), ++count);
    const auto& b = sent.back();
    EXPECT_EQ(U16(b, 0), c.index);
    EXPECT_EQ(U16(b, 2), c.extraSent);
    EXPECT_FLOAT_EQ(F32(b, 4), c.sent);
    // Bytes 8 to 11 stay zero. The password compared next runs from byte 12 to the end, which
    // fixes the whole command at 16 bytes.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 12), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 12, b.end()), std::vector<uint8_t>(c.parolSent.begin(), c.parolSent.end()));
  }
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ManualControlPageTest, MechanismCommandsReachTheController) {
  Open();
  QComboBox* type = Combo(IDC_MECHANISM_TYPE);
  ASSERT_EQ(type->count(), 8);
  EXPECT_EQ(Edit(IDC_MECHANISM_NUMBER)->text(), "0");
  EXPECT_EQ(Edit(IDC_ON_TIME)->text(), "0.0");
  struct Case {
    // The row is not always the code sent: rows 6 and 7 go out as 10 and 11, rows 0 and 3
    // unchanged.
    int typeRow;
    const char* number;
    int command;
    const char* onTime;
    uint8_t typeSent, numberSent;
    float onTimeSent;
  } cases[] = {
      {6, "12", 2, "2.5", 10, 12, 2.5f},  // "Сигнализация"
      {7, "3", 6, "", 11, 3, 0.0f},       // "Котел"
      {0, "0", 0, "10.0", 0, 0, 10.0f},
      {3, "123", 1, "1.25", 3, 12, 1.2f},  // two digits and one decimal are kept
  };
  size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeRow);
    Choose(type, c.typeRow);
    Type(Edit(IDC_MECHANISM_NUMBER), c.number);
    Choose(Combo(IDC_MECHANISM_COMMAND), c.command);
    Type(Edit(IDC_ON_TIME), c.onTime);
    Click(IDC_CONTROL_MECHANISM);
    ASSERT_TRUE(WaitDone()) << Result().toStdString();
    const auto sent = device->MechanismCommands();
    ASSERT_EQ(sent.size(), ++count);
    const auto& b = sent.back();
    EXPECT_EQ(b[0], c.typeSent);
    EXPECT_EQ(b[1], c.numberSent);
    EXPECT_EQ(b[2], c.command);
    EXPECT_EQ(b[3], 0);
    // An empty time is sent as 0, and "1.25" as 1.2 because the second decimal is dropped while
    // typing, not rounded.
    EXPECT_FLOAT_EQ(F32(b, 4), c.onTimeSent);
  }
}

TEST_F(ManualControlPageTest, ControllerCommandCarriesItsPassword) {
  Open();
  Choose(Combo(IDC_MASTER_COMMAND), 1);
  Type(Edit(IDC_MASTER_PAROL), "4/2");
  Click(IDC_EXECUTE_MASTER);
  ASSERT_TRUE(WaitDone()) << Result().toStdString();
  const auto sent = device->MasterCommands();
  ASSERT_EQ(sent.size(), 1u);
  // Command row 1 is the first byte, the password starts at offset 4, and zeros fill the rest of
  // the 12 bytes.
  const std::vector<uint8_t> expected = {1, 0, 0, 0, '4', '/', '2', 0, 0, 0, 0, 0};
  EXPECT_EQ(sent[0], expected);
}

}  // namespace
