#include "rds-encoder.h"

#include <glib.h>

#include <cstdio>

namespace {

// Code points of bytes 0x80 to 0xFF in the RDS basic character set.
constexpr uint16_t high_table[128] = {
    0x00E1, 0x00E0, 0x00E9, 0x00E8, 0x00ED, 0x00EC, 0x00F3, 0x00F2,  // 0x80
    0x00FA, 0x00F9, 0x00D1, 0x00C7, 0x015E, 0x03B2, 0x00A1, 0x0132,  //
    0x00E2, 0x00E4, 0x00EA, 0x00EB, 0x00EE, 0x00EF, 0x00F4, 0x00F6,  // 0x90
    0x00FB, 0x00FC, 0x00F1, 0x00E7, 0x015F, 0x01E7, 0x0131, 0x0133,  //
    0x00AA, 0x03B1, 0x00A9, 0x2030, 0x01E6, 0x011B, 0x0148, 0x0151,  // 0xA0
    0x03C0, 0x20AC, 0x00A3, 0x0024, 0x2190, 0x2191, 0x2192, 0x2193,  //
    0x00BA, 0x00B9, 0x00B2, 0x00B3, 0x00B1, 0x0130, 0x0144, 0x0171,  // 0xB0
    0x00B5, 0x00BF, 0x00F7, 0x00B0, 0x00BC, 0x00BD, 0x00BE, 0x00A7,  //
    0x00C1, 0x00C0, 0x00C9, 0x00C8, 0x00CD, 0x00CC, 0x00D3, 0x00D2,  // 0xC0
    0x00DA, 0x00D9, 0x0158, 0x010C, 0x0160, 0x017D, 0x00D0, 0x013F,  //
    0x00C2, 0x00C4, 0x00CA, 0x00CB, 0x00CE, 0x00CF, 0x00D4, 0x00D6,  // 0xD0
    0x00DB, 0x00DC, 0x0159, 0x010D, 0x0161, 0x017E, 0x0111, 0x0140,  //
    0x00C3, 0x00C5, 0x00C6, 0x0152, 0x0177, 0x00DD, 0x00D5, 0x00D8,  // 0xE0
    0x00DE, 0x014A, 0x0154, 0x0106, 0x015A, 0x0179, 0x0166, 0x00F0,  //
    0x00E3, 0x00E5, 0x00E6, 0x0153, 0x0175, 0x00FD, 0x00F5, 0x00F8,  // 0xF0
    0x00FE, 0x014B, 0x0155, 0x0107, 0x015B, 0x017A, 0x0167, 0x0020,  //
};

uint16_t block_b(unsigned type, bool version_b, const sim_rds_encoder_t* e) {
  return static_cast<uint16_t>((type << 12) | (version_b ? 0x0800 : 0) | (e->tp ? 0x0400 : 0) |
                               (e->pty << 5));
}

// Group 0: basic tuning and switching information. Block C: AF pair (0A) or
// PI (0B); block D: two characters of the programme service name.
sim_rds_group_t group_0(sim_rds_encoder_t* e) {
  unsigned segment = e->ps_segment;
  e->ps_segment = (segment + 1) % 4;
  // Decoder identification, one bit per segment: d0 (stereo) goes with segment 3.
  bool di = segment == 3 && e->stereo;
  uint16_t b = block_b(0, e->version_b, e) | (e->ta ? 0x10 : 0) | (e->ms ? 0x08 : 0) |
               (di ? 0x04 : 0) | segment;
  uint16_t c = e->pi;
  if (!e->version_b) {
    // AF method A: the count (224 + n) with the first frequency, then pairs,
    // 205 as filler.
    unsigned pairs = e->af_count == 0 ? 1 : 1 + e->af_count / 2;
    unsigned pair = e->af_pair % pairs;
    e->af_pair = (pair + 1) % pairs;
    uint8_t first, second;
    if (pair == 0) {
      first = static_cast<uint8_t>(224 + e->af_count);
      second = e->af_count ? e->af[0] : 205;
    } else {
      unsigned i = 2 * pair - 1;
      first = e->af[i];
      second = i + 1 < e->af_count ? e->af[i + 1] : 205;
    }
    c = static_cast<uint16_t>((first << 8) | second);
  }
  uint16_t d = static_cast<uint16_t>((e->ps[2 * segment] << 8) | e->ps[2 * segment + 1]);
  return {{e->pi, b, c, d}};
}

// Group 1A: programme item number and slow labelling codes. Block C carries
// the variant: 0 the extended country code, 3 the language code.
sim_rds_group_t group_1a(sim_rds_encoder_t* e, int64_t unix_time) {
  unsigned variant = (e->ecc_count++ % 3 == 2) ? 3 : 0;
  uint16_t c = variant == 0 ? static_cast<uint16_t>(e->ecc & 0xFF)
                            : static_cast<uint16_t>((3 << 12) | 0x09);  // English
  int64_t minutes = unix_time / 60;
  unsigned hour = static_cast<unsigned>((minutes / 60) % 24), minute = minutes % 60;
  uint16_t d = static_cast<uint16_t>((1 << 11) | (hour << 6) | minute);  // day 1
  return {{e->pi, block_b(1, false, e), c, d}};
}

// Group 2: RadioText, four characters in 2A (blocks C and D), two in 2B (D).
sim_rds_group_t group_2(sim_rds_encoder_t* e) {
  unsigned flag = e->rt_flag;
  unsigned segment = e->rt_segment;
  uint16_t b = block_b(2, e->version_b, e) | (flag ? 0x10 : 0) | segment;
  const uint8_t* text = e->rt[flag];
  sim_rds_group_t g;
  if (e->version_b) {
    g = {{e->pi, b, e->pi, static_cast<uint16_t>((text[2 * segment] << 8) | text[2 * segment + 1])}};
  } else {
    g = {{e->pi, b, static_cast<uint16_t>((text[4 * segment] << 8) | text[4 * segment + 1]),
          static_cast<uint16_t>((text[4 * segment + 2] << 8) | text[4 * segment + 3])}};
  }
  // After two whole passes of one text, switch to the other if there is one.
  if (++e->rt_segment >= e->rt_segments[flag]) {
    e->rt_segment = 0;
    if (++e->rt_passes >= 2 && e->rt_segments[flag ^ 1]) {
      e->rt_passes = 0;
      e->rt_flag = static_cast<uint8_t>(flag ^ 1);
    }
  }
  return g;
}

// Group 3A: open data application identification (RadioText Plus in 11A).
sim_rds_group_t group_3a(sim_rds_encoder_t* e) {
  return {{e->pi, static_cast<uint16_t>(block_b(3, false, e) | (11 << 1)), 0x0000, 0x4BD7}};
}

// Group 4A: clock time and date (UTC, modified Julian day).
sim_rds_group_t group_4a(sim_rds_encoder_t* e, int64_t unix_time) {
  int64_t days = unix_time >= 0 ? unix_time / 86400 : 0;
  unsigned mjd = static_cast<unsigned>(40587 + days);
  unsigned seconds = static_cast<unsigned>(unix_time >= 0 ? unix_time % 86400 : 0);
  unsigned hour = seconds / 3600, minute = seconds / 60 % 60;
  uint16_t b = block_b(4, false, e) | ((mjd >> 15) & 0x3);
  uint16_t c = static_cast<uint16_t>(((mjd & 0x7FFF) << 1) | (hour >> 4));
  uint16_t d = static_cast<uint16_t>(((hour & 0xF) << 12) | (minute << 6));
  return {{e->pi, b, c, d}};
}

// Group 10A: programme type name, four characters per segment.
sim_rds_group_t group_10a(sim_rds_encoder_t* e) {
  unsigned s = e->ptyn_segment;
  e->ptyn_segment ^= 1;
  uint16_t b = block_b(10, false, e) | s;
  return {{e->pi, b, static_cast<uint16_t>((e->ptyn[4 * s] << 8) | e->ptyn[4 * s + 1]),
           static_cast<uint16_t>((e->ptyn[4 * s + 2] << 8) | e->ptyn[4 * s + 3])}};
}

// Group 15B: fast basic tuning; blocks B and D are the same, C repeats the PI.
sim_rds_group_t group_15b(sim_rds_encoder_t* e) {
  unsigned segment = e->fast_segment;
  e->fast_segment = (segment + 1) % 4;
  bool di = segment == 3 && e->stereo;
  uint16_t b = block_b(15, true, e) | (e->ta ? 0x10 : 0) | (e->ms ? 0x08 : 0) |
               (di ? 0x04 : 0) | segment;
  return {{e->pi, b, e->pi, b}};
}

sim_rds_group_t group_other(sim_rds_encoder_t* e, int64_t unix_time) {
  // Five kinds in turn; those the station lacks are passed over.
  for (unsigned tries = 0; tries < 5; tries++) {
    unsigned kind = e->other++ % 5;
    if (kind == 0 && e->ecc >= 0) return group_1a(e, unix_time);
    if (kind == 1) return group_4a(e, unix_time);
    if (kind == 2 && e->has_ptyn) return group_10a(e);
    if (kind == 3) return group_3a(e);
    if (kind == 4) return group_15b(e);
  }
  return group_4a(e, unix_time);
}

}  // namespace

uint8_t sim_rds_char(uint32_t cp) {
  switch (cp) {
    case 0x24: return 0xAB;    // '$' lives in the upper half
    case 0xA4: return 0x24;    // currency sign
    case 0x2015: return 0x5E;  // horizontal bar
    case 0x2016: return 0x60;  // double vertical line
    case 0xAF: return 0x7E;    // macron
    case '^': case '`': case '~': return '?';
    default: break;
  }
  if (cp >= 0x20 && cp <= 0x7D) return static_cast<uint8_t>(cp);
  for (unsigned i = 0; i < 127; i++) {  // 0xFF is a second space, never chosen
    if (high_table[i] == cp) return static_cast<uint8_t>(0x80 + i);
  }
  return '?';
}

size_t sim_rds_encode_text(std::string_view utf8, uint8_t* out, size_t capacity) {
  size_t n = 0;
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end && n < capacity) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      out[n++] = '?';
      p++;
      continue;
    }
    out[n++] = sim_rds_char(c);
    p = g_utf8_next_char(p);
  }
  return n;
}

uint8_t sim_rds_af_code(int freq) {
  if (freq < 87600 || freq > 107900 || freq % 100 != 0) return 0;
  return static_cast<uint8_t>((freq - 87500) / 100);
}

void sim_rds_encoder_init(sim_rds_encoder_t* e, const sim_station_t* s) {
  *e = sim_rds_encoder_t{};
  e->pi = static_cast<uint16_t>(s->pi < 0 ? 0 : s->pi);
  e->pty = static_cast<uint8_t>(s->pty & 0x1F);
  e->tp = s->tp;
  e->ta = s->ta;
  e->ms = s->ms;
  e->stereo = s->stereo;
  e->version_b = s->version_b;
  e->ecc = s->ecc;

  for (uint8_t& c : e->ps) c = ' ';
  sim_rds_encode_text(s->ps, e->ps, sizeof e->ps);

  // A text shorter than the buffer ends with a carriage return; the segment
  // holding it is padded with spaces.
  size_t capacity = s->version_b ? 32 : 64;
  size_t per_segment = s->version_b ? 2 : 4;
  for (int f = 0; f < 2; f++) {
    for (uint8_t& c : e->rt[f]) c = ' ';
    size_t n = sim_rds_encode_text(s->rt[f], e->rt[f], capacity);
    if (n == 0) continue;
    if (n < capacity) e->rt[f][n++] = 0x0D;
    e->rt_segments[f] = static_cast<uint8_t>((n + per_segment - 1) / per_segment);
  }
  e->rt_flag = e->rt_segments[0] ? 0 : 1;

  for (uint8_t& c : e->ptyn) c = ' ';
  e->has_ptyn = sim_rds_encode_text(s->ptyn, e->ptyn, sizeof e->ptyn) > 0;

  for (int freq : s->af) {
    uint8_t code = sim_rds_af_code(freq);
    if (code && e->af_count < sizeof e->af) e->af[e->af_count++] = code;
  }
}

sim_rds_group_t sim_rds_encoder_next(sim_rds_encoder_t* e, int64_t unix_time) {
  // Eight slots: PS in every other one, RadioText in three, one for the rest.
  unsigned slot = e->slot;
  e->slot = (slot + 1) % 8;
  if (slot == 7) return group_other(e, unix_time);
  bool has_rt = e->rt_segments[0] || e->rt_segments[1];
  if (slot % 2 == 1 && has_rt) return group_2(e);
  return group_0(e);
}

sim_rds_errors_t sim_rds_damage(sim_rds_group_t* g, double rate, std::mt19937* rng) {
  sim_rds_errors_t errors{};
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  for (int i = 0; i < 4; i++) {
    if (!(chance(*rng) < rate)) continue;
    double kind = chance(*rng);
    uint8_t level = kind < 0.5 ? 1 : kind < 0.8 ? 2 : 3;
    uint16_t mask = 0;
    if (level == 3) {
      mask = static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 0xFFFF)(*rng));
    } else {
      int bits = level == 1 ? 1 : 2 + static_cast<int>(chance(*rng) < 0.5);
      std::uniform_int_distribution<int> position(0, 15);
      while (__builtin_popcount(mask) < bits) mask = static_cast<uint16_t>(mask | 1u << position(*rng));
    }
    g->block[i] ^= mask;
    errors.level[i] = level;
  }
  return errors;
}

std::string sim_rds_format(const sim_rds_group_t& g, const sim_rds_errors_t& e, bool legacy) {
  char text[24];
  if (legacy) {
    unsigned bits = (e.level[1] & 3) | (e.level[2] & 3) << 2 | (e.level[3] & 3) << 4;
    snprintf(text, sizeof text, "%04X%04X%04X%02X", g.block[1], g.block[2], g.block[3], bits);
  } else {
    unsigned bits =
        (e.level[0] & 3) << 6 | (e.level[1] & 3) << 4 | (e.level[2] & 3) << 2 | (e.level[3] & 3);
    snprintf(text, sizeof text, "%04X%04X%04X%04X%02X", g.block[0], g.block[1], g.block[2],
             g.block[3], bits);
  }
  return text;
}

std::string sim_rds_format_pi(uint16_t pi, uint8_t level) {
  char text[8];
  snprintf(text, sizeof text, "%04X", pi);
  return std::string(text) + std::string(level > 3 ? 3 : level, '?');
}
