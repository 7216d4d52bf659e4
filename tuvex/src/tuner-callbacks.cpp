/*
 * Applies the tuner's messages to the global tuner state and passes the news on through
 * tuner_outlets. The handlers, gathered in tuner_handlers, take a plain value or an allocated
 * struct or string and return G_SOURCE_REMOVE, so a message is handled once. RDS groups go through
 * tuner_rds_new into the decoder, whose callbacks run inside that call. A group counts only after
 * tuner_pi has set a PI, and a signal level only after tuner_freq has set freq_valid.
 * tuner_rds_init must run before groups can be decoded; tuner_clear_all puts the state back to
 * disconnected.
 */
#include "tuner-callbacks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "conf.h"
#include "librds/librds.h"
#include "rds-utils.h"
#include "tuner-scan.h"
#include "tuner.h"

tuner_t tuner;

namespace {

// Means no reading yet. NaN compares false with every number, so it must be tested with isnan.
constexpr float NO_LEVEL = std::numeric_limits<float>::quiet_NaN();
// Larger than any error level, so the first PI after a clear is accepted whatever its errors.
constexpr int NO_PI_ERROR = INT_MAX;
// One RDS group lasts 104 bits at 1187.5 bit/s.
constexpr double RDS_GROUP_MS = 87.57894736842105;
constexpr int DEFAULT_SAMPLING_MS = 66;

// The tuner may report any antenna number; only 0 to 4 have an offset.
int antenna_offset(int antenna) {
  // The cast turns a negative number into a huge one, so one comparison rejects both ends.
  return (unsigned)antenna < G_N_ELEMENTS(tuner.offset) ? tuner.offset[antenna] : 0;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads n hexadecimal digits; false unless all n are digits.
bool read_hex(const char* s, int n, unsigned* out) {
  unsigned v = 0;
  // Stops at the first non-digit, which includes the closing null, so a short string is not read
  // past its end.
  for (int i = 0; i < n; i++) {
    int d = hex_digit(s[i]);
    if (d < 0) return false;
    v = v << 4 | (unsigned)d;
  }
  *out = v;
  return true;
}

uint8_t correction_level(int setting) {
  return (uint8_t)std::clamp(setting, 0, (int)LIBRDS_CORRECTION_MAX);
}

void configure_text(uint8_t text, gboolean progressive, gboolean prog_override, int info_error,
                    int data_error) {
  // The override counts only together with progressive; it then ignores the two configured levels
  // and allows the maximum for both info and data.
  if (progressive && prog_override) {
    librds_set_text_correction(tuner.rds, text, LIBRDS_CORRECTION_INFO, LIBRDS_CORRECTION_MAX);
    librds_set_text_correction(tuner.rds, text, LIBRDS_CORRECTION_DATA, LIBRDS_CORRECTION_MAX);
  } else {
    librds_set_text_correction(tuner.rds, text, LIBRDS_CORRECTION_INFO,
                               correction_level(info_error));
    librds_set_text_correction(tuner.rds, text, LIBRDS_CORRECTION_DATA,
                               correction_level(data_error));
  }
  librds_set_text_progressive(tuner.rds, text, progressive);
}

// ---- Decoder callbacks, run inside tuner_rds_new on the main loop ----

void callback_pty(uint8_t, void*) { tuner_outlets.update_pty(); }
void callback_tp(uint8_t, void*) { tuner_outlets.update_tp(); }
void callback_ta(uint8_t, void*) { tuner_outlets.update_ta(); }
void callback_ms(uint8_t, void*) { tuner_outlets.update_ms(); }
void callback_ecc(uint8_t, void*) { tuner_outlets.update_ecc(); }
void callback_af(uint8_t code, void*) { tuner_outlets.update_af(code); }

void callback_ps(const librds_string_t* ps, void*) {
  tuner_outlets.update_ps();
  char* text = rds_utils_text(ps);
  tuner_outlets.stationlist_ps(text);
  const uint8_t* errors = librds_string_get_errors(ps);
  const int length = librds_string_get_length(ps);
  int has_errors = 0;
  for (int i = 0; i < length; i++)
    if (errors[i]) has_errors = 1;
  tuner_outlets.log_ps(text, has_errors);
  // The text is freed here, so an outlet that needs it later must copy it.
  g_free(text);
}

void callback_rt(const librds_string_t* rt, uint8_t flag, void*) {
  tuner_outlets.update_rt(flag);
  char* text = rds_utils_text(rt);
  tuner_outlets.stationlist_rt(flag, text);
  tuner_outlets.log_rt(flag, text);
  g_free(text);
}

// The details window pulls what changed on its own timer.
void callback_ct(const librds_ct_t*, void*) { tuner_outlets.rds_details_dirty(); }
void callback_ptyn(const librds_string_t*, void*) { tuner_outlets.rds_details_dirty(); }
void callback_oda(const librds_oda_t*, uint8_t, void*) { tuner_outlets.rds_details_dirty(); }
void callback_rtplus(const librds_rtplus_t*, void*) { tuner_outlets.rds_details_dirty(); }
void callback_eon(const librds_eon_t*, void*) { tuner_outlets.rds_details_dirty(); }
void callback_eon_ta(uint16_t, uint8_t, void*) { tuner_outlets.rds_details_dirty(); }

}  // namespace

// ---- Accessors ----

// Any reported frequency and offset: the difference is held at the ends of int.
int tuner_get_freq() {
  // Widened first because the subtraction could overflow int. Raw 98500 with offset 1000 gives
  // 97500.
  return (int)std::clamp<int64_t>(int64_t{tuner.freq} - antenna_offset(tuner.antenna), INT_MIN,
                                  INT_MAX);
}

int tuner_get_offset() { return antenna_offset(tuner.antenna); }

void tuner_set_offset(int index, int offset) {
  if ((unsigned)index < G_N_ELEMENTS(tuner.offset)) tuner.offset[index] = offset;
}

// ---- Clearing ----

void tuner_clear_signal() {
  tuner.signal_max = NO_LEVEL;
  tuner.signal_sum = 0;
  tuner.signal_samples = 0;
  tuner.stereo = 0;
  tuner_outlets.update_stereo_flag();
}

void tuner_clear_rds() {
  tuner.rds_countdown = 0;
  tuner_outlets.update_rds_flag();
  tuner.pi_time = 0;
  // With pi at -1, tuner_rds_new drops groups until the next PI, and resetting pi_err lets even a
  // poor one in.
  tuner.pi = -1;
  tuner.pi_err = NO_PI_ERROR;
  tuner_outlets.update_pi();
  // The decoder is emptied before the outlets below run, so one that reads it does not find the
  // old station's data.
  if (tuner.rds) librds_clear(tuner.rds);
  tuner_outlets.update_tp();
  tuner_outlets.update_ta();
  tuner_outlets.update_ms();
  tuner_outlets.update_pty();
  tuner_outlets.update_ecc();
  tuner_outlets.update_ps();
  tuner_outlets.update_rt(0);
  tuner_outlets.update_rt(1);
  tuner_outlets.clear_af();
  tuner_outlets.rds_details_dirty();
}

void tuner_clear_all() {
  tuner_outlets.log_cleanup();
  tuner_outlets.rds_record_tuned(0);
  tuner.freq = 0;
  tuner.prev_freq = 0;
  tuner.prev_antenna = 0;
  tuner_outlets.update_freq();
  tuner.sampling_interval = 0;
  tuner.forced_mono = 0;
  tuner.signal = NO_LEVEL;
  tuner.signal_max = NO_LEVEL;
  tuner.signal_sum = 0;
  tuner.signal_samples = 0;
  tuner.stereo = 0;
  tuner_outlets.update_stereo_flag();
  tuner_outlets.update_signal();
  tuner.cci = -1;
  tuner_outlets.update_cci();
  tuner.aci = -1;
  tuner_outlets.update_aci();
  tuner_clear_rds();
  tuner.thread = nullptr;
  tuner.ready = 0;
  tuner.freq_valid = 0;
  tuner.guest = 0;
  tuner.online = 0;
  tuner.online_guests = 0;
  tuner.push_settings = 1;
  tuner.rotator = 0;
  tuner_outlets.update_rotator();
  tuner_outlets.update_disconnected();
}

// ---- RDS decoder set-up ----

void tuner_rds_init() {
  tuner.rds = librds_new();
  if (!tuner.rds) g_error("Out of memory for the RDS decoder");
  tuner_rds_configure();
  librds_register_pty(tuner.rds, callback_pty);
  librds_register_tp(tuner.rds, callback_tp);
  librds_register_ta(tuner.rds, callback_ta);
  librds_register_ms(tuner.rds, callback_ms);
  librds_register_af(tuner.rds, callback_af);
  librds_register_ecc(tuner.rds, callback_ecc);
  librds_register_ps(tuner.rds, callback_ps);
  librds_register_rt(tuner.rds, callback_rt);
  librds_register_ct(tuner.rds, callback_ct);
  librds_register_ptyn(tuner.rds, callback_ptyn);
  librds_register_oda(tuner.rds, callback_oda);
  librds_register_rtplus(tuner.rds, callback_rtplus);
  librds_register_eon(tuner.rds, callback_eon);
  librds_register_eon_ta(tuner.rds, callback_eon_ta);
}

void tuner_rds_configure() {
  // May run again when the settings change; before tuner_rds_init it does nothing, and the init
  // calls it itself.
  if (!tuner.rds) return;
  configure_text(LIBRDS_TEXT_PS, conf.rds.ps_progressive, conf.rds.ps_prog_override,
                 conf.rds.ps_info_error, conf.rds.ps_data_error);
  configure_text(LIBRDS_TEXT_RT, conf.rds.rt_progressive, conf.rds.rt_prog_override,
                 conf.rds.rt_info_error, conf.rds.rt_data_error);
}

// ---- Message handlers ----

gboolean tuner_freq(gpointer data) {
  const int freq = GPOINTER_TO_INT(data);
  // The same raw frequency on an antenna with another offset is a new
  // displayed frequency too.
  if (freq != tuner.freq || (tuner.antenna != tuner.prev_antenna &&
                             antenna_offset(tuner.antenna) != antenna_offset(tuner.prev_antenna))) {
    // prev_freq and prev_antenna move together and only on a real change, so a repeated report of
    // the same frequency does not overwrite the previous one. With raw 98500 unchanged, going from
    // offset 0 to 1000 counts as a change, from 98500 to 97500 as displayed.
    tuner.prev_antenna = tuner.antenna;
    tuner.prev_freq = tuner.freq;
    tuner.freq = freq;
  }
  // Done on every report, even for an unchanged frequency. tuner.freq is already the new one when
  // the outlets run.
  tuner_clear_signal();
  tuner_clear_rds();
  tuner_outlets.update_freq();
  tuner.signal_sum = 0;
  tuner.signal_samples = 0;
  tuner.signal = NO_LEVEL;
  tuner.signal_max = NO_LEVEL;
  tuner.freq_valid = 1;
  tuner_outlets.rdsspy_reset();
  tuner_outlets.rds_record_tuned(tuner_get_freq());
  return G_SOURCE_REMOVE;
}

gboolean tuner_signal(gpointer data) {
  auto* signal = static_cast<tuner_signal_t*>(data);
  // Levels that arrive before the first frequency are dropped, though the struct is still freed
  // below.
  if (tuner.freq_valid) {
    // Counts down once a report and tuner_pi refills it, so it reaches 0 when no PI is accepted
    // for that many reports.
    if (tuner.rds_countdown > 0) tuner.rds_countdown--;
    tuner.signal = signal->value;
    // The NaN test is needed: no level is greater than NaN, so the maximum would never start.
    if (std::isnan(tuner.signal_max) || signal->value > tuner.signal_max)
      tuner.signal_max = signal->value;
    tuner.signal_sum += signal->value;
    tuner.signal_samples++;
    // The graph's column takes the stereo flag of this report.
    tuner.forced_mono = signal->flags & 2;
    // Bit 0 is stereo and bit 1 forced mono, so flags 3 sets both. They are stored before the
    // outlets below run.
    tuner.stereo = signal->flags & 1;
    tuner_outlets.update_signal();
    tuner_outlets.update_stereo_flag();
    tuner_outlets.update_rds_flag();
  }
  g_free(signal);
  return G_SOURCE_REMOVE;
}

gboolean tuner_cci(gpointer data) {
  tuner.cci = GPOINTER_TO_INT(data);
  tuner_outlets.update_cci();
  return G_SOURCE_REMOVE;
}

gboolean tuner_aci(gpointer data) {
  tuner.aci = GPOINTER_TO_INT(data);
  tuner_outlets.update_aci();
  return G_SOURCE_REMOVE;
}

gboolean tuner_pi(gpointer data) {
  const int value = GPOINTER_TO_INT(data);
  // The PI sits in the low 16 bits and its error level, 0 to 3, above them: 0x11234 is PI 1234 at
  // level 1.
  const int pi = value & 0xFFFF;
  const int err = (value >> 16) & 3;
  // A worse PI never replaces a different current one.
  if (tuner.pi_err < err && tuner.pi != pi) return G_SOURCE_REMOVE;

  // RDS counts as present for one group's time in signal reports, plus one.
  const int interval = tuner.sampling_interval > 0 ? tuner.sampling_interval : DEFAULT_SAMPLING_MS;
  // At 66 ms per report, 87.58 / 66 rounds up to 2, and one more gives 3 reports; at 100 ms it
  // gives 2.
  tuner.rds_countdown = (int)std::ceil(RDS_GROUP_MS / interval) + 1;
  tuner.pi_time = g_get_real_time();
  tuner.pi = pi;
  // Keeps the best level since the last clear. After a PI at level 0, the same PI at level 2 still
  // refreshes the countdown, but a different one at level 2 was rejected above.
  if (err < tuner.pi_err) tuner.pi_err = err;
  tuner_outlets.update_pi();
  tuner_outlets.update_pi_received(pi, err);
  return G_SOURCE_REMOVE;
}

gboolean tuner_rds_new(gpointer data) {
  auto* text = static_cast<char*>(data);
  librds_group_t group;
  librds_error_t errors;
  // Groups before any PI are dropped; so are texts that are no group, which
  // would otherwise reach RDS Spy as made-up blocks.
  if (tuner.pi >= 0 && tuner.rds && librds_utils_convert(text, &group, &errors)) {
    librds_parse(tuner.rds, &group, &errors);
    const uint16_t blocks[4] = {group.a, group.b, group.c, group.d};
    // The error byte has two bits a block with block A on top: levels 0, 1, 2, 3 give 0x1B.
    tuner_outlets.rdsspy_send(blocks,
                              (uint8_t)(errors.a << 6 | errors.b << 4 | errors.c << 2 | errors.d));
    const uint8_t levels[4] = {errors.a, errors.b, errors.c, errors.d};
    tuner_outlets.rds_record_group(blocks, levels);
    tuner_outlets.rds_details_dirty();  // the statistics change with every group
  }
  g_free(text);
  return G_SOURCE_REMOVE;
}

gboolean tuner_rds_legacy(gpointer data) {
  auto* text = static_cast<char*>(data);
  // The text is fourteen hex digits: blocks B, C and D, then the errors. Errors 39 mean B 1, C 2
  // and D 3, which become 1B in the new order, or DB when the countdown is 0.
  unsigned b, c, d, e;
  const bool valid = read_hex(text, 4, &b) && read_hex(text + 4, 4, &c) &&
                     read_hex(text + 8, 4, &d) && read_hex(text + 12, 2, &e);
  g_free(text);
  // Without a PI there is no block A to rebuild the group with.
  if (!valid || tuner.pi < 0) return G_SOURCE_REMOVE;

  // Legacy bits 1-0 are block B, 3-2 block C, 5-4 block D; block A is
  // trusted only while RDS is present.
  const unsigned errors =
      (e & 3) << 4 | (e & 0x0C) | (e >> 4 & 3) | (tuner.rds_countdown == 0 ? 0xC0 : 0);
  // tuner_pi masks the PI to 16 bits, so each block keeps four digits and the text has 18 in all.
  // tuner_rds_new frees it.
  return tuner_rds_new(
      g_strdup_printf("%04X%04X%04X%04X%02X", (unsigned)tuner.pi, b, c, d, errors));
}

gboolean tuner_scan(gpointer data) {
  auto* scan = static_cast<tuner_scan_t*>(data);
  // Puts the points on the same scale as tuner_get_freq; without an offset the loop is skipped.
  if (const int offset = tuner_get_offset())
    for (int i = 0; i < scan->count; i++) scan->points[i].freq -= offset;
  // The outlet takes over the scan and must free it, as the default one does, so it may not be
  // used after this call.
  tuner_outlets.update_scan(scan);
  return G_SOURCE_REMOVE;
}

gboolean tuner_pilot(gpointer data) {
  tuner_outlets.update_pilot(GPOINTER_TO_INT(data));
  return G_SOURCE_REMOVE;
}

// Like the next five handlers, this only stores the value; no outlet is told.
gboolean tuner_volume(gpointer data) {
  tuner.volume = GPOINTER_TO_INT(data);
  return G_SOURCE_REMOVE;
}

gboolean tuner_agc(gpointer data) {
  tuner.agc = GPOINTER_TO_INT(data);
  return G_SOURCE_REMOVE;
}

gboolean tuner_deemphasis(gpointer data) {
  tuner.deemphasis = GPOINTER_TO_INT(data);
  return G_SOURCE_REMOVE;
}

gboolean tuner_squelch(gpointer data) {
  tuner.squelch = GPOINTER_TO_INT(data);
  return G_SOURCE_REMOVE;
}

gboolean tuner_daa(gpointer data) {
  tuner.daa = GPOINTER_TO_INT(data);
  return G_SOURCE_REMOVE;
}

gboolean tuner_sampling_interval(gpointer data) {
  tuner.sampling_interval = GPOINTER_TO_INT(data);
  return G_SOURCE_REMOVE;
}

gboolean tuner_antenna(gpointer data) {
  // Set first, since the displayed frequency depends on the antenna's offset. prev_antenna is left
  // alone, so the next tuner_freq can still see the change.
  tuner.antenna = GPOINTER_TO_INT(data);
  if (conf.antenna.clear_rds) {
    tuner_clear_rds();
    tuner_outlets.rdsspy_reset();
  }
  tuner_clear_signal();
  tuner_outlets.update_freq();
  return G_SOURCE_REMOVE;
}

gboolean tuner_gain(gpointer data) {
  const int gain = GPOINTER_TO_INT(data);
  // Two decimal digits, rfgain then ifgain: 10 sets only the first, 1 only the second, 11 both,
  // and other values neither.
  tuner.rfgain = gain == 10 || gain == 11;
  tuner.ifgain = gain == 1 || gain == 11;
  tuner_clear_signal();
  return G_SOURCE_REMOVE;
}

gboolean tuner_mode(gpointer data) {
  tuner.mode = GPOINTER_TO_INT(data);
  tuner_clear_signal();
  tuner_clear_rds();
  tuner_outlets.update_mode();
  tuner.filter = -1;
  tuner_outlets.update_filter();
  return G_SOURCE_REMOVE;
}

gboolean tuner_filter(gpointer data) {
  tuner.filter = GPOINTER_TO_INT(data);
  tuner_outlets.update_filter();
  return G_SOURCE_REMOVE;
}

gboolean tuner_rotator(gpointer data) {
  const int rotator = GPOINTER_TO_INT(data);
  // A negative value means still waiting: -2 stores 2 with rotator_waiting set. INT_MIN has no
  // positive counterpart in int, so it becomes INT_MAX.
  tuner.rotator_waiting = rotator < 0;
  tuner.rotator = rotator >= 0 ? rotator : rotator == INT_MIN ? INT_MAX : -rotator;
  tuner_outlets.update_rotator();
  return G_SOURCE_REMOVE;
}

gboolean tuner_online(gpointer data) {
  // Only a count that arrives before tuner_ready can switch push_settings off: 1 leaves it as it
  // is, 2 clears it, and tuner_clear_all sets it again.
  tuner.online = GPOINTER_TO_INT(data);
  // Others are already listening: leave the tuner's settings alone.
  if (!tuner.ready && tuner.online > 1) tuner.push_settings = 0;
  return G_SOURCE_REMOVE;
}

gboolean tuner_online_guests(gpointer data) {
  tuner.online_guests = GPOINTER_TO_INT(data);
  return G_SOURCE_REMOVE;
}

gboolean tuner_ready(gpointer data) {
  tuner.ready = 1;
  tuner.guest = GPOINTER_TO_INT(data);
  return G_SOURCE_REMOVE;
}

gboolean tuner_unauthorized(gpointer) {
  tuner_outlets.unauthorized();
  return G_SOURCE_REMOVE;
}

gboolean tuner_event(gpointer) {
  tuner_outlets.action();
  return G_SOURCE_REMOVE;
}

gboolean tuner_disconnect(gpointer data) {
  // Clears tuner.thread before the thread data is freed, so the global keeps no pointer to freed
  // memory.
  tuner_clear_all();
  tuner_thread_free(static_cast<tuner_thread_t*>(data));
  tuner_outlets.rdsspy_reset();
  return G_SOURCE_REMOVE;
}

// The entries do nothing by default, so the handlers call them without a null test. update_scan is
// the exception: it owns its argument and must free it even here.
tuner_outlets_t tuner_outlets = {
    .update_freq = []() {},
    .update_mode = []() {},
    .update_stereo_flag = []() {},
    .update_rds_flag = []() {},
    .update_signal = []() {},
    .update_cci = []() {},
    .update_aci = []() {},
    .update_pi = []() {},
    .update_pi_received = [](int, int) {},
    .update_tp = []() {},
    .update_ta = []() {},
    .update_ms = []() {},
    .update_pty = []() {},
    .update_ecc = []() {},
    .update_ps = []() {},
    .update_rt = [](int) {},
    .update_af = [](uint8_t) {},
    .clear_af = []() {},
    .update_filter = []() {},
    .update_rotator = []() {},
    .update_scan = [](tuner_scan_t* scan) { tuner_scan_free(scan); },
    .update_pilot = [](int) {},
    .update_disconnected = []() {},
    .action = []() {},
    .unauthorized = []() {},
    .rds_details_dirty = []() {},
    .rdsspy_send = [](const uint16_t*, uint8_t) {},
    .rdsspy_reset = []() {},
    .rds_record_group = [](const uint16_t*, const uint8_t*) {},
    .rds_record_tuned = [](int) {},
    .log_ps = [](const char*, int) {},
    .log_rt = [](int, const char*) {},
    .log_cleanup = []() {},
    .stationlist_ps = [](const char*) {},
    .stationlist_rt = [](int, const char*) {},
};

// Filled by position: the handlers share one signature, so a wrong order would still compile and
// send messages to the wrong handler.
const tuner_handlers_t tuner_handlers = {
    tuner_freq,          tuner_signal,     tuner_cci,
    tuner_aci,           tuner_pi,         tuner_rds_new,
    tuner_rds_legacy,    tuner_scan,       tuner_pilot,
    tuner_volume,        tuner_agc,        tuner_deemphasis,
    tuner_squelch,       tuner_daa,        tuner_sampling_interval,
    tuner_antenna,       tuner_gain,       tuner_mode,
    tuner_filter,        tuner_rotator,    tuner_online,
    tuner_online_guests, tuner_ready,      tuner_unauthorized,
    tuner_event,         tuner_disconnect,
};
