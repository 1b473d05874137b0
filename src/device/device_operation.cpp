/*
 * Common base of the device operations: it starts them through the link manager and reports their
 * progress to the main dialog and the pages. A derived class sets operation_code and calls Start,
 * which passes the object itself to the link; the work is done in the derived Run. The reporting
 * helpers tolerate a missing owner, link or page set, so steps call them without checks.
 */
#include "device/device_operation.h"

#include "link/main_dialog_iface.h"
#include "link/modbus_manager.h"
#include "platform/message_box.h"
#include "platform/window.h"

CDeviceOperation::CDeviceOperation(std::string ext, std::string name)
    : file_extension(std::move(ext)), device_name(std::move(name)) {}

CDeviceOperation::~CDeviceOperation() = default;

void CDeviceOperation::SetOwner(IMainDialog* owner, CModbusManager* link) {
  owner_ = owner;
  link_ = link;
}

int CDeviceOperation::StartConnect() {
  operation_code = OP_CONNECT;
  Start();
  // The result is 1 even when Start was refused; the refusal shows only on the result line.
  return 1;
}

bool CDeviceOperation::Start() {
  // A missing link counts as a refusal, just like a link that declines the operation.
  if (link_ && link_->StartOperation(this)) return true;
  ReportRefused();
  return false;
}

void CDeviceOperation::ReportRefused() const { ResultLine(kOperationFailedText); }

platform::Window* CDeviceOperation::OwnerWindow() const { return owner_ ? owner_->MainWindow() : nullptr; }

void CDeviceOperation::ResultLine(const std::string& text) const {
  if (owner_) owner_->SetResultText(text);
}

void CDeviceOperation::StepText(const std::string& text, const std::string& monitor) const {
  if (!owner_) return;
  // A given monitor text is logged verbatim; only the default gets the "...\r\n" ending, which the
  // operation text never has.
  owner_->LogToMonitor(monitor.empty() ? text + "...\r\n" : monitor);
  owner_->SetOperationText(text);
}

void CDeviceOperation::StepFailure(const std::string& name) const {
  platform::MessageBox(OwnerWindow(), "Ошибка выполнения " + name + "!", "Ошибка", platform::Icon::Error);
}

void CDeviceOperation::NotifyPages(ChildPageKind kind, uint32_t msg) const {
  if (!pages_) return;
  for (const ChildPage& p : pages_->ChildPages())
    if (p.kind == kind && p.window) p.window->SendMessage(msg, 0, 0);
}

void CDeviceOperation::MaskExchange(size_t send_from, size_t send_count, size_t recv_from,
                                    size_t recv_count) const {
  // Byte offsets of the frame; the link finds their text in an ASCII frame itself.
  if (link_) link_->SetExchangeMask(send_from, send_count, recv_from, recv_count);
}

void CDeviceOperation::UnmaskExchange() const {
  if (link_) link_->ClearExchangeMask();
}
