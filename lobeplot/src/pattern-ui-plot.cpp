/*
 * Translates pointer events into an angle and a sample index, and uses them to move the focus
 * marker, drag the current pattern round and open the read-out. Motion keeps ui->focus_idx
 * current; a left press copies it to ui->rotating_idx, and further motion rotates by the
 * difference until release or leaving ends the drag. In both fields -1 means none.
 */
#include "pattern-ui-plot.h"

#include <cmath>

#include "pattern-misc.h"
#include "pattern-ui-dialogs.h"

double pattern_ui_plot_angle(int size, double x, double y) {
  double half = size / 2.0;
  // Screen y grows downwards, so atan2 already runs clockwise, starting at the right; adding 90
  // moves zero to the top. The top left corner gives -135 + 90 = -45, which wraps to 315.
  double a = std::atan2(y - half, x - half) * 180.0 / M_PI + 90.0;
  return a < 0 ? a + 360.0 : a;
}

int pattern_ui_plot_sample(double angle, int count) {
  // Rounds to the nearest sample; the modulo brings 359.6 degrees of 360 samples from 360 back to
  // 0. The count must be positive, which pointed_signal ensures.
  return static_cast<int>(std::lround(angle / (360.0 / count))) % count;
}

bool pattern_ui_plot_on_plot(int size, double x, double y) {
  double half = size / 2.0;
  // For size 500 the radius is 250 - 32 = 218, and the allowance below adds 1.
  double R = half - size / 15.625;
  return std::hypot(x - half, y - half) <= R + size / 500.0;
}

// The current pattern when it can be pointed at: shown and with samples.
static pattern_signal_t* pointed_signal(pattern_ui_t* ui) {
  pattern_data_t* current = pattern_get_current(ui->pattern);
  if (!current || pattern_data_get_hide(current)) return nullptr;
  pattern_signal_t* s = pattern_data_get_signal(current);
  return pattern_signal_count(s) > 0 ? s : nullptr;
}

gboolean pattern_ui_plot_motion(GtkWidget* widget, GdkEventMotion* event, pattern_ui_t* ui) {
  pattern_signal_t* s = pointed_signal(ui);
  if (!s) return TRUE;
  int size = pattern_get_size(ui->pattern);
  // Pointer positions in plot pixels, also while the plot is shown scaled down.
  double k = pattern_ui_window_plot_scale(ui->window), x = event->x * k, y = event->y * k;
  int i = pattern_ui_plot_sample(pattern_ui_plot_angle(size, x, y), pattern_signal_count(s));
  bool redraw = false;
  if (ui->rotating_idx != -1 && i != ui->rotating_idx) {
    // Rotates only by the movement since the last event: from index 10 to 13 that is -3.
    pattern_signal_rotate(s, ui->rotating_idx - i);
    ui->rotating_idx = i;
    redraw = true;
  }
  int focus = pattern_ui_plot_on_plot(size, x, y) ? i : -1;
  if (focus != ui->focus_idx) {
    ui->focus_idx = focus;
    redraw = true;
  }
  if (redraw) gtk_widget_queue_draw(ui->window->plot);
  return TRUE;
}

gboolean pattern_ui_plot_click(GtkWidget* widget, GdkEventButton* event, pattern_ui_t* ui) {
  pattern_data_t* current = pattern_get_current(ui->pattern);
  if (!current || pattern_data_get_hide(current)) return FALSE;
  if (event->type == GDK_BUTTON_RELEASE) {
    if (event->button == 1 && ui->rotating_idx != -1) ui->rotating_idx = -1;
    return FALSE;
  }
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  int size = pattern_get_size(ui->pattern);
  double k = pattern_ui_window_plot_scale(ui->window), x = event->x * k, y = event->y * k;
  if (!pattern_ui_plot_on_plot(size, x, y)) return FALSE;
  if (event->button == 1) {
    // Without a focused sample this stays -1 and no drag begins.
    ui->rotating_idx = ui->focus_idx;
  } else if (event->button == 3) {
    char* info = pattern_misc_info_all(ui->pattern, pattern_ui_plot_angle(size, x, y));
    // The read-out is markup of its own making, shown as it is.
    pattern_ui_dialog_markup(pattern_ui_get_plot_window(ui), GTK_MESSAGE_INFO, "Interpolation",
                             info);
    g_free(info);
  }
  return FALSE;
}

gboolean pattern_ui_plot_leave(GtkWidget* widget, GdkEventCrossing* event, pattern_ui_t* ui) {
  ui->rotating_idx = -1;
  if (ui->focus_idx != -1) {
    ui->focus_idx = -1;
    gtk_widget_queue_draw(ui->window->plot);
  }
  return TRUE;
}
