#pragma once
// A scripted tuner server on loopback TCP for hostile-input tests: it takes
// one client, optionally asks for the password (salted SHA-1 login), waits
// for the start command "x", answers "OK" and sends its lines, once or over
// and over until the client goes away.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class script_server {
 public:
  std::vector<std::string> lines;  // sent after "OK", each with its line feed
  bool login = false;              // ask for `password` first
  std::string password;
  bool repeat = false;       // send the lines again and again
  bool close_after = false;  // close once they are sent (when not repeating)

  script_server();
  ~script_server();
  int port() const { return port_; }
  void start();
  // Opens a client link to it (for a reader thread of the test's own).
  int connect_client() const;
  // Lines sent so far, counting repeats.
  long sent() const { return sent_.load(); }
  void stop();

 private:
  void run();
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> client_{-1};
  std::atomic<bool> stop_{false};
  std::atomic<long> sent_{0};
  std::thread thread_;
};
