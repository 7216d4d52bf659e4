// The memory a load takes: small compressed documents that unpack into millions of values
// are refused before they are built, and the largest project that can be saved loads.
// Each load runs in a child process, which reports its peak resident size.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "pattern-json.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr long kMiB = 1024 * 1024;
// The bound every load keeps; under the address sanitizer each allocation costs more.
constexpr long kPeakBound = (kSanitized ? 3072 : 1024) * kMiB;

// Writes each part repeated its number of times, compressed.
struct part_t {
  std::string text;
  size_t repeat;
};
void write_gz(const std::string& file, std::initializer_list<part_t> parts) {
  gzFile gz = gzopen(file.c_str(), "wb1");
  ASSERT_NE(gz, nullptr);
  for (const part_t& part : parts) {
    std::string block;
    size_t per = part.text.size() < 65536 ? 65536 / part.text.size() : 1;
    for (size_t k = 0; k < per; k++) block += part.text;
    size_t left = part.repeat;
    for (; left >= per; left -= per) gzwrite(gz, block.data(), static_cast<unsigned>(block.size()));
    for (; left > 0; left--) gzwrite(gz, part.text.data(), static_cast<unsigned>(part.text.size()));
  }
  ASSERT_EQ(gzclose(gz), Z_OK);
}

long peak_of_self() {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  fclose(f);
  return kb * 1024;
}

struct load_result {
  bool ok = false;
  int samples = 0;
  long peak = -1;  // bytes
  std::string message;
};

// Loads the file in a child. Outside the sanitizer the child's address space is capped
// (simdjson reserves more than it touches), so a load that would take far more fails
// there instead of taking the machine's memory.
load_result load_in_child(const std::string& file) {
  int fds[2];
  load_result r;
  if (pipe(fds) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (!kSanitized) {
      rlimit limit = {rlim_t{5} << 30, rlim_t{5} << 30};
      setrlimit(RLIMIT_AS, &limit);
    }
    pattern_t* p = pattern_new();
    char* message = nullptr;
    bool ok = pattern_json_load(p, file.c_str(), &message);
    std::string out = std::to_string(ok) + " " + std::to_string(pattern_get_sample_count(p)) + " " +
                      std::to_string(peak_of_self()) + " " + (message ? message : "");
    if (write(fds[1], out.data(), out.size()) < 0) _exit(3);
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  int ok = 0;
  int consumed = 0;
  if (sscanf(text.c_str(), "%d %d %ld %n", &ok, &r.samples, &r.peak, &consumed) >= 3) {
    r.ok = ok != 0;
    r.message = text.substr(static_cast<size_t>(consumed));
  } else {
    r.message = "child ended without an answer, status " + std::to_string(status);
  }
  return r;
}

struct PatternJsonMemory : ::testing::Test {
  std::string dir;
  void SetUp() override {
    char* d = g_dir_make_tmp("pattern-json-memory-XXXXXX", nullptr);
    dir = d;
    g_free(d);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
};

// Each unpacks to tens of MB of text and would be built into GBs of values; none holds
// more values than the count bound lets through.
TEST_F(PatternJsonMemory, DocumentsThatWouldTakeGigabytesAreRefusedAsTooLarge) {
  struct {
    const char* what;
    std::string head, filler, tail;
    size_t repeat;
  } cases[] = {
      {"empty objects", R"({"lobeplot": 1, "x": [{})", ",{}", "]}", 10990000},
      {"empty arrays", R"({"lobeplot": 1, "x": [[])", ",[]", "]}", 10990000},
      {"empty arrays, no object around", "[[]", ",[]", "]", 10990000},
      {"patterns of one sample", R"({"lobeplot": 1, "data": [{"samples": [1]})",
       ",{\"samples\":[1]}", "]}", 3000000},
      {"nested arrays", R"({"lobeplot": 1, "x": [[[[1]]])", ",[[[1]]]", "]}", 3000000},
      {"short strings", R"({"lobeplot": 1, "x": ["a")", ",\"a\"", "]}", 10990000},
      {"members of one object", R"({"lobeplot": 1, "x": {"a": 0)", ",\"a\":0", "}}", 10000000},
      {"objects of many keys", R"({"lobeplot": 1, "x": [{})", R"(,{"a":1,"b":2,"c":3,"d":4,"e":5})",
       "]}", 1500000},
  };
  for (const auto& c : cases) {
    std::string file = dir + "/bomb.lobp.gz";
    write_gz(file, {{c.head, 1}, {c.filler, c.repeat}, {c.tail, 1}});
    load_result r = load_in_child(file);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.message,
              "Failed to read a file:\n" + file + "\nthe project needs more than 800 MB of memory")
        << c.what;
    EXPECT_GT(r.peak, 0) << c.what;
    EXPECT_LT(r.peak, kPeakBound) << c.what << ": " << r.peak / kMiB << " MiB";
    RecordProperty(std::string("peak_mib ") + c.what, static_cast<int>(r.peak / kMiB));
  }
}

// The most samples a project holds, with long numbers and gaps (which only json-c's
// streamed reader takes), loads within the bound.
TEST_F(PatternJsonMemory, LargestProjectLoadsWithinTheBound) {
  std::string file = dir + "/largest.lobp.gz";
  const std::string sample = ",\n        -12.34567891";
  write_gz(file, {{R"({"lobeplot": 1, "data": [{"samples": [NaN)", 1},
                  {sample, PATTERN_SIGNAL_MAX_SAMPLES / 2 - 1},
                  {R"(]}, {"name": "b", "samples": [-1e-300)", 1},
                  {sample, PATTERN_SIGNAL_MAX_SAMPLES / 2 - 1},
                  {"]}]}", 1}});
  load_result r = load_in_child(file);
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.samples, PATTERN_SIGNAL_MAX_SAMPLES);
  EXPECT_LT(r.peak, kPeakBound) << r.peak / kMiB << " MiB";
  RecordProperty("peak_mib", static_cast<int>(r.peak / kMiB));
}

// The largest project the model takes, saved by the program with samples of the longest
// text and a gap in every pattern, loads back whole within the bound.
TEST_F(PatternJsonMemory, LargestProjectTheModelTakesSavesAndLoads) {
  pattern_t* p = pattern_new();
  const int per = PATTERN_SIGNAL_MAX_SAMPLES / PATTERN_MAX_PATTERNS;
  for (int k = 0; k < PATTERN_MAX_PATTERNS; k++) {
    pattern_signal_t* s = pattern_signal_new();
    s->samples.reserve(per);
    pattern_signal_push(s, NAN);
    for (int i = 1; i < per; i++) pattern_signal_push(s, -1.234567891e-300);
    pattern_data_t* data = pattern_data_new(s);
    pattern_data_set_name(data, std::string(PATTERN_DATA_NAME_MAX, 'n').c_str());
    ASSERT_TRUE(pattern_can_add(p, per));
    pattern_add(p, data);
  }
  EXPECT_FALSE(pattern_can_add(p, 0));
  std::string file = dir + "/full.lobp.gz";
  ASSERT_TRUE(pattern_json_save(p, file.c_str()));
  pattern_free(p);
  load_result r = load_in_child(file);
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.samples, PATTERN_SIGNAL_MAX_SAMPLES);
  EXPECT_LT(r.peak, kPeakBound) << r.peak / kMiB << " MiB";
  RecordProperty("peak_mib", static_cast<int>(r.peak / kMiB));
}

}  // namespace
