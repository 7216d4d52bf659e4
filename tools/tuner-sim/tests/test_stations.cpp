/*
 * Checks the three origins of a station list: a key file on disk, a text in memory and the
 * built-in band. A good file has to fill every field, while each faulty text has to be refused
 * with a message that names the mistake and leaves the caller's list alone. The built-in stations
 * are held to the limits of the RDS encoder, so that what they announce can be sent. The tests
 * share no state and can run in any order.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rds-encoder.h"
#include "stations.h"

namespace {

TEST(Stations, FileWithEveryKey) {
  std::vector<sim_station_t> list;
  std::string error;
  ASSERT_TRUE(sim_stations_load(TEST_DATA_DIR "/stations.conf", &list, &error)) << error;
  ASSERT_EQ(list.size(), 2u);
  const sim_station_t& fm = list[0];
  EXPECT_EQ(fm.name, "Test FM");
  EXPECT_EQ(fm.freq, 94200);
  EXPECT_DOUBLE_EQ(fm.level, 60.5);
  EXPECT_DOUBLE_EQ(fm.bearing, 45);
  EXPECT_TRUE(fm.stereo);
  EXPECT_EQ(fm.pilot, 70);
  EXPECT_EQ(fm.pi, 0xC201);
  EXPECT_EQ(fm.ps, "TEST FM");
  EXPECT_EQ(fm.rt[0], "First text");
  EXPECT_EQ(fm.rt[1], "Second text");
  EXPECT_EQ(fm.ptyn, "TESTING");
  EXPECT_EQ(fm.pty, 4);
  EXPECT_TRUE(fm.tp);
  EXPECT_TRUE(fm.ta);
  EXPECT_FALSE(fm.ms);
  EXPECT_EQ(fm.ecc, 0xE2);
  EXPECT_EQ(fm.af, (std::vector<int>{88100, 91300}));
  EXPECT_FALSE(fm.version_b);
  const sim_station_t& am = list[1];
  EXPECT_EQ(am.freq, 1017);
  // Minus one marks an absent value, since zero could be a real one.
  EXPECT_EQ(am.pi, -1);  // no RDS
  EXPECT_EQ(am.ecc, -1);
}

struct bad_t {
  const char* text;
  const char* message;
};

// Each message is a part that the error must contain. Some rows sit just past a limit: nine
// characters for a name of eight, and 33 for a version B text of 32.
const bad_t bad_files[] = {
    {"", "no stations"},
    {"not a key file", "x.conf"},
    {"[A]\nlevel=50\n", "[A] freq: missing"},
    {"[A]\nfreq=50\n", "[A] freq: out of range"},
    {"[A]\nfreq=94000\nlevel=loud\n", "[A] level: not a number"},
    {"[A]\nfreq=94000\npi=12G4\n", "[A] pi: not a hexadecimal"},
    {"[A]\nfreq=94000\npi=12345\n", "[A] pi: not a hexadecimal"},
    {"[A]\nfreq=94000\npi=-1\n", "[A] pi: not a hexadecimal"},
    {"[A]\nfreq=94000\nps=NINE CHAR\n", "[A] ps: too long"},
    {"[A]\nfreq=94000\nps=AB\\qC\n", "[A] ps: not a valid text"},
    {"[A]\nfreq=94000\nversion=B\nrt_a=" "123456789012345678901234567890123\n", "[A] rt_a: too long"},
    {"[A]\nfreq=94000\nversion=C\n", "[A] version: must be A or B"},
    {"[A]\nfreq=94000\npty=32\n", "[A] pty: out of range"},
    {"[A]\nfreq=94000\nstereo=maybe\n", "[A] stereo: not true or false"},
    {"[A]\nfreq=94000\naf=87500\n", "[A] af:"},
    {"[A]\nfreq=94000\naf=88100;x\n", "[A] af:"},
};

TEST(Stations, MistakesAreNamedWithGroupAndKey) {
  for (const bad_t& b : bad_files) {
    // The list starts with one station, so both clearing it and adding to it would be noticed.
    std::vector<sim_station_t> list = {sim_station_t{}};
    std::string error;
    EXPECT_FALSE(sim_stations_parse(b.text, strlen(b.text), "x.conf", &list, &error)) << b.text;
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
    EXPECT_EQ(list.size(), 1u);  // untouched
  }
}

TEST(Stations, BuiltInBandCoversEveryBandAndEncodesCleanly) {
  std::vector<sim_station_t> list = sim_stations_builtin();
  // Each flag is set by any one matching station, so the band as a whole must cover every case.
  bool fm = false, oirt = false, mw = false, lw = false, b = false, ecc = false, af = false;
  for (const sim_station_t& s : list) {
    fm |= s.freq >= 87500 && s.freq <= 108000 && s.pi >= 0;
    oirt |= s.freq >= 65750 && s.freq <= 74000;
    mw |= s.freq >= 520 && s.freq <= 1710;
    lw |= s.freq >= 144 && s.freq <= 288;
    b |= s.version_b;
    ecc |= s.ecc >= 0;
    af |= !s.af.empty();
    // Code 0 stands for no usable frequency, so a listed one must never map to it.
    for (int f : s.af) EXPECT_NE(sim_rds_af_code(f), 0) << s.name;
    // Lengths are counted in characters, because an accented letter takes more than one byte in
    // UTF-8.
    EXPECT_LE(g_utf8_strlen(s.ps.c_str(), -1), 8) << s.name;
    // A text has 16 segments, of two characters each in version B and four in version A, which
    // gives 32 and 64.
    for (const std::string& rt : s.rt) EXPECT_LE(g_utf8_strlen(rt.c_str(), -1), s.version_b ? 32 : 64) << s.name;
  }
  EXPECT_TRUE(fm && oirt && mw && lw && b && ecc && af);
}

}  // namespace
