/*
 * Declares a page that works through raw pointers into the configuration image it is given, so the
 * image must outlive the page. OnInitDialog sets those pointers; until then the handlers return at
 * once.
 */
#pragma once
// The property page of one two-position sensor: edits its record in place in the
// configuration image.
#include <vector>

#include "device/sensdp_records.h"
#include "ui/qt/page_base.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CDlgSensDpProperties_RM740 : public CDlgParentWithMyProperty {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 238;
  CDlgSensDpProperties_RM740();
  static const PageClass* RuntimeClass();

  bool OnInitDialog() override;
  void Refresh() override;
  void UpdateControls();
  void OnNameChanged();
  void OnModuleChanged();
  void OnInputChanged();
  void OnAntiBounceChanged();
  void OnDelete();

  QComboBox* Combo(int id) const;
  QWidget* Control(int id) const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void BuildControls();
  int ModuleDeviceKind(int module) const;

  int sensor_ = -1;
  uint8_t* image_ = nullptr;
  CDeviceOperation* device_ = nullptr;
  platform::Window* ownerWindow_ = nullptr;
  // Points into image_; null when the sensor number is out of range.
  SensDpRecord* record_ = nullptr;
  bool initialised_ = false;
  // Slot numbers behind the regulator combo: entry k belongs to row k + 1.
  std::vector<int> regulators_;
  // The same for the pump group combo.
  std::vector<int> groups_;
  QLineEdit* name_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QLineEdit* antiBounce_ = nullptr;
  QCheckBox* offWinter_ = nullptr;
  QCheckBox* offSummer_ = nullptr;
};
