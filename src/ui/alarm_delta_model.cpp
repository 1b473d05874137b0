/*
 * Connects the alarm page and the delta page to their records in the configuration image, one slot
 * at a time. Fill turns a record into rows and texts and rewrites links it cannot show, so merely
 * opening a page can change the image. The handlers turn a chosen row or text back into packed
 * bits. On the alarm page the module comes before the output, because it decides which outputs are
 * listed and how their text is parsed.
 */
#include "ui/alarm_delta_model.h"

#include "device/alarm_records.h"
#include "device/analog_param_records.h"
#include "device/config_image.h"
#include "device/delta_records.h"
#include "device/image_text.h"
#include "device/measuring_channels.h"
#include "device/validation.h"

namespace alarmpage {

namespace {

using alarmword::Get;
using alarmword::With;

// The list is read one entry further on, so module 0 takes its kind from entry 1, in the low four
// bits. A module beyond the field addresses gives kDeviceNone instead of an index past them.
int DeviceKindOfModule(const uint8_t* img, uint32_t module) {
  if (module >= static_cast<uint32_t>(kModuleFieldAddresses)) return kDeviceNone;
  return Image(img).extDeviceList[module + 1] & 0x0F;
}

ComboRows OutputRows(const uint8_t* img, uint32_t module, int kind) {
  return FillModuleIoCombo(img, static_cast<int>(module), kIoOutput, kind);
}

}  // namespace

View Fill(uint8_t* img, int slot) {
  View v;
  AlarmRecord& rec = AlarmAt(img, slot);
  v.modules = FillModuleFieldCombo(img, 3);
  v.name = imagetext::ReadName(rec.name, 6);
  const uint32_t module = Get(rec.word, alarmword::Module);
  // A value of 10 or more names no module; the view then keeps its empty output list and both rows
  // at -1.
  if (module < 10) {
    const int kind = DeviceKindOfModule(img, module);
    if (kind == kDeviceMeasuringModule || kind == kDeviceIoModule) {
      v.outputs = OutputRows(img, module, kind);
      // The field counts from 0 and the text from 1, so module 2 is looked up as the kind's prefix
      // with "№3".
      const std::string text = imagetext::Format(
          "%s№%d", std::string(ModuleKindPrefixes[static_cast<size_t>(kind)]).c_str(), static_cast<int>(module) + 1);
      v.moduleRow = FindComboString(v.modules, text);
      if (v.moduleRow >= 0) {
        const uint32_t output = Get(rec.word, alarmword::Output);
        // Row 0 is the "Нет" row. A larger code has no name to look up, so nothing is selected.
        if (output == kAlarmOutputNone) v.outputRow = 0;
        else if (output > kAlarmOutputNone) v.outputRow = -1;
        else {
          const std::string out = FormatModuleIoName(img, static_cast<int>(module), static_cast<int>(output), kIoOutput, kind);
          v.outputRow = out.empty() ? -1 : FindComboString(v.outputs, out);
        }
      }
    } else {
      rec.word = With(rec.word, alarmword::Module, 10);
    }
  }
  v.useRow = IsSlotMarkedUnused(img, UseKind::Alarm, slot) ? 1 : 0;
  rec.word = With(rec.word, alarmword::Number, 4);
  return v;
}

bool OnModule(uint8_t* img, int slot, const std::string& text, View* view) {
  int kind = 0;
  const int module = ParseModuleRowText(text, &kind);
  if (module < 0) return false;
  AlarmRecord& rec = AlarmAt(img, slot);
  // Picking the stored module again stops here, which keeps the chosen output.
  if (static_cast<uint32_t>(module) == Get(rec.word, alarmword::Module)) return false;
  rec.word = With(rec.word, alarmword::Module, static_cast<uint32_t>(module));
  // An output number means something only within its module, so it cannot outlive a change of
  // module.
  rec.word = With(rec.word, alarmword::Output, kAlarmOutputNone);
  if (view) {
    view->outputs = OutputRows(img, static_cast<uint32_t>(module), kind);
    view->outputRow = -1;
  }
  return true;
}

bool OnOutput(uint8_t* img, int slot, const std::string& text, platform::Window* parent) {
  AlarmRecord& rec = AlarmAt(img, slot);
  const uint32_t module = Get(rec.word, alarmword::Module);
  if (module >= 10) return true;
  const int kind = DeviceKindOfModule(img, module);
  const int output = ParseModuleIoName(text, nullptr, kind);
  // An unchanged output returns before the in-use check, so picking it again neither shows a
  // message nor clears the field.
  if (static_cast<uint32_t>(output) == Get(rec.word, alarmword::Output)) return true;
  if (!CheckIoInUse(img, static_cast<int>(module), output, parent, kIoOutput, kNoPumpRoleFilter)) {
    rec.word = With(rec.word, alarmword::Output, kAlarmOutputNone);
    return false;
  }
  rec.word = With(rec.word, alarmword::Output, static_cast<uint32_t>(output));
  return true;
}

void OnUse(uint8_t* img, int slot, int row) {
  // A negative row means no selection and leaves the mark alone; row 1 marks the slot unused, any
  // other row clears the mark.
  if (row < 0) return;
  MarkSlotUnused(img, UseKind::Alarm, slot, row == 1);
}

void SetName(uint8_t* img, int slot, const std::string& utf8) {
  AlarmRecord& rec = AlarmAt(img, slot);
  imagetext::WriteName(rec.name, sizeof rec.name, utf8);
}

}  // namespace alarmpage

namespace deltapage {

namespace {

constexpr uint16_t kParamNone = 0x7F;

// Two 7-bit links share the word: bits 0 to 6 and bits 7 to 13. The top two bits are kept. Storing
// 5 as the second link clears 0x3F80 and sets 0x0280.
void SetParam(DeltaRecord& rec, int which, uint16_t value) {
  const int shift = which == 0 ? 0 : 7;
  const uint16_t mask = static_cast<uint16_t>(0x7F << shift);
  rec.params = static_cast<uint16_t>((rec.params & ~mask) | ((value & 0x7F) << shift));
}

}  // namespace

View Fill(uint8_t* img, int slot) {
  View v;
  DeltaRecord& rec = DeltaAt(img, slot);
  v.name = imagetext::ReadName(rec.name, sizeof rec.name);
  v.units = imagetext::ReadName(rec.units, sizeof rec.units);
  v.paramRows.push_back("Нет");
  // Both lists grow together, with paramRows one entry ahead because of "Нет". With parameters 2
  // and 7 in use, row 2 stands for params[1], which is 7.
  for (int n = 0; n < kAnalogParamSlots; ++n) {
    if (!IsAnalogParamUsed(img, n)) continue;
    v.params.push_back(n);
    v.paramRows.push_back(GetAnalogParamName(img, n, true));
  }
  for (int which = 0; which < 2; ++which) {
    const int p = which == 0 ? DeltaParam1(rec) : DeltaParam2(rec);
    int row = 0;
    for (size_t i = 0; i < v.params.size(); ++i)
      if (v.params[i] == p) row = static_cast<int>(i) + 1;
    // Row 0 covers both an empty link and a link to a parameter no longer in use. Writing the none
    // code makes the image agree with the row shown.
    if (row == 0) SetParam(rec, which, kParamNone);
    (which == 0 ? v.param1Row : v.param2Row) = row;
  }
  return v;
}

void OnParam(uint8_t* img, int slot, int which, int row, const std::vector<int>& params) {
  DeltaRecord& rec = DeltaAt(img, slot);
  // params has to be the list from the Fill that produced the rows, or the row would pick another
  // parameter.
  const bool listed = row > 0 && static_cast<size_t>(row) <= params.size();
  SetParam(rec, which, listed ? static_cast<uint16_t>(params[static_cast<size_t>(row) - 1]) : kParamNone);
}

void SetName(uint8_t* img, int slot, const std::string& utf8) {
  DeltaRecord& rec = DeltaAt(img, slot);
  imagetext::WriteName(rec.name, sizeof rec.name, utf8);
}

void SetUnits(uint8_t* img, int slot, const std::string& utf8) {
  DeltaRecord& rec = DeltaAt(img, slot);
  imagetext::WriteName(rec.units, sizeof rec.units, utf8);
}

}  // namespace deltapage
