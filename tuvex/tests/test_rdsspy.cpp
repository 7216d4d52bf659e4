// The RDS Spy server on loopback: frames as a client reads them, one client
// at a time, switching off, and the started program taking the link down.

#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <sys/stat.h>

#include <string>

#include "conf.h"
#include "rdsspy.h"
#include "support/loopback.h"
#include "support/tuner_sink.h"
#include "support/ui_fixture.h"
#include "ui.h"

namespace {

const std::string RESET = "G:\r\nRESET\r\n\r\n";

// Read separately from rdsspy_is_up() so that the tests can check that button and link agree.
bool pressed() { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_rdsspy)); }

class RdsSpy : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (!have_window) return;
    // The link settings are global, so each test starts from its own free port, with no program to
    // run.
    port = loopback::free_tcp_port();
    conf.logs.rdsspy_port = port;
    conf.logs.rdsspy_run = FALSE;
    conf_update_string(&conf.logs.rdsspy_exec, g_strdup(""));
    dir = g_dir_make_tmp("tuvex-rdsspy-XXXXXX", nullptr);
  }
  void TearDown() override {
    // Entries may be -1, from a failed connect or because a test closed that socket itself.
    for (int fd : clients)
      if (fd >= 0) close(fd);
    if (have_window) {
      if (rdsspy_is_up()) rdsspy_stop();
      conf.logs.rdsspy_run = FALSE;
      conf_update_string(&conf.links.listen_address, g_strdup(""));
      // The predicate never holds, so this just runs the main loop for 20 ms to let pending events
      // finish.
      main_loop_pump_until([] { return false; }, 20);
      if (dir) {
        g_autofree char* command = g_strdup_printf("rm -rf '%s'", dir);
        EXPECT_EQ(0, system(command));
      }
    }
    g_free(dir);
    UiTest::TearDown();
  }

  // A client the server serves: resets are sent until one arrives.
  int served_client(const char* host = "127.0.0.1") {
    int fd = loopback::connect_tcp(port, host);
    // Stored before the check, so that TearDown closes the socket whichever way the test ends.
    clients.push_back(fd);
    if (fd < 0) return -1;
    // The kernel completes a connect as soon as the client is in the backlog, before the server
    // has accepted it, and a reset sent then reaches nobody. Repeating it every 10 ms, for about 5
    // s at most, finds the moment when the client is served.
    for (int i = 0; i < 500; i++) {
      rdsspy_reset();
      if (loopback::wait_readable(fd, 10)) break;
    }
    // More than one reset may have arrived by now. Emptying the stream makes the next read start
    // at the next frame.
    drain(fd);
    return fd;
  }

  // Reads what is there; true when the peer has closed.
  static bool drain(int fd) {
    char buffer[4096];
    for (;;) {
      pollfd p = {fd, POLLIN, 0};
      // 50 ms of silence counts as an open connection with nothing left to read. The main loop
      // does not run here, so a close is seen only if the server has already made it.
      if (poll(&p, 1, 50) <= 0) return false;
      ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
      // Zero is an orderly close and a negative value an error such as a connection reset; both
      // mean that the peer is gone.
      if (n <= 0) return true;
    }
  }

  std::string script(const char* name, const char* body) {
    g_autofree char* path = g_build_filename(dir, name, nullptr);
    g_autofree char* text = g_strdup_printf("#!/bin/sh\n%s\n", body);
    EXPECT_TRUE(g_file_set_contents(path, text, -1, nullptr));
    // The file is created without execute permission, which starting it as a program needs.
    chmod(path, 0755);
    return path;
  }

  int port = 0;
  char* dir = nullptr;
  std::vector<int> clients;
};

TEST_F(RdsSpy, GroupFramesMarkBlocksWithErrors) {
  rdsspy_toggle();
  ASSERT_TRUE(rdsspy_is_up());
  EXPECT_TRUE(pressed());
  int fd = served_client();
  ASSERT_GE(fd, 0);

  // The errors byte holds two bits per block, the first block in the highest pair. 0x10 is 00 01
  // 00 00, so the second block is replaced by dashes; 0x0F marks the third and fourth. Any
  // non-zero pair is enough, as 0x40 and 0x80 show for the first block.
  const uint16_t blocks[4] = {0x3201, 0x0408, 0xE20D, 0x2045};
  struct {
    uint8_t errors;
    const char* frame;
  } cases[] = {
      {0x00, "G:\r\n32010408E20D2045\r\n\r\n"}, {0x40, "G:\r\n----0408E20D2045\r\n\r\n"},
      {0x80, "G:\r\n----0408E20D2045\r\n\r\n"}, {0x10, "G:\r\n3201----E20D2045\r\n\r\n"},
      {0x0F, "G:\r\n32010408--------\r\n\r\n"}, {0xFF, "G:\r\n----------------\r\n\r\n"},
  };
  for (const auto& c : cases) {
    rdsspy_send(blocks, c.errors);
    EXPECT_EQ(c.frame, loopback::read_stream(fd, strlen(c.frame), 2000))
        << "errors " << int{c.errors};
  }
  rdsspy_reset();
  EXPECT_EQ(RESET, loopback::read_stream(fd, RESET.size(), 2000));
}

TEST_F(RdsSpy, TuningResetsAndGroupsPassThroughFromTheTunerLines) {
  rdsspy_toggle();
  int fd = served_client();
  ASSERT_GE(fd, 0);
  ui_test_feed("T87500");
  EXPECT_EQ(RESET, loopback::read_stream(fd, RESET.size(), 2000));
  // This line must produce no frame of its own, since the next bytes read have to be the group's.
  ui_test_feed("P3201");
  // 0x0C is 00 00 11 00, so only the third block turns into dashes.
  ui_test_group(0x3201, 0x0408, 0xE20D, 0x2045, 0x0C);
  const std::string frame = "G:\r\n32010408----2045\r\n\r\n";
  EXPECT_EQ(frame, loopback::read_stream(fd, frame.size(), 2000));
}

TEST_F(RdsSpy, NothingIsSentWithoutAClient) {
  const uint16_t blocks[4] = {1, 2, 3, 4};
  // Sending with the link down has to be harmless, as the callers here do not check it first.
  rdsspy_send(blocks, 0);  // link down
  rdsspy_reset();
  rdsspy_toggle();
  rdsspy_send(blocks, 0);  // up, nobody connected
  int fd = served_client();
  ASSERT_GE(fd, 0);
  rdsspy_send(blocks, 0);
  const std::string frame = "G:\r\n0001000200030004\r\n\r\n";
  // Asks for 100 bytes although the frame has 24, so anything sent besides it would show up within
  // the 300 ms. Small values are padded to four hex digits.
  EXPECT_EQ(frame, loopback::read_stream(fd, 100, 300)) << "only what was sent after connecting";
}

TEST_F(RdsSpy, ASecondClientIsServedOnlyAfterTheFirstLeaves) {
  rdsspy_toggle();
  int first = served_client();
  ASSERT_GE(first, 0);
  int second = loopback::connect_tcp(port);  // waits in the backlog
  clients.push_back(second);
  ASSERT_GE(second, 0);
  rdsspy_reset();
  EXPECT_EQ(RESET, loopback::read_stream(first, RESET.size(), 2000));
  EXPECT_FALSE(loopback::wait_readable(second, 200));

  close(first);
  // The descriptor is closed already, and its number may be reused; -1 keeps TearDown from closing
  // it again.
  clients[0] = -1;
  bool served = false;
  // The server has to notice that the first client left before it takes the second from the
  // backlog, so resets are repeated until one arrives.
  for (int i = 0; i < 500 && !served; i++) {
    rdsspy_reset();
    served = loopback::wait_readable(second, 10);
  }
  EXPECT_TRUE(served);
  EXPECT_EQ(RESET, loopback::read_stream(second, RESET.size(), 2000));
}

TEST_F(RdsSpy, WhatTheClientSendsIsDiscarded) {
  rdsspy_toggle();
  int fd = served_client();
  ASSERT_GE(fd, 0);
  // Data left unread would pile up on the server's side; the reset afterwards shows that the link
  // still works in the other direction.
  std::string noise(10000, 'x');
  ASSERT_EQ(ssize_t(noise.size()), send(fd, noise.data(), noise.size(), 0));
  rdsspy_reset();
  EXPECT_EQ(RESET, loopback::read_stream(fd, RESET.size(), 2000));
}

TEST_F(RdsSpy, SwitchingOffClosesBothSocketsAndReleasesTheButton) {
  rdsspy_toggle();
  int fd = served_client();
  ASSERT_GE(fd, 0);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_rdsspy), FALSE);  // the user's click
  EXPECT_FALSE(rdsspy_is_up());
  EXPECT_TRUE(drain(fd)) << "the client's connection is closed";
  EXPECT_EQ(-1, loopback::connect_tcp(port)) << "nobody listens any more";
  // Gives late events a chance to press the button again before it is checked.
  main_loop_pump_until([] { return false; }, 50);
  EXPECT_FALSE(pressed());

  // The same port must be bound again at once, although the connection just closed may still
  // linger on it in the TCP stack.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_rdsspy), TRUE);  // and on again
  EXPECT_TRUE(rdsspy_is_up());
  EXPECT_GE(served_client(), 0);
}

TEST_F(RdsSpy, AClientThatStopsReadingIsDroppedWithoutBlocking) {
  rdsspy_toggle();
  // Made by hand because the receive buffer has to be shrunk before connecting to limit the window
  // that TCP offers.
  int stalled = socket(AF_INET, SOCK_STREAM, 0);
  clients.push_back(stalled);
  int small = 4096;
  setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
  sockaddr_in addr = loopback::address(port);
  ASSERT_EQ(0, connect(stalled, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
  // Like served_client(), but nothing is read, so the resets already fill the small buffer.
  ASSERT_TRUE(main_loop_pump_until(
      [&] {
        rdsspy_reset();
        pollfd p = {stalled, POLLIN, 0};
        return poll(&p, 1, 5) > 0;
      },
      5000));
  const uint16_t blocks[4] = {1, 2, 3, 4};
  // Far more than the socket buffers hold; each send returns at once.
  for (int i = 0; i < 1000000; i++) rdsspy_send(blocks, 0);
  EXPECT_TRUE(drain(stalled)) << "the stalled client was let go";
  EXPECT_TRUE(rdsspy_is_up());
  EXPECT_GE(served_client(), 0) << "the next client is served";
}

TEST_F(RdsSpy, ListensOnLoopbackOnly) {
  ifaddrs* list = nullptr;
  ASSERT_EQ(0, getifaddrs(&list));
  std::string other;
  for (ifaddrs* a = list; a && other.empty(); a = a->ifa_next) {
    // getifaddrs may list interfaces without an address, so the pointer is tested before the
    // family is read.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    auto* in = reinterpret_cast<sockaddr_in*>(a->ifa_addr);
    // In host byte order the top octet is the network: every address starting with 127 is loopback
    // and proves nothing here.
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN];
    // The buffer lives for one pass only; the assignment copies it into the string, which also
    // ends the loop.
    other = inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
  }
  freeifaddrs(list);
  if (other.empty()) GTEST_SKIP() << "no address besides loopback";
  rdsspy_toggle();
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = loopback::address(port, other.c_str());
  EXPECT_NE(0, connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr))) << other;
  close(fd);
}

// A client on a second address of this machine stands for another PC.
TEST_F(RdsSpy, TheListeningAddressDecidesWhoIsServed) {
  // Linux answers on the whole 127 network, while other systems may have just the first address
  // configured. Binding tells which it is.
  int probe = loopback::bound(SOCK_STREAM, 0, "127.0.0.2");
  if (probe < 0) GTEST_SKIP() << "no 127.0.0.2 here";
  close(probe);
  // An empty setting means the usual loopback address alone, an asterisk every address, and a
  // given address only itself, which shuts out even the usual loopback.
  struct {
    const char* setting;
    const char* from;
    bool served;
  } cases[] = {
      {"", "127.0.0.2", false},         {"", "127.0.0.1", true},           {"*", "127.0.0.2", true},
      {"127.0.0.2", "127.0.0.2", true}, {"127.0.0.2", "127.0.0.1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("listen_address=\"") + c.setting + "\" from " + c.from);
    // Set while the link is down, since each pass stops it at the end; the next toggle therefore
    // opens it with the new address.
    conf_update_string(&conf.links.listen_address, g_strdup(c.setting));
    rdsspy_toggle();
    ASSERT_TRUE(rdsspy_is_up());
    if (c.served) {
      int fd = served_client(c.from);
      ASSERT_GE(fd, 0);
      rdsspy_reset();
      EXPECT_TRUE(loopback::wait_readable(fd, 2000)) << "frames reach the client";
    } else {
      int fd = loopback::connect_tcp(port, c.from);
      EXPECT_LT(fd, 0) << "nobody listens there";
      if (fd >= 0) close(fd);
    }
    rdsspy_stop();
    for (int fd : clients)
      if (fd >= 0) close(fd);
    // Without this, later passes and TearDown would close the same descriptor numbers again.
    clients.clear();
  }
  EXPECT_TRUE(ui_test_messages().empty());
}

TEST_F(RdsSpy, AnAddressThatCannotBeBoundIsNamed) {
  // This address is from a range reserved for documentation, so no interface should have it and
  // the bind fails. Because an address is configured, the message gains a line naming it.
  conf_update_string(&conf.links.listen_address, g_strdup("192.0.2.7"));
  rdsspy_toggle();
  EXPECT_FALSE(rdsspy_is_up());
  EXPECT_FALSE(pressed());
  ASSERT_EQ(1u, ui_test_messages().size());
  EXPECT_EQ("RDS Spy link", ui_test_messages()[0].title);
  EXPECT_EQ("Failed to bind to a port: " + std::to_string(port) +
                ".\nIt may be already in use by another application.\n"
                "Listening address: 192.0.2.7",
            ui_test_messages()[0].text);
}

TEST_F(RdsSpy, APortInUseIsReported) {
  int holder = loopback::bound(SOCK_STREAM, port);
  ASSERT_GE(holder, 0);
  listen(holder, 1);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_rdsspy), TRUE);
  // Closed ahead of the checks, because a failing ASSERT leaves the test at once and would keep
  // the port taken.
  close(holder);
  EXPECT_FALSE(rdsspy_is_up());
  EXPECT_FALSE(pressed());
  ASSERT_EQ(1u, ui_test_messages().size());
  EXPECT_EQ(GTK_MESSAGE_ERROR, ui_test_messages()[0].type);
  EXPECT_EQ("RDS Spy link", ui_test_messages()[0].title);
  EXPECT_EQ("Failed to bind to a port: " + std::to_string(port) +
                ".\nIt may be already in use by another application.",
            ui_test_messages()[0].text);
}

TEST_F(RdsSpy, TheStartedProgramsExitTakesTheLinkDown) {
  std::string marker = std::string(dir) + "/ran";
  conf.logs.rdsspy_run = TRUE;
  conf_update_string(
      &conf.logs.rdsspy_exec,
      g_strdup(script("rdsspy", ("touch '" + marker + "'; sleep 0.3").c_str()).c_str()));
  rdsspy_toggle();
  ASSERT_TRUE(rdsspy_is_up());
  int fd = served_client();
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(main_loop_pump_until([] { return !rdsspy_is_up(); }, 15000));
  // The marker proves that the program really ran, so the link fell because of its exit and not
  // because of a failed start.
  EXPECT_TRUE(g_file_test(marker.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(pressed());
  EXPECT_TRUE(drain(fd));
  EXPECT_TRUE(ui_test_messages().empty());
}

TEST_F(RdsSpy, SwitchingOffEndsTheStartedProgramAndThenTheLink) {
  conf.logs.rdsspy_run = TRUE;
  // With exec, sleep takes over the shell's process, so the process that was started is the one to
  // be ended and no child is left behind.
  conf_update_string(&conf.logs.rdsspy_exec, g_strdup(script("rdsspy", "exec sleep 60").c_str()));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_rdsspy), TRUE);
  ASSERT_TRUE(rdsspy_is_up());
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_rdsspy), FALSE);
  // The link stays up until the program has exited, which the main loop has to learn first; hence
  // the wait instead of an immediate check.
  EXPECT_TRUE(main_loop_pump_until([] { return !rdsspy_is_up(); }, 15000));
  EXPECT_FALSE(pressed());
}

// A program that ignores SIGTERM (and a child of it) is ended for good after
// a short grace, when the link is switched off and when tuvex ends.
TEST_F(RdsSpy, AProgramThatIgnoresTermIsEndedForGood) {
  for (bool at_exit : {false, true}) {
    SCOPED_TRACE(at_exit ? "at program end" : "switched off");
    std::string pids = std::string(dir) + "/pids";
    // The file of the first pass would otherwise satisfy the wait below with process ids that are
    // already gone.
    unlink(pids.c_str());
    conf.logs.rdsspy_run = TRUE;
    conf_update_string(&conf.logs.rdsspy_exec,
                       g_strdup(script("stubborn", ("trap '' TERM; sleep 60 & echo $$ $! > '" +
                                                    pids + "'; while :; do sleep 0.1; done")
                                                       .c_str())
                                    .c_str()));
    rdsspy_toggle();
    ASSERT_TRUE(rdsspy_is_up());
    int shell = 0, child = 0;
    ASSERT_TRUE(main_loop_pump_until(
        [&] {
          FILE* f = fopen(pids.c_str(), "r");
          if (!f) return false;
          // The shell creates the file before echo writes to it, so only two parsed numbers count
          // as ready.
          bool ok = fscanf(f, "%d %d", &shell, &child) == 2;
          fclose(f);
          return ok;
        },
        5000));
    const gint64 start = g_get_monotonic_time();
    if (at_exit) {
      // No main loop runs between this call and the check that the link is down, so the shutdown
      // has to finish its work before returning, and within a second.
      rdsspy_shutdown();
      EXPECT_LT(g_get_monotonic_time() - start, G_USEC_PER_SEC) << "the exit waits little";
    } else {
      // Here the toggle only begins the ending, and the main loop completes it.
      rdsspy_toggle();
      EXPECT_TRUE(main_loop_pump_until([] { return !rdsspy_is_up(); }, 6000));
      EXPECT_FALSE(pressed());
    }
    EXPECT_FALSE(rdsspy_is_up());
    // Reaped by tuvex: the program is gone, not a zombie; its child went along.
    EXPECT_TRUE(
        main_loop_pump_until([&] { return kill(shell, 0) != 0 && kill(child, 0) != 0; }, 2000));
  }
}

TEST_F(RdsSpy, AProgramThatCannotStartIsReportedAndTheLinkStaysUp) {
  conf.logs.rdsspy_run = TRUE;
  std::string missing = std::string(dir) + "/no-such-program";
  conf_update_string(&conf.logs.rdsspy_exec, g_strdup(missing.c_str()));
  rdsspy_toggle();
  // A failed start costs only the program: clients can still connect, and the user gets one
  // message naming the path.
  EXPECT_TRUE(rdsspy_is_up());
  ASSERT_EQ(1u, ui_test_messages().size());
  EXPECT_EQ("RDS Spy link", ui_test_messages()[0].title);
  EXPECT_NE(std::string::npos, ui_test_messages()[0].text.find("no-such-program"))
      << ui_test_messages()[0].text;
  rdsspy_toggle();
  EXPECT_FALSE(rdsspy_is_up()) << "with no program running, off is at once";
}

}  // namespace
