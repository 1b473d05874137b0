// The access page against the simulator: coded passwords, password changes and the
// controller's start and stop commands.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

#include "service/dlg_rm740_access.h"
#include "service_rig.h"

namespace {

using service_rig::ServiceRig;

// Writes two uppercase digits and a blank for each byte, the last one included: {0x0A, 1, 2, 3}
// gives "0A 01 02 03 ". The page's field is compared with that trailing blank in place.
QString Hex(const std::array<uint8_t, 4>& b) {
  QString s;
  for (uint8_t c : b) s += QString::asprintf("%.2X ", c);
  return s;
}

// The coded form of a password as a controller with that password gives it out.
std::array<uint8_t, 4> CodedFor(int level, const std::string& password) {
  // A separate slave and device do the coding, so the expected bytes are computed without
  // disturbing the controller the page is connected to.
  sim::Slave slave;
  sim::Rm740Device other(slave);
  other.SetPassword(level, password);
  return other.CodedPassword(level);
}

struct AccessPageTest : ServiceRig {
  CDlgRM740Access* page = nullptr;
  QComboBox* level = nullptr;
  QLineEdit *coded = nullptr, *parol = nullptr, *newParol = nullptr;

  void Open() {
    Connect();
    // A failed ASSERT inside Connect returns from Connect alone, so it has to be asked for here
    // before the page is looked up.
    if (HasFatalFailure()) return;
    page = Page<CDlgRM740Access>();
    ASSERT_NE(page, nullptr);
    level = Control<QComboBox>(page, IDC_ACCESS_LEVEL);
    coded = Control<QLineEdit>(page, IDC_CODED_PAROL);
    parol = Control<QLineEdit>(page, IDC_PAROL);
    newParol = Control<QLineEdit>(page, IDC_NEW_PAROL);
    ASSERT_TRUE(level && coded && parol && newParol);
  }
  void Click(int id) { Control<QPushButton>(page, id)->click(); }
};

TEST_F(AccessPageTest, CodedPasswordOfALevelIsShownAsTheControllerCodesIt) {
  Open();
  ASSERT_EQ(level->count(), 12);
  EXPECT_EQ(level->currentIndex(), -1);
  EXPECT_EQ(level->itemText(6), QString::fromUtf8("Наладчик 1"));
  // Changed directly in the simulator, unknown to the page, so the bytes shown for level 6 have to
  // come from a read of the controller.
  device->SetPassword(6, "1/23");
  for (int l : {0, 6, 11}) {
    SCOPED_TRACE(l);
    Choose(level, l);
    Click(IDC_READ_PAROL);
    ASSERT_TRUE(WaitDone()) << Result().toStdString();
    EXPECT_EQ(coded->text(), Hex(device->CodedPassword(l)));
  }
  // Another level chosen: the shown bytes stay those of the last read.
  const QString shown = coded->text();
  Choose(level, 3);
  Idle();
  EXPECT_EQ(coded->text(), shown);
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(AccessPageTest, PasswordChangeReachesTheControllerAndAWrongPasswordIsRefused) {
  Open();
  Choose(level, 6);
  Type(parol, "0123");  // the simulator's first password of every level
  Type(newParol, "45/7");
  Click(IDC_CHANGE_PAROL);
  ASSERT_TRUE(WaitDone()) << Result().toStdString();
  EXPECT_EQ(device->CodedPassword(6), CodedFor(6, "45/7"));
  // After a successful change the page moves the new password into the current field and empties
  // the other one, ready for a further change.
  EXPECT_EQ(parol->text(), "45/7");
  EXPECT_EQ(newParol->text(), "");
  EXPECT_EQ(boxes.Count(), 0u);

  // A wrong current password: the controller's refusal is shown; the password stays.
  Type(parol, "9999");
  Type(newParol, "1111");
  Click(IDC_CHANGE_PAROL);
  ASSERT_TRUE(WaitIdle());
  // The box is waited for on its own, so the test does not depend on whether it opens before or
  // after the operation ends.
  ASSERT_TRUE(WaitFor([&] { return boxes.Count() > 0; }, 5000));
  bool refused = false;
  // The refusal may be one of several boxes, so all the texts are searched. The wait above
  // guarantees at least one, which the failure output below relies on.
  for (const std::string& t : boxes.Texts()) refused |= t.find("Доступ запрещен!") != std::string::npos;
  EXPECT_TRUE(refused) << boxes.Texts()[0];
  EXPECT_EQ(device->CodedPassword(6), CodedFor(6, "45/7"));
  // As the page always does after a write, the new password became the current one.
  EXPECT_EQ(parol->text(), "1111");
  EXPECT_EQ(newParol->text(), "");
}

TEST_F(AccessPageTest, InputFaultsAreToldAndStartNothing) {
  Open();
  // Each row leaves one rule to break. In the second both passwords have four characters, so just
  // the missing level can be reported; in the last, "0000" is long enough and differs from a valid
  // password solely by being all zeros.
  struct Case {
    int level;
    const char* parol;
    const char* newParol;
    int button;
    const char* message;
  } cases[] = {
      {-1, "", "", IDC_READ_PAROL, "Не выбран уровень доступа!"},
      {-1, "0123", "4567", IDC_CHANGE_PAROL, "Не выбран уровень доступа!"},
      {2, "012", "4567", IDC_CHANGE_PAROL, "Должны быть введены все символы пароля!"},
      {2, "0123", "456", IDC_CHANGE_PAROL, "Должны быть введены все символы нового пароля!"},
      {2, "0123", "0000", IDC_CHANGE_PAROL, "Ввод нового пароля, состоящего только из символов '0', запрещен!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The index -1 removes the choice again, which no row of the list could do.
    level->setCurrentIndex(c.level);
    Type(parol, QString::fromUtf8(c.parol));
    Type(newParol, QString::fromUtf8(c.newParol));
    // Emptied for each case so that the count of one below belongs to this click.
    boxes.Clear();
    // The line of an earlier success, which the refusal replaces.
    dlg->SetResultText(service_rig::kOk);
    // The success text must really be on the line before the click. Otherwise the failure text
    // left by the previous case would satisfy the check that follows.
    ASSERT_TRUE(WaitFor([&] { return Result() == QString::fromUtf8(service_rig::kOk); }, 5000));
    // Taken just before the click: an unchanged count afterwards shows that the refusal came
    // before any request was sent.
    const uint64_t before = sim.RequestCount();
    Click(c.button);
    // There is no wait here, so the box must already have been recorded when click() returns.
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, c.message);
    EXPECT_EQ(boxes.Boxes()[0].title, "Информация");
    EXPECT_EQ(boxes.Boxes()[0].icon, platform::Icon::Information);
    EXPECT_TRUE(WaitFor([&] { return Result() == QString::fromUtf8(kOperationFailedText); }, 5000))
        << Result().toStdString();
    EXPECT_FALSE(dlg->WorkerAlive());
    EXPECT_EQ(sim.RequestCount(), before);
  }
  // A new password with one character other than '0' is taken.
  level->setCurrentIndex(2);
  Type(parol, "0123");
  Type(newParol, "0001");
  boxes.Clear();
  Click(IDC_CHANGE_PAROL);
  ASSERT_TRUE(WaitDone()) << Result().toStdString();
  EXPECT_EQ(device->CodedPassword(2), CodedFor(2, "0001"));
}

TEST_F(AccessPageTest, PasswordEditsTakeFourDigitsOrSlashes) {
  Open();
  const struct {
    const char* typed;
    const char* kept;
  } cases[] = {{"12a3", "123"}, {"1/2/3", "1/2/"}, {"x", ""}, {"98765", "9876"}};
  // Letters are dropped and typing stops at four characters: "12a3" keeps 123, "1/2/3" loses its
  // fifth character and leaves "1/2/", and "98765" leaves 9876.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Type(parol, QString::fromUtf8(c.typed));
    EXPECT_EQ(parol->text(), QString::fromUtf8(c.kept));
    Type(newParol, QString::fromUtf8(c.typed));
    EXPECT_EQ(newParol->text(), QString::fromUtf8(c.kept));
  }
}

TEST_F(AccessPageTest, StartAndStopReachTheControllerAndButtonsFollowTheLink) {
  Open();
  auto* command = Control<QComboBox>(page, IDC_CONTROLLER_COMMAND);
  ASSERT_EQ(command->count(), 4);
  EXPECT_EQ(command->currentIndex(), 0);
  for (int index : {0, 1}) {
    Choose(command, index);
    Click(IDC_EXECUTE_COMMAND);
    ASSERT_TRUE(WaitDone()) << Result().toStdString();
  }
  const auto commands = device->MasterCommands();
  ASSERT_EQ(commands.size(), 2u);
  // The recorded command has twelve bytes, and the first equals the chosen combo index: start,
  // index 0, is all zeros, and stop, index 1, has a 1 in front.
  std::vector<uint8_t> start(12, 0), stop(12, 0);
  stop[0] = 1;
  EXPECT_EQ(commands[0], start);
  EXPECT_EQ(commands[1], stop);

  // Button states are compared after an idle pass, both here and after the disconnect.
  Idle();
  for (int id : {IDC_READ_PAROL, IDC_CHANGE_PAROL, IDC_EXECUTE_COMMAND})
    EXPECT_TRUE(Control<QPushButton>(page, id)->isEnabled()) << id;
  EXPECT_TRUE(level->isEnabled());
  PressTool(page->ToolBar(), ID_DISCONNECT);
  ASSERT_TRUE(WaitIdle());
  Idle();
  for (int id : {IDC_READ_PAROL, IDC_CHANGE_PAROL, IDC_EXECUTE_COMMAND})
    EXPECT_FALSE(Control<QPushButton>(page, id)->isEnabled()) << id;
  EXPECT_FALSE(level->isEnabled());
  EXPECT_FALSE(parol->isEnabled());
}

}  // namespace
