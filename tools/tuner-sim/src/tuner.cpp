/*
 * Turns command lines and the passage of simulated time into output lines, all handed to the emit
 * callback. Commands change the state in sim_tuner_t, while sim_tuner_advance repeatedly picks the
 * earliest due time, moves the antenna and clock there and sends what is due. Both ask sim_receive
 * what is heard under the current settings, and its answer chooses the station whose RDS is
 * encoded. sim_tuner_init has to run first, as it sets the configuration, callback and clock the
 * rest relies on. Commands take effect at t->now, so the clock should be advanced before a command
 * is passed in.
 */
#include "tuner.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

constexpr int64_t SECOND = 1000000;
constexpr int64_t NEVER = INT64_MAX;
// Due times are whole microseconds; adding 0.5 rounds to the nearest one instead of cutting the
// fraction off.
constexpr int64_t GROUP_US = static_cast<int64_t>(SIM_RDS_GROUP_US + 0.5);

void send(sim_tuner_t* t, int client, sim_line_kind_t kind, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

void send(sim_tuner_t* t, int client, sim_line_kind_t kind, const char* format, ...) {
  // A longer text would be cut to 63 characters. Scan replies can be far longer, so send_scan
  // calls emit itself.
  char line[64];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  t->emit(t->user, client, kind, line);
}

// Leading blanks, a sign, then digits up to the first non-digit; false when
// there are no digits. Large values saturate.
bool parse_decimal(std::string_view s, long* out, size_t* used = nullptr) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t digits = i;
  long value = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // Capping after every digit bounds the next product, and keeps the result within the int that
    // callers cast it to: 99999999999 gives 2000000000.
    value = std::min(value * 10 + (s[i] - '0'), 2000000000L);
    i++;
  }
  // Blanks or a lone sign end here, with *out and *used left as they were.
  if (i == digits) return false;
  *out = negative ? -value : value;
  // The index of the first character after the number, which lets set_interval look for a comma
  // there.
  if (used) *used = i;
  return true;
}

// Expects the received frequency, with the antenna's offset already taken off; a raw one could
// land in the wrong mode.
int mode_for(int freq) { return freq < SIM_FM_MIN ? 1 : 0; }

double normal_noise(sim_tuner_t* t, double sigma) {
  // The distribution requires a sigma above zero. Returning early also draws nothing from the
  // generator.
  if (sigma <= 0) return 0;
  return std::normal_distribution<double>(0.0, sigma)(t->rng);
}

// Adds 0, 1 or 2 when noise is on and keeps the result within 0 to 100. Without noise the value
// passes through unchanged, so quiet runs are repeatable.
int jitter(sim_tuner_t* t, int value) {
  if (t->conf->noise_db <= 0) return value;
  return std::clamp(value + std::uniform_int_distribution<int>(0, 2)(t->rng), 0, 100);
}

// Moves the antenna to where it is at `time`.
void turn_to(sim_tuner_t* t, int64_t time) {
  if (t->rotator != 0 && !t->rotator_waiting && time > t->azimuth_time) {
    // Seconds for a full circle, with a floor that prevents a division by zero. At 60 s per turn,
    // 15 s make 90 degrees; counter-clockwise from 30 that is -60, stored as 300.
    double turn = std::max(t->conf->rotator_turn_s, 0.001) * SECOND;
    double delta = 360.0 * static_cast<double>(time - t->azimuth_time) / turn;
    double a = t->azimuth + (t->rotator == 1 ? delta : -delta);
    a = std::fmod(a, 360.0);
    t->azimuth = a < 0 ? a + 360.0 : a;
  }
  // Updated even while stopped or waiting, so that idle time is not counted as turning later on.
  t->azimuth_time = time;
}

// Builds the receiving conditions for one raw frequency. The antenna's offset comes off first, so
// raw 120999 with an offset of 120000 is received at 999 kHz. The mode is the tuner's own, which
// send_scan replaces for each point.
sim_rx_t rx_at(const sim_tuner_t* t, int raw, int antenna, int filter) {
  sim_rx_t rx;
  rx.freq = raw - sim_tuner_offset(t, antenna);
  rx.mode = t->mode;
  rx.bandwidth = sim_filter_bandwidth(filter, rx.mode);
  // The tens digit is RF and the units digit IF: a gain of 10 means RF on and IF off.
  rx.rfgain = t->gain / 10 == 1;
  rx.ifgain = t->gain % 10 == 1;
  rx.azimuth = t->azimuth;
  rx.front_to_back_db = t->conf->front_to_back_db;
  return rx;
}

// Starts the RDS of whatever is received now; `restart` begins a station's
// programme data from the top even when it did not change.
void follow_station(sim_tuner_t* t, bool restart) {
  sim_reception_t r = sim_receive(t->stations, sim_tuner_rx(t));
  // The same station carries on with its encoder state and group timing, so programme data half
  // sent is not started over.
  if (r.station == t->station && !restart) return;
  t->station = r.station;
  if (t->station >= 0) sim_rds_encoder_init(&t->rds, &t->stations[t->station]);
  t->replay_pos = 0;                  // a recording starts from the top on every station
  t->next_group = t->now + GROUP_US;  // the decoder needs a group's time to lock
}

void send_signal(sim_tuner_t* t) {
  sim_reception_t r = sim_receive(t->stations, sim_tuner_rx(t));
  // Fast sampling makes the level half as noisy again.
  double level = r.level + normal_noise(t, t->conf->noise_db * (t->fast ? 1.5 : 1.0));
  // S or M tells stereo from mono, and upper case means forced mono. Stereo at 45.2 without forced
  // mono starts the line with "Ss45.20".
  char letter = r.stereo ? (t->forced_mono ? 'S' : 's') : (t->forced_mono ? 'M' : 'm');
  send(t, SIM_TO_ALL, SIM_LINE_STREAM, "S%c%.2f,%d,%d", letter, level, jitter(t, r.cci),
       jitter(t, r.aci));
}

void send_group(sim_tuner_t* t) {
  follow_station(t, false);  // a turning antenna may bring a co-channel station to the front
  // The station can be -1 after follow_station, so this has to come before it is used as an index.
  if (t->mode != 0 || t->station < 0) return;
  const sim_station_t& s = t->stations[t->station];
  const std::vector<sim_replay_group_t>& replay = t->conf->replay;
  // With a recording loaded, even a station that has no RDS of its own sends groups.
  if (s.pi < 0 && replay.empty()) return;
  sim_reception_t r = sim_receive(t->stations, sim_tuner_rx(t));
  // Too weak to decode: this slot passes without a line. Neither the encoder nor the recording
  // moves on, so the data pauses here and loses nothing.
  if (r.station_level < SIM_RDS_MIN_LEVEL) return;
  if (!replay.empty()) {
    // The recording as it was received: its lost blocks at level 3, nothing added.
    const sim_replay_group_t& rg = replay[t->replay_pos];
    // Wraps at the end, so the recording repeats.
    t->replay_pos = (t->replay_pos + 1) % replay.size();
    sim_rds_group_t g = {{rg.block[0], rg.block[1], rg.block[2], rg.block[3]}};
    sim_rds_errors_t e = {};
    // Bit i of lost stands for block i: a value of 2 marks only the second block.
    for (int i = 0; i < 4; i++) e.level[i] = (rg.lost >> i & 1) ? 3 : 0;
    send(t, SIM_TO_ALL, SIM_LINE_STREAM, "P%s", sim_rds_format_pi(g.block[0], e.level[0]).c_str());
    send(t, SIM_TO_ALL, SIM_LINE_STREAM, "R%s", sim_rds_format(g, e, t->conf->legacy_rds).c_str());
    return;
  }
  // Errors grow as the signal fades and when the filter cuts into the 57 kHz subcarrier.
  double rate = std::clamp(t->conf->rds_error_rate, 0.0, 1.0);
  // 0 from 30 dBf upwards and 1 at 12 dBf or less; 21 dBf gives 0.5.
  double weak = std::clamp((30 - r.station_level) / 18, 0.0, 1.0);
  int bandwidth = sim_filter_bandwidth(t->filter, t->mode);
  // Grows as the filter gets narrower than 100000: a bandwidth of 56000 gives 0.8 * 0.44 = 0.352.
  double narrow = bandwidth < 100000 ? 0.8 * (100000 - bandwidth) / 100000.0 : 0.0;
  // Treats the three causes as independent: a block survives only if each one spares it. With no
  // configured errors, weak 0.5 and narrow 0.352, the rate is 1 - 0.5 * 0.648 = 0.676.
  rate = 1 - (1 - rate) * (1 - weak) * (1 - narrow);
  // The encoder gets the real time of day in seconds, not t->now, which counts simulated
  // microseconds.
  sim_rds_group_t g = sim_rds_encoder_next(&t->rds, static_cast<int64_t>(std::time(nullptr)));
  // Changes the group in place, so it comes before both formatting calls; that way the P and R
  // lines show the same damage.
  sim_rds_errors_t e = sim_rds_damage(&g, rate, &t->rng);
  std::string pi = sim_rds_format_pi(g.block[0], e.level[0]);
  std::string group = sim_rds_format(g, e, t->conf->legacy_rds);
  send(t, SIM_TO_ALL, SIM_LINE_STREAM, "P%s", pi.c_str());
  send(t, SIM_TO_ALL, SIM_LINE_STREAM, "R%s", group.c_str());
}

int64_t scan_duration(const sim_tuner_t* t, int count) {
  double us = std::max(t->conf->scan_point_ms, 0.0) * 1000 * count;
  // At least 1 ms. With zero, a continuous scan's due time would never move and the loop in
  // sim_tuner_advance would not end.
  return std::max<int64_t>(1000, static_cast<int64_t>(us));
}

void send_scan(sim_tuner_t* t) {
  sim_scan_t* s = &t->scan;
  std::string line = "U";
  // Room for entries such as "108000=100.0,", which has 13 characters.
  line.reserve(static_cast<size_t>(s->count) * 14 + 2);
  for (int i = 0; i < s->count; i++) {
    int raw = s->first + i * s->spacing;
    sim_rx_t rx = rx_at(t, raw, s->pass_antenna, s->pass_filter);
    // A scan may cross from the AM bands into FM, so each point gets the mode of its own frequency
    // rather than the tuner's, and the bandwidth that goes with it.
    rx.mode = mode_for(rx.freq);
    rx.bandwidth = sim_filter_bandwidth(s->pass_filter, rx.mode);
    double level = sim_receive(t->stations, rx).level + normal_noise(t, t->conf->noise_db);
    char entry[32];
    // Reports the raw frequency, offset included, as the T lines do.
    snprintf(entry, sizeof entry, "%d=%.1f,", raw, level);
    line += entry;
  }
  t->emit(t->user, SIM_TO_ALL, SIM_LINE_STREAM, line);
  if (s->continuous) {
    s->due = t->now + scan_duration(t, s->count);
  } else {
    // Goes through the common stop, which also sets new times for the samples and groups held back
    // during the scan.
    sim_tuner_stop_scan(t);
  }
}

void start_scan(sim_tuner_t* t, bool continuous) {
  sim_scan_t* s = &t->scan;
  // The step divides the range below, so zero or less cannot be used.
  if (s->step < 1) return;
  // Within the tuner's range; a wider request is cut to the points a reply can carry.
  int first = std::clamp(std::min(s->start, s->end), SIM_FREQ_MIN, SIM_FREQ_MAX);
  // The two ends may have been given in either order.
  int last = std::clamp(std::max(s->start, s->end), SIM_FREQ_MIN, SIM_FREQ_MAX);
  int step = std::min(s->step, SIM_FREQ_MAX);
  s->first = first;
  s->spacing = step;
  // Both ends count: 87500 to 108000 in steps of 100 is 205 + 1 = 206 points.
  s->count = std::min((last - first) / step + 1, SIM_SCAN_MAX_POINTS);
  // Sf and Sz store their values unchecked, so unusable ones are replaced here. The copies also
  // keep later Sf and Sz commands from changing a scan under way.
  s->pass_filter = sim_filter_valid(s->filter) ? s->filter : -1;
  s->pass_antenna = s->antenna >= 0 && s->antenna < SIM_ANTENNAS ? s->antenna : 0;
  s->running = true;
  s->continuous = continuous;
  // The reply comes once the whole pass has had time to run. Starting again during a scan replaces
  // it and begins this wait anew.
  s->due = t->now + scan_duration(t, s->count);
}

void send_rotator(sim_tuner_t* t, int client) {
  // A negative direction means the antenna is still waiting to move: C-1 is followed by C1 when
  // the turn begins.
  send(t, client, SIM_LINE_REPLY, "C%d", t->rotator_waiting ? -t->rotator : t->rotator);
}

void set_rotator(sim_tuner_t* t, int direction) {
  // Accounts for the turn so far in the old direction; otherwise that time would later count
  // towards the new one.
  turn_to(t, t->now);
  if (direction == 0) {
    t->rotator = 0;
    t->rotator_waiting = false;
  } else if (direction != t->rotator) {
    // A reversal also halts the antenna for the waiting time. Repeating the current direction does
    // not get here and leaves a wait in progress alone.
    t->rotator = direction;
    t->rotator_waiting = true;
    t->rotator_due = t->now + static_cast<int64_t>(std::max(t->conf->rotator_wait_ms, 0)) * 1000;
  }
  send_rotator(t, SIM_TO_ALL);
}

void send_state(sim_tuner_t* t, int client, bool full) {
  send(t, client, SIM_LINE_REPLY, "M%d", t->mode);
  send(t, client, SIM_LINE_REPLY, "T%d", t->freq);
  send(t, client, SIM_LINE_REPLY, "A%d", t->agc);
  send(t, client, SIM_LINE_REPLY, "D%d", t->deemphasis);
  send(t, client, SIM_LINE_REPLY, "F%d", t->filter);
  send(t, client, SIM_LINE_REPLY, "G%02d", t->gain);
  send(t, client, SIM_LINE_REPLY, "Y%d", t->volume);
  send(t, client, SIM_LINE_REPLY, "Q%d", t->squelch);
  send(t, client, SIM_LINE_REPLY, "Z%d", t->antenna);
  send(t, client, SIM_LINE_REPLY, "V%d", t->daa);
  send(t, client, SIM_LINE_REPLY, "I%d", t->interval);
  if (t->rotator != 0) send_rotator(t, client);
  // Ends the list for full users only; guests get the values without it.
  if (full) send(t, client, SIM_LINE_REPLY, "OK");
}

void tune(sim_tuner_t* t, int freq) {
  t->freq = freq;
  // The received frequency decides the mode, not the raw one, and a change of mode is announced
  // before the new frequency.
  int mode = mode_for(freq - sim_tuner_offset(t, t->antenna));
  if (mode != t->mode) {
    t->mode = mode;
    t->filter = -1;
    send(t, SIM_TO_ALL, SIM_LINE_REPLY, "M%d", t->mode);
  }
  // Stored after the mode is settled, so each mode remembers a frequency of its own for set_mode
  // to return to.
  t->last_freq[t->mode] = freq;
  send(t, SIM_TO_ALL, SIM_LINE_REPLY, "T%d", t->freq);
  follow_station(t, true);
}

void set_mode(sim_tuner_t* t, int mode) {
  t->mode = mode;
  t->filter = -1;
  send(t, SIM_TO_ALL, SIM_LINE_REPLY, "M%d", t->mode);
  // A frequency that already suits the mode is kept; otherwise the last one used in that mode
  // comes back.
  if (mode_for(t->freq - sim_tuner_offset(t, t->antenna)) != mode) {
    t->freq = t->last_freq[mode];
    send(t, SIM_TO_ALL, SIM_LINE_REPLY, "T%d", t->freq);
  }
  follow_station(t, true);
}

void set_interval(sim_tuner_t* t, std::string_view arg) {
  long v = 0, fast = 0;
  size_t used = 0;
  if (!parse_decimal(arg, &v, &used) || v < 0) return;
  // For "100,1" the number ends at index 3, where the comma is, and the 1 turns fast sampling on.
  // Without a second number fast stays 0.
  if (used < arg.size() && arg[used] == ',') parse_decimal(arg.substr(used + 1), &fast);
  // Zero selects the configured interval; other values are held to 10 to 10000 ms, so 5 becomes
  // 10.
  t->interval = v == 0 ? t->conf->sampling_ms : static_cast<int>(std::clamp(v, 10L, 10000L));
  t->fast = fast == 1;
  // A shorter interval applies at once: a sample 900 ms away moves to 100 ms after I100. A longer
  // one starts after the sample already planned.
  t->next_signal = std::min(t->next_signal, t->now + int64_t{t->interval} * 1000);
  send(t, SIM_TO_ALL, SIM_LINE_REPLY, "I%d", t->interval);
}

sim_command_t scan_command(sim_tuner_t* t, std::string_view arg) {
  // A bare S scans once and Sm repeats until stopped. The other forms only store a parameter for
  // the next start.
  if (arg.empty() || arg == "m") {
    start_scan(t, arg == "m");
    return SIM_COMMAND_DONE;
  }
  long v = 0;
  if (!parse_decimal(arg.substr(1), &v)) return SIM_COMMAND_IGNORED;
  int value = static_cast<int>(v);
  switch (arg[0]) {
    case 'a':
      t->scan.start = value;
      break;
    case 'b':
      t->scan.end = value;
      break;
    case 'c':
      t->scan.step = value;
      break;
    case 'f':
      t->scan.filter = value;
      break;
    case 'z':
      t->scan.antenna = value;
      break;
    default:
      return SIM_COMMAND_IGNORED;
  }
  return SIM_COMMAND_DONE;
}

// Forced mono plays no part in this value, as the receiving conditions do not carry it.
int pilot(sim_tuner_t* t) {
  sim_reception_t r = sim_receive(t->stations, sim_tuner_rx(t));
  if (!r.stereo) return 0;
  int p = t->stations[r.station].pilot;
  if (t->conf->noise_db > 0) p += std::uniform_int_distribution<int>(-1, 1)(t->rng);
  return std::max(p, 0);
}

}  // namespace

int sim_tuner_offset(const sim_tuner_t* t, int antenna) {
  // An antenna number out of range counts as having no offset.
  return antenna >= 0 && antenna < SIM_ANTENNAS ? t->conf->offset[antenna] : 0;
}

sim_rx_t sim_tuner_rx(const sim_tuner_t* t) { return rx_at(t, t->freq, t->antenna, t->filter); }

void sim_tuner_init(sim_tuner_t* t, const sim_config_t* conf, std::vector<sim_station_t> stations,
                    sim_emit_t emit, void* user, int64_t now) {
  *t = sim_tuner_t{};
  // Only the pointer is kept, so the configuration has to outlive the tuner.
  t->conf = conf;
  t->stations = std::move(stations);
  // A configured seed makes the random draws repeatable; without one each start differs.
  t->rng.seed(conf->seed_set ? conf->seed : std::random_device{}());
  t->emit = emit;
  t->user = user;
  t->now = now;
  t->interval = conf->sampling_ms > 0 ? conf->sampling_ms : 66;
  double az = std::fmod(conf->azimuth, 360.0);
  // fmod keeps the sign, so a start at -90 becomes 270.
  t->azimuth = az < 0 ? az + 360 : az;
  t->azimuth_time = now;
  int freq = conf->initial_freq;
  if (freq < SIM_FREQ_MIN || freq > SIM_FREQ_MAX) freq = 87500;
  t->freq = freq;
  t->mode = mode_for(freq - sim_tuner_offset(t, 0));
  t->last_freq[t->mode] = freq;
  t->next_signal = now + int64_t{t->interval} * 1000;
  t->next_event = conf->event_interval_s > 0
                      ? now + static_cast<int64_t>(conf->event_interval_s * SECOND)
                      : NEVER;
  // Comes last because it needs the stations, the mode, the azimuth and the clock set above.
  follow_station(t, true);
}

sim_command_t sim_tuner_command(sim_tuner_t* t, int client, bool full, std::string_view line) {
  if (line.empty()) {
    // The stop request of a scan.
    if (!full || !t->scan.running) return SIM_COMMAND_IGNORED;
    sim_tuner_stop_scan(t);
    return SIM_COMMAND_DONE;
  }
  char c = line[0];
  std::string_view arg = line.substr(1);
  // These three are answered before the check for full users, so guests may send them too.
  switch (c) {
    case 'x':
      send_state(t, client, full);
      return SIM_COMMAND_START;
    case 'X':
      return SIM_COMMAND_END;
    case 'N':
      send(t, client, SIM_LINE_REPLY, "N%d", pilot(t));
      return SIM_COMMAND_DONE;
    default:
      break;
  }
  if (!full) return SIM_COMMAND_IGNORED;
  if (c == 'S') return scan_command(t, arg);
  if (c == 'I') {
    set_interval(t, arg);
    return SIM_COMMAND_DONE;
  }

  long v = 0;
  if (!parse_decimal(arg, &v)) return SIM_COMMAND_IGNORED;
  int value = static_cast<int>(v);
  switch (c) {
    case 'T':
      if (v < SIM_FREQ_MIN || v > SIM_FREQ_MAX) return SIM_COMMAND_IGNORED;
      tune(t, value);
      break;
    case 'M':
      if (v != 0 && v != 1) return SIM_COMMAND_IGNORED;
      set_mode(t, value);
      break;
    case 'F':
      if (!sim_filter_valid(value)) return SIM_COMMAND_IGNORED;
      t->filter = value;
      send(t, SIM_TO_ALL, SIM_LINE_REPLY, "F%d", t->filter);
      break;
    case 'D':
      if (v < 0 || v > 2) return SIM_COMMAND_IGNORED;
      t->deemphasis = value;
      send(t, SIM_TO_ALL, SIM_LINE_REPLY, "D%d", t->deemphasis);
      break;
    case 'A':
      if (v < 0 || v > 3) return SIM_COMMAND_IGNORED;
      t->agc = value;
      send(t, SIM_TO_ALL, SIM_LINE_REPLY, "A%d", t->agc);
      break;
    case 'G':
      // Each of the two digits can only be 0 or 1.
      if (v != 0 && v != 1 && v != 10 && v != 11) return SIM_COMMAND_IGNORED;
      t->gain = value;
      send(t, SIM_TO_ALL, SIM_LINE_REPLY, "G%02d", t->gain);
      break;
    case 'Y':
      // Volume, squelch and daa are pulled into range and the echo shows the value in force,
      // whereas the commands that pick from a list refuse a bad one.
      t->volume = static_cast<int>(std::clamp(v, 0L, 100L));
      send(t, SIM_TO_ALL, SIM_LINE_REPLY, "Y%d", t->volume);
      break;
    case 'Q':
      t->squelch = static_cast<int>(std::clamp(v, -1L, 100L));
      send(t, SIM_TO_ALL, SIM_LINE_REPLY, "Q%d", t->squelch);
      break;
    case 'V':
      t->daa = static_cast<int>(std::clamp(v, 0L, 127L));
      send(t, SIM_TO_ALL, SIM_LINE_REPLY, "V%d", t->daa);
      break;
    case 'Z':
      if (v < 0 || v >= SIM_ANTENNAS) return SIM_COMMAND_IGNORED;
      t->antenna = value;
      send(t, SIM_TO_ALL, SIM_LINE_REPLY, "Z%d", t->antenna);
      // If the new antenna hears the same station, its RDS carries on without a restart.
      follow_station(t, false);
      break;
    case 'B':
      // No echo: forced mono shows in the letter of the signal samples.
      t->forced_mono = v != 0;
      break;
    case 'C':
      if (v < 0 || v > 2) return SIM_COMMAND_IGNORED;
      set_rotator(t, value);
      break;
    default:
      return SIM_COMMAND_IGNORED;
  }
  return SIM_COMMAND_DONE;
}

int64_t sim_tuner_next_due(const sim_tuner_t* t) {
  int64_t due = t->next_event;
  if (t->rotator_waiting) due = std::min(due, t->rotator_due);
  // A scan occupies the tuner, so samples and groups are left out until it ends. The conditions
  // here have to match the branches in sim_tuner_advance: a time reported here that no branch
  // moves on would keep its loop running for ever.
  if (t->scan.running) {
    due = std::min(due, t->scan.due);
  } else {
    due = std::min(due, t->next_signal);
    if (t->mode == 0) due = std::min(due, t->next_group);
  }
  return due;
}

void sim_tuner_skip(sim_tuner_t* t, int64_t now) {
  // The antenna did turn during the gap. A wait that ran out meanwhile ends at now, so none of the
  // gap counts as turning for it.
  turn_to(t, now);
  t->now = std::max(t->now, now);
  // Overdue items move up to now, so each comes once instead of once per missed period.
  t->next_signal = std::max(t->next_signal, now);
  t->next_group = std::max(t->next_group, now);
  if (t->next_event != NEVER) t->next_event = std::max(t->next_event, now);
  if (t->rotator_waiting) t->rotator_due = std::max(t->rotator_due, now);
  if (t->scan.running) t->scan.due = std::max(t->scan.due, now);
}

void sim_tuner_advance(sim_tuner_t* t, int64_t now) {
  for (;;) {
    // Asked again on every pass, since sending one item can change what comes next. At equal times
    // the order of the branches decides: rotator, scan, sample, group, event.
    int64_t due = sim_tuner_next_due(t);
    if (due > now) break;
    turn_to(t, due);
    t->now = std::max(t->now, due);
    if (t->rotator_waiting && t->rotator_due <= due) {
      t->rotator_waiting = false;
      t->azimuth_time = due;
      send_rotator(t, SIM_TO_ALL);
    } else if (t->scan.running && t->scan.due <= due) {
      send_scan(t);
    } else if (!t->scan.running && t->next_signal <= due) {
      // Counted from the due time and not from the clock, so late calls do not make the samples
      // drift.
      t->next_signal += int64_t{t->interval} * 1000;
      send_signal(t);
    } else if (!t->scan.running && t->mode == 0 && t->next_group <= due) {
      // Moved on before the call, because follow_station may set next_group for a new station and
      // that value has to stand.
      t->next_group += GROUP_US;
      send_group(t);
    } else if (t->next_event <= due) {
      // The step is at least 1 ms, so even a tiny interval lets the loop come to an end.
      t->next_event +=
          std::max<int64_t>(1000, static_cast<int64_t>(t->conf->event_interval_s * SECOND));
      sim_tuner_event(t);
    }
  }
  // Covers the stretch between the last item sent and now.
  turn_to(t, now);
  t->now = std::max(t->now, now);
}

// Sends at once and leaves next_event alone, so an extra event does not shift the timed ones.
void sim_tuner_event(sim_tuner_t* t) { t->emit(t->user, SIM_TO_ALL, SIM_LINE_REPLY, "!"); }

void sim_tuner_stop_scan(sim_tuner_t* t) {
  if (!t->scan.running) return;
  t->scan.running = false;
  // The signal samples and RDS resume after the scan.
  t->next_signal = t->now + int64_t{t->interval} * 1000;
  // Both start a full period from now. Their old times date from before the scan and would bring a
  // burst of overdue lines.
  t->next_group = t->now + GROUP_US;
}
