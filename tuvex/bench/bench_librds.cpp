// Decoder speed over a real capture: groups per second on one core, and
// allocations per group (malloc is wrapped; operator new ends there too).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/support/alloc_counter.h"
#include "../tests/support/capture.h"
#include "librds/librds.h"

namespace {

// The groups of the longest capture in the tuner's text form (lost blocks at
// level 3); the known-answer groups when the capture is not there.
const std::vector<std::string>& capture() {
  // Built once, on the first call, and then shared by reference. Each entry is 18 hex digits: four
  // blocks of four and an error byte.
  static std::vector<std::string> groups = [] {
    std::vector<std::string> out;
    const std::string path = capture_path("uk_c202_bbcr2_2015-09-27.rds");
    if (path.empty())
      std::fprintf(stderr, "%s; timing the known-answer groups instead\n", captures_unset);
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      // Seven characters and the terminator, matching the %7s limit below.
      char b[4][8];
      // Only the first four fields are read, so a time stamp after them does no harm. Comments and
      // lines with fewer fields are left out.
      if (line.empty() || line[0] == '%' ||
          std::sscanf(line.c_str(), "%7s %7s %7s %7s", b[0], b[1], b[2], b[3]) != 4)
        continue;
      std::string text;
      unsigned e = 0;
      for (int i = 0; i < 4; i++) {
        bool lost = std::strcmp(b[i], "----") == 0;
        text += lost ? "0000" : b[i];
        // Two bits per block with A on top: i = 0 shifts 3 by 6 to give 0xC0, i = 3 leaves 0x03.
        // With C and D lost the byte is 0x0C + 0x03 = 0x0F.
        e |= lost ? 3u << (6 - 2 * i) : 0;
      }
      char eb[3];
      std::snprintf(eb, sizeof eb, "%02X", e);
      out.push_back(text + eb);
    }
    // Also reached when the path is empty: the stream then fails to open and the loop above ends
    // at once.
    if (out.empty()) {
      std::ifstream v(TEST_DATA_DIR "/rds/vectors.txt");
      while (std::getline(v, line)) {
        unsigned x[8];
        // A vector line needs four hex blocks and four decimal error levels; lines with fewer are
        // passed over.
        if (std::sscanf(line.c_str(), "%4x %4x %4x %4x %u %u %u %u", &x[0], &x[1], &x[2], &x[3],
                        &x[4], &x[5], &x[6], &x[7]) != 8)
          continue;
        char t[19];
        // Packs the levels as the capture branch does, A highest: 0 0 3 3 becomes 0F. The 18
        // digits and the terminator fill t exactly.
        std::snprintf(t, sizeof t, "%04X%04X%04X%04X%02X", x[0], x[1], x[2], x[3],
                      x[4] << 6 | x[5] << 4 | x[6] << 2 | x[7]);
        out.emplace_back(t);
      }
    }
    return out;
  }();
  return groups;
}

// Running total that the callbacks add to, so each of them reads something from what the decoder
// passes.
long sink;
void on_byte(uint8_t v, void*) { sink += v; }
void on_text(const librds_string_t* t, void*) { sink += t->content[0]; }
void on_rt(const librds_string_t* t, uint8_t flag, void*) { sink += t->content[0] + flag; }
void on_ct(const librds_ct_t* ct, void*) { sink += ct->minute; }
void on_oda(const librds_oda_t* list, uint8_t n, void*) { sink += list[0].aid + n; }
void on_rtplus(const librds_rtplus_t* r, void*) { sink += r->item_toggle; }
void on_eon(const librds_eon_t* on, void*) { sink += on->pi; }
void on_eon_ta(uint16_t pi, uint8_t ta, void*) { sink += pi + ta; }

// As the program sets it up: every callback but PI, default text settings,
// and the callbacks of the details beyond the main window.
librds_t* program_decoder() {
  librds_t* rds = librds_new();
  librds_set_text_correction(rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_INFO, 2);
  librds_set_text_correction(rds, LIBRDS_TEXT_PS, LIBRDS_CORRECTION_DATA, 1);
  librds_set_text_correction(rds, LIBRDS_TEXT_RT, LIBRDS_CORRECTION_INFO, 2);
  librds_set_text_correction(rds, LIBRDS_TEXT_RT, LIBRDS_CORRECTION_DATA, 2);
  librds_set_text_progressive(rds, LIBRDS_TEXT_RT, true);
  librds_register_pty(rds, on_byte);
  librds_register_tp(rds, on_byte);
  librds_register_ta(rds, on_byte);
  librds_register_ms(rds, on_byte);
  librds_register_af(rds, on_byte);
  librds_register_ecc(rds, on_byte);
  librds_register_ps(rds, on_text);
  librds_register_rt(rds, on_rt);
  librds_register_ct(rds, on_ct);
  librds_register_ptyn(rds, on_text);
  librds_register_oda(rds, on_oda);
  librds_register_rtplus(rds, on_rtplus);
  librds_register_eon(rds, on_eon);
  librds_register_eon_ta(rds, on_eon_ta);
  return rds;
}

// Call it after the timing loop, when the iteration count is final, and with counting switched
// off, as setting counters can itself allocate.
void report(benchmark::State& state, size_t groups) {
  double total = static_cast<double>(state.iterations()) * groups;
  state.SetItemsProcessed(static_cast<int64_t>(total));
  // kIsRate makes the library divide the total by the elapsed time.
  state.counters["groups/s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
  // Averaged over all passes; the check avoids dividing by zero when there were no groups.
  state.counters["allocs/group"] = total > 0 ? alloc_counter::calls.load() / total : 0;
  state.counters["groups"] = static_cast<double>(groups);
}

// One pass decodes the whole capture from a cleared decoder.
void BM_librds_parse_string(benchmark::State& state) {
  // Loading the groups and creating the decoder come before counting starts, so their allocations
  // stay out of the result.
  const auto& groups = capture();
  librds_t* rds = program_decoder();
  alloc_counter::reset();
  alloc_counter::counting = true;
  for (auto _ : state) {
    // Each pass starts from the same empty state, so later passes do not merely repeat known data.
    // The clearing is part of the measured time, once per pass.
    librds_clear(rds);
    int ok = 0;
    for (const std::string& g : groups) ok += librds_parse_string(rds, g.c_str());
    // Using the sum keeps the compiler from treating the parse results as unneeded.
    benchmark::DoNotOptimize(ok);
  }
  alloc_counter::counting = false;
  report(state, groups.size());
  librds_free(rds);
}
BENCHMARK(BM_librds_parse_string);

// The same without the text conversion.
void BM_librds_parse(benchmark::State& state) {
  const auto& text = capture();
  std::vector<librds_group_t> groups(text.size());
  std::vector<librds_error_t> errors(text.size());
  // Converting everything ahead of the loop leaves only librds_parse to be timed; the gap to the
  // string benchmark is the cost of the text form.
  for (size_t i = 0; i < text.size(); i++)
    librds_utils_convert(text[i].c_str(), &groups[i], &errors[i]);
  librds_t* rds = program_decoder();
  alloc_counter::reset();
  alloc_counter::counting = true;
  for (auto _ : state) {
    librds_clear(rds);
    for (size_t i = 0; i < groups.size(); i++) librds_parse(rds, &groups[i], &errors[i]);
    // Makes the compiler treat memory as read here, so writes to the decoder's state cannot be
    // dropped.
    benchmark::ClobberMemory();
  }
  alloc_counter::counting = false;
  report(state, groups.size());
  librds_free(rds);
}
BENCHMARK(BM_librds_parse);

}  // namespace
