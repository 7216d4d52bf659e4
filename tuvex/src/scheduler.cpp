/*
 * Steps the tuner through the configured frequencies with a chain of one-shot timers. start()
 * tunes the first entry at once through scheduler_switch, which arms a timer for that entry's
 * dwell and moves the index on. scheduler_id is both the pending timer and the running flag, so a
 * path that ends the run has to zero it.
 */
#include "scheduler.h"

#include "conf.h"
#include "report.h"
#include "ui-tuner-set.h"

guint scheduler_second_ms = 1000;

namespace {

gsize scheduler_next = 0;
guint scheduler_id = 0;

gboolean scheduler_switch(gpointer) {
  const gsize count = conf.scheduler.count;
  if (!count || !conf.scheduler.freqs || !conf.scheduler.timeouts) {
    scheduler_id = 0;
    scheduler_toggle_button(FALSE);
    return G_SOURCE_REMOVE;
  }
  if (scheduler_next >= count) scheduler_next = 0;
  tuner_set_frequency(conf.scheduler.freqs[scheduler_next]);
  // A dwell of zero or less would spin the main loop: one second at least.
  const gint seconds = MAX(conf.scheduler.timeouts[scheduler_next], 1);
  scheduler_id =
      g_timeout_add(static_cast<guint>(seconds) * scheduler_second_ms, scheduler_switch, nullptr);
  // Wraps at the end of the list: with three entries, index 2 is followed by (2 + 1) % 3 = 0.
  scheduler_next = (scheduler_next + 1) % count;
  return G_SOURCE_REMOVE;
}

void start() {
  if (!conf.scheduler.count) {
    scheduler_toggle_button(FALSE);
    report_dialog(true, GTK_MESSAGE_INFO, "Frequency scheduler",
                  "No scheduler frequencies defined.\nAdd some in settings first.");
    return;
  }
  scheduler_next = 0;
  scheduler_switch(nullptr);
  scheduler_toggle_button(scheduler_id != 0);
}

}  // namespace

void (*scheduler_state_hook)(bool running) = nullptr;

void scheduler_toggle_button(gboolean active) {
  if (scheduler_state_hook) scheduler_state_hook(active);
}

bool scheduler_is_running() { return scheduler_id != 0; }

void scheduler_toggle(GtkToggleButton*) {
  if (scheduler_id)
    scheduler_stop();
  else
    start();
}

void scheduler_stop() {
  if (!scheduler_id) return;
  scheduler_toggle_button(FALSE);
  g_source_remove(scheduler_id);
  scheduler_id = 0;
}
