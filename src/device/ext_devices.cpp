/*
 * Turns an external-device word into its type and execution texts by searching NetDeviceTable,
 * with a numbered "unknown" text when no row fits.
 */
#include "device/ext_devices.h"

#include "device/image_text.h"

NetDeviceTexts DecodeNetDevice(uint16_t word) {
  const int kind = word & 0x0F;
  const int variant = ExtDeviceVariant(word);
  for (const NetDeviceEntry& e : NetDeviceTable) {
    // Example: 0x1001 is kind 1, variant 1 and gives "КАДМ-2"; 0x3001 has variant 3, matches no
    // row and ends in the АМ text below.
    if (e.kind == kind && (e.variant == -1 || e.variant == variant)) {
      return {std::string(e.type), std::string(e.execution)};
    }
  }
  if (kind == 1) return {"нет", imagetext::Format("неизвестный тип АМ (%d)", variant)};
  if (kind == 2) return {"нет", imagetext::Format("неизвестный тип ВВ (%d)", variant)};
  return {"нет", imagetext::Format("неизвестный тип (%d)", variant)};
}
