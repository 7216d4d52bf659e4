// The connection dialog and the connect flow against loopback tuner servers
// and pseudo-terminals, through the real widgets of the dialog and the main
// window's connect toggle.

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "conf.h"
#include "support/connect_fixture.h"
#include "tuner.h"
#include "ui.h"

using namespace connect_test;

namespace {

// Puts a loopback FakeServer behind the shared fixture. A test sets the server's mode and replies
// first, then calls connect_to_server(), then pumps the main loop until the status line, the
// toggle or the lines the server received show the outcome.
class Connect : public ConnectFixture {
 protected:
  // The server is stopped last, so it is still up behind peer_idle() while the base fixture tears
  // down.
  void TearDown() override {
    ConnectFixture::TearDown();
    server.stop();
  }
  bool peer_idle() override { return server.idle(); }

  // The dialog for the test server, OK pressed.
  void connect_to_server(const std::string& password) {
    // Started before the dialog is filled in, because port_text() below has to give the port the
    // server listens on.
    server.start();
    open_dialog();
    set_network("127.0.0.1", server.port_text(), password);
    // Taken as late as possible, after the server and the dialog have opened what they need, so
    // that a descriptor found later beyond this baseline belongs to the connect itself.
    fds = open_fds();
    press_ok();
  }

  // The server's lines once it has count of them.
  Lines server_lines(size_t count) {
    // Pumps instead of sleeping, since the program sends from the same process and needs its main
    // loop. The result is ignored on purpose: after a timeout the shorter list is returned and the
    // caller's comparison fails showing what did arrive. The list can also hold more than count
    // lines.
    pump_until([&] { return server.lines().size() >= count; });
    return server.lines();
  }

  FakeServer server;
};

// Follows one good connect from OK to the toggle's disconnect: the status texts in order, the
// exact lines pushed, what is stored, and the window's state before and after.
TEST_F(Connect, RightPasswordShowsEveryStepPushesTheSettingsAndConnects) {
  // The local settings the push must send, one control each.
  gtk_scale_button_set_value(GTK_SCALE_BUTTON(ui.b_volume), 42);
  gtk_scale_button_set_value(GTK_SCALE_BUTTON(ui.b_squelch), 7);
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_agc), 2);
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_deemph), 1);
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_bw), 10);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.x_rf), TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.x_if), FALSE);
  tuner.rfgain = 1;  // as the tuner last reported, so the display keeps the box
  conf.interface.initial_freq = 95000;

  // Slow steps, so that each shows: the connect waits in the kernel until
  // "Connecting..." is there, the greeting comes late.
  server.hold_connects();
  server.greeting_held = true;
  // Each hold is lifted by the very status it is there to make visible, so the steps advance on
  // events and not on timing. Both callbacks must be in place before connect_to_server() presses
  // OK, or a step could pass unheard and its hold would stay.
  log.on("Connecting...", [this] { server.release_connects(); });
  log.on("Authenticating...", [this] { server.release_greeting(); });
  connect_to_server("secret");
  ASSERT_TRUE(pump_until([this] { return connected(); }));
  // Name resolution of an address is too quick to be seen.
  Lines steps = log.texts;
  // Dropped only if it was caught, so the comparison below holds whether or not the first step was
  // seen.
  if (!steps.empty() && steps[0] == "Resolving hostname...") steps.erase(steps.begin());
  EXPECT_EQ((Lines{"Connecting...", "Authenticating...", "Waiting for tuner..."}), steps);
  // The start command x comes first, then nine settings in a fixed order. Volume 42 goes out as
  // Y42, squelch 7 as Q7, the initial frequency 95000 as T95000, AGC entry 2 as A2 and de-emphasis
  // entry 1 as D1.
  EXPECT_EQ((Lines{"x", "Y42", "Q7", "M0", "Z0", "T95000", "A2", "F5", "D1", "G10"}),
            server_lines(10));
  EXPECT_TRUE(gtk_widget_get_sensitive(ui.b_connection));
  EXPECT_STREQ("Disconnect", gtk_widget_get_tooltip_text(ui.b_connection));
  EXPECT_STREQ("TUVEX / 127.0.0.1", gtk_window_get_title(GTK_WINDOW(ui.window)));
  // The host just used stands at the head of the stored list, and the port and the kind of link
  // are stored with it.
  EXPECT_STREQ("127.0.0.1", conf.connection.host[0]);
  EXPECT_EQ(server.port(), conf.connection.port);
  EXPECT_TRUE(conf.connection.network);
  EXPECT_TRUE(ui_test_messages().empty());

  disconnect_with_toggle();
  // The eleventh line: ten came from the push, so waiting for one more is waiting for the
  // disconnect command.
  EXPECT_EQ("X", server_lines(11).back());
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_connection)));
  EXPECT_TRUE(gtk_widget_get_sensitive(ui.b_connection));
  EXPECT_STREQ("TUVEX", gtk_window_get_title(GTK_WINDOW(ui.window)));
  expect_nothing_left_open();
}

// A tuner reports its whole state before it is ready. While the dialog waits
// for it, the controls keep the local settings, so the push sends those and
// not the tuner's own values back.
TEST_F(Connect, PushSendsTheLocalSettingsOverTheStateReportedBeforeReady) {
  gtk_scale_button_set_value(GTK_SCALE_BUTTON(ui.b_volume), 42);
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_agc), 2);
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_deemph), 1);
  // Chosen long ago: the display's hold of a local change is over.
  tuner.set_time_volume = tuner.set_time_agc = tuner.set_time_deemphasis = 0;

  // Each reported value differs from the local one (volume 100 against 42, AGC 0 against 2,
  // de-emphasis 0 against 1), so a control overwritten by the report would show in the push. The
  // o1 line still lets the push happen; a higher first number would suppress it, as ConnectOnline
  // checks.
  server.before_ready = {"o1", "Y100", "A0", "D0"};
  server.ready_delay_ms = 400;  // several ticks of the display's synchronisation
  connect_to_server("secret");
  ASSERT_TRUE(pump_until([this] { return connected(); }));
  Lines lines = server_lines(10);
  // Positions in the ten-line push, counted from the x at index 0: volume is 1, AGC 6 and
  // de-emphasis 8.
  EXPECT_EQ("Y42", lines[1]);
  EXPECT_EQ("A2", lines[6]);
  EXPECT_EQ("D1", lines[8]);
}

// A refused login must leave its own message standing although the link then closes too, and the
// same dialog must be able to try again without being reopened.
TEST_F(Connect, WrongPasswordLeavesAUsableDialogAndNoSecondMessage) {
  connect_to_server("wrong");
  ASSERT_TRUE(pump_until([] { return status() == "Incorrect password."; }));
  EXPECT_TRUE(unlocked());
  // The server's refusal closes the link; the poll notices and says nothing.
  ASSERT_TRUE(pump_until([] { return tuner.thread == nullptr; }));
  // Time for a late "closed" message to arrive and replace the refusal, which the next lines rule
  // out.
  pump_for(300);
  EXPECT_EQ("Incorrect password.", status());
  EXPECT_FALSE(seen(kClosed));
  EXPECT_TRUE(unlocked());
  // Not even the start command x may go out before the login has succeeded.
  EXPECT_TRUE(server.lines().empty());

  // The same dialog, the right password.
  gtk_entry_set_text(GTK_ENTRY(dialog()->e_password), "secret");
  press_ok();
  ASSERT_TRUE(pump_until([this] { return connected(); }));
  ASSERT_EQ(2u, server.digests().size());
  // The login reply is the SHA-1 of these 16 characters followed by the password. Index 1 is the
  // second attempt; index 0 holds the reply made with the wrong password.
  EXPECT_EQ(sha1_hex("0123456789abcdef"
                     "secret"),
            server.digests()[1]);
}

// A port nobody listens on: bound once, released.
std::string refused_port() {
  // The address is left with port 0, so bind() lets the kernel choose a free port and
  // getsockname() reads back which one. The socket never listens and is closed before the port is
  // handed out, so a connect to it is refused.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return std::to_string(ntohs(address.sin_port));
}

// One way for a connect to fail. A row with a host goes to a port nobody listens on and never uses
// the fake server; a row without one reaches the server, whose mode makes the failure.
struct Failure {
  const char* name;
  const char* host;  // null: the test server
  FakeServer::Mode mode;
  const char* message;
  const char* reason;  // the line below the message, "{port}" for the port; null: none
};

// GoogleTest finds this overload by the argument's type and prints the name for a failing case;
// without it the report would show the raw bytes of the struct.
void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class ConnectFailure : public Connect, public ::testing::WithParamInterface<Failure> {};

TEST_P(ConnectFailure, ShowsItsMessageAndUnlocks) {
  const Failure& f = GetParam();
  server.mode = f.mode;
  server.start();
  open_dialog();
  std::string port = f.host ? refused_port() : server.port_text();
  set_network(f.host ? f.host : "127.0.0.1", port, "secret");
  std::string shown = f.message;
  if (f.reason) {
    std::string reason = f.reason;
    size_t at = reason.find("{port}");
    if (at != std::string::npos) reason.replace(at, 6, port);
    shown += "\n" + reason;
  }
  fds = open_fds();
  press_ok();
  ASSERT_TRUE(pump_until([&] { return status() == shown; })) << "status: " << status();
  EXPECT_TRUE(unlocked());
  // The link's end may be noticed after the message is up, so the status is checked again once
  // that has had time to happen.
  pump_for(300);
  EXPECT_EQ(shown, status()) << "a later message replaced it";
  EXPECT_FALSE(tuner.thread);
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_connection)));
  EXPECT_TRUE(gtk_widget_get_sensitive(ui.b_connection));
  EXPECT_TRUE(ui_test_messages().empty());
  expect_nothing_left_open();
}

// The rows fail one step later each time: at the name, at the connect, at the login and while
// waiting for the tuner. The .invalid domain is reserved and never resolves, so the first row does
// not depend on the network the test runs in.
INSTANTIATE_TEST_SUITE_P(
    Steps, ConnectFailure,
    ::testing::Values(
        Failure{"UnresolvableHost", "tuner.invalid", FakeServer::kNormal,
                "Unable to resolve the hostname.", nullptr},
        Failure{"RefusedPort", "127.0.0.1", FakeServer::kNormal, "Unable to connect to a server.",
                "127.0.0.1:{port}: Connection refused"},
        Failure{"SilentServer", nullptr, FakeServer::kSilent, "Authentication error.", nullptr},
        Failure{"ClosedBeforeReady", nullptr, FakeServer::kCloseAtLogin, kClosed, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A moment at which the user closes the dialog, and the way it is closed. The two holds keep the
// server from going past that moment before the close has happened.
struct Stage {
  const char* name;
  const char* status;  // the dialog is closed when this appears; null: right after OK
  FakeServer::Mode mode;
  bool hold_greeting;
  bool hold_connects;
  bool after_login;  // close only once the login reply has gone out
  bool ready;        // the server announces the tuner
  enum { kCancel, kEscape, kWindow } how;
};

void PrintTo(const Stage& s, std::ostream* os) { *os << s.name; }

class ConnectClose : public Connect, public ::testing::WithParamInterface<Stage> {
 protected:
  // The three ways out must behave alike. The last one asks for a close as a window manager would,
  // and GTK may deliver it later from the main loop, so the caller has to pump until the dialog is
  // gone.
  static void close_dialog(const Stage& s) {
    GtkWidget* d = dialog()->dialog;
    if (s.how == Stage::kCancel)
      gtk_button_clicked(GTK_BUTTON(dialog()->b_cancel));
    else if (s.how == Stage::kEscape)
      send_key(d, GDK_KEY_Escape);
    else
      gtk_window_close(GTK_WINDOW(d));
  }
};

// Whatever stage the worker has reached, closing the dialog must drop the link, free what it
// opened and keep any late result from touching the main window.
TEST_P(ConnectClose, LeavesNoLinkAndShowsNothingLater) {
  const Stage& s = GetParam();
  server.mode = s.mode;
  server.send_ready = s.ready;
  server.greeting_held = s.hold_greeting;
  if (s.hold_connects) server.hold_connects();
  if (s.status) {
    // Registered before OK is pressed, so the close happens as the status appears and not some
    // time after it.
    log.on(s.status, [this, &s] {
      if (s.after_login) {
        // The worker posts its result just after the reply; that result then
        // waits behind this callback.
        server.release_greeting();
        // Waits up to 500 times 10 ms, 5 s in all, for the login reply to reach the server. It
        // sleeps and does not pump, because running the main loop here would deliver the worker's
        // result before the dialog is closed, and that order is the case under test. The 100 ms
        // after it let the worker post the result.
        for (int i = 0; i < 500 && server.digests().empty(); i++) g_usleep(10000);
        g_usleep(100000);
      }
      close_dialog(s);
      // Released only after the close, so a worker held in the connect or at the greeting goes on
      // with a request already given up. Without the release it would stay stuck there and its
      // descriptors would still be open at the check below.
      server.release_connects();
      server.release_greeting();
    });
  }
  connect_to_server("secret");
  // No status to wait for: the close follows OK directly, before this test pumps the main loop
  // again.
  if (!s.status) close_dialog(s);
  ASSERT_TRUE(pump_until([] { return dialog() == nullptr; }))
      << "never closed; the status showed: " << testing::PrintToString(log.texts);
  expect_nothing_left_open();
  // Gives an abandoned worker time to report; a result that still had an effect would show up in
  // the checks that follow.
  pump_for(400);
  EXPECT_EQ(0, other_windows(ui.window));
  EXPECT_TRUE(ui_test_messages().empty());
  EXPECT_FALSE(tuner.thread);
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_connection)));
  EXPECT_TRUE(gtk_widget_get_sensitive(ui.b_connection));
  EXPECT_STREQ("TUVEX", gtk_window_get_title(GTK_WINDOW(ui.window)));
  Lines lines = server.lines();
  // A close while waiting for the tuner comes after the start command, so a lone x is allowed.
  // Anything beyond it would be a setting.
  EXPECT_TRUE(lines.empty() || lines == Lines{"x"}) << "settings were pushed to an abandoned link";
}

// The four flags are, in order, hold_greeting, hold_connects, after_login and ready.
// AfterTheLogin, for example, holds the greeting until "Authenticating..." shows, lets it go,
// waits for the login reply and only then closes the window. WaitingForTuner never announces the
// tuner, so that status stays up.
INSTANTIATE_TEST_SUITE_P(
    Stages, ConnectClose,
    ::testing::Values(Stage{"RightAfterOk", nullptr, FakeServer::kNormal, false, false, false, true,
                            Stage::kCancel},
                      Stage{"Connecting", "Connecting...", FakeServer::kNormal, false, true, false,
                            true, Stage::kEscape},
                      Stage{"WaitingForGreeting", "Authenticating...", FakeServer::kSilent, false,
                            false, false, true, Stage::kWindow},
                      Stage{"BeforeTheGreeting", "Authenticating...", FakeServer::kNormal, true,
                            false, false, true, Stage::kCancel},
                      Stage{"AfterTheLogin", "Authenticating...", FakeServer::kNormal, true, false,
                            true, true, Stage::kWindow},
                      Stage{"WaitingForTuner", "Waiting for tuner...", FakeServer::kNormal, false,
                            false, false, false, Stage::kEscape}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the progress callback directly on a request that was never started, so each state can be
// set by hand. States 1 to 3 have a text of their own; 0 and -2 leave the last one standing.
TEST_F(Connect, ProgressShowsTheCurrentStep) {
  open_dialog();
  set_network("127.0.0.1", "7373", "");
  struct {
    int state;
    const char* shown;
  } steps[] = {{1, "Resolving hostname..."},
               {2, "Connecting..."},
               {3, "Authenticating..."},
               {0, "Authenticating..."},
               {-2, "Authenticating..."}};
  conn_t* conn = conn_new("127.0.0.1", "7373", "");
  for (const auto& step : steps) {
    conn->state = step.state;
    // The false result makes GLib run the callback once per posting and then drop it.
    EXPECT_FALSE(connection_socket_callback_info(conn));
    EXPECT_EQ(step.shown, status()) << step.state;
  }
  EXPECT_EQ("<b>Authenticating...</b>", markup_of(dialog()->l_status));
  // State 1 would bring back "Resolving hostname...", so an unchanged label shows that the cancel
  // flag was obeyed.
  conn->state = 1;
  conn->canceled = 1;
  connection_socket_callback_info(conn);
  EXPECT_EQ("Authenticating...", status()) << "an abandoned request shows nothing";
  // The progress callback leaves the request alone, even a canceled one, so it is freed here.
  conn_free(conn);
}

// What the server reports before the tuner is ready, and whether the local settings are then
// pushed.
struct Online {
  Lines before_ready;
  bool pushed;
};

void PrintTo(const Online& o, std::ostream* os) {
  for (const std::string& line : o.before_ready) *os << line << " ";
  *os << (o.pushed ? "pushed" : "not pushed");
}

class ConnectOnline : public Connect, public ::testing::WithParamInterface<Online> {};

TEST_P(ConnectOnline, PushesOnlyWhenAloneBeforeReady) {
  server.before_ready = GetParam().before_ready;
  connect_to_server("secret");
  ASSERT_TRUE(pump_until([this] { return connected(); }));
  // The case without a push can only be shown by waiting, so both cases get the same time.
  pump_for(300);
  Lines lines = server.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("x", lines[0]);
  // Ten lines are the x and nine settings; one line is the x alone.
  EXPECT_EQ(GetParam().pushed ? 10u : 1u, lines.size());
}

// The first number after the o decides: o1 and o1,1 push, o2 and o3,1 do not, and the part after
// the comma changes nothing. No report at all counts as being alone.
INSTANTIATE_TEST_SUITE_P(Users, ConnectOnline,
                         ::testing::Values(Online{{}, true}, Online{{"o1"}, true},
                                           Online{{"o2"}, false}, Online{{"o3,1"}, false},
                                           Online{{"o1,1"}, true}));

// The server's count of accepted links tells whether the dialog connected by itself. It is 1 after
// the link that closed too early, still 1 after reopening, 2 after OK, 3 after the first automatic
// connect and 4 after the last; the attempt at the refused port never reaches the server.
TEST_F(Connect, AutoReconnectOnlyAfterAReadyTuner) {
  conf.interface.auto_reconnect = TRUE;
  // An automatic connect has nobody to type a password, so the right one must already be stored.
  conf_update_string_const(&conf.connection.password, "secret");  // kept
  server.mode = FakeServer::kCloseAtLogin;
  connect_to_server("secret");
  ASSERT_TRUE(pump_until([] { return status() == kClosed; }));
  gtk_widget_destroy(dialog()->dialog);
  settle();

  // The last link closed before the tuner was ready: the dialog waits for OK.
  open_dialog();
  pump_for(300);
  EXPECT_EQ(1, server.accepted());
  EXPECT_EQ("", status());
  EXPECT_TRUE(unlocked());

  server.mode = FakeServer::kNormal;
  set_network("127.0.0.1", server.port_text(), "secret");
  press_ok();
  ASSERT_TRUE(pump_until([this] { return connected(); }));
  disconnect_with_toggle();
  settle();

  // After a ready tuner the toggle alone connects again.
  open_dialog();
  ASSERT_TRUE(pump_until([this] { return connected(); }));
  EXPECT_EQ(3, server.accepted());
  disconnect_with_toggle();
  settle();

  // A failed network opening does not count against the last ready tuner.
  conf.connection.port = static_cast<guint16>(std::stoi(refused_port()));
  open_dialog();
  // rfind() with position 0 can match only at the start, so this tests for a prefix; the line
  // after the break names a port that differs from run to run.
  ASSERT_TRUE(
      pump_until([] { return status().rfind("Unable to connect to a server.\n", 0) == 0; }));
  gtk_widget_destroy(dialog()->dialog);
  settle();
  conf.connection.port = static_cast<guint16>(server.port());
  open_dialog();
  ASSERT_TRUE(pump_until([this] { return connected(); }));
  EXPECT_EQ(4, server.accepted());
}

// The same steps after which AutoReconnectOnlyAfterAReadyTuner sees a connect, here with the
// setting left off as the fixture provides it: the accepted count stays at 1.
TEST_F(Connect, AutoReconnectOffWaitsForOk) {
  connect_to_server("secret");
  ASSERT_TRUE(pump_until([this] { return connected(); }));
  disconnect_with_toggle();
  settle();
  open_dialog();
  pump_for(300);
  EXPECT_EQ(1, server.accepted());
  EXPECT_TRUE(unlocked());
}

TEST_F(Connect, DisconnectAsksWhenConfirmationIsOn) {
  connect_to_server("secret");
  ASSERT_TRUE(pump_until([this] { return connected(); }));
  conf.interface.disconnect_confirm = TRUE;
  // Taken once the push is complete, so that after a "no" an equal count proves that nothing more
  // was sent.
  size_t pushed = server_lines(10).size();

  // The prompt takes its answer from this variable, so it must be set before the click. With "no"
  // the toggle must end up as it was: connected and usable.
  ui_test_answer = false;
  gtk_button_clicked(GTK_BUTTON(ui.b_connection));
  pump_for(300);
  EXPECT_EQ((Lines{"Are you sure you want to disconnect?"}), ui_test_questions());
  EXPECT_TRUE(connected());
  EXPECT_TRUE(gtk_widget_get_sensitive(ui.b_connection));
  EXPECT_EQ(pushed, server.lines().size()) << "sent something after the push";

  ui_test_answer = true;
  disconnect_with_toggle();
  // The list of questions grows over the whole test: one from the refused disconnect, one from
  // this one.
  EXPECT_EQ(2u, ui_test_questions().size());
  EXPECT_EQ("X", server.lines().back());
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_connection)));
}

TEST_F(Connect, DisconnectWithoutConfirmationAsksNothing) {
  connect_to_server("secret");
  ASSERT_TRUE(pump_until([this] { return connected(); }));
  disconnect_with_toggle();
  EXPECT_TRUE(ui_test_questions().empty());
  EXPECT_EQ("X", server.lines().back());
}

// A row spoils one field only. A null port stands for the live server's, so that with an empty
// host the port is not the reason nothing happens.
struct Ignored {
  const char* name;
  const char* host;
  const char* port;
};

void PrintTo(const Ignored& i, std::ostream* os) { *os << i.name; }

class ConnectIgnored : public Connect, public ::testing::WithParamInterface<Ignored> {};

TEST_P(ConnectIgnored, OkDoesNothing) {
  server.start();
  open_dialog();
  // A copy, because OK could replace the list in conf; comparing with the old pointer would then
  // prove nothing.
  gchar** hosts = g_strdupv(conf.connection.host);
  std::string port = GetParam().port ? GetParam().port : server.port_text();
  set_network(GetParam().host, port, "secret");
  press_ok();
  pump_for(200);
  EXPECT_TRUE(unlocked());
  EXPECT_EQ("", status());
  EXPECT_EQ(0, server.accepted());
  EXPECT_TRUE(g_strv_equal(hosts, conf.connection.host)) << "the host list changed";
  g_strfreev(hosts);
}

// 70000 has five digits and so fits the port entry, but lies above 65535, the highest port. The
// range check has to catch it, not the field's length.
INSTANTIATE_TEST_SUITE_P(Fields, ConnectIgnored,
                         ::testing::Values(Ignored{"EmptyHost", "", nullptr},
                                           Ignored{"PortZero", "127.0.0.1", "0"},
                                           Ignored{"PortLetters", "127.0.0.1", "abc"},
                                           Ignored{"PortEmpty", "127.0.0.1", ""},
                                           Ignored{"PortAboveRange", "127.0.0.1", "70000"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The server accepts "typed" both times, so only the Keep box makes the difference: unchecked, the
// stored password stays "old" after a good login; checked, it becomes "typed".
TEST_F(Connect, KeepStoresTheTypedPasswordAndUncheckedKeepsTheOldOne) {
  conf_update_string_const(&conf.connection.password, "old");
  server.password = "typed";
  server.start();
  open_dialog();
  EXPECT_STREQ("old", gtk_entry_get_text(GTK_ENTRY(dialog()->e_password)));
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(dialog()->c_password)));
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(dialog()->e_password)));

  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dialog()->c_password), FALSE);
  set_network("127.0.0.1", server.port_text(), "typed");
  press_ok();
  ASSERT_TRUE(pump_until([this] { return connected(); }));
  EXPECT_STREQ("old", conf.connection.password);
  disconnect_with_toggle();
  settle();

  open_dialog();
  set_network("127.0.0.1", server.port_text(), "typed");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dialog()->c_password), TRUE);
  press_ok();
  ASSERT_TRUE(pump_until([this] { return connected(); }));
  EXPECT_STREQ("typed", conf.connection.password);
}

// Only a good login changes what is kept: a wrong password typed with Keep
// checked, a host that cannot be reached or a guest login leave the kept
// password and the host list as they were.
struct KeptCase {
  const char* name;
  FakeServer::Mode mode;
  bool reachable;  // else a port nobody listens on
  const char* typed;
  const char* seen;  // what the dialog shows in the end
  bool kept;         // the typed password and the host are kept
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class ConnectKept : public Connect, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(ConnectKept, OnlyAGoodLoginIsKept) {
  const KeptCase& c = GetParam();
  conf_update_string_const(&conf.connection.password, "good");
  // conf gets its own copy made by g_strdupv(), since it frees the list when it is replaced; the
  // string made here is freed separately.
  gchar* hosts[] = {g_strdup("tuner.example"), nullptr};
  g_strfreev(conf.connection.host);
  conf.connection.host = g_strdupv(hosts);
  g_free(hosts[0]);
  // The server accepts the typed password only in the row that is to keep it. In the others it
  // expects "good", so "wr0ng" cannot log in.
  server.password = c.kept ? c.typed : "good";
  server.mode = c.mode;
  // A guest's "a1" is the readiness itself.
  server.send_ready = c.mode != FakeServer::kGuest;
  server.start();
  open_dialog();
  set_network("127.0.0.1", c.reachable ? server.port_text() : refused_port(), c.typed);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dialog()->c_password), TRUE);
  press_ok();
  if (c.seen) {
    // The first line is the message; a reason may follow it.
    ASSERT_TRUE(pump_until([&] { return status().rfind(c.seen, 0) == 0; })) << status();
    pump_until([] { return tuner.thread == nullptr; });
  } else {
    ASSERT_TRUE(pump_until([this] { return connected(); }));
  }
  EXPECT_STREQ(c.kept ? c.typed : "good", conf.connection.password);
  EXPECT_STREQ(c.kept || c.mode == FakeServer::kGuest ? "127.0.0.1" : "tuner.example",
               conf.connection.host[0]);
  EXPECT_EQ(g_strv_length(conf.connection.host), c.kept || c.mode == FakeServer::kGuest ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Login, ConnectKept,
    ::testing::Values(KeptCase{"Good", FakeServer::kNormal, true, "n3w-good", nullptr, true},
                      KeptCase{"WrongPassword", FakeServer::kNormal, true, "wr0ng",
                               "Incorrect password.", false},
                      KeptCase{"Unreachable", FakeServer::kNormal, false, "wr0ng",
                               "Unable to connect to a server.", false},
                      KeptCase{"Guest", FakeServer::kGuest, true, "wr0ng", nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Connect, DialogShowsTheStoredSettings) {
  gchar* hosts[] = {g_strdup("tuner.example"), g_strdup("10.0.0.7"), nullptr};
  g_strfreev(conf.connection.host);
  conf.connection.host = g_strdupv(hosts);
  g_free(hosts[0]);
  g_free(hosts[1]);
  conf.connection.port = 7374;
  conf.connection.network = FALSE;
  // Switched on first, so that the check after opening shows the dialog turning both rotation
  // buttons off.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_cw), TRUE);
  open_dialog();
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_cw)));
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_ccw)));
  const connection_dialog_t* d = dialog();
  EXPECT_STREQ("Connect", gtk_window_get_title(GTK_WINDOW(d->dialog)));
  EXPECT_EQ(GTK_WINDOW(ui.window), gtk_window_get_transient_for(GTK_WINDOW(d->dialog)));
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(d->dialog)));
  EXPECT_TRUE(gtk_window_get_destroy_with_parent(GTK_WINDOW(d->dialog)));
  EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(d->dialog)));
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d->r_serial)));
  EXPECT_STREQ("tuner.example",
               gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(d->e_host)))));
  EXPECT_EQ(2, gtk_tree_model_iter_n_children(GTK_TREE_MODEL(d->ls_host), nullptr));
  EXPECT_STREQ("7374", gtk_entry_get_text(GTK_ENTRY(d->e_port)));
  EXPECT_EQ(5, gtk_entry_get_max_length(GTK_ENTRY(d->e_port)));
  EXPECT_STREQ("", gtk_entry_get_text(GTK_ENTRY(d->e_password)));
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d->c_password)));
  EXPECT_FALSE(gtk_widget_get_visible(d->spinner));
  EXPECT_FALSE(gtk_widget_get_visible(d->l_status));
  EXPECT_TRUE(unlocked());
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_connection)));
  EXPECT_STREQ("Connect", gtk_widget_get_tooltip_text(ui.b_connection));

  // Editing a field picks its kind of link.
  GtkEntry* host = GTK_ENTRY(gtk_bin_get_child(GTK_BIN(d->e_host)));
  // Every edit changes the field's present value, port 7374 to 7373 for example, since setting the
  // same value again need not emit a change signal. The Keep box is inverted for the same reason.
  const std::function<void()> tcp_edits[] = {
      [&] { gtk_entry_set_text(host, "other.example"); },
      [&] { gtk_combo_box_set_active(GTK_COMBO_BOX(d->e_host), 1); },
      [&] { gtk_entry_set_text(GTK_ENTRY(d->e_port), "7373"); },
      [&] { gtk_entry_set_text(GTK_ENTRY(d->e_password), "pw"); },
      [&] {
        gtk_toggle_button_set_active(
            GTK_TOGGLE_BUTTON(d->c_password),
            !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d->c_password)));
      },
  };
  for (size_t i = 0; i < std::size(tcp_edits); i++) {
    // Back to the serial port before each edit. Clearing the selection first makes choosing entry
    // 0 a real change; if 0 were already active, GTK would emit nothing and the radio button would
    // stay on TCP.
    gtk_combo_box_set_active(GTK_COMBO_BOX(d->c_serial), -1);
    gtk_combo_box_set_active(GTK_COMBO_BOX(d->c_serial), 0);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d->r_serial))) << i;
    tcp_edits[i]();
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d->r_tcp))) << i;
  }
}

TEST_F(Connect, KeysOfTheDialog) {
  // Without the ready line the dialog stays open and locked, which the second Return and the
  // Escape need.
  server.send_ready = false;
  server.start();
  open_dialog();
  set_network("127.0.0.1", server.port_text(), "secret");
  GtkWidget* d = dialog()->dialog;
  // Built by hand and passed straight to the handler, whose false result lets GTK go on and give
  // the key to the focused field.
  GdkEventKey other{};
  other.type = GDK_KEY_PRESS;
  other.keyval = GDK_KEY_a;
  EXPECT_FALSE(connection_dialog_key(d, &other, nullptr)) << "other keys go on to the fields";
  EXPECT_EQ(0, server.accepted());
  send_key(d, GDK_KEY_Return);
  ASSERT_TRUE(pump_until([] { return status() == "Waiting for tuner..."; }));
  // Locked: Return starts nothing more.
  send_key(d, GDK_KEY_Return);
  pump_for(200);
  EXPECT_EQ(1, server.accepted());
  send_key(d, GDK_KEY_Escape);
  EXPECT_EQ(nullptr, dialog());
}

TEST_F(Connect, SerialPortOfAPseudoTerminal) {
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(0, openpty(&master, &slave, name, nullptr, nullptr));
  // Only the name is needed: the program opens the slave side itself, as it would a real port.
  close(slave);
  // The program and its peer share this thread, so a blocking read would stop the main loop.
  // Non-blocking, read_master() takes what is there and returns.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  conf_update_string_const(&conf.connection.serial, name);
  conf.connection.network = FALSE;

  open_dialog();
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(dialog()->r_serial)));
  gchar* selected = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(dialog()->c_serial));
  EXPECT_STREQ(name, selected);
  g_free(selected);
  fds = open_fds();
  press_ok();
  EXPECT_EQ("Waiting for tuner...", status());
  EXPECT_FALSE(unlocked());
  EXPECT_FALSE(gtk_widget_get_sensitive(ui.b_connection));

  // The tuner's side: the start command, then ready.
  std::string received;
  auto read_master = [&] {
    char buffer[256];
    ssize_t n;
    while ((n = read(master, buffer, sizeof buffer)) > 0) received.append(buffer, n);
  };
  ASSERT_TRUE(pump_until([&] {
    read_master();
    return received.find("x\n") != std::string::npos;
  }));
  ASSERT_EQ(3, write(master, "OK\n", 3));
  ASSERT_TRUE(pump_until([this] { return connected(); }));
  ASSERT_TRUE(pump_until([&] {
    read_master();
    // G starts the last line of the push, so once it is seen the settings before it have arrived
    // too.
    return received.find('G') != std::string::npos;
  }));
  // Nothing may come before the start command, and the push follows it directly, beginning with
  // the volume.
  EXPECT_EQ(0u, received.find("x\nY"));
  EXPECT_STREQ((std::string("TUVEX / ") + name).c_str(),
               gtk_window_get_title(GTK_WINDOW(ui.window)));
  EXPECT_STREQ(name, conf.connection.serial);
  EXPECT_FALSE(conf.connection.network);

  disconnect_with_toggle();
  read_master();
  EXPECT_NE(std::string::npos, received.find("X\n"));
  // The master side was open when fds was taken, so it is closed only after this comparison.
  expect_nothing_left_open();
  close(master);
}

// Opening a serial port succeeds or fails within the OK click itself, so the message, the unlocked
// dialog and the descriptors are checked without pumping. The reopened dialog must not try again
// by itself, although reconnecting is switched on.
TEST_F(Connect, AbsentSerialDeviceAndNoReconnectAfterIt) {
  conf.interface.auto_reconnect = TRUE;
  conf_update_string_const(&conf.connection.serial, "/dev/tuvex-no-such-port");
  conf.connection.network = FALSE;
  open_dialog();
  fds = open_fds();
  press_ok();
  EXPECT_EQ("Unable to open the serial port.\n/dev/tuvex-no-such-port: No such file or directory",
            status());
  EXPECT_TRUE(unlocked());
  EXPECT_EQ(fds, open_fds());
  EXPECT_TRUE(gtk_widget_get_sensitive(ui.b_connection));
  gtk_widget_destroy(dialog()->dialog);

  open_dialog();
  EXPECT_EQ("", status()) << "reconnected after a port that failed to open";
}

// A /dev and a /sys/class/tty of its own.
class SerialList : public ::testing::Test {
 protected:
  void SetUp() override {
    root = g_dir_make_tmp("tuvex-dev-XXXXXX", nullptr);
    dev = std::string(root) + "/dev";
    sys = std::string(root) + "/sys";
    g_mkdir_with_parents((dev + "/serial/by-id").c_str(), 0700);
    g_mkdir_with_parents(sys.c_str(), 0700);
    // ttyUSB10 before ttyUSB2 tells numeric order from alphabetical. The last four names must be
    // left out: one has no number and the others are consoles or other terminals.
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS1", "ttyS12",
                             "ttyUSBx", "tty0", "ttyprintk", "console"})
      touch(dev + "/" + name);
    uart("ttyS0", "4");
    uart("ttyS1", "0");  // a node without a port behind it
    // ttyS12 has no sysfs entry: kept.
    g_mkdir_with_parents((sys + "/ttyUSB2").c_str(), 0700);
    // The targets are relative to serial/by-id, so two levels up is the test's own dev directory.
    // ttyUSB99 does not exist, and its dangling link must not be listed.
    symlink("../../ttyUSB2", (dev + "/serial/by-id/usb-FTDI_A1-if00-port0").c_str());
    symlink("../../ttyACM0", (dev + "/serial/by-id/usb-Arduino_B2-if00").c_str());
    symlink("../../ttyUSB99", (dev + "/serial/by-id/usb-gone-if00").c_str());
  }
  void TearDown() override {
    std::string command = "rm -rf '" + std::string(root) + "'";
    ASSERT_EQ(0, system(command.c_str()));
    g_free(root);
  }
  // A plain empty file is enough to stand for a device, since these tests list the entries and
  // never open them.
  static void touch(const std::string& path) { g_file_set_contents(path.c_str(), "", 0, nullptr); }
  void uart(const char* name, const char* type) {
    g_mkdir_with_parents((sys + "/" + name).c_str(), 0700);
    g_file_set_contents((sys + "/" + name + "/type").c_str(), type, -1, nullptr);
  }
  Lines expected_with(std::initializer_list<const char*> extra) {
    // Links by name come first, then USB, ACM and built-in ports, each by number. A device with a
    // link appears twice, under the link and under its node. ttyS1 is missing because its type
    // reads 0.
    Lines lines = {dev + "/serial/by-id/usb-Arduino_B2-if00",
                   dev + "/serial/by-id/usb-FTDI_A1-if00-port0",
                   dev + "/ttyUSB2",
                   dev + "/ttyUSB10",
                   dev + "/ttyACM0",
                   dev + "/ttyS0",
                   dev + "/ttyS12"};
    for (const char* e : extra) lines.emplace_back(e);
    return lines;
  }
  gchar* root = nullptr;
  std::string dev, sys;
};

TEST_F(SerialList, DevicesPresentInOrderThenTheStoredName) {
  EXPECT_EQ(expected_with({"COM3"}), connection_serial_ports(dev.c_str(), sys.c_str(), "COM3"));
  EXPECT_EQ(expected_with({}), connection_serial_ports(dev.c_str(), sys.c_str(), ""));
  // The stored name of a device in the list is not repeated, whatever its case.
  std::string upper = dev + "/TTYUSB10";
  EXPECT_EQ(expected_with({}), connection_serial_ports(dev.c_str(), sys.c_str(), upper.c_str()));
  // Directories that cannot be read give no entries and no failure; the stored name is still
  // offered.
  EXPECT_EQ((Lines{"COM3"}), connection_serial_ports("/nonexistent", "/nonexistent", "COM3"));
}

class ConnectSerialList : public Connect {
 protected:
  // The directories are globals of the program, so they are put back here, also when an assertion
  // has ended the test early; later tests would otherwise look in a removed directory.
  void TearDown() override {
    connection_dev_dir = "/dev";
    connection_sys_dir = "/sys/class/tty";
    Connect::TearDown();
  }
};

TEST_F(ConnectSerialList, TheStoredPortIsPreselectedIgnoringCase) {
  gchar* root = g_dir_make_tmp("tuvex-dev-XXXXXX", nullptr);
  std::string usb = std::string(root) + "/ttyUSB0";
  g_file_set_contents(usb.c_str(), "", 0, nullptr);
  connection_dev_dir = root;
  connection_sys_dir = root;

  struct {
    std::string stored;
    int entries;
    std::string selected;
  } cases[] = {
      {std::string(root) + "/TTYusb0", 1, usb},  // matches the device, not added
      {"com3", 2, "com3"},                       // absent: added, selected
      {"", 1, ""},                               // nothing stored, nothing selected
  };
  for (const auto& c : cases) {
    conf_update_string_const(&conf.connection.serial, c.stored.c_str());
    open_dialog();
    GtkComboBox* combo = GTK_COMBO_BOX(dialog()->c_serial);
    EXPECT_EQ(c.entries, gtk_tree_model_iter_n_children(gtk_combo_box_get_model(combo), nullptr));
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    // The text must be the device's own spelling from the list and not the stored one. Without a
    // selection it is null, which counts as empty here.
    EXPECT_EQ(c.selected, text ? text : "") << c.stored;
    g_free(text);
    gtk_widget_destroy(dialog()->dialog);
  }
  unlink(usb.c_str());
  rmdir(root);
  g_free(root);
}

// A device that no list finds (a pseudo-terminal of a bridge, say) can be
// typed in; it is used and kept.
TEST_F(Connect, TypedSerialPathIsUsedAndKept) {
  gchar* root = g_dir_make_tmp("tuvex-dev-XXXXXX", nullptr);
  connection_dev_dir = root;
  connection_sys_dir = root;
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(0, openpty(&master, &slave, name, nullptr, nullptr));
  close(slave);
  conf_update_string_const(&conf.connection.serial, "");
  // Starts on the network side, so the serial radio button can only become active through the
  // typing.
  conf.connection.network = TRUE;
  open_dialog();
  GtkComboBox* combo = GTK_COMBO_BOX(dialog()->c_serial);
  EXPECT_EQ(0, gtk_tree_model_iter_n_children(gtk_combo_box_get_model(combo), nullptr));
  gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo))), name);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(dialog()->r_serial)))
      << "typing a path picks the serial port";
  press_ok();
  EXPECT_EQ("Waiting for tuner...", status());
  // Unlike a network login, the path is stored as soon as the port opens, while the tuner has not
  // yet answered.
  EXPECT_STREQ(name, conf.connection.serial);
  EXPECT_FALSE(conf.connection.network);
  // Nobody answers on the master side, so the test ends the link itself and waits for the thread
  // to be gone before destroying the dialog.
  tuner_thread_cancel(tuner.thread);
  ASSERT_TRUE(pump_until([] { return tuner.thread == nullptr; }));
  gtk_widget_destroy(dialog()->dialog);

  // Offered again next time.
  open_dialog();
  // The directory is still empty, so the path can only come from the stored setting.
  gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(dialog()->c_serial));
  EXPECT_STREQ(name, text);
  g_free(text);
  gtk_widget_destroy(dialog()->dialog);
  close(master);
  connection_dev_dir = "/dev";
  connection_sys_dir = "/sys/class/tty";
  rmdir(root);
  g_free(root);
}

// With the serial side chosen but no port listed, stored or typed, OK must leave the dialog
// unlocked and without a message.
TEST_F(Connect, NothingSelectedDoesNothing) {
  gchar* root = g_dir_make_tmp("tuvex-dev-XXXXXX", nullptr);
  connection_dev_dir = root;
  connection_sys_dir = root;
  conf_update_string_const(&conf.connection.serial, "");
  conf.connection.network = FALSE;
  open_dialog();
  press_ok();
  EXPECT_TRUE(unlocked());
  EXPECT_EQ("", status());
  connection_dev_dir = "/dev";
  connection_sys_dir = "/sys/class/tty";
  rmdir(root);
  g_free(root);
}

}  // namespace
