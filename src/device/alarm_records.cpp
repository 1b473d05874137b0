/*
 * Clears, finds, names and validates the alarm records of a configuration image. A slot is in use
 * while its designation is below 2, and the other functions build on that test. ValidateAlarms
 * passes each used slot to ValidateAlarm, which corrects the record in place.
 */
#include "device/alarm_records.h"

#include <cstring>

#include "device/image_text.h"

using imagetext::Format;
using imagetext::ReadName;

namespace {
bool InRange(int i) { return i >= 0 && i < kAlarmSlots; }
}  // namespace

// The index is not checked here; the caller has to keep it within 0 to kAlarmSlots - 1.
AlarmRecord& AlarmAt(uint8_t* img, int i) { return Image(img).constFlash.alarms[i]; }
const AlarmRecord& AlarmAt(const uint8_t* img, int i) { return Image(img).constFlash.alarms[i]; }

void ClearAlarm(uint8_t* img, int i) {
  if (!InRange(i)) return;
  AlarmRecord& rec = AlarmAt(img, i);
  std::memset(&rec, 0, sizeof rec);
  // Needed after the fill, because a zero designation would count as used.
  rec.word = kAlarmClearedWord;
}

// An index out of range gives false here, unlike IsImUsed, which gives true.
bool IsAlarmUsed(const uint8_t* img, int i) {
  return InRange(i) && alarmword::Get(AlarmAt(img, i).word, alarmword::Designation) < 2;
}

int CountFreeAlarms(const uint8_t* img) {
  int count = 0;
  for (int i = 0; i < kAlarmSlots; ++i) count += !IsAlarmUsed(img, i);
  return count;
}

int FirstFreeAlarm(const uint8_t* img) {
  for (int i = 0; i < kAlarmSlots; ++i) {
    if (!IsAlarmUsed(img, i)) return i;
  }
  return -1;
}

int CountAlarmsOfKind(const uint8_t* img, int designation) {
  int count = 0;
  for (int i = 0; i < kAlarmSlots; ++i) {
    count += static_cast<int>(alarmword::Get(AlarmAt(img, i).word, alarmword::Designation)) == designation;
  }
  return count;
}

std::string GetAlarmName(int i, const uint8_t* img) {
  if (!InRange(i)) return {};
  const AlarmRecord& rec = AlarmAt(img, i);
  const std::string name = ReadName(rec.name, sizeof rec.name);
  // Free slots leave here, so the lookup below only sees designation 0 or 1. A nameless free slot
  // 0 becomes "Сигн. № 1".
  if (!IsAlarmUsed(img, i)) return name.empty() ? Format("Сигн. № %d", i + 1) : name;
  const std::string designation(AlarmDesignations[alarmword::Get(rec.word, alarmword::Designation)]);
  if (name.empty()) return designation;
  return Format("%s (%s)", name.c_str(), designation.c_str());
}

// Without a parent, both fields are corrected silently and the result is true. With one, the first
// bad field is reported and ends the check with false.
bool ValidateAlarm(uint8_t* img, int i, platform::Window* parent) {
  if (!InRange(i)) return false;
  AlarmRecord& rec = AlarmAt(img, i);
  const uint32_t d = alarmword::Get(rec.word, alarmword::Designation);
  if (ReadName(rec.name, sizeof rec.name).empty() && d < AlarmDesignations.size()) {
    imagetext::WriteName(rec.name, sizeof rec.name, AlarmDesignations[d]);
  }
  // Taken after the name is filled in, so the message shows the new name.
  const std::string subject = GetAlarmName(i, img);
  if (alarmword::Get(rec.word, alarmword::Module) > 9) {
    rec.word = alarmword::With(rec.word, alarmword::Module, kAlarmModuleNone);
    if (parent != nullptr) {
      imagetext::Inform(parent, Format("Не выбран или имеет недопустимое значение \"модуль\" для сигнализации \"%s\"!",
                                       subject.c_str()));
      return false;
    }
  }
  // The comparison includes kAlarmOutputNone itself, so an output that was never chosen is
  // reported too.
  if (alarmword::Get(rec.word, alarmword::Output) >= kAlarmOutputNone) {
    rec.word = alarmword::With(rec.word, alarmword::Output, kAlarmOutputNone);
    if (parent != nullptr) {
      imagetext::Inform(parent, Format("Не выбран или имеет недопустимое значение \"выход\" для сигнализации \"%s\"!",
                                       subject.c_str()));
      return false;
    }
  }
  return true;
}

bool ValidateAlarms(uint8_t* img, platform::Window* parent) {
  for (int i = 0; i < kAlarmSlots; ++i) {
    if (IsAlarmUsed(img, i) && !ValidateAlarm(img, i, parent)) return false;
  }
  return true;
}
