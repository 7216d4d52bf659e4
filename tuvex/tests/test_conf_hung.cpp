// A credential store that takes calls and never answers: the configuration
// gives up after its own bound instead of waiting on D-Bus time-outs.

#include "test_conf_fixture.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace {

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

  void SetUp() override {
    conf_secret_enabled = true;
    conf_secret_timeout_ms = 200;
    ui_dialog_hook = conf_capture;
    conf_messages.clear();
  }
  void TearDown() override { ui_dialog_hook = nullptr; }

  scratch_dir dir;
  std::string file = dir.file("tuvex.conf");
};

TEST_F(ConfHungTest, StoreThatNeverAnswersIsGivenUp) {
  write_file(file, "[connection]\nhost=a;\n");
  conf_init(file.c_str());
  EXPECT_STREQ(conf.connection.password, "");

  conf_update_string_const(&conf.connection.password, "hung-Pass");
  conf_write();
  conf_write();

  auto warnings = conf_messages_of(GTK_MESSAGE_WARNING);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text,
            "The password cannot be kept in the keyring:\nThe keyring did not answer in time."
            "\n\nIt will be used only until the program ends.");
  EXPECT_STREQ(conf.connection.password, "hung-Pass");
  EXPECT_EQ(read_file(file).find("hung-Pass"), std::string::npos);
}

}  // namespace
