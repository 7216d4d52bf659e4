/*
 * Builds the window's modal dialogs, runs them in a nested loop and hands the answer back as a
 * response code or a newly allocated file name. They all go through run(), which refuses to start
 * while the program is quitting and lets a test hook answer. Plain dialogs are destroyed by the
 * function that made them, after reading the result. Save choosers differ: a response handler
 * decides whether the name is final and destroys the dialog itself, while run_save repeats run()
 * until that has happened, sharing a save_state_t with the handlers.
 */
#include "pattern-ui-dialogs.h"

#include <array>
#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "dialog-run.h"
#include "platform.h"
#include "project-doc.h"

int (*pattern_ui_dialog_hook)(GtkDialog* dialog) = nullptr;

// Object data key under which run_save stores each filter's extension and file_chooser_response
// reads it back.
static const char* const ext_key = "lobeplot-ext";

static GtkWindow* as_window(GtkWidget* parent) {
  return parent ? GTK_WINDOW(gtk_widget_get_toplevel(parent)) : nullptr;
}

namespace {
// Lives on the stack of run() while the dialog is open. The source field holds the id of the
// timeout still pending, replaced at each firing, so run() can cancel the right one.
struct hook_run_t {
  GtkDialog* dialog;
  guint source;
};
}  // namespace

static gboolean hook_ask(gpointer data) {
  auto* run = static_cast<hook_run_t*>(data);
  // Asked again after a while if the dialog stays open, so that a test sees a dialog that
  // ignored its answer instead of waiting for it forever.
  run->source = g_timeout_add(5000, hook_ask, run);
  if (gtk_widget_get_visible(GTK_WIDGET(run->dialog))) {
    int response = pattern_ui_dialog_hook(run->dialog);
    // GTK_RESPONSE_NONE: the hook clicked a button itself.
    if (response != GTK_RESPONSE_NONE) gtk_dialog_response(run->dialog, response);
  }
  // Retires only the timeout that just fired; its successor is already registered in run->source.
  return G_SOURCE_REMOVE;
}

// Runs the dialog; with a test hook set, the hook answers it from inside the dialog's loop,
// once the dialog had a moment to settle. DIALOG_RUN_QUIT when the program is ending: the
// caller then goes no further.
static int run(GtkWidget* dialog, bool ask_hook = true) {
  // The dialog is not destroyed here, so on this path too the caller still has to do it.
  if (dialog_run_quitting()) return DIALOG_RUN_QUIT;
  hook_run_t hook_run{GTK_DIALOG(dialog), 0};
  if (pattern_ui_dialog_hook && ask_hook) hook_run.source = g_timeout_add(100, hook_ask, &hook_run);
  int response = dialog_run(GTK_DIALOG(dialog));
  // A timeout left pending would later fire with a pointer to this function's dead stack frame.
  if (hook_run.source) g_source_remove(hook_run.source);
  return response;
}

static GtkWidget* message_dialog(GtkWidget* parent, GtkMessageType type, GtkButtonsType buttons,
                                 const char* title, const char* markup) {
  GtkWidget* dialog =
      gtk_message_dialog_new(as_window(parent), GTK_DIALOG_MODAL, type, buttons, nullptr);
  // The text is parsed as markup, so callers with plain text must escape it first, as
  // pattern_ui_dialog does for its arguments.
  gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(dialog), markup);
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  atk_object_set_name(gtk_widget_get_accessible(dialog), title);  // its title, not its kind
  if (!parent) gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  g_signal_connect(dialog, "realize", G_CALLBACK(platform_realize), nullptr);
  return dialog;
}

void pattern_ui_dialog(GtkWidget* parent, GtkMessageType type, const char* title,
                       const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Escapes the arguments but not the format: tags in the format take effect, while an ampersand
  // in a file name shows as itself.
  char* text = g_markup_vprintf_escaped(format, args);
  va_end(args);
  pattern_ui_dialog_markup(parent, type, title, text);
  g_free(text);
}

void pattern_ui_dialog_markup(GtkWidget* parent, GtkMessageType type, const char* title,
                              const char* markup) {
  // A failure met while the program ends is still reported.
  if (dialog_run_quitting()) {
    dialog_run_unseen(title, markup);
    return;
  }
  GtkWidget* dialog = message_dialog(parent, type, GTK_BUTTONS_CLOSE, title, markup);
  run(dialog);
  gtk_widget_destroy(dialog);
}

bool pattern_ui_dialog_yesno(GtkWidget* parent, const char* title, const char* text) {
  GtkWidget* dialog = message_dialog(parent, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, title, text);
  int response = run(dialog);
  gtk_widget_destroy(dialog);
  // Closing the window or a quit gives some other code and so counts as no.
  return response == GTK_RESPONSE_YES;
}

int pattern_ui_dialog_ask_unsaved(GtkWidget* parent) {
  GtkWidget* dialog = message_dialog(parent, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "Project",
                                     "There are some unsaved changes.\nDo you want to save them?");
  // The response goes back unchanged, so besides these three the caller can receive the code for a
  // closed window or DIALOG_RUN_QUIT.
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL, "_Save",
                         GTK_RESPONSE_YES, "_Discard", GTK_RESPONSE_NO, nullptr);
  int response = run(dialog);
  gtk_widget_destroy(dialog);
  return response;
}

static GtkWidget* chooser(GtkWidget* parent, const char* title, GtkFileChooserAction action,
                          const char* accept) {
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(title, as_window(parent), action, "_Cancel", GTK_RESPONSE_CANCEL,
                                  accept, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "realize", G_CALLBACK(platform_realize), nullptr);
  return dialog;
}

static char* run_open(GtkWidget* dialog) {
  char* result = nullptr;
  // The name has to be fetched while the chooser still exists; any answer but accept leaves the
  // result null.
  if (run(dialog) == GTK_RESPONSE_ACCEPT)
    result = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
  gtk_widget_destroy(dialog);
  return result;
}

char* pattern_ui_dialog_open(GtkWidget* parent) {
  GtkWidget* dialog = chooser(parent, "Open project", GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, "Antenna pattern project (*.lobp.gz, *.lobp)");
  gtk_file_filter_add_pattern(filter, "*.lobp");
  gtk_file_filter_add_pattern(filter, "*.lobp.gz");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
  return run_open(dialog);
}

GSList* pattern_ui_dialog_import(GtkWidget* parent) {
  GtkWidget* dialog = chooser(parent, "Import files", GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), TRUE);
  GSList* result = nullptr;
  if (run(dialog) == GTK_RESPONSE_ACCEPT)
    result = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
  gtk_widget_destroy(dialog);
  return result;
}

bool pattern_ui_dialog_has_ext(const char* name, const char* ext) {
  size_t n = strlen(name), k = strlen(ext);
  // The length test comes first because the offset n - k would wrap for a name shorter than the
  // extension. For "a.PNG" and ".png" it is 5 - 4 = 1, and the comparison starts at the dot.
  return n >= k && g_ascii_strcasecmp(name + n - k, ext) == 0;
}

namespace {
// Shared between run_save, which owns it on its stack, and the two signal handlers that receive
// its address.
struct save_state_t {
  char* result;
  bool destroyed;
  bool reissued;   // the handler itself confirmed again with the extension added
  bool typed_ext;  // a name ending in any filter's extension keeps it: it chose that format
};
}  // namespace

// Either destroys the dialog, which ends the loop in run_save, or returns with it still open,
// which makes run_save run it again.
static void file_chooser_response(GtkDialog* dialog, int response, save_state_t* st) {
  if (response != GTK_RESPONSE_ACCEPT) {
    gtk_widget_destroy(GTK_WIDGET(dialog));
    return;
  }
  GtkFileChooser* fc = GTK_FILE_CHOOSER(dialog);
  char* name = gtk_file_chooser_get_filename(fc);
  // Without a name the chooser stays open after the message, so the user can choose again.
  if (!name) {
    pattern_ui_dialog(GTK_WIDGET(dialog), GTK_MESSAGE_ERROR, "Error", "No file selected.");
    return;
  }
  GtkFileFilter* filter = gtk_file_chooser_get_filter(fc);
  const char* ext =
      filter ? static_cast<const char*>(g_object_get_data(G_OBJECT(filter), ext_key)) : nullptr;
  bool keep = !ext || pattern_ui_dialog_has_ext(name, ext);
  // With typed_ext, "plot.svg" is accepted while the PNG filter is active. Without it, only the
  // active filter's extension counts, and "a.ant" under the TUVEX filter becomes "a.ant.tuvexp".
  if (!keep && st->typed_ext) {
    GSList* filters = gtk_file_chooser_list_filters(fc);
    for (GSList* l = filters; l && !keep; l = l->next) {
      const auto* other = static_cast<const char*>(g_object_get_data(G_OBJECT(l->data), ext_key));
      keep = other && pattern_ui_dialog_has_ext(name, other);
    }
    // Frees the list cells only; the filters in it belong to the chooser.
    g_slist_free(filters);
  }
  if (keep) {
    // Ownership of the name passes to the state and from there to the caller of run_save, so it is
    // not freed here.
    st->result = name;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    return;
  }
  // Add the filter's extension to the name as typed, which may hold a folder too, and confirm
  // again, which runs the overwrite question for the new name.
  char* typed = gtk_file_chooser_get_current_name(fc);
  // Falls back to the full file name when the name entry is empty.
  char* with_ext = g_strconcat(typed && *typed ? typed : name, ext, nullptr);
  gtk_file_chooser_set_current_name(fc, with_ext);
  g_free(with_ext);
  g_free(typed);
  g_free(name);
  // Tells run_save not to ask the test hook in the next round, since the answer has already been
  // given on its behalf.
  st->reissued = true;
  // The signal is emitted at once and can re-enter this handler, where the name now ends in the
  // extension and is kept. The dialog may be gone when this returns, so nothing may use it
  // afterwards.
  gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
}

// Connected to the destroy signal, so the loop ends however the dialog went away, not just through
// the response handler.
static void on_destroy(GtkWidget* widget, save_state_t* st) { st->destroyed = true; }

// A save chooser with one filter per (name, pattern, extension) triple.
static char* run_save(GtkWidget* parent, const char* title,
                      std::initializer_list<std::array<const char*, 3>> filters,
                      GtkWidget* extra = nullptr, bool typed_ext = false) {
  GtkWidget* dialog = chooser(parent, title, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
  GtkFileChooser* fc = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_create_folders(fc, TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f[0]);
    gtk_file_filter_add_pattern(filter, f[1]);
    // The filter owns this copy of the extension and frees it with g_free when it is itself
    // finalized.
    g_object_set_data_full(G_OBJECT(filter), ext_key, g_strdup(f[2]), g_free);
    gtk_file_chooser_add_filter(fc, filter);
  }
  if (extra) gtk_file_chooser_set_extra_widget(fc, extra);

  // The handlers keep a pointer to this local, so the dialog must be destroyed before the function
  // returns; both exits ensure that.
  save_state_t st{nullptr, false, false, typed_ext};
  g_signal_connect(dialog, "response", G_CALLBACK(file_chooser_response), &st);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), &st);
  while (!st.destroyed) {
    // The flag is read and cleared before each run, so a reissued confirmation silences the hook
    // for one round only.
    bool reissued = st.reissued;
    st.reissued = false;
    // Ended by a quit: no name, whatever was answered.
    if (run(dialog, !reissued) == DIALOG_RUN_QUIT) {
      // The handler may have accepted a name and destroyed the dialog before the quit was noticed,
      // hence the check here and the release of the result below.
      if (!st.destroyed) gtk_widget_destroy(dialog);
      g_free(st.result);
      return nullptr;
    }
  }
  return st.result;
}

char* pattern_ui_dialog_save(GtkWidget* parent) {
  return run_save(parent, "Save project",
                  {{"Antenna pattern project (*.lobp.gz)", "*.lobp.gz", ".lobp.gz"},
                   {"Antenna pattern project (*.lobp)", "*.lobp", ".lobp"}},
                  gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12));
}

char* pattern_ui_dialog_render(GtkWidget* parent) {
  // The last argument is typed_ext: a typed ".svg" or ".png" overrules the selected filter.
  return run_save(parent, "Render pattern plot",
                  {{"PNG image", "*.png", ".png"}, {"SVG image", "*.svg", ".svg"}}, nullptr, true);
}

char* pattern_ui_dialog_export(GtkWidget* parent) {
  return run_save(parent, "Export pattern data",
                  {{"TUVEX file (*.tuvexp)", "*.tuvexp", ".tuvexp"},
                   {"Radiomobile file (*.ant)", "*.ant", ".ant"}});
}

void pattern_ui_dialog_about(GtkWidget* parent) {
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
  gtk_window_set_transient_for(GTK_WINDOW(dialog), as_window(parent));
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_icon_name(GTK_WINDOW(dialog), "gtk-about");
  gtk_about_dialog_set_program_name(about, "lobeplot");
  gtk_about_dialog_set_version(about, "1.1.1-git");
  gtk_about_dialog_set_logo_icon_name(about, "lobeplot");
  gtk_about_dialog_set_comments(about, "Antenna pattern plotting and analysis software");
  // The temporary string lives until the end of this call, and GTK keeps its own copy.
  gtk_about_dialog_set_website(about, project_doc_uri().c_str());
  gtk_about_dialog_set_license_type(about, GTK_LICENSE_GPL_2_0);
  g_signal_connect(dialog, "activate-link", G_CALLBACK(platform_uri_signal), nullptr);
  g_signal_connect(dialog, "realize", G_CALLBACK(platform_realize), nullptr);
  run(dialog);
  gtk_widget_destroy(dialog);
}
