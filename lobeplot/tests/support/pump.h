#pragma once
// Turns of the main loop for tests.

#include <gtk/gtk.h>

#include <functional>

// Handles every event already waiting.
inline void pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Runs the loop until done() holds or timeout_ms have passed; returns done().
inline bool pump_until(const std::function<bool()>& done, int timeout_ms = 3000) {
  gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  // The tick wakes the loop to look at done() when nothing else happens.
  guint tick = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}
