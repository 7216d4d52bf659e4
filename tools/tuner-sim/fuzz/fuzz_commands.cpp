// Any bytes a client may send, as command lines to the tuner, with time
// passing between them: nothing may crash, and no line sent back may exceed
// what a client's line buffer holds.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "line-buffer.h"
#include "tuner.h"

namespace {

struct fuzz_t {
  sim_tuner_t tuner;
  int64_t now = 0;
  size_t count = 0;
};

void check(void*, int, sim_line_kind_t, std::string_view line) {
  if (line.size() >= 9999) abort();
}

bool on_line(void* user, std::string_view line, bool) {
  fuzz_t* f = static_cast<fuzz_t*>(user);
  bool full = f->count++ % 4 != 3;
  sim_tuner_command(&f->tuner, 1, full, line);
  // Time moves by an amount the line chooses, up to a few seconds.
  f->now += (line.empty() ? 7 : static_cast<unsigned char>(line[0])) * 20000;
  sim_tuner_advance(&f->tuner, f->now);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sim_config_t conf = [] {
    sim_config_t c;
    c.seed_set = true;
    c.seed = 1;
    c.rds_error_rate = 0.2;
    c.offset = {0, 100000, -50000, 0};
    c.event_interval_s = 1;
    return c;
  }();
  static const std::vector<sim_station_t> stations = sim_stations_builtin();
  fuzz_t* f = new fuzz_t;
  sim_tuner_init(&f->tuner, &conf, stations, check, f, 0);
  sim_line_t buffer;
  sim_line_feed(&buffer, reinterpret_cast<const char*>(data), size, on_line, f);
  delete f;
  return 0;
}
