// The kept password when no credential store can be reached at all: it
// works for this run, the user is told once, and nothing goes to the file.

#include "test_conf_fixture.h"

#include <gtest/gtest.h>

// No session bus for this whole binary, before anything connects.
static const bool no_bus =
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tuvex-test-bus", TRUE);

namespace {

struct nobus_case {
  const char* name;
  const char* file;    // connection group lines
  const char* typed;   // set during the run, or null
  const char* loaded;  // after loading
  bool told;           // one warning expected
};

class ConfNoBusTest : public ::testing::TestWithParam<nobus_case> {
 protected:
  void SetUp() override {
    conf_secret_enabled = true;
    conf_secret_timeout_ms = 10000;
    ui_dialog_hook = conf_capture;
    conf_messages.clear();
  }
  void TearDown() override { ui_dialog_hook = nullptr; }

  scratch_dir dir;
  std::string file = dir.file("tuvex.conf");
};

TEST_P(ConfNoBusTest, PasswordLastsThisRunOnly) {
  const nobus_case& c = GetParam();
  write_file(file, std::string("[connection]\nhost=a;\n") + c.file);
  conf_init(file.c_str());
  EXPECT_STREQ(conf.connection.password, c.loaded);
  if (c.typed) conf_update_string_const(&conf.connection.password, c.typed);
  std::string password = conf.connection.password;

  conf_write();
  conf_write();

  auto warnings = conf_messages_of(GTK_MESSAGE_WARNING);
  ASSERT_EQ(warnings.size(), c.told ? 1u : 0u);
  if (c.told) {
    EXPECT_EQ(warnings[0].title, "Configuration");
    EXPECT_EQ(warnings[0].text.rfind("The password cannot be kept in the keyring:\n", 0), 0u)
        << warnings[0].text;
    EXPECT_EQ(warnings[0].text.find(password), std::string::npos);
  }
  EXPECT_EQ(conf.connection.password, password);
  std::string text = read_file(file);
  EXPECT_EQ(key_value(text, "connection", "password"), "<absent>");
  if (!password.empty()) {
    EXPECT_EQ(text.find(password), std::string::npos);
  }

  conf_messages.clear();
  conf_init(file.c_str());
  EXPECT_STREQ(conf.connection.password, "");
  EXPECT_TRUE(conf_messages.empty());
}

const nobus_case nobus_cases[] = {
  {"TypedPassword", "port=1\n", "n0-st0re-Pass", "", true},
  {"OldFileKey", "password=l3gacy-Pass\n", nullptr, "l3gacy-Pass", true},
  {"NoPassword", "port=1\n", nullptr, "", false},
  {"OldFileKeyEmptied", "password=l3gacy-Pass\n", "", "l3gacy-Pass", false},
};

INSTANTIATE_TEST_SUITE_P(NoBus, ConfNoBusTest, ::testing::ValuesIn(nobus_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
