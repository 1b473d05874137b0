/*
 * Runs the controller's top page: it gets the child pages by sending requests to the owner window,
 * keeps the Modbus read function in step with the link and the profile, and runs check, clear and
 * save on the operation's configuration image. CreateChildPages records each page with the kind of
 * the request that produced it. The operation's calls to the access, archive and first-values
 * pages go through ForEachChildPage, which finds pages by that kind. childLock_ guards the list of
 * kinds, while the page code runs on the UI thread with the lock released. The configuration
 * commands do nothing while the link's worker is alive.
 */
#include "config/dlg_rm740_common.h"

#include <QComboBox>
#include <QPushButton>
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

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// The device-list copy and the physical-channel copy that clearing keeps.
constexpr size_t kDeviceListOffset = 100;
constexpr size_t kDeviceListSize = 128;
// The channel block starts where the device list ends, 100 + 128 = 228, so the two blocks together
// cover bytes 100 to 1747 of the image without a gap.
constexpr size_t kPhysChannelsOffset = 228;
constexpr size_t kPhysChannelsSize = 1520;

// Ties a request message to the kind stored for the page it yields. A wrong pairing would send the
// operation's calls to the wrong page.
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

CDlgRM740Common::CDlgRM740Common()
    : CDeviceRootPageOf(IDD_RM740_COMMON, kRm740CommonTemplateSize, kConnectedRm740, TREE_TYPE_RM740) {}

const PageClass* CDlgRM740Common::RuntimeClass() { return PageClassOf<CDlgRM740Common>("CDlgRM740Common"); }

void CDlgRM740Common::BuildControls() {
  AddChildList(QRect(7, 124, 552, 189));
  AddExchangeGroup();
  AddLabel("Функции modbus:", 0, QRect(17, 26, 116, 20));
  readFunction_ = new QComboBox;
  Place(readFunction_, IDC_READ_FUNCTION, QRect(136, 24, 150, 24));
  readFunction_->addItems({U("стандартные"), U("продвинутые")});
  AddProtocol(QRect(306, 26, 72, 20), QRect(380, 24, 150, 24));
  AddVersion();
  // The configuration commands are enabled by their update handler.
  QPushButton* save = AddCommandButton("Сохранить конфигурацию", IDC_SAVE_CONFIGURATION, QRect(399, 90, 160, 26));
  save->hide();  // never shown
  QPushButton* check = AddCommandButton("Проверить конфигурацию", IDC_CHECK_CONFIGURATION, QRect(7, 90, 190, 26));
  QPushButton* clear = AddCommandButton("Очистить конфигурацию", IDC_CLEAR_CONFIGURATION, QRect(203, 90, 190, 26));

  connect(ChildList(), &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { OnItemChanged(row); });
  // activated comes from the user's choice and not from setCurrentIndex, so showing the page does
  // not write the profile.
  connect(readFunction_, &QComboBox::activated, this, [this](int) { OnSelChangeReadFunction(); });
  connect(save, &QPushButton::clicked, this, [this] { OnSaveConfiguration(); });
  connect(check, &QPushButton::clicked, this, [this] { OnCheckConfiguration(); });
  connect(clear, &QPushButton::clicked, this, [this] { OnClearConfiguration(); });
}

// The property points at the operation's own configuration image, not at a copy, and
// CreateChildPages passes this same property along with each request.
void CDlgRM740Common::FillPageProperty() { pageProperty.image = &op_.config; }

void CDlgRM740Common::CreateChildPages() {
  platform::Window* owner = pageProperty.owner;
  if (!owner) return;
  for (const ChildRequest& r : kChildRequests) {
    // Cleared before each request, so that a request nobody served adds nothing.
    pageProperty.result = nullptr;
    // The answer comes back in pageProperty.result, which is read on the next line, so the request
    // has to be served before SendMessage returns.
    owner->SendMessage(r.msg, 0, reinterpret_cast<intptr_t>(&pageProperty));
    if (CDlgParentWithMyProperty* child = pageProperty.result) {
      // The lock covers just the two insertions, which keep both lists in step. Holding it across
      // SendMessage would deadlock if the handler asked for ChildPages, because std::mutex is not
      // recursive.
      std::lock_guard<std::mutex> lock(childLock_);
      childPages.push_back(child);
      childKinds_.emplace_back(child, r.kind);
    }
  }
  pageProperty.result = nullptr;
}

void CDlgRM740Common::AppendChildRow(const std::string& title) {
  AppendChildListRow(ChildList(), QString::fromStdString(title));
}

void CDlgRM740Common::OnItemChanged(int row) {
  // The row is remembered, -1 for no current row included, so that OnShowWindow can hand it back
  // to the list.
  currentRow_ = row;
  SelectCurrentChildPage(*this, currentRow_);
}

void CDlgRM740Common::OnShowWindow() {
  CDeviceRootPage::OnShowWindow();
  if (CModbusManager* link = OwnerLink(*this)) {
    const QSignalBlocker block(readFunction_);
    // The link's value is the one in use, so the combo follows it and not the profile. Without a
    // link the combo keeps its last index.
    readFunction_->setCurrentIndex(link->m_readFunction);
  }
  OnShowListPage(ChildList(), currentRow_);
}

bool CDlgRM740Common::OnUpdateCommand(CmdUI& cmd) {
  switch (cmd.id) {
    case IDC_SAVE_CONFIGURATION:
    case IDC_CHECK_CONFIGURATION:
    case IDC_CLEAR_CONFIGURATION:
      // The same test is repeated on entry to each command, so a click that arrives before the
      // buttons are updated still changes nothing.
      cmd.enabled = !OperationBusy();
      return true;
    default: return CDeviceRootPage::OnUpdateCommand(cmd);
  }
}

void CDlgRM740Common::OnSelChangeReadFunction() {
  CModbusManager* link = OwnerLink(*this);
  if (!link) return;
  // The combo index itself is the stored value: 0 for "стандартные", 1 for "продвинутые". Without
  // a link neither the link nor the profile is written.
  link->m_readFunction = readFunction_->currentIndex();
  platform::GetProfile().WriteInt(kModbusManagerSection, "ReadFunction", link->m_readFunction);
}

// A missing link counts as idle, so the configuration can be checked and cleared with no
// connection.
bool CDlgRM740Common::OperationBusy() const {
  const CModbusManager* link = OwnerLink(*this);
  return link && link->WorkerAlive();
}

void CDlgRM740Common::OnCheckConfiguration() {
  if (OperationBusy()) return;
  ValidateConfiguration(op_.Image(), this, &op_);
}

// InitImage works on the whole image, so the two blocks to keep are copied to the stack before it
// and put back after it. ApplyImage comes last and gets the same pointer that Image() returned,
// now holding the cleared configuration with the old devices and channels.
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
  // The main dialog holds the choice between the work folder and the default one, so without it
  // there is no target and nothing is saved.
  CMainDialog* dlg = OwnerDialog(*this);
  if (!dlg) return;
  SaveBackup(op_.Image(), dlg, ServiceFolder(dlg->UseWorkFolder() != 0, dlg->WorkFolderPath()));
}

// The result is a snapshot taken under the lock, so a caller can walk it without holding anything.
// The pointers in it do not keep the pages alive.
std::vector<ChildPage> CDlgRM740Common::ChildPages() {
  std::lock_guard<std::mutex> lock(childLock_);
  std::vector<ChildPage> out;
  out.reserve(childKinds_.size());
  for (const auto& [page, kind] : childKinds_) out.push_back(ChildPage{kind, page});
  return out;
}

// The request carries a copy of the container's property with page and property set to the
// container, so the container's own property stays as it was. The copy lives on this stack frame
// and is valid just for the duration of SendMessage.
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
    // Pages are collected under the lock and called after it is released, because fn may reach
    // code that takes childLock_ again.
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

// The register image and the configuration image are captured by reference for the UI thread, so
// the caller must keep both valid until this returns.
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
    // The kind alone may match several pages, so the source goes just to the page that is the
    // given window. The cast brings both pointers to the same base class before they are compared.
    if (static_cast<platform::Window*>(p) != window) return;
    if (auto* page = dynamic_cast<CDlgRM740FirstValues*>(p)) page->SetValuesSource(reg, sequence);
  });
}
