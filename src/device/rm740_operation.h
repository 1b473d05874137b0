#pragma once
// The RM740 controller: its register image, its configuration image and its seventeen
// operations.
#include <array>
#include <atomic>
#include <deque>
#include <mutex>

#include "device/config_image.h"
#include "device/device_operation.h"
#include "device/image_host.h"

class CRm740Operation : public CDeviceOperation, public IConfigImageHost {
 public:
  CRm740Operation();

  int Run() override;
  void ApplyImage(uint8_t* image, bool force) override;
  int SaveImage(std::FILE* file, const uint8_t* image) override;
  int LoadImage(std::FILE* file, uint8_t* image) override;
  // IConfigImageHost (ApplyImage above serves both bases)
  void BeforeImageReplaced() override;
  void AfterImageReplaced() override;

  // Starters (UI thread). Those returning bool report whether the worker started.
  bool StartWriteExtDevices();
  bool StartServiceCommand();
  bool StartReadPhysChannels();
  int StartReadPassword(int level);
  int StartWritePassword(int level);
  int StartWriteValueType();
  bool StartReadWorkRecord();
  bool StartReadAdminRecord();
  bool StartReadBdChangeRecord();
  bool StartReadFirstValues(int period_seconds);
  int StartWriteMasterCommand();
  int StartManualControl(uint32_t word0, uint32_t word1);
  int StartTerminal();
  int StartWriteAbstractParam(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);
  // Validates the image (messages owned by the main window); on success copies its two
  // areas into the register image and starts OP_WRITE_CONFIGURATION.
  int StartWriteConfiguration();
  // Sets the operation code and starts (the pages that start codes 1 and 12 themselves).
  bool StartOperationCode(int code);

  // Terminal keys (UI thread while the terminal runs).
  void QueueKey(uint16_t key);
  bool TerminalRunning() const { return terminal_flag_ != 0; }

  // Fields the pages read and fill.
  uint16_t service_command = 0;
  Rm740RegisterImage reg;
  ConfigImage config{};
  int access_level = 0;
  uint32_t manual_words[2] = {0, 0};
  std::array<uint8_t, rm740::kTerminalScreenSize> screen_copy{};
  uint32_t abstract_words[4] = {0, 0, 0, 0};

  uint8_t* Image() { return Bytes(config); }

  // The steps (worker thread). Reads take the destination configuration image and a
  // flag to set where they have one. Results: 1 success, 0 failure, -1 checksum mismatch
  // of a configuration area (nothing taken over).
  int Connect();
  int ReadVersionInfo();
  int ReadCheckSumms_RAM();
  int ReadExtDevices(uint8_t* destination, int* flag);
  int WriteExtDevices_FLASH();
  int WriteModbusCommand_RAM();
  int ReadPhysMeans(bool no_report, uint8_t* destination, int* flag);
  int ReadAllConfig_FLASH(uint8_t* destination);
  int WriteAllConfig_FLASH();
  int ReadConstFlash_FLASH(uint8_t* destination);
  int WriteConstFlash_FLASH();
  int ReadParol_RAM();
  int WriteParol_RAM();
  int WriteValueType_RAM();
  int ReadWorkRecord_RAM();
  int ReadAdminRecord_RAM();
  int ReadBdChangeRecord_RAM();
  int ReadArchiveInfo_RAM();
  int ReadFirstValuesLoop_RAM();
  int WriteMasterCmd_RAM();
  int WriteImManage_RAM();
  int TerminalLoop();
  int WriteAbstractParam_RAM();

 private:
  int OpReadExtDevices();
  int OpWriteExtDevices();
  int OpServiceCommand();
  int OpReadPhysChannels();
  int OpWriteConfiguration();
  int ReadBack();

  bool BigEndian() const { return reg.bytes[6] == 0; }
  bool WordOrderFlag() const { return reg.bytes[7] == 1; }
  // Where the data bytes start in a read answer and in a write request of the read
  // function (3 / 16, or the extended 0x41 / 0x42 with a 16-bit byte count).
  size_t ReadDataAt() const;
  size_t WriteDataAt() const;
  uint16_t ChecksumWord(int n) const;
  void SetChecksumWord(int n, uint16_t v);

  // One read or write of a block with the link's request family; fails with the step's
  // message for a read function other than 0 or 1. timeout < 0: the link's own.
  int ReadArea(const std::string& name, size_t offset, size_t size, int timeout = -1);
  int WriteArea(const std::string& name, const Rm740RegisterImage& source, size_t offset, size_t size,
                int timeout = -1);
  void ReplaceImageAndNotify(const ConfigImage& packed, bool archive_pages);

  std::mutex key_mutex_;
  std::deque<uint16_t> key_queue_;
  std::atomic<int> terminal_flag_{0};
};
