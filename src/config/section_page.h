#pragma once
// What the container's section pages share: the page toolbar with its disconnect and
// stop commands, the idle update passed on to the child pages, and the refill from the
// image whenever the page is shown, refreshed or asked to by UM_REFRESH_PAGE.
#include "ui/qt/page_base.h"

struct ConfigImage;
class QLineEdit;
class CPageToolBar;

class CDlgRM740SectionPage : public CDlgParentWithMyProperty {
  Q_OBJECT
 public:
  CDlgRM740SectionPage(int templateId, QSize templateSize);

  bool OnUpdateCommand(CmdUI& cmd) override;
  bool OnCommand(int commandId) override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  void Refresh() override;

  // The page's controls from the image; only once initialised. Never writes the image
  // beyond the repairs the page makes for values its controls cannot show.
  virtual void FillFromImage() = 0;

  CPageToolBar* ToolBar() const { return toolbar_; }
  bool Filling() const { return filling_ != 0; }

 protected:
  // Builds the controls (BuildControls), the toolbar above them and the page base, then
  // takes the image from the identity and records the page in it.
  bool InitSectionPage();
  virtual void BuildControls() = 0;
  void showEvent(QShowEvent* e) override;
  ConfigImage* Image() const { return image_; }
  uint8_t* ImageBytes() const { return reinterpret_cast<uint8_t*>(image_); }
  bool SectionInitialised() const { return sectionInitialised_; }

  // Set while the page writes image values into its controls: change handlers store
  // nothing meanwhile.
  int filling_ = 0;

 private:
  CPageToolBar* toolbar_ = nullptr;
  ConfigImage* image_ = nullptr;
  bool sectionInitialised_ = false;
};

// Holds a page's filling flag for a scope (nests).
class FillingScope {
 public:
  explicit FillingScope(int& flag) : flag_(flag) { ++flag_; }
  ~FillingScope() { --flag_; }
  FillingScope(const FillingScope&) = delete;
  FillingScope& operator=(const FillingScope&) = delete;

 private:
  int& flag_;
};

// Removes the edit's last character; the change this raises comes back to the edit's
// handler with the shorter text.
void DropLastChar(QLineEdit* edit);
