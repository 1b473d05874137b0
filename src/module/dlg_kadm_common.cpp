#include "module/dlg_kadm_common.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>

#include "app/main_dialog.h"
#include "config/dlg_rm740_common.h"
#include "config/page_commands.h"
#include "device/register_map.h"
#include "module/dlg_meas_module_config_user.h"
#include "platform/dispatcher.h"
#include "platform/profile.h"
#include "platform/text1251.h"
#include "common/messages.h"
#include "ui/qt/anchored_layout.h"
#include "ui/qt/page_toolbar.h"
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

CDlgKadmCommon::CDlgKadmCommon() : CDlgParentWithMyProperty(IDD_KADM_COMMON, kKadmCommonTemplateSize) {}

CDlgKadmCommon::~CDlgKadmCommon() = default;

const PageClass* CDlgKadmCommon::RuntimeClass() { return PageClassOf<CDlgKadmCommon>("CDlgKadmCommon"); }

void CDlgKadmCommon::BuildControls() {
  auto place = [this](QWidget* w, int id, QRect r) {
    if (id) w->setObjectName(QString::number(id));
    w->setParent(this);
    w->setGeometry(r);
    return w;
  };
  auto label = [&](const char* text, QRect r) {
    auto* l = new QLabel(U(text));
    l->setTextFormat(Qt::PlainText);
    place(l, 0, r);
  };
  auto button = [&](const char* text, int id, QRect r) {
    auto* b = new QPushButton(U(text));
    place(b, id, r);
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setProperty(kCommandIdProperty, id);
    return b;
  };

  place(new QGroupBox(U("Параметры обмена:")), IDC_KADM_EXCHANGE_GROUP, QRect(7, 4, 552, 54));
  label("Протокол:", QRect(17, 26, 72, 20));
  protocol_ = new QComboBox;
  place(protocol_, IDC_KADM_PROTOCOL, QRect(92, 24, 150, 24));
  protocol_->addItems({"Modbus ASCII", "Modbus RTU"});

  version_ = new QLabel(U("Версия"));
  version_->setTextFormat(Qt::PlainText);
  place(version_, IDC_KADM_VERSION, QRect(7, 64, 552, 20));

  place(new QGroupBox(U("Состояние устройства:")), IDC_KADM_STATE_GROUP, QRect(7, 88, 552, 150));
  state_ = new QLabel;
  state_->setTextFormat(Qt::PlainText);
  state_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  state_->setWordWrap(false);
  place(state_, IDC_KADM_STATE, QRect(17, 108, 380, 124));
  QPushButton* refresh = button("Обновить", IDC_KADM_REFRESH_STATE, QRect(407, 108, 144, 26));
  QPushButton* reset = button("Сбросить состояние\n       перезапуска", IDC_KADM_RESET_RESTART, QRect(407, 140, 144, 40));

  place(new QGroupBox(U("Идентификация устройства:")), IDC_KADM_IDENT_GROUP, QRect(7, 244, 552, 54));
  label("Идентификатор:", QRect(17, 266, 110, 20));
  identifier_ = new QLineEdit;
  place(identifier_, IDC_KADM_IDENT, QRect(130, 264, 170, 24));
  QPushButton* readIdent = button("Прочитать", IDC_KADM_READ_IDENT, QRect(310, 263, 110, 26));
  QPushButton* writeIdent = button("Записать", IDC_KADM_WRITE_IDENT, QRect(427, 263, 124, 26));

  place(new QGroupBox(U("Сервис и наладка:")), IDC_KADM_SERVICE_GROUP, QRect(7, 304, 552, 54));
  QPushButton* alarmOn = button("Включить выход Alarm", IDC_KADM_ALARM_ON, QRect(17, 324, 180, 26));
  QPushButton* alarmOff = button("Выключить выход Alarm", IDC_KADM_ALARM_OFF, QRect(207, 324, 180, 26));

  list_ = new QTableWidget(0, 2);
  place(list_, IDC_KADM_CHILD_LIST, QRect(7, 364, 552, 99));

  connect(protocol_, &QComboBox::activated, this, [this](int) { OnProtocolChanged(); });
  connect(refresh, &QPushButton::clicked, this, [this] { OnRefreshState(); });
  connect(reset, &QPushButton::clicked, this, [this] { OnResetRestartState(); });
  connect(readIdent, &QPushButton::clicked, this, [this] { OnReadIdentifier(); });
  connect(writeIdent, &QPushButton::clicked, this, [this] { OnWriteIdentifier(); });
  connect(alarmOn, &QPushButton::clicked, this, [this] { OnAlarmOn(); });
  connect(alarmOff, &QPushButton::clicked, this, [this] { OnAlarmOff(); });
  connect(identifier_, &QLineEdit::textChanged, this, [this] { OnIdentifierChanged(); });
}

bool CDlgKadmCommon::OnInitDialog() {
  BuildControls();
  toolbar_ = CreateRootPageToolBar(*this);
  CDlgParentWithMyProperty::OnInitDialog();
  initialised_ = 1;
  pageProperty.page = this;
  pageProperty.device = &op_;
  pageProperty.treeType = TREE_TYPE_KADM;

  list_->setHorizontalHeaderLabels({U("№"), U("Наименование")});
  list_->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignCenter);
  list_->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list_->setColumnWidth(0, firstColumnWidth_);
  list_->setColumnWidth(1, 200);
  list_->verticalHeader()->hide();
  list_->horizontalHeader()->setStretchLastSection(false);
  list_->setShowGrid(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);

  platform::Window* owner = pageProperty.owner;
  if (!owner) return true;
  op_.SetOwner(dynamic_cast<IMainDialog*>(owner), dynamic_cast<CModbusManager*>(owner));
  op_.SetPages(this);
  LayoutControls(1);
  LayoutControls(0);
  CreateChildPage();
  return true;
}

void CDlgKadmCommon::CreateChildPage() {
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

void CDlgKadmCommon::LayoutControls(int record) {
  if (record) {
    using ui::AnchorAxis;
    layout_ = ui::AnchorLayout();
    const AnchorAxis toEdge{ui::START_KEEP, ANCHOR_WINDOW_EDGE};
    const AnchorAxis keepSize{ui::START_KEEP, ANCHOR_KEEP_SIZE};
    layout_.Add(IDC_KADM_CHILD_LIST, toEdge, toEdge);
    for (int id : {IDC_KADM_EXCHANGE_GROUP, IDC_KADM_STATE_GROUP, IDC_KADM_SERVICE_GROUP, IDC_KADM_VERSION,
                   IDC_KADM_STATE})
      layout_.Add(id, toEdge, keepSize);
  }
  ::LayoutControls(this, layout_, record != 0);
  update();
}

void CDlgKadmCommon::OnSize(int width, int height) {
  CDlgParentWithMyProperty::OnSize(width, height);
  if (initialised_ && layout_.IsRecorded() && !children().isEmpty()) LayoutControls(0);
  if (list_) {
    list_->setColumnWidth(0, firstColumnWidth_);
    list_->setColumnWidth(1, list_->width() - firstColumnWidth_ - 5);
  }
}

void CDlgKadmCommon::showEvent(QShowEvent* e) {
  CDlgParentWithMyProperty::showEvent(e);
  if (e->spontaneous()) return;
  if (CModbusManager* link = OwnerLink(*this)) {
    const QSignalBlocker block(protocol_);
    protocol_->setCurrentIndex(link->m_link.ProtocolType);
  }
}

intptr_t CDlgKadmCommon::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == WM_KICKIDLE) return ::OnKickIdle(*this);
  if (msg == UM_KADM_FILTERS_READ) return 0;
  return CDlgParentWithMyProperty::OnMessage(msg, wParam, lParam);
}

bool CDlgKadmCommon::DeviceCommandEnabled() {
  CmdUI cmd;
  OnUpdateDeviceCommand(*this, cmd, kConnectedKadm);
  return cmd.enabled;
}

bool CDlgKadmCommon::OnUpdateCommand(CmdUI& cmd) {
  switch (cmd.id) {
    case ID_RM740_CONNECT:
      if (CModbusManager* link = OwnerLink(*this)) cmd.enabled = link->m_running.load() == 0;
      else cmd.enabled = CommandEnabledNow(*this, cmd.id);
      return true;
    case ID_RM740_DISCONNECT: OnUpdateDisconnect(*this, cmd, kConnectedKadm); return true;
    case ID_RM740_STOP_PROCESS: OnUpdateStopProcess(*this, cmd); return true;
    case IDC_KADM_REFRESH_STATE:
    case IDC_KADM_RESET_RESTART:
    case IDC_KADM_READ_IDENT:
    case IDC_KADM_WRITE_IDENT:
    case IDC_KADM_ALARM_ON:
    case IDC_KADM_ALARM_OFF: OnUpdateDeviceCommand(*this, cmd, kConnectedKadm); return true;
    default: return false;
  }
}

bool CDlgKadmCommon::OnCommand(int commandId) {
  switch (commandId) {
    case ID_RM740_CONNECT: OnConnect(); return true;
    case ID_RM740_DISCONNECT: OnDisconnect(*this); return true;
    case ID_RM740_STOP_PROCESS: OnStopProcess(*this); return true;
    default: return false;
  }
}

void CDlgKadmCommon::UpdateCommandStates() {
  CDlgParentWithMyProperty::UpdateCommandStates();
  if (OwnerLink(*this)) identifier_->setEnabled(DeviceCommandEnabled());
  OnUpdateTexts();
}

void CDlgKadmCommon::OnUpdateTexts() {
  CModbusManager* link = OwnerLink(*this);
  if (!link) return;
  QString version, state;
  if (link->m_connectedKind.load() == kConnectedKadm) {
    // The worker rewrites both texts while it runs: they are read only when none exists.
    if (link->WorkerAlive()) {
      version = version_->text();
      state = state_->text();
    } else {
      version = QString::fromStdString(op_.version_text);
      state = DeviceText(op_.state_text);
    }
  }
  if (version_->text() != version) version_->setText(version);
  if (state_->text() != state) state_->setText(state);
}

void CDlgKadmCommon::OnConnect() {
  CMainDialog* dlg = OwnerDialog(*this);
  if (!dlg) return;
  if (dlg->SelectNodeFromBase()) op_.StartConnect();
}

void CDlgKadmCommon::OnProtocolChanged() {
  CModbusManager* link = OwnerLink(*this);
  if (!link || protocol_->currentIndex() < 0) return;
  link->m_link.ProtocolType = protocol_->currentIndex();
  platform::GetProfile().WriteInt(kModbusManagerSection, "ProtocolType", link->m_link.ProtocolType);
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
