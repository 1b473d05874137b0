#pragma once
// The base of every property page: a widget that carries its identity (CMyProperty),
// builds its controls when its window is created at its first show, and scrolls when it
// is larger than its window.
#include <QSize>
#include <QWidget>

#include "ui/layout_anchor.h"
#include "ui/my_property.h"
#include "ui/page_model.h"

class QScrollBar;
class CDlgParentWithMyProperty;

// A page class the host creates pages from (in place of run-time classes).
struct PageClass {
  const char* className;
  CDlgParentWithMyProperty* (*create)();
};

template <class T>
const PageClass* PageClassOf(const char* name) {
  static const PageClass c{name, []() -> CDlgParentWithMyProperty* { return new T(); }};
  return &c;
}

// The command state asked of a page for one of its commands (toolbar buttons and
// command buttons).
struct CmdUI {
  int id = 0;
  bool enabled = true;
  bool checked = false;
};

// A button or action that stands for a command carries its command id in this property.
inline constexpr const char* kCommandIdProperty = "commandId";

class CDlgParentWithMyProperty : public QWidget, public CMyProperty {
  Q_OBJECT
 public:
  static constexpr int kDefaultTemplate = 154;
  explicit CDlgParentWithMyProperty(int templateId = kDefaultTemplate,
                                    QSize templateSize = QSize(400, 300));
  ~CDlgParentWithMyProperty() override;

  static const PageClass* RuntimeClass();

  int TemplateId() const { return templateId_; }
  QSize TemplateSize() const { return templateSize_; }
  void SetTemplateSize(QSize s) { templateSize_ = s; }
  // Makes size the page's full size once initialised (a page whose layout needs more or
  // less than its template): the page goes back to its origin and the scroll bars follow.
  void SetFullSize(QSize size);

  // Creates the page's window as a hidden child of parent and runs OnInitDialog. A page
  // whose OnInitDialog fails stays without a window. Returns whether the window exists.
  bool CreatePageWindow(QWidget* parent);
  bool HasWindow() const { return hasWindow_; }

  virtual void DoDataExchange();
  // The page's own set-up; the base records the full size and clears the scroll state.
  virtual bool OnInitDialog();
  virtual void OnSize(int width, int height);
  virtual void OnHScroll(ui::ScrollCode code, int thumbPosition);
  virtual void OnVScroll(ui::ScrollCode code, int thumbPosition);

  // Anchored controls: record = 1 remembers the template's distances, 0 applies them and
  // repaints. The base lays out the rows of Anchors() against the client area; it runs
  // on every resize once the page is initialised. A page calls it with 1 and then 0 at
  // the end of its OnInitDialog.
  virtual void LayoutControls(int record);
  ui::AnchorLayout& Anchors() { return anchors_; }

  // Command handling: false when the page has no handler for the command (it is then
  // disabled). The base handles none.
  virtual bool OnUpdateCommand(CmdUI& cmd);
  virtual bool OnCommand(int commandId);
  // Refreshes the command states of the page's toolbars and command buttons.
  virtual void UpdateCommandStates();

  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }
  int HScrollPos() const { return hScrollPos_; }
  int VScrollPos() const { return vScrollPos_; }
  QRect FullRect() const { return fullRect_; }
  bool IsInitialised() const { return initialised_; }
  QScrollBar* HorizontalBar() const { return hBar_; }
  QScrollBar* VerticalBar() const { return vBar_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Scroll(bool vertical, ui::ScrollCode code, int thumb);
  void ScrollContent(int dx, int dy);
  void OnBarAction(bool vertical, int action);
  void PlaceBars();

  int templateId_;
  QSize templateSize_;
  bool hasWindow_ = false;
  int clientWidth_ = 0, clientHeight_ = 0;
  int hScrollPos_ = 0, vScrollPos_ = 0;
  QRect fullRect_;
  bool initialised_ = false;
  QScrollBar* hBar_ = nullptr;
  QScrollBar* vBar_ = nullptr;
  bool adjusting_ = false;
  ui::AnchorLayout anchors_;
};
