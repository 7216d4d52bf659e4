/*
 * Saves projects as JSON, plain or gzip, loads them back and checks the result down to error
 * texts, file modes and drawn pixels. The fixture gives each test its own temporary directory and
 * empty project; documents come either from a save or from text written to disk, and pass through
 * one load helper that keeps the last error message. fill_project and expect_filled_project are
 * two halves of one round trip and have to change together. The final test flips a global switch
 * to send the same files through both readers, and puts it back when done.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pattern-json.h"
#include "pattern-plot.h"
#include "support/files.h"

namespace {

// The length is passed along, so gzip bytes with zeros among them are written whole. A failed
// ASSERT returns only from this helper; the calling test is marked as failed but runs on.
void spit(const std::string& path, const std::string& text) {
  ASSERT_TRUE(g_file_set_contents(path.c_str(), text.data(), text.size(), nullptr));
}

// Gives null when there is no nth top-level row, so check rows() before following the pointer.
pattern_data_t* row(pattern_t* p, int n) {
  GtkTreeIter iter;
  GtkTreeModel* model = GTK_TREE_MODEL(pattern_get_model(p));
  if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, n)) return nullptr;
  pattern_data_t* data = nullptr;
  gtk_tree_model_get(model, &iter, PATTERN_COLUMN_DATA, &data, -1);
  return data;
}

// A null parent makes GTK count the top-level rows.
int rows(pattern_t* p) {
  return gtk_tree_model_iter_n_children(GTK_TREE_MODEL(pattern_get_model(p)), nullptr);
}

// The samples go into the signal before the pattern joins the project. The returned pointer stays
// in use after pattern_add: fill_project sets frequency, colour and the finished state through it.
// The signal is left unfinished, and an empty list makes a pattern without samples.
pattern_data_t* add(pattern_t* p, const char* name, const std::vector<double>& values) {
  pattern_signal_t* s = pattern_signal_new();
  for (double v : values) pattern_signal_push(s, v);
  pattern_data_t* data = pattern_data_new(s);
  pattern_data_set_name(data, name);
  pattern_add(p, data);
  return data;
}

struct PatternJson : ::testing::Test {
  std::string dir;
  pattern_t* p = nullptr;
  // Owned by the fixture: the error text of the last load, or null when that load gave none. It is
  // freed by the next load and by TearDown.
  char* message = nullptr;

  void SetUp() override {
    // GLib replaces the six X with a unique suffix and returns a string that the caller has to
    // free, hence the copy into dir.
    char* d = g_dir_make_tmp("pattern-json-XXXXXX", nullptr);
    dir = d;
    g_free(d);
    p = pattern_new();
  }
  void TearDown() override {
    g_free(message);
    pattern_free(p);
    // The whole tree goes at once, so tests can leave links and files of their own making behind.
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  std::string path(const char* name) const { return dir + "/" + name; }

  // Clears the previous message first; otherwise it would leak, and a success after a failure
  // would still show the old text. The project is not reset here, which lets tests see what a
  // failed load does to existing content.
  bool load(const std::string& file) {
    g_free(message);
    message = nullptr;
    return pattern_json_load(p, file.c_str(), &message);
  }
  // Loads a document given as text into a fresh project.
  bool load_text(const std::string& text) {
    spit(path("doc.lobp"), text);
    // Without the reset, a member that the document leaves out or that the loader ignores would
    // show the value of the previous case rather than the default.
    pattern_reset(p);
    return load(path("doc.lobp"));
  }

  // Picks values away from the defaults, such as size 812 against 600 and false for switches that
  // start out true, so a member lost on the way is noticed. The three patterns cover a finished
  // one with its attributes set, an unfinished hidden one with values that are no level, and one
  // without samples. The method is const only because the project hangs on a pointer.
  void fill_project() const {
    pattern_set_size(p, 812);
    // The quotes need escaping in JSON, and the slash may be written with or without a backslash,
    // so the title tests both directions of the text handling.
    pattern_set_title(p, "Roof \"dipole\" / 2");
    pattern_set_scale(p, -40);
    pattern_set_line(p, 1.3);
    pattern_set_interp(p, PATTERN_INTERP_AKIMA);
    pattern_set_full_angle(p, false);
    pattern_set_black(p, false);
    pattern_set_normalize(p, false);
    pattern_set_legend(p, false);
    // The last sample has 14 significant digits, more than the file keeps, so
    // expect_filled_project looks for a rounded value.
    pattern_data_t* a = add(p, "Yagi <5 el>", {-40.5, -35.25, -30, -35.125, -12.345678901234});
    pattern_data_set_freq(a, 94100);
    GdkRGBA red = {1, 0, 0, 1};
    pattern_data_set_color(a, &red);
    pattern_data_set_fill(a, true);
    pattern_signal_set_rev(a->signal, true);
    pattern_signal_set_avg(a->signal, 3);
    // More than one turn of five samples; the number has to come back as -7 and not reduced to a
    // remainder.
    pattern_signal_set_rotate(a->signal, -7);
    pattern_signal_set_finished(a->signal);
    pattern_data_t* b = add(p, "", {1, NAN, INFINITY, -INFINITY, 2});  // still measuring
    pattern_hide(p, b, true);
    add(p, "no samples", {});
  }

  // Checks what fill_project looks like after a save and a load, not before: the pattern without
  // samples is gone, the second pattern is finished and long numbers are rounded.
  void expect_filled_project() const {
    EXPECT_EQ(pattern_get_size(p), 812);
    EXPECT_STREQ(pattern_get_title(p), "Roof \"dipole\" / 2");
    EXPECT_EQ(pattern_get_scale(p), -40);
    EXPECT_DOUBLE_EQ(pattern_get_line(p), 1.3);
    EXPECT_EQ(pattern_get_interp(p), PATTERN_INTERP_AKIMA);
    EXPECT_FALSE(pattern_get_full_angle(p));
    EXPECT_FALSE(pattern_get_black(p));
    EXPECT_FALSE(pattern_get_normalize(p));
    EXPECT_FALSE(pattern_get_legend(p));
    ASSERT_EQ(rows(p), 2) << "the pattern without samples is not saved";
    // Of the two loaded rows the second is hidden, which leaves one.
    EXPECT_EQ(pattern_get_visible_count(p), 1);

    pattern_data_t* a = row(p, 0);
    EXPECT_STREQ(pattern_data_get_name(a), "Yagi <5 el>");
    EXPECT_EQ(pattern_data_get_freq(a), 94100);
    EXPECT_EQ(pattern_data_get_color(a)->red, 1.0);
    EXPECT_EQ(pattern_data_get_color(a)->green, 0.0);
    EXPECT_TRUE(pattern_data_get_fill(a));
    EXPECT_FALSE(pattern_data_get_hide(a));
    const pattern_signal_t* s = a->signal;
    EXPECT_TRUE(pattern_signal_get_rev(s));
    EXPECT_EQ(pattern_signal_get_avg(s), 3);
    EXPECT_EQ(pattern_signal_get_rotate(s), -7);
    // A saved pattern has no interpolation member of its own, so this value shows that loading
    // passes the project's setting on to the signal.
    EXPECT_EQ(pattern_signal_get_interp(s), PATTERN_INTERP_AKIMA);
    EXPECT_TRUE(pattern_signal_get_finished(s));
    // Ten significant digits of -12.345678901234 are -12.34567890, and the file drops the closing
    // zero. The other four samples are short enough to come back as they were.
    std::vector<double> expected = {-40.5, -35.25, -30, -35.125, -12.3456789};
    ASSERT_EQ(pattern_signal_count(s), 5);
    for (int i = 0; i < 5; i++) EXPECT_DOUBLE_EQ(pattern_signal_get_sample_raw(s, i), expected[i]);
    // The last sample is the highest of the five, so the peak must equal its rounded value from
    // the file, not the longer number that was saved.
    EXPECT_DOUBLE_EQ(pattern_signal_get_peak(s), -12.3456789);

    pattern_data_t* b = row(p, 1);
    EXPECT_TRUE(pattern_data_get_hide(b));
    EXPECT_TRUE(pattern_signal_get_finished(b->signal)) << "comes back closed";
    ASSERT_EQ(pattern_signal_count(b->signal), 5);
    // Values that are no level keep their place as gaps.
    for (int i : {1, 2, 3}) EXPECT_TRUE(std::isnan(pattern_signal_get_sample_raw(b->signal, i)));
    EXPECT_EQ(pattern_signal_get_sample_raw(b->signal, 4), 2);
    // Loaded patterns keep the file's all-zero colour when none was given.
    EXPECT_EQ(pattern_data_get_color(b)->alpha, 1.0);
  }
};

// Each case fills a project, saves it, looks at the first bytes on disk, empties the project and
// loads it again. Compression on saving follows the file name, whatever its case; the renamed case
// shows that loading goes by the content, since a gzip file without the .gz ending still opens.
TEST_F(PatternJson, RoundTrip) {
  struct {
    const char* save_as;
    const char* load_as;  // renamed before loading when set
    bool gzip;
  } cases[] = {{"plain.lobp", nullptr, false},
               {"packed.lobp.gz", nullptr, true},
               {"PACKED.LOBP.GZ", nullptr, true},
               {"packed2.lobp.gz", "renamed.lobp", true},
               {"noext", nullptr, false}};
  for (auto c : cases) {
    SCOPED_TRACE(c.save_as);
    // Patterns are appended, so without a reset those of the previous case would pile up and the
    // row count would be wrong.
    pattern_reset(p);
    fill_project();
    std::string file = path(c.save_as);
    ASSERT_TRUE(pattern_json_save(p, file.c_str()));
    std::string bytes = slurp(file);
    // Stops the test before the two bytes below are indexed in a file that is too short.
    ASSERT_GE(bytes.size(), 2u);
    if (c.gzip) {
      // 0x1f 0x8b opens every gzip stream.
      EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x1f);
      EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x8b);
    } else {
      EXPECT_EQ(bytes[0], '{');
    }
    if (c.load_as) {
      std::string moved = path(c.load_as);
      ASSERT_EQ(rename(file.c_str(), moved.c_str()), 0);
      file = moved;
    }
    // Empties the project so that the values compared below can only come from the file.
    pattern_reset(p);
    ASSERT_TRUE(load(file)) << message;
    EXPECT_EQ(message, nullptr);
    expect_filled_project();
    EXPECT_STREQ(pattern_get_filename(p), file.c_str());
    EXPECT_FALSE(pattern_changed(p)) << "a loaded project is unchanged";
  }
}

// Pins the text itself: member order, spacing and number format. Changing any of these in the
// writer breaks this test even when loading still works.
TEST_F(PatternJson, DocumentLayout) {
  fill_project();
  std::string file = path("layout.lobp");
  ASSERT_TRUE(pattern_json_save(p, file.c_str()));
  std::string text = slurp(file);
  // json-c's spaced, pretty layout; numbers with ten significant digits.
  EXPECT_EQ(text.rfind("{\n  \"lobeplot\": 1,\n  \"size\": 812,\n", 0), 0u) << text.substr(0, 80);
  // 1.3 has no exact binary form, so printing all 17 digits would give a longer number here.
  EXPECT_NE(text.find("\"line\": 1.3,"), std::string::npos);
  // The line break right after the digits shows both that nothing follows the ninth digit and that
  // the last array element has no comma.
  EXPECT_NE(text.find("-12.3456789\n"), std::string::npos);
  // This prefix would match a kept trailing zero as well as the full 14 digits.
  EXPECT_EQ(text.find("-12.34567890"), std::string::npos);
  EXPECT_NE(text.find("\"color\": \"#FF0000\""), std::string::npos);

  json_object* doc = json_tokener_parse(text.c_str());
  ASSERT_NE(doc, nullptr);
  // Exactly json-c's spaced, pretty text of the same document (json-c keeps
  // the text of each number it parsed).
  EXPECT_EQ(json_object_to_json_string_ext(doc, JSON_C_TO_STRING_SPACED | JSON_C_TO_STRING_PRETTY),
            text);
  std::vector<std::string> keys;
  // json-c walks an object in the order its members were added, so comparing the vectors checks
  // the order of the keys and not just their presence.
  json_object_object_foreach(doc, key, value) {
    (void)value;
    keys.emplace_back(key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"lobeplot", "size", "title", "scale", "line", "interp",
                                            "full_angle", "black", "normalize", "legend", "data"}));
  json_object* data = json_object_object_get(doc, "data");
  // Three entries, although a load gives two rows: saving writes the pattern without samples too
  // and leaves out its samples member, and loading then skips it.
  ASSERT_EQ(json_object_array_length(data), 3u);
  keys.clear();
  // The macro declares its two variables in the enclosing scope, so a second loop in the same
  // function needs other names than key and value.
  json_object_object_foreach(json_object_array_get_idx(data, 0), k, v) {
    (void)v;
    keys.emplace_back(k);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "freq", "color", "hide", "fill", "rev", "avg",
                                            "rotate", "samples"}));
  // With a null result pointer json-c only reports whether the member exists.
  EXPECT_FALSE(json_object_object_get_ex(json_object_array_get_idx(data, 2), "samples", nullptr));
  // The array and its elements were borrowed from the document, so this one release ends them all.
  json_object_put(doc);
}

// The first save has already rounded the numbers, so a second one prints the same digits. The NaN
// and the two infinities all load as NaN, so the texts can only match if the first save wrote the
// three alike.
TEST_F(PatternJson, LoadThenSaveKeepsTheDocument) {
  fill_project();
  std::string first = path("first.lobp"), second = path("second.lobp");
  ASSERT_TRUE(pattern_json_save(p, first.c_str()));
  pattern_reset(p);
  ASSERT_TRUE(load(first)) << message;
  ASSERT_TRUE(pattern_json_save(p, second.c_str()));
  std::string a = slurp(first), b = slurp(second);
  // Only the pattern without samples is gone.
  size_t cut = a.find(",\n    {\n      \"name\": \"no samples\"");
  ASSERT_NE(cut, std::string::npos);
  // The entry without samples holds no nested object, so the first closing brace after its start
  // is its own. The cut runs from the comma before the entry through that brace, leaving a valid
  // list of two.
  size_t end = a.find('}', cut);
  a.erase(cut, end + 1 - cut);
  EXPECT_EQ(a, b);
}

TEST_F(PatternJson, FailuresLeaveTheProjectAlone) {
  std::string missing = path("missing.lobp");
  std::string empty = path("empty.lobp");
  // Written here because the loop below takes empty content to mean that no file should be made,
  // which the missing file case relies on.
  spit(empty, "");
  // The word "continue" in the expected messages is json-c's own description of a parser that ran
  // out of input in the middle of a document. Only failures of opening or parsing name the file;
  // the format messages stand alone.
  struct {
    const char* what;
    std::string file;
    std::string content;  // written unless empty
    std::string message;
  } cases[] = {
      {"missing file", missing, "", "Failed to open a file:\n" + missing},
      {"empty file", empty, "", "Failed to parse a file:\n" + empty + "\ncontinue"},
      {"truncated", path("t.lobp"), R"({"lobeplot": 1, "data": [)",
       "Failed to parse a file:\n" + path("t.lobp") + "\ncontinue"},
      {"syntax", path("s.lobp"), "{\"lobeplot\" 1}",
       "Failed to parse a file:\n" + path("s.lobp") + "\n" +
           json_tokener_error_desc(json_tokener_error_parse_object_key_sep)},
      {"no version", path("v0.lobp"), "{\"size\": 700}", "Invalid file format"},
      {"not an object", path("arr.lobp"), "[1, 2]", "Invalid file format"},
      {"null document", path("null.lobp"), "null ", "Invalid file format"},
      {"version 2", path("v2.lobp"), R"({"lobeplot": 2, "size": 700})",
       "Invalid file format version"},
      {"version text", path("vs.lobp"), R"({"lobeplot": "1"})", "Invalid file format version"},
  };
  for (const auto& c : cases) {
    if (!c.content.empty()) spit(c.file, c.content);
    pattern_reset(p);
    add(p, "kept", {1, 2});
    pattern_set_filename(p, "before.lobp");
    // Comes last in the setup, so a changed mark seen after the load can only stem from the load.
    pattern_unchanged(p);
    EXPECT_FALSE(load(c.file)) << c.what;
    ASSERT_NE(message, nullptr) << c.what;
    EXPECT_EQ(std::string(message), c.message) << c.what;
    EXPECT_STREQ(pattern_get_filename(p), "before.lobp") << c.what;
    // 600 is the default. Two of the documents carry a size of 700, so this also shows that no
    // setting is applied before the version has been accepted.
    EXPECT_EQ(pattern_get_size(p), 600) << c.what;
    EXPECT_EQ(rows(p), 1) << c.what;
    EXPECT_FALSE(pattern_changed(p)) << c.what;
  }
}

TEST_F(PatternJson, ReadErrors) {
  // A directory opens but cannot be read.
  EXPECT_FALSE(load(dir));
  ASSERT_NE(message, nullptr);
  // Only the start is compared, because the rest is the reason given by the system.
  EXPECT_EQ(std::string(message).rfind("Failed to read a file:\n" + dir + "\n", 0), 0u) << message;

  // A gzip stream cut short.
  fill_project();
  std::string gz = path("cut.lobp.gz");
  ASSERT_TRUE(pattern_json_save(p, gz.c_str()));
  std::string bytes = slurp(gz);
  spit(gz, bytes.substr(0, bytes.size() / 2));
  pattern_reset(p);
  EXPECT_FALSE(load(gz));
  ASSERT_NE(message, nullptr);
  // zlib reaches the end of the input: the parser's state decides.
  EXPECT_EQ(std::string(message), "Failed to parse a file:\n" + gz + "\ncontinue");
  EXPECT_EQ(rows(p), 0);

  // Damaged compressed data.
  std::string damaged = bytes;
  // The length stays the same and one byte in the middle differs, so unpacking itself fails. That
  // is reported as a read error, unlike the cut stream above, whose remains unpack without
  // complaint and then fail to parse.
  damaged[damaged.size() / 2] ^= 0x5a;
  spit(gz, damaged);
  EXPECT_FALSE(load(gz));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(std::string(message).rfind("Failed to read a file:\n" + gz + "\n", 0), 0u) << message;
  EXPECT_EQ(rows(p), 0);
}

// The load succeeds and each such member leaves its default in place. Nothing is converted: a
// number in quotes is no number, 1.5 is no scale, 0 is no boolean, and an object in the place of
// the data array gives no patterns even though it has samples.
TEST_F(PatternJson, MembersOfTheWrongTypeAreIgnored) {
  ASSERT_TRUE(load_text(R"j({"lobeplot": 1, "size": "700", "title": 5, "scale": 1.5,
      "line": "2", "interp": true, "full_angle": 0, "black": "no", "normalize": null,
      "legend": [], "data": {"samples": [1]}, "extra": {"x": 1}})j"))
      << message;
  EXPECT_EQ(pattern_get_size(p), 600);
  EXPECT_STREQ(pattern_get_title(p), "");
  EXPECT_EQ(pattern_get_scale(p), 0);
  EXPECT_DOUBLE_EQ(pattern_get_line(p), 1.0);
  EXPECT_TRUE(pattern_get_full_angle(p));
  EXPECT_TRUE(pattern_get_black(p));
  EXPECT_TRUE(pattern_get_normalize(p));
  EXPECT_TRUE(pattern_get_legend(p));
  EXPECT_EQ(rows(p), 0);
}

TEST_F(PatternJson, SettingsAreClampedOrIgnored) {
  // Size is held to 350 to 3000 and line to 0.1 to 2.0, while an interpolation outside 0 to 2 is
  // ignored and stays 0. 4294967297 is 2^32 + 1 and would turn into a valid 1 if it were cut to 32
  // bits before the check.
  struct {
    const char* members;
    int size;
    double line;
    int interp;
  } cases[] = {
      {R"j("size": 100, "line": 1)j", 350, 1.0, 0},
      {R"j("size": 99999999999, "line": 9.5)j", 3000, 2.0, 0},
      {R"j("line": 0, "interp": 2)j", 600, 0.1, 2},
      {R"j("interp": 3)j", 600, 1.0, 0},
      {R"j("interp": -1)j", 600, 1.0, 0},
      {R"j("interp": 4294967297)j", 600, 1.0, 0},
      {R"j("line": 0.25)j", 600, 0.25, 0},
  };
  for (auto c : cases) {
    ASSERT_TRUE(load_text(std::string("{\"lobeplot\": 1, ") + c.members +
                          R"j(, "data": [{"samples": [1, 2, 3, 4, 5]}]})j"))
        << message;
    EXPECT_EQ(pattern_get_size(p), c.size) << c.members;
    EXPECT_DOUBLE_EQ(pattern_get_line(p), c.line) << c.members;
    EXPECT_EQ(pattern_get_interp(p), c.interp) << c.members;
    ASSERT_EQ(rows(p), 1);
    EXPECT_EQ(pattern_signal_get_interp(row(p, 0)->signal), c.interp) << c.members;
  }
}

TEST_F(PatternJson, PatternMembers) {
  // Elements that are not numbers are dropped without leaving a gap, so [1, 2.5, "x", 3] counts
  // three. A pattern left with no sample at all is skipped, and so is an entry that is not an
  // object.
  struct {
    const char* object;
    int count;  // -1: the pattern is skipped
  } cases[] = {
      {R"j({"samples": []})j", -1},
      {R"j({"samples": ["a", null]})j", -1},
      {R"j({"samples": "1 2 3"})j", -1},
      {R"j({"name": "no samples"})j", -1},
      {R"j(7)j", -1},
      {R"j({"samples": [1, 2.5, "x", 3]})j", 3},
      {R"j({"samples": [[1], {"v": 2}, true, -4]})j", 1},
  };
  for (auto c : cases) {
    ASSERT_TRUE(load_text(std::string(R"j({"lobeplot": 1, "data": [)j") + c.object + "]}"))
        << message;
    if (c.count < 0) {
      EXPECT_EQ(rows(p), 0) << c.object;
      continue;
    }
    ASSERT_EQ(rows(p), 1) << c.object;
    EXPECT_EQ(pattern_signal_count(row(p, 0)->signal), c.count) << c.object;
  }
  ASSERT_TRUE(load_text(R"j({"lobeplot": 1, "data": [{"samples": [1, 2.5, "x", 3]}]})j"));
  const pattern_signal_t* s = row(p, 0)->signal;
  EXPECT_DOUBLE_EQ(pattern_signal_get_sample_raw(s, 1), 2.5);
  // The 3 has moved up from place 3 to place 2, where the string was.
  EXPECT_DOUBLE_EQ(pattern_signal_get_sample_raw(s, 2), 3);

  // Attributes of the wrong type or value, and an extreme rotation.
  ASSERT_TRUE(load_text(R"j({"lobeplot": 1, "data": [{"name": 3, "freq": 123456789012,
      "color": "not a colour", "hide": 1, "fill": "yes", "rev": 0, "avg": 99,
      "rotate": -99999999999999, "samples": [1, 2, 3]},
      {"color": "rgb(0,128,255)", "freq": -3, "avg": -4, "rotate": 2147483647,
       "hide": true, "samples": [4, 5, 6]}]})j"))
      << message;
  ASSERT_EQ(rows(p), 2);
  // The first pattern has wrong types beside values that are too large: the number as a name and
  // the 1 for hide are ignored, while the frequency and the average are lowered to 99999999 and
  // 10.
  pattern_data_t* a = row(p, 0);
  EXPECT_STREQ(pattern_data_get_name(a), "");
  EXPECT_EQ(pattern_data_get_freq(a), 99999999);
  EXPECT_EQ(pattern_data_get_color(a)->alpha, 0.0) << "an unreadable colour keeps the zero colour";
  EXPECT_FALSE(pattern_data_get_hide(a));
  EXPECT_FALSE(pattern_data_get_fill(a));
  EXPECT_FALSE(pattern_signal_get_rev(a->signal));
  EXPECT_EQ(pattern_signal_get_avg(a->signal), 10);
  // Beyond int a rotation is its remainder of one turn: -99999999999999 is 0 modulo 3.
  EXPECT_EQ(pattern_signal_get_rotate(a->signal), 0);
  pattern_data_t* b = row(p, 1);
  // Negative frequency and average are raised to 0, the lower end of both ranges.
  EXPECT_EQ(pattern_data_get_freq(b), 0);
  EXPECT_DOUBLE_EQ(pattern_data_get_color(b)->green, 128 / 255.0);
  EXPECT_EQ(pattern_signal_get_avg(b->signal), 0);
  EXPECT_TRUE(pattern_data_get_hide(b));
  EXPECT_EQ(pattern_get_visible_count(p), 1);
  // Reading the extreme rotations is plain index arithmetic.
  EXPECT_DOUBLE_EQ(pattern_signal_get_sample(a->signal, 0), 2);  // the average of all three
  // INT_MAX leaves 1 modulo 3, both as the index and as the rotation. 1 + 1 is place 2, so half
  // way leads from 6 round to the first sample, 4, which gives 5. Adding the two numbers without
  // reducing them first would overflow int.
  EXPECT_DOUBLE_EQ(pattern_signal_get_sample_interp(b->signal, INT_MAX, 0.5), 5.0);  // 6 to 4
}

// Five patterns of 3600 samples make a text too long for one chunk, so numbers and names get split
// at chunk borders. The offset k sets the patterns apart: the last sample of the fifth is -40 + 10
// * 0.37 + 4 = -32.3, that of the fourth -33.3.
TEST_F(PatternJson, LargeDocumentsStreamAcrossChunks) {
  for (int k = 0; k < 5; k++) {
    std::vector<double> v;
    v.reserve(3600);
    for (int i = 0; i < 3600; i++) v.push_back(-40 + (i % 97) * 0.37 + k);
    add(p, "big", v);
  }
  for (const char* name : {"big.lobp", "big.lobp.gz"}) {
    std::string file = path(name);
    ASSERT_TRUE(pattern_json_save(p, file.c_str()));
    // A second project receives the data, so p stays unchanged as the source for both the plain
    // and the compressed save.
    pattern_t* q = pattern_new();
    char* msg = nullptr;
    ASSERT_TRUE(pattern_json_load(q, file.c_str(), &msg)) << msg;
    ASSERT_EQ(rows(q), 5);
    EXPECT_EQ(pattern_signal_count(row(q, 4)->signal), 3600);
    EXPECT_DOUBLE_EQ(pattern_signal_get_sample_raw(row(q, 4)->signal, 3599),
                     -40 + (3599 % 97) * 0.37 + 4);
    pattern_free(q);
  }
  EXPECT_GT(slurp(path("big.lobp")).size(), 51200u * 3) << "the test spans several chunks";
}

TEST_F(PatternJson, SaveReplacesTheFileOnlyWhenComplete) {
  std::string file = path("keep.lobp");
  spit(file, "previous");
  // New files commonly get 0600 or 0644, so 0640 afterwards points to the mode having been carried
  // over.
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  add(p, "a", {1, 2});
  ASSERT_TRUE(pattern_json_save(p, file.c_str()));
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "permissions of the replaced file are kept";

  // Through a symbolic link: the link stays, its target gets the project.
  std::string link = path("link.lobp");
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  add(p, "b", {3});
  ASSERT_TRUE(pattern_json_save(p, link.c_str()));
  // lstat looks at the link itself; stat would follow it and report the target.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(slurp(file).find("\"b\""), std::string::npos);

  // A pipe is written into, not replaced by a file.
  std::string fifo = path("pipe.lobp");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a pipe for writing waits until someone opens it for reading, so the reader has to run
  // in parallel or the save would hang. The received text may only be looked at after the join.
  std::thread reader([&] { received = slurp(fifo); });
  EXPECT_TRUE(pattern_json_save(p, fifo.c_str()));
  reader.join();
  EXPECT_EQ(received.rfind("{\n  \"lobeplot\": 1,", 0), 0u);
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // Removed so that the count of directory entries at the end comes to two.
  ASSERT_EQ(unlink(fifo.c_str()), 0);

  EXPECT_FALSE(pattern_json_save(p, path("no/such/dir.lobp").c_str()));
  EXPECT_FALSE(pattern_json_save(p, dir.c_str())) << "a directory is not replaced";

  // A write that runs out of room (file size limit) fails and keeps the old file.
  std::string before = slurp(file);
  // A fixed seed gives the same 14400 values on each run. They hardly repeat, so even the
  // compressed file grows past the 4096 bytes allowed below.
  unsigned seed = 1;
  for (int k = 0; k < 20; k++) {
    std::vector<double> v;
    v.reserve(720);
    for (int i = 0; i < 720; i++)
      v.push_back((seed = seed * 1103515245u + 12345u) % 100000 / 1000.0);
    add(p, "bulk", v);
  }
  // Runs in the child process that EXPECT_EXIT creates, so neither the size limit nor the ignored
  // signal reaches the other tests. SIGXFSZ would by default kill the process; once ignored, the
  // write returns an error that the save has to report.
  auto save_limited = [&] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    bool saved = pattern_json_save(p, file.c_str());
    bool gz_saved = pattern_json_save(p, (file + ".gz").c_str());
    // Exit code 0 means that both saves reported failure. _exit leaves at once, without running
    // the exit handlers inherited from the test program.
    _exit(!saved && !gz_saved ? 0 : 1);
  };
  EXPECT_EXIT(save_limited(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(slurp(file), before);
  EXPECT_FALSE(g_file_test((file + ".gz").c_str(), G_FILE_TEST_EXISTS));
  GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
  ASSERT_NE(d, nullptr);
  int entries = 0;
  while (const char* n = g_dir_read_name(d)) {
    entries++;
    // The two names expected here, keep.lobp and link.lobp, have nothing after the extension, so a
    // further dot after it marks a leftover.
    EXPECT_EQ(std::string(n).find(".lobp."), std::string::npos) << "temporary file left: " << n;
  }
  g_dir_close(d);
  EXPECT_EQ(entries, 2);
}

// Every value of a file at the ends of its range is brought into range as the window
// would, or fails the load; the result then draws (UBSan watches the arithmetic).
TEST_F(PatternJson, EveryFieldAtBothEndsOfItsRange) {
  // Both are longer than the program keeps: titles end at 100 characters and names at 50. The
  // two-byte letter at the end of the name lies beyond that cut.
  const std::string long_title(300, 'T'), long_name = std::string(60, 'n') + "\xc3\xa9";
  // members goes in without a trailing comma because the loop adds one, while pattern has to bring
  // its own since the samples follow directly.
  struct {
    std::string members;  // top level
    std::string pattern;  // pattern object members besides the samples
    std::function<void(pattern_t*)> check;
  } cases[] = {
      {R"("size": -9223372036854775808)", "",
       [](pattern_t* p) { EXPECT_EQ(pattern_get_size(p), 350); }},
      {R"("size": 9223372036854775807)", "",
       [](pattern_t* p) { EXPECT_EQ(pattern_get_size(p), 3000); }},
      {R"("size": 18446744073709551615)", "",
       [](pattern_t* p) { EXPECT_EQ(pattern_get_size(p), 3000); }},
      {R"("scale": -60)", "", [](pattern_t* p) { EXPECT_EQ(pattern_get_scale(p), -60); }},
      {R"("scale": -20)", "", [](pattern_t* p) { EXPECT_EQ(pattern_get_scale(p), -20); }},
      {R"("line": 1e308)", "", [](pattern_t* p) { EXPECT_EQ(pattern_get_line(p), 2.0); }},
      {R"("line": -1e308)", "", [](pattern_t* p) { EXPECT_EQ(pattern_get_line(p), 0.1); }},
      {R"("line": NaN)", "", [](pattern_t* p) { EXPECT_EQ(pattern_get_line(p), 0.1); }},
      {R"("line": Infinity)", "", [](pattern_t* p) { EXPECT_EQ(pattern_get_line(p), 2.0); }},
      {R"("interp": -9223372036854775808)", "",
       [](pattern_t* p) { EXPECT_EQ(pattern_get_interp(p), 0); }},
      {R"("interp": 9223372036854775807)", "",
       [](pattern_t* p) { EXPECT_EQ(pattern_get_interp(p), 0); }},
      {R"("title": ")" + long_title + "\"", "",
       [&](pattern_t* p) { EXPECT_EQ(pattern_get_title(p), long_title.substr(0, 100)); }},
      {"\"title\": \"a\xff"
       "b\"",
       "",
       [](pattern_t* p) {
         // The byte 0xff cannot occur in UTF-8 and comes back as the replacement character U+FFFD.
         // The literals are split because the b would otherwise be read as another hex digit of
         // the escape.
         EXPECT_STREQ(pattern_get_title(p),
                      "a\xef\xbf\xbd"
                      "b");
       }},
      {"", R"("name": ")" + long_name + "\",",
       [](pattern_t* p) {
         EXPECT_EQ(std::string(pattern_data_get_name(row(p, 0))), std::string(50, 'n'));
       }},
      {"", R"("freq": -9223372036854775808,)",
       [](pattern_t* p) { EXPECT_EQ(pattern_data_get_freq(row(p, 0)), 0); }},
      {"", R"("freq": 9223372036854775807,)",
       [](pattern_t* p) { EXPECT_EQ(pattern_data_get_freq(row(p, 0)), 99999999); }},
      {"", R"("avg": -9223372036854775808,)",
       [](pattern_t* p) { EXPECT_EQ(pattern_signal_get_avg(row(p, 0)->signal), 0); }},
      {"", R"("avg": 9223372036854775807,)",
       [](pattern_t* p) { EXPECT_EQ(pattern_signal_get_avg(row(p, 0)->signal), 10); }},
      // Rotations beyond int are their remainder of the five-sample turn.
      {"", R"("rotate": -9223372036854775808,)",
       [](pattern_t* p) { EXPECT_EQ(pattern_signal_get_rotate(row(p, 0)->signal), 2); }},
      {"", R"("rotate": 9223372036854775807,)",
       [](pattern_t* p) { EXPECT_EQ(pattern_signal_get_rotate(row(p, 0)->signal), 2); }},
      {"", R"("rotate": 18446744073709551615,)",
       [](pattern_t* p) { EXPECT_EQ(pattern_signal_get_rotate(row(p, 0)->signal), 0); }},
      {"", R"("rotate": -2147483648,)",
       [](pattern_t* p) { EXPECT_EQ(pattern_signal_get_rotate(row(p, 0)->signal), INT_MIN); }},
  };
  for (const auto& c : cases) {
    // The five samples set the turn for the rotation cases: 9223372036854775807 leaves 2 modulo 5,
    // and -9223372036854775808 leaves -3, which is 2 counted forwards. -2147483648 still fits an
    // int and is kept as it is.
    std::string doc = "{\"lobeplot\": 1, " + c.members + (c.members.empty() ? "" : ", ") +
                      "\"data\": [{" + c.pattern + "\"samples\": [-3, -1, -2, -9, -4]}]}";
    ASSERT_TRUE(load_text(doc)) << doc << ": " << message;
    ASSERT_EQ(rows(p), 1) << doc;
    c.check(p);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 350, 350);
    cairo_t* cr = cairo_create(surface);
    pattern_plot(cr, p);
    // Cairo keeps the first error in the context, so one check after drawing covers the whole
    // plot.
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS) << doc;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
}

// A scale the plot does not have, as another tool may write, is drawn on the default
// scale; the patterns load.
TEST_F(PatternJson, ScaleWithoutMeaningLoadsOnTheDefaultScale) {
  // Besides the ends of the integer types there are values close to real scales: -25 lies between
  // -40 and -20, which both exist, so checking only the range would let it through.
  for (const char* scale :
       {"2147483647", "-2147483648", "9223372036854775807", "-9223372036854775808",
        "18446744073709551615", "-10", "-25", "5", "20", "-70"}) {
    std::string file = path("scale.lobp");
    spit(file, std::string(R"({"lobeplot": 1, "scale": )") + scale +
                   R"(, "data": [{"samples": [1, 2, 3]}, {"samples": [4, 5]}]})");
    pattern_reset(p);
    // The scale starts at -40, so the 0 checked below shows that the load set the default rather
    // than left the old value alone.
    pattern_set_scale(p, -40);
    ASSERT_TRUE(load(file)) << scale << ": " << message;
    EXPECT_EQ(pattern_get_scale(p), 0) << scale;
    ASSERT_EQ(rows(p), 2) << scale;
    EXPECT_EQ(pattern_signal_count(row(p, 1)->signal), 2) << scale;
    EXPECT_STREQ(pattern_get_filename(p), file.c_str()) << scale;
  }
}

// Compressed documents far larger than any project, made here: refused with a reason,
// without holding what they unpack to.
TEST_F(PatternJson, OversizedDocumentsAreRefused) {
  // The document is head, then filler repeated, then tail. In the last case the 0 and 9999999 more
  // samples make exactly 10000000, and the single sample of the second pattern goes one over, so
  // the limit has to count across the patterns of a project.
  struct {
    const char* what;
    std::string head, filler, tail;
    size_t repeat;
    const char* reason;
  } cases[] = {
      {"400 MB of white space", R"({"lobeplot": 1, "title": "x")", std::string(1 << 20, ' '), "}",
       400, "the project holds more than 384 MB of data"},
      {"a 2 MB title", R"({"lobeplot": 1, "title": ")", std::string(1 << 20, 'a'), "\"}", 2,
       "the project holds a text of more than 1 MB"},
      {"12 million values", R"({"lobeplot": 1, "x": [null)", std::string(", null").append(""), "]}",
       12000000, "the project holds more than 11000000 values"},
      {"10000001 samples", R"({"lobeplot": 1, "data": [{"samples": [0)", std::string(", 1"),
       "]}, {\"samples\": [2]}]}", 9999999, "the project holds more than 10000000 samples"},
  };
  for (const auto& c : cases) {
    std::string file = path("bomb.lobp.gz");
    // Level 1 is the fastest compression, which matters with hundreds of megabytes to write.
    gzFile gz = gzopen(file.c_str(), "wb1");
    ASSERT_NE(gz, nullptr);
    gzwrite(gz, c.head.data(), static_cast<unsigned>(c.head.size()));
    std::string block;
    // Short fillers are joined into blocks of about 4 KB to save calls. For the 6 bytes of ",
    // null" that is 682 per block; 12000000 repeats take 17595 blocks, and the 210 left over are
    // written one by one.
    size_t per = c.filler.size() < 4096 ? 4096 / c.filler.size() : 1;
    for (size_t k = 0; k < per; k++) block += c.filler;
    size_t left = c.repeat;
    for (; left >= per; left -= per) gzwrite(gz, block.data(), static_cast<unsigned>(block.size()));
    for (; left > 0; left--) gzwrite(gz, c.filler.data(), static_cast<unsigned>(c.filler.size()));
    gzwrite(gz, c.tail.data(), static_cast<unsigned>(c.tail.size()));
    ASSERT_EQ(gzclose(gz), Z_OK);

    pattern_reset(p);
    EXPECT_FALSE(load(file)) << c.what;
    ASSERT_NE(message, nullptr) << c.what;
    EXPECT_EQ(std::string(message), "Failed to read a file:\n" + file + "\n" + c.reason) << c.what;
    EXPECT_EQ(rows(p), 0) << c.what;
    EXPECT_EQ(pattern_get_filename(p), nullptr) << c.what;
  }
}

// Levels that are no measurement keep their place in the turn as gaps, and a project with
// gaps saves and loads back to the same drawing.
TEST_F(PatternJson, SamplesThatAreNoLevelLoadAsGapsAndRoundTrip) {
  // The places count from 0: the NaN, both infinities, both values of size 1e308 and -1000.5 turn
  // into gaps, while 1000 is still taken as a level.
  ASSERT_TRUE(load_text(R"({"lobeplot": 1, "data": [{"samples": [-3, NaN, 1e308, -Infinity,
      -1000.5, 1000, -2, Infinity, -1e308, -4]}]})"))
      << message;
  const pattern_signal_t* s = row(p, 0)->signal;
  ASSERT_EQ(pattern_signal_count(s), 10);
  for (int i : {1, 2, 3, 4, 7, 8})
    EXPECT_TRUE(std::isnan(pattern_signal_get_sample_raw(s, i))) << i;
  EXPECT_EQ(pattern_signal_get_sample_raw(s, 5), 1000);
  // The peak is the greatest real level; had 1e308 or Infinity been counted, it would be larger
  // than 1000.
  EXPECT_EQ(pattern_signal_get_peak(s), 1000);

  // Returns the raw pixels of the drawn project as a string. The surface is flushed before its
  // memory is read, as cairo requires, and the bytes are copied before it is destroyed. A row
  // takes stride bytes, which may be more than the width needs.
  auto draw = [](pattern_t* q) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 350, 350);
    cairo_t* cr = cairo_create(surface);
    pattern_plot(cr, q);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::string pixels(reinterpret_cast<const char*>(cairo_image_surface_get_data(surface)),
                       cairo_image_surface_get_stride(surface) * 350);
    cairo_surface_destroy(surface);
    return pixels;
  };
  pattern_set_size(p, 350);
  // The document names no colour, and a curve with an alpha of 0 could be missing from both
  // drawings, so the comparison would prove little.
  GdkRGBA red = {1, 0, 0, 1};
  pattern_data_set_color(row(p, 0), &red);
  std::string before = draw(p);
  std::string file = path("gaps.lobp");
  ASSERT_TRUE(pattern_json_save(p, file.c_str()));
  pattern_reset(p);
  ASSERT_TRUE(load(file)) << message;
  EXPECT_EQ(draw(p), before);
}

}  // namespace

namespace {

// What a load gives: success, message and the project as the program saves it.
struct outcome {
  bool ok;
  // Empty when the load gave no message.
  std::string message;
  std::string project;
};

// The fast reader hands every document it is not sure of to json-c; either
// way a load must end exactly as json-c's own reading does.
TEST_F(PatternJson, FastReaderLoadsAsJsonCDoes) {
  // No expected results are listed, because each document is judged only by whether both readers
  // agree. The set mixes ordinary projects with repeated members, integers just inside and outside
  // 64 bits, NaN and Infinity in and out of strings, comments, deep nesting and broken syntax. The
  // first entry is used again below as the compressed document, so it should stay a full project.
  const std::string docs[] = {
      R"j({"lobeplot": 1, "size": 700, "title": "A\u00e9\ud83d\ude00 \"q\"", "scale": -40,
          "line": 2, "interp": 1, "full_angle": false, "black": false, "normalize": false,
          "legend": false, "data": [{"name": "x", "freq": 87500, "color": "#FF0000",
          "hide": true, "fill": true, "rev": true, "avg": 3, "rotate": -7,
          "samples": [1, -2.5, 3e2, 1E-2, 0, 12345678901234, -0.125]}, {"samples": []},
          {"name": "none"}, 5, {"samples": [2]}]})j",
      R"j({"lobeplot": 1, "size": 700, "size": 800, "data": [{"samples": [1],
          "samples": [2, 3], "name": "a", "name": "b"}], "data": [{"samples": [4]}]})j",
      R"j({"lobeplot": 1, "data": [{"samples": [1, "2", true, null, 3.5, [4], {"v": 5}]}]})j",
      R"j({"lobeplot": 1, "data": [{"freq": 9223372036854775807, "samples": [1]},
          {"freq": 9223372036854775808, "samples": [1]}, {"freq": 18446744073709551616,
          "samples": [1]}, {"freq": -9223372036854775809, "samples": [1]},
          {"samples": [9223372036854775808, 18446744073709551615]},
          {"samples": [-99999999999999999999]}, {"samples": [1e19, -1e300]}]})j",
      R"j({"lobeplot": 1, "data": [{"freq": -0, "rotate": -0.0, "samples": [-0, -0.0, 0]}]})j",
      R"j({"lobeplot": 1, "size": 700.0, "data": [{"freq": 87500.0, "samples": [1]}]})j",
      R"j({"lobeplot": 1.0})j",
      R"j({"lobeplot": "1"})j",
      R"j({"lobeplot": 2})j",
      R"j({"size": 700})j",
      R"j(null)j",
      "",
      "  ",
      "[]",
      "42",
      R"j("text")j",
      "{\"lobeplot\": 1, \"title\\u0000x\": \"t\", \"data\": [{\"samples\\u0000\": [1, 2], "
      "\"name\": \"n\\u0000m\"}]}",
      "\xEF\xBB\xBF{\"lobeplot\": 1, \"size\": 700}",
      R"j({"lobeplot": 1, "size": 700} xyz)j",
      "{\"lobeplot\": 1, \"size\": 700}\n\t ",
      R"j({"lobeplot": 1, /* note */ "size": 700})j",
      R"j({'lobeplot': 1})j",
      R"j({"lobeplot": 1, "x": [[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]})j",
      R"j({"lobeplot": 1, "x": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})j",
      "{\"lobeplot\": 1, \"title\": \"\xff\xfe\", \"data\": [{\"name\": \"a\tb\", \"samples\": "
      "[1]}]}",
      R"j({"lobeplot": 1, "data": [{"samples": [1, NaN, Infinity, -Infinity]}]})j",
      R"j({"lobeplot": 1, "line": NaN, "data": [{"samples": [NaN]}]})j",
      R"j({"lobeplot": 1, "line": 1e9, "data": [{"samples": [NaN, 1e9]}]})j",
      R"j({"lobeplot": 1, "line": -Infinity, "size": Infinity, "data": [{"samples": [1]}]})j",
      R"j({"lobeplot": 1, "line": 1e9, "data": [{"samples": [1, 2]}]})j",
      R"j({"lobeplot": 1, "data": [{"samples": [nan, -NaN, 1]}]})j",
      R"j({"lobeplot": 1, "data": [{"samples": [NaNx, 1]}]})j",
      R"j({"lobeplot": 1, "data": [{"samples": [NaN,"NaN", "a\"NaN", {"NaN": NaN}, 2]}]})j",
      R"j({"lobeplot": NaN, "data": [{"samples": [1]}]})j",
      R"j({"lobeplot": 1, "title": "Infinity", "data": [{"name": "NaN", "samples": [Infinity]}]})j",
      R"j({"lobeplot": 1, "data": [{"samples": [01, 2]}]})j",
      R"j({"lobeplot": 1, "data": [{"samples": [1., 2]}]})j",
      R"j({"lobeplot": 1, "data": [{"samples": [.5, 2]}]})j",
      R"j({"lobeplot": 1, "data": [{"samples": [+1, 2]}]})j",
      R"j({"lobeplot": 1, "data": [{"samples": [1e400, 1e-400, -1e-320]}]})j",
      R"j({"lobeplot": 1, "interp": 2, "data": [{"samples": [1, 2], "avg": 99999999999}]})j",
      R"j({"lobeplot": 1, "interp": -1})j",
      R"j({"lobeplot": 1, "interp": 99})j",
      R"j({"lobeplot": 1, "data": [)j",
      R"j({"lobeplot": 1, "data": [{"samples": [1, 2,]}]})j",
  };
  const bool fast = pattern_json_fast_reader;
  // Starts from an empty project each time and saves it even after a failed load, so that anything
  // a failure leaves behind shows up in the text. The save goes to a name of its own and does not
  // touch the input.
  auto run = [&](const std::string& file, bool with_fast) {
    pattern_json_fast_reader = with_fast;
    pattern_reset(p);
    outcome o;
    o.ok = load(file);
    o.message = message ? message : "";
    std::string saved = path("saved.lobp");
    EXPECT_TRUE(pattern_json_save(p, saved.c_str()));
    o.project = slurp(saved);
    return o;
  };
  // Loads the same file with the fast reader and then without it. The projects are compared as
  // saved text, so differences beyond the ten digits written there go unseen.
  auto compare = [&](const std::string& file, const std::string& label) {
    outcome a = run(file, true), b = run(file, false);
    EXPECT_EQ(a.ok, b.ok) << label;
    EXPECT_EQ(a.message, b.message) << label;
    EXPECT_EQ(a.project, b.project) << label;
  };
  for (const std::string& doc : docs) {
    spit(path("doc.lobp"), doc);
    compare(path("doc.lobp"), doc);
  }

  // Compressed, whole and cut short, and a project as the program writes it.
  fill_project();
  std::string gz = path("project.lobp.gz");
  ASSERT_TRUE(pattern_json_save(p, gz.c_str()));
  compare(gz, "written project");
  std::string bytes = slurp(gz);
  spit(gz, bytes.substr(0, bytes.size() / 2));
  compare(gz, "cut gzip");
  gzFile out = gzopen(gz.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  gzputs(out, docs[0].c_str());
  gzclose(out);
  compare(gz, "gzip document");

  // The size a gzip file states at its end is only its last member's: a
  // large project in two members, the second small; and a stated size forged
  // to 4 GiB.
  pattern_reset(p);
  for (int k = 0; k < 5; k++) {
    std::vector<double> v;
    v.reserve(3600);
    for (int i = 0; i < 3600; i++) v.push_back(-40 + (i % 97) * 0.37 + k);
    add(p, "big", v);
  }
  std::string plain = path("big.lobp");
  ASSERT_TRUE(pattern_json_save(p, plain.c_str()));
  std::string text = slurp(plain);
  // The first gzip member then unpacks to far more than the ten bytes that the end of the joined
  // file states, and the buffer has to grow although that size suggests it need not.
  ASSERT_GT(text.size(), 2u * 128 * 1024) << "the text outgrows the reader's first buffer";
  out = gzopen(gz.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  gzwrite(out, text.data(), static_cast<unsigned>(text.size() - 10));
  gzclose(out);
  // Read back now, because the next gzopen with "wb" empties the file.
  std::string first = slurp(gz);
  out = gzopen(gz.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  gzwrite(out, text.data() + text.size() - 10, 10);
  gzclose(out);
  // Gzip files put end to end unpack to their joined contents, so this is the whole project again,
  // with only its last ten bytes in the second member.
  spit(gz, first + slurp(gz));
  outcome members = run(gz, true);
  EXPECT_TRUE(members.ok) << members.message;
  // Compared with the original text as well, since two readers that both stopped after the first
  // member would still agree with each other.
  EXPECT_EQ(members.project, text);
  compare(gz, "two members");
  std::string forged = first;
  // The last four bytes of a gzip member hold its unpacked length modulo 2^32. Reserving memory on
  // the word of that number would ask for 4 GiB here. The text also lacks its last ten bytes, and
  // the test asks only that both readers end alike.
  forged.replace(forged.size() - 4, 4, "\xff\xff\xff\xff");
  spit(gz, forged);
  compare(gz, "forged size");
  // The switch is global, so leaving it changed would decide which reader the tests after this one
  // use.
  pattern_json_fast_reader = fast;
}

}  // namespace
