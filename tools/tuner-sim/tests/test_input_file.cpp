// Files named on the command line: a FIFO, a directory or a file beyond the
// size cap is refused at once, with the file and the reason in the message;
// a regular file is read whole.

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "input-file.h"
#include "replay.h"
#include "stations.h"

namespace {

// Gives each test an empty directory of its own, removed with all its contents afterwards.
class InputFile : public testing::Test {
 protected:
  void SetUp() override {
    char* made = g_dir_make_tmp("tuner-sim-input-XXXXXX", nullptr);
    ASSERT_NE(nullptr, made);
    dir = made;
    g_free(made);
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(0, system(command.c_str()));
  }

  // A file of that size with nothing written: no disk space, no time.
  std::string sparse(const char* name, size_t bytes) {
    std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "w");
    // An ASSERT cannot be used in a function that returns a value, hence the check and the
    // separate if.
    EXPECT_NE(nullptr, f);
    if (f) {
      // Extending an empty file this way makes it read as zero bytes, which
      // AFileAtTheCapIsReadWhole relies on.
      EXPECT_EQ(0, ftruncate(fileno(f), static_cast<off_t>(bytes)));
      fclose(f);
    }
    return path;
  }

  std::string dir;
};

using loader_t = std::function<bool(const char*, std::string*)>;

// Drops the loaded data, so that both loaders share one signature and can go through the same
// cases.
bool load_stations(const char* path, std::string* error) {
  std::vector<sim_station_t> stations;
  return sim_stations_load(path, &stations, error);
}

bool load_replay(const char* path, std::string* error) {
  std::vector<sim_replay_group_t> groups;
  std::vector<std::string> diagnostics;
  return sim_replay_load(path, &groups, &diagnostics, error);
}

// Runs both loaders through the same refusals. The oversized file is one byte over the cap, the
// smallest size that must fail, and the message gives the cap in MiB: shifting 4194304 right by 20
// gives 4.
TEST_F(InputFile, OnlyRegularFilesWithinTheCapAreRead) {
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  struct {
    const char* option;
    loader_t load;
    size_t cap;
  } loaders[] = {
      {"--stations", load_stations, SIM_STATIONS_MAX_BYTES},
      {"--replay", load_replay, SIM_REPLAY_MAX_BYTES},
  };
  for (const auto& l : loaders) {
    struct {
      std::string path;
      std::string reason;
    } cases[] = {
        {fifo, "not a regular file"},  // would wait for a writer for ever
        {dir, "not a regular file"},
        {sparse("huge", l.cap + 1), "larger than " + std::to_string(l.cap >> 20) + " MiB"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(l.option) + " " + c.path);
      std::string error;
      EXPECT_FALSE(l.load(c.path.c_str(), &error));
      // Compares the whole message, so the path and the reason are both checked.
      EXPECT_EQ("cannot read " + c.path + ": " + c.reason, error);
    }
  }
}

TEST_F(InputFile, AFileAtTheCapIsReadWhole) {
  const std::string path = sparse("at-cap", 1000);
  std::string data, error;
  // A size equal to the cap is accepted; the same file with a cap one byte lower is refused below.
  ASSERT_TRUE(sim_read_input_file(path.c_str(), 1000, &data, &error)) << error;
  EXPECT_EQ(std::string(1000, '\0'), data);
  EXPECT_FALSE(sim_read_input_file(path.c_str(), 999, &data, &error));

  const std::string groups = dir + "/groups.txt";
  // The middle line is not a group. The last one has lower-case digits, lost blocks and no line
  // end, and still has to be read.
  ASSERT_TRUE(g_file_set_contents(groups.c_str(), "C202 0408 E0E1 4242\nhello\n3abc 2748 ---- ----",
                                  -1, nullptr));
  std::vector<sim_replay_group_t> read;
  std::vector<std::string> diagnostics;
  ASSERT_TRUE(sim_replay_load(groups.c_str(), &read, &diagnostics, &error)) << error;
  ASSERT_EQ(2u, read.size());
  // Index 1 is the third line of the file, as the bad line leaves no gap; the diagnostic counts
  // lines from 1.
  EXPECT_EQ(0x3ABC, read[1].block[0]);
  EXPECT_EQ(
      std::vector<std::string>{groups + ":2: not four blocks of four hexadecimal digits, skipped"},
      diagnostics);
}

}  // namespace
