/*
 * Serves stream clients on a loopback port from one thread. Each pass of the loop polls a wake
 * descriptor, the listening socket and the clients, feeds what arrives into the client's own
 * framer, and lets ServeFrames handle the frames and decide whether the connection lives on.
 * Framing and baud are read afresh in each pass, so a change applies to open connections too.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <stdexcept>

#include "sim_internal.h"

namespace sim {

namespace {

int BindLoopback(int type, uint16_t port, uint16_t* bound) {
  int fd = socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  int one = 1;
  // Lets a fixed port be bound again while connections of an earlier run are still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    // Saved first because close may overwrite errno.
    int e = errno;
    close(fd);
    throw std::runtime_error(std::string("bind 127.0.0.1: ") + std::strerror(e));
  }
  socklen_t len = sizeof a;
  // With port 0 the system picks the port, so the real number has to be read back.
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *bound = ntohs(a.sin_port);
  return fd;
}

class TcpLink : public Link {
 public:
  TcpLink(Simulator::State* s, uint16_t port, uint16_t* bound) : Link(s) {
    listen_ = BindLoopback(SOCK_STREAM, port, bound);
    if (listen(listen_, 8) != 0) {
      close(listen_);
      throw std::runtime_error("listen failed");
    }
  }
  ~TcpLink() override {
    // Run uses these descriptors and the client list, so the link is stopped before they are
    // closed.
    Stop();
    for (auto& c : clients_) close(c.fd);
    close(listen_);
  }

 protected:
  struct Client {
    int fd;
    StreamFramer framer;
  };

  void Run() override {
    std::vector<pollfd> fds;
    uint8_t buf[4096];
    while (!Stopping()) {
      fds.clear();
      fds.push_back({wake_[0], POLLIN, 0});
      fds.push_back({listen_, POLLIN, 0});
      std::optional<Clock::time_point> deadline;
      for (auto& c : clients_) {
        fds.push_back({c.fd, POLLIN, 0});
        if (auto d = c.framer.Deadline()) deadline = deadline ? std::min(*deadline, *d) : *d;
      }
      int timeout = 1000;
      if (deadline) {
        // The cast rounds down, so 1 is added: with 2.7 ms left poll waits 3 ms instead of waking
        // early and spinning. A deadline already past is clamped to 0.
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count() + 1;
        timeout = static_cast<int>(std::clamp<long long>(ms, 0, 1000));
      }
      poll(fds.data(), fds.size(), timeout);
      if (fds[0].revents & POLLIN) DrainWake();
      if (Stopping()) break;
      if (fds[1].revents & POLLIN) {
        int c = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c >= 0) {
          int one = 1;
          setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          clients_.push_back({c, {}});
        }
      }
      Framing framing;
      uint32_t baud;
      {
        std::lock_guard lock(state_->mu);
        framing = state_->framing;
        baud = state_->baud;
      }
      // Entries 0 and 1 are the wake descriptor and the listener. A client accepted in this pass
      // is last in the list and has no entry yet, which the size test below catches. The index
      // advances on erase too, keeping list and entries in step.
      size_t i = 2;
      for (auto it = clients_.begin(); it != clients_.end(); ++i) {
        bool closeIt = false;
        if (i < fds.size() && fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
          ssize_t n = read(it->fd, buf, sizeof buf);
          if (n > 0)
            it->framer.Feed(buf, static_cast<size_t>(n), Clock::now(), framing, baud);
          else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            closeIt = true;
        }
        // Done even when nothing was read, because a poll that ended on a framer's deadline brings
        // no new bytes.
        if (!closeIt && ServeFrames(it->fd, it->framer, "tcp") != Served::Ok) closeIt = true;
        if (closeIt) {
          close(it->fd);
          it = clients_.erase(it);
        } else {
          ++it;
        }
      }
    }
  }

 private:
  int listen_ = -1;
  std::list<Client> clients_;
};

}  // namespace

std::unique_ptr<Link> MakeTcpLink(Simulator::State* state, uint16_t port, uint16_t* bound) {
  return std::make_unique<TcpLink>(state, port, bound);
}

int BindLoopbackSocket(int type, uint16_t port, uint16_t* bound) { return BindLoopback(type, port, bound); }

}  // namespace sim
