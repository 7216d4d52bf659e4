#include "dialog-run.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// Everything here runs on the main loop's thread.
namespace {

struct run_t {
  GMainLoop* loop;
  int response;
  bool ended;  // the loop must not run (again)
  bool destroyed;
};

std::vector<run_t*> runs;  // innermost last
bool quitting = false;
void (*teardown_fn)(gpointer) = nullptr;
gpointer teardown_data = nullptr;
guint teardown_source = 0;

void end(run_t* run) {
  run->ended = true;
  if (g_main_loop_is_running(run->loop)) g_main_loop_quit(run->loop);
}

void on_response(GtkDialog*, int response, run_t* run) {
  run->response = response;
  end(run);
}

void on_unmap(GtkWidget*, run_t* run) { end(run); }

// GtkDialog's own handler has already turned the close into a
// GTK_RESPONSE_DELETE_EVENT response; the dialog stays for its caller.
gboolean on_delete(GtkWidget*, GdkEvent*, run_t* run) {
  end(run);
  return TRUE;
}

void on_destroy(GtkWidget*, run_t* run) {
  run->destroyed = true;
  end(run);
}

gboolean teardown_now(gpointer);

void schedule_teardown(guint delay_ms) {
  if (teardown_source || !teardown_fn) return;
  teardown_source =
      delay_ms ? g_timeout_add_full(G_PRIORITY_HIGH, delay_ms, teardown_now, nullptr, nullptr)
               : g_idle_add_full(G_PRIORITY_HIGH, teardown_now, nullptr, nullptr);
}

gboolean teardown_now(gpointer) {
  teardown_source = 0;
  // The end of the last run schedules it again.
  if (!runs.empty()) return G_SOURCE_REMOVE;
  // A loop that GTK runs itself is still being left: wait for it.
  if (g_main_depth() > 1) {
    schedule_teardown(10);
    return G_SOURCE_REMOVE;
  }
  void (*fn)(gpointer) = teardown_fn;
  teardown_fn = nullptr;
  if (fn) fn(teardown_data);
  return G_SOURCE_REMOVE;
}

bool tracked(GtkWidget* widget) { return g_object_get_data(G_OBJECT(widget), "dialog-run"); }

}  // namespace

int dialog_run(GtkDialog* dialog) {
  if (quitting) return DIALOG_RUN_QUIT;
  run_t run{g_main_loop_new(nullptr, FALSE), GTK_RESPONSE_NONE, false, false};
  g_object_ref(dialog);
  GtkWindow* window = GTK_WINDOW(dialog);
  const bool was_modal = gtk_window_get_modal(window);
  if (!was_modal) gtk_window_set_modal(window, TRUE);
  const gulong ids[] = {
      g_signal_connect(dialog, "response", G_CALLBACK(on_response), &run),
      g_signal_connect(dialog, "unmap", G_CALLBACK(on_unmap), &run),
      g_signal_connect(dialog, "delete-event", G_CALLBACK(on_delete), &run),
      g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), &run),
  };
  g_object_set_data(G_OBJECT(dialog), "dialog-run", &run);
  if (!gtk_widget_get_visible(GTK_WIDGET(dialog))) gtk_widget_show(GTK_WIDGET(dialog));

  runs.push_back(&run);
  if (!run.ended) g_main_loop_run(run.loop);
  runs.erase(std::find(runs.begin(), runs.end(), &run));
  g_main_loop_unref(run.loop);

  // A destroyed dialog has lost its handlers already.
  if (!run.destroyed) {
    g_object_set_data(G_OBJECT(dialog), "dialog-run", nullptr);
    for (gulong id : ids) g_signal_handler_disconnect(dialog, id);
    if (!was_modal) gtk_window_set_modal(window, FALSE);
  }
  g_object_unref(dialog);
  if (quitting) {
    if (runs.empty()) schedule_teardown(0);
    return DIALOG_RUN_QUIT;
  }
  return run.response;
}

int dialog_run_depth() { return static_cast<int>(runs.size()); }

void dialog_run_quit(void (*teardown)(gpointer), gpointer data) {
  if (quitting) return;
  quitting = true;
  teardown_fn = teardown;
  teardown_data = data;
  for (run_t* r : runs) end(r);

  // GTK's own runs (gtk_dialog_run inside a widget) end when their dialog
  // is hidden. Held while hiding: a handler may destroy another window.
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) g_object_ref(l->data);
  for (GList* l = tops; l; l = l->next) {
    auto* widget = GTK_WIDGET(l->data);
    if (GTK_IS_DIALOG(widget) && !tracked(widget) && gtk_window_get_modal(GTK_WINDOW(widget)) &&
        gtk_widget_get_visible(widget))
      gtk_widget_hide(widget);
  }
  g_list_free_full(tops, g_object_unref);

  if (runs.empty()) schedule_teardown(0);
}

bool dialog_run_quitting() { return quitting; }

void dialog_run_unseen(const char* title, const char* markup) {
  char* text = nullptr;
  if (!markup || !pango_parse_markup(markup, -1, 0, nullptr, &text, nullptr, nullptr))
    text = g_strdup(markup ? markup : "");
  const char* program = g_get_prgname();
  fprintf(stderr, "%s: %s: %s\n", program ? program : "", title ? title : "", text);
  g_free(text);
}

void dialog_run_reset() {
  quitting = false;
  teardown_fn = nullptr;
  teardown_data = nullptr;
  if (teardown_source) g_source_remove(teardown_source);
  teardown_source = 0;
}
