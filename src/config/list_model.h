#pragma once
// The slot functions of each element kind that the list pages, the add dialogs and the
// deletions share, without Qt: slots, use, names, release, the designations that may
// still be added and the add operations.
#include <cstdint>
#include <string>
#include <vector>

#include "config/element_page_classes.h"

namespace platform {
class Window;
}

namespace listmodel {

// One list: a kind, and for actuators the actuator kind (0 valve, 1 fan, 2 ГТК/ТКЖ).
struct ListKind {
  ElementKind kind;
  int actuatorKind = 0;
};

int SlotCount(const uint8_t* img, ListKind k);
bool IsUsed(const uint8_t* img, ListKind k, int slot);
std::string DisplayName(const uint8_t* img, ListKind k, int slot);
// Releases one slot (the delete-all release of the kind; pump groups: the group only).
void Release(uint8_t* img, ListKind k, int slot);
// Releases every slot of the kind; pump groups with every pump and its valves. Every link
// of another element to the kind becomes none.
void ReleaseAll(uint8_t* img, ListKind k);
int CountFree(const uint8_t* img, ListKind k);
int FirstFree(const uint8_t* img, ListKind k);

// Designations of the kind (none for deltas).
int DesignationCount(ListKind k);
std::string DesignationText(ListKind k, int d);
// Offered flag of every designation: false where the rule of the kind has used it up.
std::vector<bool> OfferedDesignations(const uint8_t* img, ListKind k);

// Texts of the kind.
const char* NoFreeSlotText(ListKind k);
const char* AddFailedText(ListKind k);
const char* DeleteAllQuestion(ListKind k);
const char* DeleteQuestion(ListKind k);  // the element page's own question; null: none

// The add operation: designation d (analog parameters also the calculation kind; deltas:
// d is the slot). Refusals show their message (caption "Информация", owned by parent)
// and change nothing, except that a regulator without an allowed procedure type leaves
// its released slot cleared. Returns the slot of the new element, or -1; for a pump group
// the slot it has after the packing that adding its pump does.
int AddElement(uint8_t* img, ListKind k, int d, int calcKind, platform::Window* parent);

// Deleting one element: the slot release of the deletion, bounded to the kind's arrays.
// Pump groups: every pump whose owner is the group, with its valves, and the group; the
// groups are then packed.
void DeleteElement(uint8_t* img, ListKind k, int slot);

}  // namespace listmodel
