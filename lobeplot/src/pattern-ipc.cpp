#include "pattern-ipc.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pattern-color.h"
#include "pattern-data.h"
#include "pattern-signal.h"
#include "pattern-ui.h"

static const char* const response_ready = "READY";
static const char* const response_ok = "OK";
static const char* const response_error = "ERROR";
static const char* const response_bye = "BYE";

static const char* const command_start = "START";
static const char* const command_stop = "STOP";
static const char* const command_name = "NAME";
static const char* const command_freq = "FREQ";
static const char* const command_color = "COLOR";
static const char* const command_avg = "AVG";
static const char* const command_fill = "FILL";
static const char* const command_rev = "REV";
static const char* const command_push = "PUSH";

static const char* const measurement_name = "Measurement";

// Lines longer than this are no command: answered ERROR and skipped to their end.
static const size_t max_line = 64 * 1024;
// Replies wait for a controller that reads slowly up to this much; beyond it, or once it
// has read nothing for stall_time with replies waiting, new ones are dropped, and the next
// one kept is preceded by a line "DROPPED <count>".
static const size_t max_backlog = 8 * 1024 * 1024;
static const gint64 stall_time = 2 * G_USEC_PER_SEC;
static const char* const response_dropped = "DROPPED";
// Lines taken in one main-loop iteration, and the time they may take (microseconds), so
// that the window still repaints and signals are served under a flood of commands.
static const int slice_lines = 16384;
static const gint64 slice_time = 8000;
static const gint64 slice_time_max = 1000000;
// Below redraws and input events: they go first whenever the stream has more.
static const int stream_priority = G_PRIORITY_DEFAULT_IDLE;

// Window updates a slice of lines asks for, made once at its end.
enum {
  UPDATE_START = 1 << 0,
  UPDATE_STOP = 1 << 1,
  UPDATE_NAME = 1 << 2,
  UPDATE_FREQ = 1 << 3,
  UPDATE_COLOR = 1 << 4,
  UPDATE_AVG = 1 << 5,
  UPDATE_FILL = 1 << 6,
  UPDATE_REV = 1 << 7,
  UPDATE_DATA = 1 << 8,
};

static struct {
  GIOChannel* channel;
  guint watch;
  guint resume;  // idle source: complete lines left over from a slice
  pattern_t* pattern;
  int fd;
  std::string in;  // bytes read and not yet taken, from in_pos on
  size_t in_pos;
  bool skipping;  // inside a line that was too long
  bool eof;
  unsigned updates;
  // Replies.
  FILE* out;
  int out_fd;           // -1: written to `out` as a stream
  bool own_fd;          // out_fd was opened here (non-blocking) and is closed here
  bool gated;           // writes only when poll says there is room, at most PIPE_BUF at a time
  bool broken;          // the reader has gone
  bool dropped;         // the one diagnostic about dropped replies was written
  std::string backlog;  // replies not yet written, from backlog_pos on
  size_t backlog_pos;
  guint out_watch;
  gint64 progress;              // when the controller last took replies, or they began to wait
  unsigned long long dropping;  // replies dropped since the last one kept
} ipc = {nullptr, 0,     0,     nullptr, -1,    {}, 0, false, false, 0, nullptr,
         -1,      false, false, false,   false, {}, 0, 0,     0,     0};

// Bytes of replies waiting.
static size_t waiting() { return ipc.backlog.size() - ipc.backlog_pos; }

static bool running = false;

static void flush_replies();

static gboolean on_writable(gint fd, GIOCondition condition, gpointer data) {
  ipc.out_watch = 0;
  flush_replies();
  return G_SOURCE_REMOVE;
}

// Writes what the descriptor takes without waiting; the rest waits for it to drain.
static void flush_replies() {
  size_t done = ipc.backlog_pos;
  while (done < ipc.backlog.size() && !ipc.broken) {
    size_t n = ipc.backlog.size() - done;
    if (ipc.gated) {
      pollfd pfd = {ipc.out_fd, POLLOUT, 0};
      if (poll(&pfd, 1, 0) != 1 || !(pfd.revents & POLLOUT)) break;
      if (n > PIPE_BUF) n = PIPE_BUF;
    }
    ssize_t w = write(ipc.out_fd, ipc.backlog.data() + done, n);
    if (w > 0) {
      done += static_cast<size_t>(w);
      ipc.progress = g_get_monotonic_time();
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      ipc.broken = true;  // nobody reads any more: replies go nowhere
    }
  }
  if (ipc.broken) done = ipc.backlog.size();
  ipc.backlog_pos = done;
  // What was written leaves the buffer once it is half of it, so a slow reader of a large
  // backlog costs no more than a fast one.
  if (ipc.backlog_pos == ipc.backlog.size()) {
    ipc.backlog.clear();
    ipc.backlog_pos = 0;
  } else if (ipc.backlog_pos > ipc.backlog.size() / 2) {
    ipc.backlog.erase(0, ipc.backlog_pos);
    ipc.backlog_pos = 0;
  }
  if (waiting() > 0 && !ipc.out_watch)
    ipc.out_watch = g_unix_fd_add(ipc.out_fd, static_cast<GIOCondition>(G_IO_OUT | G_IO_ERR),
                                  on_writable, nullptr);
}

static void reply(const char* word) {
  if (ipc.out_fd < 0) {
    FILE* out = ipc.out ? ipc.out : stdout;
    fputs(word, out);
    fputc('\n', out);
    fflush(out);
    return;
  }
  if (ipc.broken) return;
  size_t length = strlen(word) + 1;
  bool stalled = waiting() > 0 && g_get_monotonic_time() - ipc.progress > stall_time;
  if (stalled || waiting() + length + 32 > max_backlog) {
    if (!ipc.dropped) {
      fputs("lobeplot: the controller does not read the replies; dropping them\n", stderr);
      ipc.dropped = true;
    }
    ipc.dropping++;
    return;
  }
  if (waiting() == 0) ipc.progress = g_get_monotonic_time();
  if (ipc.dropping) {
    char line[48];
    snprintf(line, sizeof line, "%s %llu\n", response_dropped, ipc.dropping);
    ipc.backlog.append(line);
    ipc.dropping = 0;
  }
  ipc.backlog.append(word);
  ipc.backlog.push_back('\n');
  if (!ipc.out_watch) flush_replies();
}

// Replies go to the stream's descriptor without ever blocking the main loop. A pipe or a
// terminal is opened again as a description of its own, made non-blocking, so the
// descriptor shared with other processes keeps its flags; anything else is written only
// when poll says it has room.
static void open_replies(FILE* out) {
  ipc.out = out;
  ipc.out_fd = -1;
  ipc.own_fd = ipc.gated = ipc.broken = ipc.dropped = false;
  ipc.backlog.clear();
  ipc.backlog_pos = 0;
  ipc.dropping = 0;
  int fd = out ? fileno(out) : -1;
  if (fd < 0) return;
  fflush(out);
  struct stat st;
  if (fstat(fd, &st) != 0) return;
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int own = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (own >= 0) {
      ipc.out_fd = own;
      ipc.own_fd = true;
      return;
    }
  }
  ipc.out_fd = fd;
  ipc.gated = !S_ISREG(st.st_mode);
}

// What is left gets a short while to drain at exit, no more.
static void close_replies_drain() {
  gint64 deadline = g_get_monotonic_time() + G_USEC_PER_SEC;
  while (ipc.out_fd >= 0 && !ipc.backlog.empty() && !ipc.broken &&
         g_get_monotonic_time() < deadline) {
    pollfd pfd = {ipc.out_fd, POLLOUT, 0};
    poll(&pfd, 1, 50);
    flush_replies();
  }
}

static void close_replies() {
  close_replies_drain();
  if (ipc.out_watch) g_source_remove(ipc.out_watch);
  ipc.out_watch = 0;
  if (ipc.own_fd) close(ipc.out_fd);
  ipc.out_fd = -1;
  ipc.own_fd = false;
  ipc.backlog.clear();
  ipc.out = nullptr;
}

bool pattern_ipc_running() { return running; }

// A decimal integer at the start of the text, as "%d" reads it but saturating instead of
// overflowing; false when the text does not start with a number.
static bool parse_int(const char* text, int* value) {
  char* end = nullptr;
  errno = 0;
  long v = strtol(text, &end, 10);
  if (end == text) return false;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  *value = static_cast<int>(v);
  return true;
}

static int read_int_or_zero(const char* text) {
  int v = 0;
  return parse_int(text, &v) ? v : 0;
}

static void stop_measurement(pattern_data_t* current) {
  if (current) pattern_signal_set_finished(pattern_data_get_signal(current));
  ipc.updates |= UPDATE_STOP;
  running = false;
}

// The new pattern becomes current at once; the window selects it at the end of the slice.
static void start_measurement(pattern_t* p) {
  pattern_signal_t* signal = pattern_signal_new();
  pattern_data_t* data = pattern_data_new(signal);
  GdkRGBA color;
  pattern_color_next(&color);
  pattern_data_set_color(data, &color);
  pattern_data_set_name(data, measurement_name);
  if (pattern_ui_t* ui = pattern_get_ui(p)) pattern_ui_list_detach(ui);
  pattern_add(p, data);
  pattern_set_current(p, data);
  ipc.updates |= UPDATE_START;
  running = true;
}

// Plot redraws asked for by the stream come at most every redraw_gap, and never take
// more than about a fifth of the time: a plot of many patterns costs more to draw than
// any number of lines.
static const gint64 redraw_gap = 40000;
static struct {
  pattern_ui_t* hooked;  // the controller whose window is timed
  gint64 began, cost;    // start of the running frame, duration of the last plot redraw
  gint64 last;           // when the stream last asked for a redraw
  bool asked;            // the next frame draws the plot the stream asked for
  guint timer;
} redraw;

// The frame clock's paint phase of the window: layout and drawing of every widget.
static void on_paint_begin(GdkFrameClock*, gpointer) { redraw.began = g_get_monotonic_time(); }
// Only a frame that draws the plot tells its cost: the frames between, which draw only the
// pattern list, would make a plot that grows with the pattern look cheap, and the plot be
// drawn far more often than a fifth of the time.
static void on_paint_end(GdkFrameClock*, gpointer) {
  if (!redraw.asked) return;
  redraw.asked = false;
  redraw.cost = g_get_monotonic_time() - redraw.began;
}

static void redraw_now(pattern_ui_t* ui) {
  redraw.last = g_get_monotonic_time();
  redraw.asked = true;
  pattern_ui_sync_data(ui);
}

static gboolean on_redraw_timer(gpointer) {
  redraw.timer = 0;
  if (ipc.pattern && pattern_get_ui(ipc.pattern)) redraw_now(pattern_get_ui(ipc.pattern));
  return G_SOURCE_REMOVE;
}

static void request_redraw(pattern_ui_t* ui) {
  if (redraw.hooked != ui) {
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(ui->window->window)) {
      g_signal_connect(clock, "before-paint", G_CALLBACK(on_paint_begin), nullptr);
      g_signal_connect(clock, "after-paint", G_CALLBACK(on_paint_end), nullptr);
      redraw.hooked = ui;
      redraw.cost = 0;
    }
  }
  gint64 gap = redraw.cost * 4 > redraw_gap ? redraw.cost * 4 : redraw_gap;
  gint64 since = g_get_monotonic_time() - redraw.last;
  if (since >= gap) {
    redraw_now(ui);
  } else if (!redraw.timer) {
    redraw.timer =
        g_timeout_add(static_cast<guint>((gap - since) / 1000 + 1), on_redraw_timer, nullptr);
  }
}

// Brings the window up to date with a slice of commands: the rows that came in, entering
// and leaving interactive mode (which selects the newest measurement and writes all its
// values), the single values and the plot; each once, however many lines asked for it.
static void apply_updates(bool drained) {
  unsigned u = ipc.updates;
  ipc.updates = 0;
  pattern_ui_t* ui = ipc.pattern ? pattern_get_ui(ipc.pattern) : nullptr;
  if (!ui) return;
  // The whole list comes back once the stream has gone quiet outside a measurement.
  bool whole = !running && drained;
  if ((u & (UPDATE_START | UPDATE_STOP)) || (whole && !pattern_ui_list_whole(ui)))
    pattern_ui_list_attach(ui, !whole);
  if (!u) return;
  if (u & UPDATE_START) pattern_ui_set_interactive(ui, true);
  if ((u & (UPDATE_START | UPDATE_STOP)) && !running) pattern_ui_set_interactive(ui, false);
  if (!(u & (UPDATE_START | UPDATE_STOP))) {
    if (u & UPDATE_NAME) pattern_ui_sync_name(ui, false);
    if (u & UPDATE_FREQ) pattern_ui_sync_freq(ui, false);
    if (u & UPDATE_COLOR) pattern_ui_sync_color(ui, false);
    if (u & UPDATE_AVG) pattern_ui_sync_avg(ui, false);
    if (u & UPDATE_FILL) pattern_ui_sync_fill(ui, false);
    if (u & UPDATE_REV) pattern_ui_sync_rev(ui, false);
  }
  gtk_widget_queue_draw(ui->window->list);
  request_redraw(ui);
}

// Handles one complete line (terminator already removed); returns the reply.
static const char* handle_line(char* line, pattern_data_t* current) {
  char* arg = strchr(line, ' ');
  if (arg) *arg++ = '\0';
  const char* cmd = line;

  if (g_ascii_strcasecmp(cmd, command_start) == 0) {
    if (running) stop_measurement(current);
    // A full project takes no more patterns: the PUSHes that follow are refused too.
    if (!pattern_can_add(ipc.pattern, 0)) return response_error;
    start_measurement(ipc.pattern);
    return response_ok;
  }
  if (!running || !current) return response_error;
  pattern_signal_t* signal = pattern_data_get_signal(current);

  if (g_ascii_strcasecmp(cmd, command_stop) == 0) {
    stop_measurement(current);
    return response_ok;
  }
  if (g_ascii_strcasecmp(cmd, command_name) == 0) {
    // Names are shown by GTK, which needs valid UTF-8.
    char* name = arg ? g_utf8_make_valid(arg, -1) : nullptr;
    pattern_data_set_name(current, name);
    g_free(name);
    ipc.updates |= UPDATE_NAME;
    return response_ok;
  }
  if (g_ascii_strcasecmp(cmd, command_freq) == 0) {
    int freq;
    if (!arg || !parse_int(arg, &freq)) return response_error;
    pattern_data_set_freq(current, freq);
    ipc.updates |= UPDATE_FREQ;
    return response_ok;
  }
  if (g_ascii_strcasecmp(cmd, command_color) == 0) {
    GdkRGBA color;
    if (!arg || !gdk_rgba_parse(&color, arg)) return response_error;
    pattern_data_set_color(current, &color);
    ipc.updates |= UPDATE_COLOR;
    return response_ok;
  }
  if (g_ascii_strcasecmp(cmd, command_avg) == 0) {
    if (!arg) return response_error;
    pattern_signal_set_avg(signal, read_int_or_zero(arg));
    ipc.updates |= UPDATE_AVG;
    return response_ok;
  }
  if (g_ascii_strcasecmp(cmd, command_fill) == 0) {
    if (!arg) return response_error;
    pattern_data_set_fill(current, read_int_or_zero(arg) != 0);
    ipc.updates |= UPDATE_FILL;
    return response_ok;
  }
  if (g_ascii_strcasecmp(cmd, command_rev) == 0) {
    if (!arg) return response_error;
    pattern_signal_set_rev(signal, read_int_or_zero(arg) != 0);
    ipc.updates |= UPDATE_REV;
    return response_ok;
  }
  if (g_ascii_strcasecmp(cmd, command_push) == 0) {
    char* end = nullptr;
    double value = arg ? g_ascii_strtod(arg, &end) : 0.0;
    // A value that is no level, or one more than a project may hold, is refused.
    if (!arg || end == arg || !pattern_signal_level_ok(value)) return response_error;
    if (pattern_get_sample_count(ipc.pattern) >= PATTERN_SIGNAL_MAX_SAMPLES) return response_error;
    pattern_signal_push(signal, value);
    pattern_grown(ipc.pattern, 1);
    ipc.updates |= UPDATE_DATA;
    return response_ok;
  }
  return response_error;
}

// The next complete line, terminator and trailing white space removed; false when none is
// there yet. A line longer than max_line is answered ERROR as soon as it is too long and
// skipped up to its end.
static bool take_line(std::string* line) {
  for (;;) {
    const char* begin = ipc.in.data() + ipc.in_pos;
    size_t left = ipc.in.size() - ipc.in_pos;
    const char* nl = static_cast<const char*>(memchr(begin, '\n', left));
    if (!nl) {
      if (ipc.skipping) {
        ipc.in_pos = ipc.in.size();
      } else if (left > max_line) {
        reply(response_error);
        ipc.skipping = true;
        ipc.in_pos = ipc.in.size();
      }
      return false;
    }
    size_t length = static_cast<size_t>(nl - begin);
    ipc.in_pos += length + 1;
    if (ipc.skipping) {
      ipc.skipping = false;  // the end of the long line; it was answered
      continue;
    }
    if (length > max_line) {
      reply(response_error);
      continue;
    }
    line->assign(begin, length);
    return true;
  }
}

static void handle_one(std::string& line) {
  if (!ipc.pattern) {
    reply(response_error);
    return;
  }
  pattern_data_t* current = pattern_get_current(ipc.pattern);
  // Trailing white space, the line terminator's CR included.
  size_t end = line.size();
  while (end > 0 && g_ascii_isspace(line[end - 1])) end--;
  line.resize(end);
  reply(handle_line(line.data(), current));
}

static void end_of_input() {
  // A last line without its terminator still counts.
  if (!ipc.skipping && ipc.in_pos < ipc.in.size()) {
    std::string line = ipc.in.substr(ipc.in_pos);
    ipc.in_pos = ipc.in.size();
    if (line.size() > max_line)
      reply(response_error);
    else
      handle_one(line);
  }
  if (running && ipc.pattern) stop_measurement(pattern_get_current(ipc.pattern));
}

static gboolean on_resume(gpointer data);

// Takes one slice of lines: whatever is buffered and readable, up to slice_lines or
// slice_time; what is left waits for the next iteration of the main loop.
static gboolean take_slice() {
  gint64 begin = g_get_monotonic_time();
  // At least as long as the window's last frame took, so that a window slow to draw
  // (many patterns) still leaves the stream half of the time; never longer than the cap.
  gint64 budget = redraw.cost < slice_time       ? slice_time
                  : redraw.cost > slice_time_max ? slice_time_max
                                                 : redraw.cost;
  int lines = 0;
  bool more = false;
  static std::string line;
  static char buffer[64 * 1024];
  for (;;) {
    while (take_line(&line)) {
      handle_one(line);
      if (++lines >= slice_lines ||
          ((lines & 63) == 0 && g_get_monotonic_time() - begin > budget)) {
        more = true;
        break;
      }
    }
    if (more) break;
    if (ipc.eof) {
      end_of_input();
      apply_updates(true);
      return G_SOURCE_REMOVE;
    }
    if (ipc.in_pos > 0) {
      ipc.in.erase(0, ipc.in_pos);
      ipc.in_pos = 0;
    }
    ssize_t n = read(ipc.fd, buffer, sizeof buffer);
    if (n > 0) {
      ipc.in.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      ipc.eof = true;  // end of input or a read error
    }
  }
  apply_updates(!more);
  if (more && !ipc.resume)
    ipc.resume = g_idle_add_full(stream_priority, on_resume, nullptr, nullptr);
  return G_SOURCE_CONTINUE;
}

static gboolean on_resume(gpointer data) {
  ipc.resume = 0;
  if (ipc.watch && take_slice() == G_SOURCE_REMOVE) {
    g_source_remove(ipc.watch);
    ipc.watch = 0;
  }
  return G_SOURCE_REMOVE;
}

static gboolean handle_channel(GIOChannel* channel, GIOCondition condition, gpointer data) {
  gboolean keep = take_slice();
  if (!keep) ipc.watch = 0;
  return keep;
}

void pattern_ipc_init_fd(pattern_t* p, int fd, FILE* out) {
  ipc.pattern = p;
  open_replies(out);
  running = false;
  ipc.fd = fd;
  ipc.in.clear();
  ipc.in_pos = 0;
  ipc.skipping = ipc.eof = false;
  ipc.updates = 0;
  // A closed descriptor would still give a channel, but one that never reads anything.
  if (fcntl(fd, F_GETFD) == -1 || !(ipc.channel = g_io_channel_unix_new(fd))) {
    reply(response_error);
    return;
  }
  g_io_channel_set_close_on_unref(ipc.channel, TRUE);
  // The lines are read from the descriptor directly, in bounded pieces.
  g_io_channel_set_encoding(ipc.channel, nullptr, nullptr);
  g_io_channel_set_flags(ipc.channel, G_IO_FLAG_NONBLOCK, nullptr);
  ipc.watch = g_io_add_watch_full(ipc.channel, stream_priority,
                                  static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                  handle_channel, nullptr, nullptr);
  reply(response_ready);
}

void pattern_ipc_init(pattern_t* p) { pattern_ipc_init_fd(p, STDIN_FILENO, stdout); }

void pattern_ipc_cleanup() {
  if (!ipc.channel) {
    close_replies();
    return;
  }
  close_replies_drain();
  reply(response_bye);
  close_replies();
  if (ipc.watch) g_source_remove(ipc.watch);
  ipc.watch = 0;
  if (ipc.resume) g_source_remove(ipc.resume);
  ipc.resume = 0;
  if (redraw.timer) g_source_remove(redraw.timer);
  redraw.timer = 0;
  g_io_channel_unref(ipc.channel);
  ipc.channel = nullptr;
  ipc.pattern = nullptr;
  ipc.in.clear();
  ipc.in_pos = 0;
  running = false;
}
