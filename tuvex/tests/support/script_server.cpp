/*
 * Plays a fixed script to one TCP client from a background thread: accept, optional login, wait
 * for the start command, send, then drain the client's input. That thread reads the public fields
 * without a lock, so they must be set before start(). Its waits for input wake every 100 ms to
 * look at the stop flag, and stop() also shuts the sockets down to release a blocked send.
 */
#include "support/script_server.h"

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback.h"

namespace {

bool send_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // Without MSG_NOSIGNAL, a client that has left would raise SIGPIPE and end the whole test
    // program.
    ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// One line from the client, without its line feed; false when it is gone.
bool read_line(int fd, std::string* line, const std::atomic<bool>& stop) {
  line->clear();
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    int r = poll(&p, 1, 100);
    if (stop.load()) return false;
    if (r <= 0) continue;
    char c;
    if (recv(fd, &c, 1, 0) != 1) return false;
    if (c == '\n') return true;
    *line += c;
  }
}

}  // namespace

script_server::script_server() {
  // The socket listens from here on, so port() is valid and a client may connect before start();
  // it waits in the backlog.
  listener_ = loopback::bound(SOCK_STREAM | SOCK_CLOEXEC, 0);
  listen(listener_, 1);
  port_ = loopback::port_of(listener_);
}

script_server::~script_server() { stop(); }

void script_server::start() {
  thread_ = std::thread([this] { run(); });
}

int script_server::connect_client() const {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void script_server::stop() {
  stop_ = true;
  // Shutting down wakes the thread, but the descriptors are closed only after the join, so it
  // cannot use a number already given to another file. The -1 left behind lets the destructor call
  // this again.
  int client = client_.exchange(-1);
  if (client >= 0) shutdown(client, SHUT_RDWR);
  if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  if (client >= 0) close(client);
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

void script_server::run() {
  pollfd p = {listener_, POLLIN, 0};
  while (!stop_.load() && poll(&p, 1, 100) <= 0) {
  }
  if (stop_.load()) return;
  int fd = accept(listener_, nullptr, nullptr);
  if (fd < 0) return;
  client_ = fd;
  std::string line;
  if (login) {
    const std::string salt = "0123456789abcdef";
    if (!send_all(fd, salt + "\n") || !read_line(fd, &line, stop_)) return;
    gchar* want = g_compute_checksum_for_string(G_CHECKSUM_SHA1, (salt + password).c_str(), -1);
    bool ok = line == want;
    g_free(want);
    if (!ok) {
      send_all(fd, "a0\n");
      return;
    }
  }
  // The line is empty or holds the login reply at first, so at least one more is read; commands
  // before "x" are dropped.
  while (line != "x")
    if (!read_line(fd, &line, stop_)) return;
  if (!send_all(fd, "OK\n")) return;
  std::string script;
  for (const std::string& l : lines) script += l + "\n";
  do {
    if (!send_all(fd, script)) return;
    // Counted after each full pass: three lines give 3, 6, 9.
    sent_ += static_cast<long>(lines.size());
  } while (repeat && !stop_.load());
  if (close_after) shutdown(fd, SHUT_RDWR);
  // The client's commands are read and dropped until it leaves.
  while (read_line(fd, &line, stop_)) {
  }
}
