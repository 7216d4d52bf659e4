/*
 * Bytes gather in the caller's buffer across calls, so a line may arrive in pieces.
 */
#include "line-buffer.h"

size_t sim_line_feed(sim_line_t* buffer, const char* bytes, size_t n, sim_line_callback_t callback,
                     void* user) {
  for (size_t i = 0; i < n; i++) {
    char c = bytes[i];
    if (c != '\n') {
      if (buffer->length < buffer->limit) {
        buffer->data[buffer->length++] = c;
      } else {
        buffer->overflow = true;
      }
      continue;
    }
    size_t length = buffer->length;
    // In a cut line the last byte kept is not the one before the line feed, so it stays.
    if (length > 0 && buffer->data[length - 1] == '\r' && !buffer->overflow) length--;
    bool overflow = buffer->overflow;
    buffer->length = 0;
    buffer->overflow = false;
    // The view points into the buffer, which the next line overwrites.
    if (!callback(user, std::string_view(buffer->data.data(), length), overflow)) return i + 1;
  }
  return n;
}

void sim_line_reset(sim_line_t* buffer, size_t limit) {
  buffer->length = 0;
  buffer->overflow = false;
  buffer->limit = limit < SIM_LINE_CAPACITY ? limit : SIM_LINE_CAPACITY;
}
