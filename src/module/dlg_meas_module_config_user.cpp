/*
 * Edits the serial settings held in the operation's com_settings, which the page and the
 * operation's worker share. Address, speed, protocol and time-out are stored there as soon as the
 * user changes them, whereas data and stop bits stay in their combos until OnWriteSettings packs
 * them into the format byte. After a read, UM_KADM_COM_SETTINGS_READ makes UpdateControls fill the
 * controls from the copy. No lock guards the copy here; the page relies on WorkerExists to keep
 * its controls and commands off while a worker lives. The filling_ flag keeps the page's own fills
 * from being taken for user input.
 */
#include "module/dlg_meas_module_config_user.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "config/page_commands.h"
#include "device/kadm_operation.h"
#include "platform/message_box.h"
#include "common/messages.h"
#include "ui/numeric_filters.h"
#include "ui/qt/numeric_edit.h"
#include "ui/qt/page_toolbar.h"
#include "ui/report_utils.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Bytes of the serial settings copy.
constexpr int kTimeoutLo = 0, kTimeoutHi = 1, kFormat = 2, kAddress = 3, kBaud = 4, kProtocol = 5;
constexpr int kMaxAddress = 247;
constexpr int kBaudCodes = 10;
// The two low bits of the format byte hold the data bits code and bit 2 the stop bits. 8 data bits
// with 2 stop bits give 3 | 4 = 7, and 7 data bits with 1 stop bit give 2.
constexpr uint8_t kFormat7Bits = 2, kFormat8Bits = 3, kFormat2StopBits = 0x04;

// The speed byte is the position in this table plus one: 9600 at index 3 is code 4, 115200 at
// index 9 is code 10. Reordering the entries would change the codes sent.
const char* const kBaudRates[kBaudCodes] = {"1200",  "2400",  "4800",  "9600",  "14400",
                                            "19200", "28800", "38400", "57600", "115200"};
// The index is stored unchanged as the protocol byte, so the order is part of the data format.
const char* const kProtocols[] = {"Modbus FREE", "Modbus ASCII", "Modbus RTU", "Modbus PPP"};

// Low byte first: a time-out of 1000 is 0x03E8, stored as 0xE8 then 0x03.
uint16_t Timeout(const uint8_t* c) { return static_cast<uint16_t>(c[kTimeoutLo] | (c[kTimeoutHi] << 8)); }
void SetTimeout(uint8_t* c, int v) {
  c[kTimeoutLo] = static_cast<uint8_t>(v);
  c[kTimeoutHi] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

CDlgMeasModuleConfigUser::CDlgMeasModuleConfigUser()
    : CDlgParentWithMyProperty(IDD_MEAS_MODULE_CONFIG, kMeasModuleConfigTemplateSize) {}

CDlgMeasModuleConfigUser::~CDlgMeasModuleConfigUser() = default;

const PageClass* CDlgMeasModuleConfigUser::RuntimeClass() {
  return PageClassOf<CDlgMeasModuleConfigUser>("CDlgMeasModuleConfigUser");
}

// The cast gives null both for an unset device and for a device of another type, so callers test
// the result.
CKadmOperation* CDlgMeasModuleConfigUser::Operation() const {
  return dynamic_cast<CKadmOperation*>(pageProperty.device);
}

void CDlgMeasModuleConfigUser::BuildControls() {
  auto place = [this](QWidget* w, int id, QRect r) {
    if (id) w->setObjectName(QString::number(id));
    w->setParent(this);
    w->setGeometry(r);
    return w;
  };
  auto label = [&](const char* text, int y) {
    auto* l = new QLabel(U(text));
    l->setTextFormat(Qt::PlainText);
    place(l, 0, QRect(17, y, 170, 20));
  };
  auto button = [&](const char* text, int id, QRect r) {
    auto* b = new QPushButton(U(text));
    place(b, id, r);
    // In a dialog, Enter pressed in an edit could otherwise trigger one of the buttons, such as
    // the one that writes to the module.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setProperty(kCommandIdProperty, id);
    return b;
  };
  place(new QGroupBox(U("Параметры обмена по последовательному порту:")), IDC_COM_GROUP, QRect(7, 4, 406, 210));
  label("Сетевой адрес:", 28);
  address_ = new QLineEdit;
  place(address_, IDC_COM_ADDRESS, QRect(190, 26, 120, 24));
  label("Скорость обмена:", 58);
  baud_ = new QComboBox;
  place(baud_, IDC_COM_BAUD, QRect(190, 56, 120, 24));
  label("Протокол:", 88);
  protocol_ = new QComboBox;
  place(protocol_, IDC_COM_PROTOCOL, QRect(190, 86, 120, 24));
  label("Тайм-аут приёма (мс):", 118);
  timeout_ = new QLineEdit;
  place(timeout_, IDC_COM_TIMEOUT, QRect(190, 116, 120, 24));
  label("Бит данных:", 148);
  dataBits_ = new QComboBox;
  place(dataBits_, IDC_COM_DATA_BITS, QRect(190, 146, 120, 24));
  label("Стоп бит:", 178);
  stopBits_ = new QComboBox;
  place(stopBits_, IDC_COM_STOP_BITS, QRect(190, 176, 120, 24));
  QPushButton* read = button("Прочитать", IDC_COM_READ, QRect(7, 222, 120, 26));
  QPushButton* write = button("Записать", IDC_COM_WRITE, QRect(133, 222, 120, 26));
  QPushButton* defaults = button("Показать умолчания", IDC_COM_DEFAULTS, QRect(259, 222, 154, 26));

  // textChanged also fires when the code sets a text, which is why the handlers look at filling_.
  // activated fires only for a user's choice. The data and stop bits combos have no handler, as
  // they are read at writing time.
  connect(address_, &QLineEdit::textChanged, this, [this] { OnAddressChanged(); });
  connect(timeout_, &QLineEdit::textChanged, this, [this] { OnTimeoutChanged(); });
  connect(baud_, &QComboBox::activated, this, [this](int) { OnBaudChanged(); });
  connect(protocol_, &QComboBox::activated, this, [this](int) { OnProtocolChanged(); });
  connect(read, &QPushButton::clicked, this, [this] { OnReadSettings(); });
  connect(write, &QPushButton::clicked, this, [this] { OnWriteSettings(); });
  connect(defaults, &QPushButton::clicked, this, [this] { OnShowDefaults(); });
}

bool CDlgMeasModuleConfigUser::OnInitDialog() {
  BuildControls();
  toolbar_ = CreatePageToolBar(*this);
  CDlgParentWithMyProperty::OnInitDialog();
  Anchors() = ui::AnchorLayout();
  Anchors().Add(IDC_COM_GROUP, {ui::START_KEEP, ANCHOR_WINDOW_EDGE}, {ui::START_KEEP, ANCHOR_KEEP_SIZE});
  LayoutControls(1);
  LayoutControls(0);
  // Without an owner the page stays laid out but its combos remain empty.
  if (!pageProperty.owner) return true;

  filling_ = true;
  for (const char* b : kBaudRates) baud_->addItem(U(b));
  for (const char* p : kProtocols) protocol_->addItem(U(p));
  dataBits_->addItems({"7", "8"});
  stopBits_->addItems({"1", "2"});
  filling_ = false;
  CKadmOperation* op = Operation();
  if (!op) return true;
  // There is no separate flag for a finished read: one non-zero byte in the copy is enough to
  // count as settings already read.
  bool read = false;
  for (uint8_t b : op->com_settings) read = read || b != 0;
  if (read) {
    // Settings read before the page opened (the connect reads them) are shown as read.
    UpdateControls();
    return true;
  }
  filling_ = true;
  address_->setText(QString::number(op->com_settings[kAddress]));
  timeout_->setText(QString::number(Timeout(op->com_settings)));
  baud_->setCurrentIndex(kBaudCodes - 1);
  protocol_->setCurrentIndex(2);
  dataBits_->setCurrentIndex(1);
  stopBits_->setCurrentIndex(1);
  filling_ = false;
  return true;
}

void CDlgMeasModuleConfigUser::UpdateControls() {
  CKadmOperation* op = Operation();
  // The second test covers a settings message that arrives before BuildControls has made the
  // controls.
  if (!op || !baud_) return;
  uint8_t* c = op->com_settings;
  filling_ = true;
  address_->setText(QString::number(c[kAddress]));
  timeout_->setText(QString::number(Timeout(c)));
  // Codes 1 to 10 map to indexes 0 to 9, so code 8 shows 38400. A code outside the table selects
  // -1, which leaves the combo blank instead of showing a wrong speed.
  baud_->setCurrentIndex(c[kBaud] >= 1 && c[kBaud] <= kBaudCodes ? c[kBaud] - 1 : -1);
  // An unknown protocol is corrected in the copy itself and not just on screen, so a later write
  // sends what the combo shows.
  if (c[kProtocol] > 3) c[kProtocol] = kComProtocolAscii;
  protocol_->setCurrentIndex(c[kProtocol]);
  // A format byte of 7 gives data code 3, shown as 8 bits, and has bit 2 set, shown as 2 stop
  // bits. Data codes 0 and 1 leave the combo blank, and OnWriteSettings treats a blank as 8 bits.
  const int dataCode = c[kFormat] & 0x03;
  dataBits_->setCurrentIndex(dataCode == kFormat7Bits ? 0 : dataCode == kFormat8Bits ? 1 : -1);
  stopBits_->setCurrentIndex((c[kFormat] & kFormat2StopBits) ? 1 : 0);
  filling_ = false;
  // The protocol just loaded decides whether the time-out can be edited, so the enabled states are
  // worked out again.
  UpdateCommandStates();
}

intptr_t CDlgMeasModuleConfigUser::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == UM_KADM_COM_SETTINGS_READ) {
    UpdateControls();
    return 0;
  }
  if (msg == WM_KICKIDLE) {
    ::OnKickIdle(*this);
    return 0;
  }
  return CDlgParentWithMyProperty::OnMessage(msg, wParam, lParam);
}

bool CDlgMeasModuleConfigUser::WorkerExists() const {
  const CModbusManager* link = OwnerLink(*this);
  // A missing link counts as no worker.
  return link && link->WorkerAlive();
}

bool CDlgMeasModuleConfigUser::OnUpdateCommand(CmdUI& cmd) {
  switch (cmd.id) {
    case ID_DISCONNECT: OnUpdateDisconnect(*this, cmd, kConnectedKadm); return true;
    case ID_STOP_PROCESS: OnUpdateStopProcess(*this, cmd); return true;
    case IDC_COM_READ:
    case IDC_COM_WRITE:
      OnUpdateDeviceCommand(*this, cmd, kConnectedKadm);
      // The worker reads the copy while it writes and replaces it while it reads.
      cmd.enabled = cmd.enabled && !WorkerExists();
      return true;
    // Showing defaults only fills the copy and the controls, so it needs no connection, just a
    // copy that no worker is using.
    case IDC_COM_DEFAULTS: cmd.enabled = !WorkerExists(); return true;
    default: return false;
  }
}

bool CDlgMeasModuleConfigUser::OnCommand(int commandId) {
  switch (commandId) {
    case ID_DISCONNECT: OnDisconnect(*this); return true;
    case ID_STOP_PROCESS: OnStopProcess(*this); return true;
    default: return false;
  }
}

void CDlgMeasModuleConfigUser::UpdateCommandStates() {
  CDlgParentWithMyProperty::UpdateCommandStates();
  // An update that comes before the controls exist must not touch their null pointers.
  if (!address_ || !OwnerLink(*this)) return;
  const bool idle = !WorkerExists();
  for (QWidget* w : std::initializer_list<QWidget*>{address_, baud_, protocol_, dataBits_, stopBits_})
    w->setEnabled(idle);
  const CKadmOperation* op = Operation();
  // ASCII has no receive time-out, so its edit stays off even when no worker runs.
  timeout_->setEnabled(idle && !(op && op->com_settings[kProtocol] == kComProtocolAscii));
}

void CDlgMeasModuleConfigUser::OnAddressChanged() {
  CKadmOperation* op = Operation();
  if (filling_ || !op) return;
  // FilterIntEdit may change the text, which runs this handler again from within. Comparing with
  // the saved text tells the outer call that the inner one has already stored the value.
  const QString before = address_->text();
  int value = 0;
  FilterIntEdit(address_, &value, 10, ui::kDigits, 3);
  // A removal raised the change that has dealt with the new text.
  if (address_->text() != before) return;
  if (value > kMaxAddress) {
    // Typing 248 cuts the field back to 24. That setText raises the handler again, which stores
    // 24, so this call returns without storing.
    address_->setText(before.left(2));
    return;
  }
  // At most 247 gets here, so the value fits its byte.
  op->com_settings[kAddress] = static_cast<uint8_t>(value);
}

void CDlgMeasModuleConfigUser::OnTimeoutChanged() {
  CKadmOperation* op = Operation();
  if (filling_ || !op) return;
  const QString before = timeout_->text();
  int value = 0;
  FilterIntEdit(timeout_, &value, 10, ui::kDigits, 4);
  if (timeout_->text() != before) return;
  SetTimeout(op->com_settings, value);
}

void CDlgMeasModuleConfigUser::OnBaudChanged() {
  CKadmOperation* op = Operation();
  if (filling_ || !op) return;
  const int index = baud_->currentIndex();
  // No selection (-1) falls back to the last speed, code 10.
  op->com_settings[kBaud] = static_cast<uint8_t>(index < 0 ? kBaudCodes : index + 1);
}

void CDlgMeasModuleConfigUser::OnProtocolChanged() {
  CKadmOperation* op = Operation();
  const int index = protocol_->currentIndex();
  if (filling_ || !op || index < 0) return;
  // The protocol is stored before the time-out text changes. ASCII sets the time-out to 0; a
  // choice of another protocol resets it to 2, replacing a value the user had entered.
  op->com_settings[kProtocol] = static_cast<uint8_t>(index);
  // The edit's own change stores the time-out.
  timeout_->setText(index == kComProtocolAscii ? "0" : "2");
  // Switched at once, without waiting for the next UpdateCommandStates.
  timeout_->setEnabled(index != kComProtocolAscii);
}

void CDlgMeasModuleConfigUser::OnReadSettings() {
  CKadmOperation* op = Operation();
  CmdUI cmd{IDC_COM_READ};
  // Asks the same rule that greys the button, so a read does not start while a worker is still
  // using the copy.
  OnUpdateCommand(cmd);
  if (op && cmd.enabled) op->StartReadComSettings();
}

// The checks run from cheap to costly: command state, address range, then the user's confirmation.
// The copy's format byte changes only once all of them have passed.
void CDlgMeasModuleConfigUser::OnWriteSettings() {
  CKadmOperation* op = Operation();
  CmdUI cmd{IDC_COM_WRITE};
  OnUpdateCommand(cmd);
  if (!op || !cmd.enabled) return;
  // An address of 0 (or an empty field) would leave the module answering to nobody.
  const int address = op->com_settings[kAddress];
  if (address < 1 || address > kMaxAddress) {
    op->ReportRefused();
    platform::MessageBox(this, "Сетевой адрес должен быть в пределах от 1 до 247!", "Информация",
                         platform::Icon::Information);
    return;
  }
  // The page may be destroyed while the confirmation is open. The guarded pointer is then null,
  // and the method leaves without touching its members.
  QPointer<CDlgMeasModuleConfigUser> self(this);
  if (!ConfirmOperation() || !self) return;
  // The connection or the worker may have changed while the user was deciding, so the state is
  // tested a second time.
  OnUpdateCommand(cmd);
  if (!cmd.enabled) return;
  // The byte is built anew from the two combos, so other bits of a format read earlier are not
  // carried over.
  uint8_t format = dataBits_->currentText() == "7" ? kFormat7Bits : kFormat8Bits;
  if (stopBits_->currentText() == "2") format |= kFormat2StopBits;
  op->com_settings[kFormat] = format;
  op->StartWriteComSettings();
}

// Sets address 1, 115200, Modbus RTU, a time-out of 2, 8 data bits and 2 stop bits. Nothing is
// sent; the user still has to write the settings.
void CDlgMeasModuleConfigUser::OnShowDefaults() {
  CKadmOperation* op = Operation();
  if (!op || WorkerExists()) return;
  uint8_t* c = op->com_settings;
  c[kAddress] = 1;
  c[kBaud] = kBaudCodes;
  SetTimeout(c, 2);
  c[kProtocol] = 2;
  // The copy has been filled directly above, so the handlers are told to ignore these texts.
  filling_ = true;
  address_->setText("1");
  baud_->setCurrentIndex(kBaudCodes - 1);
  timeout_->setText("2");
  protocol_->setCurrentIndex(2);
  dataBits_->setCurrentIndex(1);
  stopBits_->setCurrentIndex(1);
  filling_ = false;
  // The edit may still be off from an ASCII selection, and filling the combo by code does not run
  // OnProtocolChanged.
  timeout_->setEnabled(true);
}
