/*
 * Gives a service page its shared behaviour: placing controls, building the toolbar, and routing
 * link commands and idle messages. PlaceWidget stores a command id as a property on a control;
 * UpdateCommandStates later reads it back and asks OnUpdateCommand whether the control is enabled.
 * WM_KICKIDLE goes to the global OnKickIdle, other messages to the base.
 */
#include "service/service_page.h"

#include <QLabel>
#include <QPushButton>

#include "config/page_commands.h"
#include "device/rm740_operation.h"
#include "common/messages.h"
#include "ui/qt/page_toolbar.h"

CServicePage::CServicePage(int templateId, QSize templateSize) : CDlgParentWithMyProperty(templateId, templateSize) {}

// The cast also gives null when the device is of another operation type, so callers must test the
// result.
CRm740Operation* CServicePage::Device() const { return dynamic_cast<CRm740Operation*>(pageProperty.device); }

void CServicePage::PlaceWidget(QWidget* w, int id, QRect r, int commandId) {
  if (id) w->setObjectName(QString::number(id));
  w->setParent(this);
  w->setGeometry(r);
  if (commandId) w->setProperty(kCommandIdProperty, commandId);
  if (auto* b = qobject_cast<QPushButton*>(w)) NoDefault(b);
}

QLabel* CServicePage::Label(const char* text, QRect r) {
  auto* l = new QLabel(QString::fromUtf8(text));
  // Plain text keeps Qt from reading a caption with tags as rich text.
  l->setTextFormat(Qt::PlainText);
  return Place(l, 0, r);
}

void CServicePage::NoDefault(QPushButton* b) {
  b->setAutoDefault(false);
  b->setDefault(false);
}

void CServicePage::InitPage() {
  // The toolbar exists before the base initialises, so code run from there can already use
  // toolbar_.
  toolbar_ = CreatePageToolBar(*this);
  CDlgParentWithMyProperty::OnInitDialog();
}

bool CServicePage::OnUpdateCommand(CmdUI& cmd) {
  switch (cmd.id) {
    case ID_DISCONNECT: OnUpdateDisconnect(*this, cmd); return true;
    case ID_STOP_PROCESS: OnUpdateStopProcess(*this, cmd); return true;
    default: return false;
  }
}

bool CServicePage::OnCommand(int commandId) {
  switch (commandId) {
    case ID_DISCONNECT: OnDisconnect(*this); return true;
    case ID_STOP_PROCESS: OnStopProcess(*this); return true;
    default: return false;
  }
}

void CServicePage::UpdateCommandStates() {
  CDlgParentWithMyProperty::UpdateCommandStates();
  for (QWidget* w : findChildren<QWidget*>()) {
    if (qobject_cast<QAbstractButton*>(w)) continue;  // done by the base
    const QVariant id = w->property(kCommandIdProperty);
    if (!id.isValid()) continue;
    CmdUI cmd;
    cmd.id = id.toInt();
    // Starts from the present state, so a handler that leaves cmd.enabled alone changes nothing.
    cmd.enabled = w->isEnabled();
    if (OnUpdateCommand(cmd)) w->setEnabled(cmd.enabled);
  }
}

intptr_t CServicePage::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == WM_KICKIDLE) return ::OnKickIdle(*this);
  return CDlgParentWithMyProperty::OnMessage(msg, wParam, lParam);
}
