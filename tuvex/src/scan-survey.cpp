// The scan window's station survey: "Identify stations" in the scan menu,
// the progress row with its Stop button, the names over the found stations'
// marks and the summary at the end.

#include <string>
#include <utility>
#include <vector>

#include "conf.h"
#include "scan-draw.h"
#include "scan-peaks.h"
#include "scan.h"
#include "scheduler.h"
#include "survey.h"
#include "tuner-scan.h"
#include "tuner.h"
#include "ui.h"

namespace {

constexpr const char* TITLE = "Station survey";

// These pointers are set anew for each window and not cleared when it closes, so scan.window has
// to be checked before they are used.
struct {
  GtkWidget* box;  // the progress row, shown while a survey runs
  GtkWidget* l_progress;
  GtkWidget* b_stop;
} w;

// Filled by on_result and emptied when the next survey starts. The plot reads it through
// scan_survey_names, so the names also survive closing the window.
std::vector<std::pair<int, std::string>> names;
survey_summary_t last_summary;
int progress[3];  // index, count, frequency of the station being tuned

// The Start button is disabled while the survey row shows, which also makes scan_try_toggle's
// click path unavailable.
void set_running(bool running) {
  if (!scan.window) return;
  gtk_widget_set_visible(w.box, running);
  gtk_widget_set_sensitive(scan.b_start, !running);
}

void on_progress(int index, int count, int freq) {
  // Stored before the window check, so a window opened later in the survey can show the current
  // station.
  progress[0] = index, progress[1] = count, progress[2] = freq;
  if (!scan.window) return;
  char mhz[32];
  scan_freq_text(freq, mhz, sizeof(mhz));
  // index counts from 0, so the first of 12 stations reads "1 of 12".
  char* text = g_strdup_printf("Identifying %d of %d\n%s MHz", index + 1, count, mhz);
  gtk_label_set_text(GTK_LABEL(w.l_progress), text);
  g_free(text);
}

void on_result(const survey_result_t& r) {
  // A silent frequency gets neither a name nor a mark; the other outcomes get both.
  if (r.outcome == survey_outcome::silent) return;
  char pi[8];
  // Stands in for the name when no PS came: 0x1F is written as "001F".
  g_snprintf(pi, sizeof(pi), "%04X", (unsigned)r.pi);
  names.emplace_back(r.freq, r.ps.empty() ? std::string(pi) : r.ps);
  conf_uniq_int_list_add(&conf.scan.marks, r.freq);
  scan_queue_redraw();
}

// Runs once from the main loop, after on_finished has returned, and so works from the copy in
// last_summary.
gboolean show_summary(gpointer) {
  const survey_summary_t& s = last_summary;
  ui_dialog(scan.window, GTK_MESSAGE_INFO, TITLE, "%sFound: %d\nSilent: %d\nTimed out: %d",
            s.stopped ? "Stopped.\n" : "", s.found, s.silent, s.timed_out);
  return G_SOURCE_REMOVE;
}

// A scan or the scheduler started meanwhile: they tune, the survey stops.
bool busy() { return scan.running || scheduler_is_running() || !tuner.thread; }

void on_finished(const survey_summary_t& summary) {
  set_running(false);
  last_summary = summary;
  // Deferring the dialog lets the survey finish its own call first, rather than wait inside it for
  // the user.
  g_idle_add(show_summary, nullptr);
}

}  // namespace

const std::vector<std::pair<int, std::string>>* scan_survey_names() { return &names; }

void scan_survey_build() {
  w.box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  w.l_progress = gtk_label_new("");
  gtk_label_set_ellipsize(GTK_LABEL(w.l_progress), PANGO_ELLIPSIZE_END);
  gtk_label_set_xalign(GTK_LABEL(w.l_progress), 0);
  gtk_box_pack_start(GTK_BOX(w.box), w.l_progress, TRUE, TRUE, 0);
  w.b_stop = gtk_button_new_with_label("Stop");
  gtk_widget_set_name(w.b_stop, "small-button");
  g_signal_connect_swapped(w.b_stop, "clicked", G_CALLBACK(survey_stop), nullptr);
  gtk_box_pack_start(GTK_BOX(w.box), w.b_stop, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(scan.box_panel), w.box, FALSE, TRUE, 0);
  gtk_widget_show_all(w.box);
  // The children are shown first; from then on the row ignores show_all, so the
  // gtk_widget_show_all on the window in scan_dialog does not reveal it without a survey.
  gtk_widget_set_no_show_all(w.box, TRUE);
  gtk_widget_set_visible(w.box, FALSE);
}

// Brings a newly opened window up to date with a survey that went on while it was closed.
void scan_survey_opened() {
  if (!survey_running()) return;
  set_running(true);
  on_progress(progress[0], progress[1], progress[2]);
}

void scan_menu_survey() {
  if (!tuner.thread) {
    ui_dialog(scan.window, GTK_MESSAGE_INFO, TITLE, "%s", "A station survey needs a tuner.");
    return;
  }
  // A second request during a survey is ignored without a message.
  if (survey_running()) return;
  if (scan.running || scan.locked || scheduler_is_running()) {
    ui_dialog(scan.window, GTK_MESSAGE_INFO, TITLE, "%s",
              "A station survey cannot start while a scan or the scheduler runs.");
    return;
  }
  if (!scan.data || scan.data->count < 2) {
    ui_dialog(scan.window, GTK_MESSAGE_INFO, TITLE, "%s",
              "There is no scan to take the stations from.");
    return;
  }
  // Settings from the file, kept to what makes sense.
  const int threshold = CLAMP(conf.dxlog.threshold, 1, 80);
  const int timeout = CLAMP(conf.dxlog.timeout, 1, 600);
  const std::vector<int> peaks = scan_peaks(scan.data->points, scan.data->count, threshold);
  if (peaks.empty()) {
    ui_dialog(scan.window, GTK_MESSAGE_INFO, TITLE,
              "The scan shows no station %d dB above its noise floor.", threshold);
    return;
  }
  // The old names go only now, so a refusal above leaves them on the plot. The marks of an earlier
  // survey are kept.
  names.clear();
  // The hooks and the progress row are set up before survey_start, so even a report made during
  // that call finds them ready.
  survey_hooks.progress = on_progress;
  survey_hooks.result = on_result;
  survey_hooks.finished = on_finished;
  survey_hooks.busy = busy;
  set_running(true);
  survey_start(peaks, timeout);
  scan_queue_redraw();
}
