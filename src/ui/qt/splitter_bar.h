#pragma once
// The bar between the page tree and the page. Dragging it draws a drag line inside the
// dialog, clamped to its travel; releasing moves the bar and reports the distance.
#include <QWidget>

class CSplitterBar : public QWidget {
  Q_OBJECT
 public:
  // Notification code of a move, reported with the distance.
  static constexpr int kMovedCode = 0x401;

  explicit CSplitterBar(QWidget* parent = nullptr);

  // Once only: orientation from the shape, cursors, travel.
  void Create(int before, int after, int position, bool painted);
  // A negative position means the bar's present centre.
  void SetRange(int before, int after, int position = -1);

  int Orientation() const { return orientation_; }  // 1: moves left and right, 2: up and down
  int MinPos() const { return minPos_; }
  int MaxPos() const { return maxPos_; }
  bool IsDragging() const { return dragging_; }
  int ControlId() const { return controlId_; }
  // The drag position in global coordinates (x for orientation 1, y for 2).
  int DragPos() const { return orientation_ == 1 ? x_ : y_; }
  bool DragLineVisible() const;

 signals:
  // The bar was moved by distance pixels (code kMovedCode).
  void moved(int controlId, int distance);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void ShowDragLine(bool show);
  int Centre() const;  // in the parent's coordinates along the orientation

  bool dragging_ = false;
  int orientation_ = 1;
  int x_ = 0, y_ = 0;
  int minPos_ = -1, maxPos_ = -1;
  int dragOrigin_ = 0;
  int controlId_ = 0;
  bool created_ = false;
  bool painted_ = false;
  QWidget* line_ = nullptr;
};
