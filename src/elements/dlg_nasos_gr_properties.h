#pragma once
// The property page of one pump group: a tab control with "Настройки группы" and one tab
// per pump. It adds pumps to its group, removes them, and is bound again to its group
// slot whenever packing moves the groups.
#include <QRect>
#include <array>
#include <memory>

#include "elements/dlg_nasos_gr_settings.h"
#include "elements/dlg_nasos_settings.h"
#include "ui/qt/page_base.h"
#include "ui/qt/tab_ctrl_with_disable.h"

class CDeviceOperation;
class CSettingsDialog;

inline constexpr int IDD_NASOS_GR_PROPERTIES = 308;
inline constexpr int IDC_NASOS_GR_TABS = 1003;

class CDlgNasosGrProperties_RM740 : public CDlgParentWithMyProperty {
  Q_OBJECT
 public:
  static constexpr int kMaxTabs = 13;

  CDlgNasosGrProperties_RM740();
  ~CDlgNasosGrProperties_RM740() override;
  static const PageClass* RuntimeClass();

  bool OnInitDialog() override;
  void LayoutControls(int record) override;
  void Refresh() override { RefreshAll(); }
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  void SetGroupIndex(int g);
  void RebuildPumpTabs();
  void RefreshAll();
  // "Добавить насос": 1 when a pump was added.
  int OnAddPump();
  // "Удалить насос" of pump slot `slot` of group `group`: 1 when something was done.
  int DeletePump(int group, int slot);
  void ShowTab(int i);

  int GroupSlot() const { return group_; }
  int TabCount() const { return tabCount_; }
  int CurrentTab() const { return current_; }
  CTabCtrlWithDisableFlags* Tabs() const { return tabs_; }
  CDlgNasosGrSettings* SettingsTab() { return &settings_; }
  CDlgNasosSettings* PumpTab(int k) const { return k >= 0 && k < kPumpSlots ? pumps_[size_t(k)].get() : nullptr; }
  QRect DisplayRect() const { return display_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void ComputeDisplayRect();
  CSettingsDialog* Host() const;

  QRect display_;
  int tabCount_ = 0;
  int current_ = 0;
  int group_ = -1;
  std::array<QWidget*, kMaxTabs> children_{};
  std::array<CMyProperty*, kMaxTabs> mixins_{};
  bool initialised_ = false;
  CDlgNasosGrSettings settings_;
  std::array<std::unique_ptr<CDlgNasosSettings>, kPumpSlots> pumps_;
  ConfigImage* image_ = nullptr;
  CDeviceOperation* device_ = nullptr;
  platform::Window* owner_ = nullptr;
  CTabCtrlWithDisableFlags* tabs_ = nullptr;
  bool selecting_ = false;
};

// Binds every open pump group page to its group again after the groups were packed: the
// k-th group page under the pump group list page gets group slot k.
void RenumberPumpGroupPages(CSettingsDialog* host);
