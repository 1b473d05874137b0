/*
 * Carries out a splitter drag in which only a thin line follows the mouse and the bar itself moves
 * on release. Press sets the drag position to the bar's centre, move clamps it and redraws the
 * line, release places the bar there and emits moved. The drag position is kept in global
 * coordinates, the travel limits in the parent's. Create has to run before a drag, since until
 * then both limits are -1.
 */
#include "ui/qt/splitter_bar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// The drag line: two 1-pixel lines of RGB(200, 200, 200) beside the drag position, drawn
// over the dialog.
class DragLine : public QWidget {
 public:
  explicit DragLine(QWidget* parent, int orientation) : QWidget(parent), orientation_(orientation) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("splitterDragLine"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QPen(QColor(200, 200, 200), 1));
    if (orientation_ == 1) {
      p.drawLine(0, 0, 0, height() - 1);
      p.drawLine(2, 0, 2, height() - 1);
    } else {
      p.drawLine(0, 0, width() - 1, 0);
      p.drawLine(0, 2, width() - 1, 2);
    }
  }

 private:
  int orientation_;
};

}  // namespace

CSplitterBar::CSplitterBar(QWidget* parent) : QWidget(parent) {}

void CSplitterBar::Create(int before, int after, int position, bool painted) {
  if (created_) return;
  painted_ = painted;
  controlId_ = objectName().toInt();
  // A square bar counts as orientation 2. Size and object name must be set before this call, as
  // both are read only here, and SetRange below needs the orientation when it falls back on
  // Centre.
  orientation_ = height() > width() ? 1 : 2;
  setCursor(orientation_ == 1 ? Qt::SizeHorCursor : Qt::SizeVerCursor);
  SetRange(before, after, position);
  created_ = true;
}

int CSplitterBar::Centre() const {
  const QRect g = geometry();
  return orientation_ == 1 ? g.left() + g.width() / 2 : g.top() + g.height() / 2;
}

// The limits are absolute places in the parent: position 200 with before 50 and after 300 gives
// 150 to 500. Moving the bar does not shift them; only another call does.
void CSplitterBar::SetRange(int before, int after, int position) {
  if (position < 0) position = Centre();
  minPos_ = position - before;
  maxPos_ = position + after;
}

bool CSplitterBar::DragLineVisible() const { return line_ && line_->isVisible(); }

void CSplitterBar::ShowDragLine(bool show) {
  QWidget* top = window();
  if (!show) {
    if (line_) line_->hide();
    return;
  }
  // The line belongs to the top-level window so that it can be drawn outside the bar; it is made
  // anew when the bar has come under another window.
  if (!line_ || line_->parentWidget() != top) {
    delete line_;
    line_ = new DragLine(top, orientation_);
  }
  const QPoint barTop = mapTo(top, QPoint(0, 0));
  if (orientation_ == 1) {
    const int x = top->mapFromGlobal(QPoint(x_, 0)).x();
    // Three pixels wide with the drag position in the middle column, which stays unpainted.
    line_->setGeometry(x - 1, barTop.y(), 3, height());
  } else {
    const int y = top->mapFromGlobal(QPoint(0, y_)).y();
    line_->setGeometry(barTop.x(), y - 1, width(), 3);
  }
  line_->show();
  line_->raise();
  line_->update();
}

void CSplitterBar::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  dragging_ = true;
  if (isVisible()) grabMouse();
  // Starting from the centre rather than the mouse makes a click without movement yield distance
  // 0, and release then puts the bar back exactly where it was.
  const QPoint centre = mapToGlobal(QPoint(width() / 2, height() / 2));
  x_ = centre.x();
  y_ = centre.y();
  dragOrigin_ = DragPos();
  ShowDragLine(true);
}

void CSplitterBar::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return QWidget::mouseMoveEvent(e);
  QWidget* parent = parentWidget();
  QPoint p = parent ? parent->mapFromGlobal(e->globalPosition().toPoint()) : e->position().toPoint();
  // Both coordinates are held within the same travel limits.
  p.setX(std::clamp(p.x(), std::min(minPos_, maxPos_), std::max(minPos_, maxPos_)));
  // std::clamp requires low <= high, hence the ordering of the limits.
  p.setY(std::clamp(p.y(), std::min(minPos_, maxPos_), std::max(minPos_, maxPos_)));
  const QPoint g = parent ? parent->mapToGlobal(p) : mapToGlobal(p);
  if (orientation_ == 1) x_ = g.x();
  else y_ = g.y();
  ShowDragLine(true);
}

void CSplitterBar::mouseReleaseEvent(QMouseEvent* e) {
  if (!dragging_) return QWidget::mouseReleaseEvent(e);
  ShowDragLine(false);
  dragging_ = false;
  QWidget* target = parentWidget();
  if (target) {
    const QPoint local = target->mapFromGlobal(QPoint(x_, y_));
    QRect g = geometry();
    if (orientation_ == 1) g.moveLeft(local.x() - g.width() / 2);
    else g.moveTop(local.y() - g.height() / 2);
    // The bar is moved before the signal, so a receiver reads its new geometry.
    setGeometry(g);
    const int distance = DragPos() - dragOrigin_;
    if (distance != 0) emit moved(controlId_, distance);
  }
  // Press grabs the mouse only for a visible bar, so the grab may not be held.
  if (QWidget::mouseGrabber() == this) releaseMouse();
}

void CSplitterBar::paintEvent(QPaintEvent*) {
  if (!painted_) return;
  QPainter p(this);
  const QPalette& pal = palette();
  const QRect r = rect();
  p.setPen(pal.color(QPalette::Light));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(pal.color(QPalette::Dark));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  const QRect inner = r.adjusted(1, 1, -1, -1);
  p.fillRect(inner, pal.color(QPalette::Midlight));
  p.setPen(pal.color(QPalette::Midlight));
  p.drawRect(inner.adjusted(0, 0, -1, -1));
}
