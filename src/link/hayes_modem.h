#pragma once
// Hayes modem dialogue of the transport library: result lines and command checks.
#include <cstddef>
#include <cstdint>
#include <string>

enum class ModemResult { kOk, kConnect, kNoCarrier, kBusy, kNoAnswer, kNoDialTone, kError, kTimeout, kBroken, kLost };

struct ModemReply {
  ModemResult result = ModemResult::kTimeout;
  std::string line;  // the result line as the modem sent it
};

// Collects the modem's lines (verbose or numeric results) until a result line; echoed
// commands, RING and other lines are skipped. Overlong lines are cut.
class ModemReplyReader {
 public:
  static constexpr size_t kMaxLine = 128;
  // True when a result line was found; *reply then holds it.
  bool Feed(const uint8_t* data, size_t size, ModemReply* reply);

 private:
  std::string line_;
};

// Result of one line, false for a line that is no result.
bool ParseModemLine(const std::string& line, ModemResult* result);

// A command the program may send as it stands: printable ASCII only.
bool IsValidModemCommand(const std::string& command);

// Dial string: digits and the dial modifiers (* # , + - ( ) space W P T ! @), so that a
// phone number cannot carry a command of its own.
bool IsValidDialString(const std::string& phone);

// The modem's "NO CARRIER" report inside received bytes.
bool ContainsNoCarrier(const uint8_t* data, size_t size);
