/*
 * Declares a page whose controls work directly on records inside a configuration image.
 * OnInitDialog must run first, as it creates the controls and finds the records. FillControls,
 * also reached through Refresh and on show, loads the controls, and the private handlers store
 * what the user changes.
 */
#pragma once
// The property page of one stand-alone actuator (valve, fan, ГТК/ТКЖ): its record and
// settings record, edited in the configuration image in place.
#include <array>
#include <vector>

#include "device/actuator_records.h"
#include "elements/element_controls.h"
#include "ui/qt/page_base.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabBar;
class CDeviceOperation;

inline constexpr int IDD_IM_PROPERTIES = 227;

class CDlgImProperties_RM740 : public CDlgParentWithMyProperty {
  Q_OBJECT
 public:
  CDlgImProperties_RM740();
  ~CDlgImProperties_RM740() override;
  static const PageClass* RuntimeClass();

  bool OnInitDialog() override;
  void Refresh() override { FillControls(); }
  void FillControls();

  int Slot() const { return slot_; }
  ActuatorKind Kind() const { return kind_; }
  int Season() const { return season_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void BuildControls();
  // False when the page went away while its message was shown.
  bool FillLaw();
  void EnableForLaw(uint32_t law);
  void OnName();
  void OnLaw();
  void OnModule();
  void OnChannel(QComboBox* combo);
  void OnDelete();
  void OnSeason(int index);
  void OnFloat(QLineEdit* edit, int which);
  // Gate for the handlers: false before setup, during a fill and when no record was found.
  bool Ready() const { return initialised_ && !filling_ && rec_; }

  int slot_ = -1;
  // Taken from pageProperty and not freed by this class; rec_ and set_ are looked up from it.
  uint8_t* image_ = nullptr;
  CDeviceOperation* device_ = nullptr;
  platform::Window* owner_ = nullptr;
  ImConfigRecord* rec_ = nullptr;
  ImSettingsRecord* set_ = nullptr;
  ActuatorKind kind_ = ActuatorKind::Valve;
  // Indexed by law number; nonzero means the law may be chosen.
  std::array<uint8_t, 16> allowedLaws_{};
  // Filled along with the position and regulated parameter combos, and valid only for their
  // current rows.
  std::vector<int> positionMap_, paramMap_;
  bool initialised_ = false;
  // Index into the settings' season array: 0 winter, 1 summer.
  int season_ = 0;
  // Set while code changes the controls, so that their signals store nothing.
  bool filling_ = false;

  QLineEdit* name_ = nullptr;
  QComboBox *law_ = nullptr, *number_ = nullptr, *ordinal_ = nullptr, *use_ = nullptr, *module_ = nullptr;
  QComboBox *position_ = nullptr, *startOnPower_ = nullptr, *regParam_ = nullptr, *manual_ = nullptr;
  QComboBox *mode_ = nullptr, *inputType_ = nullptr, *startSignal_ = nullptr, *firstPosition_ = nullptr;
  QComboBox* positionAtAo_ = nullptr;
  QComboBox *openIn_ = nullptr, *closeIn_ = nullptr, *dpIn_ = nullptr, *alarmIn_ = nullptr, *runIn_ = nullptr;
  QComboBox *manualIn_ = nullptr, *stopIn_ = nullptr;
  QComboBox *openOut_ = nullptr, *closeOut_ = nullptr, *startOut_ = nullptr, *resetOut_ = nullptr;
  QLineEdit *travel_ = nullptr, *squeeze_ = nullptr, *setpoint_ = nullptr, *zone_ = nullptr;
  QCheckBox *offWinter_ = nullptr, *offSummer_ = nullptr;
  QTabBar* seasons_ = nullptr;
  QPushButton* delete_ = nullptr;
  elements::ModuleChannels<ImConfigRecord> io_;
};
