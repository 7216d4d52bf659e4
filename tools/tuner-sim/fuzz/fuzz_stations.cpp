// Station files of any content: parsing never crashes, and whatever it
// accepts can be tuned to, encoded and scanned.

#include <cstdint>
#include <string>
#include <vector>

#include "rds-encoder.h"
#include "stations.h"
#include "tuner.h"

namespace {

// Output is thrown away because these runs look for crashes only.
void discard(void*, int, sim_line_kind_t, std::string_view) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<sim_station_t> list;
  std::string error;
  // Input that the parser refuses ends the run here, so the code below works on accepted lists
  // only.
  if (!sim_stations_parse(reinterpret_cast<const char*>(data), size, "fuzz", &list, &error)) return 0;
  for (const sim_station_t& s : list) {
    sim_rds_encoder_t encoder;
    sim_rds_encoder_init(&encoder, &s);
    // Each station gets 40 groups from an encoder of its own, since the tuner below is tuned to
    // the first station only.
    for (int i = 0; i < 40; i++) sim_rds_encoder_next(&encoder, i);
  }
  // Static, so it is built once for all inputs. The fixed seed keeps a failing input repeatable.
  static sim_config_t conf = [] {
    sim_config_t c;
    c.seed_set = true;
    c.seed = 1;
    return c;
  }();
  sim_tuner_t* tuner = new sim_tuner_t;
  int freq = list.front().freq;
  sim_tuner_init(tuner, &conf, list, discard, nullptr, 0);
  // A first station at 94200 gives the line "T94200".
  std::string tune = "T" + std::to_string(freq);
  sim_tuner_command(tuner, 1, true, tune);
  for (const char* l : {"Sa100", "Sb200000", "Sc500", "S"}) sim_tuner_command(tuner, 1, true, l);
  sim_tuner_advance(tuner, 10000000);
  delete tuner;
  return 0;
}
