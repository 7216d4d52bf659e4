/*
 * Writes a small pattern through pattern_export and checks both the text of the file and what
 * pattern_import reads back from it. The fixture gives each test its own directory and a pattern
 * with averaging, rotation, mirroring and Akima interpolation set, so the shown samples differ
 * from the raw ones. The file must hold the shown values, rounded to two decimals, and read back
 * without averaging, rotation or mirroring. The ending of the name picks the format: .ant in
 * either case gives 360 lines, the other names tried give frequency, name and samples.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "pattern-export.h"
#include "pattern-import.h"
#include "support/files.h"

namespace {

double round2(double v) { return std::round(v * 100.0) / 100.0; }

struct PatternExport : ::testing::Test {
  std::string dir;
  pattern_data_t* data = nullptr;

  void SetUp() override {
    char* d = g_dir_make_tmp("pattern-export-XXXXXX", nullptr);
    dir = d;
    g_free(d);
    pattern_signal_t* s = pattern_signal_new();
    // One turn in 10° steps. The (i % 4) term adds up to 0.999 dB and breaks the symmetry of the
    // cosine, so a lost mirroring changes the values: sample 18 is -32 + 2 * 0.333 = -31.334.
    for (int i = 0; i < 36; i++)
      pattern_signal_push(s, -20.0 + 12.0 * std::cos(i * M_PI / 18.0) + (i % 4) * 0.333);
    data = pattern_data_new(s);
    pattern_data_set_name(data, "Yagi 5 el");
    pattern_data_set_freq(data, 94100);
    // Everything the shown pattern carries.
    pattern_signal_set_avg(s, 1);
    pattern_signal_set_rotate(s, 5);
    pattern_signal_set_rev(s, true);
    pattern_signal_set_interp(s, PATTERN_INTERP_AKIMA);
  }
  void TearDown() override {
    pattern_data_free(data);
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  std::string path(const char* name) const { return dir + "/" + name; }
};

TEST_F(PatternExport, OwnFormatRoundTrip) {
  for (const char* name : {"p.tuvexp", "p.txt", "p"}) {
    std::string file = path(name);
    ASSERT_TRUE(pattern_export(data, file.c_str()));
    EXPECT_EQ(slurp(file).rfind("94100\nYagi 5 el\n", 0), 0u);

    pattern_import_t* im = pattern_import_new();
    ASSERT_EQ(pattern_import(im, file.c_str()), PATTERN_IMPORT_OK);
    EXPECT_EQ(pattern_import_get_freq(im), 94100);
    EXPECT_STREQ(pattern_import_get_name(im), "Yagi 5 el");
    pattern_signal_t* back = pattern_import_get_signal(im);
    ASSERT_EQ(pattern_signal_count(back), 36);
    // The samples were written with these settings applied; if the settings came back too, they
    // would be applied twice.
    EXPECT_EQ(pattern_signal_get_avg(back), 0);
    EXPECT_EQ(pattern_signal_get_rotate(back), 0);
    EXPECT_FALSE(pattern_signal_get_rev(back));
    for (int i = 0; i < 36; i++)
      EXPECT_DOUBLE_EQ(pattern_signal_get_sample_raw(back, i),
                       round2(pattern_signal_get_sample(data->signal, i)))
          << i;
    pattern_import_free(im, true);
  }
}

TEST_F(PatternExport, OwnFormatWithoutName) {
  pattern_data_set_name(data, nullptr);
  std::string file = path("n.tuvexp");
  ASSERT_TRUE(pattern_export(data, file.c_str()));
  std::string text = slurp(file);
  EXPECT_EQ(text.rfind("94100\n\n", 0), 0u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 38);
}

TEST_F(PatternExport, RadioMobileRoundTrip) {
  for (const char* name : {"p.ant", "P.ANT"}) {
    std::string file = path(name);
    ASSERT_TRUE(pattern_export(data, file.c_str()));
    std::string text = slurp(file);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 360);
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    size_t lf = 0, crlf = 0;
    for (size_t i = 0; i < text.size(); i++)
      if (text[i] == '\n') {
        lf++;
        if (i > 0 && text[i - 1] == '\r') crlf++;
      }
    EXPECT_EQ(lf, crlf) << "every line ends in CR LF";

    pattern_import_t* im = pattern_import_new();
    ASSERT_EQ(pattern_import(im, file.c_str()), PATTERN_IMPORT_OK);
    pattern_signal_t* back = pattern_import_get_signal(im);
    ASSERT_EQ(pattern_signal_count(back), 360);
    for (int d = 0; d < 360; d++) {
      // Maps a degree to a place among the 36 samples: 75° gives 7.5, halfway from sample 7 to
      // sample 8.
      double pos = d / 360.0 * 36;
      int i = static_cast<int>(std::floor(pos));
      EXPECT_DOUBLE_EQ(pattern_signal_get_sample_raw(back, d),
                       round2(pattern_signal_get_sample_interp(data->signal, i, pos - i)))
          << d;
    }
    // Every tenth degree is a stored sample position: the shown sample.
    EXPECT_DOUBLE_EQ(pattern_signal_get_sample_raw(back, 70),
                     round2(pattern_signal_get_sample(data->signal, 7)));
    pattern_import_free(im, true);
  }
}

TEST_F(PatternExport, FailuresReportFalse) {
  EXPECT_FALSE(pattern_export(data, path("no/such/dir.ant").c_str()));
  EXPECT_FALSE(pattern_export(data, path("no/such/dir.tuvexp").c_str()));
  // A device that refuses every write, under both formats' names.
  ASSERT_EQ(symlink("/dev/full", path("full.ant").c_str()), 0);
  ASSERT_EQ(symlink("/dev/full", path("full.tuvexp").c_str()), 0);
  // Opening succeeds here and only writing fails, so false has to come from checking the writes,
  // unlike the missing directories above.
  EXPECT_FALSE(pattern_export(data, path("full.ant").c_str()));
  EXPECT_FALSE(pattern_export(data, path("full.tuvexp").c_str()));
}

TEST(PatternExportDeathTest, NullArgumentsAbort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The text is matched against the child's error output; dying for another reason fails the test.
  EXPECT_DEATH(pattern_export(nullptr, "x"), "data != NULL");
  pattern_data_t* data = pattern_data_new(pattern_signal_new());
  EXPECT_DEATH(pattern_export(data, nullptr), "filename != NULL");
  pattern_data_free(data);
}

}  // namespace
