/*
 * Ties toolbar actions to command ids: a triggered action goes to the nearest enclosing page, and
 * that page's answer comes back as the enabled and checked states. The page is looked up at each
 * use, so the toolbar keeps no pointer to it.
 */
#include "ui/qt/page_toolbar.h"

#include <QAction>

#include "ui/page_model.h"
#include "ui/qt/page_base.h"

CPageToolBar::CPageToolBar(QWidget* parent) : QToolBar(parent) {
  setMovable(false);
  setFloatable(false);
}

QAction* CPageToolBar::AddCommand(int commandId, const QIcon& icon, const std::string& commandString) {
  QAction* a = addAction(icon, QString());
  a->setObjectName(QString::number(commandId));
  a->setProperty(kCommandIdProperty, commandId);
  a->setToolTip(QString::fromStdString(ui::ToolTipFromCommandString(commandString)));
  connect(a, &QAction::triggered, this, [this, commandId] {
    if (CDlgParentWithMyProperty* page = TargetPage()) page->OnCommand(commandId);
  });
  return a;
}

QAction* CPageToolBar::CommandAction(int commandId) const {
  // toInt() gives 0 for a missing property, so the validity test keeps a separator from matching
  // command 0.
  for (QAction* a : actions())
    if (a->property(kCommandIdProperty).toInt() == commandId && a->property(kCommandIdProperty).isValid())
      return a;
  return nullptr;
}

CDlgParentWithMyProperty* CPageToolBar::TargetPage() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* page = dynamic_cast<CDlgParentWithMyProperty*>(w)) return page;
  return nullptr;
}

int CPageToolBar::OnIdleUpdateCmdUI() {
  if (isVisible() && parentWidget()) UpdateCommandUI(TargetPage());
  return 0;
}

void CPageToolBar::UpdateCommandUI(CDlgParentWithMyProperty* target) {
  for (QAction* a : actions()) {
    const QVariant id = a->property(kCommandIdProperty);
    if (!id.isValid()) continue;
    CmdUI cmd;
    cmd.id = id.toInt();
    // Without a page or a handler the result is false, which disables the action whatever the
    // defaults in cmd say.
    const bool handled = target && target->OnUpdateCommand(cmd);
    a->setEnabled(handled && cmd.enabled);
    if (a->isCheckable()) a->setChecked(handled && cmd.checked);
  }
}
