#pragma once
// An operation run by the link manager on its worker thread.

class ILinkOperation {
 public:
  virtual ~ILinkOperation() = default;
  // Runs on the worker thread; non-zero for success. A long step tests the manager's
  // abort flag (CModbusManager::IsAborted) and may wait on its abort event.
  virtual int Run() = 0;
};
