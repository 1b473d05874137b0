/*
 * Finds, clears, names and checks the two-position sensor records in a fixed table inside the
 * caller's configuration image. No state is kept here: the functions reach a slot through
 * SensDpAt, and its Designation field decides whether it is in use. The used and free counts, the
 * number combo and the ordinal check rest on that test. ValidateSensDps hands the used slots to
 * ValidateSensDp, which repairs fields in place.
 */
#include "device/sensdp_records.h"

#include <cstring>

#include "device/element_common.h"

namespace {

bool IsSensDpIndex(int n) { return n >= 0 && n < kSensDpSlots; }

}  // namespace

// Slot n starts at byte 14084 + 20n, so slot 2 is at 14124. The index is not checked here, so
// callers keep it within 0 to 39; the result points into the image itself.
SensDpRecord* SensDpAt(uint8_t* image, int n) {
  return reinterpret_cast<SensDpRecord*>(image + kSensDpOffset + sizeof(SensDpRecord) * n);
}
const SensDpRecord* SensDpAt(const uint8_t* image, int n) {
  return reinterpret_cast<const SensDpRecord*>(image + kSensDpOffset + sizeof(SensDpRecord) * n);
}

bool IsSensDpUsed(const uint8_t* image, int n) {
  if (!IsSensDpIndex(n)) return false;
  return GetField(*SensDpAt(image, n), sensdp::Designation) < kSensDpDesignationNone;
}

int CountUsedSensDp(const uint8_t* image) {
  int c = 0;
  for (int n = 0; n < kSensDpSlots; ++n) c += IsSensDpUsed(image, n);
  return c;
}

int CountFreeSensDp(const uint8_t* image) { return kSensDpSlots - CountUsedSensDp(image); }

int FirstFreeSensDp(const uint8_t* image) {
  for (int n = 0; n < kSensDpSlots; ++n)
    if (!IsSensDpUsed(image, n)) return n;
  return -1;
}

int CountSensDpOfKind(const uint8_t* image, int designation) {
  int c = 0;
  for (int n = 0; n < kSensDpSlots; ++n)
    if (int(GetField(*SensDpAt(image, n), sensdp::Designation)) == designation) ++c;
  return c;
}

ComboRows FillSensDpNumberCombo(const uint8_t* image) {
  ComboRows rows;
  const int c = CountUsedSensDp(image);
  for (int i = 0; i < c; ++i) rows.push_back({element::Decimal(i + 1), i});
  return rows;
}

void ClearSensDp(uint8_t* image, int n) {
  if (!IsSensDpIndex(n)) return;
  SensDpRecord* rec = SensDpAt(image, n);
  std::memset(static_cast<void*>(rec), 0, sizeof(*rec));
  // The word packs the empty values: module 15, input 36, ordinal 127, link 0, designation 23,
  // reaction 0. Designation 23 frees the slot; a word left at zero would read as a used "Пуск"
  // sensor.
  rec->w[0] = 0x0B81FE4F;
}

std::string GetSensDpName(const uint8_t* image, int n) {
  if (!IsSensDpIndex(n)) return std::string();
  const SensDpRecord& rec = *SensDpAt(image, n);
  const std::string name = element::ReadName(rec.name, sizeof(rec.name));
  const uint32_t d = GetField(rec, sensdp::Designation);
  // A designation without a text gives the stored name alone, or the slot number counted from 1:
  // unnamed slot 4 becomes "ДП 5".
  if (d >= SensDpDesignations.size())
    return name.empty() ? element::Format("ДП %d", {element::Decimal(n + 1)}) : name;
  if (name.empty()) return std::string(SensDpDesignations[d]);
  return element::Format("%s (%s)", {name, SensDpDesignations[d]});
}

int ValidateSensDps(uint8_t* image, platform::Window* owner) {
  for (int n = 0; n < kSensDpSlots; ++n)
    if (IsSensDpUsed(image, n) && !ValidateSensDp(image, n, owner)) return 0;
  return 1;
}

int ValidateSensDp(uint8_t* image, int n, platform::Window* owner) {
  if (!IsSensDpIndex(n)) return 0;
  SensDpRecord& rec = *SensDpAt(image, n);
  const bool silent = owner == nullptr;
  auto fail = [&](std::string_view pattern, std::initializer_list<std::string_view> args) {
    element::ShowInfo(owner, element::Format(pattern, args));
    return 0;
  };

  // 1. Default name.
  const uint32_t d = GetField(rec, sensdp::Designation);
  if (d < SensDpDesignations.size() && rec.name[0] == '\0')
    element::WriteName(rec.name, sizeof(rec.name), SensDpDesignations[d]);
  const std::string name = GetSensDpName(image, n);

  if (!silent) {
    // 2, 3. Ordinal numbers.
    const uint32_t ordinal = GetField(rec, sensdp::Ordinal);
    // Ordinals count from 0, so three used sensors allow 0 to 2, and the 127 of a cleared record
    // fails.
    if (ordinal + 1 > uint32_t(CountUsedSensDp(image)))
      return fail("Недопустимое значение порядкового номера для \"%s\"!", {name});
    for (int j = 0; j < kSensDpSlots; ++j) {
      if (j == n || !IsSensDpUsed(image, j)) continue;
      if (GetField(*SensDpAt(image, j), sensdp::Ordinal) == ordinal)
        return fail("Порядковый номера для \"%s\" совпадает с порядковым номером для %s!",
                    {name, GetSensDpName(image, j)});
    }
  }

  // 4-6. Module, input, reaction.
  if (GetField(rec, sensdp::Module) >= 10) {
    // The repair is written before the message, so it stays in the image even when the result is
    // 0. With an owner, module 15 and input 36 fail again on the next check, while a reaction
    // reset to 0 passes.
    SetField(rec, sensdp::Module, 0xF);
    if (!silent)
      return fail(
          "Не выбран или имеет недопустимое значение \"модуль\" для двухпозиционного датчика \"%s\"!",
          {name});
  }
  if (GetField(rec, sensdp::Input) >= 36) {
    SetField(rec, sensdp::Input, 36);
    if (!silent)
      return fail(
          "Не выбран или имеет недопустимое значение \"вход\" для двухпозиционного датчика \"%s\"!",
          {name});
  }
  if (GetField(rec, sensdp::Reaction) == 3) {
    SetField(rec, sensdp::Reaction, 0);
    if (!silent)
      return fail(
          "Не выбран или имеет недопустимое значение \"тип реации\" для двухпозиционного датчика "
          "\"%s\"!",
          {name});
  }
  return 1;
}
