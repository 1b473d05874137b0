#include "config/rm740_tree_root.h"

#include "app/main_dialog.h"
#include "config/dlg_device_list.h"
#include "config/dlg_main_config.h"
#include "config/dlg_rm740_common.h"
#include "config/element_page_classes.h"
#include "service/dlg_rm740_access.h"
#include "service/dlg_rm740_manual_control.h"
#include "service/dlg_rm740_terminal.h"
#include "ui/messages.h"

namespace {

struct Section {
  uint32_t request;
  const char* title;
  int templateId;
};

constexpr Section kSections[] = {
    {UM_ADD_CONFIG_PAGE, "Конфигурирование", 248},
    {UM_ADD_ACCESS_PAGE, "Доступ и пароли", 239},
    {UM_ADD_ARCHIVE_PAGE, "Архивы и текущие", 240},
    {UM_ADD_FIRSTVALUES_PAGE, "Технологические данные", 314},
    {UM_ADD_MANUALCONTROL_PAGE, "Ручное управление", 319},
    {UM_ADD_TERMINAL_PAGE, "Терминал", 325},
};

// The page class of each section the root page asks for.
struct SectionClass {
  uint32_t request;
  const PageClass* (*pageClass)();
};

constexpr SectionClass kSectionClasses[] = {
    {UM_ADD_CONFIG_PAGE, &CDlgRM740MainConfig::RuntimeClass},
    {UM_ADD_ACCESS_PAGE, &CDlgRM740Access::RuntimeClass},
    {UM_ADD_MANUALCONTROL_PAGE, &CDlgRm740ManualControl::RuntimeClass},
    {UM_ADD_TERMINAL_PAGE, &CDlgRm740Terminal::RuntimeClass},
};

const Section* FindSection(uint32_t request) {
  for (const Section& s : kSections)
    if (s.request == request) return &s;
  return nullptr;
}

}  // namespace

void CRM740TreeRoot::RegisterRootPage(const PageProperty& property, CMainDialog* host) {
  host_ = host;
  if (!host_) return;
  CDlgParentWithMyProperty* page =
      host_->AddPage(property, CDlgRM740Common::RuntimeClass(), kRm740RootTitle, IDD_RM740_COMMON, nullptr);
  rootPage_ = dynamic_cast<CDlgRM740Common*>(page);
}

CDlgParentWithMyProperty* CRM740TreeRoot::RootPage() const { return rootPage_; }

bool CRM740TreeRoot::OnRequest(uint32_t msg, PageProperty* property) {
  switch (msg) {
    case UM_ADD_CONFIG_PAGE: AddMainConfigPage(property); return true;
    case UM_ADD_ACCESS_PAGE: AddAccessPage(property); return true;
    case UM_ADD_ARCHIVE_PAGE: AddArchivePage(property); return true;
    case UM_ADD_FIRSTVALUES_PAGE: AddFirstValuesPage(property); return true;
    case UM_ADD_MANUALCONTROL_PAGE: AddManualControlPage(property); return true;
    case UM_ADD_TERMINAL_PAGE: AddTerminalPage(property); return true;
    default: return false;
  }
}

void CRM740TreeRoot::AddMainConfigPage(PageProperty* property) { AddSectionPage(UM_ADD_CONFIG_PAGE, property); }
void CRM740TreeRoot::AddAccessPage(PageProperty* property) { AddSectionPage(UM_ADD_ACCESS_PAGE, property); }
void CRM740TreeRoot::AddArchivePage(PageProperty* property) { AddSectionPage(UM_ADD_ARCHIVE_PAGE, property); }
void CRM740TreeRoot::AddFirstValuesPage(PageProperty* property) {
  AddSectionPage(UM_ADD_FIRSTVALUES_PAGE, property);
}
void CRM740TreeRoot::AddManualControlPage(PageProperty* property) {
  AddSectionPage(UM_ADD_MANUALCONTROL_PAGE, property);
}
void CRM740TreeRoot::AddTerminalPage(PageProperty* property) { AddSectionPage(UM_ADD_TERMINAL_PAGE, property); }

void CRM740TreeRoot::SetSectionPageClass(uint32_t request, const PageClass* pageClass) {
  if (FindSection(request)) classes_[request] = pageClass;
}

const PageClass* CRM740TreeRoot::SectionPageClass(uint32_t request) const {
  auto it = classes_.find(request);
  return it == classes_.end() ? nullptr : it->second;
}

void CRM740TreeRoot::AddSectionPage(uint32_t request, PageProperty* property) {
  const Section* section = FindSection(request);
  if (!property || !section) return;
  auto* requester = dynamic_cast<CDlgRM740Common*>(property->page);
  if (!requester) return;
  const PageClass* pageClass = SectionPageClass(request);
  if (!pageClass || !host_) {
    property->result = nullptr;
    return;
  }
  property->device = CDlgRM740Common::GetDevice(requester);
  AddPageRequest r;
  r.select = 1;
  r.insertAfter = TVI_LAST;
  r.property = *property;
  r.runtimeClass = pageClass;
  r.title = section->title;
  r.templateId = section->templateId;
  r.parentPage = requester;
  CDlgParentWithMyProperty* page = host_->RequestAddPage(r);
  requester->AppendChildRow(section->title);
  property->result = page;
}

void InstallRm740TreeRoot() {
  RegisterElementPages();
  InstallDeviceListEditor();
  SetTreeRootFactories(
      [](CMainDialog&) {
        auto root = std::make_unique<CRM740TreeRoot>();
        for (const SectionClass& s : kSectionClasses) root->SetSectionPageClass(s.request, s.pageClass());
        return root;
      },
      ModuleTreeRootFactory());
}
