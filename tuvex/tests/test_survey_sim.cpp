// The station survey as a user meets it: tuner-sim as a serial tuner, a scan
// of its FM band in the scan window, "Identify stations", and the DX log
// afterwards holding every station with RDS above the threshold, PI and PS
// exact, in well under the time the survey could have taken.
// TUVEX_SURVEY_SHOTS naming a folder saves pictures of the scan window there.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "conf.h"
#include "dxlog-window.h"
#include "dxlog.h"
#include "scan-peaks.h"
#include "scan.h"
#include "support/files.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/tuner_sink.h"
#include "support/ui_fixture.h"
#include "survey.h"
#include "tuner-conn.h"
#include "tuner-scan.h"
#include "tuner.h"
#include "ui-tuner-set.h"
#include "ui.h"

namespace {

constexpr const char* SIM_EXE = BUILD_DIR "/tools/tuner-sim/tuner-sim";

using station = std::tuple<int, int, std::string>;  // kHz, PI, PS

// The FM stations of tuner-sim's own band that send RDS; at 104.2 MHz the
// stronger of two co-channel stations. Which of them stand above the
// threshold depends on the antenna's direction: the scan tells.
const std::set<station> BUILTIN_FM = {{87500, 0x6A01, "SIM ONE "},  {89700, 0x6A02, "TALK 89 "},
                                      {93400, 0x6A03, "CLASSIC "},  {93600, 0x6A08, "LOCAL 93"},
                                      {101100, 0x6A04, "SIM ROCK"}, {104200, 0x6A05, "SIM JAZZ"},
                                      {107900, 0x6A06, "DX 107.9"}};

// A band of one's own: one too weak for the threshold, one without RDS.
// (Each is heard from the antenna's best direction.)
const char* const STATION_FILE =
    "[Alpha]\nfreq=88000\nlevel=60\npi=D3C1\nps=ALPHA FM\n\n"
    "[Beta]\nfreq=95500\nlevel=40\npi=C201\nps=Beta 95\n\n"
    "[Faint]\nfreq=99000\nlevel=8\npi=C202\nps=FAINT\n\n"
    "[Plain]\nfreq=102000\nlevel=45\n\n";
// The stations that send RDS, the faint one included: the scan leaves it out.
const std::set<station> FILE_FM = {
    {88000, 0xD3C1, "ALPHA FM"}, {95500, 0xC201, "Beta 95 "}, {99000, 0xC202, "FAINT   "}};

void save_shot(const char* name, GtkWidget* window = nullptr) {
  const char* dir = getenv("TUVEX_SURVEY_SHOTS");
  if (!window) window = scan.window;
  if (!dir || !window) return;
  GdkWindow* w = gtk_widget_get_window(window);
  GdkPixbuf* p =
      gdk_pixbuf_get_from_window(w, 0, 0, gdk_window_get_width(w), gdk_window_get_height(w));
  if (!p) return;
  std::string path = std::string(dir) + "/" + name + ".png";
  gdk_pixbuf_save(p, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(p);
}

struct survey_case {
  const char* name;
  bool builtin;
  const std::set<station>* want;
  int timeout_s;
};

void PrintTo(const survey_case& c, std::ostream* os) { *os << c.name; }

class SurveySim : public UiTest, public testing::WithParamInterface<survey_case> {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (!have_window) return;
    ui_test_live_tuner();
    dir = make_temp_dir("tuvex-survey-XXXXXX");
    ASSERT_FALSE(dir.empty());
    dxlog_open((dir + "/dxlog.sqlite3").c_str());
  }

  void TearDown() override {
    survey_stop();
    if (scan.window) gtk_widget_destroy(scan.window);
    ui_test_pump();
    UiTest::TearDown();
    dxlog_tune(0);
    dxlog_close();
    if (sim_pid) {
      kill(sim_pid, SIGTERM);
      waitpid(sim_pid, nullptr, 0);
      g_spawn_close_pid(sim_pid);
    }
    if (sim_out >= 0) close(sim_out);
    remove_tree(dir);
  }

  std::string start_sim() {
    const std::string link = dir + "/tuner", file = dir + "/stations.conf";
    std::vector<const char*> argv = {SIM_EXE, "--serial",          "--link", link.c_str(), "--seed",
                                     "3",     "--stop-with-parent"};
    if (!GetParam().builtin) {
      g_file_set_contents(file.c_str(), STATION_FILE, -1, nullptr);
      argv.insert(argv.end(), {"--stations", file.c_str()});
    }
    argv.push_back(nullptr);
    GError* e = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv.data()), nullptr,
                                  G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &sim_pid, nullptr,
                                  &sim_out, nullptr, &e)) {
      ADD_FAILURE() << e->message;
      g_error_free(e);
      return "";
    }
    std::string device;
    EXPECT_TRUE(read_line(sim_out, &device, 5000)) << "tuner-sim printed no device";
    return link;
  }

  std::string dir;
  GPid sim_pid = 0;
  int sim_out = -1;
};

TEST_P(SurveySim, AScanThenIdentifyStationsFillsTheDxLog) {
  if (!have_window) return;
  ASSERT_TRUE(g_file_test(SIM_EXE, G_FILE_TEST_IS_EXECUTABLE)) << SIM_EXE << " not built";
  const std::string link = start_sim();
  ASSERT_FALSE(link.empty());
  int64_t handle = -1;
  ASSERT_EQ(TUNER_OPEN_SERIAL_OK, tuner_open_serial(link.c_str(), &handle));
  tuner.thread = tuner_thread_new(TUNER_THREAD_SERIAL, handle);
  ASSERT_TRUE(main_loop_pump_until([] { return tuner.ready != 0; }, 5000));
  tuner_set_frequency(90000);
  ASSERT_TRUE(main_loop_pump_until([] { return tuner_get_freq() == 90000; }, 5000));

  // The scan, as from the window: CCIR from the presets, Start.
  conf.dxlog.timeout = GetParam().timeout_s;
  scan_dialog();
  scan_menu_clear();
  scan_menu_preset_ccir();
  // A narrow filter, as for neighbours 200 kHz apart: 55 kHz.
  gtk_combo_box_set_active(GTK_COMBO_BOX(scan.c_bandwidth), 18);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(scan.b_continuous), FALSE);
  gtk_button_clicked(GTK_BUTTON(scan.b_start));
  ASSERT_TRUE(
      main_loop_pump_until([] { return scan.data && !scan.running && !scan.locked; }, 10000))
      << "no scan came back";

  ui_test_messages().clear();
  const gint64 start = g_get_monotonic_time();
  scan_menu_survey();
  ASSERT_TRUE(survey_running()) << (ui_test_messages().empty() ? "" : ui_test_messages()[0].text);
  main_loop_pump_until([] { return survey_results().size() >= 2; }, 30000);
  save_shot(GetParam().builtin ? "survey-running" : "survey-file-running");
  const size_t peaks = survey_results().size();
  ASSERT_TRUE(main_loop_pump_until([] { return !ui_test_messages().empty(); }, 120000))
      << "the survey did not end";
  const double seconds = (g_get_monotonic_time() - start) / 1e6;
  ui_test_pump();
  save_shot(GetParam().builtin ? "survey-done" : "survey-file-done");

  // Every station with RDS that the scan shows as a peak above the
  // threshold, with its PI and PS exactly, and nothing else. (Local 93 at
  // 93.6 MHz hides in the skirt of Classic Sim 200 kHz below, from the same
  // direction: no scan shows it.)
  const tuner_scan_t* d = scan.data;
  const float floor = scan_peaks_floor(d->points, d->count);
  std::set<station> want;
  for (const station& st : *GetParam().want)
    for (int i = 0; i < d->count; i++) {
      const float v = d->points[i].level;
      if (d->points[i].freq == std::get<0>(st) && v >= floor + conf.dxlog.threshold &&
          (i == 0 || d->points[i - 1].level < v) &&
          (i == d->count - 1 || d->points[i + 1].level < v))
        want.insert(st);
    }
  EXPECT_GE(want.size(), GetParam().builtin ? 4u : 2u) << "too few stations to show anything";
  ASSERT_TRUE(dxlog_sync());
  std::vector<dxlog_row_t> rows;
  std::string error;
  ASSERT_TRUE(dxlog_read_all(dxlog_path(), &rows, &error)) << error;
  std::set<station> got;
  for (const dxlog_row_t& r : rows) got.insert({r.freq, r.pi, r.ps});
  EXPECT_EQ(got, want);
  if (getenv("TUVEX_SURVEY_SHOTS")) {
    dxlog_window_open();
    run_for(800, [] { return false; });
    save_shot(GetParam().builtin ? "dxlog-window" : "dxlog-window-file", dxlog_window.window);
    dxlog_window_close();
  }

  const auto& r = survey_results();
  int found = 0;
  for (const survey_result_t& s : r) found += s.outcome == survey_outcome::found;
  EXPECT_EQ(found, (int)want.size());
  EXPECT_EQ(ui_test_messages()[0].title, "Station survey");
  EXPECT_NE(ui_test_messages()[0].text.find("Found: " + std::to_string(found)), std::string::npos)
      << ui_test_messages()[0].text;
  // Found stations end their wait; only the silent ones use all of it.
  const int silent = (int)r.size() - found;
  EXPECT_LT(seconds, silent * GetParam().timeout_s + found * GetParam().timeout_s / 2.0)
      << r.size() << " peaks";
  EXPECT_GE(peaks, 2u);
  EXPECT_TRUE(main_loop_pump_until([] { return tuner_get_freq() == 90000; }, 3000))
      << "the tuner did not go back where it started";
}

const survey_case cases[] = {
    {"BuiltinBand", true, &BUILTIN_FM, 8},
    {"StationFile", false, &FILE_FM, 8},
};

INSTANTIATE_TEST_SUITE_P(Sim, SurveySim, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<survey_case>& i) { return i.param.name; });

}  // namespace
