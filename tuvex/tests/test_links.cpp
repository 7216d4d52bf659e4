// The listening address setting as the outside links read it: what it binds
// to, what it refuses, and which peers it lets in.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "conf.h"
#include "links.h"

namespace {

in_addr ip(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a;
}

// The setting lives in the global conf, so it is emptied after every test to keep one test's
// address from reaching the next.
class Links : public testing::Test {
 protected:
  void TearDown() override { conf_update_string(&conf.links.listen_address, g_strdup("")); }
  void set(const char* value) { conf_update_string(&conf.links.listen_address, g_strdup(value)); }
};

// Spaces around the value are ignored, and an empty value means loopback. Host names, shortened or
// hex forms and IPv6 are refused.
TEST_F(Links, TheSettingNamesOneAddressOrNone) {
  struct {
    const char* setting;
    const char* bound;  // null: refused
  } cases[] = {
      {"", "127.0.0.1"},          {"   ", "127.0.0.1"},
      {"*", "0.0.0.0"},           {" 192.168.1.5 ", "192.168.1.5"},
      {"127.0.0.2", "127.0.0.2"}, {"localhost", nullptr},
      {"192.168.1", nullptr},     {"192.168.1.300", nullptr},
      {"::1", nullptr},           {"* 127.0.0.1", nullptr},
      {"0x7f.1", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.setting + "\"");
    set(c.setting);
    in_addr a{};
    ASSERT_EQ(c.bound != nullptr, links_listen_address(&a));
    // For a refused setting only the result counts; the address is not looked at.
    if (!c.bound) continue;
    char text[INET_ADDRSTRLEN];
    EXPECT_STREQ(c.bound, inet_ntop(AF_INET, &a, text, sizeof(text)));
  }
}

TEST_F(Links, OnlyProgramsOfThisMachineComeInByDefault) {
  struct {
    const char* setting;
    const char* peer;
    bool allowed;
  } cases[] = {
      {"", "127.0.0.1", true}, {"", "127.255.0.9", true},  {"", "192.168.1.7", false},
      {"", "10.0.0.1", false}, {"*", "192.168.1.7", true}, {"192.168.1.5", "192.168.1.7", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.setting + "\" from " + c.peer);
    set(c.setting);
    EXPECT_EQ(c.allowed, links_peer_allowed(ip(c.peer)));
  }
}

}  // namespace
