// Module operations end to end against the simulated KADM module.
#include <algorithm>
#include <cstring>

#include "device/kadm_operation.h"
#include "ops_rig.h"
#include "platform/text1251.h"

namespace {

using namespace ops_test;

// Puts a simulated KADM module on the rig's simulator and wires one operation object to the
// dialog, link and pages. The Rig base is built first, so the simulator already exists when device
// is initialised from it.
struct ModuleRig : Rig {
  explicit ModuleRig(uint16_t type, bool big = false, Wire wire = Wire::Tcp)
      : Rig(wire), device(simulator.device(), Identity(type, big)) {
    op.SetOwner(&dialog, &link);
    op.SetPages(&pages);
  }
  // Both texts come back in the version line that the connect test compares: text1 at its start,
  // text2 in the first brackets.
  static sim::DeviceIdentity Identity(uint16_t type, bool big) {
    sim::DeviceIdentity id;
    id.type = type;
    id.big_endian = big;
    id.text1 = "КАДМ-2";
    id.text2 = "В/В";
    return id;
  }
  // This overload hides the base's Run, so the call below must be qualified with Rig:: to compile.
  // The returned text is the outcome, compared with kOk or kFailed.
  std::string Run(int code) {
    op.operation_code = code;
    return Rig::Run(op);
  }

  // Declaration order matters: op holds a pointer to pages, and members are destroyed in reverse
  // order, so pages must stay declared before op.
  sim::KadmDevice device;
  FakePages pages;
  CKadmOperation op;
};

// Matches a whole message text at any position, so neither order nor number is tested; callers
// that care check the count themselves.
bool Has(const testing_support::MessageRecorder& r, const std::string& text) {
  for (const auto& t : r.Texts())
    if (t == text) return true;
  return false;
}

TEST(ModuleConnect, ReadsVersionStateSettingsIdentifierAndFiltersByType) {
  for (uint16_t type : {24, 25, 27, 28, 34}) {
    for (bool big : {false, true}) {
      // A new rig for each type and byte order, so nothing read in one round can satisfy the
      // checks of the next.
      ModuleRig rig(type, big);
      rig.device.SetIdentifier("Котёл-3");
      EXPECT_EQ(rig.Run(KADM_OP_CONNECT), kOk) << type;
      EXPECT_EQ(rig.link.m_connectedKind.load(), kConnectedKadm);
      // Only the beginning and the last three characters are pinned; whatever stands between them
      // is left open.
      EXPECT_EQ(rig.op.version_text.find("КАДМ-2 АВ 1.2 ПВ 3.4 (В/В) ("), 0u) << rig.op.version_text;
      EXPECT_EQ(rig.op.version_text.substr(rig.op.version_text.size() - 3), " ()");
      EXPECT_EQ(rig.op.com_settings[3], 1);   // address
      EXPECT_EQ(rig.op.com_settings[4], 10);  // 115200 baud
      EXPECT_EQ(rig.op.com_settings[0], 10);  // time-out, low byte first after conversion
      EXPECT_NE(rig.op.state_text.find("Причина перезапуска процессора: power\r\n"), std::string::npos);
      {
        // The page data is read under its own mutex, and the block releases it before the
        // remaining checks. The size is asserted first because ReadField is told to take 16 bytes.
        std::lock_guard<std::mutex> lock(rig.pages.mutex);
        ASSERT_EQ(rig.pages.identifier.size(), 16u);
        EXPECT_EQ(text1251::ReadField(rig.pages.identifier.data(), 16), "Котёл-3");
      }
      EXPECT_EQ(rig.pages.module_config.Messages(), std::vector<uint32_t>{UM_KADM_COM_SETTINGS_READ});
      // Type 25 is the one type here without filters: its connect succeeds, but the root page gets
      // no message.
      const bool filters = type != 25;
      EXPECT_EQ(rig.pages.root.Messages().size(), filters ? 1u : 0u) << type;
      if (filters) {
        uint16_t f[6];
        // 12 bytes are six 16-bit values. They must read 1 to 6 at the ends in host order for both
        // device byte orders, which shows that the operation has converted them.
        std::memcpy(f, rig.op.filters, 12);
        EXPECT_EQ(f[0], 1);
        EXPECT_EQ(f[5], 6);
      }
    }
  }
}

TEST(ModuleConnect, AControllerIsNoModule) {
  ModuleRig rig(32);
  EXPECT_EQ(rig.Run(KADM_OP_CONNECT), kFailed);
  EXPECT_TRUE(Has(rig.boxes, "Подключенное устройство не является модулем КАДМ или ввода/вывода!"));
  EXPECT_EQ(rig.link.m_connectedKind.load(), kConnectedNone);
}

TEST(ModuleState, FindingsInformButNeverFail) {
  ModuleRig rig(24);
  ASSERT_EQ(rig.Run(KADM_OP_CONNECT), kOk);
  // Drops anything shown by the connect, so the count of two below belongs to the state read
  // alone.
  rig.boxes.Clear();
  // The sum is 128 + 1536 + 16 = 1680. Bits 6 and 7 are the restart state, the same field the
  // startup command test expects to be cleared.
  rig.device.SetState((2u << 6) | (3u << 9) | (1u << 4));
  EXPECT_EQ(rig.Run(KADM_OP_READ_STATE), kOk);
  EXPECT_NE(rig.op.state_text.find("watch dog (data abort)\r\n"), std::string::npos);
  EXPECT_TRUE(Has(rig.boxes, "Устройство было перезагружено по причине срабатывания watch dog (data abort)!"));
  EXPECT_TRUE(Has(rig.boxes, "Обнаружена ошибка записи во флэш-память!"));
  ASSERT_EQ(rig.boxes.Count(), 2u);
  for (const auto& b : rig.boxes.Boxes()) {
    EXPECT_EQ(b.title, "Информация");
    EXPECT_EQ(b.icon, platform::Icon::Warning);
  }
}

TEST(ModuleSettings, ChecksumOfTheReadIsTestedAndTheWriteSendsItsOwn) {
  for (bool big : {false, true}) {
    ModuleRig rig(27, big);
    ASSERT_EQ(rig.Run(KADM_OP_CONNECT), kOk);
    // Spoiled only after the connect, which reads these settings too. The mismatch is reported in
    // a box, yet the read still ends with kOk.
    rig.device.CorruptComChecksum();
    EXPECT_EQ(rig.Run(KADM_OP_READ_COM_SETTINGS), kOk);
    EXPECT_TRUE(Has(rig.boxes,
                    "Прочитанная и подсчитанная контрольные суммы области \"Настройки последовательного порта ИМ\" "
                    "не сходятся!"));
    // The page edits the copy; the write covers what it writes with a fresh checksum.
    rig.op.com_settings[3] = 17;
    rig.op.com_settings[4] = 6;
    EXPECT_EQ(rig.Run(KADM_OP_WRITE_COM_SETTINGS), kOk) << big;
    EXPECT_EQ(rig.device.RejectedComWrites(), 0);
    // 17 and 6 differ from the 1 and 10 a connect loads, so finding them in the device proves that
    // the write arrived.
    auto held = rig.device.ComSettings();
    EXPECT_EQ(held[3], 17);
    EXPECT_EQ(held[4], 6);
  }
}

TEST(ModuleCommands, StartupServiceAndIdentifier) {
  ModuleRig rig(28, true);
  ASSERT_EQ(rig.Run(KADM_OP_CONNECT), kOk);
  rig.op.StartStartupCommand(0x0101);
  // The Start calls hand the work to the link's worker. The result and the device may be looked at
  // only once the worker has ended, and waiting through the dispatcher lets its UI calls run
  // meanwhile.
  platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000);
  EXPECT_EQ(rig.dialog.Result(), kOk);
  EXPECT_EQ(rig.device.StartupCommands(), std::vector<uint16_t>{0x0101});
  EXPECT_EQ((rig.device.State() >> 6) & 3u, 0u);  // restart state cleared
  rig.op.StartServiceCommand(2);
  platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000);
  // The device is big-endian, so a missed byte swap would show here as 512 instead of 2. The
  // startup value 0x0101 reads the same either way round.
  EXPECT_EQ(rig.device.ServiceCommands(), std::vector<uint16_t>{2});
  // StartWriteIdentifier takes no argument; the text has to be in the operation's register image
  // beforehand.
  text1251::WriteField(rig.op.reg.at(kadm::kIdentifier), kadm::kIdentifierSize, "Насосная 5");
  rig.op.StartWriteIdentifier();
  platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000);
  EXPECT_EQ(rig.dialog.Result(), kOk);
  EXPECT_EQ(rig.device.Identifier(), "Насосная 5");
  // Module operations always use functions 3 and 16, whatever the controller setting.
  rig.link.m_readFunction = 1;
  EXPECT_EQ(rig.Run(KADM_OP_READ_IDENTIFIER), kOk);
  // The log is not cleared in this test, so the connect and the commands are covered as well. The
  // cast makes a failure print the function as a number.
  for (const auto& e : rig.simulator.Log()) EXPECT_TRUE(e.function == 3 || e.function == 16) << int(e.function);
}

// The two slow writes wait 20 s for their answer; every other request the link's time.
TEST(ModuleCommands, SettingsAndIdentifierWritesWaitTwentySeconds) {
  // The bridge wire is needed because its query records carry the time-out of each request.
  ModuleRig rig(24, false, Wire::Bridge);
  ASSERT_EQ(rig.Run(KADM_OP_CONNECT), kOk);
  for (int code : {KADM_OP_WRITE_COM_SETTINGS, KADM_OP_WRITE_IDENTIFIER, KADM_OP_WRITE_STARTUP_COMMAND,
                   KADM_OP_WRITE_SERVICE_COMMAND, KADM_OP_READ_STATE})
    EXPECT_EQ(rig.Run(code), kOk) << code;
  const auto queries = rig.bridge->Queries();
  ASSERT_FALSE(queries.empty());
  int slow = 0;
  for (const auto& q : queries) {
    // The kadm constants are byte offsets while a query names registers, hence the halving: byte
    // 100 would be register 50. Function 16 is part of the test because reads of the same areas
    // keep the ordinary 1000 ms.
    const bool twenty = q.function == 16 && (q.first == kadm::kComSettings / 2 || q.first == kadm::kIdentifier / 2);
    EXPECT_EQ(q.timeout_ms, twenty ? 20000u : 1000u) << q.first;
    slow += twenty;
  }
  // Without this count the loop would also pass if no query had matched the two slow addresses.
  EXPECT_EQ(slow, 2);
}

// The headings, result lines and step texts of the module operations.
TEST(ModuleConnect, HeadingsAndStepTexts) {
  ModuleRig rig(24);
  ASSERT_EQ(rig.Run(KADM_OP_CONNECT), kOk);
  EXPECT_EQ(rig.dialog.Results(),
            (std::vector<std::string>{"Попытка соединения с прибором...", "Чтение информации об устройстве...",
                                      "Чтение состояния из RAM ИМ...", "Чтение идентификатора из RAM ИМ...",
                                      "Чтение настроек фильтров ИМ...", kOk}));
  // The step lines, among the link's own lines.
  const std::vector<std::string> steps = {"Чтение версии...\r\n", "Чтение состояния устройства ИМ...\r\n",
                                         "Чтение настроек СОМ порта ИМ...\r\n",
                                         "Чтение идентификатора модуля...\r\n", "Чтение настроек фильтров ИМ...\r\n"};
  std::vector<std::string> seen;
  // Keeps lines with the step ending, minus frame dumps (marked ==>>) and lines starting with
  // "Установка"; rfind from position 0 is a starts-with test.
  for (const auto& line : rig.dialog.Monitor())
    if (line.find("...\r\n") != std::string::npos && line.find("==>>") == std::string::npos &&
        line.rfind("Установка", 0) != 0)
      seen.push_back(line);
  EXPECT_EQ(seen, steps);
  // The step is stored without its ending because it is compared twice: with "...\r\n" added in
  // the monitor, and bare among the dialog's operations.
  struct Case { int code; const char* heading; const char* step; } cases[] = {
      {KADM_OP_READ_COM_SETTINGS, "Чтение настроек СОМ порта ИМ...", "Чтение настроек СОМ порта ИМ"},
      {KADM_OP_WRITE_COM_SETTINGS, "Запись настроек СОМ порта ИМ...", "Запись настроек СОМ-порта ИМ"},
      {KADM_OP_READ_STATE, "Чтение состояния устройства ИМ...", "Чтение состояния устройства ИМ"},
      {KADM_OP_WRITE_STARTUP_COMMAND, "Запись сервисной команды startup в ИМ...", "Запись наладочной команды ИМ"},
      {KADM_OP_READ_IDENTIFIER, "Чтение идентификатора ИМ...", "Чтение идентификатора модуля"},
      {KADM_OP_WRITE_IDENTIFIER, "Запсиь идентификатора ИМ...", "Запись идентификатора ИМ"},
      {KADM_OP_WRITE_SERVICE_COMMAND, "Запись сервисной служебной команды в ИМ...", "Запись служебной наладочной команды"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    // All cases share one connection and the dialog keeps its history, so the sizes taken here
    // mark where this run's lines begin.
    const size_t results_before = rig.dialog.Results().size();
    const size_t monitor_before = rig.dialog.Monitor().size();
    EXPECT_EQ(rig.Run(c.code), kOk);
    const auto results = rig.dialog.Results();
    // Each run adds exactly two result lines, the heading and then the outcome.
    ASSERT_EQ(results.size(), results_before + 2);
    EXPECT_EQ(results[results_before], c.heading);
    const auto monitor = rig.dialog.Monitor();
    ASSERT_GT(monitor.size(), monitor_before);
    EXPECT_EQ(monitor[monitor_before], std::string(c.step) + "...\r\n");
    const auto operations = rig.dialog.Operations();
    EXPECT_NE(std::find(operations.begin(), operations.end(), c.step), operations.end());
  }
}

}  // namespace
