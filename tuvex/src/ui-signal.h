#pragma once
// The signal graph under the tuning row and the one conversion of signal
// levels into the displayed unit.

#include <gtk/gtk.h>

struct signal_sample {
  float value;  // raw level (dBf scale in FM); NaN marks an empty entry
  int rds;      // the tuner's rds_countdown at that report
  int stereo;
  int freq;  // kHz
};

struct signal_buffer_t {
  signal_sample* buffer;  // ring of len entries; fills contiguously after a clear
  int len;
  int pos;  // newest entry
};

extern signal_buffer_t s;

void signal_init();
// Parses the fixed colours and gives the ring len entries, empty (a default
// length when len is not positive). signal_init does this with the graph's
// width; benchmarks call it without a window.
void signal_ring_init(int len);
void signal_resize();
void signal_display();
void signal_push(float value, int stereo, int rds, int freq);
void signal_clear();
// Queues a redraw of the graph for the window's next frame, at most a few
// milliseconds away.
void signal_queue_redraw();

// A raw level in the displayed unit (FM: dBf, dBm or dBµV plus the offset;
// AM: unchanged), and that unit's name ("" in AM).
float signal_level(float raw);
const char* signal_unit();

// The average level since the last clear as tooltip markup; null without samples.
char* signal_tooltip_text();

// Draws the graph for a drawing area width pixels wide, labels in the text
// colour. Nothing at all when the ring holds no sample. The columns come from
// a picture kept since the last draw, scrolled by the samples pushed since;
// any other change draws them all again.
void signal_draw(cairo_t* cr, int width, const GdkRGBA& text);
// The next draw draws every column anew (the picture is kept otherwise).
void signal_forget_picture();

gboolean graph_draw(GtkWidget* widget, cairo_t* cr, gpointer data);
gboolean graph_click(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean signal_tooltip(GtkWidget* label, int x, int y, gboolean keyboard, GtkTooltip* tooltip,
                        gpointer data);
