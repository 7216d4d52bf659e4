// The kept password on a session bus where nothing provides a Secret Service
// (a desktop without a key ring): the bus answers at once that there is none.

#include "support/conf_absent.h"

#include <gio/gio.h>

namespace {

// The test bus unsets DISPLAY when it starts; the program still needs it.
const std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
GTestDBus* bus;

// A bus of this binary's own, with no services, for all its cases.
class NoServiceBus : public ::testing::Environment {
 public:
  void SetUp() override {
    bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
  }
  void TearDown() override {
    g_test_dbus_stop(bus);
    g_object_unref(bus);
  }
};

[[maybe_unused]] ::testing::Environment* const no_service_bus =
    ::testing::AddGlobalTestEnvironment(new NoServiceBus);

}  // namespace

namespace {

// The real program: a kept password it cannot keep asks nothing at the close
// a termination request makes, so it ends at once.
TEST(ConfNoServiceProgram, TerminateWithAKeptPasswordEndsTheProgram) {
  if (display.empty()) GTEST_SKIP() << "no display";
  scratch_dir dir;
  std::string file = dir.file("tuvex.conf");
  write_file(file, "[connection]\nhost=a;\npassword=l3gacy-Pass\n[interface]\ndark_theme=false\n");
  int status = 0;
  double seconds =
      conf_run_until_terminated(file, g_test_dbus_get_bus_address(bus), display, 1500, &status);
  EXPECT_GE(seconds, 0) << "still running 10 s after SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_file(file).find("l3gacy-Pass"), std::string::npos);
}

}  // namespace
