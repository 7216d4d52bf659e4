// Opening a serial link, on a pseudo-terminal standing in for the tuner's
// port: exclusive, 115200 8N1, raw bytes both ways; and the failures.

#include <dirent.h>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>

#include <string>

#include "tuner-conn.h"

namespace {

// Counts this process's open descriptors from the entries of /proc/self/fd, leaving out "." and
// "..". The listing itself holds one descriptor open and so appears in it, hence the minus one:
// with only 0, 1 and 2 open the loop counts 4 and the result is 3.
int open_descriptors() {
  int n = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') n++;
  closedir(dir);
  return n - 1;
}

// Collects bytes until at least want have come, a second passes with no data, or the read ends or
// fails. The second applies to each wait, not to the whole call. A read may bring more than want,
// and the surplus is kept, so a caller comparing the result also notices extra bytes such as an
// added CR.
std::string read_some(int fd, size_t want) {
  std::string got;
  pollfd p = {fd, POLLIN, 0};
  while (got.size() < want && poll(&p, 1, 1000) > 0) {
    char buffer[64];
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n <= 0) break;
    got.append(buffer, n);
  }
  return got;
}

class SerialPort : public ::testing::Test {
 protected:
  // openpty also writes the path of the slave end to name, and the tests open that path a second
  // time. The slave descriptor from here stays open meanwhile, so the terminal never loses its
  // last user during a test.
  void SetUp() override {
    // The tuner's side stays in the default (cooked) mode: only our end is set.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  }
  // Runs after a failed assertion too, so the tests need not close the handle themselves; -1 means
  // that none was opened.
  void TearDown() override {
    if (handle >= 0) close((int)handle);
    close(slave);
    close(master);
  }
  int master = -1, slave = -1;
  char name[64] = {};
  int64_t handle = -1;
};

TEST_F(SerialPort, OpensExclusivelyAt115200EightNOne) {
  ASSERT_EQ(tuner_open_serial(name, &handle), TUNER_OPEN_SERIAL_OK);
  ASSERT_GE(handle, 0);
  int fd = (int)handle;

  termios tio;
  ASSERT_EQ(tcgetattr(fd, &tio), 0);
  EXPECT_EQ(cfgetispeed(&tio), (speed_t)B115200);
  EXPECT_EQ(cfgetospeed(&tio), (speed_t)B115200);
  // CSIZE is a mask of several bits, so the masked value is compared with CS8 instead of being
  // tested for non-zero.
  EXPECT_EQ(tio.c_cflag & CSIZE, (tcflag_t)CS8);
  EXPECT_FALSE(tio.c_cflag & PARENB);
  EXPECT_FALSE(tio.c_cflag & CSTOPB);
  EXPECT_FALSE(tio.c_cflag & CRTSCTS);
  EXPECT_TRUE(tio.c_cflag & CREAD);
  EXPECT_TRUE(tio.c_cflag & CLOCAL);
  // ICANON would hold input back until a line ends, ECHO would send it back to the tuner, and ISIG
  // would take byte 0x03 as an interrupt instead of data.
  EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(tio.c_iflag & (ICRNL | IXON));
  EXPECT_FALSE(tio.c_oflag & OPOST);

  int exclusive = 0;
  // Reads back the exclusive flag; while it is set, another ordinary open of the port fails with
  // EBUSY.
  ASSERT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);  // not inherited by started programs
}

TEST_F(SerialPort, CarriesBytesUnchangedBothWays) {
  ASSERT_EQ(tuner_open_serial(name, &handle), TUNER_OPEN_SERIAL_OK);
  int fd = (int)handle;

  // From the tuner: carriage returns stay, nothing is echoed back.
  const std::string from_tuner = "T87500\r\nR12345678\x03\n";
  ASSERT_EQ(write(master, from_tuner.data(), from_tuner.size()), (ssize_t)from_tuner.size());
  EXPECT_EQ(read_some(fd, from_tuner.size()), from_tuner);
  // Nothing may be waiting on the tuner's side after its own bytes were read: an echo would show
  // up here within the 100 ms.
  pollfd p = {master, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 100), 0);

  // To the tuner: a line feed is not turned into CR LF.
  ASSERT_EQ(write(fd, "x\n", 2), 2);
  EXPECT_EQ(read_some(master, 2), "x\n");
}

TEST_F(SerialPort, RelativeNameIsBelowDev) {
  ASSERT_TRUE(g_str_has_prefix(name, "/dev/"));
  // Skips the five characters of "/dev/", which the check above has made sure are there.
  ASSERT_EQ(tuner_open_serial(name + 5, &handle), TUNER_OPEN_SERIAL_OK);  // "pts/N"
  EXPECT_TRUE(isatty((int)handle));
}

struct failure_case {
  const char* what;
  std::string port;
  int code;
  const char* message;
  std::string reason;  // the line below the message
};

TEST(SerialPortFailure, ReportsWhyAndLeavesNothingOpen) {
  char tmpl[] = "/tmp/tuvex-serial-XXXXXX";
  std::string dir = g_mkdtemp(tmpl);
  std::string plain = dir + "/plain-file";
  ASSERT_TRUE(g_file_set_contents(plain.c_str(), "not a terminal", -1, nullptr));
  // All but the last case fail in the open itself. The plain file opens, and only the request for
  // its terminal settings fails, so it has a different code and a descriptor that must be closed
  // again.
  const failure_case cases[] = {
      {"absent device", "/dev/tuvex-no-such-port", TUNER_OPEN_SERIAL_OPEN,
       "Unable to open the serial port.", "/dev/tuvex-no-such-port: No such file or directory"},
      {"absent name", "ttyTUVEXNOSUCH", TUNER_OPEN_SERIAL_OPEN, "Unable to open the serial port.",
       "/dev/ttyTUVEXNOSUCH: No such file or directory"},
      {"a Windows name", "COM3", TUNER_OPEN_SERIAL_OPEN, "Unable to open the serial port.",
       "/dev/COM3: No such file or directory"},
      {"empty", "", TUNER_OPEN_SERIAL_OPEN, "Unable to open the serial port.",
       "No serial port was chosen."},
      {"directory", dir, TUNER_OPEN_SERIAL_OPEN, "Unable to open the serial port.",
       dir + ": Is a directory"},
      {"not a terminal", plain, TUNER_OPEN_SERIAL_READ, "Unable to read serial port parameters.",
       plain + ": Inappropriate ioctl for device"},
  };
  int before = open_descriptors();
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.what);
    // A value that is neither a descriptor nor the usual -1, so any write to it on failure shows.
    int64_t handle = -7;
    int error = 0;
    int code = tuner_open_serial(c.port.c_str(), &handle, &error);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(handle, -7);  // untouched
    EXPECT_STREQ(tuner_open_serial_message(code), c.message);
    gchar* reason = tuner_open_serial_reason(c.port.c_str(), error);
    EXPECT_EQ(reason, c.reason);
    g_free(reason);
    EXPECT_EQ(open_descriptors(), before);
  }
  // No case above reaches this code, so its message is checked directly.
  EXPECT_STREQ(tuner_open_serial_message(TUNER_OPEN_SERIAL_WRITE),
               "Unable to set serial port parameters.");
  EXPECT_EQ(tuner_open_serial_message(TUNER_OPEN_SERIAL_OK), nullptr);
  g_unlink(plain.c_str());
  g_rmdir(dir.c_str());
}

// A device the user may not open: the reason says what a Linux user needs,
// membership of the group that may use it (dialout on most systems).
TEST(SerialPortFailure, NoPermissionNamesTheGroup) {
  char tmpl[] = "/tmp/tuvex-serial-XXXXXX";
  std::string dir = g_mkdtemp(tmpl);
  std::string device = dir + "/ttyUSB0";
  ASSERT_TRUE(g_file_set_contents(device.c_str(), "", 0, nullptr));
  struct group_case {
    mode_t mode;
    std::string hint;
  };
  // The new file is expected to belong to the effective group of the process, so the name in the
  // hint is looked up here and not fixed in the test.
  const struct group* own = getgrgid(getegid());
  ASSERT_NE(own, nullptr);
  // Mode 0660 lets the group in, so joining it helps; with 0600 membership would change nothing
  // and the hint must not suggest it.
  const group_case cases[] = {
      {0660, std::string("Add your user to the group \"") + own->gr_name +
                 "\" that may use it (sudo usermod -aG " + own->gr_name +
                 " $USER), then log in again."},
      {0600, "Only its owner may open it."},
  };
  for (const group_case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(chmod(device.c_str(), c.mode), 0);
    // The error is passed in and no open is tried, so the result is the same for root, whom the
    // file mode would not stop.
    gchar* reason = tuner_open_serial_reason(device.c_str(), EACCES);
    EXPECT_EQ(reason, device + ": Permission denied\n" + c.hint);
    g_free(reason);
  }
  gchar* busy = tuner_open_serial_reason(device.c_str(), EBUSY);
  EXPECT_EQ(busy, device + ": Device or resource busy\nAnother program is using the port.");
  g_free(busy);
  g_unlink(device.c_str());
  g_rmdir(dir.c_str());
}

}  // namespace
