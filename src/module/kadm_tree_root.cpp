/*
 * Adds the CDlgKadmCommon page to the main dialog as a top-level page and keeps a plain pointer to
 * it, through which idle messages are passed on.
 */
#include "module/kadm_tree_root.h"

#include "app/main_dialog.h"
#include "module/dlg_kadm_common.h"
#include "common/messages.h"

void CKadmTreeRoot::RegisterRootPage(const PageProperty& property, CMainDialog* host) {
  host_ = host;
  if (!host_) return;
  CDlgParentWithMyProperty* page =
      host_->AddPage(property, CDlgKadmCommon::RuntimeClass(), kKadmRootTitle, IDD_KADM_COMMON, nullptr);
  // A failed or differently typed page leaves the pointer null, which OnKickIdle tests.
  rootPage_ = dynamic_cast<CDlgKadmCommon*>(page);
}

CDlgParentWithMyProperty* CKadmTreeRoot::RootPage() const { return rootPage_; }

void CKadmTreeRoot::OnKickIdle(uintptr_t wParam, intptr_t lParam) {
  if (rootPage_ && rootPage_->HasWindow()) rootPage_->SendMessage(WM_KICKIDLE, wParam, lParam);
}

void InstallKadmTreeRoot() {
  // Both factories are set in one call, so the controller's current one is read and handed back.
  SetTreeRootFactories(ControllerTreeRootFactory(), [](CMainDialog&) { return std::make_unique<CKadmTreeRoot>(); });
}
