/*
 * Turns the command line and two environment variables into a filled and range-checked
 * configuration, with GLib's option parser doing the reading. Numeric options other than the seed
 * go straight into the caller's configuration, while strings and flags are gathered in locals and
 * carried over after the parse. Then the antenna offsets are split and the ranges tested, and the
 * first problem found is the one reported. A counter outside the function collects the repeated
 * verbose option, so two parses must not run at the same time.
 */
#include "options.h"

#include <glib.h>

#include <cstdlib>
#include <cstring>

namespace {

// Kept outside sim_options_parse because the option context has no user data set, so the callback
// is handed no pointer through which it could reach conf.
int verbosity = 0;

// Runs once for each -v, so "-vv" leaves the counter at 2. Returning TRUE lets the parse go on;
// FALSE would end it as failed.
gboolean count_verbose(const char*, const char*, void*, GError**) {
  verbosity++;
  return TRUE;
}

constexpr const char* summary =
    "A simulated FM/AM tuner for tuvex: a tuner server on TCP with the salted\n"
    "SHA-1 password login, or a serial tuner on a pseudo-terminal (115200 8N1,\n"
    "no login), speaking the tuner's line protocol. It answers every command,\n"
    "streams signal samples, RDS groups and scans from a band of fictional\n"
    "stations, and turns a directional antenna on the rotator.";

// Shown by --help below the option list. The variable names are spelled out here and not taken
// from SIM_ENV_PASSWORD and SIM_ENV_GUEST_PASSWORD, so a change to those constants must be
// repeated in this text.
constexpr const char* description =
    "Access:\n"
    "  A client that answers the greeting with the password of --password gets\n"
    "  full access and may change the tuner; one that answers with the guest\n"
    "  password gets guest access (\"a1\"): it sees the same tuner but cannot\n"
    "  change it. An empty password gives guest access only. There is no\n"
    "  built-in password: TCP needs --password, --guest-password or\n"
    "  TUNER_SIM_PASSWORD / TUNER_SIM_GUEST_PASSWORD in the environment, which\n"
    "  is the safer way (the command line is visible to other users).\n"
    "\n"
    "Examples:\n"
    "  TUNER_SIM_PASSWORD=secret tuner-sim            TCP on 127.0.0.1:7373\n"
    "  tuner-sim --serial --link /tmp/tuner           serial tuner, /tmp/tuner -> /dev/pts/N\n"
    "  tuner-sim --serial --tcp --guest-password ''   both; anyone may watch over TCP\n"
    "\n"
    "Output: the pseudo-terminal's device path on a line of its own, then\n"
    "\"listening on ADDRESS:PORT\" for TCP. SIGINT or SIGTERM stops it (and\n"
    "removes the --link symlink); SIGUSR1 sends the tuner's event \"!\".\n"
    "\n"
    "Station file (--stations): a key file with one [group] per station:\n"
    "  freq=94200        kHz (required); below 30000 an AM station\n"
    "  level=60          dBf from the best direction (default 50)\n"
    "  bearing=45        degrees from the antenna's start direction (default 0)\n"
    "  stereo=true       pilot=68 (tenths of kHz)\n"
    "  pi=C201           RDS programme identification in hex; without it no RDS\n"
    "  ps=STATION        rt_a=... rt_b=...   RadioText for the A/B flag\n"
    "  pty=10  tp=true  ta=false  ms=true  ecc=E2  ptyn=NAME\n"
    "  af=88100;91300    alternative frequencies in kHz\n"
    "  version=B         PS over group 0B and RadioText over 2B (32 characters)\n";

// Splits one --offset value at ':' or '='. For "0:125000" the first strtol gives 0 and stops at
// the colon, the second reads 125000 up to the end of the string, and offset[0] becomes 125000.
// conf is changed only when both numbers pass.
bool parse_offset(const char* text, sim_config_t* conf, std::string* error) {
  char* end = nullptr;
  long antenna = strtol(text, &end, 10);
  if (end == text || (*end != ':' && *end != '=')) {
    *error = std::string("--offset wants ANTENNA:KHZ, not ") + text;
    return false;
  }
  // The separator was matched just above, so end is not at the terminating zero and end + 1 is
  // still inside the string.
  const char* value = end + 1;
  long offset = strtol(value, &end, 10);
  // No digits after the separator or anything behind them is refused. A number too large for long
  // comes back from strtol as LONG_MAX or LONG_MIN, which these ranges also reject, so errno need
  // not be looked at.
  if (end == value || *end != '\0' || antenna < 0 || antenna >= SIM_ANTENNAS || offset < -400000 ||
      offset > 400000) {
    *error = std::string("--offset: bad antenna or offset in ") + text;
    return false;
  }
  // Both casts rely on the range test above. When an antenna is given twice, the later option
  // wins.
  conf->offset[static_cast<size_t>(antenna)] = static_cast<int>(offset);
  return true;
}

// Passes ok through, so calls can be joined with &&. The message is written only on failure, which
// leaves an earlier one alone when the test holds.
bool check(bool ok, const char* message, std::string* error) {
  if (!ok) *error = message;
  return ok;
}

}  // namespace

bool sim_options_parse(int argc, char** argv, sim_config_t* conf, std::string* error) {
  char* listen = nullptr;
  char* password = nullptr;
  char* guest = nullptr;
  char* link = nullptr;
  char* stations = nullptr;
  char* replay = nullptr;
  char** offsets = nullptr;
  gboolean tcp = FALSE, serial = FALSE, legacy = FALSE, with_parent = FALSE, version = FALSE;
  int seed = -1;
  // Starts the count afresh, so a second call does not add to the first.
  verbosity = 0;

  // Entries that point into conf are written by the parser itself and leave the field alone when
  // the option is absent, so conf must hold its defaults before the call. The defaults named in
  // the help texts are only words and must be kept in step by hand. The all-null entry ends the
  // table.
  const GOptionEntry entries[] = {
      {"listen", 'l', 0, G_OPTION_ARG_STRING, &listen, "Address to listen on (default 127.0.0.1)",
       "ADDR"},
      {"port", 'p', 0, G_OPTION_ARG_INT, &conf->port, "TCP port (default 7373; 0 picks a free one)",
       "PORT"},
      {"tcp", 0, 0, G_OPTION_ARG_NONE, &tcp, "Serve TCP also with --serial", nullptr},
      {"password", 0, 0, G_OPTION_ARG_STRING, &password, "Password for full access", "TEXT"},
      {"guest-password", 0, 0, G_OPTION_ARG_STRING, &guest,
       "Password for guest access (may be empty)", "TEXT"},
      {"max-clients", 0, 0, G_OPTION_ARG_INT, &conf->max_clients,
       "Network clients at once (default 16)", "N"},
      {"login-timeout", 0, 0, G_OPTION_ARG_DOUBLE, &conf->login_timeout_real_s,
       "Drop a client that has not answered the greeting after SEC real seconds (default 10)",
       "SEC"},
      {"serial", 's', 0, G_OPTION_ARG_NONE, &serial, "Act as a serial tuner on a pseudo-terminal",
       nullptr},
      {"link", 0, 0, G_OPTION_ARG_FILENAME, &link,
       "Keep a symbolic link to the pseudo-terminal at PATH", "PATH"},
      {"replay", 0, 0, G_OPTION_ARG_FILENAME, &replay,
       "The tuned station sends the RDS groups of a recording (RDS Spy or RDS Surveyor log, or "
       "lines of four hex blocks) instead of its own, in a loop",
       "FILE"},
      {"stations", 0, 0, G_OPTION_ARG_FILENAME, &stations,
       "Stations from FILE instead of the built-in band", "FILE"},
      {"freq", 'f', 0, G_OPTION_ARG_INT, &conf->initial_freq,
       "Frequency at start, kHz (default 87500)", "KHZ"},
      {"legacy-rds", 0, 0, G_OPTION_ARG_NONE, &legacy, "Send RDS groups in the 14-character form",
       nullptr},
      {"rds-errors", 0, 0, G_OPTION_ARG_DOUBLE, &conf->rds_error_rate,
       "Block error probability on a strong signal, 0 to 1 (default 0.01)", "RATE"},
      {"noise", 0, 0, G_OPTION_ARG_DOUBLE, &conf->noise_db,
       "Level noise, dB standard deviation (default 0.4)", "DB"},
      {"speed", 0, 0, G_OPTION_ARG_DOUBLE, &conf->speed,
       "Run simulated time FACTOR times faster (default 1)", "FACTOR"},
      {"interval", 0, 0, G_OPTION_ARG_INT, &conf->sampling_ms,
       "Default sampling interval, ms (default 66)", "MS"},
      {"rotator-turn", 0, 0, G_OPTION_ARG_DOUBLE, &conf->rotator_turn_s,
       "Seconds for a full turn (default 60)", "SEC"},
      {"rotator-wait", 0, 0, G_OPTION_ARG_INT, &conf->rotator_wait_ms,
       "Wait before the rotator moves, ms (default 1500)", "MS"},
      {"front-to-back", 0, 0, G_OPTION_ARG_DOUBLE, &conf->front_to_back_db,
       "Antenna front-to-back ratio, dB (default 20)", "DB"},
      {"azimuth", 0, 0, G_OPTION_ARG_DOUBLE, &conf->azimuth,
       "Antenna direction at start, degrees (default 0)", "DEG"},
      {"offset", 0, 0, G_OPTION_ARG_STRING_ARRAY, &offsets,
       "Frequency offset of an antenna input (repeatable)", "N:KHZ"},
      {"scan-point", 0, 0, G_OPTION_ARG_DOUBLE, &conf->scan_point_ms,
       "Time per scan point, ms (default 10)", "MS"},
      {"event-interval", 0, 0, G_OPTION_ARG_DOUBLE, &conf->event_interval_s,
       "Send \"!\" every SEC seconds (default: only on SIGUSR1)", "SEC"},
      {"stop-with-parent", 0, 0, G_OPTION_ARG_NONE, &with_parent,
       "Stop when the program that started this one ends", nullptr},
      {"seed", 0, 0, G_OPTION_ARG_INT, &seed,
       "Seed of the noise and error model, for repeatable runs", "N"},
      {"version", 0, 0, G_OPTION_ARG_NONE, &version, "Print the version and stop", nullptr},
      {"verbose", 'v', G_OPTION_FLAG_NO_ARG, G_OPTION_ARG_CALLBACK,
       reinterpret_cast<void*>(count_verbose),
       "Log to stderr what is received and sent (twice: also the stream)", nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};

  GOptionContext* context = g_option_context_new(nullptr);
  g_option_context_set_summary(context, summary);
  g_option_context_set_description(context, description);
  g_option_context_add_main_entries(context, entries, nullptr);
  GError* e = nullptr;
  // argc and argv are this function's own copies. GLib takes the options it recognizes out of the
  // array and lowers argc, so what remains after argv[0] is what it did not use.
  bool ok = g_option_context_parse(context, &argc, &argv, &e);
  if (!ok) {
    *error = e->message;
    g_error_free(e);
  }
  g_option_context_free(context);
  // With --version nothing else matters: no option check applies.
  conf->show_version = ok && version;
  // This program takes no positional arguments, so a leftover such as "foo" in "tuner-sim foo" is
  // an error; only the first one is named.
  if (ok && !version && argc > 1) {
    *error = std::string("unexpected argument ") + argv[1];
    ok = false;
  }

  // A null pointer means the option was not given, and conf then keeps the value it came with.
  if (listen) conf->listen = listen;
  if (link) conf->link = link;
  if (stations) conf->station_file = stations;
  if (replay) conf->replay_file = replay;
  conf->serial = serial;
  // TCP is the default service: no option gives TCP alone, --serial gives serial alone, and
  // --serial with --tcp gives both.
  conf->tcp = !serial || tcp;
  conf->legacy_rds = legacy;
  conf->stop_with_parent = with_parent;
  conf->verbose = verbosity;
  // -1 marks a seed that was not given, so any negative value leaves seed_set as it was. 0 is a
  // valid seed.
  if (seed >= 0) {
    conf->seed_set = true;
    conf->seed = static_cast<uint32_t>(seed);
  }
  const char* env_password = getenv(SIM_ENV_PASSWORD);
  const char* env_guest = getenv(SIM_ENV_GUEST_PASSWORD);
  // The command line wins over the environment. The test is on the pointer and not on the length,
  // so an empty password still counts as set, which is how --guest-password '' differs from
  // leaving the option out.
  if (password || env_password) {
    conf->password_set = true;
    conf->password = password ? password : env_password;
  }
  if (guest || env_guest) {
    conf->guest_password_set = true;
    conf->guest_password = guest ? guest : env_guest;
  }
  // offsets stays null when the option was not used. The loop ends at the first bad entry, so its
  // message is not replaced by that of a later one.
  for (char** p = offsets; ok && p && *p; p++) ok = parse_offset(*p, conf, error);

  // The chain stops at the first failed test, and an ok that is already false skips it whole,
  // keeping the earlier message. Defaults are tested like given values. Each range is written as
  // what must hold, so a NaN for one of these floating-point options fails its test.
  if (!conf->show_version)
    ok = ok && check(conf->port >= 0 && conf->port <= 65535, "--port: 0 to 65535", error) &&
         check(conf->max_clients >= 1 && conf->max_clients <= 1000, "--max-clients: 1 to 1000",
               error) &&
         check(conf->login_timeout_real_s > 0, "--login-timeout must be above 0", error) &&
         check(conf->speed > 0 && conf->speed <= 10000, "--speed: above 0, at most 10000", error) &&
         check(conf->sampling_ms >= 10 && conf->sampling_ms <= 10000, "--interval: 10 to 10000",
               error) &&
         check(conf->rotator_turn_s > 0, "--rotator-turn must be above 0", error) &&
         check(conf->rotator_wait_ms >= 0, "--rotator-wait must not be negative", error) &&
         check(conf->rds_error_rate >= 0 && conf->rds_error_rate <= 1, "--rds-errors: 0 to 1",
               error) &&
         check(conf->noise_db >= 0 && conf->noise_db <= 50, "--noise: 0 to 50", error) &&
         check(conf->front_to_back_db >= 0 && conf->front_to_back_db <= 60,
               "--front-to-back: 0 to 60", error) &&
         check(conf->scan_point_ms >= 0 && conf->scan_point_ms <= 1000, "--scan-point: 0 to 1000",
               error) &&
         check(conf->event_interval_s >= 0, "--event-interval must not be negative", error) &&
         check(conf->initial_freq >= 100 && conf->initial_freq <= 500000, "--freq: 100 to 500000",
               error);

  // Failed parses come through here too, since the function has a single return. g_free and
  // g_strfreev accept null, but strlen does not, hence the guards around the passwords. Nothing
  // below may use these strings.
  g_free(listen);
  if (password) {
    memset(password, 0, strlen(password));
    g_free(password);
  }
  if (guest) {
    memset(guest, 0, strlen(guest));
    g_free(guest);
  }
  g_free(link);
  g_free(stations);
  g_free(replay);
  g_strfreev(offsets);
  return ok;
}
