#include "module/dlg_kadm_common.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "app/main_dialog.h"
#include "config/page_commands.h"
#include "device/register_map.h"
#include "module/dlg_meas_module_config_user.h"
#include "platform/dispatcher.h"
#include "platform/text1251.h"
#include "common/messages.h"
#include "ui/qt/text1251_filter.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Device texts end their lines with CR LF; a label breaks at the line feed.
QString DeviceText(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.remove(QChar('\r'));
  return s;
}

}  // namespace

CDlgKadmCommon::CDlgKadmCommon()
    : CDeviceRootPageOf(IDD_KADM_COMMON, kKadmCommonTemplateSize, kConnectedKadm, TREE_TYPE_KADM) {}

const PageClass* CDlgKadmCommon::RuntimeClass() { return PageClassOf<CDlgKadmCommon>("CDlgKadmCommon"); }

void CDlgKadmCommon::BuildControls() {
  AddExchangeGroup();
  AddProtocol(QRect(17, 26, 72, 20), QRect(92, 24, 150, 24));
  AddVersion();

  Place(new QGroupBox(U("Состояние устройства:")), IDC_KADM_STATE_GROUP, QRect(7, 88, 552, 150));
  state_ = AddLabel("", IDC_KADM_STATE, QRect(17, 108, 380, 124));
  state_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  state_->setWordWrap(false);
  QPushButton* refresh = AddCommandButton("Обновить", IDC_KADM_REFRESH_STATE, QRect(407, 108, 144, 26));
  QPushButton* reset =
      AddCommandButton("Сбросить состояние\n       перезапуска", IDC_KADM_RESET_RESTART, QRect(407, 140, 144, 40));

  Place(new QGroupBox(U("Идентификация устройства:")), IDC_KADM_IDENT_GROUP, QRect(7, 244, 552, 54));
  AddLabel("Идентификатор:", 0, QRect(17, 266, 110, 20));
  identifier_ = new QLineEdit;
  Place(identifier_, IDC_KADM_IDENT, QRect(130, 264, 170, 24));
  QPushButton* readIdent = AddCommandButton("Прочитать", IDC_KADM_READ_IDENT, QRect(310, 263, 110, 26));
  QPushButton* writeIdent = AddCommandButton("Записать", IDC_KADM_WRITE_IDENT, QRect(427, 263, 124, 26));

  Place(new QGroupBox(U("Сервис и наладка:")), IDC_KADM_SERVICE_GROUP, QRect(7, 304, 552, 54));
  QPushButton* alarmOn = AddCommandButton("Включить выход Alarm", IDC_KADM_ALARM_ON, QRect(17, 324, 180, 26));
  QPushButton* alarmOff = AddCommandButton("Выключить выход Alarm", IDC_KADM_ALARM_OFF, QRect(207, 324, 180, 26));

  AddChildList(QRect(7, 364, 552, 99));

  connect(refresh, &QPushButton::clicked, this, [this] { OnRefreshState(); });
  connect(reset, &QPushButton::clicked, this, [this] { OnResetRestartState(); });
  connect(readIdent, &QPushButton::clicked, this, [this] { OnReadIdentifier(); });
  connect(writeIdent, &QPushButton::clicked, this, [this] { OnWriteIdentifier(); });
  connect(alarmOn, &QPushButton::clicked, this, [this] { OnAlarmOn(); });
  connect(alarmOff, &QPushButton::clicked, this, [this] { OnAlarmOff(); });
  connect(identifier_, &QLineEdit::textChanged, this, [this] { OnIdentifierChanged(); });
}

void CDlgKadmCommon::FillPageProperty() { pageProperty.device = &op_; }

void CDlgKadmCommon::CreateChildPages() {
  CMainDialog* dlg = OwnerDialog(*this);
  if (!dlg) return;
  AddPageRequest r;
  r.select = 1;
  r.insertAfter = TVI_LAST;
  r.property = pageProperty;
  r.runtimeClass = CDlgMeasModuleConfigUser::RuntimeClass();
  r.title = kMeasModuleConfigTitle;
  r.templateId = IDD_MEAS_MODULE_CONFIG;
  r.parentPage = this;
  if (CDlgParentWithMyProperty* page = dlg->RequestAddPage(r)) {
    std::lock_guard<std::mutex> lock(childLock_);
    childPages.push_back(page);
    configPage_ = page;
  }
}

std::vector<ChildPage> CDlgKadmCommon::ChildPages() {
  std::lock_guard<std::mutex> lock(childLock_);
  if (!configPage_) return {};
  return {ChildPage{ChildPageKind::MeasModuleConfig, configPage_}};
}

std::vector<int> CDlgKadmCommon::StretchedControls() const {
  return {IDC_EXCHANGE_GROUP, IDC_KADM_STATE_GROUP, IDC_KADM_SERVICE_GROUP, IDC_VERSION, IDC_KADM_STATE};
}

intptr_t CDlgKadmCommon::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == UM_KADM_FILTERS_READ) return 0;
  return CDeviceRootPage::OnMessage(msg, wParam, lParam);
}

bool CDlgKadmCommon::DeviceCommandEnabled() {
  CmdUI cmd;
  OnUpdateDeviceCommand(*this, cmd, kConnectedKadm);
  return cmd.enabled;
}

bool CDlgKadmCommon::OnUpdateCommand(CmdUI& cmd) {
  switch (cmd.id) {
    case IDC_KADM_REFRESH_STATE:
    case IDC_KADM_RESET_RESTART:
    case IDC_KADM_READ_IDENT:
    case IDC_KADM_WRITE_IDENT:
    case IDC_KADM_ALARM_ON:
    case IDC_KADM_ALARM_OFF: OnUpdateDeviceCommand(*this, cmd, kConnectedKadm); return true;
    default: return CDeviceRootPage::OnUpdateCommand(cmd);
  }
}

void CDlgKadmCommon::UpdateCommandStates() {
  if (OwnerLink(*this)) identifier_->setEnabled(DeviceCommandEnabled());
  CDeviceRootPage::UpdateCommandStates();
}

void CDlgKadmCommon::OnUpdateTexts() {
  CDeviceRootPage::OnUpdateTexts();
  if (!OwnerLink(*this)) return;
  SetTextIfChanged(state_, DeviceTextNow(state_, DeviceText(op_.state_text)));
}

void CDlgKadmCommon::OnRefreshState() {
  if (DeviceCommandEnabled()) op_.StartReadState();
}

void CDlgKadmCommon::OnResetRestartState() {
  if (DeviceCommandEnabled()) op_.StartStartupCommand(0);
}

void CDlgKadmCommon::OnReadIdentifier() {
  if (DeviceCommandEnabled()) op_.StartOperationCode(KADM_OP_READ_IDENTIFIER);
}

void CDlgKadmCommon::OnWriteIdentifier() {
  if (DeviceCommandEnabled()) op_.StartWriteIdentifier();
}

void CDlgKadmCommon::OnAlarmOn() {
  if (DeviceCommandEnabled()) op_.StartServiceCommand(0);
}

void CDlgKadmCommon::OnAlarmOff() {
  if (DeviceCommandEnabled()) op_.StartServiceCommand(1);
}

void CDlgKadmCommon::OnIdentifierChanged() {
  const QString text = identifier_->text();
  // A character the field cannot hold is refused; its removal raises the next change.
  const int bad = ui::FirstNot1251(text);
  if (bad >= 0) {
    const QSignalBlocker block(identifier_);
    const int caret = identifier_->cursorPosition();
    identifier_->setText(ui::Drop1stNot1251(text));
    identifier_->setCursorPosition(caret > bad ? caret - 1 : caret);
    OnIdentifierChanged();
    return;
  }
  const std::string utf8 = text.toStdString();
  if (static_cast<int>(text1251::Length(utf8)) > kKadmIdentifierChars) {
    QString cut = text;
    int caret = identifier_->cursorPosition();
    if (identifier_->hasFocus() && caret > 0) {
      cut.remove(caret - 1, 1);
      --caret;
    } else {
      cut = QString::fromStdString(text1251::Truncate(utf8, kKadmIdentifierChars));
      caret = int(cut.size());
    }
    {
      const QSignalBlocker block(identifier_);
      identifier_->setText(cut);
      identifier_->setCursorPosition(caret);
    }
    OnIdentifierChanged();
    return;
  }
  text1251::WriteField(op_.reg.at(kadm::kIdentifier), kadm::kIdentifierSize, utf8, true);
}

void CDlgKadmCommon::ShowIdentifier(const uint8_t* identifier16) {
  // The 16th byte is taken as the end.
  const std::string text = text1251::ReadField(identifier16, kKadmIdentifierChars);
  platform::UiDispatcher::Instance().Invoke([this, text] { identifier_->setText(QString::fromStdString(text)); });
}
