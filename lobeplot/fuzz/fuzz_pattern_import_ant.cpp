/*
 * Feeds each fuzz input to fuzz_import with pattern_import_ant as the importer.
 */
#include "fuzz-import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_import(pattern_import_ant, data, size);
}
