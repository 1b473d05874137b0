#pragma once
// A tab bar in which some tabs can be disabled: a disabled tab is drawn greyed and cannot
// be selected by a click, the arrow keys or Ctrl+Tab. Whether a tab is enabled is asked of
// IsTabEnabled. The owner may refuse a change (SetSelChangingHandler).
#include <QTabBar>
#include <array>
#include <functional>

class QKeyEvent;

class CTabCtrlWithDisable : public QTabBar {
  Q_OBJECT
 public:
  explicit CTabCtrlWithDisable(QWidget* parent = nullptr);

  // Takes the control id and parent; when tab 0 is disabled, activates the first enabled
  // tab after it.
  void SubclassDlgItem(int controlId, QWidget* parent);
  // Asks the owner (a negative reply refuses), selects, reports the change.
  bool SetActiveTab(int index);
  int FindNextEnabledTab(int start, bool wrap) const;
  int FindPrevEnabledTab(int start, bool wrap) const;
  // Ctrl+Tab / Ctrl+Page Down: next, Ctrl+Shift+Tab / Ctrl+Page Up: previous, with
  // wrap-around. True for these keys (also when no tab qualifies). The owning page calls it
  // for keys pressed inside its sub-pages.
  bool TranslateCtrlTab(QKeyEvent* e);
  virtual bool IsTabEnabled(int index) const = 0;

  // The owner's answer to a coming change (the change notification's reply): below 0 refuses.
  void SetSelChangingHandler(std::function<int()> handler) { selChanging_ = std::move(handler); }

 signals:
  void selChange(int index);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  virtual void DrawItemText(QPainter& p, const QRect& rect, const QString& text, bool disabled);

 private:
  std::function<int()> selChanging_;
};

class CTabCtrlWithDisableFlags : public CTabCtrlWithDisable {
  Q_OBJECT
 public:
  explicit CTabCtrlWithDisableFlags(QWidget* parent = nullptr);
  bool IsTabEnabled(int index) const override;
  std::array<unsigned char, 100> enabled;  // written by the owning page
};

// The keys of TranslateCtrlTab pressed on the page or on any control inside it, those
// added later included, switch the page's tabs: a filter (owned by the page) sees the key
// before the control does, since a combo box takes Ctrl+Tab for its own search. Popups
// and other windows inside the page keep their keys.
void InstallCtrlTabSwitch(QWidget* page, CTabCtrlWithDisable* tabs);
