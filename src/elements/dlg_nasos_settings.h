#pragma once
// One pump tab of the pump group page: the pump's record and the two valves that serve it
// (its own, none, or the valve of another pump of the group), edited in the image in place.
#include <QWidget>
#include <array>
#include <vector>

#include "device/pump_records.h"
#include "elements/element_controls.h"
#include "ui/layout_anchor.h"
#include "ui/my_property.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CDlgNasosGrProperties_RM740;
class CDeviceOperation;

inline constexpr int IDD_NASOS_SETTINGS = 309;

class CDlgNasosSettings : public QWidget, public CMyProperty {
  Q_OBJECT
 public:
  explicit CDlgNasosSettings(CDlgNasosGrProperties_RM740* ownerPage = nullptr);
  ~CDlgNasosSettings() override;

  // Builds the controls as a child of parent and binds the tab to the pump of its
  // PageProperty (element index = pump slot, sub-kind = group slot).
  bool Create(QWidget* parent);
  void SetPump(int g, int p);
  void Refresh() override;

  int PumpSlot() const { return p_; }
  int GroupSlot() const { return g_; }
  // The resolved valve records (null when none).
  const ImConfigRecord* ValveBefore() const { return valves_[0].rec; }
  const ImConfigRecord* ValveAfter() const { return valves_[1].rec; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  // The controls and state of the valve before (0) or after (1) the pump.
  struct Valve {
    QComboBox *link = nullptr, *module = nullptr, *type = nullptr, *inputType = nullptr, *mode = nullptr;
    QComboBox *openOut = nullptr, *closeOut = nullptr, *startOut = nullptr;
    QComboBox *openIn = nullptr, *closeIn = nullptr, *runIn = nullptr, *remoteIn = nullptr;
    QComboBox *use = nullptr, *manual = nullptr;
    QLineEdit *travel = nullptr, *squeeze = nullptr;
    QCheckBox *offWinter = nullptr, *offSummer = nullptr;
    elements::ModuleChannels<ImConfigRecord> io;
    BitField linkField{};
    size_t useBits = 0;
    ImConfigRecord* rec = nullptr;
    ImSettingsRecord* set = nullptr;
    std::array<int, kPumpSlots> rowOfSlot{};  // row of "Задв.насоса %d" per pump slot, -1 none
  };

  void BuildControls();
  void BuildValve(int v, const int ids[18], int x);
  void ResolveValves();
  void FillValve(int v);
  void OnValveLink(int v);
  void OnValveType(int v);
  void OnPumpModule();
  bool Ready() const { return initialised_ && !filling_ && pump_; }
  bool InGroup(int slot) const;

  bool initialised_ = false;
  bool filling_ = false;
  int p_ = 0, g_ = 0;
  CDlgNasosGrProperties_RM740* ownerPage_ = nullptr;
  uint8_t* image_ = nullptr;
  CDeviceOperation* device_ = nullptr;
  platform::Window* owner_ = nullptr;
  PumpRecord* pump_ = nullptr;
  PumpGroupDescriptor* desc_ = nullptr;
  std::vector<int> dpMap_, ddpMap_;

  QLabel* info_ = nullptr;
  QPushButton* delete_ = nullptr;
  QComboBox *module_ = nullptr, *role_ = nullptr, *dp_ = nullptr, *ddp_ = nullptr, *use_ = nullptr;
  QComboBox *mode_ = nullptr, *inputType_ = nullptr, *manual_ = nullptr;
  QComboBox *runIn_ = nullptr, *remoteIn_ = nullptr, *alarmIn_ = nullptr, *stopIn_ = nullptr;
  QComboBox *onOffOut_ = nullptr, *moreOut_ = nullptr, *lessOut_ = nullptr, *resetOut_ = nullptr;
  QCheckBox *offWinter_ = nullptr, *offSummer_ = nullptr;
  elements::ModuleChannels<PumpRecord> io_;
  Valve valves_[2];
  ui::AnchorLayout anchors_;
};
