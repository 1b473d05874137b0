/*
 * Shows the configured elements of one kind as rows in a table and gives each element its own page
 * in the host dialog's tree. The slots live in a configuration image that is reached through the
 * listmodel functions; this code adds the widgets, the checks and the page requests. Filling and
 * adding both go through AddElementPage, which asks the host for a page and then inserts the row.
 * rowPages_ runs parallel to the table rows and holds null where a page could not be made, while
 * childPages holds just the real pages in the same order. Modal boxes run an event loop, so
 * handlers test their state again afterwards.
 */
#include "config/list_pages.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <algorithm>

#include "app/main_dialog.h"
#include "config/add_element_dialogs.h"
#include "config/list_model.h"
#include "config/page_commands.h"
#include "device/element_common.h"
#include "device/rm740_operation.h"
#include "platform/message_box.h"
#include "common/messages.h"
#include "ui/qt/anchored_layout.h"
#include "ui/qt/page_toolbar.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Per-kind constants: addId serves both as the add button's object name and as its command id, and
// elementTemplate is the template id requested for an element page.
struct KindInfo {
  int addId;
  const char* addText;
  int elementTemplate;
};

// Alarm, Delta and Actuator share id 1021. That works because a page compares a command only with
// the id of its own kind. The return after the switch covers a value outside the enumerators.
KindInfo InfoOf(ElementKind kind) {
  switch (kind) {
    case ElementKind::AnalogParam: return {1001, "Добавить параметр", 225};
    case ElementKind::Regulator: return {1004, "Добавить регулятор", 231};
    case ElementKind::PumpGroup: return {1123, "Добавить насосную группу", 308};
    case ElementKind::Alarm: return {1021, "Добавить сигнализацию", 305};
    case ElementKind::SensDp: return {1055, "Добавить двухпоз. датчик", 238};
    case ElementKind::Delta: return {1021, "Добавить дельту", 306};
    case ElementKind::Actuator: return {1021, "Добавить", 227};
  }
  return {1021, "Добавить", CDlgParentWithMyProperty::kDefaultTemplate};
}

// Template sizes in pixels: 371 x 177 dialog units, the analog page 463 x 178.
QSize TemplateSizeOf(ElementKind kind) {
  return kind == ElementKind::AnalogParam ? QSize(694, 289) : QSize(556, 288);
}

// The stand-in page class of each kind.
template <ElementKind K>
const PageClass* StandInClassOf() {
  // The creator lambda captures nothing, so it cannot carry a kind at run time. Making the kind a
  // template argument gives each kind its own static PageClass, whose address stays valid for the
  // whole run.
  static const PageClass c{"CDlgElementStandIn", []() -> CDlgParentWithMyProperty* {
                             auto* page = new CDlgElementStandIn();
                             page->SetKind(K);
                             return page;
                           }};
  return &c;
}

// Turns a run-time kind into the matching template instance; a value outside the enumerators gives
// null.
const PageClass* StandInClass(ElementKind kind) {
  switch (kind) {
    case ElementKind::AnalogParam: return StandInClassOf<ElementKind::AnalogParam>();
    case ElementKind::Regulator: return StandInClassOf<ElementKind::Regulator>();
    case ElementKind::PumpGroup: return StandInClassOf<ElementKind::PumpGroup>();
    case ElementKind::Alarm: return StandInClassOf<ElementKind::Alarm>();
    case ElementKind::SensDp: return StandInClassOf<ElementKind::SensDp>();
    case ElementKind::Delta: return StandInClassOf<ElementKind::Delta>();
    case ElementKind::Actuator: return StandInClassOf<ElementKind::Actuator>();
  }
  return nullptr;
}

// The page is still one of the host's pages (a removed page may wait for the event loop
// to destroy it).
bool Hosted(const QPointer<CDlgParentWithMyProperty>& page) {
  // The QPointer turns null once the page is destroyed. A page that still exists but has left the
  // host's tree is caught by the second test, where FindTreeItem answers TVI_ROOT.
  if (!page) return false;
  CMainDialog* dlg = OwnerDialog(*page);
  return dlg && dlg->FindTreeItem(page.data()) != TVI_ROOT;
}

}  // namespace

const PageClass* ElementPageClassOrStandIn(ElementKind kind) {
  const PageClass* c = ElementPageClass(kind);
  return c ? c : StandInClass(kind);
}

int ElementPageTemplate(ElementKind kind) { return InfoOf(kind).elementTemplate; }

// TemplateOf and TemplateSizeOf depend on the kind argument alone, which lets them feed the base
// constructor before kind_ is set. For actuators the actuatorKind given here is replaced in
// OnInitDialog.
CDlgRM740ConfigList::CDlgRM740ConfigList(ElementKind kind, int actuatorKind)
    : CDlgParentWithMyProperty(TemplateOf(kind), TemplateSizeOf(kind)), kind_(kind), actuatorKind_(actuatorKind) {}

CDlgRM740ConfigList::~CDlgRM740ConfigList() = default;

int CDlgRM740ConfigList::TemplateOf(ElementKind kind) {
  switch (kind) {
    case ElementKind::AnalogParam: return IDD_RM740_CONFIG_ANALOG_PARAMS;
    case ElementKind::Regulator: return IDD_RM740_CONFIG_REGULATORS;
    case ElementKind::PumpGroup: return IDD_RM740_CONFIG_NASOS_GROUPS;
    case ElementKind::Alarm: return IDD_RM740_CONFIG_ALARM;
    case ElementKind::SensDp: return IDD_RM740_CONFIG_SENSDP;
    case ElementKind::Delta: return IDD_RM740_CONFIG_DELTA;
    case ElementKind::Actuator: return IDD_RM740_CONFIG_IM;
  }
  return kDefaultTemplate;
}

const PageClass* CDlgRM740ConfigList::ListPageClass(ElementKind kind) {
  switch (kind) {
    case ElementKind::AnalogParam: return CDlgRM740ConfigAnalogParams::RuntimeClass();
    case ElementKind::Regulator: return CDlgRM740ConfigRegulators::RuntimeClass();
    case ElementKind::PumpGroup: return CDlgRM740ConfigNasosGroups::RuntimeClass();
    case ElementKind::Alarm: return CDlgRM740ConfigAlarm::RuntimeClass();
    case ElementKind::SensDp: return CDlgRM740ConfigSensDp::RuntimeClass();
    case ElementKind::Delta: return CDlgRM740ConfigDelta::RuntimeClass();
    case ElementKind::Actuator: return CDlgRM740ConfigIm::RuntimeClass();
  }
  return nullptr;
}

// Creates the table and the two buttons at template size. It must run before LayoutControls(1),
// which records the anchors of these controls.
void CDlgRM740ConfigList::BuildControls() {
  const QSize size = TemplateSize();
  const KindInfo info = InfoOf(kind_);
  list_ = new QTableWidget(0, 2, this);
  list_->setObjectName(QString::number(IDC_ELEMENT_LIST));
  // Leaves a 7 pixel margin left, right and below: on the 694 x 289 analog page the table is 680 x
  // 242 and ends at x 687 and y 282.
  list_->setGeometry(7, 40, size.width() - 14, size.height() - 47);
  add_ = new QPushButton(U(info.addText), this);
  add_->setObjectName(QString::number(info.addId));
  add_->setGeometry(7, 7, 190, 26);
  deleteAll_ = new QPushButton(U("Удалить все"), this);
  deleteAll_->setObjectName(QString::number(IDC_DELETE_ALL));
  // Right-aligned with the table: at width 694 the button starts at 567 and ends at 687.
  deleteAll_->setGeometry(size.width() - 7 - 120, 7, 120, 26);
  // Disabled while an operation runs (their update handlers).
  add_->setProperty(kCommandIdProperty, info.addId);
  deleteAll_->setProperty(kCommandIdProperty, IDC_DELETE_ALL);
  for (QPushButton* b : {add_, deleteAll_}) {
    // In a Qt dialog an auto-default button can be pressed by Enter, which here could start an add
    // or a delete-all by accident.
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  connect(list_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { OnItemChanged(row); });
  connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(deleteAll_, &QPushButton::clicked, this, [this] { OnDeleteAll(); });
}

// The order matters: controls first, then the toolbar and base initialisation, then the recorded
// layout, and the rows last, since AddElementPage needs the finished table.
bool CDlgRM740ConfigList::OnInitDialog() {
  BuildControls();
  toolbar_ = CreatePageToolBar(*this);
  CDlgParentWithMyProperty::OnInitDialog();
  // The host creates the page through its page class, so the actuator kind arrives in the page
  // property and replaces the constructor's value.
  if (kind_ == ElementKind::Actuator) actuatorKind_ = pageProperty.subKind;
  initialised_ = 1;
  pageProperty.page = this;

  list_->clearContents();
  list_->setRowCount(0);
  list_->setHorizontalHeaderLabels({QString(), U("Наименование")});
  list_->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignCenter);
  list_->setColumnWidth(0, firstColumnWidth_);
  list_->setColumnWidth(1, 200);
  list_->verticalHeader()->hide();
  list_->setShowGrid(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setWordWrap(false);

  // The first call records the anchors at the present geometry, the second applies them to the
  // current window size.
  LayoutControls(1);
  LayoutControls(0);
  FillList();
  return true;
}

// A nonzero record starts a new anchor set, in which the table stretches to both window edges and
// the delete-all button follows the right edge at fixed size. Zero applies the recorded set. The
// add button has no anchor.
void CDlgRM740ConfigList::LayoutControls(int record) {
  if (record) {
    using ui::AnchorAxis;
    layout_ = ui::AnchorLayout();
    const AnchorAxis toEdge{ui::START_KEEP, ANCHOR_WINDOW_EDGE};
    const AnchorAxis keepSize{ui::START_KEEP, ANCHOR_KEEP_SIZE};
    layout_.Add(IDC_ELEMENT_LIST, toEdge, toEdge);
    layout_.Add(IDC_DELETE_ALL, AnchorAxis{ui::START_PIN, ANCHOR_WINDOW_EDGE}, keepSize);
  }
  ::LayoutControls(this, layout_, record != 0);
  update();
}

void CDlgRM740ConfigList::OnSize(int width, int height) {
  CDlgParentWithMyProperty::OnSize(width, height);
  // Size events can arrive before OnInitDialog has built and recorded the controls; those must not
  // apply an empty layout.
  if (initialised_ && layout_.IsRecorded() && !children().isEmpty()) LayoutControls(0);
  FitChildListColumns(list_, firstColumnWidth_);
}

uint8_t* CDlgRM740ConfigList::ImageBytes() const {
  return pageProperty.image ? Bytes(*pageProperty.image) : nullptr;
}

// Null when the device is of another type. OnDeleteAll needs this type for ApplyImage, while the
// other handlers only test that a device is set.
CRm740Operation* CDlgRM740ConfigList::Device() const { return dynamic_cast<CRm740Operation*>(pageProperty.device); }

// True while the link's worker is alive. Handlers that write the image check it, and the update
// handler disables the buttons by it.
bool CDlgRM740ConfigList::OperationBusy() const {
  const CModbusManager* link = OwnerLink(*this);
  return link && link->WorkerAlive();
}

// Adds a row and a page for each used slot in ascending order. It expects an empty table, because
// it clears nothing itself.
void CDlgRM740ConfigList::FillList() {
  uint8_t* img = ImageBytes();
  if (!pageProperty.owner || !pageProperty.device || !img) return;
  const listmodel::ListKind lk{kind_, actuatorKind_};
  const int slotCount = listmodel::SlotCount(img, lk);
  for (int i = 0; i < slotCount; ++i) {
    if (listmodel::IsUsed(img, lk, i)) AddElementPage(i);
    else if (kind_ == ElementKind::Delta) listmodel::Release(img, lk, i);
  }
}

// Requests a page for the slot and inserts its row; a row outside 0..rowCount means append. If the
// host makes no page, the row is still inserted with a null entry and null is returned. When a
// check at the top fails, nothing is added.
CDlgParentWithMyProperty* CDlgRM740ConfigList::AddElementPage(int slot, int select, int row) {
  uint8_t* img = ImageBytes();
  CMainDialog* dlg = OwnerDialog(*this);
  if (!pageProperty.device || !img || !dlg) return nullptr;
  const listmodel::ListKind lk{kind_, actuatorKind_};
  // The page property stores the slot in a uint8_t, so a slot above 255 would wrap to another
  // element.
  if (slot < 0 || slot >= listmodel::SlotCount(img, lk) || slot > 255) return nullptr;
  // Kept in a local because r.title only points into it; it must outlive RequestAddPage, and it
  // also names the row.
  const std::string name = listmodel::DisplayName(img, lk, slot);
  AddPageRequest r;
  if (row < 0 || row > list_->rowCount()) row = list_->rowCount();
  // The tree keeps the rows' order: after the page of the nearest row above that has one.
  int before = row - 1;
  while (before >= 0 && !rowPages_[size_t(before)]) --before;
  r.select = select;
  r.insertAfter = row == list_->rowCount() ? TVI_LAST
                  : before < 0            ? TVI_FIRST
                                          : dlg->FindTreeItem(rowPages_[size_t(before)]);
  // The element page inherits owner, device and image from the list's property; the slot index is
  // then replaced, and for actuators the subkind too.
  r.property = pageProperty;
  r.property.index = static_cast<uint8_t>(slot);
  if (kind_ == ElementKind::Actuator) r.property.subKind = static_cast<uint8_t>(actuatorKind_);
  r.runtimeClass = ElementPageClassOrStandIn(kind_);
  r.title = name.c_str();
  r.templateId = InfoOf(kind_).elementTemplate;
  r.parentPage = this;
  CDlgParentWithMyProperty* page = dlg->RequestAddPage(r);
  // Creating the page may have shown it and run a box's event loop: the rows may have
  // changed meanwhile.
  if (row > list_->rowCount()) row = list_->rowCount();
  if (page) {
    // childPages has no null entries, so a row number cannot be used as its index. With row pages
    // {A, null, B} and row 2, one page lies above, and the new page goes to childPages position 1,
    // between A and B.
    const auto pagesAbove = std::count_if(rowPages_.begin(), rowPages_.begin() + row, [](auto* p) { return p; });
    childPages.insert(childPages.begin() + std::min<ptrdiff_t>(pagesAbove, ptrdiff_t(childPages.size())), page);
  }
  InsertRow(row, name, page);
  return page;
}

// Inserts the table row and the rowPages_ entry together; both must keep the same length and
// order, as rows are looked up by index. page may be null.
void CDlgRM740ConfigList::InsertRow(int row, const std::string& name, CDlgParentWithMyProperty* page) {
  const int current = currentRow_;
  list_->insertRow(row);
  // The current row moves down with a row put above it (unless the list told us).
  if (currentRow_ == current && current >= row) ++currentRow_;
  auto* first = new QTableWidgetItem(QString());
  auto* second = new QTableWidgetItem(QString::fromStdString(name));
  for (QTableWidgetItem* item : {first, second}) item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  list_->setItem(row, 0, first);
  list_->setItem(row, 1, second);
  rowPages_.insert(rowPages_.begin() + row, page);
}

int CDlgRM740ConfigList::RowOfPage(const CDlgParentWithMyProperty* page) const {
  // Null marks rows without a page, so searching for it would wrongly match the first such row.
  if (!page) return -1;
  auto it = std::find(rowPages_.begin(), rowPages_.end(), page);
  return it == rowPages_.end() ? -1 : int(it - rowPages_.begin());
}

CDlgParentWithMyProperty* CDlgRM740ConfigList::PageOfRow(int row) const {
  return row >= 0 && row < int(rowPages_.size()) ? rowPages_[row] : nullptr;
}

// Drops the bookkeeping of one page: its row, its rowPages_ entry and its childPages entry. It
// neither touches the image nor removes the page from the host. Returns false when the page has no
// row here.
bool CDlgRM740ConfigList::RemoveElementRow(const CDlgParentWithMyProperty* page) {
  const int row = RowOfPage(page);
  if (row < 0) return false;
  // Erased before the table row, so that a selection change signalled by removeRow can no longer
  // look up and select the page being removed.
  rowPages_.erase(rowPages_.begin() + row);
  auto it = std::find(childPages.begin(), childPages.end(), static_cast<const CMyProperty*>(page));
  if (it != childPages.end()) childPages.erase(it);
  if (list_ && row < list_->rowCount()) list_->removeRow(row);
  // With three rows and current row 2, removing one leaves two entries, and row 2 no longer
  // exists.
  if (currentRow_ >= int(rowPages_.size())) currentRow_ = -1;
  return true;
}

// Sets the slot index of each page to its row number. This holds only where row i shows slot i, as
// for packed pump groups; null entries still count as rows, so later pages keep the right number.
void CDlgRM740ConfigList::RenumberElementPages() {
  CMainDialog* dlg = OwnerDialog(*this);
  for (size_t i = 0; i < rowPages_.size(); ++i) {
    CDlgParentWithMyProperty* page = rowPages_[i];
    if (!page) continue;
    page->pageProperty.index = static_cast<uint8_t>(i);
    // A page whose window is made later takes its property from the host.
    if (const ui::PageEntry* e = dlg ? dlg->Pages().FindEntry(page) : nullptr) {
      PageProperty p = e->property;
      p.index = static_cast<uint8_t>(i);
      dlg->SetPageProperty(page, p);
    }
    if (page->HasWindow()) page->SendMessage(UM_REFRESH_PAGE, 0, 0);
  }
}

int CDlgRM740ConfigList::OnRefreshPage() {
  for (CDlgParentWithMyProperty* page : rowPages_)
    if (page) page->SendMessage(UM_REFRESH_PAGE, 0, 0);
  return 0;
}

// The table reports -1 when no row is current; PageOfRow then gives null and nothing is selected
// in the host.
void CDlgRM740ConfigList::OnItemChanged(int row) {
  currentRow_ = row;
  // Through the rows, which keep a place for a page that could not be created.
  CDlgParentWithMyProperty* page = PageOfRow(row);
  CMainDialog* dlg = OwnerDialog(*this);
  if (page && dlg) dlg->RequestSelectPage(page);
}

void CDlgRM740ConfigList::showEvent(QShowEvent* e) {
  CDlgParentWithMyProperty::showEvent(e);
  // Spontaneous show events come from the window system, for example on restoring a minimised
  // window; only a show made by the program runs the list's show handling.
  if (!e->spontaneous()) OnShowListPage(list_, currentRow_);
}

intptr_t CDlgRM740ConfigList::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == WM_KICKIDLE) return ForwardKickIdle(*this);
  if (msg == UM_REFRESH_PAGE) return OnRefreshPage();
  return CDlgParentWithMyProperty::OnMessage(msg, wParam, lParam);
}

bool CDlgRM740ConfigList::OnCommand(int commandId) {
  switch (commandId) {
    case ID_DISCONNECT: OnDisconnect(*this); return true;
    case ID_STOP_PROCESS: OnStopProcess(*this); return true;
    default: return false;
  }
}

bool CDlgRM740ConfigList::OnUpdateCommand(CmdUI& cmd) {
  switch (cmd.id) {
    case ID_DISCONNECT: OnUpdateDisconnect(*this, cmd); return true;
    case ID_STOP_PROCESS: OnUpdateStopProcess(*this, cmd); return true;
    case IDC_DELETE_ALL: cmd.enabled = !OperationBusy(); return true;
    default:
      // The add button's id depends on the kind and so cannot be a case label. Returning false
      // leaves foreign commands unhandled.
      if (cmd.id != InfoOf(kind_).addId) return false;
      cmd.enabled = !OperationBusy();
      return true;
  }
}

// Deltas take the first free slot without a dialog. Other kinds let the user pick a designation in
// their add dialog, and AddNewElement then does the change.
void CDlgRM740ConfigList::OnAdd() {
  uint8_t* img = ImageBytes();
  // Adding writes the image that a running operation works on.
  if (!pageProperty.owner || !pageProperty.device || !img || OperationBusy()) return;
  const listmodel::ListKind lk{kind_, actuatorKind_};
  if (kind_ == ElementKind::Delta) {
    const int slot = listmodel::FirstFree(img, lk);
    if (slot < 0) {
      element::ShowInfo(this, listmodel::NoFreeSlotText(lk));
      return;
    }
    AddNewElement(slot);
    return;
  }
  std::unique_ptr<CDlgAddElement> dialog;
  switch (kind_) {
    case ElementKind::AnalogParam: dialog = std::make_unique<CDlgAddAnalogParam>(this); break;
    case ElementKind::Regulator: dialog = std::make_unique<CDlgAddRegul>(this); break;
    case ElementKind::PumpGroup: dialog = std::make_unique<CDlgAddNasosGroup>(this); break;
    case ElementKind::Alarm: dialog = std::make_unique<CDlgAddAlarm>(this); break;
    case ElementKind::SensDp: dialog = std::make_unique<CDlgAddSensDp>(this); break;
    case ElementKind::Actuator:
      dialog = std::make_unique<CDlgAddIm>(this, actuatorKind_, listmodel::DesignationCount(lk));
      break;
    case ElementKind::Delta: return;
  }
  // Flags are only cleared here, never set, so a designation the dialog itself does not offer
  // stays unavailable. The loop stops at the shorter of the two lists.
  const std::vector<bool> offered = listmodel::OfferedDesignations(img, lk);
  for (size_t d = 0; d < offered.size() && d < dialog->m_offered.size(); ++d)
    if (!offered[d]) dialog->m_offered[d] = 0;
  QPointer<CDlgParentWithMyProperty> self(this);
  ConfigImage* image = pageProperty.image;
  const int answer = dialog->exec();
  // The dialog's event loop may have served the removal of this page.
  if (!Hosted(self) || pageProperty.image != image || OperationBusy()) return;
  if (answer != QDialog::Accepted) return;
  int calcKind = 0;
  // Only analog parameters have a calculation kind; for the others 0 is passed on.
  if (auto* analog = dynamic_cast<CDlgAddAnalogParam*>(dialog.get())) calcKind = analog->m_kind;
  AddNewElement(dialog->m_result, calcKind);
}

// Changes the image through AddElement, then shows the new slot. Returns 1 when the image got the
// element, even if no page could be made for it, and 0 otherwise.
int CDlgRM740ConfigList::AddNewElement(int designation, int kind) {
  uint8_t* img = ImageBytes();
  if (!pageProperty.owner || !pageProperty.device || !img) return 0;
  const listmodel::ListKind lk{kind_, actuatorKind_};
  const int slot = listmodel::AddElement(img, lk, designation, kind, this);
  if (slot < 0) return 0;
  if (kind_ != ElementKind::PumpGroup) {
    AddElementPage(slot, 1);
    return 1;
  }
  // The rows follow the groups' slots: the new group's row goes where packing put the
  // group, and every page is bound again to the slot of its row.
  AddElementPage(slot, 1, slot);
  RenumberElementPages();
  return 1;
}

// Asks first, then removes the pages and rows, then releases the slots, and finally applies the
// image. Taking the pages away first means that none is left showing a slot that has just been
// released.
void CDlgRM740ConfigList::OnDeleteAll() {
  uint8_t* img = ImageBytes();
  CRm740Operation* device = Device();
  if (!pageProperty.owner || !device || !img || OperationBusy()) return;
  const listmodel::ListKind lk{kind_, actuatorKind_};
  QPointer<CDlgParentWithMyProperty> self(this);
  ConfigImage* image = pageProperty.image;
  const platform::Answer answer = platform::MessageBox(this, listmodel::DeleteAllQuestion(lk), "Подтверждение удаления",
                                                       platform::Icon::Question, platform::Buttons::OkCancel);
  if (answer != platform::Answer::Ok) return;
  // The box's event loop may have served the removal of this page, or an operation may
  // have started meanwhile.
  if (!Hosted(self) || pageProperty.image != image || OperationBusy()) return;
  CMainDialog* dlg = OwnerDialog(*this);
  if (!dlg) return;
  // Each entry leaves the row list, the table and childPages before RemovePage is called. Reading
  // the front anew in each round keeps no index or iterator across that call.
  while (!rowPages_.empty()) {
    CDlgParentWithMyProperty* page = rowPages_.front();
    rowPages_.erase(rowPages_.begin());
    if (list_->rowCount() > 0) list_->removeRow(0);
    if (!page) continue;
    auto it = std::find(childPages.begin(), childPages.end(), static_cast<CMyProperty*>(page));
    if (it != childPages.end()) childPages.erase(it);
    dlg->RemovePage(page);
  }
  currentRow_ = -1;
  listmodel::ReleaseAll(img, lk);
  // Applying rebuilds every configuration page, this one too: nothing of it is used after.
  if (kind_ != ElementKind::PumpGroup) device->ApplyImage(img, true);
}

const PageClass* CDlgRM740ConfigAnalogParams::RuntimeClass() {
  return PageClassOf<CDlgRM740ConfigAnalogParams>("CDlgRM740ConfigAnalogParams");
}
const PageClass* CDlgRM740ConfigRegulators::RuntimeClass() {
  return PageClassOf<CDlgRM740ConfigRegulators>("CDlgRM740ConfigRegulators");
}
const PageClass* CDlgRM740ConfigNasosGroups::RuntimeClass() {
  return PageClassOf<CDlgRM740ConfigNasosGroups>("CDlgRM740ConfigNasosGroups");
}
const PageClass* CDlgRM740ConfigAlarm::RuntimeClass() { return PageClassOf<CDlgRM740ConfigAlarm>("CDlgRM740ConfigAlarm"); }
const PageClass* CDlgRM740ConfigSensDp::RuntimeClass() {
  return PageClassOf<CDlgRM740ConfigSensDp>("CDlgRM740ConfigSensDp");
}
const PageClass* CDlgRM740ConfigDelta::RuntimeClass() { return PageClassOf<CDlgRM740ConfigDelta>("CDlgRM740ConfigDelta"); }
const PageClass* CDlgRM740ConfigIm::RuntimeClass() { return PageClassOf<CDlgRM740ConfigIm>("CDlgRM740ConfigIm"); }

// ---- the stand-in element page ----

CDlgElementStandIn::CDlgElementStandIn() : CDlgParentWithMyProperty(IDD_ELEMENT_STAND_IN, QSize(400, 120)) {}

// Names the analog variant only as the class's default answer; pages of the other kinds are
// created through StandInClass, which sets their kind.
const PageClass* CDlgElementStandIn::RuntimeClass() { return StandInClass(ElementKind::AnalogParam); }

// Builds a minimal page with the element's name and a delete button. The name is filled in last,
// after the base initialisation.
bool CDlgElementStandIn::OnInitDialog() {
  name_ = new QLabel(this);
  name_->setObjectName(QString::number(IDC_STAND_IN_NAME));
  // Without this, Qt would guess the format, and a name containing markup-like characters could be
  // rendered as rich text.
  name_->setTextFormat(Qt::PlainText);
  name_->setGeometry(7, 7, 386, 20);
  delete_ = new QPushButton(U("Удалить"), this);
  delete_->setObjectName(QString::number(IDC_STAND_IN_DELETE));
  delete_->setGeometry(7, 40, 120, 26);
  delete_->setAutoDefault(false);
  delete_->setProperty(kCommandIdProperty, IDC_STAND_IN_DELETE);
  connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
  CDlgParentWithMyProperty::OnInitDialog();
  pageProperty.page = this;
  Refresh();
  return true;
}

// Reads the name from the image by the current index, so after RenumberElementPages the page shows
// the group now in its slot. A refresh that arrives before the label exists does nothing.
void CDlgElementStandIn::Refresh() {
  if (!name_ || !pageProperty.image) return;
  const listmodel::ListKind lk{kind_, pageProperty.subKind};
  name_->setText(QString::fromStdString(listmodel::DisplayName(Bytes(*pageProperty.image), lk, pageProperty.index)));
}

intptr_t CDlgElementStandIn::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == UM_REFRESH_PAGE) {
    Refresh();
    return 0;
  }
  if (msg == WM_KICKIDLE) return ForwardKickIdle(*this);
  return CDlgParentWithMyProperty::OnMessage(msg, wParam, lParam);
}

bool CDlgElementStandIn::OnUpdateCommand(CmdUI& cmd) {
  if (cmd.id != IDC_STAND_IN_DELETE) return false;
  const CModbusManager* link = OwnerLink(*this);
  cmd.enabled = !(link && link->WorkerAlive());
  return true;
}

// Does not change the image itself: it confirms, then sends the kind's delete request to the owner
// with a page property naming the slot and this page.
void CDlgElementStandIn::OnDelete() {
  platform::Window* owner = pageProperty.owner;
  if (!owner) return;
  const CModbusManager* link = OwnerLink(*this);
  if (link && link->WorkerAlive()) return;
  const listmodel::ListKind lk{kind_, pageProperty.subKind};
  // A null question means that the kind has no confirmation here, and the request is sent at once.
  if (const char* question = listmodel::DeleteQuestion(lk)) {
    QPointer<CDlgParentWithMyProperty> self(this);
    const platform::Answer a =
        platform::MessageBox(this, question, "Подтверждение удаления", platform::Icon::Question, platform::Buttons::OkCancel);
    if (a == platform::Answer::Cancel || !Hosted(self)) return;
  }
  // The message carries a pointer to this local copy, so it is valid only during the SendMessage
  // call and a handler must not keep it. The copy does not depend on the page's lifetime, and no
  // member is read after the call.
  PageProperty copy = pageProperty;
  copy.page = this;
  owner->SendMessage(DeleteRequestOf(kind_), 0, reinterpret_cast<intptr_t>(&copy));
}

// Maps a kind to the message its owner receives for a deletion; 0 stands for a value outside the
// enumerators.
uint32_t DeleteRequestOf(ElementKind kind) {
  switch (kind) {
    case ElementKind::AnalogParam: return UM_DELETE_ANALOG_PARAM;
    case ElementKind::Regulator: return UM_DELETE_REGULATOR;
    case ElementKind::PumpGroup: return UM_DELETE_NASOS_GROUP;
    case ElementKind::Alarm: return UM_DELETE_ALARM;
    case ElementKind::SensDp: return UM_DELETE_SENSDP;
    case ElementKind::Delta: return UM_DELETE_DELTA;
    case ElementKind::Actuator: return UM_DELETE_IM;
  }
  return 0;
}
