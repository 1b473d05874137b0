/*
 * Shows the controller's terminal screen at double size and sends it key codes from buttons on the
 * page. After OnStartTerminal has started the operation, UM_TERMINAL_SCREEN leads to
 * OnScreenUpdate, which unpacks the screen bytes into pixels_ and repaints the display widget. The
 * widget holds no picture of its own: paintEvent asks the page for the width, the pixels and the
 * rectangle. Key presses go the other way, through QueueKey into the operation's queue.
 */
#include "service/dlg_rm740_terminal.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <cstring>

#include "config/page_commands.h"
#include "device/rm740_operation.h"
#include "link/modbus_manager.h"
#include "common/messages.h"

namespace {

constexpr int kKeyCommandBase = 0x10000;  // update ids of the key buttons: base + control

// Raised (outer and inner) or sunken 3-D edges.
void DrawEdge(QPainter& p, QRect r, bool raised, int depth) {
  const QColor light(255, 255, 255), dark(128, 128, 128), shadow(64, 64, 64), face(212, 208, 200);
  for (int i = 0; i < depth; ++i) {
    const QColor tl = raised ? (i == 0 ? face : light) : (i == 0 ? dark : shadow);
    const QColor br = raised ? (i == 0 ? shadow : dark) : (i == 0 ? light : face);
    const QRect q = r.adjusted(i, i, -i - 1, -i - 1);
    p.setPen(tl);
    p.drawLine(q.topLeft(), q.topRight());
    p.drawLine(q.topLeft(), q.bottomLeft());
    p.setPen(br);
    p.drawLine(q.bottomLeft(), q.bottomRight());
    p.drawLine(q.topRight(), q.bottomRight());
  }
}

}  // namespace

CTerminalDisplay::CTerminalDisplay(CDlgRm740Terminal* page) : QWidget(page), page_(page) {
  setObjectName(QString::number(IDC_TERMINAL_DISPLAY));
  // Qt keeps clearing the background before each paint, which is needed because paintEvent fills
  // only the frame and the picture, not necessarily the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void CTerminalDisplay::paintEvent(QPaintEvent*) {
  // This widget's origin is the display rectangle's top-left corner less the edge.
  const int w = page_->DisplayWidth();
  QImage image(w, CDlgRm740Terminal::kRows, QImage::Format_RGB32);
  if (image.isNull()) return;
  for (int r = 0; r < CDlgRm740Terminal::kRows; ++r) {
    auto* line = reinterpret_cast<uint32_t*>(image.scanLine(r));
    // RGB32 stores one 32-bit word for each pixel, so a scan line can be filled as an array of
    // words.
    for (int c = 0; c < w; ++c) line[c] = page_->Pixel(r, c) ? 0xFFFFFFFFu : 0xFF000000u;
  }
  const int e = CDlgRm740Terminal::kEdge;
  const QRect display(e, e, page_->DisplayRect().width(), page_->DisplayRect().height());
  QPainter p(this);
  DrawEdge(p, display.adjusted(-e, -e, e, e), true, 2);
  DrawEdge(p, display.adjusted(-2, -2, 2, 2), false, 2);
  // The image has one pixel for each screen dot; drawing it into the larger rectangle does the
  // scaling.
  p.drawImage(display, image, QRect(0, 0, w, CDlgRm740Terminal::kRows));
}

CDlgRm740Terminal::CDlgRm740Terminal() : CServicePage(IDD_RM740_TERMINAL, QSize(500, 330)) { last_.fill(0xFF); }

const PageClass* CDlgRm740Terminal::RuntimeClass() { return PageClassOf<CDlgRm740Terminal>("CDlgRm740Terminal"); }

void CDlgRm740Terminal::BuildControls() {
  auto* start = Place(new QPushButton(QString::fromUtf8("Включить режим")), IDC_START_TERMINAL,
                      QRect(30, 20, 160, 28), IDC_START_TERMINAL);
  connect(start, &QPushButton::clicked, this, [this] { OnStartTerminal(); });
  display_ = new CTerminalDisplay(this);
  display_->setGeometry(kOriginX - kEdge, kOriginY - kEdge, 2 * kColumns + 2 * kEdge, 2 * kRows + 2 * kEdge);
  // The keys right of the display: Menu and Tab, the arrows, Esc and Enter.
  const QRect places[] = {
      QRect(420, 140, 60, 28),  // Вправо
      QRect(360, 106, 60, 28),  // Вверх
      QRect(300, 140, 60, 28),  // Влево
      QRect(300, 70, 60, 28),   // Menu
      QRect(420, 210, 60, 28),  // Enter
      QRect(360, 174, 60, 28),  // Вниз
      QRect(300, 210, 60, 28),  // Esc
      QRect(420, 70, 60, 28),   // Tab
  };
  // places is read in step with kTerminalKeys, so both must have the same order, and the key table
  // must not be the longer one.
  for (size_t i = 0; i < std::size(kTerminalKeys); ++i) {
    const TerminalKeyButton& k = kTerminalKeys[i];
    auto* b = Place(new QPushButton(QString::fromUtf8(k.caption)), k.control, places[i], kKeyCommandBase + k.control);
    const uint16_t code = k.code;
    connect(b, &QPushButton::clicked, this, [this, code] { QueueKey(code); });
  }
  // The keyboard works nothing on this page.
  for (QWidget* w : findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);
  setFocusPolicy(Qt::NoFocus);
}

bool CDlgRm740Terminal::OnInitDialog() {
  BuildControls();
  InitPage();
  initialised_ = 1;
  pageProperty.page = this;
  update();
  return true;
}

bool CDlgRm740Terminal::OnUpdateCommand(CmdUI& cmd) {
  if (cmd.id == IDC_START_TERMINAL) {
    OnUpdateDeviceCommand(*this, cmd);
    return true;
  }
  if (cmd.id > kKeyCommandBase) {
    CRm740Operation* op = Device();
    CModbusManager* link = OwnerLink(*this);
    if (link)
      cmd.enabled = link->m_running.load() != 0 && op && op->TerminalRunning() &&
                    link->m_connectedKind.load() == kConnectedRm740;
    return true;
  }
  return CServicePage::OnUpdateCommand(cmd);
}

intptr_t CDlgRm740Terminal::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == UM_TERMINAL_SCREEN) return OnScreenUpdate();
  return CServicePage::OnMessage(msg, wParam, lParam);
}

void CDlgRm740Terminal::OnStartTerminal() {
  CRm740Operation* op = Device();
  if (!pageProperty.owner || !op) return;
  op->StartTerminal();
}

void CDlgRm740Terminal::QueueKey(uint16_t code) {
  CRm740Operation* op = Device();
  if (!pageProperty.owner || !op) return;
  op->QueueKey(code);
}

intptr_t CDlgRm740Terminal::OnScreenUpdate() {
  CRm740Operation* op = Device();
  if (!pageProperty.owner || !op || !initialised_) return 0;
  const uint16_t hardware = static_cast<uint16_t>(op->reg.bytes[4] | (op->reg.bytes[5] << 8));
  width_ = hardware == 2 ? 128 : kColumns;
  // An unchanged screen is not painted again. drawn_ lets the first one through even if it equals
  // the 0xFF bytes last_ starts with.
  if (drawn_ && std::memcmp(op->screen_copy.data(), last_.data(), last_.size()) == 0) return 0;
  drawn_ = true;
  std::memcpy(last_.data(), op->screen_copy.data(), last_.size());
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      pixels_[r][c] = (last_[static_cast<size_t>((r / 8) * kColumns + c)] >> (7 - r % 8)) & 1 ? 0xFFFFFFFFu : 0u;
  displayRect_ = QRect(kOriginX, kOriginY, 2 * width_, 2 * kRows);
  ++changes_;
  // repaint draws before it returns, so the new screen is visible when the message has been
  // handled.
  display_->repaint();
  return 0;
}

// These keys are accepted without any action, so they do not travel on to a parent widget, where
// Escape or Enter could close a dialog.
void CDlgRm740Terminal::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      e->accept();
      return;
    default:
      CServicePage::keyPressEvent(e);
  }
}

// False tells Qt that no other widget took the focus, so Tab does not move it within the page.
bool CDlgRm740Terminal::focusNextPrevChild(bool) { return false; }
