/*
 * Formats printf-style messages and hands them to one shared set of hooks, whichever report_set
 * installed last.
 */
#include "report.h"

#include "dialog-run.h"

namespace {
report_hooks_t hooks{};
}

// Copies the struct, so the caller's may be temporary; null members replace earlier hooks too.
void report_set(const report_hooks_t& h) { hooks = h; }

void report_dialog(bool over_window, GtkMessageType type, const char* title, const char* format,
                   ...) {
  va_list args;
  va_start(args, format);
  g_autofree char* text = g_markup_vprintf_escaped(format, args);
  va_end(args);
  // The text is freed on return, so a hook that keeps it must copy it.
  if (hooks.dialog)
    hooks.dialog(over_window, type, title, text);
  else
    dialog_run_unseen(title, text);
}

void report_status(int timeout_ms, const char* format, ...) {
  if (!hooks.status) return;
  va_list args;
  va_start(args, format);
  g_autofree char* markup = g_markup_vprintf_escaped(format, args);
  va_end(args);
  hooks.status(timeout_ms, markup);
}

const char* report_status_text() { return hooks.status_text ? hooks.status_text() : ""; }
