#include "tuner.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>

#include "tuner-number.h"
#include "tuner-scan.h"

std::atomic<int64_t> tuner_thread_serial_delay_us{1750000};

// Shared by one reader thread and the main loop; freed by whichever lets go
// last (the reader when it ends, each scheduled drain when it is done).
struct tuner_handover_t {
  std::mutex lock;
  std::condition_variable drained;  // the queue has fallen to the low mark
  std::deque<std::pair<GSourceFunc, gpointer>> items;
  bool scheduled = false;          // a drain is attached; under lock
  std::atomic<size_t> waiting{0};  // posted and not run yet
  std::atomic<int> refs{1};
  tuner_run_fn run = nullptr;
};

namespace {

constexpr int SERIAL_WAIT_MS = 200;
constexpr int SOCKET_WAIT_MS = 50;

// The main loop runs values for this long at a time, then lets drawing and
// input have their turn before it goes on.
constexpr gint64 HANDOVER_SLICE_US = 8000;
constexpr size_t HANDOVER_BATCH = 64;
// A reader held back waits until the queue is down to this.
constexpr size_t HANDOVER_LOW = TUNER_HANDOVER_MAX / 2;

void post_idle(void*, GSourceFunc handler, gpointer data) {
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, handler, data, nullptr);
}

void handover_unref(gpointer data) {
  auto* h = static_cast<tuner_handover_t*>(data);
  if (h->refs.fetch_sub(1) == 1) delete h;
}

gboolean handover_drain(gpointer data);

// With h->lock held.
void handover_schedule(tuner_handover_t* h, gint priority) {
  h->scheduled = true;
  h->refs++;
  g_idle_add_full(priority, handover_drain, h, handover_unref);
}

gboolean handover_drain(gpointer data) {
  auto* h = static_cast<tuner_handover_t*>(data);
  const gint64 end = g_get_monotonic_time() + HANDOVER_SLICE_US;
  std::pair<GSourceFunc, gpointer> batch[HANDOVER_BATCH];
  for (;;) {
    size_t n = 0;
    {
      std::lock_guard<std::mutex> lock(h->lock);
      for (; n < HANDOVER_BATCH && !h->items.empty(); n++) {
        batch[n] = h->items.front();
        h->items.pop_front();
      }
      if (n == 0) {
        h->scheduled = false;
        return G_SOURCE_REMOVE;
      }
    }
    // A handler may free the thread object (tuner_disconnect), never h.
    for (size_t i = 0; i < n; i++) {
      if (h->run)
        h->run(batch[i].first, batch[i].second);
      else
        batch[i].first(batch[i].second);
    }
    if (h->waiting.fetch_sub(n) - n <= HANDOVER_LOW) {
      std::lock_guard<std::mutex> lock(h->lock);
      h->drained.notify_all();
    }
    if (g_get_monotonic_time() >= end) break;
  }
  // Out of time with values left: go on at a priority below drawing's.
  std::lock_guard<std::mutex> lock(h->lock);
  if (h->items.empty())
    h->scheduled = false;
  else
    handover_schedule(h, G_PRIORITY_DEFAULT_IDLE);
  return G_SOURCE_REMOVE;
}

void handover_post(void* ctx, GSourceFunc handler, gpointer data) {
  auto* h = static_cast<tuner_handover_t*>(ctx);
  h->waiting++;
  std::lock_guard<std::mutex> lock(h->lock);
  h->items.emplace_back(handler, data);
  if (!h->scheduled) handover_schedule(h, G_PRIORITY_HIGH_IDLE);
}

// Holds the reader back while too many values wait, until the main loop has
// caught up or a cancel comes.
void handover_wait(tuner_thread_t* thread) {
  tuner_handover_t* h = thread->handover;
  if (!h || h->waiting.load() <= TUNER_HANDOVER_MAX) return;
  std::unique_lock<std::mutex> lock(h->lock);
  while (h->waiting.load() > HANDOVER_LOW && !thread->canceled.load())
    h->drained.wait_for(lock, std::chrono::milliseconds(20));
}

// ---- Line parsing ----

// Leading white space and a sign, then digits up to the first non-digit; no
// digits give 0. Out-of-range values stop at the ends of int.
int parse_decimal(const char* s) { return tuner_parse_decimal(s, nullptr); }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void post_int(const tuner_sink_t* sink, GSourceFunc handler, int value) {
  sink->post(sink->ctx, handler, GINT_TO_POINTER(value));
}

void parse_signal(const char* payload, const tuner_sink_t* sink) {
  if (payload[0] == '\0' || payload[1] == '\0') return;
  int flags = 0;
  if (payload[0] == 'S')
    flags = 3;
  else if (payload[0] == 's')
    flags = 1;
  else if (payload[0] == 'M')
    flags = 2;

  // A level that is no finite float would poison the sum and the maximum.
  double level = g_ascii_strtod(payload + 1, nullptr);
  if (!std::isfinite(level) || std::fabs(level) > FLT_MAX) return;

  auto* signal = g_new(tuner_signal_t, 1);
  signal->value = (float)level;
  signal->flags = flags;
  sink->post(sink->ctx, tuner_handlers.signal, signal);

  const char* comma = strchr(payload + 1, ',');
  if (!comma) return;
  post_int(sink, tuner_handlers.cci, parse_decimal(comma + 1));
  comma = strchr(comma + 1, ',');
  if (comma) post_int(sink, tuner_handlers.aci, parse_decimal(comma + 1));
}

// Four hexadecimal digits of PI, then one '?' per error, at most 3.
void parse_pi(const char* payload, const tuner_sink_t* sink) {
  if (strnlen(payload, 4) < 4) return;
  // Only the four PI positions are read, so a longer number cannot spill
  // into the error bits.
  int pi = 0, digits = 0;
  for (; digits < 4; digits++) {
    int d = hex_digit(payload[digits]);
    if (d < 0) break;
    pi = pi << 4 | d;
  }
  if (digits == 0) return;
  int errors = 0;
  for (const char* p = payload + 4; *p; p++)
    if (*p == '?' && errors < 3) errors++;
  post_int(sink, tuner_handlers.pi, pi | errors << 16);
}

void parse_rds(const char* payload, const tuner_sink_t* sink) {
  size_t length = strnlen(payload, 19);
  if (length == 18)
    sink->post(sink->ctx, tuner_handlers.rds_new, g_strndup(payload, 18));
  else if (length == 14)
    sink->post(sink->ctx, tuner_handlers.rds_legacy, g_strndup(payload, 14));
}

void parse_online(const char* payload, const tuner_sink_t* sink) {
  post_int(sink, tuner_handlers.online, parse_decimal(payload));
  const char* comma = strchr(payload, ',');
  if (comma) post_int(sink, tuner_handlers.online_guests, parse_decimal(comma + 1));
}

// ---- Link ----

// Gives up the cpu until the serial start delay has passed or a cancel came.
void serial_start_delay(tuner_thread_t* thread) {
  const int64_t end = g_get_monotonic_time() + thread->serial_delay_us;
  for (;;) {
    if (thread->canceled.load()) return;
    int64_t left = end - g_get_monotonic_time();
    if (left <= 0) return;
    g_usleep((gulong)(left < 20000 ? left : 20000));
  }
}

// Waits for room to write; false on an error or after ms without room.
bool wait_writable(int fd, int ms) {
  pollfd p = {fd, POLLOUT, 0};
  const gint64 end = g_get_monotonic_time() + (gint64)ms * 1000;
  for (;;) {
    const int left = (int)std::max<gint64>(0, (end - g_get_monotonic_time() + 999) / 1000);
    int r = poll(&p, 1, left);
    if (r > 0) return !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
    if (r == 0 || errno != EINTR) return false;
  }
}

// Both writers wait for a full link at most TUNER_WRITE_STALL_MS between
// two bytes taken: a tuner that stops reading must not hold the main loop.
// *stalled tells a wait that ran out from an error.
bool send_all(int fd, const char* data, size_t length, bool* stalled = nullptr) {
  while (length > 0) {
    ssize_t n = send(fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (wait_writable(fd, TUNER_WRITE_STALL_MS)) continue;
        if (stalled) *stalled = true;
      }
      shutdown(fd, SHUT_RDWR);
      return false;
    }
    data += n;
    length -= (size_t)n;
  }
  return true;
}

// The terminal is opened without blocking: a full one waits as above.
bool write_all(int fd, const char* data, size_t length, bool* stalled) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (wait_writable(fd, TUNER_WRITE_STALL_MS)) continue;
        *stalled = true;
      }
      return false;
    }
    data += n;
    length -= (size_t)n;
  }
  return true;
}

// Reads until the link fails, the peer closes, a cancel comes, or a line
// ends the connection. Bytes are taken in chunks but handled one by one, so
// a cancel is seen after every byte as well as after every wait.
void read_loop(tuner_thread_t* thread) {
  const int fd = (int)thread->handle;
  const bool serial = thread->type == TUNER_THREAD_SERIAL;
  // A terminal in raw mode reads 0 bytes when nothing is there; anything
  // else reading 0 has reached its end.
  const bool terminal = serial && isatty(fd);
  tuner_lines_t lines;
  char chunk[4096];

  while (!thread->canceled.load()) {
    handover_wait(thread);
    if (thread->canceled.load()) return;
    pollfd p = {fd, POLLIN, 0};
    int r = poll(&p, 1, serial ? SERIAL_WAIT_MS : SOCKET_WAIT_MS);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (r == 0) continue;
    if (!(p.revents & POLLIN)) return;  // hang-up or error without data

    ssize_t n = serial ? read(fd, chunk, sizeof chunk) : recv(fd, chunk, sizeof chunk, 0);
    const bool hung_up = p.revents & (POLLHUP | POLLERR);
    if (n < 0) {
      if ((errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) && !hung_up) continue;
      return;
    }
    if (n == 0) {
      if (terminal && !hung_up) continue;
      return;
    }

    if (!tuner_lines_feed(&lines, chunk, (size_t)n, &thread->sink, &thread->canceled)) return;
  }
}

// Closes the link under the write lock, so that no command can reach the
// descriptor once it is closed (its number may be reused at once).
void close_link(tuner_thread_t* thread) {
  std::lock_guard<std::mutex> lock(thread->write_lock);
  thread->closed = true;
  const int fd = (int)thread->handle;
  if (thread->type == TUNER_THREAD_SOCKET) {
    shutdown(fd, SHUT_RDWR);
    close(fd);
    return;
  }
  // Pulse DTR and RTS low; devices without modem lines (ptys) refuse.
  int dtr = TIOCM_DTR, rts = TIOCM_RTS;
  bool dtr_ok = ioctl(fd, TIOCMBIC, &dtr) == 0;
  bool rts_ok = ioctl(fd, TIOCMBIC, &rts) == 0;
  if (dtr_ok || rts_ok) {
    g_usleep(10000);
    if (dtr_ok) ioctl(fd, TIOCMBIS, &dtr);
    if (rts_ok) ioctl(fd, TIOCMBIS, &rts);
  }
  close(fd);
}

gpointer thread_main(gpointer data) {
  auto* thread = static_cast<tuner_thread_t*>(data);
  const void* self = thread;
  printf("thread start: %p\n", self);
  fflush(stdout);

  if (thread->type == TUNER_THREAD_SERIAL) serial_start_delay(thread);
  if (!thread->canceled.load()) {
    tuner_write(thread, "x");
    read_loop(thread);
  }
  close_link(thread);

  // From here on the main loop may free the object at any moment.
  const tuner_sink_t sink = thread->sink;
  tuner_handover_t* handover = thread->handover;
  sink.post(sink.ctx, tuner_handlers.disconnect, thread);
  if (handover) handover_unref(handover);
  printf("thread stop: %p\n", self);
  fflush(stdout);
  return nullptr;
}

}  // namespace

const tuner_sink_t tuner_sink_idle = {post_idle, nullptr};

bool tuner_parse_line(const char* line, const tuner_sink_t* sink) {
  const char* payload = line + 1;
  switch (line[0]) {
    case 'T':
      post_int(sink, tuner_handlers.freq, parse_decimal(payload));
      break;
    case 'S':
      parse_signal(payload, sink);
      break;
    case 'P':
      parse_pi(payload, sink);
      break;
    case 'R':
      parse_rds(payload, sink);
      break;
    case 'U':
      if (tuner_scan_t* scan = tuner_scan_parse(payload))
        sink->post(sink->ctx, tuner_handlers.scan, scan);
      break;
    case 'O':
      if (payload[0] == 'K') post_int(sink, tuner_handlers.ready, 0);
      break;
    case 'a':
      switch (parse_decimal(payload)) {
        case 0:
          post_int(sink, tuner_handlers.unauthorized, 0);
          return true;
        case 1:
          post_int(sink, tuner_handlers.ready, 1);
          break;
        default:
          break;
      }
      break;
    case 'o':
      parse_online(payload, sink);
      break;
    case 'X':
      return true;
    case '!':
      post_int(sink, tuner_handlers.event, 0);
      break;
    case 'A':
      post_int(sink, tuner_handlers.agc, parse_decimal(payload));
      break;
    case 'C':
      post_int(sink, tuner_handlers.rotator, parse_decimal(payload));
      break;
    case 'D':
      post_int(sink, tuner_handlers.deemphasis, parse_decimal(payload));
      break;
    case 'F':
      post_int(sink, tuner_handlers.filter, parse_decimal(payload));
      break;
    case 'G':
      post_int(sink, tuner_handlers.gain, parse_decimal(payload));
      break;
    case 'I':
      post_int(sink, tuner_handlers.sampling_interval, parse_decimal(payload));
      break;
    case 'M':
      post_int(sink, tuner_handlers.mode, parse_decimal(payload));
      break;
    case 'N':
      post_int(sink, tuner_handlers.pilot, parse_decimal(payload));
      break;
    case 'Q':
      post_int(sink, tuner_handlers.squelch, parse_decimal(payload));
      break;
    case 'V':
      post_int(sink, tuner_handlers.daa, parse_decimal(payload));
      break;
    case 'Y':
      post_int(sink, tuner_handlers.volume, parse_decimal(payload));
      break;
    case 'Z':
      post_int(sink, tuner_handlers.antenna, parse_decimal(payload));
      break;
    default:
      break;
  }
  return false;
}

bool tuner_lines_feed(tuner_lines_t* lines, const char* data, size_t size, const tuner_sink_t* sink,
                      const std::atomic<int>* canceled) {
  for (size_t i = 0; i < size; i++) {
    const char c = data[i];
    if (c != '\n') {
      lines->line[lines->pos] = c;
      if (lines->pos < TUNER_LINE_MAX) lines->pos++;
    } else {
      lines->line[lines->pos] = '\0';
      lines->pos = 0;
      if (tuner_parse_line(lines->line, sink)) return false;
    }
    if (canceled && canceled->load()) return false;
  }
  return true;
}

namespace {

tuner_thread_t* thread_start(int type, int64_t handle, const tuner_sink_t* sink, tuner_run_fn run) {
  g_assert(type == TUNER_THREAD_SERIAL || type == TUNER_THREAD_SOCKET);
  auto* thread = new tuner_thread_t();
  thread->handle = handle;
  thread->type = type;
  thread->canceled.store(0);
  if (sink) {
    thread->sink = *sink;
    thread->handover = nullptr;
  } else {
    thread->handover = new tuner_handover_t();
    thread->handover->run = run;
    thread->sink = {handover_post, thread->handover};
  }
  thread->serial_delay_us = tuner_thread_serial_delay_us.load();
  thread->closed = false;
  thread->stalled = false;
  g_thread_unref(g_thread_new("tuner", thread_main, thread));
  return thread;
}

}  // namespace

tuner_thread_t* tuner_thread_new(int type, int64_t handle, tuner_run_fn run) {
  return thread_start(type, handle, nullptr, run);
}

tuner_thread_t* tuner_thread_new_with_sink(int type, int64_t handle, const tuner_sink_t* sink) {
  return thread_start(type, handle, sink, nullptr);
}

size_t tuner_thread_waiting(const tuner_thread_t* thread) {
  return thread && thread->handover ? thread->handover->waiting.load() : 0;
}

void tuner_thread_cancel(tuner_thread_t* thread) {
  if (thread) thread->canceled.store(1);
}

void tuner_thread_free(tuner_thread_t* thread) { delete thread; }

void tuner_write(tuner_thread_t* thread, const char* command) {
  if (!thread) return;
  const size_t length = strlen(command);
  char small[256];
  char* buffer = length < sizeof small ? small : static_cast<char*>(g_malloc(length + 1));
  memcpy(buffer, command, length);
  buffer[length] = '\n';

  bool ok = false, stalled = false;
  {
    std::lock_guard<std::mutex> lock(thread->write_lock);
    if (!thread->closed && !thread->stalled) {
      const int fd = (int)thread->handle;
      ok = thread->type == TUNER_THREAD_SOCKET ? send_all(fd, buffer, length + 1, &stalled)
                                               : write_all(fd, buffer, length + 1, &stalled);
      // The tuner has stopped taking commands: the link ends as a lost one
      // does (a socket is shut down already), and later commands are refused
      // at once.
      if (stalled) {
        thread->stalled = true;
        thread->canceled.store(1);
      }
    }
  }
  printf("write%s: %s\n", ok ? "" : " ERROR", command);
  if (stalled)
    printf("write: the tuner took nothing for %d s, the link is closed\n",
           TUNER_WRITE_STALL_MS / 1000);
  fflush(stdout);
  if (buffer != small) g_free(buffer);
}

int tuner_write_socket(int socket, const char* data, size_t length) {
  return send_all(socket, data, length) ? 1 : 0;
}
