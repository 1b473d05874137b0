#pragma once
// A device operation object: the program's model of one connected device. It owns the
// device's register image, knows which operation the user asked for and carries it out,
// step by step, on the link manager's worker thread.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "device/register_map.h"
#include "link/link_operation.h"

namespace platform {
class Window;
}
class CModbusManager;
class IMainDialog;

// The kinds of child pages of a root page that operations talk to.
enum class ChildPageKind {
  Other,
  ConfigContainer,   // the configuration container page
  Access,            // access levels and passwords
  FirstValues,       // primary values
  ManualControl,
  Terminal,
  Archive,
  MeasModuleConfig,  // a module's serial settings page
};

struct ChildPage {
  ChildPageKind kind = ChildPageKind::Other;
  platform::Window* window = nullptr;
};

// What an operation needs of the root page that holds it and of that page's children.
// Every call may come from the worker thread.
class IOperationPages {
 public:
  virtual ~IOperationPages() = default;
  // The root page's child pages that exist now.
  virtual std::vector<ChildPage> ChildPages() = 0;
  // The root page's own window (module notifications go there); may be null.
  virtual platform::Window* RootWindow() = 0;
  // UM_REMOVE_CHILD_PAGES to the main dialog with a copy of the container page's identity.
  virtual void RemoveChildPages(const ChildPage& container) = 0;

  // Direct calls of the controller operation.
  virtual void OnParolWritten() {}
  virtual void ShowWorkRecord(const Rm740RegisterImage&, const uint8_t* config_image) {}
  virtual void ShowAdminRecord(const Rm740RegisterImage&) {}
  virtual void ShowBdChangeRecord(const Rm740RegisterImage&) {}
  // Before UM_FIRST_VALUES_READ: the register image and the reading's sequence number.
  virtual void SetFirstValuesSource(platform::Window* page, const Rm740RegisterImage*, int sequence) {}
  // Of the module operation: the 16 identifier bytes as read.
  virtual void ShowIdentifier(const uint8_t* identifier16) {}
};

// Controller operation codes.
enum Rm740OperationCode {
  OP_CONNECT = 0,
  OP_READ_EXT_DEVICES = 1,
  OP_WRITE_EXT_DEVICES = 2,
  OP_SERVICE_COMMAND = 3,
  OP_READ_PHYS_CHANNELS = 4,
  OP_WRITE_CONFIGURATION = 5,
  OP_READ_PAROL = 6,
  OP_WRITE_PAROL = 7,
  OP_WRITE_VALUE_TYPE = 8,
  OP_READ_WORK_RECORD = 9,
  OP_READ_ADMIN_RECORD = 10,
  OP_READ_BDCHANGE_RECORD = 11,
  OP_READ_ARCHIVE_INFO = 12,
  OP_READ_FIRST_VALUES = 13,
  OP_WRITE_MASTER_CMD = 14,
  OP_WRITE_IM_MANAGE = 15,
  OP_TERMINAL = 16,
  OP_WRITE_ABSTRACT_PARAM = 17,
  OP_NONE = 18,
};

class CDeviceOperation : public ILinkOperation {
 public:
  CDeviceOperation(std::string file_extension, std::string device_name);
  ~CDeviceOperation() override;

  // The owner (main dialog) and the link; set by the root page before any operation.
  void SetOwner(IMainDialog* owner, CModbusManager* link);
  // The root page whose children get the operation's notifications (may be null).
  void SetPages(IOperationPages* pages) { pages_ = pages; }
  IMainDialog* Owner() const { return owner_; }
  CModbusManager* Link() const { return link_; }

  // Sets OP_CONNECT and starts the operation; 1.
  virtual int StartConnect();
  // The failure on the result line for an operation refused before it started (by a
  // check of what it would write, or a worker that could not start).
  void ReportRefused() const;
  // Runs the current operation on the worker thread; non-zero for success.
  int Run() override = 0;
  // Re-packs a configuration image and rebuilds the pages that show it.
  virtual void ApplyImage(uint8_t* image, bool force) {}
  // Writes / reads the 15,076-byte configuration image to / from an open file; 1 on success.
  virtual int SaveImage(std::FILE* file, const uint8_t* image) { return 1; }
  virtual int LoadImage(std::FILE* file, uint8_t* image) { return 1; }

  std::string version_text;
  std::string file_extension;
  std::string device_name;
  int device_list_read = 0;
  int phys_channels_read = 0;
  int config_read = 0;
  int argument = 0;
  int operation_code = 0;

 protected:
  // Starts the operation through the link manager; false when it could not start.
  bool Start();
  platform::Window* OwnerWindow() const;
  void ResultLine(const std::string& text) const;
  // The step's text to the monitor (with "...\r\n") and as the operation text.
  void StepText(const std::string& text, const std::string& monitor = std::string()) const;
  // The failure box of a step ("Ошибка выполнения <name>!"), titled "Ошибка".
  void StepFailure(const std::string& name) const;
  // Sends msg to every child page of the kind.
  void NotifyPages(ChildPageKind kind, uint32_t msg) const;
  // Shows the password bytes of the next exchanges masked in the monitor: data bytes
  // [from, from + count) of the request (send) and of the answer (receive), counted
  // from the frame's first byte.
  void MaskExchange(size_t send_from, size_t send_count, size_t recv_from, size_t recv_count) const;
  void UnmaskExchange() const;

  IMainDialog* owner_ = nullptr;
  CModbusManager* link_ = nullptr;
  IOperationPages* pages_ = nullptr;
};
