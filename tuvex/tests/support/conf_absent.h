#pragma once
// The kept password on a desktop without a key ring: it works for this run,
// the status bar says why once, no dialog stops the save, and nothing goes to
// the file. Shared by the worlds without one (no session bus at all, a bus
// where no Secret Service is provided).

#include "support/conf_fixture.h"

#include <gtest/gtest.h>

namespace {

struct absent_case {
  const char* name;
  const char* file;    // connection group lines
  const char* typed;   // set during the run, or null
  const char* loaded;  // after loading
  bool told;           // one status message expected
};
CONF_CASE_NAME(absent_case)

class ConfAbsentTest : public ::testing::TestWithParam<absent_case> {
 protected:
  void SetUp() override { conf_key_ring_start(10000); }
  void TearDown() override { conf_key_ring_done(); }

  scratch_dir dir;
  std::string file = dir.file("tuvex.conf");
};

TEST_P(ConfAbsentTest, PasswordLastsThisRunOnly) {
  const absent_case& c = GetParam();
  write_file(file, std::string("[connection]\nhost=a;\n") + c.file);
  conf_init(file.c_str());
  EXPECT_STREQ(conf.connection.password, c.loaded);
  if (c.typed) conf_update_string_const(&conf.connection.password, c.typed);
  std::string password = conf.connection.password;

  conf_write();
  // The file is there before the key ring has had its say.
  EXPECT_EQ(key_value(read_file(file), "connection", "host"), "a;");
  EXPECT_TRUE(conf_secret_wait(5000));
  conf_write();
  EXPECT_TRUE(conf_secret_wait(5000));

  EXPECT_TRUE(conf_messages.empty()) << conf_messages[0].text;
  ASSERT_EQ(conf_statuses.size(), c.told ? 1u : 0u);
  if (c.told) {
    EXPECT_EQ(conf_statuses[0],
              "The password is kept until tuvex ends: there is no key ring on this desktop.");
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

const absent_case absent_cases[] = {
    {"TypedPassword", "port=1\n", "n0-st0re-Pass", "", true},
    {"OldFileKey", "password=l3gacy-Pass\n", nullptr, "l3gacy-Pass", true},
    {"NoPassword", "port=1\n", nullptr, "", false},
    {"OldFileKeyEmptied", "password=l3gacy-Pass\n", "", "l3gacy-Pass", false},
};

INSTANTIATE_TEST_SUITE_P(NoKeyring, ConfAbsentTest, ::testing::ValuesIn(absent_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
