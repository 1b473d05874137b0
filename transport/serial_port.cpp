/*
 * Turns a port number into an open, configured, non-blocking terminal descriptor. OpenSerialPort
 * resolves the path, opens it, rejects anything that is not a terminal, claims it exclusively and
 * applies the line format. On failure it closes the descriptor and returns -1; on success the
 * caller owns it. ConfigureSerialPort also works alone on a port already open.
 */
#include "serial_port.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "custom_baud.h"
#include "io.h"

namespace transport {


std::string SerialPortPath(int commNum) {
  // Port 3 reads RM740_COM3; if that is unset or empty, the path is /dev/ttyS2.
  const std::string var = "RM740_COM" + std::to_string(commNum);
  if (const char* env = std::getenv(var.c_str()); env && *env) return env;
  return "/dev/ttyS" + std::to_string(commNum - 1);
}

bool ConfigureSerialPort(int fd, const SerialFormat& f, std::string* error) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    *error = "Не удалось прочитать настройки порта: " + ErrnoText(errno);
    return false;
  }
  bool custom = false;
  if (!MakeSerialTermios(f, &t, error, &custom)) return false;
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    *error = "Не удалось настроить порт: " + ErrnoText(errno);
    return false;
  }
  // The custom rate goes on last, over the termios settings just applied.
  return !custom || SetCustomBaudRate(fd, f.baudRate, error);
}

int OpenSerialPort(int commNum, const SerialFormat& format, std::string* error) {
  if (commNum < 1) {
    *error = "Недопустимый номер порта COM" + std::to_string(commNum) + "!";
    return -1;
  }
  const std::string path = SerialPortPath(commNum);
  // O_NONBLOCK keeps open from waiting for carrier and lets later read loops end once no bytes
  // wait.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = "Не удалось открыть порт COM" + std::to_string(commNum) + " (" + path + "): " + ErrnoText(errno);
    return -1;
  }
  if (!isatty(fd)) {
    close(fd);
    *error = "Порт COM" + std::to_string(commNum) + " (" + path + ") не является последовательным портом!";
    return -1;
  }
  // No second program on the same line (root may still open it).
  ioctl(fd, TIOCEXCL);
  std::string why;
  if (!ConfigureSerialPort(fd, format, &why)) {
    close(fd);
    *error = "Порт COM" + std::to_string(commNum) + ": " + why;
    return -1;
  }
  tcflush(fd, TCIOFLUSH);
  return fd;
}

void FlushSerialInput(int fd) {
  tcflush(fd, TCIFLUSH);
  // Bounded, so that a peer that never stops sending cannot hold us here.
  uint8_t buf[256];
  // Stops after 256 reads of 256 bytes, 65536 bytes at most.
  for (int i = 0; i < 256 && read(fd, buf, sizeof buf) > 0; ++i) {
  }
}

}  // namespace transport
