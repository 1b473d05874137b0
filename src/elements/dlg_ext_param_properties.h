#pragma once
// The analog parameter page: a tab control that holds one sub-page chosen by the
// parameter's kind (temperature, pressure or differential pressure, flow). The sub-pages
// share their frame (name, units, ordinal number, number, reaction, use, season switches,
// setpoints, confirmation and filter times, "Удалить") and differ in the measurement.
#include <QWidget>
#include <memory>
#include <string>

#include "ui/analog_param_model.h"
#include "ui/layout_anchor.h"
#include "ui/my_property.h"
#include "ui/qt/page_base.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

inline constexpr int IDD_EXT_PARAM_PROPERTIES = 225;
inline constexpr int IDD_PROPERTIES_G = 228;
inline constexpr int IDD_PROPERTIES_P = 229;
inline constexpr int IDD_PROPERTIES_T = 230;
inline constexpr int IDC_PARAM_TABS = 1003;

class CDlgExtParamPropertiesRm740;

// The frame of the three sub-pages; a plain child widget of the page.
class CAnalogParamSubPage : public QWidget, public CMyProperty {
  Q_OBJECT
 public:
  CAnalogParamSubPage(anpage::SubKind sub, int templateId);
  ~CAnalogParamSubPage() override;

  // Before creation: the page that holds it and a copy of its identity.
  void SetOwnerPage(CDlgExtParamPropertiesRm740* owner, const PageProperty& property);
  // The owning page is being destroyed: hiding the sub-page stores nothing.
  void Detach() {
    initialised_ = false;
    owner_ = nullptr;
  }
  // Builds the controls and loads the lists; false without a device operation.
  bool OnInitDialog();
  void Refresh() override;  // RefreshOrdinalNumbers
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  void LoadAnalogParamLists();
  void RefreshOrdinalNumbers();
  void FillAnalogParamControls();
  void OnDeleteAnalogParam();

  anpage::SubKind Sub() const { return sub_; }
  int TemplateId() const { return templateId_; }
  bool IsInitialised() const { return initialised_; }
  anpage::AnalogParamModel* Model() const { return model_.get(); }
  QWidget* Control(int id) const;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void BuildCommon();
  void BuildMeasurement();
  void Connect();
  void ApplyView(const anpage::View& v);
  void OnNameEdited();
  void OnUnitsEdited();
  void OnFlowDefaults();
  QLineEdit* Edit(int id) const;
  QComboBox* Combo(int id) const;
  int NumberComboId() const { return sub_ == anpage::SubKind::Temperature ? 1029 : 1028; }

  anpage::SubKind sub_;
  int templateId_;
  CDlgExtParamPropertiesRm740* owner_ = nullptr;
  int slot_ = -1;
  bool initialised_ = false;
  bool built_ = false;
  ConfigImage* image_ = nullptr;
  CDeviceOperation* device_ = nullptr;
  std::unique_ptr<anpage::AnalogParamModel> model_;
  std::string renameText_;
  ui::AnchorLayout layout_;
  bool layoutRecorded_ = false;
};

class CDlgPropertiesTRm740 : public CAnalogParamSubPage {
  Q_OBJECT
 public:
  CDlgPropertiesTRm740() : CAnalogParamSubPage(anpage::SubKind::Temperature, IDD_PROPERTIES_T) {}
};

class CDlgPropertiesPRm740 : public CAnalogParamSubPage {
  Q_OBJECT
 public:
  CDlgPropertiesPRm740() : CAnalogParamSubPage(anpage::SubKind::Pressure, IDD_PROPERTIES_P) {}
};

class CDlgPropertiesGRm740 : public CAnalogParamSubPage {
  Q_OBJECT
 public:
  CDlgPropertiesGRm740() : CAnalogParamSubPage(anpage::SubKind::Flow, IDD_PROPERTIES_G) {}
};

class CDlgExtParamPropertiesRm740 : public CDlgParentWithMyProperty {
  Q_OBJECT
 public:
  CDlgExtParamPropertiesRm740();
  ~CDlgExtParamPropertiesRm740() override;
  static const PageClass* RuntimeClass();

  bool OnInitDialog() override;
  void OnSize(int width, int height) override;
  void Refresh() override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  void SelectTab(int i);

  QTabWidget* Tabs() const { return tabs_; }
  int TabCount() const { return tabCount_; }
  // The sub-page of the slot's kind; null for a free slot.
  CAnalogParamSubPage* SubPage() const { return subPage_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  CDlgPropertiesGRm740 flow_;
  CDlgPropertiesTRm740 temperature_;
  CDlgPropertiesPRm740 pressure_;
  int tabCount_ = 0;
  int currentTab_ = 0;
  CAnalogParamSubPage* subPage_ = nullptr;
  bool initialised_ = false;
  QTabWidget* tabs_ = nullptr;
};
