#pragma once
// The settings report of a configuration image, built into unique temporary files and
// shown in the report window; both files are removed when the window closes.
#include <cstdint>
#include <string>

class QWidget;
class CModbusManager;

// Refused (false, nothing shown) while the link's worker exists, since a connect rewrites
// the image. False when the report could not be written (reported); true when shown.
bool ShowSettingsReport(const uint8_t* image, const std::string& deviceName, QWidget* parent,
                        const CModbusManager* link);
