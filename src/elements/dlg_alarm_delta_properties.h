/*
 * Declares two pages with the same life cycle: the host fills pageProperty, calls OnInitDialog
 * once, and from then on Refresh or showing the page reads the record again.
 */
#pragma once
// The alarm page (name, the module and output it switches, use) and the delta page (name,
// units, the two analog parameters it compares). Both edit their record in place.
#include <string>
#include <vector>

#include "ui/qt/page_base.h"

class QComboBox;
class QLineEdit;

inline constexpr int IDD_ALARM_PROPERTIES = 305;
inline constexpr int IDD_DELTA_PROPERTIES = 306;

class CDlgAlarmProperties_RM740 : public CDlgParentWithMyProperty {
  Q_OBJECT
 public:
  CDlgAlarmProperties_RM740();
  static const PageClass* RuntimeClass();

  bool OnInitDialog() override;
  void Refresh() override;
  void FillControls();
  void OnDelete();
  // -1 until OnInitDialog has accepted the slot.
  int Slot() const { return slot_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Build();
  void OnNameEdited();
  void OnModule();
  void OnOutput();
  QComboBox* Combo(int id) const;

  int slot_ = -1;
  // Borrowed from pageProperty like the device and the owner window; the page deletes none of
  // them.
  ConfigImage* image_ = nullptr;
  CDeviceOperation* device_ = nullptr;
  platform::Window* owner_ = nullptr;
  bool initialised_ = false;
  // Backs the text pointer in the rename message, so it must stay unchanged while that message is
  // handled.
  std::string renameText_;
};

class CDlgDeltaProperties_RM740 : public CDlgParentWithMyProperty {
  Q_OBJECT
 public:
  CDlgDeltaProperties_RM740();
  static const PageClass* RuntimeClass();

  bool OnInitDialog() override;
  void Refresh() override;
  void FillControls();
  void OnDelete();
  int Slot() const { return slot_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Build();
  void OnNameEdited();
  void OnUnitsEdited();

  int slot_ = -1;
  ConfigImage* image_ = nullptr;
  CDeviceOperation* device_ = nullptr;
  platform::Window* owner_ = nullptr;
  bool initialised_ = false;
  // Delivered by the same Fill as the rows of the two parameter combos and handed to OnParam with
  // the chosen row.
  std::vector<int> params_;
  std::string renameText_;
};
