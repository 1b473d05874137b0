#pragma once
// Installs the report windows where the controller's pages and operation open them: the
// physical-channel report after a channel read, the settings report behind the
// container's "Отчет о настройках".
void InstallReports();
