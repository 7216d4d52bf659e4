// RDS from the simulated tuner's own encoder through the whole path: tuner-sim
// as a serial tuner on a pseudo-terminal, the real port opening and reader
// thread, the line parser, the handlers, the decoder and the main window.
// What the window shows is compared with the stations the simulator was
// given. With block errors on, damaged data may reach the window, but only
// with an error mark; flags, PTY and AF come from clean blocks only and must
// never be wrong.

#include <gtest/gtest.h>
#include <pango/pango.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/temp_dir.h"
#include "support/tuner_sink.h"
#include "support/ui_fixture.h"
#include "tuner-conn.h"
#include "tuner.h"
#include "ui-tuner-set.h"
#include "ui.h"

namespace {

constexpr const char* SIM_EXE = BUILD_DIR "/tools/tuner-sim/tuner-sim";
// Simulated time runs this much faster: about 450 groups a second.
constexpr int SIM_SPEED = 40;
// Time spent on each station at least, and at most while waiting for the
// display to be complete (real ms).
constexpr int WATCH_MS = 1200;
constexpr int WATCH_MAX_MS = 6000;

enum { FLAG_UNKNOWN = -1, FLAG_OFF = 0, FLAG_ON = 1 };

// A station as the simulator broadcasts it (UTF-8, as in its station file)
// and what the window must show for it.
struct station_t {
  const char* name;
  int freq;           // kHz
  const char* pi;     // hex; null: no RDS at all
  const char* ps;     // up to 8 characters
  const char* rt[2];  // text A, text B; "" = none
  int pty;
  bool tp, ta, ms;
  std::vector<int> af;  // kHz
  bool version_b;
  // Shown:
  const char* freq_text;
  const char* pty_name;
  std::vector<const char*> af_rows;  // in list order
};

const std::vector<station_t>& stations() {
  static const std::vector<station_t> list = {
      {.name = "Cafe",
       .freq = 95000,
       .pi = "6A11",
       .ps = "CAFÉ <1>",
       // Text A fills all 64 positions (no end marker); text B ends early.
       .rt = {"Café & Bar <live>: 5€ a cup, über-good coffee all day & night!!!",
              "Next: crème brûlée at 10"},
       .pty = 5,
       .tp = true,
       .ta = true,
       .ms = false,
       .af = {87600, 95100, 107900},  // codes 1, 76 and 204
       .version_b = false,
       .freq_text = "95.000",
       .pty_name = "Educate",
       .af_rows = {"87.6", "95.1", "107.9"}},
      // PS over 0B (no AF at all) and RadioText over 2B.
      {.name = "Night",
       .freq = 104000,
       .pi = "6A12",
       .ps = "NIGHT",
       .rt = {"Jazz till dawn", "Sax & soul; 2B only"},
       .pty = 24,
       .tp = false,
       .ta = false,
       .ms = true,
       .af = {},
       .version_b = true,
       .freq_text = "104.000",
       .pty_name = "Jazz",
       .af_rows = {}},
      {.name = "Music only",
       .freq = 99000,
       .pi = nullptr,
       .ps = nullptr,
       .rt = {"", ""},
       .freq_text = "99.000",
       .pty_name = nullptr},
  };
  return list;
}

std::string station_file() {
  std::string out;
  for (const station_t& s : stations()) {
    out += "[" + std::string(s.name) + "]\nfreq=" + std::to_string(s.freq) +
           "\nlevel=65\nbearing=0\nstereo=true\n";
    if (!s.pi) continue;
    out += "pi=" + std::string(s.pi) + "\nps=" + s.ps + "\npty=" + std::to_string(s.pty) +
           "\ntp=" + (s.tp ? "true" : "false") + "\nta=" + (s.ta ? "true" : "false") +
           "\nms=" + (s.ms ? "true" : "false") + "\necc=E1\n";
    if (*s.rt[0]) out += "rt_a=" + std::string(s.rt[0]) + "\n";
    if (*s.rt[1]) out += "rt_b=" + std::string(s.rt[1]) + "\n";
    if (s.version_b) out += "version=B\n";
    if (!s.af.empty()) {
      out += "af=";
      for (int f : s.af) out += std::to_string(f) + ";";
      out += "\n";
    }
  }
  return out;
}

std::u32string u32(const char* utf8) {
  gunichar* s = g_utf8_to_ucs4_fast(utf8, -1, nullptr);
  std::u32string out(reinterpret_cast<char32_t*>(s));
  g_free(s);
  return out;
}

std::string utf8(const std::u32string& s) {
  char* t = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(s.data()), (glong)s.size(), nullptr,
                           nullptr, nullptr);
  std::string out = t ? t : "?";
  g_free(t);
  return out;
}

// ---- What a label draws: its characters and the opacity of each ----

struct drawn_t {
  std::u32string text;
  std::vector<int> alpha;  // percent; 100 = drawn at full opacity
  std::string problem;     // markup the toolkit cannot draw
};

drawn_t drawn(GtkWidget* label) {
  drawn_t d;
  const char* set = gtk_label_get_label(GTK_LABEL(label));
  if (!gtk_label_get_use_markup(GTK_LABEL(label))) {
    d.text = u32(set ? set : "");
    d.alpha.assign(d.text.size(), 100);
    return d;
  }
  PangoAttrList* attrs = nullptr;
  char* text = nullptr;
  GError* error = nullptr;
  if (!pango_parse_markup(set, -1, 0, &attrs, &text, nullptr, &error)) {
    d.problem = std::string("unreadable markup \"") + set + "\": " + error->message;
    g_error_free(error);
    return d;
  }
  std::vector<int> offsets;
  for (const char* p = text; *p; p = g_utf8_next_char(p)) {
    offsets.push_back(static_cast<int>(p - text));
    d.text.push_back(g_utf8_get_char(p));
  }
  d.alpha.assign(d.text.size(), 100);
  PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
  do {
    int start, end;
    pango_attr_iterator_range(it, &start, &end);
    PangoAttribute* a = pango_attr_iterator_get(it, PANGO_ATTR_FOREGROUND_ALPHA);
    if (!a) continue;
    int percent = static_cast<int>(std::lround(((PangoAttrInt*)a)->value * 100.0 / 65535));
    for (size_t i = 0; i < offsets.size(); i++)
      if (offsets[i] >= start && offsets[i] < end) d.alpha[i] = percent;
  } while (pango_attr_iterator_next(it));
  pango_attr_iterator_destroy(it);
  pango_attr_list_unref(attrs);
  g_free(text);
  return d;
}

// A PS or RadioText label: the text between the faded brackets, with the
// error level each character is drawn with (0 clean, 1 to 9 received with
// errors, 10 never received).
struct rds_text_t {
  bool shown = false;  // false: the label is empty (" ")
  char32_t bracket = 0;
  std::u32string chars;
  std::vector<int> level;
  std::string problem;
};

rds_text_t rds_text(GtkWidget* label) {
  rds_text_t t;
  drawn_t d = drawn(label);
  t.problem = d.problem;
  if (!t.problem.empty() || d.text == U" ") return t;
  size_t n = d.text.size();
  bool brackets = n >= 2 && d.alpha[0] == 25 && d.alpha[n - 1] == 25 &&
                  ((d.text[0] == U'[' && d.text[n - 1] == U']') ||
                   (d.text[0] == U'(' && d.text[n - 1] == U')'));
  if (!brackets) {
    t.problem = "no faded brackets around \"" + utf8(d.text) + "\"";
    return t;
  }
  t.shown = true;
  t.bracket = d.text[0];
  t.chars = d.text.substr(1, n - 2);
  for (size_t i = 1; i + 1 < n; i++) {
    int a = d.alpha[i];
    int level = a == 100 ? 0 : (70 - a) / 5;
    if (a != 100 && ((70 - a) % 5 != 0 || level < 1 || level > 10)) {
      t.problem = "character " + std::to_string(i - 1) + " drawn at " + std::to_string(a) + " %";
      return t;
    }
    t.level.push_back(level);
  }
  return t;
}

std::string describe(const rds_text_t& t) {
  std::string s = "\"" + utf8(t.chars) + "\" levels ";
  for (int l : t.level) s += l == 10 ? '-' : static_cast<char>('0' + l);
  return s;
}

// What an indicator shows: 1 on (full opacity), 0 off (faded), -1 blank;
// -2 anything else.
int indicator(GtkWidget* label, const char32_t* name) {
  drawn_t d = drawn(label);
  if (d.text == U"  ") return FLAG_UNKNOWN;
  if (d.text != name) return -2;
  bool full = std::all_of(d.alpha.begin(), d.alpha.end(), [](int a) { return a == 100; });
  bool faded = std::all_of(d.alpha.begin(), d.alpha.end(), [](int a) { return a == 25; });
  return full ? FLAG_ON : faded ? FLAG_OFF : -2;
}

// Music/speech: "MS" with the letter that does not apply faded.
int music(GtkWidget* label) {
  drawn_t d = drawn(label);
  if (d.text == U"  ") return FLAG_UNKNOWN;
  if (d.text != U"MS") return -2;
  if (d.alpha[0] == 100 && d.alpha[1] == 25) return FLAG_ON;
  if (d.alpha[0] == 25 && d.alpha[1] == 100) return FLAG_OFF;
  return -2;
}

std::vector<std::string> af_rows() {
  std::vector<std::string> rows;
  GtkTreeModel* model = GTK_TREE_MODEL(ui.af_model);
  GtkTreeIter it;
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
       ok = gtk_tree_model_iter_next(model, &it)) {
    char* text = nullptr;
    gtk_tree_model_get(model, &it, 1, &text, -1);
    rows.emplace_back(text ? text : "");
    g_free(text);
  }
  return rows;
}

// ---- The checks ----

// The text as the decoder must assemble it: the characters, then the end
// marker (never drawn) when the text is shorter than the buffer.
std::u32string expected_text(const char* utf8_text, size_t capacity) {
  std::u32string t = u32(utf8_text);
  if (t.size() < capacity) t.push_back(U'\r');
  return t;
}

// Levels 2, 4, 5, 6, 7 and 9 come only from a damaged character block
// (3 x data + 2 x info - 1), which may not carry bytes above 0x7E.
bool from_damaged_block(int level) {
  return level == 2 || level == 4 || level == 5 || level == 6 || level == 7 || level == 9;
}

// Code points of the bytes 0x20 to 0x7E.
bool basic_range(char32_t c) {
  if (c == U'$' || c == U'^' || c == U'`') return false;
  return (c >= 0x20 && c <= 0x7D) || c == 0xA4 || c == 0x2015 || c == 0x2016 || c == 0xAF;
}

// Damaged data may be drawn, but only with a mark: a character drawn clean
// must be the right one. Without errors nothing may be marked at all.
std::string check_rds_text(const char* what, const rds_text_t& t, const char* text, size_t capacity,
                           size_t buffer, bool clean) {
  if (!t.problem.empty()) return std::string(what) + ": " + t.problem;
  if (!t.shown) return "";
  std::u32string want = expected_text(text, capacity);
  size_t n = t.chars.size();
  // A text ends only at a clean end marker, so it is as long as the buffer
  // (64 positions for RadioText, of which 2B fills 32) or exactly as long
  // as the station's text.
  size_t len = want.back() == U'\r' ? want.size() - 1 : want.size();
  if (n != buffer && n != len)
    return std::string(what) + " ends at " + std::to_string(n) + ": " + describe(t);
  for (size_t i = 0; i < n; i++) {
    char32_t right = i < want.size() ? want[i] : U' ';
    int level = t.level[i];
    bool bad = (level == 0 && t.chars[i] != right) ||
               (clean && level != 0 && !(level == 10 && t.chars[i] == U' ')) ||
               (from_damaged_block(level) && !basic_range(t.chars[i]));
    if (bad)
      return std::string(what) + " position " + std::to_string(i) + ": " + describe(t) +
             ", want \"" + utf8(want) + "\"";
  }
  return "";
}

std::string pad(const char* ps) {
  std::string s = ps;
  while (g_utf8_strlen(s.c_str(), -1) < 8) s += ' ';
  return s;
}

// What the window must never show while tuned to s.
// pi_confirmed: the PI has been shown clean; a damaged one may not replace it.
std::string wrong_now(const station_t& s, bool clean, bool* pi_confirmed) {
  if (text_of(ui.l_freq) != s.freq_text) return "frequency " + text_of(ui.l_freq);
  std::string pi = text_of(ui.l_pi);
  if (!s.pi) {
    if (pi != " ") return "PI " + pi + " without RDS";
  } else if (pi == s.pi) {
    *pi_confirmed = true;
  } else if (pi != " " || *pi_confirmed) {
    bool marked = pi.size() > 4 && (pi.substr(4) == "?" || pi.substr(4) == "⁇");
    if (clean || !marked || *pi_confirmed) return "PI shown as " + pi;
  }
  size_t rt_capacity = s.version_b ? 32 : 64;
  rds_text_t ps = rds_text(ui.l_ps);
  if (!s.pi && (ps.shown || !ps.problem.empty())) return "PS without RDS: " + describe(ps);
  if (s.pi) {
    std::string e = check_rds_text("PS", ps, pad(s.ps).c_str(), 8, 8, clean);
    if (!e.empty()) return e;
  }
  for (int f = 0; f < 2; f++) {
    rds_text_t rt = rds_text(ui.l_rt[f]);
    std::string what = f ? "RT B" : "RT A";
    if ((!s.pi || !*s.rt[f]) && (rt.shown || !rt.problem.empty()))
      return what + " shown for a station without it: " + describe(rt) + rt.problem;
    if (s.pi && *s.rt[f]) {
      std::string e = check_rds_text(what.c_str(), rt, s.rt[f], rt_capacity, 64, clean);
      if (!e.empty()) return e;
    }
  }
  std::string pty = text_of(ui.l_pty);
  if (pty != " " && (!s.pi || pty != s.pty_name)) return "PTY " + pty;
  int tp = indicator(ui.l_tp, U"TP"), ta = indicator(ui.l_ta, U"TA"), ms = music(ui.l_ms);
  if (tp != FLAG_UNKNOWN && (!s.pi || tp != s.tp)) return "TP shown as " + markup_of(ui.l_tp);
  if (ta != FLAG_UNKNOWN && (!s.pi || ta != s.ta)) return "TA shown as " + markup_of(ui.l_ta);
  if (ms != FLAG_UNKNOWN && (!s.pi || ms != s.ms)) return "MS shown as " + markup_of(ui.l_ms);
  std::vector<std::string> rows = af_rows();
  for (size_t i = 0; i < rows.size(); i++) {
    auto it = std::find_if(s.af_rows.begin(), s.af_rows.end(),
                           [&](const char* r) { return rows[i] == r; });
    if (it == s.af_rows.end()) return "AF row " + rows[i] + " not broadcast";
    if (std::count(rows.begin(), rows.end(), rows[i]) > 1) return "AF row " + rows[i] + " twice";
  }
  return "";
}

// What is still missing from the complete display of s ("" when complete);
// texts: whether PS and RadioText must be complete too.
std::string not_yet(const station_t& s, bool clean, bool texts) {
  if (!s.pi) return "";
  if (text_of(ui.l_pi) != s.pi) return "PI " + text_of(ui.l_pi);
  rds_text_t ps = rds_text(ui.l_ps);
  if (texts && (!ps.shown || ps.chars != u32(pad(s.ps).c_str()) || ps.bracket != U'['))
    return "PS " + describe(ps);
  for (int f = 0; f < 2 && texts; f++) {
    if (!*s.rt[f]) continue;
    rds_text_t rt = rds_text(ui.l_rt[f]);
    if (!rt.shown || rt.chars != u32(s.rt[f]) || rt.bracket != U'(')
      return std::string(f ? "RT B " : "RT A ") + describe(rt);
    if (clean && std::any_of(rt.level.begin(), rt.level.end(), [](int l) { return l; }))
      return "RT marked " + describe(rt);
  }
  if (clean && std::any_of(ps.level.begin(), ps.level.end(), [](int l) { return l; }))
    return "PS marked " + describe(ps);
  if (text_of(ui.l_pty) != s.pty_name) return "PTY " + text_of(ui.l_pty);
  if (indicator(ui.l_tp, U"TP") != s.tp) return "TP " + markup_of(ui.l_tp);
  if (indicator(ui.l_ta, U"TA") != s.ta) return "TA " + markup_of(ui.l_ta);
  if (music(ui.l_ms) != s.ms) return "MS " + markup_of(ui.l_ms);
  std::vector<std::string> want(s.af_rows.begin(), s.af_rows.end());
  if (af_rows() != want) return "AF rows " + std::to_string(af_rows().size());
  drawn_t rds = drawn(ui.l_rds);
  if (rds.text != U"RDS" || rds.alpha[0] != 100) return "RDS indicator " + markup_of(ui.l_rds);
  return "";
}

bool any_marked() {
  for (GtkWidget* label : {ui.l_ps, ui.l_rt[0], ui.l_rt[1]}) {
    rds_text_t t = rds_text(label);
    for (int l : t.level)
      if (l > 0 && l < 10) return true;
  }
  return false;
}

// ---- The simulator ----

struct sim_t {
  GPid pid = 0;
  int out = -1;
};

struct rds_case_t {
  const char* name;
  const char* errors;  // --rds-errors
  bool legacy;         // --legacy-rds: 14-character R lines
  // Whether PS and RadioText are expected complete and right within the
  // time; at high error rates a whole RadioText without a damaged
  // character is rare, and only the marks are checked.
  bool texts_complete;
};

void PrintTo(const rds_case_t& c, std::ostream* os) { *os << c.name; }

class RdsPath : public UiTest, public testing::WithParamInterface<rds_case_t> {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (!have_window) return;
    ui_test_live_tuner();
    dir = make_temp_dir("tuvex-rds-path-XXXXXX");
    ASSERT_FALSE(dir.empty());
  }

  void TearDown() override {
    UiTest::TearDown();  // closes the link first
    if (sim.pid) {
      kill(sim.pid, SIGTERM);
      int status = 0;
      waitpid(sim.pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "tuner-sim status " << status;
      g_spawn_close_pid(sim.pid);
    }
    if (sim.out >= 0) close(sim.out);
    if (!dir.empty()) {
      for (const char* f : {"stations.conf", "tuner"}) unlink((dir + "/" + f).c_str());
      rmdir(dir.c_str());
    }
  }

  // Starts the simulator on a pseudo-terminal and returns the link's path.
  std::string start_sim() {
    std::string file = dir + "/stations.conf", link = dir + "/tuner";
    EXPECT_TRUE(g_file_set_contents(file.c_str(), station_file().c_str(), -1, nullptr));
    std::string speed = std::to_string(SIM_SPEED);
    std::vector<const char*> argv = {SIM_EXE,
                                     "--serial",
                                     "--link",
                                     link.c_str(),
                                     "--stations",
                                     file.c_str(),
                                     "--speed",
                                     speed.c_str(),
                                     "--seed",
                                     "5",
                                     "--rds-errors",
                                     GetParam().errors,
                                     "--stop-with-parent"};
    if (GetParam().legacy) argv.push_back("--legacy-rds");
    argv.push_back(nullptr);
    GError* e = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv.data()), nullptr,
                                  G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &sim.pid, nullptr,
                                  &sim.out, nullptr, &e)) {
      ADD_FAILURE() << SIM_EXE << ": " << e->message;
      g_error_free(e);
      return "";
    }
    std::string device;
    EXPECT_TRUE(read_line(sim.out, &device, 5000)) << "tuner-sim printed no device";
    EXPECT_EQ(0u, device.rfind("/dev/", 0)) << device;
    return link;
  }

  // Tunes to s and watches the window until it shows everything the station
  // sends, for WATCH_MS at least; everything drawn meanwhile is checked.
  void watch(const station_t& s) {
    SCOPED_TRACE(s.name);
    bool clean = GetParam().errors == std::string("0");
    tuner_set_frequency(s.freq);
    ASSERT_TRUE(main_loop_pump_until([&] { return tuner.freq == s.freq; }, 5000))
        << "the tuner did not tune to " << s.freq;
    std::string wrong, missing = "nothing yet";
    bool marked = false, pi_confirmed = false;
    gint64 start = g_get_monotonic_time();
    for (;;) {
      gint64 ms = (g_get_monotonic_time() - start) / 1000;
      if ((ms >= WATCH_MS && missing.empty()) || ms > WATCH_MAX_MS) break;
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
      if (wrong.empty()) {
        wrong = wrong_now(s, clean, &pi_confirmed);
        if (!wrong.empty()) wrong += " after " + std::to_string(ms) + " ms";
      }
      marked = marked || any_marked();
      missing = not_yet(s, clean, GetParam().texts_complete);
    }
    EXPECT_EQ("", wrong);
    EXPECT_EQ("", missing) << "after " << WATCH_MAX_MS << " ms";
    if (!s.pi) return;
    // Damaged groups did reach the window (as marks), so the checks above saw them.
    if (!clean) {
      EXPECT_TRUE(marked) << "no error mark was ever drawn";
    }
  }

  std::string dir;
  sim_t sim;
};

TEST_P(RdsPath, WindowShowsWhatTheStationsBroadcast) {
  if (!have_window) return;
  ASSERT_TRUE(g_file_test(SIM_EXE, G_FILE_TEST_IS_EXECUTABLE)) << SIM_EXE << " not built";
  ASSERT_EQ(64u, u32(stations()[0].rt[0]).size()) << "text A is meant to fill the buffer";
  std::string link = start_sim();
  ASSERT_FALSE(link.empty());

  int64_t handle = -1;
  ASSERT_EQ(TUNER_OPEN_SERIAL_OK, tuner_open_serial(link.c_str(), &handle));
  tuner.thread = tuner_thread_new(TUNER_THREAD_SERIAL, handle);
  ASSERT_TRUE(main_loop_pump_until([] { return tuner.ready != 0; }, 5000))
      << "the tuner never became ready";

  // Each station after another: a new frequency clears what the last one
  // left, and a station without RDS shows none.
  for (const station_t& s : stations()) {
    watch(s);
    if (HasFatalFailure()) return;
  }
}

const rds_case_t cases[] = {
    {"NoErrors", "0", false, true},
    {"Errors", "0.05", false, true},
    {"ManyErrors", "0.25", false, false},
    {"ErrorsLegacyGroups", "0.05", true, true},
};

INSTANTIATE_TEST_SUITE_P(Sim, RdsPath, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<rds_case_t>& i) { return i.param.name; });

}  // namespace
