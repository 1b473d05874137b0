#pragma once
// What the analog parameter sub-pages (temperature, pressure, flow) write into the
// configuration image and what their controls show, without a window system. A sub-page
// holds one model; its handlers call the model and then apply the view it returns.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/helpers.h"

namespace platform {
class Window;
}

namespace anpage {

enum class SubKind { Temperature, Pressure, Flow };

// The sub-page of a parameter kind; false for a free slot.
bool SubKindOf(uint32_t paramKind, SubKind* out);

// An edit as a fill leaves it: text (nothing: the text stays as it was) and state.
struct EditView {
  std::optional<std::string> text;
  bool enabled = false;
  bool visible = true;
};

// A combo as a fill leaves it. rows is set when the fill loads the rows.
struct ComboView {
  std::optional<std::vector<std::string>> rows;
  int row = -1;
  bool enabled = true;
};

struct View {
  // Common part.
  bool offInWinter = false, offInSummer = false;
  ComboView number;
  std::string name, units;
  // Setpoint block: the four limits, delta, the two confirmation times, the filter time.
  EditView warningLow, warningHigh, alarmLow, alarmHigh, delta, tLow, tHigh, filterTime;
  // Measurement.
  ComboView module, channel, range, sensorType;
  EditView scaleLow, scaleHigh;    // Tmin/Tmax, Pmin/Pmax
  EditView pressurePp;             // pressure
  EditView pulseWeight, gost, gLow, gHigh, kt;  // flow
};

// The three times are tenths of a second; the minus sign gives the signed pattern.
std::string FormatTenths(uint16_t pattern);

// The method rows of a sub-page: their texts and the method value of each row.
struct MethodRow {
  std::string text;
  uint32_t method;
};
std::vector<MethodRow> MethodRows(SubKind sub, uint32_t paramKind);

class AnalogParamModel {
 public:
  AnalogParamModel(uint8_t* img, int slot);

  SubKind Sub() const { return sub_; }
  int Slot() const { return slot_; }
  uint32_t ParamKind() const;
  int CurrentModule() const { return currentModule_; }

  // Loading the lists: repairs the channel links, selects the stored method (none: the
  // method becomes 0) and sets the current module. Returns the method row (-1 none).
  int Load();
  int StoredMethodRow() const { return methodRow_; }
  // Rows of the module combo (measuring modules the module field can name).
  const ComboRows& ModuleRows() const { return moduleRows_; }

  // Fills the controls; makes the repairs that the controls cannot show.
  View Fill();

  // The ordinal combo's rows "1".."N" and the row of the stored ordinal (-1 none).
  std::vector<std::string> OrdinalRows() const;
  int OrdinalRow() const;
  int ReactionRow() const;  // -1 for a value without a row
  int UseRow() const;

  // Handlers. Each returns whether the controls must be filled again.
  bool OnMethod(const std::string& text);
  bool OnModule(const std::string& text);
  // rangeRow/sensorRow: the current selection of those combos (-1 none). An input that
  // another parameter measures on is refused with its message: false, nothing changes
  // but link 2, and the channel combo shows no row.
  bool OnChannel(const std::string& text, int rangeRow, int sensorRow, platform::Window* parent);
  void OnRange(int row);
  void OnSensorType(int row);
  void OnOrdinal(const std::string& text);  // empty text: no selection
  void OnNumber(int row);
  void OnReaction(int row);
  void OnUse(int row);
  void OnOffInSummer(bool on);
  void OnOffInWinter(bool on);
  void SetName(const std::string& utf8);
  void SetUnits(const std::string& utf8);
  void SetLimit(int which, float v);  // 0 warning low, 1 warning high, 2 alarm low, 3 alarm high
  void SetDelta(float v);
  void SetTimePattern(int which, uint16_t pattern);  // 0 tн, 1 tв, 2 filter time
  void SetScale(bool high, float v);
  void SetPressurePp(float v);
  void SetPulseWeight(float v);
  void SetFlowValue(int which, float v);  // 0 Gост, 1 Gн, 2 Gв, 3 Kt
  // "Умолчания" of the flow page: the values its edits then show.
  void SetFlowDefaults();
  // The sub-page is hidden while the method combo shows no method.
  void OnHiddenWithoutMethod();

  // Whether the parameter's link 1 names an entry of the sensor tables (48) or of the
  // pulse table (16).
  bool SensorInput(int* index) const;
  bool PulseInput(int* index) const;

 private:
  // The record is packed: its words are read and written by value.
  uint32_t Measure() const;
  void SetMeasure(uint32_t v);
  uint32_t Get(unsigned lo, unsigned width) const;
  void SetField(unsigned lo, unsigned width, uint32_t v);
  uint32_t Method() const;
  uint32_t ModuleKind() const;
  uint32_t Link1() const;
  uint32_t Link2() const;
  void SetLinks(uint32_t link1, uint32_t link2);
  // Releases the input of link 1 as the method or the sub-page uses it.
  void ReleaseCurrentInput();
  void ReleaseFrequencyInput();
  void ReleaseByMethod(uint32_t method);
  int ChannelFilter() const;
  void FillCommon(View& v);
  void FillSetpoints(View& v, bool enabled, bool clear);
  void FillFlow(View& v);
  void FillPressure(View& v);
  void FillTemperature(View& v);
  // Module and channel display: 0 module not found (the links are cleared), 1 found
  // without an input of a measuring module, 2 found with one.
  int ShowModuleAndChannelState(View& v);

  uint8_t* img_;
  int slot_;
  SubKind sub_ = SubKind::Temperature;
  int currentModule_ = 255;
  int methodRow_ = -1;
  ComboRows moduleRows_;
  ComboRows channelRows_;
};

}  // namespace anpage
