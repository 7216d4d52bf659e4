/*
 * Supports the tests from three sides: it records what a tuner emits, runs a server on a thread of
 * its own, and speaks the line protocol as a client. Client reads pass through fill(), which
 * appends whatever arrives to the link's pending bytes; the read functions then cut a length or a
 * line from the front, so bytes that came early wait for the next call. A timeout becomes one
 * monotonic deadline at the start of a call, so many small arrivals cannot stretch it.
 */
#include "sim-test.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "auth.h"

std::vector<std::string> sim_capture_t::take() {
  std::vector<std::string> out;
  for (line_t& l : lines) out.push_back(std::move(l.text));
  lines.clear();
  return out;
}

void sim_capture_emit(void* user, int client, sim_line_kind_t, std::string_view line) {
  static_cast<sim_capture_t*>(user)->lines.push_back({client, std::string(line)});
}

sim_config_t sim_test_config() {
  sim_config_t conf;
  conf.noise_db = 0;
  conf.rds_error_rate = 0;
  conf.seed_set = true;
  conf.seed = 1;
  return conf;
}

bool sim_test_server_start(sim_test_server_t* t, const sim_config_t& conf, std::string* error) {
  t->context = g_main_context_new();
  // The server is made before the thread exists, so a failure reaches the caller through `error`.
  // On that path the loop stays null, and a later stop returns at once.
  t->server = sim_server_new(&conf, sim_stations_builtin(), t->context, error);
  if (!t->server) {
    g_main_context_unref(t->context);
    t->context = nullptr;
    return false;
  }
  t->loop = g_main_loop_new(t->context, FALSE);
  t->thread = std::thread([t] {
    g_main_context_push_thread_default(t->context);
    g_main_loop_run(t->loop);
    g_main_context_pop_thread_default(t->context);
  });
  return true;
}

void sim_test_server_stop(sim_test_server_t* t) {
  if (!t->loop) return;
  g_main_loop_quit(t->loop);
  // Joining comes before freeing: once the thread has ended, nothing dispatches the context while
  // the server goes away.
  t->thread.join();
  sim_server_free(t->server);
  g_main_loop_unref(t->loop);
  g_main_context_unref(t->context);
  t->loop = nullptr;
  t->server = nullptr;
  t->context = nullptr;
}

int sim_test_connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

namespace {

// Waits for more bytes; false on timeout or end of stream.
bool fill(sim_test_link_t* link, int64_t deadline) {
  if (link->eof) return false;
  // The deadline is in microseconds and poll() takes milliseconds: 1500 left gives 1, and 900 left
  // gives 0, which still picks up bytes already there without waiting.
  int64_t left = (deadline - g_get_monotonic_time()) / 1000;
  if (left < 0) return false;
  pollfd p{link->fd, POLLIN, 0};
  int r = poll(&p, 1, static_cast<int>(left));
  if (r <= 0) return false;
  char buffer[4096];
  ssize_t n = read(link->fd, buffer, sizeof buffer);
  if (n <= 0) {
    // True although nothing was added: the callers test their own condition again and come back
    // with the same deadline.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    link->eof = true;
    return false;
  }
  link->pending.append(buffer, static_cast<size_t>(n));
  return true;
}

}  // namespace

bool sim_test_read_exact(sim_test_link_t* link, std::string* out, size_t n, int timeout_ms) {
  int64_t deadline = g_get_monotonic_time() + int64_t{timeout_ms} * 1000;
  while (link->pending.size() < n) {
    if (!fill(link, deadline)) return false;
  }
  *out = link->pending.substr(0, n);
  link->pending.erase(0, n);
  return true;
}

bool sim_test_read_line(sim_test_link_t* link, std::string* line, int timeout_ms) {
  int64_t deadline = g_get_monotonic_time() + int64_t{timeout_ms} * 1000;
  for (;;) {
    size_t nl = link->pending.find('\n');
    if (nl != std::string::npos) {
      *line = link->pending.substr(0, nl);
      link->pending.erase(0, nl + 1);
      return true;
    }
    if (!fill(link, deadline)) return false;
  }
}

bool sim_test_wait_line(sim_test_link_t* link, const std::function<bool(const std::string&)>& match,
                        int timeout_ms, std::vector<std::string>* seen) {
  int64_t deadline = g_get_monotonic_time() + int64_t{timeout_ms} * 1000;
  std::string line;
  for (;;) {
    // Each line gets only what is left of the whole time, so a steady stream of lines that do not
    // match still ends in false.
    int left = static_cast<int>((deadline - g_get_monotonic_time()) / 1000);
    if (left < 0 || !sim_test_read_line(link, &line, left)) return false;
    if (seen) seen->push_back(line);
    if (match(line)) return true;
  }
}

bool sim_test_send(sim_test_link_t* link, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(link->fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A non-blocking descriptor, such as the pty, may be full for a moment; wait for room and try
    // the same bytes again.
    if (n < 0 && errno == EAGAIN) {
      pollfd p{link->fd, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool sim_test_wait_closed(sim_test_link_t* link, int timeout_ms) {
  int64_t deadline = g_get_monotonic_time() + int64_t{timeout_ms} * 1000;
  while (!link->eof) {
    link->pending.clear();
    // fill() returns false both for a timeout and for the end of the stream; `eof` tells them
    // apart.
    if (!fill(link, deadline) && !link->eof) return false;
  }
  return true;
}

bool sim_test_login(sim_test_link_t* link, std::string_view password, std::string* salt) {
  std::string greeting;
  if (!sim_test_read_exact(link, &greeting, SIM_AUTH_GREETING_LENGTH, 5000)) return false;
  if (salt) *salt = greeting.substr(0, SIM_AUTH_SALT_LENGTH);
  std::string reply = sim_auth_digest(greeting.substr(0, SIM_AUTH_SALT_LENGTH), password) + "\n";
  return sim_test_send(link, reply);
}

void sim_test_close(sim_test_link_t* link) {
  if (link->fd >= 0) close(link->fd);
  link->fd = -1;
}
