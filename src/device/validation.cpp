/*
 * Validates a whole configuration image and answers whether a discrete channel is already taken.
 * ValidateConfiguration first has the image applied and its dangling links cleared, then runs the
 * record checks in a fixed order, stops at the first failure and ends with the schedule.
 * CheckIoInUse is a separate search that only reads the image: it goes through regulators, alarms,
 * sensors and pumps with their valves, matching module and channel numbers. Both return 1 for
 * success and 0 otherwise.
 */
#include "device/validation.h"

#include <cstring>
#include <string>

#include "device/alarm_records.h"
#include "device/analog_param_records.h"
#include "device/delta_records.h"
#include "device/element_links.h"
#include "device/image_host.h"
#include "device/pump_records.h"
#include "device/regulator_records.h"
#include "device/sensdp_records.h"
#include "platform/message_box.h"

namespace {

// Image offsets.
constexpr size_t kRequisitesAt = 2292;
constexpr size_t kScheduleAt = 8032;
constexpr int kScheduleDays = 7, kScheduleEntries = 24;
constexpr size_t kRegulatorConfigAt = 11888, kRegulatorConfigSize = 36;
constexpr size_t kAlarmsAt = 14060, kAlarmSize = 12;
constexpr size_t kSensDpAt = 14084, kSensDpSize = 20;
constexpr size_t kPumpsAt = 13724, kPumpSize = 28;
// These tables lie back to back: 12 valves of 36 bytes from 12860 end at 13292, the next 12 at
// 13724, the pumps at 14060 and the alarms at 14084, where the sensors begin. A changed size or
// count moves whatever follows.
constexpr size_t kValveBeforeAt = 12860, kValveAfterAt = 13292, kValveSize = 36;
constexpr int kRegulators = 24, kAlarms = 2, kSensDps = 40, kPumps = 12;

constexpr char kInfoTitle[] = "Информация";


// Word n of a record: the 32-bit little-endian value at byte 4n.
uint32_t Word(const uint8_t* record, int n) {
  uint32_t w;
  std::memcpy(&w, record + 4 * n, 4);
  return w;
}
// Takes width bits starting at bit lo, so Field(0x180, 6, 6) is 6. The width must stay below 32
// for the shift to be defined.
int Field(uint32_t w, int lo, int width) { return static_cast<int>((w >> lo) & ((1u << width) - 1)); }

void Inform(platform::Window* parent, const std::string& text) {
  platform::MessageBox(parent, text, kInfoTitle, platform::Icon::Information);
}

// A discrete signal field of a record: word, first bit (6 bits wide) and its role text.
struct SignalField {
  int word;
  int lo;
  const char* role;
};

// The search stops at the first equal field, so the order here decides which role is reported when
// two fields hold the same channel.
const SignalField kRegulatorInputs[] = {
    {0, 0, "вход открытия"},  {0, 6, "вход закрытия"},    {0, 24, "вход 40%"},
    {2, 8, "вход Авария"},    {2, 14, "вход Рабочий"},     {3, 0, "вход Ручн."},
    {3, 6, "вход Стоп"},      {6, 0, "вход откр.для РУ"}, {6, 6, "вход закр.для РУ"},
};
const SignalField kRegulatorOutputs[] = {
    {0, 12, "выход открытия"},   {0, 18, "выход закрытия"}, {2, 20, "выход пуск"},
    {2, 26, "выход Снять авар."}, {4, 10, "выход Клапан 4"},
};

// Pump inputs with the role number that the pump role filter passes over.
struct PumpInput {
  SignalField field;
  int role;
};
// A filter of 0 leaves out "вход работа" for every pump, not just one; a number outside 0 to 3
// leaves out nothing.
const PumpInput kPumpInputs[] = {
    {{2, 14, "вход работа"}, 0},
    {{3, 0, "вход дист."}, 1},
    {{2, 8, "вход авария"}, 2},
    {{3, 6, "вход стоп"}, 3},
};
const SignalField kPumpOutputs[] = {
    {2, 20, "выход вкл./выкл."},
    {0, 12, "выход больше"},
    {0, 18, "выход меньше"},
    {2, 26, "выход сбр. авар."},
};

constexpr int kValveDriveOpenClose = 6;

// The role text of the first signal of a pump valve that equals channel, or nullptr.
// The texts of the valve after the pump get the suffix.
const char* ValveRole(const uint8_t* valve, int channel, int io_kind) {
  // The drive type selects which fields count. Numbers left in the fields of the other drive type
  // are ignored and do not occupy a channel.
  const bool open_close = Field(Word(valve, 1), 0, 5) == kValveDriveOpenClose;
  const uint32_t w0 = Word(valve, 0), w2 = Word(valve, 2), w3 = Word(valve, 3);
  const char* role = nullptr;
  if (io_kind == kIoInput) {
    if (open_close) {
      if (Field(w0, 0, 6) == channel) role = "вход откр. задв.";
      else if (Field(w0, 6, 6) == channel) role = "вход закр. задв.";
    } else if (Field(w3, 0, 6) == channel) {
      role = "вход авар. задв.";
    }
    // This test runs for both drive types and comes last, so its role replaces one found above
    // when both fields hold the channel.
    if (Field(w2, 14, 6) == channel) role = "вход раб. задв.";
  } else if (io_kind == kIoOutput) {
    if (open_close) {
      if (Field(w0, 12, 6) == channel) role = "выход откр. задв.";
      else if (Field(w0, 18, 6) == channel) role = "выход закр. задв.";
    } else if (Field(w2, 20, 6) == channel) {
      role = "выход пуск задв.";
    }
  }
  return role;
}

}  // namespace

// The name is padded in place to 15 bytes and terminated at byte 15: a 4-byte name gets spaces in
// bytes 4 to 14. This happens before the address test and remains even if that fails. Zero is the
// one byte value outside 1-255, and it is refused only when there is a parent to tell.
int CheckRequisites(uint8_t* requisites, platform::Window* parent) {
  constexpr size_t kNameChars = 15, kAddressAt = 16;
  size_t len = 0;
  while (len < kNameChars + 1 && requisites[len] != 0) ++len;
  for (size_t i = len; i < kNameChars; ++i) requisites[i] = ' ';
  requisites[kNameChars] = 0;
  if (requisites[kAddressAt] == 0 && parent) {
    Inform(parent, "Сетевой адрес может быть задан в пределах 1-255!");
    return 0;
  }
  return 1;
}

// Out-of-range values become 0 rather than the nearest limit: hour 24 stays, 25 turns into 0. The
// fourth byte of an entry is left alone. The result is always 1, so this step cannot fail a
// validation.
int ClampSchedule(uint8_t* image) {
  constexpr uint8_t kLastHour = 24;  // "кон.", the end of the day
  constexpr uint8_t kDayModes = 4;
  uint8_t* entry = image + kScheduleAt;
  for (int i = 0; i < kScheduleDays * kScheduleEntries; ++i, entry += 4) {
    if (entry[0] > kLastHour) entry[0] = 0;
    if (entry[1] > kLastHour) entry[1] = 0;
    if (entry[2] >= kDayModes) entry[2] = 0;
  }
  return 1;
}

// The image is changed in place along the way, and changes made before a failing check are not
// undone. The schedule is clamped only after every other check has passed.
int ValidateConfiguration(uint8_t* image, platform::Window* parent, IConfigImageHost* host) {
  if (host) host->ApplyImage(image, false);
  else ApplyImageWithoutPages(image, false);
  // Applying keeps the image when its counts hold; a link to a free slot goes here too.
  ClearLinksToFreeSlots(image);
  if (!CheckRequisites(image + kRequisitesAt, parent)) return 0;
  if (!ValidateAnalogParams(image, parent)) return 0;
  if (!ValidateRegulators(image, parent)) return 0;
  if (!ValidateSensDps(image, parent)) return 0;
  if (!ValidateAlarms(image, parent)) return 0;
  if (!ValidatePumpGroups(image, parent)) return 0;
  if (!ValidateDeltas(image, parent)) return 0;
  return ClampSchedule(image);
}

// Returns 1 when the channel is free, and 0 after a message when it is taken or a number is out of
// range. The asking record is not known here, so a signal it has already stored in the image
// counts as taken unless pump_role_filter leaves it out.
int CheckIoInUse(const uint8_t* image, int module, int channel, platform::Window* parent,
                 int io_kind, int pump_role_filter) {
  if (module < 0 || module > 9) {
    Inform(parent, "Недопустимое значение поля \"модуль\"!");
    return 0;
  }
  if (channel < 0 || channel > kDiscreteNone) {
    Inform(parent, "Недопустимое значение поля \"номер канала\"!");
    return 0;
  }
  // Leaving before the search lets any number of signals share the "none" channel.
  if (channel == kDiscreteNone) return 1;

  const uint8_t* img = image;
  std::string name, role;

  // Regulators: the first equal field of the first regulator ends the search.
  for (int r = 0; r < kRegulators && role.empty(); ++r) {
    if (!IsRegulatorUsed(image, r)) continue;
    const uint8_t* rec = img + kRegulatorConfigAt + kRegulatorConfigSize * r;
    // One module number in word 2 serves all the signals of a regulator, so a mismatch rules out
    // the whole record.
    if (Field(Word(rec, 2), 0, 4) != module) continue;
    auto scan = [&](const auto& fields) {
      for (const SignalField& f : fields) {
        if (Field(Word(rec, f.word), f.lo, 6) == channel) {
          role = f.role;
          return;
        }
      }
    };
    if (io_kind == kIoInput) scan(kRegulatorInputs);
    else if (io_kind == kIoOutput) scan(kRegulatorOutputs);
    if (!role.empty()) name = GetRegulatorName(image, r, true);
  }

  // Alarms (outputs): a later match replaces an earlier one.
  if (role.empty() && io_kind == kIoOutput) {
    for (int i = 0; i < kAlarms; ++i) {
      if (!IsAlarmUsed(image, i)) continue;
      const uint32_t w = Word(img + kAlarmsAt + kAlarmSize * i, 0);
      // Module 2 with channel 7 is stored as 2 << 11 | 7 << 5, that is 0x10E0.
      if (Field(w, 11, 4) == module && Field(w, 5, 6) == channel) {
        name = GetAlarmName(i, image);
        role = "выход";
      }
    }
  }

  // Two-position sensors (inputs): every slot; a later match replaces an earlier one.
  if (role.empty() && io_kind == kIoInput) {
    for (int n = 0; n < kSensDps; ++n) {
      const uint32_t w = Word(img + kSensDpAt + kSensDpSize * n, 0);
      // Use is not tested, but a slot emptied by ClearSensDp holds module 15, which cannot equal a
      // requested module of 0 to 9.
      if (Field(w, 0, 4) == module && Field(w, 4, 6) == channel) {
        name = GetSensDpName(image, n);
        role = "вход";
      }
    }
  }

  // Pumps and their valves: every match replaces the previous one; the valves are looked
  // at only while nothing has been found.
  if (role.empty()) {
    bool found = false;
    for (int p = 0; p < kPumps; ++p) {
      if (!IsPumpUsed(image, p)) continue;
      const uint8_t* rec = img + kPumpsAt + kPumpSize * p;
      const char* own = nullptr;
      if (Field(Word(rec, 2), 0, 4) == module) {
        if (io_kind == kIoInput) {
          for (const PumpInput& in : kPumpInputs) {
            if (in.role == pump_role_filter) continue;
            if (Field(Word(rec, in.field.word), in.field.lo, 6) == channel) {
              own = in.field.role;
              break;
            }
          }
        } else if (io_kind == kIoOutput) {
          for (const SignalField& f : kPumpOutputs) {
            if (Field(Word(rec, f.word), f.lo, 6) == channel) {
              own = f.role;
              break;
            }
          }
        }
      }
      // A pump's own signal outranks valves, even those of an earlier pump: if a valve of pump 2
      // and an input of pump 5 both match, the message names pump 5.
      if (own) {
        found = true;
        role = own;
        name = GetPumpName(image, p);
        continue;
      }
      if (found) continue;
      const uint8_t* before = img + kValveBeforeAt + kValveSize * p;
      const uint8_t* after = img + kValveAfterAt + kValveSize * p;
      const char* v = nullptr;
      // Each valve carries its own module number, so it is compared even when the pump sits on
      // another module. The valve before the pump is tried first.
      if (Field(Word(before, 2), 0, 4) == module && (v = ValveRole(before, channel, io_kind))) {
        role = v;
      } else if (Field(Word(after, 2), 0, 4) == module && (v = ValveRole(after, channel, io_kind))) {
        role = std::string(v) + "после насоса";
      }
      if (v) {
        found = true;
        name = GetPumpName(image, p);
      }
    }
  }

  // The role, not the name, marks a match, so a record with an empty name is still reported.
  if (role.empty()) return 1;
  Inform(parent, std::string(io_kind == kIoInput ? "Данный дискретный вход уже используется \""
                                                 : "Данный выход уже используется \"") +
                     name + " " + role + "\"!");
  return 0;
}
