#include "tuner-conn.h"

#include <fcntl.h>
#include <grp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tuner.h"

std::atomic<int> conn_greeting_timeout_ms{5000};

namespace {

constexpr int KEEPALIVE_IDLE_S = 30;
constexpr int KEEPALIVE_INTERVAL_S = 2;

}  // namespace

// ---- Serial ----

namespace {

gchar* serial_path(const char* port) {
  return port[0] == '/' ? g_strdup(port) : g_strconcat("/dev/", port, nullptr);
}

// Closes the port and returns code, keeping the failed call's error number.
int serial_failed(int fd, int code, int* error) {
  int saved = errno;
  if (error) *error = saved;
  close(fd);
  return code;
}

}  // namespace

int tuner_open_serial(const char* port, int64_t* handle, int* error) {
  if (error) *error = 0;
  if (!port || !*port) return TUNER_OPEN_SERIAL_OPEN;
  gchar* path = serial_path(port);
  // Non-blocking so that a port waiting for carrier does not hang the open;
  // the reader thread bounds every read with poll.
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  int open_error = errno;
  g_free(path);
  if (fd < 0) {
    if (error) *error = open_error;
    return TUNER_OPEN_SERIAL_OPEN;
  }

  struct termios tio;
  if (tcgetattr(fd, &tio) != 0) return serial_failed(fd, TUNER_OPEN_SERIAL_READ, error);
  // No other program may open the port while we hold it.
  ioctl(fd, TIOCEXCL);

  // Raw bytes (no line editing, echo or newline translation), 8N1, no flow
  // control; modem lines are not needed to receive.
  cfmakeraw(&tio);
  tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  struct termios set;
  if (cfsetispeed(&tio, B115200) != 0 || cfsetospeed(&tio, B115200) != 0 ||
      tcsetattr(fd, TCSANOW, &tio) != 0 || tcgetattr(fd, &set) != 0 ||
      cfgetospeed(&set) != B115200 || (set.c_cflag & CSIZE) != CS8) {
    // tcsetattr succeeds when any part was applied: check what the port took.
    if (errno == 0) errno = EINVAL;
    return serial_failed(fd, TUNER_OPEN_SERIAL_WRITE, error);
  }
  *handle = fd;
  return TUNER_OPEN_SERIAL_OK;
}

gchar* tuner_open_serial_reason(const char* port, int error) {
  if (!port || !*port) return g_strdup("No serial port was chosen.");
  gchar* path = serial_path(port);
  GString* text = g_string_new(path);
  if (error) g_string_append_printf(text, ": %s", g_strerror(error));
  if (error == EACCES || error == EPERM) {
    // Serial devices belong to a group whose members may use them.
    struct stat st;
    const struct group* group = stat(path, &st) == 0 ? getgrgid(st.st_gid) : nullptr;
    if (group && (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP))
      g_string_append_printf(text,
                             "\nAdd your user to the group \"%s\" that may use it "
                             "(sudo usermod -aG %s $USER), then log in again.",
                             group->gr_name, group->gr_name);
    else
      g_string_append(text, "\nOnly its owner may open it.");
  } else if (error == EBUSY) {
    g_string_append(text, "\nAnother program is using the port.");
  }
  g_free(path);
  return g_string_free(text, FALSE);
}

const char* tuner_open_serial_message(int code) {
  switch (code) {
    case TUNER_OPEN_SERIAL_OPEN:
      return "Unable to open the serial port.";
    case TUNER_OPEN_SERIAL_READ:
      return "Unable to read serial port parameters.";
    case TUNER_OPEN_SERIAL_WRITE:
      return "Unable to set serial port parameters.";
    default:
      return nullptr;
  }
}

// ---- Network ----

conn_t* conn_new(const char* host, const char* port, const char* password) {
  conn_t* conn = new conn_t{};
  conn->host_text = g_strdup(host ? host : "");
  conn->port_text = g_strdup(port ? port : "");
  conn->password_text = g_strdup(password ? password : "");
  conn->canceled = 0;
  conn->sock = -1;
  conn->state = 0;
  conn->error = 0;
  return conn;
}

void conn_free(conn_t* conn) {
  if (!conn) return;
  g_free(conn->host_text);
  g_free(conn->port_text);
  g_free(conn->password_text);
  delete conn;
}

void conn_cancel(conn_t* conn) {
  if (conn) conn->canceled = 1;
}

bool conn_release_if_abandoned(conn_t* conn) {
  if (!conn->canceled.load()) return false;
  if (conn->state.load() == CONN_CONNECTED && conn->sock.load() >= 0) close(conn->sock.load());
  conn_free(conn);
  return true;
}

const char* conn_message(int state) {
  switch (state) {
    case CONN_ERR_RESOLVE:
      return "Unable to resolve the hostname.";
    case CONN_ERR_CONNECT:
      return "Unable to connect to a server.";
    case CONN_ERR_AUTH:
      return "Authentication error.";
    case CONN_ERR_WRITE:
      return "Socket write error.";
    default:
      return nullptr;
  }
}

gchar* conn_reason(const conn_t* conn) {
  if (conn->state.load() != CONN_ERR_CONNECT) return nullptr;
  int error = conn->error.load();
  return error ? g_strdup_printf("%s:%s: %s", conn->host_text, conn->port_text, g_strerror(error))
               : g_strdup_printf("%s:%s", conn->host_text, conn->port_text);
}

const char* conn_progress_message(int state) {
  switch (state) {
    case CONN_RESOLVING:
      return "Resolving hostname...";
    case CONN_CONNECTING:
      return "Connecting...";
    case CONN_AUTHENTICATING:
      return "Authenticating...";
    default:
      return nullptr;
  }
}

void conn_login_reply(const unsigned char salt[CONN_SALT_LENGTH], const char* password,
                      char reply[CONN_REPLY_LENGTH]) {
  GChecksum* sha1 = g_checksum_new(G_CHECKSUM_SHA1);
  g_checksum_update(sha1, salt, CONN_SALT_LENGTH);
  if (password && *password)
    g_checksum_update(sha1, reinterpret_cast<const guchar*>(password), strlen(password));
  memcpy(reply, g_checksum_get_string(sha1), CONN_REPLY_LENGTH - 1);
  reply[CONN_REPLY_LENGTH - 1] = '\n';
  g_checksum_free(sha1);
}

namespace {

// The worker's news goes to the main loop above drawing's priority: the
// dialog's spinner keeps the frame clock busy, and on a slow display frames
// due one after another would hold default idles back past the login.
constexpr gint NEWS_PRIORITY = G_PRIORITY_HIGH_IDLE;

void set_state(conn_t* conn, int state) {
  conn->state = state;
  if (conn->progress_callback)
    g_idle_add_full(NEWS_PRIORITY, conn->progress_callback, conn, nullptr);
}

// The last thing the worker does: the request belongs to the main loop now.
gpointer finish(conn_t* conn, int state) {
  conn->state = state;
  if (conn->result_callback) {
    g_idle_add_full(NEWS_PRIORITY, conn->result_callback, conn, nullptr);
  } else {
    // Nobody takes the result: drop it as an abandoned request.
    conn->canceled = 1;
    conn_release_if_abandoned(conn);
  }
  return nullptr;
}

bool connect_socket(int fd, const struct sockaddr* address, socklen_t length) {
  if (connect(fd, address, length) == 0) return true;
  if (errno != EINTR) return false;
  // Interrupted: the connection goes on by itself; wait for its outcome.
  pollfd p = {fd, POLLOUT, 0};
  int r;
  do r = poll(&p, 1, -1);
  while (r < 0 && errno == EINTR);
  int error = 0;
  socklen_t size = sizeof(error);
  if (r > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) return true;
  if (error) errno = error;  // the connection's own reason
  return false;
}

// Collects the greeting, which TCP may deliver in pieces, within the time
// limit. Never asks for more than the greeting: what follows it belongs to the
// reader thread.
bool receive_greeting(conn_t* conn, int fd, unsigned char greeting[CONN_GREETING_LENGTH]) {
  size_t got = 0;
  const gint64 end = g_get_monotonic_time() + (gint64)conn_greeting_timeout_ms.load() * 1000;
  while (got < CONN_GREETING_LENGTH) {
    gint64 left_us = end - g_get_monotonic_time();
    if (left_us <= 0) return false;
    pollfd p = {fd, POLLIN, 0};
    int r = poll(&p, 1, (int)((left_us + 999) / 1000));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || conn->canceled.load()) return false;
    ssize_t n = recv(fd, greeting + got, CONN_GREETING_LENGTH - got, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    got += (size_t)n;
  }
  return true;
}

void set_keepalive(int fd) {
  int on = 1, idle = KEEPALIVE_IDLE_S, interval = KEEPALIVE_INTERVAL_S;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle));
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof(interval));
}

}  // namespace

gpointer tuner_open_socket(gpointer data) {
  conn_t* conn = static_cast<conn_t*>(data);

  set_state(conn, CONN_RESOLVING);
  struct addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* result = nullptr;
  if (getaddrinfo(conn->host_text, conn->port_text, &hints, &result) != 0 || !result) {
    if (result) freeaddrinfo(result);
    return finish(conn, CONN_ERR_RESOLVE);
  }
  if (conn->canceled.load()) {
    freeaddrinfo(result);
    return finish(conn, CONN_RESOLVING);
  }

  set_state(conn, CONN_CONNECTING);
  // Only the first address is tried.
  int fd = socket(result->ai_family, result->ai_socktype | SOCK_CLOEXEC, result->ai_protocol);
  bool connected = fd >= 0 && connect_socket(fd, result->ai_addr, result->ai_addrlen);
  if (!connected) conn->error = errno;
  if (!connected || conn->canceled.load()) {
    if (fd >= 0) close(fd);
    freeaddrinfo(result);
    return finish(conn, CONN_ERR_CONNECT);
  }
  freeaddrinfo(result);

  set_state(conn, CONN_AUTHENTICATING);
  unsigned char greeting[CONN_GREETING_LENGTH];
  if (!receive_greeting(conn, fd, greeting) || conn->canceled.load()) {
    close(fd);
    return finish(conn, CONN_ERR_AUTH);
  }

  // The seventeenth byte of the greeting is not used.
  char reply[CONN_REPLY_LENGTH];
  conn_login_reply(greeting, conn->password_text, reply);
  if (!tuner_write_socket(fd, reply, sizeof(reply)) || conn->canceled.load()) {
    close(fd);
    return finish(conn, CONN_ERR_WRITE);
  }

  set_keepalive(fd);
  conn->sock = fd;
  return finish(conn, CONN_CONNECTED);
}

void conn_start(conn_t* conn) {
  g_thread_unref(g_thread_new("open_socket", tuner_open_socket, conn));
}
