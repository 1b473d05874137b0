/*
 * Gives an anchor layout numbered access to Qt widgets, translating each rectangle between the
 * coordinates of the control's own parent and those of the window.
 */
#include "ui/qt/anchored_layout.h"

QWidget* FindControl(QWidget* window, int controlId) {
  if (!window) return nullptr;
  const QString name = QString::number(controlId);
  // Direct children go first, so a window's own control wins over one with the same id nested
  // deeper.
  QWidget* w = window->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
  return w ? w : window->findChild<QWidget*>(name);
}

QWidget* WidgetAnchorWindow::Control(int controlId) const { return FindControl(window_, controlId); }

bool WidgetAnchorWindow::GetControlRect(int controlId, ui::Rect* rect) const {
  QWidget* w = Control(controlId);
  if (!w) return false;
  // The far edges are built from width and height because QRect::right() and bottom() lie one
  // pixel inside: left 10, width 50 gives right 60, not 59.
  QRect g = w->geometry();
  if (w->parentWidget() != window_) g.moveTopLeft(w->parentWidget()->mapTo(window_, g.topLeft()));
  *rect = ui::Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  return true;
}

void WidgetAnchorWindow::SetControlRect(int controlId, const ui::Rect& rect) {
  QWidget* w = Control(controlId);
  if (!w) return;
  QPoint topLeft(rect.left, rect.top);
  if (w->parentWidget() != window_) topLeft = w->parentWidget()->mapFrom(window_, topLeft);
  w->setGeometry(topLeft.x(), topLeft.y(), rect.Width(), rect.Height());
}

ui::Rect WidgetAnchorWindow::ClientRect() const {
  return ui::Rect{0, 0, window_->width(), window_->height()};
}

void LayoutControls(QWidget* window, ui::AnchorLayout& layout, bool record) {
  WidgetAnchorWindow w(window);
  if (record) layout.Record(w);
  else layout.Apply(w);
  window->update();
}
