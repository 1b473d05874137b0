/*
 * Keeps one page per pump group in step with the configuration image: tab 0 edits the group, and
 * the tabs after it each edit one of its pumps. SetGroupIndex binds the page to a group slot and
 * RebuildPumpTabs recreates the pump tabs from the descriptor, so the image decides which tabs
 * exist. children_, mixins_, childPages and pumps_ describe the same tabs and have to change
 * together. Adding or deleting a pump changes the image first; then RenumberPumpGroupPages binds
 * the group pages again, since packing can move a group to another slot.
 */
#include "elements/dlg_nasos_gr_properties.h"

#include <QPointer>
#include <QShowEvent>
#include <cstring>

#include "device/element_common.h"
#include "common/messages.h"
#include "ui/qt/settings_dialog.h"

using namespace elements;

namespace {

// The class a page was created from in the host, or "".
std::string ClassNameOf(const CSettingsDialog* host, const CMyProperty* child) {
  // A child that is only a CMyProperty, such as the settings tab of a group page, fails this cast
  // and gets "", as does a null child.
  const auto* page = dynamic_cast<const CDlgParentWithMyProperty*>(child);
  if (!host || !page) return {};
  const ui::PageEntry* entry = host->Pages().FindEntry(page);
  // A null className must not reach std::string, whose construction from a null pointer is
  // undefined.
  return entry && entry->runtimeClass && entry->runtimeClass->className ? entry->runtimeClass->className : "";
}

// Accepts a null parent, so lookups can be chained and a missing level simply yields null at the
// end. Pages without a known class compare as "" and match no real class name.
CDlgParentWithMyProperty* FirstChildOfClass(const CSettingsDialog* host, const CMyProperty* parent,
                                            const char* className) {
  if (!parent) return nullptr;
  for (CMyProperty* c : parent->childPages)
    if (ClassNameOf(host, c) == className) return dynamic_cast<CDlgParentWithMyProperty*>(c);
  return nullptr;
}

}  // namespace

// Descends from the root page to the group list by class name, then hands out slots in the order
// of the list's childPages. That order therefore has to match the order of the packed groups in
// the image.
void RenumberPumpGroupPages(CSettingsDialog* host) {
  if (!host) return;
  // The controller's root page, its configuration container, its pump group list.
  CDlgParentWithMyProperty* root = nullptr;
  for (size_t i = 0; i < host->Pages().Size() && !root; ++i) {
    const ui::PageEntry* e = host->Pages().At(i);
    if (e->page && e->runtimeClass && e->runtimeClass->className &&
        std::strcmp(e->runtimeClass->className, "CDlgRM740Common") == 0)
      root = e->page;
  }
  CDlgParentWithMyProperty* container = FirstChildOfClass(host, root, "CDlgRM740MainConfig");
  CDlgParentWithMyProperty* list = FirstChildOfClass(host, container, "CDlgRM740ConfigNasosGroups");
  if (!list) return;
  // SetGroupIndex changes no child list, but a copy keeps the walk safe.
  const std::vector<CMyProperty*> pages = list->childPages;
  int k = 0;
  // k advances only for group pages: with children group, other page, group, the two group pages
  // get slots 0 and 1.
  for (CMyProperty* c : pages)
    if (auto* page = dynamic_cast<CDlgNasosGrProperties_RM740*>(c)) page->SetGroupIndex(k++);
}

CDlgNasosGrProperties_RM740::CDlgNasosGrProperties_RM740()
    : CDlgParentWithMyProperty(IDD_NASOS_GR_PROPERTIES, QSize(920, 580)) {}

CDlgNasosGrProperties_RM740::~CDlgNasosGrProperties_RM740() {
  // The unique_ptrs own the pump tabs. A deleted QWidget leaves its parent's child list, so Qt
  // does not delete it a second time.
  for (auto& p : pumps_) p.reset();
}

const PageClass* CDlgNasosGrProperties_RM740::RuntimeClass() {
  return PageClassOf<CDlgNasosGrProperties_RM740>("CDlgNasosGrProperties_RM740");
}

// Null when the page has no owner or the owner is not a settings dialog; callers have to cope with
// that.
CSettingsDialog* CDlgNasosGrProperties_RM740::Host() const {
  return dynamic_cast<CSettingsDialog*>(pageProperty.owner);
}

// Order matters here: tab 0 and display_ must exist before SetGroupIndex, because that call
// rebuilds the pump tabs behind tab 0 and shows a child inside display_.
bool CDlgNasosGrProperties_RM740::OnInitDialog() {
  tabs_ = new CTabCtrlWithDisableFlags(this);
  tabs_->setObjectName(QString::number(IDC_NASOS_GR_TABS));
  tabs_->setGeometry(4, 4, 912, 572);
  tabs_->setExpanding(false);
  tabs_->setDrawBase(true);
  tabs_->enabled.fill(1);
  CDlgParentWithMyProperty::OnInitDialog();
  pageProperty.page = this;
  // Set before SetGroupIndex below, as RebuildPumpTabs creates no pump tabs while this is false.
  initialised_ = true;
  settings_.SetOwnerPage(this);
  // The binding is copied before Create, which reads image and index from it to bind the tab. The
  // page pointer is cleared because it names this page, not the tab.
  settings_.pageProperty = pageProperty;
  settings_.pageProperty.page = nullptr;
  settings_.Create(this);
  settings_.hide();
  selecting_ = true;
  tabs_->addTab(Utf("Настройки группы"));
  selecting_ = false;
  children_[0] = &settings_;
  mixins_[0] = &settings_;
  tabCount_ = 1;
  childPages.assign({&settings_});
  // selecting_ separates a user's click from index changes made by the code, which would otherwise
  // enter ShowTab again or reach it in the middle of a rebuild.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int i) {
    if (!selecting_) ShowTab(i);
  });
  InstallCtrlTabSwitch(this, tabs_);
  Anchors().Add(IDC_NASOS_GR_TABS, {ui::START_KEEP, ANCHOR_WINDOW_EDGE}, {ui::START_KEEP, ANCHOR_WINDOW_EDGE});
  ComputeDisplayRect();
  SetGroupIndex(pageProperty.index);
  CDlgParentWithMyProperty::LayoutControls(1);
  // This pass goes through the override, which also recomputes display_, so the ShowTab below
  // places tab 0 in the final area.
  LayoutControls(0);
  ShowTab(0);
  return true;
}

// Binds the page to slot g and passes the same binding to the host, the settings tab and, through
// RebuildPumpTabs, the pump tabs. Before initialisation only the binding is stored.
void CDlgNasosGrProperties_RM740::SetGroupIndex(int g) {
  image_ = pageProperty.image;
  device_ = pageProperty.device;
  owner_ = pageProperty.owner;
  group_ = g;
  pageProperty.index = uint8_t(g);
  if (CSettingsDialog* host = Host()) {
    PageProperty p = pageProperty;
    p.page = this;
    host->SetPageProperty(this, p);
  }
  // Copied field by field, so that the tab's own page pointer stays null.
  settings_.pageProperty.image = pageProperty.image;
  settings_.pageProperty.device = pageProperty.device;
  settings_.pageProperty.owner = pageProperty.owner;
  settings_.SetGroup(g);
  RebuildPumpTabs();
}

// Discards the pump tabs and creates them anew, then returns to tab 0. With no image or a group
// slot out of range, only tab 0 is left. The settings tab is bound first so that it shows the
// current pump count.
void CDlgNasosGrProperties_RM740::RebuildPumpTabs() {
  settings_.SetGroup(group_);
  if (!initialised_) return;
  // Held during the whole rebuild: removing the current tab makes QTabBar select another and
  // signal it while children_ is only partly filled.
  selecting_ = true;
  tabCount_ = 1;
  while (tabs_->count() > 1) tabs_->removeTab(tabs_->count() - 1);
  // The raw pointers are cleared before pumps_ destroys the widgets they point to.
  for (int i = 1; i < kMaxTabs; ++i) {
    children_[size_t(i)] = nullptr;
    mixins_[size_t(i)] = nullptr;
  }
  for (auto& p : pumps_) p.reset();
  childPages.assign({&settings_});
  uint8_t* img = reinterpret_cast<uint8_t*>(image_);
  if (img && group_ >= 0 && group_ < kPumpGroupSlots) {
    const PumpGroupDescriptor& d = *PumpGroupAt(img, group_);
    const int first = int(GetField(d, pgroup::FirstPump));
    // With first 10 and count 4, k = 0 and 1 give slots 10 and 11, and k = 2 would give 12, so two
    // tabs appear.
    const int count = int(GetField(d, pgroup::PumpCount));
    // Whatever first slot and count the image holds, the tabs stay within the twelve pumps.
    for (int k = 0; k < count && first + k < kPumpSlots && tabCount_ < kMaxTabs; ++k) {
      auto tab = std::make_unique<CDlgNasosSettings>(this);
      tab->pageProperty = pageProperty;
      // index is the pump's slot in the whole image, while the tab title counts within the group:
      // with first = 3, k = 0 gives index 3 and title number 1.
      tab->pageProperty.index = uint8_t(first + k);
      tab->pageProperty.subKind = uint8_t(group_);
      tab->pageProperty.page = nullptr;
      tab->Create(this);
      tab->hide();
      tabs_->addTab(Utf(element::Format("Насос %d", {element::Decimal(k + 1)})));
      children_[size_t(tabCount_)] = tab.get();
      mixins_[size_t(tabCount_)] = tab.get();
      childPages.push_back(tab.get());
      // The move comes last because it empties tab. Pump k sits at pumps_[k] but at children_[k +
      // 1], behind the settings tab.
      pumps_[size_t(k)] = std::move(tab);
      ++tabCount_;
    }
  }
  selecting_ = false;
  current_ = 0;
  ShowTab(0);
}

void CDlgNasosGrProperties_RM740::RefreshAll() {
  if (!initialised_) return;
  for (CMyProperty* m : mixins_)
    if (m) m->Refresh();
}

// Serves both clicks and calls from code; an index without a child is ignored.
void CDlgNasosGrProperties_RM740::ShowTab(int i) {
  if (i < 0 || i >= tabCount_ || !children_[size_t(i)]) return;
  selecting_ = true;
  tabs_->setCurrentIndex(i);
  selecting_ = false;
  current_ = i;
  QWidget* child = children_[size_t(i)];
  child->setGeometry(display_);
  child->show();
  child->raise();
  // Refreshed on each showing, since another tab may have written to the same image: the settings
  // tab, for one, stores the law in the pump records.
  mixins_[size_t(i)]->Refresh();
  for (int k = 0; k < kMaxTabs; ++k)
    if (k != i && children_[size_t(k)]) children_[size_t(k)]->hide();
}

void CDlgNasosGrProperties_RM740::ComputeDisplayRect() {
  const QRect t = tabs_->geometry();
  // QRect's right and bottom are inclusive: a tab control at (4, 4) sized 912 by 572 ends at (915,
  // 575), which gives an area from (5, 27) to (913, 573).
  display_ = QRect(QPoint(t.left() + 1, t.top() + 23), QPoint(t.right() - 2, t.bottom() - 2));
}

void CDlgNasosGrProperties_RM740::LayoutControls(int record) {
  CDlgParentWithMyProperty::LayoutControls(record);
  if (record || !initialised_ || !tabs_) return;
  // The page scrolls: the tab control keeps at least its full size.
  QRect t = tabs_->geometry();
  const QRect full = FullRect();
  const int w = ClientWidth() > 0 ? ClientWidth() : width();
  const int h = ClientHeight() > 0 ? ClientHeight() : height();
  // Gives back what the window lacks: with a full width of 920 and a client width of 700, the tab
  // control grows by 220.
  if (w < full.width()) t.setWidth(t.width() + full.width() - w);
  if (h < full.height()) t.setHeight(t.height() + full.height() - h);
  tabs_->setGeometry(t);
  ComputeDisplayRect();
  // isHidden is false for the current tab even while the page itself is not on screen, so that tab
  // is still placed. Hidden tabs get their geometry in ShowTab.
  for (QWidget* c : children_)
    if (c && !c->isHidden()) c->setGeometry(display_);
}

void CDlgNasosGrProperties_RM740::showEvent(QShowEvent* e) {
  CDlgParentWithMyProperty::showEvent(e);
  if (initialised_) ShowTab(current_);
}

intptr_t CDlgNasosGrProperties_RM740::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // group_ still holds the slot last bound, so a different index means the group has moved. When
  // they are equal nothing is rebuilt and the selected tab stays.
  if (msg == UM_REFRESH_PAGE) {
    // The list page gives the page its new slot after the groups were packed.
    if (initialised_ && pageProperty.index != group_) SetGroupIndex(pageProperty.index);
    return 0;
  }
  return CDlgParentWithMyProperty::OnMessage(msg, wParam, lParam);
}

int CDlgNasosGrProperties_RM740::OnAddPump() {
  uint8_t* img = reinterpret_cast<uint8_t*>(image_);
  if (!initialised_ || !img) return 0;
  if (CountFreePumps(img) == 0) {
    element::ShowInfo(this, "Нет свободных насосов!");
    return 0;
  }
  if (!AddNasos(img, group_, this)) return 0;
  // Packing may have moved the groups.
  RenumberPumpGroupPages(Host());
  // Needed even after renumbering, which returns early when there is no host or no group list
  // page.
  RebuildPumpTabs();
  return 1;
}

// Removes one pump when the group has at least two; otherwise it asks for the whole group to be
// deleted. Returns 0 if the user declines or the state changed during the question.
int CDlgNasosGrProperties_RM740::DeletePump(int group, int slot) {
  uint8_t* img = reinterpret_cast<uint8_t*>(image_);
  if (!initialised_ || !img || group != group_ || slot < 0 || slot >= kPumpSlots) return 0;
  if (group < 0 || group >= kPumpGroupSlots || GetField(*PumpRecordAt(img, slot), pump::OwnerGroup) != uint32_t(group))
    return 0;
  PumpGroupDescriptor& d = *PumpGroupAt(img, group);
  const uint32_t count = GetField(d, pgroup::PumpCount);
  QPointer<CDlgNasosGrProperties_RM740> self(this);
  CSettingsDialog* host = Host();
  // After the question's nested loop: this page, its group and the pump are still there.
  auto stillThere = [&] {
    // self is tested first, because the remaining conditions use this page and its members.
    return self && PageStillShown(QPointer<QWidget>(this), host) && group_ == group && GetField(d, pgroup::PumpCount) == count &&
           GetField(*PumpRecordAt(img, slot), pump::OwnerGroup) == uint32_t(group);
  };
  if (count >= 2) {
    if (!AskDeletion(this, "Удалить насос?") || !stillThere()) return 0;
    // Clearing and counting come before packing: slot and d are fixed places in the image, and
    // after packing they may hold another pump or group.
    ClearPump(PumpRecordAt(img, slot));
    ClearPumpValves(PumpValveBefore(img, slot), PumpValveBeforeSettings(img, slot));
    ClearPumpValves(PumpValveAfter(img, slot), PumpValveAfterSettings(img, slot));
    SetField(d, pgroup::PumpCount, count - 1);
    PackPumpGroups(img);
    RenumberPumpGroupPages(host);
    RebuildPumpTabs();
    return 1;
  }
  if (!AskDeletion(this, "Удалить насос? Удаление насоса повлечет за собой удаление насосной группы!") ||
      !stillThere())
    return 0;
  // No member is touched after this message, as its handling may remove the page.
  SendDelete(pageProperty, this, UM_DELETE_NASOS_GROUP);
  return 1;
}
