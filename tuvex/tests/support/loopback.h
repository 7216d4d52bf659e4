#pragma once
// Loopback sockets for the outside-link tests: free ports, peers, and reads
// with a bounded wait while the main loop keeps running.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <string>

namespace loopback {

inline sockaddr_in address(int port, const char* host = "127.0.0.1") {
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host, &addr.sin_addr);
  return addr;
}

// A socket bound to host:port (0: any free port), or -1.
inline int bound(int type, int port, const char* host = "127.0.0.1") {
  int fd = socket(AF_INET, type, 0);
  if (fd < 0) return -1;
  sockaddr_in addr = address(port, host);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline int port_of(int fd) {
  sockaddr_in addr = {};
  socklen_t length = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  return ntohs(addr.sin_port);
}

// A TCP port nobody listens on at the moment.
inline int free_tcp_port() {
  int fd = bound(SOCK_STREAM, 0);
  int port = port_of(fd);
  close(fd);
  return port;
}

// A UDP port p, free together with p - 1.
inline int free_udp_pair() {
  for (int tries = 0; tries < 100; tries++) {
    int fd = bound(SOCK_DGRAM, 0);
    int port = port_of(fd);
    close(fd);
    if (port < 2) continue;
    int below = bound(SOCK_DGRAM, port - 1);
    if (below < 0) continue;
    close(below);
    return port;
  }
  return -1;
}

inline int connect_tcp(int port, const char* host = "127.0.0.1") {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = address(port, host);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Waits up to timeout_ms for fd to be readable, running the main loop
// meanwhile; the program's timers and idle callbacks do their work.
inline bool wait_readable(int fd, int timeout_ms) {
  const gint64 end = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  do {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 2) > 0) return true;
  } while (g_get_monotonic_time() < end);
  return false;
}

// What arrives on a stream within timeout_ms, up to `want` bytes.
inline std::string read_stream(int fd, size_t want, int timeout_ms) {
  std::string data;
  const gint64 end = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  while (data.size() < want && g_get_monotonic_time() < end) {
    if (!wait_readable(fd, 20)) continue;
    char buffer[4096];
    ssize_t n = recv(fd, buffer, std::min(sizeof(buffer), want - data.size()), 0);
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  return data;
}

// The next datagram within timeout_ms, or "" with none.
inline std::string read_datagram(int fd, int timeout_ms, sockaddr_in* from = nullptr) {
  if (!wait_readable(fd, timeout_ms)) return "";
  char buffer[2048];
  sockaddr_in sender = {};
  socklen_t length = sizeof(sender);
  ssize_t n =
      recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&sender), &length);
  if (from) *from = sender;
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

}  // namespace loopback
