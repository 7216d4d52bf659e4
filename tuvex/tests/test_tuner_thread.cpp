// The reader thread end to end: a socket pair or a pseudo-terminal stands in
// for the tuner, the main loop receives what the thread posts.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/tuner_sink.h"
#include "tuner-callbacks.h"
#include "tuner.h"

namespace {

constexpr int WAIT_MS = 5000;  // generous: only a hang should ever reach it

using posts_t = std::vector<std::string>;

// Everything the peer can read within timeout_ms, until it reads n bytes or
// the link closes.
std::string peer_read(int fd, size_t n, int timeout_ms = WAIT_MS) {
  std::string got;
  const gint64 end = g_get_monotonic_time() + (gint64)timeout_ms * 1000;
  while (got.size() < n) {
    int left = (int)((end - g_get_monotonic_time()) / 1000);
    if (left <= 0) break;
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) break;
    char buf[256];
    ssize_t r = read(fd, buf, std::min(sizeof buf, n - got.size()));
    if (r <= 0) break;
    got.append(buf, (size_t)r);
  }
  return got;
}

// True when the peer sees the link closed (end of file, hang-up or error).
bool peer_sees_close(int fd) {
  const gint64 end = g_get_monotonic_time() + (gint64)WAIT_MS * 1000;
  while (g_get_monotonic_time() < end) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    ssize_t r = read(fd, &c, 1);
    if (r <= 0) return true;
  }
  return false;
}

void peer_write(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t r = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (r < 0 && errno == ENOTSOCK) r = write(fd, data.data() + done, data.size() - done);
    if (r < 0 && errno == EINTR) continue;
    ASSERT_GT(r, 0) << "peer write failed: " << strerror(errno);
    done += (size_t)r;
  }
}

long rss_kb() {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
  fclose(f);
  return kb;
}

// One link with a recording sink. The tuner's side goes to the thread; the
// test talks on the peer's side.
class TunerLink : public testing::Test {
 protected:
  int link_fd = -1;
  int peer = -1;
  int type = TUNER_THREAD_SOCKET;
  tuner_loop_recorder_t recorder;
  tuner_sink_t sink{};
  tuner_thread_t* thread = nullptr;

  void TearDown() override {
    if (thread && !recorder.ended) {
      tuner_thread_cancel(thread);
      main_loop_pump_until([&] { return recorder.ended != nullptr; }, WAIT_MS);
    }
    if (peer >= 0) close(peer);
    tuner_thread_serial_delay_us = 1750000;
  }

  void open_socket() {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    link_fd = sv[0];
    peer = sv[1];
    type = TUNER_THREAD_SOCKET;
  }

  // The program's side is the terminal (as a serial device would be), the
  // tuner's side the pty master.
  void open_pty() {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios t;
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
    fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
    link_fd = slave;
    peer = master;
    type = TUNER_THREAD_SERIAL;
    tuner_thread_serial_delay_us = 0;
  }

  void start() {
    sink = recorder.sink();
    thread = tuner_thread_new_with_sink(type, link_fd, &sink);
  }

  void expect_start() const { EXPECT_EQ(peer_read(peer, 2), "x\n"); }

  bool wait_ended() const {
    return main_loop_pump_until([&] { return recorder.ended != nullptr; }, WAIT_MS);
  }

  // Pumps until the n-th post has arrived.
  bool wait_posts(size_t n) const {
    return main_loop_pump_until([&] { return recorder.posts.size() >= n; }, WAIT_MS);
  }
};

class TunerLinkBoth : public TunerLink, public testing::WithParamInterface<int> {
 protected:
  void open() {
    if (GetParam() == TUNER_THREAD_SOCKET)
      open_socket();
    else
      open_pty();
  }
};

TEST_P(TunerLinkBoth, StartsWithXThenPostsLinesInOrderUntilX) {
  open();
  start();
  expect_start();
  peer_write(peer,
             "T87500\r\n"
             "Ss45.5,12,3\n"
             "R0123456789ABCDEF00\r\n"  // a carriage return stays in the payload
             "P12AB?\n"
             "OK\n"
             "X\n"
             "Y1\n");
  ASSERT_TRUE(wait_ended());
  EXPECT_EQ(recorder.posts, (posts_t{"freq 87500", "signal 45.5 1", "cci 12", "aci 3", "pi 70315",
                                     "ready 0", "disconnect"}));
  EXPECT_EQ(recorder.ended, thread);
  EXPECT_TRUE(peer_sees_close(peer));
}

TEST_P(TunerLinkBoth, LoginRefusedEndsTheLinkAfterItsPost) {
  open();
  start();
  expect_start();
  peer_write(peer, "Y1\na0\nY2\n");
  ASSERT_TRUE(wait_ended());
  EXPECT_EQ(recorder.posts, (posts_t{"volume 1", "unauthorized 0", "disconnect"}));
  EXPECT_TRUE(peer_sees_close(peer));
}

TEST_P(TunerLinkBoth, ManyLinesArriveInOrder) {
  open();
  start();
  expect_start();
  std::string stream;
  posts_t want;
  for (int i = 0; i < 3000; i++) {
    stream += "Y" + std::to_string(i) + "\n";
    want.push_back("volume " + std::to_string(i));
    if (i % 7 == 0) {
      stream += "Ss" + std::to_string(i) + ",1\n";
      want.push_back("signal " + std::to_string(i) + " 1");
      want.push_back("cci 1");
    }
  }
  std::thread writer([&] { peer_write(peer, stream); });
  ASSERT_TRUE(wait_posts(want.size()));
  writer.join();
  EXPECT_EQ(recorder.posts, want);
}

TEST_P(TunerLinkBoth, ClosedPeerEndsTheLink) {
  open();
  start();
  expect_start();
  peer_write(peer, "Y5\nY6");  // the last line never ends
  ASSERT_TRUE(wait_posts(1));
  close(peer);
  peer = -1;
  ASSERT_TRUE(wait_ended());
  EXPECT_EQ(recorder.posts, (posts_t{"volume 5", "disconnect"}));
}

TEST_P(TunerLinkBoth, CancelEndsTheLinkWithoutTraffic) {
  open();
  start();
  expect_start();
  const gint64 t0 = g_get_monotonic_time();
  tuner_thread_cancel(thread);
  ASSERT_TRUE(wait_ended());
  // The thread notices within one wait (50 or 200 ms); a blocking read
  // would never end. The bound here leaves room for a loaded machine.
  EXPECT_LT(g_get_monotonic_time() - t0, 2000000);
  EXPECT_EQ(recorder.posts, posts_t{"disconnect"});
  EXPECT_TRUE(peer_sees_close(peer));
}

TEST_P(TunerLinkBoth, LongLineIsCutToItsFirst9999Bytes) {
  open();
  start();
  expect_start();
  // The comma lies beyond the cut, so no CCI may come.
  std::string line = "Ss45.5" + std::string(12000 - 6, ' ') + ",12\n";
  std::thread writer([&] { peer_write(peer, line + "Y3\n"); });
  ASSERT_TRUE(wait_posts(2));
  writer.join();
  EXPECT_EQ(recorder.posts, (posts_t{"signal 45.5 1", "volume 3"}));
}

TEST_P(TunerLinkBoth, GarbageAndNulBytesAreSurvived) {
  open();
  start();
  expect_start();
  std::mt19937 random(1);
  std::string garbage(200000, '\0');
  bool line_start = true;
  for (char& c : garbage) {
    c = (char)(random() % 256);
    if (random() % 16 == 0) c = '\n';
    // Lines that would end the link are kept out.
    if (line_start && (c == 'X' || c == 'a')) c = '#';
    line_start = c == '\n';
  }
  std::thread writer([&] { peer_write(peer, garbage + "\nY9\n"); });
  ASSERT_TRUE(main_loop_pump_until(
      [&] { return !recorder.posts.empty() && recorder.posts.back() == "volume 9"; }, 4 * WAIT_MS));
  writer.join();
  EXPECT_EQ(recorder.ended, nullptr);
}

// A tuner that stops reading: commands fill the link until it takes no
// more. The writer gives up after a few seconds without progress instead of
// holding the main loop for good, refuses what follows at once, and the link
// ends as a lost one does.
TEST_P(TunerLinkBoth, PeerThatStopsReadingEndsTheLinkInsteadOfBlocking) {
  open();
  start();
  expect_start();
  std::atomic<bool> done{false};
  testing::internal::CaptureStdout();
  std::thread writer([&] {
    const std::string command = "T87500" + std::string(1000, '0');
    for (int i = 0; i < 2000; i++) tuner_write(thread, command.c_str());  // 2 MB
    done = true;
  });
  // Generous: only a writer blocked for good reaches it.
  const bool returned = main_loop_pump_until([&] { return done.load(); }, 60000);
  if (!returned) {
    shutdown(peer, SHUT_RDWR);  // lets the blocked writer go
    close(peer);
    peer = -1;
  }
  writer.join();
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(returned) << "the writer was blocked";
  EXPECT_NE(log.find("write ERROR: T87500"), std::string::npos) << "the stalled command";
  EXPECT_TRUE(wait_ended()) << "the link ends";
}

INSTANTIATE_TEST_SUITE_P(Links, TunerLinkBoth,
                         testing::Values(TUNER_THREAD_SOCKET, TUNER_THREAD_SERIAL),
                         [](const auto& info) {
                           return std::string(info.param == TUNER_THREAD_SOCKET ? "socket"
                                                                                : "serial");
                         });

TEST_F(TunerLink, HundredMegabyteLineKeepsMemoryBounded) {
  open_socket();
  start();
  expect_start();
  const long before = rss_kb();
  std::thread writer([&] {
    peer_write(peer, "Y42");
    const std::string chunk(1 << 16, 'z');
    for (int i = 0; i < 100 * 16; i++) peer_write(peer, chunk);
    peer_write(peer, "\nY7\n");
  });
  ASSERT_TRUE(main_loop_pump_until([&] { return recorder.posts.size() >= 2; }, 12 * WAIT_MS));
  writer.join();
  EXPECT_EQ(recorder.posts, (posts_t{"volume 42", "volume 7"}));
  EXPECT_LT(rss_kb() - before, 32 * 1024);
}

TEST_F(TunerLink, SerialCancelDuringTheStartDelayEndsAtOnce) {
  open_pty();
  tuner_thread_serial_delay_us = 60 * 1000000LL;
  start();
  g_usleep(50000);
  tuner_thread_cancel(thread);
  ASSERT_TRUE(wait_ended());
  EXPECT_EQ(recorder.posts, posts_t{"disconnect"});
  EXPECT_EQ(peer_read(peer, 1, 100), "");  // "x" was never sent
}

TEST_F(TunerLink, WriteSendsOneLineAndLogsIt) {
  open_socket();
  start();
  expect_start();
  testing::internal::CaptureStdout();
  tuner_write(thread, "T87500");
  tuner_write(thread, "");  // the scan stop: a bare line feed
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(peer_read(peer, 8), "T87500\n\n");
  // The thread may log too, so only these lines are looked for.
  EXPECT_NE(log.find("write: T87500\n"), std::string::npos) << log;
  EXPECT_NE(log.find("write: \n"), std::string::npos) << log;
}

TEST_F(TunerLink, WriteAfterTheLinkEndedIsRefused) {
  open_socket();
  start();
  expect_start();
  peer_write(peer, "X\n");
  ASSERT_TRUE(wait_ended());
  testing::internal::CaptureStdout();
  tuner_write(recorder.ended, "Y1");
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("write ERROR: Y1\n"), std::string::npos) << log;
  EXPECT_TRUE(peer_sees_close(peer));
}

TEST(TunerWrite, WithoutALinkWritesAndLogsNothing) {
  testing::internal::CaptureStdout();
  tuner_write(nullptr, "T87500");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Writer failures on objects whose thread never ran.
TEST(TunerWrite, SocketErrorIsLoggedAndShutsTheSocketDown) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  close(sv[1]);
  tuner_thread_t link{};
  link.handle = sv[0];
  link.type = TUNER_THREAD_SOCKET;
  testing::internal::CaptureStdout();
  tuner_write(&link, "T87500");  // the peer is gone: no SIGPIPE, an error
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "write ERROR: T87500\n");
  close(sv[0]);
}

TEST(TunerWrite, SerialErrorIsLogged) {
  tuner_thread_t link{};
  link.handle = -1;
  link.type = TUNER_THREAD_SERIAL;
  testing::internal::CaptureStdout();
  tuner_write(&link, "x");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "write ERROR: x\n");
}

TEST(TunerWrite, RawSocketWriter) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  EXPECT_EQ(tuner_write_socket(sv[0], "abc", 3), 1);
  EXPECT_EQ(peer_read(sv[1], 3), "abc");
  close(sv[1]);
  EXPECT_EQ(tuner_write_socket(sv[0], "abc", 3), 0);
  // Shut down after the error: the socket reads its end at once.
  char c;
  EXPECT_EQ(recv(sv[0], &c, 1, MSG_DONTWAIT), 0);
  close(sv[0]);
}

TEST(TunerThreadDeathTest, UnknownTypeIsAProgrammingError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(tuner_thread_new(2, -1),
               "type == TUNER_THREAD_SERIAL \\|\\| type == TUNER_THREAD_SOCKET");
}

// The hand-over to the main loop, with the values written down where the
// program would run their handlers.
posts_t handed;
bool handed_end = false;

void run_recorded(GSourceFunc handler, gpointer data) {
  handed.push_back(tuner_describe_post(handler, data));
  if (handler == tuner_disconnect) {
    tuner_thread_free(static_cast<tuner_thread_t*>(data));
    handed_end = true;
  }
}

class TunerHandover : public testing::Test {
 protected:
  int sv[2] = {-1, -1};
  tuner_thread_t* thread = nullptr;
  std::atomic<bool> written{false};
  std::thread writer;

  void SetUp() override {
    handed.clear();
    handed_end = false;
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    thread = tuner_thread_new(TUNER_THREAD_SOCKET, sv[0], run_recorded);
    EXPECT_EQ(peer_read(sv[1], 2), "x\n");
  }
  void TearDown() override {
    if (!handed_end) tuner_thread_cancel(thread);
    main_loop_pump_until([] { return handed_end; }, WAIT_MS);
    if (sv[1] >= 0) shutdown(sv[1], SHUT_RDWR);
    if (writer.joinable()) writer.join();
    if (sv[1] >= 0) close(sv[1]);
  }

  // Far more than the socket's buffers and the queue hold together.
  void flood(int lines, posts_t* want) {
    std::string stream;
    for (int i = 0; i < lines; i++) {
      stream += "Y" + std::to_string(i) + "\n";
      if (want) want->push_back("volume " + std::to_string(i));
    }
    writer = std::thread([this, stream] {
      size_t done = 0;
      while (done < stream.size()) {
        ssize_t r = send(sv[1], stream.data() + done, stream.size() - done, MSG_NOSIGNAL);
        if (r <= 0) return;
        done += (size_t)r;
      }
      written = true;
    });
  }
};

TEST_F(TunerHandover, ABusyMainLoopHoldsTheReaderBackWithoutLosingOrder) {
  posts_t want;
  flood(300000, &want);
  // The main loop runs nothing meanwhile: the reader must stop taking bytes,
  // so the sender is held by the socket instead of memory growing.
  g_usleep(500000);
  EXPECT_FALSE(written.load()) << "the reader took everything into memory";
  const size_t waiting = tuner_thread_waiting(thread);
  EXPECT_GT(waiting, 0u);
  EXPECT_LE(waiting, 2 * TUNER_HANDOVER_MAX);
  const gint64 end = g_get_monotonic_time() + 12 * G_USEC_PER_SEC;
  while (!written.load() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(written.load());
  writer.join();
  shutdown(sv[1], SHUT_WR);  // the peer closes after its last line
  ASSERT_TRUE(main_loop_pump_until([] { return handed_end; }, WAIT_MS));
  want.push_back("disconnect");
  EXPECT_EQ(handed, want) << "every value, in order, and the disconnect after the last";
}

TEST_F(TunerHandover, CancelReachesAReaderThatIsHeldBack) {
  flood(300000, nullptr);
  g_usleep(300000);
  ASSERT_FALSE(written.load());
  tuner_thread_cancel(thread);
  ASSERT_TRUE(main_loop_pump_until([] { return handed_end; }, WAIT_MS));
  ASSERT_FALSE(handed.empty());
  EXPECT_EQ(handed.back(), "disconnect");
  EXPECT_EQ(handed.size() - 1, (size_t)std::count_if(handed.begin(), handed.end(), [](auto& p) {
              return p.rfind("volume ", 0) == 0;
            }));
}

// The production path: idle callbacks into the real handlers and the real
// tuner_disconnect, which clears the record and frees the thread object.
TEST(TunerThreadIdle, ValuesReachTheTunerRecordAndDisconnectClearsIt) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios t;
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  tuner_thread_serial_delay_us = 0;
  tuner = tuner_t{};
  tuner_clear_all();
  tuner.thread = tuner_thread_new(TUNER_THREAD_SERIAL, slave);
  EXPECT_EQ(peer_read(master, 2), "x\n");
  peer_write(master, "T87500\nY42\nOK\n");
  ASSERT_TRUE(main_loop_pump_until([] { return tuner.ready == 1; }, WAIT_MS));
  EXPECT_EQ(tuner.freq, 87500);
  EXPECT_EQ(tuner.volume, 42);
  close(master);
  ASSERT_TRUE(main_loop_pump_until([] { return tuner.thread == nullptr; }, WAIT_MS));
  EXPECT_EQ(tuner.ready, 0);
  EXPECT_EQ(tuner.freq, 0);
  EXPECT_EQ(tuner.volume, 42);
  tuner_thread_serial_delay_us = 1750000;
}

}  // namespace
