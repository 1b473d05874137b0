/*
 * Runs the container page of the configuration: a list whose row i stands for kSections[i], and
 * buttons for the device and file commands. After the controls are built, FillSectionList
 * validates the image and asks the main dialog for a child page per section; choosing a row then
 * selects that page. The buttons act through the CRm740Operation behind pageProperty.device or on
 * the image itself. A replaced image costs the page its children, so OnImageReplaced fills the
 * list again. The filling_ flag marks list changes made by the code, which must not open a
 * section.
 */
#include "config/dlg_main_config.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <algorithm>
#include <cstring>

#include "app/main_dialog.h"
#include "config/dlg_basa_const.h"
#include "config/dlg_device_list.h"
#include "config/dlg_essential.h"
#include "config/dlg_system.h"
#include "config/list_pages.h"
#include "config/page_commands.h"
#include "config/settings_report_hook.h"
#include "device/config_file.h"
#include "device/register_map.h"
#include "device/rm740_operation.h"
#include "device/validation.h"
#include "common/messages.h"
#include "ui/qt/anchored_layout.h"
#include "ui/qt/page_toolbar.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

struct Section {
  const char* title;
  int templateId;
  // A pointer to the function, not its result, so building the table calls no RuntimeClass during
  // static initialisation.
  const PageClass* (*pageClass)();
};

// The sections in list order.
const Section kSections[kConfigSectionCount] = {
    {"Реквизиты", 247, &CDlgRM740EssentialElements::RuntimeClass},
    {"Система", 250, &CDlgRM740System::RuntimeClass},
    {"Аналоговые параметры", 243, &CDlgRM740ConfigAnalogParams::RuntimeClass},
    {"Регуляторы", 245, &CDlgRM740ConfigRegulators::RuntimeClass},
    {"Насосные группы", 313, &CDlgRM740ConfigNasosGroups::RuntimeClass},
    {"Сигнализации", 311, &CDlgRM740ConfigAlarm::RuntimeClass},
    {"Двухпозиционные датчики", 246, &CDlgRM740ConfigSensDp::RuntimeClass},
    {"База констант и время антидреб.", 241, &CDlgRM740BasaConst::RuntimeClass},
};

// The external-device list in the image and its check sum.
constexpr size_t kDeviceListAt = 100;
// 64 words of two bytes: the list takes bytes 100 to 227 of the image, and its sum lies apart from
// it at 48.
constexpr size_t kDeviceListBytes = 128;
constexpr size_t kDeviceListSumAt = 48;

}  // namespace

CDlgRM740MainConfig::CDlgRM740MainConfig() : CDlgParentWithMyProperty(IDD_RM740_MAIN_CONFIG, kMainConfigTemplateSize) {}

CDlgRM740MainConfig::~CDlgRM740MainConfig() = default;

const PageClass* CDlgRM740MainConfig::RuntimeClass() {
  return PageClassOf<CDlgRM740MainConfig>("CDlgRM740MainConfig");
}

// Works by object name, which BuildControls sets to the decimal id; a control placed with id 0 has
// no name and cannot be found this way.
QPushButton* CDlgRM740MainConfig::Button(int id) const { return findChild<QPushButton*>(QString::number(id)); }

void CDlgRM740MainConfig::BuildControls() {
  auto place = [this](QWidget* w, int id, QRect r) {
    if (id) w->setObjectName(QString::number(id));
    w->setParent(this);
    w->setGeometry(r);
    return w;
  };
  auto group = [&](int id, const char* title, QRect r) { place(new QGroupBox(U(title)), id, r); };
  auto button = [&](int id, const char* text, QRect r, bool hidden, bool withUpdate, void (CDlgRM740MainConfig::*fn)()) {
    auto* b = new QPushButton(U(text));
    place(b, id, r);
    b->setAutoDefault(false);
    b->setDefault(false);
    if (hidden) b->hide();
    // The property carries the id that OnUpdateCommand switches on. The save button is created
    // without it and has no case there.
    if (withUpdate) b->setProperty(kCommandIdProperty, id);
    connect(b, &QPushButton::clicked, this, [this, fn] { (this->*fn)(); });
  };
  list_ = new QTableWidget(0, 2);
  place(list_, IDC_SECTION_LIST, QRect(7, 158, 726, 150));
  group(1130, "Конфигурация измерительных модулей:", QRect(7, 4, 360, 84));
  button(IDC_READ_EXT_DEVICES, "  1. Прочитать список внешних устройств", QRect(17, 24, 340, 26), false, true,
         &CDlgRM740MainConfig::OnReadExtDevices);
  // Starts hidden in the same rectangle as the write button created next, so showing both would
  // stack them.
  button(IDC_EDIT_DEVICE_LIST, "  2. Конфигурировать внешн. устр-ва", QRect(17, 54, 340, 26), true, true,
         &CDlgRM740MainConfig::OnEditDeviceList);
  button(IDC_WRITE_EXT_DEVICES, "  2. Записать список внешних устройств", QRect(17, 54, 340, 26), false, true,
         &CDlgRM740MainConfig::OnWriteExtDevices);
  group(1131, "Конфигурация физич. измерит. каналов:", QRect(373, 4, 360, 84));
  button(IDC_READ_PHYS_CHANNELS, "  1. Прочитать конфигурацию физических каналов", QRect(383, 24, 340, 26), false,
         true, &CDlgRM740MainConfig::OnReadPhysChannels);
  // This button and the FLASH one start hidden in the rectangle of the write button, and both run
  // the same handler.
  button(IDC_READ_PHYS_CHANNELS_RAM, "  2. Прочитать конфиг. физ. входов ИМ из ОЗУ в PC", QRect(383, 54, 340, 26),
         true, true, &CDlgRM740MainConfig::OnReadPhysChannelsOnly);
  button(IDC_WRITE_PHYS_CHANNELS, "  2. Записать конфигурацию физических каналов", QRect(383, 54, 340, 26), false,
         true, &CDlgRM740MainConfig::OnWritePhysChannels);
  button(IDC_READ_PHYS_CHANNELS_FLASH, "  4. Чтение конфиг. физ. входов ИМ из FLASH в PC ", QRect(383, 54, 340, 26),
         true, true, &CDlgRM740MainConfig::OnReadPhysChannelsOnly);
  group(0, "Конфигурация контроллера:", QRect(7, 92, 220, 58));
  button(IDC_WRITE_CONFIGURATION, "Записать всю конфигурацию", QRect(17, 114, 200, 26), false, true,
         &CDlgRM740MainConfig::OnWriteConfiguration);
  group(0, "Сохранение/загрузка конфигурации:", QRect(233, 92, 500, 58));
  // Opening replaces the image and the report reads it: both wait while a worker exists.
  button(IDC_OPEN_FILE, "Открыть...", QRect(243, 114, 150, 26), false, true, &CDlgRM740MainConfig::OnOpenFile);
  button(IDC_SAVE_FILE, "Сохранить...", QRect(399, 114, 150, 26), false, false, &CDlgRM740MainConfig::OnSaveFile);
  button(IDC_SETTINGS_REPORT, "Отчет о настройках", QRect(555, 114, 168, 26), false, true,
         &CDlgRM740MainConfig::OnSettingsReport);
  // Adding, removing or reselecting rows in code raises this signal too, hence the test of
  // filling_.
  connect(list_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    if (!filling_) OnSectionChanged(row);
  });
}

bool CDlgRM740MainConfig::OnInitDialog() {
  BuildControls();
  toolbar_ = CreatePageToolBar(*this);
  CDlgParentWithMyProperty::OnInitDialog();
  // From here on OnImageReplaced responds, and OnSize lays the controls out again once a layout is
  // recorded.
  initialised_ = 1;
  pageProperty.page = this;

  SetUpChildList(list_, firstColumnWidth_);

  // The first call records the anchors from the geometry as built; the second applies them to the
  // present size. The order cannot be swapped, as there would be nothing to apply.
  LayoutControls(1);
  LayoutControls(0);
  list_->setRowCount(0);
  FillSectionList();
  return true;
}

void CDlgRM740MainConfig::LayoutControls(int record) {
  if (record) {
    using ui::AnchorAxis;
    // Starting from an empty layout keeps a repeated recording from adding the list twice. Only
    // the list is added, so groups and buttons keep their places.
    layout_ = ui::AnchorLayout();
    const AnchorAxis toEdge{ui::START_KEEP, ANCHOR_WINDOW_EDGE};
    layout_.Add(IDC_SECTION_LIST, toEdge, toEdge);
  }
  ::LayoutControls(this, layout_, record != 0);
  update();
}

void CDlgRM740MainConfig::OnSize(int width, int height) {
  CDlgParentWithMyProperty::OnSize(width, height);
  if (initialised_ && layout_.IsRecorded() && !children().isEmpty()) LayoutControls(0);
  FitChildListColumns(list_, firstColumnWidth_);
}

// Null when there is no device or it is of another class; the command handlers test for that and
// then do nothing.
CRm740Operation* CDlgRM740MainConfig::Device() const {
  return dynamic_cast<CRm740Operation*>(pageProperty.device);
}

// Without a link there is no worker, so the answer is false and the file commands are not held
// back.
bool CDlgRM740MainConfig::WorkerExists() const {
  const CModbusManager* link = OwnerLink(*this);
  return link && link->WorkerAlive();
}

void CDlgRM740MainConfig::FillSectionList() {
  CMainDialog* dlg = OwnerDialog(*this);
  if (!dlg) return;
  // Set ahead of the validation, not just ahead of the rows: a replacement it causes sends
  // UM_IMAGE_REPLACED to this page, and a second fill must not start inside this one.
  filling_ = true;
  if (pageProperty.image) {
    ValidateConfiguration(reinterpret_cast<uint8_t*>(pageProperty.image), nullptr,
                          static_cast<IConfigImageHost*>(Device()));
  }
  // The validation may have replaced the image, which removed the child pages: the
  // list starts again from an empty array either way.
  list_->setRowCount(0);
  rowPages_.clear();
  for (const Section& s : kSections) {
    CDlgParentWithMyProperty* page = nullptr;
    if (s.pageClass) {
      // Filled in after the validation, so the page is requested with pageProperty as the
      // validation left it.
      AddPageRequest r;
      r.select = 1;
      r.insertAfter = TVI_LAST;
      r.property = pageProperty;
      r.runtimeClass = s.pageClass();
      r.title = s.title;
      r.templateId = s.templateId;
      r.parentPage = this;
      page = dlg->RequestAddPage(r);
    }
    // childPages takes real pages only, while rowPages_ takes the null as well. If the third
    // section fails, row 2 holds null and row 3 still leads to "Регуляторы".
    if (page) childPages.push_back(page);
    rowPages_.push_back(page);
    AppendChildListRow(list_, U(s.title));
  }
  filling_ = false;
}

// rowPages_ can outlast the pages it names, so a row's page should be fetched through here and not
// by index. Row -1, which Qt reports for no current cell, gives null.
CDlgParentWithMyProperty* CDlgRM740MainConfig::SectionPage(int row) const {
  if (row < 0 || row >= static_cast<int>(rowPages_.size()) || !rowPages_[row]) return nullptr;
  CDlgParentWithMyProperty* page = rowPages_[row];
  // A page the host removed is no longer in the child array.
  return std::find(childPages.begin(), childPages.end(), static_cast<CMyProperty*>(page)) != childPages.end()
             ? page
             : nullptr;
}

void CDlgRM740MainConfig::OnSectionChanged(int row) {
  // Stored even when the row has no page, because showEvent selects this row again later.
  currentRow_ = row;
  // Row i belongs to section i; a section without a page shows nothing.
  CDlgParentWithMyProperty* page = SectionPage(row);
  if (!page) return;
  if (CMainDialog* dlg = OwnerDialog(*this)) dlg->RequestSelectPage(page);
}

void CDlgRM740MainConfig::showEvent(QShowEvent* e) {
  CDlgParentWithMyProperty::showEvent(e);
  // Spontaneous events come from the window system, for example when a minimised window is
  // restored; the selection has not been lost then.
  if (e->spontaneous()) return;
  // The row is shown selected again; showing the container does not open its section.
  filling_ = true;
  OnShowListPage(list_, currentRow_);
  filling_ = false;
}

intptr_t CDlgRM740MainConfig::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case WM_KICKIDLE: return ForwardKickIdle(*this);
    case UM_REFRESH_PAGE: return OnRefreshPage();
    case UM_IMAGE_REPLACED: return OnImageReplaced();
    default: return CDlgParentWithMyProperty::OnMessage(msg, wParam, lParam);
  }
}

int CDlgRM740MainConfig::OnRefreshPage() {
  // The loop walks a copy, since a child that adds or removes pages while refreshing would
  // invalidate iterators into childPages.
  const std::vector<CMyProperty*> children = childPages;
  for (CMyProperty* c : children)
    if (c) c->SendMessage(UM_REFRESH_PAGE, 0, 0);
  return 0;
}

int CDlgRM740MainConfig::OnImageReplaced() {
  // During a fill the validation's own replacement is served by the fill that runs.
  if (filling_ || !initialised_) return 0;
  // The current row stays: showing the container selects it again.
  filling_ = true;
  // Emptying the list can report row -1; without the guard OnSectionChanged would put that into
  // currentRow_ and the user's row would be forgotten.
  list_->setRowCount(0);
  filling_ = false;
  FillSectionList();
  // The section requests carry select = 1, so the container asks for the selection after them.
  if (CMainDialog* dlg = OwnerDialog(*this)) dlg->RequestSelectPage(this);
  return 0;
}

bool CDlgRM740MainConfig::OnCommand(int commandId) {
  switch (commandId) {
    case ID_DISCONNECT: OnDisconnect(*this); return true;
    case ID_STOP_PROCESS: OnStopProcess(*this); return true;
    default: return false;
  }
}

bool CDlgRM740MainConfig::OnUpdateCommand(CmdUI& cmd) {
  switch (cmd.id) {
    case ID_DISCONNECT: OnUpdateDisconnect(*this, cmd); return true;
    case ID_STOP_PROCESS: OnUpdateStopProcess(*this, cmd); return true;
    case IDC_READ_EXT_DEVICES:
    case IDC_READ_PHYS_CHANNELS:
    case IDC_WRITE_PHYS_CHANNELS:
    case IDC_READ_PHYS_CHANNELS_RAM:
    case IDC_READ_PHYS_CHANNELS_FLASH:
    case IDC_WRITE_CONFIGURATION:
      OnUpdateDeviceCommand(*this, cmd);
      return true;
    // With both owner and device present the common rule for device commands applies; otherwise
    // CommandEnabledNow decides.
    case IDC_WRITE_EXT_DEVICES:
      if (pageProperty.owner && pageProperty.device) OnUpdateDeviceCommand(*this, cmd);
      else cmd.enabled = CommandEnabledNow(*this, cmd.id);
      return true;
    case IDC_EDIT_DEVICE_LIST:
      // Editing depends on m_running being 0, not on WorkerAlive() as opening and the report do,
      // so a worker that merely exists does not disable it.
      if (CModbusManager* link = OwnerLink(*this)) cmd.enabled = link->m_running.load() == 0;
      else cmd.enabled = CommandEnabledNow(*this, cmd.id);
      return true;
    case IDC_OPEN_FILE:
    case IDC_SETTINGS_REPORT:
      cmd.enabled = !WorkerExists();
      return true;
    default: return false;
  }
}

void CDlgRM740MainConfig::OnReadExtDevices() {
  if (CRm740Operation* op = Device()) op->StartOperationCode(OP_READ_EXT_DEVICES);
}

void CDlgRM740MainConfig::OnEditDeviceList() {
  CRm740Operation* op = Device();
  if (!op || !pageProperty.image) return;
  uint8_t* image = reinterpret_cast<uint8_t*>(pageProperty.image);
  // The dialog gets a local copy, so the image changes only after OK.
  uint16_t words[64];
  std::memcpy(words, image + kDeviceListAt, kDeviceListBytes);
  // The dialog runs its own event loop, in which this page may be destroyed or lose its image. The
  // QPointer becomes null in the first case, and it is tested before any member is touched.
  const QPointer<CDlgRM740MainConfig> self(this);
  if (!EditDeviceListWords(words, this) || !self || !pageProperty.image) return;
  // Fetched again because the image may have been replaced while the dialog was open, leaving the
  // earlier address outdated.
  image = reinterpret_cast<uint8_t*>(pageProperty.image);
  std::memcpy(image + kDeviceListAt, words, kDeviceListBytes);
  // Computed after the copy, since the sum has to match the bytes now in the image; list and sum
  // must change together.
  const uint16_t sum = NegatedByteSum(image + kDeviceListAt, kDeviceListBytes);
  std::memcpy(image + kDeviceListSumAt, &sum, sizeof sum);
  op->device_list_read = 1;
}

void CDlgRM740MainConfig::OnWriteExtDevices() {
  if (CRm740Operation* op = Device()) op->StartWriteExtDevices();
}

void CDlgRM740MainConfig::OnReadPhysChannels() {
  if (CRm740Operation* op = Device()) {
    // Reading and writing share StartServiceCommand(), which takes no argument: the number stored
    // beforehand tells them apart, 1 here and 3 in OnWritePhysChannels. It must be set before the
    // start.
    op->service_command = 1;
    op->StartServiceCommand();
  }
}

void CDlgRM740MainConfig::OnWritePhysChannels() {
  if (CRm740Operation* op = Device()) {
    op->service_command = 3;
    op->StartServiceCommand();
  }
}

void CDlgRM740MainConfig::OnReadPhysChannelsOnly() {
  if (CRm740Operation* op = Device()) op->StartReadPhysChannels();
}

void CDlgRM740MainConfig::OnWriteConfiguration() {
  if (CRm740Operation* op = Device()) op->StartWriteConfiguration();
}

void CDlgRM740MainConfig::OnOpenFile() {
  CRm740Operation* op = Device();
  // The button's enabled state is only as fresh as its last update, so the handler asks about the
  // worker again before the image is replaced.
  if (!op || WorkerExists()) return;
  OpenConfigFile(op->Image(), *op);
}

void CDlgRM740MainConfig::OnSaveFile() {
  // As in OnOpenFile, the image comes from the operation and not from pageProperty.image; without
  // a device nothing is saved.
  if (CRm740Operation* op = Device()) SaveConfigFile(op->Image());
}

void CDlgRM740MainConfig::OnSettingsReport() {
  // The device is only a condition here: the hook receives the page, not the operation.
  if (!Device() || WorkerExists()) return;
  RunSettingsReportHook(this);
}
