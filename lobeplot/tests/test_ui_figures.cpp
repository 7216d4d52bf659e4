// The figures in the pattern window: the read-out of the selected pattern, kept current by
// the plot's drawing (also while a measurement streams in), and Copy figures.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "pattern-data.h"
#include "pattern-figures.h"
#include "pattern-ipc.h"
#include "pattern-signal.h"
#include "pattern-ui.h"
#include "pattern.h"
#include "support/display.h"
#include "support/pump.h"

namespace {

// A lobe 3 dB down 10° either side of its centre, at the given sample of count.
double lobe(int i, double centre, int count) {
  double off = std::remainder((i - centre) * 360.0 / count, 360.0);
  return std::max(-10 - 0.03 * off * off, -50.0);
}

class FiguresWindowTest : public WithDisplay<> {
 protected:
  void SetUp() override {
    if (!have_display) GTEST_SKIP() << "no display";
    p = pattern_new();
    ui = pattern_ui(p);
    w = ui->window;
  }
  void TearDown() override {
    if (have_display) pattern_free(p);
  }

  pattern_data_t* add(const char* name, double centre) {
    pattern_signal_t* s = pattern_signal_new();
    for (int i = 0; i < 360; i++) pattern_signal_push(s, lobe(i, centre, 360));
    pattern_signal_set_finished(s);
    pattern_data_t* d = pattern_data_new(s);
    pattern_data_set_name(d, name);
    pattern_add(p, d);
    return d;
  }
  std::string read_out() const { return gtk_label_get_text(GTK_LABEL(w->l_figures)); }
  // Runs the main loop, which draws the plot, until the read-out starts with the text (or,
  // for an empty text, is empty).
  bool shows(const std::string& start) {
    return pump_until(
        [&] { return start.empty() ? read_out().empty() : read_out().rfind(start, 0) == 0; }, 5000);
  }

  pattern_t* p = nullptr;
  pattern_ui_t* ui = nullptr;
  pattern_ui_window_t* w = nullptr;
};

TEST_F(FiguresWindowTest, ReadOutFollowsTheSelectedPattern) {
  add("north", 0);
  add("east", 90);
  gtk_combo_box_set_active(GTK_COMBO_BOX(w->list), 0);
  EXPECT_TRUE(
      shows("Main lobe 0.0°  Beamwidth 20.0°  Side lobe none\n"
            "Front-to-back 40.0 dB  Front-to-rear 40.0 dB"))
      << read_out();
  gtk_combo_box_set_active(GTK_COMBO_BOX(w->list), 1);
  EXPECT_TRUE(shows("Main lobe 90.0°")) << read_out();
  gtk_button_clicked(GTK_BUTTON(w->b_rotate_cw));  // one sample clockwise
  EXPECT_TRUE(shows("Main lobe 91.0°")) << read_out();
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->x_rev), TRUE);  // mirrored
  EXPECT_TRUE(shows("Main lobe 269.0°")) << read_out();
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->x_full_angle), FALSE);
  EXPECT_TRUE(shows("Main lobe -91.0°")) << read_out();
  gtk_combo_box_set_active(GTK_COMBO_BOX(w->list), -1);
  EXPECT_TRUE(shows("")) << read_out();
}

TEST_F(FiguresWindowTest, ReadOutDuringAMeasurement) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  char* replies = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&replies, &length);
  pattern_ipc_init_fd(p, fds[0], out);
  auto send = [&](const std::string& line) {
    ASSERT_EQ(write(fds[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  };
  send("START\n");
  // A turn of 360 samples with its lobe at sample 30. After 60 of them the samples so far
  // fill the circle, so the lobe is drawn (and measured) at the bottom.
  for (int i = 0; i < 60; i++) send("PUSH " + std::to_string(lobe(i, 30, 360)) + "\n");
  EXPECT_TRUE(shows("Main lobe 180.0°")) << read_out();
  for (int i = 60; i < 360; i++) send("PUSH " + std::to_string(lobe(i, 30, 360)) + "\n");
  EXPECT_TRUE(shows("Main lobe 30.0°  Beamwidth 20.0°")) << read_out();
  send("STOP\n");
  close(fds[1]);
  while (pattern_ipc_running() || gtk_events_pending()) gtk_main_iteration_do(FALSE);
  pattern_ipc_cleanup();
  fclose(out);
  free(replies);
}

// A noisy live turn is measured on a smoothed copy, and the read-out's tooltip says so; a
// smooth pattern has no such note.
TEST_F(FiguresWindowTest, ReadOutNotesANoisyCurve) {
  add("smooth", 0);
  GSList* files =
      g_slist_append(nullptr, const_cast<char*>(TEST_DATA_DIR "/live/turn-seed1.tuvexp"));
  pattern_ui_read(ui, files);
  g_slist_free(files);
  EXPECT_TRUE(shows("Main lobe ")) << read_out();
  EXPECT_NE(read_out().find("Side lobe none"), std::string::npos) << read_out();
  char* note = gtk_widget_get_tooltip_text(w->l_figures);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(std::string(note).rfind("Measured on the curve averaged over ", 0), 0u) << note;
  g_free(note);
  gtk_combo_box_set_active(GTK_COMBO_BOX(w->list), 0);
  EXPECT_TRUE(shows("Main lobe 0.0°")) << read_out();
  EXPECT_EQ(gtk_widget_get_tooltip_text(w->l_figures), nullptr);
}

// While samples stream in, the window shows how long the measurement has run and how many
// samples it holds; at its end the read-out goes.
TEST_F(FiguresWindowTest, MeasurementTimeAndSamplesWhileItRuns) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  char* replies = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&replies, &length);
  pattern_ipc_init_fd(p, fds[0], out);
  auto send = [&](const std::string& line) {
    ASSERT_EQ(write(fds[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  };
  auto measuring = [&]() -> std::string {
    return gtk_widget_get_visible(w->l_measuring) ? gtk_label_get_text(GTK_LABEL(w->l_measuring))
                                                  : "(hidden)";
  };
  auto waits_until = [&](const std::function<bool(const std::string&)>& ok) {
    return pump_until([&] { return ok(measuring()); }, 5000);
  };
  auto waits_for = [&](const std::string& end) {
    return waits_until([&](const std::string& t) {
      return t.size() >= end.size() && t.compare(t.size() - end.size(), end.size(), end) == 0;
    });
  };
  EXPECT_EQ(measuring(), "(hidden)");
  send("START\n");
  for (int i = 0; i < 7; i++) send("PUSH -" + std::to_string(i) + "\n");
  EXPECT_TRUE(waits_for(", 7 samples")) << measuring();
  EXPECT_EQ(measuring().rfind("Measuring 0:0", 0), 0u) << measuring();
  // The clock goes on while no sample comes.
  EXPECT_TRUE(waits_until([](const std::string& t) {
    return t.rfind("Measuring 0:0", 0) == 0 && t.rfind("Measuring 0:00", 0) != 0 &&
           t.find(", 7 samples") != std::string::npos;
  })) << measuring();
  send("PUSH 1\n");
  EXPECT_TRUE(waits_for(", 8 samples")) << measuring();
  send("STOP\n");
  EXPECT_TRUE(waits_for("(hidden)")) << measuring();
  close(fds[1]);
  while (pattern_ipc_running() || gtk_events_pending()) gtk_main_iteration_do(FALSE);
  pattern_ipc_cleanup();
  fclose(out);
  free(replies);

  const struct {
    gint64 seconds;
    int samples;
    const char* text;
  } cases[] = {
      {0, 1, "Measuring 0:00, 1 sample"},
      {65, 909, "Measuring 1:05, 909 samples"},
      {3723, 0, "Measuring 1:02:03, 0 samples"},
  };
  for (const auto& c : cases) {
    char* text = pattern_ui_window_measuring_text(c.seconds * G_USEC_PER_SEC, c.samples);
    EXPECT_STREQ(text, c.text);
    g_free(text);
  }
}

TEST_F(FiguresWindowTest, CopyFiguresPutsEveryPatternOnTheClipboard) {
  add("north", 0);
  pattern_hide(p, add("east", 90), true);
  gtk_button_clicked(GTK_BUTTON(w->b_copy_figures));
  char* copied = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  char* table = pattern_figures_table(p);
  ASSERT_NE(copied, nullptr);
  EXPECT_STREQ(copied, table);
  EXPECT_NE(std::string(copied).find("\n1\tnorth\t0\t360\t0.0\t-10.0\t20.0\t"), std::string::npos)
      << copied;
  EXPECT_NE(std::string(copied).find("\n2\teast\t0\t360\t90.0\t"), std::string::npos) << copied;
  g_free(table);
  g_free(copied);
}

}  // namespace
