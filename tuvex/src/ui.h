#pragma once
// The main window's record and what every part of the window shares: its
// widgets, message dialogs and questions, the status-bar clock and the
// blocking of handlers. Every other module reaches the window through `ui`;
// ui-window.h builds it and closes it.

#include <gtk/gtk.h>

struct ui_t {
  GtkWidget* window;
  char window_title[100];  // "TUVEX / <host or port>" while connected
  GdkCursor* click_cursor;
  GtkListStore* af_model;  // (AF code, text), sorted by the code

  GtkWidget* event_outer;
  GtkWidget* event_inner;
  GtkWidget* box_main;
  GtkWidget* box_header;
  GtkWidget* box_middle;
  GtkWidget* box_left;
  GtkWidget* box_tune;
  GtkWidget* box_interference;
  GtkWidget* box_signal;
  GtkWidget* box_indicators;
  GtkWidget* box_row1;
  GtkWidget* box_tools;
  GtkWidget* box_row2;
  GtkWidget* box_rotator;

  GtkWidget* b_volume;
  GtkWidget* b_squelch;

  GtkWidget* event_band;
  GtkWidget* l_band;
  GtkWidget* event_freq;
  GtkWidget* l_freq;
  GtkWidget* event_pi;
  GtkWidget* l_pi;
  GtkWidget* event_ps;
  GtkWidget* l_ps;

  GtkWidget* b_scan;
  GtkWidget* b_tune_back;
  GtkWidget* l_tune_back;
  GtkWidget* e_freq;
  GtkWidget* b_tune_reset;

  GtkAdjustment* adj_align;
  GtkWidget* hs_align;

  // The meters draw their text themselves (ui-meter.h): l_cci is p_cci.
  GtkWidget* p_cci;
  GtkWidget* p_aci;
  GtkWidget* l_cci;
  GtkWidget* l_aci;

  GtkWidget* graph;
  GtkWidget* p_signal;

  GtkWidget* event_st;
  GtkWidget* l_st;
  GtkWidget* l_rds;
  GtkWidget* l_tp;
  GtkWidget* l_ta;
  GtkWidget* l_ms;
  GtkWidget* l_pty;
  GtkWidget* event_sig;
  GtkWidget* l_sig;  // drawn by the window (ui-meter.h)

  GtkWidget* b_connection;
  GtkWidget* b_pattern;
  GtkWidget* b_settings;
  GtkWidget* b_scheduler;
  GtkWidget* b_rdsspy;
  GtkWidget* b_ontop;

  GtkWidget* c_ant;
  GtkListStore* ant_model;  // (name, visible)
  GtkWidget* b_cw;
  GtkWidget* l_cw;
  GtkWidget* b_ccw;
  GtkWidget* l_ccw;

  GtkWidget* l_agc;
  GtkWidget* c_agc;
  GtkWidget* x_rf;
  GtkWidget* l_deemph;
  GtkWidget* c_deemph;
  GtkWidget* l_bw;
  GtkWidget* c_bw;
  GtkWidget* x_if;

  GtkWidget* event_rt[2];
  GtkWidget* l_rt[2];

  guint clock_timeout;
  guint title_timeout;
  guint service_timeout;  // the 100 ms control synchronisation
  GtkWidget* l_clock;

  GtkWidget* box_af;
  GtkWidget* l_af;
  GtkWidget* af_view;  // icon view (horizontal layout) or tree view
  GtkWidget* af_scroll;
  int af_autoscroll;

  GtkWidget* b_dxlog;  // opens the DX log window
};

extern ui_t ui;

// Makes report_dialog and report_status show their messages in this window
// (first thing in main, as the configuration may report; again by ui_init).
void ui_report_connect();

// Modal message dialog with a Close button. The format's arguments are
// markup-escaped one by one and the result is shown as markup.
void ui_dialog(GtkWidget* parent, GtkMessageType type, const char* title, const char* format, ...)
    G_GNUC_PRINTF(4, 5);

// When set, ui_dialog hands the finished text here instead of showing a
// dialog; tests use it to see what the user would have been told.
extern void (*ui_dialog_hook)(GtkMessageType type, const char* title, const char* text);

// When set, the window's Yes/No questions are answered by this instead of a
// dialog (tests). Receives the question's text.
extern gboolean (*ui_question_hook)(const char* text);

// A Yes/No question over the main window; TRUE only for Yes.
gboolean ui_ask(const char* text);

// "Are you sure you want to disconnect?"; TRUE only for Yes.
gboolean ui_dialog_confirm_disconnect();

// A temporary status-bar message (markup) that stays until the clock runs
// again after timeout_ms.
void ui_status(int timeout_ms, const char* format, ...) G_GNUC_PRINTF(2, 3);

void ui_decorations(gboolean decorated);
// Show or hide the optional rows after their settings (the settings dialog).
void ui_show_interference();
void ui_show_statusbar();
void ui_show_radiotext();
void ui_show_alignment();
void ui_activate();
gboolean ui_update_clock(gpointer label);

// Block or unblock every handler of instance that calls func, whatever its data:
// how the program sets a control without the control sending a command.
void ui_block(gpointer instance, gpointer func);
void ui_unblock(gpointer instance, gpointer func);
