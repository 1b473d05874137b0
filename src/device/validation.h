#pragma once
// The controller's rules over the whole configuration image, in the controller's order,
// and the check that a discrete input or output is still free.
// Messages are boxes titled "Информация" with the information icon, owned by the
// window that asked. Without a window the run is silent: nothing is shown, the tests
// that would fail are passed over and the repairs are still made.
#include <cstdint>

#include "device/config_image.h"
#include "device/measuring_channels.h"  // ModuleIoKind, CheckChannelInUse

namespace platform {
class Window;
}
class IConfigImageHost;

// 1 when every step passed, 0 at the first step that failed; what the steps before it
// repaired stays in the image. host applies the image first; without a host the image
// is applied as if no page showed it.
int ValidateConfiguration(uint8_t* image, platform::Window* parent,
                          IConfigImageHost* host = nullptr);

// The 17-byte device requisites (name char[16], network address): pads the name with
// blanks to exactly 15 characters; address 0 fails when a parent is given.
int CheckRequisites(uint8_t* requisites, platform::Window* parent);

// Week schedule: hours above 24 (24 is the end of the day) and day modes of 4 or more
// become 0. Always 1.
int ClampSchedule(uint8_t* image);

constexpr int kNoPumpRoleFilter = -1;

// 1 when the module's input (io_kind 1) or output (2) is free or none (36); else 0 with
// a message naming the element that uses it. pump_role_filter 0-3 passes over one pump
// input role in every pump, -1 nothing.
int CheckIoInUse(const uint8_t* image, int module, int channel, platform::Window* parent,
                 int io_kind, int pump_role_filter);
