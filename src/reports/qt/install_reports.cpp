/*
 * Registers the two report openers, so that the code raising the requests needs no dependency on
 * the report windows.
 */
#include "reports/qt/install_reports.h"

#include "config/page_commands.h"
#include "config/settings_report_hook.h"
#include "device/config_image.h"
#include "device/device_operation.h"
#include "reports/qt/dlg_phys_channels_report.h"
#include "reports/qt/settings_report.h"

void InstallReports() {
  InstallPhysChannelsReport();
  SetSettingsReportHook([](CDlgParentWithMyProperty* container) {
    // Without both an image and a device the request ends silently.
    if (!container || !container->pageProperty.image || !container->pageProperty.device) return;
    ShowSettingsReport(Bytes(*container->pageProperty.image), container->pageProperty.device->device_name, container,
                       OwnerLink(*container));
  });
}
