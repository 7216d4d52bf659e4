// The RDS details window fed with whole recorded sessions of real stations:
// clock time, programme type name, open data applications, RadioText Plus
// items and other networks as the station sent them; updates only on its
// timer and only of what changed; the key, the indicator click, the summary
// on the clipboard and the record toggle.

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "conf.h"
#include "rds-details.h"
#include "rds-record.h"
#include "support/capture.h"
#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui.h"

namespace {

// Feeds a capture's groups as the tuner would send them; a lost block
// ("----") arrives at error level 3.
bool feed_capture(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    capture_group_t g;
    if (!capture_group(line, &g)) continue;
    unsigned errors = 0;
    for (int i = 0; i < 4; i++)
      if (g.lost[i]) errors |= 3u << (6 - 2 * i);
    ui_test_group(g.blocks[0], g.blocks[1], g.blocks[2], g.blocks[3], errors);
  }
  return true;
}

std::string shown(const char* caption) {
  GtkWidget* label = rds_details_value(caption);
  return label ? text_of(label) : "(no row " + std::string(caption) + ")";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

class RdsDetails : public UiTest {
 protected:
  void TearDown() override {
    if (have_window) {
      rds_details_close();
      rds_record_stop();
      conf.rds.pty_set = 0;
    }
    UiTest::TearDown();
  }
};

struct capture_case_t {
  const char* file;
  const char* tune;  // the tuner's frequency line
  const char* pi;    // its PI line
  // Expected, worked out from the groups' bit layouts; "" = nothing shown.
  const char* clock;  // the last clock time in the capture
  const char* ptyn;
  const char* oda;
  const char* rtplus;
  size_t networks;
  const char* network;  // one of them, as its line reads
};

const capture_case_t capture_cases[] = {
    // 4A at line 581: MJD 59082, 15:37 UTC, +4 half hours.
    {"cz_2205_radiof1_2020-08-21.spy", "T93400", "P2205",
     "2020-08-21 15:37 UTC, local 17:37 (+02:00)", "", "", "", 0, nullptr},
    // The last of five 4A groups (22:55 to 22:59, +2 half hours); 3A registers
    // AID 0093 for 12A; 14A lists nine other networks, Radio 3 (C203) with
    // PS over variants 0-3 and PTY 14 from variant 13.
    {"uk_c202_bbcr2_2015-09-27.rds", "T89700", "PC202",
     "2015-09-27 22:59 UTC, local 23:59 (+01:00)", "", "12A  0093  DAB cross-referencing", "", 9,
     "C203  BBC R3    Classics  TP 0  TA 0"},
    // TMC (AID CD46) in 8A; three 4A groups, the last 13:40 UTC.
    {"de_d3f9_landeswelle_2019-05-04.spy", "T101000", "PD3F9",
     "2019-05-04 13:40 UTC, local 15:40 (+02:00)", "", "8A  CD46  Traffic Message Channel (TMC)",
     "", 0, nullptr},
    {"ch_4001_lora-0B_2019-05-04.spy", "T104500", "P4001", "", "", "", "", 0, nullptr},
    // PTYN "CRI." and "CN\r\r"; RT+ registered for 12A, whose groups carry
    // only dummy tags (C740 0000 0000); RMF FM (3F44) with PTY 10 and seven AFs.
    {"pl_3abc_cri-pirate_2019-05-04.spy", "T92800", "P3ABC",
     "2019-05-04 20:39 UTC, local 22:39 (+02:00)", "CRI.CN", "12A  4BD7  RadioText Plus (RT+)",
     "registered in 12A", 9,
     "3F44  RMF FM    Pop M  TP 1  TA 0  AF 89.2 91.0 93.5 93.8 95.3 98.0 99.5"},
};

TEST_F(RdsDetails, ShowsWhatRealStationsSend) {
  if (!have_window) return;
  if (!captures_named()) GTEST_SKIP() << captures_unset;
  for (const capture_case_t& c : capture_cases) {
    SCOPED_TRACE(c.file);
    const std::string path = capture_path(c.file);
    ui_test_feed({"M0", c.tune, c.pi});
    rds_details_open();
    ASSERT_TRUE(feed_capture(path)) << path;
    rds_details_refresh();
    EXPECT_EQ(c.clock, shown("Clock time"));
    // In the PS's faded brackets, as the main window shows a PS.
    EXPECT_EQ(*c.ptyn ? "[" + std::string(c.ptyn) + "]" : "", shown("PTYN"));
    EXPECT_EQ(c.oda, shown("Open data"));
    EXPECT_EQ(c.rtplus, shown("RT+"));
    std::vector<std::string> networks = lines_of(shown("Other networks"));
    EXPECT_EQ(c.networks, networks.size()) << shown("Other networks");
    if (c.network) {
      EXPECT_NE(networks.end(), std::find(networks.begin(), networks.end(), c.network))
          << shown("Other networks");
    }
    EXPECT_EQ(std::string(c.pi + 1), shown("PI"));
    if (std::string(c.file).rfind("pl_", 0) == 0) {
      // Looked at by eye: the window as the user sees it.
      ui_test_pump();
      GtkWidget* w = rds_details_window();
      GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(w), 0, 0,
                                                   gtk_widget_get_allocated_width(w),
                                                   gtk_widget_get_allocated_height(w));
      if (shot) {
        gdk_pixbuf_save(shot, BUILD_DIR "/rds-details-pl_3abc.png", "png", nullptr, nullptr);
        g_object_unref(shot);
      }
    }
    rds_details_close();
  }
}

// RadioText "Now: Blue Monday by New Order" with RT+ tags for title and
// artist in 12A, as the registration announces.
TEST_F(RdsDetails, RadioTextPlusItemsAndRbdsCallLetters) {
  if (!have_window) return;
  conf.rds.pty_set = 1;  // RBDS
  ui_test_feed({"M0", "T99100", "P54A8"});
  const char* rt = "Now: Blue Monday by New Order\r  ";
  for (int seg = 0; seg < 8; seg++) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(rt) + 4 * seg;
    ui_test_group(0x54A8, 0x2000 | seg, p[0] << 8 | p[1], p[2] << 8 | p[3]);
  }
  ui_test_group(0x54A8, 0x3758, 0x0000, 0x4BD7);
  // Toggle 0, running; title at 5 and 10 more, artist at 20 and 8 more.
  ui_test_group(0x54A8, 0xC008, 0x2294, 0x2288);
  rds_details_open();
  EXPECT_EQ("54A8 (WAAA)", shown("PI"));
  EXPECT_EQ("Item title: Blue Monday\nItem artist: New Order", shown("RT+"));
  char* summary = rds_details_summary();
  EXPECT_NE(nullptr, strstr(summary, "RT+: Item title: Blue Monday\n  Item artist: New Order\n"))
      << summary;
  g_free(summary);
}

// Clock times from 4A groups made for the day's edges.
TEST_F(RdsDetails, ClockTimeWithItsLocalTime) {
  if (!have_window) return;
  const struct {
    unsigned c, d;
    const char* shown;
  } cases[] = {
      // MJD 58848 (2019-12-31), 23:59 UTC, -10 half hours: same day in the west.
      {0xCBC1, 0x7EEA, "2019-12-31 23:59 UTC, local 18:59 (-05:00)"},
      // The same minute at +2 half hours is already the next year locally.
      {0xCBC1, 0x7EC2, "2019-12-31 23:59 UTC, local 2020-01-01 00:59 (+01:00)"},
      // MJD 58849, 00:00, offset 0.
      {0xCBC2, 0x0000, "2020-01-01 00:00 UTC, local 00:00 (+00:00)"},
  };
  ui_test_feed({"M0", "T95000", "P1234"});
  rds_details_open();
  for (const auto& c : cases) {
    ui_test_group(0x1234, 0x4001, c.c, c.d);
    rds_details_refresh();
    EXPECT_EQ(c.shown, shown("Clock time"));
  }
}

TEST_F(RdsDetails, OnlyChangedValuesAreSetAndOnlyWhenRefreshed) {
  if (!have_window) return;
  ui_test_feed({"M0", "T95000", "P2205"});
  ui_test_group(0x2205, 0x0548, 0xA6A8, 0x5241);  // PS "RA"
  rds_details_open();
  ASSERT_NE(std::string::npos, markup_of(rds_details_value("PS")).find("RA"));

  std::map<std::string, int> sets;
  std::vector<gulong> ids;
  for (const char* caption :
       {"PI", "PS", "PTY", "Flags", "ECC", "AF", "RadioText A", "RadioText B", "Clock time", "PTYN",
        "Open data", "RT+", "Other networks", "Groups", "Block errors"}) {
    GtkWidget* label = rds_details_value(caption);
    ASSERT_NE(nullptr, label) << caption;
    ids.push_back(g_signal_connect(
        label, "notify::label",
        G_CALLBACK(+[](GObject*, GParamSpec*, gpointer n) { ++*static_cast<int*>(n); }),
        &sets[caption]));
  }
  // A new PS segment: nothing is drawn before the window's own refresh.
  ui_test_group(0x2205, 0x0549, 0xA6A8, 0x4449);  // "DI" at 2
  for (const auto& [caption, n] : sets) EXPECT_EQ(0, n) << caption;
  rds_details_refresh();
  for (const auto& [caption, n] : sets) {
    // The statistics change with every group.
    const bool changed = caption == "PS" || caption == "Groups" || caption == "Block errors";
    EXPECT_EQ(changed ? 1 : 0, n) << caption;
  }
  // Nothing new: the refresh sets nothing.
  for (auto& [caption, n] : sets) n = 0;
  rds_details_refresh();
  for (const auto& [caption, n] : sets) EXPECT_EQ(0, n) << caption;
  EXPECT_NE(std::string::npos, markup_of(rds_details_value("PS")).find("RADI"));
}

TEST_F(RdsDetails, KeyAndIndicatorOpenTheWindow) {
  if (!have_window) return;
  // The key toggles the window, with and without Shift or Caps Lock.
  EXPECT_TRUE(rds_details_key(GDK_KEY_d));
  EXPECT_NE(nullptr, rds_details_window());
  EXPECT_TRUE(rds_details_key(GDK_KEY_D));
  EXPECT_EQ(nullptr, rds_details_window());
  EXPECT_FALSE(rds_details_key(GDK_KEY_e));
  EXPECT_EQ(nullptr, rds_details_window());

  // A click on the indicator arrives at the main window.
  ui_test_pump();
  auto click_at = [](GtkWidget* target) {
    GtkAllocation a;
    gtk_widget_get_allocation(target, &a);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(target, ui.window, a.width / 2, a.height / 2, &x, &y);
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(ui.window)));
    event->button.button = 1;
    event->button.x = x;
    event->button.y = y;
    gboolean handled = FALSE;
    g_signal_emit_by_name(ui.window, "button-press-event", event, &handled);
    gdk_event_free(event);
    return handled;
  };
  ASSERT_TRUE(gtk_widget_is_drawable(ui.l_rds));
  EXPECT_FALSE(click_at(ui.l_pty));
  EXPECT_EQ(nullptr, rds_details_window());
  EXPECT_TRUE(click_at(ui.l_rds));
  EXPECT_NE(nullptr, rds_details_window());
}

TEST_F(RdsDetails, CopyPutsTheSummaryOnTheClipboard) {
  if (!have_window) return;
  ui_test_feed({"M0", "T95000", "P2205"});
  ui_test_group(0x2205, 0x0548, 0xA6A8, 0x5241);
  ui_test_group(0x2205, 0x4541, 0xCD94, 0xF944);  // CT 2020-08-21 15:37 UTC, +2:00
  rds_details_open();
  gtk_button_clicked(GTK_BUTTON(rds_details_copy_button()));
  char* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(nullptr, text);
  EXPECT_EQ(std::string("Frequency: 95.000 MHz\nPI: 2205\nPS: RA      \nPTY: 10 Pop M\n"
                        "Flags: TP 1  TA 0  music\n"
                        "AF: 104.1 104.3\n"
                        "Clock time: 2020-08-21 15:37 UTC, local 17:37 (+02:00)\n"
                        "Groups: 0A 1  4A 1\n"
                        "Block errors: 0.0 % corrected, 0.0 % lost (last 2 groups)\n"),
            text);
  g_free(text);
  EXPECT_NE(nullptr, gtk_widget_get_tooltip_text(rds_details_copy_button()));
  EXPECT_NE(nullptr, gtk_widget_get_tooltip_text(rds_details_record_button()));
}

// A recording whose file could not be made names no file.
TEST_F(RdsDetails, AFileThatWasNeverMadeIsNotNamed) {
  if (!have_window) return;
  char* dir = g_dir_make_tmp("tuvex-details-XXXXXX", nullptr);
  g_autofree char* blocker = g_build_filename(dir, "file", nullptr);
  ASSERT_TRUE(g_file_set_contents(blocker, "x", 1, nullptr));
  conf_update_string_const(&conf.logs.log_dir, blocker);
  ui_test_feed({"M0", "T95000", "P2205"});
  rds_details_open();
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(rds_details_record_button()), TRUE);
  ui_test_group(0x2205, 0x0548, 0xA6A8, 0x5241);
  EXPECT_FALSE(rds_record_flush());
  EXPECT_EQ("Not recording",
            std::string(gtk_label_get_text(GTK_LABEL(rds_details_record_label()))));
  g_unlink(blocker);
  g_rmdir(dir);
  g_free(dir);
  conf_update_string_const(&conf.logs.log_dir, "");
}

TEST_F(RdsDetails, RecordToggleFollowsTheRecorder) {
  if (!have_window) return;
  char* dir = g_dir_make_tmp("tuvex-details-XXXXXX", nullptr);
  conf_update_string_const(&conf.logs.log_dir, dir);
  ui_test_feed({"M0", "T95000", "P2205"});
  rds_details_open();
  GtkToggleButton* record = GTK_TOGGLE_BUTTON(rds_details_record_button());
  gtk_toggle_button_set_active(record, TRUE);
  EXPECT_TRUE(rds_record_active());
  ui_test_group(0x2205, 0x0548, 0xA6A8, 0x5241);
  ASSERT_NE(nullptr, rds_record_path());
  EXPECT_EQ(0u, std::string(rds_record_path()).rfind(std::string(dir) + "/groups/", 0));
  rds_record_flush();
  const std::string path = rds_record_path();
  // Ended elsewhere (a failure, the program's end): the toggle follows.
  rds_record_stop();
  EXPECT_FALSE(gtk_toggle_button_get_active(record));
  g_unlink(path.c_str());
  gchar* date_dir = g_path_get_dirname(path.c_str());
  g_rmdir(date_dir);
  gchar* groups = g_path_get_dirname(date_dir);
  g_rmdir(groups);
  g_rmdir(dir);
  g_free(groups);
  g_free(date_dir);
  g_free(dir);
  conf_update_string_const(&conf.logs.log_dir, "");
}

}  // namespace
