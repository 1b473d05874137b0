#pragma once
// Line format of a serial port as termios settings (used by the transport library).
#include <termios.h>

#include <string>

struct SerialLineFormat {
  int baudRate = 115200;
  int dataBits = 8;        // 5 to 8; anything else is taken as 8
  int parity = 0;          // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int stopBitsHalves = 2;  // 2 one, 3 one and a half (sent as two), 4 two
  bool modem = false;      // hang up (drop DTR) on close
};

// termios speed of a baud rate; false when termios has none.
bool BaudRateToSpeed(int baudRate, speed_t* speed);

// Lowest and highest speed a line may be given.
constexpr int kMinBaudRate = 50;
constexpr int kMaxBaudRate = 4000000;

// Raw mode with the format applied to *t; false and the text for an impossible speed.
// A speed termios has no constant for (14,400, 28,800) sets *custom_speed: the port then
// needs SetCustomBaudRate after tcsetattr.
bool MakeSerialTermios(const SerialLineFormat& format, termios* t, std::string* error,
                       bool* custom_speed = nullptr);
