/*
 * Paints a caption as one line of text over a horizontal gradient. The first paint renders the
 * gradient at the size of that moment and keeps it, and a named font is likewise built once. Text
 * changes therefore cost just a repaint.
 */
#include "ui/qt/caption_static.h"

#include <QApplication>
#include <QFontInfo>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

#include "ui/layout_anchor.h"

CCaptionStatic::CCaptionStatic(QWidget* parent) : QWidget(parent) {
  textColour = palette().color(QPalette::Button);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CCaptionStatic::setText(const QString& text) {
  text_ = text;
  update();
}

QFont CCaptionStatic::TextFont() {
  // The parent's font is not cached, so it follows later changes; a named font is fixed at first
  // use, so set the font fields before the first paint.
  if (fontName.isEmpty()) return parentWidget() ? parentWidget()->font() : font();
  if (!fontMade_) {
    font_ = QFont(fontName);
    font_.setPixelSize(fontHeight > 0 ? fontHeight : 12);
    font_.setWeight(fontWeight >= 700 ? QFont::Bold : QFont::Normal);
    // Where the face is missing, a sans-serif face of the same size stands in.
    font_.setStyleHint(QFont::SansSerif, QFont::PreferDefault);
    fontMade_ = true;
  }
  return font_;
}

QPixmap CCaptionStatic::RenderGradient(QSize size, QColor base) {
  const int w = std::max(1, size.width());
  const int h = std::max(1, size.height());
  QPixmap pm(w, h);
  pm.fill(Qt::black);
  QPainter p(&pm);
  // A width of 385 gives bands of 3 pixels: 128 of them cover 384, drawn from the right edge
  // leftwards, and column 0 stays black.
  const int band = std::max(1, w / 128);
  int l = band;
  for (; l <= w; l += band) {
    const QColor c(ui::GradientShade(base.red(), l, w), ui::GradientShade(base.green(), l, w),
                   ui::GradientShade(base.blue(), l, w));
    p.fillRect(QRect(w - l, 0, band, h), c);
  }
  // What is left at the left edge, narrower than a band, stays black.
  return pm;
}

void CCaptionStatic::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor face = palette().color(QPalette::Button);
  if (gradient_.isNull()) gradient_ = RenderGradient(size(), face);
  p.fillRect(rect(), face);
  p.drawPixmap(0, 0, gradient_);
  p.setFont(TextFont());
  p.setPen(textColour);
  p.drawText(QRect(5, 0, std::max(0, width() - 5), height()),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}
