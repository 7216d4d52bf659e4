#pragma once
// The link to lobeplot: the main window's pattern button starts it as a child
// process with its control stream on a pipe, then starts and stops pattern
// measurements, while every signal level is streamed into the measurement.

#include <gtk/gtk.h>

#include <cstddef>

// The pattern button's click: starts lobeplot, or starts or stops a measurement.
void lobeplot_toggle(GtkToggleButton* button);

// One signal level as the tuner reported it; written only while measuring.
void lobeplot_push(float level);

// Formats the text into the link's queue for channel and, with flush, hands
// the queue to the pipe as far as it takes it without blocking; the rest
// follows when the pipe has room. Write errors are ignored.
void lobeplot_write(GIOChannel* channel, gboolean flush, const char* format, ...)
    G_GNUC_PRINTF(3, 4);

// Shows the button pressed or released without running its click handler.
void lobeplot_ui_set_running(gboolean active);

// How the window shows the link, set by the window: running, its button
// pressed while lobeplot runs; measuring, the button marked while a
// measurement goes on. Unset, nothing is shown.
struct lobeplot_view_t {
  void (*running)(bool on);
  void (*measuring)(bool on);
};
extern lobeplot_view_t lobeplot_view;

// The child's exit: back to the state without a child.
void lobeplot_callback(GPid pid, gint status, gpointer data);

// Where lobeplot is: beside the program in exe_dir (null: the running
// program's own directory), else on the executable path; null when neither.
char* lobeplot_find(const char* exe_dir);

// The program to start instead of searching for lobeplot (tests); null: search.
extern const char* lobeplot_program;

// The running child, 0 when there is none.
GPid lobeplot_pid();

// Bytes of samples held back while lobeplot does not read (beyond what the
// pipe holds); samples beyond it are dropped. About six minutes at the
// tuner's usual rate.
constexpr size_t LOBEPLOT_BACKLOG = 64 * 1024;
