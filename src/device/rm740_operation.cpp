/*
 * Runs the exchanges with one controller: connecting, transferring the configuration, and service
 * reads and writes. A starter stores its parameters in members, sets operation_code and calls
 * Start(); Run() then picks the step sequence for that code. Data passes through reg, the byte
 * image of the controller's registers, which ReadArea and WriteArea exchange with the link; blocks
 * read are converted to the program's byte order there, while writes convert a copy. Blocks with a
 * control sum are checked against the words ReadCheckSumms_RAM put into reg, so that read has to
 * come first. Configuration data ends up in config, which is replaced together with messages to
 * the open pages.
 */
#include "device/rm740_operation.h"

#include <chrono>
#include <cstring>
#include <ctime>

#include "device/byte_order.h"
#include "device/validation.h"
#include "link/main_dialog_iface.h"
#include "link/modbus_manager.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "platform/window.h"
#include "common/messages.h"

namespace {

// Goes into the key register when a terminal poll has no key to send.
constexpr uint16_t kNoKey = 0xFFFF;
// Used for the service command alone; other exchanges take the timeout set in the link.
constexpr int kServiceCommandTimeout = 15;  // seconds

// Indexed directly by operation_code, so the order and number of entries must follow the operation
// codes. An entry names the first step of its operation, which is why several of them speak of
// control sums.
const char* const kHeadings[] = {
    "Попытка соединения с контроллером...",
    "Чтение контрольных сумм...",
    "Запись списка подключенных устройств во FLASH...",
    "Запись служебной команды в RAM...",
    "Чтение контрольных сумм...",
    "Чтение контрольных сумм...",
    "Чтение пароля...",
    "Запись пароля...",
    "Запись типа значений...",
    "Чтение рабочей (архивной записи)...",
    "Чтение архива адм. событий...",
    "Чтение архива смены БД...",
    "Чтение информации об архиве...",
    "Чтение технологических параметров...",
    "Запись команды...",
    "Ручное управление...",
    "Режим терминала...",
    "Запись абстрактного параметра...",
};

// Low byte first whatever the alignment of p: bytes 34 12 (hex) give 0x1234.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Fills the "%d" places from left to right. With the values 2, 5, 1, 3 the text "модуль %d, канал
// %d (д.б. %d, факт. %d)" becomes "модуль 2, канал 5 (д.б. 1, факт. 3)". A negative d counts as
// absent, which serves the texts with three places.
std::string Diff(const char* fmt_head, int a, int b, int c, int d = -1) {
  // Formats the difference lines: every field is a plain integer.
  std::string s = fmt_head;
  // Replaces the first place still left. The inserted text is a number and holds no "%d", so the
  // next call finds the next place.
  auto put = [&](const char* tag, int v) {
    auto pos = s.find(tag);
    if (pos != std::string::npos) s.replace(pos, 2, std::to_string(v));
  };
  put("%d", a);
  put("%d", b);
  put("%d", c);
  if (d >= 0) put("%d", d);
  return s;
}

}  // namespace

// The image is initialised here so that config has a defined content before the first connect or
// file load.
CRm740Operation::CRm740Operation() : CDeviceOperation("rm740glvbin", "РМ-740(ГЛВ)") {
  operation_code = OP_NONE;
  InitImage(Bytes(config));
}

int CRm740Operation::Run() {
  // Keeps the index into kHeadings within the table; a code outside the range ends the operation
  // with 0 before anything is sent.
  if (operation_code < 0 || operation_code > OP_WRITE_ABSTRACT_PARAM) return 0;
  ResultLine(kHeadings[operation_code]);
  switch (operation_code) {
    case OP_CONNECT: return Connect();
    case OP_READ_EXT_DEVICES: return OpReadExtDevices();
    case OP_WRITE_EXT_DEVICES: return OpWriteExtDevices();
    case OP_SERVICE_COMMAND: return OpServiceCommand();
    case OP_READ_PHYS_CHANNELS: return OpReadPhysChannels();
    case OP_WRITE_CONFIGURATION: return OpWriteConfiguration();
    case OP_READ_PAROL: return ReadParol_RAM();
    case OP_WRITE_PAROL: return WriteParol_RAM();
    case OP_WRITE_VALUE_TYPE: return WriteValueType_RAM();
    case OP_READ_WORK_RECORD: return ReadWorkRecord_RAM();
    case OP_READ_ADMIN_RECORD: return ReadAdminRecord_RAM();
    case OP_READ_BDCHANGE_RECORD: return ReadBdChangeRecord_RAM();
    case OP_READ_ARCHIVE_INFO: return ReadArchiveInfo_RAM();
    case OP_READ_FIRST_VALUES: return ReadFirstValuesLoop_RAM();
    case OP_WRITE_MASTER_CMD: return WriteMasterCmd_RAM();
    case OP_WRITE_IM_MANAGE: return WriteImManage_RAM();
    case OP_TERMINAL: return TerminalLoop();
    case OP_WRITE_ABSTRACT_PARAM: return WriteAbstractParam_RAM();
    default: return 0;
  }
}

// --- Block transfer -------------------------------------------------------------------

int CRm740Operation::ReadArea(const std::string& name, size_t offset, size_t size, int timeout) {
  if (!link_) return 0;
  const int t = timeout < 0 ? link_->m_requestTimeout : timeout;
  uint8_t* area = reg.at(offset);
  switch (link_->m_readFunction) {
    case 0: return link_->ReadBlock(reg.at(0), area, size, area, link_->m_requestTries, t) ? 1 : 0;
    case 1: return link_->ReadBlockExt(reg.at(0), area, size, area, link_->m_requestTries, t) ? 1 : 0;
    default: StepFailure(name); return 0;
  }
}

// The counterpart of ReadArea. The source is a parameter and not reg, because callers pass a copy
// already converted to the controller's byte order.
int CRm740Operation::WriteArea(const std::string& name, const Rm740RegisterImage& source, size_t offset,
                               size_t size, int timeout) {
  if (!link_) return 0;
  const int t = timeout < 0 ? link_->m_requestTimeout : timeout;
  const uint8_t* area = source.at(offset);
  switch (link_->m_readFunction) {
    case 0: return link_->WriteBlock(source.at(0), area, size, link_->m_requestTries, t) ? 1 : 0;
    case 1: return link_->WriteBlockExt(source.at(0), area, size, link_->m_requestTries, t) ? 1 : 0;
    default: StepFailure(name); return 0;
  }
}

// Position of the first data byte in a Modbus answer: address, function and byte count take bytes
// 0-2, so data begins at 3; the extended form has one header byte more.
size_t CRm740Operation::ReadDataAt() const { return link_ && link_->m_readFunction == 1 ? 4 : 3; }

// Position of the first data byte in a write request: address, function, two bytes of start
// register, two of register count and one byte count make 7; the extended form has one more.
size_t CRm740Operation::WriteDataAt() const { return link_ && link_->m_readFunction == 1 ? 8 : 7; }

// Word n of the control sums, low byte first; word 5 is bytes 10 and 11 of the block. In this code
// word 0 covers the device list, 1 the physical channels, 2 the configuration and 5 the const
// flash.
uint16_t CRm740Operation::ChecksumWord(int n) const { return Get16(reg.at(rm740::kChecksums + 2 * n)); }

// Changes only the copy in reg and sends nothing; ReadBack uses it to set the sum a read is
// checked against.
void CRm740Operation::SetChecksumWord(int n, uint16_t v) {
  uint8_t* p = reg.at(rm740::kChecksums + 2 * n);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// --- Connect and configuration transfer ----------------------------------------------

int CRm740Operation::ReadVersionInfo() {
  StepText("Чтение версии");
  std::memset(reg.at(rm740::kVersion), 0, rm740::kVersionSize);
  if (!ReadArea("ReadVersionInfo", rm740::kVersion, rm740::kVersionSize)) return 0;
  // The conversion has to precede the copy into VersionBlock, whose fields are read in the
  // program's byte order.
  if (BigEndian()) SwapVersion(reg.at(rm740::kVersion));
  VersionBlock v;
  std::memcpy(&v, reg.at(rm740::kVersion), sizeof v);
  if (v.device_type != rm740::kDeviceType) {
    platform::MessageBox(OwnerWindow(), "Подключенное устройство не является контроллером РМ-740!", "Информация",
                         platform::Icon::Information);
    return 0;
  }
  version_text = ControllerVersionText(v);
  return 1;
}

// Must run before the block reads that verify a sum. Since the block is cleared first, a failed
// read leaves no sums of an earlier exchange behind.
int CRm740Operation::ReadCheckSumms_RAM() {
  StepText("Чтение контрольных сумм");
  std::memset(reg.at(rm740::kChecksums), 0, rm740::kChecksumsSize);
  if (!ReadArea("ReadCheckSumms_RAM", rm740::kChecksums, rm740::kChecksumsSize)) return 0;
  if (BigEndian()) SwapChecksums(reg.at(rm740::kChecksums));
  return 1;
}

// Reads the device list into reg and then into destination. Unlike the configuration reads, a
// wrong sum is only reported: the list is still copied and the result is 1, with *flag telling
// whether the sum matched. flag may be null.
int CRm740Operation::ReadExtDevices(uint8_t* destination, int* flag) {
  StepText("Чтение внешн. устр-в", "Чтение списка подключенных устройств из FLASH...\r\n");
  uint8_t* block = reg.at(rm740::kExtDevices);
  std::memset(block, 0, rm740::kExtDevicesSize);
  // The old list is saved because destination is cleared before the outcome of the exchange is
  // known.
  uint8_t before[rm740::kExtDevicesSize];
  std::memcpy(before, destination + rm740::kImageDeviceList, sizeof before);
  std::memset(destination + rm740::kImageDeviceList, 0, rm740::kExtDevicesSize);
  if (!ReadArea("ReadExtDevices", rm740::kExtDevices, rm740::kExtDevicesSize)) {
    // Only a controller without a list (0x80) empties it; a lost exchange keeps it.
    if (!link_ || link_->AnswerExceptionCode() != 0x80)
      std::memcpy(destination + rm740::kImageDeviceList, before, sizeof before);
    return 0;
  }
  // The sum is taken over the bytes as they arrived, so it has to come before SwapDeviceList.
  const bool match = NegatedByteSum(block, rm740::kExtDevicesSize) == ChecksumWord(0);
  if (!match)
    platform::MessageBox(OwnerWindow(),
                         "Прочитанная и подсчитанная контрольные суммы области настроек \"список подключенных "
                         "устройств\" не совпадают!",
                         "Ошибка", platform::Icon::Error);
  if (flag) *flag = match ? 1 : 0;
  if (BigEndian()) SwapDeviceList(block);
  std::memcpy(destination + rm740::kImageDeviceList, block, rm740::kExtDevicesSize);
  return 1;
}

int CRm740Operation::WriteExtDevices_FLASH() {
  StepText("Запись списка подключенных устройств");
  // Only the copy is converted, so reg keeps the program's byte order and can be sent again
  // without being swapped twice.
  Rm740RegisterImage copy = reg;
  if (BigEndian()) SwapDeviceList(copy.at(rm740::kExtDevices));
  return WriteArea("WriteExtDevices_FLASH", copy, rm740::kExtDevices, rm740::kExtDevicesSize);
}

// Sends service_command as a single register. The value is put into reg low byte first and swapped
// in the copy when the controller is big-endian.
int CRm740Operation::WriteModbusCommand_RAM() {
  StepText("Запись служебной команды");
  uint8_t* cmd = reg.at(rm740::kServiceCommand);
  cmd[0] = static_cast<uint8_t>(service_command);
  cmd[1] = static_cast<uint8_t>(service_command >> 8);
  Rm740RegisterImage copy = reg;
  if (BigEndian()) SwapU16At(copy.at(0), rm740::kServiceCommand);
  return WriteArea("WriteModbusCommand_RAM", copy, rm740::kServiceCommand, 2, kServiceCommandTimeout);
}

// Reads the physical channels into destination. A wrong sum leaves destination untouched and sets
// *flag to 0 but still returns 1, so the result alone does not tell that new data arrived; only a
// failed exchange gives 0.
int CRm740Operation::ReadPhysMeans(bool no_report, uint8_t* destination, int* flag) {
  StepText("Чтение физич. каналов FLASH");
  uint8_t* block = reg.at(rm740::kPhysChannels);
  std::memset(block, 0, 320);
  if (!ReadArea("ReadPhysMeans", rm740::kPhysChannels, rm740::kPhysChannelsSize)) return 0;
  if (NegatedByteSum(block, rm740::kPhysChannelsSize) != ChecksumWord(1)) {
    platform::MessageBox(OwnerWindow(),
                         "Прочитанная и подсчитанная контрольные суммы области \"Физические каналы FLASH\" не "
                         "сходятся!",
                         "Ошибка", platform::Icon::Error);
    if (flag) *flag = 0;
    return 1;
  }
  if (BigEndian()) SwapPhysicalChannels(block);
  std::memcpy(destination + rm740::kImagePhysChannels, block, rm740::kPhysChannelsSize);
  if (flag) *flag = 1;
  // The report needs the device list as well, and takes it from the same destination; the list
  // must therefore already be there when no_report is false.
  if (!no_report && owner_) {
    uint16_t words[64];
    std::memcpy(words, destination + rm740::kImageDeviceList, sizeof words);
    owner_->ShowPhysChannelsReport(10, words, destination + rm740::kImagePhysChannels);
  }
  return 1;
}

// Returns 1 on success, 0 when the exchange failed and -1 when the sum does not match. On -1
// destination is untouched and the block in reg stays in the order it was received, which
// ReadConstFlash_FLASH does likewise and ReadBack relies on.
int CRm740Operation::ReadAllConfig_FLASH(uint8_t* destination) {
  StepText("Чтение конфигурации");
  uint8_t* block = reg.at(rm740::kConfigArea);
  std::memset(block, 0, rm740::kConfigAreaSize);
  if (!ReadArea("ReadAllConfig_FLASH", rm740::kConfigArea, rm740::kConfigAreaSize)) return 0;
  if (NegatedByteSum(block, rm740::kConfigAreaSize) != ChecksumWord(2)) {
    platform::MessageBox(OwnerWindow(),
                         "Прочитанная и подсчитанная контрольные суммы области настроек \"конфигурация\" не "
                         "совпадают!",
                         "Ошибка", platform::Icon::Error);
    return -1;
  }
  if (BigEndian()) SwapConfiguration(block);
  std::memcpy(destination + rm740::kImageConfigArea, block, rm740::kConfigAreaSize);
  config_read = 1;
  return 1;
}

int CRm740Operation::WriteAllConfig_FLASH() {
  StepText("Запись конфигурации");
  Rm740RegisterImage copy = reg;
  if (BigEndian()) SwapConfiguration(copy.at(rm740::kConfigArea));
  return WriteArea("WriteAllConfig_FLASH", copy, rm740::kConfigArea, rm740::kConfigAreaSize);
}

// Same three results as ReadAllConfig_FLASH, checked against word 5. The second argument of
// SwapConstFlash is 1 after a read and 0 before a write.
int CRm740Operation::ReadConstFlash_FLASH(uint8_t* destination) {
  StepText("Чтение конфигурации (const flash)");
  uint8_t* block = reg.at(rm740::kConstFlash);
  std::memset(block, 0, rm740::kConstFlashSize);
  if (!ReadArea("ReadConstFlash_FLASH", rm740::kConstFlash, rm740::kConstFlashSize)) return 0;
  if (NegatedByteSum(block, rm740::kConstFlashSize) != ChecksumWord(5)) {
    platform::MessageBox(OwnerWindow(),
                         "Прочитанная и подсчитанная контрольные суммы области настроек \"конфигурация  (const "
                         "flash)\" не совпадают!",
                         "Ошибка", platform::Icon::Error);
    return -1;
  }
  if (BigEndian()) SwapConstFlash(block, 1);
  std::memcpy(destination + rm740::kImageConstFlash, block, rm740::kConstFlashSize);
  config_read = 1;
  return 1;
}

int CRm740Operation::WriteConstFlash_FLASH() {
  StepText("Запись конфигурации (const flash)");
  Rm740RegisterImage copy = reg;
  if (BigEndian()) SwapConstFlash(copy.at(rm740::kConstFlash), 0);
  return WriteArea("WriteConstFlash_FLASH", copy, rm740::kConstFlash, rm740::kConstFlashSize);
}

// Opens the link and reads the controller step by step; the first failing step returns 0.
// m_connectedKind is reset at the start and set only at the end, so a half-finished connect does
// not pass for a connected controller.
int CRm740Operation::Connect() {
  if (!link_) return 0;
  link_->m_connectedKind = kConnectedNone;
  if (!link_->OpenLink()) return 0;
  version_text.clear();
  // The controller's configuration is gathered apart and replaces the image only when the
  // connect succeeds: a connect that fails leaves the image the pages show as it was.
  ConfigImage fresh{};
  InitImage(Bytes(fresh));
  ResultLine("Чтение информации об устройстве...");
  if (!ReadVersionInfo()) return 0;
  ResultLine("Чтение контрольных сумм...");
  if (!ReadCheckSumms_RAM()) return 0;
  ResultLine("Чтение списка подключенных устройств из FLASH...");
  // Exception 0x80 means that the controller has no device list, which does not prevent a connect;
  // the list in fresh is then empty.
  if (!ReadExtDevices(Bytes(fresh), &device_list_read) && link_->AnswerExceptionCode() != 0x80) return 0;
  ResultLine("Чтение конфиг. физич. каналов из FLASH...");
  // Exception 0x83 is let through in the same way, leaving the physical channels of fresh at their
  // initial values.
  if (!ReadPhysMeans(true, Bytes(fresh), &phys_channels_read) && link_->AnswerExceptionCode() != 0x83) return 0;
  ResultLine("Чтение конфигурации...");
  // The two configuration areas are taken together or not at all. If one of them has a wrong sum
  // (-1), scratch is dropped and fresh keeps its initial configuration, but the connect goes on; a
  // failed exchange (0) ends it.
  ConfigImage scratch = fresh;
  const int flash = ReadConstFlash_FLASH(Bytes(scratch));
  if (flash == 0) return 0;
  const int area = ReadAllConfig_FLASH(Bytes(scratch));
  if (area == 0) return 0;
  if (flash == 1 && area == 1) fresh = scratch;
  ResultLine("Чтение информации об архиве...");
  if (!ReadArchiveInfo_RAM()) return 0;
  // Packing comes before the replacement, so the pages are notified when config already holds the
  // packed image.
  PackImage(Bytes(fresh));
  // With false the archive pages are left out of this message; ReadArchiveInfo_RAM has already
  // sent them their own.
  ReplaceImageAndNotify(fresh, false);
  link_->m_connectedKind = kConnectedRm740;
  return 1;
}

// Reads the list and offers it for editing. An answer of 0x80 still opens the editor, with an
// empty list, though the operation then returns 0. Edits go into config only; sending them is the
// separate operation begun by StartWriteExtDevices.
int CRm740Operation::OpReadExtDevices() {
  if (!ReadCheckSumms_RAM()) return 0;
  ResultLine("Чтение списка подключенных устройств из FLASH...");
  const int read = ReadExtDevices(Bytes(config), &device_list_read);
  if (!read && link_->AnswerExceptionCode() != 0x80) return 0;
  // The editor works on a copy, so an edit that is not accepted leaves config as it was.
  ConfigImage copy = config;
  if (owner_ && owner_->EditDeviceList(copy.extDeviceList)) {
    std::memcpy(config.extDeviceList, copy.extDeviceList, sizeof config.extDeviceList);
    device_list_read = 1;
  }
  return read;
}

// The list goes out first, and command 2 follows only if that write succeeded.
int CRm740Operation::OpWriteExtDevices() {
  if (!WriteExtDevices_FLASH()) return 0;
  service_command = 2;
  return WriteModbusCommand_RAM();
}

int CRm740Operation::OpServiceCommand() {
  if (!WriteModbusCommand_RAM()) return 0;
  // Only command 1 is followed by a fresh read of the physical channels; after other commands the
  // operation is complete.
  if (service_command != 1) return 1;
  return OpReadPhysChannels();
}

int CRm740Operation::OpReadPhysChannels() {
  if (!ReadCheckSumms_RAM()) return 0;
  ResultLine("Чтение конфиг. физич. каналов из FLASH...");
  return ReadPhysMeans(false, Bytes(config), &phys_channels_read);
}

// Writes both configuration areas, but only to a controller whose device list and physical
// channels agree with config. The data sent was placed in reg by StartWriteConfiguration; scratch
// receives the controller's own data for the comparison, so config is not altered.
int CRm740Operation::OpWriteConfiguration() {
  ConfigImage scratch{};
  InitImage(Bytes(scratch));
  if (!ReadCheckSumms_RAM()) return 0;
  ResultLine("Чтение списка подключенных устройств из FLASH...");
  // Unlike in Connect, a controller without a list ends the operation here, since there is nothing
  // to compare with.
  if (!ReadExtDevices(Bytes(scratch), nullptr)) return 0;

  // The controller's external devices must be those of the configuration.
  if (std::memcmp(scratch.extDeviceList, config.extDeviceList, 11 * sizeof(uint16_t)) != 0) {
    std::string msg = "Конфигурация внешних устройств в приборе отличается от записываемой. Процесс будет прекращен.";
    static const char* const kNibbles[] = {
        "\r\nМодуль №%d, тип устройства (д.б. %d, факт. %d)!", "\r\nМодуль №%d, протокол (д.б. %d, факт. %d)!",
        "\r\nМодуль №%d, скорость (д.б. %d, факт. %d)!", "\r\nМодуль №%d, модель (д.б. %d, факт. %d)!"};
    // The first 11 words decide whether the write is refused; once it is, the message covers all
    // 64.
    for (int n = 0; n < 64; ++n)
      for (int k = 0; k < 4; ++k) {
        // Each word packs four 4-bit values, lowest first: type, protocol, speed, model. For
        // 0x0312, k = 0..3 gives 2, 1, 3 and 0.
        const int want = (config.extDeviceList[n] >> (4 * k)) & 0xF;
        const int have = (scratch.extDeviceList[n] >> (4 * k)) & 0xF;
        if (want != have) msg += Diff(kNibbles[k], n, want, have);
      }
    platform::MessageBox(OwnerWindow(), msg, "Информация", platform::Icon::Information);
    return 0;
  }

  ResultLine("Чтение конфиг. физич. каналов из FLASH...");
  if (!ReadPhysMeans(true, Bytes(scratch), nullptr)) return 0;
  uint8_t* want = Bytes(config) + rm740::kImagePhysChannels;
  uint8_t* have = Bytes(scratch) + rm740::kImagePhysChannels;
  // The word at byte 42 of each module's discrete part is made equal beforehand, so it cannot
  // cause a refusal. For m = 2 it lies at 320 + 240 + 42 = 602.
  for (int m = 0; m < 10; ++m) std::memcpy(have + 320 + 120 * m + 42, want + 320 + 120 * m + 42, 2);
  if (std::memcmp(want, have, rm740::kPhysChannelsSize) != 0) {
    std::string msg =
        "Конфигурация физических каналов измерительных модулей в приборе отличается от записываемой. Процесс "
        "будет прекращен.";
    // The analog part comes first: 10 modules of 32 bytes, one per channel, 320 bytes in all.
    for (int m = 0; m < 10; ++m)
      for (int c = 0; c < 32; ++c)
        if (want[32 * m + c] != have[32 * m + c])
          msg += Diff("\r\nОтличия в аналоговой части: модуль %d, канал %d (д.б. %d, факт. %d)!", m + 1, c + 1,
                      want[32 * m + c], have[32 * m + c]);
    msg += "\r\n";
    for (int m = 0; m < 10; ++m) {
      // A discrete part has 120 bytes: 36 channel bytes, three counts at 36, 38 and 40, the word
      // at 42 skipped above, then terminal numbers of 36 outputs from 44, 36 inputs from 80 and 4
      // PWM channels from 116.
      const uint8_t* w = want + 320 + 120 * m;
      const uint8_t* h = have + 320 + 120 * m;
      for (int c = 0; c < 36; ++c)
        if (w[c] != h[c])
          msg += Diff("\r\nОтличия в дискретной части: модуль %d, канал %d (д.б. %d, факт. %d)!", m + 1, c + 1, w[c],
                      h[c]);
      static const char* const kCounts[] = {
          "\r\nОтличия в дискретной части: модуль %d, кол-во выходов (д.б. %d, факт. %d)!",
          "\r\nОтличия в дискретной части: модуль %d, кол-во входов (д.б. %d, факт. %d)!",
          "\r\nОтличия в дискретной части: модуль %d, кол-во ШИМ (д.б. %d, факт. %d)!"};
      for (int k = 0; k < 3; ++k)
        if (Get16(w + 36 + 2 * k) != Get16(h + 36 + 2 * k))
          msg += Diff(kCounts[k], m + 1, Get16(w + 36 + 2 * k), Get16(h + 36 + 2 * k));
      for (int c = 0; c < 36; ++c)
        if (w[44 + c] != h[44 + c])
          msg += Diff("\r\nОтличия в дискретной части: модуль %d, Номер клеммы для выхода %d (д.б. %d, факт. %d)!",
                      m + 1, c + 1, w[44 + c], h[44 + c]);
      for (int c = 0; c < 36; ++c)
        if (w[80 + c] != h[80 + c])
          msg += Diff("\r\nОтличия в дискретной части: модуль %d, Номер клеммы для входа %d (д.б. %d, факт. %d)!",
                      m + 1, c + 1, w[80 + c], h[80 + c]);
      for (int c = 0; c < 4; ++c)
        if (w[116 + c] != h[116 + c])
          msg += Diff("\r\nОтличия в дискретной части: модуль %d, Номер клеммы для ШИМ %d (д.б. %d, факт. %d)!",
                      m + 1, c + 1, w[116 + c], h[116 + c]);
    }
    platform::MessageBox(OwnerWindow(), msg, "Информация", platform::Icon::Information);
    return 0;
  }

  ResultLine("Запись конфигурации вычислителя во FLASH...");
  // Command 4 goes before the two area writes and command 5 after them. Each step requires the one
  // before it to succeed, so 5 is sent only when both areas have been written.
  service_command = 4;
  if (!WriteModbusCommand_RAM()) return 0;
  if (!WriteAllConfig_FLASH()) return 0;
  if (!WriteConstFlash_FLASH()) return 0;
  service_command = 5;
  if (!WriteModbusCommand_RAM()) return 0;
  return ReadBack();
}

// Success only when the controller holds what was written: both areas are read back and
// compared byte for byte with what was sent.
int CRm740Operation::ReadBack() {
  // What was written: in the program's order, and the const flash in the device's.
  const Rm740RegisterImage written = reg;
  Rm740RegisterImage sent = reg;
  if (BigEndian()) SwapConstFlash(sent.at(rm740::kConstFlash), 0);
  ConfigImage scratch = config;
  auto count_diffs = [](const uint8_t* a, const uint8_t* b, size_t n) {
    size_t d = 0;
    for (size_t i = 0; i < n; ++i) d += a[i] != b[i];
    return d;
  };

  // The sums in reg were read before the write and belong to the former content. For the duration
  // of the read, word 5 is replaced by the sum of what was written, and restored afterwards.
  const uint16_t saved5 = ChecksumWord(5);
  SetChecksumWord(5, NegatedByteSum(written.at(rm740::kConstFlash), rm740::kConstFlashSize));
  const int flash = ReadConstFlash_FLASH(Bytes(scratch));
  SetChecksumWord(5, saved5);
  if (flash == 0) return 0;
  // A mismatching sum leaves the area as read; a matching one leaves it converted.
  const size_t flash_diffs =
      flash < 0 ? count_diffs(reg.at(rm740::kConstFlash), sent.at(rm740::kConstFlash), rm740::kConstFlashSize)
                : count_diffs(Bytes(scratch) + rm740::kImageConstFlash, written.at(rm740::kConstFlash),
                              rm740::kConstFlashSize);
  // A wrong sum is a failure by itself, whatever the number of differing bytes; the count also
  // sets the number of beeps.
  if (flash < 0 || flash_diffs) {
    platform::MessageBox(OwnerWindow(), "Записанные и прочитанные настройки const flash отличаются!", "Ошибка",
                         platform::Icon::Error);
    for (size_t i = 0; i < flash_diffs; ++i) platform::Beep(7000, 10);
    return 0;
  }

  // The same replacement for the configuration area, with word 2.
  const uint16_t saved2 = ChecksumWord(2);
  SetChecksumWord(2, NegatedByteSum(written.at(rm740::kConfigArea), rm740::kConfigAreaSize));
  const int area = ReadAllConfig_FLASH(Bytes(scratch));
  SetChecksumWord(2, saved2);
  if (area == 0) return 0;
  // Here a wrong sum needs no byte count, as the message is the same either way and no beeps
  // follow.
  if (area < 0 ||
      count_diffs(Bytes(scratch) + rm740::kImageConfigArea, written.at(rm740::kConfigArea), rm740::kConfigAreaSize)) {
    platform::MessageBox(OwnerWindow(), "Записанные и прочитанные настройки конфигурации отличаются!", "Ошибка",
                         platform::Icon::Error);
    return 0;
  }
  return 1;
}

// --- Service operations ---------------------------------------------------------------

int CRm740Operation::ReadParol_RAM() {
  StepText("Чтение пароля");
  // access_level selects the table entry, so a level outside the table must not reach the offset
  // calculation.
  if (access_level < 0 || access_level >= static_cast<int>(rm740::kParolLevels)) return 0;
  const size_t offset = rm740::kParolTable + rm740::kParolSize * access_level;
  std::memset(reg.at(offset), 0, 4);
  // The mask is given as position and length in the request, then in the answer. With the basic
  // read function it covers answer bytes 3-6. It has to be set before the exchange and removed
  // after it, whatever the result.
  MaskExchange(0, 0, ReadDataAt(), 4);  // the coded password in the answer
  const int r = ReadArea("ReadParol_RAM", offset, 4);
  UnmaskExchange();
  if (r) NotifyPages(ChildPageKind::Access, UM_REFRESH_PAGE);
  return r;
}

// Sends a whole table entry as it stands in reg, so the entry must be filled in before the
// operation starts. With the basic function the mask covers request bytes 7-14.
int CRm740Operation::WriteParol_RAM() {
  StepText("Запись пароля");
  int r = 0;
  if (access_level >= 0 && access_level < static_cast<int>(rm740::kParolLevels)) {
    const size_t offset = rm740::kParolTable + rm740::kParolSize * access_level;
    Rm740RegisterImage copy = reg;
    MaskExchange(WriteDataAt(), 8, 0, 0);  // current and new password in the request
    r = WriteArea("WriteParol_RAM", copy, offset, rm740::kParolSize);
    UnmaskExchange();
  }
  // The pages are told in every case, also after a failed write or a level outside the table.
  if (pages_) pages_->OnParolWritten();
  return r;
}

int CRm740Operation::WriteValueType_RAM() {
  StepText("Запись типа значений");
  Rm740RegisterImage copy = reg;
  if (BigEndian()) SwapValueType(copy.at(rm740::kArchiveSelection));
  return WriteArea("WriteValueType_RAM", copy, rm740::kArchiveSelection, rm740::kArchiveSelectionSize);
}

int CRm740Operation::ReadWorkRecord_RAM() {
  StepText("Чтение рабочей (архивной записи)");
  uint8_t* block = reg.at(rm740::kWorkRecord);
  std::memset(block, 0, rm740::kWorkRecordSize);
  if (!ReadArea("ReadWorkRecord_RAM", rm740::kWorkRecord, rm740::kWorkRecordSize)) return 0;
  // Words are put in order first and bytes second; the writes that need both conversions do them
  // the other way round.
  if (WordOrderFlag()) SwapWorkRecordWords(block);
  if (BigEndian()) SwapWorkRecord(block);
  if (pages_) pages_->ShowWorkRecord(reg, Bytes(config));
  return 1;
}

int CRm740Operation::ReadAdminRecord_RAM() {
  StepText("Чтение архива событий");
  std::memset(reg.at(rm740::kAdminRecord), 0, rm740::kTextRecordSize);
  if (!ReadArea("ReadAdminRecord_RAM", rm740::kAdminRecord, rm740::kTextRecordSize)) return 0;
  if (pages_) pages_->ShowAdminRecord(reg);
  return 1;
}

int CRm740Operation::ReadBdChangeRecord_RAM() {
  StepText("Чтение архива изменений БД");
  std::memset(reg.at(rm740::kBdChangeRecord), 0, rm740::kTextRecordSize);
  if (!ReadArea("ReadBdChangeRecord_RAM", rm740::kBdChangeRecord, rm740::kTextRecordSize)) return 0;
  if (pages_) pages_->ShowBdChangeRecord(reg);
  return 1;
}

int CRm740Operation::ReadArchiveInfo_RAM() {
  StepText("Чтение инф. об архиве");
  std::memset(reg.at(rm740::kArchiveInfo), 0, rm740::kArchiveInfoSize);
  if (!ReadArea("ReadArchiveInfo_RAM", rm740::kArchiveInfo, rm740::kArchiveInfoSize)) return 0;
  if (BigEndian()) SwapArchiveInfo(reg.at(rm740::kArchiveInfo));
  NotifyPages(ChildPageKind::Archive, UM_ARCHIVE_INFO_READ);
  return 1;
}

// Reads the first values at once and then every argument seconds, until a read fails (0) or the
// abort event is set during a wait (1). argument 0 reads on every pass.
int CRm740Operation::ReadFirstValuesLoop_RAM() {
  StepText("Чтение технологических параметров");
  uint8_t* block = reg.at(rm740::kFirstValues);
  std::memset(block, 0, rm740::kFirstValuesSize);
  auto seconds = [] { return static_cast<long long>(std::time(nullptr)); };
  long long last = seconds(), now = last;
  bool first = true;
  int sequence = 0;
  for (;;) {
    if (first || now - last >= argument || argument == 0) {
      // The time is taken before the read, so the period runs from start to start and the duration
      // of an exchange does not add to it.
      last = seconds();
      if (!ReadArea("ReadFirstValuesLoop_RAM", rm740::kFirstValues, rm740::kFirstValuesSize)) return 0;
      // The block consists of two halves of 224 bytes with the same layout, converted one after
      // the other.
      for (int h = 0; h < 2; ++h) {
        uint8_t* half = block + 224 * h;
        if (WordOrderFlag()) SwapFirstValuesWords(half);
        if (BigEndian()) SwapFirstValuesBytes(half);
      }
      if (pages_)
        for (const ChildPage& p : pages_->ChildPages()) {
          if (p.kind != ChildPageKind::FirstValues || !p.window) continue;
          // The page gets the address of reg, not a copy, and must have it before the message
          // tells it to read. sequence runs on across passes: two open pages get 0 and 1, then 2
          // and 3.
          pages_->SetFirstValuesSource(p.window, &reg, sequence);
          p.window->SendMessage(UM_FIRST_VALUES_READ, 0, 0);
          ++sequence;
        }
      first = false;
    } else if (link_->m_abortEvent.Wait(100)) {
      return 1;
    }
    now = seconds();
  }
}

// Sends the command block as it stands in reg; the caller fills it in before starting.
int CRm740Operation::WriteMasterCmd_RAM() {
  StepText("Запись команды");
  Rm740RegisterImage copy = reg;
  if (BigEndian()) SwapCommand(copy.at(rm740::kMasterCommand));
  // With the basic function the data begins at byte 7, so the password takes request bytes 11-14.
  MaskExchange(WriteDataAt() + 4, 4, 0, 0);  // the password in bytes 4..7
  const int r = WriteArea("WriteMasterCmd_RAM", copy, rm740::kMasterCommand, rm740::kMasterCommandSize);
  UnmaskExchange();
  return r;
}

int CRm740Operation::WriteImManage_RAM() {
  StepText("Ручное управление");
  Rm740RegisterImage copy = reg;
  uint8_t* b = copy.at(rm740::kMechanismCommand);
  std::memcpy(b, &manual_words[0], 4);
  std::memcpy(b + 4, &manual_words[1], 4);
  // Only the second value is converted; the first goes out as manual_words holds it.
  if (BigEndian()) SwapU32At(b, 4);
  if (WordOrderFlag()) SwapW32At(b, 4);
  return WriteArea("WriteImManage_RAM", copy, rm740::kMechanismCommand, rm740::kMechanismCommandSize);
}

int CRm740Operation::WriteAbstractParam_RAM() {
  StepText("Запись абстрактного параметра");
  Rm740RegisterImage copy = reg;
  uint8_t* b = copy.at(rm740::kAbstractParam);
  std::memcpy(b, abstract_words, 16);
  // The block is two 16-bit values and two 32-bit ones; the last four bytes, the password, are not
  // swapped.
  if (BigEndian()) {
    SwapU16At(b, 0);
    SwapU16At(b, 2);
    SwapU32At(b, 4);
    SwapU32At(b, 8);
  }
  // Word order concerns only the 32-bit values, at bytes 4 and 8.
  if (WordOrderFlag()) {
    SwapW32At(b, 4);
    SwapW32At(b, 8);
  }
  MaskExchange(WriteDataAt() + 12, 4, 0, 0);  // the password in bytes 12..15
  const int r = WriteArea("WriteAbstractParam_RAM", copy, rm740::kAbstractParam, rm740::kAbstractParamSize);
  UnmaskExchange();
  return r;
}

// May be called while TerminalLoop runs, hence the lock. Keys are sent in the order they were
// queued, one per exchange.
void CRm740Operation::QueueKey(uint16_t key) {
  std::lock_guard<std::mutex> lock(key_mutex_);
  key_queue_.push_back(key);
}

// Mirrors the controller's screen: each exchange sends at most one key and reads the whole screen
// back. It runs until the abort event is set (1) or an exchange fails (0).
int CRm740Operation::TerminalLoop() {
  StepText("Режим терминала");
  // Clears terminal_flag_ on every way out of the loop, including the early returns.
  struct Flag {
    std::atomic<int>& f;
    explicit Flag(std::atomic<int>& x) : f(x) { f = 1; }
    ~Flag() { f = 0; }
  } running(terminal_flag_);
  std::memset(reg.at(rm740::kTerminalScreen), 0, rm740::kTerminalScreenSize);
  screen_copy.fill(0);
  {
    // Keys pressed for an earlier run are not sent to this one.
    std::lock_guard<std::mutex> lock(key_mutex_);
    key_queue_.clear();
  }
  uint64_t last = 0;
  for (;;) {
    uint16_t key = kNoKey;
    bool have_key = false;
    {
      std::lock_guard<std::mutex> lock(key_mutex_);
      if (!key_queue_.empty()) {
        key = key_queue_.front();
        key_queue_.pop_front();
        have_key = true;
      }
    }
    const uint64_t now = platform::TickCountMs();
    // A key triggers an exchange at once; without keys the screen is refreshed every 5 seconds.
    // The difference is formed from the larger value, as an unsigned subtraction the other way
    // round would wrap to a huge number.
    if (have_key || (now > last ? now - last : last - now) >= 5000) {
      last = now;
      uint8_t* k = reg.at(rm740::kTerminalKey);
      k[0] = static_cast<uint8_t>(key);
      k[1] = static_cast<uint8_t>(key >> 8);
      if (BigEndian()) SwapU16At(reg.at(0), rm740::kTerminalKey);
      if (link_->m_readFunction != 0 && link_->m_readFunction != 1) {
        StepFailure("TerminalLoop");
        return 0;
      }
      uint8_t* screen = reg.at(rm740::kTerminalScreen);
      // Without a key the write length is 0, so the exchange only reads the screen. With a key, 2
      // bytes are written and the screen comes back in the same exchange.
      if (!link_->ReadWriteBlock(reg.at(0), k, have_key ? 2 : 0, reg.at(0), screen, rm740::kTerminalScreenSize,
                                 screen, link_->m_requestTries, link_->m_requestTimeout,
                                 link_->m_readFunction == 1))
        return 0;
      std::memcpy(screen_copy.data(), screen, screen_copy.size());
      NotifyPages(ChildPageKind::Terminal, UM_TERMINAL_SCREEN);
    }
    // A short wait on the abort event keeps a core free and sees a stop at once.
    if (link_->m_abortEvent.Wait(have_key ? 0 : 5)) return 1;
  }
}

// --- Starters -------------------------------------------------------------------------

bool CRm740Operation::StartOperationCode(int code) {
  operation_code = code;
  return Start();
}

bool CRm740Operation::StartWriteExtDevices() {
  // The list is sent from reg, so the current one has to be copied out of config first.
  std::memcpy(reg.at(rm740::kExtDevices), config.extDeviceList, rm740::kExtDevicesSize);
  return StartOperationCode(OP_WRITE_EXT_DEVICES);
}

// Expects service_command to be set by the caller.
bool CRm740Operation::StartServiceCommand() {
  uint8_t* cmd = reg.at(rm740::kServiceCommand);
  cmd[0] = static_cast<uint8_t>(service_command);
  cmd[1] = static_cast<uint8_t>(service_command >> 8);
  return StartOperationCode(OP_SERVICE_COMMAND);
}

bool CRm740Operation::StartReadPhysChannels() { return StartOperationCode(OP_READ_PHYS_CHANNELS); }

int CRm740Operation::StartReadPassword(int level) {
  access_level = level;
  StartOperationCode(OP_READ_PAROL);
  return 1;
}

int CRm740Operation::StartWritePassword(int level) {
  access_level = level;
  StartOperationCode(OP_WRITE_PAROL);
  return 1;
}

int CRm740Operation::StartWriteValueType() {
  StartOperationCode(OP_WRITE_VALUE_TYPE);
  return 1;
}

bool CRm740Operation::StartReadWorkRecord() { return StartOperationCode(OP_READ_WORK_RECORD); }
bool CRm740Operation::StartReadAdminRecord() { return StartOperationCode(OP_READ_ADMIN_RECORD); }
bool CRm740Operation::StartReadBdChangeRecord() { return StartOperationCode(OP_READ_BDCHANGE_RECORD); }

// The period is in seconds; 0 means reading without a pause.
bool CRm740Operation::StartReadFirstValues(int period_seconds) {
  argument = period_seconds;
  return StartOperationCode(OP_READ_FIRST_VALUES);
}

int CRm740Operation::StartWriteMasterCommand() {
  StartOperationCode(OP_WRITE_MASTER_CMD);
  return 1;
}

int CRm740Operation::StartManualControl(uint32_t word0, uint32_t word1) {
  manual_words[0] = word0;
  manual_words[1] = word1;
  StartOperationCode(OP_WRITE_IM_MANAGE);
  return 1;
}

int CRm740Operation::StartTerminal() {
  StartOperationCode(OP_TERMINAL);
  return 1;
}

int CRm740Operation::StartWriteAbstractParam(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
  abstract_words[0] = w0;
  abstract_words[1] = w1;
  abstract_words[2] = w2;
  abstract_words[3] = w3;
  StartOperationCode(OP_WRITE_ABSTRACT_PARAM);
  return 1;
}

// Returns 0 only when validation refuses the configuration, in which case nothing is started.
int CRm740Operation::StartWriteConfiguration() {
  if (!ValidateConfiguration(Bytes(config), OwnerWindow(), this)) {
    ReportRefused();
    return 0;
  }
  // Copied after validation, so reg gets the image as validation left it. The operation sends
  // these copies.
  std::memcpy(reg.at(rm740::kConfigArea), Bytes(config) + rm740::kImageConfigArea, rm740::kConfigAreaSize);
  std::memcpy(reg.at(rm740::kConstFlash), Bytes(config) + rm740::kImageConstFlash, rm740::kConstFlashSize);
  operation_code = OP_WRITE_CONFIGURATION;
  Start();
  return 1;
}

// --- The image and its pages ----------------------------------------------------------

void CRm740Operation::ReplaceImageAndNotify(const ConfigImage& packed, bool archive_pages) {
  BeforeImageReplaced();
  config = packed;
  if (!pages_) return;
  for (const ChildPage& p : pages_->ChildPages())
    if (p.window && (p.kind == ChildPageKind::ConfigContainer || (archive_pages && p.kind == ChildPageKind::Archive)))
      p.window->SendMessage(UM_IMAGE_REPLACED, 0, 0);
}

// Packs an image and takes over the result if the element counts changed or force is set. image
// may be config itself or a separate one; only the first case involves the pages.
void CRm740Operation::ApplyImage(uint8_t* image, bool force) {
  // Packing is done on a copy because image may be the one the pages are still showing.
  ConfigImage packed;
  std::memcpy(&packed, image, sizeof packed);
  PackImage(Bytes(packed));
  const bool same = std::memcmp(Bytes(packed) + kElementCountsOffset, image + kElementCountsOffset,
                                kElementCountsSize) == 0;
  // Only the block of element counts is compared; when it is equal and force is not set, the
  // packed copy is dropped.
  if (same && !force) return;
  if (image != Bytes(config)) {
    // An image that the pages do not show.
    std::memcpy(image, &packed, sizeof packed);
    return;
  }
  ReplaceImageAndNotify(packed, true);
}

// First half of a pair with AfterImageReplaced: call this before changing the image and the other
// once it is complete.
void CRm740Operation::BeforeImageReplaced() {
  if (!pages_) return;
  for (const ChildPage& p : pages_->ChildPages())
    if (p.kind == ChildPageKind::ConfigContainer) pages_->RemoveChildPages(p);
}

void CRm740Operation::AfterImageReplaced() {
  NotifyPages(ChildPageKind::ConfigContainer, UM_IMAGE_REPLACED);
  NotifyPages(ChildPageKind::Archive, UM_IMAGE_REPLACED);
}

// The file is the raw image of kConfigImageSize bytes without a header. A null file or a short
// write gives 0; closing the file is left to the caller.
int CRm740Operation::SaveImage(std::FILE* file, const uint8_t* image) {
  return file && std::fwrite(image, 1, kConfigImageSize, file) == kConfigImageSize ? 1 : 0;
}

// A file that is too short gives 0 but may already have overwritten the beginning of image, so its
// content counts only when the result is 1.
int CRm740Operation::LoadImage(std::FILE* file, uint8_t* image) {
  return file && std::fread(image, 1, kConfigImageSize, file) == kConfigImageSize ? 1 : 0;
}
