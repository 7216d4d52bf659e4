#include "pattern-ipc.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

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

static struct {
  GIOChannel* channel;
  guint watch;
  pattern_t* pattern;
  FILE* out;
} ipc;

static bool running = false;

static void reply(const char* word) {
  FILE* out = ipc.out ? ipc.out : stdout;
  fputs(word, out);
  fputc('\n', out);
  fflush(out);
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

static void stop_measurement(pattern_data_t* current, pattern_ui_t* ui) {
  if (current) pattern_signal_set_finished(pattern_data_get_signal(current));
  if (ui) pattern_ui_interactive(ui, false);
  running = false;
}

static void start_measurement(pattern_t* p) {
  pattern_signal_t* signal = pattern_signal_new();
  pattern_data_t* data = pattern_data_new(signal);
  GdkRGBA color;
  pattern_color_next(&color);
  pattern_data_set_color(data, &color);
  pattern_data_set_name(data, measurement_name);
  pattern_add(p, data);
  pattern_ui_t* ui = pattern_get_ui(p);
  if (ui)
    pattern_ui_interactive(ui, true);  // selects the new row, which makes it current
  else
    pattern_set_current(p, data);
  running = true;
}

// Handles one complete line (terminator already removed); returns the reply.
static const char* handle_line(char* line, pattern_data_t* current, pattern_ui_t* ui) {
  char* arg = strchr(line, ' ');
  if (arg) *arg++ = '\0';
  const char* cmd = line;

  if (g_ascii_strcasecmp(cmd, command_start) == 0) {
    if (running) stop_measurement(current, ui);
    start_measurement(ipc.pattern);
    return response_ok;
  }
  if (!running || !current) return response_error;
  pattern_signal_t* signal = pattern_data_get_signal(current);

  if (g_ascii_strcasecmp(cmd, command_stop) == 0) {
    stop_measurement(current, ui);
    return response_ok;
  }
  if (g_ascii_strcasecmp(cmd, command_name) == 0) {
    // Names are shown by GTK, which needs valid UTF-8.
    char* name = arg ? g_utf8_make_valid(arg, -1) : nullptr;
    pattern_data_set_name(current, name);
    g_free(name);
    if (ui) pattern_ui_sync_name(ui, true);
    return response_ok;
  }
  if (g_ascii_strcasecmp(cmd, command_freq) == 0) {
    int freq;
    if (!arg || !parse_int(arg, &freq)) return response_error;
    pattern_data_set_freq(current, freq);
    if (ui) pattern_ui_sync_freq(ui, true);
    return response_ok;
  }
  if (g_ascii_strcasecmp(cmd, command_color) == 0) {
    GdkRGBA color;
    if (!arg || !gdk_rgba_parse(&color, arg)) return response_error;
    pattern_data_set_color(current, &color);
    if (ui) pattern_ui_sync_color(ui, true);
    return response_ok;
  }
  if (g_ascii_strcasecmp(cmd, command_avg) == 0) {
    if (!arg) return response_error;
    pattern_signal_set_avg(signal, read_int_or_zero(arg));
    if (ui) pattern_ui_sync_avg(ui, true);
    return response_ok;
  }
  if (g_ascii_strcasecmp(cmd, command_fill) == 0) {
    if (!arg) return response_error;
    pattern_data_set_fill(current, read_int_or_zero(arg) != 0);
    if (ui) pattern_ui_sync_fill(ui, true);
    return response_ok;
  }
  if (g_ascii_strcasecmp(cmd, command_rev) == 0) {
    if (!arg) return response_error;
    pattern_signal_set_rev(signal, read_int_or_zero(arg) != 0);
    if (ui) pattern_ui_sync_rev(ui, true);
    return response_ok;
  }
  if (g_ascii_strcasecmp(cmd, command_push) == 0) {
    char* end = nullptr;
    double value = arg ? g_ascii_strtod(arg, &end) : 0.0;
    // NaN or infinity would break the curve's interpolation and its drawing.
    if (!arg || end == arg || !std::isfinite(value)) return response_error;
    pattern_signal_push(signal, value);
    if (ui) pattern_ui_sync_data(ui);
    return response_ok;
  }
  return response_error;
}

static gboolean handle_channel(GIOChannel* channel, GIOCondition condition, gpointer data) {
  char* line = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, &error);
  if (error) g_error_free(error);

  if (!ipc.pattern) {
    g_free(line);
    reply(response_error);
    return G_SOURCE_CONTINUE;
  }
  if (status == G_IO_STATUS_AGAIN) return G_SOURCE_CONTINUE;
  if (status != G_IO_STATUS_NORMAL) {
    g_free(line);
    if (running) stop_measurement(pattern_get_current(ipc.pattern), pattern_get_ui(ipc.pattern));
    ipc.watch = 0;
    return G_SOURCE_REMOVE;
  }

  pattern_data_t* current = pattern_get_current(ipc.pattern);
  pattern_ui_t* ui = pattern_get_ui(ipc.pattern);
  g_strchomp(line);
  reply(handle_line(line, current, ui));
  g_free(line);
  return G_SOURCE_CONTINUE;
}

void pattern_ipc_init_fd(pattern_t* p, int fd, FILE* out) {
  ipc.pattern = p;
  ipc.out = out;
  running = false;
  // A closed descriptor would still give a channel, but one that never reads anything.
  if (fcntl(fd, F_GETFD) == -1 || !(ipc.channel = g_io_channel_unix_new(fd))) {
    reply(response_error);
    return;
  }
  g_io_channel_set_close_on_unref(ipc.channel, TRUE);
  // Raw bytes: a stray invalid byte must not end the stream.
  g_io_channel_set_encoding(ipc.channel, nullptr, nullptr);
  g_io_channel_set_flags(ipc.channel, G_IO_FLAG_NONBLOCK, nullptr);
  ipc.watch = g_io_add_watch(ipc.channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                             handle_channel, nullptr);
  reply(response_ready);
}

void pattern_ipc_init(pattern_t* p) { pattern_ipc_init_fd(p, STDIN_FILENO, stdout); }

void pattern_ipc_cleanup() {
  if (!ipc.channel) return;
  reply(response_bye);
  if (ipc.watch) g_source_remove(ipc.watch);
  ipc.watch = 0;
  g_io_channel_unref(ipc.channel);
  ipc.channel = nullptr;
  ipc.pattern = nullptr;
  ipc.out = nullptr;
  running = false;
}
