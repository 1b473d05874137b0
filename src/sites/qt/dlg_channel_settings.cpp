/*
 * Builds the channel settings dialog and moves values between its controls and the settings
 * member. The constructor creates the controls, connects the handlers and then calls OnInitDialog
 * to show the initial values. Choices in boxes and buttons reach settings at once, while the text
 * edits are read only in accept, after their ranges are checked. After a cancel, settings may
 * therefore already hold some of the user's choices, so a caller should use it only when the
 * dialog was accepted.
 */
#include "sites/qt/dlg_channel_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/message_box.h"
#include "platform/window.h"
#include "sites/node_base.h"
#include "sites/qt/edit_filters.h"

namespace {

// The position here is also the position in the combo box: the handler and OnInitDialog both rely
// on it. A rate added or removed also changes the loop bound of 8 in OnInitDialog.
constexpr int kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

QString U(const char* s) { return QString::fromUtf8(s); }

// Text that is no number gives 0, so a range check has to come first where that matters.
int NumberOf(const QLineEdit* e) { return ParseNodeNumber(e->text().toStdString()); }

}  // namespace

CDlgChannelSettings::CDlgChannelSettings(const ChannelSettings& initial, QWidget* parent)
    : QDialog(parent), settings(initial) {
  setObjectName("109");  // its template
  setWindowTitle(U("Настройки канала связи"));
  auto* grid = new QGridLayout;
  int row = 0;
  // Sets the control's number as its object name, by which it can be found.
  auto named = [](QWidget* w, const char* id) {
    w->setObjectName(id);
    return w;
  };

  com_ = new QComboBox;
  named(com_, "1004");
  for (int i = 1; i <= 8; ++i) com_->addItem(QString("COM%1").arg(i));
  grid->addWidget(new QLabel(U("Порт:")), row, 0);
  grid->addWidget(com_, row++, 1);

  baud_ = new QComboBox;
  named(baud_, "1124");
  for (int b : kBaudRates) baud_->addItem(QString::number(b));
  grid->addWidget(new QLabel(U("Скорость:")), row, 0);
  grid->addWidget(baud_, row++, 1);

  dataBits_ = new QComboBox;
  named(dataBits_, "1282");
  dataBits_->addItems({"7", "8"});
  grid->addWidget(new QLabel(U("Биты данных:")), row, 0);
  grid->addWidget(dataBits_, row++, 1);

  parity_ = new QComboBox;
  named(parity_, "1283");
  // The order carries meaning: the chosen position is stored as the parity, so "чет." is stored as
  // 2.
  parity_->addItems({U("нет"), U("неч."), U("чет."), U("маркер"), U("пробел")});
  grid->addWidget(new QLabel(U("Четность:")), row, 0);
  grid->addWidget(parity_, row++, 1);

  stopBits_ = new QComboBox;
  named(stopBits_, "1284");
  // The position is stored, not the caption: 0 stands for 1 stop bit, 1 for 1.5 and 2 for 2.
  stopBits_->addItems({"1", "1.5", "2"});
  grid->addWidget(new QLabel(U("Стоповые биты:")), row, 0);
  grid->addWidget(stopBits_, row++, 1);

  auto* dialGroup = new QGroupBox(U("Режим набора номера:"));
  tone_ = new QRadioButton(U("Тональный"));
  named(tone_, "1001");
  pulse_ = new QRadioButton(U("Импульсный"));
  named(pulse_, "1002");
  auto* dialBox = new QHBoxLayout(dialGroup);
  dialBox->addWidget(tone_);
  dialBox->addWidget(pulse_);
  grid->addWidget(dialGroup, row++, 0, 1, 2);

  init_ = new QLineEdit;
  named(init_, "1000");
  auto* restore = new QPushButton(U("Восстановить строку по умолчанию"));
  named(restore, "1003");
  // Without this, Enter pressed in an edit could press this button instead of OK, since push
  // buttons in a dialog are auto-default.
  restore->setAutoDefault(false);
  grid->addWidget(new QLabel(U("Строка инициализации модема:")), row, 0);
  grid->addWidget(init_, row++, 1);
  grid->addWidget(restore, row++, 1);

  connectTimeout_ = new QLineEdit;
  named(connectTimeout_, "1013");
  grid->addWidget(new QLabel(U("Тайм-аут соединения модема (сек):")), row, 0);
  grid->addWidget(connectTimeout_, row++, 1);
  tries_ = new QLineEdit;
  named(tries_, "1030");
  grid->addWidget(new QLabel(U("Число попыток запросов")), row, 0);
  grid->addWidget(tries_, row++, 1);
  pause_ = new QLineEdit;
  named(pause_, "1023");
  grid->addWidget(new QLabel(U("Длит-ть между повторами запросов (сек)")), row, 0);
  grid->addWidget(pause_, row++, 1);

  auto* hwGroup = new QGroupBox(U("Аппаратный тайм-аут на чтение (мс):"));
  useCalc_ = new QCheckBox(U("Использовать расчетный"));
  named(useCalc_, "1041");
  hwTimeout_ = new QLineEdit;
  named(hwTimeout_, "1040");
  auto* hwBox = new QHBoxLayout(hwGroup);
  hwBox->addWidget(useCalc_);
  hwBox->addWidget(hwTimeout_);
  grid->addWidget(hwGroup, row++, 0, 1, 2);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("IDOK");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("IDCANCEL");
  buttons->button(QDialogButtonBox::Cancel)->setText(U("Отмена"));
  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addWidget(buttons);
  // accept is virtual, so OK runs the checks of this class's own accept although QDialog's is
  // named here.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // Handlers of the user's choices.
  connect(com_, &QComboBox::activated, this, [this](int i) { settings.commNum = i + 1; });
  // activated fires only on a user's choice, not on setCurrentIndex. That is why a stored rate
  // missing from the list, say 14400, survives while the box shows another one.
  connect(baud_, &QComboBox::activated, this, [this](int i) { settings.baudRate = kBaudRates[i]; });
  connect(tone_, &QRadioButton::clicked, this, [this] { settings.dialMode = 1; });
  connect(pulse_, &QRadioButton::clicked, this, [this] { settings.dialMode = 0; });
  connect(restore, &QPushButton::clicked, this, [this] { init_->setText(kDefaultInitString); });
  // clicked is not sent by setChecked either, so OnInitDialog sets the enabled state of the edit
  // itself.
  connect(useCalc_, &QCheckBox::clicked, this, [this](bool on) {
    settings.useCalcHwTout = on ? 1 : 0;
    hwTimeout_->setEnabled(!on);
  });
  connect(dataBits_, &QComboBox::activated, this, [this](int i) { settings.byteSize = i == 0 ? 7 : 8; });
  connect(parity_, &QComboBox::activated, this, [this](int i) { settings.parity = i; });
  connect(stopBits_, &QComboBox::activated, this, [this](int i) { settings.stopBits = i; });
  // Attached before OnInitDialog fills the edits, so the filter is already in place when the first
  // text is set.
  for (QLineEdit* e : {connectTimeout_, tries_, pause_, hwTimeout_}) sites::FilterEdit(e, sites::LeadingDigits);

  OnInitDialog();
}

// Fills the controls from settings, and puts byte size, parity and stop bits back to 8, 0 and 0
// where they have no entry in their box.
void CDlgChannelSettings::OnInitDialog() {
  filling_ = true;
  connectTimeout_->setText(QString::number(settings.modemConnectTimeout));
  tries_->setText(QString::number(settings.numOfTry));
  pause_->setText(QString::number(settings.errTimeout));
  init_->setText(QString::fromStdString(settings.initString));
  // Port 3 selects index 2. A number outside 1 to 8 selects nothing, and commNum keeps its value
  // until the user picks a port.
  com_->setCurrentIndex(settings.commNum >= 1 && settings.commNum <= 8 ? settings.commNum - 1 : -1);
  int baudIndex = 4;  // a rate not in the list shows 19200 and stays stored as it is
  for (int i = 0; i < 8; ++i)
    if (kBaudRates[i] == settings.baudRate) baudIndex = i;
  baud_->setCurrentIndex(baudIndex);
  tone_->setChecked(settings.dialMode == 1);
  pulse_->setChecked(settings.dialMode == 0);
  useCalc_->setChecked(settings.useCalcHwTout != 0);
  hwTimeout_->setText(QString::number(settings.hardwareTout));
  hwTimeout_->setEnabled(settings.useCalcHwTout == 0);
  // Corrected in settings and not only on screen, because the box's handler does not run here and
  // the old value would otherwise be kept on OK.
  if (settings.byteSize != 7) settings.byteSize = 8;
  dataBits_->setCurrentIndex(settings.byteSize == 7 ? 0 : 1);
  if (settings.parity < 1 || settings.parity > 4) settings.parity = 0;
  parity_->setCurrentIndex(settings.parity);
  if (settings.stopBits < 0 || settings.stopBits > 2) settings.stopBits = 0;
  stopBits_->setCurrentIndex(settings.stopBits);
  filling_ = false;
}

// Checks the edits from top to bottom and stops at the first refusal, leaving the dialog open with
// that text selected. None of the edits is copied into settings until all the checks have passed.
void CDlgChannelSettings::accept() {
  // A value that would break every connect is refused, naming its field and range.
  struct Check {
    QLineEdit* edit;
    const ChannelRange& range;
  };
  const Check checks[] = {{connectTimeout_, kModemTimeoutRange},
                          {tries_, kTriesRange},
                          {pause_, kAnswerTimeoutRange},
                          {hwTimeout_, kHardwareTimeoutRange}};
  for (const Check& c : checks) {
    // The edit is disabled while the calculated time-out is in use, so a refusal would point the
    // user at a field that cannot be changed.
    if (c.edit == hwTimeout_ && useCalc_->isChecked()) continue;  // not used then
    const std::string refusal = ChannelRangeMessage(c.range, c.edit->text().toStdString());
    if (refusal.empty()) continue;
    platform::MessageBox(platform::MainWindow(), refusal, "Информация", platform::Icon::Information);
    c.edit->setFocus();
    c.edit->selectAll();
    return;
  }
  settings.initString = init_->text().toStdString();
  settings.modemConnectTimeout = NumberOf(connectTimeout_);
  settings.numOfTry = NumberOf(tries_);
  settings.errTimeout = NumberOf(pause_);
  // Copied even when its check was skipped: an empty edit then gives 0, which LoadChannelSettings
  // would read back from the profile as the default 250.
  settings.hardwareTout = NumberOf(hwTimeout_);
  settings.useCalcHwTout = useCalc_->isChecked() ? 1 : 0;
  // No control here shows this value, so one outside 0 to 2 is put back to 0 without a message.
  if (settings.mapCommPort < 0 || settings.mapCommPort > 2) settings.mapCommPort = 0;
  // Called last, since it closes the dialog with the accepted result and settings must be complete
  // by then.
  QDialog::accept();
}
