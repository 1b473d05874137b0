#pragma once
// The caption above the current page: its text over a gradient that fades from the
// button-face colour at the right to black at the left.
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

class CCaptionStatic : public QWidget {
  Q_OBJECT
 public:
  explicit CCaptionStatic(QWidget* parent = nullptr);

  void setText(const QString& text);  // repaints the whole control
  QString text() const { return text_; }

  QString fontName;     // empty: the parent's font
  int fontHeight = 12;  // pixels
  int fontWeight = 400;
  QColor textColour;

  // The font the text is drawn in (created once); falls back to a sans-serif face.
  QFont TextFont();
  bool HasGradient() const { return !gradient_.isNull(); }
  QSize GradientSize() const { return gradient_.size(); }
  // The gradient for a width and a base colour.
  static QPixmap RenderGradient(QSize size, QColor base);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString text_;
  QFont font_;
  bool fontMade_ = false;
  QPixmap gradient_;
};
