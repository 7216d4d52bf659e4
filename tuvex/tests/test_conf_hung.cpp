// A credential store that takes calls and never answers (a key ring that
// starts on demand and waits for an unlock nobody can give): nothing waits
// for it, neither a save nor the end of the program, and it is given up
// after its own bound.

#include "support/conf_fixture.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace {

// The test bus unsets DISPLAY when it starts; the program still needs it.
const std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";

GTestDBus* bus;
GDBusConnection* service;

// Swallows every call made to the service's name, so no reply ever comes.
GDBusMessage* drop_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
  if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
    g_object_unref(message);
    return nullptr;
  }
  return message;
}

class ConfHungTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    GError* error = nullptr;
    service = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus),
        (GDBusConnectionFlags)(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(service, nullptr) << error->message;
    g_dbus_connection_add_filter(service, drop_calls, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        service, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    ASSERT_NE(reply, nullptr) << error->message;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    ASSERT_EQ(result, 1u);  // primary owner
  }
  static void TearDownTestSuite() {
    if (service) g_object_unref(service);
    // Stop without waiting for every client of the bus to let go of it.
    g_test_dbus_stop(bus);
    g_object_unref(bus);
  }

  void SetUp() override { conf_key_ring_start(200); }
  void TearDown() override { conf_key_ring_done(); }

  scratch_dir dir;
  std::string file = dir.file("tuvex.conf");
};

double seconds_since(gint64 start) {
  return (double)(g_get_monotonic_time() - start) / G_USEC_PER_SEC;
}

TEST_F(ConfHungTest, StoreThatNeverAnswersIsGivenUp) {
  write_file(file, "[connection]\nhost=a;\n");
  conf_init(file.c_str());
  EXPECT_STREQ(conf.connection.password, "");

  conf_update_string_const(&conf.connection.password, "hung-Pass");
  conf_write();
  conf_write();
  EXPECT_TRUE(conf_secret_wait(5000));

  EXPECT_TRUE(conf_messages.empty()) << conf_messages[0].text;
  EXPECT_EQ(conf_statuses,
            (std::vector<std::string>{
                "The kept password could not be read: the key ring did not answer.",
                "The password is kept until tuvex ends: the key ring did not answer.",
            }));
  EXPECT_STREQ(conf.connection.password, "hung-Pass");
  EXPECT_EQ(read_file(file).find("hung-Pass"), std::string::npos);
}

// With a bound far longer than any test, neither reading the kept password
// nor saving waits for the answer: the file is written at once.
TEST_F(ConfHungTest, NothingWaitsForTheAnswer) {
  conf_secret_timeout_ms = 60000;
  write_file(file, "[connection]\nhost=a;\npassword=l3gacy-Pass\n");
  gint64 start = g_get_monotonic_time();
  conf_init(file.c_str(), true);
  conf_read_secret();
  conf.window.x = 7;
  conf_update_string_const(&conf.connection.password, "typed-Pass");
  conf_write();
  EXPECT_LT(seconds_since(start), 10.0);
  EXPECT_TRUE(conf_secret_busy());
  std::string text = read_file(file);
  EXPECT_EQ(key_value(text, "window", "x"), "7");
  EXPECT_EQ(text.find("Pass"), std::string::npos);
  EXPECT_TRUE(conf_messages.empty());
  // A new load lets go of the call under way.
  conf_init(file.c_str(), true);
}

// The real program: a termination request ends it soon even with a kept
// password the key ring never answers for, whether it comes while the
// password is still being read or after the key ring has been given up.
struct terminate_case {
  const char* name;
  int after_ms;
};
CONF_CASE_NAME(terminate_case)

class ConfHungProgramTest : public ConfHungTest,
                            public ::testing::WithParamInterface<terminate_case> {};

TEST_P(ConfHungProgramTest, TerminateEndsTheProgram) {
  if (display.empty()) GTEST_SKIP() << "no display";
  write_file(file, "[connection]\nhost=a;\npassword=l3gacy-Pass\n[interface]\ndark_theme=false\n");
  int status = 0;
  double seconds = conf_run_until_terminated(file, g_test_dbus_get_bus_address(bus), display,
                                             GetParam().after_ms, &status);
  EXPECT_GE(seconds, 0) << "still running 10 s after SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_file(file).find("l3gacy-Pass"), std::string::npos);
}

const terminate_case terminate_cases[] = {
    {"WhileReading", 1000},
    {"AfterGivingUp", 4000},
};

INSTANTIATE_TEST_SUITE_P(Hung, ConfHungProgramTest, ::testing::ValuesIn(terminate_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
