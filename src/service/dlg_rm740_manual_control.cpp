/*
 * Turns the entries of three groups of controls into single write operations for the controller: a
 * mechanism command, a start or stop command with a password, and one parameter with a password.
 * BuildControls wires the input filters and buttons, OnInitDialog fills the lists, and each button
 * handler packs its controls into 32-bit words or a register block and hands them to the device
 * operation. The handlers do nothing without an operation or before the page is initialised. List
 * rows and packed codes depend on each other, so the order of the lists matters.
 */
#include "service/dlg_rm740_manual_control.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <cstring>

#include "config/page_commands.h"
#include "device/register_map.h"
#include "device/rm740_operation.h"
#include "platform/text1251.h"
#include "common/helpers.h"
#include "ui/numeric_filters.h"
#include "ui/qt/numeric_edit.h"
#include "ui/string_tables.h"

namespace {

QString U(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// The slash is accepted in passwords besides digits, so a password is handled as characters and
// not as a number.
constexpr char kParolChars[] = "0123456789/";
constexpr char kDecimalChars[] = "0123456789.";
// The types offered for manual control, as indices into EquipTypeNames. Row and type differ after
// the gap: row 6 is type 10.
constexpr int kMechanismTypes[] = {0, 1, 2, 3, 4, 5, 10, 11};
// The row number is sent as the command code, so entries must keep their places and new ones
// belong at the end.
constexpr const char* kMechanismCommands[] = {"Открыть",       "Закрыть",        "Включить", "Выключить",
                                              "Вкл.ручн.упр.", "Выкл.ручн.упр.", "Добавить в группу"};

// Up to four characters of a password edit in code page 1251, zero-padded.
uint32_t ParolWord(const QLineEdit* edit) {
  // Code page 1251 has one byte for each character, so four bytes hold four characters. "12" gives
  // the bytes 31 32 00 00 in hexadecimal; memcpy keeps them in text order in memory.
  const std::string cp = text1251::FromUtf8(edit->text().toStdString());
  uint8_t b[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < 4 && i < cp.size(); ++i) b[i] = static_cast<uint8_t>(cp[i]);
  uint32_t w;
  std::memcpy(&w, b, 4);
  return w;
}

// Copies the bit pattern without converting the number: 1.0 becomes 0x3F800000.
uint32_t FloatBits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// An integer filter that also removes the last character of a number above 65535.
void FilterWord(QLineEdit* edit) {
  int value = 0;
  FilterIntEdit(edit, &value, 10, "0123456789", 5);
  const QString text = edit->text();
  // One cut is enough for five digits: 65536 becomes 6553, and even 99999 becomes 9999.
  if (ui::ParseInteger(text.toStdString()) > 65535 && !text.isEmpty()) edit->setText(text.chopped(1));
}

}  // namespace

const std::vector<std::string>& ControllerParamNames() {
  // Built once, on the first call, and shared by later ones. Two parameters share a number, the
  // odd one ending in "з" and the even one in "л": 1 and 2 belong to Р1, 47 and 48 to Р24. The
  // last two stand outside this pattern.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (int n = 1; n <= 48; ++n)
      v.push_back("Параметр " + std::to_string(n) + "(уст.Р" + std::to_string((n + 1) / 2) + (n % 2 ? "з)" : "л)"));
    v.push_back("Параметр 49(уст.Рн з)");
    v.push_back("Параметр 50(уст.Рн л)");
    return v;
  }();
  return names;
}

CDlgRm740ManualControl::CDlgRm740ManualControl() : CServicePage(IDD_RM740_MANUAL_CONTROL, QSize(560, 330)) {}

const PageClass* CDlgRm740ManualControl::RuntimeClass() {
  return PageClassOf<CDlgRm740ManualControl>("CDlgRm740ManualControl");
}

void CDlgRm740ManualControl::BuildControls() {
  auto* g1 = Place(new QGroupBox(U("Команды управления механизмами:")), 0, QRect(7, 4, 546, 120));
  Label("Тип механизма для управления:", QRect(17, 28, 210, 20));
  type_ = Place(new QComboBox, IDC_MECHANISM_TYPE, QRect(230, 26, 180, 24));
  Label("Номер мех-ма (сквозная нумер.):", QRect(17, 58, 210, 20));
  number_ = Place(new QLineEdit, IDC_MECHANISM_NUMBER, QRect(230, 56, 60, 22));
  Label("Команда:", QRect(17, 88, 80, 20));
  command_ = Place(new QComboBox, IDC_MECHANISM_COMMAND, QRect(100, 86, 180, 24));
  Label("Время вкл.(сек.)", QRect(300, 88, 110, 20));
  onTime_ = Place(new QLineEdit, IDC_ON_TIME, QRect(410, 86, 60, 22));
  auto* control = Place(new QPushButton(U("Управлять")), IDC_CONTROL_MECHANISM, QRect(430, 24, 110, 26),
                        IDC_CONTROL_MECHANISM);

  auto* g2 = Place(new QGroupBox(U("Команды управления контроллером:")), 0, QRect(7, 130, 546, 60));
  master_ = Place(new QComboBox, IDC_MASTER_COMMAND, QRect(17, 156, 140, 24), IDC_MASTER_COMMAND);
  Label("Пароль:", QRect(170, 158, 60, 20));
  masterParol_ = Place(new QLineEdit, IDC_MASTER_PAROL, QRect(230, 156, 80, 22), IDC_MASTER_PAROL);
  auto* execute = Place(new QPushButton(U("Выполнить")), IDC_EXECUTE_MASTER, QRect(430, 154, 110, 26),
                        IDC_EXECUTE_MASTER);

  auto* g3 = Place(new QGroupBox(U("Изменение параметров контроллера:")), 0, QRect(7, 196, 546, 124));
  Label("Параметр:", QRect(17, 222, 80, 20));
  parameter_ = Place(new QComboBox, IDC_PARAMETER, QRect(100, 220, 260, 24), IDC_PARAMETER);
  parameter_->setEditable(true);
  parameter_->setInsertPolicy(QComboBox::NoInsert);
  parameter_->setCompleter(nullptr);  // typed digits are sent as typed, never completed to a row
  Label("Значение:", QRect(17, 254, 80, 20));
  value_ = Place(new QLineEdit, IDC_PARAMETER_VALUE, QRect(100, 252, 100, 22), IDC_PARAMETER_VALUE);
  Label("Доп. значение:", QRect(210, 254, 100, 20));
  extra_ = Place(new QLineEdit, IDC_PARAMETER_EXTRA, QRect(310, 252, 80, 22), IDC_PARAMETER_EXTRA);
  Label("Пароль:", QRect(17, 286, 80, 20));
  parameterParol_ = Place(new QLineEdit, IDC_PARAMETER_PAROL, QRect(100, 284, 80, 22));
  auto* write = Place(new QPushButton(U("Записать")), IDC_WRITE_PARAMETER, QRect(430, 282, 110, 26),
                      IDC_WRITE_PARAMETER);
  // The group boxes share the page's coordinates with the controls inside them, so they are put at
  // the bottom to keep them from covering those controls.
  for (QGroupBox* g : {g1, g2, g3}) g->lower();

  connect(number_, &QLineEdit::textChanged, this, [this] {
    int v = 0;
    FilterIntEdit(number_, &v, 10, "0123456789", 2);
  });
  connect(onTime_, &QLineEdit::textChanged, this, [this] {
    float v = 0;
    FilterFloatEdit(onTime_, &v, 11, kDecimalChars, 1);
  });
  connect(value_, &QLineEdit::textChanged, this, [this] {
    float v = 0;
    FilterFloatEdit(value_, &v, 11, kDecimalChars, 3);
  });
  for (QLineEdit* e : {masterParol_, parameterParol_})
    connect(e, &QLineEdit::textChanged, this, [e] {
      int v = 0;
      FilterIntEdit(e, &v, 11, kParolChars, 4);
    });
  connect(extra_, &QLineEdit::textChanged, this, [this] { FilterWord(extra_); });
  // Typing into the parameter box (a chosen row keeps its whole text).
  connect(parameter_->lineEdit(), &QLineEdit::textEdited, this, [this] { FilterWord(parameter_->lineEdit()); });
  connect(control, &QPushButton::clicked, this, [this] { OnControlMechanism(); });
  connect(execute, &QPushButton::clicked, this, [this] { OnControllerCommand(); });
  connect(write, &QPushButton::clicked, this, [this] { OnWriteParameter(); });
}

bool CDlgRm740ManualControl::OnInitDialog() {
  BuildControls();
  InitPage();
  initialised_ = 1;
  pageProperty.page = this;
  // The full type name is the row text, and OnControlMechanism finds the type by it again.
  for (int t : kMechanismTypes) type_->addItem(U(tables::EquipTypeNames[static_cast<size_t>(t)]));
  type_->setCurrentIndex(0);
  for (const char* c : kMechanismCommands) command_->addItem(QString::fromUtf8(c));
  command_->setCurrentIndex(0);
  number_->setText("0");
  onTime_->setText("0.0");
  // The row number is the command code that OnControllerCommand sends, so the names must be added
  // in table order without gaps.
  for (std::string_view name : tables::ControllerCommandNames) master_->addItem(U(name));
  master_->setCurrentIndex(0);
  const auto& names = ControllerParamNames();
  for (size_t n = 0; n < names.size(); ++n) {
    char number[16];
    // Rows read like "0001 Параметр 1(уст.Р1з)". The blank after the number is needed:
    // OnWriteParameter cuts the text there.
    std::snprintf(number, sizeof number, "%.4d ", static_cast<int>(n + 1));
    parameter_->addItem(QString::fromUtf8(number) + QString::fromStdString(names[n]));
  }
  parameter_->setCurrentIndex(0);
  update();
  return true;
}

// The listed controls follow the state of the device link. The mechanism's type, number, command
// and on-time, as well as the parameter password, have no update id and can be filled in at any
// time.
bool CDlgRm740ManualControl::OnUpdateCommand(CmdUI& cmd) {
  switch (cmd.id) {
    case IDC_CONTROL_MECHANISM:
    case IDC_MASTER_COMMAND:
    case IDC_EXECUTE_MASTER:
    case IDC_MASTER_PAROL:
    case IDC_PARAMETER:
    case IDC_PARAMETER_VALUE:
    case IDC_PARAMETER_EXTRA:
    case IDC_WRITE_PARAMETER:
      OnUpdateDeviceCommand(*this, cmd);
      return true;
    default:
      return CServicePage::OnUpdateCommand(cmd);
  }
}

void CDlgRm740ManualControl::OnControlMechanism() {
  CRm740Operation* op = Device();
  if (!op || !initialised_) return;
  // 255 is sent when no name matches. The first equal name wins, so a type offered in the list
  // must not share its name with an earlier table entry.
  int type = 255;
  const std::string typeText = type_->currentText().toStdString();
  for (size_t i = 0; i < tables::EquipTypeNames.size(); ++i)
    if (tables::EquipTypeNames[i] == typeText) {
      type = static_cast<int>(i);
      break;
    }
  const auto number = static_cast<uint8_t>(ui::ParseInteger(number_->text().toStdString()) & 0xFF);
  const int command = command_->currentIndex() < 0 ? 0 : command_->currentIndex();
  const auto onTime = static_cast<float>(ui::ParseDecimal(onTime_->text().toStdString()));
  // Type in bits 0 to 7, mechanism number in bits 8 to 15, command from bit 16. Type 10, number 3
  // and command 1 give 0x0001030A. The number was cut to one byte above, so it cannot run into the
  // command.
  const uint32_t word0 = static_cast<uint32_t>(type) | (uint32_t{number} << 8) | (static_cast<uint32_t>(command) << 16);
  op->StartManualControl(word0, FloatBits(onTime));
}

void CDlgRm740ManualControl::OnControllerCommand() {
  CRm740Operation* op = Device();
  if (!op || !initialised_) return;
  uint8_t* cmd = op->reg.at(rm740::kMasterCommand);
  // The whole block is cleared first, so bytes not set below go out as zero and nothing remains of
  // an earlier command or password.
  std::memset(cmd, 0, rm740::kMasterCommandSize);
  const int index = master_->currentIndex() < 0 ? 0 : master_->currentIndex();
  // The command takes bytes 0 and 1, low byte first, and the password bytes 4 to 7.
  // StartWriteMasterCommand gets no arguments, so the block has to be complete before the call.
  cmd[0] = static_cast<uint8_t>(index);
  cmd[1] = static_cast<uint8_t>(index >> 8);
  const uint32_t parol = ParolWord(masterParol_);
  std::memcpy(cmd + 4, &parol, 4);
  op->StartWriteMasterCommand();
}

void CDlgRm740ManualControl::OnWriteParameter() {
  CRm740Operation* op = Device();
  if (!op || !initialised_) return;
  std::string text = parameter_->currentText().toStdString();
  // A chosen row is reduced to its leading number, while typed digits contain no blank and are
  // used whole. Numbers beyond the named rows can therefore be sent too.
  if (const size_t blank = text.find(' '); blank != std::string::npos) text.resize(blank);
  const auto index = static_cast<uint16_t>(ui::ParseInteger(text) - 1);
  const auto extra = static_cast<uint16_t>(ui::ParseInteger(extra_->text().toStdString()));
  const auto value = static_cast<float>(ui::ParseDecimal(value_->text().toStdString()));
  // The index counts from 0 and fills the low half of the word, the extra value the high half:
  // parameter 3 with extra value 5 gives 0x00050002.
  op->StartWriteAbstractParam(uint32_t{index} | (uint32_t{extra} << 16), FloatBits(value), 0,
                              ParolWord(parameterParol_));
}
