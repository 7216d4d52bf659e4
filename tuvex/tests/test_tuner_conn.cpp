// The network opening against real loopback servers: the greeting in every
// shape a server may send it, the login reply, every result code, keep-alive,
// and abandoning a request at each step without leaving a socket open.

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tuner-conn.h"

namespace {

const std::string salt = "0123456789abcdef";

// SHA-1 of the salt followed by the password, computed with Python's hashlib.
struct digest_case {
  const char* password;
  const char* reply;
};
const digest_case digests[] = {
    {"", "fe5567e8d769550852182cdf69d74bb16dff8e29\n"},
    {nullptr, "fe5567e8d769550852182cdf69d74bb16dff8e29\n"},
    {"secret", "cd229d365a14a643dbd4aed6f3055aeeab2bc30c\n"},
    {"p\xc3\xa4ssw\xc3\xb6rd", "68fa6260a9b4f6de0ead8e1f10058ec825f0761c\n"},
};

TEST(ConnLoginReply, MatchesIndependentDigests) {
  for (const digest_case& c : digests) {
    SCOPED_TRACE(c.password ? c.password : "(null)");
    char reply[CONN_REPLY_LENGTH];
    conn_login_reply(reinterpret_cast<const unsigned char*>(salt.data()), c.password, reply);
    EXPECT_EQ(std::string(reply, sizeof(reply)), c.reply);
  }
}

TEST(ConnLoginReply, SaltIsBinary) {
  unsigned char binary[CONN_SALT_LENGTH];
  for (size_t i = 0; i < sizeof(binary); i++) binary[i] = (unsigned char)(0xF0 + i);
  char reply[CONN_REPLY_LENGTH];
  conn_login_reply(binary, "tuner", reply);
  EXPECT_EQ(std::string(reply, sizeof(reply)), "029ec218b1b4cb88f96a32c45ed82444cbf95671\n");
}

TEST(ConnMessages, EveryCodeHasItsText) {
  EXPECT_STREQ(conn_message(CONN_ERR_RESOLVE), "Unable to resolve the hostname.");
  EXPECT_STREQ(conn_message(CONN_ERR_CONNECT), "Unable to connect to a server.");
  EXPECT_STREQ(conn_message(CONN_ERR_AUTH), "Authentication error.");
  EXPECT_STREQ(conn_message(CONN_ERR_WRITE), "Socket write error.");
  EXPECT_EQ(conn_message(CONN_CONNECTED), nullptr);
  EXPECT_EQ(conn_message(CONN_AUTHENTICATING), nullptr);
  EXPECT_STREQ(conn_progress_message(CONN_RESOLVING), "Resolving hostname...");
  EXPECT_STREQ(conn_progress_message(CONN_CONNECTING), "Connecting...");
  EXPECT_STREQ(conn_progress_message(CONN_AUTHENTICATING), "Authenticating...");
  EXPECT_EQ(conn_progress_message(CONN_CONNECTED), nullptr);
  EXPECT_EQ(conn_progress_message(CONN_ERR_AUTH), nullptr);
}

int open_descriptors() {
  int n = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') n++;
  closedir(dir);
  return n - 1;  // the directory itself
}

// ---- A tuner server of the test's own ----

struct step {
  enum kind_t { SEND, PAUSE, READ_REPLY, CLOSE, WAIT_GO } kind;
  std::string bytes;
  int ms;
};
step send(const std::string& bytes) { return {step::SEND, bytes, 0}; }
step pause(int ms) { return {step::PAUSE, "", ms}; }
step read_reply() { return {step::READ_REPLY, "", 0}; }
step close_now() { return {step::CLOSE, "", 0}; }
step wait_go() { return {step::WAIT_GO, "", 0}; }

// Accepts one connection, plays its script, then waits for the client to
// close (or for the test to end) and records what it received.
struct server_t {
  int listener = -1;
  int port = 0;
  std::vector<step> script;
  std::thread thread;
  std::string reply;
  std::atomic<bool> go{false};
  std::atomic<bool> stop{false};
  bool accepted = false;
  bool client_closed = false;
  std::atomic<bool> done{false};

  void start(std::vector<step> steps, int backlog = 4) {
    script = std::move(steps);
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, backlog), 0);
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    thread = std::thread([this] {
      run();
      done = true;
    });
  }

  bool readable(int fd, int ms) const {
    pollfd p = {fd, POLLIN, 0};
    for (int waited = 0; waited < ms && !stop; waited += 10)
      if (poll(&p, 1, 10) > 0) return true;
    return false;
  }

  void run() {
    if (!readable(listener, 10000)) return;
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    accepted = true;
    for (const step& s : script) {
      switch (s.kind) {
        case step::SEND:
          if (::send(fd, s.bytes.data(), s.bytes.size(), MSG_NOSIGNAL) < 0) {
            close(fd);
            return;
          }
          break;
        case step::PAUSE:
          readable(-1, s.ms);
          break;
        case step::READ_REPLY:
          while (reply.size() < CONN_REPLY_LENGTH && readable(fd, 5000)) {
            char buffer[64];
            ssize_t n = recv(fd, buffer, CONN_REPLY_LENGTH - reply.size(), 0);
            if (n <= 0) break;
            reply.append(buffer, n);
          }
          break;
        case step::CLOSE:
          close(fd);
          return;
        case step::WAIT_GO:
          while (!go && !stop) usleep(1000);
          break;
      }
    }
    // Hold the link until the client lets go of it.
    while (readable(fd, 10000)) {
      char buffer[64];
      if (recv(fd, buffer, sizeof(buffer), 0) <= 0) {
        client_closed = true;
        break;
      }
    }
    close(fd);
  }

  // Lets the server see the script through (at most wait_ms), then stops it.
  void finish(int wait_ms = 3000) {
    for (int waited = 0; !done && waited < wait_ms; waited++) usleep(1000);
    stop = true;
    if (thread.joinable()) thread.join();
    if (listener >= 0) close(listener);
    listener = -1;
  }
  ~server_t() { finish(); }
};

// ---- What the main loop saw ----

struct seen_t {
  int progress = 0;  // progress callbacks run
  int progress_after_result = 0;
  bool result = false;    // the result callback ran (not abandoned)
  bool released = false;  // an abandoned request reached the result callback
  int state = 1;
  int sock = -1;  // taken from a successful request
};
seen_t seen;

gboolean on_progress(gpointer data) {
  auto* conn = static_cast<conn_t*>(data);
  if (seen.result || seen.released) seen.progress_after_result++;
  if (!conn->canceled) seen.progress++;
  return G_SOURCE_REMOVE;
}

gboolean on_result(gpointer data) {
  auto* conn = static_cast<conn_t*>(data);
  if (conn_release_if_abandoned(conn)) {
    seen.released = true;
    return G_SOURCE_REMOVE;
  }
  seen.result = true;
  seen.state = conn->state;
  if (seen.state == CONN_CONNECTED) seen.sock = conn->sock;
  conn_free(conn);
  return G_SOURCE_REMOVE;
}

class ConnWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    seen = seen_t{};
    conn_greeting_timeout_ms = 300;
    // Let GLib make its own long-lived descriptors before counting ours.
    g_idle_add([](gpointer) { return G_SOURCE_REMOVE; }, nullptr);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    descriptors = open_descriptors();
  }
  void TearDown() override {
    if (seen.sock >= 0) close(seen.sock);
    conn_greeting_timeout_ms = 5000;
  }

  conn_t* request(const std::string& host, const std::string& port, const char* password) {
    conn_t* conn = conn_new(host.c_str(), port.c_str(), password);
    conn->progress_callback = on_progress;
    conn->result_callback = on_result;
    return conn;
  }

  // Runs the main loop until the request has come back (or 15 s).
  bool wait_result() {
    gint64 end = g_get_monotonic_time() + 15 * G_USEC_PER_SEC;
    while (!seen.result && !seen.released && g_get_monotonic_time() < end)
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    // Anything still queued would run after the result: let it.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return seen.result || seen.released;
  }

  int descriptors = 0;
};

struct greeting_case {
  const char* name;
  std::vector<step> script;
  const char* password;
  int state;
  bool reply_sent;
  std::string left_for_reader;  // bytes the reader thread still finds on the link
};

std::vector<greeting_case> greeting_cases() {
  const std::string greeting = salt + "G";
  return {
      {"one_piece", {send(greeting), read_reply()}, "secret", CONN_CONNECTED, true, ""},
      {"two_pieces",
       {send(greeting.substr(0, 9)), pause(50), send(greeting.substr(9)), read_reply()},
       "",
       CONN_CONNECTED,
       true,
       ""},
      {"byte_by_byte",
       [&] {
         std::vector<step> s;
         for (char c : greeting) s.push_back(send(std::string(1, c)));
         s.push_back(read_reply());
         return s;
       }(),
       "secret", CONN_CONNECTED, true, ""},
      {"eighteen_bytes",
       {send(greeting + "O"), read_reply(), send("K\n")},
       "secret",
       CONN_CONNECTED,
       true,
       "OK\n"},
      {"sixteen_then_silence", {send(salt)}, "secret", CONN_ERR_AUTH, false, ""},
      {"sixteen_then_close", {send(salt), close_now()}, "secret", CONN_ERR_AUTH, false, ""},
      {"silent", {}, "secret", CONN_ERR_AUTH, false, ""},
      {"close_at_once", {close_now()}, "secret", CONN_ERR_AUTH, false, ""},
      // The reply is handed to the link before the close is seen; the reader
      // thread finds the end.
      {"close_after_greeting", {send(greeting), close_now()}, "secret", CONN_CONNECTED, false, ""},
  };
}

void PrintTo(const greeting_case& c, std::ostream* out) { *out << c.name; }

class ConnGreeting : public ConnWorker, public ::testing::WithParamInterface<greeting_case> {};

TEST_P(ConnGreeting, EndsWithItsResult) {
  const greeting_case& c = GetParam();
  {
    server_t server;
    server.start(c.script);
    conn_start(request("127.0.0.1", std::to_string(server.port), c.password));
    ASSERT_TRUE(wait_result());
    EXPECT_TRUE(seen.result);
    EXPECT_EQ(seen.state, c.state);
    EXPECT_EQ(seen.progress, 3);  // resolving, connecting, authenticating
    EXPECT_EQ(seen.progress_after_result, 0);

    if (c.state == CONN_CONNECTED) {
      ASSERT_GE(seen.sock, 0);
      int on = 0, idle = 0, interval = 0;
      socklen_t size = sizeof(int);
      getsockopt(seen.sock, SOL_SOCKET, SO_KEEPALIVE, &on, &size);
      getsockopt(seen.sock, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size);
      getsockopt(seen.sock, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &size);
      EXPECT_EQ(on, 1);
      EXPECT_EQ(idle, 30);
      EXPECT_EQ(interval, 2);
      std::string left;
      pollfd p = {seen.sock, POLLIN, 0};
      while (left.size() < c.left_for_reader.size() && poll(&p, 1, 2000) > 0) {
        char buffer[16];
        ssize_t n = recv(seen.sock, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        left.append(buffer, n);
      }
      EXPECT_EQ(left, c.left_for_reader);
      close(seen.sock);
      seen.sock = -1;
    }
    server.finish();
    if (c.reply_sent) {
      char expected[CONN_REPLY_LENGTH];
      conn_login_reply(reinterpret_cast<const unsigned char*>(salt.data()), c.password, expected);
      EXPECT_EQ(server.reply, std::string(expected, sizeof(expected)));
    }
    // A failed login leaves nothing open on the server's side either.
    if (c.state != CONN_CONNECTED && (c.script.empty() || c.script.back().kind != step::CLOSE)) {
      EXPECT_TRUE(server.client_closed);
    }
  }
  EXPECT_EQ(open_descriptors(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(Server, ConnGreeting, ::testing::ValuesIn(greeting_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnWorker, UnknownServiceFailsToResolve) {
  // A numeric host and a service name no system knows: no name server asked.
  conn_start(request("127.0.0.1", "no-such-service-here", "x"));
  ASSERT_TRUE(wait_result());
  EXPECT_EQ(seen.state, CONN_ERR_RESOLVE);
  EXPECT_EQ(seen.progress, 1);
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(ConnWorker, RefusedPortFailsToConnect) {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  socklen_t length = sizeof(address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);  // bound once, never listening: nobody answers there

  conn_start(request("127.0.0.1", std::to_string(ntohs(address.sin_port)), "x"));
  ASSERT_TRUE(wait_result());
  EXPECT_EQ(seen.state, CONN_ERR_CONNECT);
  EXPECT_EQ(seen.progress, 2);
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(ConnWorker, AbandonedBeforeResolvingShowsNothing) {
  server_t server;
  server.start({});
  conn_t* conn = request("127.0.0.1", std::to_string(server.port), "x");
  conn_cancel(conn);
  conn_start(conn);
  ASSERT_TRUE(wait_result());
  EXPECT_TRUE(seen.released);
  EXPECT_FALSE(seen.result);
  EXPECT_EQ(seen.progress, 0);
  server.finish(0);
  EXPECT_FALSE(server.accepted);
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(ConnWorker, AbandonedWhileConnecting) {
  // A listener whose queue is full: the connect waits for a free place.
  server_t server;
  server.start({}, 0);
  int filler = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(server.port);
  server.stop = true;  // the server accepts nothing
  server.thread.join();
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

  conn_t* conn = request("127.0.0.1", std::to_string(server.port), "x");
  conn_start(conn);
  gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (conn->state != CONN_CONNECTING && g_get_monotonic_time() < end) g_usleep(1000);
  ASSERT_EQ(conn->state, CONN_CONNECTING);
  g_usleep(50000);
  conn_cancel(conn);
  // Make room: the connect completes on its next try and sees the cancel.
  int taken = accept(server.listener, nullptr, nullptr);
  ASSERT_TRUE(wait_result());
  EXPECT_TRUE(seen.released);
  EXPECT_FALSE(seen.result);
  if (taken >= 0) close(taken);
  close(filler);
  // The worker's own connection, if it made one, was closed by the worker.
  int late = accept4(server.listener, nullptr, nullptr, SOCK_NONBLOCK);
  if (late >= 0) {
    char byte;
    pollfd p = {late, POLLIN, 0};
    EXPECT_GT(poll(&p, 1, 2000), 0);
    EXPECT_EQ(recv(late, &byte, 1, 0), 0);  // end of stream: closed
    close(late);
  }
  server.finish();
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(ConnWorker, AbandonedWhileWaitingForTheGreeting) {
  server_t server;
  server.start({wait_go(), send(salt + "G")});
  conn_t* conn = request("127.0.0.1", std::to_string(server.port), "secret");
  conn_greeting_timeout_ms = 5000;
  conn_start(conn);
  gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (conn->state != CONN_AUTHENTICATING && g_get_monotonic_time() < end) g_usleep(1000);
  ASSERT_EQ(conn->state, CONN_AUTHENTICATING);
  conn_cancel(conn);  // the dialog is closed and forgets the request
  server.go = true;   // the wait ends; the worker sees the cancel
  ASSERT_TRUE(wait_result());
  EXPECT_TRUE(seen.released);
  EXPECT_FALSE(seen.result);
  server.finish();
  EXPECT_TRUE(server.client_closed);
  EXPECT_TRUE(server.reply.empty());
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(ConnWorker, AbandonedAfterLoginClosesTheLink) {
  server_t server;
  server.start({send(salt + "G"), read_reply()});
  conn_t* conn = request("127.0.0.1", std::to_string(server.port), "secret");
  conn_start(conn);
  // The socket is handed over just before the result is posted; the main
  // loop has not run the result yet.
  gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (conn->sock < 0 && g_get_monotonic_time() < end) g_usleep(1000);
  ASSERT_GE(conn->sock, 0);
  g_usleep(20000);
  ASSERT_EQ(conn->state, CONN_CONNECTED);
  conn_cancel(conn);
  ASSERT_TRUE(wait_result());
  EXPECT_TRUE(seen.released);
  EXPECT_FALSE(seen.result);
  server.finish();
  EXPECT_EQ(server.reply.size(), CONN_REPLY_LENGTH);
  EXPECT_TRUE(server.client_closed);
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(ConnWorker, WithoutAResultCallbackTheWorkerLetsGo) {
  server_t server;
  server.start({send(salt + "G"), read_reply()});
  conn_t* conn = conn_new("127.0.0.1", std::to_string(server.port).c_str(), "secret");
  std::thread worker([conn] { tuner_open_socket(conn); });
  worker.join();
  server.finish();
  EXPECT_TRUE(server.client_closed);
  EXPECT_EQ(open_descriptors(), descriptors);
}

}  // namespace
