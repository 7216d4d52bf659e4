// The program run from scripts: --render and --figures without a display, their exit
// statuses and messages, and renders that match the window's Render pixel for pixel.

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <json-c/json.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pattern-color.h"
#include "pattern-data.h"
#include "pattern-json.h"
#include "pattern-signal.h"
#include "pattern-ui.h"
#include "pattern.h"
#include "support/display.h"
#include "support/files.h"
#include "support/ui_script.h"

namespace {

// Starts the built program as a child process through run(), in a temporary directory that
// BatchTest makes and clears for each case, and judges it by exit status, by the text on both
// output streams and by the files left behind. The expected statuses are 2 for a mistake on the
// command line, 1 when a file cannot be read or written and 0 for success. RenderMatchTest also
// drives the window code inside the test process, then compares its picture with the one the child
// writes from the same input.
const char* const program = BUILD_DIR "/lobeplot/lobeplot";
// Has to stay ahead of the four paths below: strings at namespace scope are built in the order
// they are defined, and each of those starts with this one.
const std::string patterns = TEST_DATA_DIR "/patterns/";
const std::string ant = patterns + "generic_antenna.ant";
const std::string sinclair = patterns + "sinclair_SV460-SF2SNM_0890.msi";
const std::string anonymous = patterns + "anonymous_crlf.msi";
const std::string header_only = patterns + "freq_range_header_only.msi";

// The status stays -1 when the program could not be started or did not end by exiting, a value
// that no real exit status, 0 to 255, can equal.
struct run_t {
  int status = -1;
  std::string out, err;
};

// Runs the program with no display to talk to.
run_t run(const std::vector<std::string>& args) {
  // Holds pointers into args without copying, so args must outlive the spawn. The casts only
  // satisfy the char** parameter.
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // g_get_environ returns a copy and each unset call takes the array and hands back the one to use
  // next. The test's own environment keeps its DISPLAY, which the window tests need. Both
  // variables go, since GTK can reach a display through either.
  char** env = g_environ_unsetenv(g_get_environ(), "DISPLAY");
  env = g_environ_unsetenv(env, "WAYLAND_DISPLAY");
  run_t r;
  char *out = nullptr, *err = nullptr;
  int wait = 0;
  // Collects both streams while it waits for the child, so long output cannot block it on a full
  // pipe. When the spawn itself fails, r keeps its defaults and the case fails on the status.
  if (g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &wait,
                   nullptr)) {
    // The wait status is not yet the exit status: on Linux an exit with 2 arrives as 512 and
    // WEXITSTATUS turns it back into 2. A child killed by a signal has no exit status and gives
    // -1.
    r.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    r.out = out ? out : "";
    r.err = err ? err : "";
  }
  g_free(out);
  g_free(err);
  g_strfreev(env);
  return r;
}

// Gives each case an empty directory of its own, so a file found there can only come from that
// case. A derived fixture that overrides SetUp or TearDown has to call these too.
class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be a writable array: g_mkdtemp replaces the X characters in place and returns the
    // same pointer, which is then copied into dir.
    char tmpl[] = "/tmp/lobeplot-batch-XXXXXX";
    dir = g_mkdtemp(tmpl);
  }
  // A directory must be empty before rmdir takes it, so its entries go first. This clears one
  // level only, so cases must not make subdirectories. Unlinking a symbolic link removes the link
  // and leaves its target alone.
  void TearDown() override {
    g_autoptr(GDir) d = g_dir_open(dir.c_str(), 0, nullptr);
    const char* name;
    while (d && (name = g_dir_read_name(d))) g_unlink((dir + "/" + name).c_str());
    g_rmdir(dir.c_str());
  }
  std::string path(const char* name) const { return dir + "/" + name; }
  // The temporary stream is closed at the end of its statement, so the content is in the file
  // before the path reaches a child process.
  std::string write_file(const char* name, const std::string& content) const {
    std::ofstream(path(name)) << content;
    return path(name);
  }
  bool exists(const char* name) const {
    return g_file_test(path(name).c_str(), G_FILE_TEST_EXISTS);
  }
  std::string dir;
};

// The project is an empty object, and the case that names it together with an antenna file still
// expects status 2, a command line mistake, and not the 1 of a file that fails to load.
TEST_F(BatchTest, UsageErrorsExitTwoAndWriteNothing) {
  std::string out = path("out.png");
  std::string project = write_file("p.lobp", "{}");
  // The size cases sit one pixel outside each end of the range, 349 and 3001, and 600px has a
  // valid number followed by other text. In x.svg.gz only the last extension counts, so it is
  // refused.
  struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--figures"}, "lobeplot: no file given\n"},
      {{"--render", out}, "lobeplot: no file given\n"},
      {{"--render"}, "lobeplot: option --render needs a value\n"},
      {{"--figures", "--bogus", ant}, "lobeplot: unknown option --bogus\n"},
      {{"--figures", "--dark=1", ant}, "lobeplot: option --dark takes no value\n"},
      // Only the two picture formats, whatever the case; no extension stays PNG.
      {{"--render", path("x.jpg"), ant}, "lobeplot: --render writes .png or .svg files\n"},
      {{"--render", path("x.svg.gz"), ant}, "lobeplot: --render writes .png or .svg files\n"},
      {{"--render", out, "--figures", ant},
       "lobeplot: --render and --figures exclude each other\n"},
      {{"--render", out, "--format", "json", ant}, "lobeplot: --format goes with --figures\n"},
      {{"--figures", "--size", "500", ant}, "lobeplot: --size and --dark go with --render\n"},
      {{"--figures", "--dark", ant}, "lobeplot: --size and --dark go with --render\n"},
      {{"--render", out, "--size", "349", ant}, "lobeplot: --size takes 350 to 3000 pixels\n"},
      {{"--render", out, "--size", "3001", ant}, "lobeplot: --size takes 350 to 3000 pixels\n"},
      {{"--render", out, "--size", "600px", ant}, "lobeplot: --size takes 350 to 3000 pixels\n"},
      {{"--figures", "--format", "xml", ant}, "lobeplot: --format takes csv or json\n"},
      {{"--render", out, "-i", ant}, "lobeplot: -i and -d are options of the window\n"},
      {{"--render", out, "-d", ant}, "lobeplot: -i and -d are options of the window\n"},
      {{"--render", out, project, ant}, "lobeplot: a project file is rendered on its own\n"},
      {{"--render=", ant}, "lobeplot: --render needs an output file\n"},
      {{"--dark", ant}, "lobeplot: --size, --dark and --format need --render or --figures\n"},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    run_t r = run(c.args);
    EXPECT_EQ(r.status, 2) << what;
    // The reason, then the usage of both modes.
    size_t at = r.err.find(c.message);
    EXPECT_NE(at, std::string::npos) << what << "\n" << r.err;
    // The search begins where the reason was found, so a usage text printed ahead of the reason
    // fails.
    EXPECT_NE(r.err.find("usage: lobeplot --render OUT.png|OUT.svg", at), std::string::npos)
        << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_FALSE(exists("out.png")) << what;
  }
}

// The window is not opened on a command line it does not understand, and the help and the
// version need no display.
TEST_F(BatchTest, HelpVersionAndMistakesOfTheWindow) {
  run_t help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // The short text first, then every option of every mode.
  EXPECT_EQ(help.out.rfind("lobeplot 1.1.1-git - antenna pattern plotting and analysis software\n"
                           "usage: lobeplot [-i] [-d] project\n",
                           0),
            0u)
      << help.out;
  for (const char* option : {"--render", "--figures", "--open", "--size", "--dark", "--format",
                             "--version", "usage: lobeplot --render OUT.png|OUT.svg"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;

  // The version is taken from the build's PROJECT_VERSION here, while the help text above is
  // compared with a literal that has to be edited when that line changes.
  run_t version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("lobeplot ") + PROJECT_VERSION + "\n");
  EXPECT_EQ(version.err, "");

  // One line each: no GTK warning about a missing display, so no window was tried.
  struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"-x", ant}, "unknown option -x"},
      {{"-d", "-ix"}, "unknown option -x"},
      {{"-i", "--open=yes", ant}, "option --open takes no value"},
  };
  // The whole error text is compared, so one extra line from any library fails the case. In -ix
  // the two letters are read as separate options: i passes and the message names x alone.
  for (const auto& c : cases) {
    run_t r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.reason;
    EXPECT_EQ(r.out, "") << c.reason;
    EXPECT_EQ(r.err,
              std::string("lobeplot: ") + c.reason + " (lobeplot --help lists the options)\n");
  }
}

// A picture drawn over one of the files it is drawn from would destroy it, by its own name or
// through a link.
TEST_F(BatchTest, RenderRefusesToOverwriteAnInput) {
  // The input holds antenna data under a .png name, so that the same path is also acceptable as
  // the output of --render. Otherwise the extension would be refused first and the overwrite check
  // never reached.
  std::string input = path("in.png");
  std::string own = slurp(ant);
  { std::ofstream(input, std::ios::binary) << own; }
  // The link has a different name and even a different picture extension from its target, so
  // comparing path strings cannot find the clash. The third case spells the same file with an
  // extra ./ for the same reason.
  std::string link = path("link.svg");
  ASSERT_EQ(symlink(input.c_str(), link.c_str()), 0);
  struct {
    std::string out;
    std::vector<std::string> files;
  } cases[] = {
      {input, {input}},
      {link, {ant, input}},
      {path("./in.png"), {sinclair, input}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--render", c.out};
    args.insert(args.end(), c.files.begin(), c.files.end());
    run_t r = run(args);
    EXPECT_EQ(r.status, 2) << c.out;
    // The message names the input as it was given, also when the output was written as the link or
    // with the ./ in it.
    EXPECT_NE(r.err.find("lobeplot: the output file is one of the inputs: " + input + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(slurp(input), own) << c.out;
  }
}

// The command line says what the window says about a file of too many samples.
TEST_F(BatchTest, ImportMessagesAsTheWindowWritesThem) {
  std::string big = path("big.tuvexp");
  {
    // The inner block closes the stream, which flushes the last of the data before the program
    // reads the file.
    std::ofstream f(big);
    f << "0\nbig\n";
    std::string block;
    for (int i = 0; i < 1000; i++) block += "1\n";
    // Writes 10001 blocks of 1000 lines, 10001000 samples in all and so 1000 more than the limit
    // named in the message. Building one block first avoids ten million separate writes.
    for (int i = 0; i < 10001; i++) f << block;
  }
  run_t r = run({"--figures", big});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.err.find("lobeplot: This file holds more than 10000000 signal samples: " + big + "\n"),
      std::string::npos)
      << r.err;
}

// Three kinds of failure are told apart: a file that cannot be opened, text that does not parse,
// and text that parses but is not a project, as other.lobp, which is valid JSON without a lobeplot
// member.
TEST_F(BatchTest, FileErrorsExitOneWithTheReason) {
  std::string out = path("out.png");
  std::string missing = path("missing.ant");
  std::string broken = write_file("broken.lobp.gz", "{ \"lobeplot\": ");
  std::string other = write_file("other.lobp", "{ \"size\": 400 }");
  struct {
    std::vector<std::string> args;
    std::vector<std::string> messages;  // each on a line of its own
  } cases[] = {
      {{"--figures", missing}, {"lobeplot: Unable to open the file: " + missing}},
      {{"--figures", header_only}, {"lobeplot: Invalid file format: " + header_only}},
      {{"--figures", other}, {"lobeplot: Invalid file format: " + other}},
      {{"--figures", broken}, {"lobeplot: Failed to parse a file: " + broken + ": "}},
      {{"--render", out, broken}, {"lobeplot: Failed to parse a file: " + broken}},
      // Every bad file is named, and no picture is made of the rest.
      {{"--render", out, missing, ant, header_only},
       {"lobeplot: Unable to open the file: " + missing,
        "lobeplot: Invalid file format: " + header_only}},
      {{"--render", path("no/such/dir.png"), ant},
       {"lobeplot: Unable to save the image: " + path("no/such/dir.png")}},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    run_t r = run(c.args);
    EXPECT_EQ(r.status, 1) << what;
    for (const auto& m : c.messages) EXPECT_NE(r.err.find(m), std::string::npos) << what << r.err;
    // The usage text belongs to status 2. A correct command line with a bad file gets only the
    // reasons.
    EXPECT_EQ(r.err.find("usage:"), std::string::npos) << what;
    EXPECT_FALSE(exists("out.png")) << what;
  }
  // The figures of the good files are still written.
  run_t r = run({"--figures", ant, missing, sinclair});
  // Figures and pictures differ here: one bad file among good ones still makes the status 1, but
  // the rows of the others are printed, while --render writes nothing at all.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(ant + ",1,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(sinclair + ",1,"), std::string::npos) << r.out;
}

// One row per pattern of every file, projects and pattern data files alike.
TEST_F(BatchTest, FiguresOfEveryPattern) {
  // Builds a project of two patterns whose figures are known beforehand, so the rows can be
  // checked against the formula.
  pattern_t* p = pattern_new();
  for (int n = 0; n < 2; n++) {
    pattern_signal_t* s = pattern_signal_new();
    // A parabola in dB around its peak at 40n degrees. The remainder keeps the distance between
    // -180 and 180, so the lobe runs smoothly across 0. For n = 1, i = 40 gives 0 dB, i = 0 gives
    // -48 and i = 350, 50 degrees away, gives -75. The peak at 40 is the 40.00 in the second row.
    for (int i = 0; i < 360; i++)
      pattern_signal_push(s, -0.03 * std::pow(std::remainder(i - 40.0 * n, 360.0), 2));
    pattern_signal_set_finished(s);
    pattern_data_t* d = pattern_data_new(s);
    pattern_data_set_name(d, n ? "second" : "first");
    // The list owns the pattern from here, so pattern_free below releases both and the loop frees
    // nothing.
    pattern_add(p, d);
  }
  std::string project = path("two.lobp");
  ASSERT_TRUE(pattern_json_save(p, project.c_str()));
  pattern_free(p);

  run_t csv = run({"--figures", project, ant});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.err, "");
  std::vector<std::string> lines;
  // Takes only lines that end in a newline, so a last row without one would be missing from the
  // count below.
  for (size_t start = 0, at; (at = csv.out.find('\n', start)) != std::string::npos; start = at + 1)
    lines.push_back(csv.out.substr(start, at - start));
  ASSERT_EQ(lines.size(), 4u) << csv.out;
  // rfind with position 0 can match only at the very start, which makes this a test for a prefix.
  EXPECT_EQ(lines[0].rfind("file,index,name,", 0), 0u);
  // The index starts again at 1 for each file: 1 and 2 for the project, then 1 for the antenna
  // file.
  EXPECT_EQ(lines[1].rfind(project + ",1,first,0,360,0.00,", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind(project + ",2,second,0,360,40.00,", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind(ant + ",1,generic_antenna.ant,0,360,0.00,0.00,", 0), 0u) << lines[3];

  run_t json = run({"--figures", "--format", "json", project, ant, sinclair});
  ASSERT_EQ(json.status, 0) << json.err;
  json_object* doc = json_tokener_parse(json.out.c_str());
  ASSERT_TRUE(doc && json_object_is_type(doc, json_type_array)) << json.out;
  ASSERT_EQ(json_object_array_length(doc), 4u);
  // Rows follow the order of the arguments: the project's two at 0 and 1, the generic antenna at 2
  // and this one at 3. It is borrowed from doc, as are the values read from it, so only doc is
  // released at the end.
  json_object* last = json_object_array_get_idx(doc, 3);
  json_object* v = nullptr;
  ASSERT_TRUE(json_object_object_get_ex(last, "name", &v));
  EXPECT_STREQ(json_object_get_string(v), "Sinclair Technologies Inc. SV460-SF2SNM_0890");
  ASSERT_TRUE(json_object_object_get_ex(last, "frequency", &v));
  EXPECT_EQ(json_object_get_int(v), 890000);
  ASSERT_TRUE(json_object_object_get_ex(last, "level", &v));
  EXPECT_DOUBLE_EQ(json_object_get_double(v), 15.0);
  // json-c hands back a JSON null as a null pointer, so the lookup's own result is what shows that
  // the key is present.
  ASSERT_TRUE(json_object_object_get_ex(json_object_array_get_idx(doc, 2), "side_lobe", &v));
  EXPECT_EQ(v, nullptr);  // the generic antenna has none: null
  json_object_put(doc);
}

// What a render writes: PNG or SVG by the extension, E x E pixels, the background asked for.
TEST_F(BatchTest, RenderWritesPngAndSvg) {
  // Size and background are set off the command line's defaults of 600 and white, so a render that
  // ignored the project's settings would show.
  pattern_t* p = pattern_new();
  pattern_set_size(p, 450);
  pattern_set_black(p, true);
  std::string project = path("dark.lobp.gz");
  ASSERT_TRUE(pattern_json_save(p, project.c_str()));
  pattern_free(p);
  struct {
    std::vector<std::string> args;  // after the output name
    const char* out;
    int size;
    bool black;
  } cases[] = {
      {{ant}, "a.png", 600, false},
      {{"--dark", ant, sinclair}, "b.png", 600, true},
      {{"--size", "400", ant}, "c.PNG", 400, false},
      {{project}, "d.png", 450, true},  // the project's own size and background
      {{"--size", "500", project}, "e.png", 500, true},
      {{ant}, "f", 600, false},  // no extension: PNG, as Render writes it
      {{"--size", "700", ant}, "g.svg", 700, false},
      {{ant}, "h.SVG", 600, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--render", path(c.out)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    run_t r = run(args);
    ASSERT_EQ(r.status, 0) << c.out << ": " << r.err;
    // A successful render prints nothing on either stream.
    EXPECT_EQ(r.out + r.err, "") << c.out;
    std::string name = c.out;
    // The length test comes first because size() is unsigned: for the name f, 1 - 4 would wrap to
    // a huge offset.
    bool svg = name.size() > 4 && g_ascii_strcasecmp(name.c_str() + name.size() - 4, ".svg") == 0;
    if (svg) {
      std::string text = slurp(path(c.out));
      EXPECT_EQ(text.rfind("<?xml", 0), 0u) << c.out;
      std::string size = std::to_string(c.size) + "px";
      EXPECT_NE(text.find("width=\"" + size + "\" height=\"" + size + "\""), std::string::npos)
          << c.out << text.substr(0, 300);
      continue;
    }
    // Checks the content and not just the name, as c.PNG and the name without an extension must
    // hold PNG data too.
    EXPECT_EQ(head(path(c.out), 8), "\x89PNG\r\n\x1a\n") << c.out;
    cairo_surface_t* img = cairo_image_surface_create_from_png(path(c.out).c_str());
    ASSERT_EQ(cairo_surface_status(img), CAIRO_STATUS_SUCCESS) << c.out;
    EXPECT_EQ(cairo_image_surface_get_width(img), c.size) << c.out;
    EXPECT_EQ(cairo_image_surface_get_height(img), c.size) << c.out;
    // The first pixel is the top left corner, outside the plot, and so shows the background. The
    // mask drops the top byte, which is alpha or unused depending on the surface format.
    uint32_t corner = *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(img));
    EXPECT_EQ(corner & 0xFFFFFF, c.black ? 0x000000u : 0xFFFFFFu) << c.out;
    cairo_surface_destroy(img);
  }
}

/* The same pictures as the window's Render */

class RenderMatchTest : public WithDisplay<BatchTest> {
 protected:
  // The skip returns from SetUp before anything is made, but TearDown still runs after it and
  // therefore repeats the test for a display. The dialog hook is installed before the window code
  // starts, so no dialog can wait for a user.
  void SetUp() override {
    if (!have_display) GTEST_SKIP() << "no display";
    BatchTest::SetUp();
    ui_script::start();
    p = pattern_new();
    ui = pattern_ui(p);
  }
  void TearDown() override {
    if (!have_display) return;
    // ui gets no call of its own, as pattern_free frees a controller that is still attached. The
    // dialog hook stays in place until that is done.
    pattern_free(p);
    ui_script::stop();
    BatchTest::TearDown();
  }
  // Renders through the window's Render button and its chooser.
  void window_render(const char* name, int filter) {
    // The filter is the place in the chooser's list: 0 for the PNG picture and 1 for the SVG in
    // the calls below. The single step is used up by the one dialog, and a second dialog would be
    // cancelled.
    ui_script::script = {ui_script::save_as(dir, name, filter)};
    pattern_ui_render(nullptr, ui);
    // A failed ASSERT in a helper leaves only the helper, so the calling test runs on and then
    // fails again where it compares the pictures.
    ASSERT_TRUE(exists(name)) << name;
  }
  pattern_t* p = nullptr;
  pattern_ui_t* ui = nullptr;
};

// Compares decoded pixels, so differences in how the PNG data was compressed do not count. A
// missing or unreadable file gives a surface with an error status and the result false. The checks
// run in order: the data is touched only after both surfaces are good and of equal size, since the
// length passed to memcmp comes from x alone.
bool same_pixels(const std::string& a, const std::string& b) {
  cairo_surface_t* x = cairo_image_surface_create_from_png(a.c_str());
  cairo_surface_t* y = cairo_image_surface_create_from_png(b.c_str());
  bool same = cairo_surface_status(x) == CAIRO_STATUS_SUCCESS &&
              cairo_surface_status(y) == CAIRO_STATUS_SUCCESS &&
              cairo_image_surface_get_width(x) == cairo_image_surface_get_width(y) &&
              cairo_image_surface_get_height(x) == cairo_image_surface_get_height(y) &&
              memcmp(cairo_image_surface_get_data(x), cairo_image_surface_get_data(y),
                     cairo_image_surface_get_stride(x) * cairo_image_surface_get_height(x)) == 0;
  cairo_surface_destroy(x);
  cairo_surface_destroy(y);
  return same;
}

// An SVG file's text but for the number cairo gives each surface, which counts the
// surfaces the process made before.
std::string svg_text(const std::string& file) {
  std::string text = slurp(file);
  // Turns id="surface12" into id="surface". The position moves past the prefix before the digits
  // are erased, so the next search cannot find the same place again. References to these ids
  // elsewhere in the text are left as they are.
  for (size_t at = 0; (at = text.find("id=\"surface", at)) != std::string::npos;) {
    at += strlen("id=\"surface");
    size_t end = text.find('"', at);
    text.erase(at, end - at);
  }
  return text;
}

TEST_F(RenderMatchTest, PatternFilesAsTheWindowImportsThem) {
  // The window's Add on a fresh start, as the command line starts: same colours, same list.
  pattern_color_restart();
  std::vector<std::string> files = {ant, sinclair, anonymous};
  GSList* list = nullptr;
  // The list nodes point into the strings of files, which must live until the import returns.
  // g_slist_free then releases the nodes alone.
  for (auto& f : files) list = g_slist_append(list, const_cast<char*>(f.c_str()));
  pattern_ui_read(ui, list);
  g_slist_free(list);
  ASSERT_EQ(gtk_tree_model_iter_n_children(GTK_TREE_MODEL(pattern_get_model(p)), nullptr), 3);
  // The window starts on black, the command line on white unless asked.
  window_render("window.png", 0);
  window_render("window.svg", 1);
  for (const char* out : {"cli.png", "cli.svg"}) {
    // The files are named in the same order as in the window's list, since the order decides which
    // colour each pattern gets and how they are drawn over each other.
    run_t r = run({"--render", path(out), "--dark", ant, sinclair, anonymous});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  EXPECT_TRUE(same_pixels(path("window.png"), path("cli.png")));
  EXPECT_EQ(svg_text(path("window.svg")), svg_text(path("cli.svg")));
}

TEST_F(RenderMatchTest, ProjectFile) {
  pattern_color_restart();
  // Two files are needed, so that one pattern can be hidden while another one shows the changes
  // made below.
  GSList* list = g_slist_append(nullptr, const_cast<char*>(sinclair.c_str()));
  list = g_slist_append(list, const_cast<char*>(ant.c_str()));
  pattern_ui_read(ui, list);
  g_slist_free(list);
  // Settings off their defaults, a turned and smoothed pattern, one hidden.
  pattern_set_size(p, 520);
  pattern_set_scale(p, -30);
  pattern_set_title(p, "Roof, 890 MHz");
  pattern_set_black(p, false);
  pattern_set_interp(p, PATTERN_INTERP_AKIMA);
  pattern_set_full_angle(p, false);
  pattern_data_t* current = pattern_get_current(p);
  ASSERT_NE(current, nullptr);
  pattern_signal_rotate(pattern_data_get_signal(current), 25);
  pattern_signal_set_avg(pattern_data_get_signal(current), 2);
  pattern_data_set_fill(current, true);
  GtkTreeIter first;
  // The store's column is a plain pointer, so hidden is a borrowed reference to the pattern in the
  // first row.
  ASSERT_TRUE(gtk_tree_model_get_iter_first(GTK_TREE_MODEL(pattern_get_model(p)), &first));
  pattern_data_t* hidden = nullptr;
  gtk_tree_model_get(GTK_TREE_MODEL(pattern_get_model(p)), &first, PATTERN_COLUMN_DATA, &hidden,
                     -1);
  // If both were the same pattern, hiding it would take the rotation, smoothing and fill out of
  // the picture, and the comparison would no longer test them.
  ASSERT_NE(hidden, current);
  pattern_hide(p, hidden, true);
  std::string project = path("roof.lobp");
  ASSERT_TRUE(pattern_json_save(p, project.c_str()));
  // The window's Load of that file (the unsaved changes discarded), then its Render.
  ui_script::script = {ui_script::answer(GTK_RESPONSE_NO), ui_script::open_file(project)};
  pattern_ui_load(nullptr, ui);
  // Shows that the load took place. Had it been cancelled, the window would still hold the project
  // as edited in memory, and the pictures could match without the file having been read by the
  // window.
  ASSERT_STREQ(pattern_get_filename(p), project.c_str());
  window_render("window.png", 0);
  // Neither --size nor --dark is given: the 520 pixels and the white background have to come from
  // the project file.
  run_t r = run({"--render", path("cli.png"), project});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(same_pixels(path("window.png"), path("cli.png")));
}

}  // namespace
