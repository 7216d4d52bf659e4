// The network server in this process: login, several users, bad clients.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include <sys/socket.h>

#include "auth.h"
#include "support/sim-test.h"

namespace {

using lines_t = std::vector<std::string>;

// Fixture for a server with a password and short timings. A test changes conf first, then calls
// start(), which hands conf to the server, and then uses connect() and join() for its clients.
class Server : public testing::Test {
 protected:
  sim_config_t conf = sim_test_config();
  sim_test_server_t server;
  std::deque<sim_test_link_t> links;  // stable addresses

  void SetUp() override {
    // Port 0 lets the system pick a free port; connect() asks the running server which one it got.
    conf.port = 0;
    conf.speed = 20;
    conf.password_set = true;
    conf.password = "secret";
    conf.login_timeout_real_s = 0.3;
  }
  // Closes the client ends before stopping the server. The list includes links a test has already
  // closed itself, so sim_test_close must accept those as well.
  void TearDown() override {
    for (sim_test_link_t& l : links) sim_test_close(&l);
    sim_test_server_stop(&server);
  }

  // Returns void because a fatal ASSERT needs that. The helpers that return a value use EXPECT
  // instead, so they record a failure and carry on.
  void start() {
    std::string error;
    ASSERT_TRUE(sim_test_server_start(&server, conf, &error)) << error;
  }

  sim_test_link_t* connect() {
    sim_test_link_t link;
    link.fd = sim_test_connect(sim_server_port(server.server));
    EXPECT_GE(link.fd, 0);
    links.push_back(link);
    // The pointer stays valid when more clients connect, because adding to the end of a deque does
    // not move its elements; a vector could move them.
    return &links.back();
  }

  // Logs in and starts; returns the lines up to the first signal sample.
  lines_t join(sim_test_link_t* link, const char* password) {
    EXPECT_TRUE(sim_test_login(link, password));
    sim_test_send(link, "x\n");
    lines_t seen;
    EXPECT_TRUE(sim_test_wait_line(
        link, [](const std::string& l) { return l[0] == 'S'; }, 5000, &seen));
    return seen;
  }
};

bool has(const lines_t& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(Server, GreetingIsSixteenRandomCharactersAndALineFeed) {
  start();
  sim_test_link_t* a = connect();
  sim_test_link_t* b = connect();
  std::string ga, gb;
  // The length read includes the line feed: sixteen characters and then the '\n' that ends the
  // greeting.
  ASSERT_TRUE(sim_test_read_exact(a, &ga, SIM_AUTH_GREETING_LENGTH, 5000));
  ASSERT_TRUE(sim_test_read_exact(b, &gb, SIM_AUTH_GREETING_LENGTH, 5000));
  EXPECT_EQ(ga.back(), '\n');
  EXPECT_NE(ga, gb);
  for (char c : ga.substr(0, 16)) EXPECT_TRUE(g_ascii_isalnum(c));
}

// One combination of server passwords and the client's answer, with the access it must lead to.
// The name appears in test output through PrintTo, which googletest finds by the argument's type.
struct login_case_t {
  const char* name;
  bool password_set;
  const char* password;
  bool guest_set;
  const char* guest_password;
  const char* answer;
  sim_access_t access;
};

void PrintTo(const login_case_t& c, std::ostream* os) { *os << c.name; }

const login_case_t login_cases[] = {
    {"right", true, "secret", false, "", "secret", SIM_ACCESS_FULL},
    {"wrong", true, "secret", false, "", "Secret", SIM_ACCESS_NONE},
    {"empty answer", true, "secret", false, "", "", SIM_ACCESS_NONE},
    {"empty server password gives guests", true, "", false, "", "", SIM_ACCESS_GUEST},
    {"empty server password refuses others", true, "", false, "", "secret", SIM_ACCESS_NONE},
    {"guest password", true, "secret", true, "look", "look", SIM_ACCESS_GUEST},
    {"full beside a guest password", true, "secret", true, "look", "secret", SIM_ACCESS_FULL},
    {"guests only", false, "", true, "look", "look", SIM_ACCESS_GUEST},
};

class Login : public Server, public testing::WithParamInterface<login_case_t> {};

TEST_P(Login, AnswerDecidesTheAccess) {
  const login_case_t& c = GetParam();
  // These must be set before start(), since the server is started with conf as it stands then.
  conf.password_set = c.password_set;
  conf.password = c.password;
  conf.guest_password_set = c.guest_set;
  conf.guest_password = c.guest_password;
  start();
  sim_test_link_t* link = connect();
  ASSERT_TRUE(sim_test_login(link, c.answer));
  std::string line;
  ASSERT_TRUE(sim_test_read_line(link, &line, 5000));
  // A refused client gets "a0" as its first line and then loses the connection, so there is no
  // stream to check.
  if (c.access == SIM_ACCESS_NONE) {
    EXPECT_EQ(line, "a0");
    EXPECT_TRUE(sim_test_wait_closed(link, 5000));
    return;
  }
  bool guest = c.access == SIM_ACCESS_GUEST;
  // The first number counts all users and the second the guests among them: a lone guest gives
  // "o1,1", a lone full user "o1,0".
  EXPECT_EQ(line, guest ? "o1,1" : "o1,0");
  if (guest) {
    ASSERT_TRUE(sim_test_read_line(link, &line, 5000));
    EXPECT_EQ(line, "a1");
  }
  sim_test_send(link, "x\n");
  lines_t seen;
  ASSERT_TRUE(sim_test_wait_line(
      link, [](const std::string& l) { return l[0] == 'S'; }, 5000, &seen));
  EXPECT_EQ(seen.front(), "M0");
  EXPECT_EQ(has(seen, "OK"), !guest);  // a guest was told it is ready by "a1"
}

INSTANTIATE_TEST_SUITE_P(Cases, Login, testing::ValuesIn(login_cases));

TEST_F(Server, ClientThatNeverAnswersIsDroppedButUsersStay) {
  start();
  sim_test_link_t* user = connect();
  join(user, "secret");
  sim_test_link_t* silent = connect();
  std::string greeting;
  ASSERT_TRUE(sim_test_read_exact(silent, &greeting, SIM_AUTH_GREETING_LENGTH, 5000));
  EXPECT_TRUE(sim_test_wait_closed(silent, 5000));
  // Well past the login time the user still gets the stream.
  EXPECT_TRUE(sim_test_wait_line(
      user, [](const std::string& l) { return l[0] == 'S'; }, 5000));
  // 0.4 s, longer than the 0.3 s login limit, so a limit wrongly applied to a logged-in user would
  // have struck by now.
  g_usleep(400000);
  // Drops lines already read into the link, so that they cannot satisfy the wait below.
  user->pending.clear();
  EXPECT_TRUE(sim_test_wait_line(
      user, [](const std::string& l) { return l[0] == 'R'; }, 5000));
}

TEST_F(Server, SeveralUsersShareOneTunerAndOnlyFullUsersChangeIt) {
  conf.guest_password_set = true;
  conf.guest_password = "look";
  start();
  sim_test_link_t* a = connect();
  join(a, "secret");
  sim_test_link_t* g = connect();
  ASSERT_TRUE(sim_test_login(g, "look"));
  lines_t seen;
  // Waiting for the count on the first link makes sure the guest has been admitted before the test
  // goes on: two users, one of them a guest.
  EXPECT_TRUE(sim_test_wait_line(
      a, [](const std::string& l) { return l == "o2,1"; }, 5000, &seen));
  sim_test_send(g, "x\n");
  EXPECT_TRUE(sim_test_wait_line(
      g, [](const std::string& l) { return l[0] == 'S'; }, 5000));
  sim_test_link_t* b = connect();
  join(b, "secret");
  EXPECT_TRUE(sim_test_wait_line(
      a, [](const std::string& l) { return l == "o3,1"; }, 5000));

  // The guest's command changes nothing; a full user's is echoed to everyone.
  sim_test_send(g, "T93400\n");
  sim_test_send(b, "Y55\n");
  // "Y55" serves as an end mark: each link collects its lines up to it, and the guest's "T93400"
  // must not be among them.
  for (sim_test_link_t* l : {a, g, b}) {
    // Without this, lines gathered from the previous link would be checked again as if this one
    // had received them.
    seen.clear();
    EXPECT_TRUE(sim_test_wait_line(
        l, [](const std::string& s) { return s == "Y55"; }, 5000, &seen));
    EXPECT_FALSE(has(seen, "T93400"));
  }
  sim_test_close(b);
  EXPECT_TRUE(sim_test_wait_line(
      a, [](const std::string& l) { return l == "o2,1"; }, 5000));
}

TEST_F(Server, EndCommandClosesTheConnection) {
  start();
  sim_test_link_t* a = connect();
  join(a, "secret");
  sim_test_send(a, "X\n");
  EXPECT_TRUE(sim_test_wait_closed(a, 5000));
}

TEST_F(Server, EndlessLineIsCutAndTheServerGoesOn) {
  start();
  sim_test_link_t* a = connect();
  join(a, "secret");
  // 1 MiB without a line feed; sent eight times, it makes one line of 8 MiB.
  std::string flood(1 << 20, 'A');
  for (int i = 0; i < 8; i++) ASSERT_TRUE(sim_test_send(a, flood));
  // The line feed ends the flood, so the command after it must be taken as a line of its own and
  // be echoed.
  sim_test_send(a, "\nT93400\n");
  EXPECT_TRUE(sim_test_wait_line(
      a, [](const std::string& l) { return l == "T93400"; }, 10000));
  sim_test_link_t* b = connect();
  join(b, "secret");
}

TEST_F(Server, ClientThatStopsReadingIsDroppedBeforeItsBacklogGrowsLarge) {
  conf.speed = 1000;  // a fast stream fills the buffers in moments
  conf.sampling_ms = 10;
  start();
  sim_test_link_t* reader = connect();
  join(reader, "secret");
  sim_test_link_t* stuck = connect();
  int small = 4096;
  // A small receive buffer makes the unread stream back up into the server sooner. It is set
  // before the login, ahead of the fast stream.
  setsockopt(stuck->fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  join(stuck, "secret");
  // Both full users are counted first, so the later "o1,0" can only mean that one has gone. The
  // reader has to observe this, as nothing reads from the other link any more.
  EXPECT_TRUE(sim_test_wait_line(
      reader, [](const std::string& l) { return l == "o2,0"; }, 5000));
  // The reader keeps up; the other one never reads again.
  EXPECT_TRUE(sim_test_wait_line(
      reader, [](const std::string& l) { return l == "o1,0"; }, 60000));
}

TEST_F(Server, OverlongLoginReplyIsRefused) {
  start();
  sim_test_link_t* a = connect();
  std::string greeting;
  ASSERT_TRUE(sim_test_read_exact(a, &greeting, SIM_AUTH_GREETING_LENGTH, 5000));
  std::string digest = sim_auth_digest(greeting.substr(0, 16), "secret");
  // The digest itself is the right one for this password, so the refusal comes from the 100 extra
  // characters and not from a wrong answer.
  sim_test_send(a, digest + std::string(100, '0') + "\n");
  std::string line;
  ASSERT_TRUE(sim_test_read_line(a, &line, 5000));
  EXPECT_EQ(line, "a0");
  EXPECT_TRUE(sim_test_wait_closed(a, 5000));
}

TEST_F(Server, ConnectionsBeyondTheLimitAreClosedAtOnce) {
  conf.max_clients = 2;
  start();
  sim_test_link_t* a = connect();
  sim_test_link_t* b = connect();
  std::string greeting;
  // Reading both greetings shows that the server has taken both clients, so the third connection
  // is sure to be the one over the limit.
  ASSERT_TRUE(sim_test_read_exact(a, &greeting, SIM_AUTH_GREETING_LENGTH, 5000));
  ASSERT_TRUE(sim_test_read_exact(b, &greeting, SIM_AUTH_GREETING_LENGTH, 5000));
  sim_test_link_t* c = connect();
  EXPECT_TRUE(sim_test_wait_closed(c, 5000));
  // The extra client is closed without a single byte, not even a greeting.
  EXPECT_TRUE(c->pending.empty());
}

TEST_F(Server, EventReachesEveryStartedClient) {
  start();
  sim_test_link_t* a = connect();
  join(a, "secret");
  // The server lives on its own thread; the event is sent from there.
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](void* s) {
        sim_server_event(static_cast<sim_server_t*>(s));
        return G_SOURCE_REMOVE;
      },
      server.server, nullptr);
  // Attaching to the server's own context makes the callback run on the thread that serves it. The
  // callback removes itself after one run, so exactly one event is sent.
  g_source_attach(source, server.context);
  // The context holds its own reference once the source is attached; this releases the one from
  // creation.
  g_source_unref(source);
  EXPECT_TRUE(sim_test_wait_line(
      a, [](const std::string& l) { return l == "!"; }, 5000));
}

}  // namespace
