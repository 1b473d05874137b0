#pragma once
// The property page of one regulator: a tab bar over four tabs that edit the
// regulator's records in place in the configuration image.
#include <QWidget>
#include <array>
#include <vector>

#include "device/regulator_records.h"
#include "ui/qt/page_base.h"
#include "ui/setting_slots.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class CTabCtrlWithDisableFlags;
class CDlgRegulProperties_RM740;

// What every tab of the regulator page holds: the owning page, the regulator and its
// records.
class CRegulTab : public QWidget, public CMyProperty {
  Q_OBJECT
 public:
  explicit CRegulTab(int templateId);
  ~CRegulTab() override;

  // Binds the tab to regulator r: the element index, the image, operation and owner from
  // the tab's identity, the record pointers; the identity is handed to the page host.
  virtual void SetRegulator(int r);
  int TemplateId() const { return templateId_; }
  bool IsTabInitialised() const { return initialised_; }
  // Creates the controls, binds the tab and fills it.
  virtual void InitTab();

  CDlgRegulProperties_RM740* owningPage = nullptr;
  int regulator = -1;
  uint8_t* image = nullptr;
  CDeviceOperation* device = nullptr;
  platform::Window* ownerWindow = nullptr;
  RegulatorSettingsRecord* settings = nullptr;
  RegulatorConfigRecord* config = nullptr;

 protected:
  bool initialised_ = false;
  bool filling_ = false;

 private:
  int templateId_;
};

// "Общие": the module, inputs and outputs, law, links, times, name and options.
class CDlgRegulGeneral : public CRegulTab {
  Q_OBJECT
 public:
  CDlgRegulGeneral();
  void InitTab() override;
  void Refresh() override;
  void FillControls();
  void UpdateControlStates();
  void OnModuleChanged();
  void OnIoChanged(int index);  // index into the fourteen channel combos
  void OnNameChanged();
  void OnProcedureTypeChanged();
  void OnRatioTableChanged();
  void OnDelete();

  QComboBox* Combo(int id) const;

 private:
  void BuildControls();
  void FillIoCombos(int module, int deviceKind);
  int ModuleDeviceKind(int module) const;

  std::vector<int> paramList_;
  std::vector<int> mainList_;
  QLineEdit* name_ = nullptr;
  std::array<QLineEdit*, 4> times_{};
  QCheckBox* offWinter_ = nullptr;
  QCheckBox* offSummer_ = nullptr;
  QPushButton* delete_ = nullptr;
};

// "Настройки": the law-dependent settings of one season.
class CDlgRegulSettings : public CRegulTab {
  Q_OBJECT
 public:
  CDlgRegulSettings();
  void InitTab() override;
  void Refresh() override;
  void FillControls();
  int Season() const { return season_; }
  const ui::SettingSlots& Slots() const { return slots_; }

 private:
  void OnSlotEdited(int k);
  void OnSeasonChanged(int index);

  std::array<QLineEdit*, ui::kSettingSlotCount> edits_{};
  std::array<QLabel*, ui::kSettingSlotCount> labels_{};
  ui::SettingSlots slots_{};
  int season_ = 0;
  QTabBar* seasons_ = nullptr;
};

// "Доп.настройки": the lower and upper bound.
class CDlgRegulAddSettings : public CRegulTab {
  Q_OBJECT
 public:
  CDlgRegulAddSettings();
  void InitTab() override;
  void Refresh() override;
  void FillControls();

 private:
  void OnBoundEdited(QLineEdit* edit, size_t offset);

  std::array<QLineEdit*, 5> edits_{};
  std::array<QLabel*, 5> labels_{};
  std::array<ui::SettingSlot, 5> slots_{};
  QLineEdit* lower_ = nullptr;
  QLineEdit* upper_ = nullptr;
};

// "Таблица соотношения": the four points of the regulator's ratio table.
class CDlgRegulRatioTable : public CRegulTab {
  Q_OBJECT
 public:
  CDlgRegulRatioTable();
  void SetRegulator(int r) override;
  void InitTab() override;
  void Refresh() override;
  void FillControls();
  RatioTable* CurrentTable() const { return table_; }

 private:
  void OnPointEdited(int k, bool function);

  std::array<QLineEdit*, 4> arguments_{};
  std::array<QLineEdit*, 4> functions_{};
  QLabel* argumentTitle_ = nullptr;
  QLabel* functionTitle_ = nullptr;
  RatioTable* table_ = nullptr;
};

class CDlgRegulProperties_RM740 : public CDlgParentWithMyProperty {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 231;
  enum Tab { kGeneral = 0, kSettings = 1, kAddSettings = 2, kRatioTable = 3, kTabCount = 4 };

  CDlgRegulProperties_RM740();
  ~CDlgRegulProperties_RM740() override;
  static const PageClass* RuntimeClass();

  bool OnInitDialog() override;
  void OnSize(int width, int height) override;
  void Refresh() override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  void SelectTab(int index);
  void SetTabEnabled(int index, bool enabled);
  bool IsTabEnabled(int index) const;
  int TabCount() const { return tabCount_; }
  int CurrentTab() const { return currentTab_; }
  CTabCtrlWithDisableFlags* TabCtrl() const { return tabCtrl_; }
  CRegulTab* TabAt(int index) const;
  CDlgRegulGeneral* General() const { return general_; }
  CDlgRegulSettings* Settings() const { return settings_; }
  CDlgRegulAddSettings* AddSettings() const { return addSettings_; }
  CDlgRegulRatioTable* RatioTableTab() const { return ratioTable_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QWidget* body_ = nullptr;
  CTabCtrlWithDisableFlags* tabCtrl_ = nullptr;
  QStackedWidget* area_ = nullptr;
  int tabCount_ = 0;
  int currentTab_ = 0;
  bool initialised_ = false;
  std::array<CRegulTab*, kTabCount> tabs_{};
  CDlgRegulGeneral* general_ = nullptr;
  CDlgRegulSettings* settings_ = nullptr;
  CDlgRegulAddSettings* addSettings_ = nullptr;
  CDlgRegulRatioTable* ratioTable_ = nullptr;
};
