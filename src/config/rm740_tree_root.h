#pragma once
// The controller family's entry in the main dialog: registers the controller's root
// page with the page host before the main window exists and opens the root page's
// section pages when it asks for them.
#include <cstdint>
#include <map>

#include "app/tree_root.h"

class CDlgRM740Common;
struct PageClass;

inline constexpr const char* kRm740RootTitle = "РМ-740";

class CRM740TreeRoot : public ITreeRoot {
 public:
  CRM740TreeRoot() = default;
  ~CRM740TreeRoot() override = default;  // the host owns the pages

  // Called once, before the host's window exists: the root page "РМ-740" (template 242)
  // under the tree's root, with a copy of the given identity.
  void RegisterRootPage(const PageProperty& property, CMainDialog* host);
  void RegisterPages(CMainDialog& dialog, const PageProperty& property) override {
    RegisterRootPage(property, &dialog);
  }
  CDlgParentWithMyProperty* RootPage() const override;
  CDlgRM740Common* Rm740RootPage() const { return rootPage_; }
  bool OnRequest(uint32_t msg, PageProperty* property) override;

  // Section requests of the root page; each writes the created page (or null) into
  // property->result. A request from any other page is ignored.
  void AddMainConfigPage(PageProperty* property);
  void AddAccessPage(PageProperty* property);
  void AddArchivePage(PageProperty* property);
  void AddFirstValuesPage(PageProperty* property);
  void AddManualControlPage(PageProperty* property);
  void AddTerminalPage(PageProperty* property);

  // Deletions of one element, on request of its page (PageProperty.page, .image, .device,
  // .index and, for actuators, .subKind). Nothing happens for a page that is no longer
  // hosted, an index outside the kind's slotCount, or while an operation runs.
  void DeleteAnalogParam(PageProperty* property);
  void DeleteRegulator(PageProperty* property);
  void DeleteIm(PageProperty* property);
  void DeleteSensDp(PageProperty* property);
  void DeleteAlarm(PageProperty* property);
  void DeleteDelta(PageProperty* property);
  void DeleteNasosGroup(PageProperty* property);

  // The page class a section request opens. A section without a class opens nothing.
  void SetSectionPageClass(uint32_t request, const PageClass* pageClass);
  const PageClass* SectionPageClass(uint32_t request) const;

 private:
  void AddSectionPage(uint32_t request, PageProperty* property);
  // The element's page, image and device when the request may be served; false otherwise.
  bool CanDelete(const PageProperty* property, int kind, int slotCount) const;
  // Steps of every deletion once confirmed: the row and page go, the slot is released,
  // the image applied (all kinds but the pump group) and the current page refreshed.
  void FinishDeletion(PageProperty* property, int kind);

  CDlgRM740Common* rootPage_ = nullptr;
  CMainDialog* host_ = nullptr;
  std::map<uint32_t, const PageClass*> classes_;
};

// Installs the controller's tree root for the main dialogs built from now on (the
// module's stays as it is), and the dialog that the device-list read opens.
void InstallRm740TreeRoot();
