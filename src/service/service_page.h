#pragma once
// What the controller's service pages share: the page toolbar with its link commands,
// the idle update, the enable state of every control that stands for a command, and the
// controller operation the page works on.
#include <QRect>
#include <QSize>

#include "ui/qt/page_base.h"

class CPageToolBar;
class CRm740Operation;
class QLabel;

class CServicePage : public CDlgParentWithMyProperty {
  Q_OBJECT
 public:
  CServicePage(int templateId, QSize templateSize);

  // The controller operation of PageProperty.device; null without one.
  CRm740Operation* Device() const;

  bool OnUpdateCommand(CmdUI& cmd) override;
  bool OnCommand(int commandId) override;
  // Buttons and every other control that carries a command id follow their update
  // handlers.
  void UpdateCommandStates() override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  CPageToolBar* ToolBar() const { return toolbar_; }
  bool Initialised() const { return initialised_ != 0; }

 protected:
  // The toolbar of the service pages, then the base's initialisation.
  void InitPage();
  // A control of the page at its template place; id 0 keeps no object name.
  template <class W>
  W* Place(W* w, int id, QRect r, int commandId = 0) {
    PlaceWidget(w, id, r, commandId);
    return w;
  }
  QLabel* Label(const char* text, QRect r);
  // Marks a push button as one that Enter never presses.
  static void NoDefault(class QPushButton* b);

  int initialised_ = 0;
  CPageToolBar* toolbar_ = nullptr;

 private:
  void PlaceWidget(QWidget* w, int id, QRect r, int commandId);
};
