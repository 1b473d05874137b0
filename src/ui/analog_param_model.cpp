/*
 * Edits one analog parameter of the configuration image on behalf of a page, without touching
 * widgets. The parameter's kind selects one of three sub-pages, which steers both filling and
 * handlers. Load runs first to validate the links and find the current module; Fill then builds
 * the view, and the handlers write changes back. For a measuring module the first link is a
 * channel index, for other devices the two links are module and input. Channel settings lie
 * outside the parameter record, so a channel must be released while the link still names it.
 */
#include "ui/analog_param_model.h"

#include "device/analog_param_records.h"
#include "device/config_image.h"
#include "device/image_text.h"
#include "device/measuring_channels.h"
#include "ui/numeric_filters.h"
#include "ui/scaled_value.h"

namespace anpage {

namespace {

constexpr uint32_t kNone = kAnalogChannelNone;

// Filter of FormatChannelName by sub-page: current and resistance, current only, frequency.
constexpr int kFilterTemperature = 0;
constexpr int kFilterPressure = 1;
constexpr int kFilterFlow = 4;

// Fill sets the text and enables the field, Clear empties and disables it, Disable only disables
// it and leaves the text alone.
enum class Block { Fill, Clear, Disable };

}  // namespace

// Pressure and differential pressure share a sub-page. When the kind has none, *out stays
// untouched, so the constructor, which ignores the result, keeps the initial sub_.
bool SubKindOf(uint32_t paramKind, SubKind* out) {
  switch (paramKind) {
    case kParamTemperature: *out = SubKind::Temperature; return true;
    case kParamPressure:
    case kParamDiffPressure: *out = SubKind::Pressure; return true;
    case kParamFlow: *out = SubKind::Flow; return true;
    default: return false;
  }
}

std::string FormatTenths(uint16_t pattern) {
  return ui::FormatScaled(ui::ScaledFromPattern16(pattern, ui::kTenthsS16), ui::kTenthsS16);
}

// Load finds the stored method by comparing these texts with the one from MeasureMethodText, so
// the two must match exactly; otherwise the method is reset. Differential pressure has its own row
// because its kind uses another text.
std::vector<MethodRow> MethodRows(SubKind sub, uint32_t paramKind) {
  switch (sub) {
    case SubKind::Temperature: return {{"Измеряется", 2}};
    case SubKind::Pressure:
      if (paramKind == kParamDiffPressure) return {{"Разность давлений", 4}};
      return {{"Измеряется", 2}};
    case SubKind::Flow: return {{"Имп. датчик", 2}};
  }
  return {};
}

AnalogParamModel::AnalogParamModel(uint8_t* img, int slot) : img_(img), slot_(slot) {
  SubKindOf(ParamKind(), &sub_);
}

uint32_t AnalogParamModel::ParamKind() const { return AnalogParamKindOf(img_, slot_); }

uint32_t AnalogParamModel::Measure() const { return AnalogParamAt(img_, slot_).measure; }

void AnalogParamModel::SetMeasure(uint32_t v) { AnalogParamAt(img_, slot_).measure = v; }

uint32_t AnalogParamModel::Get(unsigned lo, unsigned width) const {
  return GetAnField(AnalogParamAt(img_, slot_).measure, anflags::Field{lo, width});
}

// Reads the whole measure word, replaces one field and writes it back, so the neighbouring fields
// survive.
void AnalogParamModel::SetField(unsigned lo, unsigned width, uint32_t v) {
  SetMeasure(WithAnField(Measure(), anflags::Field{lo, width}, v));
}

uint32_t AnalogParamModel::Method() const { return Get(anmeasure::Method.lo, anmeasure::Method.width); }
uint32_t AnalogParamModel::ModuleKind() const { return Get(anmeasure::ModuleKind.lo, anmeasure::ModuleKind.width); }
uint32_t AnalogParamModel::Link1() const { return Get(anmeasure::Link1.lo, anmeasure::Link1.width); }
uint32_t AnalogParamModel::Link2() const { return Get(anmeasure::Link2.lo, anmeasure::Link2.width); }

void AnalogParamModel::SetLinks(uint32_t link1, uint32_t link2) {
  SetField(anmeasure::Link1.lo, anmeasure::Link1.width, link1);
  SetField(anmeasure::Link2.lo, anmeasure::Link2.width, link2);
}

// Answers only for a measuring module, since with other devices Link1 holds a module number that
// could pass for a channel index. Pass null when only the yes or no matters.
bool AnalogParamModel::SensorInput(int* index) const {
  if (ModuleKind() != kDeviceMeasuringModule) return false;
  const uint32_t l = Link1();
  if (l >= static_cast<uint32_t>(kMeasuringChannels)) return false;
  if (index) *index = static_cast<int>(l);
  return true;
}

// Like SensorInput, but limited by the number of frequency channels: the index here goes into
// pulseChannels and not into channelSensor.
bool AnalogParamModel::PulseInput(int* index) const {
  if (ModuleKind() != kDeviceMeasuringModule) return false;
  const uint32_t l = Link1();
  if (l >= static_cast<uint32_t>(kFrequencyChannels)) return false;
  if (index) *index = static_cast<int>(l);
  return true;
}

// Marks the linked channel as free and leaves the link for the caller to replace. A link outside
// the channel range has nothing to free, so the links are cleared instead.
void AnalogParamModel::ReleaseCurrentInput() {
  const uint32_t l = Link1();
  if (l < static_cast<uint32_t>(kMeasuringChannels)) Image(img_).config.channelSensor[l] = kChannelSensorFree;
  else SetLinks(kNone, kNone);
}

// The frequency counterpart of ReleaseCurrentInput: a pulse channel is released by setting its
// method to 0.
void AnalogParamModel::ReleaseFrequencyInput() {
  const uint32_t l = Link1();
  if (l < static_cast<uint32_t>(kFrequencyChannels)) Image(img_).config.pulseChannels[l].method = 0;
  else SetLinks(kNone, kNone);
}

// The method is an argument because OnMethod has already stored the new one when it releases the
// input of the old one. On the flow sub-page method 1 sits on a current input, 2 and 3 on a
// frequency input; methods not listed release nothing.
void AnalogParamModel::ReleaseByMethod(uint32_t method) {
  switch (sub_) {
    case SubKind::Flow:
      if (method == 1) ReleaseCurrentInput();
      else if (method == 2 || method == 3) ReleaseFrequencyInput();
      break;
    case SubKind::Pressure:
      if (method == 2 || method == 3 || method == 4) ReleaseCurrentInput();
      break;
    case SubKind::Temperature:
      if (method == 2) ReleaseCurrentInput();
      break;
  }
}

int AnalogParamModel::ChannelFilter() const {
  switch (sub_) {
    case SubKind::Temperature: return kFilterTemperature;
    case SubKind::Pressure: return kFilterPressure;
    case SubKind::Flow: return kFilterFlow;
  }
  return kFilterPressure;
}

// ---- loading ----

int AnalogParamModel::Load() {
  // ShowModuleAndChannelState looks up the module's text in these rows, so Load has to run before
  // Fill.
  moduleRows_ = FillModuleFieldCombo(img_, 0);
  const std::string name = GetAnalogParamName(img_, slot_, true);
  std::string ignored;
  // Validation works on a local copy, which is then written back with its corrections. The text
  // gathered in ignored is not shown.
  uint32_t measure = Measure();
  if (sub_ == SubKind::Flow) ValidateParamChannels(img_, measure, ignored, name);
  else ValidateMeasurementChannel(img_, measure, sub_ == SubKind::Pressure ? 1 : 0, ignored, name);
  SetMeasure(measure);

  // The stored method's text among the sub-page's rows.
  const uint32_t kind = ParamKind();
  // An empty text must not match a row, hence the test on stored in the loop.
  const std::string stored(MeasureMethodText(kind, Method()));
  methodRow_ = -1;
  const std::vector<anpage::MethodRow> rows = MethodRows(sub_, kind);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!stored.empty() && rows[i].text == stored) methodRow_ = static_cast<int>(i);
  }
  // A method missing from the rows is replaced by 0, so the image agrees with the empty selection.
  if (methodRow_ < 0) SetField(anmeasure::Method.lo, anmeasure::Method.width, 0);

  const uint32_t moduleKind = ModuleKind();
  const uint32_t link1 = Link1();
  // 255 stands for no module. Other devices store the module number itself in Link1, while for a
  // measuring module it is derived from the channel index.
  if (moduleKind == 0) {
    currentModule_ = 255;
  } else if (moduleKind != kDeviceMeasuringModule) {
    currentModule_ = static_cast<int>(link1);
  } else if (sub_ == SubKind::Flow) {
    if (link1 == kNone) currentModule_ = 255;
    else if (Method() == 2) currentModule_ = FreqChannelModule(static_cast<int>(link1));
  } else {
    currentModule_ = ChannelModule(static_cast<int>(link1));
  }
  return methodRow_;
}

// ---- filling ----

std::vector<std::string> AnalogParamModel::OrdinalRows() const {
  std::vector<std::string> rows;
  const int n = CountUsedAnalogParams(img_);
  for (int i = 1; i <= n; ++i) rows.push_back(std::to_string(i));
  return rows;
}

// The stored ordinal counts from 0 and the row texts from 1. With five used parameters a stored 4
// selects the row "5", and a stored 5 gives -1.
int AnalogParamModel::OrdinalRow() const {
  const uint32_t ordinal = GetAnField(AnalogParamAt(img_, slot_).flags, anflags::Ordinal);
  return static_cast<int>(ordinal) < CountUsedAnalogParams(img_) ? static_cast<int>(ordinal) : -1;
}

// Only 0 and 1 have rows. Any other value, such as the 3 that OnReaction stores for no selection,
// shows as nothing chosen.
int AnalogParamModel::ReactionRow() const {
  const uint32_t r = GetAnField(AnalogParamAt(img_, slot_).flags, anflags::AlarmReaction);
  return r < 2 ? static_cast<int>(r) : -1;
}

int AnalogParamModel::UseRow() const { return IsSlotMarkedUnused(img_, UseKind::AnalogParam, slot_) ? 1 : 0; }

void AnalogParamModel::FillCommon(View& v) {
  AnalogParamRecord& rec = AnalogParamAt(img_, slot_);
  v.offInWinter = GetAnField(rec.flags, anflags::OffInWinter) != 0;
  v.offInSummer = GetAnField(rec.flags, anflags::OffInSummer) != 0;
  const uint32_t designation = GetAnField(rec.flags, anflags::Designation);
  // Only some designations carry a number. For the others the list is emptied and the stored
  // number is overwritten with the none code, so a leftover from an earlier designation does not
  // stay in the image.
  if (AnParamDesignationHasNumber(designation)) {
    v.number.rows = std::vector<std::string>{"1", "2", "3", "4"};
    const uint32_t number = GetAnField(rec.flags, anflags::Number);
    // The number is stored from 0, so 0 to 3 select "1" to "4". A larger value has no row and is
    // rewritten as not chosen.
    if (number >= 4) {
      v.number.row = -1;
      rec.flags = WithAnField(rec.flags, anflags::Number, kAnParamNumberNotChosen);
    } else {
      v.number.row = static_cast<int>(number);
    }
    v.number.enabled = true;
  } else {
    v.number.rows = std::vector<std::string>{};
    v.number.row = -1;
    v.number.enabled = false;
    rec.flags = WithAnField(rec.flags, anflags::Number, kAnParamNumberNone);
  }
  v.name = imagetext::ReadName(rec.name, sizeof rec.name);
  v.units = imagetext::ReadName(rec.units, sizeof rec.units);
}

namespace {

// The text counts only in Fill mode; callers with another mode can pass an empty one.
void SetBlock(EditView& e, Block mode, const std::string& text) {
  e.enabled = mode == Block::Fill;
  if (mode == Block::Fill) e.text = text;
  else if (mode == Block::Clear) e.text = std::string();
}

}  // namespace

// enabled takes precedence: clear matters only when the fields are being disabled. The limits and
// confirm times come from the limits record, delta and the filter time from the parameter record.
void AnalogParamModel::FillSetpoints(View& v, bool enabled, bool clear) {
  const Block mode = enabled ? Block::Fill : clear ? Block::Clear : Block::Disable;
  const AnalogParamRecord& rec = AnalogParamAt(img_, slot_);
  const AnalogParamAlarmLimits& lim = AnalogParamLimitsAt(img_, slot_);
  SetBlock(v.warningLow, mode, ui::FormatFixed(lim.warningLow, 3));
  SetBlock(v.warningHigh, mode, ui::FormatFixed(lim.warningHigh, 3));
  SetBlock(v.alarmLow, mode, ui::FormatFixed(lim.alarmLow, 3));
  SetBlock(v.alarmHigh, mode, ui::FormatFixed(lim.alarmHigh, 3));
  SetBlock(v.delta, mode, ui::FormatFixed(rec.delta, 3));
  SetBlock(v.tLow, mode, FormatTenths(lim.lowConfirmTime));
  SetBlock(v.tHigh, mode, FormatTenths(lim.highConfirmTime));
  SetBlock(v.filterTime, mode, FormatTenths(rec.filterTime));
}

namespace {

std::vector<std::string> Texts(const ComboRows& rows) {
  std::vector<std::string> t;
  for (const ComboRow& r : rows) t.push_back(r.text);
  return t;
}

}  // namespace

// Returns 0 when the module is not in the list, 1 when the module is shown without a usable
// measuring channel, which includes every other device kind, and 2 when a measuring module's
// channel is shown. Only after 2 may the caller read channel settings. A link that cannot be shown
// is cleared in the image on the way.
int AnalogParamModel::ShowModuleAndChannelState(View& v) {
  const uint32_t moduleKind = ModuleKind();
  // This value stands when a measuring module has no valid channel yet. It keeps a module just
  // picked in OnModule on display while its link is still empty.
  int moduleNo = currentModule_;
  int input = -1;
  bool hasInput = false;
  if (moduleKind == kDeviceMeasuringModule) {
    int index = 0;
    if (sub_ == SubKind::Flow ? PulseInput(&index) : SensorInput(&index)) {
      hasInput = true;
      moduleNo = sub_ == SubKind::Flow ? FreqChannelModule(index) : ChannelModule(index);
      input = sub_ == SubKind::Flow ? FreqChannelNumber(index) : ChannelInModule(index);
    }
  } else {
    moduleNo = static_cast<int>(Link1());
    input = static_cast<int>(Link2());
    hasInput = true;
  }
  // A kind beyond the prefix table falls back to entry 0, which avoids reading past its end.
  const size_t kindRow = moduleKind < ModuleKindPrefixes.size() ? moduleKind : 0;
  const std::string text =
      imagetext::Format("%s№%d", std::string(ModuleKindPrefixes[kindRow]).c_str(), moduleNo);
  const int row = moduleKind == 0 ? -1 : FindComboString(moduleRows_, text);
  v.channel.rows = std::vector<std::string>{};
  v.channel.row = -1;
  channelRows_.clear();
  if (row < 0) {
    // The release comes before SetLinks because it finds the channel through Link1. The fixed 2
    // makes ReleaseByMethod free the current input on both the pressure and the temperature
    // sub-page.
    if (moduleKind == kDeviceMeasuringModule && hasInput) ReleaseByMethod(sub_ == SubKind::Flow ? Method() : 2);
    currentModule_ = 255;
    SetLinks(kNone, kNone);
    v.module.row = -1;
    return 0;
  }
  v.module.row = row;
  // Module numbers count from 1 here, while the combo and name functions are given them from 0.
  channelRows_ = FillChannelCombo(img_, moduleNo - 1, ChannelFilter(), static_cast<int>(moduleKind));
  v.channel.rows = Texts(channelRows_);
  if (!hasInput) return 1;
  const std::string channelText = FormatChannelName(img_, moduleNo - 1, input, nullptr, -1, static_cast<int>(moduleKind));
  const int channelRow = channelText.empty() ? -1 : FindComboString(channelRows_, channelText);
  // The list holds only channels passing the sub-page's filter. A measuring channel missing from
  // it is released and unlinked, while the module stays selected.
  if (channelRow < 0) {
    if (moduleKind == kDeviceMeasuringModule) ReleaseByMethod(sub_ == SubKind::Flow ? Method() : 2);
    SetLinks(kNone, kNone);
    return 1;
  }
  v.channel.row = channelRow;
  return moduleKind == kDeviceMeasuringModule ? 2 : 1;
}


void AnalogParamModel::FillFlow(View& v) {
  const AnalogParamRecord& rec = AnalogParamAt(img_, slot_);
  // kt stays hidden on this sub-page, even though its text is filled in further down.
  v.kt.visible = false;
  v.range.rows.reset();
  v.range.enabled = false;
  v.range.row = -1;
  v.scaleLow.enabled = v.scaleHigh.enabled = false;
  v.pulseWeight.enabled = false;
  v.module.enabled = v.channel.enabled = false;
  v.pressurePp.visible = false;
  v.sensorType.enabled = false;
  // Without method 2 everything is disabled and the stored links are left as they are.
  if (Method() != 2) {
    for (EditView* e : {&v.gost, &v.gLow, &v.gHigh, &v.kt}) e->enabled = false;
    FillSetpoints(v, false, false);
    v.module.row = -1;
    v.channel.rows = std::vector<std::string>{};
    return;
  }
  v.gost = {ui::FormatFixed(rec.value32, 3), true, true};
  v.gLow = {ui::FormatFixed(rec.gLow, 3), true, true};
  v.gHigh = {ui::FormatFixed(rec.gHigh, 3), true, true};
  v.kt = {ui::FormatFixed(rec.kt, 3), true, false};
  FillSetpoints(v, true, false);
  v.module.enabled = v.channel.enabled = true;
  // With no module the setpoints stay filled and editable here, whereas the pressure and
  // temperature sub-pages clear them.
  if (currentModule_ == 255) {
    v.module.row = -1;
    v.channel.rows = std::vector<std::string>{};
    return;
  }
  // The pulse weight belongs to the frequency channel and not to the parameter, so there is a
  // value to show only once a channel is linked.
  if (ShowModuleAndChannelState(v) == 2) {
    int index = 0;
    if (PulseInput(&index)) v.pulseWeight = {ui::FormatFixed(Image(img_).config.pulseChannels[index].pulseWeight, 3), true, true};
  }
}

void AnalogParamModel::FillPressure(View& v) {
  const AnalogParamAlarmLimits& lim = AnalogParamLimitsAt(img_, slot_);
  v.pressurePp.text = ui::FormatFixed(lim.pressurePp, 3);
  v.sensorType.enabled = false;
  for (EditView* e : {&v.pulseWeight, &v.gost, &v.gLow, &v.gHigh, &v.kt}) e->visible = false;
  const uint32_t method = Method();
  // clear also empties the texts, and clearCombos also drops the range and module selection along
  // with the channel list.
  auto disableAll = [&](bool clear, bool clearCombos) {
    v.range.enabled = false;
    const Block mode = clear ? Block::Clear : Block::Disable;
    SetBlock(v.scaleLow, mode, {});
    SetBlock(v.scaleHigh, mode, {});
    SetBlock(v.pressurePp, mode, {});
    FillSetpoints(v, false, clear);
    if (clearCombos) {
      v.range.row = -1;
      v.module.row = -1;
      v.channel.rows = std::vector<std::string>{};
    }
  };
  if (method != 2 && method != 3 && method != 4) {
    v.module.enabled = v.channel.enabled = false;
    disableAll(false, true);
    return;
  }
  v.module.enabled = v.channel.enabled = true;
  // The module and channel combos stay enabled so that a module can be picked; the remaining
  // fields are emptied until then.
  if (currentModule_ == 255) {
    disableAll(true, true);
    return;
  }
  const int state = ShowModuleAndChannelState(v);
  int index = 0;
  // SensorInput is asked after the call above, since that call may have cleared the links.
  if (state == 2 && SensorInput(&index)) {
    const uint8_t sensor = Image(img_).config.channelSensor[index];
    const CurrentScale& scale = Image(img_).config.currentScale[index];
    // The range list has three rows, for types 0 to 2; a higher type leaves it without a
    // selection.
    v.range.row = SensorType(sensor) < 3 ? SensorType(sensor) : -1;
    v.range.enabled = true;
    v.scaleLow = {ui::FormatFixed(scale.low, 3), true, true};
    v.scaleHigh = {ui::FormatFixed(scale.high, 3), true, true};
    v.pressurePp.enabled = true;
    FillSetpoints(v, true, false);
    return;
  }
  // The module is known but its channel is not, so the module row just set has to survive; only
  // the range selection is dropped.
  disableAll(false, false);
  v.range.row = -1;
}

void AnalogParamModel::FillTemperature(View& v) {
  for (EditView* e : {&v.pulseWeight, &v.gost, &v.gLow, &v.gHigh, &v.kt, &v.pressurePp}) e->visible = false;
  auto sensorsOff = [&](bool clear) {
    v.range.enabled = v.sensorType.enabled = false;
    v.range.row = v.sensorType.row = -1;
    const Block mode = clear ? Block::Clear : Block::Disable;
    SetBlock(v.scaleLow, mode, {});
    SetBlock(v.scaleHigh, mode, {});
  };
  if (Method() != 2) {
    v.module.enabled = v.channel.enabled = false;
    v.module.row = -1;
    v.channel.rows = std::vector<std::string>{};
    sensorsOff(false);
    FillSetpoints(v, false, false);
    return;
  }
  v.module.enabled = v.channel.enabled = true;
  if (currentModule_ == 255) {
    v.module.row = -1;
    v.channel.rows = std::vector<std::string>{};
    sensorsOff(true);
    FillSetpoints(v, false, true);
    return;
  }
  const int state = ShowModuleAndChannelState(v);
  // The setpoints open as soon as the module is found, even without a channel; the pressure
  // sub-page waits for the channel.
  FillSetpoints(v, state != 0, false);
  int index = 0;
  if (state != 2 || !SensorInput(&index)) {
    sensorsOff(false);
    return;
  }
  const uint8_t sensor = Image(img_).config.channelSensor[index];
  // A resistance sensor is described by a type out of ten and has no scale; a current sensor has a
  // range out of three and a scale. One of the two combos is enabled and the other loses its
  // selection.
  if (SensorIsResistance(sensor)) {
    v.sensorType.row = SensorType(sensor) < 10 ? SensorType(sensor) : -1;
    v.sensorType.enabled = true;
    v.range.row = -1;
    v.range.enabled = false;
    v.scaleLow.enabled = v.scaleHigh.enabled = false;
  } else {
    const CurrentScale& scale = Image(img_).config.currentScale[index];
    v.range.row = SensorType(sensor) < 3 ? SensorType(sensor) : -1;
    v.range.enabled = true;
    v.scaleLow = {ui::FormatFixed(scale.low, 3), true, true};
    v.scaleHigh = {ui::FormatFixed(scale.high, 3), true, true};
    v.sensorType.row = -1;
    v.sensorType.enabled = false;
  }
}

// Starts from a fresh View each time, but is more than a read: the steps below can rewrite the
// number field, clear links and release channels in the image.
View AnalogParamModel::Fill() {
  View v;
  FillCommon(v);
  switch (sub_) {
    case SubKind::Flow: FillFlow(v); break;
    case SubKind::Pressure: FillPressure(v); break;
    case SubKind::Temperature: FillTemperature(v); break;
  }
  return v;
}

// ---- handlers ----

bool AnalogParamModel::OnMethod(const std::string& text) {
  const uint32_t kind = ParamKind();
  uint32_t method = kMeasureMethodNone;
  if (kind < MeasureMethodFirstRow.size()) {
    // The method names of all kinds share one table, and each kind owns a slice of it. The method
    // number is the position within the slice: with a first row of 6, a match at entry 8 gives
    // method 2. Unknown text leaves kMeasureMethodNone.
    const int first = MeasureMethodFirstRow[kind];
    for (int i = 0; i < MeasureMethodCount[kind]; ++i) {
      if (MeasureMethodNames[static_cast<size_t>(first + i)] == text) {
        method = static_cast<uint32_t>(i);
        break;
      }
    }
  }
  const uint32_t old = Method();
  SetField(anmeasure::Method.lo, anmeasure::Method.width, method);
  // Picking the same method again keeps the module and channel. After a real change the old
  // channel is released first, using the old method, and only then are the links cleared.
  if (method != old) {
    if (ModuleKind() == kDeviceMeasuringModule) ReleaseByMethod(old);
    currentModule_ = 255;
    SetLinks(kNone, kNone);
  }
  return true;
}

bool AnalogParamModel::OnModule(const std::string& text) {
  int deviceKind = 0;
  const int field = ParseModuleRowText(text, &deviceKind);
  if (field < 0) return false;
  // The parsed field counts from 0, so field 0 becomes module 1.
  currentModule_ = (field + 1) & 0xFF;
  SetField(anmeasure::ModuleKind.lo, anmeasure::ModuleKind.width, static_cast<uint32_t>(deviceKind));
  if (deviceKind == kDeviceMeasuringModule) {
    if (Link1() != kNone) {
      if (sub_ == SubKind::Flow) ReleaseByMethod(Method());
      else ReleaseCurrentInput();
    }
    // For a measuring module the link needs a channel index, which is known only in OnChannel.
    // Until then currentModule_ alone remembers the choice.
    SetField(anmeasure::Link1.lo, anmeasure::Link1.width, kNone);
  } else {
    SetField(anmeasure::Link1.lo, anmeasure::Link1.width, static_cast<uint32_t>(currentModule_));
  }
  // The input belonged to the previous module, so it has to be chosen anew.
  SetField(anmeasure::Link2.lo, anmeasure::Link2.width, kNone);
  return true;
}

bool AnalogParamModel::OnChannel(const std::string& text, int rangeRow, int sensorRow,
                                 platform::Window* parent) {
  const uint32_t moduleKind = ModuleKind();
  if (moduleKind == 0 || currentModule_ == 255) return false;
  // Receives the channel's class from its text; on the temperature sub-page it later decides
  // between a resistance and a current sensor.
  int cls = kClassCurrent;
  const int input = ParseChannelName(text, &cls, static_cast<int>(moduleKind));
  if (input < 0) return false;
  SetField(anmeasure::Link2.lo, anmeasure::Link2.width, kNone);
  // Other devices keep the input number in Link2 and have no channel settings to release or set
  // up.
  if (moduleKind != kDeviceMeasuringModule) {
    SetField(anmeasure::Link2.lo, anmeasure::Link2.width, static_cast<uint32_t>(input) & 0xFF);
    return true;
  }
  const uint32_t link1 = Link1();
  // 255 stands for no stored channel, for the case that the link is empty.
  int storedModule = 255, storedInput = 255;
  if (link1 != kNone) {
    const int l = static_cast<int>(link1);
    storedModule = sub_ == SubKind::Flow ? FreqChannelModule(l) : ChannelModule(l);
    storedInput = sub_ == SubKind::Flow ? FreqChannelNumber(l) : ChannelInModule(l);
  }
  // Picking the stored channel again skips the check, because that channel is already held by this
  // very parameter.
  if (currentModule_ != storedModule || input != storedInput || link1 == kNone) {
    if (!CheckChannelInUse(img_, currentModule_, input, parent)) return false;  // no row, no refill
  }
  if (sub_ == SubKind::Flow) {
    // The old pulse channel is released while Link1 still names it. The new one then gets the
    // current method, the same field that ReleaseFrequencyInput sets to 0.
    ReleaseByMethod(Method());
    const int index = FreqChannelToIndex(currentModule_, input);
    SetField(anmeasure::Link1.lo, anmeasure::Link1.width, static_cast<uint32_t>(index));
    if (index >= 0 && index < kFrequencyChannels)
      Image(img_).config.pulseChannels[index].method = static_cast<uint8_t>(Method());
    return true;
  }
  const int index = ModuleChannelToIndex(currentModule_, input);
  // What the new input holds before the old one is released.
  const uint8_t before = index >= 0 && index < kMeasuringChannels ? Image(img_).config.channelSensor[index] : 0;
  // If the same channel is picked again, this overwrites the byte saved above, so the order of the
  // two lines matters.
  ReleaseCurrentInput();
  SetField(anmeasure::Link1.lo, anmeasure::Link1.width, static_cast<uint32_t>(index));
  if (index < 0 || index >= kMeasuringChannels) return true;
  uint8_t& sensor = Image(img_).config.channelSensor[index];
  // The row chosen on the page wins, then the type the channel had before, then 0. With no row, an
  // old type of 7 and a count of 3, the result is 0, because 7 does not fit the range list.
  auto chosen = [&](int row, int count) -> uint8_t {
    if (row >= 0 && row < count) return static_cast<uint8_t>(row);
    return SensorType(before) < count ? SensorType(before) : 0;
  };
  if (sub_ == SubKind::Pressure) {
    const uint32_t kind = ParamKind();
    const uint8_t kindBits = kind == kParamPressure ? 1 : kind == kParamDiffPressure ? 2 : 4;
    // Bit 7 is kept, the range goes in from bit 3 and the parameter kind into the low three bits.
    // With bit 7 clear, range 2 for differential pressure gives 0x10 | 2 = 0x12.
    sensor = static_cast<uint8_t>((sensor & 0x80) | (chosen(rangeRow, 3) << 3) | kindBits);
  } else if (cls == kClassResistance) {
    // Bit 7 marks a resistance sensor, and the low bits stay 0 for temperature. Row 9 gives 0x80 |
    // 0x48 = 0xC8.
    sensor = static_cast<uint8_t>(0x80 | (chosen(sensorRow, 10) << 3));
  } else {
    sensor = static_cast<uint8_t>(chosen(rangeRow, 3) << 3);
  }
  return true;
}

void AnalogParamModel::OnRange(int row) {
  int index = 0;
  if (sub_ == SubKind::Flow || row < 0 || row >= 3 || !SensorInput(&index)) return;
  uint8_t& sensor = Image(img_).config.channelSensor[index];
  // Pressure keeps bit 7 and the kind bits. Temperature keeps only the low three, so choosing a
  // range also clears the resistance mark.
  const uint8_t keep = sub_ == SubKind::Pressure ? 0x87 : 0x07;
  sensor = static_cast<uint8_t>((sensor & keep) | (row << 3));
}

void AnalogParamModel::OnSensorType(int row) {
  int index = 0;
  // Rows stop at 9, so the shifted value is at most 0x48 and does not reach bit 7.
  if (sub_ != SubKind::Temperature || row < 0 || row >= 10 || !SensorInput(&index)) return;
  uint8_t& sensor = Image(img_).config.channelSensor[index];
  sensor = static_cast<uint8_t>((sensor & 0x07) | 0x80 | (row << 3));
}

void AnalogParamModel::OnOrdinal(const std::string& text) {
  // The texts count from 1 and the field from 0, so "3" is stored as 2.
  const int n = text.empty() ? 0 : ui::ParseInteger(text);
  AnalogParamRecord& rec = AnalogParamAt(img_, slot_);
  rec.flags = WithAnField(rec.flags, anflags::Ordinal, static_cast<uint32_t>(n - 1));
}

void AnalogParamModel::OnNumber(int row) {
  AnalogParamRecord& rec = AnalogParamAt(img_, slot_);
  // No selection is stored as its own code, which FillCommon writes as well when it finds a number
  // without a row.
  rec.flags = WithAnField(rec.flags, anflags::Number, row < 0 ? kAnParamNumberNotChosen : static_cast<uint32_t>(row));
}

void AnalogParamModel::OnReaction(int row) {
  AnalogParamRecord& rec = AnalogParamAt(img_, slot_);
  // 3 stands for no selection; ReactionRow turns it back into -1.
  rec.flags = WithAnField(rec.flags, anflags::AlarmReaction, row < 0 ? 3u : static_cast<uint32_t>(row));
}

void AnalogParamModel::OnUse(int row) {
  // Without a selection the use mark stays as it was.
  if (row < 0) return;
  MarkSlotUnused(img_, UseKind::AnalogParam, slot_, row == 1);
}

void AnalogParamModel::OnOffInSummer(bool on) {
  AnalogParamRecord& rec = AnalogParamAt(img_, slot_);
  rec.flags = WithAnField(rec.flags, anflags::OffInSummer, on ? 1 : 0);
}

void AnalogParamModel::OnOffInWinter(bool on) {
  AnalogParamRecord& rec = AnalogParamAt(img_, slot_);
  rec.flags = WithAnField(rec.flags, anflags::OffInWinter, on ? 1 : 0);
}

void AnalogParamModel::SetName(const std::string& utf8) {
  AnalogParamRecord& rec = AnalogParamAt(img_, slot_);
  imagetext::WriteName(rec.name, sizeof rec.name, utf8);
}

void AnalogParamModel::SetUnits(const std::string& utf8) {
  AnalogParamRecord& rec = AnalogParamAt(img_, slot_);
  imagetext::WriteName(rec.units, sizeof rec.units, utf8);
}

// which runs from 0 to 3 in the order warning low, warning high, alarm low, alarm high; other
// values are ignored. SetFlowDefaults relies on this range in its loop.
void AnalogParamModel::SetLimit(int which, float v) {
  AnalogParamAlarmLimits& lim = AnalogParamLimitsAt(img_, slot_);
  switch (which) {
    case 0: lim.warningLow = v; break;
    case 1: lim.warningHigh = v; break;
    case 2: lim.alarmLow = v; break;
    case 3: lim.alarmHigh = v; break;
    default: break;
  }
}

void AnalogParamModel::SetDelta(float v) { AnalogParamAt(img_, slot_).delta = v; }

// 0 and 1 are the confirm times in the limits record, while 2 is the filter time in the parameter
// record. The pattern is stored as given, without conversion.
void AnalogParamModel::SetTimePattern(int which, uint16_t pattern) {
  AnalogParamAlarmLimits& lim = AnalogParamLimitsAt(img_, slot_);
  switch (which) {
    case 0: lim.lowConfirmTime = pattern; break;
    case 1: lim.highConfirmTime = pattern; break;
    case 2: AnalogParamAt(img_, slot_).filterTime = pattern; break;
    default: break;
  }
}

// The scale belongs to the linked channel, so without one the value is dropped. Flow is excluded
// because its link indexes the pulse channels and would hit an unrelated scale.
void AnalogParamModel::SetScale(bool high, float v) {
  int index = 0;
  if (sub_ == SubKind::Flow || !SensorInput(&index)) return;
  CurrentScale& s = Image(img_).config.currentScale[index];
  if (high) s.high = v;
  else s.low = v;
}

void AnalogParamModel::SetPressurePp(float v) { AnalogParamLimitsAt(img_, slot_).pressurePp = v; }

// Stored in the pulse channel, so it takes effect only with method 2 and a linked channel, the
// same conditions under which FillFlow shows it.
void AnalogParamModel::SetPulseWeight(float v) {
  int index = 0;
  if (Method() != 2 || !PulseInput(&index)) return;
  Image(img_).config.pulseChannels[index].pulseWeight = v;
}

// The index follows the order in which FillFlow loads the fields; 0 is value32, shown there as
// gost.
void AnalogParamModel::SetFlowValue(int which, float v) {
  AnalogParamRecord& rec = AnalogParamAt(img_, slot_);
  switch (which) {
    case 0: rec.value32 = v; break;
    case 1: rec.gLow = v; break;
    case 2: rec.gHigh = v; break;
    case 3: rec.kt = v; break;
    default: break;
  }
}

// Resets the flow values, limits, times and delta. The method, links and pulse channel are not
// touched.
void AnalogParamModel::SetFlowDefaults() {
  SetFlowValue(0, 0.001f);
  SetFlowValue(1, 0.002f);
  SetFlowValue(2, 100.0f);
  SetFlowValue(3, 0.003f);
  for (int i = 0; i < 4; ++i) SetLimit(i, 0.0f);
  for (int i = 0; i < 3; ++i) SetTimePattern(i, 0);
  SetDelta(0.0f);
}

// Changes the method field alone; unlike OnMethod it leaves the links and the channel as they are.
void AnalogParamModel::OnHiddenWithoutMethod() {
  SetField(anmeasure::Method.lo, anmeasure::Method.width, kMeasureMethodNone);
}

}  // namespace anpage
