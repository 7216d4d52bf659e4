// Feeds arbitrary bytes through the tuner's line splitting and parser, and
// runs every posted value through its real handler, as the main loop would.

#include <cstddef>
#include <cstdint>

#include "tuner-callbacks.h"
#include "tuner.h"
#include "ui-tuner-update.h"

namespace {

void dispatch(void*, GSourceFunc handler, gpointer data) { handler(data); }

const tuner_sink_t sink = {dispatch, nullptr};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ui_tuner_update_connect();  // the handlers reach what they reach in the program
  tuner_rds_init();
  tuner_clear_all();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tuner_lines_t lines;
  lines.pos = 0;
  tuner_lines_feed(&lines, reinterpret_cast<const char*>(data), size, &sink, nullptr);
  // The link ends with the stream: a partial line is dropped.
  tuner_clear_all();
  return 0;
}
