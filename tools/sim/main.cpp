// rm740sim: plays an RM740 controller or a KADM module (or a bare Modbus slave) on
// 127.0.0.1 (TCP, UDP) or on a pty until SIGINT/SIGTERM.
#include <signal.h>
#include <stdio.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "kadm_device.h"
#include "rm740_device.h"
#include "simulator.h"

namespace {

// The option loop in main holds the actual rules, so a new option, range or default has to be
// changed in both places. Fail prints this text to stderr after its message, while --help prints
// it to stdout.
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
    "      KIND: noanswer badcheck length echo function exception delay drop address foreign\n"
    "  --dial connect|busy|noanswer|nocarrier|error|silent   modem dial outcome\n"
    "  --connect-delay MS        modem ATD to result (default 100)\n"
    "  --guard MS                modem +++ guard time (default 1000)\n"
    "Device played:\n"
    "  --device rm740|kadm|none  RM740 controller (default), KADM module, bare slave\n"
    "  --type N                  module type: 24, 25, 27, 28 or 34 (kadm only, default 24)\n"
    "  --big-endian              big-endian device\n"
    "  --word-order              version word-order flag 1\n"
    "  --config FILE             load a configuration file into the controller\n"
    "  --save-on-exit            save the controller's configuration to FILE on SIGINT/SIGTERM\n"
    "  --stale-checksum AREA     keep the area's checksum stale (repeatable)\n"
    "  --corrupt-write AREA      service command 5 spoils a byte of the area (repeatable)\n"
    "      AREA: devices channels config constflash (corrupt-write: config constflash)\n"
    "  --device-list-exception CODE   answer reads of the device list with CODE\n"
    "  --phys-exception CODE          answer reads of the physical channels with CODE\n"
    "Prints one line per link: \"tcp 127.0.0.1 PORT\", \"udp 127.0.0.1 PORT\", \"pty PATH\".\n";

// Accepts the whole string or nothing: from_chars has to stop exactly at the end, so "12x", an
// empty string, a leading "+" and a value too large for long long all give false. "0x1F" skips its
// prefix and reads in base 16, giving 31. A minus sign is accepted, so callers check the range
// themselves.
bool ParseInt(const std::string& s, long long* out) {
  int base = 10;
  const char* b = s.data();
  const char* e = s.data() + s.size();
  // A bare "0x" is too short for this branch; it is read in base 10, stops at the "x" and fails.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    b += 2;
  }
  auto r = std::from_chars(b, e, *out, base);
  return r.ec == std::errc() && r.ptr == e;
}

// Keeps empty fields, so the result has at least one element and callers may use index 0 without a
// check. "3::5" gives "3", "" and "5"; an empty string gives one empty field.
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

// Reads KIND[:V] starting at parts[at] and refuses leftovers. For "3:delay:250" the caller passes
// at = 1: the kind is parts[1], the value parts[2], and 1 + 2 >= 3 holds. A fourth part makes the
// last test fail. Without V the value is 0.
bool ParseFault(const std::vector<std::string>& parts, size_t at, sim::Fault* f) {
  if (at >= parts.size()) return false;
  auto kind = sim::Fault::FromName(parts[at]);
  if (!kind) return false;
  f->kind = *kind;
  f->value = 0;
  if (at + 1 < parts.size()) {
    long long v;
    // The limit of 100000 either way keeps the cast to int exact.
    if (!ParseInt(parts[at + 1], &v) || v < -100000 || v > 100000) return false;
    f->value = static_cast<int>(v);
  }
  return at + 2 >= parts.size();
}

// Takes the same names that AreaName gives back, so the two functions change together. An unknown
// name returns false and leaves *out as it was.
bool ParseArea(const std::string& s, sim::Rm740Device::Area* out) {
  if (s == "devices") *out = sim::Rm740Device::DeviceList;
  else if (s == "channels") *out = sim::Rm740Device::PhysChannels;
  else if (s == "config") *out = sim::Rm740Device::Config;
  else if (s == "constflash") *out = sim::Rm740Device::ConstFlash;
  else return false;
  return true;
}

const char* AreaName(sim::Rm740Device::Area a) {
  switch (a) {
    case sim::Rm740Device::DeviceList: return "devices";
    case sim::Rm740Device::PhysChannels: return "channels";
    case sim::Rm740Device::Config: return "config";
    case sim::Rm740Device::ConstFlash: return "constflash";
  }
  // Reached for a value outside the enumerators above. The switch has no default, which lets a
  // compiler warn when an enumerator is left out.
  return "?";
}

// With None, main creates neither a controller nor a module, and the simulator's slave runs
// without one attached.
enum class Kind { Rm740, Kadm, None };

// Everything about the device played, as given on the command line.
struct Play {
  Kind kind = Kind::Rm740;
  // -1 means not given, here and in the two exception codes below. Check relies on it to refuse
  // --type with another device, and main and Describe turn it into 24 for a module.
  long long type = -1;
  bool big_endian = false, word_order = false;
  std::string config;
  bool save_on_exit = false;
  std::vector<sim::Rm740Device::Area> stale, corrupt;
  long long device_list_exception = -1, phys_exception = -1;

  // Empty when the combination holds together; else what is wrong.
  std::string Check() const {
    // These options act on an Rm740Device, which main creates for that kind alone, so Check
    // refuses them elsewhere instead of dropping them silently. The command line takes exception
    // codes from 1 up, so >= 0 means that one was given.
    const bool controllerOnly = !config.empty() || save_on_exit || !stale.empty() || !corrupt.empty() ||
                                device_list_exception >= 0 || phys_exception >= 0;
    if (kind != Kind::Rm740 && controllerOnly) return "controller options need --device rm740";
    // The default kind is the controller, so --type without --device kadm is refused too.
    if (kind != Kind::Kadm && type >= 0) return "--type needs --device kadm";
    if (kind == Kind::None && (big_endian || word_order)) return "--big-endian and --word-order need a device";
    if (save_on_exit && config.empty()) return "--save-on-exit needs --config FILE";
    // The option loop lets any number from 0 to 65535 through. The list of types is enforced here,
    // once all options are read, so --type and --device may come in either order.
    if (kind == Kind::Kadm && type >= 0 && type != 24 && type != 25 && type != 27 && type != 28 && type != 34)
      return "bad --type (24, 25, 27, 28 or 34)";
    // ParseArea accepts all four areas because --stale-checksum shares it, but the controller's
    // service command 5 spoils a byte in these two areas alone.
    for (auto a : corrupt)
      if (a != sim::Rm740Device::Config && a != sim::Rm740Device::ConstFlash)
        return "bad --corrupt-write area (config or constflash)";
    return {};
  }

  // Builds the line that main prints to stderr once the links are up. It applies the default type
  // 24 on its own, so that number has to agree with the one main puts into the identity.
  std::string Describe() const {
    std::string s;
    if (kind == Kind::None) return "a bare Modbus slave";
    s = kind == Kind::Rm740 ? "RM740 controller (type 32)"
                            : "KADM module (type " + std::to_string(type < 0 ? 24 : type) + ")";
    s += big_endian ? ", big-endian" : ", little-endian";
    s += word_order ? ", word-order flag 1" : ", word-order flag 0";
    if (!config.empty()) s += ", configuration " + config + (save_on_exit ? " (saved on exit)" : "");
    for (auto a : stale) s += std::string(", stale checksum ") + AreaName(a);
    for (auto a : corrupt) s += std::string(", corrupt write ") + AreaName(a);
    if (device_list_exception >= 0) s += ", device list exception " + std::to_string(device_list_exception);
    if (phys_exception >= 0) s += ", physical channels exception " + std::to_string(phys_exception);
    return s;
  }
};

// Writes the controller's configuration under a temporary name and renames it over the
// file, so a failed save leaves the old file whole.
bool SaveConfiguration(const sim::Rm740Device& device, const std::string& path) {
  // The temporary file lies in the target's directory, because rename cannot move a file from one
  // file system to another.
  const std::string temp = path + ".saving";
  if (!device.SaveFile(temp)) {
    std::remove(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// Returns 2 for wrong usage, and main passes that on as the exit status. Failures after the
// options have been accepted return 1 and leave out the usage text.
int Fail(const std::string& what) {
  std::cerr << "rm740sim: " << what << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // -1 marks a port that was not given, since 0 is a valid request for a free one. connectDelay
  // and guard use -1 the same way, to leave the simulator's own settings alone.
  long long tcp = -1, udp = -1;
  bool pty = false, modem = false;
  sim::Options opt;
  // Rules wait here in command-line order until the simulator exists. The flag from separates
  // --fault-from, which covers the index and every later request, from --fault, which covers one
  // request.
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
  Play play;

  for (size_t i = 0; i < args.size(); ++i) {
    // The reference stays on the option's name while ++i moves on to its argument, so later tests
    // of a still see the option. args is not resized in the loop, which keeps the reference valid.
    const std::string& a = args[i];
    // Takes the next argument and moves i past it, so the loop does not read it as an option.
    // Gives false when there is no argument, when it is not a number, or when it lies outside
    // lo..hi, both ends included. The ranges passed below also keep the later casts to narrower
    // types exact.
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
      // Split returns at least one field, so parts[0] exists. A bare "3" has no part 1, and
      // ParseFault refuses it.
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
      // Cuts off the seed, the permille and their two colons, because the faults contain colons of
      // their own. In "7:100:delay:50,drop" the cut is at 1 + 3 + 2 = 6, leaving "delay:50,drop",
      // which splits at the comma into two faults.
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
    } else if (a == "--device") {
      if (i + 1 >= args.size()) return Fail("missing --device");
      const std::string& d = args[++i];
      if (d == "rm740") play.kind = Kind::Rm740;
      else if (d == "kadm") play.kind = Kind::Kadm;
      else if (d == "none") play.kind = Kind::None;
      else return Fail("bad --device " + d);
    } else if (a == "--type") {
      if (!value(0, 65535, &play.type)) return Fail("bad --type");
    } else if (a == "--big-endian") {
      play.big_endian = true;
    } else if (a == "--word-order") {
      play.word_order = true;
    } else if (a == "--config") {
      // An empty name is refused here because an empty config stands for "not given" in Check and
      // in the code below.
      if (i + 1 >= args.size() || args[i + 1].empty()) return Fail("missing --config FILE");
      play.config = args[++i];
    } else if (a == "--save-on-exit") {
      play.save_on_exit = true;
    } else if (a == "--stale-checksum" || a == "--corrupt-write") {
      sim::Rm740Device::Area area;
      if (i + 1 >= args.size() || !ParseArea(args[++i], &area)) return Fail("bad " + a + " area");
      (a == "--stale-checksum" ? play.stale : play.corrupt).push_back(area);
    } else if (a == "--device-list-exception") {
      if (!value(1, 255, &play.device_list_exception)) return Fail("bad --device-list-exception");
    } else if (a == "--phys-exception") {
      if (!value(1, 255, &play.phys_exception)) return Fail("bad --phys-exception");
    } else {
      return Fail("unknown option " + a);
    }
  }
  if (tcp < 0 && udp < 0 && !pty) return Fail("no link given");
  if (modem && !pty) return Fail("--modem needs --pty");
  if (auto bad = play.Check(); !bad.empty()) return Fail(bad);

  // Signals are taken by sigwait below; block them before any thread starts.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // A signal that arrives between this call and sigwait stays pending and is taken there, so an
  // early stop request is not lost.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Writing to a connection the client has closed then fails with EPIPE instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);

  // Declared before controller and module so that it is destroyed after them: the destructor of
  // Rm740Device still calls ClearExtensions on the slave it got from s.device().
  sim::Simulator s(opt);
  sim::DeviceIdentity identity;
  identity.big_endian = play.big_endian;
  identity.word_order_flag = play.word_order;
  std::unique_ptr<sim::Rm740Device> controller;
  std::unique_ptr<sim::KadmDevice> module;
  if (play.kind == Kind::Rm740) {
    controller = std::make_unique<sim::Rm740Device>(s.device(), identity);
    // Loaded before any link starts, so no client can read the initial contents in its place.
    if (!play.config.empty() && !controller->LoadFile(play.config)) {
      std::fprintf(stderr, "rm740sim: %s is not a readable controller configuration file\n", play.config.c_str());
      return 1;
    }
    // Stale checksums keep the values of the loaded configuration.
    for (auto a : play.stale) controller->SetStaleChecksum(a, true);
    for (auto a : play.corrupt) controller->SetCorruptWrite(a, true);
    if (play.device_list_exception >= 0)
      controller->SetDeviceListException(static_cast<uint8_t>(play.device_list_exception));
    if (play.phys_exception >= 0) controller->SetPhysChannelsException(static_cast<uint8_t>(play.phys_exception));
  } else if (play.kind == Kind::Kadm) {
    identity.type = static_cast<uint16_t>(play.type < 0 ? 24 : play.type);
    identity.text1 = "КАДМ";
    module = std::make_unique<sim::KadmDevice>(s.device(), identity);
  }
  if (family) s.device().SetLimitCodes(sim::LimitCodes::Family);
  s.SetAnswerDelay(static_cast<int>(delay));
  for (const auto& r : rules) {
    if (r.from)
      s.FaultFrom(r.index, r.fault);
    else
      s.FaultAt(r.index, r.fault);
  }
  // The option counts in thousandths: 100 becomes a probability of 0.1.
  if (random) s.RandomFaults(seed, static_cast<double>(permille) / 1000.0, choices);
  s.SetDialResult(dial);
  if (connectDelay >= 0) s.SetConnectDelay(static_cast<int>(connectDelay));
  if (guard >= 0) s.SetGuardTime(static_cast<int>(guard));
  try {
    // Prints the port that StartTcp returns, not the one asked for, so that with --tcp 0 the
    // reader learns which port to use.
    if (tcp >= 0) std::printf("tcp 127.0.0.1 %u\n", unsigned{s.StartTcp(static_cast<uint16_t>(tcp))});
    if (udp >= 0) std::printf("udp 127.0.0.1 %u\n", unsigned{s.StartUdp(static_cast<uint16_t>(udp))});
    if (pty) std::printf("pty %s\n", s.StartPty(modem).c_str());
  } catch (const std::exception& e) {
    // A link that cannot be opened ends the program; PtyLink's constructor, for example, throws
    // std::runtime_error when posix_openpt fails.
    std::fprintf(stderr, "rm740sim: %s\n", e.what());
    return 1;
  }
  // Into a pipe or a file stdout is fully buffered, and main is about to block in sigwait. Without
  // the flush a parent process waiting for the port or path would see nothing.
  std::fflush(stdout);
  // Goes to stderr so that stdout carries the link lines alone and stays easy to parse.
  std::fprintf(stderr, "rm740sim: plays %s\n", play.Describe().c_str());
  int sig = 0;
  sigwait(&set, &sig);
  // Comes before the count and the save, so that clients are no longer changing registers while
  // these are read.
  s.Stop();
  std::fprintf(stderr, "rm740sim: stopped after %llu requests\n", static_cast<unsigned long long>(s.RequestCount()));
  if (controller && play.save_on_exit) {
    if (!SaveConfiguration(*controller, play.config)) {
      std::fprintf(stderr, "rm740sim: could not save the configuration to %s\n", play.config.c_str());
      return 1;
    }
    std::fprintf(stderr, "rm740sim: configuration saved to %s\n", play.config.c_str());
  }
  return 0;
}
