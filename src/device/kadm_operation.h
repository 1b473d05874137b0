#pragma once
// A KADM measuring or input/output module: its register image and its eight operations.
#include <string>

#include "device/device_operation.h"

enum KadmOperationCode {
  KADM_OP_CONNECT = 0,
  KADM_OP_READ_COM_SETTINGS = 1,
  KADM_OP_WRITE_COM_SETTINGS = 2,
  KADM_OP_READ_STATE = 3,
  KADM_OP_WRITE_STARTUP_COMMAND = 4,
  KADM_OP_READ_IDENTIFIER = 5,
  KADM_OP_WRITE_IDENTIFIER = 6,
  KADM_OP_WRITE_SERVICE_COMMAND = 7,
  KADM_OP_NONE = 8,
};

class CKadmOperation : public CDeviceOperation {
 public:
  CKadmOperation();

  int Run() override;

  // Starters (UI thread); each returns 1.
  int StartReadComSettings();
  int StartWriteComSettings();
  int StartReadState();
  int StartStartupCommand(uint16_t value);
  int StartWriteIdentifier();
  int StartServiceCommand(uint16_t value);
  bool StartOperationCode(int code);

  KadmRegisterImage reg;
  std::string state_text;
  uint8_t com_settings[8] = {};  // as read; edited by the serial settings page
  uint8_t filters[12] = {};
  uint16_t startup_command = 0;
  uint16_t service_command = 0;

  // Steps (worker thread); 1 success, 0 failure.
  int Connect();
  int ReadVersionInfo();
  int ReadState();
  int ReadComSettings();
  int WriteComSettings();
  int ReadIdentifier();
  int WriteIdentifier();
  int ReadFilters();
  int WriteStartupCommand();
  int WriteServiceCommand();

 private:
  bool BigEndian() const { return reg.bytes[6] == 0; }
  int Read(size_t offset, size_t size);
  int Write(const KadmRegisterImage& source, size_t offset, size_t size, int timeout = -1);
};
