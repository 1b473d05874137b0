// Setting slots of the regulator and pump group settings tabs: the layout of every
// procedure type in both seasons (kinds, offsets, decimals, labels), and how a slot's
// value is read and shown.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "ui/setting_slots.h"

namespace {

using ui::SettingSlot;
using ui::SlotKind;

// One row of a layout table, which CheckLayout compares with the slot built at index slot. There
// is no field for enabled or the divisor, because the check demands true and 10 for every listed
// row.
struct Expected {
  int slot;
  SlotKind kind;
  size_t offset;
  int decimals;
  const char* label;
};

// The slots the regulator's settings record shows for type p in season s; every slot not
// listed has no kind.
std::vector<Expected> RegulatorLayout(int p, int s) {
  // Only 1 counts as summer; another value falls back to the winter offsets.
  const bool summer = s == 1;
  // The two common floats take 4 bytes each, so the winter pair fills bytes 20 to 27 and the
  // summer pair 28 to 35 without overlap.
  std::vector<Expected> e = {{0, SlotKind::Float, summer ? 28u : 20u, 3, "Уставка:"},
                             {1, SlotKind::Float, summer ? 32u : 24u, 3, "Зона неч.:"}};
  switch (p) {
    case 7:
    case 12:
      e.push_back({2, SlotKind::U16, 4, 1, "t1:"});
      e.push_back({3, SlotKind::U16, 6, 1, "t2:"});
      e.push_back({4, SlotKind::U16, 8, 1, "t3:"});
      e.push_back({5, SlotKind::U16, 10, 1, "t4:"});
      break;
    case 8:
    case 13:
      // Types 8 and 13 use bytes 4 to 7 in winter, where types 7 and 12 keep their first two
      // values, so the same bytes mean different things by type. The summer copies start at 12 and
      // 48.
      e.push_back({2, SlotKind::U16, summer ? 12u : 4u, 1, "t возд.:"});
      e.push_back({3, SlotKind::U16, summer ? 14u : 6u, 1, "Макс.длит.возд.:"});
      e.push_back({4, SlotKind::Float, summer ? 48u : 36u, 3, "Коэф. усил.:"});
      e.push_back({5, SlotKind::Float, summer ? 52u : 40u, 3, "Дифф.:"});
      e.push_back({6, SlotKind::Float, summer ? 56u : 44u, 3, "Порог:"});
      break;
    case 10:
    case 14:
      e.push_back({2, SlotKind::Float, summer ? 48u : 36u, 4, "Откл.от уст.вверх:"});
      e.push_back({3, SlotKind::Float, summer ? 52u : 40u, 4, "Откл.от уст.вниз:"});
      break;
    case 15:
      // Assigns instead of appending: type 15 has no setpoint and zone rows, and its three U16
      // values take slots 0 to 2. The decimals stay 3 in the layout although a U16 is shown with
      // one, as the text tests below pin down.
      e = {{0, SlotKind::U16, summer ? 52u : 40u, 3, "tст:"},
           {1, SlotKind::U16, summer ? 54u : 42u, 3, "tм:"},
           {2, SlotKind::U16, summer ? 56u : 44u, 3, "tб:"}};
      break;
    default:
      break;
  }
  return e;
}

// The same for the pump group's settings record: no deviation or stage slots.
std::vector<Expected> PumpGroupLayout(int p, int s) {
  const bool summer = s == 1;
  std::vector<Expected> e = {{0, SlotKind::Float, summer ? 72u : 64u, 3, "Уставка:"},
                             {1, SlotKind::Float, summer ? 76u : 68u, 3, "Зона неч.:"}};
  switch (p) {
    case 7:
    case 12:
      e.push_back({2, SlotKind::U16, 24, 1, "t1:"});
      e.push_back({3, SlotKind::U16, 26, 1, "t2:"});
      e.push_back({4, SlotKind::U16, 28, 1, "t3:"});
      e.push_back({5, SlotKind::U16, 30, 1, "t4:"});
      break;
    case 8:
    case 13:
      // The distance to the regulator's offsets is not constant: the U16 pair moves by 20 bytes (4
      // to 24), the three floats only by 4 (36 to 40), so one record's offsets cannot be derived
      // from the other's by a single shift.
      e.push_back({2, SlotKind::U16, summer ? 32u : 24u, 1, "t возд.:"});
      e.push_back({3, SlotKind::U16, summer ? 34u : 26u, 1, "Макс.длит.возд.:"});
      e.push_back({4, SlotKind::Float, summer ? 52u : 40u, 3, "Коэф. усил.:"});
      e.push_back({5, SlotKind::Float, summer ? 56u : 44u, 3, "Дифф.:"});
      e.push_back({6, SlotKind::Float, summer ? 60u : 48u, 3, "Порог:"});
      break;
    default:
      break;
  }
  return e;
}

void CheckLayout(const ui::SettingSlots& got, const std::vector<Expected>& want,
                 const std::string& what) {
  // Marks the slots found in want, so that the second loop can require the rest to be blank;
  // without it a slot the builder fills by mistake would go unnoticed.
  std::vector<bool> listed(ui::kSettingSlotCount, false);
  for (const auto& e : want) {
    const SettingSlot& s = got[e.slot];
    listed[e.slot] = true;
    EXPECT_EQ(s.kind, e.kind) << what << " slot " << e.slot;
    EXPECT_TRUE(s.enabled) << what << " slot " << e.slot;
    EXPECT_EQ(s.offset, e.offset) << what << " slot " << e.slot;
    EXPECT_EQ(s.decimals, e.decimals) << what << " slot " << e.slot;
    EXPECT_EQ(s.label, e.label) << what << " slot " << e.slot;
    EXPECT_FLOAT_EQ(s.divisor, 10.0f) << what << " slot " << e.slot;
  }
  for (int k = 0; k < ui::kSettingSlotCount; ++k) {
    if (listed[k]) continue;
    EXPECT_EQ(got[k].kind, SlotKind::None) << what << " slot " << k;
    EXPECT_FALSE(got[k].enabled) << what << " slot " << k;
    EXPECT_TRUE(got[k].label.empty()) << what << " slot " << k;
  }
}

TEST(SettingSlots, RegulatorLayoutOfEveryTypeAndSeason) {
  for (int p = 0; p < 32; ++p)
    for (int s = 0; s < 2; ++s)
      CheckLayout(ui::BuildRegulatorSettingSlots(p, s), RegulatorLayout(p, s),
                  "regulator type " + std::to_string(p) + " season " + std::to_string(s));
}

TEST(SettingSlots, PumpGroupLayoutOfEveryLawAndSeason) {
  for (int p = 0; p < 32; ++p)
    for (int s = 0; s < 2; ++s)
      CheckLayout(ui::BuildPumpGroupSettingSlots(p, s), PumpGroupLayout(p, s),
                  "pump group law " + std::to_string(p) + " season " + std::to_string(s));
}

TEST(SettingSlots, AnUnknownSeasonIsWinter) {
  // Type 8 suits this because all seven of its offsets differ between the seasons, so picking the
  // wrong season fails in each slot.
  CheckLayout(ui::BuildRegulatorSettingSlots(8, 7), RegulatorLayout(8, 0), "season 7");
  CheckLayout(ui::BuildRegulatorSettingSlots(8, -1), RegulatorLayout(8, 0), "season -1");
}

// Guards the upper bound of each record: a U16 needs 2 bytes from its offset and a Float 4. The
// furthest regulator float starts at 56 and ends at 60 of 76; the pump group's starts at 76 and
// ends at 80 of 84.
TEST(SettingSlots, EverySlotFitsItsRecord) {
  for (int p = 0; p < 32; ++p)
    for (int s = 0; s < 2; ++s) {
      for (const auto& slot : ui::BuildRegulatorSettingSlots(p, s)) {
        if (slot.kind != SlotKind::None) {
          EXPECT_LE(slot.offset + (slot.kind == SlotKind::U16 ? 2 : 4), 76u) << p;
        }
      }
      for (const auto& slot : ui::BuildPumpGroupSettingSlots(p, s)) {
        if (slot.kind != SlotKind::None) {
          EXPECT_LE(slot.offset + (slot.kind == SlotKind::U16 ? 2 : 4), 84u) << p;
        }
      }
    }
}

TEST(SettingSlots, ClearLeavesNoKindNoLabel) {
  ui::SettingSlots slots = ui::BuildRegulatorSettingSlots(8, 1);
  ui::ClearSettingSlots(slots.data(), 5);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(slots[k].kind, SlotKind::None);
    EXPECT_TRUE(slots[k].label.empty());
  }
  EXPECT_EQ(slots[5].kind, SlotKind::Float);  // beyond the count: untouched
}

struct TextCase {
  SettingSlot slot;
  std::vector<uint8_t> bytes;  // placed at the slot's offset
  std::string text;
};

// Copies the value in the host's byte order, the order in which the slot functions are thus
// expected to find it in a record.
std::vector<uint8_t> U16Bytes(uint16_t v) {
  std::vector<uint8_t> b(2);
  std::memcpy(b.data(), &v, 2);
  return b;
}
std::vector<uint8_t> FloatBytes(float v) {
  std::vector<uint8_t> b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

TEST(SettingSlots, ValueTextsWithTheSlotsDecimals) {
  const SettingSlot t1{SlotKind::U16, true, 4, 10.0f, 1, "t1:"};
  const SettingSlot stage{SlotKind::U16, true, 40, 10.0f, 3, "tст:"};
  const SettingSlot setpoint{SlotKind::Float, true, 20, 10.0f, 3, "Уставка:"};
  const SettingSlot dev{SlotKind::Float, true, 36, 10.0f, 4, "Откл.от уст.вверх:"};
  const SettingSlot none{};
  // A U16 is taken as signed tenths: 123 gives 12.3 and 0xFFFF is -1, so -0.1. A Float is printed
  // as it is with the slot's decimals; -0.0625 lies halfway between two results and comes out as
  // -0.062.
  const std::vector<TextCase> table = {
      {t1, U16Bytes(123), "12.3"},
      {t1, U16Bytes(0), "0.0"},
      {t1, U16Bytes(0xFFFF), "-0.1"},  // the signed pattern
      {t1, U16Bytes(32767), "3276.7"},
      {stage, U16Bytes(5), "0.5"},  // tenths show one decimal, whatever the layout says
      {setpoint, FloatBytes(21.5f), "21.500"},
      {setpoint, FloatBytes(-0.0625f), "-0.062"},
      {dev, FloatBytes(1.25f), "1.2500"},
      {none, U16Bytes(77), ""},
  };
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // a decimal comma must not leak in
  for (const auto& c : table) {
    std::vector<uint8_t> record(76, 0);
    std::memcpy(record.data() + c.slot.offset, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(ui::SlotValueText(c.slot, record.data(), record.size()), c.text) << c.slot.label;
  }
  std::setlocale(LC_ALL, "C");
}

TEST(SettingSlots, AValueBeyondTheRecordReadsAsZero) {
  // A Float at 74 would end at 78, two bytes past the record, although it starts inside it. With
  // the record full of 0xFF, the zero cannot simply come from zeroed bytes.
  const SettingSlot far{SlotKind::Float, true, 74, 10.0f, 3, "x"};
  std::vector<uint8_t> record(76, 0xFF);
  EXPECT_EQ(ui::SlotValueText(far, record.data(), record.size()), "0.000");
  EXPECT_EQ(ui::SlotValueText(far, nullptr, 0), "0.000");
}

}  // namespace

namespace {

// One call to StoreSlotText either cuts the typed text down or stores it, so stored is false for
// the rows where after differs from typed.
struct StoreCase {
  ui::SettingSlot slot;
  std::string typed;
  std::string after;     // the text after one call
  bool stored;           // a clean text was stored
  std::vector<uint8_t> bytes;  // at the slot's offset when stored
};

TEST(SettingSlots, StoreSlotTextFiltersThenStores) {
  const ui::SettingSlot t1{SlotKind::U16, true, 4, 10.0f, 1, "t1:"};
  const ui::SettingSlot stage{SlotKind::U16, true, 40, 10.0f, 3, "tст:"};
  const ui::SettingSlot gain{SlotKind::Float, true, 36, 10.0f, 3, "Коэф. усил.:"};
  const ui::SettingSlot none{};
  // The U16 limits are those of signed tenths: 3276.7 gives 32767 and -3276.8 gives 0x8000, while
  // 4000 would need 40000 and loses its last digit. A negative value is stored as two's
  // complement, -2.5 as -25.
  const std::vector<StoreCase> table = {
      {t1, "12.3", "12.3", true, U16Bytes(123)},
      {t1, "12.34", "12.3", false, {}},          // a second decimal goes first
      {t1, "-2.5", "-2.5", true, U16Bytes(static_cast<uint16_t>(-25))},
      {t1, "4000", "400", false, {}},            // 40000 tenths do not fit
      {t1, "3276.7", "3276.7", true, U16Bytes(32767)},
      {t1, "-3276.8", "-3276.8", true, U16Bytes(0x8000)},
      {t1, "1a", "1", false, {}},
      {stage, "0.5", "0.5", true, U16Bytes(5)},
      {stage, "0.05", "0.0", false, {}},  // tenths take one decimal, whatever the layout says
      {stage, "1.2345", "1.2", false, {}},
      {gain, "-1.25", "-1.25", true, FloatBytes(-1.25f)},
      {gain, "1.2345", "1.234", false, {}},
      {none, "5", "5", false, {}},
  };
  for (const auto& c : table) {
    std::vector<uint8_t> record(76, 0xEE);
    const std::vector<uint8_t> untouched = record;
    std::string text = c.typed;
    const ui::CharRange r = ui::StoreSlotText(c.slot, text, record.data(), record.size());
    EXPECT_EQ(text, c.after) << c.typed;
    // The returned range is empty exactly when the text was left alone; the kindless slot shows
    // that this does not mean something was stored.
    EXPECT_EQ(r.Empty(), c.typed == c.after) << c.typed;
    if (c.stored) {
      std::vector<uint8_t> want = untouched;
      std::copy(c.bytes.begin(), c.bytes.end(), want.begin() + static_cast<long>(c.slot.offset));
      EXPECT_EQ(record, want) << c.typed;
    } else {
      EXPECT_EQ(record, untouched) << c.typed;
    }
  }
}

// The text is clean, but 74 + 4 exceeds 76, so not even the two bytes that would fit are written.
TEST(SettingSlots, StoreBeyondTheRecordWritesNothing) {
  const ui::SettingSlot far{SlotKind::Float, true, 74, 10.0f, 3, "x"};
  std::vector<uint8_t> record(76, 0xEE);
  std::string text = "1.5";
  EXPECT_TRUE(ui::StoreSlotText(far, text, record.data(), record.size()).Empty());
  EXPECT_EQ(record, std::vector<uint8_t>(76, 0xEE));
}

}  // namespace
