/*
 * Common base of the section pages: InitSectionPage builds the page and takes its image, and later
 * shows and refreshes refill the controls through FillFromImage. Until sectionInitialised_ is set,
 * those refills are skipped.
 */
#include "config/section_page.h"

#include <QLineEdit>
#include <QShowEvent>

#include "config/page_commands.h"
#include "common/messages.h"

CDlgRM740SectionPage::CDlgRM740SectionPage(int templateId, QSize templateSize)
    : CDlgParentWithMyProperty(templateId, templateSize) {}

bool CDlgRM740SectionPage::InitSectionPage() {
  BuildControls();
  toolbar_ = CreatePageToolBar(*this);
  CDlgParentWithMyProperty::OnInitDialog();
  image_ = pageProperty.image;
  pageProperty.page = this;
  // Set last: a refresh that arrives during the build would otherwise fill from a null image_.
  sectionInitialised_ = true;
  return true;
}

bool CDlgRM740SectionPage::OnCommand(int commandId) {
  switch (commandId) {
    case ID_DISCONNECT: OnDisconnect(*this); return true;
    case ID_STOP_PROCESS: OnStopProcess(*this); return true;
    default: return false;
  }
}

bool CDlgRM740SectionPage::OnUpdateCommand(CmdUI& cmd) {
  switch (cmd.id) {
    case ID_DISCONNECT: OnUpdateDisconnect(*this, cmd); return true;
    case ID_STOP_PROCESS: OnUpdateStopProcess(*this, cmd); return true;
    default: return false;
  }
}

intptr_t CDlgRM740SectionPage::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case WM_KICKIDLE: return OnKickIdle(*this);
    case UM_REFRESH_PAGE:
      if (sectionInitialised_) FillFromImage();
      return 0;
    default: return CDlgParentWithMyProperty::OnMessage(msg, wParam, lParam);
  }
}

void CDlgRM740SectionPage::Refresh() {
  if (sectionInitialised_) FillFromImage();
}

void CDlgRM740SectionPage::showEvent(QShowEvent* e) {
  CDlgParentWithMyProperty::showEvent(e);
  // Spontaneous shows come from the window system, such as restoring a minimised window, and cause
  // no refill.
  if (!e->spontaneous() && sectionInitialised_) FillFromImage();
}

void DropLastChar(QLineEdit* edit) {
  if (!edit) return;
  QString t = edit->text();
  if (t.isEmpty()) return;
  // A character outside the BMP takes two QChars, so "A" plus an emoji has size 3 and loses 2.
  t.chop(t.size() >= 2 && t.at(t.size() - 1).isLowSurrogate() ? 2 : 1);
  edit->setText(t);
}
