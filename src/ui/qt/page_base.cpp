/*
 * Provides the common behaviour of pages: creating the window on demand, scrolling controls that
 * do not fit, anchoring them and refreshing command buttons. A resize works out the client area
 * beside the scroll bars, OnSize stores it and returns the page to its origin, and then the
 * anchors are applied. A bar's action is turned into a scroll code and ends in Scroll, which moves
 * the child widgets. Layout and scrolling have no effect until the base OnInitDialog has set
 * initialised_.
 */
#include "ui/qt/page_base.h"

#include <QAbstractButton>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>

#include "platform/qt/qt_platform.h"
#include "ui/qt/anchored_layout.h"
#include "ui/qt/page_toolbar.h"

CDlgParentWithMyProperty::CDlgParentWithMyProperty(int templateId, QSize templateSize)
    : QWidget(nullptr), templateId_(templateId), templateSize_(templateSize) {
  pageProperty = NewPageIdentity();
  hide();
  platform::qt::RegisterWidget(this, this);
}

CDlgParentWithMyProperty::~CDlgParentWithMyProperty() { platform::qt::UnregisterWidget(this); }

const PageClass* CDlgParentWithMyProperty::RuntimeClass() {
  return PageClassOf<CDlgParentWithMyProperty>("CDlgParentWithMyProperty");
}

// Calling this again for an existing window just returns true. After a failed OnInitDialog both
// flags are cleared, so a later call initialises afresh but reuses the scroll bars already made.
bool CDlgParentWithMyProperty::CreatePageWindow(QWidget* parent) {
  if (hasWindow_) return true;
  setParent(parent);
  setWindowFlags(Qt::Widget);  // a child without a caption
  hide();
  resize(templateSize_);
  if (!hBar_) {
    hBar_ = new QScrollBar(Qt::Horizontal, this);
    vBar_ = new QScrollBar(Qt::Vertical, this);
    hBar_->setObjectName(QStringLiteral("hScrollBar"));
    vBar_->setObjectName(QStringLiteral("vScrollBar"));
    for (QScrollBar* bar : {hBar_, vBar_}) {
      bar->setTracking(false);  // the content follows the thumb only when it is released
      bar->setRange(0, 0);
      bar->hide();
      const bool vertical = bar == vBar_;
      connect(bar, &QAbstractSlider::actionTriggered, this,
              [this, vertical](int action) { OnBarAction(vertical, action); });
    }
  }
  // The window exists while it initialises: a page that asks for its child pages there
  // may be hidden and shown again by the host before OnInitDialog returns.
  hasWindow_ = true;
  // A box shown by OnInitDialog runs an event loop, in which the page may be removed.
  const QPointer<CDlgParentWithMyProperty> self(this);
  const bool ok = OnInitDialog();
  // When the page was deleted during initialisation, no member may be touched any more, not even
  // to reset the flags.
  if (!self) return false;
  if (!ok) {
    initialised_ = false;
    hasWindow_ = false;
    return false;
  }
  return true;
}

void CDlgParentWithMyProperty::SetFullSize(QSize size) {
  templateSize_ = size;
  if (!initialised_ || fullRect_.size() == size) return;
  // Moving by the positive offsets undoes the scrolling. It must come before the offsets are
  // zeroed, and they must be zero before the resize below, or OnSize would move the controls back
  // a second time.
  ScrollContent(hScrollPos_, vScrollPos_);
  hScrollPos_ = 0;
  vScrollPos_ = 0;
  fullRect_ = QRect(QPoint(0, 0), size);
  // The widget's own size has not changed, so Qt would send no event; this one makes the bars and
  // anchors follow the new full size.
  QResizeEvent e(this->size(), this->size());
  resizeEvent(&e);
}

void CDlgParentWithMyProperty::DoDataExchange() {}

// An override has to reach this base version, since it sets the flag that OnSize, LayoutControls
// and Scroll wait for.
bool CDlgParentWithMyProperty::OnInitDialog() {
  initialised_ = true;
  fullRect_ = QRect(QPoint(0, 0), templateSize_);
  hScrollPos_ = 0;
  vScrollPos_ = 0;
  return true;
}

bool CDlgParentWithMyProperty::OnUpdateCommand(CmdUI&) { return false; }

bool CDlgParentWithMyProperty::OnCommand(int) { return false; }

// Buttons without a command id keep their state; one whose command no handler claims is disabled.
void CDlgParentWithMyProperty::UpdateCommandStates() {
  for (CPageToolBar* bar : findChildren<CPageToolBar*>()) bar->UpdateCommandUI(this);
  for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
    const QVariant id = b->property(kCommandIdProperty);
    if (!id.isValid()) continue;
    CmdUI cmd;
    cmd.id = id.toInt();
    const bool handled = OnUpdateCommand(cmd);
    b->setEnabled(handled && cmd.enabled);
  }
}

void CDlgParentWithMyProperty::ScrollContent(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  for (QObject* o : children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // The bars stay at the edges, and child windows such as dialogs have screen positions of their
    // own, so neither moves with the content.
    if (!w || w == hBar_ || w == vBar_ || w->isWindow()) continue;
    w->move(w->pos() + QPoint(dx, dy));
  }
  update();
}

// Visibility comes from the ranges that OnSize set, so this runs after it. With both bars shown,
// each is shortened to leave the corner free.
void CDlgParentWithMyProperty::PlaceBars() {
  if (!hBar_) return;
  const int bw = vBar_->sizeHint().width();
  const int bh = hBar_->sizeHint().height();
  const bool hv = hBar_->maximum() > 0;
  const bool vv = vBar_->maximum() > 0;
  hBar_->setVisible(hv);
  vBar_->setVisible(vv);
  if (hv) hBar_->setGeometry(0, height() - bh, width() - (vv ? bw : 0), bh);
  if (vv) vBar_->setGeometry(width() - bw, 0, bw, height() - (hv ? bh : 0));
  hBar_->raise();
  vBar_->raise();
}

void CDlgParentWithMyProperty::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (!initialised_ || !hBar_ || adjusting_) return;
  // The client is what the scroll bars leave; a bar appears when its direction is hidden.
  const int bw = vBar_->sizeHint().width();
  const int bh = hBar_->sizeHint().height();
  int w = width(), h = height();
  bool hv = false, vv = false;
  // Two passes are needed because one bar can cause the other. With 16-pixel bars, a 400 by 300
  // page in a 400 by 290 window first needs just the vertical bar; that leaves 384 of width, so
  // the second pass adds the horizontal one.
  for (int pass = 0; pass < 2; ++pass) {
    hv = ui::ScrollRange(w, fullRect_.width()) > 0;
    if (hv) h = height() - bh;
    vv = ui::ScrollRange(h, fullRect_.height()) > 0;
    if (vv) w = width() - bw;
  }
  adjusting_ = true;
  OnSize(w, h);
  PlaceBars();
  adjusting_ = false;
  // Anchors come last: they need the client size stored by OnSize and controls that are back at
  // their unscrolled positions.
  if (!children().isEmpty()) LayoutControls(0);
}

namespace {
// The page's client area: what the scroll bars leave.
class PageAnchorWindow : public WidgetAnchorWindow {
 public:
  PageAnchorWindow(QWidget* page, int w, int h) : WidgetAnchorWindow(page), w_(w), h_(h) {}
  ui::Rect ClientRect() const override { return ui::Rect{0, 0, w_, h_}; }

 private:
  int w_, h_;
};
}  // namespace

void CDlgParentWithMyProperty::LayoutControls(int record) {
  if (!initialised_) return;
  // Until OnSize has stored a positive client size, the widget's full size stands in.
  const int w = clientWidth_ > 0 ? clientWidth_ : width();
  const int h = clientHeight_ > 0 ? clientHeight_ : height();
  PageAnchorWindow window(this, w, h);
  if (record) anchors_.Record(window);
  else anchors_.Apply(window);
  update();
}

void CDlgParentWithMyProperty::OnSize(int width, int height) {
  if (!initialised_) return;
  clientWidth_ = width;
  clientHeight_ = height;
  const int hRange = ui::ScrollRange(width, fullRect_.width());
  if (hScrollPos_ != 0) ScrollContent(hScrollPos_, 0);  // back to the page's origin
  const int vRange = ui::ScrollRange(height, fullRect_.height());
  if (vScrollPos_ != 0) ScrollContent(0, vScrollPos_);
  if (hBar_) {
    const QSignalBlocker bh(hBar_), bv(vBar_);
    hBar_->setRange(0, hRange);
    // A tenth of a short range can round down to 0, as with 5, so the page step is held at 1 or
    // more.
    hBar_->setPageStep(std::max(1, ui::ScrollBarPage(hRange)));
    hBar_->setValue(0);
    vBar_->setRange(0, vRange);
    vBar_->setPageStep(std::max(1, ui::ScrollBarPage(vRange)));
    vBar_->setValue(0);
  }
  hScrollPos_ = 0;
  vScrollPos_ = 0;
}

void CDlgParentWithMyProperty::Scroll(bool vertical, ui::ScrollCode code, int thumb) {
  if (!initialised_) return;
  const int hidden = vertical ? fullRect_.height() - clientHeight_ : fullRect_.width() - clientWidth_;
  // The reference updates the chosen axis's stored offset, which OnSize later uses to undo the
  // scrolling.
  int& pos = vertical ? vScrollPos_ : hScrollPos_;
  const int step = ui::ScrollStep(code, pos, hidden, thumb);
  if (step == 0) return;
  pos += step;
  if (QScrollBar* bar = vertical ? vBar_ : hBar_) {
    const QSignalBlocker b(bar);
    bar->setSliderPosition(pos);
    bar->setValue(pos);
  }
  // Scrolling down by 20 raises the offset by 20 and moves the controls up by 20, hence the minus
  // sign.
  if (vertical) ScrollContent(0, -step);
  else ScrollContent(-step, 0);
}

void CDlgParentWithMyProperty::OnHScroll(ui::ScrollCode code, int thumbPosition) {
  Scroll(false, code, thumbPosition);
}

void CDlgParentWithMyProperty::OnVScroll(ui::ScrollCode code, int thumbPosition) {
  Scroll(true, code, thumbPosition);
}

void CDlgParentWithMyProperty::OnBarAction(bool vertical, int action) {
  QScrollBar* bar = vertical ? vBar_ : hBar_;
  ui::ScrollCode code = ui::ScrollCode::EndScroll;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = ui::ScrollCode::LineUp; break;
    case QAbstractSlider::SliderSingleStepAdd: code = ui::ScrollCode::LineDown; break;
    case QAbstractSlider::SliderPageStepSub: code = ui::ScrollCode::PageUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = ui::ScrollCode::PageDown; break;
    case QAbstractSlider::SliderMove:
      // A move while the thumb is held is tracking; Qt reports another move on release, and that
      // one scrolls the content.
      code = bar->isSliderDown() ? ui::ScrollCode::ThumbTrack : ui::ScrollCode::ThumbPosition;
      break;
    default: break;
  }
  // While this signal is handled, the slider position already holds the proposed place and value()
  // still the old one.
  const int thumb = bar->sliderPosition();
  if (code == ui::ScrollCode::ThumbTrack) return;  // the thumb moves, the content does not
  if (vertical) OnVScroll(code, thumb);
  else OnHScroll(code, thumb);
  // The bar shows where the page is, whatever the slider did on its own.
  const int now = vertical ? vScrollPos_ : hScrollPos_;
  // Qt takes the slider position as the new value once the handler returns, so this correction
  // decides where the bar ends up.
  bar->setSliderPosition(now);
}
