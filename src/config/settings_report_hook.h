#pragma once
// "Отчет о настройках" of the configuration container: the settings report installs
// itself here; it reads the image and the device from the container's PageProperty.
#include <functional>

class CDlgParentWithMyProperty;

void SetSettingsReportHook(std::function<void(CDlgParentWithMyProperty* container)> hook);
// Runs the installed report for the container; nothing while none is installed.
void RunSettingsReportHook(CDlgParentWithMyProperty* container);
