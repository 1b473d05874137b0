#include "device/config_image.h"

#include "ui/helpers.h"

namespace {

struct UsePart {
  size_t offset;
  int slots;
};

UsePart PartOf(UseKind kind) {
  switch (kind) {
    case UseKind::AnalogParam: return {2260, 64};
    case UseKind::Regulator: return {2268, 24};
    case UseKind::Fan: return {2271, 1};
    case UseKind::GtkTkzh: return {2272, 1};
    case UseKind::Valve: return {2273, 1};
    case UseKind::SensDp: return {2274, 40};
    case UseKind::ValveBefore: return {2279, 12};
    case UseKind::ValveAfter: return {2281, 12};
    case UseKind::PumpGroup: return {2283, 12};
    case UseKind::Pump: return {2285, 12};
    case UseKind::Alarm: return {2287, 2};
  }
  return {2288, 0};
}

}  // namespace

size_t UseBitmapOffset(UseKind kind) { return PartOf(kind).offset; }
int UseBitmapSlots(UseKind kind) { return PartOf(kind).slots; }

bool IsSlotMarkedUnused(const uint8_t* img, UseKind kind, int slot) {
  const UsePart part = PartOf(kind);
  if (slot < 0 || slot >= part.slots) return false;
  return TestBit(img + part.offset, static_cast<unsigned>(slot));
}

void MarkSlotUnused(uint8_t* img, UseKind kind, int slot, bool notUsed) {
  const UsePart part = PartOf(kind);
  if (slot < 0 || slot >= part.slots) return;
  SetBit(img + part.offset, static_cast<unsigned>(slot), notUsed ? 1 : 0);
}
