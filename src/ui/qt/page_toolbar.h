#pragma once
// The toolbar that pages place at their top. Its buttons take their enabled state from
// the page (its parent) and send their commands to it; a button's tool tip is the part
// after the line break of its command string, at most 80 characters.
#include <QToolBar>
#include <string>

class CDlgParentWithMyProperty;

class CPageToolBar : public QToolBar {
  Q_OBJECT
 public:
  explicit CPageToolBar(QWidget* parent = nullptr);

  // commandString: the string table entry of the command ("status text\ntool tip").
  QAction* AddCommand(int commandId, const QIcon& icon, const std::string& commandString);
  QAction* CommandAction(int commandId) const;
  // The idle update: while visible and with a parent, each button follows the page's
  // update handler (no handler: disabled). Returns 0.
  int OnIdleUpdateCmdUI();
  // Updates the buttons against the given page.
  void UpdateCommandUI(CDlgParentWithMyProperty* target);

 private:
  CDlgParentWithMyProperty* TargetPage() const;
};
