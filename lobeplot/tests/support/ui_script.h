#pragma once
// Answers the dialogs of the pattern window in tests, from a script of steps, and records
// what each dialog said. Steps run inside the dialog's own loop, as a user's clicks would.

#include <gtk/gtk.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "pattern-ui-dialogs.h"

namespace ui_script {

struct seen_t {
  std::string title, text;
};

using step_t = std::function<int(GtkDialog*)>;

inline std::deque<step_t> script;
inline std::vector<seen_t> seen;

// The dialog hook: records the dialog, then runs the next step (no step left: cancel).
inline int hook(GtkDialog* dialog) {
  const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
  seen_t s{title ? title : "", ""};
  if (GTK_IS_MESSAGE_DIALOG(dialog)) {
    char* text = nullptr;
    g_object_get(dialog, "text", &text, nullptr);
    s.text = text ? text : "";
    g_free(text);
  }
  seen.push_back(s);
  if (script.empty()) return GTK_RESPONSE_CANCEL;
  step_t step = script.front();
  script.pop_front();
  return step(dialog);
}

inline void start() {
  pattern_ui_dialog_hook = hook;
  script.clear();
  seen.clear();
}

inline void stop() { pattern_ui_dialog_hook = nullptr; }

inline step_t answer(int response) {
  return [response](GtkDialog*) { return response; };
}

// Clicks the chooser's accept button, as a user would.
inline int click_accept(GtkDialog* d) {
  gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(d, GTK_RESPONSE_ACCEPT)));
  return GTK_RESPONSE_NONE;
}

// Lets a chooser settle after a change: it checks folders and typed names in the background
// and drops an accept that comes while such a check is pending.
inline void settle() {
  gint64 until = g_get_monotonic_time() + 300 * 1000;
  while (g_get_monotonic_time() < until) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
}

// A save chooser step: picks a filter by its place, types a name into the folder, accepts.
inline step_t save_as(const std::string& folder, const char* name, int filter = 0) {
  return [folder, name, filter](GtkDialog* d) {
    GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
    GSList* filters = gtk_file_chooser_list_filters(fc);
    if (filters)
      gtk_file_chooser_set_filter(fc, GTK_FILE_FILTER(g_slist_nth_data(filters, filter)));
    g_slist_free(filters);
    gtk_file_chooser_set_current_folder(fc, folder.c_str());
    settle();
    gtk_file_chooser_set_current_name(fc, name);
    settle();
    return click_accept(d);
  };
}

// An open chooser step: selects the file once the chooser has found it, then accepts.
inline step_t open_file(const std::string& path) {
  return [path](GtkDialog* d) {
    GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
    gtk_file_chooser_select_filename(fc, path.c_str());
    gint64 deadline = g_get_monotonic_time() + 3 * G_USEC_PER_SEC;
    for (;;) {
      char* f = gtk_file_chooser_get_filename(fc);
      bool found = f && path == f;
      g_free(f);
      if (found || g_get_monotonic_time() > deadline) break;
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    settle();
    return click_accept(d);
  };
}

}  // namespace ui_script
