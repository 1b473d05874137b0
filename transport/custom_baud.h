#pragma once
// Line speeds without a termios constant, set through the kernel's termios2 interface.
#include <string>

namespace transport {

// Sets both directions of the open serial port to baud; false with the reason.
bool SetCustomBaudRate(int fd, int baud, std::string* error);

}  // namespace transport
