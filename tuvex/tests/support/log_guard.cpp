/*
 * Hooks GLib's log writer so that a critical, warning or error logged while a test runs becomes a
 * test failure, and then prints it as usual. The output of another program takes a second path:
 * its captured text is searched line by line for the same severities. Both paths ask one list
 * which messages to let through.
 */
#include "support/log_guard.h"

#include "support/log_harmless.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

bool installed = false;

GLogWriterOutput guard_writer(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  const bool bad = level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
  if (bad) {
    const char* domain = nullptr;
    const char* message = "";
    for (gsize i = 0; i < n; i++) {
      if (!strcmp(fields[i].key, "GLIB_DOMAIN")) domain = static_cast<const char*>(fields[i].value);
      if (!strcmp(fields[i].key, "MESSAGE")) message = static_cast<const char*>(fields[i].value);
    }
    // There is no current test while a suite is being set up, for example, so a message logged
    // then is only printed.
    if (!log_guard_harmless(domain, message) &&
        testing::UnitTest::GetInstance()->current_test_info()) {
      ADD_FAILURE() << (domain ? domain : "(no domain)")
                    << (level & G_LOG_LEVEL_CRITICAL ? "-CRITICAL: " : "-WARNING: ") << message;
    }
  }
  // Still printed as usual, and an error still ends the program.
  return g_log_writer_default(level, fields, n, nullptr);
}

}  // namespace

bool log_guard_harmless(const char* domain, const char* message) {
  return log_harmless(domain, message);
}

void log_guard_install() {
  // GLib allows the writer to be set at most once in a program, hence the flag.
  if (installed) return;
  installed = true;
  // g_log's default handler passes every message to the writer.
  g_log_set_writer_func(guard_writer, nullptr, nullptr);
}

std::vector<std::string> log_guard_scan(const std::string& output) {
  std::vector<std::string> found;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    bool bad = false;
    for (const char* level :
         {"-CRITICAL **", "-WARNING **", "-ERROR **", " CRITICAL **", " WARNING **", " ERROR **"})
      bad = bad || line.find(level) != std::string::npos;
    // The whole line serves as the message with no domain, so an entry tied to a domain would not
    // match here.
    if (bad && !log_guard_harmless(nullptr, line.c_str())) found.push_back(line);
  }
  return found;
}
