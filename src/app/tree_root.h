#pragma once
// A tree root registers the root page of one device family with the main dialog's page
// host and serves the private requests of that family's pages.
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/page_property.h"

class CMainDialog;
class CDlgParentWithMyProperty;

class ITreeRoot {
 public:
  virtual ~ITreeRoot() = default;
  // Before the main window exists: adds the root page to the host (AddPage) with the
  // given identity record.
  virtual void RegisterPages(CMainDialog& dialog, const PageProperty& property) = 0;
  virtual CDlgParentWithMyProperty* RootPage() const = 0;
  // A private request of this family's pages (section requests, deletions). Returns
  // true when it was this root's request.
  virtual bool OnRequest(uint32_t msg, PageProperty* property) { return false; }
};

using TreeRootFactory = std::function<std::unique_ptr<ITreeRoot>(CMainDialog&)>;

// The factories of the controller's and the module's tree roots, installed at start-up
// before the main dialog is built. An empty factory registers no root.
void SetTreeRootFactories(TreeRootFactory controller, TreeRootFactory module);
const TreeRootFactory& ControllerTreeRootFactory();
const TreeRootFactory& ModuleTreeRootFactory();
