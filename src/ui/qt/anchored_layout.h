#pragma once
// Anchored layouts on widgets: controls are found by their control id (object name) among
// the window's descendants; rectangles are in the window's coordinates.
#include <QWidget>

#include "ui/layout_anchor.h"

class WidgetAnchorWindow : public AnchorWindow {
 public:
  explicit WidgetAnchorWindow(QWidget* window) : window_(window) {}
  bool GetControlRect(int controlId, ui::Rect* rect) const override;
  void SetControlRect(int controlId, const ui::Rect& rect) override;
  ui::Rect ClientRect() const override;
  QWidget* Control(int controlId) const;

 private:
  QWidget* window_;
};

// A window's LayoutControls: record = true remembers, false applies; afterwards the
// window is repainted.
void LayoutControls(QWidget* window, ui::AnchorLayout& layout, bool record);
// The control with the given id (object name) below window, or null.
QWidget* FindControl(QWidget* window, int controlId);
