#include "device/validation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device/actuator_records.h"
#include "device/config_image.h"
#include "device/delta_records.h"
#include "device/image_host.h"
#include "device/pump_records.h"
#include "device/record_bits.h"
#include "device/regulator_records.h"
#include "device/sensdp_records.h"
#include "platform/text1251.h"
#include "platform/window.h"
#include "support/message_recorder.h"

namespace {

using testing_support::MessageRecorder;

// Record offsets in the image.
constexpr size_t kRequisites = 2292, kAddress = 2308;
constexpr size_t kSchedule = 8032;
size_t AnalogAt(int n) { return 8756 + 48 * size_t(n); }
size_t DeltaAt(int i) { return 11828 + 20 * size_t(i); }
size_t RegulatorAt(int r) { return 11888 + 36 * size_t(r); }
size_t ValveBeforeAt(int p) { return 12860 + 36 * size_t(p); }
size_t ValveAfterAt(int p) { return 13292 + 36 * size_t(p); }
size_t PumpAt(int p) { return 13724 + 28 * size_t(p); }
size_t AlarmAt(int i) { return 14060 + 12 * size_t(i); }
size_t SensDpAt(int n) { return 14084 + 20 * size_t(n); }
size_t GroupAt(int g) { return 14884 + 16 * size_t(g); }

class TestWindow : public platform::Window {
 public:
  intptr_t OnMessage(uint32_t, uintptr_t, intptr_t) override { return 0; }
};

struct Image {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kConfigImageSize);
  Image() { InitImage(bytes.data()); }
  uint8_t* p() { return bytes.data(); }

  // Bits lo..lo+width-1 of word n of the record at offset.
  uint32_t Get(size_t record, int n, unsigned lo, unsigned width) const {
    return GetBits(LoadU32(bytes.data(), record + 4 * size_t(n)), lo, width);
  }
  void Set(size_t record, int n, unsigned lo, unsigned width, uint32_t v) {
    const size_t at = record + 4 * size_t(n);
    StoreU32(bytes.data(), at, SetBits(LoadU32(bytes.data(), at), lo, width, v));
  }
  // Text fields hold code page 1251; these take and give UTF-8.
  void Name(size_t at, const std::string& utf8, size_t width = 8) {
    const std::string raw = text1251::FromUtf8(utf8);
    std::memset(bytes.data() + at, 0, width);
    std::memcpy(bytes.data() + at, raw.data(), std::min(raw.size(), width));
  }
  std::string Text(size_t at, size_t width) const {
    size_t n = 0;
    while (n < width && bytes[at + n]) ++n;
    return text1251::ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data() + at), n));
  }
};

// --- Elements that pass every check --------------------------------------------------

// A differential-pressure parameter "Par#1" (no kind test, no number), ordinal 1.
void AddParameter(Image& im, int n, uint32_t kind = 2, uint32_t ordinal = 0) {
  std::memset(im.p() + AnalogAt(n), 0, 48);
  uint32_t flags = kind | (43u << 3) | (ordinal << 13) | (4u << 20);
  StoreU32(im.p(), AnalogAt(n) + 24, flags);
}

// A PID regulator "PТпом" on module 0 with its two outputs.
void AddRegulator(Image& im, int r, uint32_t ordinal = 0) {
  const size_t at = RegulatorAt(r);
  im.Set(at, 1, 0, 5, 8);    // procedure type PID
  im.Set(at, 1, 5, 5, 7);    // designation PТпом: no number needed
  im.Set(at, 1, 24, 7, ordinal);
  im.Set(at, 2, 0, 4, 0);    // module
  im.Set(at, 0, 12, 6, 1);   // opening output
  im.Set(at, 0, 18, 6, 2);   // closing output
}

// A start sensor "Пуск" on module 0 input 3.
void AddSensor(Image& im, int n, uint32_t ordinal = 0) {
  const size_t at = SensDpAt(n);
  im.Set(at, 0, 23, 7, 0);
  im.Set(at, 0, 10, 7, ordinal);
  im.Set(at, 0, 0, 4, 0);
  im.Set(at, 0, 4, 6, 3);
}

// Alarm "АС" on module 0 output 4.
void AddAlarm(Image& im, int i) {
  const size_t at = AlarmAt(i);
  im.Set(at, 0, 0, 5, 0);
  im.Set(at, 0, 11, 4, 0);
  im.Set(at, 0, 5, 6, 4);
}

// Pump group "Мхв" of on/off pumps (law 10) with one pump in slot 0.
void AddPumpGroup(Image& im) {
  const size_t g = GroupAt(0);
  im.Set(g, 2, 0, 5, 0);    // designation Мхв
  im.Set(g, 2, 5, 5, 0);    // group index
  im.Set(g, 2, 10, 5, 0);   // first pump slot
  im.Set(g, 2, 15, 5, 10);  // law Поз.Кл
  im.Set(g, 2, 24, 1, 1);   // aggregate type: on/off pumps
  im.Set(g, 2, 25, 3, 1);   // one pump
  const size_t p = PumpAt(0);
  im.Set(p, 5, 11, 5, 0);   // owning group
  im.Set(p, 2, 0, 4, 0);    // module
  im.Set(p, 2, 20, 6, 5);   // on/off output
}

Image ValidImage() {
  Image im;
  im.bytes[kAddress] = 7;
  AddParameter(im, 0);
  AddRegulator(im, 0);
  AddSensor(im, 0);
  AddAlarm(im, 0);
  AddPumpGroup(im);
  return im;
}

class RecordingHost : public IConfigImageHost {
 public:
  explicit RecordingHost(MessageRecorder& boxes) : boxes_(boxes) {}
  void ApplyImage(uint8_t* image, bool force) override {
    calls.push_back("apply" + std::string(force ? " force" : ""));
    images.push_back(image);
    boxes_at_apply = boxes_.Count();
    ApplyImageWithoutPages(image, force);
  }
  void BeforeImageReplaced() override { calls.push_back("before"); }
  void AfterImageReplaced() override { calls.push_back("after"); }
  std::vector<std::string> calls;
  std::vector<uint8_t*> images;
  size_t boxes_at_apply = 0;

 private:
  MessageRecorder& boxes_;
};

void ExpectInfoBoxes(const MessageRecorder& boxes, const std::vector<std::string>& texts,
                     platform::Window* parent) {
  auto got = boxes.Boxes();
  ASSERT_EQ(got.size(), texts.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].text, texts[i]);
    EXPECT_EQ(got[i].title, "Информация");
    EXPECT_EQ(got[i].icon, platform::Icon::Information);
    EXPECT_EQ(got[i].buttons, platform::Buttons::Ok);
    EXPECT_EQ(got[i].parent, parent);
  }
}

// --- Requisites --------------------------------------------------------------------------

TEST(CheckRequisitesTest, NameBecomesExactlyFifteenCharacters) {
  struct Case {
    std::string name;  // raw bytes of the 16-byte field
    std::string expected;
  } cases[] = {
      {"", std::string(15, ' ')},
      {"Котельная", "Котельная" + std::string(15 - 9, ' ')},  // 1251 bytes: one per character
      {"ABCDEFGHI", "ABCDEFGHI      "},
      {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNO"},  // no NUL in the field: cut to 15
  };
  for (const auto& c : cases) {
    uint8_t req[17];
    std::memset(req, 0, sizeof(req));
    std::string raw = text1251::FromUtf8(c.name);
    std::memcpy(req, raw.data(), std::min<size_t>(raw.size(), 16));
    req[16] = 1;
    EXPECT_EQ(CheckRequisites(req, nullptr), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(req), 15), text1251::FromUtf8(c.expected)) << c.name;
    EXPECT_EQ(req[15], 0);
    EXPECT_EQ(req[16], 1);
  }
}

TEST(CheckRequisitesTest, AddressZeroFailsOnlyWithAParent) {
  MessageRecorder boxes;
  TestWindow window;
  struct Case {
    uint8_t address;
    bool with_parent;
    int result;
  } cases[] = {{0, true, 0}, {0, false, 1}, {1, true, 1}, {255, true, 1}};
  for (const auto& c : cases) {
    boxes.Clear();
    uint8_t req[17] = {};
    req[16] = c.address;
    EXPECT_EQ(CheckRequisites(req, c.with_parent ? &window : nullptr), c.result);
    if (c.result == 0)
      ExpectInfoBoxes(boxes, {"Сетевой адрес может быть задан в пределах 1-255!"}, &window);
    else
      EXPECT_EQ(boxes.Count(), 0u);
  }
}

// --- Week schedule -----------------------------------------------------------------------

TEST(ClampScheduleTest, KeepsTheEndOfDayAndClampsWhatLiesBeyond) {
  struct Case {
    uint8_t in[4], out[4];
  } cases[] = {
      {{18, 24, 3, 9}, {18, 24, 3, 9}},   // "18 to end of day" survives
      {{24, 0, 0, 0}, {24, 0, 0, 0}},
      {{25, 30, 2, 0}, {0, 0, 2, 0}},
      {{0, 23, 4, 7}, {0, 23, 0, 7}},     // the spare byte is left alone
      {{255, 255, 255, 255}, {0, 0, 0, 255}},
      {{6, 24, 5, 0}, {6, 24, 0, 0}},
  };
  for (const auto& c : cases) {
    Image im;
    for (int e = 0; e < 7 * 24; ++e) std::memcpy(im.p() + kSchedule + 4 * e, c.in, 4);
    EXPECT_EQ(ClampSchedule(im.p()), 1);
    for (int e = 0; e < 7 * 24; ++e)
      ASSERT_EQ(std::memcmp(im.p() + kSchedule + 4 * e, c.out, 4), 0) << "entry " << e;
    EXPECT_EQ(im.bytes[kSchedule - 1], Image().bytes[kSchedule - 1]);
    EXPECT_EQ(im.bytes[kSchedule + 672], Image().bytes[kSchedule + 672]);
  }
}

// --- Discrete inputs and outputs in use ------------------------------------------------

class CheckIoInUseTest : public ::testing::Test {
 protected:
  int Check(int module, int channel, int io, int filter = kNoPumpRoleFilter) {
    boxes_.Clear();
    return CheckIoInUse(im_.p(), module, channel, &window_, io, filter);
  }
  std::string Only() {
    auto b = boxes_.Boxes();
    EXPECT_EQ(b.size(), 1u);
    if (b.empty()) return std::string();
    EXPECT_EQ(b[0].title, "Информация");
    EXPECT_EQ(b[0].icon, platform::Icon::Information);
    EXPECT_EQ(b[0].parent, &window_);
    return b[0].text;
  }
  static std::string InputText(const std::string& name, const std::string& role) {
    return "Данный дискретный вход уже используется \"" + name + " " + role + "\"!";
  }
  static std::string OutputText(const std::string& name, const std::string& role) {
    return "Данный выход уже используется \"" + name + " " + role + "\"!";
  }
  Image im_;
  TestWindow window_;
  MessageRecorder boxes_;
};

TEST_F(CheckIoInUseTest, RejectsModuleAndChannelOutOfRangeAndPassesNone) {
  // Stray signals everywhere on module 0: channel 36 must not look at them.
  std::memset(im_.p() + 11888, 0, kConfigImageSize - 11888);
  EXPECT_EQ(Check(0, 36, kIoInput), 1);
  EXPECT_EQ(boxes_.Count(), 0u);
  for (int module : {-1, 10, 15}) {
    EXPECT_EQ(Check(module, 3, kIoInput), 0);
    EXPECT_EQ(Only(), "Недопустимое значение поля \"модуль\"!");
  }
  for (int channel : {37, 63, -1}) {
    EXPECT_EQ(Check(0, channel, kIoOutput), 0);
    EXPECT_EQ(Only(), "Недопустимое значение поля \"номер канала\"!");
  }
}

TEST_F(CheckIoInUseTest, FreeImageUsesNothing) {
  for (int module = 0; module <= 9; ++module)
    for (int channel = 0; channel < 36; ++channel)
      for (int io : {kIoInput, kIoOutput}) ASSERT_EQ(Check(module, channel, io), 1);
}

struct RegulatorRole {
  int io, word, lo;
  const char* role;
};

TEST_F(CheckIoInUseTest, EveryRegulatorSignalIsFoundWithItsRole) {
  const RegulatorRole roles[] = {
      {kIoInput, 0, 0, "вход открытия"},      {kIoInput, 0, 6, "вход закрытия"},
      {kIoInput, 0, 24, "вход 40%"},          {kIoInput, 2, 8, "вход Авария"},
      {kIoInput, 2, 14, "вход Рабочий"},      {kIoInput, 3, 0, "вход Ручн."},
      {kIoInput, 3, 6, "вход Стоп"},          {kIoInput, 6, 0, "вход откр.для РУ"},
      {kIoInput, 6, 6, "вход закр.для РУ"},   {kIoOutput, 0, 12, "выход открытия"},
      {kIoOutput, 0, 18, "выход закрытия"},   {kIoOutput, 2, 20, "выход пуск"},
      {kIoOutput, 2, 26, "выход Снять авар."}, {kIoOutput, 4, 10, "выход Клапан 4"},
  };
  for (const auto& r : roles) {
    im_ = Image();
    const size_t at = RegulatorAt(5);
    im_.Set(at, 1, 0, 5, 8);
    im_.Set(at, 1, 5, 5, 2);  // PТпсо
    im_.Name(at + 28, "Рег");
    im_.Set(at, 2, 0, 4, 3);
    im_.Set(at, r.word, r.lo, 6, 17);
    EXPECT_EQ(Check(3, 17, r.io), 0) << r.role;
    EXPECT_EQ(Only(), r.io == kIoInput ? InputText("Рег (PТпсо)", r.role) : OutputText("Рег (PТпсо)", r.role));
    // Another module, the other direction or another channel: free.
    EXPECT_EQ(Check(4, 17, r.io), 1);
    EXPECT_EQ(Check(3, 17, r.io == kIoInput ? kIoOutput : kIoInput), 1);
    EXPECT_EQ(Check(3, 16, r.io), 1);
    // A free regulator slot is never looked at.
    im_.Set(at, 1, 0, 5, 0);
    EXPECT_EQ(Check(3, 17, r.io), 1);
  }
}

TEST_F(CheckIoInUseTest, FirstRegulatorAndFirstFieldWin) {
  for (int r : {2, 6}) {
    const size_t at = RegulatorAt(r);
    im_.Set(at, 1, 0, 5, 8);
    im_.Set(at, 1, 5, 5, 18);  // no designation: "Регулятор %d"
    im_.Set(at, 2, 0, 4, 1);
    im_.Set(at, 0, 6, 6, 9);   // closing input
    im_.Set(at, 3, 0, 6, 9);   // manual input, later in the table
  }
  EXPECT_EQ(Check(1, 9, kIoInput), 0);
  EXPECT_EQ(Only(), InputText("Регулятор 3", "вход закрытия"));
}

TEST_F(CheckIoInUseTest, RegulatorIsReportedBeforeAnAlarmSensorOrPump) {
  AddRegulator(im_, 0);
  im_.Set(RegulatorAt(0), 2, 0, 4, 2);
  im_.Set(RegulatorAt(0), 0, 0, 6, 7);    // input 7
  im_.Set(RegulatorAt(0), 0, 12, 6, 8);   // output 8
  AddSensor(im_, 0);
  im_.Set(SensDpAt(0), 0, 0, 4, 2);
  im_.Set(SensDpAt(0), 0, 4, 6, 7);
  AddAlarm(im_, 0);
  im_.Set(AlarmAt(0), 0, 11, 4, 2);
  im_.Set(AlarmAt(0), 0, 5, 6, 8);
  EXPECT_EQ(Check(2, 7, kIoInput), 0);
  EXPECT_EQ(Only(), InputText("PТпом", "вход открытия"));
  EXPECT_EQ(Check(2, 8, kIoOutput), 0);
  EXPECT_EQ(Only(), OutputText("PТпом", "выход открытия"));
}

TEST_F(CheckIoInUseTest, AlarmsOwnOutputsAndTheLaterAlarmIsNamed) {
  for (int i : {0, 1}) {
    AddAlarm(im_, i);
    im_.Set(AlarmAt(i), 0, 0, 5, uint32_t(i));  // АС, ПС
    im_.Set(AlarmAt(i), 0, 11, 4, 4);
    im_.Set(AlarmAt(i), 0, 5, 6, 30);
  }
  im_.Name(AlarmAt(1) + 4, "Al");
  EXPECT_EQ(Check(4, 30, kIoOutput), 0);
  EXPECT_EQ(Only(), OutputText("Al (ПС)", "выход"));
  EXPECT_EQ(Check(4, 30, kIoInput), 1);  // alarms have no inputs
  im_.Set(AlarmAt(1), 0, 0, 5, 2);       // the second alarm is free now
  EXPECT_EQ(Check(4, 30, kIoOutput), 0);
  EXPECT_EQ(Only(), OutputText("АС", "выход"));
}

TEST_F(CheckIoInUseTest, SensorsOwnInputsAndTheLaterSensorIsNamed) {
  for (int n : {3, 20}) {
    AddSensor(im_, n);
    im_.Set(SensDpAt(n), 0, 23, 7, n == 3 ? 1 : 14);  // Стоп, Зим/Лет
    im_.Set(SensDpAt(n), 0, 0, 4, 9);
    im_.Set(SensDpAt(n), 0, 4, 6, 35);
  }
  EXPECT_EQ(Check(9, 35, kIoInput), 0);
  EXPECT_EQ(Only(), InputText("Зим/Лет", "вход"));
  EXPECT_EQ(Check(9, 35, kIoOutput), 1);  // sensors have no outputs
}

struct PumpRole {
  int io, word, lo;
  const char* role;
  int filter_that_skips;  // -1: none
};

const PumpRole kPumpRoles[] = {
    {kIoInput, 2, 14, "вход работа", 0},        {kIoInput, 3, 0, "вход дист.", 1},
    {kIoInput, 2, 8, "вход авария", 2},         {kIoInput, 3, 6, "вход стоп", 3},
    {kIoOutput, 2, 20, "выход вкл./выкл.", -1}, {kIoOutput, 0, 12, "выход больше", -1},
    {kIoOutput, 0, 18, "выход меньше", -1},     {kIoOutput, 2, 26, "выход сбр. авар.", -1},
};

// Pump group 0 "Мхв" with pumps in slots 1 and 2 on module 6 (signals cleared).
void TwoPumps(Image& im) {
  const size_t g = GroupAt(0);
  im.Set(g, 2, 0, 5, 0);
  im.Set(g, 2, 10, 5, 1);
  im.Set(g, 2, 25, 3, 2);
  for (int p : {1, 2}) {
    im.Set(PumpAt(p), 5, 11, 5, 0);
    im.Set(PumpAt(p), 2, 0, 4, 6);
  }
}

TEST_F(CheckIoInUseTest, EveryPumpSignalIsFoundAndTheFilterPassesOverItsRole) {
  for (const auto& r : kPumpRoles) {
    im_ = Image();
    TwoPumps(im_);
    im_.Set(PumpAt(2), r.word, r.lo, 6, 11);
    EXPECT_EQ(Check(6, 11, r.io), 0) << r.role;
    const std::string name = "Мхв, насос 2";
    EXPECT_EQ(Only(), r.io == kIoInput ? InputText(name, r.role) : OutputText(name, r.role));
    for (int filter = 0; filter <= 3; ++filter)
      EXPECT_EQ(Check(6, 11, r.io, filter), filter == r.filter_that_skips ? 1 : 0) << r.role << filter;
    EXPECT_EQ(Check(5, 11, r.io), 1);
  }
}

TEST_F(CheckIoInUseTest, FilteredRoleLetsTheNextEqualFieldCount) {
  TwoPumps(im_);
  im_.Set(PumpAt(1), 2, 14, 6, 4);  // вход работа
  im_.Set(PumpAt(1), 3, 6, 6, 4);   // вход стоп
  EXPECT_EQ(Check(6, 4, kIoInput, 0), 0);
  EXPECT_EQ(Only(), InputText("Мхв, насос 1", "вход стоп"));
}

TEST_F(CheckIoInUseTest, LaterPumpReplacesAnEarlierOne) {
  TwoPumps(im_);
  im_.Set(PumpAt(1), 2, 20, 6, 12);
  im_.Set(PumpAt(2), 0, 12, 6, 12);
  EXPECT_EQ(Check(6, 12, kIoOutput), 0);
  EXPECT_EQ(Only(), OutputText("Мхв, насос 2", "выход больше"));
}

TEST_F(CheckIoInUseTest, FreePumpsAreNeverLookedAt) {
  TwoPumps(im_);
  im_.Set(PumpAt(4), 2, 0, 4, 6);   // pump 4 is free (owning group 12)
  im_.Set(PumpAt(4), 2, 20, 6, 13);
  im_.Set(ValveBeforeAt(4), 2, 0, 4, 6);
  im_.Set(ValveBeforeAt(4), 2, 20, 6, 13);
  EXPECT_EQ(Check(6, 13, kIoOutput), 1);
}

struct ValveRole {
  int io;
  int drive;  // word 1 bits 0-4
  int word, lo;
  const char* role;
};

const ValveRole kValveRoles[] = {
    {kIoInput, 6, 0, 0, "вход откр. задв."},   {kIoInput, 6, 0, 6, "вход закр. задв."},
    {kIoInput, 14, 3, 0, "вход авар. задв."},  {kIoInput, 6, 2, 14, "вход раб. задв."},
    {kIoInput, 14, 2, 14, "вход раб. задв."},  {kIoOutput, 6, 0, 12, "выход откр. задв."},
    {kIoOutput, 6, 0, 18, "выход закр. задв."}, {kIoOutput, 14, 2, 20, "выход пуск задв."},
};

TEST_F(CheckIoInUseTest, EveryValveSignalIsFoundBeforeAndAfterThePump) {
  for (bool after : {false, true}) {
    for (const auto& v : kValveRoles) {
      im_ = Image();
      TwoPumps(im_);
      const size_t at = after ? ValveAfterAt(2) : ValveBeforeAt(2);
      im_.Set(at, 1, 0, 5, uint32_t(v.drive));
      im_.Set(at, 2, 0, 4, 6);
      im_.Set(at, v.word, v.lo, 6, 21);
      EXPECT_EQ(Check(6, 21, v.io), 0) << v.role << after;
      const std::string role = std::string(v.role) + (after ? "после насоса" : "");
      EXPECT_EQ(Only(), v.io == kIoInput ? InputText("Мхв, насос 2", role) : OutputText("Мхв, насос 2", role));
      // The other drive does not use the field (the running input belongs to both).
      if (!(v.word == 2 && v.lo == 14)) {
        im_.Set(at, 1, 0, 5, v.drive == 6 ? 14 : 6);
        EXPECT_EQ(Check(6, 21, v.io), 1) << v.role << after;
      }
      // A valve on another module is not looked at.
      im_.Set(at, 1, 0, 5, uint32_t(v.drive));
      im_.Set(at, 2, 0, 4, 7);
      EXPECT_EQ(Check(6, 21, v.io), 1);
    }
  }
}

TEST_F(CheckIoInUseTest, RunningInputOfAValveReplacesItsDriveText) {
  TwoPumps(im_);
  const size_t at = ValveBeforeAt(1);
  im_.Set(at, 1, 0, 5, 6);
  im_.Set(at, 2, 0, 4, 6);
  im_.Set(at, 0, 0, 6, 3);
  im_.Set(at, 2, 14, 6, 3);
  EXPECT_EQ(Check(6, 3, kIoInput), 0);
  EXPECT_EQ(Only(), InputText("Мхв, насос 1", "вход раб. задв."));
}

TEST_F(CheckIoInUseTest, ValveBeforeThePumpSkipsTheValveAfterIt) {
  TwoPumps(im_);
  for (size_t at : {ValveBeforeAt(1), ValveAfterAt(1)}) {
    im_.Set(at, 1, 0, 5, 14);
    im_.Set(at, 2, 0, 4, 6);
    im_.Set(at, 2, 20, 6, 30);
  }
  EXPECT_EQ(Check(6, 30, kIoOutput), 0);
  EXPECT_EQ(Only(), OutputText("Мхв, насос 1", "выход пуск задв."));
}

TEST_F(CheckIoInUseTest, ValvesAreLookedAtOnlyUntilSomethingIsFound) {
  TwoPumps(im_);
  // Pump 1's valve matches; pump 2's valve would match too but is not looked at.
  for (int p : {1, 2}) {
    const size_t at = ValveBeforeAt(p);
    im_.Set(at, 1, 0, 5, 14);
    im_.Set(at, 2, 0, 4, 6);
    im_.Set(at, 2, 20, 6, 31);
  }
  EXPECT_EQ(Check(6, 31, kIoOutput), 0);
  EXPECT_EQ(Only(), OutputText("Мхв, насос 1", "выход пуск задв."));
  // A later pump's own signal still replaces the valve.
  im_.Set(PumpAt(2), 2, 26, 6, 31);
  EXPECT_EQ(Check(6, 31, kIoOutput), 0);
  EXPECT_EQ(Only(), OutputText("Мхв, насос 2", "выход сбр. авар."));
}

// --- Measuring channels in use ---------------------------------------------------------

struct ChannelCase {
  uint32_t kind, method;
  int link1, link2;  // channel codes, 255 none
  int module, channel;
  const char* suffix;  // nullptr: not in use
};

TEST(CheckChannelInUseTest, EachKindUsesTheLinksOfItsMethod) {
  const ChannelCase cases[] = {
      {0, 2, 5, 255, 1, 5, " (канал температуры)"},
      {0, 1, 5, 255, 1, 5, nullptr},               // contract value: no channel
      {1, 2, 30, 255, 2, 6, " (канал давления)"},
      {1, 3, 30, 255, 2, 6, " (канал давления)"},
      {2, 4, 30, 255, 2, 6, " (канал давления)"},
      {2, 5, 30, 255, 2, 6, nullptr},
      {3, 1, 47, 255, 2, 23, " (канал расхода)"},
      {3, 4, 0, 255, 1, 0, " (канал расхода)"},
      {3, 5, 1, 26, 2, 2, " (канал расхода)"},    // СУ2: the second link counts
      {3, 5, 1, 26, 1, 1, " (канал расхода)"},
      {3, 1, 1, 26, 2, 2, nullptr},                // СУ1 ... only link 1
      {3, 2, 9, 255, 2, 25, " (канал расхода)"},   // frequency channel 9: module 2, input 25
      {3, 3, 0, 255, 1, 24, " (канал расхода)"},
      {3, 2, 9, 255, 2, 9, nullptr},
      {3, 0, 5, 255, 1, 5, nullptr},
  };
  MessageRecorder boxes;
  TestWindow window;
  for (const auto& c : cases) {
    Image im;
    im.Set(AnalogAt(3), 6, 0, 3, c.kind);
    im.Set(AnalogAt(3), 6, 3, 8, 43);
    im.Name(AnalogAt(3), "X");
    im.Set(AnalogAt(3), 7, 0, 4, c.method);
    im.Set(AnalogAt(3), 7, 5, 4, 1);  // measuring module
    im.Set(AnalogAt(3), 7, 9, 8, uint32_t(c.link1));
    im.Set(AnalogAt(3), 7, 17, 8, uint32_t(c.link2));
    boxes.Clear();
    const int result = CheckChannelInUse(im.p(), c.module, c.channel, &window);
    const std::string what = std::to_string(c.kind) + "/" + std::to_string(c.method);
    if (c.suffix) {
      EXPECT_EQ(result, 0) << what;
      ExpectInfoBoxes(boxes, {"Данный измерительный канал уже используется \"X (Par#1)" +
                              std::string(c.suffix) + "\"!\r\n"},
                      &window);
    } else {
      EXPECT_EQ(result, 1) << what;
      EXPECT_EQ(boxes.Count(), 0u);
    }
    // A free slot is never looked at.
    im.Set(AnalogAt(3), 6, 0, 3, 4);
    EXPECT_EQ(CheckChannelInUse(im.p(), c.module, c.channel, &window), 1);
  }
}

TEST(CheckChannelInUseTest, FirstParameterIsNamed) {
  MessageRecorder boxes;
  Image im;
  for (int n : {10, 4}) {
    im.Set(AnalogAt(n), 6, 0, 3, 0);
    im.Set(AnalogAt(n), 6, 3, 8, uint32_t(n == 4 ? 1 : 2));  // Тотс, Тпсо
    im.Set(AnalogAt(n), 7, 0, 4, 2);
    im.Set(AnalogAt(n), 7, 5, 4, 1);
    im.Set(AnalogAt(n), 7, 9, 8, 12);
  }
  EXPECT_EQ(CheckChannelInUse(im.p(), 1, 12, nullptr), 0);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "Данный измерительный канал уже используется \"Тотс (канал температуры)\"!\r\n");
}

// --- The whole run ---------------------------------------------------------------------

TEST(ValidateConfigurationTest, ValidImagePassesAndOnlyTheScheduleIsClamped) {
  MessageRecorder boxes;
  TestWindow window;
  Image im = ValidImage();
  im.bytes[kSchedule + 4 * 30 + 2] = 9;
  RecordingHost host(boxes);
  EXPECT_EQ(ValidateConfiguration(im.p(), &window, &host), 1);
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"apply"}));
  EXPECT_EQ(host.images, (std::vector<uint8_t*>{im.p()}));
  EXPECT_EQ(im.bytes[kSchedule + 4 * 30 + 2], 0);
  EXPECT_EQ(im.Text(kRequisites, 16), std::string(15, ' '));
}

// One fault per step, from the requisites to the deltas. A run stops at the first faulty
// step; every step after it keeps its fault unrepaired.
enum Step { kRequisitesStep, kAnalog, kRegulator, kSensor, kAlarm, kPumpGroup, kDelta, kSchedule9, kSteps };

Image FaultyFrom(int first) {
  Image im = ValidImage();
  if (first <= kRequisitesStep) im.bytes[kAddress] = 0;
  if (first <= kAnalog) im.Set(AnalogAt(0), 6, 13, 7, 127);      // no ordinal
  if (first <= kRegulator) im.Set(RegulatorAt(0), 2, 0, 4, 10);  // no module
  if (first <= kSensor) im.Set(SensDpAt(0), 0, 0, 4, 11);
  if (first <= kAlarm) im.Set(AlarmAt(0), 0, 11, 4, 12);
  if (first <= kPumpGroup) im.Set(PumpAt(0), 2, 0, 4, 10);
  if (first <= kDelta) im.Set(DeltaAt(1), 4, 0, 16, (1u << 14) | (127u << 7) | 0x7F);
  if (first <= kSchedule9) im.bytes[kSchedule + 4 * 100 + 2] = 6;
  if (first <= kDelta) im.Name(DeltaAt(1), "dT");
  return im;
}

// The field that each step repairs, and its value after the repair.
struct Witness {
  size_t record;
  int word;
  unsigned lo, width;
  uint32_t valid, faulty, repaired;
};
const Witness kWitness[kSteps] = {
    {0, 0, 0, 0, 0, 0, 0},                    // requisites: nothing to repair
    {0, 0, 0, 0, 0, 0, 0},                    // analog: the ordinal stays
    {RegulatorAt(0), 2, 0, 4, 0, 10, 15},
    {SensDpAt(0), 0, 0, 4, 0, 11, 15},
    {AlarmAt(0), 0, 11, 4, 0, 12, 15},
    {PumpAt(0), 2, 0, 4, 0, 10, 15},
    {0, 0, 0, 0, 0, 0, 0},                    // delta: nothing is repaired
    {kSchedule + 4 * 100, 0, 16, 8, 0, 6, 0},  // day mode of one entry
};

uint32_t WitnessValue(const Image& im, int step) {
  const Witness& w = kWitness[step];
  return im.Get(w.record, w.word, w.lo, w.width);
}

TEST(ValidateConfigurationTest, StopsAtTheFirstFaultyStepInTheControllersOrder) {
  const std::string kMessages[] = {
      "Сетевой адрес может быть задан в пределах 1-255!",
      "Недопустимое значение порядкового номера для \"Аналоговый параметр Par#1 (Par#1)\"!",
      "Не выбран или имеет недопустимое значение \"модуль\" для регулятора \"PТпом (PТпом)\"!",
      "Не выбран или имеет недопустимое значение \"модуль\" для двухпозиционного датчика \"Пуск (Пуск)\"!",
      "Не выбран или имеет недопустимое значение \"модуль\" для сигнализации \"АС (АС)\"!",
      "Не выбран или имеет недопустимое значение \"модуль\" для \"Мхв (Мхв), насос 1\"!",
      "Не задан параметр 1 для макс. расхождения \"dT (N2)\"!",
  };
  for (int first = kRequisitesStep; first < kSteps; ++first) {
    SCOPED_TRACE("first faulty step " + std::to_string(first));
    MessageRecorder boxes;
    TestWindow window;
    Image im = FaultyFrom(first);
    RecordingHost host(boxes);
    const int result = ValidateConfiguration(im.p(), &window, &host);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"apply"}));
    EXPECT_EQ(host.boxes_at_apply, 0u);  // the image is applied before anything is checked
    if (first == kSchedule9) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(boxes.Count(), 0u);
    } else {
      EXPECT_EQ(result, 0);
      ExpectInfoBoxes(boxes, {kMessages[first]}, &window);
    }
    for (int step = kRegulator; step < kSteps; ++step) {
      const Witness& w = kWitness[step];
      if (!w.width) continue;
      const uint32_t expected = step < first ? w.valid : step == first ? w.repaired : w.faulty;
      EXPECT_EQ(WitnessValue(im, step), expected) << "step " << step;
    }
    // No analog parameter is examined before the requisites pass: its name stays empty.
    EXPECT_EQ(im.Text(AnalogAt(0), 8), first == kRequisitesStep ? "" : "Par#1");
  }
}

TEST(ValidateConfigurationTest, RepairsOfEarlierStepsStayAfterALaterFailure) {
  MessageRecorder boxes;
  TestWindow window;
  Image im = FaultyFrom(kAlarm);
  // Repairs made by the passing steps before the alarm fails.
  im.Set(RegulatorAt(0), 5, 16, 2, 2);              // stage counts of a non-stage regulator
  im.Set(RegulatorAt(0), 5, 18, 2, 2);
  im.Set(RegulatorAt(0), 1, 10, 7, 9);              // link beyond the used parameters
  im.Set(AnalogAt(0), 6, 20, 4, 15);                // number field of a designation without one
  im.Set(AlarmAt(0), 0, 5, 6, 40);                  // output fault behind the module fault
  EXPECT_EQ(ValidateConfiguration(im.p(), &window, nullptr), 0);
  ExpectInfoBoxes(boxes,
                  {"Не выбран или имеет недопустимое значение \"модуль\" для сигнализации \"АС (АС)\"!"},
                  &window);
  EXPECT_EQ(im.Text(AnalogAt(0), 8), "Par#1");
  EXPECT_EQ(im.Get(AnalogAt(0), 6, 20, 4), 4u);
  EXPECT_EQ(im.Get(RegulatorAt(0), 5, 16, 2), 1u);
  EXPECT_EQ(im.Get(RegulatorAt(0), 5, 18, 2), 1u);
  EXPECT_EQ(im.Get(RegulatorAt(0), 1, 10, 7), 0x7Fu);
  EXPECT_EQ((im.Text(RegulatorAt(0) + 28, 8)), "PТпом");
  EXPECT_EQ((im.Text(SensDpAt(0) + 8, 8)), "Пуск");
  EXPECT_EQ((im.Text(AlarmAt(0) + 4, 8)), "АС");
  EXPECT_EQ(im.Get(AlarmAt(0), 0, 11, 4), 15u);     // the failing repair stays too
  EXPECT_EQ(im.Get(AlarmAt(0), 0, 5, 6), 40u);      // the check after it did not run
  EXPECT_EQ(im.Get(PumpAt(0), 2, 0, 4), 10u);
}

TEST(ValidateConfigurationTest, SilentRunShowsNothingAndRepairsEverything) {
  MessageRecorder boxes;
  Image im = FaultyFrom(kRequisitesStep);
  im.Set(AlarmAt(0), 0, 5, 6, 40);
  im.Set(SensDpAt(0), 0, 4, 6, 50);
  im.Set(SensDpAt(0), 0, 30, 2, 3);
  im.Set(RegulatorAt(0), 3, 20, 3, 5);
  EXPECT_EQ(ValidateConfiguration(im.p(), nullptr, nullptr), 1);
  EXPECT_EQ(boxes.Count(), 0u);
  for (int step = kRegulator; step < kSteps; ++step) {
    const Witness& w = kWitness[step];
    if (!w.width) continue;
    EXPECT_EQ(WitnessValue(im, step), w.repaired) << "step " << step;
  }
  EXPECT_EQ(im.Get(AlarmAt(0), 0, 5, 6), 36u);
  EXPECT_EQ(im.Get(SensDpAt(0), 0, 4, 6), 36u);
  EXPECT_EQ(im.Get(SensDpAt(0), 0, 30, 2), 0u);
  EXPECT_EQ(im.Get(RegulatorAt(0), 3, 20, 3), 0u);
  EXPECT_EQ(im.Text(AnalogAt(0), 8), "Par#1");
  EXPECT_EQ(im.Text(kRequisites, 16), std::string(15, ' '));
}

TEST(ValidateConfigurationTest, SilentRunEndsAtATemperatureWithoutAChannel) {
  MessageRecorder boxes;
  Image im = FaultyFrom(kRegulator);
  AddParameter(im, 1, 0, 1);               // temperature, ordinal 2
  im.Set(AnalogAt(1), 7, 0, 4, 2);         // measured
  im.Set(AnalogAt(1), 7, 5, 4, 1);
  im.Set(AnalogAt(1), 7, 9, 8, 60);        // no such channel
  EXPECT_EQ(ValidateConfiguration(im.p(), nullptr, nullptr), 0);
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(im.Get(AnalogAt(1), 7, 9, 8), 255u);
  // Nothing after the analog parameters ran.
  for (int step = kRegulator; step < kSteps; ++step) {
    const Witness& w = kWitness[step];
    if (!w.width) continue;
    EXPECT_EQ(WitnessValue(im, step), w.faulty) << "step " << step;
  }
}

TEST(ValidateConfigurationTest, AppliesTheImageFirst) {
  // Parameter in slot 2 with slots 0 and 1 free: applying packs it to slot 0, and the
  // parameter's checks then see a count of 1.
  MessageRecorder boxes;
  Image im = ValidImage();
  std::vector<uint8_t> param(im.p() + AnalogAt(0), im.p() + AnalogAt(0) + 48);
  std::memcpy(im.p() + AnalogAt(2), param.data(), 48);
  std::memset(im.p() + AnalogAt(0), 0, 48);
  StoreU32(im.p(), AnalogAt(0) + 24, 0xFE27C);
  EXPECT_EQ(ValidateConfiguration(im.p(), nullptr, nullptr), 1);
  EXPECT_EQ(im.bytes[8016], 1);
  EXPECT_EQ(im.Text(AnalogAt(0), 8), "Par#1");
  EXPECT_EQ(LoadU32(im.p(), AnalogAt(2) + 24), 0xFE27Cu);
}

TEST(ValidateConfigurationTest, GroupRangeOverAFreePumpStaysInBounds) {
  // Group 0 claims slots 10 and 11; pump 11 is free (its owner 12 names no group).
  MessageRecorder boxes;
  Image im = ValidImage();
  im.Set(GroupAt(0), 2, 10, 5, 10);
  im.Set(GroupAt(0), 2, 25, 3, 2);
  std::memcpy(im.p() + PumpAt(10), im.p() + PumpAt(0), 28);
  const Image fresh;
  std::memcpy(im.p() + PumpAt(0), fresh.bytes.data() + PumpAt(0), 28);
  im.Set(PumpAt(11), 2, 0, 4, 12);
  EXPECT_EQ(ValidateConfiguration(im.p(), nullptr, nullptr), 1);
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(im.Get(PumpAt(11), 2, 0, 4), 15u);  // visited and repaired like the others
  // The in-use check names the used pump and passes over the free one.
  EXPECT_EQ(CheckIoInUse(im.p(), 0, 5, nullptr, kIoOutput, kNoPumpRoleFilter), 0);
  EXPECT_EQ(boxes.Texts().back(), "Данный выход уже используется \"Мхв (Мхв), насос 1 выход вкл./выкл.\"!");
}

// --- Links to free slots ----------------------------------------------------------------

// A valid configuration in which every kind of link names a used element: regulator 1
// additional to regulator 0, sensor 1 naming regulator 0 and sensor 2 pump group 0, a
// delta of parameters 0 and 1, the valve actuator, the group, its pump and the pump's
// valve on parameter 0. Validated once, so that validating it again changes nothing.
Image LinkedImage() {
  Image im = ValidImage();
  uint8_t* img = im.p();
  AddParameter(im, 1, 2, 1);
  AddRegulator(im, 1, 1);
  SetField(*RegulatorConfigAt(img, 1), regul::Additional, 1);
  SetField(*RegulatorConfigAt(img, 1), regul::MainRegulator, 0);
  SetField(*RegulatorConfigAt(img, 0), regul::RegParam, 0);
  for (int n = 1; n <= 2; ++n) {
    AddSensor(im, n, uint32_t(n));
    SensDpRecord& s = *::SensDpAt(img, n);
    SetField(s, sensdp::Designation, 3 + uint32_t(n));
    SetField(s, sensdp::Input, uint32_t(n));
    SetField(s, sensdp::Use, uint32_t(n - 1));
    SetField(s, sensdp::Link, 0);
  }
  ::DeltaAt(img, 0).params = static_cast<uint16_t>(kDeltaUsedBit | 0 | (1 << 7));
  ImConfigRecord* valve = nullptr;
  GetImRecords(img, ActuatorKind::Valve, 0, &valve, nullptr);
  SetField(*valve, im::Designation, 0);
  SetField(*valve, im::RegParam, 0);
  SetField(*PumpGroupAt(img, 0), pgroup::RegParam, 0);
  SetField(*PumpRecordAt(img, 0), pump::DdP, 0);
  SetField(*PumpValveBefore(img, 0), im::RegParam, 0);
  return im;
}

// One link field: how to read and write it, its none value.
struct LinkField {
  const char* what;
  std::function<uint32_t(uint8_t*)> get;
  std::function<void(uint8_t*, uint32_t)> set;
  uint32_t none;
  int valid;  // the result of validation once the link is none
};

template <class Rec>
LinkField Link(const char* what, Rec* (*at)(uint8_t*), BitField f, uint32_t none, int valid = 1) {
  return {what, [=](uint8_t* img) { return GetField(*at(img), f); },
          [=](uint8_t* img, uint32_t v) { SetField(*at(img), f, v); }, none, valid};
}

ImConfigRecord* ValveActuator(uint8_t* img) {
  ImConfigRecord* r = nullptr;
  GetImRecords(img, ActuatorKind::Valve, 0, &r, nullptr);
  return r;
}

std::vector<LinkField> LinkFields() {
  using Reg = RegulatorConfigRecord;
  return {
      Link<Reg>("regulator's parameter", [](uint8_t* img) { return RegulatorConfigAt(img, 0); }, regul::RegParam, 0x7F),
      // An additional regulator without its main regulator is reported.
      Link<Reg>("main regulator", [](uint8_t* img) { return RegulatorConfigAt(img, 1); }, regul::MainRegulator, 0x3F, 0),
      Link<SensDpRecord>("sensor's regulator", [](uint8_t* img) { return ::SensDpAt(img, 1); }, sensdp::Link, 0x3F),
      Link<SensDpRecord>("sensor's pump group", [](uint8_t* img) { return ::SensDpAt(img, 2); }, sensdp::Link, 0x3F),
      Link<PumpRecord>("pump's parameter", [](uint8_t* img) { return PumpRecordAt(img, 0); }, pump::DdP, 0x7F),
      Link<ImConfigRecord>("pump valve's parameter", [](uint8_t* img) { return PumpValveBefore(img, 0); }, im::RegParam,
                           0x7F),
      Link<PumpGroupDescriptor>("group's parameter", [](uint8_t* img) { return PumpGroupAt(img, 0); },
                                pgroup::RegParam, 0x7F),
      Link<ImConfigRecord>("actuator's parameter", ValveActuator, im::RegParam, 0x7F),
  };
}

TEST(ValidateConfigurationTest, ALinkToAFreeSlotOfEveryKindBecomesNoneAndNothingElseChanges) {
  TestWindow window;
  Image base = LinkedImage();
  {
    MessageRecorder boxes;
    ASSERT_EQ(ValidateConfiguration(base.p(), &window, nullptr), 1) << (boxes.Count() ? boxes.Texts()[0] : "");
    Image again = base;
    ASSERT_EQ(ValidateConfiguration(again.p(), &window, nullptr), 1);
    ASSERT_EQ(again.bytes, base.bytes);
  }
  // Slot 5 of every kind is free.
  for (const LinkField& f : LinkFields()) {
    SCOPED_TRACE(f.what);
    Image stale = base;
    ASSERT_EQ(f.get(stale.p()), 0u);
    f.set(stale.p(), 5);
    Image none = base;
    f.set(none.p(), f.none);
    // Packing treats the link as none.
    Image packed = stale;
    PackImage(packed.p());
    EXPECT_EQ(packed.bytes, none.bytes);
    // So does validation, of an image that is not packed again (its counts hold).
    MessageRecorder boxes;
    EXPECT_EQ(ValidateConfiguration(stale.p(), &window, nullptr), f.valid);
    const std::vector<std::string> staleTexts = boxes.Texts();
    boxes.Clear();
    EXPECT_EQ(ValidateConfiguration(none.p(), &window, nullptr), f.valid);
    EXPECT_EQ(boxes.Texts(), staleTexts);
    EXPECT_EQ(f.get(stale.p()), f.none);
    EXPECT_EQ(stale.bytes, none.bytes);
  }
  // A delta whose second parameter names a free slot: none, and then reported.
  Image stale = base;
  ::DeltaAt(stale.p(), 0).params = static_cast<uint16_t>(kDeltaUsedBit | 0 | (5 << 7));
  Image none = base;
  ::DeltaAt(none.p(), 0).params = static_cast<uint16_t>(kDeltaUsedBit | 0 | (0x7F << 7));
  MessageRecorder boxes;
  EXPECT_EQ(ValidateConfiguration(stale.p(), &window, nullptr), 0);
  EXPECT_EQ(stale.bytes, none.bytes);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0].rfind("Не задан параметр 2", 0), 0u) << boxes.Texts()[0];
}

}  // namespace
