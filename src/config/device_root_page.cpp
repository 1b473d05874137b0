/*
 * Builds and drives the top page of a device family, while subclasses supply the controls, the
 * device operation and the child pages through virtual hooks. Set-up goes from controls to toolbar
 * to base page, and only with an owner window does it go on to bind the device, record the layout
 * and request the children. After that, commands arrive in OnCommand, their enabled state is
 * worked out in OnUpdateCommand, and state updates also refresh the device texts. The link belongs
 * to the owner, so handlers look it up at each use and cope with its absence.
 */
#include "config/device_root_page.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>

#include "app/main_dialog.h"
#include "common/messages.h"
#include "config/page_commands.h"
#include "platform/profile.h"
#include "ui/qt/anchored_layout.h"
#include "ui/qt/page_toolbar.h"

CDeviceRootPage::CDeviceRootPage(int templateId, QSize templateSize, int connectedKind, uint8_t treeType)
    : CDlgParentWithMyProperty(templateId, templateSize), connectedKind_(connectedKind), treeType_(treeType) {}

CDeviceRootPage::~CDeviceRootPage() = default;

QWidget* CDeviceRootPage::Place(QWidget* w, int id, QRect r) {
  if (id) w->setObjectName(QString::number(id));
  w->setParent(this);
  w->setGeometry(r);
  return w;
}

QLabel* CDeviceRootPage::AddLabel(const char* text, int id, QRect r) {
  auto* l = new QLabel(QString::fromUtf8(text));
  l->setTextFormat(Qt::PlainText);
  Place(l, id, r);
  return l;
}

QPushButton* CDeviceRootPage::AddCommandButton(const char* text, int id, QRect r) {
  auto* b = new QPushButton(QString::fromUtf8(text));
  Place(b, id, r);
  b->setAutoDefault(false);
  b->setDefault(false);
  b->setProperty(kCommandIdProperty, id);
  return b;
}

void CDeviceRootPage::AddExchangeGroup() {
  Place(new QGroupBox(QString::fromUtf8("Параметры обмена:")), IDC_EXCHANGE_GROUP, QRect(7, 4, 552, 54));
}

void CDeviceRootPage::AddProtocol(QRect label, QRect combo) {
  AddLabel("Протокол:", 0, label);
  protocol_ = new QComboBox;
  Place(protocol_, IDC_PROTOCOL_TYPE, combo);
  // The row number is itself the ProtocolType value, 0 for ASCII and 1 for RTU, so the order of
  // these items must not change.
  protocol_->addItems({"Modbus ASCII", "Modbus RTU"});
  // The activated signal reports user choices only, so an index set by the program does not write
  // the profile.
  connect(protocol_, &QComboBox::activated, this, [this](int) { OnProtocolChanged(); });
}

void CDeviceRootPage::AddVersion() { version_ = AddLabel("Версия", IDC_VERSION, QRect(7, 64, 552, 20)); }

void CDeviceRootPage::AddChildList(QRect r) {
  list_ = new QTableWidget(0, 2);
  Place(list_, IDC_CHILD_LIST, r);
}

bool CDeviceRootPage::OnInitDialog() {
  // The subclass has to create the list, the protocol combo and the version label here, through
  // the Add helpers; later code uses their pointers without a null test.
  BuildControls();
  // The toolbar is placed before the base records the page's full size, so that the
  // size includes it.
  toolbar_ = CreateRootPageToolBar(*this);
  CDlgParentWithMyProperty::OnInitDialog();
  initialised_ = 1;
  pageProperty.page = this;
  pageProperty.treeType = treeType_;
  FillPageProperty();

  SetUpChildList(list_, firstColumnWidth_);

  // Without an owner the page stays as it is: no link, no child pages. The window exists
  // all the same.
  platform::Window* owner = pageProperty.owner;
  if (!owner) return true;
  // The owner is one object looked up under two interfaces; a cast gives null for an interface it
  // does not implement.
  Device().SetOwner(dynamic_cast<IMainDialog*>(owner), dynamic_cast<CModbusManager*>(owner));
  Device().SetPages(this);
  // Recording comes first because applying works from the recorded anchors, and the children are
  // requested only once the page has its layout.
  LayoutControls(1);
  LayoutControls(0);
  CreateChildPages();
  return true;
}

std::vector<int> CDeviceRootPage::StretchedControls() const { return {IDC_EXCHANGE_GROUP, IDC_VERSION}; }

void CDeviceRootPage::LayoutControls(int record) {
  if (record) {
    using ui::AnchorAxis;
    // Starting from an empty layout keeps a second recording from adding the same controls twice.
    layout_ = ui::AnchorLayout();
    const AnchorAxis toEdge{ui::START_KEEP, ANCHOR_WINDOW_EDGE};
    const AnchorAxis keepSize{ui::START_KEEP, ANCHOR_KEEP_SIZE};
    layout_.Add(IDC_CHILD_LIST, toEdge, toEdge);
    for (int id : StretchedControls()) layout_.Add(id, toEdge, keepSize);
  }
  ::LayoutControls(this, layout_, record != 0);
  update();
}

void CDeviceRootPage::OnSize(int width, int height) {
  CDlgParentWithMyProperty::OnSize(width, height);
  // Sizes can arrive before set-up has finished, and a page without an owner never records a
  // layout during set-up, so both states are tested before applying.
  if (initialised_ && layout_.IsRecorded() && !children().isEmpty()) LayoutControls(0);
  FitChildListColumns(list_, firstColumnWidth_);
}

void CDeviceRootPage::showEvent(QShowEvent* e) {
  CDlgParentWithMyProperty::showEvent(e);
  // Spontaneous show events come from the window system, for example on restoring a minimised
  // window; only a show made by the program reloads the page.
  if (!e->spontaneous()) OnShowWindow();
}

void CDeviceRootPage::OnShowWindow() {
  // The framing is held by the link and not by the page, so the combo is read afresh at every
  // showing.
  if (CModbusManager* link = OwnerLink(*this)) {
    const QSignalBlocker block(protocol_);
    protocol_->setCurrentIndex(link->m_link.ProtocolType);
  }
}

intptr_t CDeviceRootPage::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == WM_KICKIDLE) return OnKickIdle();
  return CDlgParentWithMyProperty::OnMessage(msg, wParam, lParam);
}

int CDeviceRootPage::OnKickIdle() { return ::OnKickIdle(*this); }

// False means the id is not one of the link commands, which lets an overriding subclass tell its
// own commands apart.
bool CDeviceRootPage::OnCommand(int commandId) {
  switch (commandId) {
    case ID_RM740_CONNECT: OnConnect(); return true;
    case ID_RM740_DISCONNECT: OnDisconnect(*this); return true;
    case ID_RM740_STOP_PROCESS: OnStopProcess(*this); return true;
    default: return false;
  }
}

bool CDeviceRootPage::OnUpdateCommand(CmdUI& cmd) {
  switch (cmd.id) {
    case ID_RM740_CONNECT: OnUpdateConnect(cmd); return true;
    case ID_RM740_DISCONNECT: OnUpdateDisconnect(*this, cmd, connectedKind_); return true;
    case ID_RM740_STOP_PROCESS: OnUpdateStopProcess(*this, cmd); return true;
    default: return false;
  }
}

void CDeviceRootPage::UpdateCommandStates() {
  CDlgParentWithMyProperty::UpdateCommandStates();
  OnUpdateTexts();
}

void CDeviceRootPage::OnConnect() {
  CMainDialog* dlg = OwnerDialog(*this);
  if (!dlg) return;
  // If no node was selected, the connect is not started.
  if (dlg->SelectNodeFromBase()) Device().StartConnect();
}

void CDeviceRootPage::OnUpdateConnect(CmdUI& cmd) {
  if (CModbusManager* link = OwnerLink(*this)) cmd.enabled = link->m_running.load() == 0;
  else cmd.enabled = CommandEnabledNow(*this, cmd.id);
}

void CDeviceRootPage::OnProtocolChanged() {
  CModbusManager* link = OwnerLink(*this);
  // An index of -1 means no row is selected, and it must not reach the link or the profile.
  if (!link || protocol_->currentIndex() < 0) return;
  link->m_link.ProtocolType = protocol_->currentIndex();
  platform::GetProfile().WriteInt(kModbusManagerSection, "ProtocolType", link->m_link.ProtocolType);
}

QString CDeviceRootPage::DeviceTextNow(const QLabel* label, const std::function<QString()>& text) const {
  const CModbusManager* link = OwnerLink(*this);
  // A link connected to another kind of device counts as not connected here, so the label goes
  // blank.
  if (!link || link->m_connectedKind.load() != connectedKind_) return QString();
  return link->WorkerAlive() ? label->text() : text();
}

// This runs at every state update, so the label is touched only when its text differs.
void CDeviceRootPage::SetTextIfChanged(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

void CDeviceRootPage::OnUpdateTexts() {
  version_->setEnabled(true);
  // Without an owner the label keeps what it shows.
  if (!OwnerLink(*this)) return;
  SetTextIfChanged(version_, DeviceTextNow(version_, [this] { return QString::fromStdString(Device().version_text); }));
}
