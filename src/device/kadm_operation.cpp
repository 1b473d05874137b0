/*
 * Carries out the operations of a КАДМ or input/output module: connecting, and reading or writing
 * its settings, state, identifier and commands. A Start method stores the operation code and any
 * argument, and Run later dispatches on that code. Reads land in the register image reg and, where
 * the byte order calls for it, are swapped before being decoded or copied to members such as
 * com_settings and filters. Pages are notified only after that, so they find finished data.
 * Writers build their block in reg or in a copy of it and send it through Write.
 */
#include "device/kadm_operation.h"

#include <cstring>

#include "device/byte_order.h"
#include "link/main_dialog_iface.h"
#include "link/modbus_manager.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "common/messages.h"

namespace {
constexpr int kSlowWriteTimeout = 20;  // seconds

// Indexed by operation_code, so the order must follow the KADM_OP codes, with one entry for each
// code below KADM_OP_NONE.
const char* const kHeadings[] = {
    "Попытка соединения с прибором...",
    "Чтение настроек СОМ порта ИМ...",
    "Запись настроек СОМ порта ИМ...",
    "Чтение состояния устройства ИМ...",
    "Запись сервисной команды startup в ИМ...",
    "Чтение идентификатора ИМ...",
    "Запсиь идентификатора ИМ...",
    "Запись сервисной служебной команды в ИМ...",
};
}  // namespace

// Starting from KADM_OP_NONE makes Run return 0 until an operation has been chosen.
CKadmOperation::CKadmOperation() : CDeviceOperation("", "") { operation_code = KADM_OP_NONE; }

int CKadmOperation::Run() {
  // The bounds test must come before the heading lookup, as the code is used directly as an array
  // index.
  if (operation_code < 0 || operation_code >= KADM_OP_NONE) return 0;
  ResultLine(kHeadings[operation_code]);
  switch (operation_code) {
    case KADM_OP_CONNECT: return Connect();
    case KADM_OP_READ_COM_SETTINGS: return ReadComSettings();
    case KADM_OP_WRITE_COM_SETTINGS: return WriteComSettings();
    case KADM_OP_READ_STATE: return ReadState();
    case KADM_OP_WRITE_STARTUP_COMMAND: return WriteStartupCommand();
    case KADM_OP_READ_IDENTIFIER: return ReadIdentifier();
    case KADM_OP_WRITE_IDENTIFIER: return WriteIdentifier();
    case KADM_OP_WRITE_SERVICE_COMMAND: return WriteServiceCommand();
    default: return 0;
  }
}

// Fills the part of reg at this offset in place; the bytes stay in the order in which the link
// delivers them, and the caller swaps them if needed.
int CKadmOperation::Read(size_t offset, size_t size) {
  if (!link_) return 0;
  uint8_t* area = reg.at(offset);
  return link_->ReadBlock(reg.at(0), area, size, area, link_->m_requestTries, link_->m_requestTimeout) ? 1 : 0;
}

// Takes the image as a parameter so that a writer can send an altered copy and leave reg as last
// read. A negative timeout selects the link's own request timeout.
int CKadmOperation::Write(const KadmRegisterImage& source, size_t offset, size_t size, int timeout) {
  if (!link_) return 0;
  return link_->WriteBlock(source.at(0), source.at(offset), size, link_->m_requestTries,
                           timeout < 0 ? link_->m_requestTimeout : timeout)
             ? 1
             : 0;
}

int CKadmOperation::Connect() {
  if (!link_) return 0;
  // The kind is reset first and set again only after the last step, so a connection that fails
  // halfway is never recorded as a connected module.
  link_->m_connectedKind = kConnectedNone;
  if (!link_->OpenLink()) return 0;
  version_text.clear();
  reg.bytes.fill(0);
  ResultLine("Чтение информации об устройстве...");
  // The version goes first: it turns away devices that are not modules before anything else is
  // read, and its device_type decides below whether there are filters to read.
  if (!ReadVersionInfo()) return 0;
  ResultLine("Чтение состояния из RAM ИМ...");
  if (!ReadState() || !ReadComSettings()) return 0;
  ResultLine("Чтение идентификатора из RAM ИМ...");
  if (!ReadIdentifier()) return 0;
  VersionBlock v;
  std::memcpy(&v, reg.at(kadm::kVersion), sizeof v);
  if (kadm::HasFilters(v.device_type)) {
    ResultLine("Чтение настроек фильтров ИМ...");
    if (!ReadFilters()) return 0;
  }
  link_->m_connectedKind = kConnectedKadm;
  return 1;
}

int CKadmOperation::ReadVersionInfo() {
  StepText("Чтение версии");
  // Zeroed before the read so that the previous version does not linger if the read fails; the
  // other readers do the same with their areas.
  std::memset(reg.at(kadm::kVersion), 0, sizeof(VersionBlock));
  if (!Read(kadm::kVersion, sizeof(VersionBlock))) return 0;
  // Must precede the type check, which needs device_type in the program's byte order.
  if (BigEndian()) SwapVersion(reg.at(kadm::kVersion));
  VersionBlock v;
  std::memcpy(&v, reg.at(kadm::kVersion), sizeof v);
  if (!kadm::IsModuleType(v.device_type)) {
    platform::MessageBox(OwnerWindow(), "Подключенное устройство не является модулем КАДМ или ввода/вывода!",
                         "Информация", platform::Icon::Information);
    return 0;
  }
  version_text = ModuleVersionText(v);
  return 1;
}

int CKadmOperation::ReadState() {
  StepText("Чтение состояния устройства ИМ");
  std::memset(reg.at(kadm::kState), 0, kadm::kStateSize);
  if (!Read(kadm::kState, kadm::kStateSize)) return 0;
  if (BigEndian()) SwapKadmStateWord(reg.at(kadm::kState));
  uint32_t state;
  std::memcpy(&state, reg.at(kadm::kState), 4);
  KadmStateReport report = DescribeKadmState(state);
  state_text = report.text;
  // Warnings are only shown; the read still counts as successful, so they do not stop Connect.
  for (const std::string& w : report.warnings)
    platform::MessageBox(OwnerWindow(), w, "Информация", platform::Icon::Warning);
  return 1;
}

int CKadmOperation::ReadComSettings() {
  StepText("Чтение настроек СОМ порта ИМ");
  uint8_t* block = reg.at(kadm::kComSettings);
  std::memset(block, 0, sizeof(KadmComSettings));
  if (!Read(kadm::kComSettings, sizeof(KadmComSettings))) return 0;
  // Summed over the first six bytes before SwapComSettings reorders the block; bytes 6 and 7 hold
  // the sum that came with them.
  uint16_t sum = NegatedByteSum(block, 6);
  if (BigEndian()) sum = static_cast<uint16_t>((sum >> 8) | (sum << 8));
  // The low byte comes first: 0x34 in byte 6 and 0x12 in byte 7 make 0x1234.
  const uint16_t sent = static_cast<uint16_t>(block[6] | (block[7] << 8));
  // A mismatch is reported but does not end the step: the settings are still taken over and the
  // page is told.
  if (sum != sent)
    platform::MessageBox(OwnerWindow(),
                         "Прочитанная и подсчитанная контрольные суммы области \"Настройки последовательного "
                         "порта ИМ\" не сходятся!",
                         "Ошибка", platform::Icon::Error);
  if (BigEndian()) SwapComSettings(block);
  std::memcpy(com_settings, block, sizeof com_settings);
  NotifyPages(ChildPageKind::MeasModuleConfig, UM_KADM_COM_SETTINGS_READ);
  return 1;
}

int CKadmOperation::WriteComSettings() {
  StepText("Запись настроек СОМ-порта ИМ");
  // Working on a copy keeps the settings last read in reg, whatever becomes of the write.
  KadmRegisterImage copy = reg;
  uint8_t* block = copy.at(kadm::kComSettings);
  std::memcpy(block, com_settings, sizeof com_settings);
  // The checksum covers the bytes that go out.
  const uint16_t sum = NegatedByteSum(block, 6);
  // Replaces whatever checksum com_settings carried, so whoever edits the settings need not update
  // it.
  block[6] = static_cast<uint8_t>(sum);
  block[7] = static_cast<uint8_t>(sum >> 8);
  if (BigEndian()) SwapComSettings(block);
  return Write(copy, kadm::kComSettings, sizeof(KadmComSettings), kSlowWriteTimeout);
}

int CKadmOperation::ReadIdentifier() {
  StepText("Чтение идентификатора модуля");
  std::memset(reg.at(kadm::kIdentifier), 0, kadm::kIdentifierSize);
  if (!Read(kadm::kIdentifier, kadm::kIdentifierSize)) return 0;
  // The page gets a pointer into reg, not a copy of its own, and the next identifier read
  // overwrites those bytes.
  if (pages_) pages_->ShowIdentifier(reg.at(kadm::kIdentifier));
  return 1;
}

// Sends the identifier bytes that reg holds at this moment, so the new identifier has to be in reg
// before the operation starts.
int CKadmOperation::WriteIdentifier() {
  StepText("Запись идентификатора ИМ");
  KadmRegisterImage copy = reg;
  return Write(copy, kadm::kIdentifier, kadm::kIdentifierSize, kSlowWriteTimeout);
}

// Connect calls this only for device types that have filters.
int CKadmOperation::ReadFilters() {
  StepText("Чтение настроек фильтров ИМ");
  std::memset(reg.at(kadm::kFilters), 0, kadm::kFiltersSize);
  if (!Read(kadm::kFilters, kadm::kFiltersSize)) return 0;
  if (BigEndian()) SwapKadmFilters(reg.at(kadm::kFilters));
  // Copied after the swap and before the message, so the root window finds the new filters when it
  // handles it.
  std::memcpy(filters, reg.at(kadm::kFilters), sizeof filters);
  if (pages_ && pages_->RootWindow()) pages_->RootWindow()->SendMessage(UM_KADM_FILTERS_READ, 0, 0);
  return 1;
}

int CKadmOperation::WriteStartupCommand() {
  StepText("Запись наладочной команды ИМ");
  uint8_t* p = reg.at(kadm::kStartupCommand);
  // Stored low byte first, then swapped for modules of the other order: 0x0102 becomes 02 01, or
  // 01 02 after the swap.
  p[0] = static_cast<uint8_t>(startup_command);
  p[1] = static_cast<uint8_t>(startup_command >> 8);
  if (BigEndian()) SwapU16At(p, 0);
  return Write(reg, kadm::kStartupCommand, 2);
}

int CKadmOperation::WriteServiceCommand() {
  StepText("Запись служебной наладочной команды");
  // Same byte handling as the startup command, at its own register offset.
  uint8_t* p = reg.at(kadm::kServiceCommand);
  p[0] = static_cast<uint8_t>(service_command);
  p[1] = static_cast<uint8_t>(service_command >> 8);
  if (BigEndian()) SwapU16At(p, 0);
  return Write(reg, kadm::kServiceCommand, 2);
}

// The code has to be set before Start, because Run reads it once the link has taken the operation.
bool CKadmOperation::StartOperationCode(int code) {
  operation_code = code;
  return Start();
}

// Like the other Start methods below, returns 1 whether or not the link accepted; a refusal is
// visible only on the result line.
int CKadmOperation::StartReadComSettings() {
  StartOperationCode(KADM_OP_READ_COM_SETTINGS);
  return 1;
}
int CKadmOperation::StartWriteComSettings() {
  StartOperationCode(KADM_OP_WRITE_COM_SETTINGS);
  return 1;
}
int CKadmOperation::StartReadState() {
  StartOperationCode(KADM_OP_READ_STATE);
  return 1;
}
int CKadmOperation::StartStartupCommand(uint16_t value) {
  // Stored before the start because the worker reads it when it builds the command.
  startup_command = value;
  StartOperationCode(KADM_OP_WRITE_STARTUP_COMMAND);
  return 1;
}
int CKadmOperation::StartWriteIdentifier() {
  StartOperationCode(KADM_OP_WRITE_IDENTIFIER);
  return 1;
}
int CKadmOperation::StartServiceCommand(uint16_t value) {
  service_command = value;
  StartOperationCode(KADM_OP_WRITE_SERVICE_COMMAND);
  return 1;
}
