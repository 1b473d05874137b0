/*
 * Finds, counts, names, clears and validates the regulator slots of a configuration image, and
 * tracks which ratio tables they occupy. A regulator is a config record and a settings record
 * under the same slot index, and a non-zero procedure type in the config record is what marks the
 * slot as used. All state lives in the caller's image. Validation clears free slots first, then
 * repairs or reports the used ones depending on whether an owner window is given.
 */
#include "device/regulator_records.h"

#include <cstring>

#include "device/element_common.h"

namespace {

bool IsRegulatorIndex(int r) { return r >= 0 && r < kRegulatorSlots; }

}  // namespace

// Returns a pointer into the image without a range check, as do the accessors below, so the caller
// must have checked the index and must keep the image alive.
RegulatorConfigRecord* RegulatorConfigAt(uint8_t* image, int r) {
  return reinterpret_cast<RegulatorConfigRecord*>(image + kRegulatorConfigOffset +
                                                  sizeof(RegulatorConfigRecord) * r);
}
const RegulatorConfigRecord* RegulatorConfigAt(const uint8_t* image, int r) {
  return reinterpret_cast<const RegulatorConfigRecord*>(image + kRegulatorConfigOffset +
                                                        sizeof(RegulatorConfigRecord) * r);
}
RegulatorSettingsRecord* RegulatorSettingsAt(uint8_t* image, int r) {
  return reinterpret_cast<RegulatorSettingsRecord*>(image + kRegulatorSettingsOffset +
                                                    sizeof(RegulatorSettingsRecord) * r);
}
const RegulatorSettingsRecord* RegulatorSettingsAt(const uint8_t* image, int r) {
  return reinterpret_cast<const RegulatorSettingsRecord*>(image + kRegulatorSettingsOffset +
                                                          sizeof(RegulatorSettingsRecord) * r);
}
RatioTable* RatioTableAt(uint8_t* image, int t) {
  return reinterpret_cast<RatioTable*>(image + kRatioTableOffset + sizeof(RatioTable) * t);
}

// An index outside the slots counts as unused rather than as an error. A name or other leftover
// data does not make a slot used.
bool IsRegulatorUsed(const uint8_t* image, int r) {
  if (!IsRegulatorIndex(r)) return false;
  return GetField(*RegulatorConfigAt(image, r), regul::ProcedureType) != 0;
}

int CountFreeRegulators(const uint8_t* image) { return kRegulatorSlots - CountUsedRegulators(image); }

int FirstFreeRegulator(const uint8_t* image) {
  for (int r = 0; r < kRegulatorSlots; ++r)
    if (!IsRegulatorUsed(image, r)) return r;
  return -1;
}

int CountUsedRegulators(const uint8_t* image) {
  int n = 0;
  for (int r = 0; r < kRegulatorSlots; ++r) n += IsRegulatorUsed(image, r);
  return n;
}

int CountRegulatorsOfKind(const uint8_t* image, int designation) {
  int n = 0;
  for (int r = 0; r < kRegulatorSlots; ++r)
    if (int(GetField(*RegulatorConfigAt(image, r), regul::Designation)) == designation) ++n;
  return n;
}

// Rows are numbered by count, not by slot: three used regulators give "1" to "3" with data 0 to 2,
// wherever their slots are.
ComboRows FillRegulatorNumberCombo(const uint8_t* image) {
  ComboRows rows;
  const int n = CountUsedRegulators(image);
  for (int i = 0; i < n; ++i) rows.push_back({element::Decimal(i + 1), i});
  return rows;
}

// Zeroing empties the name and everything the words below don't cover. The defaults are written as
// whole words, so a change to the field layout has to be carried into these constants.
void InitRegulatorRecords(RegulatorSettingsRecord* settings, RegulatorConfigRecord* config) {
  std::memset(static_cast<void*>(settings), 0, sizeof(*settings));
  std::memset(static_cast<void*>(config), 0, sizeof(*config));
  config->w[0] = 0x24924924;
  config->w[1] = 0x7FFFFE40;
  config->w[2] = 0x924924FF;
  config->w[3] = 0xFE806924;
  config->w[4] = 0x0000907F;
  config->w[5] = 0;
  config->w[6] = 0x00000924;
}

void ClearRegulator(uint8_t* image, int r) {
  if (!IsRegulatorIndex(r)) return;
  InitRegulatorRecords(RegulatorSettingsAt(image, r), RegulatorConfigAt(image, r));
}

// An unknown designation gives the stored name, or for slot 2 "Регулятор 3" when that is empty. A
// known one stands in for an empty name by itself, so withKind matters only when both exist. A bad
// index gives an empty string.
std::string GetRegulatorName(const uint8_t* image, int r, bool withKind) {
  if (!IsRegulatorIndex(r)) return std::string();
  const RegulatorConfigRecord& rec = *RegulatorConfigAt(image, r);
  const std::string name = element::ReadName(rec.name, sizeof(rec.name));
  const uint32_t d = GetField(rec, regul::Designation);
  if (d >= RegulDesignations.size())
    return name.empty() ? element::Format("Регулятор %d", {element::Decimal(r + 1)}) : name;
  if (name.empty()) return std::string(RegulDesignations[d]);
  if (withKind) return element::Format("%s (%s)", {name, RegulDesignations[d]});
  return name;
}

// flags is indexed by procedure type. A null buffer or one under 16 bytes is left untouched; in a
// longer one only the first 16 entries are written.
void GetAllowedProcedureTypes(uint8_t* flags, size_t size, int designation, const uint8_t* image) {
  if (!flags || size < 16) return;
  std::memset(flags, 0, 16);
  for (int t : {6, 7, 8, 10, 12, 14}) flags[t] = 1;
}

// marks must hold 8 bytes. Only used regulators count, so clearing a regulator releases its table,
// and a table shared by two is marked once.
int MarkUsedRatioTables(const uint8_t* image, uint8_t* marks) {
  std::memset(marks, 0, 8);
  for (int r = 0; r < kRegulatorSlots; ++r) {
    if (!IsRegulatorUsed(image, r)) continue;
    const uint32_t t = GetField(*RegulatorConfigAt(image, r), regul::RatioTableIndex);
    if (t < kRatioTableCount) marks[t] = 1;
  }
  return 1;
}

int CountFreeRatioTables(const uint8_t* image) {
  uint8_t marks[8];
  MarkUsedRatioTables(image, marks);
  int n = 0;
  for (int t = 0; t < kRatioTableCount; ++t) n += marks[t] == 0;
  return n;
}

int FirstFreeRatioTable(const uint8_t* image) {
  uint8_t marks[8];
  MarkUsedRatioTables(image, marks);
  for (int t = 0; t < kRatioTableCount; ++t)
    if (!marks[t]) return t;
  return -1;
}

// With 5 used parameters, links 0 to 4 stay and higher values become kAnalogLinkNone; with none
// used, every listed link does.
void ClampAnalogParamLinks(const uint8_t* image, RegulatorConfigRecord* record) {
  const uint32_t n = uint32_t(element::UsedAnalogParams(image));
  for (const BitField& f : kAnalogLinkFields)
    if (GetField(*record, f) >= n) SetField(*record, f, kAnalogLinkNone);
}

// Stops at the first regulator that fails, so later slots are neither checked nor cleared, while
// changes already made to earlier ones remain.
int ValidateRegulators(uint8_t* image, platform::Window* owner) {
  for (int r = 0; r < kRegulatorSlots; ++r) {
    if (!IsRegulatorUsed(image, r)) {
      ClearRegulator(image, r);
      continue;
    }
    if (!ValidateRegulator(image, r, owner)) return 0;
  }
  return 1;
}

// Without an owner, bad values are replaced and the result is 1. With one, the first problem is
// shown and the result is 0, yet clamped links, a filled-in name and some resets are still written
// to the image.
int ValidateRegulator(uint8_t* image, int r, platform::Window* owner) {
  if (!IsRegulatorIndex(r)) return 0;
  RegulatorConfigRecord& rec = *RegulatorConfigAt(image, r);
  const bool silent = owner == nullptr;
  auto fail = [&](std::string_view pattern, std::initializer_list<std::string_view> args) {
    element::ShowInfo(owner, element::Format(pattern, args));
    return 0;
  };

  // 1. Parameter links.
  ClampAnalogParamLinks(image, &rec);

  // 2. Default name.
  const uint32_t p = GetField(rec, regul::ProcedureType);
  const uint32_t d = GetField(rec, regul::Designation);
  if (p < 16 && d < RegulDesignations.size() && rec.name[0] == '\0')
    element::WriteName(rec.name, sizeof(rec.name), RegulDesignations[d]);
  const std::string name = GetRegulatorName(image, r, true);

  // 3. Procedure type.
  if (p >= 16) {
    // The message can still show the regulator's name because it was copied into a string before
    // the record is wiped.
    ClearRegulator(image, r);
    if (silent) return 1;
    return fail("Недопустимый тип регулятора для \"%s\". Регулятор будет удален!", {name});
  }

  // 4. Number.
  if (d != 7 && GetField(rec, regul::Number) >= 4) {
    // Designation 7 needs no number; the others accept 0 to 3.
    if (silent) SetField(rec, regul::Number, 0);
    else return fail("Не выбран номер для \"%s\"!", {name});
  }

  // 5, 6. Positions.
  if (GetField(rec, regul::InitialPosition) >= 3) {
    if (silent) SetField(rec, regul::InitialPosition, 0);
    else return fail("Не задано первоначальное положение для \"%s\"!", {name});
  }
  if (GetField(rec, regul::PositionAtAo) >= 3) {
    if (silent) SetField(rec, regul::PositionAtAo, 0);
    else return fail("Не задано положение при АО для \"%s\"!", {name});
  }

  // Ordinals are checked only when an owner is given; a silent run leaves them as they are,
  // duplicates included.
  if (!silent) {
    // 7. Ordinal number.
    const uint32_t ordinal = GetField(rec, regul::Ordinal);
    // Ordinals count from 0: with three used regulators 0 to 2 pass, while 3 gives 4 > 3 and is
    // refused. Together with the duplicate check below, a full pass proves the ordinals run from 0
    // without gaps.
    if (ordinal + 1 > uint32_t(CountUsedRegulators(image)))
      return fail("Недопустимое значение порядкового номера для \"%s\"!", {name});
    // 8. Ordinal numbers of the others.
    for (int j = 0; j < kRegulatorSlots; ++j) {
      if (j == r || !IsRegulatorUsed(image, j)) continue;
      if (GetField(*RegulatorConfigAt(image, j), regul::Ordinal) == ordinal)
        return fail("Порядковый номера для \"%s\" совпадает с порядковым номером для %s!",
                    {name, GetRegulatorName(image, j, true)});
    }
  }

  // 9. Module.
  if (GetField(rec, regul::Module) >= 10) {
    // Written in both modes, so the invalid value is gone even when the check refuses.
    SetField(rec, regul::Module, 0xF);
    if (!silent)
      return fail("Не выбран или имеет недопустимое значение \"модуль\" для регулятора \"%s\"!", {name});
  }

  // 10. Outputs, or the main regulator of an additional one.
  auto output = [&](BitField f, std::string_view what) {
    // True means validation may go on. An unset output is refused with an owner but accepted
    // silently, after being normalized to kChannelNone.
    if (GetField(rec, f) < kChannelNone) return true;
    SetField(rec, f, kChannelNone);
    if (silent) return true;
    fail("Не выбран или имеет недопустимое значение \"%s\" для регулятора \"%s\"!", {what, name});
    return false;
  };
  if (GetField(rec, regul::Additional) == 0) {
    if (!output(regul::OpenOutput, "выход открытия")) return 0;
    // The type tests come first so that, for types 1, 4, 10 and 14, the close output is neither
    // checked nor rewritten.
    if (p != 1 && p != 4 && p != 10 && p != 14 && !output(regul::CloseOutput, "выход закрытия")) return 0;
    if (p == 15) {
      if (!output(regul::FourthOutput, "выход Клапан 4")) return 0;
      if (!output(regul::StartOutput, "выход Клапан 3")) return 0;
    }
    if (p == 13 && !output(regul::StartOutput, "выход средний")) return 0;
  } else if (!silent && GetField(rec, regul::MainRegulator) >= uint32_t(kRegulatorSlots)) {
    return fail("Не выбран или имеет недопустимое значение \"№ осн. рег-ра\" для регулятора \"%s\"!",
                {name});
  }

  // 11. Stages.
  if (p != 15) {
    // Only type 15 keeps its own stage flags; Stepped below is cleared for type 15 too.
    SetField(rec, regul::StagesWarmUp, 1);
    SetField(rec, regul::StagesWorking, 1);
  }
  SetField(rec, regul::Stepped, 0);
  return 1;
}
