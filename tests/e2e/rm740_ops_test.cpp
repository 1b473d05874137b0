// Controller operations end to end: the real link manager against the simulated
// controller, over the real transport library on loopback TCP.
#include <atomic>
#include <cstring>
#include <thread>

#include "device/byte_order.h"
#include "device/config_image.h"
#include "device/validation.h"
#include "ops_rig.h"
#include "platform/system.h"
#include "platform/text1251.h"

namespace {

using namespace ops_test;

// A configuration with content in every converted kind of field.
std::vector<uint8_t> SampleConfiguration() {
  // InitImage lays the defaults first, so fields this function leaves alone hold valid default
  // values rather than plain zeros. Its order before the assignments matters, since a later call
  // would put the defaults back over them.
  ConfigImage img{};
  InitImage(Bytes(img));
  auto& c = img.config;
  text1251::WriteField(c.requisites.name, sizeof c.requisites.name, "Котельная 1");
  c.requisites.networkAddress = 1;
  for (int i = 0; i < kAnalogParamSlots; ++i) {
    // Each slot gets its own value, 100.5, 101.5 and so on, so two slots exchanged on the way
    // through the controller would show up in a byte comparison. The same holds for the confirm
    // times, the current scales and the anti-bounce values below.
    c.anParamLimits[i].alarmHigh = 100.5f + static_cast<float>(i);
    c.anParamLimits[i].lowConfirmTime = static_cast<uint16_t>(10 + i);
  }
  c.dailyRanges.delta1 = 1.25f;
  for (int i = 0; i < kMeasuringChannels; ++i) c.currentScale[i] = {4.0f, 20.0f + static_cast<float>(i)};
  for (int i = 0; i < kModuleRecords; ++i) c.moduleAntiBounce[i] = static_cast<uint16_t>(50 + i);
  c.setpoints[0] = 21.5f;
  img.extDeviceList[1] = 0x2A21;  // measuring module, RTU, 19200 baud, variant 2
  img.extDeviceList[2] = 0x0A12;
  // The counts and types set here are the "actual" values that the channel comparison test expects
  // in its message: 12 inputs on module 2, and type 3 on channel 3 of module 1 (index 2 holds 2 +
  // 1).
  img.physChannels.discrete[1].outputCount = 8;
  img.physChannels.discrete[1].inputCount = 12;
  for (int i = 0; i < 8; ++i) img.physChannels.analog[0].type[i] = static_cast<uint8_t>(i + 1);
  // The image leaves as plain bytes because the simulated controller is loaded with bytes and the
  // tests compare with memcmp or vector equality.
  std::vector<uint8_t> out(kConfigImageSize);
  std::memcpy(out.data(), &img, kConfigImageSize);
  return out;
}

// The image is taken by value, so packing in place changes only this copy and the caller keeps its
// own. Expected images have to pass through here, because after a connect the operation holds the
// packed form of what the controller sent.
std::vector<uint8_t> Packed(std::vector<uint8_t> image) {
  PackImage(image.data());
  return image;
}

bool HasBox(const testing_support::MessageRecorder& r, const std::string& text, const std::string& title,
            platform::Icon icon) {
  // Text, title and icon must all match in the same box. A right text under the wrong title or
  // icon does not count.
  for (const auto& b : r.Boxes())
    if (b.text == text && b.title == title && b.icon == icon) return true;
  return false;
}

bool HasBoxStartingWith(const testing_support::MessageRecorder& r, const std::string& prefix) {
  // rfind with start position 0 can match only at the very beginning, so this is a prefix test
  // that does not search the rest of the text. It serves messages whose tail the tests leave open.
  for (const auto& b : r.Boxes())
    if (b.text.rfind(prefix, 0) == 0) return true;
  return false;
}

// One complete set for a test: the base supplies the simulator, the link, the dialog and the
// recorded boxes, and this type adds the controller, the pages and the operation. The base is
// built first, so the simulator exists when device attaches to it. Members are destroyed in
// reverse order, so op goes before the pages it was given.
struct ControllerRig : Rig {
  explicit ControllerRig(sim::DeviceIdentity id = {}, Wire wire = Wire::Tcp)
      : Rig(wire), device(simulator.device(), id) {
    op.SetOwner(&dialog, &link);
    op.SetPages(&pages);
    // The controller receives the sample unpacked. A test that expects the image after a connect
    // therefore compares with Packed(SampleConfiguration()), not with the sample itself.
    device.LoadConfigImage(SampleConfiguration());
  }
  std::string Connect() { return Run(op, OP_CONNECT); }
  // Returns a copy, so a test can take a snapshot, let an operation run and compare the two
  // afterwards. To change the live image, the tests write through op.Image() instead.
  std::vector<uint8_t> Image() { return std::vector<uint8_t>(op.Image(), op.Image() + kConfigImageSize); }

  sim::Rm740Device device;
  FakePages pages;
  CRm740Operation op;
};

TEST(ControllerConnect, LittleAndBigEndianControllersGiveTheSameImage) {
  // The four images are collected and checked together at the end against one expected image.
  // Equality with it also means that they equal one another, whatever byte and word order the
  // controller used.
  std::vector<std::vector<uint8_t>> images;
  for (bool big : {false, true})
    for (bool words : {false, true}) {
      sim::DeviceIdentity id;
      id.big_endian = big;
      id.word_order_flag = words;
      ControllerRig rig(id);
      EXPECT_EQ(rig.Connect(), kOk) << big << words;
      EXPECT_EQ(rig.link.m_connectedKind.load(), kConnectedRm740);
      EXPECT_EQ(rig.op.device_list_read, 1);
      EXPECT_EQ(rig.op.phys_channels_read, 1);
      EXPECT_EQ(rig.op.config_read, 1);
      // find returning 0 means that the text begins with this string. The remainder, which names
      // the byte order, is checked separately on the next line.
      EXPECT_EQ(rig.op.version_text.find("РМ-740 АВ 1.2 ПВ 3.4 (ГЛВ) ("), 0u) << rig.op.version_text;
      EXPECT_NE(rig.op.version_text.find(big ? "(big endian" : "(little endian"), std::string::npos);
      // The streamed part is evaluated only when the expectation fails. By then there is at least
      // one box, so taking element 0 is valid.
      EXPECT_EQ(rig.boxes.Count(), 0u) << rig.boxes.Texts()[0];
      // The container page was taken down and told of the new image.
      EXPECT_EQ(rig.pages.removals.load(), 1);
      EXPECT_EQ(rig.pages.container.Messages(), std::vector<uint32_t>{UM_IMAGE_REPLACED});
      EXPECT_EQ(rig.pages.archive.Messages(), std::vector<uint32_t>{UM_ARCHIVE_INFO_READ});
      images.push_back(rig.Image());
    }
  const auto expect = Packed(SampleConfiguration());
  for (const auto& img : images) EXPECT_TRUE(img == expect);
}

TEST(ControllerConnect, StepsTextsAndRequestsOfAConnect) {
  ControllerRig rig;
  ASSERT_EQ(rig.Connect(), kOk);
  const auto monitor = rig.dialog.Monitor();
  // Compares whole monitor entries, so each searched text has to include its closing line break.
  auto has = [&](const std::string& s) { return std::find(monitor.begin(), monitor.end(), s) != monitor.end(); };
  EXPECT_TRUE(has("Чтение версии...\r\n"));
  EXPECT_TRUE(has("Чтение списка подключенных устройств из FLASH...\r\n"));
  EXPECT_TRUE(has("Чтение конфигурации (const flash)...\r\n"));
  const auto results = rig.dialog.Results();
  // This has to be an ASSERT, because front() on an empty vector is undefined and the test must
  // stop before it.
  ASSERT_GE(results.size(), 3u);
  EXPECT_EQ(results.front(), "Попытка соединения с контроллером...");
  // The configuration area takes 29 requests of at most 125 registers.
  int config_reads = 0;
  // The area constants are byte addresses, while the log holds register numbers, hence the
  // division by 2. The upper bound is exclusive, so a read that starts right behind the area is
  // not counted.
  for (const auto& e : rig.simulator.Log())
    if (e.function == 3 && e.first >= rm740::kConfigArea / 2 && e.first < (rm740::kConfigArea + rm740::kConfigAreaSize) / 2)
      ++config_reads;
  EXPECT_EQ(config_reads, 29);
}

TEST(ControllerConnect, ExtendedFunctionsReadTheAreasInFewerRequests) {
  ControllerRig rig;
  // Value 1 selects the extended request family. It is set before the connect, so the version read
  // and the checksum read use it as well, and the loop below can demand function 0x41 of every
  // logged request.
  rig.link.m_readFunction = 1;
  ASSERT_EQ(rig.Connect(), kOk);
  int config_reads = 0;
  for (const auto& e : rig.simulator.Log()) {
    EXPECT_EQ(e.function, 0x41);
    if (e.first >= rm740::kConfigArea / 2 && e.first < (rm740::kConfigArea + rm740::kConfigAreaSize) / 2) ++config_reads;
  }
  // The same area took 29 requests with function 3. The image check that follows shows that the
  // larger pieces are put together to the same bytes.
  EXPECT_EQ(config_reads, 7);
  EXPECT_TRUE(rig.Image() == Packed(SampleConfiguration()));
}

TEST(ControllerConnect, FailuresAndToleratedCodes) {
  {  // Another device type stops after the version.
    sim::DeviceIdentity id;
    // The type arrives with the version answer, which is the first request. The single request
    // counted below shows that the connect ends there and asks for nothing more.
    id.type = 33;
    ControllerRig rig(id);
    EXPECT_EQ(rig.Connect(), kFailed);
    EXPECT_TRUE(HasBox(rig.boxes, "Подключенное устройство не является контроллером РМ-740!", "Информация",
                       platform::Icon::Information));
    EXPECT_EQ(rig.link.m_connectedKind.load(), kConnectedNone);
    EXPECT_EQ(rig.simulator.RequestCount(), 1u);
  }
  {  // 0x80 on the device list: shown, connected all the same with an empty list.
    ControllerRig rig;
    rig.device.SetDeviceListException(0x80);
    EXPECT_EQ(rig.Connect(), kOk);
    EXPECT_TRUE(HasBoxStartingWith(rig.boxes, "Список внешних устройств не сконфигурирован!"));
    EXPECT_EQ(rig.link.m_connectedKind.load(), kConnectedRm740);
    // The sample put values into words 1 and 2 of the controller's list, so zeros in all 64 words
    // show that nothing of it reached the image.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(Image(rig.op.Image()).extDeviceList[i], 0);
  }
  {  // 0x83 on the physical channels is passed over too; another code is not.
    ControllerRig rig;
    // 0x83 and 0x84 are tried on separate rigs, so the outcome of the second connect does not
    // depend on anything the first one left behind.
    rig.device.SetPhysChannelsException(0x83);
    EXPECT_EQ(rig.Connect(), kOk);
    ControllerRig other;
    other.device.SetPhysChannelsException(0x84);
    EXPECT_EQ(other.Connect(), kFailed);
  }
  {  // A stale configuration checksum: defaults with the read list, success.
    ControllerRig rig;
    rig.device.SetStaleChecksum(sim::Rm740Device::Config, true);
    // Filling the controller with 0x11 makes its data easy to recognise. A list word is then two
    // 0x11 bytes and reads 0x1111 in either byte order.
    rig.device.LoadConfigImage(std::vector<uint8_t>(kConfigImageSize, 0x11));
    rig.device.SetStaleChecksum(sim::Rm740Device::DeviceList, false);
    EXPECT_EQ(rig.Connect(), kOk);
    EXPECT_TRUE(HasBox(rig.boxes,
                       "Прочитанная и подсчитанная контрольные суммы области настроек \"конфигурация\" не совпадают!",
                       "Ошибка", platform::Icon::Error));
    ConfigImage defaults{};
    InitImage(Bytes(defaults));
    // The defaults must be packed before the comparison, since the operation holds its image in
    // packed form.
    PackImage(Bytes(defaults));
    auto img = rig.Image();
    // Only the configuration area is compared with the defaults. The device list in the same image
    // came from the controller, so a comparison of the whole image would fail on it.
    EXPECT_EQ(std::memcmp(img.data() + kConfigAreaOffset, Bytes(defaults) + kConfigAreaOffset, kConfigAreaSize), 0);
    EXPECT_EQ(Image(img.data()).extDeviceList[0], 0x1111);  // the list as read
  }
  {  // Read function 2: every step names itself.
    ControllerRig rig;
    // 2 belongs to neither request family. The first step fails before it sends anything, which is
    // why the request count stays at zero and the message names the version step.
    rig.link.m_readFunction = 2;
    EXPECT_EQ(rig.Connect(), kFailed);
    EXPECT_TRUE(HasBox(rig.boxes, "Ошибка выполнения ReadVersionInfo!", "Ошибка", platform::Icon::Error));
    EXPECT_EQ(rig.simulator.RequestCount(), 0u);
  }
}

// A connect that fails at any request leaves the image the pages show, and the pages, as
// they were; a failed device-list read keeps the list it would have replaced.
TEST(ControllerConnect, FailureAtEveryRequestLeavesTheImageAndThePagesAlone) {
  ControllerRig rig;
  // Clearing the log also starts the request count again from zero, so total counts the requests
  // of this one connect.
  rig.simulator.ClearLog();
  ASSERT_EQ(rig.Connect(), kOk);
  const uint64_t total = rig.simulator.RequestCount();
  // Guards the loop below: with a total of zero it would run no pass at all and the test would
  // succeed without having checked anything.
  ASSERT_GT(total, 60u);
  // These edits make the image differ from what the controller holds. Without them, a failed
  // connect that had stored freshly read data would leave identical bytes and go unnoticed.
  Image(rig.op.Image()).config.setpoints[2] = 42.5f;  // an edit not yet written
  Image(rig.op.Image()).extDeviceList[7] = 0x1A21;
  const auto image = rig.Image();
  // The first connect already removed the pages once and sent messages, so the loop compares with
  // these marks rather than with zero.
  const int removals = rig.pages.removals.load();
  const size_t container_messages = rig.pages.container.Messages().size();
  for (uint64_t i = 0; i < total; ++i) {
    // The log has to be cleared in each pass because FaultAt counts requests from there. Old
    // faults go too, otherwise the fault of the previous pass would strike at its lower index
    // first.
    rig.simulator.ClearLog();
    rig.simulator.ClearFaults();
    // Code 4 is outside the codes 0x80 and 0x83 that a connect passes over for the list and the
    // channels, so the connect has to fail at every index, including those two reads.
    rig.simulator.FaultAt(i, sim::Fault{sim::Fault::Exception, 4});
    EXPECT_EQ(rig.Connect(), kFailed) << i;
    EXPECT_EQ(rig.link.m_connectedKind.load(), kConnectedNone) << i;
    EXPECT_TRUE(rig.Image() == image) << i;
    EXPECT_EQ(rig.pages.removals.load(), removals) << i;
    EXPECT_EQ(rig.pages.container.Messages().size(), container_messages) << i;
  }
  // The device-list read: checksums first, then the list.
  rig.simulator.ClearFaults();
  rig.simulator.ClearLog();
  // Index 1 is the second request, which is the list itself, since the checksum read has index 0.
  // The call counter is then reset so that it shows whether this operation opened the list dialog.
  rig.simulator.FaultAt(1, sim::Fault{sim::Fault::Exception, 4});
  rig.dialog.device_list_calls = 0;
  EXPECT_EQ(rig.Run(rig.op, OP_READ_EXT_DEVICES), kFailed);
  EXPECT_EQ(rig.dialog.device_list_calls.load(), 0);
  EXPECT_TRUE(rig.Image() == image);
}

// --- Writing the configuration ---------------------------------------------------------

// Connects, changes the configuration and starts the write through its starter.
std::string WriteChanged(ControllerRig& rig, const std::function<void(ConfigImage&)>& change) {
  // Everything after this works on the image the connect has just read, so the change is the only
  // difference from the controller besides what the starter's validation may repair.
  EXPECT_EQ(rig.Connect(), kOk);
  change(Image(rig.op.Image()));
  // Drops the requests and boxes of the connect. Callers can then count requests from index 0 of
  // the write and expect an exact number of boxes.
  rig.simulator.ClearLog();
  rig.boxes.Clear();
  // The starter returns 1 once the write is running and 0 when validation stops it. The test text
  // shows the first box, if there is one, as the likely reason.
  EXPECT_EQ(rig.op.StartWriteConfiguration(), 1) << (rig.boxes.Count() ? rig.boxes.Texts()[0] : "");
  // The result is read only after the worker has ended. Read earlier, it could still be a progress
  // line such as the one for the checksum read.
  EXPECT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 60000));
  return rig.dialog.Result();
}

TEST(ControllerWrite, WritesBothAreasBetweenServiceCommandsAndReadsBack) {
  ControllerRig rig;
  const std::string result = WriteChanged(rig, [](ConfigImage& img) {
    img.config.setpoints[1] = 18.0f;
    img.constFlash.deltas[0].params = 0x1234;
  });
  EXPECT_EQ(result, kOk) << (rig.boxes.Count() ? rig.boxes.Texts()[0] : "");
  // Command 4 opens the write and command 5 closes it. The list is compared as a whole, so an
  // additional or repeated command would fail here too.
  EXPECT_EQ(rig.device.ServiceCommands(), (std::vector<uint16_t>{4, 5}));
  auto held = rig.device.ConfigImage();
  auto mine = rig.Image();
  // The two areas are compared one by one rather than the whole image, because a configuration
  // write does not send the device list or the physical channels.
  EXPECT_EQ(std::memcmp(held.data() + kConfigAreaOffset, mine.data() + kConfigAreaOffset, kConfigAreaSize), 0);
  EXPECT_EQ(std::memcmp(held.data() + kConstFlashOffset, mine.data() + kConstFlashOffset, kConstFlashSize), 0);
  // Order on the wire: command 4, the configuration area, the const flash, command 5.
  std::vector<char> order;
  // Turns each write request into a letter by its register address. The service command is tested
  // first by its exact address. The other two tests rely on the const flash lying below the
  // configuration area, and that area below the service command.
  for (const auto& e : rig.simulator.Log()) {
    if (e.function != 16) continue;
    if (e.first == rm740::kServiceCommand / 2) order.push_back('S');
    else if (e.first >= rm740::kConfigArea / 2 && e.first < rm740::kServiceCommand / 2) order.push_back('C');
    else if (e.first >= rm740::kConstFlash / 2 && e.first < rm740::kConfigArea / 2) order.push_back('F');
  }
  std::string seq(order.begin(), order.end());
  // An area takes several requests, so runs of the same letter are reduced to one: SCCCFFS becomes
  // SCFS. Going back to an area would still show, since SCFCS keeps its second C.
  seq.erase(std::unique(seq.begin(), seq.end()), seq.end());
  EXPECT_EQ(seq, "SCFS");
}

TEST(ControllerWrite, BigEndianControllerHoldsWhatWasWritten) {
  sim::DeviceIdentity id;
  id.big_endian = true;
  ControllerRig rig(id);
  EXPECT_EQ(WriteChanged(rig, [](ConfigImage& img) { img.config.setpoints[2] = -5.5f; }), kOk);
  auto held = rig.device.ConfigImage();
  auto mine = rig.Image();
  // One comparison spans both areas. It covers the const flash only as long as that area follows
  // the configuration area directly in the image.
  EXPECT_EQ(std::memcmp(held.data() + kConfigAreaOffset, mine.data() + kConfigAreaOffset,
                        kConfigAreaSize + kConstFlashSize),
            0);
}

TEST(ControllerWrite, DeviceListComparison) {
  {  // Word 20 is not compared.
    ControllerRig rig;
    // The controller holds another value in this word, so success shows that the word is left out
    // of the comparison made before the write.
    EXPECT_EQ(WriteChanged(rig, [](ConfigImage& img) { img.extDeviceList[20] = 0x0001; }), kOk);
  }
  ControllerRig rig;
  // 0x0021 in word 3 gives type 1 in the lowest four bits and protocol 2 in the next four, against
  // zeros in the controller. Flipping 0x0100 in word 1 turns 0x2A21 into 0x2B21, so its speed
  // field goes from 10 to 11. That makes three differences and three lines.
  EXPECT_EQ(WriteChanged(rig, [](ConfigImage& img) { img.extDeviceList[3] = 0x0021; img.extDeviceList[1] ^= 0x0100; }),
            kFailed);
  ASSERT_EQ(rig.boxes.Count(), 1u);
  const auto box = rig.boxes.Boxes()[0];
  EXPECT_EQ(box.title, "Информация");
  // All the differences are gathered in one box, ordered by module number and not by the order of
  // the edits above. Each line gives the value to be written first and the value found in the
  // controller second.
  EXPECT_EQ(box.text,
            "Конфигурация внешних устройств в приборе отличается от записываемой. Процесс будет прекращен."
            "\r\nМодуль №1, скорость (д.б. 11, факт. 10)!"
            "\r\nМодуль №3, тип устройства (д.б. 1, факт. 0)!"
            "\r\nМодуль №3, протокол (д.б. 2, факт. 0)!");
  EXPECT_TRUE(rig.device.ServiceCommands().empty());  // nothing written
}

TEST(ControllerWrite, PhysicalChannelComparisonPassesOverTheFieldAt42) {
  {
    ControllerRig rig;
    // 77 differs from what the controller holds, and the write still goes through, so this field
    // takes no part in the channel comparison.
    EXPECT_EQ(WriteChanged(rig, [](ConfigImage& img) { img.physChannels.discrete[4].reserved = 77; }), kOk);
  }
  ControllerRig rig;
  EXPECT_EQ(WriteChanged(rig, [](ConfigImage& img) {
              img.physChannels.discrete[1].inputCount = 16;
              // The controller has type 3 in this place, from the sample's i + 1. Indices count
              // from 0 and the message from 1, so analog[0].type[2] is reported as module 1,
              // channel 3, and discrete[1] as module 2.
              img.physChannels.analog[0].type[2] = 9;
            }),
            kFailed);
  ASSERT_EQ(rig.boxes.Count(), 1u);
  // The analog part is reported before the discrete one although the discrete field was changed
  // first. The lone line break between them leaves an empty line in the text.
  EXPECT_EQ(rig.boxes.Boxes()[0].text,
            "Конфигурация физических каналов измерительных модулей в приборе отличается от записываемой. Процесс "
            "будет прекращен."
            "\r\nОтличия в аналоговой части: модуль 1, канал 3 (д.б. 9, факт. 3)!"
            "\r\n"
            "\r\nОтличия в дискретной части: модуль 2, кол-во входов (д.б. 16, факт. 12)!");
  // The comparison comes before command 4, so a difference must leave the controller without any
  // service command.
  EXPECT_TRUE(rig.device.ServiceCommands().empty());
}

// Counts the beeps of the read-back while it lives.
struct BeepCounter {
  BeepCounter() {
    // The hook holds a pointer to this object, so a counter must stay where it was built for as
    // long as the hook is set. Other tones than 7000 Hz for 10 ms are ignored.
    platform::SetBeepHook([this](unsigned hz, unsigned ms) {
      if (hz == 7000 && ms == 10) ++count;
    });
  }
  // Takes the hook out before count is gone, as a later beep would otherwise write to a destroyed
  // object.
  ~BeepCounter() { platform::SetBeepHook(nullptr); }
  // Atomic because a beep may come from the worker's thread while the test reads the number.
  std::atomic<int> count{0};
};

TEST(ControllerWrite, CorruptedWriteIsNeverSuccess) {
  const std::string config_msg = "Записанные и прочитанные настройки конфигурации отличаются!";
  const std::string flash_msg = "Записанные и прочитанные настройки const flash отличаются!";
  for (auto area : {sim::Rm740Device::Config, sim::Rm740Device::ConstFlash}) {
    ControllerRig rig;
    BeepCounter beeps;
    rig.device.SetCorruptWrite(area, true);
    // 20.0 differs from the sample's 21.5, so the check on the image further down can tell the
    // written value from the one the controller had at the connect.
    EXPECT_EQ(WriteChanged(rig, [](ConfigImage& img) { img.config.setpoints[0] = 20.0f; }), kFailed);
    const std::string& msg = area == sim::Rm740Device::Config ? config_msg : flash_msg;
    EXPECT_TRUE(HasBox(rig.boxes, msg, "Ошибка", platform::Icon::Error)) << msg;
    // The data read back goes into separate storage for the comparison. Stored in the image, it
    // would replace the user's settings with the damaged ones.
    EXPECT_FLOAT_EQ(Image(rig.op.Image()).config.setpoints[0], 20.0f);  // the image is the one written
    if (area == sim::Rm740Device::ConstFlash) {
      // The sum of the area as read differs from the one written: the step's checksum
      // message first, then the comparison's, with a beep for the one changed byte.
      const auto texts = rig.boxes.Texts();
      // ASSERT, because the next lines take elements 0 and 1, which must exist.
      ASSERT_EQ(texts.size(), 2u);
      EXPECT_EQ(texts[0],
                "Прочитанная и подсчитанная контрольные суммы области настроек \"конфигурация  (const flash)\" не "
                "совпадают!");
      EXPECT_EQ(texts[1], flash_msg);
      EXPECT_EQ(beeps.count.load(), 1);
    }
  }
}

// A controller that holds other bytes with the same byte sum (two bytes exchanged) is
// found by the byte-for-byte comparison of either area.
TEST(ControllerWrite, ReadBackComparesEveryByte) {
  // offset and size are byte positions in the controller's memory, and beeps is the number of
  // tones expected. Two exchanged bytes differ in two places, so the const flash gives 2, while
  // the configuration comparison makes no sound and gives 0.
  struct Case { size_t offset, size; const char* msg; int beeps; } cases[] = {
      {rm740::kConfigArea, rm740::kConfigAreaSize, "Записанные и прочитанные настройки конфигурации отличаются!", 0},
      {rm740::kConstFlash, rm740::kConstFlashSize, "Записанные и прочитанные настройки const flash отличаются!", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.msg);
    ControllerRig rig;
    BeepCounter beeps;
    // The hook watches one register, the service command, and runs after the controller has stored
    // the written value. It captures c by reference, which holds because c belongs to the table
    // that outlives this rig.
    rig.simulator.device().AddAfterWriteHook(rm740::kServiceCommand / 2, 1, [&c](const sim::Access&, sim::Image& img) {
      // Acts only on the closing command 5. By then both areas are written and the read-back is
      // still to come, so the exchanged bytes can be noticed only by the comparison.
      if (img[rm740::kServiceCommand] != 5) return uint8_t{0};
      // Looks for the first pair of unequal neighbours, since exchanging equal bytes would change
      // nothing. The sum stays the same, for example 0x12 + 0x34 and 0x34 + 0x12 both give 0x46.
      // The bound i + 1 keeps the second byte inside the area.
      for (size_t i = c.offset; i + 1 < c.offset + c.size; ++i)
        if (img[i] != img[i + 1]) {
          std::swap(img[i], img[i + 1]);
          break;
        }
      return uint8_t{0};
    });
    EXPECT_EQ(WriteChanged(rig, [](ConfigImage& img) { img.config.setpoints[0] = 19.0f; }), kFailed);
    // Exactly one box: the checksums agree, so the checksum message of the previous test does not
    // appear and only the comparison reports.
    ASSERT_EQ(rig.boxes.Count(), 1u);
    EXPECT_TRUE(HasBox(rig.boxes, c.msg, "Ошибка", platform::Icon::Error));
    EXPECT_EQ(beeps.count.load(), c.beeps);
    EXPECT_FLOAT_EQ(Image(rig.op.Image()).config.setpoints[0], 19.0f);
  }
}

TEST(ControllerWrite, ValidationFailureStartsNothing) {
  ControllerRig rig;
  ASSERT_EQ(rig.Connect(), kOk);
  // Network address 0 is refused by the validation, so the starter returns 0 before it creates a
  // worker or sends a request.
  Image(rig.op.Image()).config.requisites.networkAddress = 0;
  // A copy of the whole register memory. The comparison at the end shows that a refused start has
  // not prepared any data in it either.
  const auto reg_before = rig.op.reg.bytes;
  rig.simulator.ClearLog();
  EXPECT_EQ(rig.op.StartWriteConfiguration(), 0);
  EXPECT_FALSE(rig.link.WorkerAlive());
  EXPECT_EQ(rig.simulator.RequestCount(), 0u);
  EXPECT_TRUE(rig.op.reg.bytes == reg_before);
}

// The read-back compares with what was sent, not with an image the pages changed meanwhile.
TEST(ControllerWrite, ReadBackComparesWithWhatWasSent) {
  ControllerRig rig({}, Wire::Bridge);  // the hook runs on the worker's thread
  // Set on the worker's thread and read by the test, hence atomic. It also proves at the end that
  // the hook really ran, as the test would otherwise pass without any edit.
  std::atomic<bool> edited{false};
  rig.simulator.device().AddAfterWriteHook(rm740::kServiceCommand / 2, 1, [&](const sim::Access&, sim::Image& img) {
    // The command is tested first, so the flag is set only at command 5. exchange returns the old
    // value, which limits the edit to a single time even if the command came again.
    if (img[rm740::kServiceCommand] == 5 && !edited.exchange(true)) {
      Image(rig.op.Image()).config.setpoints[1] = 30.0f;  // an edit while the write runs
      Image(rig.op.Image()).constFlash.deltas[1].params = 0x4321;
    }
    return uint8_t{0};
  });
  // 17.0 goes to the controller and the image then changes to 30.0 before the read-back. A
  // comparison with the live image would find 30.0 against 17.0 and fail, so kOk means that the
  // sent data was kept for it.
  EXPECT_EQ(WriteChanged(rig, [](ConfigImage& img) { img.config.setpoints[1] = 17.0f; }), kOk)
      << (rig.boxes.Count() ? rig.boxes.Texts()[0] : "");
  EXPECT_TRUE(edited.load());
  auto held = rig.device.ConfigImage();
  EXPECT_FLOAT_EQ(Image(held.data()).config.setpoints[1], 17.0f);
}

// A fault or a stop at any request of a write: never success, and the configuration image
// stays whole.
TEST(ControllerWrite, FaultAtEveryRequestIndexIsNeverSuccess) {
  // Count the requests of a clean write first.
  uint64_t total = 0;
  {
    ControllerRig rig({}, Wire::Bridge);
    ASSERT_EQ(WriteChanged(rig, [](ConfigImage& img) { img.config.setpoints[3] = 1.0f; }), kOk);
    // The same change is used in the loop below, so its writes send the same requests and every
    // index up to total is reached.
    total = rig.simulator.RequestCount();
  }
  ASSERT_GT(total, 60u);
  for (auto kind : {sim::Fault::NoAnswer, sim::Fault::Drop, sim::Fault::Exception}) {
    for (uint64_t i = 0; i < total; ++i) {
      // A new rig for each index, so that a broken connection or a controller with half a
      // configuration does not influence the next case.
      ControllerRig rig({}, Wire::Bridge);
      ASSERT_EQ(rig.Connect(), kOk);
      Image(rig.op.Image()).config.setpoints[3] = 1.0f;
      // The starter validates again and may correct fields. With the corrections made before the
      // snapshot, its own pass finds nothing left to alter, and any difference afterwards comes
      // from the write.
      ValidateConfiguration(rig.op.Image(), nullptr, &rig.op);  // the starter's repairs, made first
      const auto image = rig.Image();
      rig.simulator.ClearLog();
      // The index counts from the ClearLog above, so the requests of the connect are not included
      // and index 0 is the first request of the write.
      rig.simulator.FaultAt(i, sim::Fault{kind, 4});
      rig.op.StartWriteConfiguration();
      ASSERT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 20000));
      // The expected text is the same for all three kinds of fault and at every index, the
      // read-back included. A write whose data arrived but could not be verified also counts as
      // failed.
      EXPECT_EQ(rig.dialog.Result(), kFailed) << "fault " << kind << " at " << i;
      EXPECT_TRUE(rig.Image() == image) << i;
    }
  }
}

TEST(ControllerWrite, StopAtEveryRequestIndexIsNeverSuccess) {
  uint64_t total = 0;
  {
    ControllerRig rig({}, Wire::Bridge);
    ASSERT_EQ(WriteChanged(rig, [](ConfigImage&) {}), kOk);
    total = rig.simulator.RequestCount();
  }
  ASSERT_GT(total, 120u);  // the read-back included
  for (uint64_t i = 0; i < total; ++i) {
    ControllerRig rig({}, Wire::Bridge);
    ASSERT_EQ(rig.Connect(), kOk);
    // As in the fault test, the repairs are made before the snapshot so that they are not mistaken
    // for an effect of the stopped write.
    ValidateConfiguration(rig.op.Image(), nullptr, &rig.op);
    const auto image = rig.Image();
    rig.simulator.ClearLog();
    // The stop arrives while request i is on its way.
    rig.simulator.device().AddReadHook(0, 0xFFFF, [&, i](const sim::Access&, sim::Image&) {
      // The request being handled is already in the count, so request i, counted from 0, is
      // running when the count is i + 1. For i = 0 the stop comes while the count is 1.
      if (rig.simulator.RequestCount() == i + 1) rig.link.m_abort = 1;
      return uint8_t{0};
    });
    // A second hook is needed because the first one sees only reads. Together they cover all
    // addresses, so whichever kind request i is, one of them sets the stop.
    rig.simulator.device().AddWriteHook(0, 0xFFFF, [&, i](const sim::Access&, sim::Image&) {
      if (rig.simulator.RequestCount() == i + 1) rig.link.m_abort = 1;
      return uint8_t{0};
    });
    rig.op.StartWriteConfiguration();
    ASSERT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 20000));
    const std::string r = rig.dialog.Result();
    // kAborted is demanded only if request i was really sent. Otherwise no stop was requested at
    // that index, and the weaker check below is all that applies.
    if (i + 1 <= rig.simulator.RequestCount()) {
      EXPECT_EQ(r, kAborted) << i;
    }
    EXPECT_NE(r, kOk) << i;
    EXPECT_TRUE(rig.Image() == image) << i;
  }
}

// --- Service operations ----------------------------------------------------------------

TEST(ControllerService, PasswordReadAndWrite) {
  ControllerRig rig;
  ASSERT_EQ(rig.Connect(), kOk);
  rig.device.SetPassword(11, "abcd");
  rig.simulator.ClearLog();
  rig.op.StartReadPassword(11);
  platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000);
  EXPECT_EQ(rig.dialog.Result(), kOk);
  auto log = rig.simulator.Log();
  ASSERT_EQ(log.size(), 1u);
  // Register 4842 is byte 9684, the start of entry 11. Two registers make 4 bytes, so the read
  // fetches only the first half of the 8-byte entry.
  EXPECT_EQ(log[0].first, 4842);
  EXPECT_EQ(log[0].count, 2);
  auto coded = rig.device.CodedPassword(11);
  // An entry takes 8 bytes, so number 11 starts at 11 * 8 = 88. What arrives is the coded form,
  // which is compared with the controller's own and not with "abcd".
  EXPECT_EQ(std::memcmp(rig.op.reg.at(rm740::kParolTable + 88), coded.data(), 4), 0);
  EXPECT_EQ(rig.pages.access.Messages(), std::vector<uint32_t>{UM_REFRESH_PAGE});

  // A wrong current password: the controller refuses, the access pages are told anyway.
  uint8_t* entry = rig.op.reg.at(rm740::kParolTable + 88);
  // The first four bytes are the current password and the last four the new one. The entry has to
  // be filled before the start, because the preceding read left the coded form in its first half.
  std::memcpy(entry, "zzzzwxyz", 8);
  rig.op.StartWritePassword(11);
  platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000);
  EXPECT_EQ(rig.dialog.Result(), kFailed);
  EXPECT_EQ(rig.pages.parol_written.load(), 1);
  // Both halves are set again, now with the right current password, so the only difference from
  // the refused attempt is the first four bytes.
  std::memcpy(entry, "abcdwxyz", 8);
  rig.op.StartWritePassword(11);
  platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000);
  EXPECT_EQ(rig.dialog.Result(), kOk);
  EXPECT_EQ(rig.pages.parol_written.load(), 2);
  // The controller took the new password: its coded form changed, and a read shows it.
  const auto coded_new = rig.device.CodedPassword(11);
  // Without this check the final comparison could succeed on an unchanged password, since a read
  // would then return the old coded form and match it.
  EXPECT_NE(coded_new, coded);
  rig.op.StartReadPassword(11);
  platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000);
  EXPECT_EQ(rig.dialog.Result(), kOk);
  EXPECT_EQ(std::memcmp(rig.op.reg.at(rm740::kParolTable + 88), coded_new.data(), 4), 0);
  // The monitor never shows the password bytes.
  for (const auto& line : rig.dialog.Monitor()) {
    // 61 62 63 64 is "abcd" and 77 78 79 7A is "wxyz", the current and the new password as the
    // monitor would print their bytes.
    EXPECT_EQ(line.find("61 62 63 64"), std::string::npos) << line;
    EXPECT_EQ(line.find("77 78 79 7A"), std::string::npos) << line;
  }
}

// How the monitor shows bytes of a frame: RTU as they are, ASCII as the hex text of each.
std::string Shown(const uint8_t* bytes, size_t n, bool ascii) {
  static const char digits[] = "0123456789ABCDEF";
  std::string frame;
  for (size_t i = 0; i < n; ++i) {
    // In ASCII framing a byte travels as two characters, and the monitor prints the codes of those
    // characters. The byte 0x31 is shown as "31" in RTU, but as "33 31" in ASCII, the codes of '3'
    // and '1'.
    if (ascii) {
      frame += digits[bytes[i] >> 4];
      frame += digits[bytes[i] & 0xF];
    } else {
      frame += static_cast<char>(bytes[i]);
    }
  }
  std::string out;
  // The loop variable is unsigned on purpose. With a signed char, a byte from 0x80 up would be
  // negative, and the shift would give an index outside the digits.
  for (unsigned char c : frame) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

// The passwords of the password and command steps never reach the monitor, whatever the
// framing and the request family.
TEST(ControllerService, PasswordsAreMaskedInTheMonitor) {
  // All four pairs of framing and request family, because the position of the password in the
  // printed frame differs between them.
  struct Case { bool ascii; int read_function; } cases[] = {{false, 0}, {false, 1}, {true, 0}, {true, 1}};
  for (auto c : cases) {
    SCOPED_TRACE(std::string(c.ascii ? "ascii" : "rtu") + " read function " + std::to_string(c.read_function));
    ControllerRig rig;
    if (c.ascii) {
      // Both ends have to be switched before the connect, or the link and the controller would not
      // understand each other's frames.
      rig.simulator.SetFraming(sim::Framing::Ascii);
      rig.link.m_link.ProtocolType = kModbusAscii;
    }
    ASSERT_EQ(rig.Connect(), kOk);
    // Set only after the connect, so the connect runs with the link's default family in all cases
    // and the requests under test use the chosen one.
    rig.link.m_readFunction = c.read_function;
    auto run = [&] {
      EXPECT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000));
      EXPECT_EQ(rig.dialog.Result(), kOk);
    };
    rig.device.SetPassword(3, "1357");
    const auto coded = rig.device.CodedPassword(3);
    rig.op.StartReadPassword(3);
    run();
    // Entry 3 starts at 8 * 3 = 24. "1357" is the current password set above and "2468" the new
    // one, and both are searched for in the monitor later.
    std::memcpy(rig.op.reg.at(rm740::kParolTable + 8 * 3), "13572468", 8);
    rig.op.StartWritePassword(3);
    run();
    uint8_t* master = rig.op.reg.at(rm740::kMasterCommand);
    // The command block is cleared first, so bytes 4 to 7 with the password are the only non-zero
    // content.
    std::memset(master, 0, rm740::kMasterCommandSize);
    std::memcpy(master + 4, "9/80", 4);
    rig.op.StartWriteMasterCommand();
    run();
    const uint8_t abstract_password[4] = {'4', '3', '2', '1'};
    uint32_t w3;
    // Copying the bytes instead of building a number keeps the four characters in their memory
    // order, which the check at offset 12 of the received command, its fourth word, relies on.
    std::memcpy(&w3, abstract_password, 4);
    rig.op.StartWriteAbstractParam(0x00010002u, 5u, 0x40A00000u, w3);
    run();
    ASSERT_EQ(rig.device.MasterCommands().size(), 1u);
    ASSERT_EQ(rig.device.AbstractCommands().size(), 1u);
    EXPECT_EQ(std::memcmp(rig.device.AbstractCommands()[0].data() + 12, abstract_password, 4), 0);

    // Every password in the form the current framing would print it, including the coded one from
    // the read. A search for the plain characters would find nothing in a hex listing and prove
    // nothing.
    const std::vector<std::string> secrets = {
        Shown(coded.data(), 4, c.ascii), Shown(reinterpret_cast<const uint8_t*>("1357"), 4, c.ascii),
        Shown(reinterpret_cast<const uint8_t*>("2468"), 4, c.ascii),
        Shown(reinterpret_cast<const uint8_t*>("9/80"), 4, c.ascii), Shown(abstract_password, 4, c.ascii)};
    size_t masked_lines = 0;
    for (const auto& line : rig.dialog.Monitor()) {
      for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << secret << " in " << line;
      // Counts the masked lines as well, because missing secrets alone would also be the result if
      // the monitor had dropped the frames altogether.
      if (line.find("** ") != std::string::npos) ++masked_lines;
    }
    EXPECT_EQ(masked_lines, 4u);  // the read's answer and the three writes' requests
  }
}

TEST(ControllerService, CommandsCarryTheirWordsInTheDeviceOrder) {
  for (bool big : {false, true}) {
    sim::DeviceIdentity id;
    id.big_endian = big;
    id.word_order_flag = true;
    ControllerRig rig(id);
    ASSERT_EQ(rig.Connect(), kOk);
    float value = 12.75f;
    uint32_t bits;
    // Takes the bit pattern of the float unchanged, as the command wants a 32-bit word. A cast
    // would convert the value to 12 instead.
    std::memcpy(&bits, &value, 4);
    rig.op.StartManualControl(0x04030201u, bits);
    platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000);
    EXPECT_EQ(rig.dialog.Result(), kOk);
    auto mech = rig.device.MechanismCommands();
    ASSERT_EQ(mech.size(), 1u);
    // 0x04030201 has 01 as its lowest byte, so the parts must arrive as 1 first and 4 last in both
    // byte orders.
    EXPECT_EQ(mech[0][0], 1);
    EXPECT_EQ(mech[0][3], 4);
    float got;
    std::memcpy(&got, mech[0].data() + 4, 4);
    EXPECT_FLOAT_EQ(got, value) << big;

    rig.op.StartWriteAbstractParam(0x00070005u, 0x11223344u, bits, 0xAABBCCDDu);
    platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000);
    auto abs = rig.device.AbstractCommands();
    ASSERT_EQ(abs.size(), 1u);
    uint32_t w[4];
    std::memcpy(w, abs[0].data(), 16);
    EXPECT_EQ(w[0], 0x00070005u);
    EXPECT_EQ(w[1], 0x11223344u);
    EXPECT_EQ(w[2], bits);
    // The lowest byte of 0xAABBCCDD is 0xDD. The first three words are converted to the
    // controller's order and compare as whole numbers, while for the last one only this byte is
    // checked.
    EXPECT_EQ(w[3] & 0xFFu, 0xDDu);  // bytes 12..15 go as they are

    std::memset(rig.op.reg.at(rm740::kMasterCommand), 0, rm740::kMasterCommandSize);
    rig.op.reg.at(rm740::kMasterCommand)[0] = 1;  // "Стоп"
    rig.op.StartWriteMasterCommand();
    platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000);
    auto master = rig.device.MasterCommands();
    ASSERT_EQ(master.size(), 1u);
    EXPECT_EQ(master[0][0], 1);
    EXPECT_EQ(master[0][1], 0);
  }
}

TEST(ControllerService, ArchiveReads) {
  ControllerRig rig;
  ASSERT_EQ(rig.Connect(), kOk);
  uint8_t* sel = rig.op.reg.at(rm740::kArchiveSelection);
  // Selects archive 2 and record 7. The selection must be written before a record is read, because
  // the controller builds its answer from it, as the text "Архив 2 запись 7" below shows.
  sel[0] = 2;
  sel[4] = 7;
  rig.op.StartWriteValueType();
  platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000);
  ASSERT_EQ(rig.device.ArchiveSelections().size(), 1u);
  EXPECT_EQ(rig.device.ArchiveSelections()[0][4], 7);
  EXPECT_TRUE(rig.op.StartReadWorkRecord());
  platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000);
  // Each kind of record has its own counter in the pages, so a record passed to the wrong page
  // would leave one of them at 0.
  EXPECT_EQ(rig.pages.work_records.load(), 1);
  EXPECT_EQ(text1251::ReadField(rig.op.reg.at(rm740::kWorkRecord + 296), 32), "Архив 2 запись 7");
  EXPECT_TRUE(rig.op.StartReadAdminRecord());
  platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000);
  EXPECT_TRUE(rig.op.StartReadBdChangeRecord());
  platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000);
  EXPECT_EQ(rig.pages.admin_records.load(), 1);
  EXPECT_EQ(rig.pages.bd_records.load(), 1);
  EXPECT_EQ(text1251::ReadField(rig.op.reg.at(rm740::kAdminRecord), 92), "Вход администратора");
}

// The user's stop, as the main dialog does it.
void Stop(ControllerRig& rig) {
  // The order is abort first, a pause in which the worker can end by itself, then the stop, and
  // last the wait for the worker. After a successful return the link is free for the next
  // operation.
  rig.link.AbortExchange();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  rig.link.StopOperation(false);
  // A failed ASSERT in a helper leaves only the helper. The test that called it continues, but the
  // failure is recorded all the same.
  ASSERT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 5000));
}

TEST(ControllerService, FirstValuesLoopUntilStopped) {
  ControllerRig rig;
  ASSERT_EQ(rig.Connect(), kOk);
  rig.op.StartReadFirstValues(0);
  // The sequence list is filled while the loop is running, so every look at it takes the mutex of
  // the pages.
  auto seen = [&] {
    std::lock_guard<std::mutex> lock(rig.pages.mutex);
    return rig.pages.sequences.size();
  };
  ASSERT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return seen() >= 3; }, 10000));
  Stop(rig);
  EXPECT_EQ(rig.dialog.Result(), kAborted);
  std::vector<int> seq;
  {
    std::lock_guard<std::mutex> lock(rig.pages.mutex);
    seq = rig.pages.sequences;
  }
  ASSERT_GE(seq.size(), 3u);
  // The numbers must run 0, 1, 2 without a gap, so no reading was left out or shown twice.
  for (size_t i = 0; i < seq.size(); ++i) EXPECT_EQ(seq[i], static_cast<int>(i));
  // The last values seen are the device's last reading, in the program's order.
  float f;
  // Value 5 lies 4 * 5 = 20 bytes into the block, as each value is a 4-byte float.
  std::memcpy(&f, rig.op.reg.at(rm740::kFirstValues + 4 * 5), 4);
  const uint64_t reads = rig.device.FirstValuesReads();
  // The stop can catch the last reading after the controller has counted it but before it is
  // stored. The memory then still holds the one before, so both numbers are accepted.
  EXPECT_TRUE(f == sim::Rm740Device::FirstValue(reads - 1, 5) || f == sim::Rm740Device::FirstValue(reads - 2, 5));

  // With a period the first reading comes at once, and a stop ends the wait as success.
  rig.op.StartReadFirstValues(60);
  // Waits for a single further reading. The period of 60 keeps the next one far beyond the length
  // of this test, so the same count after the stop shows that the loop was waiting.
  ASSERT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return rig.device.FirstValuesReads() == reads + 1; },
                                                           10000));
  Stop(rig);
  EXPECT_EQ(rig.device.FirstValuesReads(), reads + 1);
}

// The primary values arrive in the program's order from every byte and word order.
TEST(ControllerService, FirstValuesInEveryByteAndWordOrder) {
  for (bool big : {false, true})
    for (bool words : {false, true}) {
      SCOPED_TRACE(std::to_string(big) + std::to_string(words));
      sim::DeviceIdentity id;
      id.big_endian = big;
      id.word_order_flag = words;
      ControllerRig rig(id);
      ASSERT_EQ(rig.Connect(), kOk);
      // The long period leaves time for one reading only, so the expected values are those of
      // reading 0 and need no allowance for a later one.
      rig.op.StartReadFirstValues(60);
      ASSERT_TRUE(platform::UiDispatcher::Instance().WaitUntil(
          [&] {
            std::lock_guard<std::mutex> lock(rig.pages.mutex);
            return !rig.pages.sequences.empty();
          },
          10000));
      Stop(rig);
      // A few places spread over the block, including the first value and one near its far end, so
      // an error in a later part of the conversion is found as well.
      for (int i : {0, 5, 56, 111}) {
        float f;
        std::memcpy(&f, rig.op.reg.at(rm740::kFirstValues + 4 * i), 4);
        EXPECT_FLOAT_EQ(f, sim::Rm740Device::FirstValue(0, i)) << i;
      }
    }
}

// A period of one second: the first reading at once, the next ones a second apart, each
// page call with the next sequence number.
TEST(ControllerService, FirstValuesLoopKeepsItsPeriod) {
  ControllerRig rig;
  ASSERT_EQ(rig.Connect(), kOk);
  const auto start = std::chrono::steady_clock::now();
  auto seen = [&] {
    std::lock_guard<std::mutex> lock(rig.pages.mutex);
    return rig.pages.sequences.size();
  };
  rig.op.StartReadFirstValues(1);
  ASSERT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return seen() >= 1; }, 10000));
  const auto first = std::chrono::steady_clock::now();
  ASSERT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return seen() >= 3; }, 10000));
  const auto third = std::chrono::steady_clock::now();
  Stop(rig);
  EXPECT_EQ(rig.dialog.Result(), kAborted);
  using ms = std::chrono::milliseconds;
  // A loop that waited out its period before reading would need about a second here and exceed the
  // limit.
  EXPECT_LT(std::chrono::duration_cast<ms>(first - start).count(), 900);
  // Whole seconds: the second reading may follow the first closely, the third cannot.
  EXPECT_GE(std::chrono::duration_cast<ms>(third - start).count(), 900);
  // Whole seconds are rounded down, so 2.4 s counts as 2 and allows 4 readings. With the first at
  // 0.9 on the clock and the others at 1, 2 and 3, four readings do fit into 2.4 s.
  const auto elapsed_s = std::chrono::duration_cast<ms>(std::chrono::steady_clock::now() - start).count() / 1000;
  EXPECT_LE(rig.device.FirstValuesReads(), static_cast<uint64_t>(elapsed_s + 2));
  std::lock_guard<std::mutex> lock(rig.pages.mutex);
  ASSERT_GE(rig.pages.sequences.size(), 3u);
  for (size_t i = 0; i < rig.pages.sequences.size(); ++i) EXPECT_EQ(rig.pages.sequences[i], static_cast<int>(i));
}

TEST(ControllerService, TerminalSendsQueuedKeysOnePerExchange) {
  ControllerRig rig;
  ASSERT_EQ(rig.Connect(), kOk);
  rig.simulator.ClearLog();
  rig.op.StartTerminal();
  // The keys are queued only after the first request has gone out, so that request cannot carry
  // one. The check of log[0] below depends on this.
  ASSERT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return rig.simulator.RequestCount() >= 1; }, 5000));
  EXPECT_TRUE(rig.op.TerminalRunning());
  rig.op.QueueKey(2);
  rig.op.QueueKey(4);
  rig.op.QueueKey(7);
  // The first screen and one screen after each key.
  ASSERT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return rig.pages.terminal.Messages().size() >= 4; },
                                                           5000));
  Stop(rig);
  EXPECT_FALSE(rig.op.TerminalRunning());
  // The keys reach the controller in the order in which they were queued, and none is lost
  // although all three were waiting at once.
  EXPECT_EQ(rig.device.TerminalKeys(), (std::vector<uint16_t>{2, 4, 7}));
  const auto log = rig.simulator.Log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0].function, 0x43);
  EXPECT_EQ(log[0].writeCount, 0);  // the first exchange had no key
  int with_key = 0;
  // At most one key per exchange and three in total. Both checks are needed, since the sum alone
  // would also accept three keys sent together.
  for (const auto& e : log) {
    EXPECT_LE(e.writeCount, 1);
    with_key += e.writeCount;
  }
  EXPECT_EQ(with_key, 3);  // one key per exchange
  EXPECT_EQ(rig.device.MenuItem(), 1);  // two down, one up
  EXPECT_EQ(rig.op.screen_copy[0], 0x80);
  EXPECT_EQ(rig.op.screen_copy[133], 0x3C);  // the bar on menu line 1
  EXPECT_EQ(rig.op.screen_copy[266], 0x00);
}

TEST(ControllerService, ExtDevicesReadOpensTheDialogAndWriteCommitsTheList) {
  ControllerRig rig;
  ASSERT_EQ(rig.Connect(), kOk);
  // Takes the place of the user in the list dialog. It changes word 5 and returns true to accept,
  // after which the edited list is found in the image. It has to be set before the operation
  // starts.
  rig.dialog.device_list_editor = [](uint16_t* w) {
    w[5] = 0x2A11;
    return true;
  };
  EXPECT_TRUE(rig.op.StartOperationCode(OP_READ_EXT_DEVICES));
  platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000);
  EXPECT_EQ(rig.dialog.Result(), kOk);
  EXPECT_EQ(rig.dialog.device_list_calls.load(), 1);
  EXPECT_EQ(Image(rig.op.Image()).extDeviceList[5], 0x2A11);
  EXPECT_TRUE(rig.op.StartWriteExtDevices());
  platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000);
  EXPECT_EQ(rig.dialog.Result(), kOk);
  // Exactly one command, number 2, belongs to a list write. The next line shows that the
  // controller then holds the edited word.
  EXPECT_EQ(rig.device.ServiceCommands(), std::vector<uint16_t>{2});
  EXPECT_EQ(Image(rig.device.ConfigImage().data()).extDeviceList[5], 0x2A11);
  // After a tolerated 0x80 the dialog still opens and the operation fails.
  rig.device.SetDeviceListException(0x80);
  rig.op.StartOperationCode(OP_READ_EXT_DEVICES);
  platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000);
  EXPECT_EQ(rig.dialog.Result(), kFailed);
  // The counter goes from 1 to 2, so the dialog was opened although the operation as a whole
  // reports a failure.
  EXPECT_EQ(rig.dialog.device_list_calls.load(), 2);
}

// The service command waits 15 s for its answer; every other request the link's time.
TEST(ControllerService, ServiceCommandWaitsFifteenSeconds) {
  // The bridge records every query with its waiting time, which the simulator's own log is not
  // asked for here. The queries of the connect are included and must show the ordinary time.
  ControllerRig rig({}, Wire::Bridge);
  ASSERT_EQ(rig.Connect(), kOk);
  EXPECT_TRUE(rig.op.StartWriteExtDevices());
  ASSERT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000));
  EXPECT_EQ(rig.dialog.Result(), kOk);
  int commands = 0;
  for (const auto& q : rig.bridge->Queries()) {
    const bool command = q.function == 16 && q.first == rm740::kServiceCommand / 2;
    EXPECT_EQ(q.timeout_ms, command ? 15000u : 1000u) << q.first;
    // A bool adds 0 or 1. The final count of 1 ensures that the long time was really seen on a
    // command and that the loop did not check ordinary requests only.
    commands += command;
  }
  EXPECT_EQ(commands, 1);
}

TEST(ControllerService, ServiceCommandOneReadsThePhysicalChannelsWithTheReport) {
  ControllerRig rig;
  ASSERT_EQ(rig.Connect(), kOk);
  // The starter takes the command number from this field, so it must be set before the call.
  rig.op.service_command = 1;
  EXPECT_TRUE(rig.op.StartServiceCommand());
  platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 10000);
  EXPECT_EQ(rig.dialog.Result(), kOk);
  EXPECT_EQ(rig.device.ServiceCommands(), std::vector<uint16_t>{1});
  EXPECT_EQ(rig.dialog.report_calls.load(), 1);
}

// Every operation's heading, its first step's text and, for a read function other than 0
// or 1, that step's failure message; nothing goes on the wire.
TEST(ControllerService, HeadingsStepTextsAndFailureMessages) {
  // One row per operation: the heading for the result line, the step's text for the monitor and
  // the operation line, and the name used in the failure box. Rows with the checksum texts belong
  // to operations that begin by reading the checksums.
  struct Case { int code; const char* heading; const char* step; const char* failure; } cases[] = {
      {OP_READ_EXT_DEVICES, "Чтение контрольных сумм...", "Чтение контрольных сумм", "ReadCheckSumms_RAM"},
      {OP_WRITE_EXT_DEVICES, "Запись списка подключенных устройств во FLASH...", "Запись списка подключенных устройств",
       "WriteExtDevices_FLASH"},
      {OP_SERVICE_COMMAND, "Запись служебной команды в RAM...", "Запись служебной команды", "WriteModbusCommand_RAM"},
      {OP_READ_PHYS_CHANNELS, "Чтение контрольных сумм...", "Чтение контрольных сумм", "ReadCheckSumms_RAM"},
      {OP_WRITE_CONFIGURATION, "Чтение контрольных сумм...", "Чтение контрольных сумм", "ReadCheckSumms_RAM"},
      {OP_READ_PAROL, "Чтение пароля...", "Чтение пароля", "ReadParol_RAM"},
      {OP_WRITE_PAROL, "Запись пароля...", "Запись пароля", "WriteParol_RAM"},
      {OP_WRITE_VALUE_TYPE, "Запись типа значений...", "Запись типа значений", "WriteValueType_RAM"},
      {OP_READ_WORK_RECORD, "Чтение рабочей (архивной записи)...", "Чтение рабочей (архивной записи)",
       "ReadWorkRecord_RAM"},
      {OP_READ_ADMIN_RECORD, "Чтение архива адм. событий...", "Чтение архива событий", "ReadAdminRecord_RAM"},
      {OP_READ_BDCHANGE_RECORD, "Чтение архива смены БД...", "Чтение архива изменений БД", "ReadBdChangeRecord_RAM"},
      {OP_READ_ARCHIVE_INFO, "Чтение информации об архиве...", "Чтение инф. об архиве", "ReadArchiveInfo_RAM"},
      {OP_READ_FIRST_VALUES, "Чтение технологических параметров...", "Чтение технологических параметров",
       "ReadFirstValuesLoop_RAM"},
      {OP_WRITE_MASTER_CMD, "Запись команды...", "Запись команды", "WriteMasterCmd_RAM"},
      {OP_WRITE_IM_MANAGE, "Ручное управление...", "Ручное управление", "WriteImManage_RAM"},
      {OP_TERMINAL, "Режим терминала...", "Режим терминала", "TerminalLoop"},
      {OP_WRITE_ABSTRACT_PARAM, "Запись абстрактного параметра...", "Запись абстрактного параметра",
       "WriteAbstractParam_RAM"},
  };
  ControllerRig rig;
  ASSERT_EQ(rig.Connect(), kOk);
  // Set after the connect, since a connect with this value would fail as well. From here on each
  // operation stops in its first step.
  rig.link.m_readFunction = 2;
  rig.simulator.ClearLog();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    rig.boxes.Clear();
    // The dialog keeps the lines of all earlier cases. The sizes before the run mark where the new
    // lines begin, so the entry at that index is the first one written by this operation.
    const size_t results_before = rig.dialog.Results().size();
    const size_t monitor_before = rig.dialog.Monitor().size();
    EXPECT_EQ(rig.Run(rig.op, c.code), kFailed);
    const auto results = rig.dialog.Results();
    ASSERT_GT(results.size(), results_before);
    EXPECT_EQ(results[results_before], c.heading);
    const auto monitor = rig.dialog.Monitor();
    ASSERT_GT(monitor.size(), monitor_before);
    EXPECT_EQ(monitor[monitor_before], std::string(c.step) + "...\r\n");
    const auto operations = rig.dialog.Operations();
    EXPECT_NE(std::find(operations.begin(), operations.end(), c.step), operations.end());
    ASSERT_EQ(rig.boxes.Count(), 1u);
    EXPECT_TRUE(HasBox(rig.boxes, std::string("Ошибка выполнения ") + c.failure + "!", "Ошибка", platform::Icon::Error));
  }
  // The log was cleared once before the loop, so zero here covers all the operations of the table
  // together.
  EXPECT_EQ(rig.simulator.RequestCount(), 0u);
  // No operation: nothing at all.
  EXPECT_EQ(rig.Run(rig.op, OP_NONE), kFailed);
}

// The result lines of a connect and of a configuration write, in their order.
TEST(ControllerConnect, ResultLinesOfConnectAndWrite) {
  ControllerRig rig;
  ASSERT_EQ(rig.Connect(), kOk);
  EXPECT_EQ(rig.dialog.Results(),
            (std::vector<std::string>{"Попытка соединения с контроллером...", "Чтение информации об устройстве...",
                                      "Чтение контрольных сумм...", "Чтение списка подключенных устройств из FLASH...",
                                      "Чтение конфиг. физич. каналов из FLASH...", "Чтение конфигурации...",
                                      "Чтение информации об архиве...", kOk}));
  // Marks the end of the connect's lines, so the second comparison sees only those of the write.
  const size_t before = rig.dialog.Results().size();
  ASSERT_EQ(rig.op.StartWriteConfiguration(), 1);
  ASSERT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 60000));
  const auto all = rig.dialog.Results();
  // The list and the channels are read and compared before the write line appears. The result
  // follows directly after it, so the read-back adds no line of its own.
  EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
            (std::vector<std::string>{"Чтение контрольных сумм...", "Чтение списка подключенных устройств из FLASH...",
                                      "Чтение конфиг. физич. каналов из FLASH...",
                                      "Запись конфигурации вычислителя во FLASH...", kOk}));
}

TEST(ControllerImage, ApplyImageRebuildsOnlyWhenCountsChangeOrForced) {
  ControllerRig rig;
  CRm740Operation& op = rig.op;
  // A new operation object: no operation, and an image that holds the defaults.
  EXPECT_EQ(op.operation_code, OP_NONE);
  ConfigImage defaults{};
  InitImage(Bytes(defaults));
  EXPECT_EQ(std::memcmp(op.Image(), Bytes(defaults), kConfigImageSize), 0);
  // The image is applied to itself without force. The counts stay as they are, so the pages are
  // neither removed nor told anything.
  op.ApplyImage(op.Image(), false);
  EXPECT_EQ(rig.pages.removals.load(), 0);
  EXPECT_TRUE(rig.pages.container.Messages().empty());
  op.ApplyImage(op.Image(), true);
  EXPECT_EQ(rig.pages.removals.load(), 1);
  EXPECT_EQ(rig.pages.container.Messages(), std::vector<uint32_t>{UM_IMAGE_REPLACED});
  EXPECT_EQ(rig.pages.archive.Messages(), std::vector<uint32_t>{UM_IMAGE_REPLACED});
  // Counts that packing changes rebuild the pages without force; the packed image stays.
  const auto packed = Packed(rig.Image());
  // Any changed count will do, and adding 3 gives a different byte even if the sum wraps past 255.
  // Packing restores the right count, and that difference is what triggers the rebuild.
  op.Image()[kElementCountsOffset] = static_cast<uint8_t>(packed[kElementCountsOffset] + 3);
  op.ApplyImage(op.Image(), false);
  EXPECT_EQ(rig.pages.removals.load(), 2);
  EXPECT_EQ(rig.pages.container.Messages().size(), 2u);
  EXPECT_EQ(rig.pages.archive.Messages().size(), 2u);
  // The false count is gone again: the image equals the packed copy taken before the change.
  EXPECT_TRUE(rig.Image() == packed);
}

}  // namespace

namespace {

// The same over the real transport on loopback TCP: a dropped connection at every fourth
// request, and a controller that stops answering at a few places.
TEST(ControllerWrite, DroppedLinkAndSilenceOverTcpAreNeverSuccess) {
  // Without the real transport the cases below would not test what they are meant to, so the test
  // stops here.
  ASSERT_TRUE(ops_test::TransportBuilt());
  std::vector<std::pair<sim::Fault::Kind, uint64_t>> cases;
  // Indices 0, 4 and so on up to 76 make 20 dropped connections. The silent cases are only five,
  // because each of them has to wait until the answer time runs out.
  for (uint64_t i = 0; i < 80; i += 4) cases.push_back({sim::Fault::Drop, i});
  for (uint64_t i : {0, 5, 31, 60, 70}) cases.push_back({sim::Fault::NoAnswer, i});
  for (auto [kind, i] : cases) {
    ControllerRig rig;
    ASSERT_EQ(rig.Connect(), ops_test::kOk);
    ValidateConfiguration(rig.op.Image(), nullptr, &rig.op);
    const auto image = rig.Image();
    rig.simulator.ClearLog();
    rig.simulator.FaultAt(i, sim::Fault{kind, 0});
    rig.op.StartWriteConfiguration();
    ASSERT_TRUE(platform::UiDispatcher::Instance().WaitUntil([&] { return !rig.link.WorkerAlive(); }, 20000));
    // The failure is demanded only if the write got as far as request i, since otherwise the fault
    // had no chance to strike. The image must be unchanged in either case.
    if (i < rig.simulator.RequestCount()) {
      EXPECT_EQ(rig.dialog.Result(), ops_test::kFailed) << kind << " at " << i;
    }
    EXPECT_TRUE(rig.Image() == image) << i;
  }
}

}  // namespace
