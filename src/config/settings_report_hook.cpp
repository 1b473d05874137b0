#include "config/settings_report_hook.h"

#include <utility>

namespace {
std::function<void(CDlgParentWithMyProperty*)>& Hook() {
  static std::function<void(CDlgParentWithMyProperty*)> hook;
  return hook;
}
}  // namespace

void SetSettingsReportHook(std::function<void(CDlgParentWithMyProperty* container)> hook) {
  Hook() = std::move(hook);
}

void RunSettingsReportHook(CDlgParentWithMyProperty* container) {
  // A copy: the report may install another hook while it runs.
  const auto hook = Hook();
  if (hook) hook(container);
}
