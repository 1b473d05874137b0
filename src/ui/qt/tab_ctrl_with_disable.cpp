/*
 * Lets the user change tabs only through SetActiveTab, which asks the owner first and then emits
 * selChange. Clicks, arrow keys and Ctrl combinations pick a target that IsTabEnabled accepts and
 * hand it over, in place of QTabBar's own handling. CtrlTabSwitch feeds the same path with keys
 * pressed in the controls of a page.
 */
#include "ui/qt/tab_ctrl_with_disable.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QWheelEvent>

CTabCtrlWithDisable::CTabCtrlWithDisable(QWidget* parent) : QTabBar(parent) {
  setExpanding(false);
  setUsesScrollButtons(true);
}

// Tabs and their enabled states must be in place before this call, because the move away from a
// disabled tab 0 is decided here. The owner's handler can still refuse that move.
void CTabCtrlWithDisable::SubclassDlgItem(int controlId, QWidget* parent) {
  setObjectName(QString::number(controlId));
  if (parent && parentWidget() != parent) setParent(parent);
  if (count() > 0 && !IsTabEnabled(0)) {
    const int next = FindNextEnabledTab(0, true);
    if (next >= 0) SetActiveTab(next);
  }
}

// Does not test IsTabEnabled, so callers check it first. A refusal leaves the selection alone and
// emits nothing; otherwise selChange goes out even if index was already current.
bool CTabCtrlWithDisable::SetActiveTab(int index) {
  if (selChanging_ && selChanging_() < 0) return false;
  setCurrentIndex(index);
  emit selChange(index);
  return true;
}

int CTabCtrlWithDisable::FindNextEnabledTab(int start, bool wrap) const {
  const int n = count();
  if (n <= 0) return -1;
  int i = start;
  // Each tab except start is tried at most once: with 4 tabs, start 2 and wrap, the order is 3, 0,
  // 1. With start -1 no tab is excluded, so all 4 are tried.
  for (int tested = 0; tested < n - 1 || (start < 0 && tested < n); ++tested) {
    ++i;
    if (i >= n) {
      if (!wrap) return -1;
      i = 0;
    }
    if (i == start) break;
    if (IsTabEnabled(i)) return i;
  }
  return -1;
}

int CTabCtrlWithDisable::FindPrevEnabledTab(int start, bool wrap) const {
  const int n = count();
  if (n <= 0) return -1;
  int i = start;
  // Mirror of the forward search: 4 tabs, start 0 and wrap give 3, 2, 1, while start 4 tries all
  // four.
  for (int tested = 0; tested < n - 1 || (start >= n && tested < n); ++tested) {
    --i;
    if (i < 0) {
      if (!wrap) return -1;
      i = n - 1;
    }
    if (i == start) break;
    if (IsTabEnabled(i)) return i;
  }
  return -1;
}

bool CTabCtrlWithDisable::TranslateCtrlTab(QKeyEvent* e) {
  if (e->type() != QEvent::KeyPress || !(e->modifiers() & Qt::ControlModifier)) return false;
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  int target = -1;
  switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_PageDown:
      target = shift ? FindPrevEnabledTab(currentIndex(), true) : FindNextEnabledTab(currentIndex(), true);
      break;
    case Qt::Key_Backtab:  // Shift+Tab arrives as Backtab
    case Qt::Key_PageUp:
      target = FindPrevEnabledTab(currentIndex(), true);
      break;
    default:
      return false;
  }
  // The key counts as handled even when the owner refuses the change.
  if (target >= 0) SetActiveTab(target);
  return true;
}

void CTabCtrlWithDisable::keyPressEvent(QKeyEvent* e) {
  if (TranslateCtrlTab(e)) return;
  // Plain arrows stop at the ends instead of wrapping. They are kept from QTabBar, which would
  // select without asking the owner.
  if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) {
    const int target = e->key() == Qt::Key_Left ? FindPrevEnabledTab(currentIndex(), false)
                                                : FindNextEnabledTab(currentIndex(), false);
    if (target >= 0) SetActiveTab(target);
    e->accept();  // consumed even when no tab qualifies
    return;
  }
  QTabBar::keyPressEvent(e);
}

void CTabCtrlWithDisable::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QTabBar::mousePressEvent(e);
  const int index = tabAt(e->position().toPoint());
  e->accept();
  if (index < 0 || index == currentIndex()) return;
  if (!IsTabEnabled(index)) return;  // a click on a disabled tab changes nothing
  SetActiveTab(index);
}

// QTabBar would switch tabs on the wheel; ignoring the event passes it to the parent.
void CTabCtrlWithDisable::wheelEvent(QWheelEvent* e) { e->ignore(); }

void CTabCtrlWithDisable::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  for (int i = 0; i < count(); ++i) {
    QStyleOptionTab opt;
    initStyleOption(&opt, i);
    // The label is taken out of the option and drawn separately, so that DrawItemText chooses its
    // colour; it is cut to 127 characters.
    const QString text = opt.text.left(127);
    opt.text.clear();
    p.drawControl(QStyle::CE_TabBarTabShape, opt);
    QRect r = tabRect(i);
    p.fillRect(r.adjusted(2, 2, -2, -1), palette().color(QPalette::Button));
    // Only the top edge moves down in the end: a tab covering rows 0 to 23 gets its text centred
    // in rows 4 to 23, one pixel to the right.
    r.translate(1, 4);
    DrawItemText(p, r.adjusted(0, 0, 0, -4), text, !IsTabEnabled(i));
  }
}

void CTabCtrlWithDisable::DrawItemText(QPainter& p, const QRect& rect, const QString& text, bool disabled) {
  p.setPen(disabled ? palette().color(QPalette::Disabled, QPalette::WindowText)
                    : palette().color(QPalette::ButtonText));
  p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
}

CTabCtrlWithDisableFlags::CTabCtrlWithDisableFlags(QWidget* parent) : CTabCtrlWithDisable(parent) {
  enabled.fill(1);
}

// An index beyond the 100 flags counts as disabled.
bool CTabCtrlWithDisableFlags::IsTabEnabled(int index) const {
  return index >= 0 && index < static_cast<int>(enabled.size()) && enabled[index] != 0;
}

namespace {

// Watches the page and every widget below it that is not a window of its own, and each
// widget added to them later.
class CtrlTabSwitch : public QObject {
 public:
  CtrlTabSwitch(QWidget* page, CTabCtrlWithDisable* tabs) : QObject(page), tabs_(tabs) { Watch(page); }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::ChildAdded) {
      auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child());
      // Watch descends, so children that the new widget already has are covered too.
      if (w && !w->isWindow()) Watch(w);
    } else if (e->type() == QEvent::KeyPress && tabs_ && o != tabs_.data()) {
      // Returning true keeps the key from the control. The tab bar is left out because its own
      // keyPressEvent translates these keys.
      if (tabs_->TranslateCtrlTab(static_cast<QKeyEvent*>(e))) return true;
    }
    return QObject::eventFilter(o, e);
  }

 private:
  void Watch(QWidget* w) {
    w->installEventFilter(this);  // installed once however often it is asked
    for (QObject* c : w->children()) {
      auto* child = qobject_cast<QWidget*>(c);
      if (child && !child->isWindow()) Watch(child);
    }
  }

  QPointer<CTabCtrlWithDisable> tabs_;
};

}  // namespace

void InstallCtrlTabSwitch(QWidget* page, CTabCtrlWithDisable* tabs) {
  if (page && tabs) new CtrlTabSwitch(page, tabs);
}
