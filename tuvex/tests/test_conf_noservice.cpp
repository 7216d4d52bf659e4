// The kept password on a session bus where nothing provides a Secret Service
// (a desktop without a key ring): the bus answers at once that there is none.

#include "test_conf_absent.h"

#include <gio/gio.h>

namespace {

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

 private:
  GTestDBus* bus = nullptr;
};

[[maybe_unused]] ::testing::Environment* const no_service_bus =
    ::testing::AddGlobalTestEnvironment(new NoServiceBus);

}  // namespace
