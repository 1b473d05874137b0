// The rm740sim program: prints where it listens, serves, stops on SIGTERM/SIGINT; plays
// a controller (from a configuration file) or a module.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <charconv>
#include <fstream>
#include <iterator>

#include "device/byte_order.h"
#include "device/register_map.h"
#include "sim_client.h"
#include "support/temp_dir.h"

// Runs the built simulator program as a child process and judges it by its output lines, its
// answers and its exit status. Program spawns it with standard output on a pipe; a test reads the
// listening lines, takes the port or pty path from them and talks to the program with the simtest
// clients. Stop or Wait then ends the run and returns the exit status. One test also hands over a
// configuration file and reads it back once the program has ended.
extern char** environ;

using simtest::Bytes;
using simtest::WithCrc;

namespace {

struct Program {
  pid_t pid = -1;
  int out = -1;
  explicit Program(std::vector<std::string> args) {
    int p[2];
    if (pipe(p) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, p[1], 1);
    posix_spawn_file_actions_addclose(&fa, p[0]);
    args.insert(args.begin(), RM740_SIM_PATH);
    std::vector<char*> argv;
    // The pointers go into the strings of `args`, so nothing may be inserted or changed after
    // this; the list must end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, RM740_SIM_PATH, &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    // The child has its own copy of the write end. While the parent kept one open, reads would
    // never meet the end of the output.
    close(p[1]);
    out = p[0];
  }
  ~Program() {
    // Runs when a test leaves early. Stop and Wait set pid to -1 after reaping, so a number that
    // may since belong to another process is not killed.
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
  std::string Line() {
    // Reads through a duplicate, so `out` stays open for the next line whatever the client does
    // with its descriptor.
    simtest::FdClient r(dup(out));
    return r.ReadUntil("\n", 5000);
  }
  int Stop(int sig) {
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    // -1 means the signal itself ended the process. An exit status of 0 thus proves that the
    // program handled the signal and left by itself.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int Wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

uint16_t PortOf(const std::string& line, const std::string& prefix) {
  if (line.rfind(prefix, 0) != 0) return 0;
  unsigned v = 0;
  auto r = std::from_chars(line.data() + prefix.size(), line.data() + line.size(), v);
  return r.ec == std::errc() ? static_cast<uint16_t>(v) : 0;
}

TEST(SimProgram, TcpAndUdpWithAFaultThenSigterm) {
  Program p({"--tcp", "0", "--udp", "0", "--addr", "5", "--fault", "0:exception:0x86"});
  ASSERT_GT(p.pid, 0);
  uint16_t tcp = PortOf(p.Line(), "tcp 127.0.0.1 ");
  uint16_t udp = PortOf(p.Line(), "udp 127.0.0.1 ");
  ASSERT_NE(tcp, 0);
  ASSERT_NE(udp, 0);
  simtest::TcpClient c(tcp);
  c.Send(WithCrc({5, 3, 0, 0, 0, 1}));
  EXPECT_EQ(c.ReadN(5), WithCrc({5, 0x83, 0x86}));
  simtest::UdpClient u(udp);
  // The fault was set for request 0, which went over TCP, so this one, request 1 of the shared
  // count, gets a normal answer: device type 32, low byte first.
  u.Send(WithCrc({5, 3, 0, 0, 0, 1}));
  EXPECT_EQ(u.Datagram(), WithCrc({5, 3, 2, 32, 0}));  // a little-endian controller by default
  EXPECT_EQ(p.Stop(SIGTERM), 0);
}

TEST(SimProgram, PtyModemAsciiThenSigint) {
  Program p({"--pty", "--modem", "--ascii", "--connect-delay", "10", "--device", "none"});
  ASSERT_GT(p.pid, 0);
  std::string line = p.Line();
  ASSERT_EQ(line.rfind("pty /dev/pts/", 0), 0u) << line;
  // Drops "pty " and the line end: of the 15 characters in "pty /dev/pts/3\n" the 10 from index 4
  // stay.
  simtest::PtyClient c(line.substr(4, line.size() - 5));
  ASSERT_TRUE(c.ok());
  c.Send(std::string("ATDT1\r"));
  EXPECT_EQ(c.ReadUntil("CONNECT\r\n"), "\r\nCONNECT\r\n");
  c.Send(std::string(":010300000001FB\r\n"));
  EXPECT_EQ(c.ReadUntil("\r\n"), ":0103020000FA\r\n");
  EXPECT_EQ(p.Stop(SIGINT), 0);
}

TEST(SimProgram, BadArgumentsAreRefused) {
  for (auto args : std::vector<std::vector<std::string>>{
           {}, {"--tcp", "70000"}, {"--tcp", "0", "--fault", "1:bogus"}, {"--udp", "0", "--modem"},
           {"--tcp", "0", "--random", "1:2000:noanswer"}, {"--tcp", "x"},
           {"--tcp", "0", "--device", "plc"}, {"--tcp", "0", "--device", "kadm", "--type", "26"},
           {"--tcp", "0", "--type", "24"}, {"--tcp", "0", "--device", "kadm", "--config", "x.bin"},
           {"--tcp", "0", "--device", "kadm", "--stale-checksum", "config"}, {"--tcp", "0", "--save-on-exit"},
           {"--tcp", "0", "--config"}, {"--tcp", "0", "--stale-checksum", "archive"},
           {"--tcp", "0", "--corrupt-write", "devices"}, {"--tcp", "0", "--device-list-exception", "256"},
           {"--tcp", "0", "--phys-exception", "x"}, {"--tcp", "0", "--device", "none", "--big-endian"}}) {
    Program p(args);
    ASSERT_GT(p.pid, 0);
    EXPECT_EQ(p.Wait(), 2);
  }
}

// Reads `bytes` from the register at byte offset `offset` in requests of 125 registers.
Bytes ReadRegisters(simtest::TcpClient& c, size_t offset, size_t bytes) {
  Bytes out;
  for (size_t done = 0; done < bytes;) {
    const uint16_t first = static_cast<uint16_t>((offset + done) / 2);
    // 300 bytes take one request of 125 registers and one of 25. Both arguments must be even,
    // since registers hold two bytes.
    const uint16_t count = static_cast<uint16_t>(std::min<size_t>(125, (bytes - done) / 2));
    Bytes req{1, 3};
    simtest::Be16(req, first);
    simtest::Be16(req, count);
    c.Send(WithCrc(req));
    Bytes a = c.ReadN(5 + 2u * count);
    // A short answer, a bad CRC or an exception ends the read with what has come so far, so
    // callers check the size.
    if (a.size() != 5 + 2u * count || !simtest::CrcOk(a) || a[1] != 3) return out;
    out.insert(out.end(), a.begin() + 3, a.end() - 2);
    done += 2u * count;
  }
  return out;
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

constexpr size_t kHeader = 1024, kFileSize = 1024 + 15076;

TEST(SimProgram, BigEndianControllerFromAFileSavedBackOnExit) {
  testing_support::TempDir dir;
  const std::string path = dir.File("plant.rm740glvbin");
  Bytes file(kFileSize, 0);
  file[0] = 32;  // device type
  // The low byte of i * 37 repeats every 256 bytes; mixing in i >> 7 makes neighbouring blocks
  // differ, so an area taken from a wrong place can be noticed.
  for (size_t i = kHeader; i < file.size(); ++i) file[i] = static_cast<uint8_t>((i * 37) ^ (i >> 7));
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  Program p({"--tcp", "0", "--device", "rm740", "--big-endian", "--config", path, "--save-on-exit"});
  ASSERT_GT(p.pid, 0);
  const uint16_t port = PortOf(p.Line(), "tcp 127.0.0.1 ");
  ASSERT_NE(port, 0);
  simtest::TcpClient c(port);

  const Bytes version = ReadRegisters(c, rm740::kVersion, rm740::kVersionSize);
  ASSERT_EQ(version.size(), rm740::kVersionSize);
  EXPECT_EQ(version[0], 0);  // type 32, high byte first
  EXPECT_EQ(version[1], 32);
  EXPECT_EQ(version[6], 0);  // byte-order flag: big-endian
  EXPECT_EQ(version[7], 0);  // word-order flag

  const size_t inFile = kHeader + rm740::kImageConfigArea;
  Bytes area = ReadRegisters(c, rm740::kConfigArea, rm740::kConfigAreaSize);
  ASSERT_EQ(area.size(), rm740::kConfigAreaSize);
  // The first daily-range float is held with its bytes reversed...
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(area[2104 + k], file[inFile + 2104 + 3 - k]) << k;
  // ... and the whole area is the file's once brought back to the program's order.
  SwapConfiguration(area.data());
  EXPECT_TRUE(std::equal(area.begin(), area.end(), file.begin() + inFile));

  // A write reaches the file on exit, in the file's order.
  Bytes req{1, 16};
  simtest::Be16(req, static_cast<uint16_t>((rm740::kConfigArea + 2104) / 2));
  simtest::Be16(req, 2);
  req.insert(req.end(), {4, 0x11, 0x22, 0x33, 0x44});
  c.Send(WithCrc(req));
  EXPECT_EQ(c.ReadN(8).size(), 8u);
  // The file is written on exit, so it may be read only after Stop has waited for the process.
  EXPECT_EQ(p.Stop(SIGTERM), 0);
  const Bytes saved = ReadFileBytes(path);
  ASSERT_EQ(saved.size(), kFileSize);
  EXPECT_EQ(saved[0], 32);
  // 11 22 33 44 went in high byte first; the file keeps the opposite order.
  EXPECT_EQ(Bytes(saved.begin() + inFile + 2104, saved.begin() + inFile + 2108), (Bytes{0x44, 0x33, 0x22, 0x11}));
  EXPECT_TRUE(std::equal(saved.begin() + inFile + 2108, saved.begin() + inFile + rm740::kConfigAreaSize,
                         file.begin() + inFile + 2108));
}

TEST(SimProgram, SwitchesAndModules) {
  {  // Exceptions on the device list and the physical channels; a stale checksum.
    Program p({"--tcp", "0", "--device-list-exception", "0x80", "--phys-exception", "0x83", "--stale-checksum",
               "config"});
    const uint16_t port = PortOf(p.Line(), "tcp 127.0.0.1 ");
    ASSERT_NE(port, 0);
    simtest::TcpClient c(port);
    c.Send(WithCrc({1, 3, 0, rm740::kExtDevices / 2, 0, 1}));
    EXPECT_EQ(c.ReadN(5), WithCrc({1, 0x83, 0x80}));
    c.Send(WithCrc({1, 3, 0, rm740::kPhysChannels / 2, 0, 1}));
    EXPECT_EQ(c.ReadN(5), WithCrc({1, 0x83, 0x83}));
    const Bytes sums = ReadRegisters(c, rm740::kChecksums, rm740::kChecksumsSize);
    ASSERT_EQ(sums.size(), rm740::kChecksumsSize);
    EXPECT_EQ(sums[4] | sums[5], 0);  // the configuration area holds zeros
    Bytes req{1, 16};
    simtest::Be16(req, static_cast<uint16_t>(rm740::kConfigArea / 2));
    req.insert(req.end(), {0, 1, 2, 0x01, 0x02});
    c.Send(WithCrc(req));
    EXPECT_EQ(c.ReadN(8).size(), 8u);
    req = {1, 16};
    simtest::Be16(req, static_cast<uint16_t>(rm740::kServiceCommand / 2));
    req.insert(req.end(), {0, 1, 2, 5, 0});
    c.Send(WithCrc(req));
    EXPECT_EQ(c.ReadN(8).size(), 8u);
    // Neither the changed configuration nor the service command that followed may move the
    // checksums.
    EXPECT_EQ(ReadRegisters(c, rm740::kChecksums, rm740::kChecksumsSize), sums);  // stays stale
    EXPECT_EQ(p.Stop(SIGINT), 0);
  }
  // Type 26 is left out: the program refuses it, as tested above.
  for (uint8_t type : {24, 25, 27, 28, 34}) {
    Program p({"--tcp", "0", "--device", "kadm", "--type", std::to_string(type), "--big-endian", "--word-order"});
    const uint16_t port = PortOf(p.Line(), "tcp 127.0.0.1 ");
    ASSERT_NE(port, 0);
    simtest::TcpClient c(port);
    const Bytes version = ReadRegisters(c, kadm::kVersion, 8);
    ASSERT_EQ(version.size(), 8u);
    EXPECT_EQ(version[0], 0);
    EXPECT_EQ(version[1], type);
    EXPECT_EQ(version[6], 0);
    EXPECT_EQ(version[7], 1);
    EXPECT_EQ(p.Stop(SIGTERM), 0);
  }
}

TEST(SimProgram, UnreadableConfigurationFileStopsAtStart) {
  testing_support::TempDir dir;
  const std::string shortFile = dir.File("short.bin");
  std::ofstream(shortFile, std::ios::binary) << "too short";
  for (const std::string& path : {dir.File("missing.bin"), shortFile}) {
    Program p({"--tcp", "0", "--config", path, "--save-on-exit"});
    ASSERT_GT(p.pid, 0);
    // Status 1 stands for a file that cannot be used, 2 for bad arguments.
    EXPECT_EQ(p.Wait(), 1);
  }
  // The save on exit must not overwrite a file that could not be loaded.
  EXPECT_EQ(ReadFileBytes(shortFile), (Bytes{'t', 'o', 'o', ' ', 's', 'h', 'o', 'r', 't'}));
}

}  // namespace
