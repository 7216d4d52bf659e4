/*
 * Runs real and made-up files through pattern_import and compares result code, name, frequency and
 * samples with known values. Most tests go through import_file, which copies the outcome into an
 * Imported and frees the import; import_text first writes the given text into the test's own
 * directory. The ending of the file name picks the parser, so a case chooses its format by its
 * name. Inputs that might block or never end are imported in a forked child with a time limit, and
 * pattern_batch_import is used where the limits of a whole project matter.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "pattern-batch.h"
#include "pattern-import.h"

namespace {

// A copy of what an import holds, so an ASSERT can leave a test early without leaking the import.
struct Imported {
  int result;
  std::string name;
  int freq;
  std::vector<double> samples;
  bool finished;
};

Imported import_file(const std::string& file) {
  pattern_import_t* im = pattern_import_new();
  Imported out;
  out.result = pattern_import(im, file.c_str());
  out.name = pattern_import_get_name(im) ? pattern_import_get_name(im) : "(none)";
  out.freq = pattern_import_get_freq(im);
  const pattern_signal_t* s = pattern_import_get_signal(im);
  // Runs for refused files too: samples read before the error stay in the signal, such as 359 of
  // them for an .ant file one line short.
  for (int i = 0; i < pattern_signal_count(s); i++)
    out.samples.push_back(pattern_signal_get_sample_raw(s, i));
  out.finished = pattern_signal_get_finished(s);
  pattern_import_free(im, true);
  return out;
}

double peak(const std::vector<double>& v) {
  // The order of the arguments matters for gaps: std::max(m, x) returns m when x is NaN, so {-3,
  // NaN, -4} gives -3. With the arguments swapped the NaN would replace m and the result would be
  // -4. An empty vector gives -INFINITY.
  double m = -INFINITY;
  for (double x : v) m = std::max(m, x);
  return m;
}

double lowest(const std::vector<double>& v) {
  double m = INFINITY;
  for (double x : v) m = std::min(m, x);
  return m;
}

// The real files and the values the README lists for them.
TEST(PatternImportRealFiles, KnownAnswers) {
  struct {
    const char* file;
    int result;
    const char* name;
    int freq;
    int count;
    double peak, lowest, s0, s90, s180, s270;
  } cases[] = {
      {"generic_antenna.ant", PATTERN_IMPORT_OK, "generic_antenna.ant", 0, 360, 0.0, -28.0, 0.0,
       -17.3, -28.0, -17.3},
      {"sinclair_SV460-SF2SNM_0890.msi", PATTERN_IMPORT_OK,
       "Sinclair Technologies Inc. SV460-SF2SNM_0890", 890000, 360, 15.0, -23.8, 15.0, -14.1, -7.1,
       -19.8},
      {"anonymous_crlf.msi", PATTERN_IMPORT_OK, "Anonymous-12345", 2450000, 360, 7.69, 7.28, 7.47,
       7.41, 7.29, 7.43},
      {"freq_range_header_only.msi", PATTERN_IMPORT_ERROR_FORMAT, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Imported im = import_file(std::string(TEST_DATA_DIR "/patterns/") + c.file);
    EXPECT_EQ(im.result, c.result);
    ASSERT_EQ(static_cast<int>(im.samples.size()), c.count);
    EXPECT_TRUE(im.finished);
    // Has to come before the name check: the refused file's expected name is nullptr, which must
    // not be compared with a std::string.
    if (c.result != PATTERN_IMPORT_OK) continue;
    EXPECT_EQ(im.name, c.name);
    EXPECT_EQ(im.freq, c.freq);
    EXPECT_NEAR(peak(im.samples), c.peak, 1e-9);
    EXPECT_NEAR(lowest(im.samples), c.lowest, 1e-9);
    EXPECT_NEAR(im.samples[0], c.s0, 1e-9);
    EXPECT_NEAR(im.samples[90], c.s90, 1e-9);
    EXPECT_NEAR(im.samples[180], c.s180, 1e-9);
    EXPECT_NEAR(im.samples[270], c.s270, 1e-9);
  }
}

// A fresh directory for each test; within a test, a second import_text under the same name
// replaces the first file.
struct PatternImport : ::testing::Test {
  std::string dir;
  void SetUp() override {
    char* d = g_dir_make_tmp("pattern-import-XXXXXX", nullptr);
    dir = d;
    g_free(d);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  Imported import_text(const std::string& name, const std::string& text) const {
    std::string file = dir + "/" + name;
    EXPECT_TRUE(g_file_set_contents(file.c_str(), text.data(), text.size(), nullptr));
    return import_file(file);
  }
};

// Both ends are included, and each value equals its number, so the last sample tells how far the
// reader got.
std::string lines(int from, int to, const char* end = "\n") {
  std::string out;
  for (int i = from; i <= to; i++) out += std::to_string(i) + end;
  return out;
}

// "i value" rows for an MSI horizontal section; skip leaves one angle out.
std::string msi_rows(int n, int skip = -1, const char* angle_suffix = "") {
  // Row i holds (i * 7) % 20 whole dB and i % 100 hundredths, with a decimal comma: row 17 reads
  // "17 19,17". Rows 0, 100, 200 and 300 read 0,00, the least attenuation, so the strongest sample
  // is 0 dB before any gain is added.
  std::string out;
  for (int i = 0; i < n; i++) {
    if (i == skip) continue;
    char row[64];
    snprintf(row, sizeof row, "%d%s %d,%02d\n", i, angle_suffix, (i * 7) % 20, i % 100);
    out += row;
  }
  return out;
}

TEST_F(PatternImport, Fixtures) {
  // The rows pin down where reading stops and what is kept. In the own format a number counts only
  // when white space follows it, so "1\n2\n3" gives two samples and "2x" ends the list. An .ant
  // file needs 360 values and ignores lines after them. MSI angles must run 0, 1, 2 and so on,
  // with a zero fraction allowed; its frequency is cut to a whole number before scaling, 94.1 to
  // 94000, and held at INT_MAX. Where the file gives no name, its file name is expected.
  struct {
    const char* what;
    const char* file;
    std::string text;
    int result;
    int count;
    const char* name;
    int freq;
    double first, last;  // first and last sample when count > 0
  } cases[] = {
      // Own format.
      {"own", "a.tuvexp", "94100\nDipole\n1.5\n-2.25\n3\n", 0, 3, "Dipole", 94100, 1.5, 3},
      {"own, text on line 1", "a.tuvexp", "abc\nX\n1\n2\n", 2, 0, "a.tuvexp", 0, 0, 0},
      {"own, header only", "a.tuvexp", "94100\nDipole\n", 3, 0, "Dipole", 94100, 0, 0},
      {"own, empty file", "a.tuvexp", "", 3, 0, "a.tuvexp", 0, 0, 0},
      {"own, empty line 1", "a.tuvexp", "\nName\n1 2 3\n", 0, 3, "Name", 0, 1, 3},
      {"own, last number without line end", "a.tuvexp", "7\nN\n1\n2\n3", 0, 2, "N", 7, 1, 2},
      {"own, empty name", "b.data", "1\n\n5\n6\n", 0, 2, "b.data", 1, 5, 6},
      {"own, CR LF", "c.TUVEXP", "100\r\nCRLF name\r\n1\r\n2\r\n", 0, 2, "CRLF name", 100, 1, 2},
      {"own, stops at text", "noext", "1\nN\n1 2 x 3\n", 0, 2, "N", 1, 1, 2},
      {"own, number running into text", "a.tuvexp", "1\nN\n1\n2x 3\n", 0, 2, "N", 1, 1, 2},
      {"own, decimals in line 1", "a.tuvexp", "94.1\nN\n1\n", 0, 1, "N", 94, 1, 1},
      // Radio Mobile.
      {"ant, 720 lines", "r.ant", lines(1, 720), 0, 360, "r.ant", 0, 1, 360},
      {"ant, 359 lines", "r.ant", lines(1, 359), 2, 359, "r.ant", 0, 1, 359},
      {"ant, a blank line counts", "r.ant", "\n" + lines(1, 360), 2, 359, "r.ant", 0, 1, 359},
      {"ant, capitals", "R.ANT", lines(1, 360, "\r\n"), 0, 360, "R.ANT", 0, 1, 360},
      {"ant, leading blanks", "r.Ant", " \t-0.5 dB\n" + lines(2, 360), 0, 360, "r.Ant", 0, -0.5,
       360},
      // MSI/Planet.
      {"msi", "m.msi",
       "NAME Panel 1\nFREQUENCY 94.1\nGAIN 10.15 dBd\nHORIZONTAL 360\n" + msi_rows(360) +
           "VERTICAL 360\n" + msi_rows(360),
       0, 360, "Panel 1", 94000, 10.15, -13.59 + 10.15},  // row 359 reads "359 13,59"
      {"msi, angle 17 missing", "m.msi", "GAIN 10.15\nHORIZONTAL 360\n" + msi_rows(360, 17), 2, 17,
       "m.msi", 0, 0, 0},
      {"msi, angles with zero fraction", "m.MSI", "HORIZONTAL 4\n0.0 1\n1.00 2\n2. 3\n3.0 4\n", 0,
       4, "m.MSI", 0, -1, -4},
      {"msi, fractional angle", "m.msi", "HORIZONTAL 4\n0 1\n1.5 2\n2 3\n3 4\n", 2, 1, "m.msi", 0,
       -1, -1},
      {"msi, name in any case, late", "m.msi", "HORIZONTAL 3\n0 1\nname  Late name\r\n1 2\n2 3\n",
       0, 3, " Late name", 0, -1, -3},
      {"msi, no horizontal section", "m.msi", "NAME X\nFREQUENCY 100\n0 1\n", 2, 0, "X", 100000, 0,
       0},
      {"msi, zero lines", "m.msi", "HORIZONTAL 0\n0 1\n", 2, 0, "m.msi", 0, 0, 0},
      {"msi, huge frequency", "m.msi", "FREQUENCY 99999999999\nHORIZONTAL 1\n0 3\n", 0, 1, "m.msi",
       INT_MAX, -3, -3},
      {"msi, only the first NAME and GAIN", "m.msi",
       "NAME A\nNAME B\nGAIN 3\nGAIN 9\nHORIZONTAL 2\n0 0\n1 6\n", 0, 2, "A", 0, 3, -3},
      // MMANA-GAL.
      {"csv", "t.csv", "No.,Deg,V dB,H dB,Total dB\n1,0,-1,-2,-0.5\n2,1,-1,-2\n3,2,-1,-2,-1.5\n", 0,
       2, "t.csv", 0, -0.5, -1.5},
      {"csv, non-numeric value", "t.csv", "No.,Total dB\n1,-2\n2,abc\n3,-4\n", 2, 1, "t.csv", 0, -2,
       -2},
      {"csv, blank value", "t.csv", "No.,Total dB\n1,  \n", 2, 0, "t.csv", 0, 0, 0},
      {"csv, last total column", "t.CSV", "TOTAL a,x,total b\r\n9,8,7\r\n6,5,4\r\n", 0, 2, "t.CSV",
       0, 7, 4},
      {"csv, no total column", "t.csv", "No.,Deg,H dB\n1,2,3\n", 2, 0, "t.csv", 0, 0, 0},
      {"csv, header only", "t.csv", "No.,Total dB\n", 3, 0, "t.csv", 0, 0, 0},
      {"csv, empty", "t.csv", "", 2, 0, "t.csv", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Imported im = import_text(c.file, c.text);
    EXPECT_EQ(im.result, c.result);
    EXPECT_EQ(static_cast<int>(im.samples.size()), c.count);
    EXPECT_EQ(im.name, c.name);
    EXPECT_EQ(im.freq, c.freq);
    EXPECT_TRUE(im.finished);
    if (c.count > 0 && c.result == PATTERN_IMPORT_OK) {
      EXPECT_DOUBLE_EQ(im.samples.front(), c.first);
      EXPECT_DOUBLE_EQ(im.samples.back(), c.last);
    }
  }
}

TEST_F(PatternImport, MsiMovesThePeakToTheGain) {
  Imported im = import_text("g.msi", "GAIN 10.15 dBi\nHORIZONTAL 360\n" + msi_rows(360));
  ASSERT_EQ(im.result, PATTERN_IMPORT_OK);
  ASSERT_EQ(im.samples.size(), 360u);
  // Negated attenuations peak at 0, so all samples move up by the gain: row 0 becomes 10.15 and
  // row 1 becomes -7.01 + 10.15 = 3.14.
  EXPECT_DOUBLE_EQ(peak(im.samples), 10.15);
  // Row 1 reads "1 7,01": 7.01 dB below the maximum (row 0, attenuation 0).
  EXPECT_NEAR(im.samples[0] - im.samples[1], 7.01, 1e-9);
  Imported plain = import_text("n.msi", "HORIZONTAL 2\n0 1,5\n1 0\n");
  ASSERT_EQ(plain.result, PATTERN_IMPORT_OK);
  EXPECT_DOUBLE_EQ(plain.samples[0], -1.5) << "without GAIN the negated attenuation stays";
}

TEST_F(PatternImport, MissingFileForEveryFormat) {
  for (const char* name : {"x.tuvexp", "x.ant", "x.MSI", "x.csv", "x"}) {
    Imported im = import_file(dir + "/" + name);
    EXPECT_EQ(im.result, PATTERN_IMPORT_ERROR_OPEN) << name;
  }
}

// Values that are no level keep their place as gaps in every format; a gain that is no
// level moves nothing.
TEST_F(PatternImport, ValuesThatAreNoLevelAreGaps) {
  // Four lines here and 356 from lines(5, 360) make the 360 values the format needs.
  std::string ant = "1\nnan\n1e308\n-inf\n" + lines(5, 360);
  struct {
    const char* file;
    std::string text;
    int count;
    std::vector<int> gaps;
  } cases[] = {
      {"a.tuvexp", "94100\nN\n-3\nnan\ninf\n-1e308\n1000.5\n-4\n", 6, {1, 2, 3, 4}},
      {"a.ant", ant, 360, {1, 2, 3}},
      {"a.msi", "GAIN inf\nHORIZONTAL 4\n0 1\n1 nan\n2 1e308\n3 2\n", 4, {1, 2}},
      {"a.csv", "No.,Total dB\n1,-2\n2,-Infinity\n3,NaN\n4,-5\n", 4, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Imported im = import_text(c.file, c.text);
    EXPECT_EQ(im.result, PATTERN_IMPORT_OK);
    ASSERT_EQ(static_cast<int>(im.samples.size()), c.count);
    // A sample's index stands for its angle, so a bad value must become NaN in place; dropping it
    // would turn the rest of the pattern. The bound is on size as well as finiteness: 1e308 and
    // 1000.5 are gaps too.
    for (int i = 0; i < c.count; i++) {
      bool gap = std::find(c.gaps.begin(), c.gaps.end(), i) != c.gaps.end();
      EXPECT_EQ(std::isnan(im.samples[i]), gap) << i;
      if (!gap) {
        EXPECT_LE(std::fabs(im.samples[i]), 1000) << i;
      }
    }
  }
  // An infinite gain, if added, would make both samples infinite; ignored, it leaves the plain
  // negated attenuation.
  Imported msi = import_text("b.msi", "GAIN inf\nHORIZONTAL 2\n0 1\n1 3\n");
  ASSERT_EQ(msi.samples.size(), 2u);
  EXPECT_EQ(msi.samples[0], -1);
}

TEST_F(PatternImport, MoreThanTenMillionSamplesAreRefused) {
  std::string text = "94100\nBig\n";
  text.reserve(text.size() + 2 * 10000002);
  // Two samples more than ten million, at two bytes a line.
  for (int i = 0; i < 10000002; i++) text += "1\n";
  Imported im = import_text("big.tuvexp", text);
  EXPECT_EQ(im.result, PATTERN_IMPORT_ERROR_SIZE);
}

// The result of an import run in a child that gets 20 s (far more than any of these
// needs): an import that never ends fails the test instead of hanging it.
int import_in_child(const std::string& file) {
  pid_t pid = fork();
  if (pid == 0) {
    // SIGALRM is not handled, so its default action kills the child when the time is up.
    alarm(20);
    pattern_import_t* im = pattern_import_new();
    int result = pattern_import(im, file.c_str());
    // The result travels as the exit status, which holds only 0 to 255. _exit skips the exit
    // handlers and buffered output inherited from the parent.
    _exit(result);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives a negative number, which no exit status can equal, so a
  // timeout is never taken for a result code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// An MSI file is read only when it is a regular file, and only up to as many lines as a
// project holds samples: a link to an endless device or a pipe no one writes is refused
// at once, as a file that cannot be opened.
TEST_F(PatternImport, MsiReadsOnlyRegularFilesWithinTheSampleBound) {
  // Opening a pipe for reading normally blocks until a writer appears, hence the child.
  std::string fifo = dir + "/fifo.msi";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct {
    std::string file;
    int result;
  } cases[] = {
      {"/dev/zero", PATTERN_IMPORT_ERROR_OPEN},
      {"/dev/urandom", PATTERN_IMPORT_ERROR_OPEN},
      {fifo, PATTERN_IMPORT_ERROR_OPEN},
  };
  for (const auto& c : cases) {
    // The devices have no .msi ending; the link supplies the name that picks the MSI reader.
    std::string link = dir + "/link.msi";
    // symlink fails if the name exists, so the link of the previous round goes first. In the first
    // round there is none, and the failure is ignored.
    unlink(link.c_str());
    ASSERT_EQ(symlink(c.file.c_str(), link.c_str()), 0);
    EXPECT_EQ(import_in_child(link), c.result) << c.file;
  }

  // Lines without a sample count too: a regular file of far more lines than a project
  // holds samples is refused as too large, whatever they hold.
  std::string text = "NAME x\n";
  text.append(static_cast<size_t>(PATTERN_SIGNAL_MAX_SAMPLES) + 100000, '\n');
  std::string big = dir + "/big.msi";
  ASSERT_TRUE(g_file_set_contents(big.c_str(), text.data(), text.size(), nullptr));
  EXPECT_EQ(import_in_child(big), PATTERN_IMPORT_ERROR_SIZE);
  // A real table after a long head still reads.
  std::string head = "NAME y\n" + std::string(100000, '\n') + "HORIZONTAL 360\n" + msi_rows(360);
  Imported ok = import_text("head.msi", head);
  EXPECT_EQ(ok.result, PATTERN_IMPORT_OK);
  EXPECT_EQ(ok.samples.size(), 360u);
}

// Imports join a project only within its bounds: two files of 6 million samples each
// would make a project that saves but never loads.
TEST_F(PatternImport, ImportsStayWithinTheProjectsBounds) {
  std::string text = "94100\nHalf\n";
  // Counting from 1 gives 5,999,999 lines; the final "2" makes it 6,000,000 samples.
  for (int i = 1; i < 6000000; i++) text += "1\n";
  text += "2\n";
  std::string file = dir + "/half.tuvexp";
  ASSERT_TRUE(g_file_set_contents(file.c_str(), text.data(), text.size(), nullptr));
  pattern_t* p = pattern_new();
  EXPECT_EQ(pattern_batch_import(p, file.c_str()), PATTERN_IMPORT_OK);
  EXPECT_EQ(pattern_batch_import(p, file.c_str()), PATTERN_IMPORT_ERROR_FULL);
  // The refused import must leave the project as it was, with the first file's pattern and samples
  // only.
  EXPECT_EQ(pattern_get_count(p), 1);
  EXPECT_EQ(pattern_get_sample_count(p), 6000000);

  // As many patterns as a project holds: one more is refused, however small.
  std::string small = dir + "/small.tuvexp";
  ASSERT_TRUE(g_file_set_contents(small.c_str(), "1\nx\n1\n2\n", -1, nullptr));
  // Empty patterns use up the pattern count without adding samples. The small file would bring the
  // total to just 6,000,002 samples, so it is the number of patterns that refuses it.
  while (pattern_get_count(p) < PATTERN_MAX_PATTERNS)
    pattern_add(p, pattern_data_new(pattern_signal_new()));
  EXPECT_EQ(pattern_batch_import(p, small.c_str()), PATTERN_IMPORT_ERROR_FULL);
  EXPECT_EQ(pattern_get_count(p), PATTERN_MAX_PATTERNS);
  pattern_free(p);
}

TEST_F(PatternImport, NamesAreCutToWhatTheNameEntryHolds) {
  std::string name(80, 'x');
  Imported own = import_text("n.tuvexp", "1\n" + name + "\n1\n2\n");
  EXPECT_EQ(own.name, std::string(50, 'x'));
  std::string file(70, 'f');
  // The file name stands in for the missing name and is cut the same way, which here drops the
  // ending as well.
  Imported ant = import_text(file + ".ant", lines(1, 360));
  EXPECT_EQ(ant.name, std::string(50, 'f'));
}

TEST(PatternImportDeathTest, NullArgumentsAbort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  pattern_import_t* im = pattern_import_new();
  EXPECT_DEATH(pattern_import(nullptr, "x"), "im != NULL");
  EXPECT_DEATH(pattern_import(im, nullptr), "filename != NULL");
  EXPECT_DEATH(pattern_import_get_signal(nullptr), "r != NULL");
  // Detaching the signal gets past the check on the import itself and reaches the second one. The
  // abort happens in a child process, so this process carries on with the signal still detached.
  pattern_signal_t* s = im->signal;
  im->signal = nullptr;
  EXPECT_DEATH(pattern_import_get_signal(im), "r->samples != NULL");
  // Put back so that pattern_import_free can release it with the import.
  im->signal = s;
  pattern_import_free(im, true);
}

}  // namespace
