/*
 * Reads a whole regular file into a string under a size cap, or fails with a message naming the
 * path. The size is checked before reading and again on the bytes that arrive.
 */
#include "input-file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

bool refuse(const char* path, const std::string& why, std::string* error) {
  *error = std::string("cannot read ") + path + ": " + why;
  return false;
}

// Rounds down: 1.5 MiB is printed as 1 MiB.
std::string mebibytes(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

bool sim_read_input_file(const char* path, size_t max_bytes, std::string* data,
                         std::string* error) {
  // Non-blocking: opening a FIFO without a writer must not wait.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return refuse(path, std::strerror(errno), error);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // close may overwrite errno, so it is kept first.
    int e = errno;
    close(fd);
    return refuse(path, std::strerror(e), error);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return refuse(path, "not a regular file", error);
  }
  const std::string too_large = "larger than " + mebibytes(max_bytes);
  if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
    close(fd);
    return refuse(path, too_large, error);
  }
  data->clear();
  // The spare byte leaves room for the read that reports the end: a 10-byte file gets 11 bytes and
  // needs no growth.
  data->resize(static_cast<size_t>(st.st_size) + 1);
  size_t have = 0;
  // One byte more than the cap tells a file that grew since.
  while (have <= max_bytes) {
    // Without free room, read would be asked for zero bytes and its 0 taken for the end of the
    // file.
    if (have == data->size()) data->resize(std::min(data->size() * 2, max_bytes + 1));
    ssize_t n = read(fd, data->data() + have, data->size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      return refuse(path, std::strerror(e), error);
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  close(fd);
  if (have > max_bytes) return refuse(path, too_large, error);
  data->resize(have);
  return true;
}
