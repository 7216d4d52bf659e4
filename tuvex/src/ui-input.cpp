#include "ui-input.h"

#include "conf.h"
#include "ui-tuner-set.h"

// Keys, presets, the frequency entry and the clipboard copies are not built
// yet: these handlers leave the events to the toolkit.
gboolean keyboard_press(GtkWidget*, GdkEventKey*, gpointer) { return FALSE; }
gboolean keyboard_release(GtkWidget*, GdkEventKey*, gpointer) { return FALSE; }
gboolean mouse_window(GtkWidget*, GdkEventButton*, gpointer) { return FALSE; }
gboolean mouse_freq(GtkWidget*, GdkEventButton*, gpointer) { return FALSE; }
gboolean mouse_pi(GtkWidget*, GdkEventButton*, gpointer) { return FALSE; }
gboolean mouse_ps(GtkWidget*, GdkEventButton*, gpointer) { return FALSE; }
gboolean mouse_rt(GtkWidget*, GdkEventButton*, gpointer) { return FALSE; }

gboolean mouse_scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
  if (!conf.signal.scroll) return TRUE;
  if (event->direction == GDK_SCROLL_DOWN) tuner_modify_frequency(TUNER_FREQ_DOWN);
  else if (event->direction == GDK_SCROLL_UP) tuner_modify_frequency(TUNER_FREQ_UP);
  return TRUE;
}
