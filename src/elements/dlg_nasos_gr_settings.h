#pragma once
// Tab 0 of the pump group page, "Настройки группы": the group's descriptor and settings,
// edited in the image in place, with the buttons that add a pump and delete the group.
#include <QWidget>
#include <vector>

#include "device/pump_records.h"
#include "elements/element_controls.h"
#include "ui/layout_anchor.h"
#include "ui/my_property.h"
#include "ui/setting_slots.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class CDlgNasosGrProperties_RM740;
class CDeviceOperation;

inline constexpr int IDD_NASOS_GR_SETTINGS = 307;

class CDlgNasosGrSettings : public QWidget, public CMyProperty {
  Q_OBJECT
 public:
  CDlgNasosGrSettings();
  ~CDlgNasosGrSettings() override;

  void SetOwnerPage(CDlgNasosGrProperties_RM740* page) { ownerPage_ = page; }
  // Builds the controls as a child of parent, then binds the tab to its element index.
  bool Create(QWidget* parent);
  void SetGroup(int g);
  void Refresh() override;

  int GroupSlot() const { return g_; }
  int Season() const { return season_; }
  const ui::SettingSlots& Slots() const { return slots_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void BuildControls();
  void ShowSlots();
  void OnLaw();
  void OnAggregateType(int row);
  void OnInverseLogic(int row);
  void OnSlotEdit(int i);
  void OnDelta(int which);
  void OnDelete();
  bool Ready() const { return initialised_ && !filling_ && desc_; }
  // The group's pump slots, within the twelve.
  int FirstPump() const;
  int EndPump() const;

  bool initialised_ = false;
  bool filling_ = false;
  int g_ = 0;
  CDlgNasosGrProperties_RM740* ownerPage_ = nullptr;
  uint8_t* image_ = nullptr;
  CDeviceOperation* device_ = nullptr;
  platform::Window* owner_ = nullptr;
  PumpGroupSettings* settings_ = nullptr;
  PumpGroupDescriptor* desc_ = nullptr;
  std::vector<int> regMap_, addMap_;
  int season_ = 0;
  ui::SettingSlots slots_{};

  QLabel* info_ = nullptr;
  QPushButton *add_ = nullptr, *delete_ = nullptr;
  QLineEdit* name_ = nullptr;
  QComboBox *law_ = nullptr, *emergency_ = nullptr, *always_ = nullptr, *source_ = nullptr, *type_ = nullptr;
  QComboBox *posAtAo_ = nullptr, *initial_ = nullptr, *inverse_ = nullptr, *regParam_ = nullptr, *addParam_ = nullptr;
  QComboBox *number_ = nullptr, *column_ = nullptr, *use_ = nullptr;
  QLineEdit *travel_ = nullptr, *filter_ = nullptr, *resource_ = nullptr;
  QLineEdit* timeouts_[6] = {};
  QCheckBox *offSummer_ = nullptr, *offWinter_ = nullptr, *mainOff_ = nullptr;
  QTabBar* seasons_ = nullptr;
  QLineEdit *deltaLow_ = nullptr, *deltaHigh_ = nullptr;
  QLineEdit* slotEdits_[ui::kSettingSlotCount] = {};
  QLabel* slotLabels_[ui::kSettingSlotCount] = {};
  ui::AnchorLayout anchors_;
};
