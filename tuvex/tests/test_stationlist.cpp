// The SRCP link on loopback: a peer on srcp_port - 1 reads the reports, and
// requests sent to srcp_port tune the receiver through the real link writer.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "conf.h"
#include "stationlist.h"
#include "support/loopback.h"
#include "support/tuner_sink.h"
#include "support/ui_fixture.h"
#include "tuner-filters.h"
#include "ui.h"

namespace {

using Lines = std::vector<std::string>;

// Runs the SRCP link against real sockets on loopback. SetUp brings the link up between a peer
// that reads reports and a fed tuner, then empties both sides, so a test sees just what it causes.
// Reports are read with next_datagram(), requests go out through request(), and commands_within()
// turns the main loop to collect what the link writes to the tuner. The link's settings and state
// are global, so tests that change them stop the link first and start it again.
class StationList : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (!have_window) return;
    // The pair is needed because the link uses two ports: requests arrive on port and reports
    // leave for port - 1.
    port = loopback::free_udp_pair();
    ASSERT_GT(port, 1);
    conf.logs.srcp_port = port;
    // The peer is bound before the link starts, so even the first report has a socket to land in.
    peer = loopback::bound(SOCK_DGRAM, port - 1);
    ASSERT_GE(peer, 0);
    stationlist_init();
    ASSERT_TRUE(stationlist_is_up());
    ui_test_connect();
    // Gives the tests a known start: 87.5 MHz and filter -1. The commands and reports this causes
    // are thrown away below.
    ui_test_feed({"M0", "T87500", "F-1"});
    ui_test_commands();
    skip_datagrams();
  }
  void TearDown() override {
    if (have_window) stationlist_stop();
    // Goes back to loopback only, since the address tests leave their own setting in the global
    // conf.
    conf_update_string(&conf.links.listen_address, g_strdup(""));
    if (peer >= 0) close(peer);
    UiTest::TearDown();
  }

  // Lets the sender go out with what is queued and throws it away.
  void skip_datagrams() const {
    // An empty string means that 300 ms went by without a datagram, which ends the loop.
    while (!loopback::read_datagram(peer, 300).empty()) {
    }
  }

  std::string next_datagram() const { return loopback::read_datagram(peer, 2000); }

  // The sender's address matters, as reports follow it. An ASSERT in here leaves only this helper,
  // not the test that called it.
  void request(const char* text, const char* from = "127.0.0.1",
               const char* to_host = "127.0.0.1") const {
    // Port 0 lets the system pick the source port. Answers don't come back to it but to port - 1
    // at the same address, so the socket can be closed right after sending.
    int fd = loopback::bound(SOCK_DGRAM, 0, from);
    ASSERT_GE(fd, 0);
    sockaddr_in to = loopback::address(port, to_host);
    ASSERT_EQ(ssize_t(strlen(text)),
              sendto(fd, text, strlen(text), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)));
    close(fd);
  }

  // Runs the main loop until a command is written or timeout_ms passed.
  Lines commands_within(int timeout_ms) {
    Lines lines;
    main_loop_pump_until(
        [&] {
          // Each call hands over the commands written since the one before, so they are gathered
          // across polls.
          for (auto& line : ui_test_commands()) lines.push_back(line);
          return !lines.empty();
        },
        timeout_ms);
    return lines;
  }

  int port = 0;
  // -1 means not open, which keeps TearDown from closing a socket that SetUp never got.
  int peer = -1;
};

TEST_F(StationList, AFrequencyReportIsSentWithTheNewerPairsAfterIt) {
  // The tuner speaks kHz and the report Hz, so T87500 becomes 87500000. Of the three levels only
  // 45.6 is left, rounded to 46.
  ui_test_feed({"T87500", "Ss40.0,0,0", "Ss44.4,0,0", "Ss45.6,0,0"});
  EXPECT_EQ("from=TUVEX;freq=87500000;RcvLevel=46", next_datagram())
      << "several levels between two sends cost one pair, the latest";
  EXPECT_EQ("", loopback::read_datagram(peer, 400)) << "nothing queued, nothing sent";
}

TEST_F(StationList, StationDataIsFormattedPerKey) {
  // PI is padded to four hex digits, PTY isn't padded. PS is eight Latin-1 bytes in hex, filled
  // with 20: "ÄBC" gives C4 42 43 and five spaces. Radiotext isn't filled. A tab comes out as "
  // 9", padded with a space instead of a zero.
  struct {
    std::function<void()> update;
    const char* pair;
  } cases[] = {
      {[] { stationlist_pi(0x3201); }, "pi=3201"},
      {[] { stationlist_pi(0x00A5); }, "pi=00A5"},
      {[] { stationlist_pty(10); }, "pty=A"},
      {[] { stationlist_pty(0); }, "pty=0"},
      {[] { stationlist_pty(31); }, "pty=1F"},
      {[] { stationlist_ecc(0xE3); }, "ecc=E3"},
      {[] { stationlist_ps("        "); }, "ps=2020202020202020"},
      {[] { stationlist_ps("ÄBC"); }, "ps=C442432020202020"},
      {[] { stationlist_ps("A\tB"); }, "ps=41 9422020202020"},
      {[] { stationlist_rt(0, "Hi!"); }, "rt1=486921"},
      {[] { stationlist_rt(1, "Ä"); }, "rt2=C4"},
      {[] { stationlist_bw(95000); }, "bandwidth=95000"},
      {[] { stationlist_rcvlevel(-3); }, "RcvLevel=-3"},
  };
  for (const auto& c : cases) {
    c.update();
    // Waiting for the datagram before the next update keeps two cases from sharing one.
    EXPECT_EQ(std::string("from=TUVEX;") + c.pair, next_datagram());
  }
  stationlist_pi(-1);  // a cleared PI
  EXPECT_EQ("", loopback::read_datagram(peer, 400));
}

TEST_F(StationList, PairsKeepTheirPlaceWhenReplaced) {
  stationlist_pi(0x1111);
  stationlist_rcvlevel(30);
  // The second PI takes over the first one's slot, so it still comes before the level that was
  // queued in between.
  stationlist_pi(0x2222);
  EXPECT_EQ("from=TUVEX;pi=2222;RcvLevel=30", next_datagram());
}

TEST_F(StationList, OldStationDataIsNeverSentAfterAFrequencyChange) {
  stationlist_rcvlevel(30);
  stationlist_pi(0x3201);
  stationlist_ps("OLDNAME ");
  stationlist_rt(0, "old text");
  stationlist_af(12);
  // The new frequency drops the queued PI, PS, radiotext and AF, but not the level, which keeps
  // its first place. The AF ring is emptied too: code 12 is gone, and 05 is followed by 24 empty
  // slots of two digits, the 48 zeros.
  ui_test_feed("T95000");
  stationlist_af(5);
  EXPECT_EQ("from=TUVEX;RcvLevel=30;freq=95000000;af=05" + std::string(48, '0'), next_datagram());
}

TEST_F(StationList, TheAfRingKeepsTheLast25Codes) {
  std::string expected = "1A";  // the 26th code overwrote the first slot
  for (int code = 2; code <= 25; code++) {
    char hex[4];
    snprintf(hex, sizeof(hex), "%02X", code);
    expected += hex;
  }
  // Codes 1 to 25 fill the ring and 26, hex 1A, lands on slot 0. The report lists slots in storage
  // order, not by age, so 1A comes first and 02 to 19 follow.
  for (int code = 1; code <= 26; code++) stationlist_af(static_cast<uint8_t>(code));
  EXPECT_EQ("from=TUVEX;af=" + expected, next_datagram());
}

TEST_F(StationList, UpperCaseRequestsTuneAndAskForTheBandwidth) {
  request("FREQ=95000000;BANDWIDTH=?");
  EXPECT_EQ(Lines{"T95000"}, commands_within(3000)) << "written through the link";
  // SetUp fed F-1, so the width expected here is the one the filter table gives for -1.
  EXPECT_EQ("from=TUVEX;bandwidth=" + std::to_string(tuner_filter_bw(-1)), next_datagram());
}

TEST_F(StationList, ABandwidthRequestSelectsTheNearestFilter) {
  request("bandwidth=100000");  // between 108 and 95 kHz, nearer 95
  EXPECT_EQ(Lines{"F29"}, commands_within(3000)) << "95 kHz is the tuner's filter 29";
  // The list position, 13, is not the tuner's filter number, 29.
  EXPECT_EQ(13, gtk_combo_box_get_active(GTK_COMBO_BOX(ui.c_bw)));
}

TEST_F(StationList, AFrequencyQueryReportsWithoutLosingStationData) {
  stationlist_af(7);
  // Sends the report with code 07 on its way, so the answer to the query stands alone.
  skip_datagrams();
  request("freq=?");
  EXPECT_EQ("from=TUVEX;freq=87500000", next_datagram());
  stationlist_af(8);
  // Had the query been handled like a frequency change, 07 would be missing. With two codes in the
  // ring, 23 empty slots make the 46 zeros.
  EXPECT_EQ("from=TUVEX;af=0708" + std::string(46, '0'), next_datagram());
}

TEST_F(StationList, MalformedRequestsAreIgnored) {
  // In turn: no value, no equals sign, not a number, negative, unknown key, empty key, and digits
  // with a letter behind them.
  request("freq=;bandwidth;freq=abc;freq=-5;volume=3;=95000000;freq=9500x");
  EXPECT_EQ(Lines{}, commands_within(500));
  EXPECT_EQ("", loopback::read_datagram(peer, 400));
}

TEST_F(StationList, ReportsGoToTheLastRequestsSender) {
  // Same port as the peer but another address, so only the address decides which of the two
  // sockets gets a report.
  int other = loopback::bound(SOCK_DGRAM, port - 1, "127.0.0.2");
  if (other < 0) GTEST_SKIP() << "no 127.0.0.2 here";
  request("freq=?", "127.0.0.2");
  EXPECT_NE("", loopback::read_datagram(other, 2000));
  stationlist_rcvlevel(33);
  EXPECT_EQ("from=TUVEX;RcvLevel=33", loopback::read_datagram(other, 2000));
  EXPECT_EQ("", loopback::read_datagram(peer, 300));
  close(other);
}

TEST_F(StationList, StoppingFreesThePortAndDropsUpdates) {
  stationlist_rcvlevel(30);
  stationlist_stop();
  EXPECT_FALSE(stationlist_is_up());
  // Neither the level queued before the stop nor this one may come out, not even after the restart
  // below, where 32 arrives alone.
  stationlist_rcvlevel(31);
  EXPECT_EQ("", loopback::read_datagram(peer, 400));
  request("freq=95000000");
  EXPECT_EQ(Lines{}, commands_within(300));
  int fd = loopback::bound(SOCK_DGRAM, port);
  EXPECT_GE(fd, 0) << "the request port is free again";
  if (fd >= 0) close(fd);

  stationlist_init();
  ASSERT_TRUE(stationlist_is_up());
  stationlist_rcvlevel(32);
  EXPECT_EQ("from=TUVEX;RcvLevel=32", next_datagram());
}

TEST_F(StationList, APortInUseIsReported) {
  stationlist_stop();
  // Takes the request port after the link has let go of it, so the next init fails to bind.
  int holder = loopback::bound(SOCK_DGRAM, port);
  ASSERT_GE(holder, 0);
  stationlist_init();
  close(holder);
  EXPECT_FALSE(stationlist_is_up());
  ASSERT_EQ(1u, ui_test_messages().size());
  EXPECT_EQ(GTK_MESSAGE_ERROR, ui_test_messages()[0].type);
  EXPECT_EQ("SRCP", ui_test_messages()[0].title);
  EXPECT_EQ("Failed to bind to a port: " + std::to_string(port) +
                ".\nIt may be already in use by another application.",
            ui_test_messages()[0].text);
  stationlist_rcvlevel(30);
  EXPECT_EQ("", loopback::read_datagram(peer, 400));
}

// Resident memory in kB, or 0 where /proc can't be read.
long rss_kb() {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  while (fgets(line, sizeof(line), f))
    if (sscanf(line, "VmRSS: %ld", &kb) == 1) break;
  fclose(f);
  return kb;
}

// A peer that sends full datagrams of tuning requests as fast as it can: the
// link does the latest, at most once a frame, and its memory stays put.
TEST_F(StationList, AFloodOfRequestsCostsOneTuningAFrame) {
  int fd = loopback::bound(SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  const sockaddr_in to = loopback::address(port);
  std::atomic<bool> stop{false};
  std::atomic<long> datagrams{0};
  // Made beforehand: the sender itself allocates nothing while it floods.
  std::vector<std::string> texts;
  // The inner loop moves khz on in steps of 100 and wraps from 107900 to 87600, so neighbouring
  // requests differ and each asks for a real change.
  for (int khz = 87600; texts.size() < 40;) {
    std::string text;
    while (text.size() < 1000) {
      khz = khz >= 107900 ? 87600 : khz + 100;
      text += "freq=" + std::to_string(khz * 1000) + ";";
    }
    text.pop_back();
    texts.push_back(text);
  }
  std::thread flood([&] {
    for (size_t i = 0; !stop; i = (i + 1) % texts.size()) {
      const std::string& text = texts[i];
      if (sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof(to)) > 0)
        datagrams++;
    }
  });
  const long before_kb = rss_kb();
  long peak_kb = before_kb;
  size_t tunings = 0;
  const gint64 start = g_get_monotonic_time();
  while (g_get_monotonic_time() - start < 3 * G_USEC_PER_SEC) {
    // The cap of 1000 turns gets back to the counting below even if the flood keeps the main loop
    // busy without a pause.
    for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); i++) {
    }
    tunings += ui_test_commands().size();
    peak_kb = std::max(peak_kb, rss_kb());
    g_usleep(2000);
  }
  stop = true;
  // Joining first makes sure that no flood datagram is sent after the last request.
  flood.join();
  // The last request of all, behind what the flood left in the socket: the
  // latest frequency wins, within a frame or two once the rest is read.
  const std::string last = "freq=99950000";
  sendto(fd, last.data(), last.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  close(fd);
  Lines after;
  main_loop_pump_until(
      [&] {
        for (auto& line : ui_test_commands()) after.push_back(line);
        return !after.empty() && after.back() == "T99950";
      },
      2000);
  tunings += after.size();
  ASSERT_FALSE(after.empty());
  EXPECT_EQ("T99950", after.back());
  EXPECT_GT(datagrams, 1000) << "the flood ran";
  // 3000 / 16 is 187 frames in the three seconds. The 20 on top cover the tail read afterwards.
  EXPECT_LE(tunings, 3000u / 16 + 20) << "at most one tuning a frame";
  EXPECT_LT(peak_kb - before_kb, 32 * 1024) << "memory grew by " << peak_kb - before_kb << " kB";
}

TEST_F(StationList, StoppingDuringAFloodIsQuick) {
  int fd = loopback::bound(SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  const sockaddr_in to = loopback::address(port);
  std::atomic<bool> stop{false};
  std::thread flood([&] {
    const std::string text = "freq=95000000;freq=96000000;bandwidth=?;freq=?";
    while (!stop)
      sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  });
  main_loop_pump_until([] { return false; }, 1000);
  const gint64 start = g_get_monotonic_time();
  // The flood is still running here and while the main loop is drained, so the time taken includes
  // whatever the link had queued there.
  stationlist_stop();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  const gint64 took_ms = (g_get_monotonic_time() - start) / 1000;
  stop = true;
  flood.join();
  close(fd);
  EXPECT_FALSE(stationlist_is_up());
  EXPECT_LT(took_ms, 1000) << "the link and what it left on the main loop end at once";
}

// A peer on a second address of this machine stands for another PC.
TEST_F(StationList, TheListeningAddressDecidesWhoCanTune) {
  int probe = loopback::bound(SOCK_DGRAM, 0, "127.0.0.2");
  if (probe < 0) GTEST_SKIP() << "no 127.0.0.2 here";
  close(probe);
  struct {
    const char* setting;
    const char* to;
    bool tunes;
  } cases[] = {
      {"", "127.0.0.2", false},  // loopback only: 127.0.0.1
      {"", "127.0.0.1", true},
      {"*", "127.0.0.2", true},
      {" 127.0.0.2 ", "127.0.0.2", true},
      {"127.0.0.2", "127.0.0.1", false},
  };
  int khz = 95000;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("listen_address=\"") + c.setting + "\" to " + c.to);
    stationlist_stop();
    conf_update_string(&conf.links.listen_address, g_strdup(c.setting));
    stationlist_init();
    ASSERT_TRUE(stationlist_is_up());
    // A new frequency for each case, starting at 95100, so a command can't be mistaken for one
    // from an earlier case.
    khz += 100;
    std::string text = "freq=" + std::to_string(khz * 1000);
    request(text.c_str(), c.to, c.to);
    Lines expected;
    if (c.tunes) expected.push_back("T" + std::to_string(khz));
    // A case that must not tune has to wait out its whole time, hence the shorter one.
    EXPECT_EQ(expected, commands_within(c.tunes ? 3000 : 500));
  }
  EXPECT_TRUE(ui_test_messages().empty());
}

TEST_F(StationList, AnAddressThatCannotBeBoundIsNamed) {
  struct {
    const char* setting;
    const char* tail;
  } cases[] = {
      {"192.0.2.7", "\nListening address: 192.0.2.7"},  // not on this machine
      {"localhost", "\nListening address: localhost (not an IPv4 address of this machine)"},
      {"::1", "\nListening address: ::1 (not an IPv4 address of this machine)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    stationlist_stop();
    // Messages pile up over the cases, and the count below is for one.
    ui_test_messages().clear();
    conf_update_string(&conf.links.listen_address, g_strdup(c.setting));
    stationlist_init();
    EXPECT_FALSE(stationlist_is_up());
    ASSERT_EQ(1u, ui_test_messages().size());
    EXPECT_EQ("SRCP", ui_test_messages()[0].title);
    EXPECT_EQ("Failed to bind to a port: " + std::to_string(port) +
                  ".\nIt may be already in use by another application." + c.tail,
              ui_test_messages()[0].text);
  }
}

}  // namespace
