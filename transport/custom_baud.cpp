// Kept apart from <termios.h>: the kernel's termios2 definitions clash with the C
// library's termios.
#include "custom_baud.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace transport {

bool SetCustomBaudRate(int fd, int baud, std::string* error) {
  struct termios2 t2 {};
  if (ioctl(fd, TCGETS2, &t2) != 0) {
    *error = std::string("Не удалось прочитать скорость порта: ") + std::strerror(errno);
    return false;
  }
  t2.c_cflag &= ~CBAUD;
  t2.c_cflag |= BOTHER;
  t2.c_cflag &= ~(CBAUD << IBSHIFT);
  t2.c_cflag |= BOTHER << IBSHIFT;
  t2.c_ospeed = static_cast<speed_t>(baud);
  t2.c_ispeed = static_cast<speed_t>(baud);
  if (ioctl(fd, TCSETS2, &t2) != 0) {
    *error = "Скорость обмена " + std::to_string(baud) + " бод не поддерживается портом: " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace transport
