// Start-up with auto_connect: the main window opens the connection dialog,
// which connects at once with the stored settings.

#include "conf.h"
#include "support/connect_fixture.h"
#include "tuner.h"
#include "ui.h"

using namespace connect_test;

namespace {

// Starts the main window with auto_connect set against a loopback server, then only pumps the main
// loop: login, dialog closing and first commands must follow without input.
TEST(ConnectAtStartUp, ConnectsWithTheStoredSettings) {
  FakeServer server;
  server.start();
  bool have_window = ui_test_start([&server] {
    conf.interface.auto_connect = TRUE;
    conf.connection.network = TRUE;
    gchar* hosts[] = {const_cast<gchar*>("127.0.0.1"), nullptr};
    // The configuration owns its host vector, so the old one is freed and replaced by a deep copy
    // that outlives the local array.
    g_strfreev(conf.connection.host);
    conf.connection.host = g_strdupv(hosts);
    conf.connection.port = static_cast<guint16>(server.port());
    conf_update_string_const(&conf.connection.password, "secret");
  });
  if (!have_window) GTEST_SKIP() << "no display";

  // Nobody presses OK.
  ASSERT_TRUE(pump_until([] { return tuner.thread && !dialog(); }));
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_connection)));
  EXPECT_EQ(1, server.accepted());
  // The server's thread records lines as they arrive; waiting for ten keeps indexes 0 and 5 below
  // within the vector.
  ASSERT_TRUE(pump_until([&server] { return server.lines().size() >= 10; }));
  EXPECT_EQ("x", server.lines()[0]);
  EXPECT_EQ("T87500", server.lines()[5]);

  tuner_thread_cancel(tuner.thread);
  EXPECT_TRUE(pump_until([] { return tuner.thread == nullptr; }));
}

}  // namespace
