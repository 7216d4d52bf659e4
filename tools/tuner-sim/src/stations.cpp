/*
 * Supplies the stations on the simulated dial, either a fixed fictional list or one read from a
 * key file with a group per station. sim_stations_load() reads the file and passes its text to
 * sim_stations_parse(), which runs read_station() on each group. The getters write a value only
 * when its key is present and valid, so a missing optional key keeps the default of sim_station_t.
 * The first error ends the parse, and the caller's list is replaced only when the whole file was
 * good.
 */
#include "stations.h"

#include <glib.h>

#include <cmath>
#include <cstdlib>

#include "input-file.h"

namespace {

// Starts a stereo station with RDS data; fields not given here keep their defaults until the
// caller sets them. Frequencies are in kHz.
sim_station_t fm(const char* name, int freq, double level, double bearing, int pi, const char* ps,
                 int pty) {
  sim_station_t s;
  s.name = name;
  s.freq = freq;
  s.level = level;
  s.bearing = bearing;
  s.stereo = true;
  s.pi = pi;
  s.ps = ps;
  s.pty = pty;
  return s;
}

// Leaves the RDS fields, the PI code among them, at their defaults.
sim_station_t plain(const char* name, int freq, double level, double bearing, bool stereo) {
  sim_station_t s;
  s.name = name;
  s.freq = freq;
  s.level = level;
  s.bearing = bearing;
  s.stereo = stereo;
  return s;
}

}  // namespace

std::vector<sim_station_t> sim_stations_builtin() {
  std::vector<sim_station_t> list;

  sim_station_t s = fm("Sim One", 87500, 62, 30, 0x6A01, "SIM ONE", 10);
  s.rt[0] = "Sim One - the first fictional station on the dial";
  s.rt[1] = "Now playing: Test Tone - Sine at 1 kHz";
  s.ptyn = "SIMPOP";
  s.tp = true;
  s.ecc = 0xE1;
  s.af = {91300, 99700, 104300};
  list.push_back(s);

  // Assigning a new fm() result replaces the whole station, so no text or AF list carries over
  // from the one before.
  s = fm("Talk 89", 89700, 45, 120, 0x6A02, "TALK 89", 1);
  s.stereo = false;
  s.ms = false;
  s.rt[0] = "News every hour on the hour";
  s.ecc = 0xE1;
  s.af = {94500, 102800};
  list.push_back(s);

  s = fm("Classic Sim", 93400, 70, 200, 0x6A03, "CLASSIC", 14);
  // Version B allows 32 characters of radiotext in read_station(); the two texts here have 30 and
  // 31.
  s.version_b = true;
  s.rt[0] = "Classic Sim: Bach all day long";
  s.rt[1] = "Next: Concerto No. 3 in D major";
  s.pilot = 72;
  list.push_back(s);

  s = fm("Local 93", 93600, 38, 210, 0x6A08, "LOCAL 93", 3);
  s.rt[0] = "Your neighbourhood, 200 kHz from the classics";
  s.tp = true;
  s.ta = true;
  list.push_back(s);

  list.push_back(plain("Quiet 97", 97000, 25, 300, false));

  s = fm("Sim Rock", 101100, 55, 90, 0x6A04, "SIM ROCK", 11);
  s.rt[0] = "Sim Rock - loud and fictional";
  s.rt[1] = "Traffic news at half past";
  s.tp = true;
  s.ecc = 0xE1;
  s.af = {88900, 95600, 103700, 106100};
  list.push_back(s);

  s = fm("Sim Jazz", 104200, 48, 160, 0x6A05, "SIM JAZZ", 24);
  s.rt[0] = "Smooth sounds from nowhere";
  s.ecc = 0xE1;
  list.push_back(s);
  s = fm("Far Jazz", 104200, 30, 340, 0x6B05, "FAR JAZZ", 24);  // co-channel from the far side
  list.push_back(s);

  s = fm("DX 107.9", 107900, 22, 250, 0x6A06, "DX 107.9", 15);
  s.rt[0] = "Greetings to all DXers";
  s.ecc = 0xE2;
  list.push_back(s);

  // OIRT band.
  list.push_back(plain("OIRT Sim 1", 66300, 50, 60, false));
  s = fm("OIRT Sim 2", 69680, 35, 75, 0x6A07, "OIRT SIM", 9);
  list.push_back(s);

  // Medium wave.
  list.push_back(plain("MW 531", 531, 40, 10, false));
  list.push_back(plain("MW 999", 999, 65, 140, false));
  list.push_back(plain("MW 1215", 1215, 30, 280, false));
  list.push_back(plain("MW 1602", 1602, 20, 190, false));

  // Long wave.
  list.push_back(plain("LW 153", 153, 45, 45, false));
  list.push_back(plain("LW 225", 225, 55, 330, false));
  list.push_back(plain("LW 279", 279, 25, 220, false));
  return list;
}

namespace {

// What the getters need to read one group and to report an error in it. All pointers are borrowed
// and must outlive the read_station() call.
struct reader_t {
  GKeyFile* file;
  const char* source;
  const char* group;
  std::string* error;
};

// Returns false in every case, so a getter can report and leave in one statement. A message reads
// "my.conf: [Sim One] level: out of range".
bool fail(reader_t* r, const char* key, const char* what) {
  char* message = g_strdup_printf("%s: [%s] %s: %s", r->source, r->group, key, what);
  *r->error = message;
  g_free(message);
  return false;
}

bool has(reader_t* r, const char* key) {
  return g_key_file_has_key(r->file, r->group, key, nullptr);
}

// True means that the key is absent or its value was stored; false means that the error has been
// set. `out` changes only when a valid value was read.
bool get_int(reader_t* r, const char* key, int min, int max, int* out) {
  if (!has(r, key)) return true;
  GError* e = nullptr;
  int v = g_key_file_get_integer(r->file, r->group, key, &e);
  // The error has to be asked for, since the 0 returned on failure could also be a real value.
  if (e) {
    g_error_free(e);
    return fail(r, key, "not a whole number");
  }
  if (v < min || v > max) return fail(r, key, "out of range");
  *out = v;
  return true;
}

bool get_double(reader_t* r, const char* key, double min, double max, double* out) {
  if (!has(r, key)) return true;
  GError* e = nullptr;
  double v = g_key_file_get_double(r->file, r->group, key, &e);
  if (e) {
    g_error_free(e);
    return fail(r, key, "not a number");
  }
  // Written as a negated range so that NaN, for which both comparisons are false, is refused.
  if (!(v >= min && v <= max)) return fail(r, key, "out of range");
  *out = v;
  return true;
}

bool get_bool(reader_t* r, const char* key, bool* out) {
  if (!has(r, key)) return true;
  GError* e = nullptr;
  gboolean v = g_key_file_get_boolean(r->file, r->group, key, &e);
  if (e) {
    g_error_free(e);
    return fail(r, key, "not true or false");
  }
  *out = v;
  return true;
}

bool get_hex(reader_t* r, const char* key, int max, int* out) {
  if (!has(r, key)) return true;
  char* text = g_key_file_get_string(r->file, r->group, key, nullptr);
  char* end = nullptr;
  unsigned long v = text ? strtoul(text, &end, 16) : 0;
  // strtoul() alone would take leading spaces and a sign, and "-1" would wrap round; requiring a
  // digit first rules these out. "6A01" and "0x6A01" both pass, "6A0G" fails on its unread end,
  // and an overflowing value comes back as the largest one and exceeds `max`.
  bool ok = text && *text && g_ascii_isxdigit(*text) && end && *end == '\0' &&
            v <= static_cast<unsigned long>(max);
  g_free(text);
  if (!ok) return fail(r, key, "not a hexadecimal value in range");
  *out = static_cast<int>(v);
  return true;
}

bool get_text(reader_t* r, const char* key, long max_chars, std::string* out) {
  if (!has(r, key)) return true;
  GError* e = nullptr;
  char* text = g_key_file_get_string(r->file, r->group, key, &e);
  if (e) {
    // A bad escape still returns the text read so far.
    g_free(text);
    g_error_free(e);
    return fail(r, key, "not a valid text");
  }
  // Counts characters, not bytes: "é" is one, though it takes two bytes in UTF-8.
  bool ok = g_utf8_strlen(text, -1) <= max_chars;
  if (ok) *out = text;
  g_free(text);
  if (!ok) return fail(r, key, "too long");
  return true;
}

bool read_station(reader_t* r, sim_station_t* s) {
  s->name = r->group;
  // The only key that must be present.
  if (!has(r, "freq")) return fail(r, "freq", "missing");
  if (!get_int(r, "freq", SIM_FREQ_MIN, SIM_FREQ_MAX, &s->freq)) return false;
  if (!get_double(r, "level", -20, 130, &s->level)) return false;
  if (!get_double(r, "bearing", -3600, 3600, &s->bearing)) return false;
  // Brings the bearing into 0 up to but not including 360. fmod() keeps the sign, hence the added
  // turn: -30 becomes 330 and stays so, while 725 becomes 5, then 365, then 5 again.
  s->bearing = std::fmod(std::fmod(s->bearing, 360.0) + 360.0, 360.0);
  if (!get_bool(r, "stereo", &s->stereo)) return false;
  if (!get_int(r, "pilot", 0, 200, &s->pilot)) return false;
  if (!get_hex(r, "pi", 0xFFFF, &s->pi)) return false;
  // Read before the radiotexts, whose limit of 32 or 64 characters depends on it.
  if (has(r, "version")) {
    char* v = g_key_file_get_string(r->file, r->group, "version", nullptr);
    bool a = v && g_ascii_strcasecmp(v, "A") == 0;
    bool b = v && g_ascii_strcasecmp(v, "B") == 0;
    g_free(v);
    if (!a && !b) return fail(r, "version", "must be A or B");
    s->version_b = b;
  }
  if (!get_text(r, "ps", 8, &s->ps)) return false;
  if (!get_text(r, "rt_a", s->version_b ? 32 : 64, &s->rt[0])) return false;
  if (!get_text(r, "rt_b", s->version_b ? 32 : 64, &s->rt[1])) return false;
  if (!get_text(r, "ptyn", 8, &s->ptyn)) return false;
  if (!get_int(r, "pty", 0, 31, &s->pty)) return false;
  if (!get_bool(r, "tp", &s->tp)) return false;
  if (!get_bool(r, "ta", &s->ta)) return false;
  if (!get_bool(r, "ms", &s->ms)) return false;
  if (!get_hex(r, "ecc", 0xFF, &s->ecc)) return false;
  if (has(r, "af")) {
    gsize n = 0;
    GError* e = nullptr;
    gint* list = g_key_file_get_integer_list(r->file, r->group, "af", &n, &e);
    if (e) {
      g_error_free(e);
      return fail(r, "af", "not a list of frequencies in kHz");
    }
    bool ok = n <= 25;
    // Stops at the first bad entry: 91350 fails because it is off the 100 kHz grid. Entries
    // already added do no harm, as the caller discards the station on failure.
    for (gsize i = 0; ok && i < n; i++) {
      ok = list[i] >= 87600 && list[i] <= 107900 && list[i] % 100 == 0;
      if (ok) s->af.push_back(list[i]);
    }
    g_free(list);
    if (!ok) return fail(r, "af", "at most 25 frequencies from 87600 to 107900 in 100 kHz steps");
  }
  return true;
}

}  // namespace

// GKeyFile merges groups of the same name, so a repeated name gives one station and counts once
// towards the limit.
bool sim_stations_parse(const char* data, size_t length, const char* source,
                        std::vector<sim_station_t>* stations, std::string* error) {
  GKeyFile* file = g_key_file_new();
  GError* e = nullptr;
  if (!g_key_file_load_from_data(file, data, length, G_KEY_FILE_NONE, &e)) {
    char* message = g_strdup_printf("%s: %s", source, e->message);
    *error = message;
    g_free(message);
    g_error_free(e);
    g_key_file_free(file);
    return false;
  }
  gsize n = 0;
  char** groups = g_key_file_get_groups(file, &n);
  std::vector<sim_station_t> list;
  bool ok = true;
  if (n == 0) {
    *error = std::string(source) + ": no stations";
    ok = false;
  } else if (n > SIM_STATIONS_MAX) {
    *error = std::string(source) + ": too many stations";
    ok = false;
  }
  // Stations are collected in a local list in file order, and the loop ends at the first one that
  // fails.
  for (gsize i = 0; ok && i < n; i++) {
    reader_t r{file, source, groups[i], error};
    sim_station_t s;
    ok = read_station(&r, &s);
    if (ok) list.push_back(std::move(s));
  }
  g_strfreev(groups);
  g_key_file_free(file);
  // Only now is the caller's list touched; after an error it is as it was.
  if (ok) *stations = std::move(list);
  return ok;
}

bool sim_stations_load(const char* path, std::vector<sim_station_t>* stations, std::string* error) {
  std::string data;
  if (!sim_read_input_file(path, SIM_STATIONS_MAX_BYTES, &data, error)) return false;
  // The path doubles as the source name in error messages.
  return sim_stations_parse(data.data(), data.size(), path, stations, error);
}
