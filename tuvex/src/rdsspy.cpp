#include "rdsspy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "conf.h"
#include "links.h"
#include "report.h"

namespace {

const char* const TITLE = "RDS Spy link";
constexpr int WAIT_MS = 100;  // how often the thread looks at the stop flag

std::atomic<int> rdsspy_socket{-1};
// The thread accepts and closes the client; the main loop sends to it and may
// shut it down. The lock keeps a closed descriptor from being reused under a send.
int rdsspy_client = -1;
std::mutex client_lock;

std::atomic<bool> stopping{false};
GThread* thread = nullptr;

GPid rdsspy_pid = 0;
bool rdsspy_child = false;
bool off_asked = false;  // switched off while the program ran: down when it has gone
guint grace_timer = 0;   // ends the program for good if it outlives SIGTERM
guint child_watch = 0;
constexpr guint GRACE_MS = 2000;
constexpr gint64 EXIT_GRACE_US = 300 * 1000;

// The program gets a process group of its own (a wrapper such as a Wine
// launcher takes its children along) and dies with tuvex, even a killed one.
void child_setup(gpointer) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
}

void signal_program(int sig) {
  if (rdsspy_pid <= 0) return;
  if (kill(-rdsspy_pid, sig) != 0) kill(rdsspy_pid, sig);  // not yet its group's leader
}

gboolean grace_over(gpointer) {
  grace_timer = 0;
  if (rdsspy_child) signal_program(SIGKILL);
  return G_SOURCE_REMOVE;
}

// Waits until fd is readable or the link is being taken down; false then.
bool wait_readable(int fd) {
  while (!stopping) {
    pollfd p = {fd, POLLIN, 0};
    int n = poll(&p, 1, WAIT_MS);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
  return false;
}

void serve(int client) {
  char discard[256];
  while (wait_readable(client)) {
    ssize_t n = recv(client, discard, sizeof(discard), 0);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) break;
  }
  std::lock_guard<std::mutex> hold(client_lock);
  close(client);
  rdsspy_client = -1;
}

gboolean link_lost(gpointer) {
  rdsspy_stop();
  return G_SOURCE_REMOVE;
}

gpointer accept_loop(gpointer data) {
  const int server = GPOINTER_TO_INT(data);
  while (wait_readable(server)) {
    sockaddr_in peer = {};
    socklen_t peer_length = sizeof(peer);
    int client = accept4(server, reinterpret_cast<sockaddr*>(&peer), &peer_length, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)
        continue;
      // The socket is of no use any more: the main loop takes the link down.
      g_idle_add(link_lost, nullptr);
      break;
    }
    if (!links_peer_allowed(peer.sin_addr)) {
      close(client);
      continue;
    }
    // Sends come from the main loop and must never wait for a slow reader.
    fcntl(client, F_SETFL, fcntl(client, F_GETFL) | O_NONBLOCK);
    {
      std::lock_guard<std::mutex> hold(client_lock);
      rdsspy_client = client;
    }
    serve(client);
  }
  return nullptr;
}

// One frame to the client; a client that cannot take it whole is dropped, as
// a partial frame would corrupt the stream.
void send_frame(const char* frame, size_t length) {
  if (rdsspy_socket < 0) return;
  std::lock_guard<std::mutex> hold(client_lock);
  if (rdsspy_client < 0) return;
  ssize_t sent = send(rdsspy_client, frame, length, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent >= 0 && static_cast<size_t>(sent) == length) return;
  if (sent < 0 && errno == EINTR) return;
  shutdown(rdsspy_client, SHUT_RDWR);  // the thread sees the end and closes it
}

void rdsspy_child_watch(GPid pid, gint, gpointer) {
  g_spawn_close_pid(pid);
  if (pid != rdsspy_pid) return;
  child_watch = 0;
  rdsspy_child = false;
  rdsspy_pid = 0;
  if (grace_timer) g_source_remove(grace_timer);
  grace_timer = 0;
  if (conf.logs.rdsspy_run || off_asked) rdsspy_stop();
  off_asked = false;
}

void start_program() {
  if (!conf.logs.rdsspy_run || !conf.logs.rdsspy_exec || !*conf.logs.rdsspy_exec) return;
  gchar* argv[] = {conf.logs.rdsspy_exec, nullptr};
  GError* error = nullptr;
  GPid pid;
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, child_setup, nullptr, &pid,
                     &error)) {
    report_dialog(true, GTK_MESSAGE_ERROR, TITLE, "%s", error->message);
    g_error_free(error);
    return;
  }
  rdsspy_pid = pid;
  rdsspy_child = true;
  child_watch = g_child_watch_add(pid, rdsspy_child_watch, nullptr);
}

void start() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    report_dialog(true, GTK_MESSAGE_ERROR, TITLE, "rdsspy_init: socket");
    rdsspy_toggle_button(FALSE);
    return;
  }
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  if (!links_bind(fd, conf.logs.rdsspy_port, TITLE) || listen(fd, 4) < 0) {
    close(fd);
    rdsspy_toggle_button(FALSE);
    return;
  }
  stopping = false;
  rdsspy_socket = fd;
  rdsspy_toggle_button(TRUE);
  thread = g_thread_new("rdsspy", accept_loop, GINT_TO_POINTER(fd));
  start_program();
}

}  // namespace

void (*rdsspy_state_hook)(bool up) = nullptr;

gboolean rdsspy_toggle_button(gboolean active) {
  if (rdsspy_state_hook) rdsspy_state_hook(active);
  return G_SOURCE_REMOVE;
}

bool rdsspy_is_up() { return rdsspy_socket >= 0; }

void rdsspy_stop() {
  const int fd = rdsspy_socket.exchange(-1);
  if (fd < 0) return;
  stopping = true;
  {
    std::lock_guard<std::mutex> hold(client_lock);
    if (rdsspy_client >= 0) shutdown(rdsspy_client, SHUT_RDWR);
  }
  shutdown(fd, SHUT_RDWR);
  // The thread wakes within one wait; the port is free once this returns.
  if (thread) g_thread_join(thread);
  thread = nullptr;
  close(fd);
  rdsspy_toggle_button(FALSE);
}

void rdsspy_toggle() {
  if (!rdsspy_is_up()) {
    start();
    return;
  }
  if (rdsspy_child) {
    // Its child watch takes the link down once it has gone.
    signal_program(SIGTERM);
    if (!grace_timer) grace_timer = g_timeout_add(GRACE_MS, grace_over, nullptr);
    off_asked = true;
    rdsspy_toggle_button(TRUE);
    return;
  }
  rdsspy_stop();
}

void rdsspy_shutdown() {
  rdsspy_stop();
  if (!rdsspy_child) return;
  if (child_watch) g_source_remove(child_watch);
  child_watch = 0;
  if (grace_timer) g_source_remove(grace_timer);
  grace_timer = 0;
  // A short grace to close by itself, then for good; reaped here either way.
  signal_program(SIGTERM);
  const gint64 end = g_get_monotonic_time() + EXIT_GRACE_US;
  while (waitpid(rdsspy_pid, nullptr, WNOHANG) == 0) {
    if (g_get_monotonic_time() >= end) {
      signal_program(SIGKILL);
      waitpid(rdsspy_pid, nullptr, 0);
      break;
    }
    g_usleep(10 * 1000);
  }
  g_spawn_close_pid(rdsspy_pid);
  rdsspy_pid = 0;
  rdsspy_child = false;
  off_asked = false;
}

void rdsspy_send(const uint16_t blocks[4], uint8_t errors) {
  char frame[32];
  int length = snprintf(frame, sizeof(frame), "G:\r\n");
  for (int i = 0; i < 4; i++) {
    if ((errors >> (6 - 2 * i)) & 3)
      length += snprintf(frame + length, sizeof(frame) - length, "----");
    else
      length += snprintf(frame + length, sizeof(frame) - length, "%04X", blocks[i]);
  }
  length += snprintf(frame + length, sizeof(frame) - length, "\r\n\r\n");
  send_frame(frame, static_cast<size_t>(length));
}

void rdsspy_reset() {
  static const char frame[] = "G:\r\nRESET\r\n\r\n";
  send_frame(frame, sizeof(frame) - 1);
}
