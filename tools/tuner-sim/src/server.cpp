/*
 * Serves one simulated tuner to TCP clients and to a pseudo-terminal, all on one GLib main
 * context. Bytes from either link go through feed(), which brings the tuner up to the present and
 * cuts the input into lines for on_login() or on_command(); the tuner answers through emit(),
 * which queues lines on the clients' output buffers. Between commands a timer, set from the
 * tuner's next due time, keeps the stream going. Code that drives the tuner calls catch_up()
 * before and rearm() after. A network client is only marked dead by drop() and deleted later by
 * reap(), so loops over the list and callers up the stack keep valid pointers.
 */
#include "server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "auth.h"
#include "line-buffer.h"
#include "logging.h"
#include "tuner.h"

namespace {

constexpr size_t OUT_LIMIT = 1 << 20;        // queued output a client may fall behind by
constexpr size_t LOGIN_LIMIT = 64;           // a reply longer than this is wrong anyway
constexpr int64_t CATCH_UP_LIMIT = 1000000;  // simulated time sent late at most; older is skipped

// One link to the tuner, owned by the server's client list. The same type serves sockets and the
// pseudo-terminal; `serial` selects between them wherever they differ.
struct client_t {
  sim_server_t* server = nullptr;
  int id = 0;
  int fd = -1;
  bool serial = false;
  sim_access_t access = SIM_ACCESS_NONE;
  bool started = false;  // sent "x": receives the stream
  bool closing = false;  // close once the output is out
  bool dead = false;
  char salt[SIM_AUTH_SALT_LENGTH] = {};
  sim_line_t in;
  std::string out;
  // Bytes at the front of `out` already written; the rest is still to go. With 100 bytes in `out`
  // and 60 here, 40 are waiting.
  size_t out_sent = 0;
  // Each source pointer holds its own reference beside the context's. It is given up by
  // drop_source(), or inside the source's own callback by an unref and G_SOURCE_REMOVE.
  GSource* io = nullptr;
  GSource* out_io = nullptr;
  GSource* timeout = nullptr;
};

}  // namespace

struct sim_server_t {
  sim_config_t conf;
  sim_auth_t auth;
  GMainContext* context = nullptr;
  sim_tuner_t tuner;
  // Monotonic microseconds at which simulated time is zero.
  int64_t start_real = 0;
  GSource* tick = nullptr;

  int listen_fd = -1;
  GSource* listen_io = nullptr;
  std::string address;
  int port = 0;

  std::vector<client_t*> clients;
  // Network clients count from 1; id 0 belongs to the serial client.
  int next_id = 1;
  // Non-null while a reap() is pending, which keeps a second one from being scheduled.
  GSource* reaper = nullptr;

  // Also in `clients`, which owns it; null without serial mode.
  client_t* serial = nullptr;
  std::string pty_path;
  int pty_keeper = -1;  // our own open slave side, so the device lives between users
  int pty_watch = -1;   // inotify on the device
  GSource* pty_users_io = nullptr;
  int pty_users = 0;
  bool link_made = false;
};

namespace {

// Takes a null source too, and leaves the pointer null, so a repeated call does nothing.
void drop_source(GSource** source) {
  if (!*source) return;
  g_source_destroy(*source);
  g_source_unref(*source);
  *source = nullptr;
}

GSource* watch_fd(sim_server_t* s, int fd, GIOCondition condition, GUnixFDSourceFunc func,
                  void* data) {
  GSource* source = g_unix_fd_source_new(fd, condition);
  // GLib calls an fd source's callback with the fd and the condition although the setter takes a
  // plain GSourceFunc, hence the cast through a generic function type.
  g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(func)),
                        data, nullptr);
  g_source_attach(source, s->context);
  return source;
}

GSource* add_timeout(sim_server_t* s, guint ms, GSourceFunc func, void* data) {
  GSource* source = g_timeout_source_new(ms);
  g_source_set_callback(source, func, data, nullptr);
  g_source_attach(source, s->context);
  return source;
}

// Simulated microseconds since the start: at speed 10, 2 real seconds give 20000000.
int64_t sim_now(const sim_server_t* s) {
  double elapsed = static_cast<double>(g_get_monotonic_time() - s->start_real);
  return static_cast<int64_t>(elapsed * s->conf.speed);
}

// The result may point into `buffer`, so it lives no longer than that does.
const char* who(const client_t* c, char* buffer, size_t size) {
  if (c->serial) return "serial";
  snprintf(buffer, size, "#%d", c->id);
  return buffer;
}

gboolean on_tick(void* data);

// Replaces the timer by one for the next due item, turning simulated time into real time: 50000 us
// ahead at speed 4 is 12500 us, rounded up to 13 ms. Rounding down would fire before the item is
// due and fire again for nothing. An overdue item gives 0, and the wait is at most one second.
void rearm(sim_server_t* s) {
  drop_source(&s->tick);
  double wait_us = static_cast<double>(sim_tuner_next_due(&s->tuner) - sim_now(s)) / s->conf.speed;
  wait_us = std::clamp(wait_us, 0.0, 1e6);
  s->tick = add_timeout(s, static_cast<guint>(std::ceil(wait_us / 1000)), on_tick, s);
}

// Brings the tuner up to the present; after a long stall (the process was
// stopped, say) only the last second is sent.
void catch_up(sim_server_t* s) {
  // Example: with now at 5000000 and the next item due at 3500000, the lag of 1500000 is over the
  // limit, so the tuner skips to 4000000 and then advances to 5000000.
  int64_t now = sim_now(s);
  if (now - sim_tuner_next_due(&s->tuner) > CATCH_UP_LIMIT)
    sim_tuner_skip(&s->tuner, now - CATCH_UP_LIMIT);
  sim_tuner_advance(&s->tuner, now);
}

gboolean on_tick(void* data) {
  sim_server_t* s = static_cast<sim_server_t*>(data);
  GSource* self = s->tick;
  // The running source is taken out of the field first, so rearm() installs a new timer without
  // destroying this one; the return value removes it.
  s->tick = nullptr;
  catch_up(s);
  rearm(s);
  if (self) g_source_unref(self);
  return G_SOURCE_REMOVE;
}

// Moves live clients to the front in their old order and deletes the rest. The serial client is
// never among them, because drop() returns before marking it dead.
gboolean reap(void* data) {
  sim_server_t* s = static_cast<sim_server_t*>(data);
  auto dead = std::stable_partition(s->clients.begin(), s->clients.end(),
                                    [](const client_t* c) { return !c->dead; });
  for (auto it = dead; it != s->clients.end(); ++it) delete *it;
  s->clients.erase(dead, s->clients.end());
  g_source_unref(s->reaper);
  s->reaper = nullptr;
  return G_SOURCE_REMOVE;
}

void drop(client_t* c, const char* why);
void flush(client_t* c);

gboolean on_writable(int fd, GIOCondition condition, void* data) {
  client_t* c = static_cast<client_t*>(data);
  // Cleared before flush(), which can then install a new watch if output is still left, and so
  // that a drop() inside it does not touch the running source.
  g_source_unref(c->out_io);
  c->out_io = nullptr;
  flush(c);
  return G_SOURCE_REMOVE;
}

// Writes until the buffer is empty or the link takes no more, then leaves the rest to
// on_writable(). A network client may be dead on return, though its memory stays valid until
// reap().
void flush(client_t* c) {
  while (c->out_sent < c->out.size()) {
    const char* p = c->out.data() + c->out_sent;
    size_t n = c->out.size() - c->out_sent;
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process. The pseudo-terminal is no socket and needs write().
    ssize_t sent = c->serial ? write(c->fd, p, n) : send(c->fd, p, n, MSG_NOSIGNAL);
    if (sent > 0) {
      c->out_sent += static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    drop(c, "write failed");
    return;
  }
  if (c->out_sent == c->out.size()) {
    c->out.clear();
    c->out_sent = 0;
    // A refused client is closed only here, once its refusal has been handed to the socket.
    if (c->closing) drop(c, "closed after refusal");
    return;
  }
  // Sent bytes stay at the front until they pass 64 KiB, so a series of short writes does not move
  // the remainder each time.
  if (c->out_sent > 65536) {
    c->out.erase(0, c->out_sent);
    c->out_sent = 0;
  }
  if (!c->out_io) {
    c->out_io = watch_fd(c->server, c->fd,
                         static_cast<GIOCondition>(G_IO_OUT | G_IO_ERR | G_IO_HUP), on_writable, c);
  }
}

void queue_raw(client_t* c, std::string_view bytes) {
  if (c->dead) return;
  // Only unsent bytes count: 1048000 waiting and 600 new ones make 1048600, over the 1048576
  // allowed. The check comes before the append, so the buffer's unsent part never passes the
  // limit.
  if (c->out.size() - c->out_sent + bytes.size() > OUT_LIMIT) {
    if (c->serial) {
      // Nobody reads the device: stop streaming until the next start.
      sim_log(1, "serial: output not read, streaming stopped");
      // The new bytes are discarded with the old. A writability watch may still be pending; its
      // flush() then finds nothing to send.
      c->out.clear();
      c->out_sent = 0;
      c->started = false;
      return;
    }
    drop(c, "not reading its output");
    return;
  }
  c->out.append(bytes);
  flush(c);
}

void queue_line(client_t* c, std::string_view line) {
  std::string text(line);
  text += '\n';
  queue_raw(c, text);
}

// Tells each logged-in network client how many there are. Guests are part of the first number: two
// full users and one guest give "o3,1". The serial link is neither counted nor told.
void send_users(sim_server_t* s) {
  int users = 0, guests = 0;
  for (const client_t* c : s->clients) {
    if (c->dead || c->serial || c->access == SIM_ACCESS_NONE) continue;
    users++;
    if (c->access == SIM_ACCESS_GUEST) guests++;
  }
  char line[32];
  snprintf(line, sizeof line, "o%d,%d", users, guests);
  sim_log(1, "-> users: %s", line);
  for (client_t* c : s->clients) {
    if (!c->dead && !c->serial && c->access != SIM_ACCESS_NONE) queue_line(c, line);
  }
}

bool any_started(const sim_server_t* s) {
  for (const client_t* c : s->clients) {
    if (!c->dead && c->started) return true;
  }
  return false;
}

void stop_serial(client_t* c);

// Ends a client's use of the tuner; a second call does nothing. For a network client the
// descriptor and sources go at once, while the object waits for reap().
void drop(client_t* c, const char* why) {
  if (c->dead) return;
  sim_server_t* s = c->server;
  char name[16];
  sim_log(1, "%s: %s", who(c, name, sizeof name), why);
  if (c->serial) {
    // The device stays; only this use of it ends.
    stop_serial(c);
    return;
  }
  // Set before send_users() below, which skips dead clients and so neither counts this one nor
  // writes to its closed descriptor.
  c->dead = true;
  drop_source(&c->io);
  drop_source(&c->out_io);
  drop_source(&c->timeout);
  shutdown(c->fd, SHUT_RDWR);
  close(c->fd);
  c->fd = -1;
  if (!s->reaper) {
    s->reaper = g_idle_source_new();
    g_source_set_callback(s->reaper, reap, s, nullptr);
    g_source_attach(s->reaper, s->context);
  }
  // A client that never logged in was not in the count, so the others need no new one.
  if (c->access != SIM_ACCESS_NONE) send_users(s);
  // A scan is stopped once no started client, serial included, is left to receive it.
  if (!any_started(s)) sim_tuner_stop_scan(&s->tuner);
}

// Returns the serial link to its idle state. The descriptor and the read watch stay, so the next
// program can use the device.
void stop_serial(client_t* c) {
  c->started = false;
  c->out.clear();
  c->out_sent = 0;
  sim_line_reset(&c->in, SIM_LINE_CAPACITY);
  drop_source(&c->out_io);
  if (!any_started(c->server)) sim_tuner_stop_scan(&c->server->tuner);
}

// The tuner's output callback. Lines for SIM_TO_ALL reach only clients that have started; a line
// for one id goes out even before its client has started, and is discarded if that client is gone.
void emit(void* user, int client, sim_line_kind_t kind, std::string_view line) {
  sim_server_t* s = static_cast<sim_server_t*>(user);
  int level = kind == SIM_LINE_STREAM ? 2 : 1;
  if (client == SIM_TO_ALL) {
    sim_log(level, "-> all: %s", sim_log_escape(line).c_str());
    // Dropping a client only marks it; the list changes in reap().
    for (client_t* c : s->clients) {
      if (!c->dead && c->started) queue_line(c, line);
    }
    return;
  }
  for (client_t* c : s->clients) {
    if (c->id == client && !c->dead) {
      char name[16];
      sim_log(level, "-> %s: %s", who(c, name, sizeof name), sim_log_escape(line).c_str());
      queue_line(c, line);
      return;
    }
  }
}

// Handles one command line from a logged-in or serial client. False makes the line feed stop,
// which is needed once the client is dead; ending a serial session leaves it alive, so later lines
// are still taken.
bool on_command(void* data, std::string_view line, bool overflow) {
  client_t* c = static_cast<client_t*>(data);
  sim_server_t* s = c->server;
  char name[16];
  sim_log(1, "<- %s: %s", who(c, name, sizeof name), sim_log_escape(line).c_str());
  bool full = c->serial || c->access == SIM_ACCESS_FULL;
  switch (sim_tuner_command(&s->tuner, c->id, full, line)) {
    case SIM_COMMAND_START:
      c->started = true;
      break;
    case SIM_COMMAND_END:
      if (c->serial) {
        stop_serial(c);
      } else {
        drop(c, "ended");
      }
      break;
    default:
      break;
  }
  return !c->dead;
}

// A client gets one attempt: the first line stops the timeout and either grants access or leads to
// the close. An over-long reply is refused without being checked.
bool on_login(void* data, std::string_view line, bool overflow) {
  client_t* c = static_cast<client_t*>(data);
  sim_server_t* s = c->server;
  drop_source(&c->timeout);
  sim_access_t access =
      overflow ? SIM_ACCESS_NONE
               : sim_auth_check(&s->auth, std::string_view(c->salt, sizeof c->salt), line);
  if (access == SIM_ACCESS_NONE) {
    sim_log(1, "#%d: login refused", c->id);
    // Must be set before the reply is queued, since flush() may send it at once and looks at this
    // flag then.
    c->closing = true;
    queue_line(c, "a0");
    return false;
  }
  sim_log(1, "#%d: logged in, %s access", c->id, access == SIM_ACCESS_FULL ? "full" : "guest");
  c->access = access;
  // The short login limit gives way to the full command length.
  sim_line_reset(&c->in, SIM_LINE_CAPACITY);
  // The count goes out first, so that a client joining others leaves the tuner as it is.
  send_users(s);
  if (access == SIM_ACCESS_GUEST) queue_line(c, "a1");
  return false;  // the rest of the bytes are commands
}

// Common entry for input from both links. The tuner is advanced first, so that commands act on its
// present state and older output goes out before their replies.
void feed(client_t* c, const char* bytes, size_t n) {
  sim_server_t* s = c->server;
  catch_up(s);
  size_t pos = 0;
  while (pos < n && !c->dead && !c->closing) {
    // Decided anew for each pass, because on_login() changes the access midway. If one read holds
    // the login reply and "x", the first pass stops after the reply and the second gives "x" to
    // on_command().
    bool login = !c->serial && c->access == SIM_ACCESS_NONE;
    pos += sim_line_feed(&c->in, bytes + pos, n - pos, login ? on_login : on_command, c);
  }
  // The commands may have changed what is due next.
  rearm(s);
}

gboolean on_client_io(int fd, GIOCondition condition, void* data) {
  client_t* c = static_cast<client_t*>(data);
  char buffer[4096];
  ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  if (n > 0) {
    // Input from a refused client is still read, so that its disconnect is noticed, but thrown
    // away.
    if (!c->closing) feed(c, buffer, static_cast<size_t>(n));
  } else if (n == 0) {
    drop(c, "disconnected");
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    drop(c, "read failed");
  }
  return c->dead ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

gboolean on_login_timeout(void* data) {
  client_t* c = static_cast<client_t*>(data);
  // Released before drop(), which would otherwise destroy the source now running.
  g_source_unref(c->timeout);
  c->timeout = nullptr;
  drop(c, "no login reply in time");
  return G_SOURCE_REMOVE;
}

int live_network_clients(const sim_server_t* s) {
  int n = 0;
  // Dead clients awaiting reap() do not take up a place.
  for (const client_t* c : s->clients) n += !c->dead && !c->serial;
  return n;
}

gboolean on_accept(int fd, GIOCondition condition, void* data) {
  sim_server_t* s = static_cast<sim_server_t*>(data);
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  int cfd = accept4(fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (cfd < 0) return G_SOURCE_CONTINUE;
  char host[NI_MAXHOST] = "?", service[NI_MAXSERV] = "?";
  getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, host, sizeof host, service,
              sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
  // Checked after accepting: a connection left in the backlog would keep the listening socket
  // readable and call this function again and again.
  if (live_network_clients(s) >= s->conf.max_clients) {
    sim_log(1, "connection from %s:%s refused: %d clients already", host, service,
            s->conf.max_clients);
    close(cfd);
    return G_SOURCE_CONTINUE;
  }
  client_t* c = new client_t;
  c->server = s;
  c->id = s->next_id++;
  c->fd = cfd;
  // Listed before anything can fail, because drop() relies on reap() finding the client in the
  // list to delete it.
  s->clients.push_back(c);
  sim_log(1, "#%d: connected from %s:%s", c->id, host, service);
  if (!sim_auth_salt(c->salt)) {
    drop(c, "no random source for the salt");
    return G_SOURCE_CONTINUE;
  }
  int on = 1;
  // Short lines go out at once instead of waiting to be joined with later ones.
  setsockopt(cfd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sim_line_reset(&c->in, LOGIN_LIMIT);
  c->io =
      watch_fd(s, cfd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_client_io, c);
  // The bounds, 1 ms and one day, also keep the value within a guint.
  double ms = std::clamp(s->conf.login_timeout_real_s * 1000, 1.0, 86400e3);
  c->timeout = add_timeout(s, static_cast<guint>(ms), on_login_timeout, c);
  // The greeting leaves in one piece: the client takes it from a single receive.
  std::string greeting(c->salt, sizeof c->salt);
  greeting += '\n';
  queue_raw(c, greeting);
  return G_SOURCE_CONTINUE;
}

// Listens on the first resolved address that can be bound, and on that one only. On failure the
// message gives the reason of the last address tried.
bool open_listener(sim_server_t* s, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  std::string port = std::to_string(s->conf.port);
  int rc = getaddrinfo(s->conf.listen.c_str(), port.c_str(), &hints, &list);
  if (rc != 0) {
    *error = "cannot resolve " + s->conf.listen + ": " + gai_strerror(rc);
    return false;
  }
  std::string reason = "no address";
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      reason = strerror(errno);
      continue;
    }
    int on = 1;
    // Lets a restarted simulator take the port again while old connections linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || listen(fd, 16) != 0) {
      reason = strerror(errno);
      close(fd);
      continue;
    }
    s->listen_fd = fd;
    break;
  }
  freeaddrinfo(list);
  if (s->listen_fd < 0) {
    *error = "cannot listen on " + s->conf.listen + " port " + port + ": " + reason;
    return false;
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  // Asks for the address really bound: with port 0 configured, the system chooses one.
  getsockname(s->listen_fd, reinterpret_cast<sockaddr*>(&bound), &length);
  char host[NI_MAXHOST] = "", service[NI_MAXSERV] = "";
  getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, host, sizeof host, service,
              sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
  s->port = atoi(service);
  s->address = bound.ss_family == AF_INET6 ? "[" + std::string(host) + "]:" + service
                                           : std::string(host) + ":" + service;
  s->listen_io = watch_fd(s, s->listen_fd, G_IO_IN, on_accept, s);
  return true;
}

gboolean on_pty_io(int fd, GIOCondition condition, void* data) {
  sim_server_t* s = static_cast<sim_server_t*>(data);
  char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) feed(s->serial, buffer, static_cast<size_t>(n));
  return G_SOURCE_CONTINUE;
}

// Programs opening and closing the device, counted from inotify events: when
// the last one has closed it, the serial tuner goes quiet, drops what was not
// read, and lifts the exclusive mode the program may have set, which would
// otherwise outlive it (the simulator holds the device open itself).
gboolean on_pty_users(int fd, GIOCondition condition, void* data) {
  sim_server_t* s = static_cast<sim_server_t*>(data);
  alignas(inotify_event) char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof buffer);
  for (ssize_t at = 0; n > 0 && at < n;) {
    const inotify_event* e = reinterpret_cast<const inotify_event*>(buffer + at);
    // Events follow one another, each a header plus e->len bytes of name. With 16-byte headers and
    // no names, a read of 32 bytes holds events at 0 and 16.
    at += static_cast<ssize_t>(sizeof *e + e->len);
    if (e->mask & IN_OPEN) {
      // The first user must not find output left from before it opened the device.
      if (s->pty_users++ == 0) tcflush(s->pty_keeper, TCIFLUSH);
    }
    // A close without a counted open is ignored, so the count never goes below zero. The
    // simulator's own slave side was opened before the watch and is not in it.
    if ((e->mask & IN_CLOSE) && s->pty_users > 0 && --s->pty_users == 0) {
      if (s->serial->started) sim_log(1, "serial: device closed");
      stop_serial(s->serial);
      ioctl(s->pty_keeper, TIOCNXCL);
      tcflush(s->pty_keeper, TCIFLUSH);
    }
  }
  return G_SOURCE_CONTINUE;
}

bool make_link(sim_server_t* s, std::string* error) {
  const std::string& link = s->conf.link;
  struct stat st {};
  // lstat() looks at the link itself, so a link whose target has vanished is still recognised and
  // replaced.
  if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    *error = link + " exists and is not a symbolic link";
    return false;
  }
  // A new link under a temporary name, then renamed over the old one.
  std::string temporary = link + ".tmp" + std::to_string(getpid());
  // Clears a leftover from an earlier process with the same id, on which symlink() would fail.
  unlink(temporary.c_str());
  if (symlink(s->pty_path.c_str(), temporary.c_str()) != 0 ||
      rename(temporary.c_str(), link.c_str()) != 0) {
    *error = "cannot make the link " + link + ": " + strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  s->link_made = true;
  return true;
}

void remove_link(sim_server_t* s) {
  if (!s->link_made) return;
  char target[4096];
  // readlink() adds no terminating null, so the length makes the string. The link is removed only
  // if it still names our device; another process may have pointed it elsewhere.
  ssize_t n = readlink(s->conf.link.c_str(), target, sizeof target - 1);
  if (n > 0 && std::string(target, static_cast<size_t>(n)) == s->pty_path)
    unlink(s->conf.link.c_str());
  s->link_made = false;
}

bool open_pty(sim_server_t* s, std::string* error) {
  int master = -1, slave = -1;
  char name[256] = "";
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    *error = std::string("cannot create a pseudo-terminal: ") + strerror(errno);
    return false;
  }
  // Raw 115200 8N1, as a serial tuner's port; kept when the user reconfigures.
  termios t{};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  cfsetispeed(&t, B115200);
  cfsetospeed(&t, B115200);
  tcsetattr(slave, TCSANOW, &t);
  // A full pseudo-terminal must not block the main loop; flush() waits for room instead.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  s->pty_keeper = slave;
  s->pty_path = name;
  s->pty_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (s->pty_watch < 0 || inotify_add_watch(s->pty_watch, name, IN_OPEN | IN_CLOSE) < 0) {
    *error = std::string("cannot watch the pseudo-terminal: ") + strerror(errno);
    // No client owns the master yet, so it is closed here. The slave and the inotify descriptor
    // are already in `s` and are closed by sim_server_free().
    close(master);
    return false;
  }
  s->pty_users_io = watch_fd(s, s->pty_watch, G_IO_IN, on_pty_users, s);

  client_t* c = new client_t;
  c->server = s;
  c->id = 0;
  c->fd = master;
  c->serial = true;
  c->access = SIM_ACCESS_FULL;
  s->serial = c;
  s->clients.push_back(c);
  c->io = watch_fd(s, master, G_IO_IN, on_pty_io, s);
  return s->conf.link.empty() || make_link(s, error);
}

}  // namespace

sim_server_t* sim_server_new(const sim_config_t* conf, std::vector<sim_station_t> stations,
                             GMainContext* context, std::string* error) {
  sim_server_t* s = new sim_server_t;
  s->conf = *conf;
  // Written this way round to catch NaN as well; rearm() divides by the speed.
  if (!(s->conf.speed > 0)) s->conf.speed = 1;
  s->context = context ? g_main_context_ref(context) : g_main_context_ref(g_main_context_default());
  // An empty password lets guests in, never full users.
  if (conf->password_set && !conf->password.empty()) {
    s->auth.full = true;
    s->auth.full_password = conf->password;
  }
  if (conf->guest_password_set) {
    s->auth.guest = true;
    s->auth.guest_password = conf->guest_password;
  } else if (conf->password_set && conf->password.empty()) {
    s->auth.guest = true;
  }
  s->start_real = g_get_monotonic_time();
  sim_tuner_init(&s->tuner, &s->conf, std::move(stations), emit, s, 0);

  bool ok = true;
  if (conf->serial) ok = open_pty(s, error);
  if (ok && conf->tcp) {
    if (!s->auth.full && !s->auth.guest) {
      *error = "no password: set TUNER_SIM_PASSWORD or use --password";
      ok = false;
    } else {
      ok = open_listener(s, error);
    }
  }
  if (!ok) {
    // Cleans up whatever was opened before the failure, including the serial link when only the
    // listener failed.
    sim_server_free(s);
    return nullptr;
  }
  rearm(s);
  return s;
}

// Takes null or a half-built server. Clients are closed directly rather than through drop(), so no
// user counts are sent and no reap() is scheduled. The sources go first because their callbacks
// hold plain pointers to the server and clients.
void sim_server_free(sim_server_t* s) {
  if (!s) return;
  drop_source(&s->tick);
  drop_source(&s->listen_io);
  drop_source(&s->pty_users_io);
  drop_source(&s->reaper);
  for (client_t* c : s->clients) {
    drop_source(&c->io);
    drop_source(&c->out_io);
    drop_source(&c->timeout);
    if (c->fd >= 0) {
      if (!c->serial) shutdown(c->fd, SHUT_RDWR);
      close(c->fd);
    }
    delete c;
  }
  s->clients.clear();
  if (s->listen_fd >= 0) close(s->listen_fd);
  if (s->pty_watch >= 0) close(s->pty_watch);
  if (s->pty_keeper >= 0) close(s->pty_keeper);
  remove_link(s);
  g_main_context_unref(s->context);
  delete s;
}

const std::string& sim_server_address(const sim_server_t* s) { return s->address; }
int sim_server_port(const sim_server_t* s) { return s->port; }
const std::string& sim_server_pty(const sim_server_t* s) { return s->pty_path; }

void sim_server_event(sim_server_t* s) {
  // Sends what was due before the event, so that the event takes its proper place in the stream.
  catch_up(s);
  sim_tuner_event(&s->tuner);
  rearm(s);
}
