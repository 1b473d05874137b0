#pragma once
// Links between elements: record fields that name another element by its slot (the
// analog parameters of regulators, pumps and their valves, pump groups, deltas and
// actuators; the regulator or pump group of a two-position sensor; the main regulator of
// an additional regulator). When elements move (packing) or go (deletion) their links
// must follow, or they would silently name another element.
#include <cstdint>

enum class LinkTarget { AnalogParam, Regulator, PumpGroup };

// The slot count of a target kind.
int LinkTargetSlots(LinkTarget target);

// Every link to the target kind that names a slot s below the kind's slot count becomes
// movedTo[s], or none where movedTo[s] is negative. movedTo has the kind's slot count
// entries. Links holding none (or any value outside the slots) are kept.
void RemapLinks(uint8_t* img, LinkTarget target, const int* movedTo);

// Whether slot s of the target kind holds an element.
bool IsLinkTargetUsed(const uint8_t* img, LinkTarget target, int slot);

// Every link to a free slot of any target kind becomes none: such a link would name the
// next element that takes the slot. Links to used slots (and values outside the slots)
// are kept.
void ClearLinksToFreeSlots(uint8_t* img);

// Every link to any slot of the target kind becomes none (all its elements went).
void ClearAllLinksTo(uint8_t* img, LinkTarget target);

// Every link to slot `deleted` of the target becomes none; the others are kept.
void ClearLinksTo(uint8_t* img, LinkTarget target, int deleted);

// Deleting slot `deleted` when the slots behind it move down by one at once: links to it
// become none, links above it go down by one.
void RenumberLinksAfterDeletion(uint8_t* img, LinkTarget target, int deleted);

// The first used regulator (slot order) with an analog-parameter link to parameter a,
// or -1.
int FirstRegulatorUsingParam(const uint8_t* img, int a);
