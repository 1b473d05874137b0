/*
 * Edits a node record and a device record through two dialogs, with the typing and checking rules
 * for their fields. Bind ties an edit to a filter that runs at every change and copies accepted
 * text into a string member, so the checks in accept mostly read members rather than widgets. The
 * IP field has no such member: a validator limits its typing and it is read when OK is pressed. A
 * failed check shows a message and leaves the dialog open. The node dialog leaves its result in
 * four strings for StoreInto, while the device dialog fills its own copy of the record.
 */
#include "sites/qt/dlg_node_edit.h"

#include "ui/qt/text1251_filter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "platform/message_box.h"
#include "platform/window.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
constexpr int kLimit = 50;

// Returns void so that accept can show the message and leave in one return statement, without
// reaching QDialog::accept.
void Info(const std::string& text) {
  platform::MessageBox(platform::MainWindow(), text, "Информация", platform::Icon::Information);
}

QDialogButtonBox* Buttons(QDialog* d) {
  auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  b->button(QDialogButtonBox::Ok)->setObjectName("IDOK");
  b->button(QDialogButtonBox::Cancel)->setObjectName("IDCANCEL");
  b->button(QDialogButtonBox::Cancel)->setText(U("Отмена"));
  // accept is virtual, so the override of the dialog passed in runs with its checks, although the
  // connection names QDialog.
  QObject::connect(b, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(b, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return b;
}

QLineEdit* Edit(const char* id) {
  auto* e = new QLineEdit;
  e->setObjectName(id);
  return e;
}

// Runs the filter on every change; the kept text goes back into the edit, and a text
// that is to be stored is handed to store.
void Bind(QLineEdit* e, FieldFilterResult (*filter)(const QString&), std::string& target) {
  // setText emits textChanged again, so a shortened text goes through the filter once more and is
  // stored by that nested call if it passes: phone text 12a34 is cut to 12, and the second pass
  // stores 12. The outer call then returns, as its own text was refused. target is captured by
  // reference and must be alive whenever the edit's text can change.
  QObject::connect(e, &QLineEdit::textChanged, e, [e, filter, &target](const QString& text) {
    const FieldFilterResult r = filter(text);
    if (r.kept != text) {
      e->setText(r.kept);
      return;
    }
    if (r.store) target = text.toStdString();
  });
}

// The order is the order of the combo box rows: the row number the user picks indexes this array
// directly, and entry 0 is the fallback for an empty or unknown type.
const char* const kTypes[] = {kConnDirect, kConnModem, kConnUdp, kConnTcp, kConnGprs};

// Characters a record's text field holds (its last byte is the terminating NUL).
constexpr int kFieldChars = static_cast<int>(kNodeFieldSize) - 1;

}  // namespace

// Splitting on dots must give exactly four parts, so 1.2.3 and 1.2.3.4.5 fail, and 1..2.3 fails on
// its empty part. Three digits at most keep v at 999 or below before the range test.
bool IsDottedIpv4(const QString& text) {
  const QStringList parts = text.split('.');
  if (parts.size() != 4) return false;
  for (const QString& p : parts) {
    if (p.isEmpty() || p.size() > 3) return false;
    int v = 0;
    for (QChar c : p) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
      v = v * 10 + (c.unicode() - '0');
    }
    if (v > 255) return false;
  }
  return true;
}

// The limit of five characters keeps v at 99999 or below, so it cannot overflow. Leading zeros
// pass: 00080 counts as 80, while 0 is refused.
bool IsIpPort(const std::string& text) {
  if (text.empty() || text.size() > 5) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return v >= 1 && v <= 65535;
}

FieldFilterResult FilterNameText(const QString& text) {
  // A character the record's code page cannot hold is refused as it is typed.
  if (ui::FirstNot1251(text) >= 0) return {ui::Drop1stNot1251(text), false};
  if (text.size() < kLimit) return {text, true};
  return {text.left(kLimit), false};
}

// Everything from the first character that is not a digit, plus, comma, W or w is cut off,
// including valid characters after it.
FieldFilterResult FilterPhoneText(const QString& text) {
  if (text.size() >= kLimit) return {text.left(kLimit), false};
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const bool ok = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
                    c == QLatin1Char(',') || c == QLatin1Char('W') || c == QLatin1Char('w');
    if (!ok) return {text.left(i), false};
  }
  return {text, true};
}

FieldFilterResult FilterNetAddressText(const QString& text) {
  int i = 0;
  uint64_t value = 0;
  while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
    // The value stops growing at 1000000, so a long pasted number cannot wrap round to something
    // below 256.
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[i].unicode() - '0'), 1000000);
    ++i;
  }
  if (i < text.size()) return {text.left(i), false};
  // The last character goes, wherever the new one was typed. Through Bind this repeats until the
  // number fits: 9999 becomes 999, then 99, which is stored.
  if (value >= 256) return {text.left(text.size() - 1), false};
  if (text.size() > kLimit) return {text.left(kLimit), false};
  return {text, true};
}

// Only digits are enforced while typing, since a half-typed number is not yet a port; the range 1
// to 65535 is left to IsIpPort in CDlgDeviceEdit::accept.
FieldFilterResult FilterPortText(const QString& text) {
  int i = 0;
  while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) ++i;
  if (i < text.size()) return {text.left(i), false};
  if (text.size() >= kLimit) return {text.left(kLimit), false};
  return {text, true};
}

// Reads the digits at the start of each part and ignores parts after the fourth: 10.300.7x gives
// 10.255.7.0.
std::string IpControlText(const QString& text) {
  const QStringList parts = text.split('.');
  std::string out;
  for (int i = 0; i < 4; ++i) {
    int v = 0;
    if (i < parts.size()) {
      const QString p = parts[i].trimmed();
      for (QChar c : p) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        // Clamping at each digit, not at the end, keeps v small however many digits the part has.
        v = std::min(v * 10 + (c.unicode() - '0'), 255);
      }
    }
    if (i) out += '.';
    out += std::to_string(v);
  }
  return out;
}

// ---- node ----

CDlgNodeEdit::CDlgNodeEdit(bool newNode, const NodeData& data, const CNodeList* list, QWidget* parent)
    : QDialog(parent), newNode_(newNode), list_(list) {
  setObjectName("107");  // its template
  setWindowTitle(U("Добавить/Редактировать"));
  name = FieldText(data.name);
  connectionType = FieldText(data.connectionType);
  phone = FieldText(data.phone);
  comment = FieldText(data.comment);

  name_ = Edit("1075");
  type_ = new QComboBox;
  type_->setObjectName("1001");
  phone_ = Edit("1076");
  comment_ = Edit("1007");
  auto* form = new QFormLayout;
  form->addRow(U("Название:"), name_);
  form->addRow(U("Тип соединения:"), type_);
  form->addRow(U("Телефон:"), phone_);
  form->addRow(U("Комментарий:"), comment_);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addWidget(Buttons(this));
  resize(420, sizeHint().height());

  for (const char* t : kTypes) type_->addItem(U(t));
  int index = type_->findText(QString::fromStdString(connectionType), Qt::MatchExactly | Qt::MatchCaseSensitive);
  // An unknown type is replaced in the member as well as in the list, because activated fires only
  // on a user's choice and setCurrentIndex below would not update connectionType.
  if (connectionType.empty() || index < 0) {
    connectionType = kConnDirect;
    index = 0;
  }
  type_->setCurrentIndex(index);
  connect(type_, &QComboBox::activated, this, [this](int i) {
    connectionType = kTypes[i];
    EnablePhone();
  });
  // The length limit is set before the texts are filled in, so a text that is too long is cut on
  // loading as well as on typing.
  for (QLineEdit* e : {name_, comment_}) e->setMaxLength(kFieldChars);
  Bind(name_, FilterNameText, name);
  Bind(comment_, FilterNameText, comment);
  Bind(phone_, FilterPhoneText, phone);
  // The edits are filled after Bind, so stored texts pass the filters too and may be written back
  // shortened. Copies are used because the handlers write to these same members.
  const std::string n = name, p = phone, c = comment;
  name_->setText(QString::fromStdString(n));
  phone_->setText(QString::fromStdString(p));
  comment_->setText(QString::fromStdString(c));
  EnablePhone();
}

// Only the widget is disabled: phone keeps its text, and StoreInto still writes it for the other
// connection types.
void CDlgNodeEdit::EnablePhone() {
  phone_->setEnabled(connectionType == kConnModem || connectionType == kConnGprs);
}

// Touches just these four fields, so the record's other data, such as its selected mark, survives
// an edit.
void CDlgNodeEdit::StoreInto(NodeData& d) const {
  SetFieldText(d.name, name);
  SetFieldText(d.connectionType, connectionType);
  SetFieldText(d.phone, phone);
  SetFieldText(d.comment, comment);
}

void CDlgNodeEdit::accept() {
  if (name.empty()) return Info("Обязательно должно быть заполнено поле 'Название'!");
  if (connectionType == kConnModem && phone.empty())
    return Info("При телефонном соединении обязательно должно быть заполнено поле 'Телефон'!");
  if (connectionType == kConnGprs && phone.empty())
    return Info("Обязательно должно быть заполнено поле 'Телефон'!");
  // An existing node is not compared, since its own record is in the list and would match its
  // unchanged name. The comparison is exact and case-sensitive.
  if (newNode_ && list_) {
    for (int i = 0; i < list_->GetSize(); ++i)
      if (FieldText(list_->GetAt(i)->data.name) == name)
        return Info("Узел учета с именем " + name + " уже существует в базе данных! Измените имя!");
  }
  QDialog::accept();
}

// ---- device ----

CDlgDeviceEdit::CDlgDeviceEdit(const NodeDeviceData& data, int kind, QWidget* parent)
    : QDialog(parent), device(data), kind_(kind) {
  setObjectName("108");  // its template
  setWindowTitle(U("Создать/Редактировать"));
  name_ = FieldText(data.name);
  netAddress_ = FieldText(data.netAddress);
  port_ = FieldText(data.port);
  comment_ = FieldText(data.comment);

  protocol_ = new QComboBox;
  protocol_->setObjectName("1000");
  protocol_->addItems({U(kProtoRtu), U(kProtoAscii)});
  nameEdit_ = Edit("1101");
  ip_ = Edit("1042");
  // The pattern must let unfinished input such as 192.16 through, and it also lets 999 through;
  // IsDottedIpv4 makes the full check on OK.
  ip_->setValidator(new QRegularExpressionValidator(
      QRegularExpression("^\\d{0,3}(\\.\\d{0,3}){0,3}$"), ip_));
  portEdit_ = Edit("1043");
  netEdit_ = Edit("1078");
  commentEdit_ = Edit("1007");
  auto* form = new QFormLayout;
  form->addRow(U("Название:"), nameEdit_);
  form->addRow(U("Сетевой номер:"), netEdit_);
  form->addRow(U("IP адрес:"), ip_);
  form->addRow(U("Порт:"), portEdit_);
  form->addRow(U("Примечание:"), commentEdit_);
  auto* top = new QVBoxLayout(this);
  top->addWidget(protocol_);
  protocol_->hide();  // the protocol stays as stored
  top->addLayout(form);
  top->addWidget(Buttons(this));
  resize(420, sizeHint().height());

  // Any protocol other than kProtoAscii, an empty one included, becomes kProtoRtu in the result.
  // The hidden combo box only mirrors this choice.
  const std::string proto = FieldText(data.protocol);
  if (proto == kProtoAscii) {
    protocol_->setCurrentIndex(1);
  } else {
    protocol_->setCurrentIndex(0);
    SetFieldText(device.protocol, kProtoRtu);
  }
  for (QLineEdit* e : {nameEdit_, commentEdit_}) e->setMaxLength(kFieldChars);
  Bind(nameEdit_, FilterNameText, name_);
  Bind(commentEdit_, FilterNameText, comment_);
  Bind(netEdit_, FilterNetAddressText, netAddress_);
  Bind(portEdit_, FilterPortText, port_);
  const std::string n = name_, a = netAddress_, c = comment_, p = port_;
  nameEdit_->setText(QString::fromStdString(n));
  netEdit_->setText(QString::fromStdString(a));
  commentEdit_->setText(QString::fromStdString(c));
  portEdit_->setText(QString::fromStdString(p));
  const std::string ip = FieldText(data.ipAddress);
  ip_->setText(ip.empty() ? QString() : QString::fromStdString(IpControlText(QString::fromStdString(ip))));
  portEdit_->setEnabled(kind_ == 1 || kind_ == 2);
  ip_->setEnabled(kind_ == 1);
}

// Kind 0 needs only a name and a network number. Kinds 1 and 2 also need a valid port, kind 1 an
// IP address, and kind 2 a comment, which then carries the client identifier.
void CDlgDeviceEdit::accept() {
  if (name_.empty()) return Info("Обязательно должно быть заполнено поле 'Название'!");
  if (netAddress_.empty()) return Info("Обязательно должно быть заполнено поле 'Сетевой номер'!");
  port_ = portEdit_->text().toStdString();
  if (kind_ != 0) {
    // Refused before anything is stored.
    if (port_.empty()) return Info("Обязательно должно быть заполнено поле 'ТСР порт'!");
    if (!IsIpPort(port_)) return Info("Недопустимый номер порта " + port_ + ": допустимы числа от 1 до 65535!");
    if (kind_ == 1) {
      const QString ipText = ip_->text().trimmed();
      if (ipText.isEmpty()) return Info("Обязательно должно быть заполнено поле 'IP адрес'!");
      if (!IsDottedIpv4(ipText))
        return Info("Недопустимый IP адрес " + ipText.toStdString() +
                    ": введите четыре числа от 0 до 255 через точку (например, 192.168.0.10)!");
    }
    if (kind_ == 2 && comment_.empty())
      return Info("В поле 'Примечание' необходимо ввести идентификатор клиента, запрограммированный в GPRS модем!");
  }
  SetFieldText(device.name, name_);
  SetFieldText(device.netAddress, netAddress_);
  SetFieldText(device.comment, comment_);
  SetFieldText(device.port, port_);
  SetFieldText(device.ipAddress, IpControlText(ip_->text()));
  QDialog::accept();
}
