/*
 * Reads, clears, names and checks the delta records stored in the configuration image. Everything
 * goes through DeltaAt, which indexes without a check, so the public functions test the slot
 * number first. Parameter numbers and the used flag share one 16-bit word, unpacked by
 * DeltaParam1, DeltaParam2 and IsDeltaUsed. ValidateDeltas walks the slots, resetting unused
 * records and handing used ones to ValidateDelta.
 */
#include "device/delta_records.h"

#include <cstring>

#include "device/analog_param_records.h"
#include "device/image_text.h"

using imagetext::Format;

namespace {
bool InRange(int i) { return i >= 0 && i < kDeltaSlots; }
}  // namespace

DeltaRecord& DeltaAt(uint8_t* img, int i) { return Image(img).constFlash.deltas[i]; }
const DeltaRecord& DeltaAt(const uint8_t* img, int i) { return Image(img).constFlash.deltas[i]; }

int DeltaParam1(const DeltaRecord& rec) { return rec.params & 0x7F; }
// Example: params 0x4103 has the used bit set, DeltaParam1 gives 3 and DeltaParam2 gives 0x82 &
// 0x7F = 2; the mask drops the used bit.
int DeltaParam2(const DeltaRecord& rec) { return (rec.params >> 7) & 0x7F; }

bool IsDeltaUsed(const uint8_t* img, int i) {
  return InRange(i) && (DeltaAt(img, i).params & kDeltaUsedBit) != 0;
}

int CountFreeDeltas(const uint8_t* img) {
  int count = 0;
  for (int i = 0; i < kDeltaSlots; ++i) count += !IsDeltaUsed(img, i);
  return count;
}

void ClearDelta(uint8_t* img, int i) {
  if (!InRange(i)) return;
  DeltaRecord& rec = DeltaAt(img, i);
  std::memset(&rec, 0, sizeof rec);
  // All-zero params would name parameter 0 twice, so the cleared value is written after the
  // memset.
  rec.params = kDeltaClearedParams;
}

std::string GetDeltaName(const uint8_t* img, int i) {
  if (!InRange(i)) return {};
  const DeltaRecord& rec = DeltaAt(img, i);
  const std::string name = imagetext::ReadName(rec.name, sizeof rec.name);
  if (name.empty()) return Format("(N%d)", i + 1);
  return Format("%s (N%d)", name.c_str(), i + 1);
}

int ValidateDelta(uint8_t* img, int i, platform::Window* owner) {
  if (!InRange(i)) return 0;
  // Without an owner the parameter checks are skipped and the record passes.
  if (owner == nullptr) return 1;
  const DeltaRecord& rec = DeltaAt(img, i);
  const int p1 = DeltaParam1(rec);
  const int p2 = DeltaParam2(rec);
  const std::string name = GetDeltaName(img, i);
  const char* s = name.c_str();
  std::string text;
  // Both numbers are range-checked before AnalogParamKindOf looks them up in the image.
  if (p1 >= kAnalogParamSlots) {
    text = Format("Не задан параметр 1 для макс. расхождения \"%s\"!", s);
  } else if (p2 >= kAnalogParamSlots) {
    text = Format("Не задан параметр 2 для макс. расхождения \"%s\"!", s);
  } else if (p1 == p2) {
    text = Format("Параметры 1 и 2 в макс. расхождении \"%s\" должны быть заданы разными!", s);
  } else if (AnalogParamKindOf(img, p1) != AnalogParamKindOf(img, p2)) {
    text = Format("Параметры 1 и 2 в макс. расхождении \"%s\" должны быть одного типа!", s);
  } else {
    return 1;
  }
  imagetext::Inform(owner, text);
  return 0;
}

// Stops at the first used record that fails, so the slots behind it are neither checked nor
// cleared in that run.
int ValidateDeltas(uint8_t* img, platform::Window* owner) {
  for (int i = 0; i < kDeltaSlots; ++i) {
    if (!IsDeltaUsed(img, i)) {
      ClearDelta(img, i);
    } else if (!ValidateDelta(img, i, owner)) {
      return 0;
    }
  }
  return 1;
}
