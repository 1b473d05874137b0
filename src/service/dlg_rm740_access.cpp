/*
 * Lets the user read the coded password of an access level, change a level's password and send a
 * command to the controller. Each button handler checks its input, puts any data to send into the
 * operation's register image and then starts the matching operation. Results come back separately:
 * a refresh message makes OnRefresh show the coded bytes, and OnParolWritten moves the new
 * password into the current field. Combo box indexes are used directly as level numbers and
 * command codes, so the order of their items matters.
 */
#include "service/dlg_rm740_access.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <cstring>

#include "config/page_commands.h"
#include "device/register_map.h"
#include "device/rm740_operation.h"
#include "platform/message_box.h"
#include "platform/text1251.h"
#include "common/messages.h"
#include "ui/numeric_filters.h"
#include "ui/qt/numeric_edit.h"
#include "ui/string_tables.h"

namespace {

QString U(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

constexpr char kParolChars[] = "0123456789/";

void Info(platform::Window* page, const char* text) {
  platform::MessageBox(page, text, "Информация", platform::Icon::Information);
}

// The first four characters of an edit in code page 1251, zero-padded.
std::array<uint8_t, 4> FourChars(const QLineEdit* edit) {
  std::array<uint8_t, 4> out{};
  const std::string cp = text1251::FromUtf8(edit->text().toStdString());
  // Text shorter than four characters leaves the remaining bytes zero: "12" gives 31 32 00 00 in
  // hex. Longer text is cut.
  for (size_t i = 0; i < out.size() && i < cp.size(); ++i) out[i] = static_cast<uint8_t>(cp[i]);
  return out;
}

}  // namespace

CDlgRM740Access::CDlgRM740Access() : CServicePage(IDD_RM740_ACCESS, QSize(570, 250)) {}

const PageClass* CDlgRM740Access::RuntimeClass() { return PageClassOf<CDlgRM740Access>("CDlgRM740Access"); }

void CDlgRM740Access::BuildControls() {
  Label("Уровень доступа:", QRect(10, 12, 180, 20));
  level_ = Place(new QComboBox, IDC_ACCESS_LEVEL, QRect(190, 10, 180, 24), IDC_ACCESS_LEVEL);
  Label("Закодированный пароль:", QRect(10, 44, 180, 20));
  coded_ = Place(new QLineEdit, IDC_CODED_PAROL, QRect(190, 42, 120, 22));
  coded_->setReadOnly(true);
  auto* read = Place(new QPushButton(U("Прочитать зашифрованный пароль")), IDC_READ_PAROL, QRect(10, 72, 300, 26),
                     IDC_READ_PAROL);
  Label("Пароль:", QRect(10, 110, 180, 20));
  parol_ = Place(new QLineEdit, IDC_PAROL, QRect(190, 108, 120, 22), IDC_PAROL);
  Label("Новый пароль:", QRect(10, 138, 180, 20));
  newParol_ = Place(new QLineEdit, IDC_NEW_PAROL, QRect(190, 136, 120, 22), IDC_NEW_PAROL);
  auto* change = Place(new QPushButton(U("Сменить пароль")), IDC_CHANGE_PAROL, QRect(10, 166, 300, 26),
                       IDC_CHANGE_PAROL);
  auto* group = Place(new QGroupBox(U("Команды управления контроллером:")), 0, QRect(320, 100, 250, 100));
  command_ = Place(new QComboBox, IDC_CONTROLLER_COMMAND, QRect(330, 126, 160, 24));
  auto* execute = Place(new QPushButton(U("Выполнить")), IDC_EXECUTE_COMMAND, QRect(330, 160, 160, 26),
                        IDC_EXECUTE_COMMAND);
  // The group box covers the same area as the command list and its button, so it goes to the
  // bottom of the stacking order where it cannot hide them.
  group->lower();

  for (QLineEdit* e : {parol_, newParol_})
    connect(e, &QLineEdit::textChanged, this, [e] {
      int value = 0;
      // The parsed number is discarded, since the password is used as text. The count passed, 11,
      // is taken from kParolChars itself and follows any change to that set.
      FilterIntEdit(e, &value, static_cast<int>(std::strlen(kParolChars)), kParolChars, 4);
    });
  connect(read, &QPushButton::clicked, this, [this] { OnButtonReadParol(); });
  connect(change, &QPushButton::clicked, this, [this] { OnButtonChangeParol(); });
  connect(execute, &QPushButton::clicked, this, [this] { OnButtonExecute(); });
}

bool CDlgRM740Access::OnInitDialog() {
  // Must come first: the combo boxes filled below are created here, and the handlers use the
  // control pointers once initialised_ is set.
  BuildControls();
  InitPage();
  initialised_ = 1;
  pageProperty.page = this;
  for (std::string_view name : AccessLevelNames) level_->addItem(U(name));
  // No level is preselected, so the user has to choose one; the read and change handlers refuse a
  // negative index.
  level_->setCurrentIndex(-1);
  for (std::string_view name : tables::ControllerCommandNames) command_->addItem(U(name));
  command_->setCurrentIndex(0);
  update();
  return true;
}

bool CDlgRM740Access::OnUpdateCommand(CmdUI& cmd) {
  switch (cmd.id) {
    case IDC_PAROL:
    case IDC_NEW_PAROL:
    case IDC_ACCESS_LEVEL:
    case IDC_READ_PAROL:
    case IDC_CHANGE_PAROL:
    case IDC_EXECUTE_COMMAND:
      OnUpdateDeviceCommand(*this, cmd);
      return true;
    default:
      return CServicePage::OnUpdateCommand(cmd);
  }
}

intptr_t CDlgRM740Access::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case UM_REFRESH_PAGE: return OnRefresh();
    // Nothing shown here is refilled for this message; the coded password comes from the
    // operation's registers and is updated by UM_REFRESH_PAGE.
    case UM_IMAGE_REPLACED: return 0;
    default: return CServicePage::OnMessage(msg, wParam, lParam);
  }
}

void CDlgRM740Access::OnButtonReadParol() {
  CRm740Operation* op = Device();
  if (!op || !initialised_) return;
  const int level = level_->currentIndex();
  if (level < 0) {
    op->ReportRefused();
    Info(this, "Не выбран уровень доступа!");
    return;
  }
  // Only starts the read. The bytes are displayed later by OnRefresh.
  op->StartReadPassword(level);
}

void CDlgRM740Access::OnButtonChangeParol() {
  CRm740Operation* op = Device();
  if (!op || !initialised_) return;
  const int level = level_->currentIndex();
  if (level < 0) {
    op->ReportRefused();
    Info(this, "Не выбран уровень доступа!");
    return;
  }
  // One table entry per level: bytes 0 to 3 take the current password and bytes 4 to 7 the new
  // one. The level must already be known to be non-negative, as it is converted to size_t for the
  // offset.
  uint8_t* entry = op->reg.at(rm740::kParolTable + rm740::kParolSize * static_cast<size_t>(level));
  if (text1251::Length(parol_->text().toStdString()) < 4) {
    op->ReportRefused();
    Info(this, "Должны быть введены все символы пароля!");
    return;
  }
  const auto current = FourChars(parol_);
  std::memcpy(entry, current.data(), 4);
  if (text1251::Length(newParol_->text().toStdString()) < 4) {
    op->ReportRefused();
    Info(this, "Должны быть введены все символы нового пароля!");
    return;
  }
  const auto next = FourChars(newParol_);
  std::memcpy(entry + 4, next.data(), 4);
  bool allZero = true;
  // Compares with the character '0' (hex 30), not with a zero byte: "0000" is refused, while
  // "0001" and "////" pass.
  for (uint8_t c : next) allZero = allZero && c == '0';
  if (allZero) {
    op->ReportRefused();
    Info(this, "Ввод нового пароля, состоящего только из символов '0', запрещен!");
    return;
  }
  op->StartWritePassword(level);
}

void CDlgRM740Access::OnButtonExecute() {
  CRm740Operation* op = Device();
  if (!op || !initialised_) return;
  uint8_t* cmd = op->reg.at(rm740::kMasterCommand);
  // Clears the whole command block first, so the bytes after the two-byte code are sent as zero
  // and not as leftovers.
  std::memset(cmd, 0, rm740::kMasterCommandSize);
  const int index = command_->currentIndex();
  const uint16_t code = static_cast<uint16_t>(index < 0 ? 0 : index);
  // The code is stored low byte first: index 1 becomes 01 00. With nothing selected the code is 0.
  cmd[0] = static_cast<uint8_t>(code);
  cmd[1] = static_cast<uint8_t>(code >> 8);
  op->StartWriteMasterCommand();
}

intptr_t CDlgRM740Access::OnRefresh() {
  CRm740Operation* op = Device();
  if (!op || !initialised_) return 0;
  // The level comes from the operation, not from the combo box, because the user may have selected
  // another level since the read began.
  const int level = op->access_level;
  // Keeps the table offset within the known levels; for a level outside them the field keeps its
  // previous text.
  if (level >= 0 && level < static_cast<int>(rm740::kParolLevels)) {
    const uint8_t* entry = op->reg.at(rm740::kParolTable + rm740::kParolSize * static_cast<size_t>(level));
    std::string text;
    for (int i = 0; i < 4; ++i) {
      char hex[8];
      // Two hex digits and a space for each byte, so 0A 31 32 33 is shown in that form. Each piece
      // needs four bytes with its terminator and fits in hex.
      std::snprintf(hex, sizeof hex, "%.2X ", static_cast<unsigned>(entry[i]));
      text += hex;
    }
    coded_->setText(QString::fromLatin1(text.c_str()));
  }
  for (CMyProperty* child : childPages)
    if (child) child->SendMessage(UM_REFRESH_PAGE, 0, 0);
  return 0;
}

int CDlgRM740Access::OnParolWritten() {
  if (!initialised_) return 1;
  // The copy has to precede clear(), which would otherwise empty both fields.
  parol_->setText(newParol_->text());
  newParol_->clear();
  return 1;
}
