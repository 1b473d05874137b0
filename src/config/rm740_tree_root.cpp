/*
 * Answers the requests that the controller's pages send through PageProperty: it opens section
 * pages under the root page and deletes elements from the configuration image. OnRequest picks a
 * method by message id. Section requests meet in AddSectionPage, which joins a title and template
 * from kSections with a page class from classes_; deletions pass CanDelete and end in
 * FinishDeletion. RegisterRootPage has to run first, since without host_ neither path opens or
 * deletes anything.
 */
#include "config/rm740_tree_root.h"

#include "app/main_dialog.h"
#include "config/dlg_device_list.h"
#include "config/dlg_main_config.h"
#include "config/dlg_rm740_common.h"
#include "config/element_page_classes.h"
#include "service/dlg_rm740_access.h"
#include "service/dlg_rm740_archive.h"
#include "service/dlg_rm740_first_values.h"
#include "service/dlg_rm740_manual_control.h"
#include "service/dlg_rm740_terminal.h"
#include "config/list_model.h"
#include "config/list_pages.h"
#include "device/element_links.h"
#include "device/regulator_records.h"
#include "platform/message_box.h"
#include "reports/qt/install_reports.h"
#include "common/messages.h"

#include <QPointer>

namespace {

// The title is used twice, for the new page and for the row added to the requesting page, so both
// show the same text.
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

// Stores the functions, not their results, so each class is fetched when a root is built. An id
// listed here also needs an entry in kSections, or SetSectionPageClass drops it.
constexpr SectionClass kSectionClasses[] = {
    {UM_ADD_CONFIG_PAGE, &CDlgRM740MainConfig::RuntimeClass},
    {UM_ADD_ACCESS_PAGE, &CDlgRM740Access::RuntimeClass},
    {UM_ADD_ARCHIVE_PAGE, &CDlgRM740Archive::RuntimeClass},
    {UM_ADD_FIRSTVALUES_PAGE, &CDlgRM740FirstValues::RuntimeClass},
    {UM_ADD_MANUALCONTROL_PAGE, &CDlgRm740ManualControl::RuntimeClass},
    {UM_ADD_TERMINAL_PAGE, &CDlgRm740Terminal::RuntimeClass},
};

// Returns null for an id outside the table; both SetSectionPageClass and AddSectionPage rely on
// that to turn down unknown requests.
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
  // The cast yields null when AddPage returns null or a page of another type, so RootPage can be
  // null even after registration.
  rootPage_ = dynamic_cast<CDlgRM740Common*>(page);
}

CDlgParentWithMyProperty* CRM740TreeRoot::RootPage() const { return rootPage_; }

// True means that the message id is known, not that the work was done: a deletion turned down by
// CanDelete still returns true.
bool CRM740TreeRoot::OnRequest(uint32_t msg, PageProperty* property) {
  switch (msg) {
    case UM_ADD_CONFIG_PAGE: AddMainConfigPage(property); return true;
    case UM_ADD_ACCESS_PAGE: AddAccessPage(property); return true;
    case UM_ADD_ARCHIVE_PAGE: AddArchivePage(property); return true;
    case UM_ADD_FIRSTVALUES_PAGE: AddFirstValuesPage(property); return true;
    case UM_ADD_MANUALCONTROL_PAGE: AddManualControlPage(property); return true;
    case UM_ADD_TERMINAL_PAGE: AddTerminalPage(property); return true;
    case UM_DELETE_ANALOG_PARAM: DeleteAnalogParam(property); return true;
    case UM_DELETE_REGULATOR: DeleteRegulator(property); return true;
    case UM_DELETE_IM: DeleteIm(property); return true;
    case UM_DELETE_SENSDP: DeleteSensDp(property); return true;
    case UM_DELETE_ALARM: DeleteAlarm(property); return true;
    case UM_DELETE_DELTA: DeleteDelta(property); return true;
    case UM_DELETE_NASOS_GROUP: DeleteNasosGroup(property); return true;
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

// A second call for the same id replaces the class; an id without a section entry is ignored.
void CRM740TreeRoot::SetSectionPageClass(uint32_t request, const PageClass* pageClass) {
  if (FindSection(request)) classes_[request] = pageClass;
}

const PageClass* CRM740TreeRoot::SectionPageClass(uint32_t request) const {
  // A lookup with find keeps this const method from adding an empty entry, as operator[] would.
  auto it = classes_.find(request);
  return it == classes_.end() ? nullptr : it->second;
}

void CRM740TreeRoot::AddSectionPage(uint32_t request, PageProperty* property) {
  const Section* section = FindSection(request);
  if (!property || !section) return;
  auto* requester = dynamic_cast<CDlgRM740Common*>(property->page);
  // The returns up to here leave property->result as it was; from here on it is written on every
  // path.
  if (!requester) return;
  const PageClass* pageClass = SectionPageClass(request);
  if (!pageClass || !host_) {
    property->result = nullptr;
    return;
  }
  // Must come before the copy into r.property below, or the new page would start with the device
  // the request came in with.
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

// ---- deletions ----

namespace {

// Keeps subKind for actuators only. A regulator request that carries subKind 2 still gives
// {Regulator, 0}, so a leftover value cannot affect other kinds.
listmodel::ListKind KindOf(const PageProperty& p, int kind) {
  const auto k = static_cast<ElementKind>(kind);
  return listmodel::ListKind{k, k == ElementKind::Actuator ? int(p.subKind) : 0};
}

}  // namespace

// Tests everything that FinishDeletion later dereferences without a check of its own. A negative
// slotCount means that the count is taken from the image; zero or more is used as given.
bool CRM740TreeRoot::CanDelete(const PageProperty* property, int kind, int slotCount) const {
  if (!property || !host_ || !property->page || !property->image) return false;
  if (!dynamic_cast<CRm740Operation*>(property->device)) return false;
  if (host_->FindTreeItem(property->page) == TVI_ROOT) return false;  // no longer hosted
  if (host_->WorkerAlive()) return false;  // the operation works on this image
  const listmodel::ListKind lk = KindOf(*property, kind);
  // Tested before SlotCount is asked, so that only actuator kinds 0 to 2 reach the list model.
  if (lk.kind == ElementKind::Actuator && (lk.actuatorKind < 0 || lk.actuatorKind > 2)) return false;
  const int count = slotCount >= 0 ? slotCount : listmodel::SlotCount(Bytes(*property->image), lk);
  return property->index < count;
}

// Call only after CanDelete has returned true for the same property and kind. The steps depend on
// their order: the parent list is found while the page is still in the tree, and the image changes
// before anything is refreshed.
void CRM740TreeRoot::FinishDeletion(PageProperty* property, int kind) {
  const listmodel::ListKind lk = KindOf(*property, kind);
  // Whatever the later steps need is copied out here; property is not read again once RemovePage
  // has run, as it may belong to the removed page.
  CDlgParentWithMyProperty* page = property->page;
  uint8_t* img = Bytes(*property->image);
  auto* device = dynamic_cast<CRm740Operation*>(property->device);
  const int slot = property->index;
  auto* list = dynamic_cast<CDlgRM740ConfigList*>(host_->GetParentPage(page));
  // A parent that lists another kind is treated as no list, so its rows and page numbers stay
  // untouched.
  if (list && list->Kind() == lk.kind) list->RemoveElementRow(page);
  else list = nullptr;
  host_->RemovePage(page);
  listmodel::DeleteElement(img, lk, slot);
  // Pump groups are not applied to the device here; their list renumbers its remaining pages
  // instead.
  if (lk.kind == ElementKind::PumpGroup) {
    if (list) list->RenumberElementPages();
  } else {
    device->ApplyImage(img, true);
  }
  // Asked for only now, because removing the page may have changed which page is current, and the
  // refill has to see the changed image.
  if (CDlgParentWithMyProperty* current = host_->CurrentPage()) current->Refresh();
}

// The one deletion here that asks the user first. The question names the regulator that uses the
// parameter, if there is one, and the request is checked again after the answer.
void CRM740TreeRoot::DeleteAnalogParam(PageProperty* property) {
  const int kind = int(ElementKind::AnalogParam);
  if (!CanDelete(property, kind, kAnalogParamSlots)) return;
  const uint8_t* img = Bytes(*property->image);
  const int a = property->index;
  // A QPointer turns null when the page is destroyed during the question. The test after the box
  // looks at it first, so property is not read for a page that is gone.
  QPointer<CDlgParentWithMyProperty> page(property->page);
  const ConfigImage* image = property->image;
  const int r = FirstRegulatorUsingParam(img, a);
  bool go;
  // Zero is a valid regulator index, so only a negative result means that no regulator uses the
  // parameter.
  if (r >= 0) {
    const std::string text = "Данный аналоговый параметр используется в регуляторе " + GetRegulatorName(img, r, true) +
                             ". Продолжить удаление?";
    go = platform::MessageBox(host_, text, "Подтверждение удаления", platform::Icon::Question,
                              platform::Buttons::YesNo) == platform::Answer::Yes;
  } else {
    go = platform::MessageBox(host_, "Удалить параметр?", "Подтверждение удаления", platform::Icon::Question,
                              platform::Buttons::OkCancel) == platform::Answer::Ok;
  }
  if (!go) return;
  // The box's event loop may have removed the page or started an operation.
  if (!page || page.data() != property->page || property->image != image || property->index != a ||
      !CanDelete(property, kind, kAnalogParamSlots))
    return;
  FinishDeletion(property, kind);
}

// Passing -1 lets CanDelete take the slot count from the image. The deletion goes ahead without a
// question.
void CRM740TreeRoot::DeleteRegulator(PageProperty* property) {
  if (CanDelete(property, int(ElementKind::Regulator), -1)) FinishDeletion(property, int(ElementKind::Regulator));
}
// The actuator kind comes from property->subKind, through KindOf.
void CRM740TreeRoot::DeleteIm(PageProperty* property) {
  if (CanDelete(property, int(ElementKind::Actuator), -1)) FinishDeletion(property, int(ElementKind::Actuator));
}
void CRM740TreeRoot::DeleteSensDp(PageProperty* property) {
  if (CanDelete(property, int(ElementKind::SensDp), -1)) FinishDeletion(property, int(ElementKind::SensDp));
}
void CRM740TreeRoot::DeleteAlarm(PageProperty* property) {
  if (CanDelete(property, int(ElementKind::Alarm), -1)) FinishDeletion(property, int(ElementKind::Alarm));
}
void CRM740TreeRoot::DeleteDelta(PageProperty* property) {
  if (CanDelete(property, int(ElementKind::Delta), -1)) FinishDeletion(property, int(ElementKind::Delta));
}

void CRM740TreeRoot::DeleteNasosGroup(PageProperty* property) {
  // Has to come first, because the parent test below dereferences both property and host_.
  if (!CanDelete(property, int(ElementKind::PumpGroup), -1)) return;
  // Only from a page of the pump group list.
  if (!dynamic_cast<CDlgRM740ConfigNasosGroups*>(host_->GetParentPage(property->page))) return;
  FinishDeletion(property, int(ElementKind::PumpGroup));
}

// Registers the element pages, the device list editor and the reports, then the factory for new
// roots. SetTreeRootFactories takes both factories, so the current module factory is handed back
// to it unchanged.
void InstallRm740TreeRoot() {
  RegisterElementPages();
  InstallDeviceListEditor();
  InstallReports();
  SetTreeRootFactories(
      [](CMainDialog&) {
        auto root = std::make_unique<CRM740TreeRoot>();
        // The classes are set before the root is handed over, since a section request without a
        // class gives a null result.
        for (const SectionClass& s : kSectionClasses) root->SetSectionPageClass(s.request, s.pageClass());
        return root;
      },
      ModuleTreeRootFactory());
}
