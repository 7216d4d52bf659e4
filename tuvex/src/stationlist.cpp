/*
 * Exchanges short text datagrams over UDP: reported values are queued by key and sent together
 * from a main-loop timer, while a thread receives tuning and bandwidth requests. The thread does
 * not touch the tuner; handle_request merges what it reads into pending, and apply_requests
 * carries that out later on the main loop. One mutex covers the queue, the AF ring, pending and
 * the destination address. A permitted peer's datagram also moves the destination to its address,
 * so later reports go there. Reports made while the link is down are dropped, so stationlist_init
 * must have succeeded first.
 */
#include "stationlist.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <glib.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "conf.h"
#include "links.h"
#include "report.h"
#include "tuner-filters.h"
#include "tuner.h"
#include "ui-tuner-set.h"

void (*stationlist_bw_hook)(int index) = nullptr;

namespace {

const char* const TITLE = "SRCP";
const char* const PROGRAM = "TUVEX";
constexpr int SEND_MS = 200;
constexpr int WAIT_MS = 100;  // how often the thread looks at the stop flag
constexpr int AF_SLOTS = 25;
constexpr size_t MAX_DATAGRAM = 1023;
constexpr guint FRAME_MS = 16;  // requests are applied at most this often

std::atomic<int> stationlist_socket{-1};
std::atomic<int> stationlist_client{-1};
guint stationlist_sender = 0;
std::atomic<bool> stopping{false};
GThread* thread = nullptr;

// Guards the queue, the AF ring and the destination.
GMutex stationlist_mutex;
std::vector<std::pair<std::string, std::string>> stationlist_buffer;
uint8_t stationlist_af_buffer[AF_SLOTS];
uint8_t stationlist_af_buffer_pos = 0;
sockaddr_in stationlist_client_addr;

// Holds the mutex for one scope. A GMutex is not recursive, so code inside such a scope must call
// add_locked; stationlist_add would lock again and hang.
struct locked {
  locked() { g_mutex_lock(&stationlist_mutex); }
  ~locked() { g_mutex_unlock(&stationlist_mutex); }
  locked(const locked&) = delete;
  locked& operator=(const locked&) = delete;
};

// Caller holds the mutex.
void add_locked(const char* key, std::string value) {
  // A queued key keeps its place and takes the new value, so a level that changes ten times
  // between two sends goes out once, with the last reading.
  for (auto& pair : stationlist_buffer) {
    if (pair.first == key) {
      pair.second = std::move(value);
      return;
    }
  }
  stationlist_buffer.emplace_back(key, std::move(value));
}

void stationlist_add(const char* key, std::string value) {
  if (!stationlist_is_up()) return;
  locked hold;
  add_locked(key, std::move(value));
}

std::string format(const char* fmt, int value) {
  char text[16];
  g_snprintf(text, sizeof(text), fmt, value);
  return text;
}

// Each character as its byte value: Latin-1 for what fits, "?" for the rest.
std::vector<unsigned> char_codes(const char* text) {
  std::vector<unsigned> codes;
  if (!text) return codes;
  // Text that is not UTF-8 is taken byte for byte. Otherwise U+00E9 becomes E9, while U+0142 lies
  // above FF and becomes a question mark, so no code needs more than two hex digits.
  if (!g_utf8_validate(text, -1, nullptr)) {
    for (const char* p = text; *p; ++p) codes.push_back(static_cast<unsigned char>(*p));
    return codes;
  }
  for (const char* p = text; *p; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    codes.push_back(c <= 0xFF ? c : '?');
  }
  return codes;
}

// With freq and pi queued, the text is from=TUVEX;freq=98500000;pi=1234. An empty queue sends
// nothing but keeps the timer running.
gboolean stationlist_send(gpointer) {
  std::string datagram;
  {
    locked hold;
    if (stationlist_buffer.empty()) return G_SOURCE_CONTINUE;
    datagram = std::string("from=") + PROGRAM;
    for (const auto& pair : stationlist_buffer) datagram += ";" + pair.first + "=" + pair.second;
    stationlist_buffer.clear();
  }
  sockaddr_in to;
  {
    locked hold;
    // Copied under the lock because the receiving thread may be changing the address; sendto then
    // runs without holding the mutex.
    to = stationlist_client_addr;
  }
  // Non-blocking: a full buffer loses one report, never the window.
  sendto(stationlist_client, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
         reinterpret_cast<sockaddr*>(&to), sizeof(to));
  return G_SOURCE_CONTINUE;
}

// ---- Requests, applied on the main loop ----

// What the peers asked for and the main loop has not done yet: the latest of
// each kind, so a flood costs no more than one request.
struct requests_t {
  bool tune = false;
  int freq_hz = 0;
  bool set_bw = false;
  int bw_hz = 0;
  bool ask_freq = false;
  bool ask_bw = false;
};
requests_t pending;               // under stationlist_mutex
std::atomic<bool> posted{false};  // a run of apply_requests is on its way

gboolean apply_requests(gpointer) {
  // Cleared before pending is taken: a request stored after the copy then finds posted false and
  // schedules another run. Cleared afterwards, such a request could wait in pending with no run
  // coming.
  posted = false;
  requests_t r;
  {
    locked hold;
    r = pending;
    pending = {};
  }
  if (!stationlist_is_up()) return G_SOURCE_REMOVE;
  if (r.tune) tuner_set_frequency(r.freq_hz / 1000);
  if (r.set_bw && stationlist_bw_hook) {
    int index = tuner_filter_index_from_bw(r.bw_hz);
    if (index >= 0) stationlist_bw_hook(index);
  }
  // A query only reports: the station data and the AF ring stay.
  if (r.ask_freq) stationlist_add("freq", format("%d", tuner_get_freq() * 1000));
  if (r.ask_bw) stationlist_bw(tuner_filter_bw(tuner.filter));
  return G_SOURCE_REMOVE;
}

bool parse_int(const char* text, gint64 min, int* out) {
  gint64 value;
  if (!g_ascii_string_to_signed(text, 10, min, G_MAXINT, &value, nullptr)) return false;
  *out = static_cast<int>(value);
  return true;
}

// Runs on the receiving thread; true when the datagram asked for anything.
bool handle_request(char* datagram) {
  requests_t r;
  bool any = false;
  // The parameter doubles as strtok_r's save pointer once its start has been passed in. For
  // freq=98500000;bandwidth=? the first token sets tune and freq_hz and the second sets ask_bw; a
  // later token of the same kind overrides an earlier one.
  for (char* token = strtok_r(datagram, ";", &datagram); token;
       token = strtok_r(nullptr, ";", &datagram)) {
    char* equals = strchr(token, '=');
    if (!equals || !equals[1]) continue;
    *equals = '\0';
    const char* key = token;
    const char* value = equals + 1;
    const bool query = strcmp(value, "?") == 0;
    int number;
    if (!g_ascii_strcasecmp(key, "freq")) {
      if (query)
        r.ask_freq = any = true;
      else if (parse_int(value, 0, &number))
        r.tune = any = true, r.freq_hz = number;
    } else if (!g_ascii_strcasecmp(key, "bandwidth")) {
      if (query)
        r.ask_bw = any = true;
      else if (parse_int(value, -G_MAXINT, &number))
        r.set_bw = any = true, r.bw_hz = number;
    }
  }
  if (!any) return false;
  locked hold;
  // Only the kinds present are merged, so a bandwidth request does not erase a tuning that still
  // waits.
  if (r.tune) pending.tune = true, pending.freq_hz = r.freq_hz;
  if (r.set_bw) pending.set_bw = true, pending.bw_hz = r.bw_hz;
  pending.ask_freq |= r.ask_freq;
  pending.ask_bw |= r.ask_bw;
  return true;
}

gpointer thread_stationlist(gpointer data) {
  const int fd = GPOINTER_TO_INT(data);
  char buffer[MAX_DATAGRAM + 1];
  while (!stopping) {
    pollfd p = {fd, POLLIN, 0};
    int n = poll(&p, 1, WAIT_MS);
    if (n == 0 || (n < 0 && errno == EINTR)) continue;
    if (n < 0) break;
    sockaddr_in from;
    socklen_t from_length = sizeof(from);
    ssize_t length =
        recvfrom(fd, buffer, MAX_DATAGRAM, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
    if (length < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      break;
    }
    // Checked before the text is read, so a refused peer can neither queue a request nor become
    // the destination.
    if (from.sin_family != AF_INET || !links_peer_allowed(from.sin_addr)) continue;
    buffer[length] = '\0';
    // At most one run waits; requests are applied at most once a frame.
    if (handle_request(buffer) && !posted.exchange(true))
      g_timeout_add(FRAME_MS, apply_requests, nullptr);
    locked hold;
    stationlist_client_addr.sin_addr = from.sin_addr;
  }
  return nullptr;
}

bool is_station_data(const std::string& key) {
  for (const char* k : {"pi", "pty", "ecc", "ps", "rt1", "rt2", "af"})
    if (key == k) return true;
  return false;
}

// Non-blocking matters for the receiver too: if poll reports data that is then gone, recvfrom
// returns EAGAIN and the thread gets back to the stop flag.
int udp_socket() { return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

}  // namespace

bool stationlist_is_up() { return stationlist_socket >= 0 && stationlist_client >= 0; }

void stationlist_init() {
  if (stationlist_is_up()) return;
  const int port = conf.logs.srcp_port;
  // Reuses a receiving socket left open when an earlier call could not create the sending one.
  int fd = stationlist_socket >= 0 ? stationlist_socket.load() : udp_socket();
  if (fd < 0) {
    report_dialog(true, GTK_MESSAGE_ERROR, TITLE, "stationlist_init: socket");
    return;
  }
  if (stationlist_socket < 0) {
    if (!links_bind(fd, port, TITLE)) {
      close(fd);
      return;
    }
    stationlist_socket = fd;
  }
  int client = udp_socket();
  if (client < 0) {
    report_dialog(true, GTK_MESSAGE_ERROR, TITLE, "stationlist_init: socket (client)");
    return;
  }
  {
    locked hold;
    stationlist_client_addr = {};
    stationlist_client_addr.sin_family = AF_INET;
    // Until a permitted peer writes, reports go to this machine. The thread later changes only the
    // address; the port stays srcp_port - 1, such as 8999 for 9000.
    stationlist_client_addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    stationlist_client_addr.sin_port = htons(static_cast<uint16_t>(port - 1));
    stationlist_buffer.clear();
    memset(stationlist_af_buffer, 0, sizeof(stationlist_af_buffer));
    stationlist_af_buffer_pos = 0;
  }
  stationlist_client = client;
  stopping = false;
  thread = g_thread_new("thread_stationlist", thread_stationlist, GINT_TO_POINTER(fd));
  stationlist_sender = g_timeout_add(SEND_MS, stationlist_send, nullptr);
}

void stationlist_stop() {
  if (!stationlist_is_up()) return;
  const int client = stationlist_client.exchange(-1);
  shutdown(client, SHUT_RDWR);
  close(client);
  const int fd = stationlist_socket.exchange(-1);
  stopping = true;
  shutdown(fd, SHUT_RDWR);
  // The thread wakes within one wait; the port is free once this returns.
  if (thread) g_thread_join(thread);
  thread = nullptr;
  // Closed only after the join, because the thread polls this descriptor until it ends.
  close(fd);
  if (stationlist_sender) g_source_remove(stationlist_sender);
  stationlist_sender = 0;
  // Taken after the join: the thread needs the mutex to finish a datagram, and holding it while
  // waiting would deadlock.
  locked hold;
  stationlist_buffer.clear();
  pending = {};
}

void stationlist_freq(int khz) {
  if (!stationlist_is_up()) return;
  locked hold;
  // What is queued belongs to the station being left.
  std::erase_if(stationlist_buffer, [](const auto& pair) { return is_station_data(pair.first); });
  memset(stationlist_af_buffer, 0, sizeof(stationlist_af_buffer));
  stationlist_af_buffer_pos = 0;
  add_locked("freq", format("%d", khz * 1000));
}

void stationlist_rcvlevel(int level) { stationlist_add("RcvLevel", format("%d", level)); }

void stationlist_pi(int pi) {
  if (pi < 0) return;  // cleared, no PI to report
  stationlist_add("pi", format("%04X", pi & 0xFFFF));
}

void stationlist_pty(int pty) { stationlist_add("pty", format("%01X", pty)); }

void stationlist_ecc(uint8_t ecc) { stationlist_add("ecc", format("%02X", ecc)); }

void stationlist_ps(const char* ps) {
  std::vector<unsigned> codes = char_codes(ps);
  // Pads or cuts to eight characters, so the value has 16: AB becomes 4142 and then six times 20.
  codes.resize(8, ' ');
  std::string value;
  for (unsigned c : codes) value += format("%2X", static_cast<int>(c));
  stationlist_add("ps", std::move(value));
}

void stationlist_rt(int index, const char* text) {
  if (index != 0 && index != 1) return;
  std::string value;
  // Unlike the PS, this text is not padded: Hi gives 4869, and null or empty text queues an empty
  // value.
  for (unsigned c : char_codes(text)) value += format("%02X", static_cast<int>(c));
  stationlist_add(index ? "rt2" : "rt1", std::move(value));
}

void stationlist_bw(int hz) { stationlist_add("bandwidth", format("%d", hz)); }

void stationlist_af(uint8_t code) {
  if (!stationlist_is_up()) return;
  locked hold;
  stationlist_af_buffer[stationlist_af_buffer_pos] = code;
  stationlist_af_buffer_pos = (stationlist_af_buffer_pos + 1) % AF_SLOTS;
  std::string value;
  // The whole ring goes out in slot order, unused slots as 00: a first code 0A gives 0A and 24
  // times 00. From the 26th code on, the oldest is overwritten.
  for (uint8_t c : stationlist_af_buffer) value += format("%02X", c);
  add_locked("af", std::move(value));
}
