// The load's scan passes over runs of white space, of number characters and of string
// text many bytes at a time. Wherever such a run starts or ends, and wherever NaN, an
// infinity, an escape or the "samples" key falls in it, a load must end as json-c's own
// reading ends.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "pattern-json.h"

namespace {

// An unreadable file gives the same "" as an empty one. The copy goes by length, so a NUL byte in
// the text does not cut it short.
std::string slurp(const std::string& path) {
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return "";
  std::string out(text, length);
  g_free(text);
  return out;
}

// What a load leaves behind, in a form two readers can be compared by: project is the text the
// model saves as after the load.
struct outcome {
  bool ok;
  std::string message, project;
};

struct PatternJsonRuns : ::testing::Test {
  std::string dir;
  void SetUp() override {
    char* d = g_dir_make_tmp("pattern-json-runs-XXXXXX", nullptr);
    dir = d;
    g_free(d);
  }
  void TearDown() override {
    // The switch is global and the tests leave it at false, so without this the tests that follow
    // in the same process would run on the other reader.
    pattern_json_fast_reader = true;
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }

  // Loads the file into a new model with the chosen reader. The message stays null unless the load
  // sets one, and then reads as "".
  outcome run(const std::string& file, bool fast) const {
    pattern_json_fast_reader = fast;
    pattern_t* p = pattern_new();
    char* message = nullptr;
    outcome o;
    o.ok = pattern_json_load(p, file.c_str(), &message);
    o.message = message ? message : "";
    g_free(message);
    std::string saved = dir + "/saved.lobp";
    // Saved after a refused load too, so whatever a failed document left in the model is compared
    // as well.
    EXPECT_TRUE(pattern_json_save(p, saved.c_str()));
    o.project = slurp(saved);
    pattern_free(p);
    return o;
  }
  // Loads the text with both readers, plain and compressed, and compares.
  void compare(const std::string& text, const std::string& label) {
    std::string plain = dir + "/doc.lobp", packed = dir + "/doc.lobp.gz";
    ASSERT_TRUE(g_file_set_contents(plain.c_str(), text.data(), text.size(), nullptr));
    gzFile gz = gzopen(packed.c_str(), "wb1");
    ASSERT_NE(gz, nullptr);
    gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
    ASSERT_EQ(gzclose(gz), Z_OK);
    // Both readers get the same path, since a refusal's message names the file and would differ
    // between the plain and the packed one.
    for (const std::string& file : {plain, packed}) {
      // The declarators run in order: a is complete, its saved text already read, before b writes
      // over the same saved.lobp.
      outcome a = run(file, true), b = run(file, false);
      EXPECT_EQ(a.ok, b.ok) << label << " " << file;
      EXPECT_EQ(a.message, b.message) << label << " " << file;
      EXPECT_EQ(a.project, b.project) << label << " " << file;
    }
  }
};

TEST_F(PatternJsonRuns, EveryOffsetLoadsAsJsonCDoes) {
  // Each case is a document with a gap of n bytes of filler somewhere.
  struct {
    const char* what;
    // The builder gets n bytes of white space and n + 1 digits. It is a plain function pointer, so
    // the lambdas below can capture nothing.
    std::string (*doc)(const std::string& pad, const std::string& digits);
  } cases[] = {
      {"white space before gaps and levels",
       [](const std::string& pad, const std::string&) {
         return R"({"lobeplot": 1, "data": [{"samples": [)" + pad + "NaN," + pad + "-Infinity," +
                pad + "Infinity," + pad + "-12.5" + pad + "]}]}";
       }},
      {"long numbers",
       [](const std::string& pad, const std::string& digits) {
         // The exponent is the count of digits, which keeps the value between -1 and 0 at any
         // length: n = 1 gives digits "12" and the number -12e-2.
         return R"({"lobeplot": 1, "data": [{"samples": [-)" + digits + "e-" +
                std::to_string(digits.size()) + ", 0." + digits + "," + pad + "1" + digits + "]}]}";
       }},
      {"a letter deep in a number",
       [](const std::string& pad, const std::string& digits) {
         return R"({"lobeplot": 1, "data": [{"samples": [1)" + digits + "N, 2]}]}" + pad;
       }},
      {"NaN as the line after white space",
       [](const std::string& pad, const std::string&) {
         return R"({"lobeplot": 1, "line":)" + pad + R"(NaN, "data": [{"samples": [1]}]})";
       }},
      {"the samples key after long texts",
       [](const std::string& pad, const std::string& digits) {
         // The title holds NaN between an escaped quote and an escaped backslash, where it is text
         // and no gap. For odd n the name holds raw tabs or newlines, which strict JSON forbids in
         // a string, and the readers must agree on that too.
         return R"({"lobeplot": 1, "title": ")" + digits + R"(\"NaN\\)" + digits +
                R"(", "data": [{"name": ")" + pad + "\"," + pad + "\"samples\"" + pad + ":" + pad +
                "[" + pad + "NaN" + pad + "]}]}";
       }},
      {"a key that only starts as samples",
       [](const std::string& pad, const std::string& digits) {
         // For n = 0 the first key is "samples1"; matching the first seven letters alone would
         // take its Infinity for a gap in the signal.
         return R"({"lobeplot": 1, "data": [{"samples)" + digits + "\": [Infinity]," + pad +
                "\"samples\": [3]}]}";
       }},
  };
  for (const auto& c : cases) {
    // The lengths fall on both sides of 16 and 32 bytes, with the empty run and a long one at the
    // ends.
    for (size_t n : {0, 1, 7, 15, 16, 17, 31, 33, 70}) {
      std::string pad(n, ' '), digits;
      // One digit more than n, so the number is never empty; the digits run 1 to 9 and start over,
      // with no zero.
      for (size_t k = 0; k < n + 1; k++) digits += static_cast<char>('1' + k % 9);
      // Odd lengths mix the kinds of white space: n = 7 gives three newlines and four tabs, while
      // even lengths are all spaces.
      if (n % 2) pad = std::string(n / 2, '\n') + std::string(n - n / 2, '\t');
      compare(c.doc(pad, digits), std::string(c.what) + ", " + std::to_string(n));
    }
  }
}

// The scan takes the text in chunks of 128 KiB: runs and tokens cut by a chunk's end.
TEST_F(PatternJsonRuns, RunsCutByTheChunkLoadAsJsonCDoes) {
  const size_t chunk = 128 * 1024;
  const std::string head = R"({"lobeplot": 1, "data": [{"samples": [1,)";
  for (const std::string& token : {std::string("NaN"), std::string("-Infinity"),
                                   std::string("-12.345"), std::string(R"("a\"b")")}) {
    for (size_t back : {1, 2, 5, 9, 16}) {
      std::string doc = head;
      // Fills up to exactly back bytes before the chunk's end, where the token then starts. With
      // back = 2, NaN is cut after "Na"; with back = 9, -Infinity ends just at the border, and the
      // comma opens the next chunk.
      doc.append(chunk - head.size() - back, ' ');
      doc += token + R"(, 2]}], "title": ")" + std::string(40, 't') + "\"}";
      compare(doc, token + " " + std::to_string(back) + " before the chunk's end");
    }
  }
}

// A text's bound counts every byte between its quotes, escapes included, and the closing
// quote, however the run is cut.
TEST_F(PatternJsonRuns, TextBoundCountsEveryByte) {
  const size_t bound = 1 << 20;
  const std::string refused = "the project holds a text of more than 1 MB";
  // The texts are written as they stand in the document, so an escape such as \n is two bytes
  // here. With 1048575 bytes the closing quote makes 1048576, which still loads; one more byte is
  // refused.
  struct {
    const char* what;
    std::string text;
    bool ok;
  } cases[] = {
      {"one byte short of the bound", std::string(bound - 1, 'a'), true},
      {"at the bound", std::string(bound, 'a'), false},
      {"escapes, one byte short", std::string(bound - 3, 'a') + "\\n", true},
      {"escapes at the bound", "\\\"" + std::string(bound - 4, 'b') + "\\\\", false},
      {"escaped quotes throughout, short",
       [&] {
         // The bound less one is odd, so the two-byte escapes stop at 1048574 bytes and a single c
         // fills the last place.
         std::string t;
         while (t.size() + 2 <= bound - 1) t += "\\\"";
         return t + std::string(bound - 1 - t.size(), 'c');
       }(),
       true},
  };
  for (const auto& c : cases) {
    for (bool fast : {true, false}) {
      std::string file = dir + "/long.lobp";
      std::string doc = R"({"lobeplot": 1, "title": ")" + c.text + R"(", "data": []})";
      ASSERT_TRUE(g_file_set_contents(file.c_str(), doc.data(), doc.size(), nullptr));
      pattern_json_fast_reader = fast;
      pattern_t* p = pattern_new();
      char* message = nullptr;
      EXPECT_EQ(pattern_json_load(p, file.c_str(), &message), c.ok) << c.what << " " << fast;
      if (!c.ok) {
        EXPECT_EQ(std::string(message ? message : ""),
                  "Failed to read a file:\n" + file + "\n" + refused)
            << c.what;
      }
      g_free(message);
      pattern_free(p);
    }
  }
}

}  // namespace
