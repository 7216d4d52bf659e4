// The configuration file: defaults, reading rules, what a save keeps, and
// write failures. The credential store is off here (see test_conf_keyring).

#include "support/conf_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

// The default location must never be the real user's: point it at a
// scratch directory before anything asks GLib for it.
static scratch_dir config_home;
// The flag exists for its initialiser, which runs before main and after config_home, defined above
// it, has been constructed. GLib remembers the configuration directory from the first query, so
// setting the variable later would have no effect. TRUE replaces a value inherited from the
// environment.
static const bool config_home_set =
    g_setenv("XDG_CONFIG_HOME", config_home.file("config").c_str(), TRUE);

namespace {

// Gives each test a scratch directory of its own and the path of a configuration file in it. The
// file itself does not exist until a test writes it or conf_init creates it with defaults.
class ConfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so no test goes on with paths built from an
    // empty directory name.
    ASSERT_FALSE(dir.path().empty());
    conf_secret_enabled = false;
    ui_report_connect();
    // Dialogs end up in conf_messages instead of on the screen. That list outlives a single test,
    // hence the clearing below.
    ui_dialog_hook = conf_capture;
    conf_messages.clear();
  }
  void TearDown() override { ui_dialog_hook = nullptr; }

  // Loads `text` as the configuration file and forgets the start-up messages.
  void load(const std::string& text) {
    write_file(file, text);
    conf_init(file.c_str());
  }
  // Returns the bytes on disk after the write, so the tests compare the real file and not the
  // record in memory.
  std::string save() {
    conf_write();
    return read_file(file);
  }

  // Must stay above file, whose initialiser uses it: members are initialised in the order of their
  // declaration.
  scratch_dir dir;
  std::string file = dir.file("tuvex.conf");
};

// Lists the groups in the order of the text. The result of the load is not looked at, so text that
// fails to parse shows up as missing names.
std::vector<std::string> group_names(const std::string& text) {
  std::vector<std::string> names;
  GKeyFile* file = g_key_file_new();
  g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr);
  gchar** groups = g_key_file_get_groups(file, nullptr);
  for (gchar** g = groups; *g; g++) names.emplace_back(*g);
  g_strfreev(groups);
  g_key_file_free(file);
  return names;
}

// Copies the integers packed into the data pointers; the list stays with the caller.
std::vector<int> to_vector(GList* list) {
  std::vector<int> out;
  for (GList* l = list; l; l = l->next) out.push_back(GPOINTER_TO_INT(l->data));
  return out;
}

// Walking backwards while prepending keeps the order of values: for {5, 9} first 9 is put in, then
// 5 before it. The caller frees the list.
GList* to_list(const std::vector<int>& values) {
  GList* list = nullptr;
  for (auto v = values.rbegin(); v != values.rend(); ++v)
    list = g_list_prepend(list, GINT_TO_POINTER(*v));
  return list;
}

// Runs body in a child process, for changes that must not outlive one case
// (a file size limit, another user id). Returns the child's exit code.
int in_child(const std::function<int()>& body) {
  // Empties the stdio buffers before the fork, otherwise the child would inherit pending output
  // and could print it a second time.
  fflush(nullptr);
  pid_t pid = fork();
  // _exit skips static destructors and exit handlers, which belong to the parent: the child must
  // not tear down config_home or the test framework. Test failures recorded in the child would be
  // lost too, so bodies report through their return value.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives a value above 128, apart from the small codes the bodies
  // return. SIGALRM, number 14 on Linux, gives 142.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST_F(ConfTest, MissingDirectoryAndFileGiveAFileOfDefaults) {
  gchar* conf_dir = g_build_filename(g_get_user_config_dir(), "tuvex", nullptr);
  std::string expected_file = std::string(conf_dir) + "/tuvex.conf";
  ASSERT_EQ(std::string(g_get_user_config_dir()), config_home.file("config"));
  // The peek test near the end of the file creates this directory and removes just the file in it,
  // so this test has to run first, as the order of definition ensures.
  ASSERT_FALSE(g_file_test(conf_dir, G_FILE_TEST_EXISTS));

  // A null path selects the default location, which conf_init has to create, directory included.
  conf_init(nullptr);

  struct stat st;
  ASSERT_EQ(stat(conf_dir, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(conf_messages.size(), 1u);
  EXPECT_EQ(conf_messages[0].type, GTK_MESSAGE_INFO);
  EXPECT_EQ(conf_messages[0].title, "Configuration");
  EXPECT_EQ(conf_messages[0].text, "Unable to read the configuration.\n\nUsing default settings.");
  EXPECT_EQ(read_file(expected_file), data_file("defaults.conf"));
  // There was no old file, so there is nothing to keep as a backup.
  EXPECT_FALSE(g_file_test((expected_file + ".bak").c_str(), G_FILE_TEST_EXISTS));

  // Next start: the file is there, nothing to tell.
  conf_messages.clear();
  conf_init(nullptr);
  EXPECT_TRUE(conf_messages.empty());
  EXPECT_EQ(read_file(expected_file), data_file("defaults.conf"));
  g_free(conf_dir);
}

TEST_F(ConfTest, DefaultsAreInTheRecord) {
  // The file does not exist here, so the values below come from the built-in defaults and not from
  // a parsed file.
  conf_init(file.c_str());
  EXPECT_STREQ(conf.connection.serial, "/dev/ttyUSB0");
  ASSERT_EQ(g_strv_length(conf.connection.host), 1u);
  EXPECT_STREQ(conf.connection.host[0], "localhost");
  EXPECT_EQ(conf.connection.port, 7373);
  EXPECT_STREQ(conf.connection.password, "");
  EXPECT_STREQ(conf.logs.log_dir, "");
  EXPECT_EQ(conf.scheduler.count, 0u);
  EXPECT_EQ(conf.scan.marks, nullptr);
  EXPECT_EQ(conf.antenna.count, 4);
  EXPECT_EQ(conf.presets[11], 107900);
  GdkRGBA rds;
  gdk_rgba_parse(&rds, "#3333FF");
  // Comparing with a parsed colour avoids spelling out the fractions into which GdkRGBA turns the
  // 0x33 bytes.
  EXPECT_TRUE(gdk_rgba_equal(&conf.signal.color_rds, &rds));
  EXPECT_TRUE(conf.interface.dark_theme);
  EXPECT_EQ(conf.keyboard.switch_antenna, 65535);
}

// A file with every key away from its default is written back byte for byte.
TEST_F(ConfTest, EveryKeyIsReadAndWrittenBackUnchanged) {
  std::string all = data_file("all-keys.conf");
  std::string defaults = data_file("defaults.conf");
  // The test file must really differ from the defaults in every key.
  GKeyFile* a = g_key_file_new();
  GKeyFile* d = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_data(a, all.data(), all.size(), G_KEY_FILE_NONE, nullptr));
  ASSERT_TRUE(
      g_key_file_load_from_data(d, defaults.data(), defaults.size(), G_KEY_FILE_NONE, nullptr));
  // The walk follows the groups and keys of the defaults, so a key added there and forgotten in
  // all-keys.conf fails here instead of going untested.
  gchar** groups = g_key_file_get_groups(d, nullptr);
  for (gchar** g = groups; *g; g++) {
    gchar** keys = g_key_file_get_keys(d, *g, nullptr, nullptr);
    for (gchar** k = keys; *k; k++) {
      // g_key_file_get_value returns the raw text, so both sides are compared before lists or
      // escapes are interpreted.
      gchar* dv = g_key_file_get_value(d, *g, *k, nullptr);
      gchar* av = g_key_file_get_value(a, *g, *k, nullptr);
      EXPECT_NE(av, nullptr) << *g << "." << *k;
      if (av) {
        EXPECT_STRNE(av, dv) << *g << "." << *k;
      }
      g_free(dv);
      g_free(av);
    }
    g_strfreev(keys);
  }
  g_strfreev(groups);
  g_key_file_free(a);
  g_key_file_free(d);

  load(all);
  EXPECT_TRUE(conf_messages.empty());
  // A few fields of each kind, to see values land where they belong.
  EXPECT_EQ(conf.window.y, 20);
  // In a plain string ';' is an ordinary character, and the first '=' of the line ends the key, so
  // the second one belongs to the value.
  EXPECT_STREQ(conf.connection.serial, "/dev/serial/by-id/usb-tuner;odd=name");
  ASSERT_EQ(g_strv_length(conf.connection.host), 3u);
  // In a list the same character separates entries, so one inside an entry must be escaped in the
  // file and unescaped on reading.
  EXPECT_STREQ(conf.connection.host[2], "Host;With;Semicolons");
  EXPECT_EQ(conf.connection.port, 2001);
  EXPECT_EQ(conf.interface.title_tuner_mode, 5);
  EXPECT_FALSE(conf.interface.screen_clipboard);
  EXPECT_DOUBLE_EQ(conf.signal.offset, -12.5);
  EXPECT_DOUBLE_EQ(conf.signal.color_stereo.alpha, 0.5);
  EXPECT_EQ(conf.antenna.ant_offset[3], 1000000);
  // The list has all four entries, so the empty third one is a value and is not filled with a
  // default.
  EXPECT_STREQ(conf.antenna.ant_name[2], "");
  // GKeyFile strips blanks after the '=', so a leading space survives only as an escape.
  // Backslash, tab and newline in the fields below depend on escapes in the same way.
  EXPECT_STREQ(conf.antenna.ant_name[1], " Dipole N");
  EXPECT_STREQ(conf.antenna.ant_name[3], "Loop\\MW");
  EXPECT_STREQ(conf.logs.screen_dir, " /home/user/Pictures/tuvex\tshots\nx");
  EXPECT_EQ(conf.keyboard.mode_toggle, 21);
  EXPECT_EQ(conf.presets[0], 1);
  ASSERT_EQ(conf.scheduler.count, 3u);
  EXPECT_EQ(conf.scheduler.timeouts[2], 3600);
  EXPECT_EQ(conf.scheduler.default_timeout, 45);
  EXPECT_EQ(conf.scan.bw, -1);
  EXPECT_EQ(to_vector(conf.scan.marks), (std::vector<int>{-100, 87600, 95000, 2147483647}));
  EXPECT_STREQ(conf.links.listen_address, "192.168.1.5");
  EXPECT_EQ(conf.dxlog.key, 75);
  EXPECT_EQ(conf.dxlog.threshold, 14);
  EXPECT_EQ(conf.dxlog.timeout, 20);

  EXPECT_EQ(save(), all);
  // The second round reads the program's own output, which shows that the result is stable and not
  // just a copy of the test's input.
  conf_init(file.c_str());
  EXPECT_EQ(save(), all);
}

// One configuration text, and the key whose value is looked up after loading and saving it.
struct read_case {
  const char* name;
  const char* file;
  const char* group;
  const char* key;
  const char* written;  // value in the file after a save; null: key absent
};
CONF_CASE_NAME(read_case)

class ConfReadTest : public ConfTest, public ::testing::WithParamInterface<read_case> {};

// Checks reading and writing in one go, so the expected value is in the form that a save produces:
// a boolean given as 0 comes back as false, a colour as rgb(). No message is expected, because a
// bad value is replaced silently.
TEST_P(ConfReadTest, ValueIsReadAsExpected) {
  const read_case& c = GetParam();
  load(c.file);
  EXPECT_TRUE(conf_messages.empty());
  EXPECT_EQ(key_value(save(), c.group, c.key), c.written ? c.written : "<absent>");
}

// A port keeps its low 16 bits: 70000 - 65536 = 4464, and -1 becomes 65535. "Yagi;;" has two
// entries, fewer than the four antennas, so the empty second one takes the default Ant B;
// "A;;C;D;" is complete and keeps its empty entry. One bad integer rejects a whole list, so
// presets "1;x;3;" falls back to all twelve defaults. Scheduler timeouts are clamped one by one:
// 4294968, 0 and 7 become 99999, 1 and 7.
const read_case read_cases[] = {
    {"AntNameShortListPadsEmptyAndMissing", "[antenna]\nant_name=Yagi;;\n", "antenna", "ant_name",
     "Yagi;Ant B;Ant C;Ant D;"},
    {"AntNameFullListKeepsEmptyEntry", "[antenna]\nant_name=A;;C;D;\n", "antenna", "ant_name",
     "A;;C;D;"},
    {"AntNameLongerListKept", "[antenna]\nant_name=A;B;C;D;E;\n", "antenna", "ant_name",
     "A;B;C;D;E;"},
    {"AntNameNotAList", "[antenna]\nant_name=\\xyz\n", "antenna", "ant_name",
     "Ant A;Ant B;Ant C;Ant D;"},
    {"PresetsOneValue", "[presets]\npresets=90000;\n", "presets", "presets",
     "90000;89400;91300;93100;95000;96800;98600;100500;102400;104200;106100;107900;"},
    {"PresetsBeyondTwelveIgnored", "[presets]\npresets=1;2;3;4;5;6;7;8;9;10;11;12;13;\n", "presets",
     "presets", "1;2;3;4;5;6;7;8;9;10;11;12;"},
    {"PresetsNotIntegers", "[presets]\npresets=1;x;3;\n", "presets", "presets",
     "87600;89400;91300;93100;95000;96800;98600;100500;102400;104200;106100;107900;"},
    {"SchedulerShorterListCounts", "[scheduler]\nfreqs=87600;95000;107900;\ntimeouts=5;10;\n",
     "scheduler", "freqs", "87600;95000;"},
    {"SchedulerShorterListCountsTimeouts", "[scheduler]\nfreqs=87600;95000;\ntimeouts=5;10;15;\n",
     "scheduler", "timeouts", "5;10;"},
    {"SchedulerListNotAllIntegers", "[scheduler]\nfreqs=87600;x;\ntimeouts=5;10;\n", "scheduler",
     "timeouts", nullptr},
    {"SchedulerOneListMissing", "[scheduler]\nfreqs=87600;\n", "scheduler", "freqs", nullptr},
    {"MarksSortedAndUnique", "[scan]\nmarks=89400;87600;89400;\n", "scan", "marks", "87600;89400;"},
    {"MarksEmptyRemoved", "[scan]\nmarks=\n", "scan", "marks", nullptr},
    {"AntennaCountAboveFour", "[antenna]\ncount=7\n", "antenna", "count", "4"},
    {"AntennaCountZero", "[antenna]\ncount=0\n", "antenna", "count", "0"},
    {"AntennaCountNegative", "[antenna]\ncount=-2\n", "antenna", "count", "-2"},
    {"AntennaListsPadded", "[antenna]\nant_start=1;2;\n", "antenna", "ant_start", "1;2;0;0;"},
    {"AntennaListsCut", "[antenna]\nant_stop=1;2;3;4;5;\n", "antenna", "ant_stop", "1;2;3;4;"},
    {"AntennaListBad", "[antenna]\nant_offset=1;two;\n", "antenna", "ant_offset", "0;0;0;0;"},
    {"ColourNotAColour", "[signal]\ncolor_rds=greenish\n", "signal", "color_rds", "rgb(51,51,255)"},
    {"ColourEmpty", "[signal]\ncolor_mono=\n", "signal", "color_mono", "rgb(181,181,255)"},
    {"ColourHexForm", "[signal]\ncolor_rds=#102030\n", "signal", "color_rds", "rgb(16,32,48)"},
    {"ColourNamed", "[signal]\ncolor_rds_dark=red\n", "signal", "color_rds_dark", "rgb(255,0,0)"},
    {"PortLow16Bits", "[connection]\nport=70000\n", "connection", "port", "4464"},
    {"PortNegative", "[connection]\nport=-1\n", "connection", "port", "65535"},
    {"PortNotANumber", "[connection]\nport=telnet\n", "connection", "port", "7373"},
    {"IntegerWithTrailingText", "[signal]\nheight=12px\n", "signal", "height", "110"},
    {"IntegerOutOfRange", "[scan]\nstart=99999999999\n", "scan", "start", "87500"},
    {"BooleanNumeric", "[interface]\nutc=0\n", "interface", "utc", "false"},
    {"BooleanBad", "[interface]\nutc=maybe\n", "interface", "utc", "true"},
    {"DoubleNotANumber", "[signal]\noffset=nan\n", "signal", "offset", "0"},
    {"DoubleInfinite", "[signal]\noffset=-inf\n", "signal", "offset", "0"},
    {"DoubleText", "[signal]\noffset=loud\n", "signal", "offset", "0"},
    {"HostEmptyList", "[connection]\nhost=\n", "connection", "host", "localhost;"},
    {"HostOneEmptyEntryKept", "[connection]\nhost=;\n", "connection", "host", ";"},
    {"StringNotUtf8", "[logs]\nscreen_dir=\xff\xfe\n", "logs", "screen_dir", ""},
    // Values no control or dialog could give: a list index outside its list
    // takes the default, a number the nearest end of the dialog's range.
    {"AgcOutsideItsList", "[tuner]\nagc=7\n", "tuner", "agc", "2"},
    {"AgcNegative", "[tuner]\nagc=-1\n", "tuner", "agc", "2"},
    {"AgcLastEntry", "[tuner]\nagc=3\n", "tuner", "agc", "3"},
    {"DeemphasisOutsideItsList", "[tuner]\ndeemphasis=3\n", "tuner", "deemphasis", "0"},
    {"DeemphasisNegative", "[tuner]\ndeemphasis=-1\n", "tuner", "deemphasis", "0"},
    {"DeemphasisLastEntry", "[tuner]\ndeemphasis=2\n", "tuner", "deemphasis", "2"},
    {"UnitOutsideItsList", "[signal]\nunit=3\n", "signal", "unit", "0"},
    {"DisplayOutsideItsList", "[signal]\ndisplay=-1\n", "signal", "display", "1"},
    {"EventActionOutsideItsList", "[interface]\nevent_action=9\n", "interface", "event_action",
     "0"},
    {"TitleModeOutsideItsList", "[interface]\ntitle_tuner_mode=6\n", "interface",
     "title_tuner_mode", "0"},
    {"ErrorLevelOutsideItsList", "[rds]\nps_info_error=5\n", "rds", "ps_info_error", "2"},
    {"PtySetOutsideItsList", "[rds]\npty_set=2\n", "rds", "pty_set", "0"},
    {"SignalHeightAboveTheRange", "[signal]\nheight=40000\n", "signal", "height", "300"},
    {"SignalHeightBelowTheRange", "[signal]\nheight=1\n", "signal", "height", "50"},
    {"SignalHeightInRange", "[signal]\nheight=205\n", "signal", "height", "205"},
    {"SchedulerTimeoutsIntoRange", "[scheduler]\nfreqs=87600;95000;90000;\ntimeouts=4294968;0;7;\n",
     "scheduler", "timeouts", "99999;1;7;"},
    {"SchedulerDefaultTimeoutAbove", "[scheduler]\ndefault_timeout=4294968\n", "scheduler",
     "default_timeout", "99999"},
    {"SchedulerDefaultTimeoutZero", "[scheduler]\ndefault_timeout=0\n", "scheduler",
     "default_timeout", "1"},
    {"RdsResetTimeoutZero", "[rds]\nreset_timeout=0\n", "rds", "reset_timeout", "1"},
    {"RdsResetTimeoutAbove", "[rds]\nreset_timeout=4294968\n", "rds", "reset_timeout", "10000"},
    {"DxlogWindowWidthAbove", "[dxlog]\nwidth=40000\n", "dxlog", "width", "8192"},
    {"DxlogWindowHeightBelow", "[dxlog]\nheight=-5\n", "dxlog", "height", "150"},
};

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters and digits, without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Keys, ConfReadTest, ::testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The table checks the saved lists, this test the arrays in the record: 107900 has no timeout and
// is dropped, and 95000 still pairs with 10.
TEST_F(ConfTest, SchedulerCountIsTheShorterList) {
  load("[scheduler]\nfreqs=87600;95000;107900;\ntimeouts=5;10;\n");
  ASSERT_EQ(conf.scheduler.count, 2u);
  EXPECT_EQ(conf.scheduler.freqs[1], 95000);
  EXPECT_EQ(conf.scheduler.timeouts[1], 10);
}

TEST_F(ConfTest, EmptySchedulerAndNoMarksRemoveTheirKeys) {
  // The keys must be in the file first, so that the save has to remove them rather than merely not
  // add them.
  load("[scheduler]\nfreqs=1;2;\ntimeouts=3;4;\n[scan]\nmarks=5;\n");
  g_free(conf.scheduler.freqs);
  g_free(conf.scheduler.timeouts);
  // Both arrays were just freed, so the pointers must not stay in the record, where a later load
  // or save could use them. The count has to agree with them.
  conf.scheduler.freqs = conf.scheduler.timeouts = nullptr;
  conf.scheduler.count = 0;
  conf_uniq_int_list_clear(&conf.scan.marks);
  std::string text = save();
  EXPECT_EQ(key_value(text, "scheduler", "freqs"), "<absent>");
  EXPECT_EQ(key_value(text, "scheduler", "timeouts"), "<absent>");
  EXPECT_EQ(key_value(text, "scan", "marks"), "<absent>");
  // Removing the lists must not take the rest of the group along.
  EXPECT_EQ(key_value(text, "scheduler", "default_timeout"), "30");
}

TEST_F(ConfTest, UnknownGroupsKeysCommentsAndOrderSurviveASave) {
  const std::string head =
      "# kept at the top\n"
      "[scan]\n"
      "# about the step\n"
      "step=50\n"
      "x=3\n"
      "\n"
      "[mystery]\n"
      "a=1\n"
      "name[de]=Name\n"
      "\n"
      "[signal]\n"
      "unknown_key=zzz\n"
      "unit=2\n";
  load(head);
  std::string text = save();
  // The file's own lines come first, in their order; new keys follow them.
  size_t at = 0;
  // Each search starts where the previous text was found, so this checks the order as well as the
  // presence. "y=-1" found before "[mystery]" shows that a missing key joins the end of its own
  // group and not the end of the file.
  for (const char* line : {"# kept at the top\n", "[scan]\n# about the step\nstep=50\nx=3\n",
                           "y=-1\n", "[mystery]\na=1\nname[de]=Name\n",
                           "[signal]\nunknown_key=zzz\nunit=2\ndisplay=1\n", "[window]\n"}) {
    size_t found = text.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << " in\n" << text;
    if (found != std::string::npos) at = found;
  }
  // The three groups of the file keep their places, and the groups it lacked follow them.
  EXPECT_EQ(group_names(text),
            (std::vector<std::string>{"scan", "mystery", "signal", "window", "connection", "tuner",
                                      "interface", "rds", "antenna", "logs", "keyboard", "presets",
                                      "scheduler", "rds_details", "links", "dxlog"}));
  // A second round changes nothing more.
  conf_init(file.c_str());
  // Saving must reach a fixed point, otherwise a file would grow or reorder itself with each run.
  EXPECT_EQ(save(), text);
}

// Reading does not cut the history, adding a host does. TWO replaces two without regard to case
// and goes first, then one, three, four and five fill the five places, so six and seven fall off.
TEST_F(ConfTest, HostHistoryKeepsSevenUntilAConnection) {
  load("[connection]\nhost=one;two;three;four;five;six;seven;\n");
  EXPECT_EQ(g_strv_length(conf.connection.host), 7u);
  EXPECT_EQ(key_value(save(), "connection", "host"), "one;two;three;four;five;six;seven;");

  conf_add_host("TWO");
  EXPECT_EQ(key_value(save(), "connection", "host"), "TWO;one;three;four;five;");
}

// The list before the call, the host to add, and the list expected afterwards.
struct host_case {
  const char* name;
  std::vector<const char*> before;
  const char* host;
  std::vector<const char*> after;
};
CONF_CASE_NAME(host_case)

class ConfHostTest : public ConfTest, public ::testing::WithParamInterface<host_case> {};

TEST_P(ConfHostTest, AddHost) {
  const host_case& c = GetParam();
  conf_init(file.c_str());
  g_strfreev(conf.connection.host);
  // The extra slot, zeroed by g_new0, is the null that ends the array. The strings are duplicated
  // because the record owns them and the code under test may free them.
  conf.connection.host = g_new0(gchar*, c.before.size() + 1);
  for (size_t i = 0; i < c.before.size(); i++) conf.connection.host[i] = g_strdup(c.before[i]);

  conf_add_host(c.host);

  std::vector<std::string> got;
  for (gchar** h = conf.connection.host; *h; h++) got.emplace_back(*h);
  EXPECT_EQ(got, std::vector<std::string>(c.after.begin(), c.after.end()));
}

// The new spelling wins, as BETA over beta, and all older duplicates go, not just the first one:
// x, X and x leave a single x. The oldest entry is the one lost when the list would pass five.
const host_case host_cases[] = {
    {"NewNameFirst", {"localhost"}, "tuner", {"tuner", "localhost"}},
    {"SameNameMovesToFront", {"a", "b", "c"}, "c", {"c", "a", "b"}},
    {"CaseInsensitiveDuplicateDropped", {"Alpha", "beta"}, "BETA", {"BETA", "Alpha"}},
    {"AtMostFive", {"a", "b", "c", "d", "e"}, "f", {"f", "a", "b", "c", "d"}},
    {"AllDuplicates", {"x", "X", "x"}, "x", {"x"}},
    {"NullDoesNothing", {"a", "b"}, nullptr, {"a", "b"}},
};

INSTANTIATE_TEST_SUITE_P(Hosts, ConfHostTest, ::testing::ValuesIn(host_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected list depends on both the text and the number of defaults, so each case carries its
// own defaults.
struct strings_case {
  const char* name;
  const char* file;  // the [g] group's text
  std::vector<const char*> defaults;
  std::vector<const char*> expected;
};
CONF_CASE_NAME(strings_case)

class ConfStringsTest : public ::testing::TestWithParam<strings_case> {};

TEST_P(ConfStringsTest, ReadStrings) {
  const strings_case& c = GetParam();
  GKeyFile* file = g_key_file_new();
  std::string text = std::string("[g]\n") + c.file;
  ASSERT_TRUE(g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr));
  std::vector<const gchar*> defaults(c.defaults.begin(), c.defaults.end());
  // conf_read_strings gets no length, so the defaults must end with a null. With no defaults the
  // array holds just that null.
  defaults.push_back(nullptr);

  gchar** got = conf_read_strings(file, "g", "k", defaults.data());
  std::vector<std::string> out;
  // Reads the array without a null check: a missing key without defaults must still yield an empty
  // array. The result is the caller's to free.
  for (gchar** s = got; *s; s++) out.emplace_back(*s);
  EXPECT_EQ(out, std::vector<std::string>(c.expected.begin(), c.expected.end()));
  g_strfreev(got);
  g_key_file_free(file);
}

// The length decides what an empty entry means. "k=;y;" against three defaults is short, so the
// blank becomes a and c is appended; against two defaults it is complete and the blank stays. A
// longer list is kept whole, and "k=" has no entries, so all the defaults apply.
const strings_case strings_cases[] = {
    {"Missing", "", {"a", "b"}, {"a", "b"}},
    {"Shorter", "k=x;\n", {"a", "b"}, {"x", "b"}},
    {"ShorterWithEmpty", "k=;y;\n", {"a", "b", "c"}, {"a", "y", "c"}},
    {"Equal", "k=;y;\n", {"a", "b"}, {"", "y"}},
    {"Longer", "k=x;y;z;\n", {"a"}, {"x", "y", "z"}},
    {"EmptyValue", "k=\n", {"a"}, {"a"}},
    {"NoDefaults", "k=x;\n", {}, {"x"}},
    {"NoDefaultsMissing", "", {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Lists, ConfStringsTest, ::testing::ValuesIn(strings_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The operation takes the address of the list pointer, because inserting or removing at the head
// changes where the list starts.
struct uniq_case {
  const char* name;
  std::vector<int> before;
  std::function<void(GList**)> op;
  std::vector<int> after;
};
CONF_CASE_NAME(uniq_case)

class ConfUniqTest : public ::testing::TestWithParam<uniq_case> {};

TEST_P(ConfUniqTest, ListOperation) {
  const uniq_case& c = GetParam();
  GList* list = to_list(c.before);
  c.op(&list);
  EXPECT_EQ(to_vector(list), c.after);
  // Frees what the operation left. A cleared list is null, which g_list_free accepts.
  g_list_free(list);
}

// The lists given are sorted and free of duplicates, and the operations must keep them so. Adding
// 9 to {5, 9} changes nothing, toggling removes a present 5 but inserts an absent 6 between 5 and
// 9, and a range from 3 down to 0 holds no value and removes nothing.
const uniq_case uniq_cases[] = {
    {"AddIntoEmpty", {}, [](GList** l) { conf_uniq_int_list_add(l, 5); }, {5}},
    {"AddAtHead", {5, 9}, [](GList** l) { conf_uniq_int_list_add(l, 1); }, {1, 5, 9}},
    {"AddInMiddle", {5, 9}, [](GList** l) { conf_uniq_int_list_add(l, 7); }, {5, 7, 9}},
    {"AddPresent", {5, 9}, [](GList** l) { conf_uniq_int_list_add(l, 9); }, {5, 9}},
    {"AddExtremes",
     {0},
     [](GList** l) {
       conf_uniq_int_list_add(l, G_MAXINT);
       conf_uniq_int_list_add(l, G_MININT);
     },
     {G_MININT, 0, G_MAXINT}},
    {"ToggleRemoves", {5, 7, 9}, [](GList** l) { conf_uniq_int_list_toggle(l, 5); }, {7, 9}},
    {"ToggleInserts", {5, 9}, [](GList** l) { conf_uniq_int_list_toggle(l, 6); }, {5, 6, 9}},
    {"RemovePresent", {5, 7, 9}, [](GList** l) { conf_uniq_int_list_remove(l, 9); }, {5, 7}},
    {"RemoveAbsent", {5, 7}, [](GList** l) { conf_uniq_int_list_remove(l, 6); }, {5, 7}},
    {"ClearRangeBothEndsIncluded",
     {1, 2, 3, 4, 5},
     [](GList** l) { conf_uniq_int_list_clear_range(l, 2, 4); },
     {1, 5}},
    {"ClearRangeHead",
     {1, 2, 3},
     [](GList** l) { conf_uniq_int_list_clear_range(l, 0, 1); },
     {2, 3}},
    {"ClearRangeAll", {1, 2, 3}, [](GList** l) { conf_uniq_int_list_clear_range(l, 1, 3); }, {}},
    {"ClearRangeEmptyRange",
     {1, 2},
     [](GList** l) { conf_uniq_int_list_clear_range(l, 3, 0); },
     {1, 2}},
    {"Clear", {1, 2, 3}, [](GList** l) { conf_uniq_int_list_clear(l); }, {}},
};

INSTANTIATE_TEST_SUITE_P(Marks, ConfUniqTest, ::testing::ValuesIn(uniq_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Comparing by subtraction would pass the small numbers and fail the extremes: G_MININT - G_MAXINT
// wraps to 1 in 32 bits and would order the smallest value last, which would break the sorted
// insertion.
TEST(ConfUniq, CompareOrdersWithoutOverflow) {
  EXPECT_LT(conf_uniq_int_list_cmp(GINT_TO_POINTER(1), GINT_TO_POINTER(2)), 0);
  EXPECT_GT(conf_uniq_int_list_cmp(GINT_TO_POINTER(2), GINT_TO_POINTER(1)), 0);
  EXPECT_EQ(conf_uniq_int_list_cmp(GINT_TO_POINTER(7), GINT_TO_POINTER(7)), 0);
  EXPECT_LT(conf_uniq_int_list_cmp(GINT_TO_POINTER(G_MININT), GINT_TO_POINTER(G_MAXINT)), 0);
  EXPECT_GT(conf_uniq_int_list_cmp(GINT_TO_POINTER(G_MAXINT), GINT_TO_POINTER(-1)), 0);
}

TEST_F(ConfTest, UpdateStringNeverLeavesNull) {
  conf_init(file.c_str());
  // This form is handed an allocated string, which the test does not free afterwards. The const
  // form below also accepts a literal, so it has to make its own copy.
  conf_update_string(&conf.logs.log_dir, g_strdup("/var/log/tuvex"));
  EXPECT_STREQ(conf.logs.log_dir, "/var/log/tuvex");
  // Null is stored as an empty string, so readers of these fields need no null check.
  conf_update_string(&conf.logs.log_dir, nullptr);
  EXPECT_STREQ(conf.logs.log_dir, "");
  conf_update_string_const(&conf.connection.serial, "/dev/ttyACM0");
  EXPECT_STREQ(conf.connection.serial, "/dev/ttyACM0");
  // Storing a field's own text must not read freed memory.
  conf_update_string_const(&conf.connection.serial, conf.connection.serial);
  EXPECT_STREQ(conf.connection.serial, "/dev/ttyACM0");
  conf_update_string_const(&conf.connection.serial, nullptr);
  EXPECT_STREQ(conf.connection.serial, "");
}

// An old plain-text password is read, and a save removes it even without a store.
TEST_F(ConfTest, PasswordKeyIsNeverWrittenBack) {
  load("[connection]\nhost=a;\npassword=hunter2\n");
  EXPECT_STREQ(conf.connection.password, "hunter2");
  std::string text = save();
  EXPECT_EQ(key_value(text, "connection", "password"), "<absent>");
  // Searches the whole text and not just the key, so the password cannot hide in a comment or
  // under another name.
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

// A key the file repeats is one key: removing it leaves no older line behind.
TEST_F(ConfTest, RepeatedKeysLeaveNothingBehind) {
  load(
      "# top\n[connection]\npassword=first-Pass\nhost=a;\n# second\npassword=second-Pass\n"
      "# nothing here yet\n[empty]\n[scan]\nmarks=87600;\nstep=50\nmarks=95000;\n");
  // The last line of a repeated key wins. For marks this means that the lists are not merged:
  // 87600 is gone and 95000 remains.
  EXPECT_STREQ(conf.connection.password, "second-Pass");
  EXPECT_EQ(to_vector(conf.scan.marks), std::vector<int>{95000});
  conf_uniq_int_list_clear(&conf.scan.marks);
  std::string text = save();
  // The capital P matches the two values but not the key name, so a remnant of either line is
  // found wherever it stands.
  EXPECT_EQ(text.find("Pass"), std::string::npos) << text;
  EXPECT_EQ(text.find("marks"), std::string::npos) << text;
  // rfind with position 0 tests whether the text starts with the string.
  EXPECT_EQ(text.rfind("# top\n", 0), 0u) << text;
  EXPECT_EQ(key_value(text, "scan", "step"), "50");
  // A group without keys is still one of the file's groups.
  EXPECT_NE(text.find("# nothing here yet\n[empty]\n"), std::string::npos) << text;
  std::vector<std::string> groups = group_names(text);
  ASSERT_GE(groups.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(groups.begin(), groups.begin() + 3),
            (std::vector<std::string>{"connection", "empty", "scan"}));
  // Loading the saved file again shows that no older line comes back to life once the last one has
  // been removed.
  conf_init(file.c_str());
  EXPECT_STREQ(conf.connection.password, "");
  EXPECT_EQ(conf.scan.marks, nullptr);
}

// A file that cannot be used, with the mode it has on disk, which the backup must keep.
struct unreadable_case {
  const char* name;
  const char* content;
  mode_t mode;
};
CONF_CASE_NAME(unreadable_case)

class ConfUnreadableTest : public ConfTest,
                           public ::testing::WithParamInterface<unreadable_case> {};

TEST_P(ConfUnreadableTest, OldFileIsKeptAsBackup) {
  const unreadable_case& c = GetParam();
  write_file(file, c.content);
  chmod(file.c_str(), c.mode);
  // Root reads any file: load as another user who owns the directory.
  bool other_user = (c.mode & 0400) == 0 && geteuid() == 0;
  if (other_user) {
    // Renaming and creating files needs write access to the directory, so the other user gets the
    // directory. The file stays root's and hence unreadable to that user.
    ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
  }
  chmod(dir.path().c_str(), 0755);

  // The child changes its user id for good, which would spoil the later tests in this process. The
  // exit codes tell the steps apart: 10 no change of user, 20 a wrong number of messages, 21 a
  // wrong text.
  int code = in_child([&] {
    // The group has to change first, because after setuid the process no longer has the right to
    // change it.
    if (other_user && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
    conf_init(file.c_str());
    if (conf_messages.size() != 1) return 20;
    const conf_message& m = conf_messages[0];
    std::string expected =
        "Unable to read the configuration.\n\nUsing default settings.\n\n"
        "The old file was kept as:\n" +
        file + ".bak";
    if (m.type != GTK_MESSAGE_INFO || m.text != expected) {
      // Goes to stderr because the parent sees nothing but the exit code.
      fprintf(stderr, "message: %s\n", m.text.c_str());
      return 21;
    }
    return 0;
  });
  EXPECT_EQ(code, 0);

  struct stat st;
  ASSERT_EQ(stat((file + ".bak").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, c.mode) << "the backup is no more open than the file was";
  // The mode has been checked, so the backup can now be opened up; with mode 0000 an ordinary user
  // could not read it below.
  chmod((file + ".bak").c_str(), 0600);
  EXPECT_EQ(read_file(file + ".bak"), c.content);
  EXPECT_EQ(read_file(file), data_file("defaults.conf"));
  // Exactly these two names: a temporary file left over from writing the defaults would show up
  // here.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"tuvex.conf", "tuvex.conf.bak"}));
}

// One bad line condemns the whole file: the last case starts with a valid group and breaks at the
// unclosed [window. Its mode 0600 must carry over, because the backup still holds the password.
const unreadable_case unreadable_cases[] = {
    {"NotAKeyFile", "this is not\na key file\n", 0644},
    {"UnclosedGroup", "[window\nx=1\n", 0644},
    {"KeyBeforeAnyGroup", "x=1\n[window]\n", 0644},
    {"Unreadable", "[window]\nx=1\n", 0000},
    {"PrivateWithAPassword", "[connection]\npassword=secret\n[window\n", 0600},
};

INSTANTIATE_TEST_SUITE_P(Files, ConfUnreadableTest, ::testing::ValuesIn(unreadable_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only regular files are read and replaced: a device or a FIFO, directly or
// through a link, would be read without end (or block), and a rename over it
// would destroy it. Each runs in a child with an alarm, so a hang fails.
TEST_F(ConfTest, NonRegularPathsAreNeitherReadNorReplaced) {
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A null device of the test's own, where the system lets it make one.
  const std::string device = dir.file("null");
  // Making a device node usually needs privileges, so failure is remembered here and skips that
  // case instead of failing the test.
  const bool have_device = mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  const struct {
    const char* name;
    std::function<bool()> make;  // makes `file`
    mode_t type;
    bool write;  // the system's own nodes are never written to, even by mistake
  } cases[] = {
      {"link to /dev/zero", [&] { return symlink("/dev/zero", file.c_str()) == 0; }, S_IFLNK,
       false},
      {"FIFO", [&] { return mkfifo(file.c_str(), 0600) == 0; }, S_IFIFO, true},
      {"link to a FIFO", [&] { return symlink(fifo.c_str(), file.c_str()) == 0; }, S_IFLNK, true},
      {"device", [&] { return have_device && rename(device.c_str(), file.c_str()) == 0; }, S_IFCHR,
       true},
      {"link leading nowhere", [&] { return symlink("missing.conf", file.c_str()) == 0; }, S_IFLNK,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears away what the previous case left at the path. In the first pass there is nothing to
    // remove, so the result does not matter.
    unlink(file.c_str());
    if (!c.make()) {
      // The device is the one case allowed to be impossible; for the others a path that cannot be
      // made is a failure.
      ASSERT_STREQ(c.name, "device") << "could not make the path";
      continue;
    }
    // Taken after the path was made, so the helper FIFO and a device not yet renamed are in the
    // list as well, and any difference later comes from conf_init or conf_write.
    const std::vector<std::string> before = dir.entries();
    int code = in_child([&] {
      // The default action of SIGALRM ends the child, so a blocked read or open shows up as a
      // non-zero code after ten seconds.
      alarm(10);
      conf_init(file.c_str());
      // -1 is the default of window.x, so the record was filled with defaults.
      if (conf.window.x != -1) return 1;
      const char* read_message = "Unable to read the configuration.\n\nUsing default settings.";
      // The text must match in full: a line about a kept old file would mean that the path had
      // been moved aside.
      if (conf_messages.size() != 1 || conf_messages[0].text != read_message) return 2;
      if (!c.write) return 0;
      conf_messages.clear();
      // Changes the record, so that the write has something new to save.
      conf.window.x = 5;
      conf_write();
      if (conf_messages.size() != 1 || conf_messages[0].type != GTK_MESSAGE_ERROR) return 3;
      return conf_messages[0].text == "Unable to save the configuration to a file:\n" + file ? 0
                                                                                             : 4;
    });
    EXPECT_EQ(code, 0);
    struct stat st;
    // lstat looks at the link itself. stat would follow it, and could not tell a link that
    // survived from a file put in its place.
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type) << "the path was replaced";
    EXPECT_EQ(dir.entries(), before) << "no backup and no temporary file";
  }
}

TEST_F(ConfTest, FileAboveOneMebibyteIsKeptAsideUnread) {
  // Apart from its size this is a valid file, so x would become 3 if it were parsed. The padding
  // lines are 79 bytes long, and the loop stops with the first one that takes the text past the
  // limit.
  std::string text = "[window]\nx=3\n";
  while (text.size() <= (size_t)CONF_FILE_MAX) text += "# " + std::string(76, 'x') + "\n";
  write_file(file, text);
  chmod(file.c_str(), 0600);
  conf_init(file.c_str());
  EXPECT_EQ(conf.window.x, -1) << "not read";
  ASSERT_EQ(conf_messages.size(), 1u);
  EXPECT_NE(conf_messages[0].text.find("The old file was kept as:\n" + file + ".bak"),
            std::string::npos);
  // The backup holds the complete text, although the program refused to read it.
  EXPECT_EQ(read_file(file + ".bak"), text);
  struct stat st;
  ASSERT_EQ(stat((file + ".bak").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file(file), data_file("defaults.conf"));
}

// A file just below the read limit that the program's own save would take
// past it: the save is refused, so the settings are not lost at the next start.
TEST_F(ConfTest, SaveThatCouldNotBeReadBackIsRefused) {
  // The loop ends with 1 to 79 bytes left below the limit: small enough to load, but with no room
  // for the groups and keys that a save adds.
  std::string text = "[window]\nx=3\n";
  while (text.size() + 80 <= (size_t)CONF_FILE_MAX) text += "# " + std::string(76, 'x') + "\n";
  write_file(file, text);
  conf_init(file.c_str());
  ASSERT_EQ(conf.window.x, 3);
  ASSERT_TRUE(conf_messages.empty());

  conf.window.x = 4;
  conf_write();
  ASSERT_EQ(conf_messages.size(), 1u);
  EXPECT_EQ(conf_messages[0].type, GTK_MESSAGE_ERROR);
  // Only the start is fixed; a further line with the reason must follow the path.
  EXPECT_EQ(
      conf_messages[0].text.rfind("Unable to save the configuration to a file:\n" + file + "\n", 0),
      0u)
      << conf_messages[0].text;
  // The refusal must come before the old file is touched, and leave no temporary file either.
  EXPECT_EQ(read_file(file), text);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"tuvex.conf"});

  conf_messages.clear();
  conf_init(file.c_str());
  // The value on disk is still 3. The 4 existed in memory alone, and the next start finds a
  // readable file without a message.
  EXPECT_EQ(conf.window.x, 3);
  EXPECT_TRUE(conf_messages.empty());
}

TEST_F(ConfTest, SymlinkedFileStaysALink) {
  std::string real = dir.file("real.conf");
  write_file(real, "[window]\nx=5\n");
  ASSERT_EQ(symlink(real.c_str(), file.c_str()), 0);
  conf_init(file.c_str());
  EXPECT_EQ(conf.window.x, 5);
  conf.window.x = 6;
  // Renaming a new file over the path would turn the link into a regular file and leave the target
  // at 5, so the save has to follow the link first.
  conf_write();
  EXPECT_TRUE(g_file_test(file.c_str(), G_FILE_TEST_IS_SYMLINK));
  EXPECT_EQ(key_value(read_file(real), "window", "x"), "6");
  EXPECT_TRUE(conf_messages.empty());
}

TEST_F(ConfTest, SaveKeepsTheFileMode) {
  write_file(file, "[window]\nx=5\n");
  // The mode differs from the usual 0644 and 0600, so a save that creates a new file without
  // copying the old mode is noticed.
  chmod(file.c_str(), 0640);
  conf_init(file.c_str());
  conf_write();
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Write failures: the message of the failing step, the old file untouched
// and no stray temporary file. Each runs in a child that drops to another
// user or lowers the file size limit.
struct failure_case {
  const char* name;
  bool directory;       // the configuration path is a directory
  bool read_only_dir;   // the directory cannot be written
  bool read_only_file;  // the file cannot be written, its directory can
  rlim_t size_limit;    // RLIM_INFINITY: none
  const char* message;  // expected text, "%s" standing for the path
};
CONF_CASE_NAME(failure_case)

class ConfWriteFailureTest : public ConfTest, public ::testing::WithParamInterface<failure_case> {};

TEST_P(ConfWriteFailureTest, ReportsAndLeavesFileAlone) {
  const failure_case& c = GetParam();
  const std::string old = data_file("defaults.conf");
  if (c.directory)
    ASSERT_EQ(g_mkdir(file.c_str(), 0700), 0);
  else
    write_file(file, old);
  // Lets a child running as another user still enter the directory and look the file up, so that
  // it fails at the write and not earlier.
  chmod(dir.path().c_str(), 0755);

  // The directory stays writable here, so replacing the file by a rename would succeed. The save
  // must respect the file's own mode.
  if (c.read_only_file) {
    chmod(file.c_str(), 0444);
    // Root writes any file: save as another user who owns both.
    if (geteuid() == 0) {
      ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
      ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    }
  }

  int code = in_child([&] {
    // This user switch comes before the load because that user owns both the directory and the
    // file. In the read-only directory case it comes after the load.
    if (c.read_only_file && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
    conf_init(file.c_str());
    // Drops messages of the load, such as the one for a path that is a directory, so that the
    // count below covers the save alone.
    conf_messages.clear();
    // Makes the new content differ from the old, so a file that was written after all fails the
    // comparison in the parent.
    conf.window.x = 999;
    if (c.read_only_dir) {
      // Must come before the change of user, who does not own the directory and could not change
      // its mode.
      chmod(dir.path().c_str(), 0555);
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
    }
    if (c.size_limit != RLIM_INFINITY) {
      // Passing the file size limit raises SIGXFSZ, which by default kills the process. Ignored,
      // it lets the write fail with an error that the program can report.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {c.size_limit, c.size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
    }
    conf_write();
    // Puts the number of messages into the exit code: none gives 20, two give 22. The cap of 9
    // keeps it at 29 or less, clear of the codes 30 and 31.
    if (conf_messages.size() != 1) return 20 + (int)std::min<size_t>(conf_messages.size(), 9);
    const conf_message& m = conf_messages[0];
    if (m.type != GTK_MESSAGE_ERROR || m.title != "Configuration") return 30;
    gchar* expected = g_strdup_printf(c.message, file.c_str());
    // Compares the start only, because the expected text stops where the variable part begins, as
    // in "(wrote only 100 of ".
    bool same = m.text.compare(0, strlen(expected), expected) == 0;
    if (!same) fprintf(stderr, "message: %s\n", m.text.c_str());
    g_free(expected);
    return same ? 0 : 31;
  });
  EXPECT_EQ(code, 0);

  // The child may have left the directory read-only. The mode lives in the file system, so the
  // parent has to restore it to use the directory again.
  chmod(dir.path().c_str(), 0700);
  if (c.directory)
    EXPECT_TRUE(g_file_test(file.c_str(), G_FILE_TEST_IS_DIR));
  else
    EXPECT_EQ(read_file(file), old);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"tuvex.conf"});
}

// The first three fail before a byte is written and report "Unable to save". With the limit of 100
// bytes the write starts and stops partway, which gives the other message with the count.
const failure_case failure_cases[] = {
    {"ReadOnlyDirectory", false, true, false, RLIM_INFINITY,
     "Unable to save the configuration to a file:\n%s"},
    {"ReadOnlyFile", false, false, true, RLIM_INFINITY,
     "Unable to save the configuration to a file:\n%s"},
    {"PathIsADirectory", true, false, false, RLIM_INFINITY,
     "Unable to save the configuration to a file:\n%s"},
    {"DiskFullMidWrite", false, false, false, 100,
     "Failed to save the configuration to a file:\n%s\n(wrote only 100 of "},
};

INSTANTIATE_TEST_SUITE_P(Writes, ConfWriteFailureTest, ::testing::ValuesIn(failure_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// After a failed write conf is unchanged and the next write tries again.
TEST_F(ConfTest, NextWriteTriesAgain) {
  write_file(file, data_file("defaults.conf"));
  conf_init(file.c_str());
  conf.window.x = 42;
  chmod(dir.path().c_str(), 0755);
  // The child works on its own copy of the record and checks that the failed save left x at 42.
  // The parent's copy is not touched by that.
  int code = in_child([&] {
    chmod(dir.path().c_str(), 0555);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
    conf_write();
    return conf_messages.size() == 1 && conf.window.x == 42 ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
  chmod(dir.path().c_str(), 0700);
  // With the directory writable again, the same value goes out without a message, and the file has
  // it.
  conf_write();
  EXPECT_TRUE(conf_messages.empty());
  EXPECT_EQ(key_value(read_file(file), "window", "x"), "42");
}

// The dark choice read ahead of the rest agrees with what conf_init reads,
// and a path that is no regular file does not hold the start up.
namespace {

struct peek_case {
  const char* name;
  const char* text;  // null: no file
};

// Makes the test framework print the case name instead of the raw bytes of the struct. It is found
// through the argument's type, so it has to stay in the namespace of peek_case.
void PrintTo(const peek_case& c, std::ostream* os) { *os << c.name; }

// Where the choice cannot be read, both readers must fall back to the same default, and for a
// repeated key both must take the last line. The last case has its key before any group, which
// makes the whole file invalid.
const peek_case peek_cases[] = {
    {"NoFile", nullptr},
    {"Light", "[interface]\ndark_theme=false\n"},
    {"Dark", "[interface]\ndark_theme=true\n"},
    {"NotABoolean", "[interface]\ndark_theme=maybe\n"},
    {"Repeated", "[interface]\ndark_theme=true\ndark_theme=false\n"},
    {"NotAKeyFile", "dark_theme=false\n\x01\x02\n"},
};

class ConfPeekTest : public ConfTest, public ::testing::WithParamInterface<peek_case> {};

}  // namespace

TEST_P(ConfPeekTest, DarkChoiceAgreesWithTheFullRead) {
  if (GetParam().text) write_file(file, GetParam().text);
  // The peek must come first: conf_init moves an invalid file aside and writes one with defaults,
  // so a later peek would read that file and agree without proving anything.
  gboolean peeked = conf_peek_dark_theme(file.c_str());
  conf_init(file.c_str());
  EXPECT_EQ(peeked, conf.interface.dark_theme);
}

INSTANTIATE_TEST_SUITE_P(Peek, ConfPeekTest, ::testing::ValuesIn(peek_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfTest, PeekAtTheDefaultLocationAndAtAFifo) {
  // Hides the fixture's member of the same name, hence this->dir below.
  std::string dir = config_home.file("config") + "/tuvex";
  g_mkdir_with_parents(dir.c_str(), 0700);
  write_file(dir + "/tuvex.conf", "[interface]\ndark_theme=false\n");
  // The default is dark, so a false result shows that the file at the default location was really
  // found and read.
  EXPECT_FALSE(conf_peek_dark_theme(nullptr));
  // Removed so that a later test using the default location does not start from this file.
  g_unlink((dir + "/tuvex.conf").c_str());

  // A FIFO nobody writes would block a plain open.
  std::string fifo = this->dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Nothing can be read from the FIFO, so the answer is the dark default.
  EXPECT_TRUE(conf_peek_dark_theme(fifo.c_str()));
}
