/*
 * Turns received modem bytes into result codes and screens text meant for the modem. Feed gathers
 * bytes into a line that may span several calls and hands each finished line to ParseModemLine,
 * which knows word and numeric results. The validators and the NO CARRIER search keep no state.
 */
#include "link/hayes_modem.h"

#include <cstring>

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

bool ParseModemLine(const std::string& raw, ModemResult* result) {
  const std::string line = Upper(raw);
  if (line.empty()) return false;
  if (line.find_first_not_of("0123456789") == std::string::npos) {
    // The length limit also keeps std::stoi within range.
    if (line.size() > 3) return false;
    // Numeric results (V0).
    switch (std::stoi(line)) {
      case 0: *result = ModemResult::kOk; return true;
      case 2: return false;  // RING
      case 3: *result = ModemResult::kNoCarrier; return true;
      case 4: *result = ModemResult::kError; return true;
      case 6: *result = ModemResult::kNoDialTone; return true;
      case 7: *result = ModemResult::kBusy; return true;
      case 8: *result = ModemResult::kNoAnswer; return true;
      default: *result = ModemResult::kConnect; return true;  // 1, 5, 9 and up: CONNECT <speed>
    }
  }
  // CONNECT is matched by its prefix because a speed may follow, as in CONNECT 9600; the other
  // words must match whole.
  if (line == "OK") *result = ModemResult::kOk;
  else if (StartsWith(line, "CONNECT")) *result = ModemResult::kConnect;
  else if (line == "NO CARRIER") *result = ModemResult::kNoCarrier;
  else if (line == "BUSY") *result = ModemResult::kBusy;
  else if (line == "NO ANSWER") *result = ModemResult::kNoAnswer;
  else if (line == "NO DIALTONE" || line == "NO DIAL TONE") *result = ModemResult::kNoDialTone;
  else if (line == "ERROR") *result = ModemResult::kError;
  else return false;
  return true;
}

bool ModemReplyReader::Feed(const uint8_t* data, size_t size, ModemReply* reply) {
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\r' || c == '\n') {
      ModemResult r;
      std::string line;
      // The swap empties line_, so the next line starts fresh whether or not this one is a result.
      line.swap(line_);
      // An echoed command is no result.
      if (!StartsWith(Upper(line), "AT") && ParseModemLine(line, &r)) {
        reply->result = r;
        reply->line = line;
        // Stops at the first result; later bytes of data are not taken into line_.
        return true;
      }
      continue;
    }
    if (line_.size() < kMaxLine) line_.push_back(c);
  }
  return false;
}

bool IsValidModemCommand(const std::string& command) {
  for (unsigned char c : command)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

bool IsValidDialString(const std::string& phone) {
  if (phone.empty()) return false;
  // strchr also finds the list's own terminating zero, so an embedded '\0' needs a separate test.
  for (char c : phone)
    if (!std::strchr("0123456789*#,+-() WwPpTt!@", c) || c == '\0') return false;
  return true;
}

bool ContainsNoCarrier(const uint8_t* data, size_t size) {
  static const char kText[] = "NO CARRIER";
  const size_t n = sizeof kText - 1;
  // Adding n to i avoids size - n, which would wrap for inputs shorter than the text.
  for (size_t i = 0; i + n <= size; ++i)
    if (std::memcmp(data + i, kText, n) == 0) return true;
  return false;
}
