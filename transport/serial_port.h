#pragma once
// Serial lines through termios.
#include <string>

#include "link/serial_termios.h"

namespace transport {

using SerialFormat = SerialLineFormat;

// Device of port number n: $RM740_COM<n> when set, else /dev/ttyS<n-1>.
std::string SerialPortPath(int commNum);

// Opens and sets up the port; -1 and the text on failure.
int OpenSerialPort(int commNum, const SerialFormat& format, std::string* error);

// Sets the line format of an open port; false and the text on failure.
bool ConfigureSerialPort(int fd, const SerialFormat& format, std::string* error);

// Drops bytes that arrived and were not yet read.
void FlushSerialInput(int fd);

}  // namespace transport
