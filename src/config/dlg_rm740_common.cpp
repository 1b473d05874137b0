#include "config/dlg_rm740_common.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <cstring>

#include "app/main_dialog.h"
#include "config/page_commands.h"
#include "device/config_file.h"
#include "device/validation.h"
#include "platform/dispatcher.h"
#include "platform/profile.h"
#include "service/dlg_rm740_access.h"
#include "service/dlg_rm740_archive.h"
#include "service/dlg_rm740_first_values.h"
#include "sites/service_folder.h"
#include "common/messages.h"
#include "ui/qt/anchored_layout.h"
#include "ui/qt/page_toolbar.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// The device-list copy and the physical-channel copy that clearing keeps.
constexpr size_t kDeviceListOffset = 100;
constexpr size_t kDeviceListSize = 128;
constexpr size_t kPhysChannelsOffset = 228;
constexpr size_t kPhysChannelsSize = 1520;

struct ChildRequest {
  uint32_t msg;
  ChildPageKind kind;
};

// The child pages in the order of the tree: "Конфигурирование", "Доступ и пароли",
// "Технологические данные", "Ручное управление", "Терминал", "Архивы и текущие".
constexpr ChildRequest kChildRequests[] = {
    {UM_ADD_CONFIG_PAGE, ChildPageKind::ConfigContainer},
    {UM_ADD_ACCESS_PAGE, ChildPageKind::Access},
    {UM_ADD_FIRSTVALUES_PAGE, ChildPageKind::FirstValues},
    {UM_ADD_MANUALCONTROL_PAGE, ChildPageKind::ManualControl},
    {UM_ADD_TERMINAL_PAGE, ChildPageKind::Terminal},
    {UM_ADD_ARCHIVE_PAGE, ChildPageKind::Archive},
};

}  // namespace

CDlgRM740Common::CDlgRM740Common() : CDlgParentWithMyProperty(IDD_RM740_COMMON, kRm740CommonTemplateSize) {}

CDlgRM740Common::~CDlgRM740Common() = default;

const PageClass* CDlgRM740Common::RuntimeClass() { return PageClassOf<CDlgRM740Common>("CDlgRM740Common"); }

void CDlgRM740Common::BuildControls() {
  auto place = [this](QWidget* w, int id, QRect r) {
    if (id) w->setObjectName(QString::number(id));
    w->setParent(this);
    w->setGeometry(r);
    return w;
  };
  list_ = new QTableWidget(0, 2);
  place(list_, IDC_CHILD_LIST, QRect(7, 124, 552, 189));
  auto* group = new QGroupBox(U("Параметры обмена:"));
  place(group, IDC_EXCHANGE_GROUP, QRect(7, 4, 552, 54));
  auto* readLabel = new QLabel(U("Функции modbus:"));
  readLabel->setTextFormat(Qt::PlainText);
  place(readLabel, 0, QRect(17, 26, 116, 20));
  readFunction_ = new QComboBox;
  place(readFunction_, IDC_READ_FUNCTION, QRect(136, 24, 150, 24));
  readFunction_->addItems({U("стандартные"), U("продвинутые")});
  auto* protocolLabel = new QLabel(U("Протокол:"));
  protocolLabel->setTextFormat(Qt::PlainText);
  place(protocolLabel, 0, QRect(306, 26, 72, 20));
  protocol_ = new QComboBox;
  place(protocol_, IDC_PROTOCOL_TYPE, QRect(380, 24, 150, 24));
  protocol_->addItems({"Modbus ASCII", "Modbus RTU"});
  version_ = new QLabel(U("Версия"));
  version_->setTextFormat(Qt::PlainText);
  place(version_, IDC_VERSION, QRect(7, 64, 552, 20));
  auto* save = new QPushButton(U("Сохранить конфигурацию"));
  place(save, IDC_SAVE_CONFIGURATION, QRect(399, 90, 160, 26));
  save->hide();  // never shown
  auto* check = new QPushButton(U("Проверить конфигурацию"));
  place(check, IDC_CHECK_CONFIGURATION, QRect(7, 90, 190, 26));
  auto* clear = new QPushButton(U("Очистить конфигурацию"));
  place(clear, IDC_CLEAR_CONFIGURATION, QRect(203, 90, 190, 26));
  // Enter in the page presses nothing.
  for (QPushButton* b : {save, check, clear}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  // The configuration commands are enabled by their update handler.
  save->setProperty(kCommandIdProperty, IDC_SAVE_CONFIGURATION);
  check->setProperty(kCommandIdProperty, IDC_CHECK_CONFIGURATION);
  clear->setProperty(kCommandIdProperty, IDC_CLEAR_CONFIGURATION);

  connect(list_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { OnItemChanged(row); });
  connect(readFunction_, &QComboBox::activated, this, [this](int) { OnSelChangeReadFunction(); });
  connect(protocol_, &QComboBox::activated, this, [this](int) { OnSelChangeProtocolType(); });
  connect(save, &QPushButton::clicked, this, [this] { OnSaveConfiguration(); });
  connect(check, &QPushButton::clicked, this, [this] { OnCheckConfiguration(); });
  connect(clear, &QPushButton::clicked, this, [this] { OnClearConfiguration(); });
}

bool CDlgRM740Common::OnInitDialog() {
  BuildControls();
  // The toolbar is placed before the base records the page's full size, so that the
  // size includes it.
  toolbar_ = CreateRootPageToolBar(*this);
  CDlgParentWithMyProperty::OnInitDialog();
  initialised_ = 1;
  pageProperty.page = this;
  pageProperty.image = &op_.config;
  pageProperty.treeType = TREE_TYPE_RM740;

  SetUpChildList(list_, firstColumnWidth_);

  // Without an owner the page stays as it is: no link, no child pages. The window exists
  // all the same.
  platform::Window* owner = pageProperty.owner;
  if (!owner) return true;
  op_.SetOwner(dynamic_cast<IMainDialog*>(owner), dynamic_cast<CModbusManager*>(owner));
  op_.SetPages(this);
  LayoutControls(1);
  LayoutControls(0);
  CreateChildPages();
  return true;
}

void CDlgRM740Common::CreateChildPages() {
  platform::Window* owner = pageProperty.owner;
  if (!owner) return;
  for (const ChildRequest& r : kChildRequests) {
    // Cleared before each request, so that a request nobody served adds nothing.
    pageProperty.result = nullptr;
    owner->SendMessage(r.msg, 0, reinterpret_cast<intptr_t>(&pageProperty));
    if (CDlgParentWithMyProperty* child = pageProperty.result) {
      std::lock_guard<std::mutex> lock(childLock_);
      childPages.push_back(child);
      childKinds_.emplace_back(child, r.kind);
    }
  }
  pageProperty.result = nullptr;
}

void CDlgRM740Common::AppendChildRow(const std::string& title) {
  AppendChildListRow(list_, QString::fromStdString(title));
}

void CDlgRM740Common::LayoutControls(int record) {
  if (record) {
    using ui::AnchorAxis;
    layout_ = ui::AnchorLayout();
    const AnchorAxis toEdge{ui::START_KEEP, ANCHOR_WINDOW_EDGE};
    const AnchorAxis keepSize{ui::START_KEEP, ANCHOR_KEEP_SIZE};
    layout_.Add(IDC_CHILD_LIST, toEdge, toEdge);
    layout_.Add(IDC_EXCHANGE_GROUP, toEdge, keepSize);
    layout_.Add(IDC_VERSION, toEdge, keepSize);
  }
  ::LayoutControls(this, layout_, record != 0);
  update();
}

void CDlgRM740Common::OnSize(int width, int height) {
  CDlgParentWithMyProperty::OnSize(width, height);
  if (initialised_ && layout_.IsRecorded() && !children().isEmpty()) LayoutControls(0);
  if (list_) {
    list_->setColumnWidth(0, firstColumnWidth_);
    list_->setColumnWidth(1, list_->width() - firstColumnWidth_ - 5);
  }
}

void CDlgRM740Common::OnItemChanged(int row) {
  currentRow_ = row;
  SelectCurrentChildPage(*this, currentRow_);
}

void CDlgRM740Common::showEvent(QShowEvent* e) {
  CDlgParentWithMyProperty::showEvent(e);
  if (!e->spontaneous()) OnShowWindow();
}

void CDlgRM740Common::OnShowWindow() {
  if (CModbusManager* link = OwnerLink(*this)) {
    const QSignalBlocker b1(protocol_), b2(readFunction_);
    protocol_->setCurrentIndex(link->m_link.ProtocolType);
    readFunction_->setCurrentIndex(link->m_readFunction);
  }
  OnShowListPage(list_, currentRow_);
}

intptr_t CDlgRM740Common::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == WM_KICKIDLE) return OnKickIdle();
  return CDlgParentWithMyProperty::OnMessage(msg, wParam, lParam);
}

int CDlgRM740Common::OnKickIdle() { return ::OnKickIdle(*this); }

bool CDlgRM740Common::OnCommand(int commandId) {
  switch (commandId) {
    case ID_RM740_CONNECT: OnConnect(); return true;
    case ID_RM740_DISCONNECT: OnDisconnect(*this); return true;
    case ID_RM740_STOP_PROCESS: OnStopProcess(*this); return true;
    default: return false;
  }
}

bool CDlgRM740Common::OnUpdateCommand(CmdUI& cmd) {
  switch (cmd.id) {
    case ID_RM740_CONNECT: OnUpdateConnect(cmd); return true;
    case ID_RM740_DISCONNECT: OnUpdateDisconnect(*this, cmd); return true;
    case ID_RM740_STOP_PROCESS: OnUpdateStopProcess(*this, cmd); return true;
    case IDC_SAVE_CONFIGURATION:
    case IDC_CHECK_CONFIGURATION:
    case IDC_CLEAR_CONFIGURATION:
      cmd.enabled = !OperationBusy();
      return true;
    default: return false;
  }
}

void CDlgRM740Common::UpdateCommandStates() {
  CDlgParentWithMyProperty::UpdateCommandStates();
  OnUpdateVersion();
}

void CDlgRM740Common::OnConnect() {
  CMainDialog* dlg = OwnerDialog(*this);
  if (!dlg) return;
  if (dlg->SelectNodeFromBase()) op_.StartConnect();
}

void CDlgRM740Common::OnUpdateConnect(CmdUI& cmd) {
  if (CModbusManager* link = OwnerLink(*this)) cmd.enabled = link->m_running.load() == 0;
  else cmd.enabled = CommandEnabledNow(*this, cmd.id);
}

void CDlgRM740Common::OnSelChangeReadFunction() {
  CModbusManager* link = OwnerLink(*this);
  if (!link) return;
  link->m_readFunction = readFunction_->currentIndex();
  platform::GetProfile().WriteInt(kModbusManagerSection, "ReadFunction", link->m_readFunction);
}

void CDlgRM740Common::OnSelChangeProtocolType() {
  CModbusManager* link = OwnerLink(*this);
  if (!link) return;
  link->m_link.ProtocolType = protocol_->currentIndex();
  platform::GetProfile().WriteInt(kModbusManagerSection, "ProtocolType", link->m_link.ProtocolType);
}

void CDlgRM740Common::OnUpdateVersion() {
  version_->setEnabled(true);
  CModbusManager* link = OwnerLink(*this);
  if (!link) return;
  QString wanted;
  if (link->m_connectedKind.load() == kConnectedRm740) {
    // The worker writes the text while it connects: it is read only once no worker runs.
    wanted = link->WorkerAlive() ? version_->text() : QString::fromStdString(op_.version_text);
  }
  if (version_->text() != wanted) version_->setText(wanted);
}

bool CDlgRM740Common::OperationBusy() const {
  const CModbusManager* link = OwnerLink(*this);
  return link && link->WorkerAlive();
}

void CDlgRM740Common::OnCheckConfiguration() {
  if (OperationBusy()) return;
  ValidateConfiguration(op_.Image(), this, &op_);
}

void CDlgRM740Common::OnClearConfiguration() {
  if (OperationBusy()) return;
  uint8_t* image = op_.Image();
  uint8_t devices[kDeviceListSize];
  uint8_t channels[kPhysChannelsSize];
  std::memcpy(devices, image + kDeviceListOffset, kDeviceListSize);
  std::memcpy(channels, image + kPhysChannelsOffset, kPhysChannelsSize);
  InitImage(image);
  std::memcpy(image + kDeviceListOffset, devices, kDeviceListSize);
  std::memcpy(image + kPhysChannelsOffset, channels, kPhysChannelsSize);
  op_.ApplyImage(image, true);
}

void CDlgRM740Common::OnSaveConfiguration() {
  if (OperationBusy()) return;
  CMainDialog* dlg = OwnerDialog(*this);
  if (!dlg) return;
  SaveBackup(op_.Image(), dlg, ServiceFolder(dlg->UseWorkFolder() != 0, dlg->WorkFolderPath()));
}

std::vector<ChildPage> CDlgRM740Common::ChildPages() {
  std::lock_guard<std::mutex> lock(childLock_);
  std::vector<ChildPage> out;
  out.reserve(childKinds_.size());
  for (const auto& [page, kind] : childKinds_) out.push_back(ChildPage{kind, page});
  return out;
}

void CDlgRM740Common::RemoveChildPages(const ChildPage& container) {
  platform::Window* owner = pageProperty.owner;
  auto* page = dynamic_cast<CDlgParentWithMyProperty*>(container.window);
  if (!owner || !page) return;
  PageProperty copy = page->pageProperty;
  copy.page = page;
  copy.property = page;
  owner->SendMessage(UM_REMOVE_CHILD_PAGES, 0, reinterpret_cast<intptr_t>(&copy));
}

void CDlgRM740Common::ForEachChildPage(ChildPageKind kind, const std::function<void(CMyProperty*)>& fn) {
  // The children are looked up on the UI thread, where pages are also removed, so that
  // a page taken here still exists while fn runs.
  platform::UiDispatcher::Instance().Invoke([&] {
    std::vector<CMyProperty*> pages;
    {
      std::lock_guard<std::mutex> lock(childLock_);
      for (const auto& [page, k] : childKinds_)
        if (k == kind && page) pages.push_back(page);
    }
    for (CMyProperty* page : pages) fn(page);
  });
}

void CDlgRM740Common::OnParolWritten() {
  ForEachChildPage(ChildPageKind::Access, [](CMyProperty* p) {
    if (auto* page = dynamic_cast<CDlgRM740Access*>(p)) page->OnParolWritten();
  });
}


void CDlgRM740Common::ShowWorkRecord(const Rm740RegisterImage& reg, const uint8_t* configImage) {
  ForEachChildPage(ChildPageKind::Archive, [&](CMyProperty* p) {
    if (auto* page = dynamic_cast<CDlgRM740Archive*>(p)) page->ShowWorkRecord(reg, configImage);
  });
}

void CDlgRM740Common::ShowAdminRecord(const Rm740RegisterImage& reg) {
  ForEachChildPage(ChildPageKind::Archive, [&](CMyProperty* p) {
    if (auto* page = dynamic_cast<CDlgRM740Archive*>(p)) page->ShowAdminRecord(reg);
  });
}

void CDlgRM740Common::ShowBdChangeRecord(const Rm740RegisterImage& reg) {
  ForEachChildPage(ChildPageKind::Archive, [&](CMyProperty* p) {
    if (auto* page = dynamic_cast<CDlgRM740Archive*>(p)) page->ShowBdChangeRecord(reg);
  });
}

void CDlgRM740Common::SetFirstValuesSource(platform::Window* window, const Rm740RegisterImage* reg, int sequence) {
  ForEachChildPage(ChildPageKind::FirstValues, [&](CMyProperty* p) {
    if (static_cast<platform::Window*>(p) != window) return;
    if (auto* page = dynamic_cast<CDlgRM740FirstValues*>(p)) page->SetValuesSource(reg, sequence);
  });
}
