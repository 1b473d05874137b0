/*
 * Runs the main window and keeps its status fields, lamps, menu and exchange monitor in step with
 * the link. Texts from the operations are stored under textLock_ and reach the labels through
 * timers handled in OnTimer, while monitor lines go through a queue of their own and are appended
 * in batches. Channel settings travel from the profile to channel_ and on to m_link; choosing a
 * node then sets the connection details in m_link. Tree root factories have to be installed before
 * the dialog is constructed. On closing, the worker is stopped before the pages and the monitor
 * go.
 */
#include "app/main_dialog.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>

#include "app/dlg_about.h"
#include "platform/dispatcher.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/qt/qt_platform.h"
#include "platform/system.h"
#include "sites/qt/dlg_channel_settings.h"
#include "sites/qt/dlg_io_monitor.h"
#include "sites/qt/dlg_object_tree.h"
#include "sites/qt/dlg_work_folder.h"
#include "sites/service_folder.h"
#include "common/messages.h"
#include "ui/qt/page_base.h"

// Set in OnInitDialog, so it is still null while the constructor runs.
CMainDialog* g_pMainDialog = nullptr;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

constexpr const char* kViewSection = "Settings\\View\\IoMonitor";
constexpr int kStatusIds[] = {1000, 1001, 1013, 1012, 1017, 1018, 1007};

// The function-local static is built on first use, so an opener can be installed even during
// static initialisation of another source file. While it is empty, EditDeviceList returns false.
std::function<bool(CMainDialog&, uint16_t*)>& DeviceListEditor() {
  static std::function<bool(CMainDialog&, uint16_t*)> f;
  return f;
}

// While this is empty, ShowPhysChannelsReport returns without opening a window.
std::function<void(CMainDialog&, int, const uint16_t*, const uint8_t*)>& PhysChannelsReporter() {
  static std::function<void(CMainDialog&, int, const uint16_t*, const uint8_t*)> f;
  return f;
}

TreeRootFactory& ControllerFactory() {
  static TreeRootFactory f;
  return f;
}

TreeRootFactory& ModuleFactory() {
  static TreeRootFactory f;
  return f;
}

// The 12 x 12 icons of the status fields: 131 lamp lit, 146 lamp dark, 133 idle,
// 135 busy. Drawn once, on first use.
const QPixmap& StatusIcon(int id) {
  // Inserting into a std::map does not move its other entries, so a reference returned earlier
  // stays valid when more icons are added. The map has no lock: call this on the UI thread only.
  static std::map<int, QPixmap> icons;
  auto it = icons.find(id);
  if (it != icons.end()) return it->second;
  QPixmap pm(12, 12);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill;
  switch (id) {
    case 131: fill = QColor(40, 220, 40); break;
    case 146: fill = QColor(40, 80, 40); break;
    case 135: fill = QColor(230, 40, 30); break;
    default: fill = QColor(150, 150, 150); break;
  }
  p.setPen(QColor(30, 30, 30));
  p.setBrush(fill);
  if (id == 133 || id == 135) {
    // An hourglass for the busy icon's two states.
    const QPointF glass[] = {{1.5, 1.5}, {10.5, 1.5}, {6, 6}, {10.5, 10.5}, {1.5, 10.5}, {6, 6}};
    // The outline passes through (6, 6) twice, which gives two triangles meeting at the centre,
    // one above and one below.
    p.drawPolygon(glass, 6);
  } else {
    p.drawEllipse(QRectF(1, 1, 10, 10));
  }
  return icons.emplace(id, pm).first->second;
}

}  // namespace

// Call this before a CMainDialog is constructed: the constructor calls each factory once, and a
// later change does not affect a dialog already built. An empty factory leaves its tree out.
void SetTreeRootFactories(TreeRootFactory controller, TreeRootFactory module) {
  ControllerFactory() = std::move(controller);
  ModuleFactory() = std::move(module);
}
const TreeRootFactory& ControllerTreeRootFactory() { return ControllerFactory(); }
const TreeRootFactory& ModuleTreeRootFactory() { return ModuleFactory(); }

void CMainDialog::SetDeviceListEditor(std::function<bool(CMainDialog&, uint16_t*)> editor) {
  DeviceListEditor() = std::move(editor);
}

void CMainDialog::SetPhysChannelsReporter(
    std::function<void(CMainDialog&, int, const uint16_t*, const uint8_t*)> reporter) {
  PhysChannelsReporter() = std::move(reporter);
}

// ---- construction ----

CMainDialog::CMainDialog() : CSettingsDialog(nullptr), CModbusManager(nullptr) {
  SetMainDialog(this);
  setWindowIcon(ProgramIcon());
  BuildStatusControls();
  // The factories receive a dialog still under construction. Its status controls exist by now, but
  // the menu, the monitor and the stored settings arrive only in OnInitDialog.
  if (ControllerFactory()) controllerRoot_ = ControllerFactory()(*this);
  if (ModuleFactory()) moduleRoot_ = ModuleFactory()(*this);
}

CMainDialog::~CMainDialog() {
  // No worker may outlive the dialog it reports to.
  Shutdown();
  // What was queued before the close still reaches the monitor; later lines go nowhere.
  FlushMonitorLines();
  {
    std::lock_guard<std::mutex> lock(monitorQueue_->lock);
    monitorQueue_->open = false;
    monitorQueue_->lines.clear();
  }
  // A flush request may still be waiting in the dispatcher. It shares ownership of the queue,
  // finds this null and does nothing.
  monitorQueue_->owner = nullptr;
  if (monitor_) {
    delete monitor_;
    monitor_ = nullptr;
  }
  // The globals are cleared only if they still point here, so that another instance's registration
  // survives.
  if (g_pMainDialog == this) g_pMainDialog = nullptr;
  if (platform::MainWindow() == this) platform::SetMainWindow(nullptr);
  // Reset by hand so that the roots are destroyed while the dialog's other members and its base
  // classes are still intact.
  moduleRoot_.reset();
  controllerRoot_.reset();
}

void CMainDialog::BuildStatusControls() {
  QWidget* client = Client();
  auto label = [&](int id, const QString& text, Qt::Alignment align) {
    auto* l = new QLabel(text, client);
    // The decimal id serves as the object name, and Control finds the label by it later.
    l->setObjectName(QString::number(id));
    // Node names and link messages end up in these labels; plain text keeps characters such as <
    // from being read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(align | Qt::AlignVCenter);
    l->setGeometry(Template104Rect(id));
    return l;
  };
  label(1000, U("Узел учета:"), Qt::AlignLeft);
  label(1001, U("Вычислитель:"), Qt::AlignLeft);
  label(1013, QString(), Qt::AlignHCenter)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label(1012, QString(), Qt::AlignHCenter)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label(1017, QString(), Qt::AlignHCenter)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label(1018, QString(), Qt::AlignHCenter)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label(1007, QString(), Qt::AlignLeft)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  for (int id : {1014, 1015}) {
    auto* frame = new QFrame(client);
    frame->setObjectName(QString::number(id));
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setGeometry(Template104Rect(id));
  }
  for (int id : {1135, 1136, 1137}) {
    auto* line = new QFrame(client);
    line->setObjectName(QString::number(id));
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(Template104Rect(id));
  }
  for (int id : {1030, 1029, 1006}) {
    auto* icon = new QLabel(client);
    icon->setObjectName(QString::number(id));
    icon->setGeometry(Template104Rect(id));
    icon->setPixmap(StatusIcon(id == 1006 ? 133 : 146));
    icon->raise();
  }
}

// Matches QLabel children only. An unknown id, or that of a plain QFrame such as 1014, gives null,
// so callers test the result.
QLabel* CMainDialog::Control(int id) const { return Client()->findChild<QLabel*>(QString::number(id)); }

void CMainDialog::RegisterTreeRoots(const PageProperty& property) {
  if (controllerRoot_) controllerRoot_->RegisterPages(*this, property);
  if (moduleRoot_) moduleRoot_->RegisterPages(*this, property);
}

void CMainDialog::BuildMenu() {
  menu_ = new QMenuBar;
  menu_->setObjectName("210");
  auto add = [this](QMenu* popup, int id, const char* text) {
    QAction* a = popup->addAction(U(text));
    a->setObjectName(QString::number(id));
    return a;
  };
  QMenu* view = menu_->addMenu(U("Вид"));
  QAction* monitor = add(view, ID_VIEW_EXCHANGE_MONITOR, "Монитор обменов...");
  monitor->setCheckable(true);
  QMenu* settings = menu_->addMenu(U("Настройки"));
  QAction* comm = add(settings, ID_COMM_PORT_SETTINGS, "Канал связи...");
  QAction* folder = add(settings, ID_WORK_FOLDER_SETTINGS, "Параметры...");
  // The About box is reached from here: not every platform lets a program add an item
  // to the window's system menu.
  QMenu* help = menu_->addMenu("Help");
  QAction* about = add(help, ID_APP_ABOUT, "О программе...");
  connect(monitor, &QAction::triggered, this, [this] { OnViewExchangeMonitor(); });
  connect(comm, &QAction::triggered, this, [this] { OnCommPortSettings(); });
  connect(folder, &QAction::triggered, this, [this] { OnWorkFolderSettings(); });
  connect(about, &QAction::triggered, this, [this] { OnAbout(); });
  // Before a popup opens its items get their states.
  for (QMenu* m : {view, settings, help}) connect(m, &QMenu::aboutToShow, this, [this] { UpdateDialogControls(); });
  SetMenu(menu_);
}

QAction* CMainDialog::MenuAction(int id) const {
  // The menu does not exist until OnInitDialog has built it; a null result lets
  // UpdateDialogControls run earlier without harm.
  return menu_ ? menu_->findChild<QAction*>(QString::number(id)) : nullptr;
}

bool CMainDialog::OnInitDialog() {
  g_pMainDialog = this;
  platform::SetMainWindow(this);
  platform::Profile& profile = platform::GetProfile();
  useWorkFolder_ = profile.GetInt(kServiceSection, "UseWorkFolder", 1);
  workFolderPath_ = profile.GetString(kServiceSection, "WorkFolderPath", "");
  // The default service folder is made on the first start.
  if (useWorkFolder_ != 0) platform::MakeFolders(platform::UserDataFolder());
  LoadCommPortSettings();
  // Reads the port number and speed from m_link, so it has to follow LoadCommPortSettings.
  ShowPortTexts();
  LoadSettings();
  const bool ok = CSettingsDialog::OnInitDialog();
  BuildMenu();
  CreateExchangeMonitor();
  m_link.LoadDefault();
  // Set after the menu and the monitor have been created, so IsWindowShown does not answer true
  // before they exist.
  windowShown_ = true;
  return ok;
}

void CMainDialog::ShowPortTexts() {
  if (QLabel* port = Control(1013)) port->setText(QString("COM %1").arg(m_link.CommNum));
  if (QLabel* baud = Control(1012)) baud->setText(QString::number(m_link.BaudRate));
}

void CMainDialog::CreateExchangeMonitor() {
  monitor_ = new CDlgIoMonitor(this);
  monitorTimer_ = new QTimer(this);
  monitorTimer_->setSingleShot(true);
  connect(monitorTimer_, &QTimer::timeout, this, [this] { FlushMonitorLines(); });
  monitorQueue_->owner = this;
  {
    std::lock_guard<std::mutex> lock(monitorQueue_->lock);
    // Opened only when the monitor, its timer and the owner are in place. Until then LogToMonitor
    // drops its lines.
    monitorQueue_->open = true;
  }
  // A window shown before its owner has one of its own is not kept above it: the
  // monitor opens once the main window is up.
  monitorOnShow_ = platform::GetProfile().GetInt(kViewSection, "Show", 0) != 0;
}

void CMainDialog::showEvent(QShowEvent* e) {
  CSettingsDialog::showEvent(e);
  // Spontaneous show events come from the window system, for instance when a minimised window is
  // restored. Only the first show made by the program itself opens the monitor.
  if (!monitorOnShow_ || e->spontaneous()) return;
  monitorOnShow_ = false;
  // The zero timer lets this show event finish first. The window may be hidden again by the time
  // it fires, hence the test inside.
  QTimer::singleShot(0, this, [this] {
    if (!monitor_ || !isVisible()) return;
    monitor_->show();
    monitor_->raise();
    UpdateDialogControls();
  });
}

// ---- hand-off texts ----

void CMainDialog::SetResultText(const std::string& text) {
  std::lock_guard<std::mutex> lock(textLock_);
  // An unchanged text needs no new timer: the call that stored it has already started one.
  if (text == resultText_) return;
  resultText_ = text;
  SetTimer(TIMER_RESULT_TEXT, 1);
}

void CMainDialog::SetOperationText(const std::string& text) {
  std::lock_guard<std::mutex> lock(textLock_);
  // The timer carries no text of its own. If two calls come before it fires, OnTimer copies the
  // later text and the earlier one is never shown.
  operationText_ = text;
  SetTimer(TIMER_OPERATION_TEXT, 1);
}

void CMainDialog::SetStatusText(const std::string& text) {
  std::lock_guard<std::mutex> lock(textLock_);
  statusText_ = text;
  SetTimer(TIMER_STATUS_TEXT, 1);
}

void CMainDialog::SetLinkStateText(const std::string& text) {
  std::lock_guard<std::mutex> lock(textLock_);
  linkStateText_ = text;
}

void CMainDialog::CopyText(const std::string& text, int controlId) {
  // fromStdString reads the bytes as UTF-8, so the stored texts must be in that encoding.
  if (QLabel* l = Control(controlId)) l->setText(QString::fromStdString(text));
}

void CMainDialog::OnTimer(uint32_t id) {
  // Stopping the timer first makes it act once per request, and a SetTimer made later for the same
  // id is not cancelled by this call.
  KillTimer(id);
  switch (id) {
    case TIMER_BUSY_ICON:
      // The state is read when the timer fires, not when it was requested, so the icon shows
      // whether something is running now.
      busyShown_ = m_running.load() != 0;
      if (QLabel* icon = Control(1006)) icon->setPixmap(StatusIcon(busyShown_ ? 135 : 133));
      PlaceLamps();
      break;
    case TIMER_RESULT_TEXT:
    case TIMER_NODE_CAPTION:
    case TIMER_DEVICE_CAPTION:
    case TIMER_STATUS_TEXT:
    case TIMER_OPERATION_TEXT: {
      if (closing_) break;  // the window is going
      std::lock_guard<std::mutex> lock(textLock_);
      switch (id) {
        case TIMER_RESULT_TEXT: CopyText(resultText_, 1007); break;
        case TIMER_NODE_CAPTION: CopyText(nodeCaption_, 1000); break;
        case TIMER_DEVICE_CAPTION: CopyText(deviceCaption_, 1001); break;
        case TIMER_STATUS_TEXT: CopyText(statusText_, 1017); break;
        default: CopyText(operationText_, 1018); break;
      }
      break;
    }
    case TIMER_RX_LAMP:
      // Lighting the lamp starts a second timer that darkens it again, so one request gives one
      // short flash.
      SetLamp(1, true);
      SetTimer(TIMER_RX_LAMP_OFF, 50);
      break;
    case TIMER_TX_LAMP:
      SetLamp(2, true);
      SetTimer(TIMER_TX_LAMP_OFF, 50);
      break;
    case TIMER_RX_LAMP_OFF:
      SetLamp(1, false);
      break;
    case TIMER_TX_LAMP_OFF:
      SetLamp(2, false);
      break;
    default:
      break;
  }
}

void CMainDialog::SetLamp(int lamp, bool lit) {
  // Callers must pass 1 or 2. Any value but 1 selects icon 1029 here, and lampLit_, indexed by the
  // lamp number itself, has no element beyond 2.
  QLabel* icon = Control(lamp == 1 ? 1030 : 1029);
  if (!icon) {
    platform::MessageBox(this, "Не могу зажечь/погасить лампочку", "Ошибка", platform::Icon::Error);
    return;
  }
  lampLit_[lamp] = lit;
  icon->setPixmap(StatusIcon(lit ? 131 : 146));
  PlaceLamps();
}

// The range is tested before the array is read: LampLit(3) fails at lamp <= 2 and returns false.
bool CMainDialog::LampLit(int lamp) const { return lamp >= 1 && lamp <= 2 && lampLit_[lamp]; }

// ---- monitor ----

void CMainDialog::LogToMonitor(const std::string& text) {
  MonitorQueue& q = *monitorQueue_;
  bool ask;
  {
    std::lock_guard<std::mutex> lock(q.lock);
    if (!q.open) return;
    q.lines.push_back(text);
    // Only the line that finds no flush pending asks for one. If a worker logs three lines before
    // the UI thread takes them, the first posts a request and the other two just join the queue.
    ask = !q.flushPending;
    q.flushPending = true;
  }
  auto& d = platform::UiDispatcher::Instance();
  // On the UI thread, or when there is none, the text is appended before the call returns,
  // together with lines that other threads have queued.
  if (!d.HasUiThread() || d.IsUiThread()) {
    FlushMonitorLines();
    return;
  }
  // The control is touched on the UI thread only; the worker does not wait for it.
  if (ask)
    d.Post([q = monitorQueue_] {
      // The closure holds the queue, not the dialog, because the dialog may be destroyed before
      // the request runs.
      if (q->owner) q->owner->ScheduleMonitorFlush();
    });
}

void CMainDialog::ScheduleMonitorFlush() {
  // A timer already running will also take the lines queued since it was started.
  if (!monitorTimer_ || monitorTimer_->isActive()) return;
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                           monitorFlushed_);
  // With a 50 ms interval, a flush 20 ms ago leaves 30 ms to wait. One 80 ms ago gives -30, so the
  // timer starts with 0 and fires on the next pass of the event loop.
  const auto wait = kMonitorFlushMs - since.count();
  monitorTimer_->start(wait > 0 ? static_cast<int>(wait) : 0);
}

void CMainDialog::FlushMonitorLines() {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(monitorQueue_->lock);
    // Swapping keeps the lock short, so workers are not held up while the monitor appends. The
    // pending flag is cleared under the same lock; a line queued right afterwards therefore asks
    // for a flush of its own.
    lines.swap(monitorQueue_->lines);
    monitorQueue_->flushPending = false;
  }
  monitorFlushed_ = std::chrono::steady_clock::now();
  // Lines taken while there is no monitor are dropped.
  if (lines.empty() || !monitor_) return;
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& line : lines) texts.push_back(QString::fromStdString(line));
  monitor_->AppendTexts(texts);
}

void CMainDialog::OnViewExchangeMonitor() {
  if (!monitor_) return;
  monitor_->setVisible(!monitor_->isVisible());
  // CreateExchangeMonitor only tests the stored value against 0, so any non-zero number means
  // shown.
  platform::GetProfile().WriteInt(kViewSection, "Show", monitor_->isVisible() ? 0x10000000 : 0);
  // A checkable action has already toggled itself when it was clicked; this sets the mark from the
  // monitor's real visibility.
  UpdateDialogControls();
}

// ---- windows of the operations ----

bool CMainDialog::EditDeviceList(uint16_t words[64]) {
  bool ok = false;
  // The lambda writes to ok and to the caller's words by reference, so this relies on Invoke
  // returning only after the lambda has run.
  platform::UiDispatcher::Instance().Invoke([&] {
    if (DeviceListEditor()) ok = DeviceListEditor()(*this, words);
  });
  return ok;
}

void CMainDialog::ShowPhysChannelsReport(int modules, const uint16_t words[64], const uint8_t table[1520]) {
  platform::UiDispatcher::Instance().Invoke([&] {
    if (PhysChannelsReporter()) PhysChannelsReporter()(*this, modules, words, table);
  });
}

// ---- channel settings ----

void CMainDialog::ApplyChannelSettings() {
  // A field added here needs its counterpart in CurrentChannelSettings, otherwise a value changed
  // in the link is not picked up when the settings are saved.
  m_link.CommNum = channel_.commNum;
  m_link.BaudRate = channel_.baudRate;
  m_link.InitString = channel_.initString;
  m_link.DialMode = channel_.dialMode;
  m_link.ModemConnectTimeout = channel_.modemConnectTimeout;
  m_link.NumOfTry = channel_.numOfTry;
  m_link.ErrTimeout = channel_.errTimeout;
  m_link.UseCalcHwTout = channel_.useCalcHwTout;
  m_link.HardwareTout = channel_.hardwareTout;
  m_link.ByteSize = channel_.byteSize;
  m_link.Parity = channel_.parity;
  m_link.StopBits = channel_.stopBits;
}

void CMainDialog::LoadCommPortSettings() {
  channel_ = LoadChannelSettings(platform::GetProfile());
  ApplyChannelSettings();
  // The port kind is not among the values ApplyChannelSettings copies. The link starts as serial,
  // and SelectNodeFromBase may change it.
  m_link.PortKind = kPortSerial;
}

ChannelSettings CMainDialog::CurrentChannelSettings() const {
  // Starting from channel_ keeps the values that the link has no place for; the assignments below
  // replace the rest with what the link holds now.
  ChannelSettings s = channel_;
  s.commNum = m_link.CommNum;
  s.baudRate = m_link.BaudRate;
  s.initString = m_link.InitString;
  s.dialMode = m_link.DialMode;
  s.modemConnectTimeout = m_link.ModemConnectTimeout;
  s.numOfTry = m_link.NumOfTry;
  s.errTimeout = m_link.ErrTimeout;
  s.useCalcHwTout = static_cast<uint8_t>(m_link.UseCalcHwTout);
  s.hardwareTout = m_link.HardwareTout;
  s.byteSize = m_link.ByteSize;
  s.parity = m_link.Parity;
  s.stopBits = m_link.StopBits;
  return s;
}

void CMainDialog::SaveCommPortSettings() {
  const ChannelSettings s = CurrentChannelSettings();
  SaveChannelSettings(platform::GetProfile(), s);
}

bool CMainDialog::EditCommPortSettings() {
  ChannelSettings s = CurrentChannelSettings();
  s.portType = 0;
  CDlgChannelSettings dlg(s, this);
  if (dlg.exec() != QDialog::Accepted) return false;
  channel_ = dlg.settings;
  // Must come before the save: SaveCommPortSettings reads these values back from m_link and would
  // otherwise store the old ones.
  ApplyChannelSettings();
  SaveCommPortSettings();
  return true;
}

void CMainDialog::OnCommPortSettings() {
  if (EditCommPortSettings()) ShowPortTexts();
}

// ---- service folder ----

bool CMainDialog::CheckServiceFolder(bool quiet) {
  // Without the leading :: the name would resolve to this member function, which hides the free
  // one.
  return ::CheckServiceFolder(useWorkFolder_ != 0, workFolderPath_, quiet, folderOk_);
}

void CMainDialog::OnWorkFolderSettings() {
  CDlgWorkFolder dlg(useWorkFolder_, workFolderPath_, this);
  if (dlg.exec() != QDialog::Accepted) return;
  useWorkFolder_ = dlg.useWorkFolder;
  workFolderPath_ = dlg.path;
  platform::Profile& profile = platform::GetProfile();
  profile.WriteInt(kServiceSection, "UseWorkFolder", useWorkFolder_);
  profile.WriteString(kServiceSection, "WorkFolderPath", workFolderPath_);
  // With 0 the default folder is not used, so the folder is checked at once, and not quietly,
  // instead of waiting for the next node selection.
  if (useWorkFolder_ == 0) CheckServiceFolder(false);
}

void CMainDialog::OnAbout() {
  CDlgAbout about(this);
  about.exec();
}

// ---- node selection ----

bool CMainDialog::SelectNodeFromBase() {
  CNodeBaseFile base;
  if (!CheckServiceFolder(false)) return false;
  base.SetPath(NodeBasePath(useWorkFolder_ != 0, workFolderPath_), folderOk_);
  // The lambda shows the tree modally for the list it is given; its result tells EditNodeBase
  // whether the user accepted.
  const bool chosen = base.EditNodeBase([this](CNodeList& list) {
    CDlgObjectTree dlg(list, this);
    return dlg.exec() == QDialog::Accepted;
  });
  if (!chosen) return false;
  // Connecting through a GPRS server is not built here: such a node never takes over
  // the link, which stays on the connection it had.
  if (FieldText(base.selection.node.connectionType) == kConnGprs) {
    platform::MessageBox(this,
                         std::string("Тип соединения \"") + kConnGprs +
                             "\" не поддерживается этой программой: выберите узел учета с другим типом соединения.",
                         "Информация", platform::Icon::Information);
    return false;
  }
  // The returns above leave selection_ and the link's connection as they were. From here on the
  // choice takes effect.
  selection_ = base.selection;
  const NodeData& node = selection_.node;
  const NodeDeviceData& dev = selection_.device;
  const std::string netText = FieldText(dev.netAddress);
  // Only the low byte is kept: a parsed 300 becomes 44, while the caption below shows the address
  // text as it stands in the database.
  m_netAddress = static_cast<uint8_t>(ParseNodeNumber(netText) & 0xFF);
  const std::string type = FieldText(node.connectionType);
  // Each type sets only the fields it needs. A phone number or IP address from an earlier node
  // stays in m_link, and a type that matches no branch leaves the port kind unchanged.
  if (type == kConnDirect) {
    m_link.PortKind = kPortSerial;
  } else if (type == kConnModem) {
    m_link.PortKind = kPortModem;
    m_link.Phone = FieldText(node.phone);
  } else if (type == kConnUdp || type == kConnTcp) {
    m_link.PortKind = type == kConnUdp ? kPortUdp : kPortTcp;
    m_link.IpAddress = FieldText(dev.ipAddress);
    m_link.IpPort = ParseNodeNumber(FieldText(dev.port));
  }
  const std::string proto = FieldText(dev.protocol);
  // Any protocol text other than kProtoAscii gives 0.
  m_link.NodeProtocol = proto == kProtoAscii ? 1 : 0;
  m_link.DeviceText = FieldText(dev.comment);
  {
    // Both captions change under the lock that OnTimer holds while copying, so a label never
    // receives a half-written text.
    std::lock_guard<std::mutex> lock(textLock_);
    nodeCaption_ = "Узел учета: " + FieldText(node.name) + " (" + type + ")";
    deviceCaption_ = "Вычислитель: " + FieldText(dev.name) + " (сет. адрес " + netText + ")";
  }
  SetTimer(TIMER_NODE_CAPTION, 1);
  SetTimer(TIMER_DEVICE_CAPTION, 1);
  // An exchange still running on the previous connection stops at its next test.
  m_abort = 1;
  return true;
}

// ---- stop and close ----

void CMainDialog::StopProcess() {
  AbortExchange();
  // The condition is never true, so the wait runs to its limit of 500. That gives the exchange
  // time to notice the abort before StopOperation is called.
  platform::UiDispatcher::Instance().WaitUntil([] { return false; }, 500);
  StopOperation(false);
  // Covers a modem whose line is in use although no connection is recorded; a recorded connection
  // is not broken by this step.
  if (m_link.PortKind == kPortModem && m_connectedKind.load() == kConnectedNone && m_link.ModemLine.load() != 0)
    BreakConnection();
}

void CMainDialog::OnCancel() {
  // The worker ends before the pages it may run on are removed.
  Shutdown();
  // Lines the worker queued up to its end still reach the monitor. closing_ is set next, so a text
  // timer firing during the close no longer touches the labels.
  FlushMonitorLines();
  closing_ = true;
  CSettingsDialog::OnCancel();
}

// ---- commands and messages ----

void CMainDialog::UpdateDialogControls() {
  // setChecked does not emit triggered, so updating the mark cannot call OnViewExchangeMonitor
  // again.
  if (QAction* a = MenuAction(ID_VIEW_EXCHANGE_MONITOR)) a->setChecked(monitor_ && monitor_->isVisible());
  // The channel can be edited only while nothing is connected or running, because accepting the
  // dialog overwrites the m_link values.
  if (QAction* a = MenuAction(ID_COMM_PORT_SETTINGS))
    a->setEnabled(m_connectedKind.load() == kConnectedNone && m_running.load() == 0);
}

void CMainDialog::OnKickIdle() {
  CSettingsDialog::OnKickIdle();
  for (ITreeRoot* root : {controllerRoot_.get(), moduleRoot_.get()}) {
    if (!root) continue;
    // A root may have no page yet, or a page without a window; both are passed over.
    if (CDlgParentWithMyProperty* page = root->RootPage(); page && page->HasWindow()) page->SendMessage(WM_KICKIDLE, 0, 0);
  }
}

CDlgParentWithMyProperty* CMainDialog::RequestAddPage(AddPageRequest& request) {
  // The request travels as a bare address and its result is read on the next line, so this depends
  // on SendMessage returning only after the message is handled.
  SendMessage(UM_ADD_PAGE, 0, reinterpret_cast<intptr_t>(&request));
  return request.result;
}

void CMainDialog::RequestSelectPage(CDlgParentWithMyProperty* page) {
  SendMessage(UM_SELECT_PAGE, 0, reinterpret_cast<intptr_t>(page));
}

intptr_t CMainDialog::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case UM_ADD_CONFIG_PAGE:
    case UM_ADD_ACCESS_PAGE:
    case UM_ADD_ARCHIVE_PAGE:
    case UM_ADD_FIRSTVALUES_PAGE:
    case UM_ADD_TERMINAL_PAGE:
    case UM_ADD_MANUALCONTROL_PAGE:
    case UM_DELETE_ANALOG_PARAM:
    case UM_DELETE_REGULATOR:
    case UM_DELETE_IM:
    case UM_DELETE_SENSDP:
    case UM_DELETE_ALARM:
    case UM_DELETE_DELTA:
    case UM_DELETE_NASOS_GROUP: {
      // lParam must hold a PageProperty pointer or 0. Requests for another tree type end here with
      // 0 and do not reach the base class.
      auto* property = reinterpret_cast<PageProperty*>(lParam);
      if (property && property->treeType == TREE_TYPE_RM740 && controllerRoot_)
        controllerRoot_->OnRequest(msg, property);
      return 0;
    }
    default:
      // UM_ADD_PAGE and UM_SELECT_PAGE, sent by the two request methods above, take this way to
      // the base class.
      return CSettingsDialog::OnMessage(msg, wParam, lParam);
  }
}

// ---- start-up ----

int CMainDialogRunner::RunMainDialog() {
  CMainDialog dialog;
  dialog.SetRegistryName("MainDialog");
  dialog.SetTitle(kMainTitle);
  PageProperty property{};
  // The pages get the dialog as their owner, and MainDialogOf casts it back to CMainDialog.
  // Registration comes before DoModal, so the pages are known when the window initialises.
  property.owner = &dialog;
  dialog.RegisterTreeRoots(property);
  dialog.DoModal();
  return 1;
}
