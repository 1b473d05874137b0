/*
 * Turns a line format into raw-mode termios settings without touching a port. MakeSerialTermios
 * looks the speed up with BaudRateToSpeed, then changes the caller's structure; bits it does not
 * name are kept, so the structure must be initialised beforehand.
 */
#include "link/serial_termios.h"

bool BaudRateToSpeed(int baudRate, speed_t* speed) {
  struct Entry {
    int baud;
    speed_t speed;
  };
  static const Entry kSpeeds[] = {
      {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},     {2400, B2400},
      {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
      {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000}, {576000, B576000},
      {921600, B921600}, {1000000, B1000000},
  };
  // Only exact matches count; *speed stays unset when none is found.
  for (const Entry& e : kSpeeds) {
    if (e.baud == baudRate) {
      *speed = e.speed;
      return true;
    }
  }
  return false;
}

bool MakeSerialTermios(const SerialLineFormat& f, termios* t, std::string* error, bool* custom_speed) {
  speed_t speed;
  const bool standard = BaudRateToSpeed(f.baudRate, &speed);
  if (custom_speed) *custom_speed = !standard;
  if (!standard) {
    // A non-standard rate needs a caller that can receive custom_speed: 14400 is accepted with the
    // pointer and refused without it.
    if (!custom_speed || f.baudRate < kMinBaudRate || f.baudRate > kMaxBaudRate) {
      *error = "Скорость обмена " + std::to_string(f.baudRate) + " бод не поддерживается!";
      return false;
    }
    speed = B38400;  // replaced by the exact rate once the port is set
  }
  // Must come first, because it sets 8 data bits and turns parity off itself.
  cfmakeraw(t);
  // The size codes share bits, so CSIZE is cleared before one is set.
  t->c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
  // CLOCAL makes the port ignore the carrier line.
  t->c_cflag |= CREAD | CLOCAL;
  if (f.modem) t->c_cflag |= HUPCL;
  switch (f.dataBits) {
    case 5: t->c_cflag |= CS5; break;
    case 6: t->c_cflag |= CS6; break;
    case 7: t->c_cflag |= CS7; break;
    default: t->c_cflag |= CS8; break;
  }
  t->c_iflag &= ~(INPCK | IGNPAR | PARMRK | ISTRIP | IXON | IXOFF | IXANY);
  switch (f.parity) {
    case 1: t->c_cflag |= PARENB | PARODD; break;
    case 2: t->c_cflag |= PARENB; break;
    case 3: t->c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 4: t->c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  // Characters with a parity error are dropped; the answer then stays incomplete.
  if (t->c_cflag & PARENB) t->c_iflag |= INPCK | IGNPAR;
  // Termios has no 1.5 stop bits: they are sent as two.
  if (f.stopBitsHalves > 2) t->c_cflag |= CSTOPB;
  // With both at 0 a read returns at once with whatever has arrived, possibly nothing; waiting is
  // left to the caller.
  t->c_cc[VMIN] = 0;
  t->c_cc[VTIME] = 0;
  cfsetispeed(t, speed);
  cfsetospeed(t, speed);
  return true;
}
