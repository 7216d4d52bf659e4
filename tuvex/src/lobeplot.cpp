#include "lobeplot.h"

#include <unistd.h>
#include <csignal>

#include <cstdarg>
#include <cstdio>

#include "conf.h"
#include "report.h"
#include "tuner.h"

const char* lobeplot_program = nullptr;

namespace {

constexpr const char* program_name = "lobeplot";
constexpr const char* dialog_title = "Antenna pattern";
constexpr const char* text_failed =
    "Failed to run lobeplot.\nMake sure it is installed or available the same directory as tuvex.";

struct {
  GIOChannel* channel;  // the child's standard input while a child runs
  int running;          // START written and no STOP yet
  GPid pid;
  GString* queue;  // whole lines the pipe has not taken yet
  guint out_watch;
  bool dropping;  // samples are being dropped; said once until the queue drains
} lobeplot;

gboolean drain(GIOChannel* channel, GIOCondition condition, gpointer data);

// Hands the queue to the pipe as far as it takes it. The channel is
// unbuffered and non-blocking, so a child that stops reading leaves the rest
// queued, in whole lines, for the watch that waits for room.
void send_queue(GIOChannel* channel) {
  while (lobeplot.queue->len > 0) {
    gsize written = 0;
    GError* error = nullptr;
    GIOStatus status = g_io_channel_write_chars(
        channel, lobeplot.queue->str, static_cast<gssize>(lobeplot.queue->len), &written, &error);
    g_string_erase(lobeplot.queue, 0, static_cast<gssize>(written));
    if (error) g_error_free(error);
    if (status == G_IO_STATUS_AGAIN) break;
    if (status != G_IO_STATUS_NORMAL) {
      // The child has gone; its exit watch ends the link.
      g_string_truncate(lobeplot.queue, 0);
      break;
    }
  }
  if (lobeplot.queue->len == 0) {
    lobeplot.dropping = false;
    if (lobeplot.out_watch) g_source_remove(lobeplot.out_watch);
    lobeplot.out_watch = 0;
  } else if (!lobeplot.out_watch) {
    lobeplot.out_watch = g_io_add_watch(
        channel, static_cast<GIOCondition>(G_IO_OUT | G_IO_ERR | G_IO_HUP), drain, nullptr);
  }
}

gboolean drain(GIOChannel* channel, GIOCondition condition, gpointer) {
  if (condition & (G_IO_ERR | G_IO_HUP)) g_string_truncate(lobeplot.queue, 0);
  lobeplot.out_watch = 0;  // send_queue adds a new watch when it needs one
  send_queue(channel);
  return G_SOURCE_REMOVE;
}

void queue_clear() {
  if (!lobeplot.queue) lobeplot.queue = g_string_new(nullptr);
  g_string_truncate(lobeplot.queue, 0);
  if (lobeplot.out_watch) g_source_remove(lobeplot.out_watch);
  lobeplot.out_watch = 0;
  lobeplot.dropping = false;
}

// The child starts with the signal dispositions of an ordinary program, not
// with the SIGPIPE this program ignores.
void child_setup(gpointer) { signal(SIGPIPE, SIG_DFL); }

void set_measuring(bool on) {
  if (lobeplot_view.measuring) lobeplot_view.measuring(on);
}

void start_child() {
  char* path = lobeplot_program ? g_strdup(lobeplot_program) : lobeplot_find(nullptr);
  // The file to run, then the argument list as the child sees it.
  const char* argv[] = {path ? path : program_name, program_name,
                        conf.interface.dark_theme ? "-id" : "-i", nullptr};
  int flags = G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_FILE_AND_ARGV_ZERO;
  if (!path) flags |= G_SPAWN_SEARCH_PATH;
  GPid pid = 0;
  int input = -1;
  GError* error = nullptr;
  gboolean started = g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                              static_cast<GSpawnFlags>(flags), child_setup, nullptr,
                                              &pid, &input, nullptr, nullptr, &error);
  g_free(path);
  if (!started) {
    printf("lobeplot: %s\n", error ? error->message : "not started");
    fflush(stdout);
    if (error) g_error_free(error);
    lobeplot_ui_set_running(FALSE);
    report_dialog(true, GTK_MESSAGE_ERROR, dialog_title, "%s", text_failed);
    return;
  }

  GIOChannel* channel = g_io_channel_unix_new(input);
  if (!channel) {
    close(input);
    g_spawn_close_pid(pid);
    return;
  }
  // Raw bytes, no buffer of the channel's own: a line is either queued
  // whole or taken by the pipe, never torn by a full buffer.
  g_io_channel_set_encoding(channel, nullptr, nullptr);
  g_io_channel_set_buffered(channel, FALSE);
  g_io_channel_set_flags(channel, G_IO_FLAG_NONBLOCK, nullptr);
  g_io_channel_set_close_on_unref(channel, TRUE);

  queue_clear();
  lobeplot.channel = channel;
  lobeplot.pid = pid;
  lobeplot.running = FALSE;
  g_child_watch_add(pid, lobeplot_callback, nullptr);
  lobeplot_ui_set_running(TRUE);
}

}  // namespace

char* lobeplot_find(const char* exe_dir) {
  char* own = nullptr;
  if (!exe_dir) {
    char* exe = g_file_read_link("/proc/self/exe", nullptr);
    if (exe) own = g_path_get_dirname(exe);
    g_free(exe);
    exe_dir = own;
  }
  char* beside = exe_dir ? g_build_filename(exe_dir, program_name, nullptr) : nullptr;
  g_free(own);
  if (beside && g_file_test(beside, G_FILE_TEST_IS_REGULAR) &&
      g_file_test(beside, G_FILE_TEST_IS_EXECUTABLE))
    return beside;
  g_free(beside);
  return g_find_program_in_path(program_name);
}

GPid lobeplot_pid() { return lobeplot.channel ? lobeplot.pid : 0; }

void lobeplot_write(GIOChannel* channel, gboolean flush, const char* format, ...) {
  if (!channel) return;
  if (!lobeplot.queue) lobeplot.queue = g_string_new(nullptr);
  va_list args;
  va_start(args, format);
  g_string_append_vprintf(lobeplot.queue, format, args);
  va_end(args);
  if (flush) send_queue(channel);
}

void lobeplot_push(float level) {
  if (!lobeplot.channel || !lobeplot.running) return;
  // A child that stopped reading must not hold up the tuner display: beyond
  // the bound, samples are dropped. START, FREQ and STOP are never dropped.
  if (lobeplot.queue->len >= LOBEPLOT_BACKLOG) {
    if (!lobeplot.dropping) {
      printf("lobeplot: not reading, signal samples dropped\n");
      fflush(stdout);
    }
    lobeplot.dropping = true;
    return;
  }
  lobeplot_write(lobeplot.channel, TRUE, "PUSH %.2f\n", level);
}

lobeplot_view_t lobeplot_view{};

void lobeplot_ui_set_running(gboolean active) {
  if (lobeplot_view.running) lobeplot_view.running(active);
}

void lobeplot_toggle(GtkToggleButton*) {
  if (!lobeplot.channel) {
    start_child();
    return;
  }
  // The click has just released the button; while the child runs it stays pressed.
  lobeplot_ui_set_running(TRUE);
  if (!lobeplot.running) {
    lobeplot_write(lobeplot.channel, FALSE, "START\n");
    lobeplot_write(lobeplot.channel, TRUE, "FREQ %d\n", tuner_get_freq());
    set_measuring(true);
    lobeplot.running = TRUE;
  } else {
    lobeplot_write(lobeplot.channel, TRUE, "STOP\n");
    set_measuring(false);
    lobeplot.running = FALSE;
  }
}

void lobeplot_callback(GPid pid, gint, gpointer) {
  queue_clear();
  if (lobeplot.channel) g_io_channel_unref(lobeplot.channel);
  lobeplot.channel = nullptr;
  lobeplot.pid = 0;
  g_spawn_close_pid(pid);
  set_measuring(false);
  lobeplot_ui_set_running(FALSE);
}
