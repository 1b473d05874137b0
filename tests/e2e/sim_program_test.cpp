// The rm740sim program: prints where it listens, serves, stops on SIGTERM/SIGINT.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <charconv>

#include "sim_client.h"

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
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, RM740_SIM_PATH, &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(p[1]);
    out = p[0];
  }
  ~Program() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
  std::string Line() {
    simtest::FdClient r(dup(out));
    return r.ReadUntil("\n", 5000);
  }
  int Stop(int sig) {
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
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
  u.Send(WithCrc({5, 3, 0, 0, 0, 1}));
  EXPECT_EQ(u.Datagram(), WithCrc({5, 3, 2, 0, 0}));
  EXPECT_EQ(p.Stop(SIGTERM), 0);
}

TEST(SimProgram, PtyModemAsciiThenSigint) {
  Program p({"--pty", "--modem", "--ascii", "--connect-delay", "10"});
  ASSERT_GT(p.pid, 0);
  std::string line = p.Line();
  ASSERT_EQ(line.rfind("pty /dev/pts/", 0), 0u) << line;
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
           {"--tcp", "0", "--random", "1:2000:noanswer"}, {"--tcp", "x"}}) {
    Program p(args);
    ASSERT_GT(p.pid, 0);
    EXPECT_EQ(p.Wait(), 2);
  }
}

}  // namespace
