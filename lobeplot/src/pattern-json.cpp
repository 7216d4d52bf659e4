#include "pattern-json.h"

#include <fcntl.h>
#include <json-c/json.h>
#include <json-c/printbuf.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pattern-color.h"

namespace {

constexpr int kVersion = 1;
constexpr int kChunk = 51200;
constexpr unsigned kZlibBuffer = 128 * 1024;
constexpr int kSerialize = JSON_C_TO_STRING_SPACED | JSON_C_TO_STRING_PRETTY;

// Bounds of what a load may decompress and hold, far above any real project; the largest
// project the window can make (PATTERN_MAX_PATTERNS, PATTERN_SIGNAL_MAX_SAMPLES) is within.
constexpr size_t kMaxDocument = size_t{384} << 20;
constexpr size_t kMaxText = size_t{1} << 20;
constexpr size_t kMaxValues = PATTERN_SIGNAL_MAX_SAMPLES + 1000000;
// Memory the parsed document may take as json-c's streamed reader builds it.
constexpr size_t kMaxBuilt = size_t{800} << 20;
// The fast reader holds the text, simdjson's tape and the document with its samples as
// plain numbers; it takes only documents whose total stays below this.
constexpr size_t kFastBuilt = size_t{900} << 20;
const char* const kTooLarge = "the project holds more than 384 MB of data";
const char* const kTooManySamples = "the project holds more than 10000000 samples";
const char* const kTooManyPatterns = "the project holds more than 50000 patterns";
const char* const kTooManyValues = "the project holds more than 11000000 values";
const char* const kTextTooLong = "the project holds a text of more than 1 MB";
const char* const kTooMuchMemory = "the project needs more than 800 MB of memory";

// What json-c allocates for each part of a document, malloc's overhead included: an
// object's hash table of 16 entries, an array's first 32 slots, a number with the copy of
// its text, a string, a slot in an array or an object.
constexpr size_t kCostObject = 800;
constexpr size_t kCostArray = 400;
constexpr size_t kCostNumber = 104;
constexpr size_t kCostString = 64;
constexpr size_t kCostSlot = 16;
constexpr size_t kCostMember = 120;
// What the fast reader adds for each value (tape and index), and what a sample costs it.
constexpr size_t kCostTape = 24;
constexpr size_t kCostPacked = 8;

size_t skip_space(const char* data, size_t i, size_t n);
size_t skip_plain(const char* data, size_t i, size_t n, bool& non_finite);
size_t skip_string(const char* data, size_t i, size_t n);

// Follows the document's text chunk by chunk: strings and their lengths, the values
// between commas, and what either reader will build for them.
struct scan_t {
  size_t bytes = 0, commas = 0, text = 0;
  size_t built = 0;  // by json-c's reader
  size_t fast = 0;   // by the fast reader, the text included
  bool in_string = false, escape = false;
  bool expect = true;  // the next token starts a value
  // The last string read, as far as it can be "samples", and whether it names the value
  // that follows.
  char key[8] = {};
  size_t key_length = 0;
  bool samples_key = false, samples_value = false;
  size_t depth = 0, samples_depth = 0;  // samples_depth: inside a "samples" array
  bool streamed = true;     // json-c's reader: refuses what it would build beyond kMaxBuilt
  bool checked = true;      // built has been held against kMaxBuilt since it last grew
  bool non_finite = false;  // an N or an I outside strings: NaN or an infinity may be there

  void value(char c) {
    bool sample = depth > 0 && depth == samples_depth && c != '{' && c != '[' && c != '"';
    built += kCostSlot;
    fast += sample ? kCostTape : kCostSlot + kCostTape;
    if (c == '{') {
      built += kCostObject;
      fast += kCostObject;
    } else if (c == '[') {
      built += kCostArray;
      fast += kCostArray;
    } else if (c == '"') {
      built += kCostString;
      fast += kCostString;
    } else if (c != 'n') {  // null is no object
      built += kCostNumber;
      fast += sample ? kCostPacked : kCostNumber;
    }
  }

  // The reason the document is refused, or null. Runs of white space, of a number's or a
  // word's characters and of a string's plain characters change nothing but counts, so
  // they are passed over whole; every other character takes the step below.
  const char* feed(const char* data, size_t n) {
    bytes += n;
    fast += n;
    if (bytes > kMaxDocument) return kTooLarge;
    size_t i = 0;
    while (i < n) {
      if (in_string) {
        if (!escape) {
          size_t j = skip_string(data, i, n);
          if (size_t run = j - i) {
            if (run > kMaxText - text) return kTextTooLong;
            text += run;
            built += run;
            fast += run;
            if (key_length + run <= sizeof key) {
              memcpy(key + key_length, data + i, run);
              key_length += run;
            } else {
              key_length = sizeof key + 1;
            }
            checked = false;
            i = j;
            if (i == n) break;
          }
        }
        if (++text > kMaxText) return kTextTooLong;
        built++;
        fast++;
        checked = false;
        char c = data[i++];
        if (escape) {
          escape = false;
          key_length = sizeof key + 1;
        } else if (c == '\\') {
          escape = true;
        } else {  // the closing quote
          in_string = false;
          samples_key = key_length == 7 && memcmp(key, "samples", 7) == 0;
        }
        continue;
      }
      // Straight on from one run to what ends it: in a list of samples white space, a
      // number and a comma follow each other.
      unsigned char k = kind(data[i]);
      if (k == kSpace) {
        i = skip_space(data, i + 1, n);
        if (i == n) break;
        k = kind(data[i]);
      }
      if (k <= kPlainNonFinite && !expect) {
        // Within a value or after one: no step but the bound's check, the same for each.
        samples_value = false;
        if (!checked) {
          checked = true;
          if (streamed && built > kMaxBuilt) return kTooMuchMemory;
        }
        i = skip_plain(data, i, n, non_finite);
        if (i == n) break;
        k = kind(data[i]);
        if (k == kSpace) continue;
      }
      if (k == kPlainNonFinite) non_finite = true;
      if (const char* refused = step(data[i++])) return refused;
    }
    return nullptr;
  }

  // One character outside strings that is no white space.
  const char* step(char c) {
    if (expect && c != ']' && c != '}') value(c);
    expect = false;
    if (c == '"') {
      in_string = true;
      text = 0;
      key_length = 0;
    } else if (c == '[' || c == '{') {
      depth++;
      if (c == '[' && samples_value) samples_depth = depth;
      expect = true;
    } else if (c == ']' || c == '}') {
      if (depth == samples_depth) samples_depth = 0;
      if (depth > 0) depth--;
    } else if (c == ':') {
      expect = true;
      built += kCostMember;
      fast += kCostMember;
    } else if (c == ',') {
      expect = true;
      if (++commas > kMaxValues) return kTooManyValues;
    }
    samples_value = c == ':' && samples_key;
    checked = true;
    if (streamed && built > kMaxBuilt) return kTooMuchMemory;
    return nullptr;
  }

  // Characters by what the scan does with them; 0 for any other, a number's or a word's.
  static constexpr unsigned char kPlainNonFinite = 1, kSpace = 2, kQuote = 3, kStructure = 4;
  static unsigned char kind(char c) {
    static constexpr auto table = [] {
      std::array<unsigned char, 256> t{};
      for (unsigned char c : {'"', '\\'}) t[c] = kQuote;  // within strings: what ends a run
      for (unsigned char c : {'[', ']', '{', '}', ':', ','}) t[c] = kStructure;
      for (unsigned char c : {' ', '\n', '\r', '\t'}) t[c] = kSpace;
      // Outside strings only NaN and the infinities hold these letters.
      t['N'] = t['I'] = kPlainNonFinite;
      return t;
    }();
    return table[static_cast<unsigned char>(c)];
  }
};

// The scan's runs, 16 bytes at a time where SSE2 is there: the first byte at or after i
// that ends the run, n when none does.
#if defined(__SSE2__)
inline __m128i load16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i eq(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
// White space: ' ' and the three control characters \t \n \r.
inline __m128i space16(__m128i v) {
  return _mm_or_si128(_mm_or_si128(eq(v, ' '), eq(v, '\n')),
                      _mm_or_si128(eq(v, '\r'), eq(v, '\t')));
}
inline unsigned bits(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
#endif

// White space ends at anything else.
size_t skip_space(const char* data, size_t i, size_t n) {
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    unsigned other = ~bits(space16(load16(data + i))) & 0xffff;
    if (other) return i + static_cast<size_t>(__builtin_ctz(other));
  }
#endif
  while (i < n && scan_t::kind(data[i]) == scan_t::kSpace) i++;
  return i;
}

// A number's or a word's characters end at white space, a quote or structure; an N or
// an I among them sets non_finite.
size_t skip_plain(const char* data, size_t i, size_t n, bool& non_finite) {
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    __m128i v = load16(data + i);
    __m128i brackets =
        _mm_or_si128(_mm_or_si128(eq(v, '['), eq(v, ']')), _mm_or_si128(eq(v, '{'), eq(v, '}')));
    __m128i end = _mm_or_si128(
        _mm_or_si128(space16(v), brackets),
        _mm_or_si128(_mm_or_si128(eq(v, '"'), eq(v, '\\')), _mm_or_si128(eq(v, ':'), eq(v, ','))));
    unsigned stop = bits(end);
    unsigned run = stop ? (1u << __builtin_ctz(stop)) - 1 : 0xffff;
    if (bits(_mm_or_si128(eq(v, 'N'), eq(v, 'I'))) & run) non_finite = true;
    if (stop) return i + static_cast<size_t>(__builtin_ctz(stop));
  }
#endif
  for (; i < n; i++) {
    unsigned char k = scan_t::kind(data[i]);
    if (k > scan_t::kPlainNonFinite) break;
    if (k == scan_t::kPlainNonFinite) non_finite = true;
  }
  return i;
}

// A string's plain characters end at a quote or a backslash.
size_t skip_string(const char* data, size_t i, size_t n) {
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    __m128i v = load16(data + i);
    if (unsigned stop = bits(_mm_or_si128(eq(v, '"'), eq(v, '\\'))))
      return i + static_cast<size_t>(__builtin_ctz(stop));
  }
#endif
  while (i < n && scan_t::kind(data[i]) != scan_t::kQuote) i++;
  return i;
}

// ---- load ----

json_object* member(json_object* obj, const char* key, json_type type) {
  json_object* value = nullptr;
  if (!json_object_object_get_ex(obj, key, &value)) return nullptr;
  return json_object_is_type(value, type) ? value : nullptr;
}

bool number(json_object* value) {
  return json_object_is_type(value, json_type_double) || json_object_is_type(value, json_type_int);
}

// Reads the whole document through zlib (which passes plain files through)
// into json-c's incremental parser.
// A document of just "null" parses with *doc null.
bool parse_file(const char* filename, json_object** doc, char** message) {
  *doc = nullptr;
  gzFile gz = gzopen(filename, "rb");
  if (!gz) {
    *message = g_strdup_printf("Failed to open a file:\n%s", filename);
    return false;
  }
  gzbuffer(gz, kZlibBuffer);
  json_tokener* tok = json_tokener_new();
  char* buffer = static_cast<char*>(g_malloc(kChunk));
  bool ok = false;
  scan_t scan;
  for (;;) {
    int n = gzread(gz, buffer, kChunk);
    int err = Z_OK;
    const char* err_text = gzerror(gz, &err);
    if (n < 0) n = 0;
    // zlib fills the whole chunk unless the input ended or failed.
    bool last = n < kChunk;
    if (last && !gzeof(gz) && err != Z_OK) {
      *message = g_strdup_printf("Failed to read a file:\n%s\n%s", filename, err_text);
      break;
    }
    if (const char* refused = scan.feed(buffer, static_cast<size_t>(n))) {
      *message = g_strdup_printf("Failed to read a file:\n%s\n%s", filename, refused);
      break;
    }
    *doc = json_tokener_parse_ex(tok, buffer, n);
    json_tokener_error jerr = json_tokener_get_error(tok);
    if (jerr == json_tokener_success) {
      ok = true;
      break;
    }
    if (jerr == json_tokener_continue && !last) continue;
    *message =
        g_strdup_printf("Failed to parse a file:\n%s\n%s", filename, json_tokener_error_desc(jerr));
    break;
  }
  if (!ok && *doc) {
    json_object_put(*doc);
    *doc = nullptr;
  }
  g_free(buffer);
  json_tokener_free(tok);
  gzclose(gz);
  return ok;
}

// ---- fast load ----
//
// A project is read whole and parsed with simdjson into a json-c document
// like the one json-c's own parser gives, except that a "samples" array of
// numbers keeps them as plain doubles (its userdata) instead of an object
// each: most of the time and memory of a large load. Whatever the fast
// reader is not sure to read exactly as json-c does (read errors, documents
// simdjson refuses, numbers json-c would type differently) is given up and
// read again by parse_file, so results and messages stay json-c's.

constexpr size_t kFastDepth = 16;  // far below json-c's limit of 32

using packed_samples = std::vector<double>;

void packed_free(json_object*, void* data) { delete static_cast<packed_samples*>(data); }

// The numbers of a "samples" array read by the fast reader, else null.
packed_samples* packed(json_object* array) {
  return static_cast<packed_samples*>(json_object_get_userdata(array));
}

// The text's likely length: a gzip file's last member states its size modulo
// 2^32 in its last four bytes, a plain file is its own size. Only a hint for
// the first allocation, which growing by doubling would copy and fault in
// again and again; 0 when unknown. No more than deflate can expand the file
// (1032:1), so a forged size cannot make a small file take much memory.
size_t expected_length(const char* filename) {
  int fd = open(filename, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t hint = 0;
  struct stat st;
  unsigned char head[2], tail[4];
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 4) {
    if (pread(fd, head, 2, 0) == 2 && head[0] == 0x1f && head[1] == 0x8b) {
      if (pread(fd, tail, 4, st.st_size - 4) == 4)
        hint = std::min(tail[0] | tail[1] << 8 | tail[2] << 16 | static_cast<size_t>(tail[3]) << 24,
                        static_cast<size_t>(st.st_size) * 1032);
    } else {
      hint = static_cast<size_t>(st.st_size);
    }
  }
  close(fd);
  return std::min(hint, kMaxDocument);
}

// A text buffer grown by realloc: a large one moves by remapping, not by copying, and
// holds no pages it was not written.
struct text_t {
  char* data = nullptr;
  size_t capacity = 0;
  text_t() = default;
  text_t(const text_t&) = delete;
  text_t& operator=(const text_t&) = delete;
  ~text_t() { free(data); }
  bool reserve(size_t n) {
    if (n <= capacity) return true;
    size_t next = std::max(capacity * 2, n);
    char* grown = static_cast<char*>(realloc(data, next));
    if (!grown) return false;
    data = grown;
    capacity = next;
    return true;
  }
  void release() {
    free(data);
    data = nullptr;
    capacity = 0;
  }
};

// The whole text of a file through zlib, with simdjson's padding after it. Once the text
// is too large for the fast reader it is only scanned to its end, so that a document the
// streamed reader would refuse is refused before either builds anything; false with
// *refused null when the document is left to the streamed reader. *non_finite: whether
// the text may hold NaN or an infinity.
bool read_whole(const char* filename, text_t& text, size_t& length, bool* non_finite,
                const char** refused) {
  *refused = nullptr;
  gzFile gz = gzopen(filename, "rb");
  if (!gz) return false;
  gzbuffer(gz, kZlibBuffer);
  scan_t scan;
  scan.streamed = false;
  // Sized once from what the file says of itself where it can.
  if (!text.reserve(expected_length(filename) + kZlibBuffer + simdjson::SIMDJSON_PADDING)) {
    gzclose(gz);
    return false;
  }
  length = 0;
  bool keep = true, ok = false;
  std::vector<char> scratch;
  for (;;) {
    if (keep && !text.reserve(length + kZlibBuffer + simdjson::SIMDJSON_PADDING)) break;
    char* into = keep ? text.data + length : scratch.data();
    int n = gzread(gz, into, kZlibBuffer);
    if (n < 0) break;
    if (n > 0 && (*refused = scan.feed(into, static_cast<size_t>(n)))) break;
    if (keep) length += static_cast<size_t>(n);
    if (keep && scan.fast > kFastBuilt) {
      keep = false;
      scan.streamed = true;
      if (scan.built > kMaxBuilt) {
        *refused = kTooMuchMemory;
        break;
      }
      text.release();
      scratch.resize(kZlibBuffer);
    }
    if (static_cast<unsigned>(n) < kZlibBuffer) {
      int err = Z_OK;
      gzerror(gz, &err);
      ok = keep && gzeof(gz) && err == Z_OK;
      break;
    }
  }
  gzclose(gz);
  if (ok) memset(text.data + length, 0, simdjson::SIMDJSON_PADDING);
  *non_finite = scan.non_finite;
  return ok;
}

// A number as json-c types it; false where the two parsers may disagree:
// integers beyond 64 bits (json-c clamps them, simdjson gives a double) and
// "-0" (an integer to json-c).
bool fast_number(simdjson::dom::element e, json_object** out, double* value) {
  using simdjson::dom::element_type;
  switch (e.type()) {
    case element_type::INT64: {
      int64_t v = e.get_int64().value_unsafe();
      *value = static_cast<double>(v);
      if (out) *out = json_object_new_int64(v);
      return true;
    }
    case element_type::UINT64: {
      uint64_t v = e.get_uint64().value_unsafe();
      *value = static_cast<double>(v);
      if (out) *out = json_object_new_uint64(v);
      return true;
    }
    case element_type::DOUBLE: {
      double v = e.get_double().value_unsafe();
      if (v == 0 && std::signbit(v)) return false;
      if (std::trunc(v) == v && std::fabs(v) >= 9.2e18) return false;
      *value = v;
      if (out) *out = json_object_new_double(v);
      return true;
    }
    default:
      return false;
  }
}

bool fast_convert(simdjson::dom::element e, json_object** out);

// A "samples" array of numbers only, packed; any other array as it is.
bool fast_samples(simdjson::dom::element e, json_object** out) {
  simdjson::dom::array array = e.get_array().value_unsafe();
  auto* values = new packed_samples();
  values->reserve(array.size());
  bool numbers = true;
  for (simdjson::dom::element v : array) {
    double d;
    if (!v.is_number()) {
      numbers = false;
      break;
    }
    if (!fast_number(v, nullptr, &d)) {
      delete values;
      return false;
    }
    values->push_back(d);
  }
  if (!numbers) {
    delete values;
    return fast_convert(e, out);
  }
  *out = json_object_new_array();
  json_object_set_userdata(*out, values, packed_free);
  return true;
}

bool fast_convert(simdjson::dom::element e, json_object** out) {
  using simdjson::dom::element_type;
  *out = nullptr;
  switch (e.type()) {
    case element_type::OBJECT: {
      json_object* obj = json_object_new_object();
      simdjson::dom::object members = e.get_object().value_unsafe();
      for (simdjson::dom::key_value_pair field : members) {
        // json-c's keys are C strings: a key ends at its first NUL.
        std::string key(field.key.data(), strnlen(field.key.data(), field.key.size()));
        json_object* v = nullptr;
        bool ok = key == "samples" && field.value.is_array() ? fast_samples(field.value, &v)
                                                             : fast_convert(field.value, &v);
        if (!ok) {
          json_object_put(v);
          json_object_put(obj);
          return false;
        }
        json_object_object_add(obj, key.c_str(), v);  // a repeated key: the last one holds
      }
      *out = obj;
      return true;
    }
    case element_type::ARRAY: {
      simdjson::dom::array array = e.get_array().value_unsafe();
      json_object* list = json_object_new_array_ext(static_cast<int>(array.size()));
      for (simdjson::dom::element item : array) {
        json_object* v = nullptr;
        if (!fast_convert(item, &v)) {
          json_object_put(v);
          json_object_put(list);
          return false;
        }
        json_object_array_add(list, v);
      }
      *out = list;
      return true;
    }
    case element_type::STRING: {
      std::string_view text = e.get_string().value_unsafe();
      *out = json_object_new_string_len(text.data(), static_cast<int>(text.size()));
      return true;
    }
    case element_type::BOOL:
      *out = json_object_new_boolean(e.get_bool().value_unsafe());
      return true;
    case element_type::NULL_VALUE:
      return true;
    default: {
      double d;
      return fast_number(e, out, &d);
    }
  }
}

// NaN and the infinities, which json-c reads and simdjson does not, written as this
// program writes them, become numbers of the same length that are no level either, so a
// sample reads as the same gap. Only "line" takes a number where the two would differ:
// a document with such a value there is left to json-c.
const char* const kNonFinite[][2] = {
    {"NaN", "1e9"}, {"Infinity", "10000e99"}, {"-Infinity", "-10000e99"}};
const double kNonFiniteStandIn[] = {1e9, 10000e99, -10000e99};

bool replace_non_finite(char* text, size_t n) {
  bool any = false, in_string = false, escape = false, expect = true;
  for (size_t i = 0; i < n; i++) {
    char c = text[i];
    if (in_string) {
      if (escape)
        escape = false;
      else if (c == '\\')
        escape = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (expect && (c == 'N' || c == 'I' || c == '-')) {
      for (const auto& token : kNonFinite) {
        size_t k = strlen(token[0]);
        char after = i + k < n ? text[i + k] : ' ';
        if (i + k <= n && memcmp(text + i, token[0], k) == 0 && strchr(" \n\r\t,]}", after) &&
            after != '\0') {
          memcpy(text + i, token[1], k);
          any = true;
          break;
        }
      }
    }
    expect = c == '[' || c == ',' || c == ':';
    if (c == '"') in_string = true;
  }
  return any;
}

// The document of a file, when the fast reader is sure of it.
// What the bounds refuse is refused here as the streamed reader would, with *refused set.
bool fast_parse(const char* filename, json_object** doc, const char** refused) {
  *doc = nullptr;
  size_t length = 0;
  text_t text;
  bool non_finite = false;
  if (!read_whole(filename, text, length, &non_finite, refused)) return false;
  if (length >= 3 && memcmp(text.data, "\xEF\xBB\xBF", 3) == 0) return false;
  bool stand_ins = non_finite && replace_non_finite(text.data, length);
  simdjson::dom::parser parser;
  if (parser.allocate(length, kFastDepth) != simdjson::SUCCESS) return false;
  simdjson::dom::element root;
  if (parser.parse(reinterpret_cast<const uint8_t*>(text.data), length, false).get(root) !=
      simdjson::SUCCESS)
    return false;
  if (!root.is_object()) return false;
  if (!fast_convert(root, doc)) return false;
  json_object* line = nullptr;
  if (stand_ins && json_object_object_get_ex(*doc, "line", &line) &&
      json_object_is_type(line, json_type_double)) {
    for (double v : kNonFiniteStandIn) {
      if (json_object_get_double(line) == v) {
        json_object_put(*doc);
        *doc = nullptr;
        return false;
      }
    }
  }
  return true;
}

// Number of samples a pattern object brings.
size_t sample_count(json_object* obj) {
  if (!json_object_is_type(obj, json_type_object)) return 0;
  json_object* samples = member(obj, "samples", json_type_array);
  if (!samples) return 0;
  if (const packed_samples* values = packed(samples)) return values->size();
  size_t n = 0, length = json_object_array_length(samples);
  for (size_t i = 0; i < length; i++) n += number(json_object_array_get_idx(samples, i));
  return n;
}

bool valid_scale(int64_t scale) {
  return scale == 0 || (scale >= -60 && scale <= -20 && scale % 10 == 0);
}

// Checks what cannot be brought into range before anything is applied, so that a refused
// file leaves the project as it was. Null when the document can be applied.
const char* check(json_object* doc) {
  json_object* list = member(doc, "data", json_type_array);
  size_t total = 0, length = list ? json_object_array_length(list) : 0;
  size_t patterns = 0;
  for (size_t i = 0; i < length; i++) {
    size_t n = sample_count(json_object_array_get_idx(list, i));
    total += n;
    if (total > static_cast<size_t>(PATTERN_SIGNAL_MAX_SAMPLES)) return kTooManySamples;
    if (n > 0 && ++patterns > static_cast<size_t>(PATTERN_MAX_PATTERNS)) return kTooManyPatterns;
  }
  return nullptr;
}

// A rotation beyond int turns the curve as its remainder of one turn does, the window's
// rule for a rotation that leaves int.
int rotation(json_object* v, int count) {
  int64_t r = json_object_get_int64(v);
  if (r >= INT_MIN && r <= INT_MAX) return static_cast<int>(r);
  if (r == INT64_MAX) return static_cast<int>(json_object_get_uint64(v) % count);
  int64_t m = r % count;
  return static_cast<int>(m < 0 ? m + count : m);
}

pattern_data_t* read_pattern(json_object* obj) {
  if (!json_object_is_type(obj, json_type_object)) return nullptr;
  json_object* samples = member(obj, "samples", json_type_array);
  if (!samples) return nullptr;
  pattern_signal_t* s = pattern_signal_new();
  // Values that are no level become gaps (pattern_signal_push).
  if (packed_samples* values = packed(samples)) {
    pattern_signal_push_all(s, std::move(*values));  // the document is read only once
  } else {
    size_t length = json_object_array_length(samples);
    s->samples.reserve(length);
    for (size_t i = 0; i < length; i++) {
      json_object* v = json_object_array_get_idx(samples, i);
      if (number(v)) pattern_signal_push(s, json_object_get_double(v));
    }
  }
  if (pattern_signal_count(s) == 0) {
    pattern_signal_free(s);
    return nullptr;
  }
  pattern_signal_set_finished(s);
  pattern_data_t* data = pattern_data_new(s);

  json_object* v;
  if ((v = member(obj, "name", json_type_string))) {
    char* name = pattern_data_bound_text(json_object_get_string(v), PATTERN_DATA_NAME_MAX);
    pattern_data_set_name(data, name);
    g_free(name);
  }
  if ((v = member(obj, "freq", json_type_int))) pattern_data_set_freq(data, json_object_get_int(v));
  if ((v = member(obj, "color", json_type_string))) {
    GdkRGBA color;
    if (gdk_rgba_parse(&color, json_object_get_string(v))) pattern_data_set_color(data, &color);
  }
  if ((v = member(obj, "hide", json_type_boolean)))
    pattern_data_set_hide(data, json_object_get_boolean(v));
  if ((v = member(obj, "fill", json_type_boolean)))
    pattern_data_set_fill(data, json_object_get_boolean(v));
  if ((v = member(obj, "rev", json_type_boolean)))
    pattern_signal_set_rev(s, json_object_get_boolean(v));
  if ((v = member(obj, "avg", json_type_int))) pattern_signal_set_avg(s, json_object_get_int(v));
  if ((v = member(obj, "rotate", json_type_int)))
    pattern_signal_set_rotate(s, rotation(v, pattern_signal_count(s)));
  return data;
}

void apply(pattern_t* p, json_object* doc) {
  json_object* v;
  if ((v = member(doc, "size", json_type_int))) pattern_set_size(p, json_object_get_int(v));
  if ((v = member(doc, "title", json_type_string))) {
    char* title = pattern_data_bound_text(json_object_get_string(v), PATTERN_TITLE_MAX);
    pattern_set_title(p, title);
    g_free(title);
  }
  if ((v = member(doc, "scale", json_type_int))) {
    // The scale selector knows 0 (ARRL) and the linear scales of 20 to 60 dB; another
    // scale, as another tool may write, is drawn on the default one.
    int64_t scale = json_object_get_int64(v);
    pattern_set_scale(p, scale != INT64_MAX && valid_scale(scale) ? static_cast<int>(scale) : 0);
  }
  if (json_object_object_get_ex(doc, "line", &v) && number(v))
    pattern_set_line(p, json_object_get_double(v));
  if ((v = member(doc, "interp", json_type_int))) {
    // A kind the program does not know is ignored, never passed on.
    int64_t interp = json_object_get_int64(v);
    if (interp >= 0 && interp < PATTERN_INTERP_N) pattern_set_interp(p, static_cast<int>(interp));
  }
  if ((v = member(doc, "full_angle", json_type_boolean)))
    pattern_set_full_angle(p, json_object_get_boolean(v));
  if ((v = member(doc, "black", json_type_boolean)))
    pattern_set_black(p, json_object_get_boolean(v));
  if ((v = member(doc, "normalize", json_type_boolean)))
    pattern_set_normalize(p, json_object_get_boolean(v));
  if ((v = member(doc, "legend", json_type_boolean)))
    pattern_set_legend(p, json_object_get_boolean(v));

  json_object* list = member(doc, "data", json_type_array);
  if (!list) return;
  size_t length = json_object_array_length(list);
  for (size_t i = 0; i < length; i++) {
    pattern_data_t* data = read_pattern(json_object_array_get_idx(list, i));
    if (data) pattern_add(p, data);
  }
}

// ---- save ----

// "%.10g" in the C locale; to_chars gives the same text much faster than
// printf. NaN and the infinities as json-c writes and reads them.
int number_text(double value, char* text, size_t size) {
  if (std::isnan(value)) return snprintf(text, size, "NaN");
  if (std::isinf(value)) return snprintf(text, size, value > 0 ? "Infinity" : "-Infinity");
  auto end = std::to_chars(text, text + size - 1, value, std::chars_format::general, 10);
  *end.ptr = '\0';
  return static_cast<int>(end.ptr - text);
}

json_object* new_number(double value) {
  char text[32];
  number_text(value, text, sizeof text);
  return json_object_new_double_s(value, text);
}

// Serialiser of a "samples" array straight from the signal, in json-c's own
// array layout, so that a large project needs no json object per sample.
int samples_to_json(json_object* jso, printbuf* pb, int level, int flags) {
  const auto* s = static_cast<const pattern_signal_t*>(json_object_get_userdata(jso));
  const bool pretty = flags & JSON_C_TO_STRING_PRETTY;
  const bool spaced = (flags & JSON_C_TO_STRING_SPACED) && !pretty;
  const bool tab = flags & JSON_C_TO_STRING_PRETTY_TAB;
  const int indent = pretty ? (tab ? level + 1 : 2 * (level + 1)) : 0;
  std::vector<char> line(static_cast<size_t>(indent) + 48);

  printbuf_strappend(pb, "[");
  if (pretty) printbuf_strappend(pb, "\n");
  for (int i = 0; i < s->count; i++) {
    size_t n = 0;
    if (i > 0) {
      line[n++] = ',';
      if (pretty) line[n++] = '\n';
    }
    if (spaced) line[n++] = ' ';
    memset(line.data() + n, tab ? '\t' : ' ', indent);
    n += indent;
    n += number_text(s->samples[i], line.data() + n, line.size() - n);
    printbuf_memappend_fast(pb, line.data(), static_cast<int>(n));
  }
  if (pretty) {
    if (s->count > 0) printbuf_strappend(pb, "\n");
    if (level > 0) printbuf_memset(pb, -1, tab ? '\t' : ' ', tab ? level : 2 * level);
  }
  if (spaced) return printbuf_strappend(pb, " ]");
  return printbuf_strappend(pb, "]");
}

json_object* build(pattern_t* p) {
  json_object* doc = json_object_new_object();
  json_object_object_add(doc, "lobeplot", json_object_new_int(kVersion));
  json_object_object_add(doc, "size", json_object_new_int(pattern_get_size(p)));
  json_object_object_add(doc, "title", json_object_new_string(pattern_get_title(p)));
  json_object_object_add(doc, "scale", json_object_new_int(pattern_get_scale(p)));
  json_object_object_add(doc, "line", new_number(pattern_get_line(p)));
  json_object_object_add(doc, "interp", json_object_new_int(pattern_get_interp(p)));
  json_object_object_add(doc, "full_angle", json_object_new_boolean(pattern_get_full_angle(p)));
  json_object_object_add(doc, "black", json_object_new_boolean(pattern_get_black(p)));
  json_object_object_add(doc, "normalize", json_object_new_boolean(pattern_get_normalize(p)));
  json_object_object_add(doc, "legend", json_object_new_boolean(pattern_get_legend(p)));

  json_object* list = json_object_new_array();
  GtkTreeModel* model = GTK_TREE_MODEL(pattern_get_model(p));
  GtkTreeIter iter;
  for (bool ok = gtk_tree_model_get_iter_first(model, &iter); ok;
       ok = gtk_tree_model_iter_next(model, &iter)) {
    pattern_data_t* data = nullptr;
    gtk_tree_model_get(model, &iter, PATTERN_COLUMN_DATA, &data, -1);
    const pattern_signal_t* s = pattern_data_get_signal(data);
    json_object* obj = json_object_new_object();
    char* color = pattern_color_to_string(pattern_data_get_color(data));
    json_object_object_add(obj, "name", json_object_new_string(pattern_data_get_name(data)));
    json_object_object_add(obj, "freq", json_object_new_int(pattern_data_get_freq(data)));
    json_object_object_add(obj, "color", json_object_new_string(color));
    json_object_object_add(obj, "hide", json_object_new_boolean(pattern_data_get_hide(data)));
    json_object_object_add(obj, "fill", json_object_new_boolean(pattern_data_get_fill(data)));
    json_object_object_add(obj, "rev", json_object_new_boolean(pattern_signal_get_rev(s)));
    json_object_object_add(obj, "avg", json_object_new_int(pattern_signal_get_avg(s)));
    json_object_object_add(obj, "rotate", json_object_new_int(pattern_signal_get_rotate(s)));
    g_free(color);
    int count = pattern_signal_count(s);
    if (count > 0) {
      json_object* samples = json_object_new_array();
      json_object_set_serializer(samples, samples_to_json, const_cast<pattern_signal_t*>(s),
                                 nullptr);
      json_object_object_add(obj, "samples", samples);
    }
    json_object_array_add(list, obj);
  }
  json_object_object_add(doc, "data", list);
  return doc;
}

bool gzip_name(const char* filename) {
  const char* dot = strrchr(filename, '.');
  return dot && g_ascii_strcasecmp(dot, ".gz") == 0;
}

bool write_all(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool write_gzip(int fd, const char* text, size_t length) {
  int gz_fd = dup(fd);
  if (gz_fd < 0) return false;
  // Fastest compression level: a large project is written in a fraction of
  // the time of the default level, for a file about a third larger.
  gzFile gz = gzdopen(gz_fd, "wb1");
  if (!gz) {
    close(gz_fd);
    return false;
  }
  gzbuffer(gz, kZlibBuffer);
  bool ok = true;
  while (ok && length > 0) {
    unsigned part = length > (1u << 30) ? (1u << 30) : static_cast<unsigned>(length);
    int n = gzwrite(gz, text, part);
    if (n < 0) n = 0;
    ok = static_cast<unsigned>(n) == part;
    text += part;
    length -= part;
  }
  return gzclose(gz) == Z_OK && ok;
}

bool write_fd(int fd, const char* text, size_t length, bool gzip) {
  bool ok = gzip ? write_gzip(fd, text, length) : write_all(fd, text, length);
  return close(fd) == 0 && ok;
}

// Writes the text into a new file beside the target and renames it over the
// target only when every byte reached the disk, so a failed save keeps the
// previous file.
bool write_replace(const char* filename, const char* text, size_t length, bool gzip) {
  char* resolved = realpath(filename, nullptr);  // write through a link, not over it
  char* target = g_strdup(resolved ? resolved : filename);
  free(resolved);

  struct stat st;
  bool exists = stat(target, &st) == 0;
  bool ok = false;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe is written as it is, never replaced.
    int fd = open(target, O_WRONLY | O_TRUNC | O_CLOEXEC);
    ok = fd >= 0 && write_fd(fd, text, length, gzip);
  } else {
    mode_t mode = exists ? (st.st_mode & 07777) : 0666;  // a new file: 0666 less the umask
    char* tmp = g_strdup_printf("%s.XXXXXX", target);
    int fd = g_mkstemp_full(tmp, O_RDWR | O_CLOEXEC, static_cast<int>(mode));
    if (fd >= 0) {
      if (exists) {
        // Keep what the replaced file had; mkstemp's mode is filtered by the umask.
        if (fchown(fd, st.st_uid, st.st_gid) != 0) {
          // Not allowed to give the file away: it stays the saver's.
        }
        fchmod(fd, mode);
      }
      bool written = gzip ? write_gzip(fd, text, length) : write_all(fd, text, length);
      written = fsync(fd) == 0 && written;
      written = close(fd) == 0 && written;
      ok = written && rename(tmp, target) == 0;
      if (!ok) unlink(tmp);
    }
    g_free(tmp);
  }
  g_free(target);
  return ok;
}

}  // namespace

bool pattern_json_fast_reader = true;

bool pattern_json_load(pattern_t* p, const char* filename, char** message) {
  g_assert(p != NULL);
  g_assert(filename != NULL);
  g_assert(message != NULL);
  *message = nullptr;
  json_object* doc = nullptr;
  const char* refused = nullptr;
  if (!(pattern_json_fast_reader && fast_parse(filename, &doc, &refused))) {
    if (refused) {
      *message = g_strdup_printf("Failed to read a file:\n%s\n%s", filename, refused);
      return false;
    }
    if (!parse_file(filename, &doc, message)) return false;
  }

  json_object* version = nullptr;
  if (!json_object_object_get_ex(doc, "lobeplot", &version)) {
    *message = g_strdup("Invalid file format");
    json_object_put(doc);
    return false;
  }
  if (!json_object_is_type(version, json_type_int) || json_object_get_int64(version) != kVersion) {
    *message = g_strdup("Invalid file format version");
    json_object_put(doc);
    return false;
  }
  if (const char* refused = check(doc)) {
    *message = g_strdup_printf("Failed to read a file:\n%s\n%s", filename, refused);
    json_object_put(doc);
    return false;
  }
  apply(p, doc);
  json_object_put(doc);
  pattern_set_filename(p, filename);
  pattern_unchanged(p);
  return true;
}

bool pattern_json_save(pattern_t* p, const char* filename) {
  g_assert(p != NULL);
  g_assert(filename != NULL);
  json_object* doc = build(p);
  size_t length = 0;
  const char* text = json_object_to_json_string_length(doc, kSerialize, &length);
  bool ok = text && write_replace(filename, text, length, gzip_name(filename));
  json_object_put(doc);
  return ok;
}
