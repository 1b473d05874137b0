#pragma once
// The module family's entry in the main dialog: registers the module root page
// "КАДМ или модуль В/В" with the page host before the main window exists.
#include "app/tree_root.h"

class CDlgKadmCommon;

inline constexpr const char* kKadmRootTitle = "КАДМ или модуль В/В";

class CKadmTreeRoot : public ITreeRoot {
 public:
  CKadmTreeRoot() = default;
  ~CKadmTreeRoot() override = default;  // the host owns the page

  // Called once, before the host's window exists: the top-level page (template 296)
  // with a copy of the given identity.
  void RegisterRootPage(const PageProperty& property, CMainDialog* host);
  void RegisterPages(CMainDialog& dialog, const PageProperty& property) override {
    RegisterRootPage(property, &dialog);
  }
  CDlgParentWithMyProperty* RootPage() const override;
  CDlgKadmCommon* KadmRootPage() const { return rootPage_; }
  // WM_KICKIDLE to the root page when its window exists.
  void OnKickIdle(uintptr_t wParam, intptr_t lParam);

 private:
  CDlgKadmCommon* rootPage_ = nullptr;
  CMainDialog* host_ = nullptr;
};

// Installs the module's tree root for the main dialogs built from now on (the
// controller's stays as it is).
void InstallKadmTreeRoot();
