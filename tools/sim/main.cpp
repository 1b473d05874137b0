// rm740sim: plays a Modbus slave on 127.0.0.1 (TCP, UDP) or on a pty until SIGINT/SIGTERM.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "simulator.h"

namespace {

const char kUsage[] =
    "usage: rm740sim [--tcp PORT] [--udp PORT] [--pty [--modem]] [options]\n"
    "  --tcp PORT / --udp PORT   listen on 127.0.0.1 (0 = a free port)\n"
    "  --pty                     open a pty and print its slave path\n"
    "  --modem                   play a Hayes modem on the pty\n"
    "  --ascii                   ASCII framing (default RTU)\n"
    "  --addr N                  net address (default 1)\n"
    "  --baud N                  pace answers as a line of N baud (10 bits a byte)\n"
    "  --delay MS                delay every answer\n"
    "  --family-codes            answer bad counts/addresses with codes 10..13\n"
    "  --fault I:KIND[:V]        fault for request index I (0-based)\n"
    "  --fault-from I:KIND[:V]   fault for request I and every later one\n"
    "  --random SEED:PERMILLE:KIND[:V][,KIND[:V]...]   random faults\n"
    "      KIND: noanswer badcheck length echo function exception delay drop address\n"
    "  --dial connect|busy|noanswer|nocarrier|error|silent   modem dial outcome\n"
    "  --connect-delay MS        modem ATD to result (default 100)\n"
    "  --guard MS                modem +++ guard time (default 1000)\n"
    "Prints one line per link: \"tcp 127.0.0.1 PORT\", \"udp 127.0.0.1 PORT\", \"pty PATH\".\n";

bool ParseInt(const std::string& s, long long* out) {
  int base = 10;
  const char* b = s.data();
  const char* e = s.data() + s.size();
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    b += 2;
  }
  auto r = std::from_chars(b, e, *out, base);
  return r.ec == std::errc() && r.ptr == e;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return out;
    start = p + 1;
  }
}

bool ParseFault(const std::vector<std::string>& parts, size_t at, sim::Fault* f) {
  if (at >= parts.size()) return false;
  auto kind = sim::Fault::FromName(parts[at]);
  if (!kind) return false;
  f->kind = *kind;
  f->value = 0;
  if (at + 1 < parts.size()) {
    long long v;
    if (!ParseInt(parts[at + 1], &v) || v < -100000 || v > 100000) return false;
    f->value = static_cast<int>(v);
  }
  return at + 2 >= parts.size();
}

int Fail(const std::string& what) {
  std::cerr << "rm740sim: " << what << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  long long tcp = -1, udp = -1;
  bool pty = false, modem = false;
  sim::Options opt;
  struct Rule {
    bool from;
    uint64_t index;
    sim::Fault fault;
  };
  std::vector<Rule> rules;
  bool random = false;
  uint32_t seed = 0;
  long long permille = 0;
  std::vector<sim::Fault> choices;
  long long delay = 0, connectDelay = -1, guard = -1;
  bool family = false;
  sim::DialResult dial = sim::DialResult::Connect;

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](long long lo, long long hi, long long* out) {
      if (i + 1 >= args.size()) return false;
      return ParseInt(args[++i], out) && *out >= lo && *out <= hi;
    };
    long long v;
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--tcp") {
      if (!value(0, 65535, &tcp)) return Fail("bad --tcp port");
    } else if (a == "--udp") {
      if (!value(0, 65535, &udp)) return Fail("bad --udp port");
    } else if (a == "--pty") {
      pty = true;
    } else if (a == "--modem") {
      modem = true;
    } else if (a == "--ascii") {
      opt.framing = sim::Framing::Ascii;
    } else if (a == "--addr") {
      if (!value(0, 255, &v)) return Fail("bad --addr");
      opt.address = static_cast<uint8_t>(v);
    } else if (a == "--baud") {
      if (!value(0, 10000000, &v)) return Fail("bad --baud");
      opt.baud = static_cast<uint32_t>(v);
    } else if (a == "--delay") {
      if (!value(0, 600000, &delay)) return Fail("bad --delay");
    } else if (a == "--family-codes") {
      family = true;
    } else if (a == "--fault" || a == "--fault-from") {
      if (i + 1 >= args.size()) return Fail("missing fault");
      auto parts = Split(args[++i], ':');
      long long index;
      sim::Fault f;
      if (!ParseInt(parts[0], &index) || index < 0 || !ParseFault(parts, 1, &f)) return Fail("bad fault " + args[i]);
      rules.push_back({a == "--fault-from", static_cast<uint64_t>(index), f});
    } else if (a == "--random") {
      if (i + 1 >= args.size()) return Fail("missing --random");
      auto parts = Split(args[++i], ':');
      long long s;
      if (parts.size() < 3 || !ParseInt(parts[0], &s) || s < 0 || s > 0xFFFFFFFFLL || !ParseInt(parts[1], &permille) ||
          permille < 0 || permille > 1000)
        return Fail("bad --random");
      seed = static_cast<uint32_t>(s);
      std::string rest = args[i].substr(parts[0].size() + parts[1].size() + 2);
      for (const auto& c : Split(rest, ',')) {
        sim::Fault f;
        if (!ParseFault(Split(c, ':'), 0, &f)) return Fail("bad --random fault " + c);
        choices.push_back(f);
      }
      random = true;
    } else if (a == "--dial") {
      if (i + 1 >= args.size()) return Fail("missing --dial");
      const std::string& d = args[++i];
      if (d == "connect") dial = sim::DialResult::Connect;
      else if (d == "busy") dial = sim::DialResult::Busy;
      else if (d == "noanswer") dial = sim::DialResult::NoAnswer;
      else if (d == "nocarrier") dial = sim::DialResult::NoCarrier;
      else if (d == "error") dial = sim::DialResult::Error;
      else if (d == "silent") dial = sim::DialResult::Silent;
      else return Fail("bad --dial");
    } else if (a == "--connect-delay") {
      if (!value(0, 600000, &connectDelay)) return Fail("bad --connect-delay");
    } else if (a == "--guard") {
      if (!value(0, 60000, &guard)) return Fail("bad --guard");
    } else {
      return Fail("unknown option " + a);
    }
  }
  if (tcp < 0 && udp < 0 && !pty) return Fail("no link given");
  if (modem && !pty) return Fail("--modem needs --pty");

  // Signals are taken by sigwait below; block them before any thread starts.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);

  sim::Simulator s(opt);
  if (family) s.device().SetLimitCodes(sim::LimitCodes::Family);
  s.SetAnswerDelay(static_cast<int>(delay));
  for (const auto& r : rules) {
    if (r.from)
      s.FaultFrom(r.index, r.fault);
    else
      s.FaultAt(r.index, r.fault);
  }
  if (random) s.RandomFaults(seed, static_cast<double>(permille) / 1000.0, choices);
  s.SetDialResult(dial);
  if (connectDelay >= 0) s.SetConnectDelay(static_cast<int>(connectDelay));
  if (guard >= 0) s.SetGuardTime(static_cast<int>(guard));
  try {
    if (tcp >= 0) std::printf("tcp 127.0.0.1 %u\n", unsigned{s.StartTcp(static_cast<uint16_t>(tcp))});
    if (udp >= 0) std::printf("udp 127.0.0.1 %u\n", unsigned{s.StartUdp(static_cast<uint16_t>(udp))});
    if (pty) std::printf("pty %s\n", s.StartPty(modem).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rm740sim: %s\n", e.what());
    return 1;
  }
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  s.Stop();
  std::fprintf(stderr, "rm740sim: stopped after %llu requests\n", static_cast<unsigned long long>(s.RequestCount()));
  return 0;
}
